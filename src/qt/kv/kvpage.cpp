/*
 * Runs the record pages of the three kinds: it looks up the namespace typed in the field, shows
 * its records, and writes, deletes, registers and bookmarks. A lookup goes from showContent
 * through collect to loadRecords, which accepts or refuses the namespace for the page's kind and
 * keeps what it accepted in m_shown and m_shownRecords. Those two, not the field, steer deletion
 * and the refreshes ChainWatch asks for. Until attachWalletModel has run, recordModel is null and
 * lookups return early. Wallet statuses of zero or less mean success; a positive one becomes a
 * message, or silence for UnknownFailure.
 */
#include <qt/kv/kvpage.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <qt/guiutil.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltaddkeydialog.h>
#include <qt/kv/yeltbookmarksdialog.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltdetaildialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/kv/yeltmynamespacesdialog.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/kv/yeltnewnamespacedialog.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/walletmodel.h>
#include <util/ui_interface.h>

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <mutex>

// Gives null when the widget is not of the class that belongs to the kind, and for a kind outside
// 0 to 2, so the result needs a null test.
KeyValuePage* KeyValuePageOf(QWidget* widget, int kind)
{
    switch (kind) {
    case 0: return qobject_cast<YeltDialog*>(widget);
    case 1: return qobject_cast<OVCDialog*>(widget);
    case 2: return qobject_cast<OVRDialog*>(widget);
    default: return nullptr;
    }
}

// On success the decoded id replaces what bytesOut held; on failure bytesOut stays as it was. With
// a null bytesOut the call only tests the text.
bool ParseNamespaceText(const QString& text, std::string* bytesOut)
{
    std::vector<unsigned char> bytes;
    if (!ParseNamespaceId(text.toStdString(), GetGlobalChainParams(), bytes)) return false;
    if (bytesOut) bytesOut->assign(bytes.begin(), bytes.end());
    return true;
}

// Plain text keeps names and ids inside the message from being read as markup. exec runs an event
// loop until the box closes, so a queued chain check can reload the page before this returns.
void ShowKeyValueError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, KvPageCore::tr("Error"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Escape or closing the box counts as Cancel, so only OK gives true. Like the error box, it runs
// an event loop in which the table may be reloaded.
bool AskKeyValueWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, KvPageCore::tr("Warning"), text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec() != QMessageBox::Cancel;
}

// An empty result means that no box is to be shown. The status is read per operation: KeyTooLong
// has its own text for Put but ends as "Unknown error." for Remove. Call it only for a failure,
// since a success would also end there.
QString KeyValueStatusMessage(int kind, KvOperation op, int status, const QString& namespaceId,
                              const QString& subject)
{
    if (status == WalletModel::UnknownFailure) return QString();
    if (status == WalletModel::FundsTooLow) return KvPageCore::tr("Insufficient funds");
    switch (op) {
    case KvOperation::Put:
        if (status == WalletModel::KeyTooLong) return KvPageCore::tr("Key too long.");
        if (status == WalletModel::ValueTooLong) return KvPageCore::tr("Value too long.");
        if (status == WalletModel::NotNamespaceOwner)
            return KvPageCore::tr("Cannot add/edit node. Make sure you own this yelt.");
        break;
    case KvOperation::Remove:
        if (status == WalletModel::BadNamespace) return KvPageCore::tr("Invalid namespace \"%1\"").arg(namespaceId);
        if (status == WalletModel::KeyMissing) return KvPageCore::tr("Key not found: \"%1\".").arg(subject);
        if (status == WalletModel::NotNamespaceOwner) {
            return kind == 0   ? KvPageCore::tr("Cannot remove node. Make sure you own this yelt.")
                   : kind == 1 ? KvPageCore::tr("Cannot remove OVC. Make sure you own this OVC.")
                               : KvPageCore::tr("Cannot remove OVR. Make sure you own this OVR.");
        }
        break;
    case KvOperation::Create:
        if (status == WalletModel::NameTooLong) return KvPageCore::tr("Namespace too long \"%1\"").arg(subject);
        break;
    }
    return KvPageCore::tr("Unknown error.");
}

