// The typed reads of every record kind the chain databases hold: a whole
// value reads, trailing bytes are ignored, a value cut short and a missing
// key read as absent.
#include <storage/dbwrapper.h>

#include <coins/yeltcache.h>
#include <storage/blockfileinfo.h>
#include <storage/txdb_blocktree.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

struct RawValue {
    std::string bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

class TypedReadsTest : public StorageTest
{
};

} // namespace

TEST_F(TypedReadsTest, EveryRecordKind)
{
    CLevelDBWrapper db(m_files.DataDir().string(), 1 << 20, /*inMemory=*/true);
    using Read = std::function<bool(const CLevelDBWrapper&, bool check)>;
    struct Case {
        const char* name;
        std::function<void(CLevelDBWrapper&, const std::string&)> put;
        std::string valueHex;
        Read read; // check: compare what was read with the whole value
    };
    const std::string hash = Repeat("ab", 32);
    const auto putUnder = [](auto key) {
        return [key](CLevelDBWrapper& w, const std::string& hex) { w.WriteRecord(key, RawValue{Bytes(hex)}); };
    };
    const Case cases[] = {
        {"obfuscation key", putUnder(OBFUSCATION_KEY_RECORD), "080102030405060708",
         [](const CLevelDBWrapper& w, bool check) {
             std::vector<unsigned char> v;
             return w.ReadRecord(OBFUSCATION_KEY_RECORD, v) && (!check || v == std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8});
         }},
        {"transaction position", putUnder(std::make_pair('t', uint256S(hash))), "05" "8000" "7f",
         [&](const CLevelDBWrapper& w, bool check) {
             CTxDiskPos p;
             return w.ReadRecord(std::make_pair('t', uint256S(hash)), p) &&
                    (!check || p == CTxDiskPos(CBlockDiskPos(5, 128), 127));
         }},
        {"named flag", putUnder(std::make_pair('F', std::string("txindex"))), "31",
         [](const CLevelDBWrapper& w, bool check) {
             char c = 0;
             return w.ReadRecord(std::make_pair('F', std::string("txindex")), c) && (!check || c == '1');
         }},
        {"namespace display name", putUnder(std::make_pair('n', std::make_pair(B("ns"), std::string("_YELT_NAME_")))),
         "024869" "01000000" + hash + "02000000" "00",
         [&](const CLevelDBWrapper& w, bool check) {
             CYeltRecord r;
             return w.ReadRecord(std::make_pair('n', std::make_pair(B("ns"), YeltNameKeyBytes())), r) &&
                    (!check || (r.value == B("Hi") && r.nHeight == 1 && r.outpoint.n == 2));
         }},
        {"key record", putUnder(std::make_pair('n', std::make_pair(B("ns"), B("k")))),
         "00" "ffffffff" + hash + "00000000" "0151",
         [](const CLevelDBWrapper& w, bool check) {
             CYeltRecord r;
             return w.ReadRecord(std::make_pair('n', std::make_pair(B("ns"), B("k"))), r) &&
                    (!check || (r.nHeight == -1 && r.script.size() == 1));
         }},
        {"file statistics", putUnder(std::make_pair('f', int32_t{3})), "01" "02" "03" "04" "05" "06" "07",
         [](const CLevelDBWrapper& w, bool check) {
             CBlockFileInfo f;
             return w.ReadRecord(std::make_pair('f', int32_t{3}), f) && (!check || (f.nBlockCount == 1 && f.nLastTime == 7));
         }},
        {"best block", putUnder('B'), hash,
         [&](const CLevelDBWrapper& w, bool check) {
             uint256 h;
             return w.ReadRecord('B', h) && (!check || h == uint256S(hash));
         }},
        {"head blocks", putUnder('H'), "02" + hash + Repeat("cd", 32),
         [&](const CLevelDBWrapper& w, bool check) {
             std::vector<uint256> v;
             return w.ReadRecord('H', v) && (!check || (v.size() == 2 && v[0] == uint256S(hash)));
         }},
        {"last file", putUnder('l'), "07000000",
         [](const CLevelDBWrapper& w, bool check) {
             int32_t n = 0;
             return w.ReadRecord('l', n) && (!check || n == 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Log().size();
        EXPECT_FALSE(c.read(db, false)); // missing
        EXPECT_EQ(Log().size(), before);
        c.put(db, c.valueHex);
        EXPECT_TRUE(c.read(db, true));
        c.put(db, c.valueHex + "ff00");
        EXPECT_TRUE(c.read(db, true)); // only the expected fields are consumed
        c.put(db, c.valueHex.substr(0, c.valueHex.size() - 2));
        EXPECT_FALSE(c.read(db, false));
    }
    // The reindexing marker counts by its presence, whatever its value.
    EXPECT_FALSE(db.HasKey('R'));
    db.WriteRecord('R', RawValue{""});
    EXPECT_TRUE(db.HasKey('R'));
}
