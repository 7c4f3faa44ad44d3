// The small window shown while the node starts: a picture painted once
// (gradient, the network's icon, title, version, credit and the network's
// suffix) with the node's start-up texts and the progress of long
// operations over it. Pressing q, or trying to close the window, asks the
// node to shut down; the window stays until slotFinish.
//
// GUI thread, except the hub relays (splashscreen.cpp), which run on the
// thread raising the signal (the core thread during start-up) and only
// queue showMessage.
#ifndef YELT_QT_SHELL_SPLASHSCREEN_H
#define YELT_QT_SHELL_SPLASHSCREEN_H

#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class CWallet;
class NetworkTheme;
struct SplashRelay;

// How the splash hears of a wallet's progress: connects the callback to the
// wallet's progress signal (title, percent) and returns the connection. The
// wallet's code installs it; unset, wallets loaded at start-up show no
// progress on the splash. Set before the splash exists.
using WalletProgressConnector =
    std::function<boost::signals2::connection(CWallet* wallet, std::function<void(const std::string&, int)> callback)>;
void SetWalletProgressConnector(WalletProgressConnector connector);

class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    // networkTheme is not owned and outlives the splash. Centred on the
    // default screen, 480 x 320, its size fixed.
    SplashScreen(Qt::WindowFlags flags, const NetworkTheme* networkTheme);
    // Removes the hub and wallet relays first.
    ~SplashScreen() override;

    const QString& messageText() const { return m_messageText; }
    const QColor& messageColor() const { return m_messageColor; }
    int messageAlignment() const { return m_messageAlignment; }
    const QPixmap& splashPicture() const { return m_splashPicture; }

    // Point sizes the picture was drawn with (title, version, credit and
    // suffix) and the version's baseline, for tests.
    struct Layout {
        int titleSize = 0, versionSize = 0, creditSize = 0, suffixSize = 0, versionBaseline = 0;
        // Where the credit text's lines lie, in logical pixels.
        QRect credit;
    };
    const Layout& pictureLayout() const { return m_layout; }

public Q_SLOTS:
    // Hides the splash (restoring a minimised one first, which would ignore
    // the hiding) and deletes it later. mainWin is not used.
    void slotFinish(QWidget* mainWin);
    void showMessage(const QString& message, int alignment, const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectCoreSignals();
    void disconnectCoreSignals();

    QPixmap m_splashPicture;
    QString m_messageText;
    QColor m_messageColor;
    int m_messageAlignment = 0;
    Layout m_layout;
    std::shared_ptr<SplashRelay> m_relay;
};

// The progress line of a long operation: the title, then the hint that q
// shuts down (and may continue later when resumable), then percent and "%",
// on three lines.
QString SplashProgressText(const std::string& title, int percent, bool resumable);

#endif
