/*
 * Copies the model's rows into the form's widgets once, when a model is attached, and leaves edits
 * there until OK submits them; Cancel simply drops them. The constructor prepares widgets,
 * validators and the connections that keep the OK button in step with the proxy fields. Attaching
 * the model must come after that: it fills the widgets first and only then connects the restart
 * warnings. One status label is shared by the passing warning, the lasting restart note and the
 * proxy error, and clearing it brings the lasting note back while the model still has its restart
 * mark.
 */
#include <qt/optionsdialog.h>

#include "ui_optionsdialog.h"

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/qvaluecombobox.h>

#include <net/netbase.h>
#include <util/datadir.h>

#include <atomic>

#include <QApplication>
#include <QDataWidgetMapper>
#include <QDir>
#include <QIntValidator>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr int DEFAULT_PROXY_PORT = 9050;
std::atomic<int> g_passingWarningMillis{10000};

} // namespace

ProxyAddressValidator::ProxyAddressValidator(QObject* parent) : QValidator(parent) {}

// Leaves the text untouched and reports only whether it parses; the parsed endpoint is thrown
// away.
QValidator::State ProxyAddressValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    const CNetEndpoint endpoint = ParseNumericEndpoint(input.toStdString(), DEFAULT_PROXY_PORT);
    return endpoint.IsValid() ? QValidator::Acceptable : QValidator::Invalid;
}

void OptionsDialog::TEST_setPassingWarningMillis(int millis) { g_passingWarningMillis = millis; }

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet) : QDialog(parent), ui(new Ui::OptionsDialog)
{
    // The generated setup also connects the slots named on_<widget>_<signal> by name, so renaming
    // a widget in the form or one of these slots silently breaks the connection.
    ui->setupUi(this);

    ui->databaseCache->setMinimum(4);
    ui->databaseCache->setMaximum(16384);
    // The lower limit follows the machine: with 8 cores counted, the box accepts -8 to 16.
    ui->threadsScriptVerif->setMinimum(-CountPhysicalCores());
    ui->threadsScriptVerif->setMaximum(16);

    // The proxy fields start disabled because toggled() fires only on a change: loading a stored
    // "false" into an unchecked box emits nothing, while loading "true" emits it and enables them.
    ui->proxyIp->setEnabled(false);
    ui->proxyPort->setEnabled(false);
    ui->proxyPort->setValidator(new QIntValidator(1, 65535, this));
    ui->proxyIpTor->setEnabled(false);
    ui->proxyPortTor->setEnabled(false);
    ui->proxyPortTor->setValidator(new QIntValidator(1, 65535, this));

    // Slots run in the order they were connected. The two fields must be switched before
    // updateProxyValidationState runs, since it reads whether the port fields are enabled.
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyIp, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyPort, &QWidget::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyIpTor, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyPortTor, &QWidget::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);

    // Removing a tab does not delete its page, so the widgets on it still exist when bindWidgets
    // maps them.
    if (!enableWallet) ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabWallet));

    const QString product = tr("Yeltcoin Core");
    // The form's texts carry a placeholder that arg() fills with the product name.
    ui->corvynAtStartup->setToolTip(ui->corvynAtStartup->toolTip().arg(product));
    ui->corvynAtStartup->setText(ui->corvynAtStartup->text().arg(product));
    ui->openCorvynConfButton->setToolTip(ui->openCorvynConfButton->toolTip().arg(product));
    ui->lang->setToolTip(ui->lang->toolTip().arg(product));

    // The system's language first, then one entry per translation.
    ui->lang->addItem(QStringLiteral("(") + tr("default") + QStringLiteral(")"), QVariant(QString()));
    const QDir translations(QStringLiteral(":translations"));
    // A name with a country part shows both names, so "pt_BR" becomes "português - Brasil
    // (pt_BR)"; a bare "de" becomes "Deutsch (de)". The file name itself is kept as the item's
    // data.
    for (const QString& name : translations.entryList()) {
        const QLocale locale(name);
        if (name.contains(QLatin1Char('_')))
            ui->lang->addItem(locale.nativeLanguageName() + QStringLiteral(" - ") + locale.nativeCountryName() +
                                  QStringLiteral(" (") + name + QLatin1Char(')'),
                              QVariant(name));
        else
            ui->lang->addItem(locale.nativeLanguageName() + QStringLiteral(" (") + name + QLatin1Char(')'), QVariant(name));
    }
    ui->thirdPartyTxUrls->setPlaceholderText(QStringLiteral("https://explorer.example.com/tx/%s"));
    ui->unit->setModel(new CorvynUnits(this));

    m_mapper = new QDataWidgetMapper(this);
    // With any automatic policy a field would be written to the model as soon as it lost focus,
    // and Cancel could no longer discard it.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // In vertical orientation a mapped section is a model row, which is why bindWidgets can pass
    // OptionRow values; toFirst() then selects column 0, the only one a list has.
    m_mapper->setOrientation(Qt::Vertical);

    // Owned by the dialog, so each opening of the options frees its own.
    ui->proxyIp->attachCheckValidator(new ProxyAddressValidator(this));
    ui->proxyIpTor->attachCheckValidator(new ProxyAddressValidator(this));
    connect(ui->proxyIp, &QValidatedLineEdit::validationDidChange, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIpTor, &QValidatedLineEdit::validationDidChange, this,
            &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPort, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPortTor, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
}

