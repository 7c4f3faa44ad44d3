// The main window so far: its title and icons, the shutdown poll, and the
// bridge that brings the node's messages and questions to the user from any
// thread, answering true only for OK, and never reaching a window that is
// being destroyed.
#include "common/qt_test.h"

#include <qt/platformtheme.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/networktheme.h>

#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

const unsigned int YES_NO = QMessageBox::Yes | QMessageBox::No;
const unsigned int OK_CANCEL = QMessageBox::Ok | QMessageBox::Cancel;

struct Window {
    std::unique_ptr<PlatformTheme> platform = PlatformTheme::forPlatform("windows");
    std::unique_ptr<NetworkTheme> network;
    std::unique_ptr<CorvynGUI> gui;
    explicit Window(const char* networkId = "regtest")
        : network(NetworkTheme::forNetwork(networkId)),
          gui(std::make_unique<CorvynGUI>(platform.get(), network.get()))
    {
    }
};

} // namespace

class CorvynGUITests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { TEST_ClearShutdownRequest(); }

    void title_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "main" << "Y.ELT Wallet & NetDB - Node ";
        QTest::newRow("test") << "test" << "Y.ELT Wallet & NetDB - Node [testyelt]";
        QTest::newRow("regtest") << "regtest" << "Y.ELT Wallet & NetDB - Node [regtest]";
    }

    void title()
    {
        QFETCH(QString, network);
        Window window(network.toLatin1().constData());
        QTEST(window.gui->windowTitle(), "title");
        QVERIFY(!window.gui->windowIcon().isNull());
        QCOMPARE(window.gui->windowIcon().availableSizes(), window.network->trayIcon().availableSizes());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    // The geometry goes to the settings of the application name in use, so
    // each network name keeps its own; without a stored one the window is
    // centred on the screen.
    void geometryPerSettingsName()
    {
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-testnet");
        QSettings().remove("MainWindowGeometry");
        QRect placed;
        {
            Window window;
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QCOMPARE(window.gui->frameGeometry().center(), screen.center());
            window.gui->setGeometry(40, 50, 700, 500);
            placed = window.gui->geometry();
        }
        QVERIFY(QSettings().contains("MainWindowGeometry"));
        {
            Window window;
            QCOMPARE(window.gui->geometry(), placed);
        }
        QCoreApplication::setApplicationName("Yeltcoin-Qt");
        QVERIFY(!QSettings().contains("MainWindowGeometry"));
        QCoreApplication::setApplicationName("Yeltcoin-Qt-testnet");
        QSettings().remove("MainWindowGeometry");
    }

    void messageBox_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::newRow("error") << "" << unsigned(MSGSTYLE_ERROR) << "Yeltcoin - Error" << QMessageBox::Critical
                               << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("warning") << "" << unsigned(MSGSTYLE_WARNING) << "Yeltcoin - Warning" << QMessageBox::Warning
                                 << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("caption wins") << "Rebuild" << unsigned(MSGSTYLE_ERROR) << "Yeltcoin - Rebuild"
                                      << QMessageBox::Critical << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("no button bits") << "" << unsigned(MSGSTYLE_MODAL) << "Yeltcoin" << QMessageBox::Information
                                        << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("error wins over warning")
            << "" << unsigned(MSGSTYLE_MODAL | MSGSTYLE_ICON_ERROR | MSGSTYLE_ICON_WARNING | MSGSTYLE_BUTTON_OK)
            << "Yeltcoin" << QMessageBox::Critical << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("question") << "" << unsigned(MSGSTYLE_MODAL | MSGSTYLE_ICON_WARNING | YES_NO) << "Yeltcoin"
                                  << QMessageBox::Warning << QMessageBox::StandardButtons(YES_NO);
    }

    void messageBox()
    {
        QFETCH(QString, caption);
        QFETCH(unsigned int, style);
        Window window;
        yelt_qttest::SeenBox seen;
        QMessageBox* box = nullptr;
        yelt_qttest::ModalAnswerer answerer([&](QWidget* modal) {
            box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            seen.seen = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->parentWidget(), window.gui.get());
            QTEST(box->standardButtons(), "buttons");
            box->reject();
        });
        bool answer = true;
        window.gui->message(caption, "<b>not bold</b>", style, &answer);
        QVERIFY(seen.seen);
        QTEST(seen.title, "boxTitle");
        QTEST(seen.icon, "icon");
        QCOMPARE(seen.text, QStringLiteral("<b>not bold</b>"));
        QVERIFY(!answer);
    }

    void answer_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("ok") << unsigned(MSGSTYLE_ERROR) << int(QMessageBox::Ok) << true;
        QTest::newRow("cancel") << unsigned(MSGSTYLE_MODAL | OK_CANCEL) << int(QMessageBox::Cancel) << false;
        QTest::newRow("ok of two") << unsigned(MSGSTYLE_MODAL | OK_CANCEL) << int(QMessageBox::Ok) << true;
        QTest::newRow("yes is not ok") << unsigned(MSGSTYLE_MODAL | YES_NO) << int(QMessageBox::Yes) << false;
    }

    void answer()
    {
        QFETCH(unsigned int, style);
        QFETCH(int, press);
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::StandardButton(press));
        bool answer = !QTest::currentDataTag();
        window.gui->message("", "Go on?", style, &answer);
        QVERIFY(seen.seen);
        QTEST(answer, "answer");
    }

    void notModalShowsNoBox()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        bool answer = true;
        window.gui->message("", "passing by", 0, &answer);
        QTest::qWait(100);
        QVERIFY(!seen.seen);
        QVERIFY(answer); // untouched
    }

    // A node thread waits for the user's answer to a modal message.
    void relayFromNodeThread()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        std::atomic<int> result{-1};
        std::thread node([&] { result = g_uiSignals.MessageBox("Disk is full", "", MSGSTYLE_ERROR) ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 10000);
        node.join();
        QCOMPARE(result.load(), 1);
        QCOMPARE(seen.title, QStringLiteral("Yeltcoin - Error"));
        QCOMPARE(seen.text, QStringLiteral("Disk is full"));
    }

    // The question shows only its first text; the secure bit changes
    // nothing.
    void questionFromNodeThread()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        std::atomic<int> result{-1};
        std::thread node([&] {
            result = g_uiSignals.Question("Rebuild the database?", "for scripts only", "",
                                          MSGSTYLE_ERROR | MSGSTYLE_RESERVED)
                         ? 1
                         : 0;
        });
        QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 10000);
        node.join();
        QCOMPARE(result.load(), 1);
        QCOMPARE(seen.text, QStringLiteral("Rebuild the database?"));
        QCOMPARE(seen.title, QStringLiteral("Yeltcoin - Error"));
    }

    // On the GUI thread the box runs at once.
    void relayOnGuiThread()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        QVERIFY(g_uiSignals.MessageBox("Here", "", MSGSTYLE_WARNING));
        QCOMPARE(seen.title, QStringLiteral("Yeltcoin - Warning"));
    }

    // A message without the modal bit returns false at once, before the
    // GUI thread has done anything.
    void notModalReturnsAtOnce()
    {
        Window window;
        std::atomic<int> result{-1};
        std::thread node([&] { result = g_uiSignals.MessageBox("note", "", 0) ? 1 : 0; });
        node.join();
        QCOMPARE(result.load(), 0);
        QCoreApplication::processEvents();
    }

    // The window goes while a node thread waits for its answer: the thread
    // is released with false, and nothing reaches the deleted window.
    void windowGoneWhileWaiting()
    {
        for (int round = 0; round < 20; ++round) {
            Window window;
            std::atomic<bool> started{false};
            std::atomic<int> result{-1};
            std::thread node([&] {
                started = true;
                result = g_uiSignals.MessageBox("late", "", MSGSTYLE_ERROR) ? 1 : 0;
            });
            while (!started.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
            window.gui.reset();
            node.join();
            QCOMPARE(result.load(), 0);
        }
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Ok);
        QTest::qWait(50);
        QVERIFY(!seen.seen);
        // No window: nobody is asked.
        QVERIFY(!g_uiSignals.MessageBox("nobody", "", MSGSTYLE_ERROR));
    }

    void detectShutdown()
    {
        Window window;
        bool quitBySafety = false;
        QTimer::singleShot(0, window.gui.get(), [&] { QMetaObject::invokeMethod(window.gui.get(), "detectShutdown"); });
        QTimer::singleShot(200, [&] {
            quitBySafety = true;
            QApplication::quit();
        });
        QApplication::exec();
        QVERIFY2(quitBySafety, "no shutdown was requested, so the poll must not quit");

        RequestShutdown();
        quitBySafety = false;
        QTimer::singleShot(0, window.gui.get(), [&] { QMetaObject::invokeMethod(window.gui.get(), "detectShutdown"); });
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, [&] {
            quitBySafety = true;
            QApplication::quit();
        });
        safety.start(5000);
        QApplication::exec();
        QVERIFY(!quitBySafety);
    }
};

YELT_QT_TEST_MAIN(CorvynGUITests)
#include "corvyngui_tests.moc"
