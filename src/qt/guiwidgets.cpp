// The small classes of GUIUtil: the tool-tip filter, the column fixer and
// the clickable label and progress bar.
#include <qt/guiutil.h>

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTextDocument>
#include <QWidget>

namespace GUIUtil {

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int sizeThreshold, QObject* parent)
    : QObject(parent), m_sizeThreshold(sizeThreshold)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QString tooltip = widget->toolTip();
        if (tooltip.size() > m_sizeThreshold && !tooltip.startsWith(QLatin1String("<qt")) &&
            !Qt::mightBeRichText(tooltip)) {
            // Setting the new tip raises another change event; it starts
            // with "<qt", so it passes.
            widget->setToolTip(QStringLiteral("<qt>") + escapeHtml(tooltip, true) + QStringLiteral("</qt>"));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TableViewLastColumnResizingFixer::TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth,
                                                                   int allColsMinimumWidth, QObject* parent)
    : QObject(parent), m_table(table), m_lastColMinimumWidth(lastColMinimumWidth),
      m_allColsMinimumWidth(allColsMinimumWidth)
{
    m_columnCount = m_table->horizontalHeader()->count();
    m_lastColumnIndex = m_columnCount - 1;
    m_secondToLastColumnIndex = m_columnCount - 2;
    m_table->horizontalHeader()->setMinimumSectionSize(m_allColsMinimumWidth);
    setSectionMode(m_secondToLastColumnIndex, QHeaderView::Interactive);
    setSectionMode(m_lastColumnIndex, QHeaderView::Interactive);
}

void TableViewLastColumnResizingFixer::attachHeaderSignals()
{
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TableViewLastColumnResizingFixer::on_sectionResized, Qt::UniqueConnection);
    connect(m_table->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            &TableViewLastColumnResizingFixer::on_geometriesChanged, Qt::UniqueConnection);
}

void TableViewLastColumnResizingFixer::detachHeaderSignals()
{
    disconnect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
               &TableViewLastColumnResizingFixer::on_sectionResized);
    disconnect(m_table->horizontalHeader(), &QHeaderView::geometriesChanged, this,
               &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::setSectionMode(int column, QHeaderView::ResizeMode mode)
{
    // A view with fewer than two columns has no such column.
    if (column < 0 || column >= m_table->horizontalHeader()->count()) return;
    m_table->horizontalHeader()->setSectionResizeMode(column, mode);
}

void TableViewLastColumnResizingFixer::applyColumnWidth(int column, int width)
{
    if (column < 0) return;
    m_table->setColumnWidth(column, width);
    m_table->horizontalHeader()->resizeSection(column, width);
}

int TableViewLastColumnResizingFixer::sumOfColumnWidths()
{
    int sum = 0;
    for (int i = 0; i < m_columnCount; ++i) sum += m_table->horizontalHeader()->sectionSize(i);
    return sum;
}

int TableViewLastColumnResizingFixer::widthLeftForColumn(int column)
{
    int result = m_lastColMinimumWidth;
    const int headerWidth = m_table->horizontalHeader()->width();
    if (headerWidth > 0) {
        const int others = sumOfColumnWidths() - m_table->horizontalHeader()->sectionSize(column);
        result = std::max(result, headerWidth - others);
    }
    return result;
}

void TableViewLastColumnResizingFixer::shrinkColumnsToView()
{
    detachHeaderSignals();
    applyColumnWidth(m_lastColumnIndex, widthLeftForColumn(m_lastColumnIndex));
    attachHeaderSignals();
    // Still too wide: the second-to-last column gives way, and its own
    // resize comes back through on_sectionResized.
    if (sumOfColumnWidths() > m_table->horizontalHeader()->width())
        applyColumnWidth(m_secondToLastColumnIndex, widthLeftForColumn(m_secondToLastColumnIndex));
}

void TableViewLastColumnResizingFixer::fitColumnToAvailableWidth(int column)
{
    detachHeaderSignals();
    applyColumnWidth(column, widthLeftForColumn(column));
    attachHeaderSignals();
}

void TableViewLastColumnResizingFixer::on_sectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    shrinkColumnsToView();
    const int remaining = widthLeftForColumn(logicalIndex);
    if (newSize > remaining) applyColumnWidth(logicalIndex, remaining);
}

void TableViewLastColumnResizingFixer::on_geometriesChanged()
{
    if (sumOfColumnWidths() != m_table->horizontalHeader()->width()) {
        detachHeaderSignals();
        applyColumnWidth(m_secondToLastColumnIndex, widthLeftForColumn(m_secondToLastColumnIndex));
        attachHeaderSignals();
    }
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) { Q_EMIT clicked(event->localPos().toPoint()); }

void ClickableProgressBar::mousePressEvent(QMouseEvent* event) { Q_EMIT clicked(event->localPos().toPoint()); }

} // namespace GUIUtil
