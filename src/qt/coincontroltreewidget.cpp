#include <qt/coincontroltreewidget.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>

namespace {

// Qt hands a header "sort down" for ascending order, which the common styles
// draw as a downward arrow; a reader takes that the other way round. This
// header draws the arrow pointing to the end the smaller values are at.
class SortArrowStyle : public QProxyStyle
{
public:
    explicit SortArrowStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element == PE_IndicatorHeaderArrow && header && header->sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader flipped(*header);
            flipped.sortIndicator = header->sortIndicator == QStyleOptionHeader::SortUp
                                        ? QStyleOptionHeader::SortDown
                                        : QStyleOptionHeader::SortUp;
            QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    // The header draws in the program's own style, only the arrow turned.
    auto* style = new SortArrowStyle(QStyleFactory::create(QApplication::style()->objectName()));
    style->setParent(header());
    header()->setStyle(style);
}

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
