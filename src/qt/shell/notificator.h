// Short notifications that do not block: new or sent transactions and the
// non-modal messages of the node, shown as balloon messages of the tray
// icon. Where the tray cannot show balloons (no balloon support, no tray
// host, or the icon hidden) only critical notifications reach the user, as
// a message box; the others are dropped.
//
// GUI thread only (callers elsewhere go through the main window's queued
// message slot).
#ifndef YELT_QT_SHELL_NOTIFICATOR_H
#define YELT_QT_SHELL_NOTIFICATOR_H

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

class Notificator : public QObject
{
    Q_OBJECT

public:
    enum Class { Information = 0, Warning = 1, Critical = 2 };
    enum Mode { None = 0, QSystemTray = 2 };

    // trayIcon (may be null) and parent are not owned; parent is also the
    // parent of the fallback message box.
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);

    Mode mode() const { return m_mode; }

public Q_SLOTS:
    // Shows the notification (the icon argument is not used: the balloon's
    // icon follows the class).
    void notify(Notificator::Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

private:
    void showTrayBalloon(Class cls, const QString& title, const QString& text, int millisTimeout);

    QWidget* m_parent;
    QString m_programName;
    Mode m_mode = None;
    QSystemTrayIcon* m_trayIcon;
};

#endif
