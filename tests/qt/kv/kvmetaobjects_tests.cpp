// The meta-object interface of the key-value classes, as moc made it: class
// and base names, then every slot of the class itself in order, with
// access, parameter names and the entries that default arguments clone.
// None of them has a signal or a property.
#include "common/qt_test.h"

#include <consensus/chainparams.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltaddkeydialog.h>
#include <qt/kv/yeltbookmarksdialog.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltdetaildialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/kv/yelteditbookmarkdialog.h>
#include <qt/kv/yeltmynamespacesdialog.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/kv/yeltnewnamespacedialog.h>
#include <qt/kv/yelttablemodel.h>
#include <util/args.h>
#include <util/datadir.h>

#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// One slot as QMetaMethod should report it. The signature is in the normalized form that moc
// stores: no spaces, no parameter names, and a const reference reads as the plain type, so a const
// QModelIndex& parameter appears as QModelIndex.
struct Slot {
    QMetaMethod::Access access;
    const char* signature;
    QList<QByteArray> names;
    bool cloned;
};

struct Interface {
    const QMetaObject* meta;
    const char* className;
    const char* baseName;
    // Declaration order matters, since interfaces() matches entry i with the class's own method i.
    // A member of this name also needs Qt's lowercase keyword macros switched off, because with
    // them on the word expands to nothing; the test classes say Q_SLOTS for the same reason.
    QList<Slot> slots;
};

constexpr auto Public = QMetaMethod::Public;
constexpr auto Private = QMetaMethod::Private;

// Gives the slots that the three pages have in common, in the order moc numbers them. A slot added
// to or moved in the page headers has to be added or moved here at the same place, or the
// comparison fails from that index on.
QList<Slot> PageSlots(bool withTabs)
{
    QList<Slot> out{{Public, "clear()", {}, false},
                    {Public, "reject()", {}, false},
                    {Public, "accept()", {}, false},
                    {Public, "onNamespaceChanged(QString)", {"nameSpace"}, false},
                    {Private, "on_showContent_clicked()", {}, false},
                    {Private, "on_createNamespace_clicked()", {}, false},
                    {Private, "on_listNamespaces_clicked()", {}, false},
                    {Private, "on_showValueButton_clicked()", {}, false},
                    {Private, "on_removeButton_clicked()", {}, false},
                    {Private, "on_addKVButton_clicked()", {}, false},
                    {Private, "on_yeltView_doubleClicked(QModelIndex)", {"index"}, false},
                    {Private, "yeltView_selectionChanged()", {}, false},
                    {Private, "on_bookmarksButton_clicked()", {}, false},
                    {Private, "on_bookmarkNamespace_clicked()", {}, false},
                    {Private, "updateDisplayUnit()", {}, false},
                    {Private, "showMenu(QPoint)", {"point"}, false},
                    {Private, "copyURI()", {}, false},
                    {Private, "copyLabel()", {}, false},
                    {Private, "copyMessage()", {}, false},
                    {Private, "copyAmount()", {}, false}};
    // OVRDialog has no tab widget and so no currentChanged slot. For the two pages with tabs it
    // comes last, so appending it leaves the indexes of the shared slots as they are.
    if (withTabs) out.append({Private, "currentChanged(int)", {"index"}, false});
    return out;
}

// One declaration with a default order makes two entries: moc writes the full signature first and
// then a clone with the defaulted parameter left off. The clone has the one remaining parameter
// name and carries the Cloned attribute.
const QList<Slot> SortSlots{{Public, "sort(int,Qt::SortOrder)", {"column", "order"}, false},
                            {Public, "sort(int)", {"column"}, true}};

QList<Interface> Interfaces()
{
    const QList<Slot> listSlots{{Public, "apply()", {}, false}, {Public, "reject()", {}, false}};
    return {
        {&YeltDialog::staticMetaObject, "YeltDialog", "QDialog", PageSlots(true)},
        {&OVCDialog::staticMetaObject, "OVCDialog", "QDialog", PageSlots(true)},
        {&OVRDialog::staticMetaObject, "OVRDialog", "QDialog", PageSlots(false)},
        {&YeltTableModel::staticMetaObject, "YeltTableModel", "QAbstractTableModel",
         SortSlots + QList<Slot>{{Public, "updateDisplayUnit()", {}, false}}},
        {&YeltNamespaceModel::staticMetaObject, "YeltNamespaceModel", "QAbstractTableModel", SortSlots},
        {&YeltBookmarksModel::staticMetaObject, "YeltBookmarksModel", "QAbstractTableModel", SortSlots},
        {&YeltDetailDialog::staticMetaObject, "YeltDetailDialog", "QDialog",
         {{Public, "onValueChanged()", {}, false},
          {Public, "onSave()", {}, false},
          {Public, "on_pushButton_cp_addr_clicked()", {}, false}}},
        {&YeltAddKeyDialog::staticMetaObject, "YeltAddKeyDialog", "QDialog",
         {{Public, "create()", {}, false},
          {Public, "cancel()", {}, false},
          {Public, "onKeyChanged(QString)", {"key"}, false},
          {Public, "onValueChanged(QString)", {"key"}, false}}},
        {&YeltBookmarksDialog::staticMetaObject, "YeltBookmarksDialog", "QDialog",
         listSlots + QList<Slot>{{Public, "rename()", {}, false},
                                 {Public, "saveName(QString,QString)", {"id", "name"}, false},
                                 {Private, "namespaceView_selectionChanged()", {}, false},
                                 {Private, "on_namespaceView_doubleClicked(QModelIndex)", {"index"}, false}}},
        {&YeltNewNamespaceDialog::staticMetaObject, "YeltNewNamespaceDialog", "QDialog",
         {{Public, "create()", {}, false},
          {Public, "close()", {}, false},
          {Public, "onNamespaceChanged(QString)", {"ns"}, false}}},
        {&YeltEditBookmarkDialog::staticMetaObject, "YeltEditBookmarkDialog", "QDialog",
         {{Public, "save()", {}, false}, {Public, "close()", {}, false}, {Public, "onNameChanged(QString)", {"ns"}, false}}},
        {&YeltMyNamespacesDialog::staticMetaObject, "YeltMyNamespacesDialog", "QDialog",
         listSlots + QList<Slot>{{Private, "namespaceView_selectionChanged()", {}, false},
                                 {Private, "on_namespaceView_doubleClicked(QModelIndex)", {"index"}, false}}},
    };
}

} // namespace

class KvMetaObjectsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        g_argStore.OverrideArg("-datadir", yelt_qttest::TempRoot().toStdString());
        // The cached directory is dropped after the override, so that a path worked out earlier is
        // not used in place of the temporary one.
        ClearDataDirectoryCache();
    }

    void interfaces_data()
    {
        QTest::addColumn<int>("which");
        const QList<Interface> all = Interfaces();
        // A row carries just the index into the list, because Interface is not a type declared to
        // QVariant. interfaces() builds the list again and looks the index up, which works because
        // Interfaces() gives the same order on each call.
        for (int i = 0; i < all.size(); ++i) QTest::newRow(all[i].className) << i;
    }

    void interfaces()
    {
        QFETCH(int, which);
        const Interface expected = Interfaces().at(which);
        const QMetaObject* meta = expected.meta;
        QCOMPARE(QByteArray(meta->className()), QByteArray(expected.className));
        QCOMPARE(QByteArray(meta->superClass()->className()), QByteArray(expected.baseName));
        // methodCount() includes inherited methods and methodOffset() is the number of those, so
        // the difference is what the class itself declares. The check stands before the loop: with
        // the counts equal, no index below runs past the class's methods, and an extra slot fails
        // here instead of going unnoticed.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.slots.size());
        for (int i = 0; i < expected.slots.size(); ++i) {
            const Slot& want = expected.slots[i];
            const QMetaMethod method = meta->method(meta->methodOffset() + i);
            QCOMPARE(method.methodSignature(), QByteArray(want.signature));
            QCOMPARE(method.methodType(), QMetaMethod::Slot);
            QCOMPARE(method.access(), want.access);
            QCOMPARE(QByteArray(method.typeName()), QByteArray("void"));
            QCOMPARE(method.parameterNames(), want.names);
            QCOMPARE(bool(method.attributes() & QMetaMethod::Cloned), want.cloned);
        }
        // The same subtraction leaves out what QDialog or QAbstractTableModel declare, such as
        // QDialog's modal property, which would make a plain propertyCount() nonzero.
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 0);
        QCOMPARE(meta->enumeratorCount() - meta->enumeratorOffset(), 0);
        QCOMPARE(meta->classInfoCount() - meta->classInfoOffset(), 0);
    }

    // The pages' accept and reject share one body and run through the
    // base class's virtuals; Escape empties the field and the page stays.
    void pageOverridesAndFormState()
    {
        YeltDialog page(nullptr, nullptr);
        page.show();
        auto* field = page.findChild<QLineEdit*>("nameSpace");
        field->setText("x");
        // The call goes through a QDialog reference, as Qt's own Escape handling would reach it,
        // so it passes only if the page really overrides the virtual. QDialog's own reject() would
        // hide the page and leave the text in the field.
        static_cast<QDialog&>(page).reject();
        QCOMPARE(field->text(), QString());
        field->setText("y");
        static_cast<QDialog&>(page).accept();
        QCOMPARE(field->text(), QString());
        QVERIFY(page.isVisible());
        for (const char* name : {"showValueButton", "removeButton", "addKVButton"})
            QVERIFY(!page.findChild<QPushButton*>(name)->isEnabled());
        // In a QDialog, Enter in a line edit clicks the default button, and a button with
        // autoDefault on can become that. These four have it off, so Enter does not set them off,
        // while createNamespace keeps QDialog's usual setting.
        for (const char* name : {"showContent", "showValueButton", "removeButton", "addKVButton"})
            QVERIFY(!page.findChild<QPushButton*>(name)->autoDefault());
        QVERIFY(page.findChild<QPushButton*>("createNamespace")->autoDefault());
        // The first tab is told apart by its object name, which differs between the two forms: tab
        // on the Yelt page, tab_2 on the OVC page. Code that looks tabs up by object name has to
        // allow for that.
        QCOMPARE(page.findChild<QTabWidget*>("tabWidget")->widget(0)->objectName(), QString("tab"));
        OVCDialog ovc(nullptr, nullptr);
        QCOMPARE(ovc.findChild<QTabWidget*>("tabWidget")->widget(0)->objectName(), QString("tab_2"));
        OVRDialog ovr(nullptr, nullptr);
        QVERIFY(!ovr.findChild<QTabWidget*>());
        QCOMPARE(ovr.findChild<QPushButton*>("createNamespace")->text(), QString("&Create OVR"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output for it has to be included
// after the class, as the next line does; without it the class's meta-object would be undefined at
// link time.
YELT_QT_TEST_MAIN(KvMetaObjectsTests)
#include "kvmetaobjects_tests.moc"
