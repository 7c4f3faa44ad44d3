// The program's own translations, the bundle yeltcoin-qt carries under
// ":/translations/": every source in src/qt/locale has its language there,
// the options dialog offers it, German translates every message of the
// program's pages and dialogs (the key-value pages among them) and every
// text the node passes through its translation call, every translation
// keeps the placeholders of its text and its trailing colon, the options
// dialog's fields line up in either language, the node's start-up texts,
// the splash screen's hint and the command-line help come out German
// through the node's translation hook, Qt's own standard buttons and key
// names are German beside ours, and a text without translation stays
// English.
#include "common/qt_test.h"

#include <qt/optionsdialog.h>
#include <qt/qvaluecombobox.h>
#include <qt/shell/entry.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/splashscreen.h>

#include <util/args.h>
#include <util/ui_interface.h>

#include <cstddef>
#include <vector>

#include <boost/signals2/connection.hpp>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <QXmlStreamReader>

// The node's translatable texts, as src/qt/corvynstrings.cpp lists them.
extern const char* const g_coreTranslatableTexts[];
// The array above is declared without a length, so sizeof cannot measure it here; a loop over the
// texts has to take its bound from this count.
extern const std::size_t g_coreTranslatableTextCount;

namespace {

// One entry of a .ts file. ReadSource fills it and completeAndWellFormed looks it up in the bundle
// by context, source and comment. An empty comment means the text carries no disambiguation.
struct Message {
    QString context, source, comment;
    // Set for a message whose wording depends on a count: it has one translation per plural form
    // and must be asked for with a number.
    bool numerus = false;
    // True only for a translation not marked unfinished that holds more than white space.
    bool translated = false;
};

// The messages of a translation source, as lupdate wrote them.
QList<Message> ReadSource(const QString& path)
{
    // Reads the file in one forward pass: start tags fill the current message, and its end tag
    // appends it. A file that cannot be opened gives an empty list, which the caller has to catch
    // by the number of messages.
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    // A syntax error also counts as the end, so a malformed file yields the messages completed
    // before the error.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // readElementText consumes the end tags of the child elements, so the closing tag of
            // the message itself still arrives here, once all its parts are in.
            if (xml.isEndElement() && xml.name() == QLatin1String("message")) messages << current;
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // The name comes once at the head of a context and holds for each message after it
            // until the next name, which is why it is kept outside the message.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from a blank entry: a message without a comment element would otherwise keep
            // the comment of the one before it.
            current = Message();
            current.context = context;
            current.numerus = xml.attributes().value("numerus") == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            current.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute must be read before the text: readElementText moves the reader on to
            // the end tag, which has no attributes.
            const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            // A plural message nests its forms as child elements, which the default mode would
            // report as an error. The forms come back joined, so the text shows only that some
            // form is filled in; completeAndWellFormed asks for the forms one by one.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            current.translated = !unfinished && !text.trimmed().isEmpty();
        }
    }
    return messages;
}

// Collects the Qt placeholders, one digit or n after the percent sign, as a set: their order and
// repeats do not count, since Qt fills them by number. "%2 of %1, %2 left" gives {%1, %2}.
QSet<QString> Placeholders(const QString& text)
{
    QSet<QString> found;
    static const QRegularExpression pattern(QStringLiteral("%(\\d|n)"));
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found.insert(it.next().captured(0));
    return found;
}

// The printf-style conversions of a node text, in order: a translation
// is formatted with the same arguments as its English text.
QStringList Conversions(const QString& text)
{
    // Unlike the placeholders above these stay a list, with order and repeats, because
    // printf-style arguments are matched by position. "%s: %d%%" gives "%s", "%d", "%%"; a
    // translation that swapped the first two would format the wrong arguments.
    QStringList found;
    // Flags, width, precision and length modifier are each optional before the closing letter. The
    // longer modifiers stand before their prefixes, hh before h and ll before l.
    static const QRegularExpression pattern(QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|z|j|t)?[a-zA-Z%]"));
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found << it.next().captured(0);
    return found;
}

// Feeds the global argument store as main would, with a program name in front as argv[0]; an empty
// list thus still passes one argument. The vector holds bare pointers, so the caller keeps the
// strings alive during the call.
void ParseArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "yeltcoin-qt");
    g_argStore.ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Contexts that must occur in the German source. Checking the messages alone would not notice a
