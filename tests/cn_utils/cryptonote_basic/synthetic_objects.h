// Synthetic CryptoNote objects for the serialisation tests: every input and
// output kind and every ring-ct type, filled with recognisable bytes.
#ifndef YELT_TESTS_CN_UTILS_CRYPTONOTE_BASIC_SYNTHETIC_OBJECTS_H
#define YELT_TESTS_CN_UTILS_CRYPTONOTE_BASIC_SYNTHETIC_OBJECTS_H

#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstring>
#include <string>

namespace cn_test {

// Byte i is seed + 13 * i modulo 256, so seed 1 gives 01 0e 1b 28 and so on. As 13 is odd, the
// first 256 bytes all differ, which exposes swapped or shifted bytes. T must be a plain type that
// may be written bytewise. The result need not be a valid point or scalar.
template <typename T>
T Filled(uint8_t seed)
{
    T v;
    unsigned char* p = reinterpret_cast<unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(seed + 13 * i);
    return v;
}

// Neighbouring keys use consecutive seeds, so calls with close seeds overlap: Keys(n, 96)[1]
// equals Keys(n, 97)[0].
inline rct::keyV Keys(size_t n, uint8_t seed)
{
    rct::keyV v;
    for (size_t i = 0; i < n; ++i) v.push_back(Filled<rct::key>(static_cast<uint8_t>(seed + i)));
    return v;
}

inline cryptonote::txin_to_key KeyInput(size_t ring, uint8_t seed)
{
    cryptonote::txin_to_key in;
    in.amount = 1000000u + seed;
    // Offsets after the first are relative to the one before. Seed 5 and ring 3 give 300005, 130
    // and 259, which take three, two and two bytes as varints, so multi-byte encodings are
    // covered.
    for (size_t i = 0; i < ring; ++i) in.key_offsets.push_back(i == 0 ? 300000 + seed : 1 + i * 129);
    in.image = Filled<crypto::key_image>(seed);
    return in;
}

inline cryptonote::tx_output KeyOutput(uint64_t amount, uint8_t seed)
{
    return cryptonote::tx_output{amount, cryptonote::txout_to_key{Filled<crypto::public_key>(seed)}};
}

/** A version-1 transaction with every input and output kind and its signatures. */
inline cryptonote::transaction AllKindsV1()
{
    cryptonote::transaction tx;
    tx.version = 1;
    tx.unlock_time = 1234567;
    tx.vin.push_back(cryptonote::txin_gen{77});
    cryptonote::txin_to_script script_in;
    script_in.prev = Filled<crypto::hash>(1);
    script_in.prevout = 3;
    script_in.sigset = {1, 2, 3, 0xff};
    tx.vin.push_back(script_in);
    cryptonote::txin_to_scripthash sh_in;
    sh_in.prev = Filled<crypto::hash>(2);
    sh_in.prevout = 200;
    sh_in.script.keys = {Filled<crypto::public_key>(3), Filled<crypto::public_key>(4)};
    sh_in.script.script = {0xaa, 0xbb};
    sh_in.sigset = {9};
    tx.vin.push_back(sh_in);
    tx.vin.push_back(KeyInput(3, 5));
    cryptonote::txout_to_script script_out;
    script_out.keys = {Filled<crypto::public_key>(6)};
    script_out.script = std::vector<uint8_t>(130, 0x42); // a two-byte length
    tx.vout.push_back({5, script_out});
    // The largest 64-bit amount needs the longest varint, ten bytes.
    tx.vout.push_back({~0ULL, cryptonote::txout_to_scripthash{Filled<crypto::hash>(7)}});
    tx.vout.push_back(KeyOutput(17592186044415ULL, 8));
    tx.extra = {0x01};
    const crypto::public_key k = Filled<crypto::public_key>(9);
    tx.extra.insert(tx.extra.end(), k.data, k.data + 32);
    // There is one list per input, in input order. The first three stay empty; index 3 is the key
    // input, whose ring of 3 needs three signatures. Reordering the inputs means moving this
    // index.
    tx.signatures.resize(4);
    for (int i = 0; i < 3; ++i) tx.signatures[3].push_back(Filled<crypto::signature>(static_cast<uint8_t>(20 + i)));
    return tx;
}

/** A version-2 transaction of a ring-ct type with I key inputs of ring size R and O outputs. */
inline cryptonote::transaction RingCt(uint8_t type, size_t inputs, size_t ring, size_t outputs)
{
    cryptonote::transaction tx;
    tx.version = 2;
    tx.unlock_time = 0;
    for (size_t i = 0; i < inputs; ++i) tx.vin.push_back(KeyInput(ring, static_cast<uint8_t>(30 + i)));
    // The amounts are 0 because ring-ct carries them in the signature data instead.
    for (size_t o = 0; o < outputs; ++o) tx.vout.push_back(KeyOutput(0, static_cast<uint8_t>(40 + o)));
    tx.extra = {0x02, 0x03, 'a', 'b', 'c'};
    rct::ringCtData& r = tx.rct_signatures;
    r.type = type;
    // This type has no fee, commitments or prunable part, so everything below stays at its
    // default.
    if (type == rct::RCT_TYPE_NONE) return tx;
    r.fee = 4000000000ULL;
    // The simple type keeps its pseudo outputs in the base part; the bulletproof types store them
    // in the prunable part further down.
    if (type == rct::RCT_TYPE_SIMPLE) r.pseudoOutputs = Keys(inputs, 50);
    for (size_t o = 0; o < outputs; ++o) {
        rct::maskedAmount m = Filled<rct::maskedAmount>(static_cast<uint8_t>(60 + o));
        // Fields that do not travel are zeroed so that an object read back can equal this one.
        std::memset(m.reserved.bytes, 0, 32);
        if (type == rct::RCT_TYPE_BULLETPROOF_COMPACT) {
            std::memset(m.mask.bytes, 0, 32);     // not on the wire
            std::memset(m.amount.bytes + 8, 0, 24); // only 8 bytes travel
        }
        r.amountInfo.push_back(m);
        r.outputCommitments.push_back({rct::key{}, Filled<rct::key>(static_cast<uint8_t>(70 + o))});
    }
    rct::ringCtPrunable& p = r.prunable;
    if (rct::typeUsesRangeProofs(type)) {
        for (size_t o = 0; o < outputs; ++o) p.rangeProofs.push_back(Filled<rct::rangeProof>(static_cast<uint8_t>(80 + o)));
    } else {
        // One proof covers all outputs, and l is 6 plus the base-2 logarithm of their number,
        // rounded up: 1 output gives 6, 2 give 7, and 3 or 4 give 8. The 6 stands for the 64 bits
        // of each amount. L and R must both have this length.
        size_t l = 6;
        while ((size_t{1} << (l - 6)) < outputs) ++l;
        rct::Bulletproof bp;
        bp.A = Filled<rct::key>(90), bp.S = Filled<rct::key>(91), bp.T1 = Filled<rct::key>(92);
        bp.T2 = Filled<rct::key>(93), bp.taux = Filled<rct::key>(94), bp.mu = Filled<rct::key>(95);
        bp.L = Keys(l, 96);
        bp.R = Keys(l, 97);
        bp.a = Filled<rct::key>(98), bp.b = Filled<rct::key>(99), bp.t = Filled<rct::key>(100);
        p.bulletproofs.push_back(bp);
        p.pseudoOutputs = Keys(inputs, 110);
    }
    // The full type signs all inputs with one signature whose rows hold inputs + 1 keys; the
    // others use one signature per input with rows of 2. For 2 inputs and ring size 3, that is one
    // signature of 3 rows by 3 keys, or two of 3 rows by 2.
    const size_t signatures = type == rct::RCT_TYPE_FULL ? 1 : inputs;
    const size_t width = type == rct::RCT_TYPE_FULL ? inputs + 1 : 2;
    for (size_t s = 0; s < signatures; ++s) {
        rct::mgSignature mg;
        for (size_t row = 0; row < ring; ++row) mg.ss.push_back(Keys(width, static_cast<uint8_t>(120 + s + row)));
        mg.cc = Filled<rct::key>(static_cast<uint8_t>(140 + s));
        p.mgSignatures.push_back(mg);
    }
    return tx;
}

} // namespace cn_test

#endif
