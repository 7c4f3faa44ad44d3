// The wallet's start-up and shutdown steps, and the wallet's own load,
// zap and start operations they call.
#include <wallet/lifecycle.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletnotify.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

// Leading blocks older than the earliest key time less this are not scanned.
constexpr int64_t RESCAN_BIRTH_MARGIN_SECONDS = 7200;
// How often the open wallets' files are looked at for a flush.
constexpr int64_t WALLET_FLUSH_INTERVAL_MILLIS = 500;
const char* const PRODUCT_NAME = "Yeltcoin Core";
// The serialised kind of pool records: a compact-size length, then "pool".
const std::string POOL_RECORD_PREFIX = std::string("\x04") + "pool";

std::string T(const char* text) { return TranslateString(text); }

template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

void Progress(const char* text) { g_uiSignals.InitProgressText(T(text)); }

std::atomic<bool> fFlushTaskScheduled{false};

void FlushOpenWallets()
{
    std::vector<CWalletDBFile*> files;
    for (CWallet* wallet : g_loadedWallets) {
        if (wallet != nullptr) files.push_back(wallet->pwalletdbFile.get());
    }
    MaybeFlushWalletDb(files);
}

// The wallet's connection to the validation hub: a wallet that fails after
// it was connected leaves the hub before it is freed.
class HubConnection
{
public:
    explicit HubConnection(CWallet& wallet) : m_wallet(wallet)
    {
        ConnectValidationListener(&m_wallet);
        m_wallet.fConnectedToHub = true;
    }
    ~HubConnection()
    {
        if (m_kept) return;
        DisconnectValidationListener(&m_wallet);
        m_wallet.fConnectedToHub = false;
    }
    HubConnection(const HubConnection&) = delete;
    HubConnection& operator=(const HubConnection&) = delete;
    void Keep() { m_kept = true; }

private:
    CWallet& m_wallet;
    bool m_kept = false;
};

bool FailWith(const std::string& message) { return ShowInitError(message); }

// The first height not scanned, in memory and in the file. A failed write
// leaves the file's mark and best block as they were, which scan no less.
void MarkUnscannedFrom(CWallet& wallet, int32_t height)
{
    wallet.nFirstUnscannedHeight = height;
    CWalletDB db(*wallet.pwalletdbFile, "r+");
    if (!db.StoreFirstUnscanned(height)) LogMessage("Cannot store the height %d the wallet scans again from\n", height);
}

void ClearUnscannedMark(CWallet& wallet)
{
    wallet.nFirstUnscannedHeight = -1;
    CWalletDB db(*wallet.pwalletdbFile, "r+");
    (void)db.RemoveFirstUnscanned();
}

// An encryption that ended between its commit and its rewrite left the
// file's unencrypted keys in freed pages, and the salvage keeps the file as
// it is for its backup: the owed rewrite of a sound file comes first. A
// damaged one is not rewritten (the rewrite reads the tree, which the
// damage may cut short, and keeps no original): its salvage reads every
// page and keeps no copy of it. Whether the rewrite is owed is
// OwesEncryptionRewrite's to say. False when the rewrite is owed and could
// not be made.
bool FinishRewriteOwedBeforeSalvage(const std::string& name, const fs::path& walletDir)
{
    boost::system::error_code ec;
    if (!fs::exists(walletDir / name, ec)) return true;
    if (!CWalletSalvageRules::OwesEncryptionRewrite((walletDir / name).string(), {})) return true;
    std::string unused;
    if (g_walletDbEnv.VerifyFile(name, nullptr, unused) != VERIFY_CLEAN) {
        LogMessage("%s was encrypted but not rewritten, and is damaged: it is salvaged as it is, and no copy of it "
                   "is kept\n",
                   name);
        return true;
    }
    LogMessage("%s was encrypted but not rewritten; rewriting it before the salvage\n", name);
    bool rewritten = false;
    {
        CWallet owner(std::make_unique<CWalletDBFile>(&g_walletDbEnv, name));
        try {
            rewritten = owner.FinishEncryptionRewrite();
        } catch (const std::exception& e) {
            LogMessage("%s: %s\n", name, e.what());
        }
    }
    // The salvage reads the file only once nothing is attached to it.
    g_walletDbEnv.Flush(false);
    if (!rewritten) LogMessage("The rewrite of %s failed; it is not salvaged\n", name);
    return rewritten;
}

} // namespace

