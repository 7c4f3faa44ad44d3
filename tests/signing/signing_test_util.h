// Helpers of the signing tests: hex, keys, scripts and transactions in the
// shapes the tests build again and again.
#ifndef YELT_TESTS_SIGNING_SIGNING_TEST_UTIL_H
#define YELT_TESTS_SIGNING_SIGNING_TEST_UTIL_H

#include <primitives/transaction.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/script.h>

#include <cstdint>
#include <string>
#include <vector>

namespace signing_test {

using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& hex);
std::string Hex(const CScript& script);
std::string Hex(const Bytes& bytes);
CScript ScriptFromHex(const std::string& hex);

/** A key from 32 hex secret bytes (the test fails when the curve rejects them). */
CKey KeyFromHex(const std::string& secretHex, bool compressed = true);
/** The key with secret n (1 <= n <= 255). */
CKey SmallKey(unsigned int n, bool compressed = true);

Bytes PubKeyBytes(const CPubKey& key);
Bytes ScriptBytes(const CScript& script);

/** A key-value put of a fixed namespace, key and value in front of address. */
CScript PutPrefixed(const CScript& address);

/**
 * A transaction spending `inputs` outpoints (ids 00..01, 00..02, ..., index
 * 0) into `outputs` outputs of 1000 pennik paying to OP_TRUE.
 */
CMutableTransaction SpendingTx(size_t inputs = 1, size_t outputs = 1);

/** The scriptSig's pushes, each as hex (an empty push as ""); "?" for a non-push or unreadable operation. */
std::vector<std::string> Pushes(const CScript& scriptSig);

/**
 * How many public keys this test program has derived from private keys so
 * far: it counts every call of the curve library's derivation.
 */
uint64_t PubKeyDerivations();

} // namespace signing_test

#endif
