// One loaded wallet (CWallet): the key store of its keys, a listener of
// chain and pool events, and the owner of every piece of wallet state (its
// transactions and their history, the spend index, the key pool, key
// metadata, master keys, the HD chain, the address book, locked outputs,
// accounting entries and its notification signals). Also the key reserved
// from its pool while a payment is built (CReserveKey), and the list of
// open wallets.
//
// Operations live in files by role: this object and its small operations
// (wallet.cpp), the key pool (keypool.cpp), key generation, the HD chain,
// scripts and watch-only (keys.cpp), encryption and passphrases
// (encryption.cpp), the spend index and conflict marks (spends.cpp).
//
// Errors: operations report false; those that cannot store a key or a
// chain record throw std::runtime_error: when the wallet file refused the
// write, with the text of WalletFileNotWritten, otherwise with the
// operation's name, ": " and the reason; a handle that cannot be opened
// throws the handle's "CDB: " error.
//
// Thread-safety: cs_walletState (recursive) guards every member unless its
// comment says otherwise. Lock order: cs_main, then cs_walletState, then the
// key store's cs_store (or the pool's lock). The signals are raised on the
// calling thread after cs_walletState and cs_store are released (the lock
// holds them back, see statemutex.h); subscribers only queue work.
#ifndef YELT_WALLET_WALLET_H
#define YELT_WALLET_WALLET_H

#include <consensus/chainparams.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <script/reserve_script.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <validation/validationinterface.h>
#include <wallet/accounts.h>
#include <wallet/addressbook.h>
#include <wallet/addresstype.h>
#include <wallet/coinselection.h>
#include <wallet/crypter.h>
#include <wallet/keymeta.h>
#include <wallet/keypool.h>
#include <wallet/ownership.h>
#include <wallet/statemutex.h>
#include <wallet/walletload.h>
#include <wallet/wallettx.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include <functional>

class CBlockIndex;
class CCoinControlOptions;
class CScheduler;
class CWallet;
class CWalletDB;
class CWalletDBFile;
class CConnman;
class CReserveKey;
class CValidationState;

/** The outcome of loading a wallet file (its values with the wallet file loading). */
enum WalletLoadStatus : int;

/**
 * Holds a wallet's one rescan slot while it lives: reserve() takes it
 * (false at once when another guard holds it), the destructor gives it
 * back. One thread uses a guard.
 */
class WalletRescanReservation
{
public:
    explicit WalletRescanReservation(CWallet& wallet) : m_wallet(wallet) {}
    ~WalletRescanReservation();
    WalletRescanReservation(const WalletRescanReservation&) = delete;
    WalletRescanReservation& operator=(const WalletRescanReservation&) = delete;

    /** Takes the slot; a guard reserves at most once (asserted). */
    [[nodiscard]] bool reserve();
    /** This guard took the slot and still holds it. */
    bool isReserved() const;

private:
    CWallet& m_wallet;
    bool m_could_reserve = false;
};

/** Feature versions of a wallet file ("minversion"). */
enum WalletFeature : int32_t {
    FEATURE_BASE = 10500,
    /** Encrypted keys; "minversion" is written only above this. */
    FEATURE_WALLETCRYPT = 40000,
    /** Compressed public keys; also where an explicit upgrade beyond the allowed maximum lands. */
    FEATURE_COMPRPUBKEY = 60000,
    /** HD wallets with a separate internal (change) chain. */
    FEATURE_HD_SPLIT = 139900,
};

/** What happened to an address-book entry or a transaction. */
enum ChangeType : int {
    CT_NEW = 0,
    CT_UPDATED = 1,
    CT_DELETED = 2,
};

/** What a removal of the keys that do not decrypt found and did. */
enum class DamagedKeysOutcome {
    /** The undecryptable keys (and a chain without its seed) were removed from the file; the node stops. */
    REMOVED,
    /** Every key decrypts and the HD chain has its seed: nothing was changed. */
    NONE_DAMAGED,
    /** The passphrase opens no master key under which a key decrypts. */
    WRONG_PASSPHRASE,
    /**
     * The backup, or the removal from the file, failed: nothing was changed
     * (the reason is logged), unless the file could not confirm the removal
     * (CWalletDBFile::WriteOutUnconfirmed): then it may be gone after the restart.
     */
    NOT_WRITTEN,
};

/** The target size of each key pool ("-keypool"). */
static constexpr int64_t DEFAULT_KEYPOOL_SIZE = 1000;

/**
 * Change is reduced to pay a higher fee only while at least this much of it
 * stays (half of CHANGE_MARGIN).
 */
static constexpr CAmount MIN_REMAINING_CHANGE = 500000;

/** One output a send asks for. */
struct CSendRecipient {
    CScript scriptPubKey;
    CAmount nAmount = 0;
    /** The fee is taken from this amount (shared with the other such recipients). */
    bool fSubtractFeeFromAmount = false;
};

class CWallet : public CCryptoKeyStore, public CValidationInterface
{
public:
    /** Takes the file; opens, loads and registers nothing. */
    explicit CWallet(std::unique_ptr<CWalletDBFile> file);
    /** A wallet without storage (an empty file object), for the salvage filter. */
    CWallet();
    /** Closes an encryption handle still open; does not leave the validation hub (REQUIRES: not connected). */
    ~CWallet() override;
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;

    // --- The object and its small operations (wallet.cpp) ---

    /** Whether wallet transactions are relayed; set once at start-up. */
    bool GetBroadcastTransactions() const { return fBroadcastEnabled; }

    /**
     * The transaction with that id, or null. The pointer is valid while the
     * entry stays in mapWallet, so a caller that keeps it holds
     * cs_walletState.
     */
    const CWalletTx* LookupWalletTx(const uint256& txid) const;

    /**
     * Takes in one transaction read from a "tx" record: inserts it (an id
     * already present keeps its entry), binds it, gives a new entry its
     * history position, records its spends and marks it conflicting with
     * the block a spent wallet transaction conflicts with. Always true.
     * Caller holds cs_main and cs_walletState (the salvage filter too,
     * with cs_main taken before the start-up check's environment lock).
     */
    bool LoadWalletTx(const CWalletTx& wtxIn);

    /** Writes the locator as the wallet's best block; a failed write is left for the next call. */
    void SetBestChain(const CBlockLocator& locator) override;

    /**
     * Waits until the wallet has seen every block up to the tip: returns at
     * once when the last processed block is the tip or builds on it, else
     * after the validation queue has drained (so too with an empty chain or
     * nothing processed yet). Never with cs_main or cs_walletState held, and
     * never on the scheduler thread.
     */
    void WaitForChainSync();

    // --- The spend index and conflict marks (spends.cpp) ---

