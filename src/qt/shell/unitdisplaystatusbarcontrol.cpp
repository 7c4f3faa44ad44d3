/*
 * Shows the current unit's name and lets a click choose another. The choice goes to the options
 * model, and the label changes only when the model's displayUnitChanged comes back, so the model
 * stays the one source of the unit.
 */
#include <qt/shell/unitdisplaystatusbarcontrol.h>

#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>

#include <algorithm>

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

UnitDisplayStatusBarControl::UnitDisplayStatusBarControl(const PlatformTheme* theme)
{
    buildUnitMenu();
    setToolTip(tr("Unit to show amounts in. Click to select another unit."));
    int width = 0;
    const QFontMetrics metrics(font());
    // Room for the widest name, so that a change of unit does not alter the minimum width.
    for (int unit : CorvynUnits::allUnits()) width = std::max(width, metrics.horizontalAdvance(CorvynUnits::unitName(unit)));
    setMinimumSize(width, 0);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QLabel { color : %1 }").arg(theme->iconColor().name()));
}

void UnitDisplayStatusBarControl::buildUnitMenu()
{
    m_menu = new QMenu(this);
    for (int unit : CorvynUnits::allUnits()) {
        QAction* action = new QAction(CorvynUnits::unitName(unit), this);
        // The unit travels with the action, so onMenuSelection need not look it up by name.
        action->setData(unit);
        m_menu->addAction(action);
    }
    connect(m_menu, &QMenu::triggered, this, &UnitDisplayStatusBarControl::onMenuSelection);
}

void UnitDisplayStatusBarControl::mousePressEvent(QMouseEvent* event) { popUpUnitMenu(event->localPos().toPoint()); }

// exec() blocks in an event loop of its own until the menu closes, and takes screen coordinates.
void UnitDisplayStatusBarControl::popUpUnitMenu(const QPoint& point) { m_menu->exec(mapToGlobal(point)); }

void UnitDisplayStatusBarControl::onMenuSelection(QAction* action)
{
    // Before a model is bound, a choice does nothing.
    if (action && m_optionsModel) m_optionsModel->changeDisplayUnit(action->data());
}

void UnitDisplayStatusBarControl::bindOptionsModel(OptionsModel* model)
{
    if (!model) return;
    m_optionsModel = model;
    connect(model, &OptionsModel::displayUnitChanged, this, &UnitDisplayStatusBarControl::updateDisplayUnit);
    // Shows the unit at once, without waiting for a change.
    updateDisplayUnit(model->displayUnit());
}

void UnitDisplayStatusBarControl::updateDisplayUnit(int newUnits) { setText(CorvynUnits::unitName(newUnits)); }
