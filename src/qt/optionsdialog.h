// The options dialog: edits the options model's rows through a widget
// mapper that writes back only on OK, checks the proxy addresses and ports
// while they are typed, warns when a change needs a restart, shows the
// options the command line overrides, opens the configuration file, and can
// reset every option and quit.
//
// GUI thread only.
#ifndef YELT_QT_OPTIONSDIALOG_H
#define YELT_QT_OPTIONSDIALOG_H

#include <memory>

#include <QDialog>
#include <QValidator>

class OptionsModel;
class QDataWidgetMapper;

namespace Ui {
class OptionsDialog;
}

// Accepts a numeric host with an optional port (no name lookup) whose
// address is valid; anything else is Invalid, never Intermediate.
class ProxyAddressValidator : public QValidator
{
    Q_OBJECT

public:
    explicit ProxyAddressValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Without a wallet the wallet tab is not shown (its rows stay mapped).
    OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    // model is not owned and must outlive the dialog; may be null.
    void attachModel(OptionsModel* model);

    // How long a passing restart warning stays (10 s); tests shorten it.
    static void TEST_setPassingWarningMillis(int millis);

private Q_SLOTS:
    void setOkButtonState(bool fState);
    void on_resetButton_clicked();
    void on_openCorvynConfButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_hideTrayIcon_stateChanged(int fState);
    void showRestartWarning(bool fPersistent = false);
    void clearStatusLabel();
    void updateProxyValidationState();
    void updateDefaultProxyNets();

private:
    void bindWidgets();

    std::unique_ptr<Ui::OptionsDialog> ui;
    OptionsModel* m_model = nullptr;
    QDataWidgetMapper* m_mapper;
};

#endif
