/*
 * Paints the start-up picture once, in the constructor; later repaints only draw that pixmap with
 * the latest text over it. Core signals reach the window through a SplashRelay: the callbacks hold
 * it weakly, check its splash pointer under its mutex and queue showMessage to the GUI thread. A
 * loaded wallet gets a progress callback of its own through the installed connector and feeds the
 * same path. The destructor clears the pointer before it drops the connections, so a callback
 * still running finds either a live splash or none.
 */
#include <qt/shell/splashscreen.h>

#include <qt/shell/networktheme.h>

#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

// What the relays share with the splash: the splash pointer (cleared under
// mutex before the splash goes) and the connections to wallets.
struct SplashRelay {
    std::mutex mutex;
    SplashScreen* splash = nullptr;
    // Touched only by the splash's constructor and destructor, so it needs no mutex; wallets does,
    // as AttachWallet adds to it on the thread raising the signal.
    std::vector<boost::signals2::scoped_connection> hub;
    std::vector<boost::signals2::scoped_connection> wallets;
};

namespace {

std::mutex g_connectorMutex;
WalletProgressConnector g_walletProgressConnector;

void SplashInitText(SplashRelay& relay, const std::string& text)
{
    // Held across the queuing too: the destructor must take this mutex to clear splash, so the
    // window cannot go between the check and the post.
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.splash) return;
    // Looked up by name at run time, so showMessage must stay a slot taking QString, int and
    // QColor; a mismatch would still compile.
    QMetaObject::invokeMethod(relay.splash, "showMessage", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(text)),
                              Q_ARG(int, Qt::AlignBottom | Qt::AlignHCenter), Q_ARG(QColor, QColor(55, 55, 55)));
}

void SplashProgress(SplashRelay& relay, const std::string& title, int percent, bool resumable)
{
    SplashInitText(relay, SplashProgressText(title, percent, resumable).toStdString());
}

void AttachWallet(const std::weak_ptr<SplashRelay>& weak, CWallet* wallet)
{
    WalletProgressConnector connector;
    {
        // Copied, so that the connector itself runs without this mutex held.
        std::lock_guard<std::mutex> lock(g_connectorMutex);
        connector = g_walletProgressConnector;
    }
    const auto relay = weak.lock();
    if (!relay || !connector) return;
    boost::signals2::connection connection = connector(wallet, [weak](const std::string& title, int percent) {
        if (auto r = weak.lock()) SplashProgress(*r, title, percent, false);
    });
    // Declared after relay, so the mutex is released before the last reference to it can go. A
    // connection added after the destructor's swap ends with the relay.
    std::lock_guard<std::mutex> lock(relay->mutex);
    relay->wallets.emplace_back(connection);
}

// The rightmost column that icon, drawn into target, covers in the rows from
// top to bottom; target.left() - 1 where it covers none of them.
int IconRimRight(const QPixmap& icon, const QRect& target, int top, int bottom)
{
    // Scaled to the target's size, so that one image pixel stands for one logical pixel of the
    // target.
    const QImage image = icon.toImage()
                             .scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    int rim = target.left() - 1;
    // Rows become image rows, clipped to the image: a target top of -122 with rows 90 to 320 gives
    // 212 to 442, cut to 429 for a height of 430.
    const int first = std::max(top - target.top(), 0);
    const int last = std::min(bottom - target.top(), image.height() - 1);
    for (int y = first; y <= last; ++y) {
        // Scans from the right and stops at the rim found so far, since columns left of it cannot
        // move it.
        for (int x = image.width() - 1; x + target.left() > rim; --x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                rim = x + target.left();
                break;
            }
        }
    }
    return rim;
}

} // namespace

void SetWalletProgressConnector(WalletProgressConnector connector)
{
    std::lock_guard<std::mutex> lock(g_connectorMutex);
    g_walletProgressConnector = std::move(connector);
}

QString SplashProgressText(const std::string& title, int percent, bool resumable)
{
    const std::string hint = resumable ? TranslateString("(press q to shutdown and continue later)")
                                       : TranslateString("press q to shutdown");
    // The title stays outside the format string, so percent signs in it are kept as they are.
    return QString::fromStdString(title + "\n" + hint + FormatStringS("\n%d", percent) + "%");
}

