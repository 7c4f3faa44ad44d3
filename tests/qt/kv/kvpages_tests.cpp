// The key-value pages and their dialogs over an in-process regtest node.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <qt/guiutil.h>
#include <qt/kv/kvmodels.h>
#include <qt/kv/kvpage.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltaddkeydialog.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltdetaildialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/kv/yeltmynamespacesdialog.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/kv/yeltnewnamespacedialog.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/walletmodel.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <map>

namespace {

// Unlike a plain existence test, this gives empty bytes both for a missing file and for an empty
// one. A check that some text is not contained therefore also passes when the file was not written
// at all.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// QIcon has no comparison of its own, and two icons loaded from the same resource are separate
// objects, so both are drawn at 16 by 16 and compared pixel by pixel.
bool SameIcon(const QIcon& a, const QString& path)
{
    return a.pixmap(16, 16).toImage() == QIcon(path).pixmap(16, 16).toImage();
}

// Finds a child by object name and aborts the run when there is none, so that callers can use the
// result without testing it. Renaming a widget in a form therefore stops these tests with the
// missing name in the message.
template <typename T>
T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

// QDialogButtonBox makes its standard buttons itself, so they are reached through the box by role
// and not by object name.
QPushButton* SaveOf(QWidget* dialog)
{
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save);
}

// Answers every message box with OK while it lives and keeps their texts,
// so that an unexpected second box shows in the texts instead of hanging.
class BoxLog
{
public:
    BoxLog()
    {
        timer.setInterval(10);
        // A message box run with exec() blocks the test but keeps an event loop going, and the
        // timer fires inside that loop. Modal windows that are not message boxes are left alone.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            texts << box->text();
            // A box without an OK button is rejected instead, so the test goes on in that case
            // too.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        timer.start();
    }
    // Declared before the timer, so it is destroyed after it: members go in reverse order, and the
    // slot cannot run with the list already gone.
    QStringList texts;

private:
    QTimer timer;
};

// Keeps the title of each header section as it was last painted: what the
// user sees, not what the model would answer if asked.
class PaintedTitles : public QProxyStyle
{
public:
    std::map<int, QString> titles;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Qt paints a header section's label through this element, with the section number and
        // text in the option. The method is const in QStyle, hence the cast to record the title; a
        // later paint of the same section replaces the earlier text.
        if (element == CE_HeaderLabel)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                const_cast<PaintedTitles*>(this)->titles[header->section] = header->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

class KvPagesTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // WalletModel is given a plain pointer to this object and to the node's wallet. The member
    // order makes destruction run model, options, node, so what is pointed to outlives the one
    // that points.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    // Builds the model on the node that init() started, with no parent window style or node object
    // passed. The result belongs to the fixture and lives until cleanup().
    WalletModel& makeModel()
    {
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        return *model;
    }

    // The OVC (kind 1) or OVR (kind 2) page on a new wallet model.
    std::unique_ptr<QDialog> namespacePage(int kind)
    {
        // The page keeps working on a model owned by the fixture, so it must be gone before
        // cleanup() resets that model. A test that holds the page in a local variable meets this,
        // since its locals are destroyed before cleanup() runs.
        WalletModel& m = makeModel();
        if (kind == 1) {
            auto page = std::make_unique<OVCDialog>(nullptr, nullptr);
            page->attachWalletModel(&m);
            return page;
        }
        auto page = std::make_unique<OVRDialog>(nullptr, nullptr);
        page->attachWalletModel(&m);
        return page;
    }

    // Creates a namespace through the page's new-namespace dialog.
    QString createThroughDialog(QDialog& page, int kind, const QString& name)
    {
        // The dialog is on the heap and deletes itself when closed, because a successful save
        // closes it. The caller should not hold on to it, and what happened is read from the
        // page's own field instead.
        auto* dialog = new YeltNewNamespaceDialog(&page, kind);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QLineEdit* text = Child<QLineEdit>(dialog, "namespaceText");
        // Save must be off until a name is typed. The failure comes back as a text that is no
        // namespace id, so the caller's checks on the id fail and show it.
        if (SaveOf(dialog)->isEnabled()) return QString("<save enabled while empty>");
        text->setText(name);
        QTest::mouseClick(SaveOf(dialog), Qt::LeftButton);
        return Child<QLineEdit>(&page, "nameSpace")->text();
    }

private Q_SLOTS:
    void initTestCase() { InstallKeyValueModels(); }

    void init()
    {
        // Set before the node is made, so that the wallet starts with this address type. init()
        // runs for each test function and data row, which gives every one a new node and wallet.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
    }

    void cleanup()
    {
        // The model goes first, then the options, then the node, since the model points to the
        // other two. Restoring the wallet settings matters because some tests turn off
        // spendZeroConfChange, and the setting is global.
        model.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
    }

