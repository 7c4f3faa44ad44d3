// The main window: its title and icons in node and wallet mode, the
// actions, menus and tab bar of each mode, the wallet actions that wait for
// a wallet, page switches, drag and drop, closing, the shutdown poll, and
// the bridge that brings the node's messages and questions to the user from
// any thread, answering true only for OK, and never reaching a window that
// is being destroyed.
#include "common/qt_test.h"
#include "stubwalletframe.h"

#include <qt/clientmodel.h>
#include <qt/optionsmodel.h>
#include <qt/shell/rpcconsole.h>

#include <qt/platformtheme.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/networktheme.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

// Runs the real main window against a stub wallet frame and checks it from outside, through its
// actions, title, signals and dialogs. Window builds one fresh window per test, Action and
// MenuTexts look into it by object name, and the wallet tests install the stub frame before that
// window exists. Modal boxes block their caller, so a test arms an answerer first and reads what
// it recorded afterwards. The chain parameters, the parsed arguments and the shutdown request are
// shared by the whole process, hence the set-up and clean-up around the tests. The metatypes let
// Qt Test carry the two QMessageBox types as data columns.
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

// Raw QMessageBox button bits, put straight into a message style: the "question" row passes YES_NO
// and expects just those buttons on the box.
const unsigned int YES_NO = QMessageBox::Yes | QMessageBox::No;
const unsigned int OK_CANCEL = QMessageBox::Ok | QMessageBox::Cancel;

// The window receives plain pointers to both themes. Members are destroyed in reverse order, so
// gui must stay declared last for the themes to outlive it.
struct Window {
    std::unique_ptr<PlatformTheme> platform = PlatformTheme::forPlatform("windows");
    std::unique_ptr<NetworkTheme> network;
    std::unique_ptr<CorvynGUI> gui;
    // The default matches the chain that initTestCase selects. Only the title tests pass another
    // id, to choose another theme.
    explicit Window(const char* networkId = "regtest")
        : network(NetworkTheme::forNetwork(networkId)),
          gui(std::make_unique<CorvynGUI>(platform.get(), network.get()))
    {
    }
};