SplashScreen::SplashScreen(Qt::WindowFlags flags, const NetworkTheme* networkTheme)
    : QWidget(nullptr, flags), m_relay(std::make_shared<SplashRelay>())
{
    const float ratio = float(qApp->devicePixelRatio());

    const QString title = QCoreApplication::translate("SplashScreen", "Yeltcoin Core");
    const QString version = QStringLiteral("Version %1").arg(QString::fromStdString(FullVersionString()));
    const QString credit = QString::fromStdString(
        DeveloperCreditText(FormatStringS(TranslateString("Copyright (C) %i-%i"), 2017, 2018) + " "));
    const QString suffix = networkTheme->titleSuffix();
    const QString family = QApplication::font().toString();

    const int W = int(480 * ratio), H = int(320 * ratio);
    // The pixmap is sized in device pixels while the painter works in logical ones: at a ratio of
    // 2 it is 960 x 640, yet the drawing still spans 480 x 320.
    m_splashPicture = QPixmap(W, H);
    m_splashPicture.setDevicePixelRatio(ratio);
    QPainter painter(&m_splashPicture);
    painter.setPen(QColor(100, 100, 100));

    QRadialGradient gradient(QPoint(0, 0), W / ratio);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(247, 247, 247));
    painter.fillRect(QRect(0, 0, W, H), gradient);

    const QPixmap icon = networkTheme->mainIcon().pixmap(QSize(1024, 1024), QIcon::Normal, QIcon::Off);
    const QRect iconRect(-150, -122, 430, 430);
    painter.drawPixmap(iconRect, icon, icon.rect());

    const float right = W / ratio;
    painter.setFont(QFont(family, 33));
    int tw = painter.fontMetrics().horizontalAdvance(title);
    float fontFactor = 1.0f;
    // One factor shrinks all the text: a title 220 wide gives 0.8, hence sizes 26, 12 and 8 for
    // title, version and credit.
    if (tw > 176) fontFactor = 176.0f / float(tw);
    m_layout.titleSize = int(33 * fontFactor);
    painter.setFont(QFont(family, m_layout.titleSize));
    // Measured again at the final size, because tw sets the left edge of the title, version and
    // credit.
    tw = painter.fontMetrics().horizontalAdvance(title);
    painter.drawText(int(right - tw - 50), 50, title);

    m_layout.versionSize = int(15 * fontFactor);
    painter.setFont(QFont(family, m_layout.versionSize));
    m_layout.versionBaseline = 67;
    // The version starts at right - tw - 48, so a width of tw + 40 ends 8 pixels before the
    // window's edge; a longer one gets the smaller font.
    if (painter.fontMetrics().horizontalAdvance(version) > tw + 40) {
        m_layout.versionSize = int(10 * fontFactor);
        painter.setFont(QFont(family, m_layout.versionSize));
        m_layout.versionBaseline = 62;
    }
    painter.drawText(int(right - tw - 50 + 2), m_layout.versionBaseline, version);

    m_layout.creditSize = int(10 * fontFactor);
    painter.setFont(QFont(family, m_layout.creditSize));
    // Under the title, but never over the logo: its rim reaches past the
    // title's left edge in the credit's rows.
    const int creditTop = 90;
    const int rimGap = 8;
    // With tw = 176 the title starts at 254; a rim at 270 pushes the credit to 278 and leaves it
    // 152 pixels to wrap in.
    const int x = std::max(int(right - tw - 50), IconRimRight(icon, iconRect, creditTop, int(H / ratio)) + rimGap);
    const QRect creditBox(x, creditTop, int(right) - x - 50, int(H / ratio) - creditTop);
    painter.drawText(creditBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, credit, &m_layout.credit);

    if (!suffix.isEmpty()) {
        QFont bold(family, int(10 * fontFactor));
        bold.setWeight(QFont::Bold);
        m_layout.suffixSize = bold.pointSize();
        painter.setFont(bold);
        const int sw = painter.fontMetrics().horizontalAdvance(suffix);
        painter.drawText(int(right - sw - 10), 15, suffix);
    }
    painter.end();

    setWindowTitle(title + " " + suffix);
    const QSize size(int(W / ratio), int(H / ratio));
    resize(size);
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // QRect's right() is left + width - 1, hence the - 1 below too: a screen 1920 wide gives
        // 959 - 239 = 720, equal margins on both sides.
        const QPoint centre((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        move(centre - QPoint((size.width() - 1) / 2, (size.height() - 1) / 2));
    }

    connectCoreSignals();
    // The splash filters its own events, which is how key presses reach eventFilter.
    installEventFilter(this);
}

SplashScreen::~SplashScreen() { disconnectCoreSignals(); }

void SplashScreen::slotFinish(QWidget* mainWin)
{
    Q_UNUSED(mainWin);
    // A minimised window ignores hide().
    if (isMinimized()) showNormal();
    hide();
    deleteLater();
}

void SplashScreen::showMessage(const QString& message, int alignment, const QColor& color)
{
    m_messageText = message;
    m_messageAlignment = alignment;
    m_messageColor = color;
    update();
}

bool SplashScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys such as Shift carry no text, so at(0) needs the check. Only the lower-case letter
        // counts.
        if (!text.isEmpty() && text.at(0) == QLatin1Char('q')) RequestShutdown();
    }
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_splashPicture);
    painter.setPen(m_messageColor);
    painter.drawText(rect().adjusted(5, 5, -5, -5), m_messageAlignment, m_messageText);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    RequestShutdown();
    // An accepted close would hide the window.
    event->ignore();
}

void SplashScreen::connectCoreSignals()
{
    // Set without the mutex, as no callback is connected yet.
    m_relay->splash = this;
    const std::weak_ptr<SplashRelay> weak = m_relay;
    m_relay->hub.emplace_back(g_uiSignals.InitProgressText.connect([weak](const std::string& text) {
        if (auto r = weak.lock()) SplashInitText(*r, text);
    }));
    m_relay->hub.emplace_back(
        g_uiSignals.ProgressChanged.connect([weak](const std::string& title, int32_t percent, bool resumable) {
            if (auto r = weak.lock()) SplashProgress(*r, title, percent, resumable);
        }));
    m_relay->hub.emplace_back(g_uiSignals.WalletLoaded.connect([weak](CWallet* wallet) { AttachWallet(weak, wallet); }));
}

void SplashScreen::disconnectCoreSignals()
{
    {
        std::lock_guard<std::mutex> lock(m_relay->mutex);
        // From here on a callback that still gets hold of the relay queues nothing.
        m_relay->splash = nullptr;
    }
    m_relay->hub.clear();
    std::vector<boost::signals2::scoped_connection> wallets;
    {
        std::lock_guard<std::mutex> lock(m_relay->mutex);
        // Swapped out, so that the connections are cut when the local vector goes, after the mutex
        // is released.
        wallets.swap(m_relay->wallets);
    }
}
