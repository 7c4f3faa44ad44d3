#include <qt/shell/notificator.h>

#include <qt/messagetext.h>

#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QWidget>

Notificator::Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent)
    : QObject(parent), m_parent(parent), m_programName(programName), m_trayIcon(trayIcon)
{
    if (trayIcon && QSystemTrayIcon::supportsMessages()) m_mode = QSystemTray;
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    Q_UNUSED(icon);
    // A balloon needs a tray host and a shown icon; without them a critical
    // notification would be lost.
    if (m_mode == QSystemTray && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        showTrayBalloon(cls, title, text, millisTimeout);
    } else if (cls == Critical) {
        // No balloons here: a critical notification must still be seen. The
        // text may come from outside (a peer's alert), so it stays plain.
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_parent);
        box.setDefaultButton(QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        ShowMessageTextWrapped(box);
        box.exec();
    }
}

void Notificator::showTrayBalloon(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    switch (cls) {
    case Information: icon = QSystemTrayIcon::Information; break;
    case Warning: icon = QSystemTrayIcon::Warning; break;
    case Critical: icon = QSystemTrayIcon::Critical; break;
    }
    m_trayIcon->showMessage(title, text, icon, millisTimeout);
}
