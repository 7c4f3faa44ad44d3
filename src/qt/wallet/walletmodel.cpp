/*
 * Backs the GUI's wallet pages with a loaded wallet, and implements the scope object that locks a
 * wallet again after a temporary unlock. Wallet notifications pass through a shared relay, which
 * queues them as calls on the model's own thread. A transaction notice only sets a flag there; the
 * next timer tick that gets both locks reads the balances and emits any change. Requests from the
 * pages go straight to the wallet, and where a method here takes both locks, cs_main comes before
 * the wallet's lock. The constructor subscribes once the wallet's table models are built, and the
 * destructor undoes that before any member goes.
 */
#include <qt/wallet/walletmodel.h>

#include <qt/coretexts.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/recentrequeststablemodel.h>
#if __has_include(<qt/wallet/transactiontablemodel.h>)
#include <qt/wallet/transactiontablemodel.h>
#endif

#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <signing/ownership.h>
#include <util/args.h>
#include <wallet/coinselection.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <QDebug>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <boost/signals2/connection.hpp>

#include <mutex>

// What the wallet's signal handlers share with the model. A handler runs
// under the mutex and the model clears its pointer under it before it goes,
// so a handler on a node thread never posts to a model being destroyed; a
// call already posted dies with the model (Qt drops it with its context).
struct WalletModelRelay {
    // Guards the model pointer against handlers on other threads. The connections list is touched
    // only while subscribing and unsubscribing, so it needs no lock.
    std::mutex mutex;
    WalletModel* model = nullptr;
    std::vector<boost::signals2::connection> connections;

    // fn is copied into the queued call because it runs after the handler has returned; it must
    // own what it uses and hold no references to the signal's arguments.
    template <typename Fn>
    void post(Fn fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!model) return;
        WalletModel* target = model;
        // Queued even when the caller is already on the model's thread, so fn never runs inside
        // the wallet's signal emission or under this mutex. The mutex is therefore held only for
        // the time it takes to post.
        QMetaObject::invokeMethod(target, [target, fn] { fn(target); }, Qt::QueuedConnection);
    }
};

// --- WalletUnlockScope ---

WalletUnlockScope::WalletUnlockScope(WalletModel* m, bool u, bool r) : model(m), usable(u), relockOnEnd(r) {}

WalletUnlockScope::~WalletUnlockScope() { relock(); }

// The source keeps its model and usable values but loses the duty to relock, so exactly one of the
// two scopes locks the wallet at its end.
WalletUnlockScope::WalletUnlockScope(WalletUnlockScope&& other) noexcept
    : model(other.model), usable(other.usable), relockOnEnd(other.relockOnEnd)
{
    other.relockOnEnd = false;
}

WalletUnlockScope& WalletUnlockScope::operator=(WalletUnlockScope&& other) noexcept
{
    // Without this test a self-move would lock the wallet at once and drop the duty. For two
    // different scopes, the duty this one already had is carried out before it is overwritten.
    if (this != &other) {
        relock();
        model = other.model;
        usable = other.usable;
        relockOnEnd = other.relockOnEnd;
        other.relockOnEnd = false;
    }
    return *this;
}

void WalletUnlockScope::relock()
{
    // An unusable scope means the wallet stayed locked, so there is nothing to undo. The empty
    // passphrase is a filler: changeLockState does not read it when locking.
    if (model && usable && relockOnEnd) model->changeLockState(true, SecureString());
    // Clearing the flag makes a second call do nothing, for instance when the destructor follows a
    // move assignment.
    relockOnEnd = false;
}

// --- WalletModel ---

namespace {
// Shared by all wallet models and read once in each constructor, so a hook set later does not
// reach models that already exist.
WalletModel::KeyValueModelsHook g_keyValueModelsHook = nullptr;
}

WalletModel::WalletModel(const PlatformTheme* theme, CWallet* w, OptionsModel* options, QObject* parent)
    : QObject(parent), wallet(w), fHaveWatchOnly(w->HasAnyWatchScript()), m_optionsModel(options),
      relay(std::make_shared<WalletModelRelay>())
{
    // The history, receive and key-value models join here, in this order,
    // as their pages are built: the transaction table (with the theme),
    // the recent requests, then the record, namespace and bookmark models
    // of kinds 0, 1, 2.
    (void)theme;
    m_addressTableModel = new AddressTableModel(wallet, this);
#if __has_include(<qt/wallet/transactiontablemodel.h>)
    m_transactionTableModel = new TransactionTableModel(theme, wallet, m_optionsModel, this);
#endif
    m_recentRequestsTableModel = new RecentRequestsTableModel(wallet, this);

    pollTimer = new QTimer(this);
    // The first tick comes one interval after construction. cachedNumBlocks starts at 0, so with a
    // chain at height 120 that tick already reads the balances.
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(POLL_INTERVAL_MS);

    subscribeToWallet();
    // Runs last because the hook receives a model still under construction: the address and
    // request tables, the timer and the subscription are in place by then.
    if (g_keyValueModelsHook) g_keyValueModelsHook(*this);
}

