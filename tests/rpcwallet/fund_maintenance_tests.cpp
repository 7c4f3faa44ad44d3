// fundrawtransaction's checks in their order and a funding, and the wallet
// maintenance commands: rescans with their range checks, a second rescan
// and an abort during one, backups, the key pool, abandonment, resending
// and mining to the wallet.
#include <rpcwallet/fund_commands.h>
#include <rpcwallet/maintenance_commands.h>

#include <compat/privatefiles.h>
#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <rpc/protocol.h>
#include <script/standard.h>
#include <validation/chainstate.h>
#include <validation/shutdown.h>
#include <wallet/options.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

constexpr CAmount COIN_UNIT = 100000000;

// A text that doesn't parse fails the test but still returns, because EXPECT_TRUE goes on where
// ASSERT_TRUE can't be used in a function that returns a value.
UniValue Json(const std::string& text)
{
    UniValue value;
    EXPECT_TRUE(value.read(text)) << text;
    return value;
}

// The twenty hash bytes run from 0x60 to 0x73 and are the same at each call, so a test can call
// this again to recognise the output it asked for.
CScript Elsewhere()
{
    CKeyID id;
    for (int i = 0; i < 20; ++i) id.begin()[i] = static_cast<unsigned char>(0x60 + i);
    return BuildDestinationScript(id);
}

// The transaction has no inputs, which leaves the command to find them. A count of 0 gives one
// with no outputs either, for the check that refuses it.
std::string RawWithOutputs(size_t count)
{
    CMutableTransaction mtx;
    for (size_t i = 0; i < count; ++i) mtx.vout.emplace_back(COIN_UNIT, Elsewhere());
    return EncodeTransactionHex(CTransaction(mtx));
}

class FundTest : public rpcwallet_test::RpcWalletTest
{
protected:
    void SetUp() override
    {
        RpcWalletTest::SetUp();
        // These settings are a process-wide global, so TearDown puts a default-constructed value
        // back. Without that, the address type would carry over into whatever test runs next in
        // the same process.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT; // as start-up sets it
    }
    void TearDown() override
    {
        g_walletSettings = WalletSettings();
        RpcWalletTest::TearDown();
    }
};