// --- The wallet's own steps ---

bool CWallet::HoldsNoKeysOrScripts() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return mapPrivateKeys.empty() && mapEncryptedKeys.empty() && mapWatchKeys.empty() && setWatchScripts.empty() &&
           mapRedeemScripts.empty();
}

WalletLoadStatus CWallet::LoadWallet(bool& firstRun)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    firstRun = false;
    WalletLoadStatus result;
    bool rewriteOwed = false;
    {
        CWalletDB db(*pwalletdbFile, "cr+");
        result = db.LoadWallet(*this, &rewriteOwed);
    }
    if (result == LOAD_NEED_REWRITE) (void)RewriteFileWithoutKeyPool();
    if (rewriteOwed && (result == LOAD_OK || result == LOAD_NONCRITICAL_ERROR)) {
        // An encryption ended between its commit and its rewrite: freed
        // pages may still hold the plain keys, so the file is rewritten
        // and the environment wiped before the wallet is used; the mark
        // goes last.
        LogMessage("%s: %s was encrypted but not rewritten; rewriting it now\n", "LoadWallet", pwalletdbFile->FileName());
        if (!FinishEncryptionRewrite()) {
            LogMessage("%s: the rewrite of %s failed; it may still hold unencrypted keys\n", "LoadWallet",
                       pwalletdbFile->FileName());
            result = LOAD_FAILED;
        }
    }
    firstRun = HoldsNoKeysOrScripts();
    if (result != LOAD_OK) return result;
    cs_walletState.Notify([this] { g_uiSignals.WalletLoaded(this); });
    return LOAD_OK;
}

WalletLoadStatus CWallet::ZapAllWalletTxs(std::vector<CWalletTx>& zapped)
{
    WalletLoadStatus result;
    {
        CWalletDB db(*pwalletdbFile, "cr+");
        result = db.ZapAllTxs(zapped);
    }
    if (result == LOAD_NEED_REWRITE) (void)RewriteFileWithoutKeyPool();
    return result;
}

bool CWallet::RewriteFileWithoutKeyPool()
{
    if (!pwalletdbFile->RewriteFile(POOL_RECORD_PREFIX)) return false;
    // The pool records are gone: the next top-up refills the pool.
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    setInternalKeyPool.clear();
    setExternalKeyPool.clear();
    m_keypool_index_by_key.clear();
    return true;
}

bool CWallet::AllowVersionUpTo(int32_t version)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (version < nWalletFeatureVersion) return false;
    nWalletFeatureMaxVersion = version;
    return true;
}

void CWallet::AfterLoadStart(CScheduler& scheduler)
{
    ResubmitPendingTxs();
    // One flush task serves every wallet of the process.
    if (!fFlushTaskScheduled.exchange(true)) scheduler.ScheduleRepeating(&FlushOpenWallets, WALLET_FLUSH_INTERVAL_MILLIS);
}

// --- Start-up ---

