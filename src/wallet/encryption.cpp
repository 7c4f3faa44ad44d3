// Encrypting a plain wallet, unlocking it with its passphrase, changing the
// passphrase, and the calibration of the derivation's round count.
#include <wallet/wallet.h>

#include <util/logging.h>
#include <util/random.h>
#include <util/ui_interface.h>
#include <validation/fatal_error.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace {

std::atomic<int64_t (*)()> g_calibrationClock{nullptr};
std::atomic<void (*)(CWallet&, EncryptionStep)> g_encryptionStepHook{nullptr};

void ReachStep(CWallet& wallet, EncryptionStep step)
{
    const auto hook = g_encryptionStepHook.load();
    if (hook != nullptr) hook(wallet, step);
}

// What to check after a restart once the file could not confirm the write.
const char* const ENCRYPTION_CHECK = "check with getwalletinfo whether the wallet is encrypted; if it is, the new "
                                     "passphrase unlocks it";
const char* const PASSPHRASE_CHECK = "unlock the wallet with the new passphrase, and with the old one if the new one "
                                     "does not unlock it";

// Rounds timed first at encryption; P = this x 100 ms / T.
constexpr uint32_t ENCRYPTION_TIMING_ROUNDS = 25000;

uint32_t ClampRounds(double rounds)
{
    if (!(rounds > 0)) return 0;
    if (rounds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rounds);
}

// Times one derivation of the passphrase with salt on the calibration clock.
int64_t TimeDerivation(const SecurePassphrase& passphrase, const std::vector<unsigned char>& salt, uint32_t rounds)
{
    CKeyCrypter crypter;
    const int64_t start = CalibrationClockMillis();
    (void)crypter.DeriveKeyFromPassphrase(passphrase, salt, rounds, 0);
    return CalibrationClockMillis() - start;
}

} // namespace

