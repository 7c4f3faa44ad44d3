// The tool-tip filter (wrapping long plain tips, leaving markup alone), the
// column fixer of table views, and the clickable label and progress bar.
#include "common/qt_test.h"

#include <qt/guiutil.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

// Each test builds its own widgets on the stack and shares nothing with the others. What they need
// from outside is an application and, for the table, a screen.
class GuiWidgetsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolTips_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        const QString eighty(80, QLatin1Char('a'));
        // One character over the 80 the filter is given. The limit itself still counts as short.
        const QString eightyOne(81, QLatin1Char('a'));
        QTest::newRow("80 stays") << eighty << eighty;
        QTest::newRow("81 wraps") << eightyOne << "<qt>" + eightyOne + "</qt>";
        QTest::newRow("short with markup") << "<b>x</b>" << "<b>x</b>";
        const QString longMarkup = "<b>" + eightyOne + "</b>";
        QTest::newRow("long with markup stays") << longMarkup << longMarkup;
        // The first three characters decide: the word goes on with an x and no bracket ever closes
        // it, yet the tip is left alone as one that is already rich text.
        const QString qt = "<qtx " + eightyOne;
        QTest::newRow("starts with <qt stays") << qt << qt;
        // 101 characters with the line feed, so the tip is wrapped. The break must become a tag as
        // well, since rich text would show a bare line feed as a space.
        const QString lines = QString(50, QLatin1Char('b')) + "\n" + QString(50, QLatin1Char('c'));
        QTest::newRow("line breaks") << lines << "<qt>" + QString(50, QLatin1Char('b')) + "<br>\n" +
                                                QString(50, QLatin1Char('c')) + "</qt>";
        // 23 + 60 = 83 characters. The lone signs must not pass for markup, or the tip would stay
        // unwrapped, and once it is wrapped they must be escaped to be shown as typed.
        const QString signs = "1 < 2 & 3 > 2 \"quoted\" " + QString(60, QLatin1Char('d'));
        QTest::newRow("plain text with signs escaped")
            << signs << "<qt>1 &lt; 2 &amp; 3 &gt; 2 &quot;quoted&quot; " + QString(60, QLatin1Char('d')) + "</qt>";
    }

    void toolTips()
    {
        QFETCH(QString, tip);
        // On the application, as the program installs it.
        GUIUtil::ToolTipToRichTextFilter filter(80);
        qApp->installEventFilter(&filter);
        QWidget widget;
        // Setting a tip sends the change event at once, so the filter has replaced the text by the
        // time this returns. A replaced tip begins with the qt tag, which the filter leaves alone,
        // so replacing it does not start over.
        widget.setToolTip(tip);
        qApp->removeEventFilter(&filter);
        QTEST(widget.toolTip(), "shown");
    }

    void otherEventsPass()
    {
        GUIUtil::ToolTipToRichTextFilter filter(80);
        QWidget widget;
        widget.installEventFilter(&filter);
        // Longer than the limit too, but a title is not a tool tip. The filter must neither change
        // it nor swallow the resize event that follows.
        widget.setWindowTitle(QString(100, QLatin1Char('t')));
        widget.resize(123, 45);
        QCOMPARE(widget.size(), QSize(123, 45));
        QCOMPARE(widget.windowTitle(), QString(100, QLatin1Char('t')));
    }

    void columnFixer()
    {
        QStandardItemModel model(2, 3);
        QTableView view;
        view.setModel(&model);
        // Row header, frame and scroll bars would each take pixels from the header. Without them
        // it is exactly 500 wide, and the sums below come out even.
        view.verticalHeader()->hide();
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFixedSize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView* header = view.horizontalHeader();
        QCOMPARE(header->width(), 500);
        // Otherwise the header itself would stretch the last column and hide what the fixer does.
        header->setStretchLastSection(false);
        header->resizeSection(0, 100);
        header->resizeSection(1, 150);
        header->resizeSection(2, 200);

        // 100 is the least width of the last column, 50 that of the columns in general.
        GUIUtil::TableViewLastColumnResizingFixer fixer(&view, 100, 50, nullptr);
        QCOMPARE(header->minimumSectionSize(), 50);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
        // Nothing is connected before the first fit.
        header->resizeSection(1, 400);
        QCOMPARE(header->sectionSize(1), 400);
        header->resizeSection(1, 150);

        // 500 - (450 - 200): the last column takes what the others leave.
        fixer.fitColumnToAvailableWidth(2);
        QCOMPARE(header->sectionSize(2), 250);
        QCOMPARE(view.columnWidth(2), 250);

        // Dragging a column too wide snaps it back to the free width.
        header->resizeSection(1, 400);
        QCOMPARE(header->sectionSize(1), 300);
        QCOMPARE(header->sectionSize(2), 100);
        QCOMPARE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), 500);

        // A narrower column leaves room that the last one takes.
        header->resizeSection(1, 120);
        // 500 - 100 - 120 = 280.
        QCOMPARE(header->sectionSize(2), 280);

        // Whatever column is asked for, the floor is the last column's minimum.
        header->resizeSection(0, 350);
        fixer.fitColumnToAvailableWidth(1);
        QVERIFY(header->sectionSize(1) >= 100);
    }

    void columnFixerWithoutWidth()
    {
        QStandardItemModel model(1, 3);
        QTableView view;
        view.setModel(&model);
        // A header without width, as in a view that has not been laid out. Taking the other
        // columns from zero would give a negative width, so the last column gets its minimum of
        // 77.
        view.horizontalHeader()->setGeometry(0, 0, 0, 20);
        QCOMPARE(view.horizontalHeader()->width(), 0);
        GUIUtil::TableViewLastColumnResizingFixer fixer(&view, 77, 10, nullptr);
        fixer.fitColumnToAvailableWidth(2);
        QCOMPARE(view.horizontalHeader()->sectionSize(2), 77);
    }

    void clickable()
    {
        GUIUtil::ClickableLabel label;
        GUIUtil::ClickableProgressBar bar;
        QSignalSpy labelClicks(&label, &GUIUtil::ClickableLabel::clicked);
        QSignalSpy barClicks(&bar, &GUIUtil::ClickableProgressBar::clicked);
        for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&bar)}) {
            // A press alone counts as the click, with no release needed. The local position (3.6,
            // 4.4) is rounded to (4, 4). The global one lies 100 further on, so passing on the
            // wrong one would show.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(3.6, 4.4), QPointF(103.6, 104.4), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &press);
        }
        QCOMPARE(labelClicks.count(), 1);
        QCOMPARE(labelClicks[0][0].toPoint(), QPoint(4, 4));
        QCOMPARE(barClicks.count(), 1);
        QCOMPARE(barClicks[0][0].toPoint(), QPoint(4, 4));
    }
};

// The include below adds the meta-object code of the class above and has to come after it.
YELT_QT_TEST_MAIN(GuiWidgetsTests)
#include "guiwidgets_tests.moc"