void WalletModel::SetKeyValueModelsHook(KeyValueModelsHook hook) { g_keyValueModelsHook = hook; }

void WalletModel::setKeyValueModels(int kind, YeltTableModel* records, YeltNamespaceModel* namespaces,
                                    YeltBookmarksModel* bookmarks)
{
    // The arrays have three slots, so a kind such as -1 or 3 is dropped here without a word, and
    // the getters below answer null for it.
    if (kind < 0 || kind >= 3) return;
    yeltTableModels[kind] = records;
    yeltNamespaceModels[kind] = namespaces;
    yeltBookmarksModels[kind] = bookmarks;
}

// Unsubscribing happens in the body, while the members and the QObject base are still whole, so a
// handler posting at that moment still has a valid target.
WalletModel::~WalletModel() { unsubscribeFromWallet(); }

YeltTableModel* WalletModel::getYeltTableModel(int kind) const
{
    return kind >= 0 && kind < 3 ? yeltTableModels[kind] : nullptr;
}

YeltNamespaceModel* WalletModel::getYeltNamespaceModel(int kind) const
{
    return kind >= 0 && kind < 3 ? yeltNamespaceModels[kind] : nullptr;
}

YeltBookmarksModel* WalletModel::getYeltBookmarksModel(int kind) const
{
    return kind >= 0 && kind < 3 ? yeltBookmarksModels[kind] : nullptr;
}

// --- Balances ---

CAmount WalletModel::trustedBalance(const CCoinControlOptions* options) const
{
    // With options given, the result is the sum of the coins available under them rather than the
    // wallet's overall trusted balance. recheckBalances passes none.
    if (options) return wallet->SumAvailableCoins(options);
    return wallet->GetTrustedBalance();
}

CAmount WalletModel::pendingBalance() const { return wallet->GetPendingBalance(); }
CAmount WalletModel::maturingBalance() const { return wallet->GetMaturingBalance(); }
CAmount WalletModel::watchOnlyTrustedBalance() const { return wallet->GetTrustedWatchOnlyBalance(); }
CAmount WalletModel::watchOnlyPendingBalance() const { return wallet->GetPendingWatchOnlyBalance(); }
CAmount WalletModel::watchOnlyMaturingBalance() const { return wallet->GetMaturingWatchOnlyBalance(); }

void WalletModel::recheckBalances()
{
    const CAmount trusted = trustedBalance();
    const CAmount pending = pendingBalance();
    const CAmount maturing = maturingBalance();
    CAmount watchTrusted = 0;
    CAmount watchPending = 0;
    CAmount watchMaturing = 0;
    // Without watch-only scripts the three values stay 0. If the flag has just gone from true to
    // false, cached non-zero values then differ from 0 and the change is still emitted.
    if (fHaveWatchOnly) {
        watchTrusted = watchOnlyTrustedBalance();
        watchPending = watchOnlyPendingBalance();
        watchMaturing = watchOnlyMaturingBalance();
    }
    // The caches start at 0, so an empty wallet's first read emits nothing; a page has to fetch
    // its starting values itself.
    if (trusted == cachedTrusted && pending == cachedPending && maturing == cachedMaturing &&
        watchTrusted == cachedWatchTrusted && watchPending == cachedWatchPending &&
        watchMaturing == cachedWatchMaturing) {
        return;
    }
    // The caches are updated before the signal goes out, so a slot that calls back into
    // recheckBalances finds no difference and does not emit again.
    cachedTrusted = trusted;
    cachedPending = pending;
    cachedMaturing = maturing;
    cachedWatchTrusted = watchTrusted;
    cachedWatchPending = watchPending;
    cachedWatchMaturing = watchMaturing;
    Q_EMIT balanceChanged(trusted, pending, maturing, watchTrusted, watchPending, watchMaturing);
}

