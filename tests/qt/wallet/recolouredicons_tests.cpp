// Our pictures after the recolouring the pages apply (every pixel takes one
// colour and keeps its alpha): what a picture says must live in its alpha
// channel. The history's status stages stay apart, and the pictures with
// details inside (the info sign, the HD badge, the paper plane, the copy
// and paste sheets, the warning sign) keep their holes.
#include "common/qt_test.h"

#include <qt/platformtheme.h>
#include <qt/wallet/transactionrecord.h>
#include <qt/wallet/transactiontablemodel.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <cstdlib>

namespace {

constexpr int SIZE = 32;

// The picture at path as the history's status column shows it: drawn at
// 32 pixels, then recoloured to the text colour.
QImage Recoloured(const QString& path)
{
    const PlatformTheme theme(QStringLiteral("other"), true, true, false);
    const QIcon drawn(QIcon(path).pixmap(QSize(SIZE, SIZE)));
    return theme.textTintedIcon(drawn).pixmap(QSize(SIZE, SIZE)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels whose alpha differs by more than a quarter: what the eye can tell
// apart, not edge smoothing.
int AlphaDifference(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64) ++differing;
    return differing;
}

QString StatusIcon(TxEntryState::Code code, int confirmations, int toGo)
{
    TxEntryState state;
    state.code = code;
    state.confirmations = confirmations;
    state.blocksUntilMature = toGo;
    return TransactionTableModel::stateIconPath(state);
}

} // namespace

class RecolouredIconsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 1 to 4 confirmations, and each stage of a maturing coinbase (10, 30,
    // 60 and 80 of 101), show pictures that differ pairwise after the
    // recolouring, as do no confirmation and settled.
    void statusStagesStayApart()
    {
        const QStringList paths = {
            StatusIcon(TxEntryState::NotInBlock, 0, 0),
            StatusIcon(TxEntryState::PartlyConfirmed, 1, 0),
            StatusIcon(TxEntryState::PartlyConfirmed, 2, 0),
            StatusIcon(TxEntryState::PartlyConfirmed, 3, 0),
            StatusIcon(TxEntryState::PartlyConfirmed, 4, 0),
            StatusIcon(TxEntryState::PartlyConfirmed, 5, 0),
            StatusIcon(TxEntryState::Settled, 6, 0),
        };
        QStringList maturing;
        for (int confirmations : {10, 30, 60, 80}) {
            maturing << StatusIcon(TxEntryState::MaturingCoinbase, confirmations, 101 - confirmations);
        }
        // The maturing stages are the confirming pictures 1 to 4.
        QCOMPARE(maturing, paths.mid(1, 4));

        QList<QImage> images;
        for (const QString& path : paths) {
            images << Recoloured(path);
            QVERIFY2(!images.last().isNull(), qPrintable(path));
        }
        for (int i = 0; i < images.size(); ++i)
            for (int j = i + 1; j < images.size(); ++j)
                QVERIFY2(AlphaDifference(images[i], images[j]) >= 8, qPrintable(paths[i] + " and " + paths[j]));
    }

    // A point inside each picture's outline that a detail leaves open: it
    // must stay see-through after the recolouring.
    void detailsStayOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QPoint>("open");
        QTest::addColumn<QPoint>("ink");
        // The i's stem, and the disc beside it.
        QTest::newRow("info") << ":/icons/info" << QPoint(16, 18) << QPoint(10, 16);
        // The H's bar, and the badge's edge.
        QTest::newRow("hd_enabled") << ":/icons/hd_enabled" << QPoint(8, 16) << QPoint(4, 16);
        // On the fold, and the wing.
        QTest::newRow("send") << ":/icons/send" << QPoint(21, 11) << QPoint(10, 15);
        // Inside the front sheet, and its edge.
        QTest::newRow("editcopy") << ":/icons/editcopy" << QPoint(20, 15) << QPoint(12, 20);
        QTest::newRow("editpaste") << ":/icons/editpaste" << QPoint(20, 15) << QPoint(14, 20);
        // The exclamation mark's stem, and the triangle beside it.
        QTest::newRow("warning") << ":/icons/warning" << QPoint(16, 15) << QPoint(11, 24);
    }

    void detailsStayOpen()
    {
        QFETCH(QString, path);
        QFETCH(QPoint, open);
        QFETCH(QPoint, ink);
        const QImage image = Recoloured(path);
        QVERIFY(!image.isNull());
        QVERIFY2(qAlpha(image.pixel(ink)) > 192, "the outline is drawn");
        QVERIFY2(qAlpha(image.pixel(open)) < 64, "the detail is open");
    }
};

YELT_QT_TEST_MAIN(RecolouredIconsTests)
#include "recolouredicons_tests.moc"