int64_t CalibrationClockMillis()
{
    const auto clock = g_calibrationClock.load();
    if (clock != nullptr) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TEST_SetCalibrationClock(int64_t (*clock)()) { g_calibrationClock.store(clock); }

void TEST_SetEncryptionStepHook(void (*hook)(CWallet& wallet, EncryptionStep step))
{
    g_encryptionStepHook.store(hook);
}

uint32_t CalibrateDeriveIterations(uint32_t firstRounds, bool atEncryption,
                                   const std::function<int64_t(uint32_t rounds)>& timeRounds)
{
    const double target = static_cast<double>(TARGET_DERIVE_MILLIS);
    const int64_t t = timeRounds(firstRounds);
    uint32_t p = 0;
    if (t > 0) {
        p = atEncryption ? ClampRounds(target * ENCRYPTION_TIMING_ROUNDS / static_cast<double>(t))
                         : ClampRounds(target / static_cast<double>(t) * firstRounds);
    }
    const int64_t u = timeRounds(p);
    // Wide arithmetic: the products and the sum must not wrap at 32 bits.
    uint64_t q = 0;
    if (u > 0) q = ClampRounds(static_cast<double>(static_cast<uint64_t>(p) * TARGET_DERIVE_MILLIS) / static_cast<double>(u));
    const uint64_t mean = (static_cast<uint64_t>(p) + q) / 2;
    return static_cast<uint32_t>(std::max<uint64_t>(mean, DEFAULT_DERIVE_ITERATIONS));
}

void CWallet::FailEncryption(const std::string& reason)
{
    if (pwalletdbFile->WriteOutUnconfirmed()) {
        // The file may have taken the encrypted keys all the same.
        (void)AbortOnFatalError("Wallet encryption: " + reason + "; the wallet file could not confirm a write, so it "
                                "may hold the encrypted keys after the restart",
                                TranslateString("Error: Wallet encryption could not be confirmed: the wallet file "
                                                "could not confirm a write, so after the restart it may be encrypted "
                                                "with the new passphrase or still unencrypted. The program shuts down "
                                                "now; after the restart, check whether the wallet is encrypted, and "
                                                "keep the new passphrase."));
        return;
    }
    (void)AbortOnFatalError(
        "Wallet encryption failed: " + reason + "; the wallet file keeps its unencrypted keys",
        TranslateString("Error: Wallet encryption failed. The wallet file was left unencrypted and the program "
                        "shuts down now."));
}

std::string CWallet::ConvertKeysInTransaction(uint32_t id, const CMasterKey& record, const SecureBytes& masterKey)
{
    std::string failure;
    m_cryptedKeyHandle = pwalletdbEncryption.get();
    if (!pwalletdbEncryption->StoreMasterKey(id, record)) {
        failure = "the master key could not be stored";
    } else if (!EncryptAllKeys(masterKey)) {
        failure = "a key could not be stored encrypted";
    }
    m_cryptedKeyHandle = nullptr;
    if (failure.empty()) {
        (void)RaiseMinimumVersion(FEATURE_WALLETCRYPT, pwalletdbEncryption.get(), true);
        // Until the rewrite, freed pages of the file still hold the plain
        // keys: the mark commits with the encrypted ones, so that a load
        // finishes the rewrite when this process cannot.
        if (!pwalletdbEncryption->StorePendingRewrite()) failure = "the rewrite mark could not be stored";
    }
    if (!failure.empty()) {
        (void)pwalletdbEncryption->TxnAbort();
        pwalletdbEncryption.reset();
        return failure;
    }
    ReachStep(*this, EncryptionStep::KEYS_CONVERTED);
    const bool committed = pwalletdbEncryption->TxnCommit();
    pwalletdbEncryption.reset();
    return committed ? std::string() : std::string("the database transaction did not commit");
}

bool CWallet::EncryptWithPassphrase(const SecurePassphrase& passphrase, std::string* keysNotMade)
{
    if (IsEncrypted()) return false;

    SecureBytes masterKey(WALLET_CRYPTO_KEY_SIZE);
    FillStrongRandomBytes(masterKey.data(), WALLET_CRYPTO_KEY_SIZE);
    CMasterKey record;
    record.vchKeySalt.resize(WALLET_CRYPTO_SALT_SIZE);
    FillStrongRandomBytes(record.vchKeySalt.data(), WALLET_CRYPTO_SALT_SIZE);
    record.nDeriveMethod = 0;
    record.nDeriveIterations = CalibrateDeriveIterations(
        ENCRYPTION_TIMING_ROUNDS, true,
        [&](uint32_t rounds) { return TimeDerivation(passphrase, record.vchKeySalt, rounds); });
    LogMessage("Encrypting Wallet with an nDeriveIterations of %i\n", record.nDeriveIterations);

    {
        CKeyCrypter crypter;
        if (!crypter.DeriveKeyFromPassphrase(passphrase, record.vchKeySalt, record.nDeriveIterations,
                                             record.nDeriveMethod)) {
            return false;
        }
        if (!crypter.EncryptBytes(masterKey, record.vchEncryptedKey)) return false;
    }

    std::string failure;  // up to the commit: the file keeps its plain keys
    std::string renewal;  // after it: the keys are encrypted, the new ones may be missing
    bool fileRewritten = false;
    std::string rewriteState; // what became of the file after the commit, for the log
    {
        std::lock_guard<WalletStateMutex> lock(cs_walletState);
        const uint32_t id = ++nMaxMasterKeyId;
        mapMasterKeyRecords[id] = record;

        pwalletdbEncryption = std::make_unique<CWalletDB>(*pwalletdbFile, "r+");
        if (!pwalletdbEncryption->TxnBegin()) {
            pwalletdbEncryption.reset();
            return false;
        }
        failure = ConvertKeysInTransaction(id, record, masterKey);
        if (!failure.empty()) {
            // Memory no longer matches the file, whose transaction never
            // committed: nothing more may reach it.
            pwalletdbFile->RefuseWrites();
        } else {
            ReachStep(*this, EncryptionStep::COMMITTED);
            renewal = RenewKeysAfterEncryption(passphrase);
            // Whatever failed above, the wallet is left locked and the file
            // rewritten: the new file holds no page of the old one, which
            // held the plain keys, nor the mark.
            (void)LockKeyStore();
            ReachStep(*this, EncryptionStep::LOCKED);
            bool finished = false;
            try {
                finished = FinishEncryptionRewrite(&fileRewritten);
            } catch (const std::exception& e) {
                LogMessage("Wallet encryption: %s\n", e.what());
            }
            if (finished) {
                ReachStep(*this, EncryptionStep::REWRITTEN);
                rewriteState = "its file rewritten";
            } else if (fileRewritten) {
                rewriteState = "its file rewritten, but the mark that it owes the rewrite stays, so the next load "
                               "rewrites it once more";
                LogMessage("Wallet encryption: the file was rewritten, but the mark that it owes the rewrite could not "
                           "be erased; the next load rewrites it once more\n");
            } else {
                rewriteState = "its file, which could not be rewritten now, is rewritten by the next load before the "
                               "wallet is used";
                LogMessage("Wallet encryption: the file could not be rewritten; the next load rewrites it before the "
                           "wallet is used\n");
            }
        }
    }
    if (!failure.empty()) {
        // The box and the shutdown request run without the wallet's locks.
        FailEncryption(failure);
        if (pwalletdbFile->WriteOutUnconfirmed()) throw WalletFileWriteFailed(*pwalletdbFile, ENCRYPTION_CHECK);
        return false;
    }
    RaiseCryptoStatusChanged();
    if (!renewal.empty()) {
        if (keysNotMade != nullptr) *keysNotMade = renewal;
        (void)AbortOnFatalError(
            "Wallet encryption: the keys are encrypted, but " + renewal + "; the wallet is locked and " + rewriteState,
            TranslateString("Error: The wallet was encrypted with the new passphrase, but its new keys could not be "
                            "made. The program shuts down now; restart it and unlock the wallet with the new "
                            "passphrase."));
        return false;
    }
    return true;
}

bool CWallet::FinishEncryptionRewrite(bool* fileRewritten)
{
    if (fileRewritten != nullptr) *fileRewritten = false;
    if (pwalletdbFile->Env() == nullptr) return true;
    // The mark is copied with the rest and erased last.
    if (!pwalletdbFile->RewriteFileAndWipeEnvironment()) return false;
    if (fileRewritten != nullptr) *fileRewritten = true;
    ReachStep(*this, EncryptionStep::ENVIRONMENT_WIPED);
    CWalletDB db(*pwalletdbFile, "r+");
    if (db.RemovePendingRewrite()) return true;
    LogMessage("%s: the mark of the finished rewrite of %s could not be erased; the next load rewrites it again\n",
               "FinishEncryptionRewrite", pwalletdbFile->FileName());
    return false;
}

std::string CWallet::RenewKeysAfterEncryption(const SecurePassphrase& passphrase)
{
    try {
        (void)LockKeyStore();
        if (!UnlockWithPassphrase(passphrase)) return "the new master key did not unlock the wallet";
        // Keys made from now on must not follow from a seed that was stored in the clear.
        if (HasHDMasterKey()) {
            if (!InstallHDMasterKey(GenerateNewHDMasterKey())) return "the new HD seed was not installed";
            ReachStep(*this, EncryptionStep::SEED_RENEWED);
        }
        if (!NewKeyPool()) return "the key pool was not renewed";
        ReachStep(*this, EncryptionStep::POOL_RENEWED);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error stopped the renewal of the keys";
    }
    return "";
}

bool CWallet::LacksMasterKey() const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return IsEncrypted() && mapMasterKeyRecords.empty() && CountEncryptedKeys() > 0;
}