void WalletModel::pollBalanceChanged()
{
    // Never wait here: a long validation step holds cs_main, and the GUI
    // must stay live. The next tick tries again.
    std::unique_lock<std::recursive_mutex> chainLock(cs_main, std::try_to_lock);
    if (!chainLock.owns_lock()) return;
    std::unique_lock<WalletStateMutex> walletLock(wallet->cs_walletState, std::try_to_lock);
    if (!walletLock.owns_lock()) return;

    const int height = chainActive.Height();
    // Work is needed only for a new height or a transaction notice. For example, at cached height
    // 100 with no notice the tick ends here; at 101, or at 100 with forceRecheck set, it goes on.
    if (!forceRecheck && height == cachedNumBlocks) return;
    // Cleared only after both locks were obtained, so a tick that gave up above leaves the request
    // standing for the next one.
    forceRecheck = false;
    cachedNumBlocks = height;
    recheckBalances();
#if __has_include(<qt/wallet/transactiontablemodel.h>)
    // Confirmation counts move with the height, so they are refreshed on the same ticks, even when
    // no balance changed and no signal was emitted.
    if (m_transactionTableModel) m_transactionTableModel->updateConfirmations();
#endif
}

// --- Encryption and keys ---

int WalletModel::encryptionState() const
{
    if (!wallet->IsEncrypted()) return NotEncrypted;
    return wallet->IsKeyStoreLocked() ? EncryptedLocked : EncryptedUnlocked;
}

bool WalletModel::applyEncryption(bool encrypt, const SecureString& passphrase)
{
    // Turning encryption off is not offered.
    if (!encrypt) return false;
    return wallet->EncryptWithPassphrase(passphrase);
}

bool WalletModel::changeLockState(bool lock, const SecureString& passphrase, bool* damaged)
{
    // Reset first, so the caller can read it after any outcome, including locking, which never
    // reports damage.
    if (damaged != nullptr) *damaged = false;
    if (lock) return wallet->LockKeyStore();
    return wallet->UnlockWithPassphrase(passphrase, damaged);
}

// A refused write of a right old passphrase passes the wallet file's error
// (WalletFileError) on to the dialog, which says what holds after a restart.
bool WalletModel::replacePassphrase(const SecureString& oldPass, const SecureString& newPass, bool* damaged)
{
    // Held across both steps, so no other thread that takes this lock can change the key store
    // between the locking and the passphrase change.
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    wallet->LockKeyStore();
    return wallet->ChangePassphrase(oldPass, newPass, damaged);
}

unsigned WalletModel::encryptedKeysWithoutMasterKey() const
{
    return wallet->LacksMasterKey() ? static_cast<unsigned>(wallet->CountEncryptedKeys()) : 0;
}

bool WalletModel::backupWalletTo(const QString& filename, std::string* reason)
{
    return wallet->pwalletdbFile->BackupTo(filename.toLocal8Bit().toStdString(), reason);
}

// A locked wallet that the user unlocks gives usable and relock both true, so the scope locks it
// at its end. If the user cancels, usable is false and the scope does nothing. A wallet that was
// unlocked or unencrypted gives a usable scope that leaves its state alone.
WalletUnlockScope WalletModel::acquireUnlock()
{
    const bool wasLocked = encryptionState() == EncryptedLocked;
    if (wasLocked) Q_EMIT requireUnlock();
    // The signal returns no answer, so the outcome is read from the wallet's state. This depends
    // on the slot having finished before the emission returns; a queued connection would always
    // look like a refusal.
    const bool usable = encryptionState() != EncryptedLocked;
    return WalletUnlockScope(this, usable, wasLocked);
}

bool WalletModel::findPublicKey(const CKeyID& id, CPubKey& pubkey) const { return wallet->FindPubKey(id, pubkey); }

bool WalletModel::findPrivateKey(const CKeyID& id, CKey& key) const { return wallet->FindKey(id, key); }

bool WalletModel::canSpendDestination(const CTxDestination& destination) const
{
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    // Tests the spendable bit alone, so a destination the wallet merely watches gives false.
    return (IsMineDestination(*wallet, destination, SIGNATURE_VERSION_LEGACY) & OWN_SPENDABLE) != 0;
}

bool WalletModel::isValidAddressText(const QString& address) const
{
    return IsValidAddressString(address.toStdString());
}

// --- Coins ---

void WalletModel::coinsByAddress(std::map<QString, std::vector<COutput>>& out) const
{
    // Adds to out without clearing it. Destinations that format to the same text share one entry,
    // and their coins are appended in turn.
    for (const auto& group : wallet->GroupCoinsByAddress()) {
        std::vector<COutput>& entry = out[QString::fromStdString(FormatAddress(group.first))];
        entry.insert(entry.end(), group.second.begin(), group.second.end());
    }
}

