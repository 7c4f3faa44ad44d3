/*
 * Stacks the wallet's seven pages in one widget and joins them to the models and the main window.
 * The constructor builds the pages and the connections among them, connectToMainWindow links the
 * view's signals to the window, and the attach methods hand the models on to the pages. Events of
 * the wallet model come back through the view, which relays them as its own signals or answers
 * them with a passphrase or progress dialog. Connect the main window before attaching the wallet
 * model: attaching emits the encryption and HD state at once, and a window connected later would
 * miss them.
 */
#include <qt/wallet/walletview.h>

#include <qt/clientmodel.h>
#include <qt/coretexts.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/sendcoinsrecipient.h>
#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/overviewpage.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/wallet/walletmodel.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned int STYLE_INFORMATION = 0;
constexpr unsigned int STYLE_ERROR = 0x10000402;

// One set of hooks shared by all views. The static inside the function is built on first use, so
// the hooks can be set at any point of the program's start.
WalletView::KeyValuePageHooks& KeyValuePageHooksSlot()
{
    static WalletView::KeyValuePageHooks hooks;
    return hooks;
}

} // namespace

// Set the hooks before a view is constructed: make is read only in the constructor, so an existing
// view keeps its pages. attach is read anew at each attachWalletModel.
void WalletView::setKeyValuePageHooks(KeyValuePageHooks hooks) { KeyValuePageHooksSlot() = std::move(hooks); }

WalletView::WalletView(const PlatformTheme* theme, QWidget* parent) : QStackedWidget(parent), m_theme(theme)
{
    overviewPage = new OverviewPage(theme);

    transactionsPage = new QWidget(this);
    auto* vbox = new QVBoxLayout();
    auto* hbox = new QHBoxLayout();
    transactionView = new TransactionView(theme, this);
    vbox->addWidget(transactionView);
    auto* exportButton = new QPushButton(tr("&Export"), this);
    exportButton->setToolTip(tr("Export the data in the current tab to a file"));
    // The theme may be null; the button then goes without an icon.
    if (theme && theme->buttonImages()) exportButton->setIcon(theme->tintedIcon(QStringLiteral(":/icons/export")));
    hbox->addStretch();
    hbox->addWidget(exportButton);
    vbox->addLayout(hbox);
    transactionsPage->setLayout(vbox);

    const KeyValuePageHooks& kv = KeyValuePageHooksSlot();
    // Without a make hook, or when it returns null, an empty named widget takes the page's place.
    // The three page pointers are therefore never null, and the goto methods and the stack need no
    // test.
    const auto keyValuePage = [&](PageIndex index, const char* name) {
        if (QWidget* page = kv.make ? kv.make(index, theme, this) : nullptr) return page;
        auto* empty = new QWidget(this);
        empty->setObjectName(QString::fromLatin1(name));
        return empty;
    };
    yeltPage = keyValuePage(YeltIndex, "yeltPage");
    ovcPage = keyValuePage(OvcIndex, "ovcPage");
    ovrPage = keyValuePage(OvrIndex, "ovrPage");
    receiveCoinsPage = new ReceiveCoinsDialog(theme);
    sendCoinsPage = new SendCoinsDialog(theme);

    // The two address books stay out of the stack; usedSendingAddresses and usedReceivingAddresses
    // show them on their own.
    usedSendingAddressesPage =
        new AddressBookPage(theme, AddressBookPage::ManageMode, AddressBookPage::SendList, this);
    usedReceivingAddressesPage =
        new AddressBookPage(theme, AddressBookPage::ManageMode, AddressBookPage::ReceiveList, this);

    // addWidget makes the stack the parent of each page, so the pages created above without a
    // parent are deleted with the view.
    addWidget(overviewPage);
    addWidget(transactionsPage);
    addWidget(yeltPage);
    addWidget(ovcPage);
    addWidget(ovrPage);
    addWidget(receiveCoinsPage);
    addWidget(sendCoinsPage);

    // A click on the overview has two effects: the row is focused here, and the window's
    // gotoHistoryPage, connected in connectToMainWindow, brings the list to the front.
    connect(overviewPage, &OverviewPage::transactionClicked, transactionView, &TransactionView::focusTransaction);
    connect(overviewPage, &OverviewPage::outOfSyncWarningClicked, this, &WalletView::requestedSyncWarningInfo);
    // The details slot is private to the view: reached by name.
    connect(transactionView, SIGNAL(doubleClicked(QModelIndex)), transactionView, SLOT(showDetails()));
    connect(exportButton, &QPushButton::clicked, transactionView, &TransactionView::exportClicked);
    connect(sendCoinsPage, &SendCoinsDialog::message, this, &WalletView::message);
    connect(transactionView, &TransactionView::message, this, &WalletView::message);
}

