/*
 * Dumps a CMemPool with WriteMempoolFile into a temporary directory and reads the result back with
 * a parser of its own, so a change of format shows up here. The fixture gives each test a fresh
 * directory and pool; Logged captures what the call prints, and Parse turns the file into values
 * that are compared with the pool's own snapshot. Failures are provoked through the file system,
 * by a target that cannot be replaced and by a directory that does not exist. The last test dumps
 * from four threads into one directory.
 */
#include "pool_test_util.h"

#include <policy/mempool_file.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <map>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pool_test;
namespace fs = boost::filesystem;

class MempoolFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // unique_path replaces each % with a random hexadecimal digit, so test processes that run
        // side by side do not share a dump.
        dir = fs::temp_directory_path() / fs::unique_path("yelt-pool-%%%%-%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs f with the log on standard output and returns what it wrote.
    template <typename F>
    std::string Logged(F f)
    {
        // The flag is global to the process, so its old value is kept and put back for later
        // tests. Calls must not be nested, because gtest allows one stdout capture at a time.
        const bool console = g_logToConsole;
        g_logToConsole = true;
        testing::internal::CaptureStdout();
        f();
        g_logToConsole = console;
        return testing::internal::GetCapturedStdout();
    }

    struct Parsed {
        uint64_t version = 0;
        std::vector<std::tuple<CTransactionHandle, int64_t, int64_t>> entries;
        std::map<uint256, int64_t> deltas;
        bool trailing = false;
    };
    Parsed Parse(const fs::path& path)
    {
        // Nothing in the file marks where a field starts, so this must read in the writer's order:
        // version, entry count, the entries, then the leftover deltas. A wrong width in one field
        // shifts all that follow.
        Parsed p;
        CAutoFile in(OpenPathFile(path, "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_FALSE(in.IsNull());
        uint64_t count = 0;
        in >> p.version >> count;
        for (uint64_t i = 0; i < count; ++i) {
            CTransactionHandle tx;
            CTransaction::ReadRefFromFile(in, tx);
            int64_t time = 0, delta = 0;
            in >> time >> delta;
            p.entries.emplace_back(tx, time, delta);
        }
        // The two counts are stored differently: the entry count above is a plain eight-byte
        // integer, this one a compact size that takes one byte for values below 253.
        const uint64_t n = ReadCompactSize(in);
        for (uint64_t i = 0; i < n; ++i) {
            uint256 id;
            int64_t delta = 0;
            in >> id >> delta;
            p.deltas[id] = delta;
        }
        char extra;
        // Reading past the end throws, so the exception is the normal result and leaves trailing
        // false; a byte that can still be read means the writer left something behind the deltas.
        try {
            in.read(&extra, 1);
            p.trailing = true;
        } catch (const std::exception&) {
        }
        return p;
    }

    fs::path dir;
    CMemPool pool;
};

TEST_F(MempoolFileTest, EmptyPoolWritesSeventeenBytes)
{
    std::string log;
    bool ok = false;
    log = Logged([&] { ok = WriteMempoolFile(pool, dir); });
    ASSERT_TRUE(ok);
    // Eight bytes of version, eight of entry count and one compact-size byte for zero deltas: 8 +
    // 8 + 1 = 17.
    EXPECT_EQ(fs::file_size(dir / "mempool.dat"), 17u);
    EXPECT_FALSE(fs::exists(dir / "mempool.dat.new"));
    EXPECT_NE(log.find("Dumped mempool: "), std::string::npos);
    EXPECT_NE(log.find("s to dump"), std::string::npos);
}

TEST_F(MempoolFileTest, RoundTripsEntriesAndDeltas)
{
    CTransactionHandle parent = MakeTx({COutPoint(coins_test::Hash(1), 0)}, {90000, 5000});
    CTransactionHandle child = MakeTx({COutPoint(parent->GetHash(), 0)}, {80000});
    CMutableTransaction w(*MakeTx({COutPoint(coins_test::Hash(2), 3)}, {70000}));
    w.vin[0].scriptWitness.stack = {std::vector<unsigned char>(72, 1), std::vector<unsigned char>(33, 2)};
    CTransactionHandle witness = MakeTransactionHandle(w);
    pool.AddEntryCollectingAncestors(parent->GetHash(), Entry(parent, 100, 1111));
    // The child pays 90000 against the parent's 100, so an order by fee alone would write it
    // first; the parent-first check at the end depends on this gap.
    pool.AddEntryCollectingAncestors(child->GetHash(), Entry(child, 90000, 2222));
    pool.AddEntryCollectingAncestors(witness->GetHash(), Entry(witness, 5000, 3333));
    pool.PrioritiseTransaction(child->GetHash(), 400);
    pool.PrioritiseTransaction(coins_test::Hash(9), -250); // not in the pool
    pool.PrioritiseTransaction(coins_test::Hash(3), 77);

    bool ok = false;
    Logged([&] { ok = WriteMempoolFile(pool, dir); });
    ASSERT_TRUE(ok);
    const Parsed p = Parse(dir / "mempool.dat");
    EXPECT_EQ(p.version, 1u);
    EXPECT_FALSE(p.trailing);
    const std::vector<PoolTxInfo> snap = pool.SnapshotEntries();
    ASSERT_EQ(p.entries.size(), snap.size());
    for (size_t i = 0; i < snap.size(); ++i) {
        const auto& [tx, time, delta] = p.entries[i];
        EXPECT_EQ(tx->GetHash(), snap[i].tx->GetHash());
        EXPECT_EQ(tx->WitnessHash(), snap[i].tx->WitnessHash()); // witness data kept
        EXPECT_EQ(time, snap[i].entryTime);
        EXPECT_EQ(delta, snap[i].prioritisationDelta);
    }
    // The child's delta is in its entry record only.
    EXPECT_EQ(p.deltas, (std::map<uint256, int64_t>{{coins_test::Hash(3), 77}, {coins_test::Hash(9), -250}}));
    // Parents before children.
    size_t parentAt = 0, childAt = 0;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        if (std::get<0>(p.entries[i])->GetHash() == parent->GetHash()) parentAt = i;
        if (std::get<0>(p.entries[i])->GetHash() == child->GetHash()) childAt = i;
    }
    EXPECT_LT(parentAt, childAt);
}

TEST_F(MempoolFileTest, FailedRenameIsReportedAndKeepsNothingHalfDone)
{
    // "mempool.dat" is a directory with something in it: the rename cannot replace it.
    fs::create_directories(dir / "mempool.dat" / "keep");
    pool.AddEntryCollectingAncestors(coins_test::Hash(1), Entry(MakeTx({COutPoint(coins_test::Hash(1), 0)}, {1}), 1));
    bool ok = true;
    const std::string log = Logged([&] { ok = WriteMempoolFile(pool, dir); });
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("Failed to dump mempool: "), std::string::npos) << log;
    EXPECT_NE(log.find("renaming"), std::string::npos) << log; // written and flushed, then refused
    EXPECT_NE(log.find(". Continuing anyway."), std::string::npos);
    EXPECT_EQ(log.find("Dumped mempool"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "mempool.dat" / "keep"));
}

