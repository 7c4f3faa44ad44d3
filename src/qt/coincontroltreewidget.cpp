#include <qt/coincontroltreewidget.h>

#include <QDialog>
#include <QKeyEvent>

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem()) {
            // A partly checked address row becomes checked, like an unchecked one.
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Kept here: passed on, the dialog's own Escape would reject it again.
        event->accept();
        if (auto* dialog = qobject_cast<QDialog*>(parentWidget())) dialog->done(QDialog::Accepted);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
