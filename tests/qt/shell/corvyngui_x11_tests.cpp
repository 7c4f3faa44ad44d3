// The main window on a real display (Xvfb): minimised with minimize-to-tray
// it hides once the event has returned, a tray click brings it back and a
// double click does nothing; without a tray it minimises as usual; the show/hide toggle hides a visible window
// that nothing covers and restores a minimised one.
#include "common/qt_test.h"

#include <qt/clientmodel.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/networktheme.h>

#include <consensus/chainparams.h>

#include <QAction>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

struct Fixture {
    std::unique_ptr<PlatformTheme> platform = PlatformTheme::forPlatform("windows");
    std::unique_ptr<NetworkTheme> network = NetworkTheme::forNetwork("regtest");
    OptionsModel options;
    ClientModel model{&options};
    std::unique_ptr<CorvynGUI> gui;

    explicit Fixture(bool minimizeToTray)
    {
        options.setData(options.index(OptionsModel::RowMinimizeToTray), minimizeToTray);
        gui = std::make_unique<CorvynGUI>(platform.get(), network.get());
        gui->attachClientModel(&model);
    }
    ~Fixture()
    {
        gui->attachClientModel(nullptr);
        options.setData(options.index(OptionsModel::RowMinimizeToTray), false);
    }

    void tray(QSystemTrayIcon::ActivationReason reason)
    {
        QMetaObject::invokeMethod(gui.get(), "trayIconActivated", Q_ARG(QSystemTrayIcon::ActivationReason, reason));
    }
};

} // namespace

class CorvynGUIX11Tests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        qRegisterMetaType<QSystemTrayIcon::ActivationReason>("QSystemTrayIcon::ActivationReason");
    }

    // With a tray (stood in for: this display has none) the window hides.
    void minimizeToTray()
    {
        GUIUtil::TEST_setSystemTray(1);
        Fixture f(true);
        f.gui->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gui.get()));
        f.gui->showMinimized();
        QTRY_VERIFY(!f.gui->isVisible());
        f.tray(QSystemTrayIcon::DoubleClick);
        QTest::qWait(100);
        QVERIFY(!f.gui->isVisible());
        f.tray(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(f.gui->isVisible());
        GUIUtil::TEST_setSystemTray(-1);
    }

    // This display has no tray: with the option set (on a desktop that had
    // one) the window minimises as usual and stays where it can be found.
    void minimizeToTrayWithoutATray()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        Fixture f(true);
        f.gui->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gui.get()));
        f.gui->showMinimized();
        QTRY_VERIFY(f.gui->isMinimized());
        QTest::qWait(200);
        QVERIFY(f.gui->isVisible());
        f.gui->findChild<QAction*>("actToggleHide")->trigger();
        QTRY_VERIFY(!f.gui->isMinimized());
        QVERIFY(f.gui->isVisible());
    }

    // Without the option a minimised window stays as it is.
    void minimizeWithoutTray()
    {
        Fixture f(false);
        f.gui->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.gui.get()));
        f.gui->showMinimized();
        QTest::qWait(200);
        QVERIFY(f.gui->isVisible());
        QVERIFY(f.gui->isMinimized());
        // The toggle restores a minimised window.
        f.gui->findChild<QAction*>("actToggleHide")->trigger();
        QTRY_VERIFY(!f.gui->isMinimized());
    }

    void toggleHidesUncoveredWindow()
    {
        Fixture f(false);
        f.gui->show();
        f.gui->raise();
        QVERIFY(QTest::qWaitForWindowExposed(f.gui.get()));
        f.gui->findChild<QAction*>("actToggleHide")->trigger();
        QTRY_VERIFY(!f.gui->isVisible());
        f.gui->findChild<QAction*>("actToggleHide")->trigger();
        QTRY_VERIFY(f.gui->isVisible());
    }
};

YELT_QT_TEST_MAIN(CorvynGUIX11Tests)
#include "corvyngui_x11_tests.moc"
