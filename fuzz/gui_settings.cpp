// The desktop program's stored settings: the settings file (an INI file
// under the user's configuration folder, which users and other programs may
// edit) as the options model loads it at start-up, with the proxy addresses'
// "host:port" texts among its values. Input: the file's bytes.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/optionsmodel.h>

#include <util/args.h>
#include <util/version.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QVariant>

using namespace yelt_fuzz;

namespace {

// Only the fuzz data directory in the option store, as FuzzDataDirectory
// left it: loading the settings adds soft options that no later run or
// harness may see.
void ResetOptionStore()
{
    const std::string datadir = "-datadir=" + FuzzDataDirectory();
    const char* argv[] = {"yelt-fuzz", datadir.c_str()};
    g_argStore.ParseCommandLine(2, argv);
}

// Where the settings files go: a memory-backed folder when the system has
// one (every load writes the file several times, each write synced to
// disk), else the fuzz data directory; removed at exit.
struct SettingsFolder {
    boost::filesystem::path path;
    SettingsFolder()
    {
        boost::system::error_code error;
        const boost::filesystem::path memory("/dev/shm");
        const boost::filesystem::path base =
            boost::filesystem::is_directory(memory, error) ? memory : boost::filesystem::path(FuzzDataDirectory());
        path = base / boost::filesystem::unique_path("yelt-fuzz-settings-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(path);
    }
    ~SettingsFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
};

} // namespace

int FuzzGuiSettings(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    static std::atomic<unsigned> runs{0};
    static const SettingsFolder settingsFolder;
    const boost::filesystem::path& folder = settingsFolder.path;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
    // A file of its own each run: the settings library caches what it read.
    const QString appName = QStringLiteral("Yeltcoin-Qt-fuzz-%1").arg(++runs);
    const QString organisationBefore = QCoreApplication::organizationName();
    const QString applicationBefore = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
    QCoreApplication::setApplicationName(appName);
    const boost::filesystem::path file = folder / "Yeltcoin" / (appName.toStdString() + ".conf");
    boost::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ResetOptionStore();
    {
        OptionsModel model(nullptr, false);
        for (int row = 0; row < OptionsModel::OptionRowCount; ++row) {
            const QModelIndex index = model.index(row);
            (void)model.data(index, Qt::EditRole);
            FUZZ_CHECK(!model.data(index, Qt::DisplayRole).isValid());
        }
        // A proxy address reads as its two parts, or as the default.
        for (const int row : {OptionsModel::RowProxyHost, OptionsModel::RowProxyPort, OptionsModel::RowTorProxyHost,
                              OptionsModel::RowTorProxyPort}) {
            const QString part = model.data(model.index(row), Qt::EditRole).toString();
            FUZZ_CHECK(!part.isEmpty() && !part.contains(QLatin1Char(':')));
        }
        FUZZ_CHECK(!(model.minimizeToTray() && model.hideTrayIcon()));

        QSettings settings;
        FUZZ_CHECK(settings.value(QStringLiteral("nSettingsVersion")).toInt() >= CLIENT_VERSION_NUMBER);
        for (const char* key : {"fHideTrayIcon", "fMinimizeToTray", "fMinimizeOnClose", "nDisplayUnit",
                                "strThirdPartyTxUrls", "fCoinControlFeatures", "nDatabaseCache", "nThreadsScriptVerif",
                                "strDataDir", "bSpendZeroConfChange", "fUseUPnP", "fListen", "fUseProxy", "addrProxy",
                                "fUseSeparateProxyTor", "addrSeparateProxyTor", "language"})
            FUZZ_CHECK(settings.contains(QString::fromLatin1(key)));
        FUZZ_CHECK(!settings.value(QStringLiteral("fRestartRequired")).toBool());

        // What the dialog writes, the model reads back.
        FUZZ_CHECK(model.setData(model.index(OptionsModel::RowProxyHost), QStringLiteral("127.0.0.2"), Qt::EditRole));
        FUZZ_CHECK(model.setData(model.index(OptionsModel::RowProxyPort), QStringLiteral("9150"), Qt::EditRole));
        FUZZ_CHECK(model.data(model.index(OptionsModel::RowProxyHost), Qt::EditRole).toString() ==
                   QStringLiteral("127.0.0.2"));
        FUZZ_CHECK(model.data(model.index(OptionsModel::RowProxyPort), Qt::EditRole).toString() ==
                   QStringLiteral("9150"));
    }
    QCoreApplication::setOrganizationName(organisationBefore);
    QCoreApplication::setApplicationName(applicationBefore);
    ResetOptionStore();
    boost::system::error_code ignored;
    boost::filesystem::remove(file, ignored);
    return 0;
}
