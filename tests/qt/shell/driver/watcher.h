// The driver's eye on the running program (tests/qt/shell/CMakeLists.txt).
//
// Every modal window is described on standard output and answered: a
// message box by its OK button (or its default), any other dialog by
// accept. Top-level windows that appear are reported. Lines:
//   modal <class> title=<title> text=<text>
//   shown <class> app=<application name> title=<title> ms=<since start>
//   quit ms=<since start>
// Newlines inside texts are written as "\n".
//
// Environment:
//   YELT_DRIVER_QUIT=shown        request the node's shutdown once the main
//                                 window is shown
//   YELT_DRIVER_PRESS=<button>    a message box that has a button of this
//                                 text (without its "&") is answered by it
//   YELT_SCREENSHOT_DIR=<folder>  save a PNG of every window and page the
//                                 program reaches there, then shut down
//   YELT_DRIVER_REMOTE=stdin      take commands from standard input
//                                 (driver/remote.h); modal windows are then
//                                 left to those commands, each new one only
//                                 reported
// and those of the session (driver/session.h).
#ifndef YELT_TESTS_QT_SHELL_DRIVER_WATCHER_H
#define YELT_TESTS_QT_SHELL_DRIVER_WATCHER_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class DriverWatcher : public QObject
{
    Q_OBJECT

public:
    DriverWatcher(const QElapsedTimer& clock, QObject* parent);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void pollModal();
    void mainWindowShown(QWidget* window);
    void takeScreenshots(QWidget* mainWindow);
    void save(QWidget* widget, const QString& name);
    void print(const QString& line);

    const QElapsedTimer& m_clock;
    QString m_screenshotDir;
    bool m_quitWhenShown;
    bool m_remote;
    bool m_mainWindowSeen = false;
    QPointer<QWidget> m_lastModal;
};

#endif