namespace {

// Without a master key no passphrase can be right or wrong: the log says why
// the unlock fails.
void LogIfNoMasterKey(const CWallet& wallet, const char* what)
{
    if (!wallet.LacksMasterKey()) return;
    LogMessage("%s: the wallet holds %u encrypted keys but no master key to decrypt them; no passphrase can unlock "
               "it\n",
               what, static_cast<unsigned>(wallet.CountEncryptedKeys()));
}

} // namespace

bool CWallet::UnlockWithPassphrase(const SecurePassphrase& passphrase, bool* damaged)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (damaged != nullptr) *damaged = false;
    LogIfNoMasterKey(*this, "UnlockWithPassphrase");
    CKeyCrypter crypter;
    SecureBytes candidate;
    for (const auto& entry : mapMasterKeyRecords) {
        const CMasterKey& record = entry.second;
        if (!crypter.DeriveKeyFromPassphrase(passphrase, record.vchKeySalt, record.nDeriveIterations,
                                             record.nDeriveMethod)) {
            return false;
        }
        if (!crypter.DecryptBytes(record.vchEncryptedKey, candidate)) continue;
        const UnlockOutcome outcome = UnlockKeyStoreWith(candidate);
        if (outcome == UnlockOutcome::UNLOCKED) return true;
        if (outcome == UnlockOutcome::DAMAGED && damaged != nullptr) *damaged = true;
    }
    return false;
}

