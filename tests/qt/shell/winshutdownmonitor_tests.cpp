// The session-end monitor: the stop signals only set the shutdown flag, and
// the power-off hold of the login manager, here a stand-in on a private
// message bus: the hold is asked for with the program's reason, an announced
// power-off requests the node's shutdown, and without a login manager the
// program runs on with a warning.
#include "common/qt_test.h"

#include <qt/shell/winshutdownmonitor.h>

#include <validation/shutdown.h>

#include <csignal>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// The login manager's side of the hold: records what it was asked and
// answers with a descriptor.
class FakeLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QStringList asked; // "what|who|why|mode", guarded by the test's waits

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        asked.append(QStringList{what, who, why, mode}.join('|'));
        if (why == QLatin1String("refuse")) {
            sendErrorReply(QDBusError::AccessDenied, "not allowed");
            return QDBusUnixFileDescriptor();
        }
        int fds[2];
        if (::pipe(fds) != 0) return QDBusUnixFileDescriptor();
        QDBusUnixFileDescriptor held(fds[1]); // duplicates it
        ::close(fds[1]);
        m_readEnds.append(fds[0]);
        return held;
    }

private:
    QList<int> m_readEnds;
};

// The login manager's announcement of a power-off (true) or of one called
// off (false).
void Announce(bool starting)
{
    QDBusMessage announcement = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                           "PrepareForShutdown");
    announcement << starting;
    QVERIFY(QDBusConnection("login-manager").send(announcement));
}

// A private message bus. Under "timeout", so that a bus whose test died
// goes away by itself.
QStringList DaemonArguments()
{
    return {"300", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
            "--address=unix:dir=" + yelt_qttest::TempRoot()};
}

} // namespace

class WinShutdownMonitorTests : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    QThread m_managerThread;
    FakeLoginManager* m_manager = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_daemon.start("timeout", DaemonArguments());
        QVERIFY2(m_daemon.waitForStarted(10000), "dbus-daemon (package dbus-daemon) must be installed");
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());

        // The stand-in answers on its own thread, so the program's blocking
        // call on this one gets its reply.
        m_manager = new FakeLoginManager;
        m_manager->moveToThread(&m_managerThread);
        m_managerThread.start();
        QDBusConnection managerBus = QDBusConnection::connectToBus(m_address, "login-manager");
        QVERIFY(managerBus.isConnected());
        QVERIFY(managerBus.registerService("org.freedesktop.login1"));
        QVERIFY(managerBus.registerObject("/org/freedesktop/login1", m_manager,
                                          QDBusConnection::ExportAllSlots));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("login-manager");
        QDBusConnection::disconnectFromBus("program");
        QDBusConnection::disconnectFromBus("empty");
        m_managerThread.quit();
        m_managerThread.wait();
        delete m_manager;
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void cleanup()
    {
        TEST_ClearShutdownRequest();
        WinShutdownMonitor::TEST_forgetStopFromOutside();
    }

    void stopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void stopSignals()
    {
        QFETCH(int, signal);
        WinShutdownMonitor monitor;
        QVERIFY(!IsShutdownRequested());
        QCOMPARE(std::raise(signal), 0);
        QVERIFY(IsShutdownRequested());
    }

    // A box stays for its reader while the node alone asks for a stop (a
    // fatal error shows why); once a stop signal has come, the box and every
    // later one close as cancelled.
    void boxesAfterAStopFromOutside()
    {
        WinShutdownMonitor monitor;
        RequestShutdown();
        QMessageBox box(QMessageBox::Critical, "title", "a fatal error", QMessageBox::Ok);
        QElapsedTimer clock;
        QTimer::singleShot(10 * WinShutdownMonitor::MODAL_WATCH_INTERVAL_MS, &box, [&box] {
            QVERIFY(box.isVisible());
            QVERIFY(!WinShutdownMonitor::stoppedFromOutside());
            QCOMPARE(std::raise(SIGTERM), 0);
        });
        clock.start();
        QCOMPARE(box.exec(), int(QMessageBox::NoButton));
        QVERIFY(clock.elapsed() >= 10 * WinShutdownMonitor::MODAL_WATCH_INTERVAL_MS);
        QVERIFY(WinShutdownMonitor::stoppedFromOutside());

        QMessageBox later(QMessageBox::Question, "title", "go on?", QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(later.exec() != QMessageBox::Ok);
    }

    void holdAndAnnouncedPowerOff()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "program");
        QVERIFY(bus.isConnected());
        QTest::ignoreMessage(QtWarningMsg,
                             "\"registerShutdownBlockReason: Successfully registered: Yeltcoin Core didn't yet exit safely...\"");
        WinShutdownMonitor::registerShutdownBlockReason("Yeltcoin Core didn't yet exit safely...", 0, bus);
        QCOMPARE(m_manager->asked.value(0),
                 QStringLiteral("shutdown|Yeltcoin Core|Yeltcoin Core didn't yet exit safely...|delay"));

        // A power-off that is called off asks for nothing.
        Announce(false);
        QTest::qWait(200);
        QVERIFY(!IsShutdownRequested());

        Announce(true);
        QTRY_VERIFY_WITH_TIMEOUT(IsShutdownRequested(), 10000);
        // The session ends: no box may hold it.
        QVERIFY(WinShutdownMonitor::stoppedFromOutside());
    }

    void refusedHold()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "program");
        QTest::ignoreMessage(QtWarningMsg, "\"registerShutdownBlockReason: Failed to register: refuse\"");
        WinShutdownMonitor::registerShutdownBlockReason("refuse", 0, bus);
        QVERIFY(m_manager->asked.last().startsWith("shutdown|Yeltcoin Core|refuse|"));
    }

    void noLoginManager()
    {
        // A bus on which nobody offers the login manager.
        QProcess other;
        other.start("timeout", DaemonArguments());
        QVERIFY(other.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 10000);
        QDBusConnection empty = QDBusConnection::connectToBus(QString::fromLatin1(other.readLine()).trimmed(), "empty");
        QVERIFY(empty.isConnected());
        QTest::ignoreMessage(QtWarningMsg, "registerShutdownBlockReason: no login manager on the system bus");
        WinShutdownMonitor::registerShutdownBlockReason("reason", 0, empty);

        // And no bus at all.
        QTest::ignoreMessage(QtWarningMsg, "registerShutdownBlockReason: no login manager on the system bus");
        WinShutdownMonitor::registerShutdownBlockReason("reason", 0, QDBusConnection("never-connected"));
        QVERIFY(!IsShutdownRequested());
        other.terminate();
        other.waitForFinished(5000);
    }
};

YELT_QT_TEST_MAIN(WinShutdownMonitorTests)
#include "winshutdownmonitor_tests.moc"
