// Bookmark files of the key-value pages ("yeltlist.dat" and its kin), which
// other programs may write.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/kv/yeltbookmarksmodel.h>

#include <QByteArray>
#include <QJsonArray>

using namespace yelt_fuzz;

int FuzzKvBookmarks(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QJsonArray array;
    if (!YeltBookmarksModel::parseBookmarkBytes(bytes, array)) return 0;

    // What was read is written back and reads as the same list.
    const QByteArray written = YeltBookmarksModel::serialise(array);
    QJsonArray again;
    FUZZ_CHECK(YeltBookmarksModel::parseBookmarkBytes(written, again));
    FUZZ_CHECK(again == array);
    FUZZ_CHECK(YeltBookmarksModel::serialise(again) == written);
    FUZZ_CHECK(YeltBookmarksModel::idList(array).count('\n') == array.size());

    YeltBookmarksModel model(nullptr, nullptr, 1);
    model.setBookmarks(array);
    FUZZ_CHECK(model.rowCount() == array.size());
    return 0;
}