bool CWallet::ChangePassphrase(const SecurePassphrase& oldPassphrase, const SecurePassphrase& newPassphrase,
                               bool* damaged)
{
    if (damaged != nullptr) *damaged = false;
    const bool wasLocked = IsKeyStoreLocked();
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    (void)LockKeyStore();
    LogIfNoMasterKey(*this, "ChangePassphrase");

    CKeyCrypter crypter;
    SecureBytes candidate;
    for (auto& entry : mapMasterKeyRecords) {
        CMasterKey& record = entry.second;
        if (!crypter.DeriveKeyFromPassphrase(oldPassphrase, record.vchKeySalt, record.nDeriveIterations,
                                             record.nDeriveMethod)) {
            return false;
        }
        if (!crypter.DecryptBytes(record.vchEncryptedKey, candidate)) return false;
        const UnlockOutcome outcome = UnlockKeyStoreWith(candidate);
        if (outcome != UnlockOutcome::UNLOCKED) {
            if (outcome == UnlockOutcome::DAMAGED && damaged != nullptr) *damaged = true;
            continue;
        }

        // The record in memory changes only once its new form is on disk,
        // so a failure leaves the old passphrase working now and after a
        // restart alike.
        CMasterKey updated = record;
        updated.nDeriveIterations = CalibrateDeriveIterations(
            record.nDeriveIterations, false,
            [&](uint32_t rounds) { return TimeDerivation(newPassphrase, record.vchKeySalt, rounds); });
        LogMessage("Wallet passphrase changed to an nDeriveIterations of %i\n", updated.nDeriveIterations);
        bool ok = crypter.DeriveKeyFromPassphrase(newPassphrase, updated.vchKeySalt, updated.nDeriveIterations,
                                                  updated.nDeriveMethod) &&
                  crypter.EncryptBytes(candidate, updated.vchEncryptedKey);
        bool written = false;
        if (ok) {
            CWalletDB db(*pwalletdbFile, "r+");
            written = db.StoreMasterKey(entry.first, updated);
        }
        if (written) record = updated;
        if (wasLocked) (void)LockKeyStore();
        if (ok && !written) {
            // The passphrase was right: the answer is the file's, never "incorrect".
            LogMessage("ChangePassphrase: writing the master key record failed; the old passphrase stays%s\n",
                       pwalletdbFile->WriteOutUnconfirmed() ? ", unless the file took the write it could not confirm"
                                                            : "");
            throw WalletFileWriteFailed(*pwalletdbFile, PASSPHRASE_CHECK);
        }
        return ok;
    }
    return false;
}
