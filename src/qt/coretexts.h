// The node's texts as the user reads them: the node hands some of its texts
// to the program already made (a refusal's reason with a file name inside,
// or such a reason inside a text of its own), where no lookup of the whole
// text can find a translation. These are translated here, under
// "corvyn-core" like the node's other texts.
//
// Any thread: it only calls Qt's translation lookup.
#ifndef YELT_QT_CORETEXTS_H
#define YELT_QT_CORETEXTS_H

#include <QString>
#include <QStringList>

// The English forms of the node's texts made at run time, each value in it
// written as %1, %2, ...; each has its entry in the translations.
QStringList CoreTextForms();

// text translated: the whole text when it is one of the node's texts, and
// otherwise every piece of it that is one of CoreTextForms with its values
// filled in, wherever it stands (the rest of the text is left as it is).
QString TranslateCoreMessage(const QString& text);

#endif // YELT_QT_CORETEXTS_H
