// The wallet's start-up and shutdown steps: the file checks and their
// errors, the first and the second start, the zap and salvage options, two
// wallets in one process, a failure after the hub connection, and a clean
// shutdown; and the address book and account moves.
#include <wallet/lifecycle.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/scheduler.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <validation/validationinterface.h>
#include <wallet/options.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "wallet/load_test_util.h"
#include "wallet/test_chain.h"
#include "wallet/wallet_fixture.h"

namespace {

namespace wr = walletrecord;
using namespace wallet_test;

class WalletStartup : public WalletStartupTest
{
protected:
    void TearDown() override
    {
        fPruneMode = false;
        WalletStartupTest::TearDown();
    }

    /** -walletdir=Dir(), "-keypool=3" (small and fast) and the extra options. */
    void Options(std::vector<std::string> extra)
    {
        extra.insert(extra.begin(), "-keypool=3");
        SetArgs(extra);
        m_errors.clear();
        m_warnings.clear();
    }

    /** Leaves the hub and frees the wallet, as shutdown does. */
    static void Close(std::unique_ptr<CWallet> w)
    {
        ASSERT_NE(w, nullptr);
        DisconnectValidationListener(w.get());
        w->fConnectedToHub = false;
    }

    static RawRecords Records(CWallet& w)
    {
        CDB db(*w.pwalletdbFile, "r");
        return ReadRawRecords(db);
    }

    std::string LastError() const { return m_errors.empty() ? "" : m_errors.back(); }

    // A new wallet file, closed, with the environment open again to edit its records.
    void MakeWalletFileToEdit()
    {
        Options({});
        Close(CreateWalletFromFile("wallet.dat"));
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    }

    /** A new wallet.dat (-keypool=40) encrypted with "salvage" whose rewrite
        could not be made (something that is no file stands where it builds
        its new file), so the file owes it and still holds its plain keys;
        the secrets of those keys. The blocker stays. */
    std::map<CKeyID, std::string> EncryptWithRewriteOwed()
    {
        Options({"-wallet=wallet.dat", "-keypool=40"});
        std::map<CKeyID, std::string> secrets;
        std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return secrets;
        for (const CKeyID& id : w->ListKeyIds()) {
            CKey key;
            EXPECT_TRUE(w->FindKey(id, key));
            secrets[id] = std::string(reinterpret_cast<const char*>(key.begin()), key.size());
        }
        std::filesystem::create_directories(Dir() / "wallet.dat.rewrite" / "full");
        EXPECT_TRUE(w->EncryptWithPassphrase(SecurePassphrase("salvage")));
        Close(std::move(w));
        g_walletDbEnv.Flush(true);
        return secrets;
    }

};

TEST_F(WalletStartup, EachFileCheckFailsWithItsMessage)
{
    std::filesystem::create_directory(Dir() / "sub");
    std::ofstream(Dir() / "plainfile") << "x";
    std::filesystem::create_symlink(Dir() / "plainfile", Dir() / "link.dat");
    const std::string dir = Dir().string();
    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"-walletdir=" + dir + "/missing"}, "Specified -walletdir \"" + dir + "/missing\" does not exist"},
        {{"-walletdir="}, "Specified -walletdir \"\" does not exist"},
        {{"-walletdir=" + dir + "/plainfile"}, "Specified -walletdir \"" + dir + "/plainfile\" is not a directory"},
        {{"-walletdir=."}, "Specified -walletdir \".\" is a relative path"},
        {{"-wallet=sub/w.dat"}, "Error loading wallet sub/w.dat. -wallet parameter must only specify a filename (not a path)."},
        {{"-wallet=my wallet"}, "Error loading wallet my wallet. Invalid characters in -wallet filename."},
        {{"-wallet=w$"}, "Error loading wallet w$. Invalid characters in -wallet filename."},
        {{"-wallet="}, "Error loading wallet . -wallet filename must be a regular file."},
        {{"-wallet=sub"}, "Error loading wallet sub. -wallet filename must be a regular file."},
        {{"-wallet=link.dat"}, "Error loading wallet link.dat. -wallet filename must be a regular file."},
        {{"-wallet=a.dat", "-wallet=a.dat"}, "Error loading wallet a.dat. Duplicate -wallet filename specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The directory options replace -walletdir; the name options add to it.
        if (c.options[0].rfind("-walletdir", 0) == 0) {
            SetArgsOnly(c.options);
            m_errors.clear();
        } else {
            Options(c.options);
        }
        EXPECT_FALSE(CheckWalletFiles());
        EXPECT_EQ(LastError(), c.error);
    }
    // A name not yet there passes, and so does a link to nothing.
    std::filesystem::create_symlink(Dir() / "nothing", Dir() / "dangling.dat");
    Options({"-wallet=new.dat", "-wallet=dangling.dat"});
    EXPECT_TRUE(CheckWalletFiles());
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(WalletStartup, DisabledWalletDoesNothingAndSucceeds)
{
    Options({"-disablewallet", "-walletdir=/does/not/exist"});
    EXPECT_TRUE(CheckWalletFiles());
    EXPECT_TRUE(LoadWalletsAtStartup());
    EXPECT_TRUE(g_loadedWallets.empty());
    EXPECT_TRUE(LogHas("Wallet disabled!\n"));
    EXPECT_FALSE(std::filesystem::exists(Dir() / "wallet.dat"));
}

TEST_F(WalletStartup, FirstStartCreatesSecondLoadsAndShutdownLeavesNoLogDirectory)
{
    Options({"-wallet=a.dat", "-wallet=b.dat"});
    ASSERT_TRUE(CheckWalletFiles());
    ASSERT_TRUE(LoadWalletsAtStartup());
    ASSERT_EQ(g_loadedWallets.size(), 2u);
    EXPECT_EQ(g_loadedWallets[0]->pwalletdbFile->FileName(), "a.dat");
    EXPECT_EQ(g_loadedWallets[1]->pwalletdbFile->FileName(), "b.dat");
    std::vector<CKeyID> masters;
    for (CWallet* w : g_loadedWallets) {
        std::lock_guard<WalletStateMutex> lock(w->cs_walletState);
        EXPECT_TRUE(w->HasHDMasterKey());
        EXPECT_EQ(w->nWalletFeatureVersion, FEATURE_NO_DEFAULT_KEY);
        EXPECT_EQ(w->nWalletFeatureMaxVersion, CLIENT_VERSION_NUMBER);
        EXPECT_EQ(w->setExternalKeyPool.size(), 3u);
        EXPECT_TRUE(w->GetBroadcastTransactions());
        masters.push_back(w->hdChainState.masterKeyId);
    }
    EXPECT_NE(masters[0], masters[1]);
    EXPECT_TRUE(LogHas("Performing wallet upgrade to 60000\n"));

    FlushAllWallets();
    StopAllWallets();
    DisconnectAllValidationListeners();
    CloseAllWallets();
    EXPECT_TRUE(g_loadedWallets.empty());
    EXPECT_FALSE(std::filesystem::exists(Dir() / "database"));
    ASSERT_TRUE(std::filesystem::exists(Dir() / "a.dat"));

    // The second start loads the same wallets; nothing is created again.
    ClearLog();
    ASSERT_TRUE(CheckWalletFiles());
    ASSERT_TRUE(LoadWalletsAtStartup());
    ASSERT_EQ(g_loadedWallets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        std::lock_guard<WalletStateMutex> lock(g_loadedWallets[i]->cs_walletState);
        EXPECT_EQ(g_loadedWallets[i]->hdChainState.masterKeyId, masters[i]);
    }
    EXPECT_FALSE(LogHas("Performing wallet upgrade"));
}

