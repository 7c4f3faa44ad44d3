// Bookmark files of the key-value pages ("yeltlist.dat" and its kin), which
// other programs may write.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/kv/yeltbookmarksmodel.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

using namespace yelt_fuzz;

namespace {
QString Member(const QJsonValue& element, const char* name)
{
    return element.toObject().value(QLatin1String(name)).toString();
}
} // namespace

int FuzzKvBookmarks(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QJsonArray array;
    if (!YeltBookmarksModel::parseBookmarkBytes(bytes, array)) return 0;

    // What the program takes from a file is each element's "id" and "name"
    // text; other members and numbers it only carries along, and those need
    // not come back exact (the toolkit keeps large integers as doubles, and
    // member names are its own to normalise). Written back, the file reads
    // as the same bookmarks.
    const QByteArray written = YeltBookmarksModel::serialise(array);
    QJsonArray again;
    FUZZ_CHECK(YeltBookmarksModel::parseBookmarkBytes(written, again));
    FUZZ_CHECK(again.size() == array.size());
    for (int i = 0; i < array.size(); ++i) {
        FUZZ_CHECK(Member(again.at(i), "id") == Member(array.at(i), "id"));
        FUZZ_CHECK(Member(again.at(i), "name") == Member(array.at(i), "name"));
    }

    // The id list beside the file: one line for each bookmark.
    FUZZ_CHECK(YeltBookmarksModel::idList(array).count('\n') == array.size());

    // The list shows every bookmark, the file's last first, each id as the
    // model keeps it (in UTF-8).
    YeltBookmarksModel model(nullptr, nullptr, 1);
    model.setBookmarks(array);
    FUZZ_CHECK(model.rowCount() == array.size());
    for (int i = 0; i < array.size(); ++i) {
        FUZZ_CHECK(model.index(array.size() - 1 - i, 0).data().toString() ==
                   QString::fromStdString(Member(array.at(i), "id").toStdString()));
    }
    return 0;
}