WalletView::~WalletView()
{
    // Deletes the dialog that showProgress keeps in m_progressDialog, if one still exists.
    if (m_progressDialog) delete m_progressDialog.data();
}

void WalletView::connectToMainWindow(QObject* gui)
{
    // The window is known only as a QObject, so its slots are found by name at run time. A renamed
    // slot or changed parameter list still compiles; the connection then fails with no more than a
    // runtime warning.
    if (!gui) return;
    connect(overviewPage, SIGNAL(transactionClicked(QModelIndex)), gui, SLOT(gotoHistoryPage()));
    connect(this, SIGNAL(message(QString, QString, unsigned int)), gui, SLOT(message(QString, QString, unsigned int)));
    connect(this, SIGNAL(encryptionStatusChanged(int)), gui, SLOT(setEncryptionStatus(int)));
    connect(this, SIGNAL(incomingTransaction(QString, int, CAmount, QString, QString, QString)), gui,
            SLOT(incomingTransaction(QString, int, CAmount, QString, QString, QString)));
    connect(this, SIGNAL(hdEnabledStatusChanged(int)), gui, SLOT(setHDStatus(int)));
}

void WalletView::attachClientModel(ClientModel* model)
{
    m_clientModel = model;
    overviewPage->attachClientModel(model);
    sendCoinsPage->attachClientModel(model);
}

// A null model detaches: the pages and both address books are handed null, and no connections are
// made. Nothing here disconnects, so attaching the same model twice would deliver its signals
// twice.
void WalletView::attachWalletModel(WalletModel* model)
{
    m_walletModel = model;
    transactionView->attachWalletModel(model);
    overviewPage->attachWalletModel(model);
    receiveCoinsPage->attachWalletModel(model);
    sendCoinsPage->attachWalletModel(model);
    if (const auto& attach = KeyValuePageHooksSlot().attach) {
        for (QWidget* page : {yeltPage, ovcPage, ovrPage}) attach(page, model);
    }

    if (model) {
        usedReceivingAddressesPage->attachAddressModel(model->addressTableModel());
        usedSendingAddressesPage->attachAddressModel(model->addressTableModel());
        connect(model, &WalletModel::message, this, &WalletView::message);
        connect(model, &WalletModel::encryptionStatusChanged, this, &WalletView::encryptionStatusChanged);
        // The signals connected above report changes only, so the current state is sent once by
        // hand.
        updateEncryptionStatus();
        Q_EMIT hdEnabledStatusChanged(model->usesHdKeys() ? 1 : 0);
        if (TransactionTableModel* table = model->transactionTableModel())
            connect(table, &QAbstractItemModel::rowsInserted, this, &WalletView::processNewTransaction);
        // Direct: the passphrase is asked before the unlock request returns.
        connect(model, &WalletModel::requireUnlock, this, &WalletView::unlockWallet);
        connect(model, &WalletModel::showProgress, this, &WalletView::showProgress);
    } else {
        usedReceivingAddressesPage->attachAddressModel(nullptr);
        usedSendingAddressesPage->attachAddressModel(nullptr);
    }
}

// Announces the row at start only; further rows of the same insertion are not reported.
void WalletView::processNewTransaction(const QModelIndex& parent, int start, int)
{
    // During the initial sync old transactions arrive in bulk, and announcing them would flood the
    // user. Without either model nothing is announced.
    if (!m_walletModel || !m_clientModel || m_clientModel->isInitialSync()) return;
    TransactionTableModel* table = m_walletModel->transactionTableModel();
    // Rows inserted while the table replays its queue are passed over as well.
    if (!table || table->isReplayingQueue()) return;

    const QString date = table->index(start, TransactionTableModel::DateColumn, parent).data().toString();
    // Read through EditRole because a number is needed here; the text for display could not be
    // relied on to convert with toLongLong.
    const CAmount amount =
        table->index(start, TransactionTableModel::AmountColumn, parent).data(Qt::EditRole).toLongLong();
    const QString type = table->index(start, TransactionTableModel::TypeColumn, parent).data().toString();
    const QModelIndex first = table->index(start, 0, parent);
    const QString address = first.data(TransactionTableModel::AddressTextRole).toString();
    const QString label = first.data(TransactionTableModel::AddressLabelRole).toString();
    const int unit = m_walletModel->optionsModel() ? m_walletModel->optionsModel()->displayUnit() : 0;
    Q_EMIT incomingTransaction(date, unit, amount, type, address, label);
}

void WalletView::gotoOverviewPage() { setCurrentWidget(overviewPage); }
void WalletView::gotoHistoryPage() { setCurrentWidget(transactionsPage); }
void WalletView::gotoYeltPage() { setCurrentWidget(yeltPage); }
void WalletView::gotoOvcPage() { setCurrentWidget(ovcPage); }
void WalletView::gotoOvrPage() { setCurrentWidget(ovrPage); }
void WalletView::gotoReceiveCoinsPage() { setCurrentWidget(receiveCoinsPage); }

