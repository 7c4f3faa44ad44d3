// Two small windows of the shell: the about and command-line help dialog,
// and the window that tells the user the program is shutting down.
//
// GUI thread only.
#ifndef YELT_QT_SHELL_HELPWINDOWS_H
#define YELT_QT_SHELL_HELPWINDOWS_H

#include <memory>

#include <QDialog>
#include <QWidget>

namespace Ui {
class HelpMessageDialog;
}

class HelpMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // about: the version and licence text; otherwise the command-line help
    // (the node's options, then the GUI's own, as a two-column table; the
    // debug-only rows only with "-help-debug"). The help reads the option
    // store, so the node's option defaults come from the selected values.
    HelpMessageDialog(QWidget* parent, bool about);
    ~HelpMessageDialog() override;

    // Shows the dialog modally; the help is never printed to a console.
    void showModal();

    // "Yeltcoin Core version v... (64-bit)", translated.
    static QString versionLine();

private Q_SLOTS:
    void on_okButton_accepted();

private:
    void buildAbout();
    void buildHelp();

    std::unique_ptr<Ui::HelpMessageDialog> ui;
};

class ShutdownWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShutdownWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // A shown shutdown window with the main window's title, centred on it;
    // none without a main window. The caller owns it.
    static std::unique_ptr<ShutdownWindow> showFor(QWidget* mainWindow);

protected:
    // The user cannot close it: it goes when its owner deletes it.
    void closeEvent(QCloseEvent* event) override;
};

#endif
