// Runs the whole program (yelt_qt_driver) for the shell's program tests and
// collects what its watcher printed (driver/watcher.h, driver/session.h).
#ifndef YELT_TESTS_QT_SHELL_PROGRAM_RUN_H
#define YELT_TESTS_QT_SHELL_PROGRAM_RUN_H

#include "common/qt_test.h"

#include <algorithm>
#include <functional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace program_run {

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList lines;
    QString errors;
    bool timedOut = false;

    int indexOf(const QString& start) const
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).startsWith(start)) return i;
        return -1;
    }
    bool has(const QString& start) const { return indexOf(start) >= 0; }
    bool exitedWith(int code) const { return !timedOut && status == QProcess::NormalExit && exitCode == code; }
};

// The time a run has to end once the test did what ends it (a key, a
// signal): at least 10 s, and never less than the program took to get
// there, so that a machine slow enough to take long to start is given as
// long to stop.
class ExitDeadline
{
public:
    ExitDeadline() { m_since.start(); }
    void Arm() { by.setRemainingTime(std::max<qint64>(10000, m_since.elapsed())); }
    QDeadlineTimer by{QDeadlineTimer::Forever};

private:
    QElapsedTimer m_since;
};

// Runs the driver with args, offscreen unless env names another platform;
// onLine sees each output line as it comes (and may signal the process).
// The process is killed after timeoutMs unless exitBy (when given) was set
// by onLine before then, and once exitBy is set, when it expires. The node
// never leaves loopback with the arguments of QuietRegtest.
inline Run RunProgram(const QStringList& args, const QMap<QString, QString>& env = {},
                      const std::function<void(QProcess&, const QString&)>& onLine = {}, int timeoutMs = 120000,
                      const QDeadlineTimer* exitBy = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (auto it = env.begin(); it != env.end(); ++it) environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    Run run;
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        pending += process.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(nl));
            pending.remove(0, nl + 1);
            run.lines.append(line);
            if (onLine) onLine(process, line);
        }
    });
    process.start(QStringLiteral(YELT_QT_DRIVER), args);
    if (!process.waitForStarted(10000)) return run;
    const QDeadlineTimer overall(timeoutMs);
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(50)) break;
        const bool ending = exitBy != nullptr && !exitBy->isForever();
        if (ending ? exitBy->hasExpired() : overall.hasExpired()) {
            process.kill();
            process.waitForFinished(5000);
            run.timedOut = true;
            run.errors = "timed out\n";
            break;
        }
    }
    run.errors += QString::fromLocal8Bit(process.readAllStandardError());
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    return run;
}

inline QString Explain(const Run& run) { return run.lines.join('\n') + "\n--- stderr ---\n" + run.errors.right(3000); }

inline QStringList QuietRegtest(const QString& datadir)
{
    return {"-regtest", "-datadir=" + datadir, "-listen=0", "-dnsseed=0", "-connect=0", "-upnp=0",
            "-listenonion=0", "-discover=0", "-server=0"};
}

// A new empty data directory under the test's temporary root.
inline QString NewDataDir()
{
    static int count = 0;
    const QString dir = yelt_qttest::TempRoot() + QString("/data%1").arg(++count);
    QDir().mkpath(dir);
    return dir;
}

} // namespace program_run

#endif
