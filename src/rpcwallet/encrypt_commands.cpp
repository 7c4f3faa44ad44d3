#include <rpcwallet/encrypt_commands.h>

#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>
#include <wallet/addresstype.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

static_assert(MAX_PASSPHRASE_CHARS == SecurePassphrase::max_size(), "one locked block holds the longest passphrase");

/** Room reserved before a passphrase is copied, so short ones take one block. */
constexpr size_t PASSPHRASE_RESERVE = 100;

/** How soon a relock that found the wallet busy tries again. */
constexpr int64_t RELOCK_RETRY_MILLIS = 250;

int64_t SteadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/**
 * A wallet's latest unlock: its number and when it ends. A relock timer
 * acts for the unlock that made it only, so a timer that a newer unlock
 * replaced while it ran never locks that newer unlock, and never replaces
 * its timer. The end is what every wallet call checks, so a wallet kept
 * busy past it is locked by the next call however long the timer waits.
 */
struct RelockState {
    std::atomic<uint64_t> generation{0};
    /** Steady-clock milliseconds at which the unlock ends; 0 while none is pending. Written under the wallet lock. */
    std::atomic<int64_t> dueMillis{0};
};

std::mutex g_relockStatesMutex;
// Never erased: a timer may still hold a wallet's entry.
std::map<const CWallet*, std::shared_ptr<RelockState>> g_relockStates; // guarded by the mutex above

std::shared_ptr<RelockState> RelockStateOf(const CWallet& wallet)
{
    std::lock_guard<std::mutex> lock(g_relockStatesMutex);
    std::shared_ptr<RelockState>& entry = g_relockStates[&wallet];
    if (!entry) entry = std::make_shared<RelockState>();
    return entry;
}

/** Relock time 0, no end pending, then the key store locked; the caller holds the wallet lock. */
void RelockUnderLock(CWallet& wallet, RelockState& state)
{
    state.dueMillis = 0;
    wallet.nUnlockedUntil = 0;
    wallet.LockKeyStore();
}

/**
 * The timer's function. It runs on the timer service's thread, which also
 * serves every RPC connection, so it never waits for the wallet lock: when
 * a wallet call holds it, that call locks the wallet as it lets the lock go
 * (RelockIfDue), and the timer comes back a moment later for any other
 * holder, as long as no newer unlock has taken the name over and the
 * service has not cancelled it meanwhile.
 */
std::function<void()> RelockAction(CWallet& wallet, std::shared_ptr<RelockState> current, uint64_t generation)
{
    CWallet* const target = &wallet;
    return [target, current, generation] {
        if (current->generation != generation) return;
        std::unique_lock<WalletStateMutex> lock(target->cs_walletState, std::try_to_lock);
        if (lock.owns_lock()) {
            if (current->generation == generation) RelockUnderLock(*target, *current);
            return;
        }
        try {
            (void)RearmRPCTimerIfWanted(RelockTimerName(*target), RelockAction(*target, current, generation),
                                        RELOCK_RETRY_MILLIS,
                                        [current, generation] { return current->generation == generation; });
        } catch (const UniValue&) {
            // The timer service went away: the node is stopping, and the wallet with it.
        }
    };
}

std::mutex g_failedEncryptionsMutex;
// Why each wallet whose encryption failed must not be used until the node has stopped.
std::map<const CWallet*, std::string> g_failedEncryptions; // guarded by the mutex above

/** After a failed encryption that stops the node: the answer of every later call of the wallet. */
void NoteFailedEncryption(const CWallet& wallet, const std::string& answer)
{
    if (!IsShutdownRequested()) return;
    std::lock_guard<std::mutex> lock(g_failedEncryptionsMutex);
    g_failedEncryptions[&wallet] = answer;
}

[[noreturn]] void ThrowWrongState(const char* command, bool encrypted)
{
    throw MakeRPCErrorObject(RPC_ERR_WRONG_ENCRYPTION_STATE,
                             std::string("Error: running with an ") + (encrypted ? "encrypted" : "unencrypted") +
                                 " wallet, but " + command + " was called.");
}

