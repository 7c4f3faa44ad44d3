// The options form and dialog: the widgets and texts, the binding to the
// options model (OK writes, Cancel does not), the restart warnings, the
// proxy checks that hold OK back, the tray boxes, the configuration file,
// the reset, and validators that die with the dialog.
#include "common/qt_test.h"

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsdialog.h>
#include <qt/optionsmodel.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/qvaluecombobox.h>

#include "ui_optionsdialog.h"

#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <util/args.h>
#include <util/datadir.h>

#include <vector>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIntValidator>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Replaces the program's arguments, as if it had been started with these options, and points the
// data directory into the test's temporary folder. It takes the list by value because it adds to
// it.
void SetOptions(std::vector<std::string> options)
{
    // The parser expects the program name at argv[0], so the first option must not stand there.
    options.insert(options.begin(), "yeltcoin-qt");
    options.push_back("-datadir=" + (yelt_qttest::TempRoot() + "/datadir").toStdString());
    std::vector<const char*> argv;
    // The pointers are collected after the last string has been added; growing the vector later
    // would move the strings and leave these pointers dangling. With {"-dbcache=1000"} the count
    // passed on is 3: name, option, data directory.
    for (const std::string& option : options) argv.push_back(option.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ClearDataDirectoryCache();
}

// Finds a widget by type and object name at any depth. If there is none it ends the whole test
// program through qFatal(), so callers can use the result without a null check and a renamed
// widget is reported by name.
template <typename T>
T* Find(QObject& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

// A page that is not in the tab widget has index -1, for which tabText() returns an empty string,
// so the comparison fails rather than crashes.
QString TabTitle(QTabWidget* tabs, const char* page)
{
    return tabs->tabText(tabs->indexOf(tabs->findChild<QWidget*>(QString::fromLatin1(page))));
}

// Records and closes (with OK) every message box that comes up while it
// lives.
class BoxRecorder : public QObject
{
public:
    // The boxes in the order they came up.
    QList<yelt_qttest::SeenBox> seen;
    BoxRecorder()
    {
        // Polls with a timer because the code that opens a box blocks in the box's own event loop,
        // where timers still fire. As a child of the recorder the timer stops when the recorder
        // goes.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box can still be the active one at the next tick. Comparing with the last one
            // keeps it from being recorded twice.
            if (!box || box == m_last.data()) return;
            m_last = box;
            yelt_qttest::SeenBox record;
            record.seen = true;
            record.title = box->windowTitle();
            record.text = box->text();
            record.icon = box->icon();
            // Recorded before the click, since the click ends the box and it may be destroyed soon
            // after.
            seen.append(record);
            // Expects the box to have an OK button; button() returns null for one that has not.
            box->button(QMessageBox::Ok)->click();
        });
        timer->start(10);
    }

private:
    // Two boxes in a row may share an address; the guard forgets a closed one.
    QPointer<QMessageBox> m_last;
};

// Stands in for the desktop's file opener. QDesktopServices calls a handler by object and slot
// name, which is why this needs Q_OBJECT and a public slot.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

class OptionsDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before init() and the tests.
    void initTestCase()
    {
        // These two names decide where a QSettings made without arguments stores its values. They
        // must be set before the first such object, so that the tests clear and write a store of
        // their own.
        QCoreApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
        QCoreApplication::setApplicationName(QStringLiteral("Yeltcoin-Qt-tests"));
        SelectChainParams("regtest");
        QDir().mkpath(yelt_qttest::TempRoot() + "/datadir");
        // Cuts the life of a passing warning to 50 ms, so passingWarning() can wait for its end.
        OptionsDialog::TEST_setPassingWarningMillis(50);
    }

    // Runs before every test function and every data row, so settings and options that one test
    // leaves behind do not reach the next.
    void init()
    {
        QSettings().clear();
        SetOptions({});
    }

    // Sets up the bare form on a plain QDialog, without the OptionsDialog constructor. So it sees
    // the values before that constructor changes them: the cache limit is still 99, the lists are
    // empty and "%1" still stands in the texts. construction() checks the same widgets afterwards.
    void form()
    {
        QDialog dialog;
        Ui::OptionsDialog ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("OptionsDialog"));
        QCOMPARE(dialog.size(), QSize(560, 440));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));

        QCOMPARE(ui.tabWidget->count(), 5);
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
        const char* pages[] = {"tabMain", "tabWallet", "tabNetwork", "tabWindow", "tabDisplay"};
        const char* titles[] = {"&Main", "W&allet", "&Network", "&Window", "&Display"};
        for (int i = 0; i < 5; ++i) {
            // Checks the order of the pages as well as their titles, since i is the tab's
            // position.
            QCOMPARE(ui.tabWidget->widget(i)->objectName(), QString::fromLatin1(pages[i]));
            QCOMPARE(TabTitle(ui.tabWidget, pages[i]), QString::fromLatin1(titles[i]));
        }

        for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        for (QCheckBox* box : {ui.proxyReachIPv4, ui.proxyReachIPv6, ui.proxyReachTor}) {
            // These three boxes only display a state, so they must stay disabled; their meaning is
            // in the tool tip.
            QVERIFY(!box->isEnabled());
            QVERIFY(box->text().isEmpty());
            QCOMPARE(box->toolTip(),
                     QStringLiteral("Shows if the supplied default SOCKS5 proxy is used to reach peers via this network type."));
        }
        QCOMPARE(ui.databaseCache->value(), 0);
        QCOMPARE(ui.databaseCache->maximum(), 99);
        QCOMPARE(ui.lang->count(), 0);
        QCOMPARE(ui.unit->count(), 0);
        QVERIFY(ui.statusLabel->text().isEmpty());
        // 75 is QFont::Bold on Qt 5's weight scale.
        QCOMPARE(ui.statusLabel->font().weight(), 75);
        QCOMPARE(ui.statusLabel->minimumWidth(), 200);
        QVERIFY(ui.statusLabel->wordWrap());
        QVERIFY(ui.overriddenByCommandLineLabel->wordWrap());
        // The label shows command-line text, in which "<" or "&" must appear as typed and not be
        // read as markup.
        QCOMPARE(ui.overriddenByCommandLineLabel->textFormat(), Qt::PlainText);

        // OK answers the Enter key. Buttons in a dialog are auto-default unless told otherwise and
        // would take that role when focused, so the loop below checks that it is off for all four.
        QVERIFY(ui.okButton->isDefault());
        for (QPushButton* button : {ui.okButton, ui.cancelButton, ui.openCorvynConfButton, ui.resetButton})
            QVERIFY(!button->autoDefault());

        QVERIFY(qobject_cast<QValidatedLineEdit*>(ui.proxyIp));
        QVERIFY(qobject_cast<QValidatedLineEdit*>(ui.proxyIpTor));
        QVERIFY(qobject_cast<QValueComboBox*>(ui.lang));
        QVERIFY(qobject_cast<QValueComboBox*>(ui.unit));
        // Equal minimum and maximum widths keep the field from stretching with the layout.
        QCOMPARE(ui.proxyIp->minimumWidth(), 140);
        QCOMPARE(ui.proxyIp->maximumWidth(), 140);
        QCOMPARE(ui.proxyPort->minimumWidth(), 55);
        QCOMPARE(ui.proxyPortTor->maximumWidth(), 55);

        // A label's buddy is the widget its mnemonic key moves the focus to. buddy() returns a
        // QWidget pointer, so the casts give QCOMPARE the same type on both sides.
        QCOMPARE(ui.databaseCacheLabel->buddy(), static_cast<QWidget*>(ui.databaseCache));
        QCOMPARE(ui.threadsScriptVerifLabel->buddy(), static_cast<QWidget*>(ui.threadsScriptVerif));
        QCOMPARE(ui.proxyIpLabel->buddy(), static_cast<QWidget*>(ui.proxyIp));
        QCOMPARE(ui.proxyPortTorLabel->buddy(), static_cast<QWidget*>(ui.proxyPortTor));
        QCOMPARE(ui.langLabel->buddy(), static_cast<QWidget*>(ui.lang));
        QCOMPARE(ui.unitLabel->buddy(), static_cast<QWidget*>(ui.unit));
        QCOMPARE(ui.thirdPartyTxUrlsLabel->buddy(), static_cast<QWidget*>(ui.thirdPartyTxUrls));
        QCOMPARE(ui.databaseCacheLabel->textFormat(), Qt::PlainText);
        QCOMPARE(ui.thirdPartyTxUrlsLabel->textFormat(), Qt::AutoText);

        // "%1" is still unfilled here; the dialog's constructor puts the program's name in.
        QCOMPARE(ui.corvynAtStartup->text(), QStringLiteral("&Start %1 on system login"));
        QCOMPARE(ui.connectSocks->text(), QStringLiteral("&Connect through SOCKS5 proxy (default proxy):"));
        QCOMPARE(ui.connectSocksTor->text(),
                 QStringLiteral("Use separate SOCKS&5 proxy to reach peers via Tor hidden services:"));
        QCOMPARE(ui.proxyIp->toolTip(), QStringLiteral("IP address of the proxy (e.g. IPv4: 127.0.0.1 / IPv6: ::1)"));
        QCOMPARE(ui.threadsScriptVerif->toolTip(), QStringLiteral("(0 = auto, <0 = leave that many cores free)"));
        const QString urlTip = QStringLiteral(
            "Third party URLs (e.g. a block explorer) that appear in the transactions tab as context menu items. %s "
            "in the URL is replaced by transaction hash. Multiple URLs are separated by vertical bar |.");
        QCOMPARE(ui.thirdPartyTxUrls->toolTip(), urlTip);
        QCOMPARE(ui.thirdPartyTxUrlsLabel->toolTip(), urlTip);
        QCOMPARE(ui.groupBox->title(), QStringLiteral("Expert"));
        QCOMPARE(ui.overriddenByCommandLineInfoLabel->text(),
                 QStringLiteral("Active command-line options that override above options:"));
        QCOMPARE(ui.okButton->text(), QStringLiteral("&OK"));
        QCOMPARE(ui.cancelButton->text(), QStringLiteral("&Cancel"));
        QCOMPARE(ui.resetButton->text(), QStringLiteral("&Reset Options"));
        QCOMPARE(ui.openCorvynConfButton->toolTip(),
                 QStringLiteral("Open the %1 configuration file from the working directory."));
    }

    void construction()
    {
        // No model is attached, so everything checked below comes from the constructor.
        OptionsDialog dialog(nullptr, true);
        QCOMPARE(Find<QSpinBox>(dialog, "databaseCache")->minimum(), 4);
        QCOMPARE(Find<QSpinBox>(dialog, "databaseCache")->maximum(), 16384);
        // A negative number means that many cores are left free, so the lower limit depends on the
        // machine: with 8 cores the range is -8 to 16.
        QCOMPARE(Find<QSpinBox>(dialog, "threadsScriptVerif")->minimum(), -CountPhysicalCores());
        QCOMPARE(Find<QSpinBox>(dialog, "threadsScriptVerif")->maximum(), 16);
        // Both proxy boxes start unticked, and their address and port fields are disabled with
        // them.
        for (const char* name : {"proxyIp", "proxyPort", "proxyIpTor", "proxyPortTor"})
            QVERIFY(!Find<QLineEdit>(dialog, name)->isEnabled());
        // The port limits leave out 0, which is not a port one can connect to, and end at the
        // largest 16-bit number.
        auto* port = qobject_cast<const QIntValidator*>(Find<QLineEdit>(dialog, "proxyPort")->validator());
        QVERIFY(port);
        QCOMPARE(port->bottom(), 1);
        QCOMPARE(port->top(), 65535);
        QCOMPARE(Find<QCheckBox>(dialog, "corvynAtStartup")->text(), QStringLiteral("&Start Yeltcoin Core on system login"));
        QCOMPARE(Find<QCheckBox>(dialog, "corvynAtStartup")->toolTip(),
                 QStringLiteral("Automatically start Yeltcoin Core after logging in to the system."));
        QVERIFY(Find<QPushButton>(dialog, "openCorvynConfButton")->toolTip().contains("Yeltcoin Core configuration"));
        QVERIFY(Find<QComboBox>(dialog, "lang")->toolTip().endsWith("after restarting Yeltcoin Core."));
        auto* lang = Find<QValueComboBox>(dialog, "lang");
        QCOMPARE(lang->itemText(0), QStringLiteral("(default)"));
        QCOMPARE(lang->itemData(0, Qt::UserRole), QVariant(QString()));
        auto* unit = Find<QValueComboBox>(dialog, "unit");
        QCOMPARE(unit->count(), 3);
        // The row in the list is also the unit's number, so row 2 must carry the name of unit 2.
        QCOMPARE(unit->itemText(2), CorvynUnits::unitName(2));
        QVERIFY(Find<QLineEdit>(dialog, "thirdPartyTxUrls")->placeholderText().startsWith("https://"));
        QVERIFY(Find<QLineEdit>(dialog, "thirdPartyTxUrls")->placeholderText().endsWith("/tx/%s"));
        QCOMPARE(Find<QTabWidget>(dialog, "tabWidget")->count(), 5);

        // Toggling the proxy enables its fields.
        Find<QCheckBox>(dialog, "connectSocks")->setChecked(true);
        QVERIFY(Find<QLineEdit>(dialog, "proxyIp")->isEnabled());
        QVERIFY(Find<QLineEdit>(dialog, "proxyPort")->isEnabled());
        // The two proxies are independent: the first box must not unlock the fields of the Tor
        // proxy.
        QVERIFY(!Find<QLineEdit>(dialog, "proxyIpTor")->isEnabled());
        Find<QCheckBox>(dialog, "connectSocksTor")->setChecked(true);
        QVERIFY(Find<QLineEdit>(dialog, "proxyPortTor")->isEnabled());
    }

    void withoutWallet()
    {
        // Stored before the model is built, so that it starts out with these values.
        QSettings().setValue("fCoinControlFeatures", true);
        QSettings().setValue("bSpendZeroConfChange", false);
        OptionsModel model;
        OptionsDialog dialog(nullptr, false);
        auto* tabs = Find<QTabWidget>(dialog, "tabWidget");
        // One page fewer than the five that the dialog has with a wallet.
        QCOMPARE(tabs->count(), 4);
        // The page is gone from the tabs but still exists in the dialog. Find() would end the
        // program otherwise, and the model could not be bound to the boxes on it.
        QCOMPARE(tabs->indexOf(Find<QWidget>(dialog, "tabWallet")), -1);
        dialog.attachModel(&model);
        QVERIFY(Find<QCheckBox>(dialog, "coinControlFeatures")->isChecked());
        Find<QPushButton>(dialog, "okButton")->click();
        // Still mapped: OK wrote back what it loaded.
        QCOMPARE(QSettings().value("fCoinControlFeatures").toBool(), true);
        QCOMPARE(QSettings().value("bSpendZeroConfChange").toBool(), false);
        // Writing back unchanged values must not count as a change that needs a restart.
        QVERIFY(!model.restartNeeded());
    }

    void loadsTheModel()
    {
        // QSettings objects for the same store share their values within a process, so what is
        // written here is seen at once by other QSettings objects.
        QSettings settings;
        settings.setValue("nDatabaseCache", 1000);
        settings.setValue("fUseProxy", true);
        settings.setValue("addrProxy", "10.0.0.1:1080");
        settings.setValue("nDisplayUnit", 1);
        settings.setValue("language", "");
        settings.setValue("strThirdPartyTxUrls", "https://t.example/%s");
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        QCOMPARE(Find<QSpinBox>(dialog, "databaseCache")->value(), 1000);
        QVERIFY(Find<QCheckBox>(dialog, "connectSocks")->isChecked());
        QCOMPARE(Find<QLineEdit>(dialog, "proxyIp")->text(), QStringLiteral("10.0.0.1"));
        QCOMPARE(Find<QLineEdit>(dialog, "proxyPort")->text(), QStringLiteral("1080"));
        // Ticking the box from the model must unlock the fields just as a click does.
        QVERIFY(Find<QLineEdit>(dialog, "proxyIp")->isEnabled());
        QCOMPARE(Find<QValueComboBox>(dialog, "unit")->value(), QVariant(1));
        QCOMPARE(Find<QValueComboBox>(dialog, "lang")->currentIndex(), 0);
        QCOMPARE(Find<QLineEdit>(dialog, "thirdPartyTxUrls")->text(), QStringLiteral("https://t.example/%s"));
        QVERIFY(Find<QCheckBox>(dialog, "allowIncoming")->isChecked());
        QCOMPARE(Find<QLabel>(dialog, "overriddenByCommandLineLabel")->text(), QStringLiteral("none"));
        // Loading raised no warning.
        QVERIFY(Find<QLabel>(dialog, "statusLabel")->text().isEmpty());
    }

    void overriddenShown()
    {
        // Replaces the options set by init(), and must come before the model is built for the
        // model to see it.
        SetOptions({"-dbcache=1000"});
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        // The expected text ends in a space, which belongs to the comparison.
        QCOMPARE(Find<QLabel>(dialog, "overriddenByCommandLineLabel")->text(), QStringLiteral("-dbcache=1000 "));
    }

    void okWritesCancelDoesNot()
    {
        OptionsModel model;
        {
            // The same edits are made in two dialogs on one model, first cancelled and then
            // confirmed. The braces destroy each dialog before the stored values are looked at.
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            Find<QSpinBox>(dialog, "threadsScriptVerif")->setValue(3);
            Find<QCheckBox>(dialog, "minimizeOnClose")->setChecked(true);
            Find<QPushButton>(dialog, "cancelButton")->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        // toInt() also gives 0 for a key that was not stored, so this holds whether or not the
        // model writes its defaults.
        QCOMPARE(QSettings().value("nThreadsScriptVerif").toInt(), 0);
        QVERIFY(!model.minimizeOnClose());
        QVERIFY(!model.restartNeeded());
        {
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            Find<QSpinBox>(dialog, "threadsScriptVerif")->setValue(3);
            Find<QCheckBox>(dialog, "minimizeOnClose")->setChecked(true);
            Find<QValueComboBox>(dialog, "unit")->setValue(2);
            Find<QPushButton>(dialog, "okButton")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(QSettings().value("nThreadsScriptVerif").toInt(), 3);
        QVERIFY(model.minimizeOnClose());
        QCOMPARE(model.displayUnit(), 2);
        // The flag lives in the model, not in the dialog that set it, which is how the next dialog
        // can know of it.
        QVERIFY(model.restartNeeded());

        // The next opening says a restart is needed at once.
        OptionsDialog again(nullptr, true);
        again.attachModel(&model);
        QCOMPARE(Find<QLabel>(again, "statusLabel")->text(), QStringLiteral("Client restart required to activate changes."));
        QCOMPARE(Find<QLabel>(again, "statusLabel")->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    }

    void passingWarning()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        auto* status = Find<QLabel>(dialog, "statusLabel");
        // A changed value reaches the dialog's slot through direct signals, so the text can be
        // compared at once without waiting.
        Find<QSpinBox>(dialog, "databaseCache")->setValue(600);
        QCOMPARE(status->text(), QStringLiteral("This change would require a client restart."));
        // The text is removed by a timer, so the event loop has to run; QTRY_VERIFY does that
        // while it waits.
        QTRY_VERIFY(status->text().isEmpty());

        // With a restart already needed, the persistent text comes back.
        model.markRestartNeeded(true);
        Find<QLineEdit>(dialog, "thirdPartyTxUrls")->setText(QStringLiteral("https://x.example/%s"));
        QCOMPARE(status->text(), QStringLiteral("This change would require a client restart."));
        // When the passing text ends, the label must fall back to the persistent one instead of
        // becoming empty.
        QTRY_COMPARE(status->text(), QStringLiteral("Client restart required to activate changes."));
    }

    void proxyChecks()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        auto* ok = Find<QPushButton>(dialog, "okButton");
        auto* status = Find<QLabel>(dialog, "statusLabel");
        auto* ip = Find<QValidatedLineEdit>(dialog, "proxyIp");
        auto* port = Find<QLineEdit>(dialog, "proxyPort");
        const QString invalid = QStringLiteral("The supplied proxy address is invalid.");
        // The fields already hold a usable default address and port, so ticking the box alone must
        // leave OK enabled.
        Find<QCheckBox>(dialog, "connectSocks")->setChecked(true);
        QVERIFY(ok->isEnabled());

        port->setText(QString());
        QVERIFY(!ok->isEnabled());
        QCOMPARE(status->text(), invalid);
        QCOMPARE(status->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        // setText() bypasses the field's validator, so the test can enter 0, which is outside 1 to
        // 65535. The dialog must judge the port itself.
        port->setText(QStringLiteral("0"));
        QVERIFY(!ok->isEnabled());
        port->setText(QStringLiteral("9050"));
        QVERIFY(ok->isEnabled());
        // Correcting the field must also take back the error text, not just enable OK.
        QVERIFY(status->text().isEmpty());

        // A host name is no numeric address.
        ip->setText(QStringLiteral("proxy.example"));
        // Setting the text does not by itself judge the address, so the check is asked for
        // explicitly after each change.
        ip->checkValidity();
        QVERIFY(!ok->isEnabled());
        QCOMPARE(status->text(), invalid);
        ip->setText(QStringLiteral("10.0.0.7"));
        ip->checkValidity();
        QVERIFY(ok->isEnabled());

        // Switching the proxy off makes its fields count as valid.
        ip->setText(QStringLiteral("nonsense"));
        ip->checkValidity();
        QVERIFY(!ok->isEnabled());
        // The address field still holds the bad text; with the proxy off it must no longer hold OK
        // back.
        Find<QCheckBox>(dialog, "connectSocks")->setChecked(false);
        QVERIFY(ok->isEnabled());

        // The Tor proxy's address decides OK when the rest is good.
        Find<QCheckBox>(dialog, "connectSocksTor")->setChecked(true);
        auto* torIp = Find<QValidatedLineEdit>(dialog, "proxyIpTor");
        // The first proxy is off at this point, so it is this address alone that disables OK.
        torIp->setText(QStringLiteral("tor.example"));
        torIp->checkValidity();
        QVERIFY(!ok->isEnabled());
    }

    void proxyValidator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        // The states are held as int because the column is declared so; validate() returns an enum
        // and is cast to match in the test.
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("IPv4") << "127.0.0.1" << ok;
        QTest::newRow("IPv4 with port") << "10.0.0.1:1080" << ok;
        QTest::newRow("IPv6") << "2001:db8::1" << bad; // a documentation address
        QTest::newRow("IPv6 routable") << "2a01:4f8::1" << ok;
        // The brackets are needed with a port, since an IPv6 address contains colons itself.
        QTest::newRow("bracketed IPv6 with port") << "[2a01:4f8::1]:9050" << ok;
        // A name is refused even if it would resolve: the validator takes numeric addresses alone.
        QTest::newRow("host name") << "localhost" << bad;
        // This and the broadcast address are well formed but name no host to connect to, so
        // correct syntax is not enough.
        QTest::newRow("any address") << "0.0.0.0" << bad;
        QTest::newRow("broadcast") << "255.255.255.255" << bad;
        QTest::newRow("out of range") << "300.1.1.1" << bad;
        QTest::newRow("empty") << "" << bad;
        // Half-typed text is Invalid, not Intermediate, so the state is a plain yes or no about
        // the whole text.
        QTest::newRow("partial") << "127.0." << bad;
    }

    void proxyValidator()
    {
        QFETCH(QString, text);
        ProxyAddressValidator validator(nullptr);
        // validate() takes the cursor position by reference, so a variable is needed although its
        // value does not matter here.
        int pos = 0;
        QTEST(int(validator.validate(text, pos)), "state");
    }

    void reachedNetworks()
    {
        OptionsModel model;
        // The proxies in use are set outside the model and before it is attached, because
        // attaching compares them with the address in the form.
        QVERIFY(SetNetworkProxy(NET_IP4, CProxySetting(ParseNumericEndpoint("127.0.0.1:9050", 9050))));
        // Same host but port 9150, while the form says 9050. Host and port must both match, so the
        // Tor box stays off below.
        QVERIFY(SetNetworkProxy(NET_ONIONSERVICE, CProxySetting(ParseNumericEndpoint("127.0.0.1:9150", 9050))));
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model); // the default proxy text is 127.0.0.1 and 9050
        QVERIFY(Find<QCheckBox>(dialog, "proxyReachIPv4")->isChecked());
        // No IPv6 proxy: not reached, whatever the network before it had.
        QVERIFY(!Find<QCheckBox>(dialog, "proxyReachIPv6")->isChecked());
        QVERIFY(!Find<QCheckBox>(dialog, "proxyReachTor")->isChecked());
        QVERIFY(SetNetworkProxy(NET_ONIONSERVICE, CProxySetting(ParseNumericEndpoint("127.0.0.1:9050", 9050))));
        // Now that Tor's proxy equals the form's, the test counts on OK to make the dialog compare
        // again. The dialog object still exists after it closes, so its boxes can be read.
        Find<QPushButton>(dialog, "okButton")->click();
        QVERIFY(Find<QCheckBox>(dialog, "proxyReachTor")->isChecked());
    }

    void hideTrayIcon()
    {
        // Pretends that a tray is present, so the result does not depend on the machine. The
        // setting outlives the test, which is why the last line puts back -1.
        GUIUtil::TEST_setSystemTray(1);
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        auto* minimize = Find<QCheckBox>(dialog, "minimizeToTray");
        minimize->setChecked(true);
        Find<QCheckBox>(dialog, "hideTrayIcon")->setChecked(true);
        // Hiding the icon removes the place to minimize to, so the option is both cleared and
        // locked.
        QVERIFY(!minimize->isChecked());
        QVERIFY(!minimize->isEnabled());
        Find<QCheckBox>(dialog, "hideTrayIcon")->setChecked(false);
        // Showing the icon again unlocks the option; the test does not ask for the earlier tick to
        // return.
        QVERIFY(minimize->isEnabled());
        GUIUtil::TEST_setSystemTray(-1);
    }

    // Without a tray a hidden window could not be brought back: the option
    // shows off and cannot be set, even when a desktop with a tray set it,
    // and OK stores it off.
    void minimizeToTrayNeedsATray()
    {
        GUIUtil::TEST_setSystemTray(0);
        OptionsModel model;
        // Set on the model directly, as the dialog would not allow it without a tray.
        model.setData(model.index(OptionsModel::RowMinimizeToTray), true);
        QVERIFY(model.minimizeToTray());
        {
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            auto* minimize = Find<QCheckBox>(dialog, "minimizeToTray");
            QVERIFY(!minimize->isChecked());
            QVERIFY(!minimize->isEnabled());
            // With a tray, switching this box on and off unlocks the option, as hideTrayIcon()
            // shows. Here the same steps must leave it locked.
            Find<QCheckBox>(dialog, "hideTrayIcon")->setChecked(true);
            Find<QCheckBox>(dialog, "hideTrayIcon")->setChecked(false);
            QVERIFY(!minimize->isEnabled());
            Find<QCheckBox>(dialog, "hideTrayIcon")->setChecked(false);
            Find<QPushButton>(dialog, "okButton")->click();
        }
        // OK stores what the box shows, which is off, so the value set at the start is gone.
        QVERIFY(!model.minimizeToTray());
        GUIUtil::TEST_setSystemTray(-1);
    }

    void configurationFile()
    {
        UrlCatcher catcher;
        // From here on, opening a "file:" URL calls the catcher's slot, found by its name, instead
        // of starting a program.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        yelt_qttest::SeenBox info;
        // Must be in place before the click, since the information box blocks inside it.
        auto answer = yelt_qttest::AnswerNextMessageBox(&info);
        Find<QPushButton>(dialog, "openCorvynConfButton")->click();
        QVERIFY(info.seen);
        QCOMPARE(info.title, QStringLiteral("Configuration options"));
        QVERIFY(info.text.startsWith("The configuration file is used to specify advanced user options"));
        QCOMPARE(info.icon, QMessageBox::Information);
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0].toLocalFile(), yelt_qttest::TempRoot() + "/datadir/yeltcoin.conf");

        // A directory in the file's place: the error box.
        QFile::remove(yelt_qttest::TempRoot() + "/datadir/yeltcoin.conf");
        // A directory cannot be opened as a file, which forces the error. The file has to be
        // removed first, because mkpath() cannot create a directory over it.
        QDir().mkpath(yelt_qttest::TempRoot() + "/datadir/yeltcoin.conf");
        // Two boxes follow one click this time, the information and then the error, so every box
        // is recorded rather than just the next one.
        BoxRecorder boxes;
        Find<QPushButton>(dialog, "openCorvynConfButton")->click();
        // Also guards the two indexes below.
        QCOMPARE(boxes.seen.size(), 2);
        const yelt_qttest::SeenBox& first = boxes.seen[0];
        const yelt_qttest::SeenBox& error = boxes.seen[1];
        QVERIFY(first.seen);
        QVERIFY(error.seen);
        QCOMPARE(error.title, QStringLiteral("Error"));
        QCOMPARE(error.text, QStringLiteral("The configuration file could not be opened."));
        QCOMPARE(error.icon, QMessageBox::Critical);
        // Clears the path again, so that the data directory does not keep a folder where the
        // configuration file belongs.
        QDir(yelt_qttest::TempRoot() + "/datadir/yeltcoin.conf").removeRecursively();
        // The catcher is a local object, so the handler is removed before it is destroyed.
        QDesktopServices::unsetUrlHandler("file");
    }

    void resetCancelled()
    {
        QSettings().setValue("fMinimizeOnClose", true);
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        yelt_qttest::SeenBox question;
        auto answer = yelt_qttest::AnswerNextMessageBox(&question, QMessageBox::Cancel);
        Find<QPushButton>(dialog, "resetButton")->click();
        QVERIFY(question.seen);
        QCOMPARE(question.title, QStringLiteral("Confirm options reset"));
        QCOMPARE(question.text, QStringLiteral("Client restart required to activate changes.<br><br>Client will be shut "
                                               "down. Do you want to proceed?"));
        QCOMPARE(QSettings().value("fMinimizeOnClose").toBool(), true);
        // A confirmed reset leaves this key behind, as the next test shows, so its absence means
        // that none was begun.
        QVERIFY(!QSettings().contains("fReset"));
    }

    void resetConfirmedQuits()
    {
        QSettings().setValue("fMinimizeOnClose", true);
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        yelt_qttest::SeenBox question;
        auto answer = yelt_qttest::AnswerNextMessageBox(&question, QMessageBox::Yes);
        // Announces the warning in advance: QTest then does not print it, and fails the test if it
        // does not come. The pattern covers just the start of the text because the rest varies
        // with the path.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Backing up GUI settings to "));
        // The reset ends the application's event loop: run one to see it.
        QTimer::singleShot(0, &dialog, [&] { Find<QPushButton>(dialog, "resetButton")->click(); });
        // If the reset does not end the loop, this does after ten seconds, with a code other than
        // 0, so the next line fails instead of waiting forever.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
        // The click was queued with a zero timer, so it happens inside this loop. Code 0 is what a
        // normal quit() returns.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(question.seen);
        // Exactly these two keys may remain, so fMinimizeOnClose, stored at the start, must be
        // gone.
        QCOMPARE(QSettings().allKeys(), (QStringList{"fReset", "strDataDir"}));
        QVERIFY(QFile::exists(GUIUtil_backupPath()));
    }

    // Each opening's validators go with that dialog, not with its parent.
    void validatorsDieWithTheDialog()
    {
        // Outlives the dialogs made in the loop, so anything wrongly given to it as a child would
        // still be there at the end.
        QWidget mainWindow;
        OptionsModel model;
        for (int i = 0; i < 3; ++i) {
            OptionsDialog dialog(&mainWindow, true);
            dialog.attachModel(&model);
            // One validator for each of the two proxy address fields. Were they children of the
            // main window, three openings would leave 6 behind for the check after the loop.
            QCOMPARE(dialog.findChildren<ProxyAddressValidator*>().size(), 2);
        }
        QCOMPARE(mainWindow.findChildren<ProxyAddressValidator*>().size(), 0);
    }

private:
    // A plain private function and not a slot, so QTest does not run it as a test.
    static QString GUIUtil_backupPath()
    {
        return QString::fromStdString((DataDirectory(true) / "guisettings.ini.bak").string());
    }
};

YELT_QT_TEST_MAIN(OptionsDialogTests)
#include "optionsdialog_tests.moc"
