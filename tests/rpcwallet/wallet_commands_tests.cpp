// The frame of the wallet commands: which wallet a request addresses, the
// availability and unlock guards, the account and address helpers, and
// what the two command tables register with and without "-disablewallet".
#include <rpcwallet/rpcyelt.h>
#include <rpcwallet/wallet_commands.h>

#include <rpc/protocol.h>
#include <rpc/register.h>
#include <rpc/server.h>
#include <rpcnode/request_wallet.h>
#include <script/key.h>
#include <util/strencodings.h>
#include <wallet/accounts.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_test_util.h"
#include "wallet/wallet_test_util.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::RpcFailure;

class WalletFrameTest : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        g_loadedWallets.clear();
    }
    void TearDown() override
    {
        g_loadedWallets.clear();
        m_wallets.clear();
        TEST_SetCalibrationClock(nullptr);
        WalletDirTest::TearDown();
    }

    CWallet* Load(const std::string& fileName)
    {
        auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, fileName);
        {
            CWalletDB create(*file, "cr+");
        }
        m_wallets.push_back(std::make_unique<CWallet>(std::move(file)));
        g_loadedWallets.push_back(m_wallets.back().get());
        return m_wallets.back().get();
    }

    static JSONRPCRequest Request(const std::string& uri, bool help = false)
    {
        JSONRPCRequest request;
        request.uri = uri;
        request.helpRequested = help;
        request.params = UniValue(UniValue::VARR);
        return request;
    }

    std::vector<std::unique_ptr<CWallet>> m_wallets;
};

