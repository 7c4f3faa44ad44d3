// Writes chosen columns of an item model to a comma-separated file: a
// header row of column titles, then one row per model row, every field in
// double quotes.
//
// GUI thread only; writes synchronously.
#ifndef YELT_QT_CSVMODELWRITER_H
#define YELT_QT_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;

class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    // The model to read; not owned, it must outlive writeToFile.
    void setSourceModel(const QAbstractItemModel* model);
    // Adds a file column with its title, taken from the model's column under
    // role.
    void appendColumn(const QString& title, int column, int role = Qt::EditRole);

    // Replaces the file's content. False when it cannot be opened (nothing
    // written) or an error is left on it (a partial file may remain). Fields
    // that a spreadsheet would take for a formula (starting with "=", "+",
    // "-" or "@") get a leading "'", since labels come from outside; a plain
    // number (an optional "-", ASCII digits, optionally "." and more digits)
    // is written as it is.
    bool writeToFile();

private:
    struct Column {
        QString title;
        int column;
        int role;
    };

    QString m_filename;
    const QAbstractItemModel* m_model = nullptr;
    QList<Column> m_columns;
};

#endif
