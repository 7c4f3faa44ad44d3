// The encryption and unlocking commands: the state each needs, the
// passphrase rules (NUL, length, truncation when unlocking), the timeout
// rules and the relock timer, and the relock time getwalletinfo shows.
#include <rpcwallet/encrypt_commands.h>
#include <rpcwallet/wallet_commands.h>

#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/fatal_error.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rpcwallet/wallet_rpc_fixture.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::ManualTimers;
using rpcwallet_test::RpcFailure;

constexpr int64_t NOW = 1600000000;

class EncryptionCommandsTest : public rpcwallet_test::WalletFilesTest
{
protected:
    void SetUp() override
    {
        WalletFilesTest::SetUp();
        SetMockedTime(NOW);
        SetRPCTimerFactory(&m_timers);
        m_wallet = Load("wallet.dat");
    }
    void TearDown() override
    {
        // A failed encryption's shutdown request must not reach the next test's wallet,
        // nor its record a wallet the next test makes where this one lived.
        TEST_ClearShutdownRequest();
        TEST_ForgetFailedEncryptions();
        ClearRPCTimerFactory(&m_timers);
        SetMockedTime(0);
        WalletFilesTest::TearDown();
    }

    /** Encrypted through the wallet core, so the commands start from a locked wallet. */
    void Encrypt(const std::string& passphrase)
    {
        ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase(passphrase.c_str(), passphrase.size())));
        ASSERT_TRUE(m_wallet->IsKeyStoreLocked());
    }

    RpcFailure Fail(const std::string& method, const std::string& params) { return m_commands.Fail(method, params); }
    UniValue Call(const std::string& method, const std::string& params) { return m_commands.Call(method, params); }

    int64_t UnlockedUntilShown() { return Call("getwalletinfo", "[]")["unlocked_until"].get_int64(); }

    ManualTimers m_timers;
    CWallet* m_wallet = nullptr;
};

TEST_F(EncryptionCommandsTest, EachCommandNeedsItsEncryptionState)
{
    struct Case {
        const char* method;
        const char* params;
    };
    const Case plainOnly[] = {
        {"walletpassphrase", "[\"x\", 10]"},
        {"walletpassphrasechange", "[\"x\", \"y\"]"},
        {"walletlock", "[]"},
    };
    for (const Case& c : plainOnly) {
        const RpcFailure f = Fail(c.method, c.params);
        EXPECT_EQ(f.code, RPC_ERR_WRONG_ENCRYPTION_STATE) << c.method;
        EXPECT_EQ(f.message, std::string("Error: running with an unencrypted wallet, but ") + c.method + " was called.");
    }
    // The state is tested before the arguments are read.
    EXPECT_EQ(Fail("walletpassphrase", "[5, \"x\"]").code, RPC_ERR_WRONG_ENCRYPTION_STATE);
    EXPECT_TRUE(m_timers.live.empty());

    Encrypt("first");
    const RpcFailure again = Fail("encryptwallet", "[\"second\"]");
    EXPECT_EQ(again.code, RPC_ERR_WRONG_ENCRYPTION_STATE);
    EXPECT_EQ(again.message, "Error: running with an encrypted wallet, but encryptwallet was called.");
}

