// Key-value records of the chain state and the changes a coins cache holds
// before it flushes them: the record type, the order of stored entries, the
// change collections and the iterators over a namespace's entries.
//
// Namespaces, keys and values are byte strings. Within a namespace, entries
// come by key length first, then key bytes (the order of the chain-state
// database's stored keys, whose byte strings carry a compact-size length in
// front; the two agree for keys up to 255 bytes).
//
// Thread-safety: none of its own. A CYeltCache belongs to its coins cache and
// shares its lock (the tip cache's under cs_main).
#ifndef YELT_COINS_YELTCACHE_H
#define YELT_COINS_YELTCACHE_H

#include <primitives/transaction.h>
#include <script/script.h>
#include <util/serialize.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CYeltScript;

using YeltBytes = std::vector<unsigned char>;
// (namespace, key) for keys; (referenced, referring) for associations.
using YeltKeyPair = std::pair<YeltBytes, YeltBytes>;

// A key made of this prefix and a namespace id's text links the holding
// namespace to the named one.
extern const std::string NAMESPACE_REFERENCE_PREFIX;

/**
 * The record of one namespace key: the value, the height of the block that
 * wrote it, the outpoint of the key-value output that wrote it, and a script
 * that the chain hooks leave empty. Stored as value (compact-size length and
 * bytes), int32 height, 32-byte txid, int32 output index, script.
 */
class CYeltRecord
{
public:
    YeltBytes value;
    int32_t nHeight = 0;
    COutPoint outpoint;
    CScript script;

    CYeltRecord() = default;
    /**
     * The record written by a parsed operation: a put's value, a
     * registration's display name, no value for a delete. REQUIRES: op is
     * one of the three key-value operations.
     */
    CYeltRecord(int32_t height, const COutPoint& out, const CYeltScript& op);

    friend bool operator==(const CYeltRecord& a, const CYeltRecord& b)
    {
        return a.value == b.value && a.nHeight == b.nHeight && a.outpoint == b.outpoint && a.script == b.script;
    }
    friend bool operator!=(const CYeltRecord& a, const CYeltRecord& b) { return !(a == b); }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, value);
        ::Serialize(s, nHeight);
        outpoint.hash.Serialize(s);
        ::Serialize(s, static_cast<int32_t>(outpoint.n));
        script.Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, value);
        ::Unserialize(s, nHeight);
        outpoint.hash.Unserialize(s);
        int32_t n = 0;
        ::Unserialize(s, n);
        outpoint.n = static_cast<uint32_t>(n);
        script.Unserialize(s);
    }
};

/** First element bytewise (a prefix first), then second as YeltKeyLess. */
struct YeltKeyOrder {
    bool operator()(const YeltKeyPair& a, const YeltKeyPair& b) const;
};

/**
 * The order of keys within one namespace, which is the database's order of
 * their stored form: the compact-size length prefix bytewise, then the
 * bytes. For keys of up to 252 bytes that is length first, then bytes.
 */
bool YeltKeyLess(const YeltBytes& a, const YeltBytes& b);

/**
 * The key-value changes of one coins cache since its last flush. A pair is
 * never both written and erased: each write drops the pair's erase mark and
 * each erase drops its write, so only the last operation on a pair counts.
 */
class CYeltCache
{
public:
    using WrittenMap = std::map<YeltKeyPair, CYeltRecord, YeltKeyOrder>;
    using ErasedSet = std::set<YeltKeyPair>;

    WrittenMap writtenKeys;
    ErasedSet erasedKeys;
    WrittenMap writtenAssociations;  // (referenced, referring) -> the reference key's record
    ErasedSet erasedAssociations;

    void Set(const YeltBytes& ns, const YeltBytes& key, const CYeltRecord& record);
    void Erase(const YeltBytes& ns, const YeltBytes& key);
    void SetAssociation(const YeltBytes& referring, const YeltBytes& referenced, const CYeltRecord& record);
    void EraseAssociation(const YeltBytes& referring, const YeltBytes& referenced);

    /** Written keys only (not erase marks, not the layers below). */
    [[nodiscard]] bool Lookup(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const;
    [[nodiscard]] bool LookupNamespace(const YeltBytes& ns, CYeltRecord& record) const;
    void SetNamespace(const YeltBytes& ns, const CYeltRecord& record);

    /** Takes over a child cache's changes; the child is left as it was. */
    void MergeFrom(const CYeltCache& child);

    /** Called after a base answered a reserved lookup; does nothing. */
    void ReservedLookupHook(uint32_t number, CYeltRecord& object) const;

    [[nodiscard]] bool IsEmpty() const
    {
        return writtenKeys.empty() && erasedKeys.empty() && writtenAssociations.empty() && erasedAssociations.empty();
    }
    void Clear();
};

/** The reserved key of a namespace's own record, as bytes. */
const YeltBytes& YeltNameKeyBytes();

/**
 * True when key is "_g:" followed by the text of a namespace id valid on the
 * selected network; ns then holds that id's bytes.
 */
[[nodiscard]] bool ParseNamespaceReferenceKey(const YeltBytes& key, YeltBytes& ns);

// Iterator modes: the keys of a namespace, or the namespaces referring to it.
enum class YeltIterMode : int { Keys = 0, Associations = 1 };

/**
 * An iterator over the entries of one namespace, in YeltKeyLess order of
 * keys. It refers to the namespace bytes it was made for, which must outlive
 * it. In association mode the keys yielded are referring namespace ids.
 */
class CYeltIterator
{
public:
    explicit CYeltIterator(const YeltBytes& ns) : m_ns(ns) {}
    virtual ~CYeltIterator() = default;
    CYeltIterator(const CYeltIterator&) = delete;
    CYeltIterator& operator=(const CYeltIterator&) = delete;

    /** Positions at the first entry whose key is not before startKey. */
    virtual void SeekNamespace(const YeltBytes& startKey) = 0;
    /** The current entry, then moves on; false when there is none left. */
    virtual bool next(YeltBytes& key, CYeltRecord& record) = 0;

    const YeltBytes& GetNamespace() const { return m_ns; }

private:
    const YeltBytes& m_ns;
};

/**
 * Merges one cache's unflushed writes and erasures into the iterator of the
 * layer below. The cache must not change while the iterator is used.
 */
class CCacheKeyIterator : public CYeltIterator
{
public:
    CCacheKeyIterator(const CYeltCache& cache, std::unique_ptr<CYeltIterator> base, YeltIterMode mode);

    void SeekNamespace(const YeltBytes& startKey) override;
    bool next(YeltBytes& key, CYeltRecord& record) override;

private:
    void AdvanceBase();
    const CYeltCache::WrittenMap& Written() const;
    const CYeltCache::ErasedSet& Erased() const;

    const CYeltCache& m_cache;
    std::unique_ptr<CYeltIterator> m_base;
    YeltIterMode m_mode;
    bool m_baseHasMore = false;
    YeltBytes m_baseKey;
    CYeltRecord m_baseRecord;
    CYeltCache::WrittenMap::const_iterator m_cacheIter;
};

#endif // YELT_COINS_YELTCACHE_H