TEST_F(MempoolFileTest, ReplacesAnOldFileAndFailsQuietlyWithoutADirectory)
{
    {
        FILE* f = OpenPathFile(dir / "mempool.dat", "wb");
        ASSERT_NE(f, nullptr);
        // These 49 bytes exceed the 17 of an empty dump, so a tail of the old file would show in
        // the size.
        fputs("old contents that are longer than seventeen bytes", f);
        fclose(f);
    }
    bool ok = false;
    Logged([&] { ok = WriteMempoolFile(pool, dir); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(fs::file_size(dir / "mempool.dat"), 17u);

    std::string log = Logged([&] { ok = WriteMempoolFile(pool, dir / "missing"); });
    EXPECT_FALSE(ok);
    // Without the directory the call fails with no log line, unlike the failed rename above, which
    // reports its reason.
    EXPECT_EQ(log, "");
}

// Dumps share one temporary name: run at once from several threads (the
// savemempool command beside shutdown), each must still succeed and leave a
// whole file behind.
TEST_F(MempoolFileTest, ConcurrentDumpsEachSucceedAndLeaveAWholeFile)
{
    for (uint32_t i = 0; i < 200; ++i) {
        CTransactionHandle tx = MakeTx({COutPoint(coins_test::Hash(1000 + i), 0)}, {50000});
        ASSERT_TRUE(pool.AddEntryCollectingAncestors(tx->GetHash(), Entry(tx, 100 + i, i)));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    Logged([&] {
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int n = 0; n < 15; ++n) {
                    if (!WriteMempoolFile(pool, dir)) ++failures;
                }
            });
        }
        // Joining inside the lambda ends all 60 dumps before the capture stops and before the file
        // is parsed below.
        for (std::thread& t : threads) t.join();
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(fs::exists(dir / "mempool.dat.new"));
    const Parsed p = Parse(dir / "mempool.dat");
    EXPECT_EQ(p.entries.size(), 200u);
    EXPECT_FALSE(p.trailing);
}

} // namespace
