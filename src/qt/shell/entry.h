// The process entry of the desktop program and the small functions it
// installs: the node's translation callback, the Qt message handler, the
// start-up progress logger and the choice of translations.
#ifndef YELT_QT_SHELL_ENTRY_H
#define YELT_QT_SHELL_ENTRY_H

#include <functional>
#include <string>

#include <QString>
#include <QtGlobal>

#include <qt/shell/corvynapplication.h>

class QTranslator;

// What the entry runs; the program passes the defaults. A test driver
// passes stand-in node steps, and afterApplicationCreated runs once the
// application object exists (before anything is shown).
struct EntryHooks {
    NodeSteps steps = NodeSteps::Node();
    std::function<void(CorvynApplication&)> afterApplicationCreated;
};

// Runs the program: options, the application object, help and version,
// the data directory, the configuration file, the network, the node's
// start-up behind the main window, the event loop, and the shutdown in a
// second event loop. Returns the exit code: 0 after help, version or a clean
// shutdown, 1 on any failure. A runaway exception ends the process with 1.
int CorvynMain(int argc, char* argv[], const EntryHooks& hooks = EntryHooks());

// The node's translation callback: Qt's translation in the context
// "corvyn-core" (the text itself without a translation). Any thread.
std::string TranslateCoreText(const char* text);

// Qt's message handler: writes "GUI: <message>" to the debug log, debug
// messages only with the debug category "qt". Any thread.
void RouteQtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Logs a start-up progress text as "init message: <text>". Any thread.
void LogInitProgressText(const std::string& text);

// The locale of the translations: the system's, replaced by the "language"
// setting (of the current organisation and application names) when set,
// replaced by "-lang" when given.
QString ChooseLocaleName();

// Removes the four translators from the application and loads them again
// for ChooseLocaleName: Qt's own for the base language and the full locale
// (from Qt's translations folder), then the program's own for both (from
// ":/translations/"); installs each that loaded. Later ones win.
void InstallTranslators(QTranslator& qtBase, QTranslator& qtFull, QTranslator& base, QTranslator& full);

#endif
