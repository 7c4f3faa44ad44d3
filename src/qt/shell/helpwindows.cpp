/*
 * Fills one dialog in either of two ways and builds the window shown during shutdown. The
 * constructor chooses the about or the help content once, and each builder hides widgets that
 * belong to the other, so a dialog keeps its role for life. The help is first put together as one
 * plain string, the node's options followed by the GUI's, and then read back line by line into a
 * text document, where the indentation alone tells what a line is. The shutdown window shares
 * nothing with the dialog; its owner decides how long it stays.
 */
#include <qt/shell/helpwindows.h>

#include <qt/guiconstants.h>
#include <qt/shell/corvyngui.h>

#include <node/about.h>
#include <node/help.h>
#include <util/args.h>
#include <util/clientversion.h>
#include <util/strformat.h>

#include "ui_helpmessagedialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

HelpMessageDialog::HelpMessageDialog(QWidget* parent, bool about)
    : QDialog(parent), ui(std::make_unique<Ui::HelpMessageDialog>())
{
    ui->setupUi(this);
    if (about)
        buildAbout();
    else
        buildHelp();
}

// Defaulted here and not in the header, where the Ui class is only declared: the unique_ptr needs
// the complete type to delete it.
HelpMessageDialog::~HelpMessageDialog() = default;

QString HelpMessageDialog::versionLine()
{
    // The pointer size gives the bits of this build: 8 bytes make 64, 4 bytes make 32.
    return tr("Yeltcoin Core") + " " + tr("version") + " " + QString::fromStdString(FullVersionString()) + " " +
           tr("(%1-bit)").arg(sizeof(void*) * 8);
}

void HelpMessageDialog::buildAbout()
{
    setWindowTitle(tr("About %1").arg(tr("Yeltcoin Core")));

    // Every <address> becomes a link showing the address; lines become breaks.
    QString licence = QString::fromStdString(BuildLicenseInfoText());
    // The lazy match ends at the first closing bracket, so two addresses on one line become two
    // links and not a single long one.
    licence.replace(QRegularExpression(QStringLiteral("<(.*?)>")), QStringLiteral("<a href=\"\\1\">\\1</a>"));
    // Has to follow the link step: the break tags put in here would match its pattern and turn
    // into links themselves.
    licence.replace(QStringLiteral("\n"), QStringLiteral("<br>"));

    ui->aboutMessage->setTextFormat(Qt::RichText);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui->aboutMessage->setText(versionLine() + "<br><br>" + licence);
    ui->aboutMessage->setWordWrap(true);
    ui->helpMessage->setVisible(false);
}

