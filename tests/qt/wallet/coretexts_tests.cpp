// The node's texts made at run time, as the user reads them: each form the
// program translates is the text the node's code makes, word for word, and
// in German the text is translated whole or inside a longer text, with its
// file name as it was, however odd.
#include "common/qt_test.h"

#include <qt/coretexts.h>

#include <compat/filelock.h>
#include <util/args.h>
#include <util/datadir.h>
#include <wallet/storage/db.h>
#include <wallet/storage/nodefiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTranslator>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The form with its values filled in, as the node would make it.
QString Filled(const QString& form, const QStringList& values)
{
    QString text = form;
    // The highest number goes first: rising order would take the %1 inside a %10 for the first
    // value. It also keeps a first value that holds "%2" whole, because %2 is already done when
    // that value goes in. "%1 in %2" with a and b becomes "%1 in b", then "a in b". Without values
    // the form comes back as it is.
    for (int n = values.size(); n >= 1; --n) text.replace(QStringLiteral("%") + QString::number(n), values[n - 1]);
    return text;
}

// The English wording is written out here, not taken from CoreTextForms(), so the list and the
// node's own text are both held against a third copy. The German rows below build their input from
// it too.
const QString WALLET_FORM =
    QStringLiteral("The wallet file %1 could not be written: the disk may be full or not writable");
const QString UNCONFIRMED_FORM = QStringLiteral(
    "The wallet file %1 could not confirm a write: the disk reported an error after it took the change, so after a "
    "restart the change may be in the file or not. The wallet writes nothing more until the node is restarted; "
    "restart it once the disk is sound, then %2.");
// This is a form of its own that also serves as the second value of UNCONFIRMED_FORM, so one
// message can need two translations, one within the other.
const QString PAYMENT_CHECK =
    QStringLiteral("check with listtransactions whether the payment exists before paying again");

} // namespace

// The translator is a member, but it is installed only around the one call that needs it. The
// other tests count on English being in effect, whatever ran before them.
class CoreTextsTests : public QObject
{
    Q_OBJECT

