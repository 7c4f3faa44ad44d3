#include <qt/kv/yeltmynamespacesdialog.h>

#include <qt/kv/kvpage.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/wallet/walletmodel.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

struct YeltMyNamespacesDialog::Form {
    QVBoxLayout* verticalLayout;
    QTableView* namespaceView;
    QDialogButtonBox* buttonBox;
};

YeltMyNamespacesDialog::YeltMyNamespacesDialog(QWidget* page, int k) : QDialog(page), kind(k), ui(new Form)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("YeltMyNamespacesDialog"));
    resize(800, 400);
    setWindowTitle(QStringLiteral("My YELTs"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->namespaceView = new QTableView(this);
    ui->namespaceView->setObjectName(QStringLiteral("namespaceView"));
    ui->namespaceView->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->namespaceView->setTabKeyNavigation(false);
    ui->namespaceView->setSortingEnabled(true);
    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout->addWidget(ui->namespaceView);
    ui->verticalLayout->addWidget(ui->buttonBox);
    QPushButton* show = ui->buttonBox->button(QDialogButtonBox::Apply);
    show->setText(tr("Show"));
    show->setEnabled(false);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &YeltMyNamespacesDialog::reject);
    QMetaObject::connectSlotsByName(this);
    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &YeltMyNamespacesDialog::reject);
    connect(show, &QPushButton::clicked, this, &YeltMyNamespacesDialog::apply);
}

YeltMyNamespacesDialog::~YeltMyNamespacesDialog() { delete ui; }

void YeltMyNamespacesDialog::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->optionsModel() || !model->getYeltNamespaceModel(kind)) return;
    YeltNamespaceModel* namespaces = model->getYeltNamespaceModel(kind);
    namespaces->sort(1, Qt::DescendingOrder);
    QTableView* view = ui->namespaceView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(namespaces);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(view->selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(namespaceView_selectionChanged()));
}

void YeltMyNamespacesDialog::namespaceView_selectionChanged()
{
    QItemSelectionModel* selection = ui->namespaceView->selectionModel();
    const bool any = selection && !selection->selectedRows(0).isEmpty();
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(any);
    currentIndex = any ? selection->currentIndex() : QModelIndex();
}

void YeltMyNamespacesDialog::on_namespaceView_doubleClicked(const QModelIndex&)
{
    if (ui->namespaceView->selectionModel()) currentIndex = ui->namespaceView->selectionModel()->currentIndex();
    apply();
}

void YeltMyNamespacesDialog::apply()
{
    const QString id = currentIndex.model() ? currentIndex.sibling(currentIndex.row(), 0).data().toString() : QString();
    if (KeyValuePage* page = KeyValuePageOf(parentWidget(), kind)) page->showNamespace(id);
    close();
}

void YeltMyNamespacesDialog::reject() { QDialog::reject(); }
