/*
 * Keeps the options in the settings store, with members caching those the running windows ask for.
 * Loading runs in a fixed order: optional reset, migration, clearing of the restart mark, defaults
 * for missing keys, and last the hand-over of the node's options to the argument store. Afterwards
 * edits arrive through setData, which either applies and announces a change at once or saves it
 * and sets the restart mark. A reset empties the store and remembers the data directory, which
 * tells the destructor to empty it once more.
 */
#include <qt/optionsmodel.h>

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/intro.h>

#include <net/netbase.h>
#include <net/upnp.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/version.h>

#include <QNetworkProxy>
#include <QSettings>
#include <QStringList>

namespace {

const QString DEFAULT_PROXY_HOST = QStringLiteral("127.0.0.1");
constexpr int DEFAULT_PROXY_PORT = 9050;
// "nDatabaseCache" default, in megabytes.
constexpr qint64 DEFAULT_DB_CACHE_MB = 450;

// A proxy key's text "host:port", parsed.
struct ProxyAddressSetting {
    // False when the key is missing or its text is malformed. Host and port then hold the
    // defaults, so data() has something to show, and storeProxyPart knows that it must write the
    // address out.
    bool present = false;
    QString host = DEFAULT_PROXY_HOST;
    QString port = QString::number(DEFAULT_PROXY_PORT);
};

QString DefaultProxyAddress() { return QStringLiteral("%1:%2").arg(DEFAULT_PROXY_HOST).arg(DEFAULT_PROXY_PORT); }

// Splits at ":" dropping empty parts: exactly two parts are a host and a
// port. So "::1:9050" reads as host "1", and "[::1]:9050" (three parts) as
// the default; stored settings and the dialog's fields rely on this form.
ProxyAddressSetting ReadProxySetting(const QSettings& settings, const QString& key)
{
    ProxyAddressSetting setting;
    if (!settings.contains(key)) return setting;
    const QStringList parts = settings.value(key).toString().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        setting.present = true;
        setting.host = parts[0];
        setting.port = parts[1];
    }
    return setting;
}

void WriteProxySetting(QSettings& settings, const QString& key, const ProxyAddressSetting& setting)
{
    settings.setValue(key, setting.host + QLatin1Char(':') + setting.port);
}

// Copies every key of settings into an INI file at path, replacing it.
void BackupSettings(const boost::filesystem::path& path, const QSettings& settings)
{
    qWarning().noquote() << "Backing up GUI settings to" << GUIUtil::pathToText(path);
    QSettings backup(GUIUtil::pathToText(path), QSettings::IniFormat);
    // The file may hold an earlier backup, whose extra keys would otherwise survive among the new
    // ones.
    backup.clear();
    for (const QString& key : settings.allKeys()) backup.setValue(key, settings.value(key));
}

// Writes the default into the store, where it then looks like a chosen value. A default changed
// later therefore does not reach existing stores by itself; migrateSettings has to convert them.
void SetDefault(QSettings& settings, const QString& key, const QVariant& value)
{
    if (!settings.contains(key)) settings.setValue(key, value);
}

} // namespace

OptionsModel::OptionsModel(QObject* parent, bool resetSettings) : QAbstractListModel(parent)
{
    loadSettings(resetSettings);
}

OptionsModel::~OptionsModel()
{
    // Null means that no reset is pending. The test is for null rather than empty, so even an
    // empty directory text kept by a reset would count.
    if (!m_resetDataDir.isNull()) keepOnlyResetKeys(m_resetDataDir);
}

// Called after the argument store has refused the setting, so the value read here is the one that
// won.
void OptionsModel::recordOverriddenOption(const std::string& option)
{
    m_overriddenOptions +=
        QString::fromStdString(option) + QLatin1Char('=') + QString::fromStdString(g_argStore.GetStrArg(option, "")) +
        QLatin1Char(' ');
}