namespace {

// -salvagewallet: keys only, each checked as a load would read it. What the
// salvage kept and left out is shown in every case, and a file it could
// not replace stays as it was. False when start-up ends here.
bool SalvageKeysOnly(const std::string& name, const fs::path& walletDir)
{
    boost::system::error_code ec;
    CWalletSalvage salvage;
    RecoveryReport recovery;
    std::string backup;
    const bool salvaged = CWalletDB::RecoverFile(name, salvage, true, backup, &recovery);
    salvage.LogLeftOut(name);
    const std::string report = salvage.KeysOnlyReport(name, recovery);
    // No original is kept of a file that owed its encryption's rewrite:
    // the recovery then names none.
    const std::string keptNone = NoOriginalKeptText(name);
    if (salvaged) {
        ShowInitWarning(report + " " +
                        (backup.empty() ? keptNone
                                        : TF("The file as it was is kept as %s in %s.", backup, walletDir.string())));
        return true;
    }
    if (backup.empty()) {
        return FailWith(TF("%s was damaged: the salvage put every key it could read into a new %s in %s. Start "
                           "again to use the salvaged wallet.",
                           name, name, walletDir.string()) +
                        " " + keptNone + " " + report);
    }
    if (fs::exists(walletDir / backup, ec)) {
        return FailWith(TF("%s was damaged: the salvage put every key it could read into a new %s and kept the "
                           "original as %s in %s. Start again to use the salvaged wallet.",
                           name, name, backup, walletDir.string()) +
                        " " + report);
    }
    if (IsShutdownRequested()) {
        return FailWith(TF("%s was not checked to the end, since the program is shutting down; it stays as it is.",
                           name));
    }
    if (!recovery.refusal.empty()) {
        return FailWith(TF("%s could not be salvaged; it stays as it was in %s.", name, walletDir.string()) + " " +
                        recovery.refusal);
    }
    if (!recovery.writeFailure.empty()) {
        return FailWith(SalvageNotWrittenText(name, walletDir.string(), recovery.writeFailure));
    }
    const std::string unread = FileReadFailure((walletDir / name).string());
    if (!unread.empty()) return FailWith(FileUnreadableText(name, walletDir.string(), unread));
    return FailWith(TF("%s could not be salvaged; it stays as it was in %s. The reason is in debug.log.", name,
                       walletDir.string()));
}

// CheckWalletFiles but for exceptions; current names the wallet being checked.
bool CheckEachWalletFile(std::string& current)
{
    if (g_argStore.HasArg("-walletdir")) {
        const std::string given = g_argStore.GetStrArg("-walletdir", "");
        const fs::path dir(given);
        boost::system::error_code ec;
        const fs::file_status status = fs::status(dir, ec);
        if (ec || status.type() == fs::file_not_found || status.type() == fs::status_error) {
            return FailWith(TF("Specified -walletdir \"%s\" does not exist", given));
        }
        if (!fs::is_directory(status)) return FailWith(TF("Specified -walletdir \"%s\" is not a directory", given));
        if (!dir.is_absolute()) return FailWith(TF("Specified -walletdir \"%s\" is a relative path", given));
    }
    const fs::path walletDir = GetWalletDirectory();
    LogMessage("Using wallet directory %s\n", walletDir.string());
    Progress("Verifying wallet(s)...");

    std::set<fs::path> seen;
    for (const std::string& name : g_argStore.GetArgList("-wallet")) {
        current = name;
        if (fs::path(name).filename().string() != name) {
            return FailWith(TF("Error loading wallet %s. -wallet parameter must only specify a filename (not a path).", name));
        }
        if (FilterToSafeChars(name, SafeCharRule::FileName) != name) {
            return FailWith(TF("Error loading wallet %s. Invalid characters in -wallet filename.", name));
        }
        const std::string refused = CDBEnv::RefusedFileName(name);
        if (!refused.empty()) return FailWith(TF("Error loading wallet %s. -wallet filename %s.", name, refused));
        const fs::path path = fs::absolute(walletDir / name);
        boost::system::error_code ec;
        if (fs::exists(path, ec) && (!fs::is_regular_file(path, ec) || fs::is_symlink(path, ec))) {
            return FailWith(TF("Error loading wallet %s. -wallet filename must be a regular file.", name));
        }
        if (!seen.insert(path).second) {
            return FailWith(TF("Error loading wallet %s. Duplicate -wallet filename specified.", name));
        }

        std::string error;
        if (!CWalletDB::CheckEnvironment(name, walletDir, error)) return FailWith(error);

        // Before anything reads the file, the salvage and the owed rewrite
        // included: a file written with logs that are not here stands
        // alone first, or is left as it is when it is damaged. Automatic
        // and asked-for salvage then follow one rule: a file that owes its
        // encryption's rewrite keeps no copy of itself.
        std::string warning;
        if (!CWalletDB::StandAloneFile(name, walletDir, warning, error)) {
            if (!warning.empty()) ShowInitWarning(warning);
            return FailWith(error);
        }

        if (g_argStore.GetFlagArg("-salvagewallet", false)) {
            if (!warning.empty()) ShowInitWarning(warning);
            warning.clear();
            if (!FinishRewriteOwedBeforeSalvage(name, walletDir)) {
                return FailWith(TF("%s was encrypted but not yet rewritten, and the rewrite failed; it is not "
                                   "salvaged, since the salvage's backup would keep its unencrypted keys from before "
                                   "the encryption.",
                                   name));
            }
            if (!SalvageKeysOnly(name, walletDir)) return false;
        }

        error.clear();
        const bool verified = CWalletDB::VerifyDatabaseFile(name, walletDir, warning, error);
        if (!warning.empty()) ShowInitWarning(warning);
        if (!verified) return FailWith(error);
    }
    return true;
}

} // namespace

