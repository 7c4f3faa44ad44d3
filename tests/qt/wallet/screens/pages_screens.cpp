// Pictures of the wallet view's seven pages in their stack order and of
// the passphrase, sign and verify, receive request and request dialogs,
// over a regtest wallet of their own, for scripts/screenshots.sh: PNGs
// into the folder named by YELT_SCREENSHOT_DIR.
#include "common/wallet_node.h"

#include <qt/clientmodel.h>
#include <qt/corvynamountfield.h>
#include <qt/guiresources.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/receiverequestdialog.h>
#include <qt/wallet/recentrequeststablemodel.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/wallet/walletframe.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletview.h>

#include <consensus/chainparams.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>
#include <wallet/options.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <cstdio>

namespace {

// Filled in main() before the first picture is taken; Save() only reads it.
QString g_dir;

// Takes the picture from the live widget with grab(), so no screen capture is involved. A file
// that can't be written only changes the printed word to "screenshot failed"; the run goes on and
// the exit code stays 0, so a caller has to read the output to notice it.
void Save(QWidget* widget, const QString& name)
{
    widget->show();
    // No event loop runs in this program, so the layout and paint events that show() queues are
    // handled by hand. Several passes are made because handling one event can post others.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString path = QDir(g_dir).filePath(name + QStringLiteral(".png"));
    std::printf("%s %s\n", widget->grab().save(path) ? "screenshot" : "screenshot failed", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QSettings picks its store from these two names, so they must be set before the clear()
    // below. A name of its own keeps that clear() away from the settings of other programs.
    QCoreApplication::setOrganizationName("Yeltcoin");
    QCoreApplication::setApplicationName("Yeltcoin-Qt-pages-screens");
    RegisterGuiResources();
    QSettings().clear();
    g_dir = qEnvironmentVariable("YELT_SCREENSHOT_DIR", QStringLiteral("."));
    // The network is chosen before the node and the models are built, since they depend on the
    // selected chain.
    SelectChainParams("regtest");
    // The wallet node makes the key contexts once per process.

    g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
    // Declared outside the inner block, so the node outlives each model and widget that refers to
    // its wallet.
    yelt_qttest::WalletNode node;
    if (!node.start()) return 1;
    node.FundWallet(2);
    {
        // This block ends before node.stop(), so the widgets and models are gone by the time the
        // wallet shuts down.
        PlatformTheme theme(QStringLiteral("other"), true, false, false);
        OptionsModel options;
        ClientModel client(&options);
        WalletModel model(&theme, &node.wallet(), &options);

        // Two requests in the list of the receive page.
        for (int i = 0; i < 2; ++i) {
            // The first request has no label, message or amount, the second has all three, so the
            // list shows both extremes. 250000000 base units are 2.5 coins.
            SendCoinsRecipient r;
            r.address = QString::fromStdString(node.NewAddress());
            r.label = i ? QStringLiteral("Invoice 17") : QString();
            r.amount = i ? 250000000 : 0;
            r.message = i ? QStringLiteral("Garden work, May") : QString();
            model.recentRequestsTableModel()->recordRequest(r);
        }

        QWidget window;
        window.resize(980, 640);
        // The window owns the frame as its parent and deletes it, so the plain new needs no
        // matching delete.
        auto* frame = new WalletFrame(&theme, &window);
        // The window has no layout, so the frame doesn't follow its size and is given the same one
        // by hand.
        frame->resize(980, 640);
        // Taken before a wallet view is inserted, to show the frame without a wallet.
        Save(&window, QStringLiteral("wallet-frame-empty"));
        frame->attachClientModel(&client);
        frame->insertWalletView(QStringLiteral("~Default"), &model);
        frame->selectWallet(QStringLiteral("~Default"));
        WalletView* view = frame->activeWalletView();
        // Indexed by the page's position in the stack, so the order here must match the view's,
        // and a page added to the view needs a name here as well.
        const char* names[] = {"wallet-page-0-overview", "wallet-page-1-history", "wallet-page-2-yelt",
                               "wallet-page-3-ovc",      "wallet-page-4-ovr",     "wallet-page-5-receive",
                               "wallet-page-6-send"};
        for (int i = 0; i < view->count(); ++i) {
            view->setCurrentIndex(i);
            Save(&window, QString::fromLatin1(names[i]));
        }

        const struct {
            AskPassphraseDialog::Task task;
            const char* name;
        } tasks[] = {{AskPassphraseDialog::EncryptTask, "passphrase-encrypt"},
                     {AskPassphraseDialog::UnlockTask, "passphrase-unlock"},
                     {AskPassphraseDialog::ChangeTask, "passphrase-change"}};
        for (const auto& t : tasks) {
            // The dialog is shown with show() and not exec(), so it doesn't block the loop. It is
            // destroyed before the next task's dialog is made.
            AskPassphraseDialog dialog(t.task);
            Save(&dialog, QString::fromLatin1(t.name));
        }

        SignVerifyMessageDialog sign(&theme);
        sign.attachWalletModel(&model);
        const QString address = QString::fromStdString(node.NewAddress());
        sign.presetSigningAddress(address);
        sign.findChild<QPlainTextEdit*>("messageIn_SM")->setPlainText(QStringLiteral("I own this address."));
        // click() runs the connected slot before it returns, so the signature can be read from the
        // output field straight after the picture.
        sign.findChild<QPushButton*>("signMessageButton_SM")->click();
        Save(&sign, QStringLiteral("sign-message"));
        const QString signature = sign.findChild<QLineEdit*>("signatureOut_SM")->text();
        sign.openVerifyTab(false);
        // Address, message and signature must be the very ones used on the signing tab; if one
        // differs, the picture shows a failed check.
        sign.presetVerifyingAddress(address);
        sign.findChild<QPlainTextEdit*>("messageIn_VM")->setPlainText(QStringLiteral("I own this address."));
        sign.findChild<QLineEdit*>("signatureIn_VM")->setText(signature);
        sign.findChild<QPushButton*>("verifyMessageButton_VM")->click();
        Save(&sign, QStringLiteral("verify-message"));

        ReceiveRequestDialog request;
        request.attachOptionsModel(&options);
        // Uses a request recorded by the loop above, so that loop must have run first.
        request.showRequest(model.recentRequestsTableModel()->entryAt(0).recipient);
        Save(&request, QStringLiteral("payment-request"));

        // The views go while the model they show still exists. The block's locals then go in
        // reverse order, the window before the model.
        frame->dropAllWalletViews();
    }
    node.stop();
    return 0;
}