TEST_F(EncryptionCommandsTest, EncryptwalletEncryptsLocksAndStopsTheNode)
{
    TEST_ClearShutdownRequest();
    const RpcFailure empty = Fail("encryptwallet", "[\"\"]");
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.message, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    // A NUL would cut the passphrase short without the user knowing.
    const RpcFailure nul = m_commands.Fail("encryptwallet", "[\"pass\\u0000word\"]");
    EXPECT_EQ(nul.code, RPC_ERR_INVALID_PARAMETER);
    const RpcFailure leadingNul = m_commands.Fail("encryptwallet", "[\"\\u0000\"]");
    EXPECT_EQ(leadingNul.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Fail("encryptwallet", "[7]").message, "JSON value is not a string as expected");
    EXPECT_FALSE(m_wallet->IsEncrypted());
    EXPECT_FALSE(IsShutdownRequested());

    const UniValue reply = Call("encryptwallet", "[\"pass word\"]");
    EXPECT_EQ(reply.get_str(),
              "wallet encrypted; Yeltcoin server stopping, restart to run with encrypted wallet. The keypool has been "
              "flushed and a new HD seed was generated (if you are using HD). You need to make a new backup.");
    EXPECT_TRUE(m_wallet->IsEncrypted());
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_FALSE(m_wallet->UnlockWithPassphrase(SecurePassphrase("pass")));
    EXPECT_TRUE(m_wallet->UnlockWithPassphrase(SecurePassphrase("pass word")));
}

// A full disk from the commit on: the keys are encrypted, the new seed and pool are not made.
void FailWritesAfterTheCommit(CWallet& wallet, EncryptionStep step)
{
    if (step == EncryptionStep::COMMITTED) wallet.pwalletdbFile->TEST_FailWritesAfter(0);
}

TEST_F(EncryptionCommandsTest, AnEncryptionWhoseNewKeysCannotBeMadeAnswersThatTheWalletIsEncrypted)
{
    // As the node does: a fatal error asks for the shutdown and shows its message.
    SetShutdownRequestHook(&RequestShutdown);
    std::vector<std::string> shown;
    boost::signals2::scoped_connection box = g_uiSignals.MessageBox.connect(
        [&shown](const std::string& message, const std::string&, uint32_t) {
            shown.push_back(message);
            return false;
        });
    TEST_SetEncryptionStepHook(FailWritesAfterTheCommit);
    const RpcFailure f = Fail("encryptwallet", "[\"pass word\"]");
    TEST_SetEncryptionStepHook(nullptr);
    SetShutdownRequestHook(nullptr);
    m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);

    EXPECT_EQ(f.code, RPC_ERR_ENCRYPTION_FAILED);
    EXPECT_EQ(f.message, "Error: The wallet was encrypted with the new passphrase, but its new keys could not be "
                         "made (The wallet file " + m_wallet->pwalletdbFile->FileName() + " could not be written: the "
                         "disk may be full or not writable). Yeltcoin server stopping; restart it and unlock the "
                         "wallet with the new passphrase.");
    // What the answer says: encrypted under that passphrase, and the node stops.
    EXPECT_TRUE(m_wallet->IsEncrypted());
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_EQ(shown, std::vector<std::string>{"Error: The wallet was encrypted with the new passphrase, but its new "
                                              "keys could not be made. The program shuts down now; restart it and "
                                              "unlock the wallet with the new passphrase."});
    EXPECT_FALSE(m_wallet->UnlockWithPassphrase(SecurePassphrase("pass")));
    EXPECT_TRUE(m_wallet->UnlockWithPassphrase(SecurePassphrase("pass word")));
}

