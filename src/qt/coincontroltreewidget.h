// The coin tree of the coin control dialog: Space toggles the current
// output, Escape closes the dialog as accepted.
#ifndef YELT_QT_COINCONTROLTREEWIDGET_H
#define YELT_QT_COINCONTROLTREEWIDGET_H

#include <QTreeWidget>

class QKeyEvent;

class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif // YELT_QT_COINCONTROLTREEWIDGET_H