TEST_F(WalletStartup, ASecondWalletThatFailsLeavesTheFirstOpen)
{
    Options({"-wallet=good.dat", "-wallet=new.dat"});
    {
        CWalletDBFile file(&g_walletDbEnv, "new.dat");
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        PutRecord(file, wr::MINVERSION, int32_t{CLIENT_VERSION_NUMBER + 1});
    }
    g_walletDbEnv.EnvShutdown();
    ASSERT_TRUE(CheckWalletFiles());
    EXPECT_FALSE(LoadWalletsAtStartup());
    EXPECT_EQ(LastError(), "Error loading new.dat: Wallet requires newer version of Yeltcoin Core");
    ASSERT_EQ(g_loadedWallets.size(), 1u);
    EXPECT_EQ(g_loadedWallets[0]->pwalletdbFile->FileName(), "good.dat");
}

TEST_F(WalletStartup, StartOptionsThatRefuseAWallet)
{
    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"-usehd=0"}, "Error creating wallet.dat: You can't create non-HD wallets with this version."},
        {{"-upgradewallet=1"}, "Cannot downgrade wallet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Options(c.options);
        EXPECT_EQ(CreateWalletFromFile("wallet.dat"), nullptr);
        EXPECT_EQ(LastError(), c.error);
    }
    // An existing HD wallet cannot turn HD off.
    Options({});
    Close(CreateWalletFromFile("wallet.dat"));
    Options({"-usehd=0"});
    EXPECT_EQ(CreateWalletFromFile("wallet.dat"), nullptr);
    EXPECT_EQ(LastError(), "Error loading wallet.dat: You can't disable HD on an already existing HD wallet");
}

TEST_F(WalletStartup, ACorruptFileIsRefusedAndAFailureAfterTheHubConnectionDisconnects)
{
    Options({});
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    {
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        CPrivateKeyRecord record;
        record.vchPrivKey = NewKey().ExportDer();
        PutRecord(file, std::make_pair(wr::KEY, NewKey().DerivePubKey()), record);
    }
    EXPECT_EQ(CreateWalletFromFile("wallet.dat"), nullptr);
    // The key whose pair does not match, and the start that goes on without it.
    EXPECT_EQ(LastError().rfind("Error loading wallet.dat: Wallet corrupted. The record of the key with the public "
                                "key ",
                                0),
              0u);
    EXPECT_NE(LastError().find("start once with -salvagewallet"), std::string::npos);

    // A pruned node whose blocks after the wallet's best block are gone:
    // the wallet was already connected when it is refused, and its
    // destructor stops the program if it is freed still connected.
    Options({});
    Close(CreateWalletFromFile("other.dat")); // a wallet at genesis (empty chain)
    {
        CWalletDBFile file(&g_walletDbEnv, "other.dat");
        EraseRecord(file, wr::BESTBLOCK);
        EraseRecord(file, wr::BESTBLOCK_NOMERKLE);
    }
    TestChain chain;
    CBlockIndex* genesis = chain.Add(nullptr);
    CBlockIndex* one = chain.Add(genesis);
    CBlockIndex* two = chain.Add(one);
    // Newer than every key: the scan needs them.
    for (CBlockIndex* entry : {genesis, one, two}) entry->nTime = 0xfffffff0;
    chain.SetTip(two);
    fPruneMode = true;
    EXPECT_EQ(CreateWalletFromFile("other.dat"), nullptr);
    EXPECT_EQ(LastError(), "Prune: last wallet synchronisation goes beyond pruned data. You need to -reindex (download "
                           "the whole blockchain again in case of pruned node)");

    // With every block there the wallet opens and is rescanned from genesis.
    for (CBlockIndex* entry : {genesis, one, two}) {
        entry->nStatus |= BLOCK_HAVE_DATA;
        entry->nTx = 1;
    }
    ClearLog();
    std::unique_ptr<CWallet> opened = CreateWalletFromFile("other.dat");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(LogHas("Rescanning last 2 blocks (from block 0)...\n"));
    EXPECT_EQ(opened->pindexLastProcessed, two);
    Close(std::move(opened));
}

TEST_F(WalletStartup, AnEntryOnlyTheRenumberingDecodesEndsTheLoadAsCorrupt)
{
    // A transaction without a position makes the load renumber the history,
    // which reads the empty account's entries the scan passed over.
    Options({});
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    {
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        const CWalletTx unordered = StoredTx(1, -1);
        PutRecord(file, std::make_pair(wr::TX, unordered.GetHash()), unordered);
        PutRecord(file, std::make_pair(wr::ACENTRY, std::make_pair(std::string(), uint64_t{1})), RawBytes{"\x01"});
    }
    EXPECT_EQ(CreateWalletFromFile("wallet.dat"), nullptr);
    EXPECT_EQ(LastError(), "Error loading wallet.dat: Wallet corrupted");
}

