#include <qt/shell/entry.h>

#include <qt/coretexts.h>
#include <qt/guiconstants.h>
#include <qt/guiresources.h>
#include <qt/guiutil.h>
#include <qt/messagetext.h>
#include <qt/intro.h>
#include <qt/metatypes.h>
#include <qt/paymentserver.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/networktheme.h>
#include <qt/shell/winshutdownmonitor.h>

#include <consensus/chainparams.h>
#include <node/setup.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <cassert>
#include <exception>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

std::string TranslateCoreText(const char* text)
{
    return QCoreApplication::translate("corvyn-core", text).toStdString();
}

void RouteQtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    if (type == QtDebugMsg && !LogCategoryEnabled(LogCategory::Qt)) return;
    LogMessage("GUI: %s\n", message.toStdString());
}

void LogInitProgressText(const std::string& text) { LogMessage("init message: %s\n", text); }

QString ChooseLocaleName()
{
    QString name = QLocale::system().name();
    const QString setting = QSettings().value(QStringLiteral("language"), QString()).toString();
    if (!setting.isEmpty()) name = setting;
    if (g_argStore.HasArg("-lang")) name = QString::fromStdString(g_argStore.GetStrArg("-lang", ""));
    return name;
}

void InstallTranslators(QTranslator& qtBase, QTranslator& qtFull, QTranslator& base, QTranslator& full)
{
    for (QTranslator* translator : {&qtBase, &qtFull, &base, &full}) QCoreApplication::removeTranslator(translator);

    const QString fullName = ChooseLocaleName();
    const int cut = fullName.lastIndexOf(QLatin1Char('_'));
    const QString baseName = cut < 0 ? QString() : fullName.left(cut);
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString ownFolder = QStringLiteral(":/translations/");

    if (qtBase.load(QStringLiteral("qt_") + baseName, qtFolder)) QCoreApplication::installTranslator(&qtBase);
    if (qtFull.load(QStringLiteral("qt_") + fullName, qtFolder)) QCoreApplication::installTranslator(&qtFull);
    if (base.load(baseName, ownFolder)) QCoreApplication::installTranslator(&base);
    if (full.load(fullName, ownFolder)) QCoreApplication::installTranslator(&full);
}

namespace {

void ShowEntryError(const QString& text)
{
    // Paths and the configuration file's reasons are the user's text: plain.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("CorvynGUI", "Yeltcoin Core"), text,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    ShowMessageTextWrapped(box);
    box.exec();
}

// The node's refusal of the network options, which it throws as it is; the
// box shows it translated like the node's other texts.
[[maybe_unused]] const char* const NETWORK_REFUSALS[] = {
    QT_TRANSLATE_NOOP("corvyn-core", "Invalid combination of -regtest and -testyelt."),
};

} // namespace

