#include <storage/txdb_coins.h>

#include <coins/coins.h>
#include <util/args.h>
#include <util/ui_interface.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <leveldb/db.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

constexpr size_t kCache = 1 << 20;

// Amount packing from its definition: strip up to nine trailing zeros (e),
// then fold the last digit in when any zero was left to strip.
uint64_t ModelPackAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    while (n % 10 == 0 && e < 9) {
        n /= 10;
        ++e;
    }
    if (e < 9) {
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + e;
    }
    return 1 + (n - 1) * 10 + 9;
}

uint256 Filled(unsigned char b)
{
    uint256 v;
    std::memset(v.begin(), b, v.size());
    return v;
}

CScript KeyHashScript(unsigned char fill)
{
    CScript s;
    s.push_back(0x76);
    s.push_back(0xa9);
    s.push_back(20);
    for (int i = 0; i < 20; ++i) s.push_back(fill);
    s.push_back(0x88);
    s.push_back(0xac);
    return s;
}

CScript RawScript(size_t n, unsigned char fill)
{
    CScript s;
    for (size_t i = 0; i < n; ++i) s.push_back(fill);
    return s;
}

// Raw bytes as a stored value (no length prefix).
struct RawValue {
    std::string bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

using RawEntries = std::map<std::string, std::string>;

class CoinsDBTest : public StorageTest
{
protected:
    void TearDown() override
    {
        m_view.reset();
        SetCoinsFlushStepHook(nullptr);
        SetCoinsShutdownQuery(nullptr);
        StorageTest::TearDown();
    }

    CCoinsViewDB& Open(bool wipe = false)
    {
        m_view.reset();
        m_view = std::make_unique<CCoinsViewDB>(kCache, false, wipe);
        return *m_view;
    }
    void Close() { m_view.reset(); }
    std::string Path() const { return (NetDir() / "chainstate").string(); }

    // Every stored key and its value with the obfuscation removed (closes the view).
    RawEntries Raw()
    {
        Close();
        leveldb::DB* db = nullptr;
        EXPECT_TRUE(leveldb::DB::Open(leveldb::Options(), Path(), &db).ok());
        std::unique_ptr<leveldb::DB> owned(db);
        const std::string keyRecord = Bytes("0e00") + "obfuscate_key";
        std::string obf;
        EXPECT_TRUE(db->Get(leveldb::ReadOptions(), keyRecord, &obf).ok());
        EXPECT_EQ(obf.size(), 9u);
        RawEntries out;
        std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            std::string k = it->key().ToString();
            std::string v = it->value().ToString();
            if (k == keyRecord) continue;
            for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(v[i] ^ obf[1 + i % 8]);
            out[k] = v;
        }
        return out;
    }

    static void Put(CCachedCoinMap& map, const COutPoint& out, const CUnspentCoin& coin, unsigned char flags)
    {
        CCachedCoin entry;
        entry.coin = coin;
        entry.flags = flags;
        map[out] = entry;
    }

    std::unique_ptr<CCoinsViewDB> m_view;
};

std::string CoinKeyHex(const COutPoint& out)
{
    return "43" + Hex(std::string(out.hash.begin(), out.hash.end())) + ModelVarInt(out.n);
}

} // namespace

TEST_F(CoinsDBTest, NewDatabaseIsEmpty)
{
    CCoinsViewDB& db = Open();
    EXPECT_TRUE(db.GetBestBlock().IsZero());
    EXPECT_TRUE(db.ListHeadBlocks().empty());
    std::unique_ptr<CCoinsViewCursor> cursor = db.OpenCoinCursor();
    EXPECT_FALSE(cursor->Valid());
    COutPoint key;
    EXPECT_FALSE(cursor->GetKey(key));
    EXPECT_TRUE(db.Upgrade());
    EXPECT_EQ(Log().find("Upgrading"), std::string::npos);
    CUnspentCoin coin;
    EXPECT_FALSE(db.LookupCoin(COutPoint(Filled(1), 0), coin));
    EXPECT_FALSE(db.HaveCoin(COutPoint(Filled(1), 0)));
    EXPECT_EQ(db.EstimateStorageBytes(), 0u);
}

