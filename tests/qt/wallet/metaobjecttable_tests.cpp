// The wallet-page classes against their meta-objects: class and base
// names, every signal and slot in order with its kind, access, return
// type, parameter names and clone mark, the overrides reached through the
// base, the argument types given for queued delivery, and queued
// connections that carry them.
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

// One expected method. Its position in the row's list is its index within the class, so reordering
// entries changes what is checked. moc lists signals first and then slots, each in declaration
// order, which is why TransactionView has private slots ahead of public ones.
struct Method {
    // 'S' signal, 'P' public slot, 'p' private slot.
    char kind;
    // Written the way Qt normalises signatures: const QString& appears as QString, with no spaces
    // after commas. QueuedArgumentType hands such strings straight to indexOfMethod, which finds
    // only the normalised form.
    const char* signature;
    // The parameter names as declared; "" for one declared without a name.
    QList<QByteArray> names;
    // True for the extra entry moc writes when a parameter has a default value. A method with one
    // default argument yields two entries: sort(int,Qt::SortOrder) and, right after it, the clone
    // sort(int).
    bool clone;
};

// One class as its meta-object should describe it, listing only what the class itself declares and
// nothing inherited. An empty method list is a real expectation: the class must add no signals or
// slots of its own.
struct ClassRow {
    // Must match className() exactly, because MetaOf finds the meta-object by this text. It also
    // names the test's data row.
    const char* name;
    // The direct base according to the meta-object, not a more distant ancestor.
    const char* base;
    std::vector<Method> methods;
};

// Finds a meta-object by its class name with a linear search, and returns null for a name that is
// not listed. A class added to Table() needs an entry here too, otherwise its data row fails at
// the null check.
const QMetaObject* MetaOf(const QByteArray& name)
{
    // Holds only the addresses of static meta-objects, so no widget or model is constructed to
    // look one up.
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
    // QByteArray's == against a C string compares the characters, so it does not matter that the
    // two names live at different addresses.
    for (const QMetaObject* meta : all)
        if (name == meta->className()) return meta;
    return nullptr;
}