TEST_F(EncryptionCommandsTest, AfterAFailedEncryptionEveryCallAnswersWhyUntilTheNodeStops)
{
    struct Case {
        const char* name;
        void (*hook)(CWallet&, EncryptionStep);
        const char* failure; // encryptwallet's own answer, after its opening "Error: "
        const char* reason;  // every later call's
    };
    const Case cases[] = {
        {"before the commit", nullptr, "Failed to encrypt the wallet.",
         "Error: The wallet encryption failed and the node is stopping; the wallet file keeps its unencrypted keys. "
         "Restart the node to use the wallet."},
        {"after the commit", FailWritesAfterTheCommit, "The wallet was encrypted with the new passphrase",
         "Error: The wallet was encrypted, but its new keys could not be made, and the node is stopping. Restart it "
         "and unlock the wallet with the new passphrase."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_ClearShutdownRequest();
        CWallet* const wallet = Load(std::string("failed-") + (c.hook ? "late" : "early") + ".dat");
        const std::string use = std::string("/wallet/") + WalletName(*wallet);
        SetShutdownRequestHook(&RequestShutdown);
        if (c.hook == nullptr) {
            wallet->pwalletdbFile->TEST_FailWritesAfter(0);
        } else {
            TEST_SetEncryptionStepHook(c.hook);
        }
        const RpcFailure f = m_commands.Fail("encryptwallet", "[\"pass word\"]", use);
        TEST_SetEncryptionStepHook(nullptr);
        SetShutdownRequestHook(nullptr);
        wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_EQ(f.code, RPC_ERR_ENCRYPTION_FAILED);
        EXPECT_EQ(f.message.find(std::string("Error: ") + c.failure), 0u) << f.message;
        ASSERT_TRUE(IsShutdownRequested());

        // Neither a key-pool text nor a passphrase request: the reason.
        const std::pair<const char*, const char*> calls[] = {
            {"getnewaddress", "[]"},
            {"getrawchangeaddress", "[]"},
            {"sendtoaddress", "[\"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn\", 1]"},
            {"signmessage", "[\"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn\", \"m\"]"},
            {"walletpassphrase", "[\"pass word\", 60]"},
            {"encryptwallet", "[\"again\"]"},
            {"keypoolrefill", "[]"},
        };
        for (const auto& call : calls) {
            SCOPED_TRACE(call.first);
            const RpcFailure later = m_commands.Fail(call.first, call.second, use);
            EXPECT_EQ(later.code, RPC_ERR_ENCRYPTION_FAILED);
            EXPECT_EQ(later.message, c.reason);
        }
        // The other wallet is not concerned.
        EXPECT_TRUE(m_commands.Call("getnewaddress", "[]", "/wallet/wallet.dat").isStr());
    }
}

TEST_F(EncryptionCommandsTest, TimeoutsSetTheRelockTimeAndTheTimer)
{
    Encrypt("secret");
    struct Case {
        const char* timeout;
        int64_t seconds; // the effective timeout
    };
    const Case cases[] = {
        {"0", 0},
        {"60", 60},
        {"100000000", 100000000},
        {"200000000", 100000000},   // capped
        {"9223372036854775807", 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        EXPECT_TRUE(Call("walletpassphrase", std::string("[\"secret\", ") + c.timeout + "]").isNull());
        // An unlock of no time is over as the call ends; its timer finds the wallet locked.
        const bool open = c.seconds > 0;
        EXPECT_EQ(m_wallet->IsKeyStoreLocked(), !open);
        EXPECT_EQ(m_wallet->nUnlockedUntil, open ? NOW + c.seconds : 0);
        EXPECT_EQ(UnlockedUntilShown(), open ? NOW + c.seconds : 0);
        ASSERT_EQ(m_timers.live.size(), 1u);
        EXPECT_EQ(m_timers.live.begin()->second.millis, c.seconds * 1000);
        m_timers.FireAll();
        EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
        EXPECT_EQ(UnlockedUntilShown(), 0);
    }
}

TEST_F(EncryptionCommandsTest, RefusedUnlocksChangeNothing)
{
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 300]").isNull());
    m_wallet->LockKeyStore();
    m_wallet->nUnlockedUntil = 12345; // a marker the refusals must leave alone
    const auto timersBefore = m_timers.live.size();
    struct Case {
        const char* params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        // A negative timeout is refused even with the right passphrase.
        {"[\"secret\", -1]", RPC_ERR_INVALID_PARAMETER, "Timeout cannot be negative."},
        // ... and before the passphrase is looked at.
        {"[\"\", -1]", RPC_ERR_INVALID_PARAMETER, "Timeout cannot be negative."},
        {"[\"wrong\", 10]", RPC_ERR_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect."},
        {"[\"secre\", 10]", RPC_ERR_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect."},
        {"[\"\", 10]", 0,
         "walletpassphrase <passphrase> <timeout>\nStores the wallet decryption key in memory for <timeout> seconds."},
        {"[\"\\u0000secret\", 10]", 0,
         "walletpassphrase <passphrase> <timeout>\nStores the wallet decryption key in memory for <timeout> seconds."},
        {"[\"secret\", \"10\"]", 0, "JSON value is not an integer as expected"},
        {"[\"secret\", 1.5]", 0, "JSON integer out of range"},
        {"[\"secret\"]", 0, ""}, // the help text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const RpcFailure f = Fail("walletpassphrase", c.params);
        EXPECT_EQ(f.code, c.code);
        if (*c.message != '\0') {
            EXPECT_EQ(f.message, c.message);
        }
        EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(m_wallet->nUnlockedUntil, 12345);
        EXPECT_EQ(m_timers.live.size(), timersBefore);
    }
}

// A wallet whose encrypted keys came without their master key (a damaged
// file, or one an earlier salvage made): no passphrase is right or wrong,
// and every command that unlocks says the master key is missing.
TEST_F(EncryptionCommandsTest, WithoutAMasterKeyNoUnlockBlamesThePassphrase)
{
    Encrypt("secret");
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapMasterKeyRecords.clear();
    }
    ASSERT_GT(m_wallet->CountEncryptedKeys(), 0u);
    const std::string missing = "Error: The wallet's master key is damaged or missing: the wallet file holds " +
                                std::to_string(m_wallet->CountEncryptedKeys()) +
                                " encrypted keys but no master key to decrypt them, so no passphrase can unlock the "
                                "wallet. Restore the wallet file from a backup.";
    const struct {
        const char* method;
        const char* params;
    } cases[] = {
        {"walletpassphrase", "[\"secret\", 60]"},
        {"walletpassphrase", "[\"wrong\", 60]"},
        {"walletpassphrasechange", "[\"secret\", \"other\"]"},
        {"removedamagedkeys", "[\"secret\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + c.params);
        const RpcFailure f = Fail(c.method, c.params);
        EXPECT_EQ(f.code, RPC_ERR_WALLET);
        EXPECT_EQ(f.message, missing);
        EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(UnlockedUntilShown(), 0);
    }
    EXPECT_TRUE(LogHas("UnlockWithPassphrase: the wallet holds " + std::to_string(m_wallet->CountEncryptedKeys()) +
                       " encrypted keys but no master key to decrypt them; no passphrase can unlock it\n"));
}

TEST_F(EncryptionCommandsTest, NoTimerServiceMeansNoUnlock)
{
    Encrypt("secret");
    ClearRPCTimerFactory(&m_timers);
    int statusChanges = 0;
    boost::signals2::scoped_connection watch =
        m_wallet->NotifyCryptoStatusChanged.connect([&](CCryptoKeyStore*) { ++statusChanges; });
    const RpcFailure f = Fail("walletpassphrase", "[\"secret\", 60]");
    EXPECT_EQ(f.code, RPC_ERR_INTERNAL);
    EXPECT_EQ(f.message, "No timer handler registered for RPC");
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
    // Refused before the unlock: the keys were never open, not even for a moment.
    EXPECT_EQ(statusChanges, 0);
}

TEST_F(EncryptionCommandsTest, ATimerThatCannotBeMadeLocksTheWalletAgain)
{
    Encrypt("secret");
    m_timers.failCreate = true;
    const RpcFailure f = Fail("walletpassphrase", "[\"secret\", 60]");
    EXPECT_EQ(f.message, "timer refused");
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
    EXPECT_EQ(UnlockedUntilShown(), 0);
}

// The right passphrase unlocks, with its timer, even when the pool's top-up
// after it fails: the keys already there still sign and dump.
TEST_F(EncryptionCommandsTest, ATopUpThatFailsAfterTheUnlockLeavesTheWalletUnlocked)
{
    struct Case {
        const char* file;
        std::function<void(CWallet&)> breakTopUp;
        const char* reason;
    };
    const Case cases[] = {
        // A full disk.
        {"full.dat", [](CWallet& w) { w.pwalletdbFile->TEST_FailWritesAfter(0); }, "could not be written"},
        // A chain without its seed.
        {"seedless.dat",
         [](CWallet& w) {
             std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
             CKey other;
             other.GenerateRandom(true);
             w.hdChainState.masterKeyId = other.DerivePubKey().GetKeyId();
         },
         "DeriveNewChildKey: Master key not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_wallet = Load(c.file);
        const std::string uri = std::string("/wallet/") + c.file;
        ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("secret")));
        ASSERT_TRUE(m_commands.Call("walletpassphrase", "[\"secret\", 600]", uri).isNull());
        const std::string address = m_commands.Call("getnewaddress", "[\"\", \"legacy\"]", uri).get_str();
        ASSERT_TRUE(m_commands.Call("walletlock", "[]", uri).isNull());
        const std::string dump = "[\"" + address + "\"]";

        // The pool is owed keys it cannot make.
        SetArgs({"-regtest", "-keypool=6"});
        c.breakTopUp(*m_wallet);
        ClearLog();
        EXPECT_TRUE(m_commands.Call("walletpassphrase", "[\"secret\", 60]", uri).isNull());
        EXPECT_TRUE(LogHas("walletpassphrase: the wallet is unlocked, but its key pool could not be topped up: "));
        EXPECT_TRUE(LogHas(c.reason));
        EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(m_wallet->nUnlockedUntil, NOW + 60);
        EXPECT_TRUE(m_commands.Call("dumpprivkey", dump, uri).isStr());
        EXPECT_TRUE(m_commands.Call("signmessage", "[\"" + address + "\", \"m\"]", uri).isStr());
        // Its timer still ends the unlock.
        m_timers.FireAll();
        EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(m_commands.Fail("dumpprivkey", dump, uri).code, RPC_ERR_UNLOCK_NEEDED);
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        SetArgs({"-regtest", "-keypool=3"});
    }
}

TEST_F(EncryptionCommandsTest, ASecondUnlockReplacesTheFirstTimer)
{
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    SetMockedTime(NOW + 10);
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    EXPECT_EQ(m_wallet->nUnlockedUntil, NOW + 10 + 600);
    // The first timer was cancelled: only the later one is left, and it relocks.
    ASSERT_EQ(m_timers.live.size(), 1u);
    EXPECT_EQ(m_timers.live.begin()->second.millis, 600000);
    EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
    m_timers.FireAll();
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
}

TEST_F(EncryptionCommandsTest, WalletlockLocksAtOnceAndTheLaterTimerChangesNothing)
{
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    EXPECT_TRUE(Call("walletlock", "[]").isNull());
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
    ASSERT_EQ(m_timers.live.size(), 1u); // left in place
    m_timers.FireAll();
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
    EXPECT_EQ(Fail("walletlock", "[1]").code, 0); // the help text
}

// The timer's function as the timer service runs it: on a thread of its
// own. Joined at destruction, so declare it before any lock the function
// may wait for, which then goes first.
class ServiceThread
{
public:
    ~ServiceThread()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    /** Runs func; false when it has not returned within 10 s (it waits for something). */
    bool RunsToTheEnd(const std::function<void()>& func)
    {
        if (m_thread.joinable()) m_thread.join();
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        m_thread = std::thread([func, done] {
            func();
            done->set_value();
        });
        return ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

private:
    std::thread m_thread;
};

TEST_F(EncryptionCommandsTest, TheRelockNeverWaitsForTheWalletLock)
{
    // The service's thread serves every RPC connection: a relock that waited
    // there for a wallet call would stall them all.
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    ASSERT_EQ(m_timers.live.size(), 1u);
    const std::function<void()> relock = m_timers.live.begin()->second.func;
    ServiceThread service;
    {
        std::lock_guard<WalletStateMutex> busy(m_wallet->cs_walletState);
        ASSERT_TRUE(service.RunsToTheEnd(relock));
        EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
        // It comes back shortly, under the same name.
        ASSERT_EQ(m_timers.live.size(), 1u);
        EXPECT_EQ(m_timers.live.begin()->second.millis, 250);
    }
    EXPECT_TRUE(service.RunsToTheEnd([this] { m_timers.FireAll(); }));
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
}

TEST_F(EncryptionCommandsTest, OnceTheTimeIsUpEveryWalletCallLocksWhateverTheTimerFound)
{
    // The timer never runs here, as on a service whose every try found the
    // wallet busy: the calls themselves must end the unlock on time.
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    const std::string address = Call("getnewaddress", "[\"\", \"legacy\"]").get_str();
    const std::string dump = "[\"" + address + "\"]";
    ASSERT_TRUE(Call("walletlock", "[]").isNull());
    const auto sleepPast = [](int seconds) { std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 + 100)); };

    // Taken after the time: the call finds the wallet locked.
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 1]").isNull());
    EXPECT_TRUE(Call("dumpprivkey", dump).isStr());
    sleepPast(1);
    EXPECT_EQ(Fail("dumpprivkey", dump).code, RPC_ERR_UNLOCK_NEEDED);
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);

    // Held across the time by a call: locked as the call lets go.
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 1]").isNull());
    {
        WalletCommandLock held(*m_wallet);
        EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
        sleepPast(1);
    }
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);

    // The latest unlock wins: a longer one after a short one stays open past the short one's time.
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 1]").isNull());
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    sleepPast(1);
    EXPECT_TRUE(Call("dumpprivkey", dump).isStr());
    EXPECT_EQ(UnlockedUntilShown(), NOW + 600);

    // walletlock locks at once, and a later unlock of its own starts afresh.
    ASSERT_TRUE(Call("walletlock", "[]").isNull());
    EXPECT_EQ(Fail("dumpprivkey", dump).code, RPC_ERR_UNLOCK_NEEDED);
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    EXPECT_TRUE(Call("dumpprivkey", dump).isStr());
    ASSERT_TRUE(Call("walletlock", "[]").isNull());
}

