/*
 * Implements two probabilistic sets that can report false matches. CPeerBloomFilter is a plain bit
 * array that tests transactions and can add outpoints to itself as it matches; its shortcut flags
 * must agree with the bytes, so RecomputeShortcuts has to follow a direct change to them.
 * CGenerationalBloomFilter forgets old items by tagging each position with one of three
 * generations and wiping the oldest when the current one is full. Both derive their positions from
 * MurmurHash3 with one seed per hash function.
 */
#include <net/bloom.h>

#include <primitives/transaction.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/hash.h>
#include <util/random.h>

#include <cmath>

namespace {

// Spaces the seeds of the hash functions: function n uses n * SEED_STEP + nTweak, wrapping at 32
// bits. Inserting and testing must use the same step, or the bits would not line up.
constexpr uint32_t SEED_STEP = 0xFBA4C795;

// The 36-byte network form of an outpoint: txid, then the index little-endian.
void OutPointBytes(const COutPoint& op, unsigned char out[36])
{
    std::memcpy(out, op.hash.begin(), 32);
    out[32] = static_cast<unsigned char>(op.n);
    out[33] = static_cast<unsigned char>(op.n >> 8);
    out[34] = static_cast<unsigned char>(op.n >> 16);
    out[35] = static_cast<unsigned char>(op.n >> 24);
}

} // namespace

// Without any filter bytes the object starts out matching everything.
CPeerBloomFilter::CPeerBloomFilter() : fMatchAll(true), fMatchNone(false), nHashFuncs(0), nTweak(0), nFlags(0) {}

bool CPeerBloomFilter::HasValidSize() const
{
    return vFilterBytes.size() <= MAX_BLOOM_FILTER_SIZE && nHashFuncs <= MAX_HASH_FUNCS;
}

// An empty filter sets both flags; fMatchAll wins because the other methods test it first.
void CPeerBloomFilter::RecomputeShortcuts()
{
    bool all = true, none = true;
    for (unsigned char b : vFilterBytes) {
        if (b != 0xff) all = false;
        if (b != 0) none = false;
    }
    fMatchAll = all;
    fMatchNone = none;
}

// Requires a non-empty vFilterBytes, since the modulus would otherwise be zero; both callers check
// for that first.
uint32_t CPeerBloomFilter::BitIndex(uint32_t n, const unsigned char* data, size_t len) const
{
    return MurmurHash3(n * SEED_STEP + nTweak, data, len) % (static_cast<uint32_t>(vFilterBytes.size()) * 8);
}

void CPeerBloomFilter::InsertRaw(const unsigned char* data, size_t len)
{
    if (fMatchAll) return;
    if (vFilterBytes.empty()) return; // no bits to set (a loaded empty filter matches all anyway)
    for (uint32_t i = 0; i < nHashFuncs; ++i) {
        const uint32_t bit = BitIndex(i, data, len);
        // The upper part of the index picks the byte and the low three bits the bit within it:
        // index 13 is bit 5 of byte 1.
        vFilterBytes[bit >> 3] |= static_cast<unsigned char>(1u << (bit & 7));
    }
    // Must be cleared after an insert, or ContainsRaw would go on answering false for the item
    // just added.
    fMatchNone = false;
}

bool CPeerBloomFilter::ContainsRaw(const unsigned char* data, size_t len) const
{
    if (fMatchAll) return true;
    if (fMatchNone) return false;
    if (vFilterBytes.empty()) return true;
    for (uint32_t i = 0; i < nHashFuncs; ++i) {
        const uint32_t bit = BitIndex(i, data, len);
        // One clear bit proves the item was never inserted, while a full set of bits may also come
        // from other items.
        if (!(vFilterBytes[bit >> 3] & (1u << (bit & 7)))) return false;
    }
    return true;
}

void CPeerBloomFilter::InsertBytes(const std::vector<unsigned char>& key) { InsertRaw(key.data(), key.size()); }

bool CPeerBloomFilter::ContainsBytes(const std::vector<unsigned char>& key) const
{
    return ContainsRaw(key.data(), key.size());
}

bool CPeerBloomFilter::ContainsHash(const uint256& hash) const { return ContainsRaw(hash.begin(), 32); }

void CPeerBloomFilter::InsertOutPoint(const COutPoint& outpoint)
{
    unsigned char b[36];
    OutPointBytes(outpoint, b);
    InsertRaw(b, sizeof(b));
}

bool CPeerBloomFilter::ContainsOutPoint(const COutPoint& outpoint) const
{
    unsigned char b[36];
    OutPointBytes(outpoint, b);
    return ContainsRaw(b, sizeof(b));
}