TEST_F(WalletStartup, BlocksTheStartUpRescanCouldNotReadAreScannedAgainFromTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(MakeWalletFileToEdit());
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    EraseRecord(file, wr::BESTBLOCK);
    EraseRecord(file, wr::BESTBLOCK_NOMERKLE);
    // Blocks newer than every key (so the scan cannot skip them) whose data
    // is said to be there but is in no block file.
    TestChain chain;
    std::vector<CBlockIndex*> blocks = chain.Line(3);
    for (CBlockIndex* entry : blocks) {
        entry->nStatus |= BLOCK_HAVE_DATA;
        entry->nTx = 1;
        entry->nTime = 0xfffffff0;
    }
    chain.SetTip(blocks[3]);
    const auto storedBestBlock = [&file] {
        CWalletDB db(file, "r");
        CBlockLocator locator;
        EXPECT_TRUE(db.FetchBestBlock(locator));
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return FindLocatorForkInActiveChain(chainActive, locator);
    };
    const auto storedMark = [&file] {
        CDB db(file, "r");
        int32_t height = -1;
        return db.Read(wr::FIRSTUNSCANNED, height) ? height : -1;
    };
    const auto tipLocator = [] {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.BuildLocator();
    };

    // A file without the mark scans from its best block (here genesis);
    // the first block it cannot read is where the next start begins.
    ClearLog();
    std::unique_ptr<CWallet> opened = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(LogHas("Rescanning last 3 blocks (from block 0)...\n"));
    EXPECT_TRUE(LogHas("Rescan could not read block 0; the wallet scans again from it at the next start\n"));
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_EQ(m_warnings[0], "Error reading block 0 while rescanning the wallet; it will be scanned again at the next start.");
    EXPECT_EQ(opened->nFirstUnscannedHeight, 0);
    EXPECT_EQ(storedMark(), 0);
    // The chain state's flush, as at shutdown, stores no best block past it.
    opened->SetBestChain(tipLocator());
    EXPECT_EQ(storedBestBlock(), blocks[0]);
    Close(std::move(opened));

    // A mark an earlier run left at 2 under a best block at the tip: the
    // next start scans from 2 and stores its best block just before it.
    {
        CWalletDB db(file, "r+");
        ASSERT_TRUE(db.StoreBestBlock(tipLocator()));
        ASSERT_TRUE(db.StoreFirstUnscanned(2));
    }
    Options({});
    ClearLog();
    opened = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(LogHas("Rescanning last 1 blocks (from block 2)...\n")) << Log();
    EXPECT_TRUE(LogHas("Rescan could not read block 2; the wallet scans again from it at the next start\n"));
    EXPECT_EQ(storedMark(), 2);
    EXPECT_EQ(storedBestBlock(), blocks[1]);
    opened->SetBestChain(tipLocator());
    EXPECT_EQ(storedBestBlock(), blocks[1]);
    Close(std::move(opened));

    // A mark beyond the chain's end names no block: it goes, and the tip
    // is the best block again.
    {
        CWalletDB db(file, "r+");
        ASSERT_TRUE(db.StoreBestBlock(tipLocator()));
        ASSERT_TRUE(db.StoreFirstUnscanned(9));
    }
    Options({});
    ClearLog();
    opened = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(LogHas("Rescanning last"));
    EXPECT_EQ(storedMark(), -1);
    opened->SetBestChain(tipLocator());
    EXPECT_EQ(storedBestBlock(), blocks[3]);
    Close(std::move(opened));
}

// A wallet transaction that spends outpoint and is stored in block (none:
// unconfirmed) at position.
CWalletTx TxSpending(const COutPoint& outpoint, uint8_t tag, const uint256& block, int32_t position)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(outpoint);
    mtx.vout.emplace_back(2000 + tag, CScript() << OP_1);
    CWalletTx wtx(nullptr, MakeTransactionHandle(std::move(mtx)));
    wtx.hashBlock = block;
    wtx.nBlockPosition = position;
    wtx.nOrderPosition = tag;
    wtx.nReceivedTime = 1500000000 + tag;
    return wtx;
}

// A record naming a block the index does not hold is scanned again only
// where the chain shows it holds the transaction; one whose block is known
// off the active chain (a reorganisation), or that nothing in the chain
// shows (a block not yet received), is the normal case and costs no scan.
TEST_F(WalletStartup, ATransactionTheChainHoldsInABlockTheIndexDoesNotKnowIsScannedFor)
{
    ASSERT_NO_FATAL_FAILURE(MakeWalletFileToEdit());
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    TestChain chain;
    std::vector<CBlockIndex*> blocks = chain.Line(4);
    CBlockIndex* side = chain.Add(blocks[2]);
    for (CBlockIndex* entry : blocks) {
        entry->nTime = 0xfffffff0;
        // The greatest time up to the block, as the times a transaction was made are looked up by.
        entry->nMaxTime = 10000 * (entry->nHeight + 1);
    }
    chain.SetTip(blocks[4]);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CWalletDB db(file, "r+");
        ASSERT_TRUE(db.StoreBestBlock(chainActive.BuildLocator()));
    }
    uint256 unknown;
    unknown.begin()[0] = 0xd1;
    const auto put = [&file](const CWalletTx& wtx) { PutRecord(file, std::make_pair(wr::TX, wtx.GetHash()), wtx); };
    const auto start = [this] {
        Options({});
        ClearLog();
        std::unique_ptr<CWallet> opened = CreateWalletFromFile("wallet.dat");
        EXPECT_NE(opened, nullptr) << LastError();
        if (opened != nullptr) Close(std::move(opened));
    };

    // Normal starts: no scan, no word.
    const CWalletTx offChain = TxSpending(COutPoint(uint256(), 7), 1, side->GetBlockHash(), 0);
    const CWalletTx notArrived = TxSpending(COutPoint(offChain.GetHash(), 0), 2, unknown, 0);
    put(offChain);
    put(notArrived);
    start();
    EXPECT_FALSE(LogHas("Rescanning last")) << Log();
    EXPECT_FALSE(LogHas("which the block index does not hold")) << Log();

    // A parent in block 1, the damaged record, and its spender in block 3:
    // it lies between them. A conflict record whose rival is in block 2.
    COutPoint outside;
    outside.hash.begin()[0] = 0x0e;
    outside.n = 0;
    const CWalletTx parent = TxSpending(outside, 3, blocks[1]->GetBlockHash(), 1);
    const CWalletTx damaged = TxSpending(COutPoint(parent.GetHash(), 0), 4, unknown, 1);
    const CWalletTx spender = TxSpending(COutPoint(damaged.GetHash(), 0), 5, blocks[3]->GetBlockHash(), 1);
    // Made by this wallet: it lies no earlier than its making, two hours
    // allowed for, nor later than its spender, whatever the clock said.
    const auto madeAt = [&damaged](uint32_t time) {
        CWalletTx made = damaged;
        made.fCreatedByWallet = 1;
        made.nReceivedTime = time;
        return made;
    };
    COutPoint contested;
    contested.hash.begin()[0] = 0x0c;
    contested.n = 0;
    const CWalletTx conflicted = TxSpending(contested, 6, unknown, -1);
    const CWalletTx rival = TxSpending(contested, 7, blocks[2]->GetBlockHash(), 2);
    const struct {
        std::vector<CWalletTx> records;
        std::string line;
        int from;
    } cases[] = {
        {{parent, damaged, spender},
         "Wallet transaction " + damaged.GetHash().HexText() + " names block " + unknown.HexText() +
             ", which the block index does not hold, though wallet transaction " + spender.GetHash().HexText() +
             " in block 3 spends its output 0: the wallet is rescanned from block 1\n",
         1},
        {{conflicted, rival},
         "Wallet transaction " + conflicted.GetHash().HexText() + " names block " + unknown.HexText() +
             ", which the block index does not hold, though wallet transaction " + rival.GetHash().HexText() +
             " in block 2 spends its input " + contested.hash.HexText() + ":0: the wallet is rescanned from block 2\n",
         2},
        {{parent, madeAt(30000 + 7200), spender},
         "Wallet transaction " + damaged.GetHash().HexText() + " names block " + unknown.HexText() +
             ", which the block index does not hold, though wallet transaction " + spender.GetHash().HexText() +
             " in block 3 spends its output 0: the wallet is rescanned from block 2\n",
         2},
        {{parent, madeAt(50000 + 7200), spender},
         "Wallet transaction " + damaged.GetHash().HexText() + " names block " + unknown.HexText() +
             ", which the block index does not hold, though wallet transaction " + spender.GetHash().HexText() +
             " in block 3 spends its output 0: the wallet is rescanned from block 3\n",
         3},
        // Its spender is all the chain shows: nothing bounds it from below.
        {{damaged, spender},
         "Wallet transaction " + damaged.GetHash().HexText() + " names block " + unknown.HexText() +
             ", which the block index does not hold, though wallet transaction " + spender.GetHash().HexText() +
             " in block 3 spends its output 0: the wallet is rescanned from its birth\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        for (const CWalletTx& wtx : c.records) put(wtx);
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            CWalletDB db(file, "r+");
            ASSERT_TRUE(db.StoreBestBlock(chainActive.BuildLocator()));
            ASSERT_TRUE(db.RemoveFirstUnscanned());
        }
        start();
        EXPECT_TRUE(LogHas(c.line)) << Log();
        EXPECT_TRUE(LogHas(FormatString("Rescanning last %d blocks (from block %d)...\n", 4 - c.from, c.from))) << Log();
        for (const CWalletTx& wtx : c.records) EraseRecord(file, std::make_pair(wr::TX, wtx.GetHash()));
    }
}

