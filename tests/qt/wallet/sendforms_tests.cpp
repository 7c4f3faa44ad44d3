// The send page, send entry and coin control forms as built, before their
// classes touch them: object names, where each widget sits, initial
// states, the tab order and the exclusive fee group.
#include "common/qt_test.h"

#include <qt/corvynamountfield.h>
#include <qt/corvynunits.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/coincontroltreewidget.h>

#include "ui_coincontroldialog.h"
#include "ui_sendcoinsdialog.h"
#include "ui_sendcoinsentry.h"

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTest>

namespace {

// The row and column of widget in grid, or (-1, -1).
QPair<int, int> CellOf(QGridLayout* grid, QLayoutItem* wanted)
{
    // getItemPosition() takes an index, so the item is searched for first. A null item, as the two
    // helpers below return when they find nothing, matches no entry and ends in (-1, -1), which
    // then fails the caller's comparison. For an item over several cells this is the top left one.
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->itemAt(i) == wanted) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            return {row, column};
        }
    }
    return {-1, -1};
}

// Finds the item of a layout placed directly in parent. Items that hold a widget return null from
// layout() and are passed over, and deeper levels are not searched.
QLayoutItem* ItemOfLayout(QLayout* parent, QLayout* child)
{
    for (int i = 0; i < parent->count(); ++i) {
        if (parent->itemAt(i)->layout() == child) return parent->itemAt(i);
    }
    return nullptr;
}

// Looks at direct items only. A widget inside a nested layout is not found, which is why the entry
// test looks up payToLayout and not the address field in it.
QLayoutItem* ItemOfWidget(QLayout* parent, QWidget* child)
{
    for (int i = 0; i < parent->count(); ++i) {
        if (parent->itemAt(i)->widget() == child) return parent->itemAt(i);
    }
    return nullptr;
}

// Caption and value of each row of a totals column.
void CheckTotalsColumn(QFormLayout* form, const QStringList& names)
{
    // names holds two entries for each row, so four names mean two rows: 0 and 1 for the first, 2
    // and 3 for the second. A failed QCOMPARE leaves this helper, so a wrong row count never
    // reaches the indexing below, but the calling test goes on.
    QCOMPARE(form->rowCount(), names.size() / 2);
    for (int row = 0; row < form->rowCount(); ++row) {
        QCOMPARE(form->itemAt(row, QFormLayout::LabelRole)->widget()->objectName(), names[2 * row]);
        QCOMPARE(form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName(), names[2 * row + 1]);
    }
}

// One list for each column, caption and value in turn. The send page and the coin control dialog
// use the same names, so one table serves both.
const QStringList TOTALS[4] = {
    {"labelCoinControlQuantityText", "labelCoinControlQuantity", "labelCoinControlBytesText", "labelCoinControlBytes"},
    {"labelCoinControlAmountText", "labelCoinControlAmount", "labelCoinControlLowOutputText", "labelCoinControlLowOutput"},
    {"labelCoinControlFeeText", "labelCoinControlFee"},
    {"labelCoinControlAfterFeeText", "labelCoinControlAfterFee", "labelCoinControlChangeText", "labelCoinControlChange"},
};

// The totals that show a coin amount. The others start with a plain 0 or the word no and are
// checked one by one.
const char* const AMOUNT_TOTALS[] = {"labelCoinControlAmount", "labelCoinControlFee", "labelCoinControlAfterFee",
                                     "labelCoinControlChange"};

// The text an amount total shows before the first summary: zero in the
// coin unit.
QString PlaceholderAmount() { return QStringLiteral("0.00 ") + CorvynUnits::shortUnitName(CorvynUnits::UnitCoin); }

