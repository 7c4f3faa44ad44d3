// The desktop program's persistent settings, in the Qt settings store of the
// application (one per network), shown as the rows of a list model for the
// options dialog's widget mapper.
//
// Made once, after the node's option interaction and before the node's
// set-up steps read the options: loading hands the settings that concern
// the node to the option store as soft values, so the command line and the
// configuration file win; the options they override are collected for the
// dialog. Every operation opens its own settings store object.
//
// GUI thread only.
#ifndef YELT_QT_OPTIONSMODEL_H
#define YELT_QT_OPTIONSMODEL_H

#include <string>

#include <QAbstractListModel>
#include <QString>
#include <QVariant>

class QNetworkProxy;

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // resetSettings: "-resetguisettings" was given (reset before loading).
    explicit OptionsModel(QObject* parent = nullptr, bool resetSettings = false);
    // After a reset of this run (not the one of "-resetguisettings"), the
    // store is cut back again to what the reset left: windows and pages
    // that saved their state while the program quit leave nothing behind.
    ~OptionsModel() override;

    enum OptionRow {
        RowStartOnLogin,        // bool, the desktop's autostart entry
        RowHideTrayIcon,        // bool
        RowMinimizeToTray,      // bool
        RowUseUPnP,             // bool
        RowMinimizeOnClose,     // bool
        RowUseProxy,            // bool
        RowProxyHost,           // QString
        RowProxyPort,           // QString
        RowUseTorProxy,         // bool
        RowTorProxyHost,        // QString
        RowTorProxyPort,        // QString
        RowDisplayUnit,         // int, a CorvynUnits id
        RowThirdPartyTxUrls,    // QString
        RowLanguage,            // QString
        RowCoinControlFeatures, // bool
        RowScriptVerifThreads,  // int
        RowDatabaseCache,       // int, megabytes
        RowSpendZeroConfChange, // bool
        RowListen,              // bool
        OptionRowCount,
    };

    // Backs the settings up to "guisettings.ini.bak" in the network's data
    // directory, then removes every key but the data directory and sets the
    // reset flag, here and in the store the data-directory chooser reads (so
    // the next start asks again, on every network). The cached values are
    // not reloaded: the program quits after a reset.
    void resetToDefaults();

    // 19 rows for the root; none below a row.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The row's value for the edit role; invalid otherwise.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Stores the row's value (edit role only). Options that take effect at
    // the next start set the restart mark when they change. False only when
    // the start-on-login entry could not be changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Stores and announces a new display unit (nothing for a null value).
    void changeDisplayUnit(const QVariant& value);

    // The node's IPv4 proxy as a SOCKS5 proxy; "no proxy" and false without
    // one.
    bool fillNetworkProxy(QNetworkProxy& proxy) const;

    bool hideTrayIcon() const { return m_hideTrayIcon; }
    bool minimizeToTray() const { return m_minimizeToTray; }
    bool minimizeOnClose() const { return m_minimizeOnClose; }
    int displayUnit() const { return m_displayUnit; }
    QString thirdPartyTxUrls() const { return m_thirdPartyTxUrls; }
    bool coinControlFeatures() const { return m_coinControlFeatures; }
    // "-name=value " for each node option the command line or the
    // configuration file gave over the settings.
    QString overriddenOptions() const { return m_overriddenOptions; }

    void markRestartNeeded(bool needed);
    bool restartNeeded() const;

Q_SIGNALS:
    void displayUnitChanged(int unit);
    void coinControlFeaturesChanged(bool);
    void hideTrayIconChanged(bool);

private:
    // Loads the settings (writing the defaults of missing keys) and applies
    // the node's soft options; with resetSettings resets first.
    void loadSettings(bool resetSettings);
    void migrateSettings();
    void recordOverriddenOption(const std::string& option);
    // Leaves only "strDataDir" (dataDir) and "fReset" in the store.
    static void keepOnlyResetKeys(const QString& dataDir);

    bool m_hideTrayIcon = false;
    bool m_minimizeToTray = false;
    bool m_minimizeOnClose = false;
    int m_displayUnit = 0;
    QString m_thirdPartyTxUrls;
    bool m_coinControlFeatures = false;
    QString m_overriddenOptions;
    // The data directory a reset of this run kept; null without one.
    QString m_resetDataDir;
};

#endif
