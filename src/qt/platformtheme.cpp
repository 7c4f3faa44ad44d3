/*
 * Picks a row of look-and-feel flags by platform name, takes the two icon colours from the
 * application palette, and recolours images and icons with them. The tinted methods obey the
 * platform's flag, while the text-tinted ones ignore it. Both paths end in recolourImage(), which
 * does the pixel work.
 */
#include <qt/platformtheme.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>

namespace {

struct PlatformRow {
    const char* name;
    bool buttonImages;
    bool tintIcons;
    bool extraSpacing;
};

// Looked up in this order.
const PlatformRow PLATFORM_ROWS[] = {
    {"macosx", false, false, true},
    {"windows", true, false, false},
    {"other", true, true, false},
};

} // namespace

std::unique_ptr<PlatformTheme> PlatformTheme::forPlatform(const QString& name)
{
    for (const PlatformRow& row : PLATFORM_ROWS) {
        if (name == QLatin1String(row.name))
            return std::make_unique<PlatformTheme>(name, row.buttonImages, row.tintIcons, row.extraSpacing);
    }
    return nullptr;
}

PlatformTheme::PlatformTheme(const QString& name, bool buttonImages, bool tintIcons, bool extraSpacing)
    : m_name(name), m_buttonImages(buttonImages), m_tintIcons(tintIcons), m_extraSpacing(extraSpacing),
      m_iconColor(Qt::black), m_textColor(Qt::black)
{
    // The palette comes from the GUI application object, so that object must exist before a theme
    // is made.
    const QPalette palette = QGuiApplication::palette();
    if (m_tintIcons) {
        const QColor highlight = palette.color(QPalette::Highlight);
        const QColor highlightedText = palette.color(QPalette::HighlightedText);
        const int text = palette.color(QPalette::WindowText).lightness();
        // With window text at lightness 0, highlight at 120 and highlighted text at 255, the
        // distances are 120 and 255, so highlight is taken.
        m_iconColor = std::abs(highlight.lightness() - text) < std::abs(highlightedText.lightness() - text)
                          ? highlight
                          : highlightedText;
    }
    m_textColor = palette.color(QPalette::WindowText);
}

QImage PlatformTheme::tintedImage(const QString& path) const
{
    QImage image(path);
    if (m_tintIcons) recolourImage(image, m_iconColor);
    return image;
}

QIcon PlatformTheme::tintedIcon(const QString& path) const
{
    if (!m_tintIcons) return QIcon(path);
    return recolourIcon(path, m_iconColor);
}

QIcon PlatformTheme::tintedIcon(const QIcon& icon) const
{
    if (!m_tintIcons) return icon;
    return recolourIcon(icon, m_iconColor);
}

QIcon PlatformTheme::textTintedIcon(const QString& path) const { return recolourIcon(path, m_textColor); }

QIcon PlatformTheme::textTintedIcon(const QIcon& icon) const { return recolourIcon(icon, m_textColor); }

void recolourImage(QImage& image, const QColor& colour)
{
    if (image.isNull()) return;
    // The loop below reads each line as QRgb values, which needs 32 bits a pixel.
    // Non-premultiplied colour can be replaced without scaling it by alpha: recoloured to pure
    // red, a pixel of alpha 128 becomes (255, 0, 0, 128).
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), qAlpha(line[x]));
    }
}

QIcon recolourIcon(const QString& path, const QColor& colour)
{
    QImage image(path);
    if (image.isNull()) return QIcon();
    recolourImage(image, colour);
    return QIcon(QPixmap::fromImage(image));
}

QIcon recolourIcon(const QIcon& icon, const QColor& colour)
{
    QIcon result;
    // Going size by size keeps the icon's separate drawings instead of scaling one of them.
    for (const QSize& size : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        QImage image = icon.pixmap(size).toImage();
        recolourImage(image, colour);
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}