// Coin keys and values byte for byte, at the VarInt boundaries of the index,
// the code (height x 2 + coinbase) and the packed amount.
TEST_F(CoinsDBTest, CoinRecordsAreByteExact)
{
    struct Case {
        uint32_t index;
        uint32_t height;
        bool coinbase;
        int64_t amount;
        CScript script;
        std::string scriptHex;
    };
    const CScript p2pkh = KeyHashScript(0x11);
    const std::vector<Case> cases = {
        {0, 0, false, 0, p2pkh, "00" + Repeat("11", 20)},
        {127, 63, true, 1, RawScript(1, 0x51), "0751"},
        {128, 64, false, 50 * COIN, RawScript(0, 0), "06"},
        {16511, 8255, true, 1234567890, RawScript(121, 0x52), ModelVarInt(127) + Repeat("52", 121)},
        {16512, 8256, false, MAX_AMOUNT, RawScript(122, 0x53), ModelVarInt(128) + Repeat("53", 122)},
        {0xffffffffu, 0x7fffffff, true, 999999999, p2pkh, "00" + Repeat("11", 20)},
    };
    CCachedCoinMap map;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Put(map, COutPoint(Filled(static_cast<unsigned char>(0x20 + i)), c.index),
            CUnspentCoin(CTxOut(c.amount, c.script), c.height, c.coinbase), CCachedCoin::CHANGED);
    }
    // An entry that did not change is not written.
    Put(map, COutPoint(Filled(0x99), 1), CUnspentCoin(CTxOut(5, p2pkh), 1, false), 0);
    const uint256 best = Filled(0xbb);
    ASSERT_TRUE(Open().WriteChanges(map, best, CYeltCache()));
    EXPECT_TRUE(map.empty());

    RawEntries want;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const COutPoint out(Filled(static_cast<unsigned char>(0x20 + i)), c.index);
        want[Bytes(CoinKeyHex(out))] =
            Bytes(ModelVarInt(uint64_t{c.height} * 2 + c.coinbase) +
                  ModelVarInt(ModelPackAmount(static_cast<uint64_t>(c.amount))) + c.scriptHex);
    }
    want[Bytes("42")] = std::string(best.begin(), best.end());
    EXPECT_EQ(Raw(), want);

    CCoinsViewDB& db = Open();
    EXPECT_EQ(db.GetBestBlock(), best);
    EXPECT_TRUE(db.ListHeadBlocks().empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const COutPoint out(Filled(static_cast<unsigned char>(0x20 + i)), c.index);
        CUnspentCoin coin;
        ASSERT_TRUE(db.LookupCoin(out, coin));
        EXPECT_EQ(coin, CUnspentCoin(CTxOut(c.amount, c.script), c.height, c.coinbase));
        EXPECT_TRUE(db.HaveCoin(out));
    }

    // A spent, changed entry erases the coin.
    CCachedCoinMap spend;
    Put(spend, COutPoint(Filled(0x20), 0), CUnspentCoin(), CCachedCoin::CHANGED);
    ASSERT_TRUE(db.WriteChanges(spend, Filled(0xbc), CYeltCache()));
    EXPECT_FALSE(db.HaveCoin(COutPoint(Filled(0x20), 0)));
    EXPECT_EQ(db.GetBestBlock(), Filled(0xbc));
}

// A stored script longer than 10000 bytes reads back as OP_RETURN alone.
TEST_F(CoinsDBTest, OverlongScriptReadsAsUnspendable)
{
    CCachedCoinMap map;
    const COutPoint out(Filled(3), 0);
    Put(map, out, CUnspentCoin(CTxOut(7, RawScript(10001, 0x51)), 5, false), CCachedCoin::CHANGED);
    const COutPoint edge(Filled(3), 1);
    Put(map, edge, CUnspentCoin(CTxOut(7, RawScript(10000, 0x51)), 5, false), CCachedCoin::CHANGED);
    CCoinsViewDB& db = Open();
    ASSERT_TRUE(db.WriteChanges(map, Filled(1), CYeltCache()));
    CUnspentCoin coin;
    ASSERT_TRUE(db.LookupCoin(out, coin));
    EXPECT_EQ(coin.out.scriptPubKey, RawScript(1, 0x6a));
    EXPECT_EQ(coin.out.nValue, 7);
    ASSERT_TRUE(db.LookupCoin(edge, coin));
    EXPECT_EQ(coin.out.scriptPubKey.size(), 10000u);
}

