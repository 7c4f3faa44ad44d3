/*
 * Writes a model's chosen columns as quoted text, reading each cell only at the moment it is
 * written. Titles and cells pass through the same WriteField, so quoting and the guard against
 * formulas hold for both. Columns appear in the order in which appendColumn was called.
 */
#include <qt/csvmodelwriter.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// An optional minus, ASCII digits, and optionally a point with more digits:
// the amounts the lists write ("-1.50000000"), which a spreadsheet must
// read as numbers.
bool IsPlainNumber(const QString& value)
{
    int i = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    const int intStart = i;
    while (i < value.size() && IsAsciiDigit(value[i])) ++i;
    // At least one digit must stand before the point, so a lone minus and .5 are not numbers.
    if (i == intStart) return false;
    if (i == value.size()) return true;
    if (value[i] != QLatin1Char('.')) return false;
    const int fracStart = ++i;
    while (i < value.size() && IsAsciiDigit(value[i])) ++i;
    // A point needs digits after it and nothing may follow them: 5. and 1.5x are refused.
    return i > fracStart && i == value.size();
}

void WriteField(QTextStream& out, QString value)
{
    const bool formulaLike = value.startsWith(QLatin1Char('=')) || value.startsWith(QLatin1Char('+')) ||
                             value.startsWith(QLatin1Char('-')) || value.startsWith(QLatin1Char('@'));
    // The test runs on the raw value, before quotes are doubled. Thus =1+2 gets the apostrophe and
    // -1.5 does not; +1.5 does, as IsPlainNumber knows no plus.
    if (formulaLike && !IsPlainNumber(value)) value.prepend(QLatin1Char('\''));
    // A quote inside a quoted field is written twice, or it would end the field early.
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    out << '"' << value << '"';
}

} // namespace

CSVModelWriter::CSVModelWriter(const QString& filename, QObject* parent) : QObject(parent), m_filename(filename) {}

void CSVModelWriter::setSourceModel(const QAbstractItemModel* model) { m_model = model; }

void CSVModelWriter::appendColumn(const QString& title, int column, int role)
{
    m_columns.append(Column{title, column, role});
}

bool CSVModelWriter::writeToFile()
{
    QFile file(m_filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);

    // Without a model the file holds only the header row.
    const int rows = m_model ? m_model->rowCount(QModelIndex()) : 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (i) out << ',';
        WriteField(out, m_columns[i].title);
    }
    out << '\n';
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i) out << ',';
            const QVariant data = m_model->index(row, m_columns[i].column).data(m_columns[i].role);
            WriteField(out, data.toString());
        }
        out << '\n';
    }
    // Flushing hands the stream's buffer to the file, so that a failed write shows in the status;
    // the file's own error is read after close, which writes out what it still holds.
    out.flush();
    const bool streamOk = out.status() == QTextStream::Ok;
    file.close();
    return streamOk && file.error() == QFileDevice::NoError;
}
