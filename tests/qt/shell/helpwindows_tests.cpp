// The about and help dialog (version line, licence links, the option table)
// and the shutdown window (its text, centring, and that it cannot be closed).
#include "common/qt_test.h"

#include <qt/shell/helpwindows.h>

#include <node/about.h>
#include <node/help.h>
#include <util/args.h>
#include <util/clientversion.h>

#include "ui_helpmessagedialog.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Takes the list by value so that the program name can go in front as argv[0]. The arguments land
// in the global g_argStore, which outlives the test that set them.
void ParseArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "yeltcoin-qt");
    g_argStore.ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The help document as the user reads it: the text blocks outside tables,
// and each table's rows as (option, description) pairs.
struct HelpTable {
    QString title; // the bold block just before the table
    QList<QPair<QString, QString>> rows;
};

struct HelpLayout {
    QStringList leadingBlocks; // text before the first table
    QList<HelpTable> tables;
    // Starts true and is only ever cleared, so one table without a bold title is enough to fail.
    // With no tables at all it stays true.
    bool titlesBold = true;
};

// Selects from the first to the last cursor position of the cell. selectedText() gives a paragraph
// separator, not a newline, where the cell holds more than one block.
QString CellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor from = cell.firstCursorPosition();
    from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return from.selectedText();
}

// Walks one frame in document order. lastBlock and lastBold carry the latest non-empty block
// forward, so that a table, once reached, can take it as its title. A child frame that is not a
// table is passed over, its text included.
void Collect(QTextFrame* frame, HelpLayout& layout, QString& lastBlock, bool& lastBold)
{
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                HelpTable entry;
                entry.title = lastBlock;
                if (!lastBold) layout.titlesBold = false;
                for (int row = 0; row < table->rows(); ++row) {
                    const QString option = CellText(table, row, 0);
                    const QString description = CellText(table, row, 1);
                    // Only a row with both cells empty is dropped. A row that lost just its option
                    // or just its description is kept, so the comparisons still see it.
                    if (option.isEmpty() && description.isEmpty()) continue; // filler rows
                    entry.rows.append({option, description});
                }
                layout.tables.append(entry);
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        // An empty block must not replace the remembered title: "Options:", a blank block, then a
        // table still gives that table the title "Options:".
        if (block.text().isEmpty()) continue;
        lastBlock = block.text();
        // A block without fragments has no format to ask for, hence the check before begin() is
        // used. Only the first fragment decides whether the block counts as bold.
        lastBold = block.begin() != block.end() && block.begin().fragment().charFormat().fontWeight() == QFont::Bold;
        // The table is appended after its title has been read, so the first table's title is also
        // the last entry of leadingBlocks.
        if (layout.tables.isEmpty()) layout.leadingBlocks.append(block.text());
    }
}

// Both carried values start out empty and false: a table with no text before it gets an empty
// title and clears titlesBold.
HelpLayout ReadHelp(HelpMessageDialog& dialog)
{
    auto* edit = dialog.findChild<QTextEdit*>("helpMessage");
    HelpLayout layout;
    QString last;
    bool bold = false;
    Collect(edit->document()->rootFrame(), layout, last, bold);
    return layout;
}

// The option names of the node's help text, read straight from the text.
QStringList NodeOptionNames()
{
    QStringList names;
    // An option line has exactly two spaces before its dash: "  -min" gives "-min", while a line
    // indented further is not counted even if it starts with a dash.
    for (const QString& line : QString::fromStdString(BuildHelpMessage()).split('\n'))
        if (line.startsWith("  -")) names.append(line.trimmed());
    return names;
}

} // namespace