TEST_F(EncryptionCommandsTest, ARelockRunningAsTheServiceStopsDoesNotComeBack)
{
    // A relock that found the wallet busy while the server stopped must not
    // make a new timer on a service that is going away: it would run on a
    // wallet freed meanwhile.
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    ASSERT_EQ(m_timers.live.size(), 1u);
    const std::function<void()> relock = m_timers.live.begin()->second.func;
    ServiceThread service;
    {
        std::lock_guard<WalletStateMutex> busy(m_wallet->cs_walletState);
        DisableRPCServer();
        ASSERT_TRUE(m_timers.live.empty());
        ASSERT_TRUE(service.RunsToTheEnd(relock));
        EXPECT_TRUE(m_timers.live.empty());
    }
    // The same holds when the factory itself is taken away.
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    const std::function<void()> second = m_timers.live.begin()->second.func;
    {
        std::lock_guard<WalletStateMutex> busy(m_wallet->cs_walletState);
        ClearRPCTimerFactory(&m_timers);
        SetRPCTimerFactory(&m_timers);
        ASSERT_TRUE(service.RunsToTheEnd(second));
        EXPECT_TRUE(m_timers.live.empty());
    }
    ASSERT_TRUE(Call("walletlock", "[]").isNull());
}

// Timers that note whether they were made or freed by a holder of the
// wallet lock: freeing waits for a running function, which takes that lock.
class LockWatchingTimers : public RPCTimerInterface
{
public:
    explicit LockWatchingTimers(CWallet& wallet) : m_wallet(wallet) {}
    const char* FactoryName() override { return "watching"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        if (m_wallet.cs_walletState.HeldByThisThread()) ++underLock;
        made.push_back(func);
        (void)millis;
        return new Timer(*this);
    }
    int underLock = 0;
    std::vector<std::function<void()>> made;

private:
    class Timer : public RPCTimerBase
    {
    public:
        explicit Timer(LockWatchingTimers& owner) : m_owner(owner) {}
        ~Timer() override
        {
            if (m_owner.m_wallet.cs_walletState.HeldByThisThread()) ++m_owner.underLock;
        }