void OptionsModel::loadSettings(bool resetSettings)
{
    if (resetSettings) {
        // This also removes the version key and the cache size, so the migration below sees
        // version 0, finds nothing to convert and just writes the current version.
        resetToDefaults();
        // This run goes on with the defaults written below.
        m_resetDataDir = QString();
    }
    // Must run before the defaults and the hand-over below, or the node would still receive the
    // old cache size or a broken proxy address for this run.
    migrateSettings();
    // The mark is stored and so outlives the program; this start is the restart it asked for.
    markRestartNeeded(false);

    QSettings settings;
    SetDefault(settings, QStringLiteral("fHideTrayIcon"), false);
    m_hideTrayIcon = settings.value(QStringLiteral("fHideTrayIcon")).toBool();
    SetDefault(settings, QStringLiteral("fMinimizeToTray"), false);
    // Without a tray icon there is nothing to minimize to, so the member is false even if the
    // stored flag is true. The stored flag is not touched here.
    m_minimizeToTray = settings.value(QStringLiteral("fMinimizeToTray")).toBool() && !m_hideTrayIcon;
    SetDefault(settings, QStringLiteral("fMinimizeOnClose"), false);
    m_minimizeOnClose = settings.value(QStringLiteral("fMinimizeOnClose")).toBool();
    SetDefault(settings, QStringLiteral("nDisplayUnit"), int(CorvynUnits::UnitCoin));
    m_displayUnit = settings.value(QStringLiteral("nDisplayUnit")).toInt();
    SetDefault(settings, QStringLiteral("strThirdPartyTxUrls"), QString());
    m_thirdPartyTxUrls = settings.value(QStringLiteral("strThirdPartyTxUrls"), QString()).toString();
    SetDefault(settings, QStringLiteral("fCoinControlFeatures"), false);
    m_coinControlFeatures = settings.value(QStringLiteral("fCoinControlFeatures"), false).toBool();

    // The node's options, as soft values: what the command line or the
    // configuration file gave wins and is recorded for the dialog.
    auto softValue = [&](const QString& key, const QVariant& def, const std::string& option) {
        SetDefault(settings, key, def);
        // A stored 450 goes in as "-dbcache=450" if the option is unset. If 600 was given on the
        // command line, that stays in force and is recorded, while the store keeps 450.
        if (!g_argStore.SetArgIfUnset(option, settings.value(key).toString().toStdString()))
            recordOverriddenOption(option);
    };
    auto softFlag = [&](const QString& key, bool def, const std::string& option) {
        SetDefault(settings, key, def);
        if (!g_argStore.SetFlagIfUnset(option, settings.value(key).toBool())) recordOverriddenOption(option);
    };
    // The address is handed over only while its switch is on; a switched-off proxy keeps its saved
    // address without affecting the node.
    auto softProxy = [&](const QString& useKey, const QString& addressKey, const std::string& option) {
        SetDefault(settings, useKey, false);
        SetDefault(settings, addressKey, DefaultProxyAddress());
        if (settings.value(useKey).toBool()) {
            if (!g_argStore.SetArgIfUnset(option, settings.value(addressKey).toString().toStdString()))
                recordOverriddenOption(option);
        } else if (!g_argStore.GetStrArg(option, "").empty()) {
            // With the switch off the settings ask for no proxy, so one given by the command line
            // or the configuration file still differs from them and is listed for the dialog.
            recordOverriddenOption(option);
        }
    };

    softValue(QStringLiteral("nDatabaseCache"), DEFAULT_DB_CACHE_MB, "-dbcache");
    softValue(QStringLiteral("nThreadsScriptVerif"), 0, "-par");
    // Only fills in the missing key; unlike its neighbours, this value is not passed to the
    // argument store here.
    SetDefault(settings, QStringLiteral("strDataDir"), Intro::defaultDirectory());
    softFlag(QStringLiteral("bSpendZeroConfChange"), true, "-spendzeroconfchange");
    softFlag(QStringLiteral("fUseUPnP"), false, "-upnp");
    softFlag(QStringLiteral("fListen"), true, "-listen");
    softProxy(QStringLiteral("fUseProxy"), QStringLiteral("addrProxy"), "-proxy");
    softProxy(QStringLiteral("fUseSeparateProxyTor"), QStringLiteral("addrSeparateProxyTor"), "-onion");
    softValue(QStringLiteral("language"), QString(), "-lang");
}

void OptionsModel::migrateSettings()
{
    QSettings settings;
    // A store without the key counts as version 0, older than any release, so every conversion is
    // considered for it.
    const int version = settings.contains(QStringLiteral("nSettingsVersion"))
                            ? settings.value(QStringLiteral("nSettingsVersion")).toInt()
                            : 0;
    if (version < CLIENT_VERSION_NUMBER) {
        // The database cache default grew from 100 to 450 MB.
        if (version < 130000 && settings.contains(QStringLiteral("nDatabaseCache")) &&
            settings.value(QStringLiteral("nDatabaseCache")).toLongLong() == 100)
            settings.setValue(QStringLiteral("nDatabaseCache"), DEFAULT_DB_CACHE_MB);
        // Written even if nothing was converted, so the block runs once per upgrade. That protects
        // a later choice: 100 saved under version 120000 becomes 450, but 100 saved under 130000
        // or later stays. A store last used by a newer program keeps its higher number.
        settings.setValue(QStringLiteral("nSettingsVersion"), CLIENT_VERSION_NUMBER);
    }
    // An address saved with its port placeholder unfilled.
    for (const QString& key : {QStringLiteral("addrProxy"), QStringLiteral("addrSeparateProxyTor")}) {
        if (settings.contains(key) && settings.value(key).toString().endsWith(QLatin1String("%2")))
            settings.setValue(key, DefaultProxyAddress());
    }
}

