// The network table, and the icons: unchanged on the main and test
// networks, hue-turned with alpha kept on the regression-test network.
#include "common/qt_test.h"

#include <qt/shell/networktheme.h>

#include <cstdlib>

#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

// Images of different formats do not compare equal pixel by pixel, so both sides of a comparison
// are brought to ARGB32.
QImage Argb(const QIcon& icon, const QSize& size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Loads through a pixmap, as an icon's picture does, so that half-transparent pixels meet the same
// premultiplied rounding on both sides.
QImage Resource(const char* path)
{
    return QPixmap(QString::fromLatin1(path)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A message handler is a plain function without a context pointer, so what it collects has to be
// global.
QStringList g_warnings;

void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg) g_warnings << message;
}

// The shorter way round the colour circle, from 0 to 180: for 350 and 10 the difference is 340,
// and the result is 20.
int HueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

} // namespace

class NetworkThemeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Identifiers match exactly: another case, a longer name or an empty one gives no theme. The
    // test and regtest rows share an application name and differ only in the suffix.
    void table_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("main") << "main" << true << "Yeltcoin-Qt" << "";
        QTest::newRow("test") << "test" << true << "Yeltcoin-Qt-testnet" << "[testyelt]";
        QTest::newRow("regtest") << "regtest" << true << "Yeltcoin-Qt-testnet" << "[regtest]";
        QTest::newRow("Main") << "Main" << false << "" << "";
        QTest::newRow("testnet") << "testnet" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }

    void table()
    {
        QFETCH(QString, id);
        QFETCH(bool, exists);
        const auto theme = NetworkTheme::forNetwork(id);
        QCOMPARE(theme != nullptr, exists);
        // An unknown network has passed its check by now, and there is no theme to ask for the
        // rest.
        if (!theme) return;
        QTEST(theme->settingsAppName(), "appName");
        QTEST(theme->titleSuffix(), "suffix");
    }

    void unchangedIcons_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("resource");
        QTest::newRow("main") << "main" << ":/icons/corvyn";
        QTest::newRow("test") << "test" << ":/icons/marlune_splash";
    }

    void unchangedIcons()
    {
        QFETCH(QString, id);
        QFETCH(QString, resource);
        const QImage picture = Resource(resource.toLatin1().constData());
        // A missing resource gives a null image, and two null images would compare equal further
        // down.
        QVERIFY(!picture.isNull());
        const auto theme = NetworkTheme::forNetwork(id);
        QCOMPARE(Argb(theme->mainIcon(), picture.size()), picture);
        // The tray icon holds a single size. Its pixels are compared exactly, so the expected
        // picture must use the same fast scaling and ignore the aspect ratio too.
        QCOMPARE(theme->trayIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
        QCOMPARE(Argb(theme->trayIcon(), QSize(256, 256)),
                 picture.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    void regtestIconTurned()
    {
        const QImage splash = Resource(":/icons/marlune_splash");
        const auto theme = NetworkTheme::forNetwork("regtest");
        const QImage turned = Argb(theme->mainIcon(), splash.size());
        // The loops below read both images by the same coordinates, so the sizes have to agree
        // first.
        QCOMPARE(turned.size(), splash.size());

        int compared = 0;
        for (int y = 0; y < splash.height(); ++y) {
            for (int x = 0; x < splash.width(); ++x) {
                const QColor before = splash.pixelColor(x, y);
                const QColor after = turned.pixelColor(x, y);
                // Stands before the skip below, so alpha is compared for every pixel, whatever its
                // colour.
                QCOMPARE(after.alpha(), before.alpha());
                // Colour survives the premultiplied pixmap exactly only
                // where the pixel is opaque; the hue is meaningful only
                // where there is some colour and light.
                if (before.alpha() != 255 || before.hslSaturation() < 40 || before.lightness() < 30 ||
                    before.lightness() > 225)
                    continue;
                ++compared;
                // A hue of 330 is expected at 30. The distance is taken round the circle, so 359
                // against 1 counts as 2 and still passes.
                QVERIFY2(HueDistance(after.hslHue(), (before.hslHue() + 60) % 360) <= 2,
                         qPrintable(QString("pixel %1,%2: hue %3 -> %4").arg(x).arg(y)
                                        .arg(before.hslHue()).arg(after.hslHue())));
                // 8-bit colour leaves saturation coarse near black and white.
                if (before.lightness() >= 50 && before.lightness() <= 200)
                    QVERIFY(std::abs(after.hslSaturation() - (before.hslSaturation() - 1)) <= 3);
                QVERIFY(std::abs(after.lightness() - before.lightness()) <= 2);
            }
        }
        // Guards against a picture whose pixels are nearly all skipped above, which would leave
        // the turn untested.
        QVERIFY2(compared > 1000, "the splash picture must be mostly coloured");

        // The picture has transparent and half-transparent pixels, whose
        // alphas the turn kept (compared above).
        bool clear = false, partial = false;
        for (int y = 0; y < splash.height(); ++y)
            for (int x = 0; x < splash.width(); ++x) {
                const int alpha = qAlpha(splash.pixel(x, y));
                clear = clear || alpha == 0;
                partial = partial || (alpha > 0 && alpha < 255);
            }
        QVERIFY(clear && partial);
    }

    // Every hue turns, those that pass 359 wrapping round to the start, and
    // Qt has nothing to warn about.
    void huesWrap()
    {
        // Columns 0 to 359 hold one hue each and column 360 a grey. ARGB32 is not premultiplied,
        // so colours survive an alpha of 180 and the tolerances can be tighter than for the icon.
        QImage image(361, 1, QImage::Format_ARGB32);
        for (int hue = 0; hue < 360; ++hue) image.setPixelColor(hue, 0, QColor::fromHsl(hue, 200, 128, 180));
        // Its saturation is already 0, so lowering it by 1 must stop there, and the hue of -1 must
        // not be turned into a real colour.
        image.setPixelColor(360, 0, QColor::fromHsl(-1, 0, 90, 255)); // grey: no hue
        // The copy shares its pixels until image is written to, then keeps the old ones. Expected
        // values are read from it, not from the loop index, because 8-bit channels have already
        // rounded the hues.
        const QImage before = image;

        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(KeepWarnings);
        NetworkTheme::shiftColours(image, 60, 1);
        // The old handler goes back before anything is checked: a failing check returns from the
        // function and would leave KeepWarnings installed for the rest of the run.
        qInstallMessageHandler(previous);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));

        // Hue 300 comes out near 0 and 359 near 59, while a saturation of about 200 drops by 1.
        for (int x = 0; x < 360; ++x) {
            const QColor was = before.pixelColor(x, 0);
            const QColor now = image.pixelColor(x, 0);
            QVERIFY2(HueDistance(now.hslHue(), (was.hslHue() + 60) % 360) <= 1,
                     qPrintable(QString("hue %1 -> %2").arg(was.hslHue()).arg(now.hslHue())));
            QCOMPARE(now.alpha(), 180);
            QVERIFY(std::abs(now.hslSaturation() - (was.hslSaturation() - 1)) <= 2);
        }
        // A grey keeps its lightness and stays without saturation.
        QCOMPARE(image.pixelColor(360, 0).hslSaturation(), 0);
        QCOMPARE(image.pixelColor(360, 0).lightness(), before.pixelColor(360, 0).lightness());
    }
};

YELT_QT_TEST_MAIN(NetworkThemeTests)
#include "networktheme_tests.moc"