bool CheckWalletFiles()
{
    if (g_argStore.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET)) return true;
    std::string current;
    try {
        return CheckEachWalletFile(current);
    } catch (const std::exception& e) {
        if (current.empty()) return FailWith(e.what());
        return FailWith(TF("Error loading %s", current) + ": " + e.what());
    }
}

bool LoadWalletsAtStartup()
{
    if (g_argStore.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET)) {
        LogMessage("Wallet disabled!\n");
        return true;
    }
    for (const std::string& name : g_argStore.GetArgList("-wallet")) {
        std::unique_ptr<CWallet> wallet = CreateWalletFromFile(name);
        if (!wallet) return false;
        g_loadedWallets.push_back(wallet.release());
        // A load may end well although the library gave up on the file's
        // environment while it ran (a full disk as it made a log file):
        // every later call on the wallet would fail.
        const std::string failure = g_walletDbEnv.FileEnvFailure(name);
        if (!failure.empty()) return FailWith(failure);
    }
    return true;
}

void RestoreZappedTxMetadata(CWallet& wallet, const std::vector<CWalletTx>& zapped)
{
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    CWalletDB db(*wallet.pwalletdbFile, "r+");
    for (const CWalletTx& old : zapped) {
        const auto it = wallet.mapWallet.find(old.GetHash());
        if (it == wallet.mapWallet.end()) continue;
        CWalletTx& wtx = it->second;
        wtx.mapValue = old.mapValue;
        wtx.vOrderFormPairs = old.vOrderFormPairs;
        wtx.nReceivedTime = old.nReceivedTime;
        wtx.nSmartTime = old.nSmartTime;
        wtx.fCreatedByWallet = old.fCreatedByWallet;
        wtx.strSourceAccount = old.strSourceAccount;
        wtx.nOrderPosition = old.nOrderPosition;
        (void)db.StoreTx(wtx);
    }
}

