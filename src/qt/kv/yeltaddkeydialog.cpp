/*
 * Asks for one record and writes it through the page that opened the dialog. The page kind and its
 * current tab, read once in the constructor, choose the labels, the form of the key and whether a
 * value is needed. Edits in the fields run updateSave, which keeps Save disabled until the input
 * fits that choice. Save then builds the key and value, hands them to the page and closes the
 * dialog.
 */
#include <qt/kv/yeltaddkeydialog.h>

#include <qt/kv/kvpage.h>
#include <rpcwallet/rpcyelt.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The pointers start out uninitialized, so the constructor sets them before anything reads them.
// The widgets are children of the dialog; deleting the Form does not delete them.
struct YeltAddKeyDialog::Form {
    QVBoxLayout* verticalLayout;
    QLabel* label_1;
    QLineEdit* keyText;
    QLabel* label_2;
    QLineEdit* valueText;
    QDialogButtonBox* buttonBox;
};

YeltAddKeyDialog::YeltAddKeyDialog(QWidget* page, const QString& ns, int k)
    : QDialog(page), ui(new Form), namespaceId(ns.toStdString()), kind(k)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("YeltAddKeyDialog"));
    resize(438, 150);
    setWindowTitle(tr("Add New Node"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->label_1 = new QLabel(tr("Address"), this);
    ui->label_1->setObjectName(QStringLiteral("label_1"));
    ui->keyText = new QLineEdit(this);
    ui->keyText->setObjectName(QStringLiteral("keyText"));
    ui->keyText->setToolTip(tr("Address"));
    ui->label_2 = new QLabel(tr("Assigned Virtual IP"), this);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->valueText = new QLineEdit(this);
    ui->valueText->setObjectName(QStringLiteral("valueText"));
    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Save, Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout->addWidget(ui->label_1);
    ui->verticalLayout->addWidget(ui->keyText);
    ui->verticalLayout->addItem(new QSpacerItem(40, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->verticalLayout->addWidget(ui->label_2);
    ui->verticalLayout->addWidget(ui->valueText);
    ui->verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui->verticalLayout->addWidget(ui->buttonBox);

    // Without a page of this kind tab is 0, which selects the address variant for kinds 0 and 1.
    KeyValuePage* owner = KeyValuePageOf(page, kind);
    if (kind == 0 || kind == 1) tab = owner ? owner->currentTab() : 0;
    // The list tabs show and require the entry's name: without it every
    // entry would share one key and replace the one before.
    if (kind == 0 && tab == 1) {
        setWindowTitle(tr("Add Overlay Cloud(OVC) Resource"));
        ui->label_1->setText(tr("OVC Name"));
        ui->label_2->setText(tr("OVC LIST ID"));
    } else if (kind == 0) {
        // Keeps the texts set above, Address and Assigned Virtual IP; only the value check is
        // added.
        mustBeIpv4 = true;
    } else if (kind == 1 && tab == 1) {
        setWindowTitle(tr("Add Overlay Relay(OVR) Resource"));
        ui->label_1->setText(tr("OVR Name"));
        ui->label_2->setText(tr("OVR LIST ID"));
    } else if (kind == 1) {
        setWindowTitle(tr("Add New Resource"));
        ui->label_1->setText(tr("Address (C2PKH)"));
        ui->label_2->setText(tr("Rendezvous Address"));
        mustBeIpv4 = true;
    } else if (kind == 2) {
        // Takes the value out of the Save condition and makes recordValue return an empty string.
        // The IPv4 check stays off, since it reads the field hidden here.
        valueShown = false;
        ui->label_2->hide();
        ui->valueText->hide();
    }

    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &YeltAddKeyDialog::cancel);
    connect(ui->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &YeltAddKeyDialog::create);
    connect(ui->keyText, &QLineEdit::textChanged, this, &YeltAddKeyDialog::onKeyChanged);
    connect(ui->valueText, &QLineEdit::textChanged, this, &YeltAddKeyDialog::onValueChanged);
    // The fields start empty and updateSave runs only on a change, so the first state is set by
    // hand.
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
}

YeltAddKeyDialog::~YeltAddKeyDialog() { delete ui; }

void YeltAddKeyDialog::updateSave()
{
    const QString key = ui->keyText->text();
    const QString value = ui->valueText->text();
    // A hidden field counts as filled. For kind 2 the key "abc" alone enables Save; for kind 1 on
    // tab 0 the value must be filled in as well and pass as an IPv4 address.
    const bool ok = (!keyShown || !key.isEmpty()) && (!valueShown || !value.isEmpty()) &&
                    (!mustBeIpv4 || IsIpv4AddressText(value.toStdString()));
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(ok);
}

void YeltAddKeyDialog::onKeyChanged(const QString&) { updateSave(); }

void YeltAddKeyDialog::onValueChanged(const QString&) { updateSave(); }

std::string YeltAddKeyDialog::recordKey() const
{
    // Spaces around the name are cut before the key is put together: " east " becomes
    // "_OVC_east_LIST_" for kind 0 on tab 1, "_OVR_east_LIST_" for kind 1 on tab 1, and plain
    // "east" otherwise.
    const std::string name = ui->keyText->text().trimmed().toStdString();
    if (kind == 0 && tab == 1) return "_OVC_" + name + "_LIST_";
    if (kind == 1 && tab == 1) return "_OVR_" + name + "_LIST_";
    return name;
}

std::string YeltAddKeyDialog::recordValue() const
{
    return valueShown ? ui->valueText->text().trimmed().toStdString() : std::string();
}

void YeltAddKeyDialog::create()
{
    KeyValuePage* page = KeyValuePageOf(parentWidget(), kind);
    // The namespace is shown again only after a successful put, so that the new record appears.
    // The dialog closes in either case, and with no page of this kind nothing is written.
    if (page && page->putRecord(namespaceId, recordKey(), recordValue()))
        page->showNamespace(QString::fromStdString(namespaceId));
    close();
}

void YeltAddKeyDialog::cancel() { close(); }
