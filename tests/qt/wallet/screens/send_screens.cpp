// Pictures of the send page (one and two recipients) and of the coin
// control dialog over a regtest wallet with a few coins, for
// scripts/screenshots.sh: PNGs into the folder named by YELT_SCREENSHOT_DIR.
#include "common/wallet_node.h"

#include <qt/corvynamountfield.h>
#include <qt/guiresources.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/chainparams.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Must be set before the first call of Save(), which builds each file path from it.
QString g_dir;

// Can be called again for the same widget after its contents change; each call grabs the current
// state under a new name. The result is only printed, so a failed picture doesn't stop those after
// it.
void Save(QWidget* widget, const QString& name)
{
    widget->show();
    // Gives the queued layout and paint events a chance to run, including those posted by earlier
    // ones, as there is no exec() here.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString path = QDir(g_dir).filePath(name + QStringLiteral(".png"));
    std::printf("%s %s\n", widget->grab().save(path) ? "screenshot" : "screenshot failed", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Yeltcoin");
    QCoreApplication::setApplicationName("Yeltcoin-Qt-screens");
    RegisterGuiResources();
    QSettings().clear(); // the pictures show the pages' defaults
    g_dir = qEnvironmentVariable("YELT_SCREENSHOT_DIR", QStringLiteral("."));
    SelectChainParams("regtest");

    // Set before the node starts, so the choice is in place before the wallet does its first work.
    g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
    yelt_qttest::WalletNode node;
    if (!node.start()) return 1;
    node.FundWallet(4);
    {
        // The block bounds the lifetime of the page, the dialog and the models, which all have to
        // be gone before node.stop().
        PlatformTheme theme(QStringLiteral("other"), true, false, false);
        OptionsModel options;
        // Coin control is switched on before the page gets the model with these options, so its
        // coin control frame is in the first picture already.
        options.setData(options.index(OptionsModel::RowCoinControlFeatures), true, Qt::EditRole);
        WalletModel model(&theme, &node.wallet(), &options);

        SendCoinsDialog page(&theme);
        page.attachWalletModel(&model);
        page.resize(850, 560);
        // A new page already has one blank row, which is the only entry at this point and so the
        // one found.
        SendCoinsEntry* first = page.findChild<SendCoinsEntry*>();
        first->findChild<QValidatedLineEdit*>("payTo")->setText(
            QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1)));
        first->findChild<QLineEdit*>("addAsLabel")->setText(QStringLiteral("Rent"));
        // 1250000000 base units are 12.5 coins; the second row below gets 3.
        first->findChild<CorvynAmountField*>("payAmount")->setValue(1250000000);
        Save(&page, QStringLiteral("send-page"));

        SendCoinsEntry* second = page.addEntry();
        // The lookup starts at the row, not at the page, because both rows have a child called
        // "payTo". The address differs from the first row's, as a send refuses duplicates.
        second->findChild<QValidatedLineEdit*>("payTo")->setText(
            QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(2)));
        second->findChild<CorvynAmountField*>("payAmount")->setValue(300000000);
        // Opens the fee section, so this picture shows it together with the two rows.
        page.findChild<QPushButton*>("buttonChooseFee")->click();
        Save(&page, QStringLiteral("send-page-two-recipients"));

        CoinControlDialog coins(&theme);
        coins.attachWalletModel(&model);
        QTreeWidget* tree = coins.findChild<QTreeWidget*>("treeWidget");
        // Two coins are ticked only if the list has at least two; otherwise the picture is taken
        // with nothing chosen.
        if (tree && tree->topLevelItemCount() > 1) {
            tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
            tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        }
        Save(&coins, QStringLiteral("coin-control"));
        coins.findChild<QRadioButton*>("radioTreeMode")->click();
        // Expanded after the change to tree mode, so that the coins under each top-level item are
        // in the picture.
        if (tree) tree->expandAll();
        Save(&coins, QStringLiteral("coin-control-tree"));
        coins.hide();

        // The page with the chosen inputs' summary.
        page.findChild<QPushButton*>("buttonMinimizeFee")->click();
        // The coin dialog was opened here and not by the page, so the page is told to refresh its
        // summary. The slot is looked up by name at run time: after a rename this still compiles,
        // but only prints a warning and leaves the old summary.
        QMetaObject::invokeMethod(&page, "coinControlUpdateLabels");
        Save(&page, QStringLiteral("send-page-coin-control"));
        // The options are shared by the whole process and not owned by the dialog, so the choice
        // is cleared explicitly.
        CoinControlDialog::sharedOptions().Reset();
    }
    node.stop();
    return 0;
}