TEST_F(FundTest, OptionChecksInTheirOrder)
{
    // One output sets the limits used below: 0 is the only output position a fee can be taken
    // from, and change can go to 0 or 1, so a changePosition of 2 is already out of bounds.
    const std::string raw = RawWithOutputs(1);
    // A valid address is needed to get past the address check and reach the clash between
    // changeAddress and change_type.
    const std::string address = NewAddress();
    struct Case {
        std::string options;
        int code;
        std::string message; // a prefix
    };
    // Options with two mistakes show the order, since only the earlier check answers. A feeRate of
    // -1 with a conf_target of 6 gives the amount error, so the rate is read before the clash is
    // looked at. A feeRate of 0.001 with a conf_target of 0 gives the clash, so the target's range
    // is checked after it.
    const std::vector<Case> cases = {
        {R"({"changeAddress": "nope"})", RPC_ERR_INVALID_ADDRESS_OR_KEY, "changeAddress must be a valid yeltcoin address"},
        {R"({"changeAddress": "nope", "change_type": "legacy"})", RPC_ERR_INVALID_ADDRESS_OR_KEY,
         "changeAddress must be a valid yeltcoin address"},
        {"{\"changeAddress\": \"" + address + "\", \"change_type\": \"legacy\"}", RPC_ERR_INVALID_PARAMETER,
         "Cannot specify both changeAddress and address_type options"},
        {R"({"change_type": "p2pkh"})", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Unknown change type 'p2pkh'"},
        {R"({"feeRate": -1, "conf_target": 6})", RPC_ERR_TYPE, "Amount out of range"},
        {R"({"feeRate": "x", "conf_target": 6})", RPC_ERR_TYPE, "Invalid amount"},
        {R"({"feeRate": 0.001, "conf_target": 6})", RPC_ERR_INVALID_PARAMETER,
         "Cannot specify both conf_target and feeRate"},
        {R"({"feeRate": 0.001, "conf_target": 0})", RPC_ERR_INVALID_PARAMETER,
         "Cannot specify both conf_target and feeRate"},
        {R"({"feeRate": 0.001, "estimate_mode": "ECONOMICAL"})", RPC_ERR_INVALID_PARAMETER,
         "Cannot specify both estimate_mode and feeRate"},
        {R"({"conf_target": 0})", RPC_ERR_INVALID_PARAMETER, "Invalid conf_target, must be between 1 - "},
        {R"({"conf_target": 6, "estimate_mode": "FAST"})", RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter"},
        {R"({"changeaddress": "x"})", RPC_ERR_TYPE, "Unexpected key changeaddress"},
        {R"({"lockUnspents": 1})", RPC_ERR_TYPE, "Expected type bool for lockUnspents"},
        // The options come before the transaction.
        {R"({"changePosition": 5, "subtractFeeFromOutputs": [0, 0]})", RPC_ERR_INVALID_PARAMETER,
         "changePosition out of bounds"},
        {R"({"subtractFeeFromOutputs": [0, 0]})", RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated position: 0"},
        {R"({"subtractFeeFromOutputs": [-1]})", RPC_ERR_INVALID_PARAMETER, "Invalid parameter, negative position: -1"},
        {R"({"subtractFeeFromOutputs": [1]})", RPC_ERR_INVALID_PARAMETER, "Invalid parameter, position too large: 1"},
        {R"({"changePosition": 2})", RPC_ERR_INVALID_PARAMETER, "changePosition out of bounds"},
        {R"({"changePosition": -2})", RPC_ERR_INVALID_PARAMETER, "changePosition out of bounds"},
        // Checks passed: an empty wallet cannot fund it.
        {R"({"changePosition": 1, "reserveChangeKey": false})", RPC_ERR_WALLET, ""},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("fundrawtransaction", {raw, Json(c.options)});
        EXPECT_EQ(failure.code, c.code) << c.options << ": " << failure.message;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The empty prefix of the last case matches any message, which leaves that case to
        // its code alone.
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << c.options << ": " << failure.message;
    }
    EXPECT_EQ(Fails("fundrawtransaction", {"zz"}).message, "TX decode failed");
    // The same undecodable text now comes with a bad option, and the option's code is the one that
    // answers: the options are parsed before the hex is decoded.
    EXPECT_EQ(Fails("fundrawtransaction", {"zz", Json(R"({"conf_target": 0})")}).code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Fails("fundrawtransaction", {"zz"}).code, RPC_ERR_DESERIALIZATION);
    EXPECT_EQ(Fails("fundrawtransaction", {RawWithOutputs(0)}).message, "TX must have at least one output");
    EXPECT_EQ(Fails("fundrawtransaction", {raw, Json("{}"), UniValue()}).code, RPC_ERR_TYPE);
    EXPECT_EQ(Fails("fundrawtransaction", {5}).code, RPC_ERR_TYPE);
}

TEST_F(FundTest, FundsWithChangeWhereAskedAndLocksTheInputs)
{
    FundWallet(1);
    const std::string raw = RawWithOutputs(1);
    // With no inputs, the hex has an input count of 0 followed by an output count of 1, the same
    // two bytes that mark a witness transaction. The third argument, false, says that it isn't
    // one.
    const UniValue reply =
        Call("fundrawtransaction", {raw, Json(R"({"changePosition": 1, "lockUnspents": true})"), false});
    // Change at index 1 leaves the payment at index 0, which the checks on the outputs below rely
    // on.
    EXPECT_EQ(reply["changepos"].get_int(), 1);
    EXPECT_GT(reply["fee"].get_real(), 0.0);
    CMutableTransaction funded;
    // This and the size checks are ASSERTs because the lines after them index into vout and vin,
    // which would be out of range after a failed decoding.
    ASSERT_TRUE(DecodeTransactionHex(funded, reply["hex"].get_str(), true, true));
    ASSERT_EQ(funded.vout.size(), 2u);
    EXPECT_EQ(funded.vout[0].scriptPubKey, Elsewhere());
    EXPECT_EQ(funded.vout[0].nValue, COIN_UNIT);
    ASSERT_EQ(funded.vin.size(), 1u);
    EXPECT_TRUE(funded.vin[0].scriptSig.empty()); // not signed
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_TRUE(m_wallet->IsOutpointLocked(funded.vin[0].prevout.hash, funded.vin[0].prevout.n));
}

TEST_F(FundTest, AChangeKeyTheFileCannotLetOutOfThePoolFundsNothing)
{
    // A funded transaction paying change to a key the file still lists in
    // the pool would see that key handed out again after a restart.
    FundWallet(1);
    // The pool is filled while the file still takes writes. The refusal then meets the removal of
    // the change key from the pool, not the making of a new key.
    ASSERT_TRUE(m_wallet->TopUpKeyPool(0));
    m_wallet->pwalletdbFile->RefuseWrites();
    const RpcFailure f = Fails("fundrawtransaction", {RawWithOutputs(1)});
    // Funding reports the unwritable file as a wallet error, while the commands in the full disk
    // test below answer the same text with RPC_ERR_MISC.
    EXPECT_EQ(f.code, RPC_ERR_WALLET);
    EXPECT_EQ(f.message, "The wallet file " + m_wallet->pwalletdbFile->FileName() +
                             " could not be written: the disk may be full or not writable");
}

TEST_F(FundTest, ABooleanSetsOnlyWatchOnly)
{
    // The parser takes the command's whole parameter list, so the boolean sits where the options
    // object would be. The hex before it isn't a full transaction, which doesn't matter as only
    // the options are parsed here.
    const FundRawOptions options = ParseFundRawOptions(Json(R"(["00", true])"));
    EXPECT_TRUE(options.coinControl.allowWatchOnly);
    EXPECT_EQ(options.changePosition, -1);
    EXPECT_FALSE(options.lockUnspents);
    EXPECT_FALSE(options.coinControl.overrideFeeRate);
}

class MaintenanceTest : public rpcwallet_test::RpcWalletTest
{
};

TEST_F(MaintenanceTest, RescanRanges)
{
    // The blocks give the chain the heights that the ranges below name. The tip is then read from
    // the chain, so the expected texts don't depend on where the fixture started.
    MineTo(CScript() << OP_1, 5);
    const int tip = Tip()->nHeight;
    EXPECT_EQ(Call("rescanblockchain", {}).write(), "{\"start_height\":0,\"stop_height\":" + std::to_string(tip) + "}");
    // Equal start and stop heights are a valid range of one block.
    EXPECT_EQ(Call("rescanblockchain", {3, 3}).write(), "{\"start_height\":3,\"stop_height\":3}");
    EXPECT_EQ(Call("rescanblockchain", {2}).write(), "{\"start_height\":2,\"stop_height\":" + std::to_string(tip) + "}");
    EXPECT_EQ(Fails("rescanblockchain", {tip + 1}).message, "Invalid start_height");
    EXPECT_EQ(Fails("rescanblockchain", {-1}).message, "Invalid start_height");
    EXPECT_EQ(Fails("rescanblockchain", {0, tip + 1}).message, "Invalid stop_height");
    // Both heights exist in the chain, so only their order can be at fault.
    const RpcFailure lower = Fails("rescanblockchain", {3, 2});
    EXPECT_EQ(lower.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(lower.message, "stop_height must be greater then start_height");
    EXPECT_EQ(Fails("rescanblockchain", {"1"}).code, RPC_ERR_MISC);
}

TEST_F(MaintenanceTest, ASecondRescanIsRefusedAndAnAbortEndsTheFirst)
{
    MineTo(CScript() << OP_1, 5);
    // Declared outside the handler so that the nested call's result is still there to check once
    // the outer rescan has returned.
    RpcFailure second;
    // The progress signal runs on the scanning thread once the scan has
    // begun: a second call there finds the reservation taken, and the
    // abort request (what abortrescan sets) stops the scan before a block.
    boost::signals2::scoped_connection connection = m_wallet->ShowProgress.connect([&](const std::string&, int percent) {
        // Only the report of 0 percent, at the start of the scan, makes the nested call; later
        // progress is ignored.
        if (percent != 0) return;
        second = Fails("rescanblockchain", {});
        m_wallet->fRescanAbortRequested = true;
    });
    const RpcFailure first = Fails("rescanblockchain", {});
    EXPECT_EQ(second.code, RPC_ERR_WALLET);
    EXPECT_EQ(second.message, "Wallet is currently rescanning. Abort existing rescan or wait.");
    EXPECT_EQ(first.code, RPC_ERR_MISC);
    EXPECT_EQ(first.message, "Rescan aborted.");
    // The handler has to go before the next rescan, or it would request an abort again at 0
    // percent and that rescan would fail too.
    connection.disconnect();
    // The reservation went with the failed call.
    EXPECT_FALSE(m_wallet->fRescanInProgress);
    // The handler left the abort flag set and the test doesn't clear it, so this success also
    // shows that an old request doesn't stop a new rescan.
    EXPECT_EQ(Call("rescanblockchain", {0, 0}).write(), "{\"start_height\":0,\"stop_height\":0}");
}

TEST_F(MaintenanceTest, BackupsIntoADirectoryAndNeverOntoTheWalletFile)
{
    yelt_test::TempDir target;
    EXPECT_TRUE(Call("backupwallet", {target.path().string()}).isNull());
    const std::string copy = (target.path() / "wallet.dat").string();
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    // The mask keeps the permission bits alone. The copy holds the wallet's keys, so it must be
    // readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 0);
    // Over an existing file.
    EXPECT_TRUE(Call("backupwallet", {copy}).isNull());

    const std::string self = (m_walletDir.path() / "wallet.dat").string();
    const std::string itself = "Error: Wallet backup failed! The destination " + self + " is the wallet file itself.";
    const RpcFailure onto = Fails("backupwallet", {self});
    EXPECT_EQ(onto.code, RPC_ERR_WALLET);
    EXPECT_EQ(onto.message, itself);
    // A second name of the wallet file is the wallet file too.
    const std::string link = (m_walletDir.path() / "second-name.dat").string();
    // The link has another path but leads to the same file, so comparing path texts would not be
    // enough to catch it.
    ASSERT_TRUE(compat::AddFileName(self, link));
    EXPECT_EQ(Fails("backupwallet", {link}).message,
              "Error: Wallet backup failed! The destination " + link + " is the wallet file itself.");
    // Given the wallet's own directory, the command adds the file name first. The destination it
    // names is therefore the full path, and the message equals the one for the file itself.
    EXPECT_EQ(Fails("backupwallet", {m_walletDir.path().string()}).message, itself);
}

TEST_F(MaintenanceTest, ABackupOntoSomethingButARegularFileSaysWhatItIs)
{
    yelt_test::TempDir target;
    const std::string pipe = (target.path() / "pipe").string();
    // Opening a pipe for writing blocks until something reads from it, so the command has to look
    // at the file type before it opens the destination, or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const RpcFailure refused = Fails("backupwallet", {pipe});
    EXPECT_EQ(refused.code, RPC_ERR_WALLET);
    EXPECT_EQ(refused.message,
              "Error: Wallet backup failed! The destination " + pipe + " is a named pipe, not a regular file.");
    struct stat info {};
    // lstat doesn't follow links, so this looks at the name itself and shows that the refused
    // backup left the pipe in place.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A directory where none can be written: the system's reason.
    const std::string missing = (target.path() / "no" / "b.dat").string();
    EXPECT_EQ(Fails("backupwallet", {missing}).message,
              "Error: Wallet backup failed! Copying to " + missing + " failed: No such file or directory.");
}

TEST_F(MaintenanceTest, KeyPoolRefill)
{
    // One argument too many makes the command answer with its help text, where the default size
    // can be read.
    const RpcFailure help = Fails("keypoolrefill", {1, 2});
    EXPECT_NE(help.message.find("default=1000)"), std::string::npos) << help.message;
    const RpcFailure negative = Fails("keypoolrefill", {-1});
    EXPECT_EQ(negative.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(negative.message, "Invalid parameter, expected valid size.");
    EXPECT_TRUE(Call("keypoolrefill", {8}).isNull());
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // The size counts for each pool, not for both together: a refill to 8 leaves 8 receiving and 8
    // change keys, 16 in all.
    EXPECT_EQ(m_wallet->setExternalKeyPool.size(), 8u);
    EXPECT_EQ(m_wallet->setInternalKeyPool.size(), 8u);
}

TEST_F(MaintenanceTest, ARefillCutShortByTheShutdownFailsAndKeepsItsKeys)
{
    // One batch of the receiving pool is made before the request is seen.
    // Both pools then hold more than the size together, which must not
    // pass for a finished refill.
    RequestShutdown();
    const RpcFailure cut = Fails("keypoolrefill", {800});
    // Cleared straight after the call and before the checks, so that the request can't cut short
    // anything that runs later in the process.
    TEST_ClearShutdownRequest();
    EXPECT_EQ(cut.code, RPC_ERR_WALLET);
    EXPECT_EQ(cut.message, "Error: the keypool refill was interrupted because the node is shutting down; the keys "
                           "made before were kept");
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const size_t external = m_wallet->setExternalKeyPool.size();
    const size_t internal = m_wallet->setInternalKeyPool.size();
    EXPECT_GT(external, 5u);
    EXPECT_LT(external, 800u);
    // With 795 receiving and 5 change keys, for example, the sum reaches 800 although neither pool
    // does. A refill that judged itself by the sum would report success here.
    EXPECT_GE(external + internal, 800u);
    // What was made is in the file.
    CWalletDB db(*m_wallet->pwalletdbFile, "r");
    CKeyPoolEntry entry;
    // The last element has the highest index of the receiving pool, so the lookup is made for the
    // newest of its keys.
    EXPECT_TRUE(db.FetchPool(*m_wallet->setExternalKeyPool.rbegin(), entry));
}

TEST_F(MaintenanceTest, AFullDiskAnswersThatTheWalletFileCouldNotBeWritten)
{
    // The send needs a coin to spend, or it would fail for lack of funds before it reserved a
    // change key.
    FundWallet(1);
    // A key taken leaves the pool one short, so the next call makes a key.
    const std::string payee = Call("getnewaddress", {}).get_str();
    const std::string full =
        "The wallet file " + m_wallet->pwalletdbFile->FileName() + " could not be written: the disk may be full or not "
        "writable";
    struct Case {
        const char* method;
        std::vector<UniValue> params;
        // Writes the disk still takes.
        int64_t writesLeft;
    };
    // Each call first makes the receiving key that the pool lacks (the send
    // as it reserves its change key).
    const Case cases[] = {
        {"sendtoaddress", {payee, 1}, 0},
        {"getnewaddress", {}, 0},
        {"getnewaddress", {}, 1},
        {"keypoolrefill", {50}, 0},
        {"keypoolrefill", {50}, 4},
    };
    // The cases share one wallet and build on each other: a call that fails leaves the pool short,
    // so the next one has to write again. With some writes allowed, the failure comes partway
    // through the work and must give the same answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " after " + std::to_string(c.writesLeft) + " writes");
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(c.writesLeft);
        const RpcFailure f = Fails(c.method, c.params);
        // A limit of -1 lifts the failure again, before the checks, so that each case starts with
        // a file that takes writes.
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_EQ(f.code, RPC_ERR_MISC);
        EXPECT_EQ(f.message, full);
    }
}

TEST_F(MaintenanceTest, AbandonOnlyWhatIsNeitherMinedNorPooled)
{
    const RpcFailure unknown = Fails("abandontransaction", {uint256S("01").HexText()});
    EXPECT_EQ(unknown.code, RPC_ERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(unknown.message, "Invalid or non-wallet transaction id");
    FundWallet(1);
    std::vector<COutput> coins;
    m_wallet->CollectAvailableCoins(coins);
    ASSERT_FALSE(coins.empty());
    // The coin comes from a mined block, so its transaction is known to the wallet but can't be
    // given up. The code is the same as for the unknown id above, and only the message tells the
    // two apart.
    const RpcFailure mined = Fails("abandontransaction", {coins[0].walletTx->GetHash().HexText()});
    EXPECT_EQ(mined.code, RPC_ERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(mined.message, "Transaction not eligible for abandonment");
}

TEST_F(MaintenanceTest, ResendNeedsPeersAndBroadcasting)
{
    EXPECT_EQ(Call("resendwallettransactions", {}).write(), "[]");
    // Broadcasting stays off until after the call without peers below. Both conditions then fail
    // at once, and the answer shows which is checked first.
    m_wallet->fBroadcastEnabled = false;
    const RpcFailure off = Fails("resendwallettransactions", {});
    EXPECT_EQ(off.code, RPC_ERR_WALLET);
    EXPECT_EQ(off.message, "Error: Wallet transaction broadcasting is disabled with -walletbroadcast");
    // Without peers the answer comes first.
    std::unique_ptr<CConnman> connman = std::move(g_connman);
    const RpcFailure failure = Fails("resendwallettransactions", {});
    // The connection manager goes back into the global before the checks, since the fixture and
    // later tests use the same one.
    g_connman = std::move(connman);
    m_wallet->fBroadcastEnabled = true;
    EXPECT_EQ(failure.code, RPC_ERR_P2P_DISABLED);
    EXPECT_EQ(failure.message, "Error: Peer-to-peer functionality missing or disabled");
}

TEST_F(MaintenanceTest, GenerateMinesToTheWallet)
{
    // Zero blocks is a valid request and gives an empty list, not an error.
    EXPECT_EQ(Call("generate", {0}).write(), "[]");
    const int before = Tip()->nHeight;
    const UniValue mined = Call("generate", {2});
    // The wallet learns of new blocks through notices, so they have to be worked off before its
    // transactions are counted.
    Sync();
    ASSERT_EQ(mined.size(), 2u);
    EXPECT_EQ(Tip()->nHeight, before + 2);
    // The hashes come in the order of mining, so the last of the two is the new tip.
    EXPECT_EQ(mined[1].get_str(), Tip()->GetBlockHash().HexText());
    // The coinbases pay the wallet.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // One coinbase for each of the two blocks. The exact count also relies on the fixture's wallet
    // starting with no transactions.
    EXPECT_EQ(m_wallet->mapWallet.size(), 2u);
}

} // namespace
