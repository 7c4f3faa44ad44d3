// The line breaks of message boxes: at every width every line fits, the
// lines are the whole text in order, option names and words that fit a line
// are never cut, and a name longer than a line is cut between characters;
// a message box that shows its text so keeps the text as it is; and the
// last line keeps its descenders.
#include "common/qt_test.h"

#include <qt/messagetext.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

const QString LONG_NAME = QString("walletfile").repeated(25).left(245);

// The positions in text where one line ends and the next begins; fails the
// test unless the lines are text in order less the newline at each
// paragraph's end.
QVector<int> CutsOf(const QString& text, const QStringList& lines)
{
    QVector<int> cuts;
    int at = 0;
    for (const QString& line : lines) {
        if (text.mid(at, line.size()) != line) {
            QTest::qFail(qPrintable(QString("line %1 is not the text at %2").arg(line).arg(at)), __FILE__, __LINE__);
            return {};
        }
        at += line.size();
        cuts << at;
        if (at < text.size() && text.at(at) == QLatin1Char('\n')) ++at;
    }
    if (at != text.size()) QTest::qFail("the lines end before the text", __FILE__, __LINE__);
    return cuts;
}

QString Trimmed(const QString& line)
{
    int end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}

// The lowest row of label's ink as it paints itself at width x height (its
// text only, on white); -1 for none.
int LowestInkRow(MessageTextLabel& label, int width, int height)
{
    label.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return y;
    }
    return -1;
}

} // namespace

class MessageTextTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("long name") << QString("Error loading wallet %1. -wallet filename must be at most 240 characters "
                                              "long, so that the files the wallet makes beside it fit the file system.")
                                          .arg(LONG_NAME);
        QTest::newRow("German, temporary name")
            << QString::fromUtf8("Fehler beim Laden der Wallet w.dat.rewrite. Der Dateiname von -wallet darf nicht "
                                 "auf „.rewrite“ enden, wie es die temporären Dateien der Wallet tun.");
        QTest::newRow("long option value")
            << "Unsupported logging category -debug=" + QString("category").repeated(25) + ".";
        QTest::newRow("options everywhere") << "-walletdir and --wallet, (-rescan) \"-upgradewallet\" then x-y, "
                                               "a - b, -1 and -zapwallettxes=2 -salvagewallet";
        QTest::newRow("report of paragraphs")
            << QString("Salvage of %1 kept 1999 of the 7413 records.\n\nDropped: every label and payment request; "
                       "see -salvagewallet in the help.\n%2")
                   .arg(LONG_NAME, "/a/very/long/path/" + QString("folder/").repeated(30) + "wallet.dat");
        QTest::newRow("hyphens alone") << "---------- -- - ------";
        QTest::newRow("right to left")
            << QString::fromUtf8("שגיאה בטעינת הארנק %1 -wallet ארוך מדי").arg(LONG_NAME);
        QTest::newRow("one word") << "word";
        QTest::newRow("empty") << QString();
    }

    void lines()
    {
        QFETCH(QString, text);
        const QFontMetricsF metrics(QApplication::font());
        const qreal widest = metrics.maxWidth();
        qreal natural = 0;
        for (const QString& paragraph : text.split('\n'))
            natural = std::max(natural, metrics.horizontalAdvance(paragraph));
        // Option names, and words of letters and digits alone.
        const QRegularExpression whole(QStringLiteral("(?<![\\w-])-+\\w+|\\b\\w+\\b"),
                                       QRegularExpression::UseUnicodePropertiesOption);
        for (qreal width = 3 * widest; width <= natural + widest; width += widest / 3) {
            const QString at = QString("at %1 px").arg(width);
            const QStringList lines = MessageLines(text, metrics, width);
            const QVector<int> cuts = CutsOf(text, lines);
            if (QTest::currentTestFailed()) return;
            QVERIFY2(lines.size() >= text.count('\n') + 1, qPrintable(at));
            for (int i = 0; i < lines.size(); ++i) {
                const QString shown = Trimmed(lines[i]);
                QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(lines[i] + " " + at));
                // No line the box breaks ends inside the hyphens that open
                // an option name.
                int next = cuts[i];
                while (next < text.size() && text.at(next) == QLatin1Char('-')) ++next;
                if (next >= text.size() || !text.at(next).isLetterOrNumber() || !lines[i].endsWith('-')) continue;
                int first = cuts[i] - 1;
                while (first > 0 && text.at(first - 1) == QLatin1Char('-')) --first;
                QVERIFY2(first > 0 && text.at(first - 1).isLetterOrNumber(), qPrintable(lines[i] + " " + at));
            }
            for (auto match = whole.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch word = match.next();
                if (metrics.horizontalAdvance(word.captured()) > width) continue;
                for (const int cut : cuts)
                    QVERIFY2(cut <= word.capturedStart() || cut >= word.capturedEnd(),
                             qPrintable(word.captured() + " is cut " + at));
            }
        }
        if (natural > 0) QCOMPARE(MessageLines(text, metrics, natural + 1).size(), text.count('\n') + 1);
    }

    void endsOnOptionHyphen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("ends");
        QTest::newRow("option") << "of -wallet" << 4 << true;
        QTest::newRow("first") << "-wallet" << 1 << true;
        QTest::newRow("quoted") << QString::fromUtf8("„-wallet“") << 2 << true;
        QTest::newRow("double, second") << "--wallet" << 2 << true;
        QTest::newRow("double, first") << "--wallet" << 1 << true;
        QTest::newRow("negative number") << "of -1" << 4 << true;
        QTest::newRow("compound") << "P2P-Adressen" << 4 << false;
        QTest::newRow("dash") << "a - b" << 3 << false;
        QTest::newRow("dashes") << "----" << 2 << false;
        QTest::newRow("not a hyphen") << "of -wallet" << 3 << false;
        QTest::newRow("start") << "-wallet" << 0 << false;
        QTest::newRow("end") << "of -" << 4 << false;
        QTest::newRow("past the end") << "-" << 2 << false;
    }

    void endsOnOptionHyphen()
    {
        QFETCH(QString, text);
        QFETCH(int, end);
        QTEST(EndsOnOptionHyphen(text, end), "ends");
    }

    void boxKeepsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("long name") << "Error loading wallet " + LONG_NAME + ". -wallet filename is too long.";
        QTest::newRow("short") << "Done.";
        QTest::newRow("paragraphs") << "First sentence. Second one, longer than the first.\n\n" + LONG_NAME;
    }

    void boxKeepsItsText()
    {
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Critical, "Yeltcoin - Error", text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        ShowMessageTextWrapped(box);
        ShowMessageTextWrapped(box); // a second call leaves the box as it is
        QCOMPARE(box.findChildren<MessageTextLabel*>().size(), 1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.text(), text);

        auto* label = box.findChild<MessageTextLabel*>();
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), text);
        QVERIFY(!box.findChild<QLabel*>("qt_msgbox_label")->isVisible());
        const QRect area = label->contentsRect();
        const QRect inBox(label->mapTo(&box, area.topLeft()), area.size());
        QVERIFY2(box.rect().contains(inBox), qPrintable(QString("%1 px wide in %2").arg(area.width()).arg(box.width())));
        QVERIFY(box.width() <= box.screen()->availableGeometry().width());
        const QFontMetricsF metrics(label->font());
        const QStringList lines = label->lines();
        QCOMPARE(lines, MessageLines(text, metrics, area.width()));
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(Trimmed(line)) <= area.width(), qPrintable(line));
        // Tall enough for every line.
        QVERIFY(area.height() >= lines.size() * metrics.lineSpacing() - 1);
        // A text that fits a line takes one, and the box no more room than it needs.
        if (!text.contains('\n') && metrics.horizontalAdvance(text) < 200) {
            QCOMPARE(lines.size(), 1);
            QVERIFY(label->sizeHint().width() <= metrics.horizontalAdvance(text) + 1 + label->contentsMargins().left() +
                                                     label->contentsMargins().right());
        }
    }

    // The last line's descenders ("g", "p") are not cut: a box gives its
    // label the height of its lines with the last one's descent, and at
    // every font size the label paints its lowest row of ink inside itself,
    // in English and in German.
    void lastLineWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << "Unknown network regtest";
        QTest::newRow("English") << QString("Error loading wallet %1. -wallet filename must be at most 240 characters "
                                            "long; try a shorter name on regtest")
                                        .arg(LONG_NAME);
        QTest::newRow("German")
            << QString::fromUtf8("Fehler beim Laden der Wallet w.dat.rewrite. Der Dateiname von -wallet darf nicht "
                                 "auf „.rewrite“ enden; die Wallet wurde nicht angelegt");
        QTest::newRow("paragraphs") << "First paragraph.\n\nThe last one, in regtest: jpgqy";
    }

    void lastLineWhole()
    {
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Critical, "Yeltcoin - Error", text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        ShowMessageTextWrapped(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* shown = box.findChild<MessageTextLabel*>();
        QVERIFY(shown);
        const QFontMetricsF metrics(shown->font());
        const int lines = shown->lines().size();
        const qreal needed = (lines - 1) * metrics.lineSpacing() + metrics.ascent() + metrics.descent();
        const int tall = shown->contentsRect().height();
        QVERIFY2(tall >= needed, qPrintable(QString("%1 px for %2 lines: %3 needed").arg(tall).arg(lines).arg(needed)));

        // The ink of a label as tall as it asks to be, against the same
        // label with room to spare, which paints it lower by half the room.
        const int width = shown->width();
        for (int pixels = 8; pixels <= 30; ++pixels) {
            QFont font = shown->font();
            font.setPixelSize(pixels);
            MessageTextLabel label(text);
            label.setFont(font);
            const int height = label.heightForWidth(width);
            constexpr int ROOM = 20;
            const int lowest = LowestInkRow(label, width, height + 2 * ROOM) - ROOM;
            const QString at = QString("at %1 px: ").arg(pixels);
            QVERIFY2(lowest >= 0, qPrintable(at + "no ink"));
            QVERIFY2(lowest < height, qPrintable(at + QString("ink down to row %1 of %2").arg(lowest).arg(height)));
            QVERIFY2(LowestInkRow(label, width, height) == lowest, qPrintable(at + "the ink moved"));
        }
    }
};

YELT_QT_TEST_MAIN(MessageTextTests)
#include "messagetext_tests.moc"
