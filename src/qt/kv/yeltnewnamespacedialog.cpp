/*
 * Builds a small dialog with one text field and hands the entered name to the key-value page that
 * opened it. Save is enabled only while the field holds text. On Save, create() finds the page
 * from the parent widget and the kind, has it register the name and, on success, show the
 * namespace under the id it gave back. The dialog then closes whatever the outcome.
 */
#include <qt/kv/yeltnewnamespacedialog.h>

#include <qt/kv/kvpage.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Holds plain pointers: the widgets are children of the dialog and Qt deletes them with it, so
// deleting the Form frees only this struct.
struct YeltNewNamespaceDialog::Form {
    QVBoxLayout* verticalLayout_2;
    QGridLayout* gridLayout;
    QLabel* label_2;
    QLineEdit* namespaceText;
    QDialogButtonBox* buttonBox;
};

// The page must stay the parent, since create() starts its search at parentWidget().
YeltNewNamespaceDialog::YeltNewNamespaceDialog(QWidget* page, int k) : QDialog(page), kind(k), ui(new Form)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("YeltNewNamespaceDialog"));
    resize(400, 100);
    setWindowTitle(QStringLiteral("Create New YELT"));
    ui->verticalLayout_2 = new QVBoxLayout(this);
    ui->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui->gridLayout = new QGridLayout();
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->label_2 = new QLabel(tr("Name:"), this);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->label_2->setToolTip(tr("The name of the YELT."));
    ui->namespaceText = new QLineEdit(this);
    ui->namespaceText->setObjectName(QStringLiteral("namespaceText"));
    ui->namespaceText->setToolTip(tr("This pane allows the creation of a new YELT"));
    ui->label_2->setBuddy(ui->namespaceText);
    ui->gridLayout->addWidget(ui->label_2, 2, 0);
    ui->gridLayout->addWidget(ui->namespaceText, 2, 2);
    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout_2->addLayout(ui->gridLayout);
    ui->verticalLayout_2->addWidget(ui->buttonBox);
    // textChanged fires only on a change, so the empty field at the start needs Save switched off
    // by hand.
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
    QMetaObject::connectSlotsByName(this);
    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &YeltNewNamespaceDialog::close);
    connect(ui->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            &YeltNewNamespaceDialog::create);
    connect(ui->namespaceText, &QLineEdit::textChanged, this, &YeltNewNamespaceDialog::onNamespaceChanged);
}

YeltNewNamespaceDialog::~YeltNewNamespaceDialog() { delete ui; }

// Changes only the wording; the kind stays as the constructor got it, so the caller has to pass
// the matching one.
void YeltNewNamespaceDialog::setupForOvc()
{
    setWindowTitle(tr("Create New OVC"));
    ui->label_2->setText(tr("Alias"));
}

void YeltNewNamespaceDialog::setupForOvr()
{
    setWindowTitle(tr("Create New OVR"));
    ui->label_2->setText(tr("Alias"));
}

void YeltNewNamespaceDialog::onNamespaceChanged(const QString& ns)
{
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(!ns.isEmpty());
}

void YeltNewNamespaceDialog::create()
{
    const std::string name = ui->namespaceText->text().toStdString();
    // Without a page nothing is registered and the dialog just closes.
    KeyValuePage* page = KeyValuePageOf(parentWidget(), kind);
    std::string id;
    // The order matters: id is used only after registerNamespace has returned true.
    if (page && page->registerNamespace(name, id)) page->showNamespace(QString::fromStdString(id));
    close();
}

// Closing a visible QDialog goes through reject(), so exec() returns Rejected after a successful
// save too; its result does not tell Save from Cancel.
void YeltNewNamespaceDialog::close() { QDialog::close(); }