    /** Adds (outpoint, spender) and lines up the metadata of the outpoint's spenders. */
    void RecordSpends(const COutPoint& outpoint, const uint256& spender);
    /** Records every input of a wallet transaction; nothing for a coinbase. REQUIRES: txid in mapWallet. */
    void RecordSpends(const uint256& txid);
    /**
     * Marks the transaction, and the wallet transactions that spend it,
     * conflicting with the block when that block is on the active chain and
     * deeper than what each has now; writes each changed "tx" record. Takes
     * cs_main, then cs_walletState.
     */
    void MarkTxConflicted(const uint256& hashBlock, const uint256& txid);

    // --- Ownership, debit, credit, change and balances (ownership.cpp) ---
    // Failed lookups are not errors: ownership none, debit 0. Sums that
    // leave the money range throw std::runtime_error ("GetDebit: value out
    // of range", "GetCredit: ...", "GetChange: ...").

    /** The ownership type of the output's script. No lock. */
    OwnershipType IsMineOutput(const CTxOut& output) const;
    /** Some output is the wallet's in any way. No lock. */
    bool TxHasMineOutput(const CTransaction& tx) const;
    /** The ownership type of the wallet output the input spends; none when it is not one. Takes cs_walletState. */
    OwnershipType IsMineInput(const CTxIn& input) const;
    /** Every input spends a wallet output passing the filter (true without inputs). Takes cs_walletState. */
    bool AllInputsMine(const CTransaction& tx, OwnershipFilter filter) const;
    /**
     * The wallet's in any way and paying no address-book destination (or
     * none at all). Takes cs_walletState around the address-book lookup.
     */
    bool IsChangeOutput(const CTxOut& output) const;
    /** The value of the wallet output the input spends when it passes the filter; key-value ones 0 when skipped. */
    CAmount GetInputDebit(const CTxIn& input, OwnershipFilter filter, bool skipKeyValue) const;
    CAmount GetDebit(const CTransaction& tx, OwnershipFilter filter, bool skipKeyValue) const;
    /** The debit for every ownership kind, key-value inputs skipped, is above 0. */
    bool TxDebitsWallet(const CTransaction& tx) const;
    CAmount GetCredit(const CTxOut& output, OwnershipFilter filter) const;
    CAmount GetCredit(const CTransaction& tx, OwnershipFilter filter) const;
    CAmount GetChange(const CTxOut& output) const;
    CAmount GetChange(const CTransaction& tx) const;
    /** Clears the cached amounts of every wallet transaction. Takes cs_walletState. */
    void InvalidateTxCaches();

    // Balances: each takes cs_main, then cs_walletState, and sums one cached
    // amount per qualifying transaction (the sums are not range-checked).
    /** Available credit of the trusted transactions. */
    CAmount GetTrustedBalance() const;
    CAmount GetTrustedWatchOnlyBalance() const;
    /** Available credit of the untrusted unconfirmed transactions in the pool. */
    CAmount GetPendingBalance() const;
    CAmount GetPendingWatchOnlyBalance() const;
    /** Credit of immature coinbases in the active chain. */
    CAmount GetMaturingBalance() const;
    CAmount GetMaturingWatchOnlyBalance() const;

    /**
     * Some wallet transaction spending (txid, n) is confirmed, or is
     * unconfirmed and not abandoned (conflicted ones spend nothing).
     * Caller holds cs_main and cs_walletState.
     */
    bool IsOutputSpent(const uint256& txid, uint32_t n) const;
    /** The spend index names a spender of some output of txid. Caller holds cs_walletState. */
    bool HasWalletSpendOf(const uint256& txid) const;
    /**
     * The ids (txid's own included) of every spender of an outpoint that
     * txid spends and another wallet transaction spends too; empty when
     * txid is not in the wallet. Caller holds cs_walletState.
     */
    std::set<uint256> ListConflictingTxs(const uint256& txid) const;
    /**
     * The output type of change: the requested one unless none; legacy when
     * the address type is; bech32 when a recipient script is a witness
     * program; else the address type.
     */
    AddressType ChooseChangeType(AddressType requested, const std::vector<CScript>& recipientScripts) const;

    // --- Transaction tracking and chain notifications (tracking.cpp) ---

