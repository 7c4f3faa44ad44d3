// The status bar's display-unit selector: a label showing the current
// unit's name that opens a menu of all units when clicked, and changes the
// options model's unit.
//
// GUI thread only.
#ifndef YELT_QT_SHELL_UNITDISPLAYSTATUSBARCONTROL_H
#define YELT_QT_SHELL_UNITDISPLAYSTATUSBARCONTROL_H

#include <QLabel>

class OptionsModel;
class PlatformTheme;
class QAction;
class QMenu;

class UnitDisplayStatusBarControl : public QLabel
{
    Q_OBJECT

public:
    // theme is not owned; its icon colour is the text colour.
    explicit UnitDisplayStatusBarControl(const PlatformTheme* theme);

    // Follows the model's unit (not owned); none keeps the previous model.
    void bindOptionsModel(OptionsModel* model);
    QMenu* unitMenu() const { return m_menu; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void updateDisplayUnit(int newUnits);
    void onMenuSelection(QAction* action);

private:
    void buildUnitMenu();
    void popUpUnitMenu(const QPoint& point);

    OptionsModel* m_optionsModel = nullptr;
    QMenu* m_menu = nullptr;
};

#endif
