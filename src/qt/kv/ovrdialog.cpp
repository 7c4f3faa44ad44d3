/*
 * Shows the key-value page of kind 2, which has no tabs, as a thin shell around a KvPageCore.
 * Input arrives in slots, wired partly by the connects in the constructor and partly by setupUi
 * through the on_ names, and is passed on to the core, which holds the page's state. Dialogs
 * opened over the page call putRecord, registerNamespace and showNamespace, which end in that same
 * core. The core is built after the widgets and destroyed before them.
 */
#include <qt/kv/ovrdialog.h>

#include "ui_ovrdialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

OVRDialog::OVRDialog(const PlatformTheme* theme, QWidget* parent) : QDialog(parent), ui(new Ui::OVRDialog)
{
    // Has to come first: the widget pointers copied below are set by this call.
    ui->setupUi(this);
    KvPageWidgets widgets;
    widgets.nameSpace = ui->nameSpace;
    widgets.bookmarkNamespace = ui->bookmarkNamespace;
    widgets.lab_yelt_name = ui->lab_yelt_name;
    // Null tells the core that there is no tab widget. For the same reason no currentChanged
    // signal is connected below.
    widgets.tabWidget = nullptr;
    widgets.yeltView = ui->yeltView;
    widgets.showValueButton = ui->showValueButton;
    widgets.removeButton = ui->removeButton;
    widgets.addKVButton = ui->addKVButton;
    widgets.bookmarksButton = ui->bookmarksButton;
    core = std::make_unique<KvPageCore>(this, 2, widgets, theme);
    connect(ui->yeltView, &QTableView::customContextMenuRequested, this, &OVRDialog::showMenu);
    connect(core->copyKeyAction, &QAction::triggered, this, &OVRDialog::copyLabel);
    connect(core->copyValueAction, &QAction::triggered, this, &OVRDialog::copyMessage);
    connect(ui->nameSpace, &QLineEdit::textChanged, this, &OVRDialog::onNamespaceChanged);
}

OVRDialog::~OVRDialog()
{
    // The core still points at the form's widgets, so it is destroyed before ui and before QDialog
    // deletes its children.
    core.reset();
    delete ui;
}

void OVRDialog::attachWalletModel(WalletModel* model) { core->attachWalletModel(model); }

void OVRDialog::showNamespace(const QString& namespaceId) { core->showNamespace(namespaceId); }

// Returns the core's result unchanged, because YeltAddKeyDialog shows the namespace again only on
// true. From that dialog the value is an empty string here: for kind 2 it hides the value field
// and the record is a key alone.
bool OVRDialog::putRecord(const std::string& namespaceId, const std::string& key, const std::string& value)
{
    return core->putRecord(namespaceId, key, value);
}

bool OVRDialog::registerNamespace(const std::string& displayName, std::string& namespaceIdOut)
{
    return core->registerNamespace(displayName, namespaceIdOut);
}


void OVRDialog::clear() { core->clear(); }

// The page never closes: Escape and Return only clear the field.
void OVRDialog::reject() { clear(); }

void OVRDialog::accept() { clear(); }

void OVRDialog::onNamespaceChanged(const QString& nameSpace) { core->namespaceChanged(nameSpace); }

void OVRDialog::on_showContent_clicked() { core->showContent(); }

void OVRDialog::on_createNamespace_clicked() { core->createNamespace(); }

void OVRDialog::on_listNamespaces_clicked() { core->listNamespaces(); }

void OVRDialog::on_showValueButton_clicked() { core->showSelectedValues(); }

void OVRDialog::on_removeButton_clicked() { core->removeSelected(); }

void OVRDialog::on_addKVButton_clicked() { core->addKey(); }

void OVRDialog::on_yeltView_doubleClicked(const QModelIndex& index) { core->openDetail(index); }

void OVRDialog::yeltView_selectionChanged() { core->selectionChanged(); }

void OVRDialog::on_bookmarksButton_clicked() { core->openBookmarks(); }

void OVRDialog::on_bookmarkNamespace_clicked() { core->toggleBookmark(); }

void OVRDialog::updateDisplayUnit() {}

void OVRDialog::showMenu(const QPoint&) { core->showMenu(); }

void OVRDialog::copyURI() {}

// Column 1 goes with the core's copyKeyAction and column 2 with its copyValueAction, as connected
// in the constructor; the numbers must follow the record model's column order.
void OVRDialog::copyLabel() { core->copyColumn(1); }

void OVRDialog::copyMessage() { core->copyColumn(2); }

void OVRDialog::copyAmount() { core->copyColumn(3); }

void OVRDialog::keyPressEvent(QKeyEvent* event)
{
    // The focus widget is passed along because the core handles Return only in the namespace
    // field; other keys, and Return elsewhere, keep their usual QDialog behaviour.
    if (core->handleReturn(event->key(), focusWidget())) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OVRDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    core->resized();
}
