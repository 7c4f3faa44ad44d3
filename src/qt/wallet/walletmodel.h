// The wallet model: the one bridge between the wallet pages and a loaded
// wallet. It owns the pages' table models, caches the six balances and
// polls them every 250 ms with try-locks, turns the wallet's notifications
// (raised on node threads) into queued calls on the GUI thread, and offers
// the wallet operations the pages need: encryption and unlocking, coins for
// coin control, receive-request storage, abandoning, sending
// (walletmodel_send.cpp), fee bumps (walletmodel_feebump.cpp) and the
// key-value writes (walletmodel_kv.cpp).
//
// Threads: GUI thread only. The wallet outlives the model.
#ifndef YELT_QT_WALLET_WALLETMODEL_H
#define YELT_QT_WALLET_WALLETMODEL_H

#include <qt/sendcoinsrecipient.h>

#include <util/amount.h>
#include <util/uint256.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <support/allocators.h>

class AddressTableModel;
class CCoinControlOptions;
class CCryptoKeyStore;
class CKey;
class CKeyID;
class COutPoint;
class CPubKey;
class CWallet;
class OptionsModel;
class PendingWalletTransaction;
class PlatformTheme;
class RecentRequestsTableModel;
class TransactionTableModel;
class YeltBookmarksModel;
class YeltNamespaceModel;
class YeltTableModel;
struct COutput;
struct WalletModelRelay;
class QTimer;

#include <script/standard.h>

// One key-value record row; height -1 while the operation is in the pool.
struct YeltRecordEntry {
    std::string key;
    std::string value;
    int64_t height = -1;
    QDateTime date;
};

// One namespace of the wallet: id text, display name, found in the chain.
struct YeltNamespaceEntry {
    std::string id;
    std::string name;
    bool confirmed = false;
};

class WalletModel;

// An unlock request's scope: usable when the wallet is not locked after the
// request; at its end it locks the wallet again when the request unlocked
// it. Moving it hands the relock duty on.
class WalletUnlockScope
{
public:
    WalletUnlockScope(WalletModel* model, bool usable, bool relockOnEnd);
    ~WalletUnlockScope();
    WalletUnlockScope(WalletUnlockScope&& other) noexcept;
    WalletUnlockScope& operator=(WalletUnlockScope&& other) noexcept;
    WalletUnlockScope(const WalletUnlockScope&) = delete;
    WalletUnlockScope& operator=(const WalletUnlockScope&) = delete;

    bool isUsable() const { return usable; }

private:
    void relock();

    WalletModel* model;
    bool usable;
    bool relockOnEnd;
};

class WalletModel : public QObject
{
    Q_OBJECT

public:
    // Results of sending (0-9) and of the key-value writes (10-17); the
    // pages take 0 or less for success.
    enum PaymentStatus : int {
        Success = 0,
        BadAmount = 1,
        BadAddress = 2,
        OverBalance = 3,
        OverBalanceWithFee = 4,
        RepeatedAddress = 5,
        CreateFailed = 6,
        CommitFailed = 7,
        FeeTooHigh = 8,
        RequestExpired = 9,
        BadNamespace = 10,
        KeyTooLong = 11,
        NameTooLong = 12,
        KeyMissing = 13,
        ValueTooLong = 14,
        NotNamespaceOwner = 15,
        FundsTooLow = 16,
        UnknownFailure = 17,
    };

    struct PaymentResult {
        PaymentStatus status = Success;
        QString commitFailureReason; // empty unless status is CommitFailed
        QString createFailureReason; // the wallet's reason when status is CreateFailed
    };

    enum WalletEncryptionState : int { NotEncrypted = 0, EncryptedLocked = 1, EncryptedUnlocked = 2 };

    // The kind of a key-value namespace; never stored, it follows from the keys.
    enum YeltNamespaceKind : int { Yelt = 0, Ovc = 1, Ovr = 2 };

