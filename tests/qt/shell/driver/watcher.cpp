/*
 * Watches the program through an application-wide event filter and a 20 ms poll, and prints what
 * it sees to standard output. The filter reports non-modal windows as they are shown, and the
 * first main window starts the session, the screenshots and the shutdown request. The poll reports
 * modal windows and answers them itself, unless remote mode leaves that to commands on standard
 * input. Pictures are taken only when a screenshot directory is set.
 */
#include "driver/watcher.h"

#include "driver/remote.h"
#include "driver/session.h"
#include "driver/wallet_pictures.h"

#include <qt/clientmodel.h>
#include <qt/intro.h>
#include <qt/optionsdialog.h>
#include <qt/shell/corvynapplication.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networktheme.h>
#include <qt/shell/rpcconsole.h>
#include <qt/shell/splashscreen.h>

#include <util/args.h>

#include <validation/shutdown.h>

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); }
} // namespace

DriverWatcher::DriverWatcher(const QElapsedTimer& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_screenshotDir(qEnvironmentVariable("YELT_SCREENSHOT_DIR")),
      m_quitWhenShown(qEnvironmentVariable("YELT_DRIVER_QUIT") == QLatin1String("shown")),
      m_remote(qEnvironmentVariable("YELT_DRIVER_REMOTE") == QLatin1String("stdin"))
{
    // Installed on the application object, the filter sees the events of every widget, including
    // windows created later.
    qApp->installEventFilter(this);
    if (m_remote) new DriverRemote(0, [this](const QString& line) { print(line); }, this);
    QTimer* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &DriverWatcher::pollModal);
    // A modal dialog's own event loop still fires timers, so the poll runs, and can answer the
    // dialog, while the code that opened it is waiting.
    poll->start(20);
}

void DriverWatcher::print(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    // Output to a pipe is buffered in blocks; without the flush a reader would see lines late.
    std::fflush(stdout);
}

void DriverWatcher::pollModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (m_remote) {
        // The remote commands answer it; each new one is reported once.
        if (modal == m_lastModal) return;
        // Without this the same open window would be printed at every poll, up to 50 times a
        // second.
        m_lastModal = modal;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        print(QStringLiteral("modal %1 title=%2%3")
                  .arg(QString::fromLatin1(modal->metaObject()->className()), OneLine(modal->windowTitle()),
                       box ? QStringLiteral(" text=") + OneLine(box->text()) : QString()));
        return;
    }
    const QString kind = QString::fromLatin1(modal->metaObject()->className());
    // Tested before QDialog, because a message box is a QDialog too and would otherwise be
    // accepted without a button being chosen.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        print(QStringLiteral("modal %1 title=%2 text=%3").arg(kind, OneLine(box->windowTitle()), OneLine(box->text())));
        save(box, QStringLiteral("message-box"));
        const QString press = qEnvironmentVariable("YELT_DRIVER_PRESS");
        QAbstractButton* chosen = nullptr;
        // The mnemonic is removed first, so "&Yes" matches a wanted "Yes". With no match the
        // choice falls to Ok, then to the default button, then to rejecting the box.
        for (QAbstractButton* button : box->buttons())
            if (!press.isEmpty() && button->text().remove(QLatin1Char('&')) == press) chosen = button;
        if (chosen)
            chosen->click();
        else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else if (QPushButton* fallback = box->defaultButton())
            fallback->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        print(QStringLiteral("modal %1 title=%2").arg(kind, OneLine(dialog->windowTitle())));
        // The class name is the file name: OptionsDialog is saved as optionsdialog.png.
        save(dialog, kind.toLower());
        // YELT_DRIVER_REJECT names a dialog class to cancel instead.
        if (kind == qEnvironmentVariable("YELT_DRIVER_REJECT"))
            dialog->reject();
        else
            dialog->accept();
    } else {
        print(QStringLiteral("modal %1 title=%2").arg(kind, OneLine(modal->windowTitle())));
        modal->close();
    }
}

bool DriverWatcher::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Show && object->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(object);
        // Modal windows and message boxes are left out here because pollModal reports them.
        if (widget->isWindow() && !widget->isModal() && !qobject_cast<QMessageBox*>(widget)) {
            const QString kind = QString::fromLatin1(widget->metaObject()->className());
            print(QStringLiteral("shown %1 app=%2 title=%3 ms=%4")
                      .arg(kind, QCoreApplication::applicationName(), OneLine(widget->windowTitle()))
                      .arg(m_clock.elapsed()));
            // A window hidden and shown again gets another Show event; the flag keeps the session
            // and the screenshots to the first.
            if (qobject_cast<CorvynGUI*>(widget) && !m_mainWindowSeen) {
                m_mainWindowSeen = true;
                // The filter runs before the window has handled its own Show event, so the work is
                // put off until control is back in the event loop.
                QTimer::singleShot(0, this, [this, widget] { mainWindowShown(widget); });
            } else if (qobject_cast<ShutdownWindow*>(widget)) {
                QTimer::singleShot(0, this, [this, widget] { save(widget, QStringLiteral("shutdown-window")); });
            }
        }
    }
    // The event is passed on and never swallowed, so watching doesn't change what the windows
    // receive.
    return QObject::eventFilter(object, event);
}

void DriverWatcher::mainWindowShown(QWidget* window)
{
    if (auto* gui = qobject_cast<CorvynGUI*>(window))
        new DriverSession(gui, [this](const QString& line) { print(line); }, this);
    // A screenshot directory ends the run after the pictures even without YELT_DRIVER_QUIT=shown;
    // with neither set the program keeps running.
    if (!m_screenshotDir.isEmpty()) {
        takeScreenshots(window);
    } else if (!m_quitWhenShown) {
        return;
    }
    print(QStringLiteral("quit ms=%1").arg(m_clock.elapsed()));
    RequestShutdown();
}

