// The entry's small functions: the node's translation callback and the
// translators it sees, the choice of locale (per network settings, then
// "-lang"), and the routing of Qt's messages into the debug log.
#include "common/qt_test.h"

#include <qt/shell/entry.h>

#include <util/args.h>
#include <util/logging.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <QTranslator>

static void InitTestTranslations() { Q_INIT_RESOURCE(test_translations); }

namespace {

void ParseArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "yeltcoin-qt");
    g_argStore.ParseCommandLine(static_cast<int>(args.size()), args.data());
}

QString LogText()
{
    QFile file(yelt_qttest::TempRoot() + "/debug.log");
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class EntryTests : public QObject
{
    Q_OBJECT

    QTranslator m_qtBase, m_qtFull, m_base, m_full;

private Q_SLOTS:
    void initTestCase()
    {
        InitTestTranslations();
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt");
        QVERIFY(OpenDebugLogFile((yelt_qttest::TempRoot() + "/debug.log").toStdString()));
    }

    void cleanup()
    {
        ParseArgs({});
        QCoreApplication::setApplicationName("Yeltcoin-Qt");
        QSettings().clear();
        QSettings().sync();
    }

    void translations_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("hello");
        QTest::addColumn<QString>("onlyBase");
        // The full locale wins over its base language; both are loaded.
        QTest::newRow("de_DE") << "de_DE" << "" << "Hallo (de_DE)" << "Nur Basis";
        // A name without "_" has no base language; the full name is "de".
        QTest::newRow("de") << "de" << "" << "Hallo (de)" << "Nur Basis";
        QTest::newRow("none for fr_FR") << "fr_FR" << "" << "Hello" << "Only base";
        // "-lang" wins over the stored setting.
        QTest::newRow("lang over setting") << "de_DE" << "fr" << "Hallo (de_DE)" << "Nur Basis";
        // The stored setting is used without "-lang".
        QTest::newRow("setting") << "" << "de" << "Hallo (de)" << "Nur Basis";
    }

    void translations()
    {
        QFETCH(QString, lang);
        QFETCH(QString, setting);
        const QByteArray langArg = ("-lang=" + lang).toLatin1();
        if (!lang.isEmpty()) ParseArgs({langArg.constData()});
        if (!setting.isEmpty()) QSettings().setValue("language", setting);

        InstallTranslators(m_qtBase, m_qtFull, m_base, m_full);
        QTEST(QString::fromStdString(TranslateCoreText("Hello")), "hello");
        QTEST(QString::fromStdString(TranslateCoreText("Only base")), "onlyBase");
        QCOMPARE(TranslateCoreText("Never translated"), std::string("Never translated"));

        // Loading again for another locale drops the earlier translators.
        ParseArgs({"-lang=fr_FR"});
        InstallTranslators(m_qtBase, m_qtFull, m_base, m_full);
        QCOMPARE(TranslateCoreText("Hello"), std::string("Hello"));
    }

    void localeName()
    {
        QCOMPARE(ChooseLocaleName(), QLocale::system().name());
        QSettings().setValue("language", "fr");
        QCOMPARE(ChooseLocaleName(), QStringLiteral("fr"));
        ParseArgs({"-lang=de_DE"});
        QCOMPARE(ChooseLocaleName(), QStringLiteral("de_DE"));
    }

    // Each settings name keeps its own "language": what the main network
    // stored is not read on the test networks' name.
    void settingsPerNetwork()
    {
        QCoreApplication::setApplicationName("Yeltcoin-Qt");
        QSettings().setValue("language", "fr");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-testnet");
        QCOMPARE(ChooseLocaleName(), QLocale::system().name());
        QSettings().setValue("language", "de");
        QCOMPARE(ChooseLocaleName(), QStringLiteral("de"));
        QCoreApplication::setApplicationName("Yeltcoin-Qt");
        QCOMPARE(ChooseLocaleName(), QStringLiteral("fr"));
        QSettings().clear();
        QCoreApplication::setApplicationName("Yeltcoin-Qt-testnet");
        QSettings().clear();
    }

    void qtMessagesInLog()
    {
        const QMessageLogContext context;
        const uint32_t saved = g_logCategoryMask.load();
        g_logCategoryMask = 0;
        RouteQtMessageToLog(QtWarningMsg, context, "a warning from Qt");
        RouteQtMessageToLog(QtCriticalMsg, context, "a critical one");
        RouteQtMessageToLog(QtInfoMsg, context, "an info one");
        RouteQtMessageToLog(QtDebugMsg, context, "hidden debug");
        g_logCategoryMask = static_cast<uint32_t>(LogCategory::Qt);
        RouteQtMessageToLog(QtDebugMsg, context, "shown debug");
        // A text with a format directive is written as it is.
        RouteQtMessageToLog(QtWarningMsg, context, "100% sure %s");
        g_logCategoryMask = saved;
        LogInitProgressText("Loading block index...");

        const QString log = LogText();
        QVERIFY(log.contains("GUI: a warning from Qt\n"));
        QVERIFY(log.contains("GUI: a critical one\n"));
        QVERIFY(log.contains("GUI: an info one\n"));
        QVERIFY(!log.contains("hidden debug"));
        QVERIFY(log.contains("GUI: shown debug\n"));
        QVERIFY(log.contains("GUI: 100% sure %s\n"));
        QVERIFY(log.contains("init message: Loading block index...\n"));
    }
};

YELT_QT_TEST_MAIN(EntryTests)
#include "entry_tests.moc"
