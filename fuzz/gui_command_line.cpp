// The desktop program's own command-line options, as its entry, the
// application object and the data-directory chooser read them: the help and
// version switches, "-splash", "-min", "-choosedatadir", "-resetguisettings",
// "-help-debug", "-allowselfsignedrootcertificates", "-lang" (the locale of
// the translations), "-uiplatform" (the platform theme) and
// "-rootcertificates". Input: the arguments, separated by NUL bytes.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/guiconstants.h>
#include <qt/platformtheme.h>
#include <qt/shell/entry.h>

#include <util/args.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QString>

using namespace yelt_fuzz;

int FuzzGuiCommandLine(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const QString organisationBefore = QCoreApplication::organizationName();
    const QString applicationBefore = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
    QCoreApplication::setApplicationName(QStringLiteral("Yeltcoin-Qt-fuzz"));

    std::vector<std::string> words{"yeltcoin-qt"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& p : words) argv.push_back(p.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());

    (void)(g_argStore.HasArg("-?") || g_argStore.HasArg("-h") || g_argStore.HasArg("-help") ||
           g_argStore.HasArg("-version"));
    (void)g_argStore.GetFlagArg("-splash", DEFAULT_SPLASHSCREEN);
    (void)g_argStore.GetFlagArg("-min", false);
    (void)g_argStore.GetFlagArg("-choosedatadir", DEFAULT_CHOOSE_DATADIR);
    (void)g_argStore.GetFlagArg("-resetguisettings", false);
    (void)g_argStore.GetFlagArg("-help-debug", false);
    (void)g_argStore.GetFlagArg("-allowselfsignedrootcertificates", false);
    (void)g_argStore.GetStrArg("-rootcertificates", "-system-");

    // "-lang" wins over the system's locale and the stored setting.
    const QString locale = ChooseLocaleName();
    if (g_argStore.HasArg("-lang")) FUZZ_CHECK(locale == QString::fromStdString(g_argStore.GetStrArg("-lang", "")));

    // A known platform gives its theme, any other none (the application
    // object then takes "other").
    const QString platform = QString::fromStdString(g_argStore.GetStrArg("-uiplatform", "windows"));
    const auto theme = PlatformTheme::forPlatform(platform);
    const bool known = platform == QLatin1String("windows") || platform == QLatin1String("macosx") ||
                       platform == QLatin1String("other");
    FUZZ_CHECK((theme != nullptr) == known);
    if (theme) FUZZ_CHECK(theme->name() == platform);

    QCoreApplication::setOrganizationName(organisationBefore);
    QCoreApplication::setApplicationName(applicationBefore);
    // Nothing of this run stays in the option store.
    const std::string datadir = "-datadir=" + FuzzDataDirectory();
    const char* reset[] = {"yelt-fuzz", datadir.c_str()};
    g_argStore.ParseCommandLine(2, reset);
    return 0;
}