void OptionsModel::resetToDefaults()
{
    QSettings settings;
    // The backup and the read of the data directory must both come before keepOnlyResetKeys, which
    // clears the store.
    BackupSettings(DataDirectory(true) / "guisettings.ini.bak", settings);
    const QString dataDir = settings.value(QStringLiteral("strDataDir"), Intro::defaultDirectory()).toString();
    keepOnlyResetKeys(dataDir);
    // The chooser runs before a network is chosen, under another settings
    // name on the test networks.
    Intro::askAtNextStart();
    // From here on the destructor will cut the store back again.
    m_resetDataDir = dataDir;
    // The autostart entry belongs to the desktop, not to the settings store, so clearing the store
    // does not remove it.
    if (GUIUtil::startOnLoginEnabled()) GUIUtil::setStartOnLogin(false);
}

// clear() removes the data directory too, which is why the caller has to read it beforehand and
// pass it in. Settings objects of one program share their contents, so other open ones see the
// result at once.
void OptionsModel::keepOnlyResetKeys(const QString& dataDir)
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("strDataDir"), dataDir);
    settings.setValue(QStringLiteral("fReset"), true);
}

int OptionsModel::rowCount(const QModelIndex& parent) const
{
    // A list: the rows hang off the root only.
    return parent.isValid() ? 0 : OptionRowCount;
}

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    // The dialog's mapper reads through the edit role; a view asking for display text gets
    // nothing.
    if (role != Qt::EditRole) return QVariant();
    QSettings settings;
    // Rows without a member are read from the store, so they show the saved value and not the one
    // in force: with -dbcache=600 given and 450 saved, the row says 450.
    switch (index.row()) {
    // Asks the desktop each time instead of keeping a copy, so a change made outside the program
    // shows up.
    case RowStartOnLogin: return GUIUtil::startOnLoginEnabled();
    case RowHideTrayIcon: return m_hideTrayIcon;
    case RowMinimizeToTray: return m_minimizeToTray;
    case RowUseUPnP: return settings.value(QStringLiteral("fUseUPnP"));
    case RowMinimizeOnClose: return m_minimizeOnClose;
    case RowUseProxy: return settings.value(QStringLiteral("fUseProxy"), false);
    case RowProxyHost: return ReadProxySetting(settings, QStringLiteral("addrProxy")).host;
    case RowProxyPort: return ReadProxySetting(settings, QStringLiteral("addrProxy")).port;
    case RowUseTorProxy: return settings.value(QStringLiteral("fUseSeparateProxyTor"), false);
    case RowTorProxyHost: return ReadProxySetting(settings, QStringLiteral("addrSeparateProxyTor")).host;
    case RowTorProxyPort: return ReadProxySetting(settings, QStringLiteral("addrSeparateProxyTor")).port;
    case RowDisplayUnit: return m_displayUnit;
    case RowThirdPartyTxUrls: return m_thirdPartyTxUrls;
    case RowLanguage: return settings.value(QStringLiteral("language"));
    case RowCoinControlFeatures: return m_coinControlFeatures;
    case RowScriptVerifThreads: return settings.value(QStringLiteral("nThreadsScriptVerif"));
    case RowDatabaseCache: return settings.value(QStringLiteral("nDatabaseCache"));
    case RowSpendZeroConfChange: return settings.value(QStringLiteral("bSpendZeroConfChange"));
    case RowListen: return settings.value(QStringLiteral("fListen"));
    // Also covers an invalid index, whose row is -1.
    default: return QVariant();
    }
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    bool successful = true;
    if (role == Qt::EditRole) {
        QSettings settings;
        // Options read only at start-up: a change needs a restart.
        auto storeForRestart = [&](const QString& key, const QVariant& stored) {
            // OK in the dialog submits all rows, so without this comparison every OK would ask for
            // a restart.
            if (settings.value(key) != value) {
                settings.setValue(key, stored);
                markRestartNeeded(true);
            }
        };
        auto storeProxyPart = [&](const QString& key, bool host) {
            ProxyAddressSetting setting = ReadProxySetting(settings, key);
            QString& part = host ? setting.host : setting.port;
            // A missing or malformed address is written out even if the new part equals the
            // default; otherwise the bad text would stay in the store.
            if (!setting.present || part != value.toString()) {
                part = value.toString();
                WriteProxySetting(settings, key, setting);
                markRestartNeeded(true);
            }
        };
        switch (index.row()) {
        case RowStartOnLogin:
            try {
                successful = GUIUtil::setStartOnLogin(value.toBool());
            } catch (const std::exception&) {
                // The old entry could not be removed.
                successful = false;
            }
            break;
        case RowHideTrayIcon:
            // The member and the store are updated before the signal, so a receiver that asks the
            // model sees the new state.
            m_hideTrayIcon = value.toBool();
            settings.setValue(QStringLiteral("fHideTrayIcon"), m_hideTrayIcon);
            Q_EMIT hideTrayIconChanged(m_hideTrayIcon);
            break;
        case RowMinimizeToTray:
            m_minimizeToTray = value.toBool();
            settings.setValue(QStringLiteral("fMinimizeToTray"), m_minimizeToTray);
            break;
        case RowUseUPnP:
            settings.setValue(QStringLiteral("fUseUPnP"), value.toBool());
            // Takes effect at once, so no restart mark is set, and it is called on each submit
            // even if the value is unchanged.
            SetUPnPPortMapping(value.toBool());
            break;
        case RowMinimizeOnClose:
            m_minimizeOnClose = value.toBool();
            settings.setValue(QStringLiteral("fMinimizeOnClose"), m_minimizeOnClose);
            break;
        case RowUseProxy: storeForRestart(QStringLiteral("fUseProxy"), value.toBool()); break;
        case RowProxyHost: storeProxyPart(QStringLiteral("addrProxy"), true); break;
        case RowProxyPort: storeProxyPart(QStringLiteral("addrProxy"), false); break;
        case RowUseTorProxy: storeForRestart(QStringLiteral("fUseSeparateProxyTor"), value.toBool()); break;
        case RowTorProxyHost: storeProxyPart(QStringLiteral("addrSeparateProxyTor"), true); break;
        case RowTorProxyPort: storeProxyPart(QStringLiteral("addrSeparateProxyTor"), false); break;
        case RowDisplayUnit: changeDisplayUnit(value); break;
        case RowThirdPartyTxUrls:
            // Compared with the member, which loadSettings filled from the same key, so submitting
            // the same text again sets no mark.
            if (m_thirdPartyTxUrls != value.toString()) {
                m_thirdPartyTxUrls = value.toString();
                settings.setValue(QStringLiteral("strThirdPartyTxUrls"), m_thirdPartyTxUrls);
                markRestartNeeded(true);
            }
            break;
        case RowLanguage: storeForRestart(QStringLiteral("language"), value); break;
        case RowCoinControlFeatures:
            m_coinControlFeatures = value.toBool();
            settings.setValue(QStringLiteral("fCoinControlFeatures"), m_coinControlFeatures);
            Q_EMIT coinControlFeaturesChanged(m_coinControlFeatures);
            break;
        case RowScriptVerifThreads: storeForRestart(QStringLiteral("nThreadsScriptVerif"), value); break;
        case RowDatabaseCache: storeForRestart(QStringLiteral("nDatabaseCache"), value); break;
        case RowSpendZeroConfChange: storeForRestart(QStringLiteral("bSpendZeroConfChange"), value); break;
        case RowListen: storeForRestart(QStringLiteral("fListen"), value); break;
        default: break;
        }
    }
    // Names just this row: a wider range would make the mapper reload other fields and lose edits
    // not yet submitted. It is sent after a failure too, so a start-on-login box that could not be
    // applied goes back to the real state.
    Q_EMIT dataChanged(index, index);
    return successful;
}

