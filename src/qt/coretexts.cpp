/*
 * Translates messages the node made in English, including those with values such as paths already
 * filled in. A text the translator knows whole is returned at once. Otherwise each form in the
 * table that has a translation becomes a pattern, and every match in the text is replaced by the
 * translated form with the captured values put back in. Each form works on the output of the forms
 * before it, so a phrase captured as a value can be translated by a later one. Text that no form
 * matches stays as it is.
 */
#include <qt/coretexts.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Has to equal the context in the QT_TRANSLATE_NOOP entries below: Qt looks a text up by context
// and source text together, and the macro itself only marks the literal for extraction.
const char* const CORE_CONTEXT = "corvyn-core";

// Kept word for word as the node makes them (the tests compare each with
// the text the node's code gives).
const char* const RUNTIME_FORMS[] = {
    QT_TRANSLATE_NOOP("corvyn-core", "The wallet file %1 could not be written: the disk may be full or not writable"),
    QT_TRANSLATE_NOOP("corvyn-core", "specified data directory \"%1\" does not exist."),
    QT_TRANSLATE_NOOP("corvyn-core", "the database logs of %1 are kept for the next start to replay, since the files "
                                     "still need them"),
    QT_TRANSLATE_NOOP("corvyn-core", "The wallet file %1 could not confirm a write: the disk reported an error after "
                                     "it took the change, so after a restart the change may be in the file or not. The "
                                     "wallet writes nothing more until the node is restarted; restart it once the disk "
                                     "is sound, then %2."),
    // What to check, inside the text above (after it is translated).
    QT_TRANSLATE_NOOP("corvyn-core", "check whether the last change is there"),
    QT_TRANSLATE_NOOP("corvyn-core", "check with listtransactions whether the payment exists before paying again"),
    QT_TRANSLATE_NOOP("corvyn-core", "the wallet file %1 could not confirm a write, so its latest changes may be in "
                                     "it or not"),
    // Why a backup may not write over another wallet's files.
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is a wallet file of the %2 network"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the lock file of a wallet directory of the %2 network"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the database library's log of a wallet directory of the "
                                     "%2 network"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the folder of the database logs of a wallet directory of "
                                     "the %2 network"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 lies in %2, the folder of the database logs of a wallet "
                                     "directory of the %3 network"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is a wallet file of a wallet directory that another running "
                                     "program holds"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the lock file of a wallet directory that another running "
                                     "program holds"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the database library's log of a wallet directory that "
                                     "another running program holds"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 is the folder of the database logs of a wallet directory "
                                     "that another running program holds"),
    QT_TRANSLATE_NOOP("corvyn-core", "The destination %1 lies in %2, the folder of the database logs of a wallet "
                                     "directory that another running program holds"),
};

// The form as a pattern: its words as they stand, each %n one value (the
// shortest that lets the rest match, so that a value never swallows the
// text after the form's end).
QRegularExpression FormPattern(const QString& form, QList<int>& order)
{
    static const QRegularExpression marker(QStringLiteral("%([1-9])"));
    QString pattern;
    int at = 0;
    for (auto it = marker.globalMatch(form); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        pattern += QRegularExpression::escape(form.mid(at, match.capturedStart() - at));
        // Takes at least one character, so an empty value does not match. A form must not end in a
        // marker: with nothing after it, the shortest match is a single character.
        pattern += QStringLiteral("(.+?)");
        // Capture group k + 1 holds the value of marker number order[k], which lets a translation
        // place the values in another order.
        order.append(match.captured(1).toInt());
        at = match.capturedEnd();
    }
    pattern += QRegularExpression::escape(form.mid(at));
    // Not anchored, so a form is also found inside a longer message; the option lets a value span
    // line breaks.
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QStringList CoreTextForms()
{
    QStringList forms;
    for (const char* form : RUNTIME_FORMS) forms.append(QString::fromUtf8(form));
    return forms;
}

QString TranslateCoreMessage(const QString& text)
{
    const QByteArray english = text.toUtf8();
    const QString whole = QCoreApplication::translate(CORE_CONTEXT, english.constData());
    // Qt returns the source text when it has no translation, so an equal text means going on to
    // the forms.
    if (whole != text) return whole;

    QString result = text;
    for (const char* form : RUNTIME_FORMS) {
        const QString translated = QCoreApplication::translate(CORE_CONTEXT, form);
        // Without a translation the English stays, and no pattern needs to be built.
        if (translated == QString::fromUtf8(form)) continue;
        QList<int> order;
        const QRegularExpression pattern = FormPattern(QString::fromUtf8(form), order);
        QString out;
        int at = 0;
        for (auto it = pattern.globalMatch(result); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            out += result.mid(at, match.capturedStart() - at);
            // One pass over the translation: a value holding "%2" stays as it is.
            QString filled;
            for (int i = 0; i < translated.size(); ++i) {
                const QChar c = translated.at(i);
                const int n = i + 1 < translated.size() ? translated.at(i + 1).digitValue() : -1;
                // With order 1, 2 a translation "%2: %1" takes group 2 first, then group 1. For a
                // marker the form does not have, indexOf gives -1, so group is 0 and the marker is
                // copied as plain text.
                const int group = c == QLatin1Char('%') && n >= 1 ? order.indexOf(n) + 1 : 0;
                if (group > 0) {
                    filled += match.captured(group);
                    // Steps over the marker's digit too.
                    ++i;
                } else {
                    filled += c;
                }
            }
            out += filled;
            at = match.capturedEnd();
        }
        // Adds the text after the last match; with no match, at is still 0 and the whole text is
        // kept.
        out += result.mid(at);
        result = out;
    }
    return result;
}