    private:
        LockWatchingTimers& m_owner;
    };
    CWallet& m_wallet;
};

TEST_F(EncryptionCommandsTest, TimersAreMadeAndReplacedWithoutTheWalletLock)
{
    Encrypt("secret");
    ClearRPCTimerFactory(&m_timers);
    LockWatchingTimers watching(*m_wallet);
    SetRPCTimerFactory(&watching);
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 90]").isNull()); // replaces the first
    EXPECT_EQ(watching.made.size(), 2u);
    EXPECT_EQ(watching.underLock, 0);
    watching.made.back()();
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    ClearRPCTimerFactory(&watching);
    EXPECT_EQ(watching.underLock, 0);
    SetRPCTimerFactory(&m_timers);
}

TEST_F(EncryptionCommandsTest, AStaleTimerNeitherRelocksANewerUnlockNorReplacesItsTimer)
{
    Encrypt("secret");
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 60]").isNull());
    const std::function<void()> first = m_timers.live.begin()->second.func;
    std::function<void()> retry;
    ServiceThread service;
    {
        // The first timer comes due while a wallet call runs: it comes back shortly.
        std::lock_guard<WalletStateMutex> busy(m_wallet->cs_walletState);
        ASSERT_TRUE(service.RunsToTheEnd(first));
        ASSERT_EQ(m_timers.live.size(), 1u);
        retry = m_timers.live.begin()->second.func;
    }
    // A newer unlock takes the name over.
    ASSERT_TRUE(Call("walletpassphrase", "[\"secret\", 600]").isNull());
    ASSERT_EQ(m_timers.live.size(), 1u);
    EXPECT_EQ(m_timers.live.begin()->second.millis, 600000);

    // Both older runs, were they still running, leave the newer unlock alone.
    for (const auto& stale : {first, retry}) {
        {
            std::lock_guard<WalletStateMutex> busy(m_wallet->cs_walletState);
            ASSERT_TRUE(service.RunsToTheEnd(stale));
        }
        ASSERT_TRUE(service.RunsToTheEnd(stale));
        EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
        EXPECT_EQ(m_wallet->nUnlockedUntil, NOW + 600);
        ASSERT_EQ(m_timers.live.size(), 1u);
        EXPECT_EQ(m_timers.live.begin()->second.millis, 600000);
    }
    m_timers.FireAll();
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
}