QString NameRecordMissingMessage(const QString& namespaceId, int putStatus)
{
    const QString reason =
        putStatus == WalletModel::FundsTooLow ? KvPageCore::tr("Insufficient funds") : KvPageCore::tr("Unknown error.");
    // Both values go into one arg call, so a percent sign in the first cannot be taken for the
    // place of the second.
    return KvPageCore::tr("Namespace %1 was created but its name record was not written: %2\n"
                          "Create it again under the same name to write only its name record.")
        .arg(namespaceId, reason);
}

// Hears the node's tip changes on its threads and asks the page, on the GUI
// thread, to look at its namespace again: one request at a time, and during
// the initial sync no more than one per CHECK_DELAY_IN_SYNC_MS.
struct KvPageCore::ChainWatch {
    // With tips at 0, 100 and 200 ms, the first starts the timer, the other two find the request
    // pending, and one check runs at about 250 ms.
    static constexpr int CHECK_DELAY_IN_SYNC_MS = 250;

    // Outlives the watch for as long as a callback holds it. Once the slot is connected, its
    // members change only under the mutex, because node threads and the GUI thread both use them.
    struct Relay {
        std::mutex mutex;
        QDialog* page = nullptr;   // null once the page goes
        KvPageCore* core = nullptr;
        bool requested = false;
    };

    ChainWatch(QDialog* page, KvPageCore* core) : relay(std::make_shared<Relay>())
    {
        // Both pointers are set before connecting, since a node thread may call the slot at once.
        relay->page = page;
        relay->core = core;
        // The slot holds a weak pointer, so the signal does not keep the relay alive and a late
        // call finds nothing to do.
        const std::weak_ptr<Relay> weak = relay;
        connection = g_uiSignals.BlockTipChanged.connect([weak](bool initialSync, const CBlockIndex*) {
            if (const std::shared_ptr<Relay> r = weak.lock()) Request(r, initialSync);
        });
    }

    // Disconnecting does not wait for a slot already running on another thread. Taking the mutex
    // does: a Request in progress finishes its post first, and a later one sees the null page and
    // returns.
    ~ChainWatch()
    {
        connection.disconnect();
        std::lock_guard<std::mutex> lock(relay->mutex);
        relay->page = nullptr;
        relay->core = nullptr;
    }

    // Node thread, maybe under cs_main: posts and never waits.
    static void Request(const std::shared_ptr<Relay>& r, bool initialSync)
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        // A pending request covers this tip too, because the check collects the records when it
        // runs, not when it was asked for.
        if (!r->page || r->requested) return;
        r->requested = true;
        const std::weak_ptr<Relay> weak = r;
        // With the page as context, the call runs on the page's thread, and Qt drops it if the
        // page is destroyed first. The timer below is bound to the page for the same reason.
        QMetaObject::invokeMethod(
            r->page,
            [weak, initialSync] {
                const std::shared_ptr<Relay> relay = weak.lock();
                if (!relay || !relay->page) return;
                if (initialSync) {
                    QTimer::singleShot(CHECK_DELAY_IN_SYNC_MS, relay->page, [weak] { Run(weak); });
                } else {
                    Run(weak);
                }
            },
            Qt::QueuedConnection);
    }

    // GUI thread: the core, if still there, lives through the call.
    static void Run(const std::weak_ptr<Relay>& weak)
    {
        const std::shared_ptr<Relay> r = weak.lock();
        if (!r) return;
        KvPageCore* core = nullptr;
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            // Cleared before the check starts, so a tip that arrives while records are being
            // collected posts a new request instead of being lost.
            r->requested = false;
            core = r->core;
        }
        // Called with the mutex released: a node thread may hold cs_main while it waits in
        // Request, and holding the mutex through a long check would stall it.
        if (core) core->chainChanged();
    }

    std::shared_ptr<Relay> relay;
    boost::signals2::connection connection;
};

namespace {
const char* KindWord(int kind) { return kind == 0 ? "YELT" : kind == 1 ? "OVC" : "OVR"; }

// Whether two collections hold the same records; the date of a pending
// record is only when it was collected.
bool SameRecords(const std::vector<YeltRecordEntry>& a, const std::vector<YeltRecordEntry>& b)
{
    // The four-iterator form also compares the lengths. Order counts, and so does height: a record
    // whose height alone changed makes the collections differ and the table reload.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const YeltRecordEntry& x, const YeltRecordEntry& y) {
        return x.key == y.key && x.value == y.value && x.height == y.height;
    });
}