int CorvynMain(int argc, char* argv[], const EntryHooks& hooks)
{
    ImbuePathLocale();
    g_argStore.ParseCommandLine(argc, argv);
    // Before anything is created: the data directory and every file in it
    // are the user's alone unless -sysperms; again once the configuration
    // file has had its say.
    ApplyFileCreationMask();
    // The images; the translations' bundle registers itself in the program
    // that carries it (yelt_qt_translations).
    RegisterGuiResources();

    // Qt reads these two only while it creates the application object.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    CorvynApplication app(argc, argv, hooks.steps);
    // Before the first window: a stop signal while the help, the chooser or
    // an error box is up ends the program as that window would.
    new WinShutdownMonitor(&app);
    if (hooks.afterApplicationCreated) hooks.afterApplicationCreated(app);

    qRegisterMetaType<bool*>();
    qRegisterMetaType<CAmount>("CAmount");
    qRegisterMetaType<std::function<void()>>("std::function<void(void)>");

    QApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
    QApplication::setOrganizationDomain(QStringLiteral("yeltcoin.org"));
    QApplication::setApplicationName(QStringLiteral("Yeltcoin-Qt"));

    QTranslator qtBase, qtFull, base, full;
    InstallTranslators(qtBase, qtFull, base, full);
    boost::signals2::scoped_connection translation = g_translateSignal.connect(&TranslateCoreText);

    if (g_argStore.HasArg("-?") || g_argStore.HasArg("-h") || g_argStore.HasArg("-help") ||
        g_argStore.HasArg("-version")) {
        HelpMessageDialog help(nullptr, g_argStore.HasArg("-version"));
        help.showModal();
        return EXIT_SUCCESS;
    }

    if (!Intro::chooseDataDirectory()) return EXIT_SUCCESS;

    bool dataDirExists = false;
    try {
        dataDirExists = boost::filesystem::is_directory(DataDirectory(false));
    } catch (const boost::filesystem::filesystem_error& e) {
        // The default directory could not be made: say why, in the
        // program's words (the system's are English).
        ShowEntryError(QCoreApplication::translate("CorvynGUI", "Error: %1")
                           .arg(QString::fromStdString(DataDirectoryFailureText(e))));
        return EXIT_FAILURE;
    }
    if (!dataDirExists) {
        ShowEntryError(
            QCoreApplication::translate("CorvynGUI", "Error: Specified data directory \"%1\" does not exist.")
                .arg(QString::fromStdString(g_argStore.GetStrArg("-datadir", ""))));
        return EXIT_FAILURE;
    }
    try {
        g_argStore.LoadConfigFile(g_argStore.GetStrArg("-conf", DEFAULT_CONF_FILE));
    } catch (const ConfigFileLineError& e) {
        // The parser's own words are English: the file and the line it
        // could not read, in the program's.
        ShowEntryError(
            QCoreApplication::translate("CorvynGUI", "Error: Cannot parse configuration file: %1. Only use key=value syntax.")
                .arg(QCoreApplication::translate("CorvynGUI", "the configuration file %1 contains an invalid line %2: '%3'")
                         .arg(QString::fromStdString(e.File()), QString::number(e.Line()),
                              QString::fromStdString(e.Text()))));
        return EXIT_FAILURE;
    } catch (const std::exception& e) {
        ShowEntryError(
            QCoreApplication::translate("CorvynGUI", "Error: Cannot parse configuration file: %1. Only use key=value syntax.")
                .arg(TranslateCoreMessage(QString::fromStdString(e.what()))));
        return EXIT_FAILURE;
    }
    ApplyFileCreationMask();
    try {
        SelectChainParams(GetChainNameFromArgs());
        // A URI or request file on the command line may pick another network.
        PaymentServer::ipcParseCommandLine(argc, argv);
    } catch (const std::exception& e) {
        ShowEntryError(QCoreApplication::translate("CorvynGUI", "Error: %1")
                           .arg(QString::fromStdString(TranslateCoreText(e.what()))));
        return EXIT_FAILURE;
    }

    const std::unique_ptr<NetworkTheme> networkTheme =
        NetworkTheme::forNetwork(QString::fromStdString(GetGlobalChainParams().NetworkId()));
    assert(networkTheme);
    // From here on the settings are the selected network's own.
    QApplication::setApplicationName(networkTheme->settingsAppName());
    InstallTranslators(qtBase, qtFull, base, full);

    // The running instance of this data directory takes the URIs and files.
    switch (PaymentServer::ipcSendCommandLine()) {
    case PaymentServer::HandOff::HandedOver:
        return EXIT_SUCCESS;
    case PaymentServer::HandOff::Lost:
        // It runs, so this one would stop at the data-directory lock; the
        // text did not arrive, which the caller must learn.
        return EXIT_FAILURE;
    case PaymentServer::HandOff::NotHandedOver:
        break;
    }
    app.setUpPaymentServer();

    // Long plain tool tips wrap: the filter turns them into rich text.
    app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(80, &app));
    qInstallMessageHandler(RouteQtMessageToLog);

    app.applyParameterInteraction();
    app.setUpOptionsModel(g_argStore.GetFlagArg("-resetguisettings", false));
    boost::signals2::scoped_connection progress = g_uiSignals.InitProgressText.connect(&LogInitProgressText);
    if (g_argStore.GetFlagArg("-splash", DEFAULT_SPLASHSCREEN) && !g_argStore.GetFlagArg("-min", false))
        app.setUpSplash(networkTheme.get());

    int exitCode = EXIT_FAILURE;
    try {
        app.setUpMainWindow(networkTheme.get());
        if (!app.runBasicStartupSteps()) {
            // The splash goes before the network theme it draws with.
            Q_EMIT app.splashFinished(app.mainWindow());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            app.requestInitialize();
            WinShutdownMonitor::registerShutdownBlockReason(
                QCoreApplication::translate("CorvynGUI", "%1 didn't yet exit safely...")
                    .arg(QCoreApplication::translate("CorvynGUI", "Yeltcoin Core")),
                app.mainWindowHandle());
            app.exec();
            app.requestShutdown();
            app.exec();
            exitCode = app.exitCode();
        }
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetWarnings("gui")));
    } catch (...) {
        PrintExceptionReport(nullptr, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetWarnings("gui")));
    }
    return exitCode;
}
