// The small modal dialog behind the main window's "Open URI" action: the
// user types or pastes a "yeltcoin:" URI, or picks a payment-request file,
// which becomes a URI of the "r=" form with the file's "file:" URL.
//
// The main window runs it and, when it was accepted, passes enteredUri to
// the payment server; an accepted text is marked for the server, which
// fetches a "file:" URL only from this dialog. GUI thread only.
#ifndef YELT_QT_OPENURIDIALOG_H
#define YELT_QT_OPENURIDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class OpenURIDialog;
}

class OpenURIDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenURIDialog(QWidget* parent);
    ~OpenURIDialog() override;

    // The field's text as it stands.
    QString enteredUri() const;

protected Q_SLOTS:
    // Closes the dialog as accepted only for a text the payment URI parser
    // takes; otherwise marks the field invalid and stays open.
    void accept() override;

private Q_SLOTS:
    // Fills the field with "yeltcoin:?r=" and the percent-encoded "file:"
    // URL of a chosen file; nothing when none is chosen.
    void on_selectFileButton_clicked();

private:
    Ui::OpenURIDialog* ui;
};

#endif
