// The node's texts made at run time, as the user reads them: each form the
// program translates is the text the node's code makes, word for word, and
// in German the text is translated whole or inside a longer text, with its
// file name as it was, however odd.
#include "common/qt_test.h"

#include <qt/coretexts.h>

#include <util/args.h>
#include <util/datadir.h>
#include <wallet/storage/db.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTranslator>

#include <stdexcept>
#include <string>

namespace {

// The form with its values filled in, as the node would make it.
QString Filled(const QString& form, const QStringList& values)
{
    QString text = form;
    for (int n = values.size(); n >= 1; --n) text.replace(QStringLiteral("%") + QString::number(n), values[n - 1]);
    return text;
}

const QString WALLET_FORM =
    QStringLiteral("The wallet file %1 could not be written: the disk may be full or not writable");
const QString UNCONFIRMED_FORM = QStringLiteral(
    "The wallet file %1 could not confirm a write: the disk reported an error after it took the change, so after a "
    "restart the change may be in the file or not. The wallet writes nothing more until the node is restarted; "
    "restart it once the disk is sound, then %2.");
const QString PAYMENT_CHECK =
    QStringLiteral("check with listtransactions whether the payment exists before paying again");

} // namespace

class CoreTextsTests : public QObject
{
    Q_OBJECT

    QTranslator german;

private Q_SLOTS:
    // A form that no longer matches the node's text would leave that text
    // untranslated without a word: each is compared with its maker.
    void formsAreTheNodesTexts()
    {
        const QStringList forms = CoreTextForms();
        QVERIFY(forms.contains(WALLET_FORM));
        QCOMPARE(QString::fromStdString(WalletFileNotWritten("w 1.dat").what()), Filled(WALLET_FORM, {"w 1.dat"}));
        QVERIFY(forms.contains(UNCONFIRMED_FORM));
        QVERIFY(forms.contains(PAYMENT_CHECK));
        QCOMPARE(QString::fromStdString(WalletFileUnconfirmedText("w 1.dat", PAYMENT_CHECK.toStdString())),
                 Filled(UNCONFIRMED_FORM, {"w 1.dat", PAYMENT_CHECK}));
        const QString generalCheck = QStringLiteral("check whether the last change is there");
        QVERIFY(forms.contains(generalCheck));
        QCOMPARE(QString::fromStdString(WalletFileUnconfirmedText("w 1.dat", "")),
                 Filled(UNCONFIRMED_FORM, {"w 1.dat", generalCheck}));

        const QString dataForm = QStringLiteral("specified data directory \"%1\" does not exist.");
        QVERIFY(forms.contains(dataForm));
        const QString root = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("conf-data"));
        QVERIFY(QDir().mkpath(root));
        const QString missing = QDir(root).filePath(QStringLiteral("gone"));
        QFile conf(QDir(root).filePath(QStringLiteral("yeltcoin.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(("datadir=" + missing + "\n").toUtf8());
        conf.close();
        // No -datadir on the command line, which would win over the file's.
        const std::string confPath = conf.fileName().toStdString();
        const std::string confArg = "-conf=" + confPath;
        const char* argv[] = {"test", confArg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        QString thrown;
        try {
            g_argStore.LoadConfigFile(confPath);
        } catch (const std::runtime_error& e) {
            thrown = QString::fromStdString(e.what());
        }
        const char* none[] = {"test"};
        g_argStore.ParseCommandLine(1, none);
        ClearDataDirectoryCache();
        QCOMPARE(thrown, Filled(dataForm, {missing}));
    }

    void withoutATranslationNothingChanges()
    {
        const QString text = Filled(WALLET_FORM, {"wallet.dat"});
        QCOMPARE(TranslateCoreMessage(text), text);
        QCOMPARE(TranslateCoreMessage(QStringLiteral("Done loading")), QStringLiteral("Done loading"));
    }

    void germanTranslatesWholeAndInside_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString german = QStringLiteral(
            "Die Wallet-Datei %1 konnte nicht geschrieben werden: Der Datenträger ist möglicherweise voll oder "
            "schreibgeschützt");
        QTest::newRow("whole") << Filled(WALLET_FORM, {"wallet.dat"}) << Filled(german, {"wallet.dat"});
        // A file name holding what looks like a value's place, a colon and
        // the form's own words stays as it was.
        const QString odd = QStringLiteral("my %2 wallet: could not be written (1).dat");
        QTest::newRow("odd file name") << Filled(WALLET_FORM, {odd}) << Filled(german, {odd});
        // The stop's frame, already German, with the reason inside.
        const QString frame = QStringLiteral(
            "Beim Herunterfahren konnten einige Daten nicht geschrieben werden (%1). Der Datenträger ist "
            "möglicherweise voll oder schreibgeschützt; Einzelheiten stehen in debug.log.");
        QTest::newRow("inside the stop's text") << frame.arg(Filled(WALLET_FORM, {"wallet.dat"}))
                                                << frame.arg(Filled(german, {"wallet.dat"}));
        QTest::newRow("twice") << Filled(WALLET_FORM, {"a.dat"}) + "; " + Filled(WALLET_FORM, {"b.dat"})
                               << Filled(german, {"a.dat"}) + "; " + Filled(german, {"b.dat"});
        // A write the file could not confirm, with what to check inside it.
        const QString unconfirmed = QStringLiteral(
            "Die Wallet-Datei %1 konnte einen Schreibvorgang nicht bestätigen: Der Datenträger meldete einen Fehler, "
            "nachdem er die Änderung angenommen hatte, daher kann die Änderung nach einem Neustart in der Datei stehen "
            "oder nicht. Die Wallet schreibt bis zum Neustart des Knotens nichts mehr; starten Sie ihn neu, sobald der "
            "Datenträger in Ordnung ist, und %2.");
        QTest::newRow("unconfirmed payment")
            << Filled(UNCONFIRMED_FORM, {"wallet.dat", PAYMENT_CHECK})
            << Filled(unconfirmed, {"wallet.dat", QStringLiteral("prüfen Sie dann mit listtransactions, ob die Zahlung "
                                                                 "vorhanden ist, bevor Sie erneut zahlen")});
        // One of the node's texts as a whole.
        QTest::newRow("a whole core text") << "Done loading" << "Laden abgeschlossen";
        QTest::newRow("no core text") << "something else entirely" << "something else entirely";
    }

    void germanTranslatesWholeAndInside()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QVERIFY(german.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        QCoreApplication::installTranslator(&german);
        const QString translated = TranslateCoreMessage(text);
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(translated, shown);
    }
};

YELT_QT_TEST_MAIN(CoreTextsTests)
#include "coretexts_tests.moc"
