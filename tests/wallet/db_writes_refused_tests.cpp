// A wallet file that refuses writes: once refused, no write, erase,
// transaction or rewrite reaches it, and what it held stays readable.
#include <wallet/storage/db.h>

#include <gtest/gtest.h>

#include <string>

#include "wallet/wallet_test_util.h"

namespace {

using wallet_test::ReadRawRecords;

class DbWritesRefused : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    }
};

TEST_F(DbWritesRefused, NothingReachesTheFileAndItStaysReadable)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    const std::string key = "kept";
    {
        // This handle closes at the end of the block, so the rewrite below is refused with no
        // handle of this test still open.
        CDB db(file, "cr+");
        ASSERT_TRUE(db.Write(key, int32_t{7}));
        ASSERT_TRUE(db.Write(std::string("gone"), int32_t{8}));
        // A transaction open when writes are refused cannot commit.
        ASSERT_TRUE(db.BeginTxn());
        // The write succeeds inside the transaction before the refusal, so the missing "intxn"
        // below shows that the failed commit left nothing behind.
        ASSERT_TRUE(db.Write(std::string("intxn"), int32_t{9}));
        file.RefuseWrites();
        EXPECT_FALSE(db.CommitTxn());

        // The value differs from the stored 7, so an overwrite that slipped through would show up
        // in the read below.
        EXPECT_FALSE(db.Write(key, int32_t{1}));
        EXPECT_FALSE(db.Write(std::string("new"), int32_t{1}));
        EXPECT_FALSE(db.Erase(std::string("gone")));
        EXPECT_FALSE(db.BeginTxn());
    }
    EXPECT_FALSE(file.RewriteFile());
    EXPECT_TRUE(file.WritesRefused());

    CDB db(file, "r");
    int32_t value = 0;
    EXPECT_TRUE(db.Read(key, value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(db.Exists(std::string("gone")));
    EXPECT_FALSE(db.Exists(std::string("intxn")));
    EXPECT_FALSE(db.Exists(std::string("new")));
    // The total also catches a stray record under a key not checked by name.
    EXPECT_EQ(ReadRawRecords(db).size(), 3u); // "version", "kept", "gone"
}

TEST_F(DbWritesRefused, OtherFilesOfTheEnvironmentStayWritable)
{
    CWalletDBFile refused(&g_walletDbEnv, "a.dat");
    CWalletDBFile other(&g_walletDbEnv, "b.dat");
    {
        CDB a(refused, "cr+");
    }
    // Both files share one environment, so b.dat staying writable shows that the refusal belongs
    // to the file object.
    refused.RefuseWrites();
    {
        CDB b(other, "cr+");
        EXPECT_TRUE(b.Write(std::string("x"), int32_t{1}));
    }
    EXPECT_TRUE(other.RewriteFile());
    // Reading through a new handle checks that the record survived the rewrite.
    CDB b(other, "r");
    EXPECT_TRUE(b.Exists(std::string("x")));
}

} // namespace