// Defined here rather than in the header because the unique_ptr needs the complete
// Ui::OptionsDialog type to delete it.
OptionsDialog::~OptionsDialog() = default;

// Meant to be called once per dialog: each call would connect the warning lambdas again. With a
// null model the widgets stay unmapped, but the tray check and the warnings are still set up.
void OptionsDialog::attachModel(OptionsModel* model)
{
    m_model = model;
    if (model) {
        // The model clears its mark at start-up, so a set mark means that an option was changed
        // earlier in this run.
        if (model->restartNeeded()) showRestartWarning(true);
        QString overridden = model->overriddenOptions();
        if (overridden.isEmpty()) overridden = tr("none");
        ui->overriddenByCommandLineLabel->setText(overridden);

        // The order matters: the mappings belong to the model just set, and toFirst() is what
        // loads the mapped widgets.
        m_mapper->setModel(model);
        bindWidgets();
        m_mapper->toFirst();
        // Reads the proxy text fields, so it has to follow the load.
        updateDefaultProxyNets();
    }
    // Without a tray a hidden window could not be brought back.
    if (!GUIUtil::HasSystemTray()) {
        // Done after the load, which would otherwise check the box again from a stored "true".
        ui->minimizeToTray->setChecked(false);
        ui->minimizeToTray->setEnabled(false);
    }

    // Connected after loading, so that loading raises no warning.
    auto warn = [this] { showRestartWarning(); };
    connect(ui->databaseCache, qOverload<int>(&QSpinBox::valueChanged), this, warn);
    connect(ui->threadsScriptVerif, qOverload<int>(&QSpinBox::valueChanged), this, warn);
    // The check boxes use clicked(), which only a user action emits, not setChecked(). The spin
    // boxes, the language box and the URL field signal changes made by code too, so they depend on
    // being connected late.
    connect(ui->spendZeroConfChange, &QCheckBox::clicked, this, warn);
    connect(ui->allowIncoming, &QCheckBox::clicked, this, warn);
    connect(ui->connectSocks, &QCheckBox::clicked, this, warn);
    connect(ui->connectSocksTor, &QCheckBox::clicked, this, warn);
    connect(ui->lang, &QValueComboBox::valueChanged, this, warn);
    connect(ui->thirdPartyTxUrls, &QLineEdit::textChanged, this, warn);
}

// A widget left out here would neither show its stored value nor have its edits saved on OK. The
// proxyReach boxes are left out on purpose: they only display what updateDefaultProxyNets finds.
void OptionsDialog::bindWidgets()
{
    m_mapper->addMapping(ui->corvynAtStartup, OptionsModel::RowStartOnLogin);
    m_mapper->addMapping(ui->threadsScriptVerif, OptionsModel::RowScriptVerifThreads);
    m_mapper->addMapping(ui->databaseCache, OptionsModel::RowDatabaseCache);
    m_mapper->addMapping(ui->spendZeroConfChange, OptionsModel::RowSpendZeroConfChange);
    m_mapper->addMapping(ui->coinControlFeatures, OptionsModel::RowCoinControlFeatures);
    m_mapper->addMapping(ui->mapPortUpnp, OptionsModel::RowUseUPnP);
    m_mapper->addMapping(ui->allowIncoming, OptionsModel::RowListen);
    m_mapper->addMapping(ui->connectSocks, OptionsModel::RowUseProxy);
    m_mapper->addMapping(ui->proxyIp, OptionsModel::RowProxyHost);
    m_mapper->addMapping(ui->proxyPort, OptionsModel::RowProxyPort);
    m_mapper->addMapping(ui->connectSocksTor, OptionsModel::RowUseTorProxy);
    m_mapper->addMapping(ui->proxyIpTor, OptionsModel::RowTorProxyHost);
    m_mapper->addMapping(ui->proxyPortTor, OptionsModel::RowTorProxyPort);
    m_mapper->addMapping(ui->hideTrayIcon, OptionsModel::RowHideTrayIcon);
    m_mapper->addMapping(ui->minimizeToTray, OptionsModel::RowMinimizeToTray);
    m_mapper->addMapping(ui->minimizeOnClose, OptionsModel::RowMinimizeOnClose);
    m_mapper->addMapping(ui->lang, OptionsModel::RowLanguage);
    m_mapper->addMapping(ui->unit, OptionsModel::RowDisplayUnit);
    m_mapper->addMapping(ui->thirdPartyTxUrls, OptionsModel::RowThirdPartyTxUrls);
}

