// The meta-object interface of the shared GUI classes, as moc made it:
// class and base names, then every signal and slot of the class itself in
// order, with access, parameter types and names and the entries that
// default arguments clone, and the properties. Signatures are in Qt's
// normal form (quint64 reads qulonglong).
#include "common/qt_test.h"

#include <qt/corvynaddressvalidator.h>
#include <qt/corvynamountfield.h>
#include <qt/corvynunits.h>
#include <qt/csvmodelwriter.h>
#include <qt/guiutil.h>
#include <qt/intro.h>
#include <qt/optionsdialog.h>
#include <qt/optionsmodel.h>
#include <qt/qtrpctimer.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/qvaluecombobox.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

namespace {

// One expected row of a class's method table. interfaces() compares row i with the meta-object's
// method at methodOffset() + i, so rows must stand in the order moc lists them: signals first,
// then slots, each in order of declaration. There is no field for the return type, because
// interfaces() asks for "void" everywhere.
struct Method {
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
    // Compared as exact text, so it must be in normalized form: no spaces, and a const QString&
    // parameter written as QString.
    const char* signature;
    // One entry for each parameter. A parameter declared without a name still counts, as an empty
    // entry: coinControlFeaturesChanged(bool) has {""}, not {}.
    QList<QByteArray> names;
    // True for the extra entry moc adds when a default argument can be left out. It follows the
    // full one: showRestartWarning(bool) is false here and showRestartWarning(), right after it,
    // is true.
    bool cloned;
};

// Holds just what differs between the properties in the table. The flags they share (readable,
// writable, stored and so on) are asserted in interfaces() itself, so a property with other flags
// needs a new field here.
struct Property {
    const char* name;
    // A meta-type id as QMetaProperty::userType() returns it; a property declared as QVariant has
    // QMetaType::QVariant.
    int type;
    // The notify signal's normalized signature. interfaces() requires that a property has such a
    // signal, so this may not be null.
    const char* notify;
    // Whether the property is declared USER true, the one that Qt's item delegates and data
    // mappers read and write by default.
    bool user;
};

struct Interface {
    // Points at a static meta-object, which lives as long as the program, so an Interface can be
    // copied freely.
    const QMetaObject* meta;
    const char* className;
    // The class superClass() leads to. Qt skips a base that has no Q_OBJECT, so this is the
    // nearest ancestor with a meta-object of its own.
    const char* baseName;
    QList<Method> methods;
    QList<Property> properties;
};

// Short names for the table below. It has no protected entries; one would need an alias for
// QMetaMethod::Protected as well.
constexpr auto Signal = QMetaMethod::Signal;
constexpr auto Slot = QMetaMethod::Slot;
constexpr auto Public = QMetaMethod::Public;
constexpr auto Private = QMetaMethod::Private;

// Builds the whole table anew at each call. interfaces_data() hands over just an index and
// interfaces() looks it up in a second copy, which works because the order of the list is fixed.
QList<Interface> Interfaces()
{
    // Two empty lists at the end of an entry are a claim too: the class adds no signal, slot or
    // property to its base. Adding a slot to one of these classes without a row here fails the
    // count in interfaces().
    return {
        {&CorvynAmountField::staticMetaObject, "CorvynAmountField", "QWidget",
         {{Signal, Public, "valueChanged()", {}, false}, {Slot, Private, "unitChanged(int)", {"idx"}, false}},
         {{"value", QMetaType::LongLong, "valueChanged()", true}}},
        {&AmountSpinBox::staticMetaObject, "AmountSpinBox", "QAbstractSpinBox",
         {{Signal, Public, "valueChanged()", {}, false}},
         {}},
        {&CorvynAddressEntryValidator::staticMetaObject, "CorvynAddressEntryValidator", "QValidator", {}, {}},
        {&CorvynAddressCheckValidator::staticMetaObject, "CorvynAddressCheckValidator", "QValidator", {}, {}},
        {&CSVModelWriter::staticMetaObject, "CSVModelWriter", "QObject", {}, {}},
        {&CorvynUnits::staticMetaObject, "CorvynUnits", "QAbstractListModel", {}, {}},
        {&QValidatedLineEdit::staticMetaObject, "QValidatedLineEdit", "QLineEdit",
         {{Signal, Public, "validationDidChange(QValidatedLineEdit*)", {"validatedLineEdit"}, false},
          {Slot, Public, "setValid(bool)", {"valid"}, false},
          {Slot, Public, "setEnabled(bool)", {"enabled"}, false},
          {Slot, Public, "markValid()", {}, false},
          {Slot, Public, "checkValidity()", {}, false}},
         {}},
        {&QValueComboBox::staticMetaObject, "QValueComboBox", "QComboBox",
         {{Signal, Public, "valueChanged()", {}, false}, {Slot, Private, "handleSelectionChanged(int)", {"idx"}, false}},
         {{"value", QMetaType::QVariant, "valueChanged()", true}}},
        {&GUIUtil::ToolTipToRichTextFilter::staticMetaObject, "GUIUtil::ToolTipToRichTextFilter", "QObject", {}, {}},
        {&GUIUtil::TableViewLastColumnResizingFixer::staticMetaObject, "GUIUtil::TableViewLastColumnResizingFixer",
         "QObject",
         {{Slot, Private, "on_sectionResized(int,int,int)", {"logicalIndex", "oldSize", "newSize"}, false},
          {Slot, Private, "on_geometriesChanged()", {}, false}},
         {}},
        {&GUIUtil::ClickableLabel::staticMetaObject, "GUIUtil::ClickableLabel", "QLabel",
         {{Signal, Public, "clicked(QPoint)", {"point"}, false}},
         {}},
        {&GUIUtil::ClickableProgressBar::staticMetaObject, "GUIUtil::ClickableProgressBar", "QProgressBar",
         {{Signal, Public, "clicked(QPoint)", {"point"}, false}},
         {}},
        {&Intro::staticMetaObject, "Intro", "QDialog",
         {{Signal, Public, "requestCheck()", {}, false},
          {Signal, Public, "stopThread()", {}, false},
          {Slot, Public, "setStatus(int,QString,qulonglong)", {"status", "message", "bytesAvailable"}, false},
          {Slot, Private, "on_dataDirectory_textChanged(QString)", {"dataDirStr"}, false},
          {Slot, Private, "on_ellipsisButton_clicked()", {}, false},
          {Slot, Private, "on_dataDirDefault_clicked()", {}, false},
          {Slot, Private, "on_dataDirCustom_clicked()", {}, false}},
         {}},
        {&FreespaceChecker::staticMetaObject, "FreespaceChecker", "QObject",
         {{Signal, Public, "reply(int,QString,qulonglong)", {"status", "message", "available"}, false},
          {Slot, Public, "check()", {}, false}},
         {}},
        {&OptionsModel::staticMetaObject, "OptionsModel", "QAbstractListModel",
         {{Signal, Public, "displayUnitChanged(int)", {"unit"}, false},
          {Signal, Public, "coinControlFeaturesChanged(bool)", {""}, false},
          {Signal, Public, "hideTrayIconChanged(bool)", {""}, false}},
         {}},
        {&OptionsDialog::staticMetaObject, "OptionsDialog", "QDialog",
         {{Slot, Private, "setOkButtonState(bool)", {"fState"}, false},
          {Slot, Private, "on_resetButton_clicked()", {}, false},
          {Slot, Private, "on_openCorvynConfButton_clicked()", {}, false},
          {Slot, Private, "on_okButton_clicked()", {}, false},
          {Slot, Private, "on_cancelButton_clicked()", {}, false},
          {Slot, Private, "on_hideTrayIcon_stateChanged(int)", {"fState"}, false},
          {Slot, Private, "showRestartWarning(bool)", {"fPersistent"}, false},
          {Slot, Private, "showRestartWarning()", {}, true},
          {Slot, Private, "clearStatusLabel()", {}, false},
          {Slot, Private, "updateProxyValidationState()", {}, false},
          {Slot, Private, "updateDefaultProxyNets()", {}, false}},
         {}},
        {&ProxyAddressValidator::staticMetaObject, "ProxyAddressValidator", "QValidator", {}, {}},
        // Its toolkit timer fires into a run object of its thread, not into
        // the timer, which the server may free on another thread.
        {&QtRPCTimerBase::staticMetaObject, "QtRPCTimerBase", "QObject", {}, {}},
    };
}

} // namespace