// Builds the expected table on the first call and returns the same object afterwards. References
// to rows and the name pointers given to QTest therefore stay valid for the whole run.
const std::vector<ClassRow>& Table()
{
    // Keeps the place of an unnamed parameter, so the name list is as long as the parameter list.
    // For example, selectNewAddress has three parameters and the names "parent", "begin" and an
    // empty one.
    const QByteArray none; // a parameter declared without a name
    static const std::vector<ClassRow> table = {
    {"AddressBookPage", "QDialog", {
        {'S', "sendCoins(QString)", {"addr"}, false},
        {'P', "done(int)", {"retval"}, false},
        {'p', "on_deleteAddress_clicked()", {}, false},
        {'p', "on_newAddress_clicked()", {}, false},
        {'p', "on_copyAddress_clicked()", {}, false},
        {'p', "onCopyLabelAction()", {}, false},
        {'p', "onEditAction()", {}, false},
        {'p', "on_exportButton_clicked()", {}, false},
        {'p', "selectionChanged()", {}, false},
        {'p', "contextualMenu(QPoint)", {"point"}, false},
        {'p', "selectNewAddress(QModelIndex,int,int)", {"parent", "begin", none}, false},
    }},
    {"AddressTableModel", "QAbstractTableModel", {
        {'P', "updateEntry(QString,QString,bool,QString,int)", {"address", "label", "isMine", "purpose", "status"},
         false},
    }},
    {"AskPassphraseDialog", "QDialog", {
        {'p', "textChanged()", {}, false},
        {'p', "secureClearPassFields()", {}, false},
        {'p', "toggleShowPassword(bool)", {none}, false},
    }},
    {"EditAddressDialog", "QDialog", {
        {'P', "accept()", {}, false},
    }},
    {"OverviewPage", "QWidget", {
        {'S', "transactionClicked(QModelIndex)", {"index"}, false},
        {'S', "outOfSyncWarningClicked()", {}, false},
        {'P', "setBalance(CAmount,CAmount,CAmount,CAmount,CAmount,CAmount)",
         {"balance", "unconfirmedBalance", "immatureBalance", "watchOnlyBalance", "watchUnconfBalance",
          "watchImmatureBalance"},
         false},
        {'p', "updateDisplayUnit()", {}, false},
        {'p', "handleTransactionClicked(QModelIndex)", {"index"}, false},
        {'p', "updateAlerts(QString)", {"warnings"}, false},
        {'p', "updateWatchOnlyLabels(bool)", {"showWatchOnly"}, false},
        {'p', "handleOutOfSyncWarningClicks()", {}, false},
    }},
    {"ReceiveCoinsDialog", "QDialog", {
        {'P', "clear()", {}, false},
        {'P', "reject()", {}, false},
        {'P', "accept()", {}, false},
        {'p', "on_receiveButton_clicked()", {}, false},
        {'p', "on_showRequestButton_clicked()", {}, false},
        {'p', "on_removeRequestButton_clicked()", {}, false},
        {'p', "on_recentRequestsView_doubleClicked(QModelIndex)", {"index"}, false},
        {'p', "recentRequestsView_selectionChanged(QItemSelection,QItemSelection)", {"selected", "deselected"},
         false},
        {'p', "updateDisplayUnit()", {}, false},
        {'p', "showMenu(QPoint)", {"point"}, false},
        {'p', "copyURI()", {}, false},
        {'p', "copyLabel()", {}, false},
        {'p', "copyMessage()", {}, false},
        {'p', "copyAmount()", {}, false},
    }},
    {"QRImageWidget", "QLabel", {
        {'P', "saveImage()", {}, false},
        {'P', "copyImage()", {}, false},
    }},
    {"ReceiveRequestDialog", "QDialog", {
        {'p', "on_btnCopyURI_clicked()", {}, false},
        {'p', "on_btnCopyAddress_clicked()", {}, false},
        {'p', "update()", {}, false},
    }},
    {"RecentRequestsTableModel", "QAbstractTableModel", {
        {'P', "sort(int,Qt::SortOrder)", {"column", "order"}, false},
        {'P', "sort(int)", {"column"}, true},
        {'P', "updateDisplayUnit()", {}, false},
    }},
    {"SendCoinsEntry", "QStackedWidget", {
        {'S', "removeEntry(SendCoinsEntry*)", {"entry"}, false},
        {'S', "useAvailableBalance(SendCoinsEntry*)", {"entry"}, false},
        {'S', "payAmountChanged()", {}, false},
        {'S', "subtractFeeFromAmountChanged()", {}, false},
        {'P', "clear()", {}, false},
        {'P', "checkSubtractFeeFromAmount()", {}, false},
        {'p', "deleteClicked()", {}, false},
        {'p', "useAvailableBalanceClicked()", {}, false},
        {'p', "on_payTo_textChanged(QString)", {"address"}, false},
        {'p', "on_addressBookButton_clicked()", {}, false},
        {'p', "on_pasteButton_clicked()", {}, false},
        {'p', "updateDisplayUnit()", {}, false},
    }},
    {"SignVerifyMessageDialog", "QDialog", {
        {'p', "on_addressBookButton_SM_clicked()", {}, false},
        {'p', "on_pasteButton_SM_clicked()", {}, false},
        {'p', "on_signMessageButton_SM_clicked()", {}, false},
        {'p', "on_copySignatureButton_SM_clicked()", {}, false},
        {'p', "on_clearButton_SM_clicked()", {}, false},
        {'p', "on_addressBookButton_VM_clicked()", {}, false},
        {'p', "on_verifyMessageButton_VM_clicked()", {}, false},
        {'p', "on_clearButton_VM_clicked()", {}, false},
    }},
    {"TransactionTableModel", "QAbstractTableModel", {
        {'P', "updateTransaction(QString,int,bool)", {"hash", "status", "showTransaction"}, false},
        {'P', "updateConfirmations()", {}, false},
        {'P', "updateDisplayUnit()", {}, false},
        {'P', "updateAmountColumnTitle()", {}, false},
        {'P', "setProcessingQueuedTransactions(bool)", {"value"}, false},
    }},
    {"TransactionView", "QWidget", {
        {'S', "doubleClicked(QModelIndex)", {none}, false},
        {'S', "message(QString,QString,uint)", {"title", "message", "style"}, false},
        {'p', "contextualMenu(QPoint)", {none}, false},
        {'p', "dateRangeChanged()", {}, false},
        {'p', "showDetails()", {}, false},
        {'p', "copyAddress()", {}, false},
        {'p', "editLabel()", {}, false},
        {'p', "copyLabel()", {}, false},
        {'p', "copyAmount()", {}, false},
        {'p', "copyTxID()", {}, false},
        {'p', "copyTxHex()", {}, false},
        {'p', "copyTxPlainText()", {}, false},
        {'p', "openThirdPartyTxUrl(QString)", {"url"}, false},
        {'p', "updateWatchOnlyColumn(bool)", {"fHaveWatchOnly"}, false},
        {'p', "abandonTx()", {}, false},
        {'p', "bumpFee()", {}, false},
        {'P', "chooseDate(int)", {"idx"}, false},
        {'P', "chooseType(int)", {"idx"}, false},
        {'P', "chooseWatchonly(int)", {"idx"}, false},
        {'P', "changedAmount()", {}, false},
        {'P', "changedSearch()", {}, false},
        {'P', "exportClicked()", {}, false},
        {'P', "focusTransaction(QModelIndex)", {none}, false},
    }},
    {"CoinControlDialog", "QDialog", {
        {'p', "showMenu(QPoint)", {none}, false},
        {'p', "copyAmount()", {}, false},
        {'p', "copyLabel()", {}, false},
        {'p', "copyAddress()", {}, false},
        {'p', "copyTransactionHash()", {}, false},
        {'p', "lockCoin()", {}, false},
        {'p', "unlockCoin()", {}, false},
        {'p', "clipboardQuantity()", {}, false},
        {'p', "clipboardAmount()", {}, false},
        {'p', "clipboardFee()", {}, false},
        {'p', "clipboardAfterFee()", {}, false},
        {'p', "clipboardBytes()", {}, false},
        {'p', "clipboardLowOutput()", {}, false},
        {'p', "clipboardChange()", {}, false},
        {'p', "radioTreeMode(bool)", {none}, false},
        {'p', "radioListMode(bool)", {none}, false},
        {'p', "viewItemChanged(QTreeWidgetItem*,int)", {none, none}, false},
        {'p', "headerSectionClicked(int)", {none}, false},
        {'p', "buttonBoxClicked(QAbstractButton*)", {none}, false},
        {'p', "buttonSelectAllClicked()", {}, false},
        {'p', "updateLabelLocked()", {}, false},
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
    // indexOfMethod counts inherited methods first, while static_metacall expects an index
    // relative to the class. If the bases contribute 40 methods and the signature is found at 41,
    // the local index is 1. The signature has to exist in the class itself, since an inherited or
    // unknown one gives a negative number here.
    const int local = meta.indexOfMethod(signature) - meta.methodOffset();
    int result = -1;
    int arg = argument;
    // The layout moc's generated code expects for this call: slot 0 points to where the type id is
    // written, slot 1 to the number of the argument being asked about, counted from zero.
    void* args[] = {&result, &arg};
    // This is a request with a side effect: for an argument type that needs it, the generated code
    // registers the type and then writes its id into result. No slot of the class runs, and no
    // instance is needed.
    meta.static_metacall(QMetaObject::RegisterMethodArgumentMetaType, local, args);
    return result;
}

} // namespace

// QTest runs the private slots in declaration order, and a slot ending in _data supplies the rows
// for the test of the same name.
class MetaObjectTableTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this once before the other slots, so the chain parameters are already selected
    // when later tests construct dialogs and entries.
    void initTestCase() { SelectChainParams("regtest"); }

    // Makes one data row per class, so a failure is reported under the class name and the
    // remaining classes are still checked.
    void everyClassAgainstItsMetaObject_data()
    {
        // The column name and type must agree with the QFETCH in the test.
        QTest::addColumn<int>("which");
        // The row carries an index into Table() rather than the row itself, which avoids declaring
        // ClassRow as a meta type. The cast to int matches the column type.
        for (size_t i = 0; i < Table().size(); ++i) QTest::newRow(Table()[i].name) << int(i);
    }

    void everyClassAgainstItsMetaObject()
    {
        QFETCH(int, which);
        const ClassRow& row = Table()[size_t(which)];
        const QMetaObject* meta = MetaOf(row.name);
        // QVERIFY2 returns from the function when it fails, so the lines below never use a null
        // meta.
        QVERIFY2(meta, row.name);
        QCOMPARE(meta->superClass()->className(), row.base);
        // Each count includes inherited entries and each offset is the number inherited. Equality
        // therefore means the class adds no property, and the next two lines say the same for
        // enumerators and class infos.
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
        QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
        QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
        // Checked before the loop so that a missing or extra method is reported as a count, and so
        // that every index used below exists. AddressBookPage, for instance, must add exactly 11
        // methods.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), int(row.methods.size()));
        for (size_t i = 0; i < row.methods.size(); ++i) {
            const Method& m = row.methods[i];
            // method() takes an index over the whole inheritance chain, so the class's own first
            // method sits at methodOffset().
            const QMetaMethod method = meta->method(meta->methodOffset() + int(i));
            // Passed as the message of each check below, because the data row identifies only the
            // class and not the method.
            const QByteArray where = QByteArray(row.name) + "::" + m.signature;
            QVERIFY2(method.methodSignature() == QMetaObject::normalizedSignature(m.signature), where);
            // Both 'P' and 'p' mean a slot here; the difference between them matters only for the
            // access check.
            QVERIFY2(method.methodType() == (m.kind == 'S' ? QMetaMethod::Signal : QMetaMethod::Slot), where);
            // Signals are public.
            const QMetaMethod::Access access = m.kind == 'p' ? QMetaMethod::Private : QMetaMethod::Public;
            QVERIFY2(method.access() == access, where);
            // Wrapping the name in a QByteArray compares the text; two plain char pointers would
            // be compared by address.
            QVERIFY2(QByteArray(method.typeName()) == "void", where);
            // Compares the names in order and in number. The actual names are joined into the
            // message, as a plain true/false check would not show them.
            QVERIFY2(method.parameterNames() == m.names, where + " names " + method.parameterNames().join(','));
            // The Cloned bit is reduced to a bool so that it can be compared with the flag. This
            // also fails when a full method is wrongly marked as a clone.
            QVERIFY2(bool(method.attributes() & QMetaMethod::Cloned) == m.clone, where);
        }
    }

    // Adding or removing a class means changing this number along with Table() and the list in
    // MetaOf.
    void everyClassIsInTheTable() { QCOMPARE(int(Table().size()), 18); }

    void queuedArgumentTypes()
    {
        // One question to QueuedArgumentType and the id it should return. The qMetaTypeId calls in
        // the list register their types as the array is built, so those ids already exist when the
        // loop asks for them.
        struct Case {
            const QMetaObject* meta;
            const char* signature;
            int argument;
            // The expected id, or -1 where moc writes no registration. The showMenu(QPoint) case
            // expects -1 because QPoint is a built-in meta type that Qt knows without being told.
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
        // Looks the type up by its text name, as Qt does when a queued call finds only a type name
        // in the method signature.
        QCOMPARE(QMetaType::type("SendCoinsEntry*"), qMetaTypeId<SendCoinsEntry*>());
        // The flag shows that Qt recognised the pointer as one to a QObject subclass and did not
        // register it as an opaque pointer.
        QVERIFY(QMetaType::typeFlags(qMetaTypeId<QAbstractButton*>()) & QMetaType::PointerToQObject);
    }

    // Covers delivery through the event loop, where arguments are copied into an event and so need
    // a known meta type.
    void queuedConnectionsDeliver()
    {
        // A queued selection change reaches the receive page's slot.
        ReceiveCoinsDialog page(nullptr);
        QItemSelection selection;
        // Calls by name can reach private slots, since C++ access is not checked at run time. A
        // queued call returns false if no method matches or an argument type cannot be copied, so
        // this verifies the posting and not yet the slot.
        QVERIFY(QMetaObject::invokeMethod(&page, "recentRequestsView_selectionChanged", Qt::QueuedConnection,
                                          Q_ARG(QItemSelection, selection), Q_ARG(QItemSelection, selection)));
        // Runs the posted call now, while the page still exists. The slot executes on a page that
        // was given no model.
        QCoreApplication::processEvents();

        // A queued removeEntry carries the entry itself.
        SendCoinsEntry entry(nullptr);
        // Stays null until the lambda runs, which is how the checks below tell a pending call from
        // a delivered one.
        SendCoinsEntry* got = nullptr;
        QObject receiver;
        // The receiver gives the lambda a context object, which this form of connect needs in
        // order to accept a connection type. Only the pointer is copied into the queued event, so
        // the address that arrives must be that of entry itself.
        connect(&entry, &SendCoinsEntry::removeEntry, &receiver, [&got](SendCoinsEntry* e) { got = e; },
                Qt::QueuedConnection);
        // The invocation itself is direct because caller and object share a thread, so
        // deleteClicked has finished when this returns. Only the signal's way to the lambda is
        // queued.
        QVERIFY(QMetaObject::invokeMethod(&entry, "deleteClicked"));
        // Shows that the connection really is queued: with a direct one, got would already be set
        // here.
        QVERIFY(!got);
        // Keeps processing events until the values match or the timeout expires, which gives the
        // queued call its chance to run.
        QTRY_COMPARE(got, &entry);

        // A queued button of a box reaches the coin control dialog's slot.
        QVERIFY(QueuedArgumentType(CoinControlDialog::staticMetaObject, "buttonBoxClicked(QAbstractButton*)", 0) > 0);
        QPushButton button;
        QAbstractButton* delivered = nullptr;
        QObject sink;
        // The lambda takes no parameters, so the bool carried by clicked is dropped. It captures
        // locals by reference, and sink is declared after them, so it is destroyed first and the
        // connection goes with it.
        QObject::connect(&button, &QAbstractButton::clicked, &sink, [&] { delivered = &button; }, Qt::QueuedConnection);
        // Emits clicked without the button being shown; the queued lambda waits until the next
        // line processes events.
        button.click();
        // QCOMPARE wants the same type on both sides, hence the cast to the base pointer.
        QTRY_COMPARE(delivered, static_cast<QAbstractButton*>(&button));
    }

    void overridesAndTheSortClone()
    {
        // The clone of sort sorts ascending: reached by name with the column alone.
        const QMetaObject& meta = RecentRequestsTableModel::staticMetaObject;
        // The clone must come directly after the full method. If neither were found, both lookups
        // would give -1 and the comparison -1 == 0 would still fail, so absence cannot pass
        // unnoticed.
        QVERIFY(meta.indexOfSlot("sort(int)") == meta.indexOfSlot("sort(int,Qt::SortOrder)") + 1);
        // QWidget has an update() slot as well. The lookup starts at the most derived class, and
        // an index at or above methodOffset() shows that the dialog's own slot is found instead of
        // the inherited one.
        QVERIFY(ReceiveRequestDialog::staticMetaObject.indexOfSlot("update()") >=
                ReceiveRequestDialog::staticMetaObject.methodOffset());
    }

    // Checks the cast by class name that qobject_cast-style lookups rest on: own name, a base
    // name, and no name.
    void metacastByName()
    {
        SendCoinsEntry entry(nullptr);
        QCOMPARE(entry.qt_metacast("SendCoinsEntry"), static_cast<void*>(&entry));
        // A base name is passed up to the base class's qt_metacast. The expected pointer is cast
        // to QStackedWidget first, so that it is the address of that base part before it becomes
        // void*.
        QCOMPARE(entry.qt_metacast("QStackedWidget"), static_cast<void*>(static_cast<QStackedWidget*>(&entry)));
        // A null name must give null without being compared as a string.
        QCOMPARE(entry.qt_metacast(nullptr), static_cast<void*>(nullptr));
    }
};

// Because the Q_OBJECT class is defined in a .cpp, moc's output is included at the very end, where
// the full class definition is already visible.
YELT_QT_TEST_MAIN(MetaObjectTableTests)
#include "metaobjecttable_tests.moc"
