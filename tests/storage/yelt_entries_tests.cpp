#include <storage/txdb_coins.h>

#include <coins/yeltcache.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

constexpr size_t kCache = 1 << 20;

YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

CYeltRecord Record(const std::string& value, int32_t height, unsigned char txFill, uint32_t n,
                   const std::string& script = "")
{
    CYeltRecord r;
    r.value = B(value);
    r.nHeight = height;
    uint256 id;
    std::memset(id.begin(), txFill, id.size());
    r.outpoint = COutPoint(id, n);
    for (char c : script) r.script.push_back(static_cast<unsigned char>(c));
    return r;
}

class YeltEntriesTest : public StorageTest
{
protected:
    void TearDown() override
    {
        m_view.reset();
        StorageTest::TearDown();
    }
    CCoinsViewDB& OpenMemory()
    {
        m_view = std::make_unique<CCoinsViewDB>(kCache, /*inMemory=*/true);
        return *m_view;
    }
    void Flush(const CYeltCache& yelt)
    {
        CCachedCoinMap none;
        ASSERT_TRUE(m_view->WriteChanges(none, uint256S("01"), yelt));
    }
    std::vector<std::pair<std::string, std::string>> All(std::unique_ptr<CYeltIterator> it)
    {
        std::vector<std::pair<std::string, std::string>> out;
        YeltBytes key;
        CYeltRecord record;
        while (it->next(key, record)) {
            out.emplace_back(std::string(key.begin(), key.end()), std::string(record.value.begin(), record.value.end()));
        }
        return out;
    }

    std::unique_ptr<CCoinsViewDB> m_view;
};

} // namespace

// 'n' / 'a', then the two byte strings with compact-size lengths; the value
// is the record: value, height, txid, index, owner script.
TEST_F(YeltEntriesTest, RecordsAndAssociationsAreByteExact)
{
    CYeltCache yelt;
    yelt.writtenKeys[YeltKeyPair(B("ns"), YeltNameKeyBytes())] = Record("Name", 5, 0xaa, 1, "\x51");
    yelt.writtenKeys[YeltKeyPair(B("ns"), B(std::string(300, 'k')))] = Record(std::string(253, 'v'), -1, 0xbb, 0xfffffffe);
    yelt.writtenAssociations[YeltKeyPair(B("ns"), B("other"))] = Record("", 0x7fffffff, 0xcc, 0);
    {
        auto view = std::make_unique<CCoinsViewDB>(kCache);
        CCachedCoinMap none;
        ASSERT_TRUE(view->WriteChanges(none, uint256S("01"), yelt));
        CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // Read back through the database's own cursor, obfuscation removed.
        std::unique_ptr<CLevelDBIterator> it = view->Database().NewCursor();
        std::vector<std::pair<std::string, std::string>> seen;
        for (it->SeekToStart(); it->IsValid(); it->Advance()) {
            struct AnyBytes {
                std::string b;
                void Unserialize(CDataStream& s)
                {
                    b.assign(s.begin(), s.end());
                    s.ignore(static_cast<int>(s.size()));
                }
            } k, v;
            ASSERT_TRUE(it->ReadKey(k));
            ASSERT_TRUE(it->ReadValue(v));
            seen.emplace_back(Hex(k.b), Hex(v.b));
        }
        const std::vector<std::pair<std::string, std::string>> want = {
            {"0e00" + Hex("obfuscate_key"), ""}, // checked in the wrapper's own tests
            {"42", "01" + Repeat("00", 31)},
            {"61" "026e73" "056f74686572", "00" "ffffff7f" + Repeat("cc", 32) + "00000000" "00"},
            {"6e" "026e73" "0b" + Hex("_YELT_NAME_"), "04" + Hex("Name") + "05000000" + Repeat("aa", 32) + "01000000" "0151"},
            {"6e" "026e73" "fd2c01" + Repeat("6b", 300),
             "fdfd00" + Repeat("76", 253) + "ffffffff" + Repeat("bb", 32) + "feffffff" "00"},
        };
        ASSERT_EQ(seen.size(), want.size());
        for (size_t i = 1; i < want.size(); ++i) EXPECT_EQ(seen[i], want[i]) << i;
    }
}

