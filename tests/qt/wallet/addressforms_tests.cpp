// The address book and address editor forms: the widgets the page and the
// editor use, their texts and properties, the buddies, and the wallet
// model's signals and slots in the order the pages rely on.
#include "common/qt_test.h"

#include "ui_addressbookpage.h"
#include "ui_editaddressdialog.h"
#include <qt/wallet/walletmodel.h>

#include <QDialog>
#include <QMetaMethod>
#include <QHeaderView>
#include <QTest>

#include <iterator>

// Both form tests run the generated setupUi on a bare QDialog, so the values they compare are
// those of the form itself, before a page or editor class has touched it. The last test needs no
// object at all: it reads the static meta-object of WalletModel.
class AddressFormsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressBookPageForm()
    {
        // The dialog must outlive the use of ui: setupUi makes the widgets children of the dialog,
        // and ui merely keeps plain pointers to them.
        QDialog dialog;
        Ui::AddressBookPage ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.size(), QSize(760, 380));
        QVERIFY(dialog.windowTitle().isEmpty());
        QVERIFY(ui.labelExplanation->text().isEmpty());
        QVERIFY(ui.labelExplanation->wordWrap());
        QCOMPARE(ui.labelExplanation->textFormat(), Qt::PlainText);
        QCOMPARE(ui.tableView->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(ui.tableView->toolTip(), QStringLiteral("Right-click to edit address or label"));
        // With tab key navigation off, Tab leaves the table for the next widget instead of walking
        // from cell to cell.
        QVERIFY(!ui.tableView->tabKeyNavigation());
        QVERIFY(ui.tableView->alternatingRowColors());
        QCOMPARE(ui.tableView->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(ui.tableView->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(ui.tableView->isSortingEnabled());
        QVERIFY(ui.tableView->verticalHeader()->isHidden());

        // For icon it matters only whether the pointer is null: closeButton has nullptr, so its
        // icon must be null, and the other four must carry one. An empty toolTip means that the
        // button must have none.
        const struct {
            QPushButton* button;
            const char* text;
            const char* toolTip;
            const char* icon;
        } buttons[] = {
            {ui.newAddress, "&New", "Create a new address", ":/icons/add"},
            {ui.copyAddress, "&Copy", "Copy the currently selected address to the system clipboard", ":/icons/editcopy"},
            {ui.deleteAddress, "&Delete", "Delete the currently selected address from the list", ":/icons/remove"},
            {ui.exportButton, "&Export", "Export the data in the current tab to a file", ":/icons/export"},
            {ui.closeButton, "C&lose", "", nullptr},
        };
        for (const auto& entry : buttons) {
            QCOMPARE(entry.button->text(), QString::fromUtf8(entry.text));
            QCOMPARE(entry.button->toolTip(), QString::fromUtf8(entry.toolTip));
            // A QPushButton inside a QDialog is autoDefault unless told otherwise, and would then
            // answer the Enter key. The form has to switch this off for the buttons.
            QVERIFY(!entry.button->autoDefault());
            QCOMPARE(entry.button->icon().isNull(), entry.icon == nullptr);
        }
        QCOMPARE(ui.closeButton->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(ui.closeButton->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        // Buttons in order, the spacer between delete and export.
        QCOMPARE(ui.horizontalLayout->indexOf(ui.newAddress), 0);
        // indexOf counts layout items, not just widgets. With copyAddress at 1 and the spacer at
        // 3, the buttons stand at 0, 1, 2, 4 and 5.
        QCOMPARE(ui.horizontalLayout->indexOf(ui.deleteAddress), 2);
        QCOMPARE(ui.horizontalLayout->indexOf(ui.exportButton), 4);
        QCOMPARE(ui.horizontalLayout->indexOf(ui.closeButton), 5);
    }

    void editAddressForm()
    {
        QDialog dialog;
        Ui::EditAddressDialog ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.size(), QSize(457, 126));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Address"));
        QCOMPARE(ui.label->text(), QStringLiteral("&Label"));
        // The ampersand in the label's text makes a shortcut that moves the focus to the buddy.
        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(ui.label->buddy(), static_cast<QWidget*>(ui.labelEdit));
        QCOMPARE(ui.label_2->text(), QStringLiteral("&Address"));
        QCOMPARE(ui.label_2->buddy(), static_cast<QWidget*>(ui.addressEdit));
        QCOMPARE(ui.labelEdit->toolTip(), QStringLiteral("The label associated with this address list entry"));
        QCOMPARE(ui.addressEdit->toolTip(),
                 QStringLiteral("The address associated with this address list entry. This can only be modified for "
                                "sending addresses."));
        QCOMPARE(ui.formLayout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
        QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        bool accepted = false;
        // The click below reaches accepted() by way of the form's own connection from the button
        // box to the dialog, since nothing else here connects them.
        connect(&dialog, &QDialog::accepted, this, [&] { accepted = true; });
        ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        QVERIFY(accepted);
    }

    void walletModelSignalsAndSlotsInOrder()
    {
        // moc lists signals before slots, and both in the order of declaration, so moving a
        // declaration in the class breaks this test.
        const QMetaObject& meta = WalletModel::staticMetaObject;
        QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("WalletModel"));
        const char* const expected[] = {
            "balanceChanged(CAmount,CAmount,CAmount,CAmount,CAmount,CAmount)",
            "encryptionStatusChanged(int)",
            "requireUnlock()",
            "message(QString,QString,uint)",
            "coinsSent(CWallet*,SendCoinsRecipient,QByteArray)",
            "showProgress(QString,int)",
            "notifyWatchonlyChanged(bool)",
            "updateStatus()",
            "updateTransaction()",
            "updateAddressBook(QString,QString,bool,QString,int)",
            "updateWatchOnlyFlag(bool)",
            "pollBalanceChanged()",
        };
        // methodOffset skips the methods inherited from QObject. Comparing the counts first makes
        // an added or dropped method fail here, before the loop asks for an index that may not
        // exist.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
        for (int i = 0; i < int(std::size(expected)); ++i) {
            QCOMPARE(QString::fromLatin1(meta.method(meta.methodOffset() + i).methodSignature()),
                     QString::fromLatin1(expected[i]));
        }
    }
};

YELT_QT_TEST_MAIN(AddressFormsTests)
#include "addressforms_tests.moc"