void WalletModel::outputsForOutpoints(const std::vector<COutPoint>& outpoints, std::vector<COutput>& out) const
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    for (const COutPoint& outpoint : outpoints) {
        const auto it = wallet->mapWallet.find(outpoint.hash);
        // Outpoints of transactions the wallet does not hold are skipped, as are those with
        // negative depth below. The result can thus be shorter than the request, and positions in
        // the two lists need not match.
        if (it == wallet->mapWallet.end()) continue;
        const int depth = it->second.GetChainDepth();
        // Depth 0, not yet in a block, passes; -1 does not.
        if (depth < 0) continue;
        COutput output;
        // Points into mapWallet and is handed out past the end of the locks, so it is good only
        // while that wallet entry exists.
        output.walletTx = &it->second;
        output.outputIndex = static_cast<int>(outpoint.n);
        output.depth = depth;
        // These three flags are set outright, not worked out from the keys or the transaction;
        // callers must not read them as the result of a check.
        output.spendable = true;
        output.solvable = true;
        output.safe = true;
        out.push_back(output);
    }
}

bool WalletModel::isOutpointSpent(const COutPoint& outpoint) const
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    return wallet->IsOutputSpent(outpoint.hash, outpoint.n);
}

bool WalletModel::isCoinLocked(uint256 txid, uint32_t index) const
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    return wallet->IsOutpointLocked(txid, index);
}

void WalletModel::lockOutpoint(COutPoint& outpoint)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    wallet->LockOutpoint(outpoint);
}

void WalletModel::unlockOutpoint(COutPoint& outpoint)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    wallet->UnlockOutpoint(outpoint);
}

void WalletModel::lockedOutpoints(std::vector<COutPoint>& out)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    wallet->ListLockedOutpoints(out);
}

// --- Receive requests ---

void WalletModel::readReceiveRequests(std::vector<std::string>& out)
{
    out = wallet->ListDestDataByPrefix("rr");
}

bool WalletModel::writeReceiveRequest(const std::string& address, int64_t id, const std::string& request)
{
    const CTxDestination destination = ParseAddress(address);
    // The id is part of the key, so one address can hold several requests: id 7 is stored under
    // "rr7". readReceiveRequests finds them all by the "rr" prefix.
    const std::string key = "rr" + std::to_string(id);
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    // An empty request means delete; there is no separate removal method.
    if (request.empty()) return wallet->RemoveDestinationData(destination, key);
    return wallet->AddDestinationData(destination, key, request);
}

// --- Transactions and settings ---

bool WalletModel::isAbandonable(const uint256& txid) const { return wallet->CanAbandonTx(txid); }

bool WalletModel::abandonWalletTransaction(const uint256& txid) const
{
    // Tells a failed file write apart from the wallet's other refusals. Those return false without
    // a box, so the caller has to report them.
    bool refusedByFile = false;
    bool abandoned = false;
    {
        // The inner block ends both locks before the message box opens. The box runs its own event
        // loop until the user answers, and node threads needing cs_main would wait that long.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
        abandoned = wallet->AbandonWalletTx(txid, &refusedByFile);
    }
    // Nothing was abandoned: the box says why, as other refused writes do,
    // and runs without the locks.
    if (refusedByFile) {
        QMessageBox::critical(nullptr, tr("Abandon transaction"),
                              TranslateCoreMessage(QString::fromStdString(
                                  WalletFileNotWritten(wallet->pwalletdbFile->FileName()).what())));
    }
    return abandoned;
}

bool WalletModel::walletSupportEnabled() { return !g_argStore.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET); }

bool WalletModel::usesHdKeys() const { return wallet->HasHDMasterKey(); }

int WalletModel::defaultOutputKind() const { return static_cast<int>(g_walletSettings.addressType); }

int WalletModel::defaultConfirmationTarget() const { return g_walletSettings.txConfirmTarget; }

// --- Slots ---

void WalletModel::updateStatus()
{
    const int state = encryptionState();
    // An unencrypted wallet emits nothing, so listeners only ever receive the locked or unlocked
    // state from here.
    if (state != NotEncrypted) Q_EMIT encryptionStatusChanged(state);
}

