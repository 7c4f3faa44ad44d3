// yelt_coins headers: coins.h (coins views and cache), yeltcache.h (key-value records and iterators), coinstore.h (stored coin form).
//
// The layered views of the chain state: the unspent outputs and, beside
// them, the key-value records of namespaces. Every layer implements
// CCoinsView; CCoinsViewCache keeps changes in memory and hands them to the
// layer below on FlushToBase.
//
// Thread-safety: the views hold no locks. The tip cache and everything below
// it are used under cs_main only; a temporary cache belongs to the thread
// that made it.
#ifndef YELT_COINS_COINS_H
#define YELT_COINS_COINS_H

#include <coins/yeltcache.h>
#include <primitives/transaction.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

/** One unspent output as the chain state holds it. Default: spent. */
class CUnspentCoin
{
public:
    CTxOut out;
    unsigned int fCoinBase : 1;
    uint32_t nHeight : 31;

    CUnspentCoin() : fCoinBase(0), nHeight(0) {}
    CUnspentCoin(CTxOut&& outIn, uint32_t height, bool coinbase)
        : out(std::move(outIn)), fCoinBase(coinbase ? 1 : 0), nHeight(height)
    {
    }
    CUnspentCoin(const CTxOut& outIn, uint32_t height, bool coinbase)
        : out(outIn), fCoinBase(coinbase ? 1 : 0), nHeight(height)
    {
    }

    void Clear()
    {
        out.SetNull();
        fCoinBase = 0;
        nHeight = 0;
    }
    [[nodiscard]] bool IsSpent() const { return out.IsNull(); }
    [[nodiscard]] bool IsCoinBase() const { return fCoinBase != 0; }
    /**
     * height * 2 + coinbase flag, the first word of the stored, undo and
     * hashed forms. Unsigned: a 31-bit height doubled does not fit an int.
     */
    [[nodiscard]] uint32_t HeightCode() const { return static_cast<uint32_t>(nHeight) * 2 + fCoinBase; }

    /** Heap bytes held by the script (0 while it fits inline). */
    size_t DynamicMemoryUsage() const;

    friend bool operator==(const CUnspentCoin& a, const CUnspentCoin& b)
    {
        if (a.IsSpent() && b.IsSpent()) return true;
        return a.fCoinBase == b.fCoinBase && a.nHeight == b.nHeight && a.out == b.out;
    }
    friend bool operator!=(const CUnspentCoin& a, const CUnspentCoin& b) { return !(a == b); }
};

/** A coin in a cache with its flags. */
struct CCachedCoin {
    enum Flags : unsigned char {
        CHANGED = 1,  // differs from the parent view
        FRESH = 2,    // the parent holds no unspent coin here
    };
    CUnspentCoin coin;
    unsigned char flags = 0;

    CCachedCoin() = default;
    explicit CCachedCoin(CUnspentCoin&& c) : coin(std::move(c)) {}
};

/** SipHash-2-4 of (txid, index) under two keys drawn per map. */
class OutpointHasherWithSalt
{
public:
    OutpointHasherWithSalt();
    size_t operator()(const COutPoint& out) const;

private:
    uint64_t m_k0;
    uint64_t m_k1;
};

using CCachedCoinMap = std::unordered_map<COutPoint, CCachedCoin, OutpointHasherWithSalt>;

/** A cursor over all stored coins (the database view makes them). */
class CCoinsViewCursor
{
public:
    explicit CCoinsViewCursor(const uint256& bestBlock) : m_bestBlock(bestBlock) {}
    virtual ~CCoinsViewCursor() = default;

    virtual bool GetKey(COutPoint& key) const = 0;
    virtual bool GetValue(CUnspentCoin& coin) const = 0;
    virtual unsigned int GetValueSize() const = 0;
    virtual bool Valid() const = 0;
    virtual void Next() = 0;

    const uint256& GetBestBlock() const { return m_bestBlock; }

private:
    uint256 m_bestBlock;
};

/** The interface of every layer. The base answers "nothing here". */
class CCoinsView
{
public:
    /** Copies the coin out; true when it exists and is unspent. */
    virtual bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const;
    virtual bool HaveCoin(const COutPoint& outpoint) const;
    /** The block to which the coins correspond; all-zero when unknown. */
    virtual uint256 GetBestBlock() const;
    /** Blocks recorded while a flush to the database was under way. */
    virtual std::vector<uint256> ListHeadBlocks() const;
    /** The record of the namespace's reserved name key. */
    virtual bool GetNamespace(const YeltBytes& ns, CYeltRecord& record) const;
    virtual bool GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const;
    /** A lookup by number that nothing implements; always false. */
    virtual bool ReservedLookup(uint32_t number, CYeltRecord& object) const;
    /** A new iterator over the keys of ns (which must outlive it). The base cannot iterate. */
    virtual std::unique_ptr<CYeltIterator> IterateKeys(const YeltBytes& ns) const;
    /** A new iterator over the namespaces referring to ns. */
    virtual std::unique_ptr<CYeltIterator> IterateAssociations(const YeltBytes& ns) const;
    /** Takes over a child cache's changes. The coin map is consumed; yelt is read only. */
    virtual bool WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt);
    /** A new cursor over all coins, or none. */
    virtual std::unique_ptr<CCoinsViewCursor> OpenCoinCursor() const;
    /** The key-value database consistency hook. */
    virtual bool ValidateYeltDB() const;

    virtual ~CCoinsView() = default;

    virtual size_t EstimateStorageBytes() const;
};

