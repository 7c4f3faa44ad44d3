#include <qt/kv/yeltbookmarksmodel.h>

#include <util/datadir.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>

namespace {
const char* FileName(int kind)
{
    switch (kind) {
    case 0: return "yeltlist.dat";
    case 1: return "ovclist.dat";
    default: return "ovrlist.dat";
    }
}

QString IdOf(const QJsonValue& element) { return element.toObject().value(QStringLiteral("id")).toString(); }

// The id list holds one id a line: an id that breaks a line would stand
// there as two bookmarks.
bool BreaksLine(const QString& id)
{
    return id.contains(QLatin1Char('\n')) || id.contains(QLatin1Char('\r'));
}

// Replaces path whole with bytes: a temporary beside it, renamed over it
// only once every byte is written.
bool WriteWhole(const QString& path, const QByteArray& bytes, QIODevice::OpenMode extra = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | extra)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
} // namespace

YeltBookmarksModel::YeltBookmarksModel(CWallet* wallet, QObject* parent) : YeltBookmarksModel(wallet, parent, 0) {}

YeltBookmarksModel::YeltBookmarksModel(CWallet*, QObject* parent, int k) : QAbstractTableModel(parent), owner(parent), kind(k)
{
    columnTitles << (kind == 0 ? tr("YELT ID") : kind == 1 ? tr("OVC ID") : tr("OVR ID")) << tr("Name");
}

QString YeltBookmarksModel::bookmarkFilePath() const
{
    const QString dir = QString::fromStdString(DataDirectory(true).string());
    return QDir::toNativeSeparators(dir + QDir::separator() + QLatin1String(FileName(kind)));
}

YeltBookmarksModel::FileState YeltBookmarksModel::readBookmarkFile(QJsonArray& array) const
{
    const QString path = bookmarkFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QFileInfo::exists(path) ? FileState::Broken : FileState::Missing;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return FileState::Broken;
    return parseBookmarkBytes(bytes, array) ? FileState::Read : FileState::Broken;
}

bool YeltBookmarksModel::parseBookmarkBytes(const QByteArray& bytes, QJsonArray& array)
{
    if (bytes.trimmed().isEmpty()) {
        array = QJsonArray();
        return true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
    QJsonArray kept;
    for (const QJsonValue& element : doc.array()) {
        if (!BreaksLine(IdOf(element))) kept.append(element);
    }
    array = kept;
    return true;
}

bool YeltBookmarksModel::readBookmarks(QJsonArray& array) const { return readBookmarkFile(array) == FileState::Read; }

bool YeltBookmarksModel::loadBookmarks()
{
    QJsonArray array;
    if (!readBookmarks(array)) return false;
    setBookmarks(array);
    return true;
}

QByteArray YeltBookmarksModel::serialise(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray YeltBookmarksModel::idList(const QJsonArray& array)
{
    QByteArray out;
    for (const QJsonValue& element : array) {
        out += IdOf(element).toUtf8();
        out += '\n';
    }
    return out;
}

bool YeltBookmarksModel::saveBookmarks(const QJsonArray& array) const
{
    for (const QJsonValue& element : array) {
        if (BreaksLine(IdOf(element))) return false;
    }
    QJsonArray current;
    if (readBookmarkFile(current) == FileState::Broken) return false;
    const QString path = bookmarkFilePath();
    if (!WriteWhole(path, serialise(array))) return false;
    // The id list serves others only; a failure to write it is not ours.
    WriteWhole(path + QStringLiteral(".vlan"), idList(array), QIODevice::Text);
    return true;
}

void YeltBookmarksModel::setBookmarks(const QJsonArray& array)
{
    std::vector<YeltBookmarkEntry> entries;
    entries.reserve(size_t(array.size()));
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        entries.push_back({IdOf(element).toStdString(),
                           object.value(QStringLiteral("name")).toString().toStdString()});
    }
    setEntries(entries);
}

void YeltBookmarksModel::setEntries(const std::vector<YeltBookmarkEntry>& entries)
{
    removeRows(0, rowCount());
    rows.clear();
    for (const YeltBookmarkEntry& entry : entries) {
        beginInsertRows(QModelIndex(), 0, 0);
        rows.insert(rows.begin(), entry);
        endInsertRows();
    }
}

bool YeltBookmarksModel::isBookmarked(const std::string& id) const
{
    return std::any_of(rows.begin(), rows.end(), [&](const YeltBookmarkEntry& e) { return e.id == id; });
}

// Range-checked, and a table's cells have no children: the views and the
// item-model rules rely on both.
QModelIndex YeltBookmarksModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

int YeltBookmarksModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows.size()); }

int YeltBookmarksModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTitles.size(); }

QVariant YeltBookmarksModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= rowCount()) return {};
    const YeltBookmarkEntry& entry = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0) return QString::fromStdString(entry.id);
        if (index.column() == 1) return QString::fromStdString(entry.name);
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool YeltBookmarksModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

QVariant YeltBookmarksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnTitles.size())
        return columnTitles.at(section);
    return {};
}

Qt::ItemFlags YeltBookmarksModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
}

bool YeltBookmarksModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count <= 0 || row < 0 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows.erase(rows.begin() + row, rows.begin() + row + count);
    endRemoveRows();
    return true;
}

void YeltBookmarksModel::sort(int column, Qt::SortOrder order)
{
    const bool descending = order == Qt::DescendingOrder;
    std::sort(rows.begin(), rows.end(), [column, descending](const YeltBookmarkEntry& x, const YeltBookmarkEntry& y) {
        const YeltBookmarkEntry& a = descending ? y : x;
        const YeltBookmarkEntry& b = descending ? x : y;
        return column == 1 ? a.name < b.name : a.id < b.id;
    });
    if (!rows.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 1));
}