    /**
     * Stores wtxIn: a new id is inserted with its receive time, history
     * position and smart time, and its spends recorded; a known one takes
     * only the news (a block, the end of abandonment, a position, the
     * created-by-wallet flag, witness data). Writes the "tx" record when
     * something changed, then raises NotifyTransactionChanged (also for a
     * transaction merely seen again) and queues "-walletnotify". False
     * when the record could not be written (the change in memory stays,
     * nothing is raised). Caller holds cs_main and cs_walletState.
     */
    bool AddToWallet(const CWalletTx& wtxIn, bool flushOnClose);
    /**
     * With a block, first marks the other wallet spenders of its inputs
     * conflicting with that block. Then stores the transaction when it is
     * new and pays or debits the wallet, or is known and update is set;
     * retires the pool keys it reveals as used. True when stored. Caller
     * holds cs_main and cs_walletState.
     */
    bool AddToWalletIfInvolvingMe(const CTransactionHandle& tx, const CBlockIndex* pindex, int position, bool update);
    /** AddToWalletIfInvolvingMe with update; a stored one clears the caches of what it spends. Caller holds both locks. */
    void SyncWalletTransaction(const CTransactionHandle& tx, const CBlockIndex* pindex, int position);
    /** Scheduler thread; takes cs_main, then cs_walletState. */
    void TransactionAddedToMempool(const CTransactionHandle& tx) override;
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::vector<CTransactionHandle>& txnConflicted) override;
    void BlockDisconnected(const std::shared_ptr<const CBlock>& block) override;

    // --- Abandonment, replacement, signing and renumbering (abandon.cpp) ---

    /**
     * Abandons an unconfirmed transaction that is not in the pool, and
     * every unconfirmed wallet transaction spending it (already abandoned
     * or conflicting ones, and what spends them, are left alone): each is
     * marked, written and reported CT_UPDATED. False, with nothing changed,
     * when the transaction is unknown, confirmed or in the pool, or when a
     * descendant still is in the pool or in a block; also false, with
     * nothing changed and refusedByFile set, when the file refused the marks.
     * Takes cs_main, then cs_walletState.
     */
    bool AbandonWalletTx(const uint256& txid, bool* refusedByFile = nullptr);
    /** Known, not abandoned, not confirmed and not in the pool. Takes cs_main, then cs_walletState. */
    bool CanAbandonTx(const uint256& txid) const;
    /**
     * Records "replaced_by_txid" in the original and writes it; false when
     * the original is unknown or already replaced (nothing changed), or the
     * write failed (logged; the mark stays). Takes cs_walletState.
     */
    bool MarkReplaced(const uint256& originalId, const uint256& replacementId);
    /** Clears the transaction's pool flag. Takes cs_walletState. */
    void MempoolEntryRemoved(CTransactionHandle tx) override;
    /**
     * Signs every input (SIGHASH_ALL) over the transaction as given; false
     * at the first input that spends no wallet output or cannot be signed
     * (the inputs before it keep their signatures). Caller holds cs_main
     * and cs_walletState.
     */
    bool SignWalletTx(CMutableTransaction& mtx) const;
    /**
     * Gives every transaction, and every entry of the empty account,
     * without a history position one in time order, shifting the positions
     * after it, and writes what changed (mapOrderedItems is not re-keyed).
     * LOAD_OK, or LOAD_FAILED at the first failed write. Takes cs_walletState.
     */
    WalletLoadStatus RenumberTxOrder();
    /**
     * Erases the "tx" records of the requested ids that the file holds and
     * drops them from mapWallet and the history (the spend index keeps its
     * entries); removed gets their ids. A file that asks for a rewrite is
     * rewritten without its key pool (LOAD_NEED_REWRITE is still returned);
     * LOAD_OK clears every transaction's cached amounts. Caller holds
     * cs_walletState.
     */
    WalletLoadStatus RemoveSelectedTxs(std::vector<uint256>& requested, std::vector<uint256>& removed);
    /**
     * Rewrites the file without its key-pool records and, when that worked,
     * empties the in-memory pool (the next top-up refills it).
     */
    bool RewriteFileWithoutKeyPool();
    /**
     * The rewrite an encryption owes its file: a new file with every record,
     * then the file's own environment wiped, to be opened again at its next
     * handle (CWalletDBFile::RewriteFileAndWipeEnvironment), and only then the mark
     * erased, so that a process ended anywhere before
     * leaves the mark for the next load. Afterwards no byte from before the
     * encryption is in the file, the environment's logs or its cache, from
     * which later writes would carry it into new pages. True when all of it
     * worked (and without storage); *fileRewritten (when given) tells
     * whether the file itself was rewritten, also when the mark stayed.
     */
    bool FinishEncryptionRewrite(bool* fileRewritten = nullptr);

    // --- Chain rescan and transaction times (rescan.cpp) ---

    /**
     * Walks the active chain from start (none: nothing) to stop (none: the
     * tip), handing every transaction of every block to
     * AddToWalletIfInvolvingMe, with ShowProgress 0, steps, 100. Stops
     * before the next block on an abort request, or on a shutdown request,
     * which then also sets fRescanAbortRequested and leaves that block as
     * the file's first unscanned one (a lower mark stays). None when every block
     * handled was read and on the active chain; else the last block that
     * could not be read, or the block found off the active chain (the scan
     * stopped there). firstUnscanned (when given) receives the first block
     * whose transactions were not taken in: the first that could not be
     * read, else the one found off the active chain or the one an abort
     * or a shutdown stopped before; none when there is none. Holds cs_main and
     * cs_walletState one block at a time; never with them held. REQUIRES:
     * reserver holds this wallet.
     */
    const CBlockIndex* ScanChainForWalletTxs(const CBlockIndex* pindexStart, const CBlockIndex* pindexStop,
                                             const WalletRescanReservation& reserver, bool update,
                                             const CBlockIndex** firstUnscanned = nullptr);
    /**
     * Scans from the first block whose maximum time is at least startTime
     * less two hours; startTime when complete (or nothing to scan, as on an
     * empty chain), else the failed block's maximum time plus 7201.
     */
    int64_t RescanFromTime(int64_t startTime, const WalletRescanReservation& reserver, bool update);
    /**
     * The first block the start-up rescan must read for the transactions
     * whose stored block the block index does not hold although the active
     * chain shows that it holds them (their record names another block, as
     * a damaged one does): an output of theirs unspent in the chain's coins,
     * a wallet transaction in an active block spending an output of theirs
     * or one of their inputs. Where the chain does not show it (a block not
     * yet received, or no longer known after a crash) nothing is scanned:
     * the block arrives through the hub. The scan starts at the exact
     * block where that is known, else at the latest block that must lie
     * at or before it, else at genesis (the wallet's birth). Logs each
     * transaction and why; none when there is none. Caller holds cs_main.
     */
    const CBlockIndex* FirstBlockOfTxsInUnknownBlocks() const;
    /**
     * The display and sort time of a transaction in mapWallet and
     * mapOrderedItems: its receive time unless in a known block; then the
     * block time, held between the newest history entry at most 300 s after
     * the receipt and the later of that entry and the receipt. Caller holds
     * cs_main and cs_walletState.
     */
    uint32_t ComputeTimeSmart(const CWalletTx& wtx) const;

    // --- Available coins and coin selection (coinselection.cpp) ---

    /**
     * Lists into coins (cleared first), in mapWallet order and by output
     * index, every unspent output of the wallet's that is not locked: from
     * transactions final for the next block, not immature coinbases, at a
     * depth within [minDepth, maxDepth] (0 only when in the pool), safe when
     * onlySafe is set, of a value within [minAmount, maxAmount], and with a
     * coin control that has a selection and allows no other inputs, among
     * the selected. Key-value outputs are listed not spendable. With a
     * namespace filter only the key-value output of that namespace (base58
     * text of its id) is listed, and the first ends the listing; the
     * listing also ends once the listed values reach minSum (unless that is
     * MAX_AMOUNT) or maxCount entries (unless 0). Takes cs_main, then
     * cs_walletState; the entries point into mapWallet.
     */
    void CollectAvailableCoins(std::vector<COutput>& coins, bool onlySafe = true,
                               const CCoinControlOptions* coinControl = nullptr, CAmount minAmount = 1,
                               CAmount maxAmount = MAX_AMOUNT, CAmount minSum = MAX_AMOUNT, uint64_t maxCount = 0,
                               int minDepth = 0, int maxDepth = LISTING_MAX_DEPTH,
                               const std::optional<std::string>& namespaceFilter = std::nullopt) const;
    /** The value of the safe spendable coins listed (key-value outputs left out). Takes cs_main, then cs_walletState. */
    CAmount SumAvailableCoins(const CCoinControlOptions* coinControl = nullptr) const;
    /**
     * The output that carries the namespace (its id in base58check text):
     * true with it in out when the wallet holds it unspent and safe, watched
     * ones included. Takes cs_main, then cs_walletState.
     */
    bool FindNamespaceCoin(COutput& out, const std::string& namespaceId) const;
    /**
     * Chooses inputs from available (not changed) worth at least target
     * beyond the coin control's preset inputs, which are always added: with
     * a selection that allows no other inputs, every spendable listed
     * coin; else the knapsack on confirmed coins first, then, with
     * "-spendzeroconfchange", on unconfirmed ones of the wallet's own with
     * ever longer pool chains. The choice is added to setOut and its total
     * to valueOut. False when the coins fall short (the preset inputs are
     * added all the same) or a preset input is not a wallet output (nothing
     * is added). random: null for the node's randomness. Caller holds
     * cs_main and cs_walletState.
     */
    bool SelectCoins(const std::vector<COutput>& available, CAmount target, std::set<CSelectedCoin>& setOut,
                     CAmount& valueOut, const CCoinControlOptions* coinControl = nullptr,
                     CoinSelectionRandom* random = nullptr, SubsetSearchStats* stats = nullptr) const;
    /**
     * One row of the selection: shuffles coins, keeps the spendable ones at
     * least confMine deep (from the wallet's own transactions) or
     * confTheirs deep (others'), whose transaction's pool chain stays below
     * maxAncestors, and runs the knapsack over them. Clears setOut and
     * valueOut first. Caller holds cs_main and cs_walletState.
     */
    bool SelectCoinsAtDepth(CAmount target, int confMine, int confTheirs, uint64_t maxAncestors,
                            std::vector<COutput> coins, std::set<CSelectedCoin>& setOut, CAmount& valueOut,
                            CoinSelectionRandom* random = nullptr, SubsetSearchStats* stats = nullptr) const;

    // Locked outpoints: memory only, never offered by the listing. No lock
    // taken; the caller holds cs_walletState.
    void LockOutpoint(const COutPoint& outpoint);
    void UnlockOutpoint(const COutPoint& outpoint);
    void UnlockAllOutpoints();
    bool IsOutpointLocked(const uint256& txid, uint32_t n) const;
    /** Appends every locked outpoint in outpoint order. */
    void ListLockedOutpoints(std::vector<COutPoint>& outpoints) const;

    // --- Transaction creation (create.cpp) ---
    // Failure reasons are user-facing texts, translated.

    /**
     * Builds a complete transaction paying the recipients (in their order,
     * change inserted among them) into wtxNew: inputs chosen, the fee found
     * by sizing with placeholder signatures, signed when sign is set. A
     * key-value recipient makes it version 0x7100; keyValueInput (an output
     * carrying a key-value operation) is then spent as well and its value
     * counted, so the other coins pay only what it does not cover. The
     * first namespace registration gets the id derived from the first
     * input, also written into namespaceId (left alone otherwise). Inputs
     * stay in outpoint order, never shuffled. changePos: -1 lets the wallet
     * place change; on true it is the change output's index or -1. The
     * change key is reserved through reservekey (returned when no change is
     * made). A transaction the pool's ancestor or descendant limits would
     * refuse fails with TOO_LONG_POOL_CHAIN_FAILURE (translated). False
     * with failReason set; the other outputs may then hold
     * partial values. Takes cs_main, then cs_walletState; never with
     * cs_walletState held without cs_main. Throws the key pool's errors.
     */
    bool CreateWalletTransaction(const std::vector<CSendRecipient>& recipients,
                                 const std::optional<COutPoint>& keyValueInput,
                                 std::vector<unsigned char>& namespaceId, CWalletTx& wtxNew, CReserveKey& reservekey,
                                 CAmount& feeRet, int& changePos, std::string& failReason,
                                 const CCoinControlOptions& coinControl, bool sign = true);
    /**
     * Whether the outpoint is a key-value output the wallet can spend: true
     * with its value. wtx is set to its transaction (null when unknown);
     * valid while cs_walletState is held. Takes cs_walletState.
     */
    bool CheckYeltInput(const COutPoint& outpoint, CAmount& value, const CWalletTx*& wtx,
                        std::string& failReason) const;
    /**
     * Adds inputs (and a change output at changePos) to tx so that it pays
     * its outputs and the fee; the outputs whose indexes are in
     * subtractFeeOutputs pay the fee. tx's inputs stay in front, its
     * version, lock time and scripts unchanged; nothing is signed. New
     * inputs are locked when lockUnspents. Takes cs_main, then
     * cs_walletState, for the whole call.
     */
    bool FundTransactionInputs(CMutableTransaction& tx, CAmount& feeRet, int& changePos, std::string& failReason,
                               bool lockUnspents, const std::set<int>& subtractFeeOutputs,
                               CCoinControlOptions coinControl);
    /** Placeholder signatures for the coins, as inputs 0.. of tx in set order; false when one cannot be made. */
    bool DummySignInputs(CMutableTransaction& tx, const std::set<CSelectedCoin>& coins) const;

    // --- Commit, relay and resend (commit.cpp) ---

    /**
     * Keeps the change key, stores the transaction, tells the spent coins'
     * listeners, and unless broadcasting is off offers it to the node's
     * pool (under the "-maxtxfee" bound), records a key-value operation as
     * pending there and announces it to connman's peers (none: not
     * announced). False when the transaction could not be written to the
     * file (nothing offered, the wallet's memory as before, state an error
     * with the reason) or when a key-value transaction was refused for a
     * too long pool chain (then abandoned); a refusal otherwise leaves it
     * stored unconfirmed and gives true, state holding the reason. Takes
     * cs_main, then cs_walletState.
     */
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman, CValidationState& state);
    /**
     * Announces, in receive-time order (equal times in mapWallet order),
     * every transaction received at or before time that is unconfirmed,
     * not abandoned and accepted by the pool; the ids announced. Takes
     * cs_walletState; the caller holds cs_main. REQUIRES: broadcasting on.
     */
    std::vector<uint256> RelayTxsOlderThan(int64_t time, CConnman* connman);
    /**
     * The timed rebroadcast, called by the peer logic's send pass with the
     * time the tip last changed: at random intervals of up to 30 minutes,
     * and only after a new tip, announces the transactions received at
     * least 300 s before that tip. The first call only schedules. Message
     * handling thread only (the times are not locked); cs_main held.
     */
    void ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman) override;
    /**
     * Offers every unconfirmed, not abandoned transaction to the pool, in
     * history order, without announcing it; refusals are dropped. Nothing
     * with broadcasting off. Takes cs_main, then cs_walletState.
     */
    void ResubmitPendingTxs();

    // --- Key generation, the HD chain, scripts and watch-only (keys.cpp) ---

    /**
     * A new key: derived on the HD chain when the wallet is HD (internal
     * when asked and the wallet has the split), else random (compressed when
     * the wallet allows it); stored with its metadata through db. Throws
     * WalletFileNotWritten when the file refused the key, "GenerateNewKey:
     * AddKey failed" when the store did (a locked store), and
     * DeriveNewChildKey's errors. Caller holds cs_walletState.
     */
    CPubKey GenerateNewKey(CWalletDB& db, bool internal);
    /**
     * The next unused child of the chain on m/0'/c'/i' (hardened), with its
     * path in meta and the advanced counter written. Throws "DeriveNewChildKey:
     * Master key not found" (locked), ": no child number left on the HD chain"
     * (the counter reached 0x80000000; nothing is derived or written) or,
     * when the chain's record could not be written, WalletFileNotWritten.
     */
    void DeriveNewChildKey(CWalletDB& db, CKeyBirthMetadata& meta, CKey& secret, bool internal);
    /**
     * A new random master key, stored; throws WalletFileNotWritten when the
     * file refused it, "GenerateNewHDMasterKey: AddKeyPubKey failed" when
     * the store did.
     */
    CPubKey GenerateNewHDMasterKey();
    /** Makes pubkey's key the HD master with fresh counters; always true. */
    bool InstallHDMasterKey(const CPubKey& pubkey);
    /** Replaces the HD chain; unless memoryOnly, writes it first (throws WalletFileNotWritten). */
    bool SetHDChain(const CHDChainState& chain, bool memoryOnly);
    bool HasHDMasterKey() const;

    /** Whether this run may use the feature (nWalletFeatureMaxVersion reaches it). */
    bool CanSupportFeature(int32_t feature) const;
    /**
     * Raises the feature version to at least version (an explicit raise
     * beyond the maximum lands on 60000) and writes "minversion" above
     * 40000, through db when given. Always true.
     */
    bool RaiseMinimumVersion(int32_t version, CWalletDB* db, bool fExplicit);

    /** A key's creation time: at most 1 (unknown) pins 1, else the earliest wins. */
    void UpdateEarliestKeyTime(int64_t birthTime);
    bool LoadKeyMetaRecord(const CKeyID& id, const CKeyBirthMetadata& meta);
    bool LoadScriptMetaRecord(const CScriptID& id, const CKeyBirthMetadata& meta);

    /** Adds the key and writes its record through a handle of its own. */
    bool AddKeyPubKey(const CKey& secret, const CPubKey& pubkey) override;
    /**
     * Writes the key's "key" record (or its "ckey" record) through db, then
     * adds the key (encrypted when the store is) and stops watching its
     * pay-to-key-hash and pay-to-key scripts. False, with the key not held,
     * when the file refused the record or the store is locked. Caller holds
     * cs_walletState.
     */
    bool AddKeyPubKeyWithHandle(CWalletDB& db, const CKey& secret, const CPubKey& pubkey);
    /**
     * The two halves of AddKeyPubKeyWithHandle for a batch, whose writes are
     * known to be in the file only once it is written out: WriteKeyRecord
     * writes the key's record through db (encrypting the secret when the
     * store is encrypted, into cryptedSecret) and adds nothing; false when
     * the file refused the record or the store is locked. AddWrittenKey,
     * once the batch is written out, adds the key as written and stops
     * watching its scripts. Caller holds cs_walletState throughout.
     */
    bool WriteKeyRecord(CWalletDB& db, const CKey& secret, const CPubKey& pubkey,
                        std::vector<unsigned char>& cryptedSecret);
    bool AddWrittenKey(const CKey& secret, const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret);
    /**
     * For the batch of a key WriteKeyRecord wrote: erases through db the
     * records of its pay-to-key-hash and pay-to-key scripts that the wallet
     * watches, so that AddWrittenKey's stop of the watching writes nothing.
     * False when the file refused an erase.
     */
    bool WriteOwnedKeyUnwatch(CWalletDB& db, const CPubKey& pubkey);
    /**
     * Writes the encrypted key's "ckey" record with its metadata, then adds
     * it; false, with nothing held, when the file refused the record or the
     * store holds plain keys.
     */
    bool StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret) override;
    /** Adds an encrypted key read from the file; writes nothing. */
    bool LoadCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret);
    /**
     * Writes the redeem script's "cscript" record, then adds it; false
     * (nothing added) when the file refused the record or the store the
     * script. A script held already is written again, which the file
     * refuses.
     */
    bool AddCScript(const CScript& redeemScript) override;
    /**
     * The two halves of AddCScript for a batch: WriteCScriptRecord writes
     * the script's "cscript" record through db and adds nothing (true too
     * when the file holds that record already; false when the file refused
     * it or the script is too long for the store); AddWrittenCScript, once
     * the batch is in the file, adds the script.
     */
    bool WriteCScriptRecord(CWalletDB& db, const CScript& redeemScript);
    bool AddWrittenCScript(const CScript& redeemScript);
    /** Adds a redeem script read from the file; one too long to spend is skipped with a warning. Always true. */
    bool LoadCScript(const CScript& redeemScript);
    /** Writes the script's "watchmeta" and "watchs" records, then watches it; false, unchanged, when the file refused them. */
    bool AddWatchScript(const CScript& script) override;
    bool AddWatchOnlyWithTime(const CScript& script, int64_t birthTime);
    /** Stops watching and erases the script's records. */
    bool RemoveWatchScript(const CScript& script) override;
    /** Watches a script read from the file; writes nothing. */
    bool LoadWatchScript(const CScript& script);

    /**
     * For a compressed key and a witness type, learns (and stores) the key's
     * witness program; false only when the file refused its record.
     */
    [[nodiscard]] bool LearnKeyScripts(const CPubKey& key, AddressType type);
    [[nodiscard]] bool LearnAllKeyScripts(const CPubKey& key);
    /**
     * The destination of a redeem script for the type: its script id
     * (legacy, or a witness program the wallet cannot solve), else the
     * witness program is stored and its script id (p2sh-segwit) or script
     * hash (bech32) returned. Throws WalletFileNotWritten when the file
     * refused the program's record. REQUIRES: type is not ADDRESS_TYPE_NONE.
     */
    CTxDestination AddScriptAndDestination(const CScript& script, AddressType type);

    // --- The key pool (keypool.cpp) ---

    /**
     * Fills each pool up to size keys (0: "-keypool"; at least 1); the
     * internal pool only for an HD wallet with the split. False only when
     * the store is locked. Throws WalletFileNotWritten when a "pool"
     * record could not be written, and the key generation's errors.
     */
    bool TopUpKeyPool(uint32_t size = 0);
    /**
     * Erases every pool entry and refills with fresh indexes; false when
     * locked. Throws WalletFileNotWritten, with the pool unchanged, when the
     * file refused the erases, and what TopUpKeyPool throws.
     */
    bool NewKeyPool();
    /**
     * Takes the oldest key of the chain's pool out of it (refilling first
     * when unlocked); index -1 when the pool is empty. Throws
     * "ReserveKeyFromKeyPool: read failed", ": unknown key in key pool" or
     * ": keypool entry misclassified"; the index then stays out of the pool.
     */
    void ReserveKeyFromKeyPool(int64_t& index, CKeyPoolEntry& entry, bool internal);
    /**
     * Erases the reserved index's record for good; false when the file
     * refused the erase (the index is then still reserved). Takes no wallet
     * lock.
     */
    [[nodiscard]] bool KeepPoolKey(int64_t index);
    /** Puts a reserved index back into its pool. */
    void ReturnPoolKey(int64_t index, bool internal, const CPubKey& pubkey);
    /**
     * After KeepPoolKey was refused for a reserved index that no one got:
     * puts it back into its pool when the file still lists it there.
     */
    void ReturnUnkeptPoolKey(int64_t index, bool internal, const CPubKey& pubkey);
    /**
     * A key for good: from the pool, else (unlocked) a new one; false when
     * locked and empty. Throws WalletFileNotWritten when the file refused
     * to let the pool key go (it is back in the pool), and the key
     * generation's errors.
     */
    bool TakeKeyFromPool(CPubKey& pubkey, bool internal);
    /** Retires the pool keys up to index of the pool holding index. Caller holds cs_walletState. */
    void MarkPoolKeysUsedUpTo(int64_t index);
    /** Takes in a "pool" record read from the file. Caller holds cs_walletState. */
    void LoadPoolEntry(int64_t index, const CKeyPoolEntry& entry);
    /** The creation time of the oldest pool key (the later of both pools' with the split); now when empty. */
    int64_t OldestKeyPoolTime();
    /** Keys in the external pool. Caller holds cs_walletState. */
    uint64_t CountExternalPoolKeys() const { return setExternalKeyPool.size(); }
    /** Fills holder with a reserved external key's pay-to-key script; leaves it when the pool is empty. */
    void ReserveMiningScript(std::shared_ptr<CReserveScript>& holder);

    // --- Encryption and passphrases (encryption.cpp) ---

    /**
     * Encrypts every key under a new master key, rebuilds the pool (from a
     * new HD seed), rewrites the file and leaves the wallet locked. False
     * when already encrypted, when the master key cannot be encrypted or
     * the database transaction cannot begin. A failed write after that
     * leaves the file as it was, refuses every further write and asks the
     * node to shut down; when the file could not confirm that write
     * (WriteOutUnconfirmed), so that it may hold the encrypted keys, the
     * file's error (WalletFileWriteFailed) is thrown instead of the false.
     * False too when the keys were encrypted but the
     * new seed or pool could not be made: then the wallet is encrypted
     * under the passphrase, locked, the node asked to shut down, and
     * keysNotMade (when given) receives the reason.
     */
    bool EncryptWithPassphrase(const SecurePassphrase& passphrase, std::string* keysNotMade = nullptr);
    /**
     * Unlocks with the first master key the passphrase decrypts; false for
     * a wrong passphrase or damage. damaged (when given) tells whether a
     * master key the passphrase opened decrypts some of the keys but not
     * all: the passphrase is right and the key store damaged.
     */
    bool UnlockWithPassphrase(const SecurePassphrase& passphrase, bool* damaged = nullptr);
    /**
     * The wallet holds encrypted keys but no master key record to decrypt
     * them (the file's was damaged or lost): no passphrase can unlock it.
     * Takes cs_walletState.
     */
    bool LacksMasterKey() const;
    /**
     * Re-encrypts the master key the old passphrase opens under the new
     * one. True when its record was rewritten, the lock state then as
     * before. False for a wrong old passphrase (the wallet is then locked).
     * A failed write of a right old passphrase throws the wallet file's
     * error (WalletFileWriteFailed; record and lock state as before).
     * damaged as for UnlockWithPassphrase.
     */
    bool ChangePassphrase(const SecurePassphrase& oldPassphrase, const SecurePassphrase& newPassphrase,
                          bool* damaged = nullptr);
    /**
     * For a damaged key store: opens the master key with the passphrase
     * and, when some keys decrypt under it and some do not, copies the
     * file to "<file>.<seconds>.bak" beside it (backup), then removes the
     * records of the keys that do not decrypt ("ckey", "keymeta" and their
     * "pool" entry) in one transaction, names each in the log (with its
     * addresses) and in removed, and asks the node to stop: the wallet in
     * memory still holds those keys, and the next start loads the file
     * without them, so that the passphrase unlocks the other keys. When
     * the HD seed is among those keys, or no longer in the store at all,
     * the "hdchain" record goes in the same transaction (as a salvage drops
     * a chain whose seed it did not keep) and chainDropped is set: the
     * wallet then makes its new keys at random and needs a new backup.
     * Nothing is changed when every key decrypts and the chain has its
     * seed (removed stays empty). Takes cs_walletState.
     */
    DamagedKeysOutcome RemoveUndecryptableKeys(const SecurePassphrase& passphrase, std::vector<CPubKey>& removed,
                                               std::string& backup, bool& chainDropped);

    // --- Loading and start-up (lifecycle.cpp) ---

    /**
     * Reads the file into the wallet (a handle "cr+", so a missing file is
     * created), rewrites a file that needs it without its pool records, and
     * sets firstRun when the wallet then holds no key or script at all.
     * WalletLoaded is raised for LOAD_OK. Takes cs_main, then cs_walletState.
     */
    [[nodiscard]] WalletLoadStatus LoadWallet(bool& firstRun);
    /** Erases every "tx" record of the file, returning their transactions in zapped. */
    [[nodiscard]] WalletLoadStatus ZapAllWalletTxs(std::vector<CWalletTx>& zapped);
    /** Allows feature versions up to version when that is not below the current one. */
    bool AllowVersionUpTo(int32_t version);
    /** No private, encrypted or watched key, no watched script and no redeem script. */
    bool HoldsNoKeysOrScripts() const;
    /**
     * The wallet's start once the node runs: offers its unconfirmed
     * transactions to the pool again (ResubmitPendingTxs), then schedules
     * the periodic flush of the open wallets' files (once per process).
     */
    void AfterLoadStart(CScheduler& scheduler);

    // --- The address book and accounts (addressbook.cpp) ---

    /**
     * Writes "purpose" (when given) and "name" in one database transaction,
     * then sets the label (and a non-empty purpose) in memory and notifies.
     * False when the file refused them: the file and memory keep the entry
     * as it was.
     */
    bool SetAddressBookEntry(const CTxDestination& destination, const std::string& label, const std::string& purpose);
    /** SetAddressBookEntry's memory half, for records a batch wrote: sets the entry and notifies; writes nothing. */
    void TakeWrittenAddressBookEntry(const CTxDestination& destination, const std::string& label,
                                     const std::string& purpose);
    /** Erases the entry's destination data, purpose and name records; the "name" erase's result. */
    bool DeleteAddressBookEntry(const CTxDestination& destination);
    /** Adds (key, value) to the destination's data (an existing key keeps its value in memory) and writes it. */
    bool AddDestinationData(const CTxDestination& destination, const std::string& key, const std::string& value);
    /** False when the key was not there (nothing written), else the erase's result. */
    bool RemoveDestinationData(const CTxDestination& destination, const std::string& key);
    /** Takes in a "destdata" record read from the file; always true. */
    bool LoadDestData(const CTxDestination& destination, const std::string& key, const std::string& value);
    bool FindDestinationData(const CTxDestination& destination, const std::string& key, std::string* value) const;
    /** The values whose key begins with prefix, in destination then key order. */
    std::vector<std::string> ListDestDataByPrefix(const std::string& prefix) const;

    /**
     * The account's receiving destination: its current key unless some
     * wallet output already pays it (or forceNew), else a key taken from the
     * pool for good, labelled with the account ("receive"). False when the
     * pool gives no key. Throws WalletFileNotWritten when the file refused
     * the new key's script, label or account record (the key stays the
     * wallet's, out of the pool), and TakeKeyFromPool's errors.
     */
    bool GetAccountReceiveDestination(CTxDestination& destination, const std::string& account, bool forceNew);
    std::set<CTxDestination> ListAccountDestinations(const std::string& account) const;
    /** The label of the script's one destination when it is spendable and in the book; else "". */
    std::string AccountLabelOfScript(const CScript& script) const;
    /**
     * The debit then the credit entry, with consecutive positions, written
     * in one database transaction. Memory changes only after the commit;
     * false when it could not begin, a write failed or the commit did.
     */
    bool MoveBetweenAccounts(const std::string& from, const std::string& to, CAmount amount,
                             const std::string& comment);
    /** Writes the entry under the next entry number through db (null: a handle of its own), then keeps it. */
    bool AddAccountEntry(const CAccountEntry& entry, CWalletDB* db);
    /** The next history position; the advanced counter is written through db (null: a handle of its own). */
    int64_t TakeNextOrderPos(CWalletDB* db);
    /** The account's entries ("*": all) as stored, appended to entries. Throws the listing's errors. */
    void ListAccountCreditDebit(const std::string& account, std::list<CAccountEntry>& entries);

    // --- Balances and groupings by address and account (addressbook_balances.cpp) ---

    /**
     * What the account (none: the whole wallet) received, spent or not, in
     * outputs passing the filter at least minDepth deep, less what it sent
     * (debits count from depth 0; the change of a send lowers its debit),
     * plus the account's accounting entries. Transactions in conflict,
     * abandoned, not final for the next block or immature coinbases count
     * nothing. The
     * trust rule does not apply and the result may be negative. Takes
     * cs_main, then cs_walletState; reads the entries through a handle of
     * its own and throws the listing's errors.
     */
    CAmount GetAccountBalance(OwnershipFilter filter, int minDepth,
                              const std::optional<std::string>& account = std::nullopt) const;
    /**
     * The wallet's destinations grouped by common ownership: the addresses
     * a transaction spends from together with its change, and every
     * receiving address, merged over all transactions so that each
     * destination is in exactly one group. Caller holds cs_main and
     * cs_walletState.
     */
    std::set<std::set<CTxDestination>> GroupAddressesByOwnership() const;
    /**
     * For each destination of a wallet output in a trusted transaction
     * (confirmed, or at depth 0 debiting the wallet; no immature coinbase)
     * the value of its unspent outputs; one whose outputs are all spent
     * maps to 0. Caller holds cs_main; takes cs_walletState.
     */
    std::map<CTxDestination, CAmount> GetBalancesByAddress() const;
    /**
     * Fills birthTimes (emptied first) with a creation time for every key
     * of the store: its metadata's time when known, else the time of the
     * earliest active-chain block whose wallet transaction pays it (or of
     * the block 144 below the tip when none does) less 7200 seconds. Keys
     * without a known time get none on an empty chain. Caller holds cs_main
     * and cs_walletState.
     */
    void CollectKeyBirthTimes(std::map<CTxDestination, int64_t>& birthTimes) const;
    /**
     * The safe spendable coins, and the locked outputs of spendable type
     * not in conflict (listed unsafe), under the destination of the output
     * their change ancestry started from. Takes cs_main, then
     * cs_walletState; the entries point into mapWallet, so a caller that
     * keeps them holds cs_walletState.
     */
    std::map<CTxDestination, std::vector<COutput>> GroupCoinsByAddress() const;
    /**
     * Output outputIndex of tx, or, while that output is change, the
     * wallet output its first input spends, followed back until an output
     * that is not change, a transaction without inputs, or a first input
     * that spends no wallet output. The null output for an index outside
     * tx. Caller holds cs_main and cs_walletState.
     */
    CTxOut FindNonChangeAncestorOutput(const CTransaction& tx, int outputIndex) const;

    // --- Members, in the order of the data model ---

    /** Asks a running rescan to stop; no lock. */
    std::atomic<bool> fRescanAbortRequested{false};
    /** A rescan reservation holds the wallet; no lock. */
    std::atomic<bool> fRescanInProgress{false};
    /** Held while a rescan reservation tests and sets, or clears, fRescanInProgress. */
    std::mutex mutexRescanReservation;
    /** The handle held open, inside a database transaction, while the wallet is encrypted. */
    std::unique_ptr<CWalletDB> pwalletdbEncryption;
    int32_t nWalletFeatureVersion = FEATURE_BASE;
    /** The highest feature version this run may raise the file to; memory only. */
    int32_t nWalletFeatureMaxVersion = FEATURE_BASE;
    /** Rebroadcast times; touched only by the rebroadcast pass (no lock). */
    int64_t nNextRebroadcastTime = 0;
    int64_t nLastRebroadcastTime = 0;
    /** Set once at start-up, then only read (no lock). */
    bool fBroadcastEnabled = false;
    /** For each outpoint the ids of the wallet transactions that spend it; pairs are never removed. */
    std::multimap<COutPoint, uint256> mapOutpointSpenders;
    CHDChainState hdChainState;
    std::set<int64_t> setInternalKeyPool;
    std::set<int64_t> setExternalKeyPool;
    /** The highest pool index ever handed out; never goes down. */
    int64_t m_max_keypool_index = 0;
    /** The pool index of every key in either pool. */
    std::map<CKeyID, int64_t> m_keypool_index_by_key;
    /** The oldest key's creation time: 0 without keys, 1 when some key's time is unknown. */
    int64_t nEarliestKeyTime = 0;
    /** The wallet's database file; every handle of this wallet opens on it. Set at construction. */
    const std::unique_ptr<CWalletDBFile> pwalletdbFile;
    /** The last block BlockConnected processed; written under both locks, read under cs_main alone. */
    const CBlockIndex* pindexLastProcessed = nullptr;
    /** Connected to the validation hub; a wallet is never freed while it is (start-up and shutdown only). */
    bool fConnectedToHub = false;
    /**
     * The first height whose block the wallet has not scanned ("firstunscanned"
     * on file); -1: none. SetBestChain never stores a best block at or past
     * it, and the next start scans again from it. No lock.
     */
    std::atomic<int32_t> nFirstUnscannedHeight{-1};
    /** The wallet lock. */
    mutable WalletStateMutex cs_walletState;
    std::map<CKeyID, CKeyBirthMetadata> mapKeyBirthMetadata;
    std::map<CScriptID, CKeyBirthMetadata> mapScriptBirthMetadata;
    /** The encrypted master keys by id ("mkey"). */
    std::map<uint32_t, CMasterKey> mapMasterKeyRecords;
    uint32_t nMaxMasterKeyId = 0;
    std::map<uint256, CWalletTx> mapWallet;
    std::list<CAccountEntry> listAccountEntries;
    /** The ordered history; exactly one of each pair's pointers is set. */
    OrderedItemMap mapOrderedItems;
    int64_t nNextOrderPos = 0;
    uint64_t nNextAccountEntryNumber = 0;
    std::map<CTxDestination, CAddressBookEntry> mapAddressBook;
    /** Outputs the coin listing leaves out; memory only. */
    std::set<COutPoint> setLockedOutpoints;
    /** When the wallet commands lock an unlocked wallet again; theirs alone. */
    int64_t nUnlockedUntil = 0;

    boost::signals2::signal<void(CWallet* wallet, const CTxDestination& destination, const std::string& label,
                                 bool isMine, const std::string& purpose, ChangeType status)>
        NotifyAddressBookChanged;
    boost::signals2::signal<void(CWallet* wallet, const uint256& txid, ChangeType status)> NotifyTransactionChanged;
    boost::signals2::signal<void(const std::string& title, int percent)> ShowProgress;
    boost::signals2::signal<void(bool haveWatchOnly)> NotifyWatchonlyChanged;