void OptionsModel::changeDisplayUnit(const QVariant& value)
{
    // Converting a null value would give 0 and silently select whichever unit has that number.
    if (value.isNull()) return;
    QSettings settings;
    m_displayUnit = value.toInt();
    settings.setValue(QStringLiteral("nDisplayUnit"), m_displayUnit);
    Q_EMIT displayUnitChanged(m_displayUnit);
}

// Asks the node rather than the settings store, so a proxy given on the command line counts, and
// one saved but waiting for a restart does not.
bool OptionsModel::fillNetworkProxy(QNetworkProxy& proxy) const
{
    CProxySetting setting;
    if (GetNetworkProxy(NET_IP4, setting)) {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(setting.proxyEndpoint.ToStringAddr()));
        proxy.setPort(setting.proxyEndpoint.GetPort());
        return true;
    }
    // Set explicitly because a default-constructed QNetworkProxy falls back to the
    // application-wide proxy, while NoProxy forces a direct connection.
    proxy.setType(QNetworkProxy::NoProxy);
    return false;
}

// Kept in the store and not in a member; the next loadSettings clears it.
void OptionsModel::markRestartNeeded(bool needed)
{
    QSettings settings;
    settings.setValue(QStringLiteral("fRestartRequired"), needed);
}

bool OptionsModel::restartNeeded() const
{
    QSettings settings;
    // The fallback matters after a reset, which removes this key along with the others: no restart
    // is then reported as pending.
    return settings.value(QStringLiteral("fRestartRequired"), false).toBool();
}
