/*
 * Turns a network's id into its settings name, title suffix and icons. forNetwork finds the
 * matching row, and the constructor loads a picture and recolours it if the row asks for that. An
 * unknown id yields null, which CorvynMain asserts against. Pixmaps need the application object to
 * exist first.
 */
#include <qt/shell/networktheme.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

namespace {

// The two colour values work as a pair: the constructor recolours only if both are non-zero.
struct NetworkRow {
    const char* networkId;
    const char* appName;
    int hueShift;
    int saturationReduction;
    const char* titleSuffix;
};

// Searched first to last. Both test networks share one settings name.
const NetworkRow NETWORK_ROWS[] = {
    {"main", "Yeltcoin-Qt", 0, 0, ""},
    {"test", "Yeltcoin-Qt-testnet", 0, 0, QT_TRANSLATE_NOOP("SplashScreen", "[testyelt]")},
    {"regtest", "Yeltcoin-Qt-testnet", 60, 1, QT_TRANSLATE_NOOP("SplashScreen", "[regtest]")},
};

} // namespace

void NetworkTheme::shiftColours(QImage& image, int hueShift, int saturationReduction)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            int hue, saturation, lightness, alpha;
            colour.getHsl(&hue, &saturation, &lightness, &alpha);
            // fromHsl takes hues 0..359 only; an achromatic pixel's -1
            // turns into hueShift - 1 like any other hue.
            hue = (hue + hueShift) % 360;
            // In C++ the remainder keeps the sign, so a negative shift can end below zero: hue 10
            // shifted by -30 gives -20, then 340. Hue 350 shifted by 60 wraps to 50.
            if (hue < 0) hue += 360;
            // Values at or below the reduction stay as they are, so the result cannot go negative.
            if (saturation > saturationReduction) saturation -= saturationReduction;
            image.setPixelColor(x, y, QColor::fromHsl(hue, saturation, lightness, alpha));
        }
    }
}

std::unique_ptr<NetworkTheme> NetworkTheme::forNetwork(const QString& networkId)
{
    for (const NetworkRow& row : NETWORK_ROWS) {
        if (networkId == QLatin1String(row.networkId))
            return std::make_unique<NetworkTheme>(QString::fromLatin1(row.appName), row.hueShift,
                                                  row.saturationReduction, row.titleSuffix);
    }
    return nullptr;
}

NetworkTheme::NetworkTheme(const QString& appName, int hueShift, int saturationReduction, const char* titleSuffix)
    : m_appName(appName), m_titleSuffix(QCoreApplication::translate("SplashScreen", titleSuffix))
{
    // The untranslated suffix decides, so a translation cannot change which picture is used.
    const bool testNetwork = titleSuffix[0] != '\0';
    QPixmap pixmap(testNetwork ? QStringLiteral(":/icons/marlune_splash") : QStringLiteral(":/icons/corvyn"));
    if (hueShift != 0 && saturationReduction != 0) {
        QImage image = pixmap.toImage();
        shiftColours(image, hueShift, saturationReduction);
        pixmap = QPixmap::fromImage(image);
    }
    m_mainIcon = QIcon(pixmap);
    // Scaled to exactly 256 by 256, stretching a picture that is not square.
    m_trayIcon = QIcon(pixmap.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
