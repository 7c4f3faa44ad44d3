// The data-directory chooser: before the configuration file is read,
// chooseDataDirectory settles the data directory from "-datadir", from the
// GUI settings, or by asking the user in the Intro dialog (first run, or
// when asked to). While the user types, a worker thread checks whether the
// place can hold the block chain; at most one check is queued, and it
// always checks the path typed last.
//
// Threads: the dialog lives on the GUI thread; its FreespaceChecker lives on
// the checker thread, which the dialog owns and joins when it is destroyed.
// The two share only the path to check and the pending flag, under the
// dialog's mutex.
#ifndef YELT_QT_INTRO_H
#define YELT_QT_INTRO_H

#include <memory>

#include <QDialog>
#include <QMutex>
#include <QObject>
#include <QString>

class QThread;

namespace Ui {
class Intro;
}

class Intro : public QDialog
{
    Q_OBJECT

public:
    // Status values of a free-space answer.
    enum Status { ST_OK = 0, ST_ERROR = 1 };

    explicit Intro(QWidget* parent = nullptr);
    // Stops the checker thread and waits for it to end.
    ~Intro() override;

    // The text of the directory field.
    QString enteredDirectory() const;
    // Puts text in the directory field; the default directory selects the
    // "default" choice and locks the field, anything else the "custom" one.
    void presetDirectory(const QString& text);

    // False when the user cancelled the dialog, true otherwise; any other
    // choice than the default directory is set as "-datadir" (unless given).
    static bool chooseDataDirectory();
    // The platform's default data directory, as text.
    static QString defaultDirectory();
    // Sets "fReset" in the settings chooseDataDirectory read (those of the
    // application name it ran under; the current one when it has not run),
    // so that the next start shows the dialog.
    static void askAtNextStart();

    // For the checker: the path typed last, clearing the pending flag.
    QString takePathToCheck();

Q_SIGNALS:
    void requestCheck();
    void stopThread();

public Q_SLOTS:
    void setStatus(int status, const QString& message, quint64 bytesAvailable);

private Q_SLOTS:
    void on_dataDirectory_textChanged(const QString& dataDirStr);
    void on_ellipsisButton_clicked();
    void on_dataDirDefault_clicked();
    void on_dataDirCustom_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The labels wrap: the dialog is made at least as tall as its texts
    // need at its width, in whatever language and font they come.
    void fitHeightToTexts();
    void startChecker();
    void queueCheck(const QString& dir);

    std::unique_ptr<Ui::Intro> ui;
    QThread* m_thread = nullptr;
    QMutex m_mutex;
    bool m_signalled = false; // a check request is on its way
    QString m_pathToCheck;
};

// Answers the dialog's check requests on the checker thread.
class FreespaceChecker : public QObject
{
    Q_OBJECT

public:
    // intro must outlive the checker (the dialog joins the thread first).
    explicit FreespaceChecker(Intro* intro);
    ~FreespaceChecker() override;

    // How many checkers exist, for the tests that see each one freed.
    static int TEST_liveCount();

public Q_SLOTS:
    void check();

Q_SIGNALS:
    void reply(int status, const QString& message, quint64 available);

private:
    Intro* m_intro;
};

#endif
