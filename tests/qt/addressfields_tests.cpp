// Address fields: the entry validator while typing, the check validator on
// leaving the field, the validated line edit's focus and check rules, the
// example address, and the value combo box.
#include "common/qt_test.h"

#include <qt/corvynaddressvalidator.h>
#include <qt/guiutil.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/qvaluecombobox.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/base58.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString KeyHashAddress(unsigned char seed)
{
    CKeyID id;
    for (int i = 0; i < 20; ++i) id.begin()[i] = static_cast<unsigned char>(seed + i);
    return QString::fromStdString(FormatAddressForNetwork(CTxDestination(id), GetGlobalChainParams()));
}

// A window with an address field and a second field to move focus to.
struct AddressForm {
    QWidget window;
    QWidget* holder;
    QValidatedLineEdit* field;
    QLineEdit* other;

    AddressForm()
    {
        auto* layout = new QVBoxLayout(&window);
        holder = new QWidget(&window);
        auto* inner = new QVBoxLayout(holder);
        field = new QValidatedLineEdit(holder);
        inner->addWidget(field);
        other = new QLineEdit(&window);
        layout->addWidget(holder);
        layout->addWidget(other);
        GUIUtil::prepareAddressField(field, holder);
        window.show();
    }

    void focusField()
    {
        field->setFocus();
        QApplication::processEvents();
    }
    void leaveField()
    {
        other->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

class AddressFieldsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("main"); }

