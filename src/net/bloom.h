// Bloom filters of the peer protocol: the filter a light peer loads to
// receive only matching transactions, and the rolling filter that forgets
// its oldest third whenever a generation fills.
//
// Neither type locks; their owners guard them.
#ifndef YELT_NET_BLOOM_H
#define YELT_NET_BLOOM_H

#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <vector>

class COutPoint;
class CTransaction;

static constexpr unsigned int MAX_BLOOM_FILTER_SIZE = 36000; // bytes
static constexpr unsigned int MAX_HASH_FUNCS = 50;

enum BloomUpdateFlags : uint8_t {
    BLOOM_UPDATE_NONE = 0,
    BLOOM_UPDATE_ALL = 1,
    BLOOM_UPDATE_P2PUBKEY_ONLY = 2,
    BLOOM_UPDATE_MASK = 3,
};

/** A peer's transaction filter; the default one matches everything. */
class CPeerBloomFilter
{
public:
    CPeerBloomFilter();

    bool HasValidSize() const;
    void RecomputeShortcuts();

    void InsertBytes(const std::vector<unsigned char>& key);
    void InsertOutPoint(const COutPoint& outpoint);
    bool ContainsBytes(const std::vector<unsigned char>& key) const;
    bool ContainsHash(const uint256& hash) const;
    bool ContainsOutPoint(const COutPoint& outpoint) const;

    /** Whether tx concerns the filter; matching outputs may be added as the update flags say. */
    bool MatchTransaction(const CTransaction& tx);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vFilterBytes);
        ::Serialize(s, nHashFuncs);
        ::Serialize(s, nTweak);
        ::Serialize(s, nFlags);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vFilterBytes);
        ::Unserialize(s, nHashFuncs);
        ::Unserialize(s, nTweak);
        ::Unserialize(s, nFlags);
    }

    std::vector<unsigned char> vFilterBytes;
    bool fMatchAll;
    bool fMatchNone;
    uint32_t nHashFuncs;
    uint32_t nTweak;
    uint8_t nFlags;

private:
    uint32_t BitIndex(uint32_t n, const unsigned char* data, size_t len) const;
    void InsertRaw(const unsigned char* data, size_t len);
    bool ContainsRaw(const unsigned char* data, size_t len) const;
};

/** Remembers at least the last 2 x capacity insertions in fixed memory. */
class CGenerationalBloomFilter
{
public:
    CGenerationalBloomFilter(uint32_t nElements, double fpRate);

    /** New random tweak, everything forgotten. */
    void Reset();
    void InsertBytes(const std::vector<unsigned char>& key);
    void InsertHash(const uint256& hash);
    bool ContainsBytes(const std::vector<unsigned char>& key) const;
    bool ContainsHash(const uint256& hash) const;

    int32_t HashFuncCount() const { return nHashFuncs; }
    int32_t GenerationCapacity() const { return nGenerationCapacity; }
    size_t WordCount() const { return vGenerationBits.size(); }

private:
    void InsertRaw(const unsigned char* data, size_t len);
    bool ContainsRaw(const unsigned char* data, size_t len) const;

    int32_t nGenerationCapacity;
    int32_t nGenerationFill;
    int32_t nCurrentGeneration;
    std::vector<uint64_t> vGenerationBits;
    uint32_t nTweak;
    int32_t nHashFuncs;
};

#endif // YELT_NET_BLOOM_H
