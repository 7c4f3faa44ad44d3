// The hooks by which the desktop program joins its libraries (program.h).
#include <qt/main/program.h>

#include <node/wallet_services.h>
#include <qt/consoleparser.h>
#include <qt/kv/kvmodels.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/paymentserver.h>
#include <qt/shell/corvynapplication.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/splashscreen.h>
#include <qt/wallet/walletframe.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletview.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <wallet/addresstype.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include <QDebug>
#include <QDialog>

namespace {

// The pages are dialogs of their own; inside the view they are plain widgets.
template <typename Page>
QWidget* EmbeddedPage(const PlatformTheme* theme, QWidget* parent)
{
    auto* page = new Page(theme, parent);
    page->setWindowFlags(Qt::Widget);
    return page;
}

} // namespace

void InstallWalletPages()
{
    InstallWalletServices();
    InstallKeyValueModels();
    CorvynGUI::setWalletFrameFactory(
        [](const PlatformTheme* theme, CorvynGUI* gui) -> WalletFrameInterface* { return new WalletFrame(theme, gui); });
    CorvynApplication::WalletModelHooks models;
    models.make = [](const PlatformTheme* theme, CWallet* wallet, OptionsModel* options) {
        return new WalletModel(theme, wallet, options);
    };
    models.destroy = [](WalletModel* model) { delete model; };
    models.connectPayments = [](WalletModel* model, PaymentServer* server) {
        QObject::connect(model, &WalletModel::coinsSent, server, &PaymentServer::fetchPaymentACK);
    };
    CorvynApplication::setWalletModelHooks(std::move(models));
    WalletView::KeyValuePageHooks pages;
    pages.make = [](WalletView::PageIndex index, const PlatformTheme* theme, QWidget* parent) -> QWidget* {
        switch (index) {
        case WalletView::YeltIndex: return EmbeddedPage<YeltDialog>(theme, parent);
        case WalletView::OvcIndex: return EmbeddedPage<OVCDialog>(theme, parent);
        case WalletView::OvrIndex: return EmbeddedPage<OVRDialog>(theme, parent);
        default: return nullptr;
        }
    };
    pages.attach = [](QWidget* page, WalletModel* model) {
        if (auto* yelt = qobject_cast<YeltDialog*>(page)) yelt->attachWalletModel(model);
        if (auto* ovc = qobject_cast<OVCDialog*>(page)) ovc->attachWalletModel(model);
        if (auto* ovr = qobject_cast<OVRDialog*>(page)) ovr->attachWalletModel(model);
    };
    WalletView::setKeyValuePageHooks(std::move(pages));

    // The console's commands go to the first loaded wallet (the list is
    // filled before the console runs anything); the splash shows the
    // progress of each wallet opened at start-up.
    SetConsoleWalletNameSource(
        [] { return g_loadedWallets.empty() ? std::string() : WalletName(*g_loadedWallets.front()); });
    SetWalletProgressConnector([](CWallet* wallet, std::function<void(const std::string&, int)> callback) {
        return wallet->ShowProgress.connect(std::move(callback));
    });

    // The refund address a payment sends the merchant: a key of the wallet
    // taken for good, of the change type when one is set, else of the
    // address type, entered in the address book for refunds.
    PaymentServer::setRefundScriptHook([](CWallet* wallet, const std::string& label, CScript& script) {
        if (!wallet) return false;
        CPubKey key;
        try {
            if (!wallet->TakeKeyFromPool(key, false)) return false;
        } catch (const std::exception& e) {
            // A key record that cannot be read or written: no refund key,
            // the payment goes without one.
            qWarning() << "PaymentServer refund key:" << e.what();
            return false;
        }
        AddressType type = g_walletSettings.changeType != ADDRESS_TYPE_NONE ? g_walletSettings.changeType
                                                                             : g_walletSettings.addressType;
        // Before the wallet options are read there is no type yet.
        if (type == ADDRESS_TYPE_NONE) type = DEFAULT_ADDRESS_TYPE;
        // The store implies the key's program; a refused copy of it costs nothing.
        (void)wallet->LearnKeyScripts(key, type);
        const CTxDestination destination = GetDestinationForPubKey(key, type);
        (void)wallet->SetAddressBookEntry(destination, label, "refund");
        script = BuildDestinationScript(destination);
        return true;
    });
}
