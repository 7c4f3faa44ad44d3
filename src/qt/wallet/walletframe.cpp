#include <qt/wallet/walletframe.h>

#include <qt/wallet/walletview.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

WalletFrame::WalletFrame(const PlatformTheme* theme, QWidget* gui)
    : WalletFrameInterface(gui), walletStack(new QStackedWidget(this)), gui(gui), theme(theme)
{
    auto* layout = new QHBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walletStack);

    auto* noWallet = new QLabel(tr("No wallet has been loaded."));
    noWallet->setAlignment(Qt::AlignCenter);
    walletStack->addWidget(noWallet);
}

WalletFrame::~WalletFrame() = default;

void WalletFrame::attachClientModel(ClientModel* model) { clientModel = model; }

bool WalletFrame::insertWalletView(const QString& name, WalletModel* walletModel)
{
    if (!gui || !clientModel || !walletModel || mapWalletViews.count(name) > 0) return false;

    auto* view = new WalletView(theme, this);
    view->connectToMainWindow(gui);
    view->attachClientModel(clientModel);
    view->attachWalletModel(walletModel);
    view->setOutOfSyncWarningVisible(bOutOfSync);
    view->gotoOverviewPage();

    walletStack->addWidget(view);
    mapWalletViews[name] = view;

    connect(view, SIGNAL(showNormalIfMinimized()), gui, SLOT(showNormalIfMinimized()));
    connect(view, &WalletView::outOfSyncWarningClicked, this, &WalletFrame::outOfSyncWarningClicked);
    return true;
}

bool WalletFrame::selectWallet(const QString& name)
{
    auto it = mapWalletViews.constFind(name);
    if (it == mapWalletViews.constEnd()) return false;
    walletStack->setCurrentWidget(it.value());
    it.value()->updateEncryptionStatus();
    return true;
}

bool WalletFrame::dropWalletView(const QString& name)
{
    auto it = mapWalletViews.find(name);
    if (it == mapWalletViews.end()) return false;
    walletStack->removeWidget(it.value());
    mapWalletViews.erase(it);
    return true;
}

void WalletFrame::dropAllWalletViews()
{
    for (WalletView* view : mapWalletViews) walletStack->removeWidget(view);
    mapWalletViews.clear();
}

bool WalletFrame::routePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* view = activeWalletView();
    return view && view->routePaymentRequest(recipient);
}

void WalletFrame::setOutOfSyncWarningVisible(bool visible)
{
    bOutOfSync = visible;
    for (WalletView* view : mapWalletViews) view->setOutOfSyncWarningVisible(visible);
}

WalletView* WalletFrame::activeWalletView() const { return qobject_cast<WalletView*>(walletStack->currentWidget()); }

void WalletFrame::gotoOverviewPage()
{
    for (WalletView* view : mapWalletViews) view->gotoOverviewPage();
}

void WalletFrame::gotoHistoryPage()
{
    for (WalletView* view : mapWalletViews) view->gotoHistoryPage();
}

void WalletFrame::gotoYeltPage()
{
    for (WalletView* view : mapWalletViews) view->gotoYeltPage();
}

void WalletFrame::gotoOvcPage()
{
    for (WalletView* view : mapWalletViews) view->gotoOvcPage();
}

void WalletFrame::gotoOvrPage()
{
    for (WalletView* view : mapWalletViews) view->gotoOvrPage();
}

void WalletFrame::gotoReceiveCoinsPage()
{
    for (WalletView* view : mapWalletViews) view->gotoReceiveCoinsPage();
}

void WalletFrame::gotoSendCoinsPage(const QString& addr)
{
    for (WalletView* view : mapWalletViews) view->gotoSendCoinsPage(addr);
}

void WalletFrame::gotoSignMessageTab(const QString& addr)
{
    if (WalletView* view = activeWalletView()) view->gotoSignMessageTab(addr);
}

void WalletFrame::gotoVerifyMessageTab(const QString& addr)
{
    if (WalletView* view = activeWalletView()) view->gotoVerifyMessageTab(addr);
}

void WalletFrame::encryptWallet(bool status)
{
    if (WalletView* view = activeWalletView()) view->encryptWallet(status);
}

void WalletFrame::backupWallet()
{
    if (WalletView* view = activeWalletView()) view->backupWallet();
}

void WalletFrame::changePassphrase()
{
    if (WalletView* view = activeWalletView()) view->changePassphrase();
}

void WalletFrame::unlockWallet()
{
    if (WalletView* view = activeWalletView()) view->unlockWallet();
}

void WalletFrame::usedSendingAddresses()
{
    if (WalletView* view = activeWalletView()) view->usedSendingAddresses();
}

void WalletFrame::usedReceivingAddresses()
{
    if (WalletView* view = activeWalletView()) view->usedReceivingAddresses();
}

void WalletFrame::outOfSyncWarningClicked() { Q_EMIT requestedSyncWarningInfo(); }