// Each test builds its own window, so the argument store is the only state they share.
class HelpWindowsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, failed ones too. Without it the -help-debug of
    // one test would still be set in the next.
    void cleanup() { ParseArgs({}); }

    // The other tests use versionLine() itself as their expected value, so its wording is pinned
    // only here.
    void versionLine()
    {
        const QString line = HelpMessageDialog::versionLine();
        QCOMPARE(line, "Yeltcoin Core version " + QString::fromStdString(FullVersionString()) + " (64-bit)");
    }

    void about()
    {
        HelpMessageDialog dialog(nullptr, true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Yeltcoin Core"));
        auto* message = dialog.findChild<QLabel*>("aboutMessage");
        QCOMPARE(message->textFormat(), Qt::RichText);
        QVERIFY(message->wordWrap());
        // The dialog is never shown here, so isVisible() would be false for every child.
        // isHidden() tells which ones were hidden on purpose.
        QVERIFY(dialog.findChild<QTextEdit*>("helpMessage")->isHidden());
        QCOMPARE(dialog.findChild<QScrollArea*>("scrollArea")->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        const QString text = message->text();
        QVERIFY(text.startsWith(HelpMessageDialog::versionLine() + "<br><br>"));
        QVERIFY(!text.contains('\n'));
        // Each address in angle brackets is a link showing itself.
        const QString licence = QString::fromStdString(BuildLicenseInfoText());
        const QRegularExpression bracketed("<([^<>]*)>");
        int links = 0;
        for (auto match = bracketed.globalMatch(licence); match.hasNext(); ++links) {
            const QString address = match.next().captured(1);
            QVERIFY2(text.contains("<a href=\"" + address + "\">" + address + "</a>"), qPrintable(address));
            QVERIFY(!text.contains("<" + address + ">"));
        }
        // The loop checks nothing if the expression finds no address, so at least one link is
        // demanded.
        QVERIFY(links >= 1);
        // Two breaks follow the version line and each newline of the licence text becomes one
        // more: five newlines make seven breaks.
        QCOMPARE(text.count("<br>"), 2 + licence.count('\n'));
    }

    void helpLayout()
    {
        // cleanup() runs only after a test, so when this one is run alone nothing has been parsed
        // yet.
        ParseArgs({});
        HelpMessageDialog dialog(nullptr, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Command-line options"));
        QVERIFY(dialog.findChild<QScrollArea*>("scrollArea")->isHidden());
        QVERIFY(dialog.findChild<QLabel*>("aboutLogo")->isHidden());

        const HelpLayout layout = ReadHelp(dialog);
        QVERIFY(layout.leadingBlocks.size() >= 3);
        QCOMPARE(layout.leadingBlocks.at(0), HelpMessageDialog::versionLine());
        QCOMPARE(layout.leadingBlocks.at(1), QStringLiteral("Usage:"));
        // Collect() does not trim the text, so the 21 trailing spaces are part of what is
        // compared.
        QCOMPARE(layout.leadingBlocks.at(2), "  yeltcoin-qt [command-line options]" + QString(21, ' '));
        QVERIFY(layout.titlesBold);

        // Every option of the node's text is a row, in order, then the GUI's.
        QStringList options;
        for (const HelpTable& table : layout.tables)
            for (const auto& row : table.rows) options.append(row.first);
        const QStringList gui = {"-choosedatadir", "-lang=<lang>", "-min", "-rootcertificates=<file>",
                                 "-splash", "-resetguisettings"};
        // Comparing the whole flattened list catches a missing, extra, repeated or misplaced
        // option at once. It also proves that the -lang row looked for below exists.
        QCOMPARE(options, NodeOptionNames() + gui);
        QCOMPARE(layout.tables.last().title, QStringLiteral("UI Options:"));
        QCOMPARE(layout.tables.first().title, QStringLiteral("Options:"));

        // A description wrapped over several lines sits in one cell, its
        // pieces joined by single spaces.
        for (const HelpTable& table : layout.tables) {
            for (const auto& row : table.rows) {
                if (row.first != "-lang=<lang>") continue;
                QCOMPARE(row.second.trimmed(), QStringLiteral("Set language, for example \"de_DE\" (default: system locale)"));
            }
            for (const auto& row : table.rows) QVERIFY2(!row.second.contains("  "), qPrintable(row.first));
        }
        // Without this flag the test would pass silently if the option were missing from the first
        // table.
        bool sawLong = false;
        for (const auto& row : layout.tables.first().rows) {
            if (row.first == "-alertnotify=<cmd>") {
                sawLong = true;
                QCOMPARE(row.second.trimmed(),
                         QStringLiteral("Execute command when a relevant alert is received or we see a really long "
                                        "fork (%s in cmd is replaced by message)"));
            }
        }
        QVERIFY(sawLong);
    }

    void helpDebugAddsTwoRows()
    {
        // The option has to be in the store before the dialog builds its table.
        ParseArgs({"-help-debug"});
        HelpMessageDialog dialog(nullptr, false);
        const HelpLayout layout = ReadHelp(dialog);
        QStringList ui;
        for (const auto& row : layout.tables.last().rows) ui.append(row.first);
        // The six options of helpLayout() keep their order; one new row comes before them and one
        // after, which is why first() and last() find the new ones below.
        QCOMPARE(ui, QStringList({"-allowselfsignedrootcertificates", "-choosedatadir", "-lang=<lang>", "-min",
                                  "-rootcertificates=<file>", "-splash", "-resetguisettings", "-uiplatform"}));
        const auto& rows = layout.tables.last().rows;
        QCOMPARE(rows.first().second.trimmed(), QStringLiteral("Allow self signed root certificates (default: 0)"));
        QCOMPARE(rows.last().second.trimmed(),
                 QStringLiteral("Select platform to customize UI for (one of windows, macosx, other; default: windows)"));
    }

    void okCloses()
    {
        HelpMessageDialog dialog(nullptr, true);
        // The dialog has to be on screen before the click, or the check that it is no longer
        // visible would prove nothing.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QDialogButtonBox*>("okButton")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void shutdownWindowText()
    {
        ShutdownWindow window;
        auto* label = window.findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::RichText);
        QCOMPARE(label->text(), QStringLiteral("Yeltcoin Core is shutting down...<br /><br />Do not shut down the "
                                               "computer until this window disappears."));
    }

    void shutdownWindowIgnoresClose()
    {
        QMainWindow main;
        main.resize(600, 400);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto window = ShutdownWindow::showFor(&main);
        QVERIFY(window && window->isVisible());
        // close() returns false when the window refuses the close event; the next line checks that
        // it was not hidden all the same.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
    }

    void shutdownWindowCentred()
    {
        QMainWindow main;
        main.setWindowTitle("Main [regtest]");
        main.setGeometry(100, 80, 900, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // For an even size rect().center() rounds down: 900 by 700 gives (449, 349), while the
        // halves used for the shutdown window's own centre are plain width / 2 and height / 2.
        // Waiting for exposure first lets the window take its final place.
        const QPoint centre = main.mapToGlobal(main.rect().center());

        auto window = ShutdownWindow::showFor(&main);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Main [regtest]"));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Its own centre, the integer halves of its size, lies on the main
        // window's centre.
        const QPoint own = window->pos() + QPoint(window->width() / 2, window->height() / 2);
        QCOMPARE(own, centre);
    }

    // With no main window to centre on, the result is a null pointer and not a window placed
    // elsewhere.
    void shutdownWindowWithoutMainWindow() { QVERIFY(!ShutdownWindow::showFor(nullptr)); }
};

YELT_QT_TEST_MAIN(HelpWindowsTests)
#include "helpwindows_tests.moc"