    WalletModel(const PlatformTheme* theme, CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    ~WalletModel() override;

    // Key-value payment per operation and the lengths the writes accept.
    static constexpr CAmount YELT_OPERATION_AMOUNT = 1000000;
    static constexpr size_t MAX_KEY_BYTES = 255;
    static constexpr size_t MAX_VALUE_BYTES = 3072;
    static constexpr size_t MAX_NAME_BYTES = 255;

    OptionsModel* optionsModel() const { return m_optionsModel; }
    AddressTableModel* addressTableModel() const { return m_addressTableModel; }
    // The models of the history and receive pages; none until their pages
    // are built.
    TransactionTableModel* transactionTableModel() const { return m_transactionTableModel; }
    RecentRequestsTableModel* recentRequestsTableModel() const { return m_recentRequestsTableModel; }
    // The key-value models of kind 0, 1 or 2; null for any other kind.
    YeltTableModel* getYeltTableModel(int kind) const;
    YeltNamespaceModel* getYeltNamespaceModel(int kind) const;
    YeltBookmarksModel* getYeltBookmarksModel(int kind) const;
    // The key-value models live in the library above this one: its hook,
    // installed at start-up, builds them as children of each new model
    // through setKeyValueModels (kinds 0, 1, 2).
    using KeyValueModelsHook = void (*)(WalletModel& model);
    static void SetKeyValueModelsHook(KeyValueModelsHook hook);
    void setKeyValueModels(int kind, YeltTableModel* records, YeltNamespaceModel* namespaces,
                           YeltBookmarksModel* bookmarks);

    // --- Balances ---
    CAmount trustedBalance(const CCoinControlOptions* options = nullptr) const;
    CAmount pendingBalance() const;
    CAmount maturingBalance() const;
    CAmount watchOnlyTrustedBalance() const;
    CAmount watchOnlyPendingBalance() const;
    CAmount watchOnlyMaturingBalance() const;
    bool hasWatchOnlyAddresses() const { return fHaveWatchOnly; }
    // Reads the balances and emits balanceChanged when one differs.
    // Caller holds cs_main and the wallet's lock (or may take them).
    void recheckBalances();

    // --- Encryption and keys ---
    int encryptionState() const;
    bool applyEncryption(bool encrypt, const SecureString& passphrase);
    /** damaged (when given): an unlock failed although the passphrase is right, as some keys do not decrypt. */
    bool changeLockState(bool lock, const SecureString& passphrase, bool* damaged = nullptr);
    bool replacePassphrase(const SecureString& oldPass, const SecureString& newPass, bool* damaged = nullptr);
    /** The encrypted keys of a wallet that holds no master key (no passphrase can unlock it); 0 otherwise. */
    unsigned encryptedKeysWithoutMasterKey() const;
    /** A copy of the wallet file at filename; false with the storage's reason (in English) when refused or failed. */
    bool backupWalletTo(const QString& filename, std::string* reason = nullptr);
    WalletUnlockScope acquireUnlock();
    bool findPublicKey(const CKeyID& id, CPubKey& pubkey) const;
    bool findPrivateKey(const CKeyID& id, CKey& key) const;
    bool canSpendDestination(const CTxDestination& destination) const;
    bool isValidAddressText(const QString& address) const;

    // --- Coins for coin control ---
    void coinsByAddress(std::map<QString, std::vector<COutput>>& out) const;
    void outputsForOutpoints(const std::vector<COutPoint>& outpoints, std::vector<COutput>& out) const;
    bool isOutpointSpent(const COutPoint& outpoint) const;
    bool isCoinLocked(uint256 txid, uint32_t index) const;
    void lockOutpoint(COutPoint& outpoint);
    void unlockOutpoint(COutPoint& outpoint);
    void lockedOutpoints(std::vector<COutPoint>& out);

    // --- Receive requests (destination data under "rr" + id) ---
    void readReceiveRequests(std::vector<std::string>& out);
    bool writeReceiveRequest(const std::string& address, int64_t id, const std::string& request);

    // --- Transactions and settings ---
    bool isAbandonable(const uint256& txid) const;
    bool abandonWalletTransaction(const uint256& txid) const;
    // Held, replaceable and not yet replaced (walletmodel_feebump.cpp).
    bool isFeeBumpable(const uint256& txid) const;
    static bool walletSupportEnabled();
    bool usesHdKeys() const;
    int defaultOutputKind() const;
    int defaultConfirmationTarget() const;

    // --- Sending (walletmodel_send.cpp) ---
    // Checks the recipients and creates the signed transaction under
    // cs_main and the wallet's lock. A creation failure carries the
    // wallet's reason and is shown through message once both locks are
    // released (the main window's box waits for the user).
    PaymentResult preparePayment(PendingWalletTransaction& transaction, const CCoinControlOptions& options);
    PaymentResult commitPayment(PendingWalletTransaction& transaction);
    // Builds a higher-fee replacement of txid, asks the user, signs and
    // commits it; every failure shows its own box. True when committed.
    bool raiseTransactionFee(uint256 txid);

    // --- Key-value operations (walletmodel_kv.cpp) ---
    // The collectors take the namespace id bytes, the rest its text.
    std::vector<YeltRecordEntry> collectNamespaceRecords(const std::string& namespaceBytes);
    std::vector<YeltRecordEntry> collectOverlayNamespaceRecords(const std::string& namespaceBytes);
    bool isYeltNamespace(const std::string& idText);
    bool isOvcNamespace(const std::string& idText);
    bool isOvrNamespace(const std::string& idText);
    void listOwnedNamespaces(std::vector<YeltNamespaceEntry>& out, int kind);
    int putYeltRecord(const std::string& idText, const std::string& key, const std::string& value);
    int deleteYeltRecord(const std::string& idText, const std::string& key);
    // On success (0) idOut is the new namespace's id text. When the
    // registration went through but the name record of an OVC or OVR
    // namespace did not, idOut is set and the put's failure is returned;
    // on any other failure idOut is empty.
    int createYeltNamespace(const std::string& displayName, std::string& idOut, int kind);

    // The poll interval of the balances.
    static constexpr int POLL_INTERVAL_MS = 250;

Q_SIGNALS:
    void balanceChanged(CAmount balance, CAmount unconfirmedBalance, CAmount immatureBalance,
                        CAmount watchOnlyBalance, CAmount watchUnconfBalance, CAmount watchImmatureBalance);
    void encryptionStatusChanged(int status);
    // Connected directly to the view's unlock slot, which asks for the
    // passphrase before the emission returns.
    void requireUnlock();
    void message(const QString& title, const QString& message, unsigned int style);
    void coinsSent(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);

public Q_SLOTS:
    void updateStatus();
    void updateTransaction();
    void updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                           int status);
    void updateWatchOnlyFlag(bool fHaveWatchonly);
    void pollBalanceChanged();

private:
    void subscribeToWallet();
    void unsubscribeFromWallet();
    std::vector<YeltRecordEntry> collectRecords(const std::string& namespaceBytes);
    // Builds the operation output on a fresh internal key and pays it,
    // spending the namespace coin when one is given.
    int payOperation(int opcode, const std::string& namespaceBytes, const std::string& key, const std::string& value,
                     const std::string& ownerIdText, std::vector<unsigned char>* derivedId);

    CWallet* wallet;
    bool fHaveWatchOnly;
    bool forceRecheck = false;
    OptionsModel* m_optionsModel;

    AddressTableModel* m_addressTableModel = nullptr;
    TransactionTableModel* m_transactionTableModel = nullptr;
    RecentRequestsTableModel* m_recentRequestsTableModel = nullptr;
    YeltTableModel* yeltTableModels[3] = {nullptr, nullptr, nullptr};
    YeltNamespaceModel* yeltNamespaceModels[3] = {nullptr, nullptr, nullptr};
    YeltBookmarksModel* yeltBookmarksModels[3] = {nullptr, nullptr, nullptr};

    CAmount cachedTrusted = 0;
    CAmount cachedPending = 0;
    CAmount cachedMaturing = 0;
    CAmount cachedWatchTrusted = 0;
    CAmount cachedWatchPending = 0;
    CAmount cachedWatchMaturing = 0;
    int cachedNumBlocks = 0;
    QTimer* pollTimer;

    // Shared with the wallet's signal handlers on node threads.
    std::shared_ptr<WalletModelRelay> relay;
};

#endif // YELT_QT_WALLET_WALLETMODEL_H