private:
    /** Holds the status signal back until the wallet's locks are released. */
    void RaiseCryptoStatusChanged() override;
    /** Stops watching the scripts of a key the wallet now owns. Caller holds cs_walletState. */
    void StopWatchingOwnedKey(const CPubKey& pubkey);

    /**
     * Steps of the encryption inside its database transaction: the master
     * key record, every key converted, the feature version, the rewrite
     * mark, the commit. The
     * empty text on success, else what failed (the transaction then ended
     * uncommitted). Caller holds cs_walletState.
     */
    std::string ConvertKeysInTransaction(uint32_t id, const CMasterKey& record, const SecureBytes& masterKey);
    /** Logs the failed encryption, tells the user and asks the node to shut down. */
    void FailEncryption(const std::string& reason);
    /**
     * After the encryption's commit: unlocks with the new master key, makes
     * a new HD seed and a new pool. What failed ("" when nothing), never
     * an exception. Caller holds cs_walletState.
     */
    std::string RenewKeysAfterEncryption(const SecurePassphrase& passphrase);

    /**
     * The handle the "ckey" writes of StoreCryptedKey go through: the
     * encryption's handle, or the caller's during AddKeyPubKeyWithHandle;
     * null otherwise (a handle is opened per write).
     */
    CWalletDB* m_cryptedKeyHandle = nullptr;
};