namespace {

// Encrypted keys without a master key (a file an earlier salvage made
// without it, or whose record was lost) can never be unlocked: the start
// says so rather than let the user try passphrases.
void WarnIfNoMasterKey(const CWallet& wallet, const std::string& name)
{
    if (!wallet.LacksMasterKey()) return;
    const unsigned keys = static_cast<unsigned>(wallet.CountEncryptedKeys());
    LogMessage("%s holds %u encrypted keys but no master key\n", name, keys);
    ShowInitWarning(TF("%s holds %u encrypted keys but no master key: it is damaged or missing, so no passphrase can "
                       "unlock the wallet. Restore the wallet file from a backup.",
                       name, keys));
}

// What follows "Wallet corrupted" when plain key records made the load
// fail: which key, and the start that goes on without it. Empty when
// another record did, or the file could not be read again.
std::string DamagedPlainKeysAdvice(CWallet& wallet, const std::string& name)
{
    std::vector<std::string> damaged;
    try {
        CWalletDB db(*wallet.pwalletdbFile, "r");
        if (!db.FindDamagedPlainKeys(damaged)) damaged.clear();
    } catch (const std::exception& e) {
        LogMessage("%s: the damaged records could not be looked for: %s\n", name, e.what());
        damaged.clear();
    }
    if (damaged.empty()) return std::string();
    for (const std::string& pubkey : damaged) {
        LogMessage("%s: the key record of the public key %s is damaged: its public key, its secret or its check "
                   "hash does not match the others\n",
                   name, pubkey);
    }
    const std::string which =
        damaged.size() == 1
            ? TF("The record of the key with the public key %s (as the file holds it) is damaged: its public key, "
                 "its secret or its check hash does not match the others.",
                 damaged.front())
            : TF("%u key records are damaged (their public keys are in debug.log), the first that of the public key "
                 "%s (as the file holds it): the public key, the secret or the check hash of each does not match "
                 "the others.",
                 static_cast<unsigned>(damaged.size()), damaged.front());
    return ". " + which + " " +
           TF("To go on without the damaged keys, start once with -salvagewallet: it puts every key that can be "
              "read into a new %s, with the HD chain unless its seed is damaged, keeps the file as it is beside it "
              "as a backup, and leaves out the damaged keys and every other record: transactions (a rescan finds "
              "those of the kept keys again), labels, the key pool, payment requests and the rest. Payments to a "
              "damaged key can only be spent with a backup that holds it.",
              name);
}

// CreateWalletFromFile but for the exceptions of the file's handles and
// writes, which pass to the caller.
std::unique_ptr<CWallet> LoadWalletFile(const std::string& name)
{
    const auto newFile = [&name] { return std::make_unique<CWalletDBFile>(&g_walletDbEnv, name); };
    const bool zap = g_argStore.GetFlagArg("-zapwallettxes", false);

    std::vector<CWalletTx> zapped;
    if (zap) {
        Progress("Zapping all transactions from wallet...");
        CWallet temporary(newFile());
        // Before the transactions leave the file, a scan from the first
        // block is owed: a process killed before that scan ends finds them
        // again at its next start.
        {
            CWalletDB db(*temporary.pwalletdbFile, "cr+");
            if (!db.StoreFirstUnscanned(0)) LogMessage("Cannot store the height 0 the wallet scans again from\n");
        }
        const WalletLoadStatus zapStatus = temporary.ZapAllWalletTxs(zapped);
        if (zapStatus != LOAD_OK) {
            FailWith(TF("Error loading %s: Wallet corrupted", name));
            return nullptr;
        }
    }

    Progress("Loading wallet...");
    const int64_t started = CurrentTimeMillis();
    bool firstRun = true;
    auto wallet = std::make_unique<CWallet>(newFile());
    const WalletLoadStatus status = wallet->LoadWallet(firstRun);
    switch (status) {
    case LOAD_OK:
        break;
    case LOAD_NONCRITICAL_ERROR:
        ShowInitWarning(TF("Error reading %s! All keys read correctly, but transaction data or address book entries "
                           "might be missing or incorrect.",
                           name));
        break;
    case LOAD_CORRUPT: {
        // A record the disk failed to read is no damage of the file.
        const std::string unread = FileReadFailure((GetWalletDirectory() / name).string());
        if (!unread.empty()) {
            FailWith(FileUnreadableText(name, GetWalletDirectory().string(), unread));
            return nullptr;
        }
        FailWith(TF("Error loading %s: Wallet corrupted", name) + DamagedPlainKeysAdvice(*wallet, name));
        return nullptr;
    }
    case LOAD_TOO_NEW:
        FailWith(TF("Error loading %s: Wallet requires newer version of %s", name, T(PRODUCT_NAME)));
        return nullptr;
    case LOAD_NEED_REWRITE:
        FailWith(TF("Wallet needed to be rewritten: restart %s to complete", T(PRODUCT_NAME)));
        return nullptr;
    default:
        FailWith(TF("Error loading %s", name));
        return nullptr;
    }
    WarnIfNoMasterKey(*wallet, name);

    if (g_argStore.GetFlagArg("-upgradewallet", firstRun)) {
        const int32_t requested = static_cast<int32_t>(g_argStore.GetInt64Arg("-upgradewallet", 0));
        int32_t ceiling = requested;
        if (requested == 0) {
            LogMessage("Performing wallet upgrade to %i\n", static_cast<int>(FEATURE_COMPRPUBKEY));
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            (void)wallet->RaiseMinimumVersion(FEATURE_COMPRPUBKEY, nullptr, false);
            ceiling = CLIENT_VERSION_NUMBER;
        } else {
            LogMessage("Allowing wallet upgrade up to %i\n", requested);
        }
        int32_t current = 0;
        {
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            current = wallet->nWalletFeatureVersion;
        }
        if (ceiling < current) {
            FailWith(T("Cannot downgrade wallet"));
            return nullptr;
        }
        (void)wallet->AllowVersionUpTo(ceiling);
    }

    if (firstRun) {
        if (!g_argStore.GetFlagArg("-usehd", true)) {
            FailWith(TF("Error creating %s: You can't create non-HD wallets with this version.", name));
            return nullptr;
        }
        {
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            (void)wallet->RaiseMinimumVersion(FEATURE_NO_DEFAULT_KEY, nullptr, false);
            if (!wallet->InstallHDMasterKey(wallet->GenerateNewHDMasterKey())) {
                throw std::runtime_error(std::string("CreateWalletFromFile") + ": Storing master key failed");
            }
            if (!wallet->TopUpKeyPool(0)) {
                FailWith(T("Unable to generate initial keys") + "\n");
                return nullptr;
            }
        }
        CBlockLocator locator;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            locator = chainActive.BuildLocator();
        }
        wallet->SetBestChain(locator);
    } else if (g_argStore.HasArg("-usehd")) {
        const bool useHD = g_argStore.GetFlagArg("-usehd", true);
        bool isHD = false;
        {
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            isHD = !wallet->hdChainState.masterKeyId.IsZero();
        }
        if (isHD && !useHD) {
            FailWith(TF("Error loading %s: You can't disable HD on an already existing HD wallet", name));
            return nullptr;
        }
        if (!isHD && useHD) {
            FailWith(TF("Error loading %s: You can't enable HD on an already existing non-HD wallet", name));
            return nullptr;
        }
    }

