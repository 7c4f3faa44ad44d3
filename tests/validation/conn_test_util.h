// Signed spends for the script and block-connection tests: a key, the
// pay-to-public-key script of it, and signing one input of a transaction.
#ifndef YELT_TESTS_VALIDATION_CONN_TEST_UTIL_H
#define YELT_TESTS_VALIDATION_CONN_TEST_UTIL_H

#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/script.h>

#include <vector>

namespace conn_test {

/** A compressed key made from a fixed secret byte (1..255), so runs repeat. */
inline CKey FixedKey(unsigned char b)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = b;
    secret[0] = 0x01;
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    return key;
}

/** <public key> OP_CHECKSIG. */
inline CScript PayToKey(const CKey& key)
{
    const CPubKey pub = key.DerivePubKey();
    CScript s;
    s.PushData(std::vector<unsigned char>(pub.begin(), pub.end()));
    s << OP_CHECKSIG;
    return s;
}

/** The legacy signature (hash type ALL) of input nIn spending spentScript. */
inline std::vector<unsigned char> LegacySignature(const CKey& key, const CMutableTransaction& m, uint32_t nIn,
                                                  const CScript& spentScript, CAmount amount)
{
    const CTransaction tx(m);
    const uint256 hash = ComputeSignatureHash(spentScript, tx, nIn, HASHTYPE_ALL, amount, SIGNATURE_VERSION_LEGACY);
    std::vector<unsigned char> sig;
    if (!key.SignDer(hash, sig)) return {};
    sig.push_back(static_cast<unsigned char>(HASHTYPE_ALL));
    return sig;
}

/** Sets input nIn's signature script to a push of its signature. Sign after the outputs are final. */
inline void SignInput(const CKey& key, CMutableTransaction& m, uint32_t nIn, const CScript& spentScript,
                      CAmount amount)
{
    CScript s;
    s.PushData(LegacySignature(key, m, nIn, spentScript, amount));
    m.vin[nIn].scriptSig = s;
}

} // namespace conn_test

#endif
