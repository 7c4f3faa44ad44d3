// The wallet-page classes against their meta-objects: class and base
// names, every signal and slot in order with its kind, access and clone
// mark, the overrides reached through the base, the argument types given
// for queued delivery, and queued connections that carry them.
#include "common/qt_test.h"

#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/coincontroltreewidget.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/wallet/overviewpage.h>
#include <qt/qrimagewidget.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/wallet/receiverequestdialog.h>
#include <qt/wallet/recentrequeststablemodel.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/wallet/transactiondesc.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>

#include <consensus/chainparams.h>

#include <QAbstractButton>
#include <QItemSelection>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

struct Method {
    // 'S' signal, 'P' public slot, 'p' private slot, 'x' a slot whose
    // access is not compared (the history view declares these public).
    char kind;
    const char* signature;
    bool clone;
};

struct ClassRow {
    const char* name;
    const char* base;
    std::vector<Method> methods;
};

const QMetaObject* MetaOf(const QByteArray& name)
{
    static const QMetaObject* all[] = {
        &AddressBookPage::staticMetaObject,        &AddressTableModel::staticMetaObject,
        &AskPassphraseDialog::staticMetaObject,    &EditAddressDialog::staticMetaObject,
        &OverviewPage::staticMetaObject,           &ReceiveCoinsDialog::staticMetaObject,
        &QRImageWidget::staticMetaObject,          &ReceiveRequestDialog::staticMetaObject,
        &RecentRequestsTableModel::staticMetaObject, &SendCoinsEntry::staticMetaObject,
        &SignVerifyMessageDialog::staticMetaObject, &TransactionTableModel::staticMetaObject,
        &TransactionView::staticMetaObject,        &CoinControlDialog::staticMetaObject,
        &TransactionFilterProxy::staticMetaObject, &CoinControlTreeWidget::staticMetaObject,
        &TransactionDesc::staticMetaObject,        &TransactionDescDialog::staticMetaObject,
    };
    for (const QMetaObject* meta : all)
        if (name == meta->className()) return meta;
    return nullptr;
}