/** Forwards every operation to another view. */
class CCoinsViewBacked : public CCoinsView
{
public:
    explicit CCoinsViewBacked(CCoinsView* viewIn) : base(viewIn) {}

    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;
    bool HaveCoin(const COutPoint& outpoint) const override;
    uint256 GetBestBlock() const override;
    std::vector<uint256> ListHeadBlocks() const override;
    bool GetNamespace(const YeltBytes& ns, CYeltRecord& record) const override;
    bool GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const override;
    bool ReservedLookup(uint32_t number, CYeltRecord& object) const override;
    std::unique_ptr<CYeltIterator> IterateKeys(const YeltBytes& ns) const override;
    std::unique_ptr<CYeltIterator> IterateAssociations(const YeltBytes& ns) const override;
    bool WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt) override;
    std::unique_ptr<CCoinsViewCursor> OpenCoinCursor() const override;
    bool ValidateYeltDB() const override;
    size_t EstimateStorageBytes() const override;

    void ReplaceBase(CCoinsView* viewIn) { base = viewIn; }

protected:
    CCoinsView* base;
};

/** Coins and key-value changes in memory over a base view. */
class CCoinsViewCache : public CCoinsViewBacked
{
public:
    explicit CCoinsViewCache(CCoinsView* baseIn);
    CCoinsViewCache(const CCoinsViewCache&) = delete;
    CCoinsViewCache& operator=(const CCoinsViewCache&) = delete;
    ~CCoinsViewCache() override = default;

    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;
    bool HaveCoin(const COutPoint& outpoint) const override;
    uint256 GetBestBlock() const override;
    bool GetNamespace(const YeltBytes& ns, CYeltRecord& record) const override;
    bool GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const override;
    bool ReservedLookup(uint32_t number, CYeltRecord& object) const override;
    std::unique_ptr<CYeltIterator> IterateKeys(const YeltBytes& ns) const override;
    std::unique_ptr<CYeltIterator> IterateAssociations(const YeltBytes& ns) const override;
    bool WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt) override;
    /** Throws std::logic_error: a cache cannot list its coins. */
    std::unique_ptr<CCoinsViewCursor> OpenCoinCursor() const override;

    /** The entry of the outpoint, loaded from the base on a miss; null when none. */
    CCachedCoinMap::iterator FetchEntry(const COutPoint& outpoint) const;
    /** The coin, or a shared spent coin when the view has none. */
    const CUnspentCoin& CoinOrEmpty(const COutPoint& outpoint) const;
    /** True when this cache already holds an unspent coin; never asks the base. */
    bool IsCoinCached(const COutPoint& outpoint) const;
    /**
     * Adds an unspent coin (REQUIRES !coin.IsSpent()). Unspendable scripts
     * are not added. Without possibleOverwrite, replacing an unspent coin
     * throws std::logic_error.
     */
    void InsertCoin(const COutPoint& outpoint, CUnspentCoin&& coin, bool possibleOverwrite);
    /** Spends the coin, moving it into moveOut when given; false when there is none. */
    bool MarkCoinSpent(const COutPoint& outpoint, CUnspentCoin* moveOut = nullptr);
    /** Drops the entry when it carries no flags. */
    void DropCleanEntry(const COutPoint& outpoint);
    void SetBestBlockHash(const uint256& hash);
    /** Hands all changes to the base and empties the cache, whatever the base answers. */
    bool FlushToBase();
    size_t EntryCount() const;
    /** 128 bytes per entry, the bucket array and the coins' heap. Key-value changes are not counted. */
    size_t CacheMemoryBytes() const;
    /** Sum of the inputs' amounts (0 for a coinbase); -1 per missing input. */
    CAmount SumInputValues(const CTransaction& tx) const;
    bool HasAllInputs(const CTransaction& tx) const;

    void SetYeltKeyValue(const YeltBytes& ns, const YeltBytes& key, const CYeltRecord& record);
    /** REQUIRES: GetYeltKey finds the key (callers check first). */
    void DeleteYeltKey(const YeltBytes& ns, const YeltBytes& key);

    /** The unflushed key-value changes (read only). */
    const CYeltCache& YeltChanges() const { return yeltCache; }

protected:
    mutable uint256 hashBlock;
    mutable CCachedCoinMap coinEntries;
    mutable size_t coinMemoryBytes = 0;
    CYeltCache yeltCache;
};

/** Stops the process when the layer below cannot read a coin. */
class CCoinsViewErrorCatcher : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}
    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;
};

/**
 * What the error catcher does after reporting a read error; the default
 * ends the process at once. Tests install their own.
 */
using CoinReadFailureFn = void (*)();
void SetCoinReadFailureHandler(CoinReadFailureFn fn);

/** Most outputs a block can hold: max weight / (4 * 9-byte empty output). */
extern const uint32_t OUTPUTS_PER_BLOCK_LIMIT;

/** Adds the transaction's outputs as coins of that height. */
void InsertTxCoins(CCoinsViewCache& cache, const CTransaction& tx, int height, bool check = false);

/** The first unspent output of txid, or the shared spent coin. */
const CUnspentCoin& FindUnspentByTxid(const CCoinsViewCache& cache, const uint256& txid);

#endif // YELT_COINS_COINS_H
