// The program's main window.
//
// So far the window the application object drives: its title, icons and
// saved geometry ("MainWindowGeometry" of the network's settings), the
// shutdown poll, the client model slot, and the bridge that turns the node's
// messages and questions (UI hub) into message boxes. GUI thread only,
// except the bridge, which any node thread may call through the hub.
#ifndef YELT_QT_SHELL_CORVYNGUI_H
#define YELT_QT_SHELL_CORVYNGUI_H

#include <memory>

#include <QMainWindow>
#include <QString>

class ClientModel;
class NetworkTheme;
class PlatformTheme;
struct CoreMessageBridge;

class CorvynGUI : public QMainWindow
{
    Q_OBJECT

public:
    // The default of "-uiplatform".
    static const char* const defaultUiPlatform;

    // Neither theme is owned; both outlive the window.
    CorvynGUI(const PlatformTheme* platformTheme, const NetworkTheme* networkTheme, QWidget* parent = nullptr);
    // Stops the bridge first: a node thread inside it gets false, and no
    // message reaches the window once destruction has begun.
    ~CorvynGUI() override;

    // Attaches the client model (not owned), or detaches it with none.
    void attachClientModel(ClientModel* model);
    ClientModel* clientModel() const { return m_clientModel; }

public Q_SLOTS:
    // Shows a message. With the modal bit of style a message box is run
    // (title "Yeltcoin - <kind>", the text as plain text, the style's
    // buttons or OK) and *ret, when given, tells whether OK was pressed.
    // Without it the message is a passing notification; *ret is untouched.
    void message(const QString& title, const QString& message, unsigned int style, bool* ret = nullptr);

private Q_SLOTS:
    // Quits the event loop once the node's shutdown has been requested;
    // the application's 200 ms poll calls it (by name).
    void detectShutdown();

private:
    void connectCoreMessages();
    void disconnectCoreMessages();

    // The wallet pages are not in the program yet: it runs as a node.
    const bool m_walletEnabled = false;
    ClientModel* m_clientModel = nullptr;
    const PlatformTheme* m_platformTheme;
    std::shared_ptr<CoreMessageBridge> m_bridge;
};

#endif
