/*
 * Lists the bookmarked namespaces of one page kind and lets the user show or rename one.
 * attachWalletModel fills the table from the wallet's bookmarks model and connects the selection,
 * so it has to be called before the list is of use. The selection handler keeps currentIndex, from
 * which apply and rename read the row. Show passes the row's id to the page and closes; Edit opens
 * a second dialog, and saveName puts a new name into the stored bookmarks.
 */
#include <qt/kv/yeltbookmarksdialog.h>

#include <qt/kv/kvpage.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yelteditbookmarkdialog.h>
#include <qt/wallet/walletmodel.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

struct YeltBookmarksDialog::Form {
    QVBoxLayout* verticalLayout;
    QTableView* namespaceView;
    QDialogButtonBox* buttonBox;
};

YeltBookmarksDialog::YeltBookmarksDialog(QWidget* page, int k) : QDialog(page), kind(k), ui(new Form)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("YeltBookmarksDialog"));
    resize(800, 400);
    setWindowTitle(QStringLiteral("YELT List"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->namespaceView = new QTableView(this);
    ui->namespaceView->setObjectName(QStringLiteral("namespaceView"));
    ui->namespaceView->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->namespaceView->setTabKeyNavigation(false);
    ui->namespaceView->setSortingEnabled(true);
    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Save | QDialogButtonBox::Close,
                                         Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout->addWidget(ui->namespaceView);
    ui->verticalLayout->addWidget(ui->buttonBox);
    // The standard Ok and Save buttons serve as Show and Edit. Later code must still look them up
    // as Ok and Save, since only their texts change.
    QPushButton* show = ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* edit = ui->buttonBox->button(QDialogButtonBox::Save);
    show->setText(tr("&Show"));
    edit->setText(tr("&Edit"));
    show->setEnabled(false);
    edit->setEnabled(false);
    // Connects on_namespaceView_doubleClicked by name, so the table must already exist and carry
    // the object name namespaceView.
    QMetaObject::connectSlotsByName(this);
    connect(ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &YeltBookmarksDialog::reject);
    connect(show, &QPushButton::clicked, this, &YeltBookmarksDialog::apply);
    connect(edit, &QPushButton::clicked, this, &YeltBookmarksDialog::rename);
}

YeltBookmarksDialog::~YeltBookmarksDialog() { delete ui; }

void YeltBookmarksDialog::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->optionsModel() || !model->getYeltBookmarksModel(kind)) return;
    YeltBookmarksModel* bookmarks = model->getYeltBookmarksModel(kind);
    // Column 1 holds the name, so the list starts in descending order of names, with "b" above
    // "a".
    bookmarks->sort(1, Qt::DescendingOrder);
    QTableView* view = ui->namespaceView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(bookmarks);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // setModel gives the view its selection model, so this connect has to come after it.
    connect(view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(namespaceView_selectionChanged()));
}

void YeltBookmarksDialog::namespaceView_selectionChanged()
{
    QItemSelectionModel* selection = ui->namespaceView->selectionModel();
    const bool any = selection && !selection->selectedRows(0).isEmpty();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(any);
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(any);
    // Several adjacent rows can be selected, but Show and Edit act on the current one: with rows 2
    // to 4 selected and 4 current, row 4 is used. An empty selection stores an invalid index,
    // whose model() is null; apply and rename test for that.
    currentIndex = any ? selection->currentIndex() : QModelIndex();
}

void YeltBookmarksDialog::on_namespaceView_doubleClicked(const QModelIndex& index)
{
    currentIndex = index;
    apply();
}

void YeltBookmarksDialog::apply()
{
    // The index may lie in another column, so the id is fetched from column 0 of the same row: a
    // double click on row 3, column 1 reads row 3, column 0.
    const QString id = currentIndex.model() ? currentIndex.sibling(currentIndex.row(), 0).data().toString() : QString();
    if (KeyValuePage* page = KeyValuePageOf(parentWidget(), kind)) page->showNamespace(id);
    close();
}

void YeltBookmarksDialog::reject() { QDialog::reject(); }

void YeltBookmarksDialog::rename()
{
    if (!currentIndex.model()) return;
    const QString id = currentIndex.sibling(currentIndex.row(), 0).data().toString();
    const QString name = currentIndex.sibling(currentIndex.row(), 1).data().toString();
    auto* dialog = new YeltEditBookmarkDialog(this, id, name, kind);
    // show() returns at once and nothing here keeps the pointer, so the dialog deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Works on the stored list, not on the table: reads the bookmarks, swaps the entry with this id,
// saves, then loads them again so that the model follows the file. An id that is not found changes
// no entry, though the list is still written back.
void YeltBookmarksDialog::saveName(const QString& id, const QString& name)
{
    if (!walletModel || !walletModel->getYeltBookmarksModel(kind)) return;
    YeltBookmarksModel* bookmarks = walletModel->getYeltBookmarksModel(kind);
    QJsonArray array;
    // A file that cannot be read now is left alone: writing back would
    // replace the stored bookmarks with an empty list.
    if (!bookmarks->readBookmarks(array)) return;
    for (int i = 0; i < array.size(); ++i) {
        // Compares ids, as names may repeat. With stored ids "a" and "b" and id "b", the entry at
        // i = 0 is skipped and the one at i = 1 replaced in place, so the stored order stays; the
        // loop ends at the first match.
        if (array.at(i).toObject().value(QStringLiteral("id")).toString() != id) continue;
        QJsonObject mark;
        mark[QStringLiteral("id")] = id;
        mark[QStringLiteral("name")] = name;
        array.replace(i, mark);
        break;
    }
    bookmarks->saveBookmarks(array);
    bookmarks->loadBookmarks();
}