TEST_F(WalletFrameTest, TheRequestsPathPicksTheWallet)
{
    CWallet* a = Load("a.dat");
    CWallet* bc = Load("b c");
    struct Case {
        const char* uri;
        bool help;
        CWallet* wallet; // null: no wallet picked
        int error;       // 0: no error from the selection
    };
    const Case cases[] = {
        {"/", false, nullptr, 0},
        {"/json_rpc", false, nullptr, 0},
        {"/", true, a, 0},                          // help takes the first loaded wallet
        {"/wallet/a.dat", false, a, 0},
        {"/wallet/b%20c", false, bc, 0},            // percent escapes are decoded
        {"/wallet/b+c", false, nullptr, -18},       // a plus sign stays a plus sign
        {"/wallet/a%2edat", false, a, 0},
        {"/wallet/a.dat%00ignored", false, a, 0},   // the name ends at a decoded NUL
        {"/wallet/A.DAT", false, nullptr, -18},     // names compare as exact bytes
        {"/wallet/", false, nullptr, -18},
        {"/wallet/nope", true, nullptr, -18},
        {"/wallet", false, nullptr, 0},             // shorter than the prefix: not a wallet path
        {"/wallets/a.dat", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const JSONRPCRequest request = Request(c.uri, c.help);
        if (c.error != 0) {
            const RpcFailure failure = ErrorOf([&] { GetWalletForRequest(request); });
            EXPECT_EQ(failure.code, c.error);
            EXPECT_EQ(failure.message, "Requested wallet does not exist or is not loaded");
            continue;
        }
        EXPECT_EQ(GetWalletForRequest(request), c.wallet);
    }
}

TEST_F(WalletFrameTest, OneLoadedWalletStillNeedsItsRightName)
{
    CWallet* only = Load("wallet.dat");
    EXPECT_EQ(GetWalletForRequest(Request("/")), only);
    EXPECT_EQ(GetWalletForRequest(Request("/json_rpc")), only);
    EXPECT_EQ(ErrorOf([&] { GetWalletForRequest(Request("/wallet/other.dat")); }).code, RPC_ERR_WALLET_NOT_FOUND);
    // A wallet without a database file answers to "dummy".
    CWallet dummy;
    EXPECT_EQ(WalletName(dummy), "dummy");
    EXPECT_EQ(WalletName(*only), "wallet.dat");
}

TEST_F(WalletFrameTest, AvailabilityDependsOnWhatIsLoaded)
{
    // Nothing loaded: -32601 without help, a null answer with it.
    RpcFailure none = ErrorOf([] { (void)CheckWalletAvailable(nullptr, false); });
    EXPECT_EQ(none.code, RPC_ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(none.message, "Method not found (wallet method is disabled because no wallet is loaded)");
    EXPECT_FALSE(CheckWalletAvailable(nullptr, true));

    CWallet* a = Load("a.dat");
    Load("b.dat");
    RpcFailure unnamed = ErrorOf([] { (void)CheckWalletAvailable(nullptr, false); });
    EXPECT_EQ(unnamed.code, RPC_ERR_WALLET_NOT_SPECIFIED);
    EXPECT_EQ(unnamed.message,
              "Wallet file not specified (must request wallet RPC through /wallet/<filename> uri-path).");
    EXPECT_TRUE(CheckWalletAvailable(a, false));
    EXPECT_TRUE(CheckWalletAvailable(a, true));
}

TEST_F(WalletFrameTest, NodeCommandsSeeTheSameWallet)
{
    InstallRequestWallet();
    Load("a.dat");
    Load("b c");
    EXPECT_EQ(PickRequestWallet(Request("/")), nullptr);
    EXPECT_NE(PickRequestWallet(Request("/wallet/b%20c")), nullptr);
    EXPECT_EQ(ErrorOf([&] { PickRequestWallet(Request("/wallet/zz")); }).code, RPC_ERR_WALLET_NOT_FOUND);
    EXPECT_EQ(ErrorOf([] { (void)RequireRequestWallet(nullptr, false); }).code, RPC_ERR_WALLET_NOT_SPECIFIED);
    g_requestWalletHooks = RequestWalletHooks();
}

TEST_F(WalletFrameTest, LockedWalletsAreRefusedAndHelpSaysSo)
{
    TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
    SetArgs({"-keypool=2"});
    CWallet* w = Load("wallet.dat");
    {
        std::lock_guard<WalletStateMutex> lock(w->cs_walletState);
        w->nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        ASSERT_TRUE(w->RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false));
        ASSERT_TRUE(w->InstallHDMasterKey(w->GenerateNewHDMasterKey()));
    }
    EXPECT_EQ(PassphraseHelpSuffix(nullptr), "");
    EXPECT_EQ(PassphraseHelpSuffix(w), "");
    RequireUnlockedWallet(*w); // plain wallets are never locked

    ASSERT_TRUE(w->EncryptWithPassphrase(SecurePassphrase("pass")));
    EXPECT_EQ(PassphraseHelpSuffix(w), "\nRequires wallet passphrase to be set with walletpassphrase call.");
    const RpcFailure locked = ErrorOf([&] { RequireUnlockedWallet(*w); });
    EXPECT_EQ(locked.code, RPC_ERR_UNLOCK_NEEDED);
    EXPECT_EQ(locked.message, "Error: Please enter the wallet passphrase with walletpassphrase first.");

    ASSERT_TRUE(w->UnlockWithPassphrase(SecurePassphrase("pass")));
    RequireUnlockedWallet(*w);
    // Unlocked, the help still names the passphrase: it depends on encryption alone.
    EXPECT_EQ(PassphraseHelpSuffix(w), "\nRequires wallet passphrase to be set with walletpassphrase call.");
}

TEST(WalletFrameHelpers, AccountNames)
{
    EXPECT_EQ(ParseAccountName(UniValue("")), "");
    EXPECT_EQ(ParseAccountName(UniValue("savings")), "savings");
    EXPECT_EQ(ParseAccountName(UniValue("**")), "**");
    const RpcFailure star = ErrorOf([] { ParseAccountName(UniValue("*")); });
    EXPECT_EQ(star.code, RPC_ERR_INVALID_ACCOUNT_NAME);
    EXPECT_EQ(star.message, "Invalid account name");
    // A non-string is the JSON reader's plain error.
    const RpcFailure number = ErrorOf([] { ParseAccountName(UniValue(5)); });
    EXPECT_EQ(number.code, 0);
    EXPECT_EQ(number.message, "JSON value is not a string as expected");
}

TEST(WalletFrameHelpers, AddressOnlyForAValidDestination)
{
    CKey key;
    key.GenerateRandom(true);
    const CTxDestination dest = key.DerivePubKey().GetKeyId();
    UniValue entry(UniValue::VOBJ);
    PushAddressIfValid(entry, CNoDestination());
    EXPECT_EQ(entry.size(), 0u);
    PushAddressIfValid(entry, dest);
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry["address"].get_str(), FormatAddress(dest));
}