// A recovery asks for a scan from height 0; on a pruned node the blocks
// older than every key may be gone, and the scan reads none of them.
TEST_F(WalletStartup, APrunedNodeScansAMarkAtZeroFromTheWalletsBirth)
{
    ASSERT_NO_FATAL_FAILURE(MakeWalletFileToEdit());
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    // Blocks 0 to 3 long before the keys, their data pruned; 4 to 6 after.
    TestChain chain;
    std::vector<CBlockIndex*> blocks = chain.Line(6);
    for (CBlockIndex* entry : blocks) {
        entry->nTime = entry->nHeight < 4 ? 1000 : 0xfffffff0;
        if (entry->nHeight >= 4) {
            entry->nStatus |= BLOCK_HAVE_DATA;
            entry->nTx = 1;
        }
    }
    chain.SetTip(blocks[6]);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CWalletDB db(file, "r+");
        ASSERT_TRUE(db.StoreBestBlock(chainActive.BuildLocator()));
        ASSERT_TRUE(db.StoreFirstUnscanned(0));
    }
    fPruneMode = true;
    Options({});
    ClearLog();
    std::unique_ptr<CWallet> opened = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(opened, nullptr) << LastError();
    EXPECT_TRUE(m_errors.empty());
    EXPECT_TRUE(LogHas("Rescanning last 6 blocks (from block 0)...\n")) << Log();
    // The blocks after the birth are in no block file: the first the scan
    // tried to read is the birth's.
    EXPECT_TRUE(LogHas("Rescan could not read block 4; the wallet scans again from it at the next start\n")) << Log();
    Close(std::move(opened));

    // A key whose birth is not on file needs every block: the pruned ones too.
    PutPlainKey(file, NewKey());
    {
        CWalletDB db(file, "r+");
        ASSERT_TRUE(db.StoreFirstUnscanned(0));
    }
    Options({});
    EXPECT_EQ(CreateWalletFromFile("wallet.dat"), nullptr);
    EXPECT_EQ(LastError(), "Prune: last wallet synchronisation goes beyond pruned data. You need to -reindex (download "
                           "the whole blockchain again in case of pruned node)");
}

TEST_F(WalletStartup, ZapTakesTheTransactionsOutAndModeOneRestoresTheirMetadata)
{
    Options({});
    const CWalletTx stored = [] {
        CWalletTx wtx = StoredTx(3, 4);
        wtx.mapValue["comment"] = "rent";
        wtx.nSmartTime = 1500000100;
        wtx.strSourceAccount = "home";
        return wtx;
    }();
    {
        std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
        ASSERT_NE(w, nullptr);
        PutRecord(*w->pwalletdbFile, std::make_pair(wr::TX, stored.GetHash()), stored);
        Close(std::move(w));
    }
    Options({"-zapwallettxes=2"});
    std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->mapWallet.empty());
    EXPECT_EQ(CountKind(Records(*w), wr::TX), 0u);

    // The rescan finds the transaction again, bare; mode 1 gives it back what it had.
    CWalletTx found(nullptr, stored.tx);
    found.nReceivedTime = 1700000000;
    {
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(w->cs_walletState);
        ASSERT_TRUE(w->LoadWalletTx(found));
    }
    RestoreZappedTxMetadata(*w, {stored});
    CDB db(*w->pwalletdbFile, "r");
    CWalletTx reread;
    ASSERT_TRUE(db.Read(std::make_pair(wr::TX, stored.GetHash()), reread));
    EXPECT_EQ(reread.mapValue.at("comment"), "rent");
    EXPECT_EQ(reread.nReceivedTime, stored.nReceivedTime);
    EXPECT_EQ(reread.nSmartTime, stored.nSmartTime);
    EXPECT_EQ(reread.strSourceAccount, "home");
    EXPECT_EQ(reread.nOrderPosition, 4);
    Close(std::move(w));
}