struct TabTexts {
    QString copyKey, copyValue, add;
    QStringList titles;
};

// The last return serves kind 1 on tab 0 and kind 2 on either tab, so a page without tabs gets the
// same texts whichever index is passed.
TabTexts TextsFor(int kind, int tab)
{
    if (kind == 0 && tab == 1)
        return {KvPageCore::tr("Copy OVC Name"), KvPageCore::tr("Copy OVC ID"), QStringLiteral("Add OVC"),
                {KvPageCore::tr("Date"), KvPageCore::tr("OVC Name"), KvPageCore::tr("OVC ID"), KvPageCore::tr("Block")}};
    if (kind == 0)
        return {KvPageCore::tr("Copy Address"), KvPageCore::tr("Copy Virtual IP"), QStringLiteral("Add Node"),
                {KvPageCore::tr("Date"), KvPageCore::tr("Address"), KvPageCore::tr("Virtual IP"), KvPageCore::tr("Block")}};
    if (kind == 1 && tab == 1)
        return {KvPageCore::tr("Copy OVR Name"), KvPageCore::tr("Copy OVR ID"), QStringLiteral("Add OVR"),
                {KvPageCore::tr("Date"), KvPageCore::tr("OVR Name"), KvPageCore::tr("OVR ID"), KvPageCore::tr("Block")}};
    return {KvPageCore::tr("Copy Address"), KvPageCore::tr("Copy Rendezvous Address"), QStringLiteral("Add Resource"),
            {KvPageCore::tr("Date"), KvPageCore::tr("Address"), KvPageCore::tr("Rendezvous Address"),
             KvPageCore::tr("Block")}};
}
} // namespace

// Sets up what needs no wallet. The page has a bookmarks model of its own, made without parent or
// wallet model, so the star and the bookmark names work before a wallet is attached.
KvPageCore::KvPageCore(QDialog* page, int kind, const KvPageWidgets& widgets, const PlatformTheme* theme)
    : m_page(page), m_kind(kind), w(widgets), m_theme(theme),
      m_pageBookmarks(std::make_unique<YeltBookmarksModel>(nullptr, nullptr, kind))
{
    if (m_theme && m_theme->buttonImages()) {
        w.bookmarksButton->setIcon(m_theme->tintedIcon(QStringLiteral(":/icons/address-book")));
        w.showValueButton->setIcon(m_theme->tintedIcon(QStringLiteral(":/icons/edit")));
        w.removeButton->setIcon(m_theme->tintedIcon(QStringLiteral(":/icons/remove")));
        w.addKVButton->setIcon(m_theme->tintedIcon(QStringLiteral(":/icons/add")));
    } else {
        w.bookmarksButton->setIcon(QIcon());
        w.showValueButton->setIcon(QIcon());
        w.removeButton->setIcon(QIcon());
    }
    const TabTexts texts = TextsFor(kind, 0);
    copyKeyAction = new QAction(texts.copyKey, page);
    copyValueAction = new QAction(texts.copyValue, page);
    m_pageBookmarks->loadBookmarks();

    w.yeltView->setTextElideMode(Qt::ElideRight);
    w.yeltView->setWordWrap(false);
    w.yeltView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    w.yeltView->verticalHeader()->setDefaultSectionSize(36);

    recordMenu = new QMenu(page);
    recordMenu->addAction(copyKeyAction);
    recordMenu->addAction(copyValueAction);

    // Names come from the chain: never read as rich text.
    w.lab_yelt_name->setTextFormat(Qt::PlainText);
    w.lab_yelt_name->setText(QString());

    // Comes last because requests may be posted from here on; they are queued, so none runs before
    // control is back in the event loop.
    m_chainWatch = std::make_unique<ChainWatch>(page, this);
}

KvPageCore::~KvPageCore() = default;

// Null without a wallet model, which is how the other methods find out that there is no table to
// work on.
YeltTableModel* KvPageCore::recordModel() const
{
    return m_walletModel ? m_walletModel->getYeltTableModel(m_kind) : nullptr;
}

