#include <qt/kv/yelteditbookmarkdialog.h>

#include <qt/kv/yeltbookmarksdialog.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

struct YeltEditBookmarkDialog::Form {
    QVBoxLayout* verticalLayout_2;
    QGridLayout* gridLayout;
    QLabel* label_2;
    QLineEdit* bookmarkName;
    QDialogButtonBox* buttonBox;
};

YeltEditBookmarkDialog::YeltEditBookmarkDialog(YeltBookmarksDialog* l, const QString& i, const QString& n, int k)
    : QDialog(l), id(i), name(n), kind(k), list(l), ui(new Form)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("YeltEditBookmarkDialog"));
    resize(400, 100);
    setWindowTitle(QStringLiteral("Bookmark Name"));
    ui->verticalLayout_2 = new QVBoxLayout(this);
    ui->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui->gridLayout = new QGridLayout();
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->label_2 = new QLabel(tr("Name:"), this);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->label_2->setToolTip(tr("Bookmark name."));
    ui->bookmarkName = new QLineEdit(this);
    ui->bookmarkName->setObjectName(QStringLiteral("bookmarkName"));
    ui->bookmarkName->setToolTip(tr("This pane allows change of bookmark name"));
    ui->label_2->setBuddy(ui->bookmarkName);
    ui->gridLayout->addWidget(ui->label_2, 2, 0);
    ui->gridLayout->addWidget(ui->bookmarkName, 2, 2);
    ui->buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->verticalLayout_2->addLayout(ui->gridLayout);
    ui->verticalLayout_2->addWidget(ui->buttonBox);
    QMetaObject::connectSlotsByName(this);
    ui->bookmarkName->setText(name);
    connect(ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &YeltEditBookmarkDialog::close);
    connect(ui->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &YeltEditBookmarkDialog::save);
    connect(ui->bookmarkName, &QLineEdit::textChanged, this, &YeltEditBookmarkDialog::onNameChanged);
    // Save waits for an edit.
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
}

YeltEditBookmarkDialog::~YeltEditBookmarkDialog() { delete ui; }

void YeltEditBookmarkDialog::onNameChanged(const QString& ns)
{
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(!ns.isEmpty());
    name = ns;
}

void YeltEditBookmarkDialog::save()
{
    if (kind >= 0 && kind <= 2 && list) list->saveName(id, name);
    close();
}

void YeltEditBookmarkDialog::close() { QDialog::close(); }