TEST_F(EncryptionCommandsTest, EachWalletHasItsOwnTimer)
{
    CWallet* other = Load("other.dat");
    Encrypt("secret");
    ASSERT_TRUE(other->EncryptWithPassphrase(SecurePassphrase("other")));
    EXPECT_EQ(RelockTimerName(*m_wallet), "lockwallet(wallet.dat)");
    EXPECT_EQ(RelockTimerName(*other), "lockwallet(other.dat)");
    ASSERT_TRUE(m_commands.Call("walletpassphrase", "[\"secret\", 60]", "/wallet/wallet.dat").isNull());
    ASSERT_TRUE(m_commands.Call("walletpassphrase", "[\"other\", 60]", "/wallet/other.dat").isNull());
    EXPECT_EQ(m_timers.live.size(), 2u);
    // Unlocking one again replaces its own timer only.
    ASSERT_TRUE(m_commands.Call("walletpassphrase", "[\"secret\", 90]", "/wallet/wallet.dat").isNull());
    EXPECT_EQ(m_timers.live.size(), 2u);
    CWallet dummy;
    EXPECT_EQ(RelockTimerName(dummy), "lockwallet(dummy)");
}

TEST_F(EncryptionCommandsTest, PassphraseChangeKeepsTheStateOrLeavesItLocked)
{
    Encrypt("old");
    // Locked, right old passphrase: still locked, the new one opens it and the old one no more.
    EXPECT_TRUE(Call("walletpassphrasechange", "[\"old\", \"new\"]").isNull());
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(Fail("walletpassphrase", "[\"old\", 60]").code, RPC_ERR_PASSPHRASE_INCORRECT);
    ASSERT_TRUE(Call("walletpassphrase", "[\"new\", 60]").isNull());

    // Unlocked, right old passphrase: still unlocked, relock time kept.
    EXPECT_TRUE(Call("walletpassphrasechange", "[\"new\", \"newer\"]").isNull());
    EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(UnlockedUntilShown(), NOW + 60);

    // Unlocked, wrong old passphrase: -14 and locked, with no unlock time left showing.
    const RpcFailure wrong = Fail("walletpassphrasechange", "[\"new\", \"x\"]");
    EXPECT_EQ(wrong.code, RPC_ERR_PASSPHRASE_INCORRECT);
    EXPECT_EQ(wrong.message, "Error: The wallet passphrase entered was incorrect.");
    EXPECT_TRUE(m_wallet->IsKeyStoreLocked());
    EXPECT_EQ(m_wallet->nUnlockedUntil, 0);
    EXPECT_EQ(UnlockedUntilShown(), 0);

    const std::string usage = "walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                              "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.";
    EXPECT_EQ(Fail("walletpassphrasechange", "[\"\", \"y\"]").message, usage);
    EXPECT_EQ(Fail("walletpassphrasechange", "[\"newer\", \"\"]").message, usage);
    // A new passphrase with a NUL is refused; nothing changed.
    EXPECT_EQ(Fail("walletpassphrasechange", "[\"newer\", \"a\\u0000b\"]").code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(m_wallet->UnlockWithPassphrase(SecurePassphrase("newer")));
}

TEST_F(EncryptionCommandsTest, UnlockingStillCutsAtANul)
{
    // A wallet whose passphrase was set before NULs were refused opens with the text up to the NUL.
    Encrypt("abc");
    EXPECT_TRUE(Call("walletpassphrase", "[\"abc\\u0000anything\", 60]").isNull());
    EXPECT_FALSE(m_wallet->IsKeyStoreLocked());
    EXPECT_TRUE(Call("walletpassphrasechange", "[\"abc\\u0000x\", \"def\"]").isNull());
    EXPECT_TRUE(m_wallet->UnlockWithPassphrase(SecurePassphrase("def")));
}

TEST_F(EncryptionCommandsTest, PassphrasesFitOneLockedBlock)
{
    Encrypt("secret");
    const std::string longest(MAX_PASSPHRASE_CHARS, 'p');
    const std::string tooLong(MAX_PASSPHRASE_CHARS + 1, 'p');
    // The longest is read and compared (and is wrong here); one more character is refused first.
    EXPECT_EQ(ErrorOf([&] { m_commands.CallWith("walletpassphrase", {UniValue(longest), UniValue(5)}); }).code,
              RPC_ERR_PASSPHRASE_INCORRECT);
    EXPECT_EQ(ErrorOf([&] { m_commands.CallWith("walletpassphrase", {UniValue(tooLong), UniValue(5)}); }).code,
              RPC_ERR_INVALID_PARAMETER);
    // A NUL inside the limit cuts the text, so a long tail after it is no error when unlocking.
    std::string cut = "secret";
    cut.push_back('\0');
    cut += tooLong;
    EXPECT_TRUE(m_commands.CallWith("walletpassphrase", {UniValue(cut), UniValue(5)}).isNull());

    const SecurePassphrase read = ReadPassphraseParam(UniValue(longest), true);
    EXPECT_EQ(read.size(), MAX_PASSPHRASE_CHARS);
    EXPECT_EQ(std::string(read.begin(), read.end()), longest);
}

} // namespace