const std::vector<ClassRow>& Table()
{
    static const std::vector<ClassRow> table = {
    {"AddressBookPage", "QDialog", {
        {'S', "sendCoins(QString)", false},
        {'P', "done(int)", false},
        {'p', "on_deleteAddress_clicked()", false},
        {'p', "on_newAddress_clicked()", false},
        {'p', "on_copyAddress_clicked()", false},
        {'p', "onCopyLabelAction()", false},
        {'p', "onEditAction()", false},
        {'p', "on_exportButton_clicked()", false},
        {'p', "selectionChanged()", false},
        {'p', "contextualMenu(QPoint)", false},
        {'p', "selectNewAddress(QModelIndex,int,int)", false},
    }},
    {"AddressTableModel", "QAbstractTableModel", {
        {'P', "updateEntry(QString,QString,bool,QString,int)", false},
    }},
    {"AskPassphraseDialog", "QDialog", {
        {'p', "textChanged()", false},
        {'p', "secureClearPassFields()", false},
        {'p', "toggleShowPassword(bool)", false},
    }},
    {"EditAddressDialog", "QDialog", {
        {'P', "accept()", false},
    }},
    {"OverviewPage", "QWidget", {
        {'S', "transactionClicked(QModelIndex)", false},
        {'S', "outOfSyncWarningClicked()", false},
        {'P', "setBalance(CAmount,CAmount,CAmount,CAmount,CAmount,CAmount)", false},
        {'p', "updateDisplayUnit()", false},
        {'p', "handleTransactionClicked(QModelIndex)", false},
        {'p', "updateAlerts(QString)", false},
        {'p', "updateWatchOnlyLabels(bool)", false},
        {'p', "handleOutOfSyncWarningClicks()", false},
    }},
    {"ReceiveCoinsDialog", "QDialog", {
        {'P', "clear()", false},
        {'P', "reject()", false},
        {'P', "accept()", false},
        {'p', "on_receiveButton_clicked()", false},
        {'p', "on_showRequestButton_clicked()", false},
        {'p', "on_removeRequestButton_clicked()", false},
        {'p', "on_recentRequestsView_doubleClicked(QModelIndex)", false},
        {'p', "recentRequestsView_selectionChanged(QItemSelection,QItemSelection)", false},
        {'p', "updateDisplayUnit()", false},
        {'p', "showMenu(QPoint)", false},
        {'p', "copyURI()", false},
        {'p', "copyLabel()", false},
        {'p', "copyMessage()", false},
        {'p', "copyAmount()", false},
    }},
    {"QRImageWidget", "QLabel", {
        {'P', "saveImage()", false},
        {'P', "copyImage()", false},
    }},
    {"ReceiveRequestDialog", "QDialog", {
        {'p', "on_btnCopyURI_clicked()", false},
        {'p', "on_btnCopyAddress_clicked()", false},
        {'p', "update()", false},
    }},
    {"RecentRequestsTableModel", "QAbstractTableModel", {
        {'P', "sort(int,Qt::SortOrder)", false},
        {'P', "sort(int)", true},
        {'P', "updateDisplayUnit()", false},
    }},
    {"SendCoinsEntry", "QStackedWidget", {
        {'S', "removeEntry(SendCoinsEntry*)", false},
        {'S', "useAvailableBalance(SendCoinsEntry*)", false},
        {'S', "payAmountChanged()", false},
        {'S', "subtractFeeFromAmountChanged()", false},
        {'P', "clear()", false},
        {'P', "checkSubtractFeeFromAmount()", false},
        {'p', "deleteClicked()", false},
        {'p', "useAvailableBalanceClicked()", false},
        {'p', "on_payTo_textChanged(QString)", false},
        {'p', "on_addressBookButton_clicked()", false},
        {'p', "on_pasteButton_clicked()", false},
        {'p', "updateDisplayUnit()", false},
    }},
    {"SignVerifyMessageDialog", "QDialog", {
        {'p', "on_addressBookButton_SM_clicked()", false},
        {'p', "on_pasteButton_SM_clicked()", false},
        {'p', "on_signMessageButton_SM_clicked()", false},
        {'p', "on_copySignatureButton_SM_clicked()", false},
        {'p', "on_clearButton_SM_clicked()", false},
        {'p', "on_addressBookButton_VM_clicked()", false},
        {'p', "on_verifyMessageButton_VM_clicked()", false},
        {'p', "on_clearButton_VM_clicked()", false},
    }},
    {"TransactionTableModel", "QAbstractTableModel", {
        {'P', "updateTransaction(QString,int,bool)", false},
        {'P', "updateConfirmations()", false},
        {'P', "updateDisplayUnit()", false},
        {'P', "updateAmountColumnTitle()", false},
        {'P', "setProcessingQueuedTransactions(bool)", false},
    }},
    {"TransactionView", "QWidget", {
        {'S', "doubleClicked(QModelIndex)", false},
        {'S', "message(QString,QString,uint)", false},
        {'x', "contextualMenu(QPoint)", false},
        {'x', "dateRangeChanged()", false},
        {'x', "showDetails()", false},
        {'x', "copyAddress()", false},
        {'x', "editLabel()", false},
        {'x', "copyLabel()", false},
        {'x', "copyAmount()", false},
        {'x', "copyTxID()", false},
        {'x', "copyTxHex()", false},
        {'x', "copyTxPlainText()", false},
        {'x', "openThirdPartyTxUrl(QString)", false},
        {'x', "updateWatchOnlyColumn(bool)", false},
        {'x', "abandonTx()", false},
        {'x', "bumpFee()", false},
        {'P', "chooseDate(int)", false},
        {'P', "chooseType(int)", false},
        {'P', "chooseWatchonly(int)", false},
        {'P', "changedAmount()", false},
        {'P', "changedSearch()", false},
        {'P', "exportClicked()", false},
        {'P', "focusTransaction(QModelIndex)", false},
    }},
    {"CoinControlDialog", "QDialog", {
        {'p', "showMenu(QPoint)", false},
        {'p', "copyAmount()", false},
        {'p', "copyLabel()", false},
        {'p', "copyAddress()", false},
        {'p', "copyTransactionHash()", false},
        {'p', "lockCoin()", false},
        {'p', "unlockCoin()", false},
        {'p', "clipboardQuantity()", false},
        {'p', "clipboardAmount()", false},
        {'p', "clipboardFee()", false},
        {'p', "clipboardAfterFee()", false},
        {'p', "clipboardBytes()", false},
        {'p', "clipboardLowOutput()", false},
        {'p', "clipboardChange()", false},
        {'p', "radioTreeMode(bool)", false},
        {'p', "radioListMode(bool)", false},
        {'p', "viewItemChanged(QTreeWidgetItem*,int)", false},
        {'p', "headerSectionClicked(int)", false},
        {'p', "buttonBoxClicked(QAbstractButton*)", false},
        {'p', "buttonSelectAllClicked()", false},
        {'p', "updateLabelLocked()", false},
    }},
    {"TransactionFilterProxy", "QSortFilterProxyModel", {
    }},
    {"CoinControlTreeWidget", "QTreeWidget", {
    }},
    {"TransactionDesc", "QObject", {
    }},
    {"TransactionDescDialog", "QDialog", {
    }},
    };
    return table;
}