namespace {

// Runs fn in a child process and returns its exit status (-1 when it did
// not exit normally).
template <typename Fn>
int RunInChild(Fn fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(99); // fn is expected to exit on its own
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kFinished = 7;

} // namespace

// A flush cut off after each of its partial batches leaves no best block and
// the head blocks (new, old), with exactly the coins of the committed
// batches; the flush that runs to its end leaves the best block alone.
TEST_F(CoinsDBTest, FlushCutOffAtEveryStepLeavesTheHeadMarkers)
{
    constexpr size_t kCoins = 5;
    const uint256 oldTip = Filled(0x0d);
    const uint256 newTip = Filled(0x0e);
    auto coinAt = [](size_t i) { return COutPoint(Filled(static_cast<unsigned char>(0x40 + i)), 1); };
    for (size_t cut = 1; cut <= kCoins + 1; ++cut) {
        SCOPED_TRACE("cut after batch " + std::to_string(cut));
        {
            CCachedCoinMap start;
            Put(start, COutPoint(Filled(0x30), 0), CUnspentCoin(CTxOut(1, KeyHashScript(1)), 1, true),
                CCachedCoin::CHANGED);
            ASSERT_TRUE(Open(/*wipe=*/true).WriteChanges(start, oldTip, CYeltCache()));
            Close();
        }
        const int status = RunInChild([&] {
            g_argStore.OverrideArg("-dbbatchsize", "1");
            SetCoinsFlushStepHook([cut](size_t committed) {
                if (committed == cut) _exit(0);
            });
            CCoinsViewDB db(kCache);
            CCachedCoinMap map;
            for (size_t i = 0; i < kCoins; ++i) {
                Put(map, coinAt(i), CUnspentCoin(CTxOut(100 + i, KeyHashScript(2)), 2, false), CCachedCoin::CHANGED);
            }
            CYeltCache yelt;
            CYeltRecord record;
            record.value = {'v'};
            yelt.writtenKeys[YeltKeyPair({1}, {'k'})] = record;
            _exit(db.WriteChanges(map, newTip, yelt) ? kFinished : 1);
        });
        CCoinsViewDB& db = Open();
        size_t present = 0;
        for (size_t i = 0; i < kCoins; ++i) present += db.HaveCoin(coinAt(i)) ? 1 : 0;
        CYeltRecord record;
        if (cut <= kCoins) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(db.GetBestBlock().IsZero());
            EXPECT_EQ(db.ListHeadBlocks(), (std::vector<uint256>{newTip, oldTip}));
            EXPECT_EQ(present, cut);
            EXPECT_FALSE(db.GetYeltKey({1}, {'k'}, record)); // key-value changes go in the final batch
        } else {
            EXPECT_EQ(status, kFinished);
            EXPECT_EQ(db.GetBestBlock(), newTip);
            EXPECT_TRUE(db.ListHeadBlocks().empty());
            EXPECT_EQ(present, kCoins);
            EXPECT_TRUE(db.GetYeltKey({1}, {'k'}, record));
        }
        EXPECT_TRUE(db.HaveCoin(COutPoint(Filled(0x30), 0)));
    }
}

// A flush after one that was cut off goes to the same new block, records the
// old head it found again before its coins, and ends consistent.
TEST_F(CoinsDBTest, FlushAfterACutContinuesTheRecordedHeads)
{
    const uint256 x = Filled(0x0e);
    const uint256 y = Filled(0x0d);
    CCoinsViewDB& db = Open();
    db.Database().WriteRecord(DB_HEAD_BLOCKS, std::vector<uint256>{x, y});
    ASSERT_TRUE(db.GetBestBlock().IsZero());

    g_argStore.OverrideArg("-dbbatchsize", "1");
    std::vector<std::vector<uint256>> seen;
    bool bestSeen = false;
    SetCoinsFlushStepHook([&](size_t) {
        seen.push_back(m_view->ListHeadBlocks());
        bestSeen = bestSeen || !m_view->GetBestBlock().IsZero();
    });
    CCachedCoinMap map;
    Put(map, COutPoint(Filled(0x50), 0), CUnspentCoin(CTxOut(1, KeyHashScript(3)), 3, false), CCachedCoin::CHANGED);
    Put(map, COutPoint(Filled(0x51), 0), CUnspentCoin(CTxOut(2, KeyHashScript(3)), 3, false), CCachedCoin::CHANGED);
    ASSERT_TRUE(db.WriteChanges(map, x, CYeltCache()));
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& heads : seen) EXPECT_EQ(heads, (std::vector<uint256>{x, y}));
    EXPECT_FALSE(bestSeen);
    EXPECT_EQ(db.GetBestBlock(), x);
    EXPECT_TRUE(db.ListHeadBlocks().empty());
    g_argStore.OverrideArg("-dbbatchsize", "16777216");
}