void WalletView::gotoSendCoinsPage(const QString& addr)
{
    setCurrentWidget(sendCoinsPage);
    // An empty address only switches the page and leaves the form as it is.
    if (!addr.isEmpty()) sendCoinsPage->prefillAddress(addr);
}

void WalletView::gotoSignMessageTab(const QString& addr)
{
    // Made on the heap because the method returns without waiting for the dialog, which deletes
    // itself when closed. Each call opens a new one.
    auto* dialog = new SignVerifyMessageDialog(m_theme, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->attachWalletModel(m_walletModel);
    dialog->openSignTab(true);
    if (!addr.isEmpty()) dialog->presetSigningAddress(addr);
}

void WalletView::gotoVerifyMessageTab(const QString& addr)
{
    auto* dialog = new SignVerifyMessageDialog(m_theme, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->attachWalletModel(m_walletModel);
    dialog->openVerifyTab(true);
    if (!addr.isEmpty()) dialog->presetVerifyingAddress(addr);
}

// Passes on the page's answer and does not switch to the page; that is left to the caller.
bool WalletView::routePaymentRequest(const SendCoinsRecipient& recipient)
{
    return sendCoinsPage->acceptPaymentRequest(recipient);
}

void WalletView::setOutOfSyncWarningVisible(bool visible) { overviewPage->setOutOfSyncWarningVisible(visible); }

void WalletView::encryptWallet(bool status)
{
    if (!m_walletModel) return;
    AskPassphraseDialog dialog(status ? AskPassphraseDialog::EncryptTask : AskPassphraseDialog::DecryptTask, this);
    dialog.attachWalletModel(m_walletModel);
    dialog.exec();
    // Sent whether the dialog was accepted or cancelled; after a cancel it merely repeats the
    // unchanged state.
    updateEncryptionStatus();
}

void WalletView::backupWallet()
{
    const QString filename =
        GUIUtil::askSaveFileName(this, tr("Backup Wallet"), QString(), tr("Wallet Data (*.dat)"), nullptr);
    // An empty name means that no file was chosen, and the method ends without a message.
    if (filename.isEmpty() || !m_walletModel) return;
    std::string reason;
    if (m_walletModel->backupWalletTo(filename, &reason)) {
        Q_EMIT message(tr("Backup Successful"), tr("The wallet data was successfully saved to %1.").arg(filename),
                       STYLE_INFORMATION);
    } else {
        // The storage's reason, as the console's backupwallet gives it.
        QString text = tr("There was an error trying to save the wallet data to %1.").arg(filename);
        // The reason is added as a sentence of its own: "disk full", if it has no translation,
        // gives "... to wallet.dat. disk full."
        if (!reason.empty()) text += QLatin1Char(' ') + TranslateCoreMessage(QString::fromStdString(reason)) + QLatin1Char('.');
        Q_EMIT message(tr("Backup Failed"), text, STYLE_ERROR);
    }
}

void WalletView::changePassphrase()
{
    AskPassphraseDialog dialog(AskPassphraseDialog::ChangeTask, this);
    dialog.attachWalletModel(m_walletModel);
    dialog.exec();
}

// Answers the model's requireUnlock. exec() returns only when the dialog is closed, so by then the
// model's state shows whether the user unlocked it. A request for a wallet that is not locked
// opens nothing.
void WalletView::unlockWallet()
{
    if (!m_walletModel || m_walletModel->encryptionState() != WalletModel::EncryptedLocked) return;
    AskPassphraseDialog dialog(AskPassphraseDialog::UnlockTask, this);
    dialog.attachWalletModel(m_walletModel);
    dialog.exec();
}

void WalletView::usedSendingAddresses()
{
    if (!m_walletModel) return;
    // The page is kept between calls, so one that is already open is brought to the front instead
    // of being opened twice.
    usedSendingAddressesPage->show();
    usedSendingAddressesPage->raise();
    usedSendingAddressesPage->activateWindow();
}

void WalletView::usedReceivingAddresses()
{
    if (!m_walletModel) return;
    usedReceivingAddressesPage->show();
    usedReceivingAddressesPage->raise();
    usedReceivingAddressesPage->activateWindow();
}

// Without a wallet model nothing is sent, so the window keeps the last state it was given.
void WalletView::updateEncryptionStatus()
{
    if (m_walletModel) Q_EMIT encryptionStatusChanged(m_walletModel->encryptionState());
}

void WalletView::showProgress(const QString& title, int nProgress)
{
    // m_progressDialog carries the dialog from one call to the next, so successive steps can
    // update the same one.
    GUIUtil::ShowProgressInDialog(m_progressDialog, title, nProgress);
}

void WalletView::requestedSyncWarningInfo() { Q_EMIT outOfSyncWarningClicked(); }