    void entryValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("after");
        const int invalid = QValidator::Invalid, intermediate = QValidator::Intermediate,
                  acceptable = QValidator::Acceptable;
        QTest::newRow("empty") << "" << intermediate << "";
        QTest::newRow("blanks around and between") << "  abc def \t" << acceptable << "abcdef";
        QTest::newRow("zero width space") << QString("ab") + QChar(0x200B) + "cd" << acceptable << "abcd";
        QTest::newRow("zero width no-break space") << QString(QChar(0xFEFF)) + "ab" << acceptable << "ab";
        QTest::newRow("no-break space") << QString("a") + QChar(0x00A0) + "b" << acceptable << "ab";
        QTest::newRow("next line") << QString("a") + QChar(0x0085) + "b\r\n" << acceptable << "ab";
        QTest::newRow("ideographic space") << QString("a") + QChar(0x3000) + "b" << acceptable << "ab";
        QTest::newRow("only a blank") << " " << acceptable << "";
        QTest::newRow("digits and zero") << "0123456789" << acceptable << "0123456789";
        QTest::newRow("lower-case l and o") << "lo" << acceptable << "lo";
        QTest::newRow("capital I") << "abIc" << invalid << "abIc";
        QTest::newRow("capital O") << "Oa" << invalid << "Oa";
        QTest::newRow("punctuation") << "ab:c" << invalid << "ab:c";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("ab\xC3\xA9") << invalid << QString::fromUtf8("ab\xC3\xA9");
    }

    void entryValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        CorvynAddressEntryValidator validator(nullptr);
        int pos = 3;
        QCOMPARE(int(validator.validate(input, pos)), state);
        QTEST(input, "after");
        QCOMPARE(pos, 3);
    }

    void checkValidator()
    {
        CorvynAddressCheckValidator validator(nullptr);
        QString valid = KeyHashAddress(1);
        int pos = 0;
        QCOMPARE(validator.validate(valid, pos), QValidator::Acceptable);
        QString broken = valid;
        broken[5] = broken[5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        QCOMPARE(validator.validate(broken, pos), QValidator::Invalid);
        QString empty;
        QCOMPARE(validator.validate(empty, pos), QValidator::Invalid);
    }

    // The placeholder's example looks like an address of the network and is
    // never one.
    void exampleAddress_data()
    {
        QTest::addColumn<QString>("network");
        QTest::newRow("main") << "main";
        QTest::newRow("test") << "test";
        QTest::newRow("regtest") << "regtest";
    }

    void exampleAddress()
    {
        QFETCH(QString, network);
        SelectChainParams(network.toStdString());
        const QString example = GUIUtil::exampleAddressText();
        QVERIFY(!example.isEmpty());
        QVERIFY(!IsValidAddressString(example.toStdString()));
        // The network's key-hash prefix, then the 24 fixed bytes (the last
        // one possibly moved on).
        std::vector<unsigned char> bytes;
        QVERIFY(DecodeBase58Text(example.toStdString(), bytes));
        const std::vector<unsigned char>& prefix = GetGlobalChainParams().AddressPrefix(PREFIX_KEY_HASH);
        QCOMPARE(bytes.size(), prefix.size() + 24);
        QVERIFY(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
        QCOMPARE(int(bytes[prefix.size()]), 0xeb);
        QCOMPARE(int(bytes[prefix.size() + 22]), 0x66);
        AddressForm form;
        QCOMPARE(form.field->placeholderText(), QStringLiteral("Enter a Yeltcoin address (e.g. %1)").arg(example));
        int pos = 0;
        QString text = example;
        QCOMPARE(CorvynAddressCheckValidator(nullptr).validate(text, pos), QValidator::Invalid);
        SelectChainParams("main");
    }

    void preparedField()
    {
        AddressForm form;
        QCOMPARE(form.holder->focusProxy(), form.field);
        QCOMPARE(form.field->font().family(), GUIUtil::monospaceFont().family());
        QVERIFY(qobject_cast<const CorvynAddressEntryValidator*>(form.field->validator()));
        QCOMPARE(form.field->validator()->parent(), form.holder);
        QCOMPARE(form.holder->findChildren<CorvynAddressCheckValidator*>().size(), 1);
    }

    void typingAndPasting()
    {
        AddressForm form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.focusField();
        QTest::keyClicks(form.field, "ab O I c!");
        QCOMPARE(form.field->text(), QStringLiteral("abc"));

        form.field->clear();
        QApplication::clipboard()->setText(QString(" ab") + QChar(0x200B) + "cd ef ");
        form.field->paste();
        QCOMPARE(form.field->text(), QStringLiteral("abcdef"));
    }

    void leavingTheField()
    {
        AddressForm form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QSignalSpy checked(form.field, &QValidatedLineEdit::validationDidChange);

        // Empty: valid.
        form.focusField();
        form.leaveField();
        QVERIFY(form.field->isValid());
        QCOMPARE(checked.count(), 1);

        // Incomplete (a zero is fine while typing): red on leaving.
        form.focusField();
        QTest::keyClicks(form.field, "Yb0");
        QCOMPARE(form.field->text(), QStringLiteral("Yb0"));
        form.leaveField();
        QVERIFY(!form.field->isValid());
        QCOMPARE(form.field->styleSheet(), QStringLiteral("background:#FF8080"));
        QCOMPARE(checked.count(), 2);
        QCOMPARE(checked.last().at(0).value<QValidatedLineEdit*>(), form.field);

        // Coming back looks valid at once.
        form.focusField();
        QVERIFY(form.field->isValid());
        QVERIFY(form.field->styleSheet().isEmpty());

        // A complete address stays valid.
        form.field->setText(KeyHashAddress(3));
        form.leaveField();
        QVERIFY(form.field->isValid());

        // A single blank becomes nothing and is valid.
        form.focusField();
        form.field->clear();
        QTest::keyClick(form.field, Qt::Key_Space);
        QVERIFY(form.field->text().isEmpty());
        form.leaveField();
        QVERIFY(form.field->isValid());
    }

    void inputValidity()
    {
        QValidatedLineEdit field;
        CorvynAddressCheckValidator check(nullptr);
        field.attachCheckValidator(&check);
        // The check validator's yes wins over a flag that says invalid.
        field.setText(KeyHashAddress(4));
        field.setValid(false);
        QVERIFY(field.isInputValid());
        // Its no leaves the flag to decide.
        field.setText(QStringLiteral("nonsense"));
        QVERIFY(field.isInputValid());
        field.setValid(false);
        QVERIFY(!field.isInputValid());
        // Disabling sets the flag to valid.
        field.setEnabled(false);
        QVERIFY(field.isInputValid());
        // Enabling checks again.
        field.setEnabled(true);
        QVERIFY(!field.isValid());
        // Without a check validator the flag answers.
        QValidatedLineEdit plain;
        plain.setValid(false);
        QVERIFY(!plain.isInputValid());
    }

    void clearMarksValid()
    {
        QValidatedLineEdit field;
        field.setText(QStringLiteral("x"));
        field.setValid(false);
        field.clear();
        QVERIFY(field.text().isEmpty());
        QVERIFY(field.isValid());
    }

    void valueComboBox()
    {
        QValueComboBox box;
        QSignalSpy changed(&box, &QValueComboBox::valueChanged);
        box.addItem(QStringLiteral("one"), QStringLiteral("Alpha"));
        box.addItem(QStringLiteral("two"), QStringLiteral("beta"));
        box.addItem(QStringLiteral("three"), 3);
        QCOMPARE(changed.count(), 1); // the first item became current
        QCOMPARE(box.value(), QVariant(QStringLiteral("Alpha")));

        box.setValue(QStringLiteral("beta"));
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(changed.count(), 2);
        box.setValue(3);
        QCOMPARE(box.currentIndex(), 2);
        QCOMPARE(changed.count(), 3);

        // Texts compare with letter case; no match clears the selection.
        box.setValue(QStringLiteral("alpha"));
        QCOMPARE(box.currentIndex(), -1);
        QVERIFY(!box.value().isValid());
        QCOMPARE(changed.count(), 4);

        // The user property is the value, for widget mappers.
        const QMetaProperty user = box.metaObject()->userProperty();
        QCOMPARE(QString(user.name()), QStringLiteral("value"));
        QVERIFY(user.write(&box, QStringLiteral("Alpha")));
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(user.read(&box), QVariant(QStringLiteral("Alpha")));
    }
};

YELT_QT_TEST_MAIN(AddressFieldsTests)
#include "addressfields_tests.moc"