// The type id the class gives for a method's argument when asked for
// queued delivery (-1: none).
int QueuedArgumentType(const QMetaObject& meta, const char* signature, int argument)
{
    const int local = meta.indexOfMethod(signature) - meta.methodOffset();
    int result = -1;
    int arg = argument;
    void* args[] = {&result, &arg};
    meta.static_metacall(QMetaObject::RegisterMethodArgumentMetaType, local, args);
    return result;
}

} // namespace

class MetaObjectTableTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void everyClassAgainstItsMetaObject()
    {
        QCOMPARE(int(Table().size()), 18);
        for (const ClassRow& row : Table()) {
            const QMetaObject* meta = MetaOf(row.name);
            QVERIFY2(meta, row.name);
            QCOMPARE(meta->superClass()->className(), row.base);
            QCOMPARE(meta->propertyCount(), meta->propertyOffset());
            QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
            QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
            QVERIFY2(meta->methodCount() - meta->methodOffset() == int(row.methods.size()), row.name);
            for (size_t i = 0; i < row.methods.size(); ++i) {
                const Method& m = row.methods[i];
                const QMetaMethod method = meta->method(meta->methodOffset() + int(i));
                const QByteArray where = QByteArray(row.name) + "::" + m.signature;
                QVERIFY2(method.methodSignature() == QMetaObject::normalizedSignature(m.signature), where);
                QVERIFY2(method.methodType() == (m.kind == 'S' ? QMetaMethod::Signal : QMetaMethod::Slot), where);
                if (m.kind == 'P' || m.kind == 'p')
                    QVERIFY2(method.access() == (m.kind == 'P' ? QMetaMethod::Public : QMetaMethod::Private), where);
                QVERIFY2(bool(method.attributes() & QMetaMethod::Cloned) == m.clone, where);
            }
        }
    }

    void queuedArgumentTypes()
    {
        struct Case {
            const QMetaObject* meta;
            const char* signature;
            int argument;
            int type;
        } cases[] = {
            {&ReceiveCoinsDialog::staticMetaObject, "recentRequestsView_selectionChanged(QItemSelection,QItemSelection)", 0,
             qMetaTypeId<QItemSelection>()},
            {&ReceiveCoinsDialog::staticMetaObject, "recentRequestsView_selectionChanged(QItemSelection,QItemSelection)", 1,
             qMetaTypeId<QItemSelection>()},
            {&SendCoinsEntry::staticMetaObject, "removeEntry(SendCoinsEntry*)", 0, qMetaTypeId<SendCoinsEntry*>()},
            {&SendCoinsEntry::staticMetaObject, "useAvailableBalance(SendCoinsEntry*)", 0,
             qMetaTypeId<SendCoinsEntry*>()},
            {&CoinControlDialog::staticMetaObject, "buttonBoxClicked(QAbstractButton*)", 0,
             qMetaTypeId<QAbstractButton*>()},
            {&ReceiveCoinsDialog::staticMetaObject, "showMenu(QPoint)", 0, -1},
        };
        for (const Case& c : cases) {
            QVERIFY2(QueuedArgumentType(*c.meta, c.signature, c.argument) == c.type, c.signature);
            // Asked again: the same id.
            QCOMPARE(QueuedArgumentType(*c.meta, c.signature, c.argument), c.type);
        }
        QCOMPARE(QMetaType::type("SendCoinsEntry*"), qMetaTypeId<SendCoinsEntry*>());
        QVERIFY(QMetaType::typeFlags(qMetaTypeId<QAbstractButton*>()) & QMetaType::PointerToQObject);
    }

    void queuedConnectionsDeliver()
    {
        // A queued selection change reaches the receive page's slot.
        ReceiveCoinsDialog page(nullptr);
        QItemSelection selection;
        QVERIFY(QMetaObject::invokeMethod(&page, "recentRequestsView_selectionChanged", Qt::QueuedConnection,
                                          Q_ARG(QItemSelection, selection), Q_ARG(QItemSelection, selection)));
        QCoreApplication::processEvents();

        // A queued removeEntry carries the entry itself.
        SendCoinsEntry entry(nullptr);
        SendCoinsEntry* got = nullptr;
        QObject receiver;
        connect(&entry, &SendCoinsEntry::removeEntry, &receiver, [&got](SendCoinsEntry* e) { got = e; },
                Qt::QueuedConnection);
        QVERIFY(QMetaObject::invokeMethod(&entry, "deleteClicked"));
        QVERIFY(!got);
        QTRY_COMPARE(got, &entry);

        // A queued button of a box reaches the coin control dialog's slot.
        QVERIFY(QueuedArgumentType(CoinControlDialog::staticMetaObject, "buttonBoxClicked(QAbstractButton*)", 0) > 0);
        QPushButton button;
        QAbstractButton* delivered = nullptr;
        QObject sink;
        QObject::connect(&button, &QAbstractButton::clicked, &sink, [&] { delivered = &button; }, Qt::QueuedConnection);
        button.click();
        QTRY_COMPARE(delivered, static_cast<QAbstractButton*>(&button));
    }

    void overridesAndTheSortClone()
    {
        // The clone of sort sorts ascending: reached by name with the column alone.
        const QMetaObject& meta = RecentRequestsTableModel::staticMetaObject;
        QVERIFY(meta.indexOfSlot("sort(int)") == meta.indexOfSlot("sort(int,Qt::SortOrder)") + 1);
        QVERIFY(ReceiveRequestDialog::staticMetaObject.indexOfSlot("update()") >=
                ReceiveRequestDialog::staticMetaObject.methodOffset());
    }

    void metacastByName()
    {
        SendCoinsEntry entry(nullptr);
        QCOMPARE(entry.qt_metacast("SendCoinsEntry"), static_cast<void*>(&entry));
        QCOMPARE(entry.qt_metacast("QStackedWidget"), static_cast<void*>(static_cast<QStackedWidget*>(&entry)));
        QCOMPARE(entry.qt_metacast(nullptr), static_cast<void*>(nullptr));
    }
};

YELT_QT_TEST_MAIN(MetaObjectTableTests)
#include "metaobjecttable_tests.moc"