TEST_F(WalletStartup, SalvageKeepsOnlyTheKeyRecords)
{
    Options({"-wallet=wallet.dat"});
    CKeyID masterId;
    {
        std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
        ASSERT_NE(w, nullptr);
        masterId = w->hdChainState.masterKeyId;
        const CWalletTx tx = StoredTx(3, 0);
        PutRecord(*w->pwalletdbFile, std::make_pair(wr::TX, tx.GetHash()), tx);
        Close(std::move(w));
    }
    g_walletDbEnv.EnvShutdown();
    Options({"-wallet=wallet.dat", "-salvagewallet"});
    ASSERT_TRUE(CheckWalletFiles());
    CWallet reopened(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
    const RawRecords records = Records(reopened);
    EXPECT_EQ(CountKind(records, wr::TX), 0u);
    EXPECT_EQ(CountKind(records, wr::POOL), 0u);
    EXPECT_EQ(CountKind(records, wr::HDCHAIN), 1u);
    EXPECT_GE(CountKind(records, wr::KEY), 7u); // the master and the six pool keys
    bool firstRun = true;
    EXPECT_EQ(reopened.LoadWallet(firstRun), LOAD_OK);
    EXPECT_FALSE(firstRun);
    EXPECT_EQ(reopened.hdChainState.masterKeyId, masterId);
}

// An encryption whose rewrite did not happen (a kill, a full disk) left the
// file's plain keys in its freed pages, and the salvage keeps the file as it
// is for its backup: the owed rewrite comes first, and a salvage it cannot
// precede is refused.
TEST_F(WalletStartup, ASalvageFinishesTheEncryptionsOwedRewriteFirst)
{
    const std::map<CKeyID, std::string> secrets = EncryptWithRewriteOwed();
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(secrets.size(), 80u);
    // The file the encryption left holds plain keys: what the test is about.
    const auto secretsIn = [&](const std::filesystem::path& path) {
        const std::string bytes = ReadWholeFile(path);
        size_t found = 0;
        for (const auto& secret : secrets) found += bytes.find(secret.second) != std::string::npos;
        return found;
    };
    ASSERT_GT(secretsIn(Dir() / "wallet.dat"), 0u);
    const std::string left = ReadWholeFile(Dir() / "wallet.dat");
    const auto backups = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(Dir())) {
            n += e.path().filename().string().rfind("wallet.dat.", 0) == 0 && e.path().extension() == ".bak";
        }
        return n;
    };

    // The rewrite still cannot be made: no salvage, and the file as it was.
    Options({"-wallet=wallet.dat", "-salvagewallet"});
    EXPECT_FALSE(CheckWalletFiles());
    EXPECT_EQ(m_errors, std::vector<std::string>{"wallet.dat was encrypted but not yet rewritten, and the rewrite "
                                                 "failed; it is not salvaged, since the salvage's backup would keep "
                                                 "its unencrypted keys from before the encryption."});
    EXPECT_EQ(backups(), 0u);
    EXPECT_EQ(ReadWholeFile(Dir() / "wallet.dat"), left);
    g_walletDbEnv.Flush(true);

    // With room for it, the rewrite comes first and nothing holds a plain key.
    std::filesystem::remove_all(Dir() / "wallet.dat.rewrite");
    Options({"-wallet=wallet.dat", "-salvagewallet"});
    ASSERT_TRUE(CheckWalletFiles());
    EXPECT_TRUE(LogHas("wallet.dat was encrypted but not rewritten; rewriting it before the salvage\n"));
    EXPECT_EQ(backups(), 1u);
    {
        CWallet reopened(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
        bool firstRun = true;
        EXPECT_EQ(reopened.LoadWallet(firstRun), LOAD_OK);
        EXPECT_TRUE(reopened.IsEncrypted());
        ASSERT_TRUE(reopened.UnlockWithPassphrase(SecurePassphrase("salvage")));
        for (const auto& secret : secrets) {
            CKey key;
            ASSERT_TRUE(reopened.FindKey(secret.first, key));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.begin()), key.size()), secret.second);
        }
    }
    g_walletDbEnv.Flush(true);
    for (const auto& e : std::filesystem::recursive_directory_iterator(Dir())) {
        if (e.is_regular_file()) {
            EXPECT_EQ(secretsIn(e.path()), 0u) << e.path();
        }
    }
}

// The owed rewrite is found even where the salvage's reading of a damaged
// file never reaches the mark's record: the file's bytes still hold it. A
// damaged file is not rewritten but salvaged without a copy of itself, so
// no file keeps a plain key from before the encryption, and the salvaged
// wallet unlocks.
TEST_F(WalletStartup, AnOwedRewriteIsFoundWhereTheDumpDoesNotShowItsMark)
{
    std::vector<std::string> secrets;
    for (const auto& owed : EncryptWithRewriteOwed()) secrets.push_back(owed.second);
    ASSERT_FALSE(HasFailure());
    std::filesystem::remove_all(Dir() / "wallet.dat.rewrite");
    // Every item that holds the mark's key gets a kind the library does
    // not know: a reading of the pages passes it over, while its bytes are
    // still there.
    std::string bytes = ReadWholeFile(Dir() / "wallet.dat");
    const std::string mark = SerializedRecordKind(wr::PENDINGREWRITE);
    size_t marks = 0;
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) {
        ASSERT_GT(at, 0u);
        bytes[at - 1] = '\x7f';
        ++marks;
    }
    ASSERT_GT(marks, 0u);
    std::ofstream(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc) << bytes;
    {
        // What the salvage reads of it lacks the mark.
        std::string error;
        ASSERT_TRUE(CWalletDB::CheckEnvironment("wallet.dat", BoostDir(), error));
        std::vector<CSalvagedRecord> records;
        (void)g_walletDbEnv.Salvage("wallet.dat", true, records);
        ASSERT_GT(records.size(), 80u);
        for (const CSalvagedRecord& r : records) ASSERT_NE(std::string(r.key.begin(), r.key.end()), mark);
        g_walletDbEnv.Flush(true);
    }

    Options({"-wallet=wallet.dat", "-salvagewallet"});
    ASSERT_TRUE(CheckWalletFiles()) << LastError();
    EXPECT_TRUE(LogHas("wallet.dat was encrypted but not rewritten, and is damaged: it is salvaged as it is, and no "
                       "copy of it is kept\n"));
    EXPECT_TRUE(LogHas("Salvage: no copy of wallet.dat as it was is kept, since it owes the rewrite of its "
                       "encryption and may still hold the keys from before it\n"));
    {
        CWallet reopened(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
        bool firstRun = true;
        EXPECT_EQ(reopened.LoadWallet(firstRun), LOAD_OK);
        EXPECT_TRUE(reopened.IsEncrypted());
        EXPECT_TRUE(reopened.UnlockWithPassphrase(SecurePassphrase("salvage")));
    }
    g_walletDbEnv.Flush(true);
    for (const auto& e : std::filesystem::recursive_directory_iterator(Dir())) {
        if (!e.is_regular_file()) continue;
        EXPECT_FALSE(e.path().filename().string().rfind("wallet.dat.", 0) == 0 && e.path().extension() == ".bak")
            << e.path();
        const std::string held = ReadWholeFile(e.path());
        for (const std::string& secret : secrets) ASSERT_EQ(held.find(secret), std::string::npos) << e.path();
    }
}

