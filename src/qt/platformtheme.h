// How the GUI looks on the desktop platform it was asked to fit: whether
// push buttons show images, whether single-colour icons take the palette's
// colours, and the extra spacing of lists.
//
// GUI thread only: icons, images and the palette are GUI objects. A theme is
// immutable once made; its owner is the application object, and windows
// hold it without owning it.
#ifndef YELT_QT_PLATFORMTHEME_H
#define YELT_QT_PLATFORMTHEME_H

#include <memory>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class PlatformTheme
{
public:
    // The theme of the named platform ("macosx", "windows" or "other",
    // compared exactly), or none for any other name.
    static std::unique_ptr<PlatformTheme> forPlatform(const QString& name);

    // With tintIcons, iconColor is whichever of the application palette's
    // highlight and highlighted-text colours lies closer in lightness to its
    // window text (a tie picks highlighted text); otherwise opaque black.
    // textColor is always the palette's window-text colour. The palette is
    // read once, here: a later palette change recolours nothing.
    PlatformTheme(const QString& name, bool buttonImages, bool tintIcons, bool extraSpacing);

    const QString& name() const { return m_name; }
    bool buttonImages() const { return m_buttonImages; }
    bool tintIcons() const { return m_tintIcons; }
    bool extraSpacing() const { return m_extraSpacing; }
    const QColor& iconColor() const { return m_iconColor; }
    const QColor& textColor() const { return m_textColor; }

    // The image or icon at path (a resource), recoloured to iconColor when
    // the platform tints icons, as loaded otherwise. A path that does not
    // load gives an empty image or icon.
    QImage tintedImage(const QString& path) const;
    QIcon tintedIcon(const QString& path) const;
    QIcon tintedIcon(const QIcon& icon) const;

    // Always recoloured to textColor, whatever the platform (menu icons).
    QIcon textTintedIcon(const QString& path) const;
    QIcon textTintedIcon(const QIcon& icon) const;

private:
    QString m_name;
    bool m_buttonImages;
    bool m_tintIcons;
    bool m_extraSpacing;
    QColor m_iconColor;
    QColor m_textColor;
};

// Turns image into 32-bit ARGB (not premultiplied) and gives every pixel
// colour's red, green and blue, keeping the pixel's own alpha. An empty
// image stays empty.
void recolourImage(QImage& image, const QColor& colour);

// The icon of the image at path, recoloured; empty when it does not load.
QIcon recolourIcon(const QString& path, const QColor& colour);
// Every size the icon offers (normal mode, off state), recoloured; an icon
// without sizes gives an empty icon.
QIcon recolourIcon(const QIcon& icon, const QColor& colour);

#endif