// class whose texts had vanished from the file altogether. The list is a minimum; further contexts
// are fine.
const QStringList REQUIRED_CONTEXTS = {
    "CorvynGUI",          "OverviewPage",        "SendCoinsDialog",      "SendCoinsEntry", "ReceiveCoinsDialog",
    "ReceiveRequestDialog", "TransactionView",   "TransactionTableModel", "RecentRequestsTableModel",
    "OptionsDialog",      "AskPassphraseDialog", "WalletView",           "WalletModel",    "Intro",
    "RPCConsole",         "TransactionDesc",     "PaymentServer",        "CoinControlDialog", "AddressBookPage",
    "EditAddressDialog",  "SignVerifyMessageDialog", "HelpMessageDialog",
    // The key-value pages, their dialogs and models.
    "KvPageCore", "OVCDialog", "OVRDialog", "YeltAddKeyDialog", "YeltBookmarksDialog", "YeltBookmarksModel",
    "YeltDetailDialog", "YeltDialog", "YeltEditBookmarkDialog", "YeltNamespaceModel", "YeltNewNamespaceDialog",
    "YeltTableModel",
    // The node's own texts.
    "corvyn-core"};

} // namespace

// The tests share one German translator. Some ask it directly, where a missing text comes back
// empty; others install it in the application, where a missing text falls back to English. Those
// that install it take it out again at their end, because other tests count on English.
class TranslationsTests : public QObject
{
    Q_OBJECT

    QTranslator m_german;

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them if it fails, so they may take the
    // translator as loaded.
    void initTestCase() { QVERIFY(m_german.load(QStringLiteral("de"), QStringLiteral(":/translations/"))); }

    void everySourceInTheBundle()
    {
        // The left side of the comparison comes from the source tree, the right side from the
        // resources linked into this program.
        const QStringList sources = QDir(QStringLiteral(YELT_QT_LOCALE_DIR)).entryList({"yeltcoin_*.ts"});
        QVERIFY(sources.contains("yeltcoin_de.ts"));
        QStringList languages;
        // Cuts the nine characters of "yeltcoin_" and the three of ".ts": "yeltcoin_de.ts" has 14,
        // so mid(9, 2) leaves "de".
        for (const QString& source : sources) languages << source.mid(9, source.size() - 12);
        QStringList bundled = QDir(QStringLiteral(":/translations")).entryList();
        languages.sort();
        bundled.sort();
        // Compares whole lists, both sorted the same way, so a source missing from the bundle
        // fails just as a bundled language without a source does.
        QCOMPARE(bundled, languages);
    }

    void optionsDialogOffersGerman()
    {
        OptionsDialog dialog(nullptr, true);
        auto* lang = dialog.findChild<QValueComboBox*>(QStringLiteral("lang"));
        QVERIFY(lang);
        const int index = lang->findData(QStringLiteral("de"));
        // findData gives -1 when the language is absent, and entry 0 is the default one, so a real
        // German entry has an index of at least 1.
        QVERIFY2(index > 0, "no German entry after the default one");
        QCOMPARE(lang->itemText(index), QStringLiteral("Deutsch (de)"));
    }