[[noreturn]] void ThrowWrongPassphrase()
{
    throw MakeRPCErrorObject(RPC_ERR_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
}

/** The passphrase is right, but some keys do not decrypt under the master key it opens. */
[[noreturn]] void ThrowDamagedKeyStore()
{
    throw MakeRPCErrorObject(RPC_ERR_WALLET,
                             "Error: The wallet file is damaged: the passphrase is right, but some of the wallet's "
                             "keys do not decrypt with it (their number is in debug.log), so the wallet stays "
                             "locked. removedamagedkeys with the passphrase removes those keys from the wallet "
                             "file, after a backup of it, and stops the node; after a restart the passphrase "
                             "unlocks the other keys.");
}

/**
 * Unlocking failed: a wallet without a master key, damage or a wrong
 * passphrase. Without a master key no passphrase is wrong, and saying so
 * would only send the user looking for another.
 */
[[noreturn]] void ThrowUnlockFailed(const CWallet& wallet, bool damaged)
{
    if (wallet.LacksMasterKey()) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET,
                                 "Error: The wallet's master key is damaged or missing: the wallet file holds " +
                                     std::to_string(wallet.CountEncryptedKeys()) +
                                     " encrypted keys but no master key to decrypt them, so no passphrase can "
                                     "unlock the wallet. Restore the wallet file from a backup.");
    }
    if (damaged) ThrowDamagedKeyStore();
    ThrowWrongPassphrase();
}