TEST(WalletFrameHelpers, AccountEntriesByFilter)
{
    CAccountEntry a;
    a.strAccountName = "a";
    a.nAmountDelta = -150000000;
    a.nEntryTime = 1500000000;
    a.strCounterAccount = "b";
    a.strEntryComment = "rent";
    CAccountEntry b = a;
    b.strAccountName = "b";
    b.nAmountDelta = 150000000;
    b.strCounterAccount = "a";

    UniValue all(UniValue::VARR);
    for (const CAccountEntry* e : {&a, &b}) AccountEntryToJson(*e, "*", all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].write(), "{\"account\":\"a\",\"category\":\"move\",\"time\":1500000000,\"amount\":-1.50000000,"
                              "\"otheraccount\":\"b\",\"comment\":\"rent\"}");
    UniValue onlyB(UniValue::VARR);
    for (const CAccountEntry* e : {&a, &b}) AccountEntryToJson(*e, "b", onlyB);
    ASSERT_EQ(onlyB.size(), 1u);
    EXPECT_EQ(onlyB[0]["amount"].write(), "1.50000000");
    UniValue none(UniValue::VARR);
    AccountEntryToJson(a, "", none); // the default account is a name like any other
    EXPECT_EQ(none.size(), 0u);
}

class WalletTablesTest : public WalletFrameTest
{
protected:
    std::set<std::string> Registered(const std::vector<std::string>& options)
    {
        SetArgs(options);
        CRPCCommandTable table;
        const std::vector<std::string> before = table.ListCommandNames();
        RegisterWalletRpcTables(table);
        std::set<std::string> added;
        for (const std::string& name : table.ListCommandNames()) {
            if (std::find(before.begin(), before.end(), name) == before.end()) added.insert(name);
        }
        m_table = std::move(table);
        return added;
    }
    CRPCCommandTable m_table;
};

TEST_F(WalletTablesTest, DisablewalletRegistersNoWalletName)
{
    EXPECT_TRUE(Registered({"-disablewallet"}).empty());
    EXPECT_TRUE(Registered({"-disablewallet=1"}).empty());
    // The list is both whole tables: 54 wallet and 16 key-value wallet commands.
    ASSERT_EQ(WALLET_RPC_COMMAND_COUNT, 70u);
    for (size_t i = 0; i < WALLET_RPC_COMMAND_COUNT; ++i) {
        EXPECT_EQ(m_table.Find(WALLET_RPC_COMMAND_NAMES[i]), nullptr) << WALLET_RPC_COMMAND_NAMES[i];
    }
}

TEST_F(WalletTablesTest, RegisteredNamesAreWalletNames)
{
    const std::set<std::string> added = Registered({"-disablewallet=0"});
    ASSERT_FALSE(added.empty());
    const std::set<std::string> walletNames(WALLET_RPC_COMMAND_NAMES, WALLET_RPC_COMMAND_NAMES + WALLET_RPC_COMMAND_COUNT);
    for (const std::string& name : added) {
        EXPECT_EQ(walletNames.count(name), 1u) << name << " is no wallet command name";
        EXPECT_TRUE(IsNeverPublicRPCMethod(name)) << name;
    }
    for (const char* name : rpcwallet_test::BUILT_COMMANDS) EXPECT_EQ(added.count(name), 1u) << name;
    EXPECT_EQ(added.size(), std::size(rpcwallet_test::BUILT_COMMANDS));
    // The unregistered actors are no methods.
    for (const char* name : {"yelt_delete", "ovc_list_all", "ovr_list_all", "yelt_group_join", "yelt_group_leave"}) {
        EXPECT_EQ(m_table.Find(name), nullptr) << name;
    }
}