// Binds the table to the wallet's record model for this kind. A null model, or one without options
// or records, leaves the view as it is.
void KvPageCore::attachWalletModel(WalletModel* model)
{
    m_walletModel = model;
    if (!model || !model->optionsModel() || !recordModel()) return;
    YeltTableModel* records = recordModel();
    records->sort(3, Qt::DescendingOrder);
    // Kind 0 keeps the titles the model came with; the other kinds replace them with those of tab
    // 0.
    if (m_kind != 0) records->setColumnTitles(TextsFor(m_kind, 0).titles);
    QTableView* view = w.yeltView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(records);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setColumnWidth(0, GUIUtil::dateColumnWidth(view, 130));
    view->setColumnWidth(1, 350);
    view->setColumnWidth(3, 100);
    // Connected only after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    QObject::connect(view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), m_page,
                     SLOT(yeltView_selectionChanged()));
    m_columnFixer = new GUIUtil::TableViewLastColumnResizingFixer(view, 100, 130, m_page);
}

void KvPageCore::setStar(bool filled)
{
    w.bookmarkNamespace->setIcon(QIcon(filled ? QStringLiteral(":/icons/star") : QStringLiteral(":/icons/star_empty")));
}

// Follows the field's text without loading anything. A valid id is enough to enable adding;
// whether the wallet owns the namespace shows only when a record is put.
void KvPageCore::namespaceChanged(const QString& text)
{
    if (!ParseNamespaceText(text)) {
        w.addKVButton->setEnabled(false);
        setStar(false);
        return;
    }
    w.addKVButton->setEnabled(true);
    QJsonArray array;
    bool found = false;
    if (m_pageBookmarks->readBookmarks(array)) {
        for (const QJsonValue& v : array) {
            // Ids are compared as text, so the star fills only when the field holds the id just as
            // it was bookmarked.
            if (v.toObject().value(QStringLiteral("id")).toString().toStdString() == text.toStdString()) {
                found = true;
                break;
            }
        }
    }
    setStar(found);
}

// Needs a wallet model, which it does not test; callers check for one first. Kinds 1 and 2 share
// the overlay collection.
std::vector<YeltRecordEntry> KvPageCore::collect(const std::string& namespaceBytes) const
{
    return m_kind == 0 ? m_walletModel->collectNamespaceRecords(namespaceBytes)
                       : m_walletModel->collectOverlayNamespaceRecords(namespaceBytes);
}

// The lookup the user asks for: it reads the field and lets loadRecords report a refusal. Text
// that is no namespace id is ignored without a message.
void KvPageCore::showContent()
{
    if (!recordModel()) return;
    const QString text = w.nameSpace->text();
    std::string bytes;
    if (!ParseNamespaceText(text, &bytes)) return;
    loadRecords(text, collect(bytes), true);
}

// Decides whether the records fit the page's kind and only then replaces the table. On refusal it
// returns false with the table, m_shown and m_shownRecords unchanged, so the page keeps working on
// the namespace it showed before.
bool KvPageCore::loadRecords(const QString& text, const std::vector<YeltRecordEntry>& recs, bool interactive)
{
    YeltTableModel* records = recordModel();
    const QString refusal = tr("it's not a %1 node!").arg(QLatin1String(KindWord(m_kind)));
    // A namespace this page registered without its name record yet is of
    // the page's kind, though no record says so.
    const std::string id = text.toStdString();
    const bool unnamed = std::any_of(m_unnamed.begin(), m_unnamed.end(),
                                     [&](const std::pair<std::string, std::string>& e) { return e.first == id; });
    QString name;
    bool named = false;
    bool refused = false;
    int markers = 0;
    for (const YeltRecordEntry& rec : recs) {
        // One marker of another kind is enough to refuse on a kind 0 page, so the rest need not be
        // read.
        if (m_kind == 0 && (rec.key == YeltKeys::OvcName || rec.key == YeltKeys::OvrName)) {
            refused = true;
            break;
        }
        // Each such record overwrites the name before it, so with several of them the last in the
        // collection names the label.
        if (rec.key == YeltKeys::DisplayName || rec.key == YeltKeys::NamespaceName) {
            name = QString::fromStdString(rec.value);
            named = true;
        }
        if ((m_kind == 1 && rec.key == YeltKeys::OvcName) || (m_kind == 2 && rec.key == YeltKeys::OvrName)) ++markers;
    }
    // Kinds 1 and 2 need their own marker. An empty collection therefore loads on a kind 0 page
    // but is refused on the others, unless this page registered the namespace and still waits for
    // its name record.
    if (m_kind != 0 && markers == 0 && !unnamed) refused = true;
    if (refused) {
        // The name records read before the refusal still name the label.
        if (interactive) {
            if (named) w.lab_yelt_name->setText(name);
            ShowKeyValueError(m_page, refusal);
        }
        return false;
    }
    if (named) w.lab_yelt_name->setText(name);
    QJsonArray array;
    if (m_pageBookmarks->readBookmarks(array)) {
        for (const QJsonValue& v : array) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("id")).toString() != text) continue;
            const QString markName = o.value(QStringLiteral("name")).toString();
            // A bookmark's name wins over the one from the records. On a kind 0 page a bookmark
            // without a name is passed over, so the label keeps the record's name.
            if (m_kind == 0 && markName.isEmpty()) continue;
            w.lab_yelt_name->setText(markName);
            break;
        }
    }
    // Kind 2 has a single view and always asks for tab 1; the others ask for the tab now in front.
    records->setRecords(recs, m_kind == 2 ? 1 : currentTab());
    records->sort(0, Qt::DescendingOrder);
    // From here on the rows belong to this text, even if the user types something else into the
    // field.
    m_shown = text;
    m_shownRecords = recs;
    updateTabCount();
    return true;
}

