// Bookmarked namespaces of one kind and their file in the network's data
// directory ("yeltlist.dat", "ovclist.dat", "ovrlist.dat"), with the plain
// id list beside it (".vlan") for programs outside this one.
#ifndef YELT_QT_KV_YELTBOOKMARKSMODEL_H
#define YELT_QT_KV_YELTBOOKMARKSMODEL_H

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QStringList>

#include <string>
#include <vector>

class CWallet;

struct YeltBookmarkEntry {
    std::string id;
    std::string name;
};

class YeltBookmarksModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // What reading the file found. A file that is there but cannot be read
    // or parsed is Broken, and no save replaces it.
    enum class FileState { Missing, Read, Broken };

    YeltBookmarksModel(CWallet* wallet, QObject* parent);
    YeltBookmarksModel(CWallet* wallet, QObject* parent, int kind);

    QString bookmarkFilePath() const;
    FileState readBookmarkFile(QJsonArray& array) const;
    // True when the file was read; a broken file leaves array unchanged.
    bool readBookmarks(QJsonArray& array) const;
    bool loadBookmarks();
    // Writes the file and its id list, each replaced whole or not at all.
    // False when nothing was written: the file could not be written, it is
    // there but unreadable (its content would be lost), or an id of array
    // holds a line break (the id list has one id a line).
    bool saveBookmarks(const QJsonArray& array) const;
    void setBookmarks(const QJsonArray& array);
    void setEntries(const std::vector<YeltBookmarkEntry>& entries);
    bool isBookmarked(const std::string& id) const;

    // Reads a bookmark file's bytes: false when they are neither empty nor
    // a JSON array (array is then unchanged). Elements whose id holds a
    // line break are no bookmarks and are left out.
    static bool parseBookmarkBytes(const QByteArray& bytes, QJsonArray& array);
    // The file's bytes for an array: the indented JSON of the toolkit.
    static QByteArray serialise(const QJsonArray& array);
    static QByteArray idList(const QJsonArray& array);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QObject* owner;
    QStringList columnTitles;
    std::vector<YeltBookmarkEntry> rows;
    int kind;
};

#endif // YELT_QT_KV_YELTBOOKMARKSMODEL_H
