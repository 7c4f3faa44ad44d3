// The line breaks of message boxes: at every width every line fits, the
// lines are the whole text in order, option names and words that fit a line
// are never cut, and a name longer than a line is cut between characters;
// and a message box that shows its text so keeps the text as it is.
#include "common/qt_test.h"

#include <qt/messagetext.h>

#include <QApplication>
#include <QFontMetricsF>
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
};

YELT_QT_TEST_MAIN(MessageTextTests)
#include "messagetext_tests.moc"