// Rewrites only the title of the tab in front, since the model holds the records of that one:
// three records on tab 1 of a kind 0 page give "OVC (3)".
void KvPageCore::updateTabCount()
{
    YeltTableModel* records = recordModel();
    if (!w.tabWidget || !records) return;
    const int tab = currentTab();
    const char* word = m_kind == 0 ? (tab == 0 ? "YELT" : "OVC") : (tab == 0 ? "OVC" : "OVR");
    w.tabWidget->setTabText(tab, QStringLiteral("%1 (%2)").arg(QLatin1String(word)).arg(records->recordCount()));
}

// Refreshes the namespace shown, not the one being typed, and passes false to loadRecords so that
// a block never raises a message box. The counter goes up even when there is nothing to refresh.
void KvPageCore::chainChanged()
{
    ++m_chainChecks;
    if (m_shown.isEmpty() || !recordModel()) return;
    std::string bytes;
    if (!ParseNamespaceText(m_shown, &bytes)) return;
    const std::vector<YeltRecordEntry> recs = collect(bytes);
    // Leaving the table alone when nothing changed keeps the user's selection across blocks that
    // do not touch this namespace.
    if (SameRecords(recs, m_shownRecords)) return;
    loadRecords(m_shown, recs, false);
}

// The field is set first because showContent takes the namespace from there.
void KvPageCore::showNamespace(const QString& id)
{
    w.nameSpace->setText(id);
    showContent();
}

// True only when the wallet accepted the record. A false result has not always been explained to
// the user: a missing wallet model, a bad id and UnknownFailure are silent.
bool KvPageCore::putRecord(const std::string& namespaceId, const std::string& key, const std::string& value)
{
    if (!m_walletModel) return false;
    std::string bytes;
    if (!ParseNamespaceText(QString::fromStdString(namespaceId), &bytes)) return false;
    if (m_kind == 0) {
        // Looked up before the put, so a refused namespace gets no record written. It collects
        // anew because the id may differ from the one shown.
        for (const YeltRecordEntry& rec : m_walletModel->collectNamespaceRecords(bytes)) {
            if (rec.key == YeltKeys::OvcName) {
                ShowKeyValueError(m_page, tr("It's not a Yelt node!"));
                return false;
            }
        }
    }
    const int status = m_walletModel->putYeltRecord(namespaceId, key, value);
    if (status <= 0) return true;
    const QString message = KeyValueStatusMessage(m_kind, KvOperation::Put, status,
                                                  QString::fromStdString(namespaceId), QString());
    if (!message.isEmpty()) ShowKeyValueError(m_page, message);
    return false;
}

// Needs a wallet model. An empty result stands both for an id the wallet does not own and for one
// it owns without a name.
std::string KvPageCore::ownedName(const std::string& id)
{
    std::vector<YeltNamespaceEntry> entries;
    m_walletModel->listOwnedNamespaces(entries, m_kind);
    for (const YeltNamespaceEntry& e : entries)
        if (e.id == id) return e.name;
    return std::string();
}