    LogMessage(" wallet      %15dms\n", CurrentTimeMillis() - started);
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        (void)wallet->TopUpKeyPool(0);
    }

    const CBlockIndex* start = nullptr;
    const CBlockIndex* tip = nullptr;
    bool scan = false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        start = chainActive.Genesis();
        if (!g_argStore.GetFlagArg("-rescan", false)) {
            CWalletDB db(*wallet->pwalletdbFile, "r+");
            CBlockLocator locator;
            if (db.FetchBestBlock(locator)) start = FindLocatorForkInActiveChain(chainActive, locator);
        }
        tip = chainActive.Tip();
        scan = tip != nullptr && tip != start;
        // A block an earlier scan missed is scanned again, whatever the best
        // block says; one beyond this chain's end is no longer there to miss.
        const int32_t unscanned = wallet->nFirstUnscannedHeight;
        if (unscanned >= 0 && unscanned <= chainActive.Height()) {
            if (start == nullptr || unscanned <= start->nHeight) start = chainActive.AtHeight(unscanned);
            scan = true;
        }
        // A transaction whose record names a block the index does not hold,
        // though the chain holds it, is found again in its block; one whose
        // block merely has not arrived comes with that block.
        const CBlockIndex* misplaced = tip != nullptr ? wallet->FirstBlockOfTxsInUnknownBlocks() : nullptr;
        if (misplaced != nullptr) {
            if (start == nullptr || misplaced->nHeight < start->nHeight) start = misplaced;
            scan = true;
        }
        std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
        wallet->pindexLastProcessed = tip;
    }
    // From its first block on, the scan is owed until it is complete: the
    // hub's best blocks stop before it, and a process killed meanwhile
    // scans again from there at its next start.
    if (scan) {
        MarkUnscannedFrom(*wallet, start->nHeight);
    } else if (wallet->nFirstUnscannedHeight >= 0) {
        ClearUnscannedMark(*wallet);
    }
    HubConnection connection(*wallet);

    if (scan) {
        int height = 0;
        const int startHeight = start != nullptr ? start->nHeight : 0;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            // Blocks older than every key hold none of the wallet's
            // transactions: the scan, and with it the pruning check, begins
            // at the wallet's birth, however early the start came out.
            int64_t earliest = 0;
            {
                std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
                earliest = wallet->nEarliestKeyTime;
            }
            while (start != nullptr && earliest != 0 &&
                   static_cast<int64_t>(start->nTime) < earliest - RESCAN_BIRTH_MARGIN_SECONDS) {
                start = chainActive.Includes(start) ? chainActive.AtHeight(start->nHeight + 1) : nullptr;
            }
            if (fPruneMode.load() && start != nullptr) {
                const CBlockIndex* block = tip;
                while (block != start && block->pprev != nullptr && (block->pprev->nStatus & BLOCK_HAVE_DATA) != 0 &&
                       block->pprev->nTx > 0) {
                    block = block->pprev;
                }
                if (block != start) {
                    FailWith(T("Prune: last wallet synchronisation goes beyond pruned data. You need to -reindex "
                               "(download the whole blockchain again in case of pruned node)"));
                    return nullptr;
                }
            }
            height = chainActive.Height();
        }
        Progress("Rescanning...");
        LogMessage("Rescanning last %i blocks (from block %i)...\n", height - startHeight, startHeight);

        const int64_t rescanStarted = CurrentTimeMillis();
        const CBlockIndex* unread = nullptr;
        const CBlockIndex* firstUnscanned = nullptr;
        {
            WalletRescanReservation reservation(*wallet);
            if (!reservation.reserve()) {
                FailWith(T("Failed to rescan the wallet during initialization"));
                return nullptr;
            }
            unread = wallet->ScanChainForWalletTxs(start, nullptr, reservation, true, &firstUnscanned);
        }
        LogMessage(" rescan      %15dms\n", CurrentTimeMillis() - rescanStarted);
        if (firstUnscanned != nullptr) {
            // Blocks the scan could not read (or never reached) may hold the
            // wallet's transactions: no best block is stored past the first
            // of them, and the next start scans again from it.
            int firstHeight;
            {
                std::lock_guard<std::recursive_mutex> lock(cs_main);
                firstHeight = firstUnscanned->nHeight;
            }
            MarkUnscannedFrom(*wallet, firstHeight);
            if (unread != nullptr) {
                LogMessage("Rescan could not read block %d; the wallet scans again from it at the next start\n",
                           firstHeight);
                ShowInitWarning(TF("Error reading block %d while rescanning the wallet; it will be scanned again at the next start.",
                                   firstHeight));
            } else {
                LogMessage("Rescan stopped before block %d; the wallet scans again from it at the next start\n",
                           firstHeight);
            }
        } else {
            ClearUnscannedMark(*wallet);
            wallet->pwalletdbFile->CountUpdate();
        }
        CBlockLocator locator;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            locator = chainActive.BuildLocator();
        }
        // Stops before the first block not scanned, if there is one.
        wallet->SetBestChain(locator);

        if (zap && g_argStore.GetStrArg("-zapwallettxes", "1") != "2") RestoreZappedTxMetadata(*wallet, zapped);
    }

    wallet->fBroadcastEnabled = g_argStore.GetFlagArg("-walletbroadcast", DEFAULT_WALLETBROADCAST);
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        LogMessage("setKeyPool.size() = %u\n",
                   static_cast<unsigned>(wallet->setExternalKeyPool.size() + wallet->setInternalKeyPool.size()));
        LogMessage("mapWallet.size() = %u\n", static_cast<unsigned>(wallet->mapWallet.size()));
        LogMessage("mapAddressBook.size() = %u\n", static_cast<unsigned>(wallet->mapAddressBook.size()));
    }
    connection.Keep();
    return wallet;
}

} // namespace