// "-dbcrashratio" 1 ends the process after the first partial batch, with
// status 0 and the farewell line.
TEST_F(CoinsDBTest, CrashRatioOneExitsAfterTheFirstPartialBatch)
{
    const int status = RunInChild([&] {
        g_argStore.OverrideArg("-dbbatchsize", "1");
        g_argStore.OverrideArg("-dbcrashratio", "1");
        CCoinsViewDB db(kCache);
        CCachedCoinMap map;
        Put(map, COutPoint(Filled(0x60), 0), CUnspentCoin(CTxOut(1, KeyHashScript(4)), 1, false), CCachedCoin::CHANGED);
        Put(map, COutPoint(Filled(0x61), 0), CUnspentCoin(CTxOut(1, KeyHashScript(4)), 1, false), CCachedCoin::CHANGED);
        _exit(db.WriteChanges(map, Filled(0x0f), CYeltCache()) ? kFinished : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(Log().find("Simulating a crash. Goodbye.\n"), std::string::npos);
    CCoinsViewDB& db = Open();
    EXPECT_EQ(db.ListHeadBlocks(), (std::vector<uint256>{Filled(0x0f), uint256()}));
}

TEST_F(CoinsDBTest, CursorWalksTheCoinsInKeyOrder)
{
    CCoinsViewDB& db = Open();
    CCachedCoinMap map;
    const std::vector<COutPoint> outs = {COutPoint(Filled(0x02), 0), COutPoint(Filled(0x02), 200),
                                         COutPoint(Filled(0x03), 1), COutPoint(Filled(0xf0), 7)};
    for (const COutPoint& o : outs) {
        Put(map, o, CUnspentCoin(CTxOut(o.n + 1, KeyHashScript(5)), 9, false), CCachedCoin::CHANGED);
    }
    CYeltCache yelt;
    CYeltRecord record;
    record.value = {'x'};
    yelt.writtenKeys[YeltKeyPair({1}, {'k'})] = record; // an 'n' record after the coins
    ASSERT_TRUE(db.WriteChanges(map, Filled(0xaa), yelt));

    std::unique_ptr<CCoinsViewCursor> cursor = db.OpenCoinCursor();
    EXPECT_EQ(cursor->GetBestBlock(), Filled(0xaa));
    std::vector<COutPoint> seen;
    for (; cursor->Valid(); cursor->Next()) {
        COutPoint key;
        ASSERT_TRUE(cursor->GetKey(key));
        CUnspentCoin coin;
        ASSERT_TRUE(cursor->GetValue(coin));
        EXPECT_EQ(coin.out.nValue, static_cast<int64_t>(key.n) + 1);
        // Code 18, the packed amount, the key-hash form.
        EXPECT_EQ(cursor->GetValueSize(), 1 + ModelVarInt(ModelPackAmount(key.n + 1)).size() / 2 + 21);
        seen.push_back(key);
    }
    EXPECT_EQ(seen, outs);
    COutPoint key;
    EXPECT_FALSE(cursor->GetKey(key));
}

// Legacy per-transaction records become per-output coins; unspendable
// outputs are dropped and the legacy records erased.
TEST_F(CoinsDBTest, UpgradeConvertsLegacyRecords)
{
    CCoinsViewDB& db = Open();
    const uint256 txA = Filled(0x0a);
    const uint256 txB = Filled(0x0b);
    // A: coinbase, outputs 0 and 1 unspent (code 1|2|4, no mask bytes),
    // output 1 an OP_RETURN; height 100.
    const std::string a = "01" "07" + ModelVarInt(ModelPackAmount(50 * COIN)) + "0751" + ModelVarInt(1000) + "096a0102" +
                          ModelVarInt(100);
    // B: only output 10 unspent: code 0 asks for one non-zero mask byte; a
    // zero byte (outputs 2 to 9 spent) does not count. Height 200.
    const std::string b = "01" "00" "00" "01" + ModelVarInt(ModelPackAmount(42)) + "00" + Repeat("22", 20) +
                          ModelVarInt(200);
    db.Database().WriteRecord(std::make_pair(DB_LEGACY_COINS, txA), RawValue{Bytes(a)});
    db.Database().WriteRecord(std::make_pair(DB_LEGACY_COINS, txB), RawValue{Bytes(b)});

    std::vector<int> progress;
    boost::signals2::scoped_connection conn =
        g_uiSignals.ProgressChanged.connect([&](const std::string&, int percent, bool) { progress.push_back(percent); });
    ASSERT_TRUE(db.Upgrade());
    CUnspentCoin coin;
    ASSERT_TRUE(db.LookupCoin(COutPoint(txA, 0), coin));
    EXPECT_EQ(coin, CUnspentCoin(CTxOut(50 * COIN, RawScript(1, 0x51)), 100, true));
    EXPECT_FALSE(db.HaveCoin(COutPoint(txA, 1)));
    ASSERT_TRUE(db.LookupCoin(COutPoint(txB, 10), coin));
    EXPECT_EQ(coin, CUnspentCoin(CTxOut(42, KeyHashScript(0x22)), 200, false));
    EXPECT_FALSE(db.Database().HasKey(std::make_pair(DB_LEGACY_COINS, txA)));
    EXPECT_FALSE(db.Database().HasKey(std::make_pair(DB_LEGACY_COINS, txB)));
    // 0 at the start, 4 for the first record (0x0a0a / 65536), 100 at the end.
    EXPECT_EQ(progress, (std::vector<int>{0, 4, 100}));
    EXPECT_NE(Log().find("Upgrading utxo-set database...\n[0%]...[DONE].\n"), std::string::npos);

    // A record that does not decode stops the upgrade with false.
    db.Database().WriteRecord(std::make_pair(DB_LEGACY_COINS, txA), RawValue{Bytes("0107")});
    EXPECT_FALSE(db.Upgrade());
    EXPECT_NE(Log().find("ERROR: Upgrade: cannot parse CCoins record\n"), std::string::npos);

    // A shutdown request cuts it short.
    SetCoinsShutdownQuery([] { return true; });
    db.Database().WriteRecord(std::make_pair(DB_LEGACY_COINS, txA), RawValue{Bytes(a)});
    EXPECT_FALSE(db.Upgrade());
    EXPECT_NE(Log().find("[CANCELLED].\n"), std::string::npos);
    EXPECT_TRUE(db.Database().HasKey(std::make_pair(DB_LEGACY_COINS, txA)));
}

// The size estimate counts the coin records only: key-value records and the
// best block lie outside the 'C' range.
TEST_F(CoinsDBTest, SizeEstimateCountsOnlyCoins)
{
    CCoinsViewDB& db = Open();
    CCachedCoinMap map;
    for (uint32_t i = 0; i < 2000; ++i) {
        Put(map, COutPoint(Filled(static_cast<unsigned char>(i % 251)), i), CUnspentCoin(CTxOut(i, RawScript(40, 0x51)), i, false),
            CCachedCoin::CHANGED);
    }
    CYeltCache yelt;
    for (uint32_t i = 0; i < 2000; ++i) {
        CYeltRecord record;
        record.value.assign(1000, static_cast<unsigned char>(i));
        yelt.writtenKeys[YeltKeyPair({1}, YeltBytes{static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)})] =
            record;
    }
    ASSERT_TRUE(db.WriteChanges(map, Filled(1), yelt));
    Close();
    // Compacted on opening, so that everything lies in table files.
    g_argStore.OverrideArg("-forcecompactdb", "1");
    CCoinsViewDB& again = Open();
    g_argStore.OverrideArg("-forcecompactdb", "0");
    const size_t estimate = again.EstimateStorageBytes();
    // About 2000 x 80 bytes of coins against 2 MB of key-value records.
    EXPECT_GT(estimate, 2000u * 40);
    EXPECT_LT(estimate, 1000000u);
}