    QTranslator german;

private Q_SLOTS:
    // A form that no longer matches the node's text would leave that text
    // untranslated without a word: each is compared with its maker.
    void formsAreTheNodesTexts()
    {
        // Two checks go together for a form: being in this list shows that the program translates
        // it, and the comparison with the filled form shows that the node really makes that text.
        // Either alone would let the two drift apart.
        const QStringList forms = CoreTextForms();
        QVERIFY(forms.contains(WALLET_FORM));
        QCOMPARE(QString::fromStdString(WalletFileNotWritten("w 1.dat").what()), Filled(WALLET_FORM, {"w 1.dat"}));
        QVERIFY(forms.contains(UNCONFIRMED_FORM));
        QVERIFY(forms.contains(PAYMENT_CHECK));
        QCOMPARE(QString::fromStdString(WalletFileUnconfirmedText("w 1.dat", PAYMENT_CHECK.toStdString())),
                 Filled(UNCONFIRMED_FORM, {"w 1.dat", PAYMENT_CHECK}));
        const QString generalCheck = QStringLiteral("check whether the last change is there");
        QVERIFY(forms.contains(generalCheck));
        // An empty second argument still yields a full sentence: the general check takes the place
        // that the payment check had above.
        QCOMPARE(QString::fromStdString(WalletFileUnconfirmedText("w 1.dat", "")),
                 Filled(UNCONFIRMED_FORM, {"w 1.dat", generalCheck}));

        const QString dataForm = QStringLiteral("specified data directory \"%1\" does not exist.");
        QVERIFY(forms.contains(dataForm));
        const QString root = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("conf-data"));
        QVERIFY(QDir().mkpath(root));
        // Only the parent folder is made. This path must stay absent, since its absence is what
        // brings out the text under test.
        const QString missing = QDir(root).filePath(QStringLiteral("gone"));
        QFile conf(QDir(root).filePath(QStringLiteral("yeltcoin.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(("datadir=" + missing + "\n").toUtf8());
        // Closing writes out what QFile still buffers; the configuration is read back by name
        // below and has to be complete by then.
        conf.close();
        // No -datadir on the command line, which would win over the file's.
        const std::string confPath = conf.fileName().toStdString();
        // The argument needs a named string, because argv holds only a pointer into it. A
        // temporary would be gone before the parser reads it.
        const std::string confArg = "-conf=" + confPath;
        const char* argv[] = {"test", confArg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        // The cache is cleared before the load and again after it, so that no data directory
        // remembered from earlier bears on this check and none from this check bears on a later
        // test.
        ClearDataDirectoryCache();
        // This stays empty when the load throws nothing, and the comparison at the end then fails,
        // so a missing exception cannot pass unnoticed.
        QString thrown;
        try {
            g_argStore.LoadConfigFile(confPath);
        } catch (const std::runtime_error& e) {
            thrown = QString::fromStdString(e.what());
        }
        // The arguments are put back before the comparison, not after it: QCOMPARE leaves the
        // function when it fails, and the steps below it would be skipped.
        const char* none[] = {"test"};
        g_argStore.ParseCommandLine(1, none);
        ClearDataDirectoryCache();
        QCOMPARE(thrown, Filled(dataForm, {missing}));
    }

    // Each form of a backup's refusal is the storage's text for it, word
    // for word: of another network's wallet files, and of those of a
    // wallet directory another program holds.
    void backupRefusalFormsAreTheStoragesTexts()
    {
        // Two wallet directories are laid out, one for each kind of refusal: data/wallets belongs
        // to the main network under the data directory, and held lies outside it. This test puts
        // files only into held; in data/wallets it makes just folders, so a target there is
        // refused although no such file was written.
        const QDir top(QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("refusal-forms")));
        const QString wallets = top.filePath(QStringLiteral("data/wallets"));
        const QString held = QFileInfo(top.filePath(QStringLiteral("held"))).absoluteFilePath();
        QVERIFY(QDir().mkpath(wallets + QStringLiteral("/database")));
        QVERIFY(QDir().mkpath(held + QStringLiteral("/database")));
        for (const QString& name : {QStringLiteral("/.walletlock"), QStringLiteral("/wallet.dat")}) {
            QFile file(held + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A B-tree's magic where the database puts it.
            file.write(QByteArray(12, '\0') + QByteArray("\x62\x31\x05\x00", 4));
        }
        // This lock plays the other running program. It has to live as long as the cases below are
        // checked, since its destruction at the end of the function would end the holding that the
        // last five cases are about.
        compat::FileLock other;
        QCOMPARE(int(other.TryLock((held + QStringLiteral("/.walletlock")).toStdString())),
                 int(compat::FileLockResult::Locked));
        std::vector<walletdir::NodeKeptPath> kept;
        // Only the data directory is entered in the kept paths. The held directory is not among
        // them, so its refusals rest on its lock and its contents, and their texts name no
        // network.
        walletdir::AddEveryNetworksWalletFiles(kept, top.filePath(QStringLiteral("data")).toStdString(), {"wallet.dat"},
                                              boost::filesystem::path());
        walletdir::SetNodeKeptPaths(kept);
        // The refusal names the logs folder by its canonical path, while the target appears as it
        // was given. The two can differ when the temporary folder is reached through a symbolic
        // link. The folder must exist by now, as Qt returns an empty string for a missing one.
        const QString heldLogs = QFileInfo(held + QStringLiteral("/database")).canonicalFilePath();

        const QStringList forms = CoreTextForms();
        const CWalletDBFile file(nullptr, "w.dat");
        const struct {
            QString target;
            QString form;
            QStringList values;
        } cases[] = {
            {wallets + "/wallet.dat", "The destination %1 is a wallet file of the %2 network", {"main"}},
            {wallets + "/.walletlock", "The destination %1 is the lock file of a wallet directory of the %2 network",
             {"main"}},
            {wallets + "/db.log",
             "The destination %1 is the database library's log of a wallet directory of the %2 network", {"main"}},
            {wallets + "/database",
             "The destination %1 is the folder of the database logs of a wallet directory of the %2 network", {"main"}},
            {wallets + "/database/x.dat",
             "The destination %1 lies in %2, the folder of the database logs of a wallet directory of the %3 network",
             {wallets + "/database", "main"}},
            {held + "/wallet.dat",
             "The destination %1 is a wallet file of a wallet directory that another running program holds", {}},
            {held + "/.walletlock",
             "The destination %1 is the lock file of a wallet directory that another running program holds", {}},
            {held + "/db.log",
             "The destination %1 is the database library's log of a wallet directory that another running program "
             "holds",
             {}},
            {held + "/database",
             "The destination %1 is the folder of the database logs of a wallet directory that another running "
             "program holds",
             {}},
            {held + "/database/x.dat",
             "The destination %1 lies in %2, the folder of the database logs of a wallet directory that another "
             "running program holds",
             {heldLogs}},
        };
        for (const auto& c : cases) {
            QVERIFY2(forms.contains(c.form), qPrintable(c.form));
            // The first value is the target itself, so a case lists its values from %2 on. For
            // database/x.dat under data/wallets, %1 is that path, %2 the database folder and %3
            // "main".
            QCOMPARE(QString::fromStdString(file.RefusedTarget(c.target.toStdString())),
                     Filled(c.form, QStringList{c.target} + c.values));
        }
        // The kept paths outlive this function, so they are emptied for the tests that follow.
        walletdir::SetNodeKeptPaths({});
    }

    void withoutATranslationNothingChanges()
    {
        // Both kinds of text are tried: a form with a value filled in, which has to be matched
        // around the file name, and a fixed text that can be looked up whole.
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
        // Both columns are filled with the same values, so a row passes only if the words around
        // the values change and the values do not.
        QTest::newRow("whole") << Filled(WALLET_FORM, {"wallet.dat"}) << Filled(german, {"wallet.dat"});
        // A file name holding what looks like a value's place, a colon and
        // the form's own words stays as it was.
        const QString odd = QStringLiteral("my %2 wallet: could not be written (1).dat");
        // Filled() has one value here and replaces only %1, so the "%2" in the name reaches both
        // columns untouched. A translation that filled its places one after another could take it
        // for a place of its own.
        QTest::newRow("odd file name") << Filled(WALLET_FORM, {odd}) << Filled(german, {odd});
        // The stop's frame, already German, with the reason inside.
        const QString frame = QStringLiteral(
            "Beim Herunterfahren konnten einige Daten nicht geschrieben werden (%1). Der Datenträger ist "
            "möglicherweise voll oder schreibgeschützt; Einzelheiten stehen in debug.log.");
        // The form ends at a closing bracket with more German after it. The match has to stop at
        // the form's last word and leave the frame on both sides alone.
        QTest::newRow("inside the stop's text") << frame.arg(Filled(WALLET_FORM, {"wallet.dat"}))
                                                << frame.arg(Filled(german, {"wallet.dat"}));
        // Each sentence must keep its own file name. A match running from the first sentence's
        // start to the second one's end would take everything between for a single name.
        QTest::newRow("twice") << Filled(WALLET_FORM, {"a.dat"}) + "; " + Filled(WALLET_FORM, {"b.dat"})
                               << Filled(german, {"a.dat"}) + "; " + Filled(german, {"b.dat"});
        // A write the file could not confirm, with what to check inside it.
        const QString unconfirmed = QStringLiteral(
            "Die Wallet-Datei %1 konnte einen Schreibvorgang nicht bestätigen: Der Datenträger meldete einen Fehler, "
            "nachdem er die Änderung angenommen hatte, daher kann die Änderung nach einem Neustart in der Datei stehen "
            "oder nicht. Die Wallet schreibt bis zum Neustart des Knotens nichts mehr; starten Sie ihn neu, sobald der "
            "Datenträger in Ordnung ist, und %2.");
        // Here the two values are treated differently: the file name stays, but the check is a
        // form itself and has to come out in German inside the German sentence.
        QTest::newRow("unconfirmed payment")
            << Filled(UNCONFIRMED_FORM, {"wallet.dat", PAYMENT_CHECK})
            << Filled(unconfirmed, {"wallet.dat", QStringLiteral("prüfen Sie dann mit listtransactions, ob die Zahlung "
                                                                 "vorhanden ist, bevor Sie erneut zahlen")});
        // A backup's refusal: the path and the network's name stay as they are.
        QTest::newRow("another network's wallet")
            << Filled(QStringLiteral("The destination %1 is a wallet file of the %2 network"), {"/d/wallets/wallet.dat", "main"})
            << Filled(QStringLiteral("Das Ziel %1 ist eine Wallet-Datei des Netzes %2"), {"/d/wallets/wallet.dat", "main"});
        // The second path is the beginning of the first, so the row also shows that each value
        // returns to its own place in full.
        QTest::newRow("in the logs another program holds")
            << Filled(QStringLiteral("The destination %1 lies in %2, the folder of the database logs of a wallet "
                                     "directory that another running program holds"),
                      {"/w/database/x.dat", "/w/database"})
            << Filled(QStringLiteral("Das Ziel %1 liegt in %2, dem Ordner der Datenbankprotokolle eines "
                                     "Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt"),
                      {"/w/database/x.dat", "/w/database"});
        // One of the node's texts as a whole.
        QTest::newRow("a whole core text") << "Done loading" << "Laden abgeschlossen";
        // With German installed, a text that fits no form still comes back unchanged.
        QTest::newRow("no core text") << "something else entirely" << "something else entirely";
    }

    void germanTranslatesWholeAndInside()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The load is checked on its own, since without the German texts the rows would fail as if
        // the matching were wrong. Loading again for the next row replaces what the translator
        // held.
        QVERIFY(german.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        QCoreApplication::installTranslator(&german);
        const QString translated = TranslateCoreMessage(text);
        // The translator is removed before the comparison, because a failing QCOMPARE returns at
        // once and would leave German installed for the rest of the run.
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(translated, shown);
    }
};

YELT_QT_TEST_MAIN(CoreTextsTests)
#include "coretexts_tests.moc"
