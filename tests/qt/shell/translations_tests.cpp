// The program's own translations, the bundle yeltcoin-qt carries under
// ":/translations/": every source in src/qt/locale has its language there,
// the options dialog offers it, German translates the main window's menus
// and actions, the overview, send, receive and history pages, the options
// dialog and the common message boxes, every translation keeps the
// placeholders of its text, and a text without translation stays English.
#include "common/qt_test.h"

#include <qt/optionsdialog.h>
#include <qt/qvaluecombobox.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct Message {
    QString context, source, comment;
    bool numerus = false;
    bool translated = false;
};

// The messages of a translation source, as lupdate wrote them.
QList<Message> ReadSource(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && xml.name() == QLatin1String("message")) messages << current;
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            current = Message();
            current.context = context;
            current.numerus = xml.attributes().value("numerus") == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            current.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            current.translated = !unfinished && !text.trimmed().isEmpty();
        }
    }
    return messages;
}

QSet<QString> Placeholders(const QString& text)
{
    QSet<QString> found;
    static const QRegularExpression pattern(QStringLiteral("%(\\d|n)"));
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found.insert(it.next().captured(0));
    return found;
}

const QStringList REQUIRED_CONTEXTS = {
    "CorvynGUI",          "OverviewPage",        "SendCoinsDialog",      "SendCoinsEntry", "ReceiveCoinsDialog",
    "ReceiveRequestDialog", "TransactionView",   "TransactionTableModel", "RecentRequestsTableModel",
    "OptionsDialog",      "AskPassphraseDialog", "WalletView",           "WalletModel",    "Intro",
    "RPCConsole",         "TransactionDesc",     "PaymentServer",        "CoinControlDialog", "AddressBookPage",
    "EditAddressDialog",  "SignVerifyMessageDialog", "HelpMessageDialog"};

} // namespace

class TranslationsTests : public QObject
{
    Q_OBJECT

    QTranslator m_german;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_german.load(QStringLiteral("de"), QStringLiteral(":/translations/"))); }

    void everySourceInTheBundle()
    {
        const QStringList sources = QDir(QStringLiteral(YELT_QT_LOCALE_DIR)).entryList({"yeltcoin_*.ts"});
        QVERIFY(sources.contains("yeltcoin_de.ts"));
        QStringList languages;
        for (const QString& source : sources) languages << source.mid(9, source.size() - 12);
        QStringList bundled = QDir(QStringLiteral(":/translations")).entryList();
        languages.sort();
        bundled.sort();
        QCOMPARE(bundled, languages);
    }

    void optionsDialogOffersGerman()
    {
        OptionsDialog dialog(nullptr, true);
        auto* lang = dialog.findChild<QValueComboBox*>(QStringLiteral("lang"));
        QVERIFY(lang);
        const int index = lang->findData(QStringLiteral("de"));
        QVERIFY2(index > 0, "no German entry after the default one");
        QCOMPARE(lang->itemText(index), QStringLiteral("Deutsch (de)"));
    }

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
    }

    void germanTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QTEST(m_german.translate(context.toLatin1().constData(), source.toUtf8().constData()), "german");
    }

    void pluralForms()
    {
        QCOMPARE(m_german.translate("CorvynGUI", "%n active connection(s) to Yeltcoin network", nullptr, 1),
                 QStringLiteral("%n aktive Verbindung zum Yeltcoin-Netzwerk"));
        QCOMPARE(m_german.translate("CorvynGUI", "%n active connection(s) to Yeltcoin network", nullptr, 3),
                 QStringLiteral("%n aktive Verbindungen zum Yeltcoin-Netzwerk"));
    }

    // Every text of the pages and windows above is translated, and every
    // translation (of any context) keeps its text's placeholders.
    void completeAndWellFormed()
    {
        const QList<Message> messages = ReadSource(QStringLiteral(YELT_QT_LOCALE_DIR "/yeltcoin_de.ts"));
        QVERIFY(messages.size() > 800);
        int checked = 0;
        for (const Message& m : messages) {
            const QByteArray context = m.context.toUtf8(), source = m.source.toUtf8(), comment = m.comment.toUtf8();
            const char* disambiguation = m.comment.isEmpty() ? nullptr : comment.constData();
            if (REQUIRED_CONTEXTS.contains(m.context))
                QVERIFY2(m.translated, qPrintable(m.context + ": " + m.source));
            if (!m.translated) continue;
            for (int n : {1, 2}) {
                const QString german = m_german.translate(context.constData(), source.constData(), disambiguation,
                                                          m.numerus ? n : -1);
                QVERIFY2(!german.isEmpty(), qPrintable(m.context + ": " + m.source));
                QSet<QString> expected = Placeholders(m.source);
                // A singular form may spell its count out.
                if (m.numerus && n == 1) expected.remove(QStringLiteral("%n"));
                QVERIFY2(Placeholders(german).contains(expected), qPrintable(m.source + " -> " + german));
                ++checked;
            }
        }
        QVERIFY(checked > 900);
    }

    // Texts without a translation are shown as they are.
    void untranslatedStaysEnglish()
    {
        // The key-value pages are not translated yet.
        QCOMPARE(m_german.translate("YeltDialog", "YELT ID:"), QString());
        QCoreApplication::installTranslator(&m_german);
        QCOMPARE(QCoreApplication::translate("CorvynGUI", "&File"), QStringLiteral("&Datei"));
        QCOMPARE(QCoreApplication::translate("YeltDialog", "YELT ID:"), QStringLiteral("YELT ID:"));
        QCoreApplication::removeTranslator(&m_german);
    }
};

YELT_QT_TEST_MAIN(TranslationsTests)
#include "translations_tests.moc"