UniValue encryptwallet(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "encryptwallet \"passphrase\"\n"
            "\nEncrypts the wallet with 'passphrase'. This is for first time encryption.\n"
            "After this, any calls that interact with private keys such as sending or signing\n"
            "will require the passphrase to be set prior to making these calls.\n"
            "Use the walletpassphrase call for this, and then walletlock call.\n"
            "If the wallet is already encrypted, use the walletpassphrasechange call.\n"
            "Note that this will shutdown the server.\n"
            "\nArguments:\n"
            "1. \"passphrase\"    (string, required) The pass phrase to encrypt the wallet with. It must be at least 1\n"
            "                   character and must not contain a NUL character.\n"
            "\nExamples:\n"
            "\nEncrypt your wallet\n" +
            BuildCliExample("encryptwallet", "\"my pass phrase\"") +
            "\nNow set the passphrase to use the wallet, such as for signing or sending yeltcoin\n" +
            BuildCliExample("walletpassphrase", "\"my pass phrase\"") + "\nNow we can do something like sign\n" +
            BuildCliExample("signmessage", "\"address\" \"test message\"") + "\nNow lock the wallet again by removing the passphrase\n" +
            BuildCliExample("walletlock", "") + "\nAs a json rpc call\n" +
            BuildCurlExample("encryptwallet", "\"my pass phrase\""));
    }
    WalletCommandLock lock(*wallet);

    if (wallet->IsEncrypted()) ThrowWrongState("encryptwallet", true);
    const SecurePassphrase passphrase = ReadPassphraseParam(request.params[0], true);
    if (passphrase.empty()) {
        throw std::runtime_error("encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    }
    // A file that refuses writes would fail the encryption's first write.
    if (wallet->pwalletdbFile->WritesRefused()) throw WalletFileWriteFailed(*wallet->pwalletdbFile);
    std::string keysNotMade;
    bool encrypted = false;
    try {
        encrypted = wallet->EncryptWithPassphrase(passphrase, &keysNotMade);
    } catch (const WalletFileError& e) {
        // The file may hold the encrypted keys after the restart.
        NoteFailedEncryption(*wallet, "Error: The wallet encryption could not be confirmed and the node is "
                                      "stopping. Restart the node to use the wallet.");
        throw MakeRPCErrorObject(RPC_ERR_ENCRYPTION_FAILED, std::string("Error: ") + e.what());
    }
    if (!encrypted) {
        // The wallet in memory no longer matches its file (half converted
        // keys, a pool that is gone): until the node has stopped, its calls
        // get the reason instead of what such a state would answer.
        if (keysNotMade.empty()) {
            NoteFailedEncryption(*wallet, "Error: The wallet encryption failed and the node is stopping; the wallet "
                                          "file keeps its unencrypted keys. Restart the node to use the wallet.");
            throw MakeRPCErrorObject(RPC_ERR_ENCRYPTION_FAILED, "Error: Failed to encrypt the wallet.");
        }
        NoteFailedEncryption(*wallet, "Error: The wallet was encrypted, but its new keys could not be made, and the "
                                      "node is stopping. Restart it and unlock the wallet with the new passphrase.");
        // The keys are encrypted for good: the answer must not say otherwise.
        throw MakeRPCErrorObject(RPC_ERR_ENCRYPTION_FAILED,
                                 "Error: The wallet was encrypted with the new passphrase, but its new keys could not "
                                 "be made (" + keysNotMade + "). Yeltcoin server stopping; restart it and unlock "
                                 "the wallet with the new passphrase.");
    }
    // The new seed and pool are in the file; the node must start over to use them locked.
    RequestShutdown();
    return "wallet encrypted; Yeltcoin server stopping, restart to run with encrypted wallet. The keypool has been "
           "flushed and a new HD seed was generated (if you are using HD). You need to make a new backup.";
}

UniValue walletpassphrase(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "walletpassphrase \"passphrase\" timeout\n"
            "\nStores the wallet decryption key in memory for 'timeout' seconds.\n"
            "This is needed prior to performing transactions related to private keys such as sending yeltcoin\n"
            "\nArguments:\n"
            "1. \"passphrase\"     (string, required) The wallet passphrase\n"
            "2. timeout            (numeric, required) The time to keep the decryption key in seconds; capped at 100000000 (~3 years).\n"
            "\nNote:\n"
            "Issuing the walletpassphrase command while the wallet is already unlocked will set a new unlock\n"
            "time that overrides the old one.\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 60 seconds\n" +
            BuildCliExample("walletpassphrase", "\"my pass phrase\" 60") + "\nLock the wallet again (before 60 seconds)\n" +
            BuildCliExample("walletlock", "") + "\nAs json rpc call\n" +
            BuildCurlExample("walletpassphrase", "\"my pass phrase\", 60"));
    }
    const std::shared_ptr<RelockState> current = RelockStateOf(*wallet);
    int64_t timeout;
    uint64_t generation;
    {
        WalletCommandLock lock(*wallet);

        if (!wallet->IsEncrypted()) ThrowWrongState("walletpassphrase", false);
        // Unlocking keeps the cut at a NUL, so passphrases set before it was refused still open.
        const SecurePassphrase passphrase = ReadPassphraseParam(request.params[0], false);
        timeout = request.params[1].get_int64();
        if (timeout < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Timeout cannot be negative.");
        timeout = std::min(timeout, MAX_UNLOCK_SECONDS);
        if (passphrase.empty()) {
            throw std::runtime_error("walletpassphrase <passphrase> <timeout>\n"
                                     "Stores the wallet decryption key in memory for <timeout> seconds.");
        }
        // Without a timer nothing would lock the wallet again: refuse before unlocking.
        if (!HasRPCTimerFactory()) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "No timer handler registered for RPC");
        bool damaged = false;
        if (!wallet->UnlockWithPassphrase(passphrase, &damaged)) ThrowUnlockFailed(*wallet, damaged);
        // The passphrase was right and the wallet is open: a pool that cannot
        // grow (a full disk, a chain that derives no key) must not take away
        // the spending and dumping of the keys it already has.
        try {
            (void)wallet->TopUpKeyPool(0);
        } catch (const std::exception& e) {
            LogMessage("walletpassphrase: the wallet is unlocked, but its key pool could not be topped up: %s\n",
                       e.what());
        } catch (...) {
            // Nothing known went wrong: the wallet must not stay open without its timer.
            RelockUnderLock(*wallet, *current);
            throw;
        }
        wallet->nUnlockedUntil = CurrentTimeSeconds() + timeout;
        current->dueMillis = SteadyMillis() + timeout * 1000;
        // Counted under the wallet lock, so the latest unlock has the highest number.
        generation = ++current->generation;
    }

    // Freeing the timer this one replaces waits for it when it is running,
    // so the replacement is made holding no lock. The generation keeps an
    // unlock that lost the race to a newer one from replacing its timer.
    try {
        (void)ScheduleRPCTimerIfWanted(RelockTimerName(*wallet), RelockAction(*wallet, current, generation),
                                       timeout * 1000, [current, generation] { return current->generation == generation; });
    } catch (...) {
        std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
        if (current->generation == generation) RelockUnderLock(*wallet, *current);
        throw;
    }
    return NullUniValue;
}