// Tests the txid, the data pushed by output scripts, the spent outpoints and the data pushed by
// input scripts. It is not const, because a matching output may add its outpoint to the filter.
bool CPeerBloomFilter::MatchTransaction(const CTransaction& tx)
{
    if (fMatchAll) return true;
    if (fMatchNone) return false;
    const uint256& txid = tx.GetHash();
    // No early return here: the outputs still have to be scanned so that their outpoints get
    // added, even when the txid already matches.
    bool found = ContainsHash(txid);
    for (uint32_t i = 0; i < tx.vout.size(); ++i) {
        const CScript& script = tx.vout[i].scriptPubKey;
        CScript::const_iterator pc = script.begin();
        std::vector<unsigned char> data;
        ScriptOpcode opcode;
        while (pc < script.end()) {
            // A script that cannot be parsed further ends only its own scan; pushes read before
            // that point have been tested.
            if (!script.ReadOp(pc, opcode, data)) break;
            if (data.empty() || !ContainsBytes(data)) continue;
            found = true;
            const uint8_t update = nFlags & BLOOM_UPDATE_MASK;
            if (update == BLOOM_UPDATE_ALL) {
                // With the outpoint in the filter, a later transaction that spends this output
                // matches through ContainsOutPoint.
                InsertOutPoint(COutPoint(txid, i));
            } else if (update == BLOOM_UPDATE_P2PUBKEY_ONLY) {
                ScriptType type;
                ScriptSolutions solutions;
                if (ClassifyScript(script, type, solutions) && (type == ST_PUBKEY || type == ST_MULTISIG))
                    InsertOutPoint(COutPoint(txid, i));
            }
            // One match per output is enough, as further pushes would only add the same outpoint.
            break;
        }
    }
    if (found) return true;
    for (const CTxIn& in : tx.vin) {
        if (ContainsOutPoint(in.prevout)) return true;
        const CScript& script = in.scriptSig;
        CScript::const_iterator pc = script.begin();
        std::vector<unsigned char> data;
        ScriptOpcode opcode;
        while (pc < script.end()) {
            if (!script.ReadOp(pc, opcode, data)) break;
            if (!data.empty() && ContainsBytes(data)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

CGenerationalBloomFilter::CGenerationalBloomFilter(uint32_t nElements, double fpRate)
{
    double logRate = std::log(fpRate);
    nHashFuncs = std::max(1, std::min(static_cast<int>(std::round(logRate / std::log(0.5))), 50));
    if (nHashFuncs > 1) logRate /= nHashFuncs;
    nGenerationCapacity = static_cast<int32_t>((nElements + 1) / 2);
    const uint32_t bits = static_cast<uint32_t>(
        std::ceil(-1.0 * nHashFuncs * 3 * static_cast<double>(nGenerationCapacity) / std::log(1.0 - std::exp(logRate))));
    // Words come in pairs, and the same bit of both words forms a two-bit generation number for
    // one position, with 0 meaning unset.
    vGenerationBits.assign(((bits + 63) / 64) * 2, 0);
    Reset();
}

void CGenerationalBloomFilter::Reset()
{
    // A new tweak moves every position, so old contents would be meaningless and are zeroed below.
    nTweak = static_cast<uint32_t>(GetRandomBelow(0xffffffff));
    nGenerationFill = 0;
    nCurrentGeneration = 1;
    std::fill(vGenerationBits.begin(), vGenerationBits.end(), 0);
}

void CGenerationalBloomFilter::InsertRaw(const unsigned char* data, size_t len)
{
    if (vGenerationBits.empty()) return;
    // Wiping just one generation leaves the previous two, so at least the last nElements inserts
    // are still found. Repeated items use up capacity as well.
    if (nGenerationFill == nGenerationCapacity) {
        nGenerationFill = 0;
        nCurrentGeneration = nCurrentGeneration == 3 ? 1 : nCurrentGeneration + 1;
        const uint64_t m1 = (nCurrentGeneration & 1) ? ~uint64_t{0} : 0;
        const uint64_t m2 = (nCurrentGeneration & 2) ? ~uint64_t{0} : 0;
        for (size_t p = 0; p < vGenerationBits.size(); p += 2) {
            const uint64_t p1 = vGenerationBits[p], p2 = vGenerationBits[p + 1];
            // The mask is 0 exactly where the stored number equals the new generation. Going from
            // 3 to 1, m1 is all ones and m2 zero, so positions holding 1 are cleared and those
            // holding 2 or 3 are kept.
            const uint64_t mask = (p1 ^ m1) | (p2 ^ m2);
            vGenerationBits[p] = p1 & mask;
            vGenerationBits[p + 1] = p2 & mask;
        }
    }
    ++nGenerationFill;
    const uint64_t low = (nCurrentGeneration & 1) ? 1 : 0, high = (nCurrentGeneration & 2) ? 1 : 0;
    for (int n = 0; n < nHashFuncs; ++n) {
        const uint32_t h = MurmurHash3(static_cast<uint32_t>(n) * SEED_STEP + nTweak, data, len);
        // The low 6 bits of the hash choose the bit and the rest the word; clearing the lowest bit
        // of pos then gives the first word of the pair.
        const int bit = h & 63;
        const size_t pos = (h >> 6) % vGenerationBits.size();
        const size_t even = pos & ~size_t{1};
        // Overwrites any older generation number, so an item inserted again lives as long as a new
        // one.
        vGenerationBits[even] = (vGenerationBits[even] & ~(uint64_t{1} << bit)) | (low << bit);
        vGenerationBits[even | 1] = (vGenerationBits[even | 1] & ~(uint64_t{1} << bit)) | (high << bit);
    }
}

bool CGenerationalBloomFilter::ContainsRaw(const unsigned char* data, size_t len) const
{
    if (vGenerationBits.empty()) return false;
    for (int n = 0; n < nHashFuncs; ++n) {
        const uint32_t h = MurmurHash3(static_cast<uint32_t>(n) * SEED_STEP + nTweak, data, len);
        const int bit = h & 63;
        const size_t pos = (h >> 6) % vGenerationBits.size();
        const size_t even = pos & ~size_t{1};
        // Any non-zero generation counts as present, so one set bit in either word of the pair is
        // enough.
        if (!(((vGenerationBits[even] | vGenerationBits[even | 1]) >> bit) & 1)) return false;
    }
    return true;
}

void CGenerationalBloomFilter::InsertBytes(const std::vector<unsigned char>& key) { InsertRaw(key.data(), key.size()); }
void CGenerationalBloomFilter::InsertHash(const uint256& hash) { InsertRaw(hash.begin(), 32); }
bool CGenerationalBloomFilter::ContainsBytes(const std::vector<unsigned char>& key) const
{
    return ContainsRaw(key.data(), key.size());
}
bool CGenerationalBloomFilter::ContainsHash(const uint256& hash) const { return ContainsRaw(hash.begin(), 32); }