std::unique_ptr<CWallet> CreateWalletFromFile(const std::string& name)
{
    // Any handle on the file may be refused (a copy of a wallet already
    // open, a file the library cannot open or gave up on) and any write
    // of the load, the pool's top-up or the scan may fail (a full disk):
    // each is a start-up error naming the file and the reason, and the
    // file keeps what it held.
    try {
        return LoadWalletFile(name);
    } catch (const std::exception& e) {
        const std::string failure = g_walletDbEnv.FileEnvFailure(name);
        FailWith(!failure.empty() ? failure : TF("Error loading %s", name) + ": " + e.what());
    }
    return nullptr;
}

// --- The running node and shutdown ---

void StartAllWallets(CScheduler& scheduler)
{
    for (CWallet* wallet : g_loadedWallets) {
        if (wallet != nullptr) wallet->AfterLoadStart(scheduler);
    }
}

void FlushAllWallets()
{
    for (CWallet* wallet : g_loadedWallets) {
        if (wallet != nullptr) wallet->pwalletdbFile->FlushEnv(false);
    }
}

void StopAllWallets()
{
    // Waiting -walletnotify commands must not outlive the wallets.
    StopWalletNotifyCommands(WALLET_NOTIFY_SHUTDOWN_GRACE);
    std::string kept;
    for (CWallet* wallet : g_loadedWallets) {
        std::string reason;
        if (wallet != nullptr && !wallet->pwalletdbFile->FlushEnv(true, &reason)) kept = reason;
        // Whatever the flush wrote, a write this process could not confirm
        // may or may not be in the file: not a clean stop.
        if (wallet != nullptr && wallet->pwalletdbFile->WriteOutUnconfirmed() && kept.empty()) {
            kept = "the wallet file " + wallet->pwalletdbFile->FileName() +
                   " could not confirm a write, so its latest changes may be in it or not";
        }
    }
    // The shutdown shows it as data that could not be written.
    if (!kept.empty()) throw std::runtime_error(kept);
}

void CloseAllWallets()
{
    for (CWallet* wallet : g_loadedWallets) {
        if (wallet == nullptr) continue;
        // The node disconnected every validation listener before this step.
        wallet->fConnectedToHub = false;
        delete wallet;
    }
    g_loadedWallets.clear();
}