UniValue walletpassphrasechange(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "walletpassphrasechange \"oldpassphrase\" \"newpassphrase\"\n"
            "\nChanges the wallet passphrase from 'oldpassphrase' to 'newpassphrase'.\n"
            "\nArguments:\n"
            "1. \"oldpassphrase\"      (string, required) The current passphrase\n"
            "2. \"newpassphrase\"      (string, required) The new passphrase; it must not contain a NUL character\n" +
            BuildHelpExamples("walletpassphrasechange", "\"old one\" \"new one\"", "\"old one\", \"new one\""));
    }
    WalletCommandLock lock(*wallet);

    if (!wallet->IsEncrypted()) ThrowWrongState("walletpassphrasechange", false);
    const SecurePassphrase oldPassphrase = ReadPassphraseParam(request.params[0], false);
    const SecurePassphrase newPassphrase = ReadPassphraseParam(request.params[1], true);
    if (oldPassphrase.empty() || newPassphrase.empty()) {
        throw std::runtime_error("walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.");
    }
    bool damaged = false;
    bool changed = false;
    try {
        changed = wallet->ChangePassphrase(oldPassphrase, newPassphrase, &damaged);
    } catch (const WalletFileError&) {
        // The old passphrase was right: the answer is the wallet file's error.
        if (wallet->IsKeyStoreLocked()) wallet->nUnlockedUntil = 0;
        throw;
    }
    // A wallet the change left locked shows no unlock time (its timer finds it locked).
    if (wallet->IsKeyStoreLocked()) wallet->nUnlockedUntil = 0;
    if (!changed) ThrowUnlockFailed(*wallet, damaged);
    return NullUniValue;
}

UniValue removedamagedkeys(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "removedamagedkeys \"passphrase\"\n"
            "\nFor a damaged wallet file whose passphrase is right but some of whose keys do not decrypt with it\n"
            "(walletpassphrase then says the wallet file is damaged): copies the wallet file to\n"
            "<file>.<seconds>.bak beside it, removes from the file the keys that do not decrypt, and stops the\n"
            "node. After a restart the passphrase unlocks the other keys. Payments to the removed keys' addresses\n"
            "can only be spent with a backup that holds those keys. When the HD seed is removed (or is already\n"
            "gone), the HD chain is removed too and the wallet makes its new keys at random. Nothing is changed\n"
            "when every key decrypts and the HD seed is there.\n"
            "\nArguments:\n"
            "1. \"passphrase\"     (string, required) The wallet passphrase\n"
            "\nResult:\n"
            "{\n"
            "  \"removed\": [                (array) the keys removed\n"
            "    {\n"
            "      \"pubkey\": \"hex\",        (string) the public key\n"
            "      \"addresses\": [\"address\",...]  (array of string) the addresses it paid to\n"
            "    },...\n"
            "  ],\n"
            "  \"backup\": \"name\"            (string) the file as it was, in the wallet directory; empty when nothing was removed\n"
            "  \"warning\": \"text\"           (string) only when the HD seed was removed: the wallet's HD chain went with\n"
            "                               it, new keys are made at random, and a new backup is needed\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("removedamagedkeys", "\"my pass phrase\"") +
            BuildCurlExample("removedamagedkeys", "\"my pass phrase\""));
    }
    WalletCommandLock lock(*wallet);

    if (!wallet->IsEncrypted()) ThrowWrongState("removedamagedkeys", false);
    const SecurePassphrase passphrase = ReadPassphraseParam(request.params[0], false);
    if (passphrase.empty()) throw std::runtime_error("removedamagedkeys <passphrase>");
    std::vector<CPubKey> removed;
    std::string backup;
    bool chainDropped = false;
    switch (wallet->RemoveUndecryptableKeys(passphrase, removed, backup, chainDropped)) {
    case DamagedKeysOutcome::WRONG_PASSPHRASE:
        ThrowUnlockFailed(*wallet, false);
    case DamagedKeysOutcome::NOT_WRITTEN:
        if (wallet->pwalletdbFile->WriteOutUnconfirmed()) {
            throw MakeRPCErrorObject(
                RPC_ERR_WALLET,
                std::string("Error: ") +
                    WalletFileWriteFailed(*wallet->pwalletdbFile,
                                          "check with walletpassphrase whether the wallet unlocks: if it does, the "
                                          "keys that do not decrypt are gone" +
                                              (backup.empty() ? std::string() : " (the file as it was is " + backup + ")"))
                        .what());
        }
        throw MakeRPCErrorObject(RPC_ERR_WALLET, "Error: The keys that do not decrypt could not be removed from "
                                                 "the wallet file; it is as it was. The reason is in debug.log.");
    case DamagedKeysOutcome::REMOVED:
        wallet->nUnlockedUntil = 0;
        // Memory still holds the removed keys until the node has stopped.
        NoteFailedEncryption(*wallet, "Error: The keys that do not decrypt were removed from the wallet file and "
                                      "the node is stopping. Restart it to use the wallet.");
        break;
    case DamagedKeysOutcome::NONE_DAMAGED:
        break;
    }
    UniValue result(UniValue::VOBJ);
    UniValue keys(UniValue::VARR);
    for (const CPubKey& pubkey : removed) {
        UniValue key(UniValue::VOBJ);
        key.pushKV("pubkey", HexEncode(pubkey.begin(), pubkey.end()));
        UniValue addresses(UniValue::VARR);
        for (const CTxDestination& destination : GetAllDestinationsForPubKey(pubkey)) {
            addresses.push_back(FormatAddress(destination));
        }
        key.pushKV("addresses", addresses);
        keys.push_back(key);
    }
    result.pushKV("removed", keys);
    result.pushKV("backup", backup);
    if (chainDropped) {
        result.pushKV("warning", "The HD seed was among the keys that do not decrypt (or was already gone), so its "
                                 "HD chain was removed as well: from the restart on, the wallet makes its new keys "
                                 "at random. You need to make a new backup.");
    }
    return result;
}