// Looks the label up by name below top, so it works for both forms. Besides the text it checks
// what lets a user copy a total: selection by mouse and keyboard, the text cursor, and a context
// menu built from the label's own actions.
void CheckValueLabel(QWidget* top, const char* name, const QString& text)
{
    auto* label = top->findChild<QLabel*>(QLatin1String(name));
    // Leaves before the label is used if it is missing, and prints the name that was looked for.
    QVERIFY2(label, name);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(label->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(label->textInteractionFlags(),
             Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
}

} // namespace

// Each test runs setupUi() on a bare Qt widget, so what it sees comes from the form alone. The Ui
// object holds just pointers, and the widgets belong to the widget declared before it. State
// checks come before the clicks and page changes, because those alter what the form set up.
class SendFormsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendPageForm()
    {
        QDialog page;
        Ui::SendCoinsDialog ui;
        ui.setupUi(&page);

        QCOMPARE(page.objectName(), QStringLiteral("SendCoinsDialog"));
        QCOMPARE(page.size(), QSize(850, 526));
        QCOMPARE(page.windowTitle(), QStringLiteral("Send Coins"));

        // The column of the page, with the recipients taking the spare height.
        QCOMPARE(ui.verticalLayout->count(), 4);
        QCOMPARE(ui.verticalLayout->itemAt(0)->widget(), ui.frameCoinControl);
        QCOMPARE(ui.verticalLayout->itemAt(1)->widget(), ui.scrollArea);
        QCOMPARE(ui.verticalLayout->itemAt(2)->widget(), ui.frameFee);
        QCOMPARE(ui.verticalLayout->itemAt(3)->layout(), ui.horizontalLayout);
        for (int i = 0; i < 4; ++i) QCOMPARE(ui.verticalLayout->stretch(i), i == 1 ? 1 : 0);

        // The totals: four columns, the last one stretching.
        QCOMPARE(ui.horizontalLayoutCoinControl3->count(), 4);
        // Matched with TOTALS by index, so both must stay in the order from left to right.
        QFormLayout* columns[4] = {ui.formLayoutCoinControl1, ui.formLayoutCoinControl2, ui.formLayoutCoinControl3,
                                   ui.formLayoutCoinControl4};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ui.horizontalLayoutCoinControl3->itemAt(i)->layout(), columns[i]);
            QCOMPARE(ui.horizontalLayoutCoinControl3->stretch(i), i == 3 ? 1 : 0);
            CheckTotalsColumn(columns[i], TOTALS[i]);
        }
        CheckValueLabel(&page, "labelCoinControlQuantity", "0");
        CheckValueLabel(&page, "labelCoinControlBytes", "0");
        CheckValueLabel(&page, "labelCoinControlLowOutput", "no");
        for (const char* name : AMOUNT_TOTALS) CheckValueLabel(&page, name, PlaceholderAmount());
        // On the page every total starts enabled.
        for (const QStringList& names : TOTALS) {
            for (const QString& name : names) QVERIFY(page.findChild<QLabel*>(name)->isEnabled());
        }
        // This warning is on the send page only. The coin control test checks that the dialog has
        // none.
        QVERIFY(page.findChild<QLabel*>("labelCoinControlInsuffFunds"));
        QCOMPARE(ui.labelCoinControlInsuffFunds->styleSheet(), QStringLiteral("color:red;font-weight:bold;"));

        // The fee grid and the order its cells were filled in.
        QCOMPARE(CellOf(ui.gridLayoutFee, ItemOfLayout(ui.gridLayoutFee, ui.verticalLayoutFee4)), qMakePair(0, 0));
        QCOMPARE(CellOf(ui.gridLayoutFee, ItemOfLayout(ui.gridLayoutFee, ui.verticalLayoutFee3)), qMakePair(0, 1));
        QCOMPARE(CellOf(ui.gridLayoutFee, ItemOfLayout(ui.gridLayoutFee, ui.verticalLayoutFee9)), qMakePair(1, 0));
        QCOMPARE(CellOf(ui.gridLayoutFee, ItemOfLayout(ui.gridLayoutFee, ui.verticalLayoutFee8)), qMakePair(1, 1));
        // Item indexes follow the order of adding, not the position: verticalLayoutFee8 is item 0
        // although it sits in cell (1, 1).
        QCOMPARE(ui.gridLayoutFee->itemAt(0)->layout(), ui.verticalLayoutFee8);
        QCOMPARE(ui.customFee->parentWidget(), ui.frameFeeSelection);
        // Confirms that the form builds the project's own amount field and not the plain widget
        // type it extends.
        QVERIFY(qobject_cast<CorvynAmountField*>(ui.customFee));

        // One exclusive group, recommended first and checked.
        QVERIFY(ui.groupFee->exclusive());
        // buttons() lists them in the order in which they were added, so the comparison checks the
        // order as well as the members.
        QCOMPARE(ui.groupFee->buttons(), (QList<QAbstractButton*>{ui.radioSmartFee, ui.radioCustomFee}));
        QVERIFY(ui.radioSmartFee->isChecked());
        QVERIFY(!ui.radioCustomFee->isChecked());
        // Shows that the group works: checking one button must uncheck the other. It changes the
        // initial state, so it comes after the checks of that state.
        ui.radioCustomFee->click();
        QVERIFY(!ui.radioSmartFee->isChecked());

        QVERIFY(!ui.checkBoxCoinControlChange->isChecked());
        QVERIFY(!ui.checkBoxMinimumFee->isChecked());
        QVERIFY(ui.checkBoxMinimumFee->text().isEmpty());
        // The address for custom change starts disabled, in line with its checkbox being unchecked
        // above.
        QVERIFY(!ui.lineEditCoinControlChange->isEnabled());
        // The cast confirms the field's class, and a new field must not start out marked as wrong.
        QVERIFY(qobject_cast<QValidatedLineEdit*>(ui.lineEditCoinControlChange)->isValid());
        // The form puts in no confirmation targets and no recipient rows. Both start empty.
        QCOMPARE(ui.confTargetSelector->count(), 0);
        QCOMPARE(ui.entries->count(), 0);
        QCOMPARE(ui.scrollArea->widget(), ui.scrollAreaWidgetContents);
        QVERIFY(ui.scrollArea->widgetResizable());

        QCOMPARE(ui.horizontalLayout->itemAt(0)->widget(), ui.sendButton);
        QCOMPARE(ui.horizontalLayout->itemAt(1)->widget(), ui.clearButton);
        QCOMPARE(ui.horizontalLayout->itemAt(2)->widget(), ui.addButton);
        // The item at index 3 is not checked here, so the next index looked at is 4.
        QCOMPARE(ui.horizontalLayout->itemAt(4)->layout(), ui.horizontalLayout_2);
        // text() keeps the ampersand that marks the shortcut letter: this one gives Alt+E on
        // platforms that use such shortcuts.
        QCOMPARE(ui.sendButton->text(), QStringLiteral("S&end"));
        QCOMPARE(ui.clearButton->text(), QStringLiteral("Clear &All"));
        QCOMPARE(ui.addButton->text(), QStringLiteral("Add &Recipient"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field
        // would then press one. With both flags off, Enter does not trigger a send.
        QVERIFY(!ui.sendButton->isDefault());
        QVERIFY(!ui.sendButton->autoDefault());
        QCOMPARE(ui.sendButton->minimumWidth(), 150);
        QVERIFY(!ui.addButton->icon().isNull());
        QCOMPARE(ui.label->text(), QStringLiteral("Balance:"));
        QCOMPARE(ui.labelSmartFee2->text(),
                 QStringLiteral("(Smart fee not initialized yet. This usually takes a few blocks...)"));
        QCOMPARE(ui.labelMinFeeWarning->toolTip(), ui.checkBoxMinimumFee->toolTip());
        QVERIFY(!ui.fallbackFeeWarningLabel->wordWrap());
    }

    void sendEntryForm()
    {
        QStackedWidget entry;
        Ui::SendCoinsEntry ui;
        ui.setupUi(&entry);

        QCOMPARE(entry.objectName(), QStringLiteral("SendCoinsEntry"));
        QCOMPARE(entry.size(), QSize(729, 150));
        QCOMPARE(entry.focusPolicy(), Qt::TabFocus);
        QVERIFY(!entry.autoFillBackground());
        QCOMPARE(entry.count(), 3);
        // The order of the pages is part of their meaning: the entry is switched by index, 0 for a
        // plain row, 1 for an unauthenticated request and 2 for an authenticated one.
        QCOMPARE(entry.widget(0)->objectName(), QStringLiteral("SendCoins"));
        QCOMPARE(entry.widget(1)->objectName(), QStringLiteral("SendCoins_UnauthenticatedPaymentRequest"));
        QCOMPARE(entry.widget(2)->objectName(), QStringLiteral("SendCoins_AuthenticatedPaymentRequest"));
        QCOMPARE(entry.currentIndex(), 0);

        // Captions in column 0, editors in column 1, the line under both.
        const struct {
            QWidget* widget;
            int row, column;
        } cells[] = {{ui.payToLabel, 0, 0}, {ui.labellLabel, 1, 0}, {ui.addAsLabel, 1, 1}, {ui.amountLabel, 2, 0},
                     {ui.messageLabel, 3, 0}, {ui.messageTextLabel, 3, 1}, {ui.line, 4, 0}};
        // The expected cell is the top left one, so the line counts as (4, 0) however many columns
        // it covers.
        for (const auto& c : cells) {
            QCOMPARE(CellOf(ui.gridLayout, ItemOfWidget(ui.gridLayout, c.widget)), qMakePair(c.row, c.column));
        }
        // The address field and the amount field sit in layouts of their own, so their cells are
        // found through the nested layout.
        QCOMPARE(CellOf(ui.gridLayout, ItemOfLayout(ui.gridLayout, ui.payToLayout)), qMakePair(0, 1));
        QCOMPARE(CellOf(ui.gridLayout, ItemOfLayout(ui.gridLayout, ui.horizontalLayoutAmount)), qMakePair(2, 1));
        QCOMPARE(ui.horizontalLayoutAmount->stretch(1), 1);
        // A layout is never the parent of a widget. Even inside horizontalLayoutAmount the field
        // belongs to the page.
        QCOMPARE(ui.payAmount->parentWidget(), ui.SendCoins);

        // buddy() returns a QWidget pointer, so the other side is cast to that type for QCOMPARE.
        // The buddy is the field that gets the focus from the caption's shortcut.
        QCOMPARE(ui.payToLabel->buddy(), static_cast<QWidget*>(ui.payTo));
        QCOMPARE(ui.labellLabel->buddy(), static_cast<QWidget*>(ui.addAsLabel));
        QCOMPARE(ui.amountLabel->buddy(), static_cast<QWidget*>(ui.payAmount));
        QCOMPARE(ui.amountLabel_is->buddy(), static_cast<QWidget*>(ui.payAmount_is));
        QCOMPARE(ui.amountLabel_s->buddy(), static_cast<QWidget*>(ui.payAmount_s));
        QCOMPARE(ui.addressBookButton->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
        QCOMPARE(ui.pasteButton->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
        QCOMPARE(ui.addressBookButton->iconSize(), QSize(22, 22));

        // The form's tab order over the plain page's simple widgets.
        const QList<QWidget*> chain = {ui.payTo, ui.addressBookButton, ui.pasteButton, ui.deleteButton, ui.addAsLabel};
        // Five widgets give four pairs. Widgets that take no focus may lie between the two of a
        // pair and are stepped over.
        for (int i = 0; i + 1 < chain.size(); ++i) {
            QWidget* next = chain[i]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            QVERIFY2(next == chain[i + 1], qPrintable(next->objectName()));
        }

        // A new entry: empty fields, the box unchecked, no message.
        QVERIFY(ui.payTo->text().isEmpty());
        QVERIFY(!ui.checkboxSubtractFeeFromAmount->isChecked());
        QVERIFY(ui.messageTextLabel->text().isEmpty());
        // Set in the form itself, so text from a link or a merchant would show its tags literally
        // even if no code set the format.
        QCOMPARE(ui.messageTextLabel->textFormat(), Qt::PlainText);
        QCOMPARE(ui.memoTextLabel_is->textFormat(), Qt::PlainText);
        QCOMPARE(ui.memoTextLabel_s->textFormat(), Qt::PlainText);
        QCOMPARE(ui.payTo_s->textFormat(), Qt::PlainText);

        // The request pages: tinted, and amounts that take no drops.
        QVERIFY(ui.SendCoins_UnauthenticatedPaymentRequest->autoFillBackground());
        // The Window colour is painted only with autoFillBackground on, which is why that flag is
        // checked too. Active and Disabled are separate groups of a palette, so the tint has to be
        // set in each.
        QCOMPARE(ui.SendCoins_UnauthenticatedPaymentRequest->palette().color(QPalette::Active, QPalette::Window),
                 QColor(255, 255, 127));
        QCOMPARE(ui.SendCoins_UnauthenticatedPaymentRequest->palette().color(QPalette::Disabled, QPalette::Base),
                 QColor(255, 255, 127));
        QCOMPARE(ui.SendCoins_AuthenticatedPaymentRequest->palette().color(QPalette::Active, QPalette::Window),
                 QColor(140, 232, 119));
        QCOMPARE(ui.SendCoins_AuthenticatedPaymentRequest->palette().color(QPalette::Active, QPalette::Base),
                 QColor(119, 255, 233));
        QCOMPARE(ui.SendCoins_AuthenticatedPaymentRequest->palette().color(QPalette::Disabled, QPalette::Text),
                 QColor(70, 116, 59));
        QVERIFY(!ui.payAmount_is->acceptDrops());
        QVERIFY(!ui.payAmount_s->acceptDrops());
        // Done last, since it leaves the plain page that the checks above start from.
        entry.setCurrentIndex(2);
        QCOMPARE(entry.currentWidget(), ui.SendCoins_AuthenticatedPaymentRequest);
    }

    void coinControlForm()
    {
        QDialog dialog;
        Ui::CoinControlDialog ui;
        ui.setupUi(&dialog);

        QCOMPARE(dialog.objectName(), QStringLiteral("CoinControlDialog"));
        QCOMPARE(dialog.size(), QSize(1000, 500));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Coin Selection"));
        QCOMPARE(ui.verticalLayout->itemAt(0)->layout(), ui.horizontalLayoutTop);
        QCOMPARE(ui.verticalLayout->itemAt(1)->widget(), ui.frame);
        QCOMPARE(ui.verticalLayout->itemAt(2)->widget(), static_cast<QWidget*>(ui.treeWidget));
        QCOMPARE(ui.verticalLayout->itemAt(3)->widget(), ui.buttonBox);
        // The dialog repeats the send page's four columns under the same names, so the same table
        // and helper are used.
        QFormLayout* columns[4] = {ui.formLayoutCoinControl1, ui.formLayoutCoinControl2, ui.formLayoutCoinControl3,
                                   ui.formLayoutCoinControl4};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ui.horizontalLayoutTop->itemAt(i)->layout(), columns[i]);
            CheckTotalsColumn(columns[i], TOTALS[i]);
        }
        // Dust and change start greyed out in the dialog.
        for (const char* name : {"labelCoinControlLowOutputText", "labelCoinControlLowOutput",
                                 "labelCoinControlChangeText", "labelCoinControlChange"}) {
            QVERIFY2(!dialog.findChild<QLabel*>(name)->isEnabled(), name);
        }
        // A counterpart to the greyed labels above: the quantity starts enabled.
        QVERIFY(ui.labelCoinControlQuantity->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>("labelCoinControlInsuffFunds"));
        CheckValueLabel(&dialog, "labelCoinControlLowOutput", "no");
        for (const char* name : AMOUNT_TOTALS) CheckValueLabel(&dialog, name, PlaceholderAmount());

        QVERIFY(ui.radioListMode->isChecked());
        QVERIFY(!ui.radioTreeMode->isChecked());
        // Radio buttons with the same parent exclude each other without a button group, so the
        // parent matters for the click tested below.
        QCOMPARE(ui.radioTreeMode->parentWidget(), ui.frame);
        ui.radioTreeMode->click();
        QVERIFY(!ui.radioListMode->isChecked());
        // A fixed text from the form. No wallet is involved here, so the number is not a count of
        // locked coins.
        QCOMPARE(ui.labelLocked->text(), QStringLiteral("(1 locked)"));
        QCOMPARE(ui.pushButtonSelectAll->text(), QStringLiteral("(un)select all"));
        QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok);

        // The tree must be the project's own class, which a plain QTreeWidget in the form would
        // not be.
        QVERIFY(qobject_cast<CoinControlTreeWidget*>(ui.treeWidget));
        QCOMPARE(ui.treeWidget->columnCount(), 10);
        QCOMPARE(ui.treeWidget->topLevelItemCount(), 0);
        // With this policy the tree sends a signal for a right click instead of showing a menu
        // itself, so the dialog has to supply one.
        QCOMPARE(ui.treeWidget->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(!ui.treeWidget->isSortingEnabled());
        QVERIFY(!ui.treeWidget->header()->stretchLastSection());
        // The header shows a sort arrow although the tree's own sorting is off, as checked above.
        // Clicking a header therefore does not reorder rows by itself.
        QVERIFY(ui.treeWidget->header()->isSortIndicatorShown());
        const QStringList headers = {"", "Amount", "Received with label", "Received with address", "Date",
                                     "Confirmations", "", "", "", ""};
        // The ten entries match the column count checked above. The first column and the last four
        // have empty titles.
        for (int column = 0; column < 10; ++column) {
            QCOMPARE(ui.treeWidget->headerItem()->text(column), headers[column]);
        }
        // Column 5 is the one titled Confirmations, counting from 0.
        QCOMPARE(ui.treeWidget->headerItem()->toolTip(5), QStringLiteral("Confirmed"));
    }
};

YELT_QT_TEST_MAIN(SendFormsTests)
#include "sendforms_tests.moc"