// Puts the new namespace at the head of the bookmarks. The name the wallet lists for it is
// preferred; displayName serves when the wallet gives none.
void KvPageCore::bookmarkCreated(const std::string& id, const std::string& displayName)
{
    QJsonArray array;
    m_pageBookmarks->readBookmarks(array);
    QJsonObject mark;
    mark[QStringLiteral("id")] = QString::fromStdString(id);
    mark[QStringLiteral("name")] = QString::fromStdString(displayName);
    const std::string owned = ownedName(id);
    if (!owned.empty()) mark[QStringLiteral("name")] = QString::fromStdString(owned);
    array.insert(0, mark);
    if (m_pageBookmarks->saveBookmarks(array)) setStar(true);
}

// Writes the marker record of a kind 1 or 2 namespace that is registered already. Only success
// drops the id from m_unnamed, so after a failure the next attempt under the same name comes back
// here.
bool KvPageCore::writeNameRecord(const std::string& id, const std::string& displayName, std::string& namespaceIdOut)
{
    const int status =
        m_walletModel->putYeltRecord(id, m_kind == 1 ? YeltKeys::OvcName : YeltKeys::OvrName, displayName);
    if (status <= 0) {
        m_unnamed.erase(std::remove_if(m_unnamed.begin(), m_unnamed.end(),
                                       [&](const std::pair<std::string, std::string>& e) { return e.first == id; }),
                        m_unnamed.end());
        namespaceIdOut = id;
        return true;
    }
    // 17: the wallet stayed locked, which needs no word.
    if (status != WalletModel::UnknownFailure)
        ShowKeyValueError(m_page, NameRecordMissingMessage(QString::fromStdString(id), status));
    return false;
}

// Returns true once the namespace and its name record are written. If "abc" was registered but its
// record failed, m_unnamed holds its id with "abc"; a second call with "abc" finds that entry and
// writes the record alone, while a call with another name registers a new namespace.
bool KvPageCore::registerNamespace(const std::string& displayName, std::string& namespaceIdOut)
{
    if (!m_walletModel) return false;
    // Creating again what was registered without its name record writes
    // that record only: the registration is paid for already. One whose
    // record came meanwhile (another way) is done with.
    for (auto it = m_unnamed.begin(); it != m_unnamed.end(); ++it) {
        if (it->second != displayName) continue;
        // A copy, because writeNameRecord erases the entry on success and still uses the id
        // afterwards.
        const std::string id = it->first;
        std::string bytes;
        bool marked = false;
        if (ParseNamespaceText(QString::fromStdString(id), &bytes)) {
            const char* marker = m_kind == 1 ? YeltKeys::OvcName : YeltKeys::OvrName;
            for (const YeltRecordEntry& rec : collect(bytes)) marked = marked || rec.key == marker;
        }
        if (!marked) return writeNameRecord(id, displayName, namespaceIdOut);
        // The erase invalidates the iterator, so the loop must end here; a new registration under
        // the same name then follows.
        m_unnamed.erase(it);
        break;
    }
    // Must be empty before the call: after a failure, an id in it is the sign that the
    // registration itself went through.
    namespaceIdOut.clear();
    const int status = m_walletModel->createYeltNamespace(displayName, namespaceIdOut, m_kind);
    if (status <= 0) {
        bookmarkCreated(namespaceIdOut, displayName);
        return true;
    }
    if (!namespaceIdOut.empty()) {
        // Registered and committed, but the record marking its kind failed:
        // keep the namespace in sight and let a retry finish it.
        m_unnamed.emplace_back(namespaceIdOut, displayName);
        bookmarkCreated(namespaceIdOut, displayName);
        // Comes after the entry in m_unnamed, which loadRecords consults; without it a kind 1 or 2
        // page would refuse the namespace for lack of a marker.
        showNamespace(QString::fromStdString(namespaceIdOut));
        ShowKeyValueError(m_page, NameRecordMissingMessage(QString::fromStdString(namespaceIdOut), status));
        return false;
    }
    const QString message =
        KeyValueStatusMessage(m_kind, KvOperation::Create, status, QString(), QString::fromStdString(displayName));
    if (!message.isEmpty()) ShowKeyValueError(m_page, message);
    return false;
}