/**
 * Collects the key ids of the store's private keys that an output script
 * pays to, following redeem scripts and witness script hashes the store
 * holds. Short-lived; the store locks itself per lookup.
 */
class CScriptKeyCollector
{
public:
    CScriptKeyCollector(const CKeyStore& store, std::vector<CKeyID>& keys) : m_store(store), m_keys(keys) {}
    /** Appends, in discovery order (duplicates kept); nothing for a script without destinations. */
    void Collect(const CScript& script);

private:
    const CKeyStore& m_store;
    std::vector<CKeyID>& m_keys;
};

/**
 * A key taken from the wallet's pool while a transaction is built: kept for
 * good when used, else given back (also by the destructor). One thread uses
 * it; it takes the wallet lock itself.
 */
class CReserveKey final : public CReserveScript
{
public:
    explicit CReserveKey(CWallet* wallet) : pwallet(wallet) {}
    ~CReserveKey() override { ReturnReservedKey(); }
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    /** The reserved key, reserving one first; false when the pool is empty. Later calls give the same key. */
    bool ObtainReservedKey(CPubKey& pubkey, bool internal);
    /**
     * Keeps the reserved key for good. False when the file refused to let
     * it out of the pool; the key is released all the same (its holder
     * used it, so it does not go back), and the file lists it in the pool
     * until a restart or a payment to it retires it. A holder that did not
     * use it after all gives it back with CWallet::ReturnUnkeptPoolKey.
     */
    [[nodiscard]] bool KeepReservedKey();
    /** Puts the reserved key back into the pool. */
    void ReturnReservedKey();
    // A mined block paid the key: kept or not, it is used.
    void KeepScript() override { (void)KeepReservedKey(); }