UniValue walletlock(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "walletlock\n"
            "\nRemoves the wallet encryption key from memory, locking the wallet.\n"
            "After calling this method, you will need to call walletpassphrase again\n"
            "before being able to call any methods which require the wallet to be unlocked.\n"
            "\nExamples:\n"
            "\nSet the passphrase for 2 minutes to perform a transaction\n" +
            BuildCliExample("walletpassphrase", "\"my pass phrase\" 120") + "\nPerform a send (requires passphrase set)\n" +
            BuildCliExample("sendtoaddress", "\"address\" 1.0") + "\nClear the passphrase since we are done before 2 minutes is up\n" +
            BuildCliExample("walletlock", "") + "\nAs json rpc call\n" + BuildCurlExample("walletlock", ""));
    }
    WalletCommandLock lock(*wallet);

    if (!wallet->IsEncrypted()) ThrowWrongState("walletlock", false);
    RelockUnderLock(*wallet, *RelockStateOf(*wallet));
    return NullUniValue;
}

const CRPCCommand ENCRYPTION_ROWS[] = {
    {"wallet", "encryptwallet", &encryptwallet, {"passphrase"}},
    {"wallet", "walletlock", &walletlock, {}},
    {"wallet", "walletpassphrasechange", &walletpassphrasechange, {"oldpassphrase", "newpassphrase"}},
    {"wallet", "walletpassphrase", &walletpassphrase, {"passphrase", "timeout"}},
    {"wallet", "removedamagedkeys", &removedamagedkeys, {"passphrase"}},
};

} // namespace

SecurePassphrase ReadPassphraseParam(const UniValue& value, bool refuseNul)
{
    const std::string& text = value.get_str();
    const size_t length = std::min(text.find('\0'), text.size());
    if (refuseNul && length != text.size()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "The passphrase must not contain a NUL character");
    }
    if (length > MAX_PASSPHRASE_CHARS) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Passphrase too long (at most 262143 characters)");
    }
    SecurePassphrase passphrase;
    passphrase.reserve(PASSPHRASE_RESERVE);
    passphrase.assign(text.data(), length);
    return passphrase;
}

void ThrowIfEncryptionFailed(const CWallet& wallet)
{
    if (!IsShutdownRequested()) return;
    std::lock_guard<std::mutex> lock(g_failedEncryptionsMutex);
    const auto it = g_failedEncryptions.find(&wallet);
    if (it != g_failedEncryptions.end()) throw MakeRPCErrorObject(RPC_ERR_ENCRYPTION_FAILED, it->second);
}

void TEST_ForgetFailedEncryptions()
{
    std::lock_guard<std::mutex> lock(g_failedEncryptionsMutex);
    g_failedEncryptions.clear();
}

void RelockIfDue(CWallet& wallet)
{
    std::shared_ptr<RelockState> state;
    {
        std::lock_guard<std::mutex> lock(g_relockStatesMutex);
        const auto it = g_relockStates.find(&wallet);
        if (it == g_relockStates.end()) return;
        state = it->second;
    }
    const int64_t due = state->dueMillis;
    if (due != 0 && SteadyMillis() >= due) RelockUnderLock(wallet, *state);
}

std::string RelockTimerName(const CWallet& wallet) { return "lockwallet(" + WalletName(wallet) + ")"; }

WalletCommandRows EncryptionCommandRows() { return WalletCommandRows{ENCRYPTION_ROWS, std::size(ENCRYPTION_ROWS)}; }
