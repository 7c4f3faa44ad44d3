// The options model: defaults on first start, the settings migration, soft
// options and the overridden-options text, the proxy key form, the rows'
// data and setData rules with the restart mark, and the reset with its
// backup.
#include "common/qt_test.h"

#include <qt/guiutil.h>
#include <qt/intro.h>
#include <qt/optionsmodel.h>

#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <net/upnp.h>
#include <util/args.h>
#include <util/datadir.h>

#include <vector>

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Rebuilds the global argument store as if the program had been started with the given options.
// The list is taken by value because the program name goes in front, where argv[0] is expected,
// and the test data directory goes at the end.
void SetOptions(std::vector<std::string> options)
{
    options.insert(options.begin(), "yeltcoin-qt");
    options.push_back("-datadir=" + (yelt_qttest::TempRoot() + "/datadir").toStdString());
    // The pointers refer into the strings of options, so they are collected only after the last
    // insertion. A later push_back could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& option : options) argv.push_back(option.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // Must follow the parse, so that the next lookup of the data directory uses the -datadir just
    // given.
    ClearDataDirectoryCache();
}

// The fallback text tells an option that was never set from one set to an empty string.
// firstStartWritesDefaults needs both: -proxy is unset while -lang is set but empty.
std::string Option(const char* name) { return g_argStore.GetStrArg(name, "<unset>"); }

QModelIndex Row(const OptionsModel& model, int row) { return model.index(row, 0); }

// A gateway that is never found: the port-mapping thread ends at once and
// never touches the network.
class NoGateway : public CUPnPGateway
{
public:
    // Zero is the "nothing found" answer, which ends the mapping attempt before the other methods
    // matter.
    int FindGateway(int, std::string&) override { return 0; }
    int GetExternalIPAddress(std::string&) override { return 1; }
    int AddPortMapping(const std::string&, const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&) override
    {
        return 1;
    }
    int DeletePortMapping(const std::string&, const std::string&) override { return 0; }
    std::string ErrorText(int) override { return "none"; }
};

} // namespace