// Finds an action by object name at any depth below the window. The result is null for an unknown
// name and the callers use it unchecked, so renaming an action means changing the names here too.
QAction* Action(const CorvynGUI& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The actions that need a wallet: expected disabled in node mode, and in wallet mode until a
// wallet is attached. An action added to that group belongs in this list, as the loops check
// nothing else.
const char* const WALLET_ACTIONS[] = {
    "actOverview",    "actSend",          "actSendMenu",         "actReceive",       "actReceiveMenu",
    "actHistory",     "actEncryptWallet", "actBackupWallet",     "actChangePassphrase", "actSignMessage",
    "actVerifyMessage", "actSendingAddresses", "actReceivingAddresses", "actOpenUri",
};
// These stay enabled in both modes, with or without a wallet.
const char* const KEY_VALUE_ACTIONS[] = {"actYelt", "actOvc", "actOvr"};

// Lists object names, not visible texts, with "-" for a separator. One comparison thus covers a
// menu's entries, order and grouping and doesn't depend on wording or language.
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->objectName());
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named with the suffix
// _data supplies the rows for its namesake, initTestCase runs once before the rest, and cleanup
// runs after every test row.
class CorvynGUITests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An attached client model reads the network's parameters.
    void initTestCase() { SelectChainParams("regtest"); }
    // detectShutdown leaves a request pending; without this a later window's poll could see it.
    void cleanup() { TEST_ClearShutdownRequest(); }

    void title_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        // The main network adds no suffix, but the space before it stays, so the expected title
        // ends in a blank.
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
        // QIcon has no equality operator, so the sizes on offer stand in for comparing the icons
        // themselves.
        QCOMPARE(window.gui->windowIcon().availableSizes(), window.network->trayIcon().availableSizes());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void walletModeTitle_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "main" << "Y.ELT Wallet & NetDB - Wallet ";
        QTest::newRow("regtest") << "regtest" << "Y.ELT Wallet & NetDB - Wallet [regtest]";
    }

    void walletModeTitle()
    {
        QFETCH(QString, network);
        // Must come before the window, which settles its mode while it is constructed.
        WalletFrameInstalled installed;
        Window window(network.toLatin1().constData());
        QVERIFY(window.gui->walletEnabled());
        QTEST(window.gui->windowTitle(), "title");
    }

    // "-disablewallet" runs a window with wallet pages as a node.
    void disableWallet()
    {
        // Wallet pages are installed here, so only the switch can account for node mode.
        WalletFrameInstalled installed;
        const char* argv[] = {"test", "-disablewallet"};
        g_argStore.ParseCommandLine(2, argv);
        Window window;
        // Parses again with the program name alone. This stands before the checks because a
        // failing QVERIFY returns from the test at once and would skip it.
        g_argStore.ParseCommandLine(1, argv);
        QVERIFY(!window.gui->walletEnabled());
        QVERIFY(window.gui->windowTitle().contains(" - Node "));
    }

    // Node mode: the debug window is the central area; no tab bar, no
    // wallet menu entries; attaching a wallet is refused and enables
    // nothing.
    void nodeMode()
    {
        Window window;
        QVERIFY(!window.gui->walletEnabled());
        QVERIFY(!window.gui->walletFrame());
        // QCOMPARE wants the same type on both sides, hence the cast to QWidget.
        QCOMPARE(window.gui->centralWidget(), static_cast<QWidget*>(window.gui->rpcConsole()));
        QVERIFY(window.gui->findChildren<QToolBar*>().isEmpty());
        // Direct children only, so a submenu can't shift the indexes used below. The size check
        // comes first because it ends the test before a missing menu is indexed.
        const QList<QMenu*> menus = window.gui->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 3);
        QCOMPARE(MenuTexts(menus[0]), QStringList{"actQuit"});
        QCOMPARE(MenuTexts(menus[1]), QStringList{"actOptions"});
        QCOMPARE(MenuTexts(menus[2]), (QStringList{"actCommandLineHelp", "-", "actAbout", "actAboutQt"}));
        // QVERIFY2 prints the action's name, which tells which turn of the loop failed.
        for (const char* name : WALLET_ACTIONS) QVERIFY2(!Action(*window.gui, name)->isEnabled(), name);
        for (const char* name : KEY_VALUE_ACTIONS) QVERIFY2(Action(*window.gui, name)->isEnabled(), name);
        // The null model is not the reason for the refusal: walletMode attaches the same null
        // successfully. The mode alone decides.
        QVERIFY(!window.gui->attachWallet(CorvynGUI::defaultWalletName, nullptr));
        QVERIFY(!window.gui->selectWallet(CorvynGUI::defaultWalletName));
        for (const char* name : WALLET_ACTIONS) QVERIFY2(!Action(*window.gui, name)->isEnabled(), name);
        QVERIFY(!window.gui->handlePaymentRequest(SendCoinsRecipient()));
    }

    // Wallet mode: the tab bar of the seven pages; the wallet actions wait
    // for a wallet while the key-value ones stay enabled; detaching
    // disables them again.
    void walletMode()
    {
        WalletFrameInstalled installed;
        Window window;
        // The cast holds because the installed frame is the stub, whose wallets, calls and
        // acceptPayments members the tests read and set.
        auto* frame = static_cast<StubWalletFrame*>(window.gui->walletFrame());
        QVERIFY(frame);
        QCOMPARE(window.gui->centralWidget(), static_cast<QWidget*>(frame));
        const QList<QToolBar*> bars = window.gui->findChildren<QToolBar*>();
        QCOMPARE(bars.size(), 1);
        QStringList tabs;
        for (const QAction* action : bars[0]->actions()) tabs << action->objectName();
        // The order matters beyond looks: actYelt is the fifth tab and its shortcut is Alt+5.
        QCOMPARE(tabs, (QStringList{"actOverview", "actSend", "actReceive", "actHistory", "actYelt", "actOvc", "actOvr"}));
        // The overview page is already chosen although no wallet is there and its action is still
        // disabled.
        QVERIFY(Action(*window.gui, "actOverview")->isChecked());
        const QList<QMenu*> menus = window.gui->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(MenuTexts(menus[0]), (QStringList{"actOpenUri", "actBackupWallet", "actSignMessage", "actVerifyMessage",
                                                   "-", "actSendingAddresses", "actReceivingAddresses", "-", "actQuit"}));
        // Node mode has no such entry, since there the debug window already fills the central
        // area.
        QCOMPARE(MenuTexts(menus[2]).first(), QStringLiteral("actDebugWindow"));

        for (const char* name : WALLET_ACTIONS) QVERIFY2(!Action(*window.gui, name)->isEnabled(), name);
        for (const char* name : KEY_VALUE_ACTIONS) QVERIFY2(Action(*window.gui, name)->isEnabled(), name);
        QVERIFY(window.gui->attachWallet(CorvynGUI::defaultWalletName, nullptr));
        QVERIFY(window.gui->selectWallet(CorvynGUI::defaultWalletName));
        // An unknown name is refused, and the loop that follows shows that the refusal leaves the
        // selected wallet's actions enabled.
        QVERIFY(!window.gui->selectWallet("other"));
        for (const char* name : WALLET_ACTIONS) QVERIFY2(Action(*window.gui, name)->isEnabled(), name);
        window.gui->detachAllWallets();
        QVERIFY(frame->wallets.isEmpty());
        for (const char* name : WALLET_ACTIONS) QVERIFY2(!Action(*window.gui, name)->isEnabled(), name);
        for (const char* name : KEY_VALUE_ACTIONS) QVERIFY2(Action(*window.gui, name)->isEnabled(), name);
    }

    // A page action turns its page on and the frame follows; the message
    // tabs switch no page.
    void pageSwitches()
    {
        WalletFrameInstalled installed;
        Window window;
        auto* frame = static_cast<StubWalletFrame*>(window.gui->walletFrame());
        window.gui->attachWallet(CorvynGUI::defaultWalletName, nullptr);
        Action(*window.gui, "actOvc")->trigger();
        QVERIFY(Action(*window.gui, "actOvc")->isChecked());
        // The menu twin can't be checked itself, so its effect shows on the tab action actSend.
        Action(*window.gui, "actSendMenu")->trigger();
        QVERIFY(Action(*window.gui, "actSend")->isChecked());
        Action(*window.gui, "actSignMessage")->trigger();
        QVERIFY(Action(*window.gui, "actSend")->isChecked());
        Action(*window.gui, "actEncryptWallet")->trigger();
        // The stub logs each call it gets. These four entries take indexes 0 to 3, which is why
        // the payment check further down starts at mid(4).
        QCOMPARE(frame->calls, (QStringList{"ovc", "send ", "sign ", "encrypt 1"}));

        SendCoinsRecipient recipient;
        recipient.address = "addr";
        QVERIFY(window.gui->handlePaymentRequest(recipient));
        // From here the stub turns payments down. The request still reaches it and is logged, but
        // the window must pass on the false and leave the page alone.
        frame->acceptPayments = false;
        QVERIFY(!window.gui->handlePaymentRequest(recipient));
        // Accepted, the send page comes up; refused, nothing follows.
        QCOMPARE(frame->calls.mid(4), (QStringList{"pay addr", "send ", "pay addr"}));
    }

    // Disabled until the window was first shown.
    void enabledAfterFirstShow()
    {
        Window window;
        for (const char* name : {"actAbout", "actOptions", "actDebugWindow"})
            QVERIFY2(!Action(*window.gui, name)->isEnabled(), name);
        // The first show is the only step between the two loops, so it alone must enable the three
        // actions.
        window.gui->show();
        for (const char* name : {"actAbout", "actOptions", "actDebugWindow"})
            QVERIFY2(Action(*window.gui, name)->isEnabled(), name);
    }

    void actionTexts()
    {
        Window window;
        QCOMPARE(Action(*window.gui, "actAbout")->text(), QStringLiteral("&About Yeltcoin Core"));
        QCOMPARE(Action(*window.gui, "actOvc")->text(), QStringLiteral("Overlay Cloud(OVC)"));
        QCOMPARE(Action(*window.gui, "actOvr")->statusTip(), QStringLiteral("OVR related operations"));
        QCOMPARE(Action(*window.gui, "actYelt")->shortcut(), QKeySequence(Qt::ALT + Qt::Key_5));
        QCOMPARE(Action(*window.gui, "actYelt")->toolTip(), QStringLiteral("Y.ELT related operations"));
        QCOMPARE(Action(*window.gui, "actQuit")->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_Q));
        // On macOS Qt moves menu entries into the application menu by role, and by default guesses
        // the role from the text. QuitRole asks for that place; NoRole on the command-line help
        // keeps it where it was put.
        QCOMPARE(Action(*window.gui, "actQuit")->menuRole(), QAction::QuitRole);
        QCOMPARE(Action(*window.gui, "actCommandLineHelp")->menuRole(), QAction::NoRole);
        // A menu twin takes its tooltip from the tab action's status tip, so the two descriptions
        // can't drift apart.
        QCOMPARE(Action(*window.gui, "actSendMenu")->toolTip(), Action(*window.gui, "actSend")->statusTip());
        QVERIFY(!Action(*window.gui, "actSendMenu")->isCheckable());
    }

    // Each dropped URL is one receivedURI, in order; a drag without URLs
    // is refused.
    void dropUrls()
    {
        Window window;
        // The spy must exist before the drop, as it records only what is emitted after it
        // connects.
        QSignalSpy uris(window.gui.get(), &CorvynGUI::receivedURI);
        QMimeData text;
        text.setText("plain");
        // A drag event starts out ignored, so it counts as accepted only if the window accepts it.
        // The event merely points to the mime data, which has to outlive it.
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.gui.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData urls;
        urls.setUrls({QUrl("yeltcoin:a"), QUrl("yeltcoin:b"), QUrl::fromLocalFile("/tmp/c.request")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.gui.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.gui.get(), &drop);
        // Checked before the entries are read, because a shorter list would make at(2) run out of
        // range.
        QCOMPARE(uris.count(), 3);
        QCOMPARE(uris.at(0).at(0).toString(), QStringLiteral("yeltcoin:a"));
        QCOMPARE(uris.at(1).at(0).toString(), QStringLiteral("yeltcoin:b"));
        QCOMPARE(uris.at(2).at(0).toString(), QStringLiteral("file:///tmp/c.request"));
    }

    // With minimize-on-close the close button minimises and the window
    // stays.
    void minimizeOnClose()
    {
        OptionsModel options;
        options.setData(options.index(OptionsModel::RowMinimizeOnClose), true);
        ClientModel model(&options);
        Window window;
        window.gui->attachClientModel(&model);
        window.gui->show();
        // close() returns false when the window ignores the close event, which is how it stays
        // alive to be minimised.
        QVERIFY(!window.gui->close());
        QVERIFY(window.gui->isMinimized());
        window.gui->attachClientModel(nullptr);
        // Puts the option back, so that it isn't left on for the tests that follow.
        options.setData(options.index(OptionsModel::RowMinimizeOnClose), false);
    }

    // The options dialog needs the client model's options; it runs modally
    // over the window.
    void optionsDialog()
    {
        Window window;
        QAction* options = Action(*window.gui, "actOptions");
        window.gui->show();
        QString seen;
        {
            // Gone before the next answerer is armed: a late poll of it
            // would otherwise take the dialog the next trigger opens.
            yelt_qttest::ModalAnswerer none([&](QWidget* modal) {
                seen = modal->metaObject()->className();
                modal->close();
            }, 300);
            options->trigger();
            // Keeps the event loop running past the answerer's 300, so a dialog opened late would
            // still be noted in seen.
            QTest::qWait(400);
        }
        QVERIFY(seen.isEmpty());
        OptionsModel model;
        ClientModel client(&model);
        window.gui->attachClientModel(&client);
        QWidget* parent = nullptr;
        // Must be armed before the trigger: the dialog runs its own event loop inside trigger(),
        // and only this callback closes it. Both variables are therefore set by the time trigger()
        // returns.
        yelt_qttest::ModalAnswerer answerer([&](QWidget* modal) {
            seen = modal->metaObject()->className();
            parent = modal->parentWidget();
            modal->close();
        });
        options->trigger();
        QCOMPARE(seen, QStringLiteral("OptionsDialog"));
        QCOMPARE(parent, static_cast<QWidget*>(window.gui.get()));
        // The model and client are declared after the window and so are destroyed before it.
        // Detaching keeps the window from holding a client model that is gone.
        window.gui->attachClientModel(nullptr);
    }

    // The client model brings the tray menu; detaching empties it and
    // disables show/hide.
    void trayMenu()
    {
        OptionsModel options;
        ClientModel model(&options);
        Window window;
        QVERIFY(!window.gui->trayIcon()->contextMenu());
        window.gui->attachClientModel(&model);
        // The pointer is kept because the menu itself survives detaching; only its entries go.
        QMenu* menu = window.gui->trayIcon()->contextMenu();
        QVERIFY(menu);
        QCOMPARE(MenuTexts(menu), (QStringList{"actToggleHide", "-", "actSendMenu", "actReceiveMenu", "-",
                                               "actSignMessage", "actVerifyMessage", "-", "actOptions",
                                               "actDebugWindow", "-", "actQuit"}));
        QCOMPARE(window.gui->trayIcon()->isVisible(), !options.hideTrayIcon());
        window.gui->attachClientModel(nullptr);
        QVERIFY(menu->actions().isEmpty());
        QVERIFY(!Action(*window.gui, "actToggleHide")->isEnabled());
    }

    // The geometry goes to the settings of the application name in use, so
    // each network name keeps its own; without a stored one the window is
    // centred on the screen.
    void geometryPerSettingsName()
    {
        // A QSettings built without arguments takes its place from these two names, so changing
        // the application name changes which store the window reads and writes.
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-testnet");
        // Removes what an earlier run may have stored; the centring check needs a start without
        // saved geometry.
        QSettings().remove("MainWindowGeometry");
        QRect placed;
        {
            Window window;
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QCOMPARE(window.gui->frameGeometry().center(), screen.center());
            // Any place away from the centre will do, so that the second window can't match it by
            // default placement.
            window.gui->setGeometry(40, 50, 700, 500);
            placed = window.gui->geometry();
        }
        // The first window was never closed, only destroyed, and its geometry must be stored by
        // then.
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
        // The column type must match the streamed value exactly, so the style constants are cast
        // to unsigned in the rows.
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::newRow("error") << "" << unsigned(MSGSTYLE_ERROR) << "Yeltcoin - Error" << QMessageBox::Critical
                               << QMessageBox::StandardButtons(QMessageBox::Ok);
        QTest::newRow("warning") << "" << unsigned(MSGSTYLE_WARNING) << "Yeltcoin - Warning" << QMessageBox::Warning
                                 << QMessageBox::StandardButtons(QMessageBox::Ok);
        // A caption replaces the kind word in the title but leaves the icon to the style:
        // "Rebuild" with the error style gives "Yeltcoin - Rebuild" and the critical icon.
        QTest::newRow("caption wins") << "Rebuild" << unsigned(MSGSTYLE_ERROR) << "Yeltcoin - Rebuild"
                                      << QMessageBox::Critical << QMessageBox::StandardButtons(QMessageBox::Ok);
        // With no button bits the box falls back to OK, and with no icon bits to the information
        // icon, so it can always be answered.
        QTest::newRow("no button bits") << "" << unsigned(MSGSTYLE_MODAL) << "Yeltcoin" << QMessageBox::Information
                                        << QMessageBox::StandardButtons(QMessageBox::Ok);
        // An icon bit by itself adds no kind word: this style has the error icon, yet its title is
        // plain "Yeltcoin".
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
        // message() blocks while the box is open, so the box is examined from inside this
        // callback. What is needed later is copied into seen, because the box may be gone once
        // message() returns.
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
            // Rejecting is not pressing OK, so the answer must be false even on a box whose only
            // button is OK.
            box->reject();
        });
        // Starts true, so the false expected at the end has to be written by message().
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
        // Only OK counts as consent. A caller that offers Yes and No gets false for either of
        // them.
        QTest::newRow("yes is not ok") << unsigned(MSGSTYLE_MODAL | YES_NO) << int(QMessageBox::Yes) << false;
    }

    void answer()
    {
        QFETCH(unsigned int, style);
        QFETCH(int, press);
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::StandardButton(press));
        // A data row always has a tag, so this starts false. The two rows that expect true thus
        // prove that message() wrote the answer; messageBox covers the change from true to false.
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
        window.gui->message("", "a warning passing by", MSGSTYLE_ICON_WARNING, &answer);
        // Gives a box that was queued rather than opened at once the time to appear.
        QTest::qWait(100);
        QVERIFY(!seen.seen);
        QVERIFY(answer); // untouched
    }

    // Without tray balloons (none here) a critical notification still
    // reaches the user, as a box titled by its kind.
    void criticalNotificationWithoutTray()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        // The same call with only the warning bit shows no box in notModalShowsNoBox; the error
        // bit makes the difference. With both bits set, error also decides the icon.
        window.gui->message("", "<b>no markup</b>", MSGSTYLE_ICON_ERROR | MSGSTYLE_ICON_WARNING);
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Yeltcoin"));
        QCOMPARE(seen.text, QStringLiteral("<b>no markup</b>"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    // A node thread waits for the user's answer to a modal message.
    void relayFromNodeThread()
    {
        Window window;
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        // -1 means not answered yet, which keeps a false answer, 0, apart from a call still
        // waiting. It is atomic because the node thread writes it while this one polls.
        std::atomic<int> result{-1};
        std::thread node([&] { result = g_uiSignals.MessageBox("Disk is full", "", MSGSTYLE_ERROR) ? 1 : 0; });
        // Polls while running the event loop, which the box needs in order to open and be
        // answered. Joining first would deadlock, each thread waiting for the other.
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
            // The second text differs from the first so that the check below can tell which one
            // was shown.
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
        // Waiting for a queued call would never end here, since this thread is the one that would
        // have to serve it. The call must go straight through.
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
        // Joins without running the event loop, so the test would hang if the call waited for the
        // GUI thread.
        node.join();
        QCOMPARE(result.load(), 0);
        // Delivers what the call queued while the window still exists.
        QCoreApplication::processEvents();
    }

    // The window goes while a node thread waits for its answer: the thread
    // is released with false, and nothing reaches the deleted window.
    void windowGoneWhileWaiting()
    {
        // Repeated because the outcome depends on timing. The delay of round % 4 runs through 0,
        // 1, 2 and 3 ms, five times each, so the window can go before, while or after the thread
        // posts its message.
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
            // No event loop has run since the thread started, so the box can't have been answered
            // and false is the only right result. The join below returns only if the destruction
            // released the waiting thread.
            window.gui.reset();
            node.join();
            QCOMPARE(result.load(), 0);
        }
        yelt_qttest::SeenBox seen;
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Ok);
        // Runs the event loop so that a call left over from any round would now show itself as a
        // box.
        QTest::qWait(50);
        QVERIFY(!seen.seen);
        // No window: nobody is asked.
        QVERIFY(!g_uiSignals.MessageBox("nobody", "", MSGSTYLE_ERROR));
    }

    void detectShutdown()
    {
        Window window;
        bool quitBySafety = false;
        // Started from inside the event loop, because quit() has no effect before exec() runs. The
        // slot is invoked by name, through the meta-object system.
        QTimer::singleShot(0, window.gui.get(), [&] { QMetaObject::invokeMethod(window.gui.get(), "detectShutdown"); });
        // Ends the first loop after 200 ms. If the poll had quit by itself, exec() would have
        // returned with the flag still false.
        QTimer::singleShot(200, [&] {
            quitBySafety = true;
            QApplication::quit();
        });
        QApplication::exec();
        QVERIFY2(quitBySafety, "no shutdown was requested, so the poll must not quit");

        RequestShutdown();
        quitBySafety = false;
        QTimer::singleShot(0, window.gui.get(), [&] { QMetaObject::invokeMethod(window.gui.get(), "detectShutdown"); });
        // A local timer, unlike a static single shot, dies with the test. Otherwise its 5000 ms
        // callback could fire later, write to a flag that no longer exists and quit another test's
        // event loop.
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

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it, at the end.
YELT_QT_TEST_MAIN(CorvynGUITests)
#include "corvyngui_tests.moc"
