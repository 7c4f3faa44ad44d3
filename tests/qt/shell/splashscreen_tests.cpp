// The splash screen: closing it and "q" ask for the shutdown while it
// stays; Shift+Q does not; the start-up texts and progress lines reach it
// from the core thread; it finishes even when minimised; once gone the hub
// reaches nothing of it.
#include "common/qt_test.h"

#include <qt/shell/networktheme.h>
#include <qt/shell/splashscreen.h>

#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <algorithm>
#include <thread>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace {

struct Splash {
    std::unique_ptr<NetworkTheme> theme;
    SplashScreen* splash;
    explicit Splash(const char* network = "regtest")
        : theme(NetworkTheme::forNetwork(network)), splash(new SplashScreen(Qt::WindowFlags(), theme.get()))
    {
    }
    ~Splash() { delete splash; }
};

} // namespace

class SplashScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { TEST_ClearShutdownRequest(); }

    void closeRequestsShutdown()
    {
        Splash s;
        s.splash->show();
        QVERIFY(!s.splash->close());
        QVERIFY(s.splash->isVisible());
        QVERIFY(IsShutdownRequested());
    }

    // The typed text decides: "q" as the key gives it without Shift.
    void keys_data()
    {
        QTest::addColumn<char>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("q") << 'q' << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Q") << 'Q' << int(Qt::ShiftModifier) << false;
        QTest::newRow("x") << 'x' << int(Qt::NoModifier) << false;
    }

    void keys()
    {
        QFETCH(char, key);
        QFETCH(int, modifiers);
        Splash s;
        s.splash->show();
        QTest::keyClick(s.splash, key, Qt::KeyboardModifiers(modifiers));
        QTEST(IsShutdownRequested(), "shutdown");
        // A lone modifier has no text and does nothing.
        TEST_ClearShutdownRequest();
        QTest::keyClick(s.splash, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!IsShutdownRequested());
    }

    void picture_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "main" << "Yeltcoin Core ";
        QTest::newRow("regtest") << "regtest" << "Yeltcoin Core [regtest]";
    }

    void picture()
    {
        QFETCH(QString, network);
        Splash s(network.toLatin1().constData());
        QTEST(s.splash->windowTitle(), "title");
        QCOMPARE(s.splash->size(), QSize(480, 320));
        QCOMPARE(s.splash->minimumSize(), s.splash->maximumSize());
        const SplashScreen::Layout& layout = s.splash->pictureLayout();
        // All sizes shrink together from 33, 15 and 10 points.
        QVERIFY(layout.titleSize > 0 && layout.titleSize <= 33);
        const double factor = layout.titleSize / 33.0;
        QVERIFY(layout.creditSize <= 10 && layout.creditSize >= int(10 * factor) - 1);
        if (layout.versionBaseline == 67)
            QVERIFY(layout.versionSize <= 15 && layout.versionSize >= int(15 * factor) - 1);
        else
            QCOMPARE(layout.versionBaseline, 62);
        QCOMPARE(layout.suffixSize != 0, network != "main");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(s.splash->pos(), QPoint((screen.left() + screen.right()) / 2 - 239, (screen.top() + screen.bottom()) / 2 - 159));
    }

    void creditClearsTheLogo_data()
    {
        QTest::addColumn<QString>("network");
        QTest::newRow("main") << "main";
        QTest::newRow("regtest") << "regtest";
    }

    // The credit text starts right of every pixel the logo covers in its
    // rows, and all of it lies inside the picture.
    void creditClearsTheLogo()
    {
        QFETCH(QString, network);
        Splash s(network.toLatin1().constData());
        const QRect credit = s.splash->pictureLayout().credit;
        QVERIFY(!credit.isEmpty());
        QVERIFY2(QRect(0, 0, 480, 320).contains(credit),
                 qPrintable(QString("credit at %1,%2 %3x%4").arg(credit.x()).arg(credit.y()).arg(credit.width()).arg(credit.height())));
        // The logo where the picture puts it, alone on a clear picture.
        QImage logo(480, 320, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        {
            QPainter painter(&logo);
            const QPixmap icon = s.theme->mainIcon().pixmap(QSize(1024, 1024), QIcon::Normal, QIcon::Off);
            painter.drawPixmap(QRect(-150, -122, 430, 430), icon, icon.rect());
        }
        int rim = -1;
        for (int y = credit.top(); y <= credit.bottom(); ++y)
            for (int x = 0; x < logo.width(); ++x)
                if (qAlpha(logo.pixel(x, y)) != 0) rim = std::max(rim, x);
        QVERIFY2(rim >= 0, "the logo reaches no row of the credit");
        QVERIFY2(credit.left() > rim, qPrintable(QString("the credit starts at %1, the logo reaches %2").arg(credit.left()).arg(rim)));
    }

    void progressText()
    {
        QCOMPARE(SplashProgressText("Verifying blocks...", 100, true),
                 QStringLiteral("Verifying blocks...\n(press q to shutdown and continue later)\n100%"));
        QCOMPARE(SplashProgressText("Rescanning...", 45, false), QStringLiteral("Rescanning...\npress q to shutdown\n45%"));
    }

    // From the core thread, through the hub: queued, painted grey 55 at
    // the bottom centre.
    void messagesFromCoreThread()
    {
        Splash s;
        std::thread core([] {
            g_uiSignals.InitProgressText("Loading block index...");
            g_uiSignals.ProgressChanged("Verifying blocks...", 7, true);
        });
        core.join();
        QVERIFY(s.splash->messageText().isEmpty());
        QTRY_COMPARE(s.splash->messageText(),
                     QStringLiteral("Verifying blocks...\n(press q to shutdown and continue later)\n7%"));
        QCOMPARE(s.splash->messageColor(), QColor(55, 55, 55));
        QCOMPARE(s.splash->messageAlignment(), int(Qt::AlignBottom | Qt::AlignHCenter));
    }

    void finishWhenMinimized()
    {
        auto theme = NetworkTheme::forNetwork("regtest");
        QPointer<SplashScreen> splash = new SplashScreen(Qt::WindowFlags(), theme.get());
        splash->showMinimized();
        splash->slotFinish(nullptr);
        QVERIFY(!splash->isVisible());
        QVERIFY(!splash->isMinimized());
        QTRY_VERIFY(splash.isNull());
        g_uiSignals.InitProgressText("after the splash");
        QCOMPARE(g_uiSignals.InitProgressText.num_slots(), size_t(0));
        QCOMPARE(g_uiSignals.WalletLoaded.num_slots(), size_t(0));
    }
};

YELT_QT_TEST_MAIN(SplashScreenTests)
#include "splashscreen_tests.moc"