    // On every tab of the options dialog, in English and in German, the
    // fields of label rows start in one column, whatever their labels' widths.
    void optionsFieldsLineUp_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QStringList>("fields");
        // Each inner list names fields expected to share a left edge. Address and port fields form
        // separate groups because they stand in different columns.
        const QList<QStringList> columns = {{"lang", "unit", "thirdPartyTxUrls"},
                                            {"databaseCache", "threadsScriptVerif"},
                                            {"proxyIp", "proxyIpTor"},
                                            {"proxyPort", "proxyPortTor"}};
        // Two languages times four groups make eight rows, named for instance "de
        // proxyIp,proxyIpTor".
        for (const bool german : {false, true}) {
            for (const QStringList& fields : columns) {
                QTest::newRow(qPrintable((german ? "de " : "en ") + fields.join(','))) << german << fields;
            }
        }
    }

    void optionsFieldsLineUp()
    {
        QFETCH(bool, german);
        QFETCH(QStringList, fields);
        // Has to come before the dialog is built, since a text is translated at the moment it is
        // looked up.
        if (german) QCoreApplication::installTranslator(&m_german);
        {
            // The inner block destroys the dialog before the translator is removed, so no open
            // dialog receives the language change.
            OptionsDialog dialog(nullptr, true);
            auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
            QVERIFY(tabs);
            dialog.show();
            // Positions mean something only once the window is up and its layouts have run.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QList<int> lefts;
            for (const QString& name : fields) {
                auto* field = dialog.findChild<QWidget*>(name);
                QVERIFY2(field, qPrintable(name));
                // Brings the field's page to the front, as a page not yet shown may not have been
                // laid out. This relies on the field being a direct child of its tab page; one
                // nested deeper would not be found by indexOf.
                tabs->setCurrentIndex(tabs->indexOf(field->parentWidget()));
                QApplication::processEvents();
                // Converted to the dialog's coordinates, so that fields with different parents can
                // be compared.
                lefts << field->mapTo(&dialog, QPoint(0, 0)).x();
            }
            // Measures each field against the first: lefts of 120, 120 and 131 fail at the third
            // and name both fields with their positions.
            for (int i = 1; i < lefts.size(); ++i)
                QVERIFY2(lefts[i] == lefts[0], qPrintable(fields[i] + " starts at " + QString::number(lefts[i]) + ", " +
                                                          fields[0] + " at " + QString::number(lefts[0])));
        }
        if (german) QCoreApplication::removeTranslator(&m_german);
    }

    // Samples from the various pages, each found by context and exact English text, the ampersand
    // included. The ampersand marks the shortcut letter and may move in German, as from "E&xit" to
    // "&Beenden".
    void germanTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("german");
        QTest::newRow("file menu") << "CorvynGUI" << "&File" << "&Datei";
        QTest::newRow("settings menu") << "CorvynGUI" << "&Settings" << "&Einstellungen";
        QTest::newRow("help menu") << "CorvynGUI" << "&Help" << "&Hilfe";
        QTest::newRow("exit") << "CorvynGUI" << "E&xit" << "&Beenden";
        QTest::newRow("overview page") << "CorvynGUI" << "&Overview" << "&Übersicht";
        QTest::newRow("balances") << "OverviewPage" << "Balances" << "Kontostände";
        QTest::newRow("send") << "SendCoinsDialog" << "Confirm send coins" << "Überweisung bestätigen";
        QTest::newRow("receive") << "ReceiveCoinsDialog" << "&Request payment" << "&Zahlung anfordern";
        QTest::newRow("history") << "TransactionView" << "Today" << "Heute";
        QTest::newRow("options") << "OptionsDialog" << "&Reset Options" << "Konfiguration &zurücksetzen";
        QTest::newRow("message box") << "AskPassphraseDialog" << "Wallet unlock failed"
                                     << "Entsperren der Wallet fehlgeschlagen";
        QTest::newRow("no master key")
            << "AskPassphraseDialog"
            << "The wallet's master key is damaged or missing: the wallet file holds %1 encrypted keys but no master "
               "key to decrypt them, so no passphrase can unlock the wallet. Restore the wallet file from a backup."
            << QString::fromUtf8("Der Hauptschlüssel der Wallet ist beschädigt oder fehlt: Die Wallet-Datei enthält "
                                 "%1 verschlüsselte Schlüssel, aber keinen Hauptschlüssel, um sie zu entschlüsseln, "
                                 "daher kann keine Passphrase die Wallet entsperren. Stellen Sie die Wallet-Datei aus "
                                 "einer Sicherung wieder her.");
        QTest::newRow("key-value page") << "YeltDialog" << "&Create YELT" << "YELT &anlegen";
        QTest::newRow("key-value column") << "YeltTableModel" << "Virtual IP" << "Virtuelle IP";
        QTest::newRow("key-value error") << "KvPageCore" << "Insufficient funds" << "Unzureichender Kontostand";
        QTest::newRow("OVC page") << "OVCDialog" << "&OVC List" << "&OVC-Liste";
        QTest::newRow("OVR dialog") << "YeltNewNamespaceDialog" << "Create New OVR" << "Neues OVR anlegen";
        // The boxes before the node starts.
        QTest::newRow("missing data directory")
            << "CorvynGUI" << "Error: Specified data directory \"%1\" does not exist."
            << "Fehler: Angegebenes Datenverzeichnis \"%1\" existiert nicht.";
        QTest::newRow("configuration file")
            << "CorvynGUI" << "Error: Cannot parse configuration file: %1. Only use key=value syntax."
            << QString::fromUtf8(
                   "Fehler: Konfigurationsdatei kann nicht gelesen werden: %1. Nur Schlüssel=Wert-Syntax verwenden.");
        QTest::newRow("network error") << "CorvynGUI" << "Error: %1" << "Fehler: %1";
        // Texts of the node share this one context instead of a class name.
        QTest::newRow("two networks") << "corvyn-core" << "Invalid combination of -regtest and -testyelt."
                                      << QString::fromUtf8("Ungültige Kombination von -regtest und -testyelt.");
        QTest::newRow("node start-up") << "corvyn-core" << "Done loading" << "Laden abgeschlossen";
        QTest::newRow("splash hint") << "corvyn-core" << "press q to shutdown" << "q drücken, um zu beenden";
    }

    void germanTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        // Asks the translator itself rather than the application: a missing text then gives an
        // empty string, not an English one. The source goes in as UTF-8, the encoding Qt looks
        // texts up by.
        QTEST(m_german.translate(context.toLatin1().constData(), source.toUtf8().constData()), "german");
    }

    void pluralForms()
    {
        // The count chooses the form, 1 the singular and 3 the plural. The %n stays in the result
        // because only QCoreApplication::translate puts the number in.
        QCOMPARE(m_german.translate("CorvynGUI", "%n active connection(s) to Yeltcoin network", nullptr, 1),
                 QStringLiteral("%n aktive Verbindung zum Yeltcoin-Netzwerk"));
        QCOMPARE(m_german.translate("CorvynGUI", "%n active connection(s) to Yeltcoin network", nullptr, 3),
                 QStringLiteral("%n aktive Verbindungen zum Yeltcoin-Netzwerk"));
    }

    // Every message of the source is translated, the pages and windows above
    // are all there, and every translation keeps its text's placeholders.
    void completeAndWellFormed()
    {
        const QList<Message> messages = ReadSource(QStringLiteral(YELT_QT_LOCALE_DIR "/yeltcoin_de.ts"));
        // Guards against an empty or cut-short reading of the file, with which the loop below
        // would pass having checked little or nothing.
        QVERIFY(messages.size() > 800);
        QSet<QString> contexts;
        int checked = 0;
        for (const Message& m : messages) {
            const QByteArray context = m.context.toUtf8(), source = m.source.toUtf8(), comment = m.comment.toUtf8();
            // Part of the lookup key: the same English text may occur twice in a context, told
            // apart by its comment. The pointer refers to the byte array of this round of the
            // loop.
            const char* disambiguation = m.comment.isEmpty() ? nullptr : comment.constData();
            contexts.insert(m.context);
            QVERIFY2(m.translated, qPrintable("unfinished: " + m.context + ": " + m.source));
            // 1 and 2 reach the German singular and plural. A message without plural forms is
            // asked for with -1 both times, so it simply passes through the same checks twice.
            for (int n : {1, 2}) {
                const QString german = m_german.translate(context.constData(), source.constData(), disambiguation,
                                                          m.numerus ? n : -1);
                QVERIFY2(!german.isEmpty(), qPrintable(m.context + ": " + m.source));
                // What the German must contain at least. For a plural message asked with 1, %n is
                // dropped from it, so "one connection" may stand for "%n connection(s)"; with 2 it
                // stays required.
                QSet<QString> expected = Placeholders(m.source);
                // A singular form may spell its count out.
                if (m.numerus && n == 1) expected.remove(QStringLiteral("%n"));
                // A set comparison, so the German may put %2 before %1 but may not lose either.
                QVERIFY2(Placeholders(german).contains(expected), qPrintable(m.source + " -> " + german));
                // A label's colon, or its absence, carries over.
                QVERIFY2(m.source.trimmed().endsWith(':') == german.trimmed().endsWith(':'),
                         qPrintable(m.context + ": " + m.source + " -> " + german));
                // The node formats its texts printf-style after translating.
                if (m.context == QLatin1String("corvyn-core"))
                    QVERIFY2(Conversions(german) == Conversions(m.source), qPrintable(m.source + " -> " + german));
                // Counts lookups, not messages: two for each, so the 801 messages needed at the
                // least make 1602.
                ++checked;
            }
        }
        QVERIFY(checked > 1500);
        for (const QString& context : REQUIRED_CONTEXTS) QVERIFY2(contexts.contains(context), qPrintable(context));
    }

    // Every text the node hands to its translation call has German in the
    // bundle, found byte for byte as the node passes it.
    void everyCoreTextTranslated()
    {
        // Without this a nearly empty table would let the loop succeed with hardly a text looked
        // up.
        QVERIFY(g_coreTranslatableTextCount > 200);
        for (std::size_t i = 0; i < g_coreTranslatableTextCount; ++i) {
            const char* text = g_coreTranslatableTexts[i];
            // Uses the bytes of the table itself as the key, with no comment, so any difference in
            // spelling or spacing from the source file shows as an empty result.
            const QString german = m_german.translate("corvyn-core", text);
            QVERIFY2(!german.isEmpty(), text);
            QVERIFY2(Conversions(german) == Conversions(QString::fromUtf8(text)), text);
        }
    }

    // The node's texts come out German where the user meets them: start-up
    // progress, the splash screen's hint, errors and the command-line help.
    void coreTextsThroughTheHook_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("index") << "Loading block index..." << "Lade Blockindex...";
        QTest::newRow("verify") << "Verifying blocks..." << "Prüfe Blöcke...";
        QTest::newRow("wallet") << "Loading wallet..." << "Lade Wallet...";
        QTest::newRow("rescan") << "Rescanning..." << "Durchsuche erneut...";
        QTest::newRow("done") << "Done loading" << "Laden abgeschlossen";
        QTest::newRow("fatal") << "Error: A fatal internal error occurred, see debug.log for details"
                               << "Fehler: Ein schwerwiegender interner Fehler ist aufgetreten, Einzelheiten stehen in "
                                  "debug.log";
        QTest::newRow("option check") << "Prune cannot be configured with a negative value."
                                      << "Die Kürzung kann nicht auf einen negativen Wert eingestellt werden.";
    }

    void coreTextsThroughTheHook()
    {
        QFETCH(QString, english);
        QFETCH(QString, german);
        const QByteArray text = english.toUtf8();
        // With no hook connected the English text must come back unchanged; this shows that the
        // German further down is the hook's doing.
        QCOMPARE(QString::fromStdString(TranslateString(text.constData())), english);
        // The hook function is handed only the text, so the translator has to be installed in the
        // application for it to be found.
        QCoreApplication::installTranslator(&m_german);
        {
            // The signal is global. The scoped connection drops the hook at the end of the block,
            // even when a failed comparison returns early, so that later calls get English again.
            boost::signals2::scoped_connection hook = g_translateSignal.connect(&TranslateCoreText);
            QCOMPARE(QString::fromStdString(TranslateString(text.constData())), german);
        }
        QCoreApplication::removeTranslator(&m_german);
    }

    void splashAndHelpInGerman()
    {
        QCoreApplication::installTranslator(&m_german);
        {
            // Must stay connected across the calls below, not only around TranslateString:
            // SplashProgressText looks up its own hint as well, and the last argument chooses
            // between the short hint and the one about continuing later.
            boost::signals2::scoped_connection hook = g_translateSignal.connect(&TranslateCoreText);
            QCOMPARE(SplashProgressText(TranslateString("Verifying blocks..."), 40, false),
                     QStringLiteral("Prüfe Blöcke...\nq drücken, um zu beenden\n40%"));
            QCOMPARE(SplashProgressText(TranslateString("Rescanning..."), 7, true),
                     QStringLiteral("Durchsuche erneut...\n(q drücken, um zu beenden und später fortzufahren)\n7%"));

            // Built while both the translator and the hook are active, since the help mixes texts
            // of the node with those of the interface.
            HelpMessageDialog help(nullptr, false);
            auto* edit = help.findChild<QTextEdit*>(QStringLiteral("helpMessage"));
            QVERIFY(edit);
            const QString text = edit->toPlainText();
            // Headings and option descriptions from several sections, so that one section left in
            // English is noticed.
            for (const char* shown : {"Benutzung:", "Optionen:", "Diese Hilfe anzeigen und beenden",
                                      "Verbindungsoptionen:", "Optionen der Kettenauswahl:", "Die Testkette verwenden",
                                      "Optionen der Benutzeroberfläche:"})
                QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
            // The node's defaults are formatted into its translated texts.
            QVERIFY2(text.contains(QStringLiteral("Konfigurationsdatei festlegen (Standard: yeltcoin.conf)")),
                     qPrintable(text.left(2000)));
            // The reverse check: finding German does not rule out English next to it. "(default: "
            // would turn up in any option text with a default that was left untranslated.
            for (const char* english : {"Print this help message and exit", "Connection options:", "(default: "})
                QVERIFY2(!text.contains(QLatin1String(english)), english);
        }
        QCoreApplication::removeTranslator(&m_german);
    }

    // Qt's own translations (Debian's qttranslations5-l10n, which
    // scripts/install-deps.sh installs) load beside ours for -lang=de, so
    // the standard buttons and key names are German too.
    void qtOwnTranslations_data()
    {
        // A language alone and one with a country must both lead to the German files.
        QTest::addColumn<QString>("lang");
        QTest::newRow("de") << "de";
        QTest::newRow("de_DE") << "de_DE";
    }

    void qtOwnTranslations()
    {
        QFETCH(QString, lang);
        const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        // Checked first so that a machine without Qt's translation files fails with the name of
        // the package to install, not with a puzzling button text.
        QVERIFY2(QFile::exists(folder + "/qt_de.qm"),
                 qPrintable("no qt_de.qm in " + folder + ": install qttranslations5-l10n (scripts/install-deps.sh)"));
        // Kept in a variable because ParseArgs receives a bare pointer into it.
        const QByteArray arg = ("-lang=" + lang).toLatin1();
        ParseArgs({arg.constData()});
        // InstallTranslators fills translators owned by the caller; an installed one must live as
        // long as the application may ask it, here until the removal below.
        QTranslator qtBase, qtFull, base, full;
        InstallTranslators(qtBase, qtFull, base, full);
        // Created only now, because the button texts are looked up when the buttons are made.
        QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        // The ampersand is stripped since the shortcut letter is not what is tested.
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Abbrechen"));
        QCOMPARE(buttons.button(QDialogButtonBox::Save)->text().remove('&'), QStringLiteral("Speichern"));
        // Only the native form is translated; the portable one would read "Ctrl+Q" in any
        // language.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText), QStringLiteral("Strg+Q"));
        // And ours beside them.
        QCOMPARE(QCoreApplication::translate("CorvynGUI", "E&xit"), QStringLiteral("&Beenden"));
        for (QTranslator* t : {&qtBase, &qtFull, &base, &full}) QCoreApplication::removeTranslator(t);
        ParseArgs({});
        // A box made after the removal must be English again, which shows that nothing of the
        // German stays behind for the tests that follow.
        QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).buttons().first()->text().remove('&'),
                 QStringLiteral("Cancel"));
    }

    // Texts without a translation are shown as they are.
    void untranslatedStaysEnglish()
    {
        const char* const none = "A text that no translation has";
        // The translator alone reports a missing text as an empty string; the fallback to English
        // is the work of its callers.
        QCOMPARE(m_german.translate("YeltDialog", none), QString());
        QCoreApplication::installTranslator(&m_german);
        // Two known texts first, to prove that the translator is in use; otherwise the English
        // results below would mean nothing.
        QCOMPARE(QCoreApplication::translate("CorvynGUI", "&File"), QStringLiteral("&Datei"));
        QCOMPARE(QCoreApplication::translate("YeltDialog", "YELT ID:"), QStringLiteral("YELT-ID:"));
        // The context exists in the bundle but the text does not, so the application hands back
        // the source text.
        QCOMPARE(QCoreApplication::translate("YeltDialog", none), QString::fromLatin1(none));
        // The node's hook must do the same, or an untranslated message would reach the user blank.
        QCOMPARE(TranslateCoreText(none), std::string(none));
        QCoreApplication::removeTranslator(&m_german);
    }
};

YELT_QT_TEST_MAIN(TranslationsTests)
#include "translations_tests.moc"