void OptionsDialog::setOkButtonState(bool fState) { ui->okButton->setEnabled(fState); }

// Pending edits are not submitted on this path, so they cannot write old values back into the
// store that the reset has just emptied.
void OptionsDialog::on_resetButton_clicked()
{
    if (!m_model) return;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm options reset"),
        tr("Client restart required to activate changes.") + QStringLiteral("<br><br>") +
            tr("Client will be shut down. Do you want to proceed?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // Escape or closing the box also gives Cancel, which is the default button as well, so a reset
    // takes an explicit Yes.
    if (answer == QMessageBox::Cancel) return;
    m_model->resetToDefaults();
    QApplication::quit();
}

void OptionsDialog::on_openCorvynConfButton_clicked()
{
    QMessageBox::information(this, tr("Configuration options"),
                             tr("The configuration file is used to specify advanced user options which override GUI "
                                "settings. Additionally, any command-line options will override this configuration "
                                "file."),
                             QMessageBox::Ok);
    // The information box is modal, so the editor opens only after it has been dismissed.
    if (!GUIUtil::openConfigFileInEditor())
        QMessageBox::critical(this, tr("Error"), tr("The configuration file could not be opened."), QMessageBox::Ok);
}

void OptionsDialog::on_okButton_clicked()
{
    // Writes every mapped row, changed or not; it is the model that compares values to decide
    // whether a restart is needed.
    m_mapper->submit();
    accept();
    // Saving a proxy does not alter the one the node is using, so after a change the boxes compare
    // the new text with the proxy still in force.
    updateDefaultProxyNets();
}

void OptionsDialog::on_cancelButton_clicked() { reject(); }

void OptionsDialog::on_hideTrayIcon_stateChanged(int fState)
{
    // Minimizing to a tray without an icon would leave no way to bring the window back, so the
    // choice is withdrawn together with the icon.
    if (fState) {
        ui->minimizeToTray->setChecked(false);
        ui->minimizeToTray->setEnabled(false);
    } else {
        // Only makes the box available again; it stays unchecked until the user checks it.
        ui->minimizeToTray->setEnabled(GUIUtil::HasSystemTray());
    }
}

void OptionsDialog::showRestartWarning(bool fPersistent)
{
    ui->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    if (fPersistent) {
        ui->statusLabel->setText(tr("Client restart required to activate changes."));
    } else {
        ui->statusLabel->setText(tr("This change would require a client restart."));
        // Passing this as the context cancels the call if the dialog is destroyed before the time
        // is up.
        QTimer::singleShot(g_passingWarningMillis.load(), this, &OptionsDialog::clearStatusLabel);
    }
}

void OptionsDialog::clearStatusLabel()
{
    ui->statusLabel->clear();
    // A passing warning may have covered the lasting note, so the note is put back here. The
    // persistent form starts no timer, so this does not loop.
    if (m_model && m_model->restartNeeded()) showRestartWarning(true);
}

void OptionsDialog::updateProxyValidationState()
{
    // A disabled port counts as fine, so leftover text cannot block OK while its proxy is off. An
    // empty field converts to 0 and fails.
    const bool portOk = !ui->proxyPort->isEnabled() || ui->proxyPort->text().toInt() > 0;
    const bool torPortOk = !ui->proxyPortTor->isEnabled() || ui->proxyPortTor->text().toInt() > 0;
    if (ui->proxyIp->isInputValid() && portOk && torPortOk) {
        setOkButtonState(ui->proxyIpTor->isInputValid());
        // Used instead of a plain clear so that a pending restart note reappears when the error
        // message goes.
        clearStatusLabel();
    } else {
        setOkButtonState(false);
        ui->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
}

void OptionsDialog::updateDefaultProxyNets()
{
    const QString typed = ui->proxyIp->text() + QLatin1Char(':') + ui->proxyPort->text();
    const struct {
        NetKind net;
        QCheckBox* box;
    } nets[] = {{NET_IP4, ui->proxyReachIPv4}, {NET_IP6, ui->proxyReachIPv6}, {NET_ONIONSERVICE, ui->proxyReachTor}};
    for (const auto& entry : nets) {
        // A network without a proxy of its own is not reached through the
        // typed one.
        CProxySetting proxy;
        const bool has = GetNetworkProxy(entry.net, proxy);
        const QString used = QString::fromStdString(proxy.proxyEndpoint.ToStringAddr()) + QLatin1Char(':') +
                             QString::number(proxy.proxyEndpoint.GetPort());
        // Without a proxy the endpoint printed above is only the default-constructed one, so the
        // result of the lookup must be tested as well.
        entry.box->setChecked(has && used == typed);
    }
}
