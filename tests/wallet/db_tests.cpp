// The handle on a wallet file's database: creation and its "version"
// record, the modes, refusal of a copied file, typed reads and writes,
// cursors, transactions and use counts.
#include <wallet/storage/db.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "wallet/wallet_test_util.h"

namespace {

namespace fs = std::filesystem;
using wallet_test::Bytes;
using wallet_test::ReadRawRecords;

class DbHandle : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    }

    std::string OpenError(CWalletDBFile& file, const char* mode)
    {
        try {
            CDB db(file, mode);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(DbHandle, NewFileGetsTheVersionRecordOnce)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    {
        CDB db(file, "cr+");
        // "version" as a string, then 160800 as 4 little-endian bytes.
        const wallet_test::RawRecords records = ReadRawRecords(db);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(wallet_test::Hex(records.begin()->first), "0776657273696f6e");
        EXPECT_EQ(wallet_test::Hex(records.begin()->second), "20740200");
        ASSERT_TRUE(db.Write(std::string("version"), int32_t{5}));
        // A second handle on the cached file writes nothing.
        CDB second(file, "cr+");
        int32_t version = 0;
        EXPECT_TRUE(second.Read(std::string("version"), version));
        EXPECT_EQ(version, 5);
    }
    g_walletDbEnv.Flush(false);
    // Opened anew, the file has its record and keeps it.
    CDB db(file, "cr+");
    int32_t version = 0;
    EXPECT_TRUE(db.Read(std::string("version"), version));
    EXPECT_EQ(version, 5);
    EXPECT_EQ(file.nUpdateCount, 0u);
}

TEST_F(DbHandle, MissingFileWithoutCreateFails)
{
    CWalletDBFile file(&g_walletDbEnv, "missing.dat");
    const std::string error = OpenError(file, "r+");
    EXPECT_TRUE(std::regex_match(error, std::regex("CDB: Error -?[0-9]+, can't open database missing\\.dat"))) << error;
    EXPECT_FALSE(fs::exists(Dir() / "missing.dat"));
    // A failed open registers no use and caches no handle.
    EXPECT_EQ(g_walletDbEnv.FileUseCount("missing.dat"), -1);
    EXPECT_FALSE(g_walletDbEnv.HasCachedDb("missing.dat"));
}

TEST_F(DbHandle, AFileThatCannotBeOpenedForWritingAnswersTheWalletFileText)
{
    // The file itself behind a read-only mount: opening it for writing fails
    // with the system's "read-only file system", as a full disk fails with
    // "no space", and the caller (a new key, a label) must hear the wallet
    // file's reason rather than a bare error number.
    if (geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    {
        CDB db(file, "cr+");
    }
    g_walletDbEnv.CloseCachedDb("wallet.dat");
    const std::string path = (Dir() / "wallet.dat").string();
    const std::string bind = "mount --bind '" + path + "' '" + path + "' 2>/dev/null";
    if (std::system(bind.c_str()) != 0) GTEST_SKIP() << "cannot mount here";
    const std::string readOnly = "mount -o remount,ro,bind '" + path + "' 2>/dev/null";
    const bool remounted = std::system(readOnly.c_str()) == 0;
    const std::string error = remounted ? OpenError(file, "r+") : "";
    (void)std::system(("umount -l '" + path + "'").c_str());
    if (!remounted) GTEST_SKIP() << "cannot mount read-only here";
    EXPECT_EQ(error, "The wallet file wallet.dat could not be written: the disk may be full or not writable");
    EXPECT_FALSE(g_walletDbEnv.HasCachedDb("wallet.dat"));
    // With the mount gone the same file opens again.
    EXPECT_EQ(OpenError(file, "r+"), "");
}

TEST_F(DbHandle, ACopyOfAnOpenFileIsRefusedByItsFileId)
{
    CWalletDBFile original(&g_walletDbEnv, "wallet.dat");
    auto held = std::make_unique<CDB>(original, "cr+");
    ASSERT_TRUE(held->Write(std::string("name"), std::string("x")));
    ASSERT_TRUE(g_walletDbEnv.CheckpointFile("wallet.dat"));
    fs::copy_file(Dir() / "wallet.dat", Dir() / "copy.dat");
    CWalletDBFile copy(&g_walletDbEnv, "copy.dat");

    const std::regex refusal("CDB: Can't open database copy\\.dat \\(duplicates fileid [0-9a-f]{40} from wallet\\.dat\\)");
    std::string error = OpenError(copy, "r+");
    EXPECT_TRUE(std::regex_match(error, refusal)) << error;
    // Closed but still cached: refused the same way.
    held.reset();
    ASSERT_TRUE(g_walletDbEnv.HasCachedDb("wallet.dat"));
    error = OpenError(copy, "r+");
    EXPECT_TRUE(std::regex_match(error, refusal)) << error;
    EXPECT_EQ(g_walletDbEnv.FileUseCount("copy.dat"), -1);

    // Once the original is detached, the copy opens.
    g_walletDbEnv.Flush(false);
    CDB db(copy, "r+");
    std::string name;
    EXPECT_TRUE(db.Read(std::string("name"), name));
    EXPECT_EQ(name, "x");
}

TEST_F(DbHandle, TypedRecordsAndTheirFailures)
{
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    CDB db(file, "cr+");
    const auto key = std::make_pair(std::string("pool"), int64_t{7});
    ASSERT_TRUE(db.Write(key, std::string("first")));
    EXPECT_FALSE(db.Write(key, std::string("second"), false));
    std::string value;
    ASSERT_TRUE(db.Read(key, value));
    EXPECT_EQ(value, "first");
    ASSERT_TRUE(db.Write(key, std::string("second")));
    ASSERT_TRUE(db.Read(key, value));
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(db.Exists(key));

    // A value that does not decode as asked is a failed read, not an error.
    uint64_t number = 0;
    EXPECT_FALSE(db.Read(key, number));
    EXPECT_FALSE(db.Read(std::string("absent"), value));

    EXPECT_TRUE(db.Erase(key));
    EXPECT_FALSE(db.Exists(key));
    // Erasing what is not there succeeds.
    EXPECT_TRUE(db.Erase(key));
}

TEST_F(DbHandle, ReadOnlyHandlesNeverWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    { CDB create(file, "cr+"); }
    CDB db(file, "r");
    EXPECT_DEATH((void)db.Write(std::string("a"), 1), "Write called on database in read-only mode");
    EXPECT_DEATH((void)db.Erase(std::string("a")), "Erase called on database in read-only mode");
}

TEST_F(DbHandle, WithoutStorageReadsFailAndWritesSucceed)
{
    CWalletDBFile none;
    CDB db(none, "cr+");
    EXPECT_FALSE(db.HasDatabase());
    EXPECT_TRUE(db.Write(std::string("a"), 1));
    int v = 0;
    EXPECT_FALSE(db.Read(std::string("a"), v));
    EXPECT_FALSE(db.Erase(std::string("a")));
    EXPECT_FALSE(db.Exists(std::string("a")));
    EXPECT_EQ(db.OpenCursor(), nullptr);
    EXPECT_FALSE(db.BeginTxn());
}

TEST_F(DbHandle, TransactionsCommitOrLeaveNoTrace)
{
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    CDB db(file, "cr+");
    EXPECT_FALSE(db.CommitTxn());
    EXPECT_FALSE(db.AbortTxn());

    ASSERT_TRUE(db.BeginTxn());
    EXPECT_FALSE(db.BeginTxn());
    ASSERT_TRUE(db.Write(std::string("a"), 1));
    int v = 0;
    EXPECT_TRUE(db.Read(std::string("a"), v));
    ASSERT_TRUE(db.AbortTxn());
    EXPECT_FALSE(db.Read(std::string("a"), v));

    ASSERT_TRUE(db.BeginTxn());
    ASSERT_TRUE(db.Write(std::string("a"), 2));
    ASSERT_TRUE(db.Write(std::string("b"), 3));
    ASSERT_TRUE(db.CommitTxn());
    EXPECT_TRUE(db.Read(std::string("a"), v));
    EXPECT_EQ(v, 2);

    // A transaction still open when the handle closes is aborted.
    ASSERT_TRUE(db.BeginTxn());
    ASSERT_TRUE(db.Write(std::string("c"), 4));
    db.CloseHandle();
    CDB again(file, "r+");
    EXPECT_FALSE(again.Exists(std::string("c")));
    EXPECT_TRUE(again.Exists(std::string("b")));
}

TEST_F(DbHandle, CursorWalksInKeyOrderAndSearchesByRange)
{
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    CDB db(file, "cr+");
    for (const char* k : {"c", "a", "bb", "b"}) ASSERT_TRUE(db.Write(std::string(k), std::string(k)));

    Dbc* cursor = db.OpenCursor();
    ASSERT_NE(cursor, nullptr);
    CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    key << std::string("b");
    CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ASSERT_EQ(db.ReadCursorRecord(cursor, key, value, true), 0);
    std::string k;
    key >> k;
    EXPECT_EQ(k, "b");
    ASSERT_EQ(db.ReadCursorRecord(cursor, key, value), 0);
    key >> k;
    EXPECT_EQ(k, "c");
    // Keys order by their bytes: the length prefix first.
    ASSERT_EQ(db.ReadCursorRecord(cursor, key, value), 0);
    key >> k;
    EXPECT_EQ(k, "bb");
    ASSERT_EQ(db.ReadCursorRecord(cursor, key, value), 0);
    key >> k;
    EXPECT_EQ(k, "version");
    EXPECT_EQ(db.ReadCursorRecord(cursor, key, value), DB_NOTFOUND);
    CDB::CloseCursor(cursor);
}

TEST_F(DbHandle, UseCountsFollowTheHandles)
{
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), -1);
    auto first = std::make_unique<CDB>(file, "cr+");
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), 1);
    auto second = std::make_unique<CDB>(file, "r");
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), 2);
    first.reset();
    second->CloseHandle();
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), 0);
    EXPECT_TRUE(g_walletDbEnv.HasCachedDb("w.dat"));
    second.reset();
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), 0);
    g_walletDbEnv.Flush(false);
    EXPECT_EQ(g_walletDbEnv.FileUseCount("w.dat"), -1);
    EXPECT_FALSE(g_walletDbEnv.HasCachedDb("w.dat"));
}

} // namespace
