// Objects for the hashing, parsing and check tests: real curve points where
// the parsers multiply or check them, and the 80-byte miner transaction.
#ifndef YELT_TESTS_CN_UTILS_CRYPTONOTE_BASIC_PARSABLE_OBJECTS_H
#define YELT_TESTS_CN_UTILS_CRYPTONOTE_BASIC_PARSABLE_OBJECTS_H

#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <cn_utils/ringct/rct_utils.h>

#include <cstring>

#include "cn_utils/cryptonote_basic/synthetic_objects.h"

namespace cn_test {

/** A curve point that decodes: a multiple of the base point. */
inline rct::key Point(uint8_t seed)
{
    rct::key scalar = Filled<rct::key>(seed);
    scalar.bytes[31] &= 0x0f;
    return rct::scalarmultBase(scalar);
}

/** 32 bytes that decode to no curve point. */
template <typename T>
T NonPoint()
{
    for (uint8_t seed = 0;; ++seed) {
        const crypto::public_key k = Filled<crypto::public_key>(seed);
        if (!crypto::is_valid_public_key(k)) {
            T out;
            static_assert(sizeof(T) == 32, "32-byte values");
            std::memcpy(&out, k.data, 32);
            return out;
        }
    }
}

/** A bulletproof transaction whose commitments are real points, so that it parses. */
inline cryptonote::transaction ParsableBulletproofTx(uint8_t type, size_t outputs)
{
    cryptonote::transaction tx = RingCt(type, 2, 3, outputs);
    for (size_t i = 0; i < outputs; ++i) {
        tx.rct_signatures.outputCommitments[i].mask = Point(static_cast<uint8_t>(i + 1));
    }
    return tx;
}

/** The version-1 miner transaction of the 80-byte serialisation example. */
inline cryptonote::transaction MinerExample()
{
    cryptonote::transaction tx;
    tx.unlock_time = 60;
    tx.vin.push_back(cryptonote::txin_gen{0});
    tx.vout.push_back(KeyOutput(17592186044415ULL, 3));
    AddTxPublicKeyToExtra(tx, Filled<crypto::public_key>(4));
    return tx;
}

} // namespace cn_test

#endif