TEST_F(YeltEntriesTest, LookupsAndIteration)
{
    CCoinsViewDB& db = OpenMemory();
    CYeltCache yelt;
    yelt.writtenKeys[YeltKeyPair(B("A"), B("k1"))] = Record("a1", 1, 1, 0);
    yelt.writtenKeys[YeltKeyPair(B("A"), B("k2"))] = Record("a2", 1, 1, 0);
    yelt.writtenKeys[YeltKeyPair(B("A"), B("z"))] = Record("az", 1, 1, 0);
    yelt.writtenKeys[YeltKeyPair(B("AB"), YeltNameKeyBytes())] = Record("AB name", 1, 1, 0);
    yelt.writtenKeys[YeltKeyPair(B("AB"), B("k"))] = Record("ab", 1, 1, 0);
    yelt.writtenAssociations[YeltKeyPair(B("A"), B("AB"))] = Record("link", 1, 1, 0);
    Flush(yelt);

    CYeltRecord r;
    EXPECT_FALSE(db.GetNamespace(B("A"), r)); // keys but no display name
    ASSERT_TRUE(db.GetNamespace(B("AB"), r));
    EXPECT_EQ(r, Record("AB name", 1, 1, 0));
    ASSERT_TRUE(db.GetYeltKey(B("A"), B("k2"), r));
    EXPECT_EQ(r.value, B("a2"));
    EXPECT_FALSE(db.GetYeltKey(B("A"), B("k3"), r));

    // Shorter keys first, then bytewise; namespace A stops before AB; records
    // and associations never mix.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const YeltBytes a = B("A");
    EXPECT_EQ(All(db.IterateKeys(a)), (Pairs{{"z", "az"}, {"k1", "a1"}, {"k2", "a2"}}));
    EXPECT_EQ(All(db.IterateAssociations(a)), (Pairs{{"AB", "link"}}));
    const YeltBytes ab = B("AB");
    EXPECT_EQ(All(db.IterateKeys(ab)), (Pairs{{"k", "ab"}, {"_YELT_NAME_", "AB name"}}));
    EXPECT_TRUE(All(db.IterateAssociations(ab)).empty());
    const YeltBytes none = B("C");
    EXPECT_TRUE(All(db.IterateKeys(none)).empty());

    // A start key skips what sorts before it and starts at the key itself.
    std::unique_ptr<CYeltIterator> it = db.IterateKeys(a);
    it->SeekNamespace(B("k2"));
    EXPECT_EQ(All(std::move(it)), (Pairs{{"k2", "a2"}}));
    it = db.IterateKeys(a);
    it->SeekNamespace(B("k15"));
    EXPECT_TRUE(All(std::move(it)).empty()); // longer than every key of A
}

// Changes and erasures of one flush land in one batch; a pair both changed
// and erased ends erased.
TEST_F(YeltEntriesTest, ErasuresComeAfterWrites)
{
    CCoinsViewDB& db = OpenMemory();
    CYeltCache first;
    first.writtenKeys[YeltKeyPair(B("A"), B("gone"))] = Record("1", 1, 1, 0);
    first.writtenAssociations[YeltKeyPair(B("A"), B("B"))] = Record("1", 1, 1, 0);
    Flush(first);
    CYeltCache both;
    both.writtenKeys[YeltKeyPair(B("A"), B("both"))] = Record("2", 2, 2, 0);
    both.erasedKeys.insert(YeltKeyPair(B("A"), B("both")));
    both.erasedKeys.insert(YeltKeyPair(B("A"), B("gone")));
    both.erasedAssociations.insert(YeltKeyPair(B("A"), B("B")));
    Flush(both);
    CYeltRecord r;
    EXPECT_FALSE(db.GetYeltKey(B("A"), B("both"), r));
    EXPECT_FALSE(db.GetYeltKey(B("A"), B("gone"), r));
    const YeltBytes a = B("A");
    EXPECT_TRUE(All(db.IterateAssociations(a)).empty());
}