    CWallet* const pwallet;
    int64_t nPoolIndex = -1;
    CPubKey vchPubKey;
    bool fIsInternal = false;
};

/**
 * The HD account key m/0' of a master key, whose 32 secret bytes are the
 * seed of the derivation. False for an invalid key or a rejected derivation.
 */
[[nodiscard]] bool DeriveHDAccountKey(const CKey& masterSecret, CExtendedKey& account);

/** The time one passphrase derivation should take, in milliseconds. */
static constexpr int64_t TARGET_DERIVE_MILLIS = 100;

/**
 * The round count for a derivation of about TARGET_DERIVE_MILLIS on this
 * machine. firstRounds is timed first (25000 at encryption, the stored
 * count at a passphrase change), then the estimate P it gives; the count is
 * the mean of P and the second estimate, at least 25000 and at most the
 * largest 32-bit count. timeRounds(n) runs one derivation of n rounds and
 * returns the milliseconds it took; a time of 0 or less gives an estimate of 0.
 */
uint32_t CalibrateDeriveIterations(uint32_t firstRounds, bool atEncryption,
                                   const std::function<int64_t(uint32_t rounds)>& timeRounds);

/** Milliseconds on the clock that times passphrase derivations: monotonic, never mocked. */
int64_t CalibrationClockMillis();
/** Replaces that clock (null puts the monotonic clock back). Tests only. */
void TEST_SetCalibrationClock(int64_t (*clock)());

/** The points of an encryption, in their order, where a test may look in or stop the process. */
enum class EncryptionStep {
    KEYS_CONVERTED, // the database transaction holds every converted key, not yet committed
    COMMITTED,
    SEED_RENEWED,
    POOL_RENEWED,
    LOCKED,            // the file is about to be rewritten
    ENVIRONMENT_WIPED, // the file is rewritten and the environment wiped; the mark is about to be erased
    REWRITTEN,
};
/** Called at each EncryptionStep (null: nothing is called), under the wallet lock. Tests only. */
void TEST_SetEncryptionStepHook(void (*hook)(CWallet& wallet, EncryptionStep step));

/**
 * The transaction statistics the rescan measures its progress by, in
 * place of the selected network's (none puts those back). Tests only.
 */
void TEST_SetRescanTxStats(std::optional<ChainTxStats> stats);

/** The open wallets in "-wallet" order; start-up fills it, shutdown empties it. */
extern std::vector<CWallet*> g_loadedWallets;

#endif // YELT_WALLET_WALLET_H
