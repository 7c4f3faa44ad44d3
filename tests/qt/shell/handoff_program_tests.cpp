// The program as a second instance (yelt_qt_driver): its command line's
// texts go to the running instance of its data directory, each over its own
// connection and in order, and it exits 0; when a text cannot be handed
// over, it exits non-zero. And the program as the running instance: a local
// connection that sends a byte and stops does not hold up a hand-off that
// comes after it.
#include "common/qt_test.h"

#include <qt/paymentserver.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/datadir.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <sys/socket.h>

namespace {

// Runs the driver with args. This test's event loop stands still meanwhile,
// so a server here takes no connection until afterwards: the texts wait in
// the system's socket buffers.
int RunSecondInstance(const QStringList& args, QString* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(YELT_QT_DRIVER), args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *output = "timed out\n";
        return -1;
    }
    *output += QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class HandoffProgramTests : public QObject
{
    Q_OBJECT

    QString m_dataDir;

    QStringList instanceArgs(const QStringList& texts) const
    {
        return QStringList{"-regtest", "-datadir=" + m_dataDir, "-listen=0", "-server=0"} + texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dataDir = yelt_qttest::TempRoot() + "/data";
        QVERIFY(QDir().mkpath(m_dataDir));
        const std::string datadir = ("-datadir=" + m_dataDir).toStdString();
        const char* argv[] = {"yeltcoin-qt", "-regtest", datadir.c_str()};
        g_argStore.ParseCommandLine(3, argv);
        ClearDataDirectoryCache();
        SelectChainParams("regtest");
    }

    void textsReachTheRunningInstance()
    {
        PaymentServer running(nullptr, true);
        QStringList seen;
        connect(&running, &PaymentServer::message, this,
                [&](const QString&, const QString& text, unsigned int) { seen << text; });
        QString output;
        const int code = RunSecondInstance(
            instanceArgs({"yeltcoin:notanaddressFirst", "-min", "yeltcoin:notanaddressSecond"}), &output);
        QVERIFY2(code == 0, qPrintable(output));
        running.uiReady();
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, QStringList({"Invalid payment address notanaddressFirst",
                                    "Invalid payment address notanaddressSecond"}));
    }

    void stalledConnectionHoldsNothingUp()
    {
        QProcess running;
        // Whatever the outcome, the program ends in order, its socket gone.
        struct Stop {
            QProcess& process;
            ~Stop()
            {
                if (process.state() == QProcess::NotRunning) return;
                process.terminate();
                if (!process.waitForFinished(60000)) process.kill();
            }
        } stop{running};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        running.setProcessEnvironment(environment);
        QStringList lines;
        QByteArray pending;
        connect(&running, &QProcess::readyReadStandardOutput, this, [&] {
            pending += running.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                lines << QString::fromLocal8Bit(pending.left(nl));
                pending.remove(0, nl + 1);
            }
        });
        const auto seen = [&](const QString& part) {
            for (const QString& line : lines)
                if (line.contains(part)) return true;
            return false;
        };
        running.start(QStringLiteral(YELT_QT_DRIVER),
                      instanceArgs({"-dnsseed=0", "-connect=0", "-upnp=0", "-listenonion=0", "-discover=0"}));
        QVERIFY(running.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(seen("shown CorvynGUI") || running.state() == QProcess::NotRunning, 60000);
        QVERIFY2(running.state() == QProcess::Running, qPrintable(lines.join('\n')));

        // A connection that brings one byte of its text and then nothing.
        QLocalSocket stalled;
        stalled.connectToServer(PaymentServer::ipcServerName());
        QVERIFY(stalled.waitForConnected(5000));
        QCOMPARE(stalled.write(QByteArray(1, '\0')), qint64(1));
        QVERIFY(stalled.waitForBytesWritten(5000));

        QString output;
        const int code = RunSecondInstance(instanceArgs({"yeltcoin:notanaddressAfterTheStall"}), &output);
        QVERIFY2(code == 0, qPrintable(output));
        QTRY_VERIFY_WITH_TIMEOUT(seen("text=Invalid payment address notanaddressAfterTheStall"), 60000);
        // The stalled connection is still waited for: its end has not come.
        char byte;
        const ssize_t peeked = ::recv(static_cast<int>(stalled.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        QVERIFY2(peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK), "the stalled connection was dropped first");

        running.terminate();
        QVERIFY(running.waitForFinished(60000));
        QCOMPARE(running.exitCode(), 0);
    }

    void lostHandOffExitsNonZero()
    {
        // An instance that takes no connection while the second one runs,
        // and a text longer than a socket buffer holds.
        QLocalServer stuck;
        QVERIFY(stuck.listen(PaymentServer::ipcServerName()));
        QString output;
        const int code =
            RunSecondInstance(instanceArgs({"yeltcoin:" + QString(120000, QLatin1Char('a'))}), &output);
        QVERIFY2(code != 0 && code != -1, qPrintable(output));
        QVERIFY2(output.contains("Could not hand over"), qPrintable(output.left(2000)));
    }
};

YELT_QT_TEST_MAIN(HandoffProgramTests)
#include "handoff_program_tests.moc"