// A damaged file whose encryption committed but was not rewritten (a kill
// in its last steps) holds the keys from before in its freed pages. The
// automatic recovery and -salvagewallet follow one rule: the wallet the
// salvage makes unlocks with every key the damage left, and as the damage
// took keys the file still names, the original, which may hold them in the
// clear, is kept and said to be their only copy; no other file holds a
// secret in the clear. Every way there says it in the same words.
TEST_F(WalletStartup, ADamagedFileThatOwesItsEncryptionsRewriteKeepsItselfForTheKeysTheSalvageLost)
{
    const std::string kKeptNone = "The original may hold keys that the salvaged wallet lacks, some of them "
                                  "unencrypted: keep it safe, as the only copy of those keys.";
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "-salvagewallet" : "the automatic recovery");
        for (const auto& e : std::filesystem::directory_iterator(Dir())) std::filesystem::remove_all(e.path());
        const std::map<CKeyID, std::string> secrets = EncryptWithRewriteOwed();
        ASSERT_FALSE(HasFailure());
        std::filesystem::remove_all(Dir() / "wallet.dat.rewrite");

        // A leaf page of keys, neither the master key's nor the mark's, gets
        // a header of junk. The page must list a key record that no other
        // page holds a copy of (the encryption's page splits leave copies in
        // freed pages), or the damage would take no key.
        std::string bytes = ReadWholeFile(Dir() / "wallet.dat");
        const size_t pageSize = 4096;
        std::vector<std::string> keyRecords;
        for (const auto& secret : secrets) {
            CKey key;
            key.Set(secret.second.begin(), secret.second.end(), true);
            CDataStream record(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            record << std::make_pair(wr::CKEY, key.DerivePubKey());
            keyRecords.push_back(record.str());
        }
        const auto onlyCopyOn = [&](size_t n, const std::string& record) {
            for (size_t at = bytes.find(record); at != std::string::npos; at = bytes.find(record, at + 1)) {
                if (at / pageSize != n) return false;
            }
            return true;
        };
        size_t damaged = 0;
        for (size_t n = 2; n < bytes.size() / pageSize && damaged == 0; ++n) {
            const auto* page = reinterpret_cast<const unsigned char*>(bytes.data() + n * pageSize);
            const auto lists = [&](const std::string& key, bool prefix) {
                return LeafPageListsKey(page, pageSize, static_cast<uint32_t>(n), false, key, prefix);
            };
            const bool losesAKey = std::any_of(keyRecords.begin(), keyRecords.end(), [&](const std::string& record) {
                return lists(record, false) && onlyCopyOn(n, record);
            });
            if (losesAKey && !lists(SerializedRecordKind(wr::MKEY), true) &&
                !lists(SerializedRecordKind(wr::PENDINGREWRITE), false)) {
                damaged = n;
            }
        }
        ASSERT_GT(damaged, 0u);
        bytes.replace(damaged * pageSize + 8, 40, std::string(40, '\xee'));
        std::ofstream(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc) << bytes;
        size_t inTheFile = 0;
        for (const auto& secret : secrets) inTheFile += bytes.find(secret.second) != std::string::npos;
        // What the test is about: the file still holds keys in the clear.
        ASSERT_GT(inTheFile, 0u);

        Options({"-wallet=wallet.dat", asked ? "-salvagewallet" : "-keypool=40"});
        if (!CheckWalletFiles()) {
            // The library reported the damage: the salvaged file is used at the next start.
            const std::string error = LastError();
            EXPECT_NE(error.find(kKeptNone), std::string::npos) << error;
            g_walletDbEnv.Flush(true);
            Options({"-wallet=wallet.dat"});
            ASSERT_TRUE(CheckWalletFiles()) << LastError();
        } else {
            std::string said;
            for (const std::string& warning : m_warnings) said += warning;
            EXPECT_NE(said.find(kKeptNone), std::string::npos) << said;
        }
        {
            CWallet reopened(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
            bool firstRun = true;
            EXPECT_EQ(reopened.LoadWallet(firstRun), LOAD_OK);
            EXPECT_TRUE(reopened.IsEncrypted());
            ASSERT_TRUE(reopened.UnlockWithPassphrase(SecurePassphrase("salvage")));
            size_t kept = 0;
            for (const auto& secret : secrets) {
                CKey key;
                if (!reopened.FindKey(secret.first, key)) continue;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.begin()), key.size()), secret.second);
                ++kept;
            }
            // One page of keys is lost.
            EXPECT_GT(kept, secrets.size() / 2);
            EXPECT_LT(kept, secrets.size());
        }
        g_walletDbEnv.Flush(true);
        size_t originals = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Dir())) {
            if (!e.is_regular_file()) continue;
            if (e.path().filename().string().rfind("wallet.dat.", 0) == 0 && e.path().extension() == ".bak") {
                EXPECT_EQ(ReadWholeFile(e.path()), bytes);
                ++originals;
                continue;
            }
            const std::string held = ReadWholeFile(e.path());
            for (const auto& secret : secrets) ASSERT_EQ(held.find(secret.second), std::string::npos) << e.path();
        }
        EXPECT_EQ(originals, 1u);
    }
}

