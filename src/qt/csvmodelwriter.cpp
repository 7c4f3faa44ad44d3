#include <qt/csvmodelwriter.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>

namespace {

void WriteField(QTextStream& out, QString value)
{
    if (value.startsWith(QLatin1Char('=')) || value.startsWith(QLatin1Char('+')) ||
        value.startsWith(QLatin1Char('-')) || value.startsWith(QLatin1Char('@')))
        value.prepend(QLatin1Char('\''));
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
    out.flush();
    const bool streamOk = out.status() == QTextStream::Ok;
    file.close();
    return streamOk && file.error() == QFileDevice::NoError;
}