// The dialog is not modal: this returns at once, and the dialog deletes itself when closed.
void KvPageCore::createNamespace()
{
    if (!recordModel()) return;
    auto* dialog = new YeltNewNamespaceDialog(m_page, m_kind);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_kind == 1) dialog->setupForOvc();
    if (m_kind == 2) dialog->setupForOvr();
    dialog->show();
}

void KvPageCore::listNamespaces()
{
    if (!recordModel()) return;
    auto* dialog = new YeltMyNamespacesDialog(m_page, m_kind);
    if (m_kind == 1) dialog->setWindowTitle(tr("My OVCs"));
    if (m_kind == 2) dialog->setWindowTitle(tr("My OVRs"));
    std::vector<YeltNamespaceEntry> entries;
    m_walletModel->listOwnedNamespaces(entries, m_kind);
    YeltNamespaceModel* model = m_walletModel->getYeltNamespaceModel(m_kind);
    // The model belongs to the wallet model and is filled anew on each opening, so the list shows
    // what the wallet owns now.
    model->setNamespaces(entries);
    model->sort(1, Qt::DescendingOrder);
    dialog->attachWalletModel(m_walletModel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void KvPageCore::openBookmarks()
{
    if (!recordModel()) return;
    auto* dialog = new YeltBookmarksDialog(m_page, m_kind);
    if (m_kind == 1) dialog->setWindowTitle(tr("OVC List"));
    if (m_kind == 2) dialog->setWindowTitle(tr("OVR List"));
    YeltBookmarksModel* model = m_walletModel->getYeltBookmarksModel(m_kind);
    // Read again from the file, because the page's own bookmarks model may have written it since
    // the last opening.
    model->loadBookmarks();
    model->sort(1, Qt::DescendingOrder);
    dialog->attachWalletModel(m_walletModel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Works on the field's text, not on m_shown. It reads the file afresh, so bookmarks changed
// elsewhere since the last read are kept when the array is written back.
void KvPageCore::toggleBookmark()
{
    const QString text = w.nameSpace->text();
    if (!ParseNamespaceText(text)) return;
    QJsonArray array;
    m_pageBookmarks->readBookmarks(array);
    bool removed = false;
    for (int i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QStringLiteral("id")).toString() == text) {
            array.removeAt(i);
            removed = true;
            // Stops at the first match, as removing an element shifts the indexes of those behind
            // it.
            break;
        }
    }
    if (!removed) {
        QJsonObject mark;
        mark[QStringLiteral("id")] = text;
        mark[QStringLiteral("name")] = QString();
        // Without a wallet model, or for a namespace the wallet does not own, the bookmark is
        // stored with an empty name.
        if (m_walletModel) mark[QStringLiteral("name")] = QString::fromStdString(ownedName(text.toStdString()));
        array.insert(0, mark);
    }
    // The star shows the file: it changes only when the file was written.
    if (!m_pageBookmarks->saveBookmarks(array)) {
        ShowKeyValueError(m_page, tr("The bookmark file \"%1\" could not be written.")
                                      .arg(m_pageBookmarks->bookmarkFilePath()));
        return;
    }
    setStar(!removed);
}

// An invalid index covers every case of nothing to act on: no wallet, no model in the view, or no
// row selected.
QModelIndex KvPageCore::firstSelectedIndex() const
{
    if (!recordModel() || !w.yeltView->selectionModel()) return QModelIndex();
    const QModelIndexList rows = w.yeltView->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Deletes one record, the first selected, even when several rows are selected. Namespace and key
// are copied before the question is asked, since the table may be reloaded while it is open.
void KvPageCore::removeSelected()
{
    YeltTableModel* records = recordModel();
    const QModelIndex first = firstSelectedIndex();
    if (!first.isValid() || m_shown.isEmpty()) return;
    // The rows belong to the namespace shown, whatever the field holds now.
    const QString ns = m_shown;
    const QString keyText = records->index(first.row(), 1).data().toString();
    // The raw key bytes go to the wallet; the text read above is only for the question and the
    // messages.
    const std::string key = records->index(first.row(), 1).data(YeltTableModel::RawKeyRole).toByteArray().toStdString();
    // The question and the passphrase wait in event loops, where a block
    // may reload the table: the row is found again afterwards.
    const QPersistentModelIndex selected(first);
    if (!AskKeyValueWarning(m_page, tr("Delete the address \"%1\"?").arg(keyText))) return;
    const int status = m_walletModel->deleteYeltRecord(ns.toStdString(), key);
    if (status <= 0) {
        // Only the deleted key's row leaves the view, and the count follows
        // what is shown. A block reloads the namespace only when it changes
        // the records from what they are now, the pending delete included.
        int row = selected.isValid() ? selected.row() : -1;
        for (int r = 0; row < 0 && r < records->rowCount(); ++r) {
            if (records->index(r, 1).data(YeltTableModel::RawKeyRole).toByteArray().toStdString() == key) row = r;
        }
        if (row >= 0) records->removeRows(row, 1);
        updateTabCount();
        std::string bytes;
        if (ParseNamespaceText(ns, &bytes)) m_shownRecords = collect(bytes);
        return;
    }
    const QString message = KeyValueStatusMessage(m_kind, KvOperation::Remove, status, ns, keyText);
    if (!message.isEmpty()) ShowKeyValueError(m_page, message);
}

// Hands over m_shown rather than the field, because the index points into the namespace shown.
void KvPageCore::openDetail(const QModelIndex& index)
{
    auto* dialog = new YeltDetailDialog(index, m_page, m_shown, m_kind);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Opens one dialog per selected row; none is modal, so they all appear together.
void KvPageCore::showSelectedValues()
{
    if (!recordModel() || !w.yeltView->selectionModel()) return;
    for (const QModelIndex& index : w.yeltView->selectionModel()->selectedRows(0)) openDetail(index);
}

// Takes the field's text, unlike deletion: a new key goes to the namespace typed, even if another
// one is still shown.
void KvPageCore::addKey()
{
    auto* dialog = new YeltAddKeyDialog(m_page, w.nameSpace->text(), m_kind);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// The view has no selection model until a model is set, which counts as nothing selected.
void KvPageCore::selectionChanged()
{
    const bool any = w.yeltView->selectionModel() && !w.yeltView->selectionModel()->selectedRows(0).isEmpty();
    w.showValueButton->setEnabled(any);
    w.removeButton->setEnabled(any);
}

void KvPageCore::showMenu()
{
    if (firstSelectedIndex().isValid()) recordMenu->exec(QCursor::pos());
}

// A valid index implies a record model, so it is used without a test. The text comes from the edit
// role, which may differ from what the cell displays.
void KvPageCore::copyColumn(int column)
{
    const QModelIndex first = firstSelectedIndex();
    if (!first.isValid()) return;
    GUIUtil::copyTextToClipboard(recordModel()->index(first.row(), column).data(Qt::EditRole).toString());
}

// The menu and button texts change even without a wallet; only the column titles need the record
// model.
void KvPageCore::applyTabTexts(int index)
{
    const TabTexts texts = TextsFor(m_kind, index);
    copyKeyAction->setText(texts.copyKey);
    copyValueAction->setText(texts.copyValue);
    w.addKVButton->setText(texts.add);
    if (recordModel()) recordModel()->setColumnTitles(texts.titles);
}

// Loads the field's namespace again rather than filtering the rows at hand, as the model was given
// the records for the other tab.
void KvPageCore::tabChanged(int index)
{
    applyTabTexts(index);
    showContent();
}

// A page without tabs counts as tab 1.
int KvPageCore::currentTab() const { return w.tabWidget ? w.tabWidget->currentIndex() : 1; }

// Empties only the field: the table and m_shown stay, so chain checks go on following the
// namespace shown.
void KvPageCore::clear() { w.nameSpace->setText(QString()); }

// True means the key was used up here. Only Key_Return with the focus in the namespace field
// counts; the keypad's Key_Enter is a different key and gives false.
bool KvPageCore::handleReturn(int key, QWidget* focus)
{
    if (key != Qt::Key_Return || focus != w.nameSpace) return false;
    showContent();
    return true;
}

// There is no fixer before a wallet model is attached, while a resize can come earlier. Column 3
// is the block column.
void KvPageCore::resized()
{
    if (m_columnFixer) m_columnFixer->fitColumnToAvailableWidth(3);
}