// Only marks the balances as stale. A burst of 500 notices during a rescan therefore costs one
// reading at the next successful tick, not 500.
void WalletModel::updateTransaction() { forceRecheck = true; }

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    if (m_addressTableModel) m_addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonly)
{
    // The balances are not read here; the new flag counts from the next recheckBalances.
    fHaveWatchOnly = fHaveWatchonly;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonly);
}

// --- Wallet notifications ---

namespace {

void NotifyKeyStoreStatusChanged(const std::shared_ptr<WalletModelRelay>& relay, CCryptoKeyStore*)
{
    qDebug() << "NotifyKeyStoreStatusChanged";
    relay->post([](WalletModel* model) { model->updateStatus(); });
}

void NotifyAddressBookChanged(const std::shared_ptr<WalletModelRelay>& relay, CWallet*,
                              const CTxDestination& address, const std::string& label, bool isMine,
                              const std::string& purpose, ChangeType status)
{
    // The arguments are references that may end with the emission, so they are turned into QString
    // values here and the queued call captures copies.
    const QString addressText = QString::fromStdString(FormatAddress(address));
    const QString labelText = QString::fromStdString(label);
    const QString purposeText = QString::fromStdString(purpose);
    const int statusValue = static_cast<int>(status);
    qDebug().noquote() << "NotifyAddressBookChanged: " + addressText + " " + labelText +
                    " isMine=" + QString::number(isMine) + " purpose=" + purposeText +
                    " status=" + QString::number(statusValue);
    relay->post([=](WalletModel* model) {
        model->updateAddressBook(addressText, labelText, isMine, purposeText, statusValue);
    });
}

void OnWalletTransactionChanged(const std::shared_ptr<WalletModelRelay>& relay)
{
    // The transaction id and kind of change are dropped by the subscription, since the model reads
    // whole balances and needs only to know that something changed.
    relay->post([](WalletModel* model) { model->updateTransaction(); });
}

void OnWalletProgress(const std::shared_ptr<WalletModelRelay>& relay, const std::string& title, int percent)
{
    const QString titleText = QString::fromStdString(title);
    // The signal is emitted from inside the queued call, so its slots start from the model's
    // thread and not from the one doing the wallet's work.
    relay->post([=](WalletModel* model) { Q_EMIT model->showProgress(titleText, percent); });
}

void OnWalletWatchOnlyChanged(const std::shared_ptr<WalletModelRelay>& relay, bool haveWatchOnly)
{
    relay->post([=](WalletModel* model) { model->updateWatchOnlyFlag(haveWatchOnly); });
}

} // namespace

void WalletModel::subscribeToWallet()
{
    // Set before the first connect, so no early notification finds a null model and is lost. No
    // mutex is needed yet, as no handler can be running.
    relay->model = this;
    // The handlers hold the relay, never the model.
    const std::shared_ptr<WalletModelRelay> r = relay;
    // Each lambda holds its own shared_ptr, which keeps the relay and its mutex alive if a handler
    // is still running after the model is gone. A boost connection refers to its slot only weakly,
    // so the list inside the relay makes no ownership cycle.
    r->connections.push_back(
        wallet->NotifyCryptoStatusChanged.connect([r](CCryptoKeyStore* store) { NotifyKeyStoreStatusChanged(r, store); }));
    r->connections.push_back(wallet->NotifyAddressBookChanged.connect(
        [r](CWallet* w, const CTxDestination& address, const std::string& label, bool isMine,
            const std::string& purpose, ChangeType status) {
            NotifyAddressBookChanged(r, w, address, label, isMine, purpose, status);
        }));
    r->connections.push_back(wallet->NotifyTransactionChanged.connect(
        [r](CWallet*, const uint256&, ChangeType) { OnWalletTransactionChanged(r); }));
    r->connections.push_back(
        wallet->ShowProgress.connect([r](const std::string& title, int percent) { OnWalletProgress(r, title, percent); }));
    r->connections.push_back(
        wallet->NotifyWatchonlyChanged.connect([r](bool haveWatchOnly) { OnWalletWatchOnlyChanged(r, haveWatchOnly); }));
}

void WalletModel::unsubscribeFromWallet()
{
    // disconnect() prevents later calls but does not wait for one in progress, so it is not enough
    // by itself; clearing the pointer under the mutex covers that case.
    for (boost::signals2::connection& connection : relay->connections) connection.disconnect();
    relay->connections.clear();
    // A handler already running on a node thread finishes first; later ones
    // find no model.
    std::lock_guard<std::mutex> lock(relay->mutex);
    relay->model = nullptr;
}