// Every window and page the program can reach. Each new window or page
// adds its picture here.
void DriverWatcher::takeScreenshots(QWidget* mainWindow)
{
    // After the client model's first polls, which fill in the memory pool.
    QElapsedTimer polled;
    polled.start();
    while (polled.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 50);
    save(mainWindow, QStringLiteral("main-window"));

    // The debug window, one picture per tab; in node mode it is the main
    // window's central area, so the picture is of the main window.
    auto* gui = qobject_cast<CorvynGUI*>(mainWindow);
    RPCConsole* console = gui ? gui->rpcConsole() : nullptr;
    // Without a console this is null, and since no tabs are found either, the loop below takes no
    // picture.
    QWidget* shown = console && console->window() == mainWindow ? mainWindow : console;
    if (console && shown == console) console->show();
    auto* debugTabs = console ? console->findChild<QTabWidget*>(QStringLiteral("tabWidget")) : nullptr;
    for (int i = 0; debugTabs && i < debugTabs->count(); ++i) {
        debugTabs->setCurrentIndex(i);
        if (i == RPCConsole::TabConsole) {
            auto* line = console->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
            line->setText(QStringLiteral("getblockchaininfo"));
            // Submits the command as the field's own Return signal would; the fixed wait that
            // follows keeps handling events so that the answer can be drawn.
            QMetaObject::invokeMethod(line, "returnPressed");
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // Drops the first four characters of the page's object name: a page called tab_x gives
        // debug-x.
        save(shown, QStringLiteral("debug-") + debugTabs->widget(i)->objectName().mid(4));
    }
    if (debugTabs) debugTabs->setCurrentIndex(RPCConsole::TabInformation);

    // The sync overlay as it slides over the central area mid-sync.
    if (ModalOverlay* overlay = gui ? gui->modalOverlay() : nullptr) {
        const QDateTime now = QDateTime::currentDateTime();
        overlay->setKnownBestHeight(12000, now);
        // Two made-up tips ten minutes apart, 800 blocks and 0.06 of progress between them, give
        // the overlay a rate to work from.
        overlay->TEST_tipUpdateAt(now.toMSecsSinceEpoch() - 600000, 4000, now.addDays(-30), 0.31);
        overlay->TEST_tipUpdateAt(now.toMSecsSinceEpoch(), 4800, now.addDays(-21), 0.37);
        overlay->showHide(false, true);
        QElapsedTimer waited;
        // Events are handled for half a second so that the slide can run before the picture is
        // taken.
        waited.start();
        while (waited.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
        save(mainWindow, QStringLiteral("sync-overlay"));
        overlay->showHide(true, true);
    }

    // The splash screen with a start-up text.
    auto theme = NetworkTheme::forNetwork(QStringLiteral("regtest"));
    SplashScreen splash(Qt::WindowFlags(), theme.get());
    splash.showMessage(QStringLiteral("Loading block index..."), Qt::AlignBottom | Qt::AlignHCenter, QColor(55, 55, 55));
    splash.show();
    save(&splash, QStringLiteral("splash"));
    splash.hide();

    HelpMessageDialog about(mainWindow, true);
    about.show();
    save(&about, QStringLiteral("about"));

    HelpMessageDialog help(mainWindow, false);
    help.show();
    save(&help, QStringLiteral("command-line-options"));

    // The options dialog, one picture per tab.
    OptionsDialog options(mainWindow, !g_argStore.GetFlagArg("-disablewallet", false));
    auto* app = qobject_cast<CorvynApplication*>(qApp);
    if (app && app->clientModel()) options.attachModel(app->clientModel()->optionsModel());
    // Shown without its modality, so that the modal answering above leaves it.
    options.setModal(false);
    options.show();
    auto* tabs = options.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Here three characters are dropped and the rest lowered, so a page called tabMain gives
        // options-main.
        save(&options, QStringLiteral("options-") + tabs->widget(i)->objectName().mid(3).toLower());
    }

    // The data-directory chooser, once its free-space line has come.
    Intro intro(mainWindow);
    intro.presetDirectory(Intro::defaultDirectory());
    intro.show();
    auto* freeSpace = intro.findChild<QLabel*>(QStringLiteral("freeSpace"));
    QElapsedTimer waited;
    // The wait ends as soon as the label has text, or after five seconds, when the picture is
    // taken as it stands.
    waited.start();
    while (freeSpace && freeSpace->text().isEmpty() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    save(&intro, QStringLiteral("data-directory-chooser"));

    if (app) SaveWalletPagePictures(app->platformTheme(), [this](QWidget* w, const QString& name) { save(w, name); });
}

void DriverWatcher::save(QWidget* widget, const QString& name)
{
    // Callers needn't check for a directory: without one, answering a dialog or showing the
    // shutdown window saves nothing.
    if (m_screenshotDir.isEmpty()) return;
    // Lets pending layout and paint work finish before the grab. Timers can fire here as well, so
    // pollModal may run inside this call.
    QApplication::processEvents();
    const QString path = QDir(m_screenshotDir).filePath(name + QStringLiteral(".png"));
    if (widget->grab().save(path))
        print(QStringLiteral("screenshot %1").arg(path));
    else
        print(QStringLiteral("screenshot failed %1").arg(path));
}