TEST_F(WalletTablesTest, WithoutAWalletEveryWalletCommandIsMissing)
{
    Registered({});
    for (const char* name : rpcwallet_test::BUILT_COMMANDS) {
        SCOPED_TRACE(name);
        const CRPCCommand* row = m_table.Find(name);
        ASSERT_NE(row, nullptr);
        JSONRPCRequest request = Request("/");
        // Far more parameters than any command takes: the missing wallet is reported before the count.
        for (int i = 0; i < 20; ++i) request.params.push_back(UniValue(i));
        const RpcFailure failure = ErrorOf([&] { row->actor(request); });
        if (std::string(name) == "yelt_pending" || std::string(name) == "listwallets") {
            // It reads the pool only (or visits every wallet), so its own usage text answers.
            EXPECT_EQ(failure.code, 0);
            continue;
        }
        EXPECT_EQ(failure.code, RPC_ERR_METHOD_NOT_FOUND);
        // A help request answers null, so the listing shows no wallet command.
        request.helpRequested = true;
        EXPECT_TRUE(row->actor(request).isNull());
        EXPECT_EQ(m_table.BuildHelp(name, Request("/")), std::string("help: unknown command: ") + name);
        for (const std::string& line : rpcwallet_test::Lines(m_table.BuildHelp("", Request("/")))) {
            EXPECT_NE(line.substr(0, line.find(' ')), name);
        }
    }
}

// A line of a help text that opens a section: unindented, capitalised and
// ending in a colon ("Arguments:", "Result:", "Result (for verbose):",
// "Examples:"); captions inside a section carry no colon.
bool IsHelpHeading(const std::string& line)
{
    return !line.empty() && line[0] >= 'A' && line[0] <= 'Z' && line.back() == ':' &&
           line.find(": ") == std::string::npos && line.find('"') == std::string::npos;
}

TEST_F(WalletTablesTest, EveryHelpTextOpensEachSectionOnce)
{
    const std::set<std::string> added = Registered({});
    ASSERT_FALSE(added.empty());
    Load("wallet.dat");
    for (const std::string& name : added) {
        SCOPED_TRACE(name);
        JSONRPCRequest request = Request("/", true);
        const RpcFailure help = ErrorOf([&] { m_table.Find(name)->actor(request); });
        ASSERT_EQ(help.code, 0) << help.message;
        ASSERT_EQ(help.message.rfind(name, 0), 0u) << help.message;
        std::set<std::string> seen;
        for (const std::string& line : rpcwallet_test::Lines(help.message)) {
            if (!IsHelpHeading(line)) continue;
            EXPECT_TRUE(seen.insert(line).second) << "\"" << line << "\" twice in\n" << help.message;
        }
    }
}

TEST_F(WalletTablesTest, TwoWalletsAndNoNameGiveMinus19)
{
    Registered({});
    Load("a.dat");
    Load("b.dat");
    for (const char* name : rpcwallet_test::BUILT_COMMANDS) {
        if (std::string(name) == "yelt_pending" || std::string(name) == "listwallets") continue;
        SCOPED_TRACE(name);
        JSONRPCRequest request = Request("/");
        EXPECT_EQ(ErrorOf([&] { m_table.Find(name)->actor(request); }).code, RPC_ERR_WALLET_NOT_SPECIFIED);
        request.uri = "/wallet/c.dat";
        EXPECT_EQ(ErrorOf([&] { m_table.Find(name)->actor(request); }).code, RPC_ERR_WALLET_NOT_FOUND);
    }
}

} // namespace
