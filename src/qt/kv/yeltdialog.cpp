#include <qt/kv/yeltdialog.h>

#include "ui_yeltdialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

YeltDialog::YeltDialog(const PlatformTheme* theme, QWidget* parent) : QDialog(parent), ui(new Ui::YeltDialog)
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
    core = std::make_unique<KvPageCore>(this, 0, widgets, theme);
    connect(ui->yeltView, &QTableView::customContextMenuRequested, this, &YeltDialog::showMenu);
    connect(core->copyKeyAction, &QAction::triggered, this, &YeltDialog::copyLabel);
    connect(core->copyValueAction, &QAction::triggered, this, &YeltDialog::copyMessage);
    connect(ui->nameSpace, &QLineEdit::textChanged, this, &YeltDialog::onNamespaceChanged);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &YeltDialog::currentChanged);
}

YeltDialog::~YeltDialog()
{
    core.reset();
    delete ui;
}

void YeltDialog::attachWalletModel(WalletModel* model) { core->attachWalletModel(model); }

void YeltDialog::showNamespace(const QString& namespaceId) { core->showNamespace(namespaceId); }

bool YeltDialog::putRecord(const std::string& namespaceId, const std::string& key, const std::string& value)
{
    return core->putRecord(namespaceId, key, value);
}

bool YeltDialog::registerNamespace(const std::string& displayName, std::string& namespaceIdOut)
{
    return core->registerNamespace(displayName, namespaceIdOut);
}

int YeltDialog::currentTab() const { return core->currentTab(); }

void YeltDialog::currentChanged(int index) { core->tabChanged(index); }

void YeltDialog::clear() { core->clear(); }

// The page never closes: Escape and Return only clear the field.
void YeltDialog::reject() { clear(); }

void YeltDialog::accept() { clear(); }

void YeltDialog::onNamespaceChanged(const QString& nameSpace) { core->namespaceChanged(nameSpace); }

void YeltDialog::on_showContent_clicked() { core->showContent(); }

void YeltDialog::on_createNamespace_clicked() { core->createNamespace(); }

void YeltDialog::on_listNamespaces_clicked() { core->listNamespaces(); }

void YeltDialog::on_showValueButton_clicked() { core->showSelectedValues(); }

void YeltDialog::on_removeButton_clicked() { core->removeSelected(); }

void YeltDialog::on_addKVButton_clicked() { core->addKey(); }

void YeltDialog::on_yeltView_doubleClicked(const QModelIndex& index) { core->openDetail(index); }

void YeltDialog::yeltView_selectionChanged() { core->selectionChanged(); }

void YeltDialog::on_bookmarksButton_clicked() { core->openBookmarks(); }

void YeltDialog::on_bookmarkNamespace_clicked() { core->toggleBookmark(); }

void YeltDialog::updateDisplayUnit() {}

void YeltDialog::showMenu(const QPoint&) { core->showMenu(); }

void YeltDialog::copyURI() {}

void YeltDialog::copyLabel() { core->copyColumn(1); }

void YeltDialog::copyMessage() { core->copyColumn(2); }

void YeltDialog::copyAmount() { core->copyColumn(3); }

void YeltDialog::keyPressEvent(QKeyEvent* event)
{
    if (core->handleReturn(event->key(), focusWidget())) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void YeltDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    core->resized();
}
