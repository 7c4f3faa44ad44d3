/*
 * Puts the tabbed key-value page of kind 1 on screen and leaves its work to a KvPageCore that it
 * owns. The constructor builds the form, hands the core pointers to its widgets, then connects
 * signals to slots that forward to the core. The small dialogs reach the same core from the other
 * side, through putRecord, registerNamespace, showNamespace and currentTab. The forwarding methods
 * use core without a null test, so it has to exist before a signal arrives and until the page is
 * torn down.
 */
#include <qt/kv/ovcdialog.h>

#include "ui_ovcdialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

OVCDialog::OVCDialog(const PlatformTheme* theme, QWidget* parent) : QDialog(parent), ui(new Ui::OVCDialog)
{
    ui->setupUi(this);
    KvPageWidgets widgets;
    widgets.nameSpace = ui->nameSpace;
    widgets.bookmarkNamespace = ui->bookmarkNamespace;
    widgets.lab_yelt_name = ui->lab_yelt_name;
    widgets.tabWidget = ui->tabWidget;
    widgets.yeltView = ui->yeltView;
    widgets.showValueButton = ui->showValueButton;
    widgets.removeButton = ui->removeButton;
    widgets.addKVButton = ui->addKVButton;
    widgets.bookmarksButton = ui->bookmarksButton;
    // The 1 is the page kind: a dialog opened over this page must ask KeyValuePageOf for the same
    // number, or it gets null and cannot call back.
    core = std::make_unique<KvPageCore>(this, 1, widgets, theme);
    connect(ui->yeltView, &QTableView::customContextMenuRequested, this, &OVCDialog::showMenu);
    // Both actions are members of the core, so these connects can only follow its construction.
    connect(core->copyKeyAction, &QAction::triggered, this, &OVCDialog::copyLabel);
    connect(core->copyValueAction, &QAction::triggered, this, &OVCDialog::copyMessage);
    connect(ui->nameSpace, &QLineEdit::textChanged, this, &OVCDialog::onNamespaceChanged);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &OVCDialog::currentChanged);
}

OVCDialog::~OVCDialog()
{
    // The core keeps the raw widget pointers it was given, so it goes first, while the form is
    // still alive. Deleting ui then frees the struct of pointers; the widgets are children of the
    // page and go with QDialog.
    core.reset();
    delete ui;
}

void OVCDialog::attachWalletModel(WalletModel* model) { core->attachWalletModel(model); }

void OVCDialog::showNamespace(const QString& namespaceId) { core->showNamespace(namespaceId); }

bool OVCDialog::putRecord(const std::string& namespaceId, const std::string& key, const std::string& value)
{
    return core->putRecord(namespaceId, key, value);
}

bool OVCDialog::registerNamespace(const std::string& displayName, std::string& namespaceIdOut)
{
    return core->registerNamespace(displayName, namespaceIdOut);
}

// YeltAddKeyDialog reads this once, when it opens: tab 1 makes it ask for an OVR list entry,
// another tab for an address with an IPv4 value.
int OVCDialog::currentTab() const { return core->currentTab(); }

void OVCDialog::currentChanged(int index) { core->tabChanged(index); }

void OVCDialog::clear() { core->clear(); }

// The page never closes: Escape and Return only clear the field.
void OVCDialog::reject() { clear(); }

void OVCDialog::accept() { clear(); }

void OVCDialog::onNamespaceChanged(const QString& nameSpace) { core->namespaceChanged(nameSpace); }

void OVCDialog::on_showContent_clicked() { core->showContent(); }

void OVCDialog::on_createNamespace_clicked() { core->createNamespace(); }

void OVCDialog::on_listNamespaces_clicked() { core->listNamespaces(); }

void OVCDialog::on_showValueButton_clicked() { core->showSelectedValues(); }

void OVCDialog::on_removeButton_clicked() { core->removeSelected(); }

void OVCDialog::on_addKVButton_clicked() { core->addKey(); }

void OVCDialog::on_yeltView_doubleClicked(const QModelIndex& index) { core->openDetail(index); }

void OVCDialog::yeltView_selectionChanged() { core->selectionChanged(); }

void OVCDialog::on_bookmarksButton_clicked() { core->openBookmarks(); }

void OVCDialog::on_bookmarkNamespace_clicked() { core->toggleBookmark(); }

void OVCDialog::updateDisplayUnit() {}

void OVCDialog::showMenu(const QPoint&) { core->showMenu(); }

void OVCDialog::copyURI() {}

void OVCDialog::copyLabel() { core->copyColumn(1); }

void OVCDialog::copyMessage() { core->copyColumn(2); }

void OVCDialog::copyAmount() { core->copyColumn(3); }

void OVCDialog::keyPressEvent(QKeyEvent* event)
{
    // A handled Return must not reach QDialog, which would also click a default button. Ignoring
    // the event lets it travel on to the parent widget.
    if (core->handleReturn(event->key(), focusWidget())) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OVCDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    core->resized();
}
