// The ring-ct value types (32-byte keys and the records built from them),
// the ring-ct data of a version-2 CryptoNote transaction, the bulletproof
// counting functions and ring-type predicates, and the binary form of the
// ring-ct sections.
//
// Binary form, for I inputs, O outputs and mixin M:
//   base:     type byte; then (type != 0) varint fee; type 2: I pseudo
//             outputs; O amount records (type 4: 8 bytes of the amount;
//             else mask 32 + amount 32); O commitment masks (32 each).
//   prunable: types 1, 2: O range proofs of 6176 bytes; types 3, 4: the
//             bulletproof count (type 3: 4 bytes LE, type 4: varint) and the
//             proofs; then the MG signatures (type 1: one, else I), each
//             M + 1 rows of 2 (or I + 1) keys, then cc; types 3, 4: I
//             pseudo outputs.
// message, ringMembers, the third key of an amount record, the destination
// keys of the commitments, the V list of a bulletproof and the II list of an
// MG signature never reach a blob.
//
// Thread-safety: plain values; the functions keep no state.
#ifndef YELT_CN_UTILS_RINGCT_RCT_TYPES_H
#define YELT_CN_UTILS_RINGCT_RCT_TYPES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class BinaryArchiveReader;
class BinaryArchiveWriter;

namespace rct {

/** 32 bytes: a scalar or a point encoding. */
struct key {
    unsigned char bytes[32];

    unsigned char& operator[](size_t i) { return bytes[i]; }
    const unsigned char& operator[](size_t i) const { return bytes[i]; }
    bool operator==(const key& other) const { return std::memcmp(bytes, other.bytes, 32) == 0; }
    bool operator!=(const key& other) const { return !(*this == other); }
};
static_assert(sizeof(key) == 32, "rct::key is its 32 bytes");

using keyV = std::vector<key>;
/** Outer index: the column. */
using keyMatrix = std::vector<keyV>;

/** A destination key and its commitment mask (64 bytes). */
struct ctKey {
    key dest;
    key mask;
};
using ctKeyV = std::vector<ctKey>;

/** The encoded amount information of one output. */
struct maskedAmount {
    key mask;
    key amount;
    key reserved; // carried, never read or written
};
static_assert(sizeof(maskedAmount) == 96, "three keys");

using keyBlock64 = std::array<key, 64>;
/** Bit i of an amount, least significant first; each entry 0 or 1. */
using bitArray64 = std::array<int32_t, 64>;

/** A Borromean signature over the 64 amount bits (4128 bytes). */
struct borromeanSignature {
    keyBlock64 s0;
    keyBlock64 s1;
    key ee;
};

/** A Borromean range proof: the signature, then the 64 bit commitments (6176 bytes). */
struct rangeProof {
    borromeanSignature asig;
    keyBlock64 Ci;
};
static_assert(sizeof(rangeProof) == 6176, "range proofs are written as their bytes");

/** One bulletproof range proof. */
struct Bulletproof {
    keyV V; // the amount commitments it covers; not serialised
    key A, S, T1, T2;
    key taux, mu;
    keyV L, R; // one key per inner-product round each
    key a, b, t;
};

struct mgSignature {
    keyMatrix ss;
    key cc;
    keyV II; // key images; not serialised
};

constexpr uint8_t RCT_TYPE_NONE = 0;
constexpr uint8_t RCT_TYPE_FULL = 1;
constexpr uint8_t RCT_TYPE_SIMPLE = 2;
constexpr uint8_t RCT_TYPE_BULLETPROOF = 3;
constexpr uint8_t RCT_TYPE_BULLETPROOF_COMPACT = 4; // compact 8-byte amounts

/** The part of the ring-ct data a pruned transaction keeps. */
struct ringCtBase {
    uint8_t type = RCT_TYPE_NONE;
    key message{};
    std::vector<ctKeyV> ringMembers; // the mix ring
    keyV pseudoOutputs;              // type 2
    std::vector<maskedAmount> amountInfo; // one per output
    ctKeyV outputCommitments;        // one per output
    uint64_t fee = 0;
};

/** The proofs, which pruning drops. */
struct ringCtPrunable {
    std::vector<rangeProof> rangeProofs;    // types 1 and 2
    std::vector<Bulletproof> bulletproofs;  // types 3 and 4
    std::vector<mgSignature> mgSignatures;
    keyV pseudoOutputs;                     // types 3 and 4
};

/** The ring-ct data of a version-2 transaction. */
struct ringCtData : ringCtBase {
    ringCtPrunable prunable;
};

/**
 * The number of amounts a proof covers (the size of V), or 0 for an invalid
 * proof: fewer than 6 or more than 10 L keys, L and R of different sizes, or
 * a V that does not need exactly 2^(size of L - 6) slots (more than that, or
 * half or fewer). Each invalid proof is logged ("ringct", error).
 */
size_t n_bulletproof_amounts(const Bulletproof& proof);
/** The total over all proofs; 0 when any is invalid, the total would pass 2^32 - 1, or the list is empty. */
size_t n_bulletproof_amounts(const std::vector<Bulletproof>& proofs);
/** 2^(size of L - 6), 1 to 16; 0 for an invalid L/R (logged as above). V is not looked at. */
size_t n_bulletproof_max_amounts(const Bulletproof& proof);
size_t n_bulletproof_max_amounts(const std::vector<Bulletproof>& proofs);

/** Types 2, 3, 4. */
bool typeUsesPseudoOuts(uint8_t type);
/** Types 3, 4. */
bool typeUsesBulletproofs(uint8_t type);
/** Types 1, 2. */
bool typeUsesRangeProofs(uint8_t type);

} // namespace rct

/**
 * The base section for `inputs` inputs and `outputs` outputs. The reader
 * refuses a type above 4 and any record list longer than the input left.
 */
[[nodiscard]] bool ReadRctSigBase(BinaryArchiveReader& reader, rct::ringCtBase& rct, size_t inputs, size_t outputs);
/** Refuses a type above 4 and record lists of any other size than the counts. */
[[nodiscard]] bool WriteRctSigBase(BinaryArchiveWriter& writer, const rct::ringCtBase& rct, size_t inputs,
                                   size_t outputs);

/**
 * The prunable section of a ring-ct `type`. `mixin` is the first input's key
 * offset count minus 1 (wrapping: with no offsets the signatures have no
 * rows). Bulletproof counts above `outputs`, proofs with an empty L or
 * unequal L and R, and proofs covering fewer amounts than outputs are
 * refused, by the reader and the writer alike. Type 0 succeeds with nothing.
 */
[[nodiscard]] bool ReadRctSigPrunable(BinaryArchiveReader& reader, rct::ringCtPrunable& prunable, uint8_t type,
                                      size_t inputs, size_t outputs, size_t mixin);
[[nodiscard]] bool WriteRctSigPrunable(BinaryArchiveWriter& writer, const rct::ringCtPrunable& prunable, uint8_t type,
                                       size_t inputs, size_t outputs, size_t mixin);

/** One bulletproof without its V list. */
[[nodiscard]] bool ReadBulletproof(BinaryArchiveReader& reader, rct::Bulletproof& proof);
[[nodiscard]] bool WriteBulletproof(BinaryArchiveWriter& writer, const rct::Bulletproof& proof);

#endif // YELT_CN_UTILS_RINGCT_RCT_TYPES_H