void HelpMessageDialog::buildHelp()
{
    setWindowTitle(tr("Command-line options"));

    const QString header = tr("Usage:") + "\n" + "  yeltcoin-qt [" + tr("command-line options") + "]" +
                           QString(21, QLatin1Char(' ')) + "\n";
    // This cursor edits the document directly and is separate from the widget's own, which is set
    // back to the start at the end.
    QTextCursor cursor(ui->helpMessage->document());
    cursor.insertText(versionLine());
    cursor.insertBlock();
    cursor.insertText(header);
    cursor.insertBlock();

    // Decides only about the GUI's own two debug rows below; the node's text is built without
    // being passed this value.
    const bool showDebug = g_argStore.GetFlagArg("-help-debug", false);
    std::string text = BuildHelpMessage();
    text += HelpGroupLine(tr("UI Options:").toStdString());
    if (showDebug)
        text += HelpOptionLine("-allowselfsignedrootcertificates",
                               FormatString("Allow self signed root certificates (default: %u)",
                                            DEFAULT_SELFSIGNED_ROOTCERTS));
    // The text is translated before the number goes in, so the lookup key keeps its %u whatever
    // the default is.
    text += HelpOptionLine("-choosedatadir",
                           FormatStringS(tr("Choose data directory on startup (default: %u)").toStdString(),
                                         DEFAULT_CHOOSE_DATADIR));
    text += HelpOptionLine("-lang=<lang>",
                           tr("Set language, for example \"de_DE\" (default: system locale)").toStdString());
    text += HelpOptionLine("-min", tr("Start minimized").toStdString());
    text += HelpOptionLine("-rootcertificates=<file>",
                           tr("Set SSL root certificates for payment request (default: -system-)").toStdString());
    text += HelpOptionLine("-splash", FormatStringS(tr("Show splash screen on startup (default: %u)").toStdString(),
                                                    DEFAULT_SPLASHSCREEN));
    text += HelpOptionLine("-resetguisettings", tr("Reset all settings changed in the GUI").toStdString());
    if (showDebug)
        text += HelpOptionLine(
            "-uiplatform",
            FormatString("Select platform to customize UI for (one of windows, macosx, other; default: %s)",
                         std::string(CorvynGUI::defaultUiPlatform)));

    QTextTableFormat tableFormat;
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tableFormat.setCellPadding(2);
    // Every group gets a table of its own; the same 35 to 65 split in each keeps their columns
    // lined up.
    tableFormat.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 35), QTextLength(QTextLength::PercentageLength, 65)});
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);

    // Option lines start a row, description lines fill its second cell, any
    // other line is a group title followed by a new table. The node's text
    // begins with a title, so an option always finds a table.
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        // The third character separates options from descriptions: "  -min" starts a row, while a
        // line with three or more leading spaces continues the current cell. Titles are what
        // remains, so their branch must come last.
        if (line.startsWith(QLatin1String("  -"))) {
            QTextTable* table = cursor.currentTable();
            if (!table) continue;
            table->appendRows(1);
            // After an earlier option the cursor stands in that row's second cell: one step back
            // and one down reach the first cell of the new row. Straight after a title it is
            // already in the first cell, and only the step down counts, which leaves the table's
            // initial row empty.
            cursor.movePosition(QTextCursor::PreviousCell);
            cursor.movePosition(QTextCursor::NextRow);
            cursor.insertText(line.trimmed());
            cursor.movePosition(QTextCursor::NextCell);
        } else if (line.startsWith(QLatin1String("   "))) {
            // A description can span several lines. The added space keeps the last word of one
            // from running into the first of the next, and the cell does its own wrapping.
            cursor.insertText(line.trimmed() + QLatin1Char(' '));
        } else if (!line.isEmpty()) {
            if (QTextTable* table = cursor.currentTable()) table->appendRows(1);
            cursor.movePosition(QTextCursor::Down);
            cursor.insertText(line.trimmed(), bold);
            // Leaves the cursor inside the new table's first cell, which is how the next option
            // line finds its table through currentTable.
            cursor.insertTable(1, 2, tableFormat);
        }
    }

    ui->helpMessage->moveCursor(QTextCursor::Start);
    ui->scrollArea->setVisible(false);
    ui->aboutLogo->setVisible(false);
}

// Blocks in an event loop of its own until the dialog closes; CorvynMain relies on this, as it
// returns right afterwards.
void HelpMessageDialog::showModal() { exec(); }

// Connected by name in setupUi: the slot must keep the pattern of object name and signal name, or
// the button loses its effect with no compile error.
void HelpMessageDialog::on_okButton_accepted() { close(); }

ShutdownWindow::ShutdownWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // The layout belongs to the window, and addWidget hands it the label too, so neither needs
    // deleting.
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("%1 is shutting down...").arg(tr("Yeltcoin Core")) + "<br /><br />" +
                             tr("Do not shut down the computer until this window disappears."));
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
}

std::unique_ptr<ShutdownWindow> ShutdownWindow::showFor(QWidget* mainWindow)
{
    if (!mainWindow) return nullptr;
    // Created without a parent, so the returned pointer is the sole owner and the window does not
    // vanish along with the main window.
    auto window = std::make_unique<ShutdownWindow>();
    window->setWindowTitle(mainWindow->windowTitle());
    // A window not shown yet has no size of its own: take the layout's, so
    // the centre computed below is the one the user sees.
    window->adjustSize();
    // The new window is top-level and is moved in screen coordinates, hence the mapping. With the
    // centre at (500, 400) and a window of 300 by 100, its corner goes to (350, 350).
    const QPoint centre = mainWindow->mapToGlobal(mainWindow->rect().center());
    window->move(centre.x() - window->width() / 2, centre.y() - window->height() / 2);
    window->show();
    return window;
}

// An ignored close event keeps the window open. Deleting the object sends no close event, so the
// owner can still remove it.
void ShutdownWindow::closeEvent(QCloseEvent* event) { event->ignore(); }