// A value larger than one read step (5000000 bytes) reads back whole.
TEST_F(YeltEntriesTest, LargeValueReadsBack)
{
    CCoinsViewDB& db = OpenMemory();
    CYeltCache yelt;
    yelt.writtenKeys[YeltKeyPair(B("A"), B("big"))] = Record(std::string(6000000, 'q'), 1, 1, 0);
    Flush(yelt);
    CYeltRecord r;
    ASSERT_TRUE(db.GetYeltKey(B("A"), B("big"), r));
    EXPECT_EQ(r.value.size(), 6000000u);
}

// An undecodable value ends the iteration with the error line and leaves
// the cursor on it; lookups read it as absent.
TEST_F(YeltEntriesTest, UndecodableRecordStopsTheIterator)
{
    CCoinsViewDB& db = OpenMemory();
    struct Cut {
        void Serialize(CDataStream& s) const { s.write("\x05" "ab", 3); }
    };
    db.Database().WriteRecord(std::make_pair(DB_YELT_RECORD, std::make_pair(B("A"), B("k"))), Cut{});
    CYeltRecord r;
    EXPECT_FALSE(db.GetYeltKey(B("A"), B("k"), r));
    const YeltBytes a = B("A");
    std::unique_ptr<CYeltIterator> it = db.IterateKeys(a);
    YeltBytes key;
    EXPECT_FALSE(it->next(key, r));
    EXPECT_FALSE(it->next(key, r));
    EXPECT_NE(Log().find("ERROR: next : failed to read data from iterator\n"), std::string::npos);
}

// Ids and keys beyond 252 bytes get a three-byte length prefix in the
// database, stored little-endian, so 256 bytes sort before 253. A cache's
// unflushed entries merged over the stored ones must follow that same
// order, in both modes: each entry once, newest record, the order a flush
// would give.
TEST_F(YeltEntriesTest, MergedListingKeepsTheStoredOrderForLongIds)
{
    CCoinsViewDB& db = OpenMemory();
    const std::string x256(256, 'x'), y253(253, 'y'), z254(254, 'z'), w300(300, 'w');
    for (const YeltIterMode mode : {YeltIterMode::Keys, YeltIterMode::Associations}) {
        const bool keys = mode == YeltIterMode::Keys;
        const YeltBytes ns = B(keys ? "keys-ns" : "referenced-ns");
        CYeltCache stored;
        auto& storedMap = keys ? stored.writtenKeys : stored.writtenAssociations;
        storedMap[YeltKeyPair(ns, B(x256))] = Record("x-stored", 1, 1, 0);
        storedMap[YeltKeyPair(ns, B(y253))] = Record("y-stored", 1, 1, 0);
        storedMap[YeltKeyPair(ns, B(w300))] = Record("w-stored", 1, 1, 0);
        storedMap[YeltKeyPair(ns, B("s"))] = Record("s-stored", 1, 1, 0);
        Flush(stored);

        CYeltCache cache;
        auto& written = keys ? cache.writtenKeys : cache.writtenAssociations;
        written[YeltKeyPair(ns, B(y253))] = Record("y-cached", 2, 2, 0); // replaces the stored one
        written[YeltKeyPair(ns, B(z254))] = Record("z-cached", 2, 2, 0); // new
        (keys ? cache.erasedKeys : cache.erasedAssociations).insert(YeltKeyPair(ns, B(w300)));

        auto base = keys ? db.IterateKeys(ns) : db.IterateAssociations(ns);
        const auto merged = All(std::make_unique<CCacheKeyIterator>(cache, std::move(base), mode));
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        const Pairs want = {{"s", "s-stored"}, {x256, "x-stored"}, {y253, "y-cached"}, {z254, "z-cached"}};
        ASSERT_EQ(merged.size(), want.size()) << (keys ? "keys" : "associations");
        EXPECT_EQ(merged, want) << (keys ? "keys" : "associations");

        // After the flush the database alone gives the same listing.
        Flush(cache);
        EXPECT_EQ(All(keys ? db.IterateKeys(ns) : db.IterateAssociations(ns)), want);
    }
}
