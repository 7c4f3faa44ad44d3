#include "signing_test_util.h"

#include "common/test_util.h"

#include <script/interpreter.h>
#include <util/random.h>

#include <gtest/gtest.h>

#include <secp256k1.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint64_t> g_pubKeyDerivations{0};

} // namespace

// The program's own definition wins over the shared library's when the key
// code is linked in, so every derivation passes through here on its way to
// the library.
extern "C" int secp256k1_ec_pubkey_create(const secp256k1_context* ctx, secp256k1_pubkey* pubkey,
                                          const unsigned char* seckey)
{
    using Create = int (*)(const secp256k1_context*, secp256k1_pubkey*, const unsigned char*);
    static const Create library = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "secp256k1_ec_pubkey_create"));
    if (library == nullptr) std::abort();
    ++g_pubKeyDerivations;
    return library(ctx, pubkey, seckey);
}

namespace signing_test {

uint64_t PubKeyDerivations() { return g_pubKeyDerivations.load(); }

Bytes B(const std::string& hex) { return yelt_test::FromHex(hex); }

std::string Hex(const CScript& script) { return yelt_test::ToHex(Bytes(script.begin(), script.end())); }

std::string Hex(const Bytes& bytes) { return yelt_test::ToHex(bytes); }

CScript ScriptFromHex(const std::string& hex)
{
    const Bytes b = B(hex);
    return CScript(b.begin(), b.end());
}

CKey KeyFromHex(const std::string& secretHex, bool compressed)
{
    const Bytes secret = B(secretHex);
    CKey key;
    key.Set(secret.begin(), secret.end(), compressed);
    EXPECT_TRUE(key.IsValid()) << secretHex;
    return key;
}

CKey SmallKey(unsigned int n, bool compressed)
{
    Bytes secret(32, 0);
    secret[31] = static_cast<unsigned char>(n);
    CKey key;
    key.Set(secret.begin(), secret.end(), compressed);
    EXPECT_TRUE(key.IsValid()) << n;
    return key;
}

Bytes PubKeyBytes(const CPubKey& key) { return Bytes(key.begin(), key.end()); }

Bytes ScriptBytes(const CScript& script) { return Bytes(script.begin(), script.end()); }

CScript PutPrefixed(const CScript& address)
{
    return CYeltScript::BuildPut(address, Bytes(21, 0x35), B("6b6579"), B("76616c7565"));
}

CMutableTransaction SpendingTx(size_t inputs, size_t outputs)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nLockTime = 0;
    for (size_t i = 0; i < inputs; ++i) {
        tx.vin.emplace_back(uint256S(std::to_string(i + 1)), 0, CScript(), CTxIn::SEQUENCE_FINAL);
    }
    CScript pay;
    pay << OP_1;
    for (size_t i = 0; i < outputs; ++i) tx.vout.emplace_back(1000, pay);
    return tx;
}

std::vector<std::string> Pushes(const CScript& scriptSig)
{
    std::vector<std::string> out;
    CScript::const_iterator pc = scriptSig.begin();
    ScriptOpcode op;
    Bytes data;
    while (pc != scriptSig.end()) {
        if (!scriptSig.ReadOp(pc, op, data) || op > OP_16 || op == OP_MINUS1 || op == OP_RESERVED) {
            out.push_back("?");
            break;
        }
        if (op >= OP_1 && op <= OP_16) data = {static_cast<unsigned char>(op - OP_RESERVED)};
        out.push_back(Hex(data));
    }
    return out;
}

} // namespace signing_test