// The table test reads static meta-objects and creates none of the classes. The two tests after it
// need live objects, because they cast them and call their slots.
class MetaObjectsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interfaces_data()
    {
        // The column carries an index rather than an Interface, since a QTest column needs a type
        // known to Qt's meta-type system and Interface is not registered there.
        QTest::addColumn<int>("which");
        const QList<Interface> all = Interfaces();
        // The class name serves as the row's tag, so a failure says which class changed.
        for (int i = 0; i < all.size(); ++i) QTest::newRow(all[i].className) << i;
    }

    void interfaces()
    {
        QFETCH(int, which);
        const Interface expected = Interfaces().at(which);
        const QMetaObject* meta = expected.meta;
        QCOMPARE(QByteArray(meta->className()), QByteArray(expected.className));
        // Must come before the next line: a class without a base gives null here, and QVERIFY
        // leaves the function before that is dereferenced.
        QVERIFY(meta->superClass());
        QCOMPARE(QByteArray(meta->superClass()->className()), QByteArray(expected.baseName));

        // methodCount() includes the inherited methods and methodOffset() is their number, so the
        // difference is what the class itself adds. For OptionsDialog that must be 11. Checking it
        // first also keeps the indexes of the loop below in range, and catches an added method
        // that no row would look at.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.methods.size());
        for (int i = 0; i < expected.methods.size(); ++i) {
            const Method& want = expected.methods[i];
            const QMetaMethod method = meta->method(meta->methodOffset() + i);
            QCOMPARE(method.methodSignature(), QByteArray(want.signature));
            QCOMPARE(method.methodType(), want.type);
            QCOMPARE(method.access(), want.access);
            QCOMPARE(QByteArray(method.typeName()), QByteArray("void"));
            QCOMPARE(method.parameterNames(), want.names);
            // attributes() is a bit mask. The cast to bool gives both sides of QCOMPARE the same
            // type.
            QCOMPARE(bool(method.attributes() & QMetaMethod::Cloned), want.cloned);
        }

        // Same arithmetic as for the methods: inherited properties, of which a QWidget has many,
        // are left out.
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), expected.properties.size());
        for (int i = 0; i < expected.properties.size(); ++i) {
            const Property& want = expected.properties[i];
            const QMetaProperty property = meta->property(meta->propertyOffset() + i);
            QCOMPARE(QByteArray(property.name()), QByteArray(want.name));
            QCOMPARE(property.userType(), want.type);
            // From here to hasNotifySignal() the expected values are fixed for the whole table,
            // apart from isUser(). They are what a plain READ, WRITE and NOTIFY declaration gives.
            QVERIFY(property.isReadable());
            QVERIFY(property.isWritable());
            QVERIFY(property.isDesignable());
            QVERIFY(property.isScriptable());
            QVERIFY(property.isStored());
            QCOMPARE(property.isUser(), want.user);
            QVERIFY(!property.isResettable());
            QVERIFY(!property.isConstant());
            QVERIFY(!property.isFinal());
            QVERIFY(property.hasNotifySignal());
            QCOMPARE(property.notifySignal().methodSignature(), QByteArray(want.notify));
        }
    }

    // qt_metacast() compares the name with the class's own and then asks the base class, so it
    // finds the class and its ancestors, and gives null for other names.
    void amountFieldCasts()
    {
        CorvynAmountField field;
        QVERIFY(field.qt_metacast("CorvynAmountField") == &field);
        QVERIFY(field.qt_metacast("QWidget") != nullptr);
        QVERIFY(field.qt_metacast(nullptr) == nullptr);
        // QDialog is also a QWidget but is not an ancestor of the field, so sharing a base is not
        // enough.
        QVERIFY(field.qt_metacast("QDialog") == nullptr);
        QVERIFY(field.inherits("QWidget"));
        // Connections by member pointer find the signal.
        QCOMPARE(QMetaMethod::fromSignal(&CorvynAmountField::valueChanged).methodSignature(),
                 QByteArray("valueChanged()"));
        // methodIndex() counts from the topmost base class. valueChanged() is the first method of
        // its class, local index 0, so its full index equals methodOffset().
        QCOMPARE(QMetaMethod::fromSignal(&CorvynAmountField::valueChanged).methodIndex(),
                 CorvynAmountField::staticMetaObject.methodOffset());
    }

    // A slot called through the meta-object with its string signature runs
    // the right code.
    void invokeByName()
    {
        // The dialog lives in the calling thread, so invokeMethod() calls the slot directly and it
        // has run before the call returns. The result is false when no method matches the name and
        // argument types. Private slots can be reached too, as the meta-object does not enforce
        // access.
        OptionsDialog dialog(nullptr, true);
        // Without an argument this matches the cloned entry showRestartWarning(); the next line
        // matches showRestartWarning(bool).
        QVERIFY(QMetaObject::invokeMethod(&dialog, "showRestartWarning"));
        QVERIFY(QMetaObject::invokeMethod(&dialog, "showRestartWarning", Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(&dialog, "setOkButtonState", Q_ARG(bool, false)));
        CorvynAmountField field;
        QVERIFY(QMetaObject::invokeMethod(&field, "unitChanged", Q_ARG(int, 1)));
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
YELT_QT_TEST_MAIN(MetaObjectsTests)
#include "metaobjects_tests.moc"
