// The platform table, the choice of the icon colour and the recolouring of
// images and icons.
#include "common/qt_test.h"

#include <qt/platformtheme.h>

#include <cstdlib>

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTest>

namespace {

// A 4 x 1 image: opaque red, half-transparent green, fully transparent
// blue, and a quarter-alpha white.
QImage FourPixels()
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 255, 0));
    image.setPixel(3, 0, qRgba(255, 255, 255, 64));
    return image;
}

// Every pixel has colour's red, green and blue, and the alphas are those
// of original. An image that went through a pixmap is stored premultiplied,
// so a pixel of alpha a may be off by up to 255 / a.
void CheckRecoloured(const QImage& result, const QImage& original, const QColor& colour)
{
    QCOMPARE(result.size(), original.size());
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const QRgb got = result.pixel(x, y);
            const int alpha = qAlpha(got);
            QCOMPARE(alpha, qAlpha(original.pixel(x, y)));
            if (alpha == 0) continue; // the colour of an invisible pixel does not matter
            const int slack = alpha == 255 ? 0 : 255 / alpha + 1;
            if (std::abs(qRed(got) - colour.red()) > slack || std::abs(qGreen(got) - colour.green()) > slack ||
                std::abs(qBlue(got) - colour.blue()) > slack)
                QFAIL(qPrintable(QString("pixel %1,%2 is %3, not %4").arg(x).arg(y)
                                     .arg(QColor(got).name(), colour.name())));
        }
    }
}

QPalette MakePalette(const QColor& text, const QColor& highlight, const QColor& highlightedText)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

} // namespace

class PlatformThemeTests : public QObject
{
    Q_OBJECT

private:
    QPalette m_saved;

private Q_SLOTS:
    void initTestCase() { m_saved = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_saved); }

    void table_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("buttonImages");
        QTest::addColumn<bool>("tintIcons");
        QTest::addColumn<bool>("extraSpacing");
        QTest::newRow("macosx") << "macosx" << true << false << false << true;
        QTest::newRow("windows") << "windows" << true << true << false << false;
        QTest::newRow("other") << "other" << true << true << true << false;
        QTest::newRow("capital W") << "Windows" << false << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
        QTest::newRow("trailing space") << "other " << false << false << false << false;
    }

    void table()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const auto theme = PlatformTheme::forPlatform(name);
        QCOMPARE(theme != nullptr, exists);
        if (!theme) return;
        QCOMPARE(theme->name(), name);
        QTEST(theme->buttonImages(), "buttonImages");
        QTEST(theme->tintIcons(), "tintIcons");
        QTEST(theme->extraSpacing(), "extraSpacing");
    }

    void iconColour_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("highlightedText");
        QTest::addColumn<QColor>("expected");
        // Dark text, dark highlight, white highlighted text: the highlight.
        QTest::newRow("dark highlight") << QColor(0, 0, 0) << QColor(0, 0, 128) << QColor(255, 255, 255)
                                        << QColor(0, 0, 128);
        // Dark text on a light highlight with dark highlighted text.
        QTest::newRow("light highlight") << QColor(16, 16, 16) << QColor(200, 220, 255) << QColor(20, 20, 20)
                                         << QColor(20, 20, 20);
        // Both equally far from the text's lightness: highlighted text wins.
        QTest::newRow("tie") << QColor(128, 128, 128) << QColor(100, 100, 100) << QColor(156, 156, 156)
                             << QColor(156, 156, 156);
    }

    void iconColour()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, highlight);
        QFETCH(QColor, highlightedText);
        QApplication::setPalette(MakePalette(text, highlight, highlightedText));

        const auto other = PlatformTheme::forPlatform("other");
        QTEST(other->iconColor(), "expected");
        QCOMPARE(other->textColor(), text);

        // Without tinting the icon colour stays opaque black; the text
        // colour is the palette's all the same.
        const auto windows = PlatformTheme::forPlatform("windows");
        QCOMPARE(windows->iconColor(), QColor(Qt::black));
        QCOMPARE(windows->iconColor().alpha(), 255);
        QCOMPARE(windows->textColor(), text);
    }

    void paletteChangeLater()
    {
        QApplication::setPalette(MakePalette(Qt::black, QColor(0, 0, 128), Qt::white));
        const auto theme = PlatformTheme::forPlatform("other");
        QApplication::setPalette(MakePalette(Qt::white, Qt::yellow, Qt::black));
        QCOMPARE(theme->iconColor(), QColor(0, 0, 128));
        QCOMPARE(theme->textColor(), QColor(Qt::black));
    }

    void recolourImageKeepsAlpha()
    {
        const QImage original = FourPixels();
        QImage image = original;
        const QColor colour(10, 20, 30);
        recolourImage(image, colour);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        CheckRecoloured(image, original, colour);
        QCOMPARE(qAlpha(image.pixel(2, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(1, 0)), 128);

        // A premultiplied source is turned into plain ARGB first, so the
        // kept alphas are the real ones.
        QImage premultiplied = original.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        recolourImage(premultiplied, colour);
        CheckRecoloured(premultiplied, original, colour);

        QImage empty;
        recolourImage(empty, colour);
        QVERIFY(empty.isNull());
    }

    void recolourIconEverySize()
    {
        QIcon icon;
        for (int side : {16, 32}) {
            QImage image = FourPixels().scaled(side, side);
            icon.addPixmap(QPixmap::fromImage(image));
        }
        const QColor colour(200, 100, 50);
        const QIcon result = recolourIcon(icon, colour);
        QCOMPARE(result.availableSizes(), icon.availableSizes());
        for (const QSize& size : icon.availableSizes())
            CheckRecoloured(result.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), colour);

        QVERIFY(recolourIcon(QIcon(), colour).isNull());
        QVERIFY(recolourIcon(QStringLiteral(":/icons/no-such-icon"), colour).isNull());
    }

    void tintingByPlatform()
    {
        QApplication::setPalette(MakePalette(QColor(30, 60, 90), QColor(0, 0, 128), Qt::white));
        const QString path = QStringLiteral(":/icons/corvyn");
        const QImage plain(path);
        QVERIFY2(!plain.isNull(), "the logo resource must load");

        const auto windows = PlatformTheme::forPlatform("windows");
        QCOMPARE(windows->tintedImage(path), plain);
        const QSize size = plain.size();
        QCOMPARE(windows->tintedIcon(path).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 plain.convertToFormat(QImage::Format_ARGB32));
        CheckRecoloured(windows->textTintedIcon(path).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                        plain.convertToFormat(QImage::Format_ARGB32), QColor(30, 60, 90));

        const auto other = PlatformTheme::forPlatform("other");
        const QImage argb = plain.convertToFormat(QImage::Format_ARGB32);
        CheckRecoloured(other->tintedImage(path), argb, other->iconColor());
        CheckRecoloured(other->tintedIcon(path).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), argb,
                        other->iconColor());
        // An icon made from the picture (an icon read from an SVG file
        // knows no sizes, so it has nothing to recolour).
        const QIcon pictureIcon(QPixmap::fromImage(plain));
        CheckRecoloured(other->textTintedIcon(pictureIcon).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                        argb, QColor(30, 60, 90));

        QVERIFY(other->tintedImage(QStringLiteral(":/icons/no-such-icon")).isNull());
        QVERIFY(windows->tintedIcon(QStringLiteral(":/icons/no-such-icon")).pixmap(16).isNull());
    }
};

YELT_QT_TEST_MAIN(PlatformThemeTests)
#include "platformtheme_tests.moc"