// The slots share process-wide state: the default QSettings store, g_argStore, the chain
// parameters and the gateway factory. Qt Test runs initTestCase once, then init before each test
// and each data row, and cleanupTestCase at the end. A model takes in settings and options while
// it is constructed, so a test that checks startup must write both before it creates its
// OptionsModel.
class OptionsModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // These two names select the store that a plain QSettings() opens, so they must be set
        // before the first use. init() clears that store, and a name of its own keeps the tests
        // away from the settings of other applications.
        QCoreApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
        QCoreApplication::setApplicationName(QStringLiteral("Yeltcoin-Qt-tests"));
        SelectChainParams("regtest");
        // Installed before any test runs, because immediateRows switches the UPnP row on and must
        // meet NoGateway instead of a real router.
        SetUPnPGatewayFactory([] { return std::unique_ptr<CUPnPGateway>(new NoGateway); });
    }

    void cleanupTestCase()
    {
        // Mapping is switched off while the fake factory is still installed; only then is the
        // factory removed.
        SetUPnPPortMapping(false);
        SetUPnPGatewayFactory(nullptr);
    }

    void init()
    {
        QSettings().clear();
        // The tests rely on this to drop the options of the previous test, including those a model
        // set softly. A soft option does not replace a value already present, so without it the
        // migration rows, which expect 450, 450, 100, 101 and 100 in turn, would keep the first
        // value.
        SetOptions({});
    }

    void firstStartWritesDefaults()
    {
        OptionsModel model;
        QSettings settings;
        const QList<QPair<QString, QVariant>> expected = {
            {"fHideTrayIcon", false},
            {"fMinimizeToTray", false},
            {"fMinimizeOnClose", false},
            {"nDisplayUnit", 0},
            {"strThirdPartyTxUrls", QString()},
            {"fCoinControlFeatures", false},
            {"nDatabaseCache", 450},
            {"nThreadsScriptVerif", 0},
            {"strDataDir", Intro::defaultDirectory()},
            {"bSpendZeroConfChange", true},
            {"fUseUPnP", false},
            {"fListen", true},
            {"fUseProxy", false},
            {"addrProxy", QStringLiteral("127.0.0.1:9050")},
            {"fUseSeparateProxyTor", false},
            {"addrSeparateProxyTor", QStringLiteral("127.0.0.1:9050")},
            {"language", QString()},
            {"fRestartRequired", false},
            {"nSettingsVersion", 160800},
        };
        for (const auto& entry : expected) {
            QVERIFY2(settings.contains(entry.first), qPrintable(entry.first));
            // Both sides are compared as text, so it does not matter whether the store returns a
            // bool, a number or a string: false matches "false" and 450 matches "450".
            QCOMPARE(settings.value(entry.first).toString(), entry.second.toString());
        }
        // The loop proves that each expected key exists; the equal count proves that there are no
        // others. A new setting with a default must therefore be added to the list above.
        QCOMPARE(settings.allKeys().size(), expected.size());

        // The node got the settings as soft options.
        QCOMPARE(Option("-dbcache"), std::string("450"));
        QCOMPARE(Option("-par"), std::string("0"));
        QCOMPARE(Option("-spendzeroconfchange"), std::string("1"));
        QCOMPARE(Option("-upnp"), std::string("0"));
        QCOMPARE(Option("-listen"), std::string("1"));
        // addrProxy has a default address, but fUseProxy is false, so no proxy reaches the node.
        // The same holds for -onion.
        QCOMPARE(Option("-proxy"), std::string("<unset>"));
        QCOMPARE(Option("-onion"), std::string("<unset>"));
        QCOMPARE(Option("-lang"), std::string(""));
        // Values the model set itself do not count as overridden; only options that were there
        // before it do.
        QVERIFY(model.overriddenOptions().isEmpty());
        QVERIFY(!model.restartNeeded());
    }

    // The rows pin down the cache rule: exactly 100, stored by version 120000 or without a
    // version, becomes 450. With 140000 the same 100 stays, and 101 stays even with 120000, since
    // it is not the value being replaced.
    void migration_data()
    {
        // The version is a QVariant so that an invalid one can stand for a missing key.
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<qint64>("cache");
        QTest::addColumn<qint64>("after");
        QTest::newRow("120000 with 100") << QVariant(120000) << qint64(100) << qint64(450);
        QTest::newRow("no version with 100") << QVariant() << qint64(100) << qint64(450);
        QTest::newRow("140000 with 100") << QVariant(140000) << qint64(100) << qint64(100);
        QTest::newRow("120000 with 101") << QVariant(120000) << qint64(101) << qint64(101);
        QTest::newRow("current with 100") << QVariant(160800) << qint64(100) << qint64(100);
    }

    void migration()
    {
        QFETCH(QVariant, version);
        QFETCH(qint64, cache);
        QSettings settings;
        if (version.isValid()) settings.setValue("nSettingsVersion", version);
        settings.setValue("nDatabaseCache", cache);
        OptionsModel model;
        QTEST(settings.value("nDatabaseCache").toLongLong(), "after");
        const int stored = version.isValid() ? version.toInt() : 0;
        // A missing version counts as 0, so 0, 120000 and 140000 are all raised to 160800, while a
        // current one stays as it is.
        QCOMPARE(settings.value("nSettingsVersion").toInt(), std::max(stored, 160800));
        // The node must get the cache size as it is after the migration, so the migration has to
        // come before the soft option is set.
        QCOMPARE(Option("-dbcache"), std::to_string(settings.value("nDatabaseCache").toLongLong()));
    }

    void unfilledPortPlaceholder()
    {
        QSettings settings;
        settings.setValue("nSettingsVersion", 160800);
        settings.setValue("addrProxy", "127.0.0.1:%2");
        settings.setValue("addrSeparateProxyTor", "10.1.1.1:%2");
        OptionsModel model;
        QCOMPARE(settings.value("addrProxy").toString(), QStringLiteral("127.0.0.1:9050"));
        QCOMPARE(settings.value("addrSeparateProxyTor").toString(), QStringLiteral("127.0.0.1:9050"));
        // A placeholder elsewhere is left alone.
        settings.setValue("addrProxy", "%2:9050");
        OptionsModel again;
        QCOMPARE(settings.value("addrProxy").toString(), QStringLiteral("%2:9050"));
    }

    void commandLineWins()
    {
        SetOptions({"-dbcache=1000"});
        OptionsModel model;
        QCOMPARE(Option("-dbcache"), std::string("1000"));
        // The stored default of 450 loses to the command line. The trailing space belongs to the
        // text, as each entry is written as name, value and a space.
        QCOMPARE(model.overriddenOptions(), QStringLiteral("-dbcache=1000 "));
    }

    void proxyGivenWhileOff()
    {
        SetOptions({"-proxy=10.0.0.1:9050"});
        OptionsModel model;
        // The option is reported even though fUseProxy is false and the settings have no proxy of
        // their own to offer.
        QCOMPARE(model.overriddenOptions(), QStringLiteral("-proxy=10.0.0.1:9050 "));
        QCOMPARE(Option("-proxy"), std::string("10.0.0.1:9050"));
    }

    void proxiesOn()
    {
        QSettings settings;
        settings.setValue("fUseProxy", true);
        settings.setValue("addrProxy", "10.0.0.2:1080");
        settings.setValue("fUseSeparateProxyTor", true);
        settings.setValue("addrSeparateProxyTor", "10.0.0.3:9150");
        OptionsModel model;
        QCOMPARE(Option("-proxy"), std::string("10.0.0.2:1080"));
        QCOMPARE(Option("-onion"), std::string("10.0.0.3:9150"));
        QVERIFY(model.overriddenOptions().isEmpty());
    }

    void overriddenOrder()
    {
        QSettings().setValue("fUseProxy", true);
        // The options are given in exactly the reverse of the expected order, which shows that the
        // text follows the model's own fixed order and not that of the command line.
        SetOptions({"-lang=de", "-onion=10.0.0.9:9050", "-proxy=10.0.0.8:9050", "-listen=0", "-upnp=1",
                    "-spendzeroconfchange=0", "-par=2", "-dbcache=100"});
        OptionsModel model;
        QCOMPARE(model.overriddenOptions(), QStringLiteral("-dbcache=100 -par=2 -spendzeroconfchange=0 -upnp=1 "
                                                           "-listen=0 -proxy=10.0.0.8:9050 -onion=10.0.0.9:9050 "
                                                           "-lang=de "));
    }

    void hiddenTrayMeansNoMinimizeToTray()
    {
        QSettings settings;
        settings.setValue("fMinimizeToTray", true);
        settings.setValue("fHideTrayIcon", true);
        OptionsModel model;
        QVERIFY(model.hideTrayIcon());
        QVERIFY(!model.minimizeToTray());
        // Only the hidden icon is changed here. The second model then minimizes to the tray again,
        // so the first one ignored the stored fMinimizeToTray without overwriting it.
        settings.setValue("fHideTrayIcon", false);
        OptionsModel shown;
        QVERIFY(shown.minimizeToTray());
    }

    void cachedValues()
    {
        QSettings settings;
        settings.setValue("fMinimizeOnClose", true);
        settings.setValue("nDisplayUnit", 7); // not checked: formats then give empty text
        settings.setValue("strThirdPartyTxUrls", "https://a.example/tx/%s|https://b.example/%s");
        settings.setValue("fCoinControlFeatures", true);
        OptionsModel model;
        QVERIFY(model.minimizeOnClose());
        QCOMPARE(model.displayUnit(), 7);
        QCOMPARE(model.thirdPartyTxUrls(), QStringLiteral("https://a.example/tx/%s|https://b.example/%s"));
        QVERIFY(model.coinControlFeatures());
    }

    // The proxy key splits at ":" dropping empty parts, so an IPv6 address
    // without brackets reads as its last group; with brackets (three parts)
    // it reads as the default, not present. Stored settings rely on the form.
    void proxyKeyForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("IPv4") << "10.0.0.1:1080" << "10.0.0.1" << "1080";
        QTest::newRow("bare IPv6") << "::1:9050" << "1" << "9050";
        QTest::newRow("bracketed IPv6") << "[::1]:9050" << "127.0.0.1" << "9050";
        QTest::newRow("no port") << "10.0.0.1" << "127.0.0.1" << "9050";
        QTest::newRow("empty") << "" << "127.0.0.1" << "9050";
    }

    void proxyKeyForm()
    {
        QFETCH(QString, stored);
        OptionsModel model;
        // Written after the model exists, so the test also shows that data() reads the proxy key
        // on each call and does not keep a copy from construction.
        QSettings().setValue("addrProxy", stored);
        QTEST(model.data(Row(model, OptionsModel::RowProxyHost), Qt::EditRole).toString(), "host");
        QTEST(model.data(Row(model, OptionsModel::RowProxyPort), Qt::EditRole).toString(), "port");
    }

    void proxyPartsWritten()
    {
        OptionsModel model;
        QSettings settings;
        settings.setValue("addrProxy", "[::1]:9050"); // not present
        // Same host text as the default, but the key is not present: written.
        QVERIFY(model.setData(Row(model, OptionsModel::RowProxyHost), QStringLiteral("127.0.0.1")));
        QCOMPARE(settings.value("addrProxy").toString(), QStringLiteral("127.0.0.1:9050"));
        QVERIFY(model.restartNeeded());
        // The mark is cleared so that the next check can tell whether an unchanged port sets it
        // again.
        model.markRestartNeeded(false);
        // Present and unchanged: nothing happens.
        QVERIFY(model.setData(Row(model, OptionsModel::RowProxyPort), QStringLiteral("9050")));
        QVERIFY(!model.restartNeeded());
        QVERIFY(model.setData(Row(model, OptionsModel::RowProxyPort), QStringLiteral("1080")));
        QCOMPARE(settings.value("addrProxy").toString(), QStringLiteral("127.0.0.1:1080"));
        QVERIFY(model.restartNeeded());
        QVERIFY(model.setData(Row(model, OptionsModel::RowTorProxyHost), QStringLiteral("10.9.9.9")));
        QCOMPARE(settings.value("addrSeparateProxyTor").toString(), QStringLiteral("10.9.9.9:9050"));
    }

    void dataRoles()
    {
        OptionsModel model;
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 19);
        // The rows answer the edit role only; for display they give an invalid value.
        for (int row = 0; row < 19; ++row) QVERIFY(!model.data(Row(model, row), Qt::DisplayRole).isValid());
        // Row 19 is one past the end, as the rows run from 0 to 18.
        QVERIFY(!model.data(model.index(19, 0), Qt::EditRole).isValid());
        QCOMPARE(model.data(Row(model, OptionsModel::RowDatabaseCache), Qt::EditRole).toInt(), 450);
        QCOMPARE(model.data(Row(model, OptionsModel::RowListen), Qt::EditRole).toBool(), true);
        QCOMPARE(model.data(Row(model, OptionsModel::RowUseProxy), Qt::EditRole).toBool(), false);
        QCOMPARE(model.data(Row(model, OptionsModel::RowStartOnLogin), Qt::EditRole).toBool(), false);
        // A read row without a key gives an invalid value.
        QSettings().remove("nThreadsScriptVerif");
        QVERIFY(!model.data(Row(model, OptionsModel::RowScriptVerifThreads), Qt::EditRole).isValid());
    }

    // A true result from setData does not mean that something was stored. An equal value or
    // another role also returns true and emits dataChanged, but leaves the settings and the
    // restart mark alone.
    void unchangedValueStoresNothing()
    {
        OptionsModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // 0 is the default written at construction, so this is the unchanged case.
        QVERIFY(model.setData(Row(model, OptionsModel::RowScriptVerifThreads), 0));
        QVERIFY(!model.restartNeeded());
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.setData(Row(model, OptionsModel::RowScriptVerifThreads), 3));
        QVERIFY(model.restartNeeded());
        QCOMPARE(QSettings().value("nThreadsScriptVerif").toInt(), 3);
        QCOMPARE(changed.count(), 2);
        // Other roles store nothing but still announce the index.
        model.markRestartNeeded(false);
        QVERIFY(model.setData(Row(model, OptionsModel::RowScriptVerifThreads), 5, Qt::DisplayRole));
        QCOMPARE(QSettings().value("nThreadsScriptVerif").toInt(), 3);
        QCOMPARE(changed.count(), 3);
        QVERIFY(!model.restartNeeded());
    }

    // Each value must differ from the default, such as 1000 against 450 for the cache, because
    // setting an equal value leaves no mark.
    void restartRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The cast is needed because the column is declared as int and Qt Test checks the type of
        // the data added to it.
        QTest::newRow("proxy") << int(OptionsModel::RowUseProxy) << "fUseProxy" << QVariant(true);
        QTest::newRow("tor proxy") << int(OptionsModel::RowUseTorProxy) << "fUseSeparateProxyTor" << QVariant(true);
        QTest::newRow("urls") << int(OptionsModel::RowThirdPartyTxUrls) << "strThirdPartyTxUrls"
                              << QVariant(QStringLiteral("https://x.example/%s"));
        QTest::newRow("language") << int(OptionsModel::RowLanguage) << "language" << QVariant(QStringLiteral("de"));
        QTest::newRow("cache") << int(OptionsModel::RowDatabaseCache) << "nDatabaseCache" << QVariant(1000);
        QTest::newRow("spend change") << int(OptionsModel::RowSpendZeroConfChange) << "bSpendZeroConfChange"
                                      << QVariant(false);
        QTest::newRow("listen") << int(OptionsModel::RowListen) << "fListen" << QVariant(false);
    }

    void restartRows()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        OptionsModel model;
        QVERIFY(model.setData(Row(model, row), value));
        QVERIFY(model.restartNeeded());
        QCOMPARE(QSettings().value(key).toString(), value.toString());
        // The next start begins without the mark.
        OptionsModel next;
        QVERIFY(!next.restartNeeded());
    }

    // These rows take effect at once: the getters and signals follow directly and the restart mark
    // must stay clear throughout.
    void immediateRows()
    {
        OptionsModel model;
        QSignalSpy tray(&model, &OptionsModel::hideTrayIconChanged);
        QSignalSpy coinControl(&model, &OptionsModel::coinControlFeaturesChanged);
        QSignalSpy unit(&model, &OptionsModel::displayUnitChanged);
        QVERIFY(model.setData(Row(model, OptionsModel::RowHideTrayIcon), true));
        QVERIFY(model.hideTrayIcon());
        QCOMPARE(tray.count(), 1);
        QCOMPARE(tray[0][0].toBool(), true);
        QVERIFY(model.setData(Row(model, OptionsModel::RowMinimizeToTray), true));
        // This reads true although the tray icon was hidden just above. The rule that a hidden
        // icon turns this off is applied when a model loads its settings, not here.
        QVERIFY(model.minimizeToTray());
        QVERIFY(model.setData(Row(model, OptionsModel::RowMinimizeOnClose), true));
        QVERIFY(model.minimizeOnClose());
        QVERIFY(model.setData(Row(model, OptionsModel::RowCoinControlFeatures), true));
        QCOMPARE(coinControl.count(), 1);
        QVERIFY(model.setData(Row(model, OptionsModel::RowDisplayUnit), 2));
        QCOMPARE(model.displayUnit(), 2);
        QCOMPARE(unit.count(), 1);
        QCOMPARE(unit[0][0].toInt(), 2);
        model.changeDisplayUnit(QVariant());
        // An invalid QVariant is ignored: no second signal is sent and the unit stays 2.
        QCOMPARE(unit.count(), 1);
        QSettings settings;
        QCOMPARE(settings.value("fHideTrayIcon").toBool(), true);
        QCOMPARE(settings.value("fMinimizeOnClose").toBool(), true);
        QCOMPARE(settings.value("nDisplayUnit").toInt(), 2);
        QVERIFY(!model.restartNeeded());

        QVERIFY(model.setData(Row(model, OptionsModel::RowUseUPnP), true));
        QCOMPARE(settings.value("fUseUPnP").toBool(), true);
        QVERIFY(model.setData(Row(model, OptionsModel::RowUseUPnP), false));
        QCOMPARE(settings.value("fUseUPnP").toBool(), false);
        QVERIFY(!model.restartNeeded());
    }

    void startOnLoginRow()
    {
        OptionsModel model;
        QVERIFY(model.setData(Row(model, OptionsModel::RowStartOnLogin), true));
        QVERIFY(model.data(Row(model, OptionsModel::RowStartOnLogin), Qt::EditRole).toBool());
        QVERIFY(GUIUtil::startOnLoginEnabled());
        // init() resets only settings and options, so the login entry has to be switched off by
        // the test itself.
        QVERIFY(model.setData(Row(model, OptionsModel::RowStartOnLogin), false));
        QVERIFY(!GUIUtil::startOnLoginEnabled());
    }

    void reset()
    {
        QSettings settings;
        settings.setValue("strDataDir", yelt_qttest::TempRoot() + "/datadir");
        settings.setValue("fUseProxy", true);
        // A key the model does not know, inside a group, shows that the backup and the wipe cover
        // the whole store.
        settings.setValue("extra/nested", 5);
        OptionsModel model;
        QVERIFY(GUIUtil::setStartOnLogin(true));
        const QString backup = GUIUtil::pathToText(DataDirectory(true) / "guisettings.ini.bak");
        // Must be registered before the reset. Qt Test fails the test if the message does not
        // appear, so this also checks that the backup is announced with the right path.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Backing up GUI settings to " + backup));
        model.resetToDefaults();

        // Only the data directory survives, next to the fReset flag. The defaults are not written
        // back by this call; resetFlagAtStart shows them being written during construction.
        QCOMPARE(settings.allKeys(), (QStringList{"fReset", "strDataDir"}));
        QCOMPARE(settings.value("fReset").toBool(), true);
        QCOMPARE(settings.value("strDataDir").toString(), yelt_qttest::TempRoot() + "/datadir");
        QVERIFY(!GUIUtil::startOnLoginEnabled());

        QSettings saved(backup, QSettings::IniFormat);
        QCOMPARE(saved.value("fUseProxy").toBool(), true);
        QCOMPARE(saved.value("extra/nested").toInt(), 5);
        QCOMPARE(saved.value("nSettingsVersion").toInt(), 160800);
        // The backup also holds the defaults this model wrote when it was constructed, so it was
        // taken before the store was cleared.
        QCOMPARE(saved.value("addrProxy").toString(), QStringLiteral("127.0.0.1:9050"));
    }

    void resetFlagAtStart()
    {
        QSettings settings;
        settings.setValue("fMinimizeOnClose", true);
        const QString backup = GUIUtil::pathToText(DataDirectory(true) / "guisettings.ini.bak");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Backing up GUI settings to " + backup));
        // With the flag set, the reset comes before the settings are loaded. The stored true is
        // therefore gone when the getter is filled, and the defaults and the version are written
        // to the emptied store, with fReset left in place.
        OptionsModel model(nullptr, true);
        QVERIFY(!model.minimizeOnClose());
        QCOMPARE(settings.value("fMinimizeOnClose").toBool(), false);
        QCOMPARE(settings.value("fReset").toBool(), true);
        QCOMPARE(settings.value("nSettingsVersion").toInt(), 160800);
    }

    void networkProxy()
    {
        OptionsModel model;
        // Starts as an HTTP proxy so that the change to NoProxy is visible: the call resets the
        // type even when it returns false.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy);
        QVERIFY(!model.fillNetworkProxy(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        // This registers the proxy for the whole process, and init() does not undo it. The first
        // half of the test needs no proxy to be set, so a test that registers one must not run
        // before it. The 9150 in the text takes precedence over the default port 9050.
        QVERIFY(SetNetworkProxy(NET_IP4, CProxySetting(ParseNumericEndpoint("127.0.0.1:9150", 9050))));
        QVERIFY(model.fillNetworkProxy(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxy.port(), quint16(9150));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a source file and not in
// a header.
YELT_QT_TEST_MAIN(OptionsModelTests)
#include "optionsmodel_tests.moc"