    void yeltPageFlow()
    {
        node->FundWallet(3);
        WalletModel& m = makeModel();
        QVERIFY(m.getYeltTableModel(0) && m.getYeltNamespaceModel(2) && m.getYeltBookmarksModel(1));
        YeltDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        auto tester = yelt_qttest::TestModel(m.getYeltTableModel(0));
        QLabel* name = Child<QLabel>(&page, "lab_yelt_name");
        // The label shows a name taken from a namespace. Under QLabel's default, AutoText, a name
        // containing tags would be drawn as rich text instead of as it was written.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QPushButton* star = Child<QPushButton>(&page, "bookmarkNamespace");
        QPushButton* add = Child<QPushButton>(&page, "addKVButton");
        QTableView* view = Child<QTableView>(&page, "yeltView");
        QVERIFY(!add->isEnabled());

        const QString id = createThroughDialog(page, 0, "net1");
        QVERIFY2(id.startsWith('N'), qPrintable(id));
        QVERIFY(ParseNamespaceText(id));
        QVERIFY(SameIcon(star->icon(), ":/icons/star"));
        QVERIFY(add->isEnabled());
        // The page tells its own bookmark file, so the test checks the file the page writes and
        // not one it worked out separately.
        const QString list = page.TEST_core().pageBookmarks().bookmarkFilePath();
        QVERIFY(list.endsWith("yeltlist.dat"));
        QCOMPARE(ReadFile(list), QByteArray("[\n    {\n        \"id\": \"" + id.toUtf8() +
                                            "\",\n        \"name\": \"net1\"\n    }\n]\n"));
        QCOMPARE(ReadFile(list + ".vlan"), id.toUtf8() + "\n");
        QCOMPARE(name->text(), QString("net1"));

        // A node added before the registration is mined: pending, grey.
        auto* addKey = new YeltAddKeyDialog(&page, id, 0);
        addKey->setAttribute(Qt::WA_DeleteOnClose);
        Child<QLineEdit>(addKey, "keyText")->setText("node1");
        Child<QLineEdit>(addKey, "valueText")->setText("10.0.0.1");
        QVERIFY(SaveOf(addKey)->isEnabled());
        // The pool is counted before the click, so the check after it shows that one save makes
        // one transaction, not two and not none.
        const size_t poolBefore = node->PoolTxids().size();
        QTest::mouseClick(SaveOf(addKey), Qt::LeftButton);
        QCOMPARE(node->PoolTxids().size(), poolBefore + 1);
        YeltTableModel* records = m.getYeltTableModel(0);
        QCOMPARE(records->rowCount(), 1);
        QCOMPARE(records->index(0, 1).data().toString(), QString("node1"));
        QCOMPARE(records->index(0, 2).data().toString(), QString("10.0.0.1"));
        QCOMPARE(records->index(0, 3).data().toString(), QString("-1"));
        QCOMPARE(records->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(160, 160, 164));
        // The count in the title follows the rows shown: one pending node gives YELT (1), with no
        // need to wait for a block.
        QCOMPARE(Child<QTabWidget>(&page, "tabWidget")->tabText(0), QString("YELT (1)"));

        // MinePool() returns the new block, and its height is what column 3 must show in place of
        // -1 once the namespace is read again. The check for rejects shows that the block took the
        // name and the node without refusing either.
        const int height = node->MinePool()->nHeight;
        QCOMPARE(node->TakeRejects().size(), size_t(0));
        page.showNamespace(id);
        QCOMPARE(records->rowCount(), 1);
        QCOMPARE(records->index(0, 3).data().toString(), QString::number(height));
        QVERIFY(records->recordAt(0)->date.isValid());
        // The shown date is compared with the record's own date passed through the same formatter,
        // so the test does not depend on the locale or on the time at which it runs.
        QCOMPARE(records->index(0, 0).data().toString(), GUIUtil::formatDateTime(records->recordAt(0)->date));
        QVERIFY(!records->index(0, 0).data(Qt::ForegroundRole).isValid());

        // Detail: edit and save makes exactly one put.
        view->selectRow(0);
        QVERIFY(Child<QPushButton>(&page, "removeButton")->isEnabled());
        auto* detail = new YeltDetailDialog(records->index(0, 0), &page, id, 0);
        detail->setAttribute(Qt::WA_DeleteOnClose);
        QCOMPARE(detail->windowTitle(), QString("Value for node1"));
        QTextEdit* value = Child<QTextEdit>(detail, "detailText");
        QCOMPARE(value->toPlainText(), QString("10.0.0.1"));
        // Save is off while the text equals the stored value, and off again for an empty one. A
        // put costs a fee, so an unchanged value should not be sent.
        QVERIFY(!SaveOf(detail)->isEnabled());
        QVERIFY(!Child<QLabel>(detail, "lblQRCode")->pixmap(Qt::ReturnByValue).isNull());
        value->setPlainText("");
        QVERIFY(!SaveOf(detail)->isEnabled());
        // The leading space and the trailing newline are part of the value and have to arrive
        // unchanged in the record. The row read back further down shows that the dialog does not
        // trim.
        value->setPlainText(" 10.0.0.2\n");
        QVERIFY(SaveOf(detail)->isEnabled());
        const size_t poolBeforeSave = node->PoolTxids().size();
        QTest::mouseClick(SaveOf(detail), Qt::LeftButton);
        QCOMPARE(node->PoolTxids().size(), poolBeforeSave + 1);
        // Pending put and confirmed record: two rows, the pending one first by block.
        QCOMPARE(records->rowCount(), 2);
        // Pending means height -1, which sorts below any block height, so ascending order brings
        // the edited value to row 0. Once mined, the new value replaces the old one and a single
        // row is left.
        records->sort(3, Qt::AscendingOrder);
        QCOMPARE(records->index(0, 2).data().toString(), QString(" 10.0.0.2\n"));
        node->MinePool();
        page.showNamespace(id);
        QCOMPARE(records->rowCount(), 1);

        // Removal goes to the namespace shown, even after the field changed.
        view->selectRow(0);
        Child<QLineEdit>(&page, "nameSpace")->setText("not an id");
        yelt_qttest::SeenBox seen;
        // The answer has to be arranged before the click, because the click does not return until
        // the question has been closed.
        auto answer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Ok);
        const size_t poolBeforeRemove = node->PoolTxids().size();
        QTest::mouseClick(Child<QPushButton>(&page, "removeButton"), Qt::LeftButton);
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QString("Warning"));
        QCOMPARE(seen.text, QString("Delete the address \"node1\"?"));
        // One delete went out although the field holds text that is no id. The row disappears at
        // once, before a block confirms it, and stays away after the block.
        QCOMPARE(node->PoolTxids().size(), poolBeforeRemove + 1);
        QCOMPARE(records->rowCount(), 0);
        node->MinePool();
        page.showNamespace(id);
        QCOMPARE(records->rowCount(), 0);

        // My YELTs lists the namespace and opens it in the page.
        Child<QLineEdit>(&page, "nameSpace")->clear();
        QTest::mouseClick(Child<QPushButton>(&page, "listNamespaces"), Qt::LeftButton);
        auto* mine = page.findChild<YeltMyNamespacesDialog*>();
        QVERIFY(mine);
        QCOMPARE(mine->windowTitle(), QString("My YELTs"));
        YeltNamespaceModel* owned = m.getYeltNamespaceModel(0);
        QCOMPARE(owned->rowCount(), 1);
        QCOMPARE(owned->index(0, 0).data().toString(), id);
        QCOMPARE(owned->index(0, 1).data().toString(), QString("net1"));
        QTableView* ownedView = Child<QTableView>(mine, "namespaceView");
        QPushButton* show = Child<QDialogButtonBox>(mine, "buttonBox")->button(QDialogButtonBox::Apply);
        QVERIFY(!show->isEnabled());
        // The row is selected through the selection model, with the Rows flag to take the whole
        // row, because the button that opens a namespace is enabled by a change of selection.
        ownedView->selectionModel()->setCurrentIndex(owned->index(0, 1),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(show->isEnabled());
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(Child<QLineEdit>(&page, "nameSpace")->text(), id);

        // The star toggles the file, and shows what the file holds.
        QTest::mouseClick(star, Qt::LeftButton);
        QVERIFY(SameIcon(star->icon(), ":/icons/star_empty"));
        QCOMPARE(ReadFile(list), QByteArray("[\n]\n"));
        // The first click emptied the list, so the old bookmark can no longer supply the name.
        // That net1 is back after the second click shows the page takes it from the namespace it
        // is showing.
        QTest::mouseClick(star, Qt::LeftButton);
        QVERIFY(SameIcon(star->icon(), ":/icons/star"));
        QVERIFY(ReadFile(list).contains("\"name\": \"net1\""));
    }

    void brokenBookmarkFileKeepsStar()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        YeltDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        const QString list = page.TEST_core().pageBookmarks().bookmarkFilePath();
        {
            // The inner scope closes the file, which flushes it, before the page reads it.
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{ not a list");
        }
        QPushButton* star = Child<QPushButton>(&page, "bookmarkNamespace");
        std::string id;
        // The namespace is created directly through the model, so no bookmark is attempted and the
        // broken file is first met through the page. A return of 0 means success, and the id comes
        // back in the second argument.
        QCOMPARE(m.createYeltNamespace("n", id, 0), 0);
        Child<QLineEdit>(&page, "nameSpace")->setText(QString::fromStdString(id));
        QVERIFY(SameIcon(star->icon(), ":/icons/star_empty"));
        yelt_qttest::SeenBox seen;
        auto answer = yelt_qttest::AnswerNextMessageBox(&seen);
        QTest::mouseClick(star, Qt::LeftButton);
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QString("Error"));
        // The star shows what was really stored: with the save refused it stays empty, and the
        // file keeps its bytes.
        QVERIFY(SameIcon(star->icon(), ":/icons/star_empty"));
        QCOMPARE(ReadFile(list), QByteArray("{ not a list"));
    }

    // A tab switch repaints the column titles of the new tab at once, with
    // no resize of the window to make the header ask again.
    void tabSwitchRepaintsTheColumnTitles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        QTest::newRow("Yelt page, OVC tab") << 0 << 1 << "OVC Name" << "OVC ID";
        QTest::newRow("Yelt page, back to the node tab") << 0 << 0 << "Address" << "Virtual IP";
        QTest::newRow("OVC page, OVR tab") << 1 << 1 << "OVR Name" << "OVR ID";
        QTest::newRow("OVC page, back to the OVC tab") << 1 << 0 << "Address" << "Rendezvous Address";
    }

    void tabSwitchRepaintsTheColumnTitles()
    {
        QFETCH(int, kind);
        QFETCH(int, tab);
        QFETCH(QString, second);
        QFETCH(QString, third);
        // Made before the page, so that it outlives the header using it.
        PaintedTitles style;
        WalletModel& m = makeModel();
        std::unique_ptr<QDialog> page;
        if (kind == 0) {
            auto yelt = std::make_unique<YeltDialog>(nullptr, nullptr);
            yelt->attachWalletModel(&m);
            page = std::move(yelt);
        } else {
            auto ovc = std::make_unique<OVCDialog>(nullptr, nullptr);
            ovc->attachWalletModel(&m);
            page = std::move(ovc);
        }
        auto tester = yelt_qttest::TestModel(m.getYeltTableModel(kind));
        QTableView* view = Child<QTableView>(page.get(), "yeltView");
        QTabWidget* tabs = Child<QTabWidget>(page.get(), "tabWidget");
        view->horizontalHeader()->setStyle(&style);
        // Start on the other tab, so that the switch under test changes the titles.
        tabs->setCurrentIndex(1 - tab);
        page->resize(1000, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The first paint comes from the window system through the event loop, so the test waits
        // for titles to appear. Clearing them afterwards would otherwise be too early, and the old
        // tab's paint could still come in.
        QTRY_VERIFY(!style.titles.empty());
        const QSize before = view->size();

        // What is recorded from here on was painted after the switch. Until then the lookup by
        // section gives an empty string, which simply keeps the retry going.
        style.titles.clear();
        tabs->setCurrentIndex(tab);
        QTRY_COMPARE(style.titles[1], second);
        QTRY_COMPARE(style.titles[2], third);
        // An unchanged size shows that the new titles came from the switch itself and not from a
        // resize, which would repaint the header anyway.
        QCOMPARE(view->size(), before);
    }

    void ovcPageFlow()
    {
        node->FundWallet(3);
        WalletModel& m = makeModel();
        OVCDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        const QString id = createThroughDialog(page, 1, "cloud1");
        QVERIFY2(id.startsWith('N'), qPrintable(id));
        node->MinePool();
        QCOMPARE(node->TakeRejects().size(), size_t(0));
        // The name record came with the registration.
        std::string bytes;
        QVERIFY(ParseNamespaceText(id, &bytes));
        bool marker = false;
        // The result is kept once it is true, since the name record may be followed by others;
        // both the key and the value must match in the same record.
        for (const YeltRecordEntry& rec : m.collectOverlayNamespaceRecords(bytes))
            marker = marker || (rec.key == "_OVC_NAME_" && rec.value == "cloud1");
        QVERIFY(marker);
        QVERIFY(m.isOvcNamespace(id.toStdString()));
        const QString ovcList = page.TEST_core().pageBookmarks().bookmarkFilePath();
        QVERIFY(ovcList.endsWith("ovclist.dat"));
        QVERIFY(ReadFile(ovcList).contains(id.toUtf8()));
        // A bookmark model of kind 0 made on the spot gives the path of the Yelt list. The new id
        // must be missing there, as each kind keeps its own file.
        YeltBookmarksModel yeltMarks(nullptr, nullptr, 0);
        QVERIFY(!ReadFile(yeltMarks.bookmarkFilePath()).contains(id.toUtf8()));

        page.showNamespace(id);
        // The namespace already holds its name record, yet the count is 0: the title counts rows
        // after filtering, and this tab hides _OVC_NAME_.
        QCOMPARE(Child<QTabWidget>(&page, "tabWidget")->tabText(0), QString("OVC (0)"));
        QCOMPARE(m.getYeltTableModel(1)->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Rendezvous Address"));
        // Switching the tab changes the add button and the column titles together, on the same
        // table model. The titles are therefore a state of the model that depends on the current
        // tab.
        Child<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);
        QCOMPARE(Child<QPushButton>(&page, "addKVButton")->text(), QString("Add OVR"));
        QCOMPARE(m.getYeltTableModel(1)->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("OVR Name"));

        // The Yelt and OVR pages refuse it.
        YeltDialog yelt(nullptr, nullptr);
        yelt.attachWalletModel(&m);
        yelt_qttest::SeenBox seen;
        auto answer = yelt_qttest::AnswerNextMessageBox(&seen);
        // The namespace carries an OVC marker, so a page of another kind answers with a message
        // instead of showing it. The same id is tried on both other pages.
        yelt.showNamespace(id);
        QVERIFY(seen.seen);
        QCOMPARE(seen.text, QString("it's not a YELT node!"));
        OVRDialog ovr(nullptr, nullptr);
        ovr.attachWalletModel(&m);
        yelt_qttest::SeenBox seenOvr;
        auto answerOvr = yelt_qttest::AnswerNextMessageBox(&seenOvr);
        ovr.showNamespace(id);
        QCOMPARE(seenOvr.text, QString("it's not a OVR node!"));
    }

    void addKeyVariants_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("keyLabel");
        QTest::addColumn<bool>("valueShown");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("saveEnabled");
        QTest::addColumn<QByteArray>("recordKey");
        // The address is typed with a space on either side and the record key comes out without
        // them. The value gets no such treatment: a leading space there, three cases further down,
        // leaves Save disabled.
        QTest::newRow("node") << 0 << 0 << "Add New Node" << "Address" << true << " n1 " << "10.0.0.1" << true
                              << QByteArray("n1");
        QTest::newRow("node ports") << 0 << 0 << "Add New Node" << "Address" << true << "n1" << "10.0.0.1:8080:9000"
                                    << true << QByteArray("n1");
        QTest::newRow("node unchecked range") << 0 << 0 << "Add New Node" << "Address" << true << "n1" << "999.1.1.1"
                                              << true << QByteArray("n1");
        QTest::newRow("node leading space") << 0 << 0 << "Add New Node" << "Address" << true << "n1" << " 10.0.0.1"
                                            << false << QByteArray("n1");
        QTest::newRow("node three groups") << 0 << 0 << "Add New Node" << "Address" << true << "n1" << "10.0.0"
                                           << false << QByteArray("n1");
        QTest::newRow("node no address") << 0 << 0 << "Add New Node" << "Address" << true << "" << "10.0.0.1" << false
                                         << QByteArray("");
        // On a list tab the name is wrapped into a record key, c1 becoming _OVC_c1_LIST_, and the
        // value may be free text. The next case shows that an empty name still forms a key, with
        // Save off so that it is not sent.
        QTest::newRow("ovc list") << 0 << 1 << "Add Overlay Cloud(OVC) Resource" << "OVC Name" << true << "c1"
                                  << "anything" << true << QByteArray("_OVC_c1_LIST_");
        QTest::newRow("ovc list needs name") << 0 << 1 << "Add Overlay Cloud(OVC) Resource" << "OVC Name" << true << ""
                                             << "anything" << false << QByteArray("_OVC__LIST_");
        QTest::newRow("resource") << 1 << 0 << "Add New Resource" << "Address (C2PKH)" << true << "r1" << "1.2.3.4"
                                  << true << QByteArray("r1");
        QTest::newRow("resource bad rendezvous") << 1 << 0 << "Add New Resource" << "Address (C2PKH)" << true << "r1"
                                                 << "host" << false << QByteArray("r1");
        QTest::newRow("ovr list") << 1 << 1 << "Add Overlay Relay(OVR) Resource" << "OVR Name" << true << "r2"
                                  << "id" << true << QByteArray("_OVR_r2_LIST_");
        // The OVR page asks for an address and hides the value field, so an empty value must not
        // hold Save back. That page has no tabs, and the tab number in this case has no effect.
        QTest::newRow("ovr address") << 2 << 1 << "Add New Node" << "Address" << false << "a1" << "" << true
                                     << QByteArray("a1");
    }

    void addKeyVariants()
    {
        QFETCH(int, kind);
        QFETCH(int, tab);
        QFETCH(QString, title);
        QFETCH(QString, keyLabel);
        QFETCH(bool, valueShown);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, saveEnabled);
        QFETCH(QByteArray, recordKey);
        std::unique_ptr<QDialog> page;
        if (kind == 0) page = std::make_unique<YeltDialog>(nullptr, nullptr);
        if (kind == 1) page = std::make_unique<OVCDialog>(nullptr, nullptr);
        if (kind == 2) page = std::make_unique<OVRDialog>(nullptr, nullptr);
        // The tab is chosen before the dialog is made, because the dialog settles its title, label
        // and checks by the page's current tab when it is opened.
        if (auto* tabs = page->findChild<QTabWidget*>("tabWidget")) tabs->setCurrentIndex(tab);
        auto* dialog = new YeltAddKeyDialog(page.get(), "Nsomething", kind);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(Child<QLabel>(dialog, "label_1")->text(), keyLabel);
        // isHidden() tells whether the field was hidden on purpose. isVisible() would be false for
        // both kinds of case here, as the dialog itself is not shown.
        QCOMPARE(!Child<QLineEdit>(dialog, "valueText")->isHidden(), valueShown);
        QVERIFY(!SaveOf(dialog)->isEnabled());
        Child<QLineEdit>(dialog, "keyText")->setText(key);
        Child<QLineEdit>(dialog, "valueText")->setText(value);
        QCOMPARE(SaveOf(dialog)->isEnabled(), saveEnabled);
        // A tab switch after opening does not change what the dialog adds.
        if (auto* tabs = page->findChild<QTabWidget*>("tabWidget")) tabs->setCurrentIndex(1 - tab);
        QCOMPARE(QByteArray::fromStdString(dialog->recordKey()), recordKey);
        if (!valueShown) QCOMPARE(dialog->recordValue(), std::string());
    }

    void createWithoutNameRecord_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("ovc") << 1;
        QTest::newRow("ovr") << 2;
    }

    void createWithoutNameRecord()
    {
        QFETCH(int, kind);
        // One confirmed coin and no spending of unconfirmed change: the
        // registration takes the coin, and nothing is left to pay the fee
        // of the name record's put until a block confirms the change.
        g_walletSettings.spendZeroConfChange = false;
        node->FundWallet(1);
        std::unique_ptr<QDialog> page = namespacePage(kind);
        WalletModel& m = *model;
        const QString list = YeltBookmarksModel(nullptr, nullptr, kind).bookmarkFilePath();
        QLineEdit* field = Child<QLineEdit>(page.get(), "nameSpace");
        // Counted before the refused creation below, so the later check for one more transaction
        // also shows that the refusal sent nothing.
        const size_t poolBefore = node->PoolTxids().size();
        // A refused creation hands back no id.
        std::string noId = "stale";
        // 256 characters are one more than fits in a single length byte, and the model refuses
        // them. The id starts with old text to show that it is cleared, so a caller cannot take a
        // leftover for a new namespace.
        QCOMPARE(m.createYeltNamespace(std::string(256, 'n'), noId, kind), int(WalletModel::NameTooLong));
        QCOMPARE(noId, std::string());

        BoxLog boxes;
        const QString id = createThroughDialog(*page, kind, "cloud1");
        QVERIFY2(ParseNamespaceText(id), qPrintable(id));
        // The registration's own output may not be spent before its block,
        // so the put finds no coin of the namespace: status 15.
        const QString told = QString("Namespace %1 was created but its name record was not written: Unknown "
                                     "error.\nCreate it again under the same name to write only its name record.")
                                 .arg(id);
        QCOMPARE(boxes.texts, QStringList{told});
        // The registration alone is in the pool; the put for the name record was not sent. The
        // namespace is paid for all the same, which is why the page keeps it and the message names
        // its id.
        QCOMPARE(node->PoolTxids().size(), poolBefore + 1);
        // Bookmarked and shown, though no record marks its kind yet.
        QCOMPARE(ReadFile(list), QByteArray("[\n    {\n        \"id\": \"" + id.toUtf8() +
                                            "\",\n        \"name\": \"cloud1\"\n    }\n]\n"));
        QVERIFY(SameIcon(Child<QPushButton>(page.get(), "bookmarkNamespace")->icon(), ":/icons/star"));
        QCOMPARE(Child<QLabel>(page.get(), "lab_yelt_name")->text(), QString("cloud1"));
        QCOMPARE(m.getYeltTableModel(kind)->rowCount(), 0);
        // Emptying the field and showing, then entering the id again, makes the page load the
        // namespace anew. It has no record of its kind yet, and still no message about a wrong
        // kind may appear, so the number of boxes stays at one.
        field->setText("");
        page->findChild<QPushButton*>("showContent")->click();
        field->setText(id);
        page->findChild<QPushButton*>("showContent")->click();
        QCOMPARE(boxes.texts.size(), 1);

        // A retry while the change waits for its block fails alike and
        // registers nothing more.
        QCOMPARE(createThroughDialog(*page, kind, "cloud1"), id);
        QCOMPARE(boxes.texts, QStringList({told, told}));
        QCOMPARE(node->PoolTxids().size(), poolBefore + 1);

        // Once the change is confirmed, the retry writes the name record
        // only, into the namespace already paid for.
        node->MinePool();
        QCOMPARE(node->PoolTxids().size(), size_t(0));
        QCOMPARE(createThroughDialog(*page, kind, "cloud1"), id);
        QCOMPARE(boxes.texts.size(), 2);
        // One transaction, the name record, is in the pool. Two would mean that a second namespace
        // had been registered and paid for.
        QCOMPARE(node->PoolTxids().size(), size_t(1));
        node->MinePool();
        QCOMPARE(node->TakeRejects().size(), size_t(0));
        QVERIFY(kind == 1 ? m.isOvcNamespace(id.toStdString()) : m.isOvrNamespace(id.toStdString()));
        std::vector<YeltNamespaceEntry> owned;
        m.listOwnedNamespaces(owned, kind);
        QCOMPARE(owned.size(), size_t(1));
        QCOMPARE(QString::fromStdString(owned[0].id), id);
        // Three creations under this name ended in the same namespace, and its id is in the
        // bookmark file once, so a retry does not add a second entry.
        QCOMPARE(ReadFile(list).count(id.toUtf8()), 1);

        // A later creation under that name is a new namespace again.
        node->FundWallet(1);
        g_walletSettings.spendZeroConfChange = true;
        const QString other = createThroughDialog(*page, kind, "cloud1");
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(other != id && ParseNamespaceText(other));
    }

    void unpaidNameRecordNamesTheFunds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("ovc") << 1;
        QTest::newRow("ovr") << 2;
    }

    // A coin that pays the registration and leaves too little for the fee
    // of the name record's put: the box says it is the funds, and once the
    // wallet has coins again a creation under the name writes the record.
    void unpaidNameRecordNamesTheFunds()
    {
        QFETCH(int, kind);
        node->FundWallet(1);
        // The wallet is left with 0.015 of a coin. The multiplication has to come first: 15 / 1000
        // in integers is 0, and the amount would be nothing.
        node->SpendAllBut(COIN * 15 / 1000);
        std::unique_ptr<QDialog> page = namespacePage(kind);
        WalletModel& m = *model;
        BoxLog boxes;
        const QString id = createThroughDialog(*page, kind, "cloud2");
        QVERIFY2(ParseNamespaceText(id), qPrintable(id));
        // Here unconfirmed change may be spent, so the coins are found but do not suffice, and the
        // reason reads Insufficient funds. In createWithoutNameRecord() no coin can be used at
        // all, and the text is Unknown error.
        QCOMPARE(boxes.texts, QStringList{QString("Namespace %1 was created but its name record was not written: "
                                                  "Insufficient funds\nCreate it again under the same name to "
                                                  "write only its name record.")
                                              .arg(id)});
        node->FundWallet(1);
        const size_t pool = node->PoolTxids().size();
        QCOMPARE(createThroughDialog(*page, kind, "cloud2"), id);
        QCOMPARE(boxes.texts.size(), 1);
        // The retry after funding adds one transaction, so the registration already made is reused
        // and only the record is paid for.
        QCOMPARE(node->PoolTxids().size(), pool + 1);
        QVERIFY(kind == 1 ? m.isOvcNamespace(id.toStdString()) : m.isOvrNamespace(id.toStdString()));
    }

    void nameRecordWrittenElsewhere()
    {
        g_walletSettings.spendZeroConfChange = false;
        node->FundWallet(1);
        WalletModel& m = makeModel();
        OVCDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        BoxLog boxes;
        const QString id = createThroughDialog(page, 1, "cloud1");
        QCOMPARE(boxes.texts.size(), 1);
        node->MinePool();
        // The name record comes another way; creating under the name again
        // is then a new namespace, not a second name record for the first.
        QCOMPARE(m.putYeltRecord(id.toStdString(), "_OVC_NAME_", "cloud1"), 0);
        // The record is written straight through the model, so the page is not told. When the name
        // is used again, it has to look at the namespace itself to find that nothing is missing
        // any more.
        node->FundWallet(1);
        const size_t poolBefore = node->PoolTxids().size();
        const QString other = createThroughDialog(page, 1, "cloud1");
        QVERIFY(other != id && ParseNamespaceText(other));
        // Counted from just before the creation, one transaction was added: the new registration.
        // Its change cannot be spent yet either, so its own name record fails, and the second box
        // names the new id.
        QCOMPARE(node->PoolTxids().size(), poolBefore + 1);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(boxes.texts[1].startsWith("Namespace " + other + " was created"));
    }

    // A tab's title carries its record count, which a namespace can make
    // as long as it likes: the style sheet's width is a least, never a cut.
    void tabsFitTheirTitlesWithACount()
    {
        YeltDialog yelt(nullptr, nullptr);
        OVCDialog ovc(nullptr, nullptr);
        const struct {
            QDialog* page;
            const char* titles[2];
        } pages[] = {{&yelt, {"YELT (1234567)", "OVC (0)"}}, {&ovc, {"OVC (1234567)", "OVR (1)"}}};
        for (const auto& p : pages) {
            p.page->show();
            QTabWidget* tabs = Child<QTabWidget>(p.page, "tabWidget");
            QTabBar* bar = tabs->findChild<QTabBar*>();
            QVERIFY(bar);
            for (int i = 0; i < 2; ++i) {
                tabs->setTabText(i, QString::fromLatin1(p.titles[i]));
                // The text width is measured with the tab bar's own font, so the comparison holds
                // on any platform and font size. A seven-digit count makes the title wider than
                // the form's least width.
                const int needs = bar->fontMetrics().horizontalAdvance(tabs->tabText(i));
                QVERIFY2(bar->tabRect(i).width() >= needs,
                         qPrintable(QString("%1: %2 wide, its title needs %3")
                                        .arg(tabs->tabText(i))
                                        .arg(bar->tabRect(i).width())
                                        .arg(needs)));
            }
            // Short titles keep the form's width.
            tabs->setTabText(1, QStringLiteral("O"));
            // With a title of a single letter the least width from the form decides: 100 on the
            // Yelt page and 80 on the OVC page.
            QVERIFY(bar->tabRect(1).width() >= (p.page == &yelt ? 100 : 80));
            p.page->hide();
        }
    }

    void minedRecordsReachTheShownNamespace()
    {
        node->FundWallet(3);
        WalletModel& m = makeModel();
        YeltDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        std::string idText;
        QCOMPARE(m.createYeltNamespace("net", idText, 0), 0);
        node->MinePool();
        const QString id = QString::fromStdString(idText);
        YeltTableModel* records = m.getYeltTableModel(0);
        QTabWidget* tabs = Child<QTabWidget>(&page, "tabWidget");
        QTableView* view = Child<QTableView>(&page, "yeltView");

        // A node the page wrote is pending until a block holds it.
        QVERIFY(page.putRecord(idText, "node1", "10.0.0.1"));
        page.showNamespace(id);
        QCOMPARE(records->rowCount(), 1);
        QCOMPARE(records->index(0, 3).data().toString(), QString("-1"));
        const int first = node->MinePool()->nHeight;
        // The page reloads after a block by itself, without showNamespace(), and the news comes
        // through the event loop. The check therefore retries instead of looking once.
        QTRY_COMPARE(records->index(0, 3).data().toString(), QString::number(first));
        QCOMPARE(records->rowCount(), 1);
        QVERIFY(!records->index(0, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(tabs->tabText(0), QString("YELT (1)"));

        // So is one written past the page.
        QCOMPARE(m.putYeltRecord(idText, "node2", "10.0.0.2"), 0);
        const int second = node->MinePool()->nHeight;
        QTRY_COMPARE(records->rowCount(), 2);
        QCOMPARE(tabs->tabText(0), QString("YELT (2)"));
        // Highest block first puts node2 in row 0. The later selection and removal are about that
        // row, which is why node1 is the one left at the end.
        records->sort(3, Qt::DescendingOrder);
        QCOMPARE(records->index(0, 3).data().toString(), QString::number(second));

        // A block without its records leaves the table and its selection.
        view->selectRow(0);
        // The counter is read before the block is mined. Waiting for it to grow proves that the
        // page has looked at the block; without that, a check that nothing changed would pass
        // before anything had happened.
        const int checks = page.TEST_core().TEST_chainChecks();
        node->MineTo(node->NewScript());
        QTRY_VERIFY(page.TEST_core().TEST_chainChecks() > checks);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(records->index(0, 3).data().toString(), QString::number(second));

        // A removal: the tab counts the rows left, and the block that holds
        // the delete keeps the row away.
        yelt_qttest::SeenBox seen;
        auto answer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Ok);
        QTest::mouseClick(Child<QPushButton>(&page, "removeButton"), Qt::LeftButton);
        QVERIFY(seen.seen);
        QCOMPARE(records->rowCount(), 1);
        QCOMPARE(tabs->tabText(0), QString("YELT (1)"));
        // The delete is still waiting in the pool while an unrelated block comes in. The chain
        // still holds node2 at this point, so a reload that ignored the pending delete would bring
        // the row back.
        const int unrelated = page.TEST_core().TEST_chainChecks();
        node->MineTo(node->NewScript());
        QTRY_VERIFY(page.TEST_core().TEST_chainChecks() > unrelated);
        QCOMPARE(records->rowCount(), 1);
        const int removed = page.TEST_core().TEST_chainChecks();
        node->MinePool();
        QTRY_VERIFY(page.TEST_core().TEST_chainChecks() > removed);
        QCOMPARE(records->rowCount(), 1);
        QCOMPARE(records->index(0, 1).data().toString(), QString("node1"));
        QCOMPARE(tabs->tabText(0), QString("YELT (1)"));

        // The OVC tab counts its own rows.
        tabs->setCurrentIndex(1);
        QCOMPARE(tabs->tabText(1), QString("OVC (0)"));
    }

    void removalAfterReloadInQuestion()
    {
        node->FundWallet(3);
        WalletModel& m = makeModel();
        YeltDialog page(nullptr, nullptr);
        page.attachWalletModel(&m);
        std::string idText;
        QCOMPARE(m.createYeltNamespace("net", idText, 0), 0);
        node->MinePool();
        // The two nodes are mined in separate blocks, so their heights differ and the order of the
        // rows is fixed.
        QCOMPARE(m.putYeltRecord(idText, "node1", "10.0.0.1"), 0);
        node->MinePool();
        QCOMPARE(m.putYeltRecord(idText, "node2", "10.0.0.2"), 0);
        node->MinePool();
        page.showNamespace(QString::fromStdString(idText));
        YeltTableModel* records = m.getYeltTableModel(0);
        // Newest first: node2, then node1.
        QCOMPARE(records->index(1, 1).data().toString(), QString("node1"));
        Child<QTableView>(&page, "yeltView")->selectRow(1);

        // While the question waits, a block brings node3 and the table
        // reloads with node1 on another row; the row that leaves is still
        // node1's.
        bool reloaded = false;
        // The handler runs while the question is open, inside its event loop. Any other modal
        // window is closed, so the test fails on the answered() check instead of hanging.
        yelt_qttest::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            if (m.putYeltRecord(idText, "node3", "10.0.0.3") == 0) {
                node->MinePool();
                // The wait lets events through so that the page can reload behind the question,
                // for up to ten seconds. OK is clicked in either case, and the outcome is checked
                // after the box has closed, where a failure can end the test.
                reloaded = QTest::qWaitFor([&] { return records->rowCount() == 3; }, 10000);
            }
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(Child<QPushButton>(&page, "removeButton"), Qt::LeftButton);
        QVERIFY(answer.answered());
        QVERIFY(reloaded);
        // Three rows after the reload less the one removed. Had the page kept the row number 1
        // instead of the key, node2 would have gone, since node3 moved the others down by one.
        QCOMPARE(records->rowCount(), 2);
        QStringList keys;
        for (int r = 0; r < records->rowCount(); ++r) keys << records->index(r, 1).data().toString();
        QCOMPARE(keys, QStringList({"node3", "node2"}));
        QCOMPARE(Child<QTabWidget>(&page, "tabWidget")->tabText(0), QString("YELT (2)"));
    }

    void detailUri()
    {
        QCOMPARE(YeltDetailDialog::keyUri("addr"), QString("yeltcoin:addr"));
        // Nothing in a key reaches the URI's syntax.
        QCOMPARE(YeltDetailDialog::keyUri("a?amount=5&x"), QString("yeltcoin:a%3Famount%3D5%26x"));
        // The key is encoded byte by byte from its raw form: the byte ff, which is not valid
        // UTF-8, becomes %FF and not a replacement character, and the space becomes %20.
        QCOMPARE(YeltDetailDialog::keyUri(std::string("\xff k", 3)), QString("yeltcoin:%FF%20k"));
    }
};

YELT_QT_TEST_MAIN(KvPagesTests)
#include "kvpages_tests.moc"