// As above, but the damage takes the master key with it: the dump still
// holds the plain keys from before the encryption beside the encrypted
// ones. Neither the automatic recovery nor -salvagewallet makes a file of
// them (plain keys beside encrypted ones, or encrypted keys nothing
// decrypts): the file stays as it was, and the error says that its master
// key is damaged or missing.
TEST_F(WalletStartup, AnOwedFileWhoseMasterKeyTheDamageTookIsNotSalvagedIntoPlainKeys)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "-salvagewallet" : "the automatic recovery");
        for (const auto& e : std::filesystem::directory_iterator(Dir())) std::filesystem::remove_all(e.path());
        std::vector<std::string> secrets;
        for (const auto& owed : EncryptWithRewriteOwed()) secrets.push_back(owed.second);
        ASSERT_FALSE(HasFailure());
        std::filesystem::remove_all(Dir() / "wallet.dat.rewrite");

        // The leaf page that lists the master key becomes junk, and so does
        // every other copy of the master key's record key in the file.
        std::string bytes = ReadWholeFile(Dir() / "wallet.dat");
        const size_t pageSize = 4096;
        size_t damaged = 0;
        for (size_t n = 2; n < bytes.size() / pageSize && damaged == 0; ++n) {
            const auto* page = reinterpret_cast<const unsigned char*>(bytes.data() + n * pageSize);
            if (LeafPageListsKey(page, pageSize, static_cast<uint32_t>(n), false, SerializedRecordKind(wr::MKEY), true) &&
                !LeafPageListsKey(page, pageSize, static_cast<uint32_t>(n), false,
                                  SerializedRecordKind(wr::PENDINGREWRITE), false)) {
                damaged = n;
            }
        }
        ASSERT_GT(damaged, 0u);
        bytes.replace(damaged * pageSize, pageSize, std::string(pageSize, '\xee'));
        const std::string masterKey = SerializedRecordKind(wr::MKEY) + std::string("\x01\x00\x00\x00", 4);
        for (size_t at = bytes.find(masterKey); at != std::string::npos; at = bytes.find(masterKey, at)) {
            bytes.replace(at, masterKey.size(), std::string(masterKey.size(), '\xee'));
        }
        std::ofstream(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc) << bytes;
        // What the test is about: the file still holds keys in the clear, and encrypted ones.
        size_t plain = 0;
        for (const std::string& secret : secrets) plain += bytes.find(secret) != std::string::npos;
        ASSERT_GT(plain, 0u);
        ASSERT_NE(bytes.find(SerializedRecordKind(wr::CKEY)), std::string::npos);

        Options({"-wallet=wallet.dat", asked ? "-salvagewallet" : "-keypool=40"});
        EXPECT_FALSE(CheckWalletFiles());
        EXPECT_NE(LastError().find("Its master key is damaged or missing: no copy of it could be read"),
                  std::string::npos)
            << LastError();
        g_walletDbEnv.Flush(true);
        EXPECT_TRUE(ReadWholeFile(Dir() / "wallet.dat") == bytes) << "the file is not as it was";
        for (const auto& e : std::filesystem::recursive_directory_iterator(Dir())) {
            if (!e.is_regular_file() || e.path() == Dir() / "wallet.dat") continue;
            const std::string held = ReadWholeFile(e.path());
            for (const std::string& secret : secrets) ASSERT_EQ(held.find(secret), std::string::npos) << e.path();
        }
    }
}

// Encrypted keys without the master key that decrypts them (a file an
// earlier salvage made, or whose record was lost): the start says so, the
// unlock fails whatever the passphrase, and a salvage does not make such a
// file again.
TEST_F(WalletStartup, EncryptedKeysWithoutTheirMasterKeyAreNamedAtTheStart)
{
    Options({"-wallet=wallet.dat"});
    {
        std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->EncryptWithPassphrase(SecurePassphrase("right")));
        Close(std::move(w));
    }
    size_t crypted = 0;
    {
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        CDB db(file, "r+");
        for (const auto& [key, value] : ReadRawRecords(db)) {
            if (RecordKind(key) == wr::MKEY) {
                ASSERT_TRUE(db.Erase(RawBytes{key}));
            }
            crypted += RecordKind(key) == wr::CKEY;
        }
    }
    g_walletDbEnv.Flush(true);
    g_walletDbEnv.EnvShutdown();
    ASSERT_GT(crypted, 0u);
    const std::string file = ReadWholeFile(Dir() / "wallet.dat");

    Options({"-wallet=wallet.dat"});
    ASSERT_TRUE(CheckWalletFiles());
    std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(m_warnings, std::vector<std::string>{"wallet.dat holds " + std::to_string(crypted) +
                                                   " encrypted keys but no master key: it is damaged or missing, so "
                                                   "no passphrase can unlock the wallet. Restore the wallet file "
                                                   "from a backup."});
    EXPECT_TRUE(w->LacksMasterKey());
    EXPECT_FALSE(w->UnlockWithPassphrase(SecurePassphrase("right")));
    EXPECT_TRUE(w->IsKeyStoreLocked());
    Close(std::move(w));
    g_walletDbEnv.Flush(true);
    g_walletDbEnv.EnvShutdown();

    Options({"-wallet=wallet.dat", "-salvagewallet"});
    EXPECT_FALSE(CheckWalletFiles());
    EXPECT_EQ(LastError(), "wallet.dat could not be salvaged; it stays as it was in " + Dir().string() +
                               ". Its master key is damaged or missing: no copy of it could be read, so no passphrase "
                               "could decrypt the " + std::to_string(crypted) +
                               " encrypted keys a salvaged file would hold.");
    EXPECT_EQ(ReadWholeFile(Dir() / "wallet.dat"), file);
}

// The address book and accounts on a wallet at genesis.
class AddressBook : public WalletStartup
{
protected:
    void SetUp() override
    {
        WalletStartup::SetUp();
        Options({});
        // What the option check stores for "-addresstype" by default.
        g_walletSettings.addressType = DEFAULT_ADDRESS_TYPE;
        m_w = CreateWalletFromFile("wallet.dat");
        ASSERT_NE(m_w, nullptr);
        m_seen = m_w->NotifyAddressBookChanged.connect(
            [this](CWallet*, const CTxDestination& d, const std::string& label, bool mine, const std::string& purpose,
                   ChangeType status) { m_changes.push_back({d, label, mine, purpose, status}); });
    }
    void TearDown() override
    {
        m_seen.disconnect();
        if (m_w) Close(std::move(m_w));
        WalletStartup::TearDown();
    }
    CTxDestination NewDest()
    {
        CPubKey key;
        EXPECT_TRUE(m_w->TakeKeyFromPool(key, false));
        return key.GetKeyId();
    }
    struct Change {
        CTxDestination dest;
        std::string label;
        bool mine;
        std::string purpose;
        ChangeType status;
    };
    std::unique_ptr<CWallet> m_w;
    boost::signals2::connection m_seen;
    std::vector<Change> m_changes;
};

