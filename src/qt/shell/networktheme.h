// How the selected network looks: the settings name that keeps each
// network's GUI settings apart, the application and window icons (recoloured
// on the regression-test network) and the suffix of window titles.
//
// A plain value, immutable after construction; GUI thread only (it holds
// pixmaps). The program entry owns the one theme of the run.
#ifndef YELT_QT_SHELL_NETWORKTHEME_H
#define YELT_QT_SHELL_NETWORKTHEME_H

#include <memory>

#include <QIcon>
#include <QString>

class QImage;

class NetworkTheme
{
public:
    // The theme of network id "main", "test" or "regtest" (compared
    // exactly), or none for any other id.
    static std::unique_ptr<NetworkTheme> forNetwork(const QString& networkId);

    // Loads ":/icons/marlune_splash" when titleSuffix is not empty, else
    // ":/icons/corvyn". When hueShift and saturationReduction are both
    // non-zero, every pixel's hue turns by hueShift degrees and its
    // saturation drops by saturationReduction where it is above that; alpha
    // never changes. The suffix is translated in the context "SplashScreen".
    NetworkTheme(const QString& appName, int hueShift, int saturationReduction, const char* titleSuffix);

    // The application name, key of the GUI settings store.
    const QString& settingsAppName() const { return m_appName; }
    const QIcon& mainIcon() const { return m_mainIcon; }
    // The same picture scaled to 256 x 256, for the window and the tray.
    const QIcon& trayIcon() const { return m_trayIcon; }
    // Empty on the main network.
    const QString& titleSuffix() const { return m_titleSuffix; }

    // The recolouring of the constructor, in place: hues wrap past 359 and
    // an achromatic pixel's hue of -1 turns like any other.
    static void shiftColours(QImage& image, int hueShift, int saturationReduction);

private:
    QString m_appName;
    QIcon m_mainIcon;
    QIcon m_trayIcon;
    QString m_titleSuffix;
};

#endif
