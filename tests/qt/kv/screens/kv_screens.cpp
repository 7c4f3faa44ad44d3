// Pictures of every key-value page and dialog, on an in-process regtest
// node with a namespace of each kind and a few records. Run by
// scripts/screenshots.sh with the folder in YELT_SCREENSHOT_DIR, under a
// fresh HOME; it prints the files it wrote.
#include "common/wallet_node.h"

#include <qt/guiresources.h>
#include <qt/kv/kvmodels.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltaddkeydialog.h>
#include <qt/kv/yeltbookmarksdialog.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltdetaildialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/kv/yelteditbookmarkdialog.h>
#include <qt/kv/yeltmynamespacesdialog.h>
#include <qt/kv/yeltnewnamespacedialog.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/walletmodel.h>
#include <wallet/options.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>

#include <cstdio>

namespace {

// Set once in main before the first Shot, and joined to file names with a slash.
QString g_dir;

// Saves one widget as a PNG and prints its path on stdout. A failed save goes to stderr instead
// and the run carries on with the next picture.
void Shot(QWidget* widget, const QString& name)
{
    widget->show();
    // Showing a widget queues layout and paint events, and handling those can queue more, so
    // several passes let the widget settle before grab().
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString path = g_dir + "/" + name + ".png";
    if (widget->grab().save(path)) std::printf("%s\n", qPrintable(path));
    else std::fprintf(stderr, "could not save %s\n", qPrintable(path));
}

// findChildren searches the whole subtree, so this finds a dialog that a button handler created
// under the page without the handler handing back a pointer. Returns null when there is no T below
// the parent.
template <typename T>
T* Last(QObject* parent)
{
    const QList<T*> all = parent->findChildren<T*>();
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterGuiResources();
    // Falls back to the current directory when the variable is unset.
    g_dir = qEnvironmentVariable("YELT_SCREENSHOT_DIR", ".");
    InstallKeyValueModels();
    g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
    yelt_qttest::WalletNode node;
    if (!node.start()) return 1;
    node.FundWallet(6);
    OptionsModel options;
    int result = 0;
    {
        // This block ends before node.stop(), and its locals die in reverse order: the pages
        // first, then the model they are attached to, while the node that owns the wallet is still
        // running.
        WalletModel model(nullptr, &node.wallet(), &options);
        YeltDialog yelt(nullptr, nullptr);
        OVCDialog ovc(nullptr, nullptr);
        OVRDialog ovr(nullptr, nullptr);
        yelt.attachWalletModel(&model);
        ovc.attachWalletModel(&model);
        ovr.attachWalletModel(&model);
        // The casts give the braced list one element type, which the loop needs to deduce it.
        for (QWidget* page : {static_cast<QWidget*>(&yelt), static_cast<QWidget*>(&ovc), static_cast<QWidget*>(&ovr)})
            page->resize(900, 480);

        std::string netId, cloudId, relayId;
        yelt.registerNamespace("net1", netId);
        ovc.registerNamespace("cloud1", cloudId);
        ovr.registerNamespace("relay1", relayId);
        // Mines the three registrations before any record is put under the new ids.
        node.MinePool();
        yelt.putRecord(netId, "node1", "10.0.0.1");
        yelt.putRecord(netId, "node2", "10.0.0.2");
        yelt.putRecord(netId, "_OVC_cloud_LIST_", cloudId);
        ovc.putRecord(cloudId, "resource1", "10.1.0.1:8080");
        ovr.putRecord(relayId, "relay-address", "");
        // Confirms the five records above; node3 comes after this call, so no later block picks it
        // up.
        node.MinePool();
        yelt.putRecord(netId, "node3", "10.0.0.3"); // stays pending: a grey row

        yelt.showNamespace(QString::fromStdString(netId));
        Shot(&yelt, "kv_yelt_page");
        yelt.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
        Shot(&yelt, "kv_yelt_page_ovc_list");
        yelt.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(0);
        ovc.showNamespace(QString::fromStdString(cloudId));
        Shot(&ovc, "kv_ovc_page");
        ovr.showNamespace(QString::fromStdString(relayId));
        Shot(&ovr, "kv_ovr_page");

        auto* add = new YeltAddKeyDialog(&yelt, QString::fromStdString(netId), 0);
        add->findChild<QLineEdit*>("keyText")->setText("node4");
        add->findChild<QLineEdit*>("valueText")->setText("10.0.0.4");
        Shot(add, "kv_add_key_node");
        // Deleting the dialog also takes it out of the page's children.
        delete add;
        ovc.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
        auto* addList = new YeltAddKeyDialog(&ovc, QString::fromStdString(cloudId), 1);
        Shot(addList, "kv_add_key_ovr_list");
        delete addList;
        auto* addOvr = new YeltAddKeyDialog(&ovr, QString::fromStdString(relayId), 2);
        Shot(addOvr, "kv_add_key_ovr_page");
        delete addOvr;

        YeltTableModel* records = model.getYeltTableModel(0);
        // Picks the last row: with four rows, index 3. The records put earlier keep rowCount()
        // above zero; an empty model would ask for row -1.
        auto* detail = new YeltDetailDialog(records->index(records->rowCount() - 1, 0), &yelt,
                                            QString::fromStdString(netId), 0);
        Shot(detail, "kv_record_detail");
        delete detail;

        auto* create = new YeltNewNamespaceDialog(&ovc, 1);
        create->setupForOvc();
        Shot(create, "kv_new_namespace");
        delete create;

        // click() emits its signal before it returns, so a dialog opened by a directly connected
        // handler can be looked up on the next line.
        yelt.findChild<QPushButton*>("listNamespaces")->click();
        if (auto* mine = Last<YeltMyNamespacesDialog>(&yelt)) {
            Shot(mine, "kv_my_namespaces");
            mine->close();
        }
        yelt.findChild<QPushButton*>("bookmarksButton")->click();
        if (auto* marks = Last<YeltBookmarksDialog>(&yelt)) {
            Shot(marks, "kv_bookmarks");
            // Owned by marks, so it needs no delete here.
            auto* edit = new YeltEditBookmarkDialog(marks, QString::fromStdString(netId), "net1", 0);
            Shot(edit, "kv_edit_bookmark");
            marks->close();
        }
        // Hides whatever top-level windows are still open, leaving out the three pages, which are
        // locals of this block.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &yelt && w != &ovc && w != &ovr) w->hide();
    }
    node.stop();
    return result;
}