TEST_F(AddressBook, LabelsPurposesAndDestinationData)
{
    const CTxDestination mine = NewDest();
    const CTxDestination other = CKeyID(NewKey().DerivePubKey().GetKeyId());
    const std::string address = FormatAddress(mine);

    ASSERT_TRUE(m_w->SetAddressBookEntry(mine, "rent", ""));
    ASSERT_TRUE(m_w->SetAddressBookEntry(mine, "rent2", "receive"));
    ASSERT_TRUE(m_w->SetAddressBookEntry(other, "shop", "send"));
    ASSERT_EQ(m_changes.size(), 3u);
    EXPECT_EQ(m_changes[0].status, CT_NEW);
    EXPECT_EQ(m_changes[1].status, CT_UPDATED);
    EXPECT_TRUE(m_changes[1].mine);
    EXPECT_FALSE(m_changes[2].mine);

    EXPECT_FALSE(m_w->AddDestinationData(CNoDestination(), "rr1", "x"));
    std::string value;
    {
        // The calls nest in the (recursive) wallet lock. It is let go before
        // the second wallet's load below, which takes cs_main: the node takes
        // cs_main before a wallet's lock, never after.
        std::lock_guard<WalletStateMutex> lock(m_w->cs_walletState);
        ASSERT_TRUE(m_w->AddDestinationData(mine, "rr2", "b"));
        ASSERT_TRUE(m_w->AddDestinationData(other, "rr1", "a"));
        ASSERT_TRUE(m_w->AddDestinationData(mine, "rr1", "old"));
        ASSERT_TRUE(m_w->AddDestinationData(mine, "rr1", "new"));
        ASSERT_TRUE(m_w->AddDestinationData(mine, "zz", "not a request"));
        ASSERT_TRUE(m_w->FindDestinationData(mine, "rr1", &value));
        EXPECT_EQ(value, "old"); // memory keeps the first value
        EXPECT_FALSE(m_w->FindDestinationData(other, "missing", nullptr));
        EXPECT_FALSE(m_w->RemoveDestinationData(mine, "missing"));
        const std::vector<std::string> requests = m_w->ListDestDataByPrefix("rr");
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "a"), 1);
    }

    // What the file holds: the last value of each key, and the book as set.
    CWallet reread(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
    bool firstRun = false;
    ASSERT_EQ(reread.LoadWallet(firstRun), LOAD_OK);
    ASSERT_TRUE(reread.FindDestinationData(mine, "rr1", &value));
    EXPECT_EQ(value, "new");
    EXPECT_EQ(reread.mapAddressBook.at(mine).strLabel, "rent2");
    EXPECT_EQ(reread.mapAddressBook.at(mine).strPurpose, "receive");

    // Deleting erases every record of the entry.
    m_changes.clear();
    ASSERT_TRUE(m_w->DeleteAddressBookEntry(mine));
    const RawRecords records = Records(*m_w);
    size_t ofMine = 0;
    for (const auto& record : records) ofMine += record.first.find(address) != std::string::npos ? 1 : 0;
    EXPECT_EQ(ofMine, 0u);
    EXPECT_EQ(CountKind(records, wr::DESTDATA), 1u);
    EXPECT_EQ(m_w->mapAddressBook.count(mine), 0u);
}

TEST_F(AddressBook, AccountsGetAFreshKeyOnlyOnceTheirsWasPaid)
{
    CTxDestination first;
    ASSERT_TRUE(m_w->GetAccountReceiveDestination(first, "savings", false));
    CTxDestination again;
    ASSERT_TRUE(m_w->GetAccountReceiveDestination(again, "savings", false));
    EXPECT_EQ(first, again);
    EXPECT_EQ(m_w->ListAccountDestinations("savings"), std::set<CTxDestination>{first});
    EXPECT_EQ(m_w->mapAddressBook.at(first).strPurpose, "receive");

    CMutableTransaction pay;
    pay.vin.emplace_back(COutPoint(StoredTx(1, 0).GetHash(), 0));
    pay.vout.emplace_back(5000, BuildDestinationScript(first));
    {
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        ASSERT_TRUE(m_w->LoadWalletTx(CWalletTx(nullptr, MakeTransactionHandle(std::move(pay)))));
    }
    EXPECT_EQ(m_w->AccountLabelOfScript(BuildDestinationScript(first)), "savings");
    CTxDestination fresh;
    ASSERT_TRUE(m_w->GetAccountReceiveDestination(fresh, "savings", false));
    EXPECT_FALSE(fresh == first);
    EXPECT_EQ(m_w->ListAccountDestinations("savings").size(), 2u);
}

TEST_F(AddressBook, AMoveWritesBothEntriesTogetherOrNothing)
{
    const int64_t position = m_w->nNextOrderPos;
    ASSERT_TRUE(m_w->MoveBetweenAccounts("A", "B", 5, "lunch"));
    ASSERT_EQ(m_w->listAccountEntries.size(), 2u);
    const CAccountEntry& debit = m_w->listAccountEntries.front();
    const CAccountEntry& credit = m_w->listAccountEntries.back();
    EXPECT_EQ(debit.strAccountName, "A");
    EXPECT_EQ(debit.nAmountDelta, -5);
    EXPECT_EQ(debit.strCounterAccount, "B");
    EXPECT_EQ(debit.nOrderPosition, position);
    EXPECT_EQ(credit.nAmountDelta, 5);
    EXPECT_EQ(credit.strCounterAccount, "A");
    EXPECT_EQ(credit.nOrderPosition, position + 1);
    EXPECT_EQ(m_w->nNextOrderPos, position + 2);

    // The file holds the same: a wallet read from it sees both entries and the counter.
    {
        CWallet reread(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
        bool firstRun = false;
        ASSERT_EQ(reread.LoadWallet(firstRun), LOAD_OK);
        ASSERT_EQ(reread.listAccountEntries.size(), 2u);
        EXPECT_EQ(reread.nNextOrderPos, position + 2);
        EXPECT_EQ(reread.listAccountEntries.front().nAmountDelta, -5);
        CWalletDB db(*reread.pwalletdbFile, "r");
        EXPECT_EQ(db.SumAccountEntries("B"), 5);
    }

    // A move that cannot be written leaves memory as the file.
    m_w->pwalletdbFile->RefuseWrites();
    EXPECT_FALSE(m_w->MoveBetweenAccounts("A", "B", 7, "refused"));
    EXPECT_EQ(m_w->listAccountEntries.size(), 2u);
    EXPECT_EQ(m_w->mapOrderedItems.size(), 2u);
    EXPECT_EQ(m_w->nNextOrderPos, position + 2);
    EXPECT_EQ(m_w->nNextAccountEntryNumber, 2u);
}

} // namespace
