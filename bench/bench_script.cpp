// Script verification costs: ECDSA verification through our transaction
// checker and our public-key code beside libsecp256k1 called directly, and
// the legacy signature hash of a 100 kB transaction.
#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>

#include "bench_keys.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One signed pay-to-public-key input.
struct SignedInput {
    CKey key;
    CPubKey pub;
    CScript script_code;
    std::unique_ptr<CTransaction> tx;
    std::vector<unsigned char> sig; // DER + hash type
    uint256 sighash;

    SignedInput()
    {
        // Has to come before the first key operation below.
        EnsureKeyContexts();
        key.GenerateRandom(true);
        pub = key.DerivePubKey();
        // A compressed key takes 33 bytes, so the script is 35 bytes long: the push opcode, the
        // key and OP_CHECKSIG.
        script_code.PushData(std::vector<unsigned char>(pub.begin(), pub.end()));
        script_code << OP_CHECKSIG;
        CMutableTransaction m;
        m.vin.emplace_back(uint256S("1234"), 0);
        m.vout.emplace_back(1000, script_code);
        tx = std::make_unique<CTransaction>(m);
        // Made for input 0 with amount 0 and the legacy version. VerifyThroughChecker must use the
        // same values, or its checker would arrive at another hash and refuse the signature.
        sighash = ComputeSignatureHash(script_code, *tx, 0, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY);
        if (!key.SignDer(sighash, sig)) std::abort();
        // The hash type is not part of the DER encoding: the checker expects it at the end, and
        // the other two cases cut it off again.
        sig.push_back(HASHTYPE_ALL);
    }
};

void VerifyThroughChecker(benchmark::State& state)
{
    const SignedInput in;
    // Holds a raw pointer to the transaction, so in must be declared first and outlive it.
    const TransactionSignatureChecker checker(in.tx.get(), 0, 0);
    const std::vector<unsigned char> pub(in.pub.begin(), in.pub.end());
    for (auto _ : state) {
        // The checker works out the signature hash itself on each call, so this time includes
        // hashing, which the other two cases avoid by using the stored sighash.
        const bool ok = checker.CheckSignature(in.sig, pub, in.script_code, SIGNATURE_VERSION_LEGACY);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

void VerifyThroughPubKey(benchmark::State& state)
{
    const SignedInput in;
    const std::vector<unsigned char> der(in.sig.begin(), in.sig.end() - 1);
    for (auto _ : state) {
        const bool ok = in.pub.VerifyDer(in.sighash, der);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

void VerifyLibsecp256k1Direct(benchmark::State& state)
{
    const SignedInput in;
    // Created once outside the loop, because building a context would otherwise be counted in each
    // verification.
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
    const std::vector<unsigned char> der(in.sig.begin(), in.sig.end() - 1);
    for (auto _ : state) {
        secp256k1_pubkey point;
        secp256k1_ecdsa_signature sig;
        // Both parses are timed, since VerifyDer starts from raw bytes too. The && chain stops at
        // the first failure, so point and sig are never used unparsed.
        const bool ok = secp256k1_ec_pubkey_parse(ctx, &point, in.pub.data(), in.pub.size()) &&
                        secp256k1_ecdsa_signature_parse_der(ctx, &sig, der.data(), der.size()) &&
                        secp256k1_ecdsa_verify(ctx, &sig, in.sighash.begin(), &point);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
    secp256k1_context_destroy(ctx);
}

// 2400 inputs with 2-byte scripts and one output: about 100 kB.
void LegacySigHash100kB(benchmark::State& state)
{
    CMutableTransaction m;
    for (uint32_t i = 0; i < 2400; ++i) {
        CScript sig;
        sig << OP_1 << OP_1;
        // Each input takes 43 bytes: 36 for the outpoint, 1 for the script length, 2 for the
        // script and 4 for the sequence. 2400 of them make 103,200 bytes.
        m.vin.emplace_back(uint256S("abcdef"), i, sig);
    }
    CScript out;
    out << OP_DUP << OP_HASH160;
    out.PushData(std::vector<unsigned char>(20, 7));
    out << OP_EQUALVERIFY << OP_CHECKSIG;
    m.vout.emplace_back(5000, out);
    const CTransaction tx(m);
    const uint64_t size = tx.SerializedSizeWithWitness();
    for (auto _ : state) {
        // The legacy hash covers nearly the whole transaction for a single input, here one from
        // the middle, so its cost grows with the transaction's size.
        const uint256 h = ComputeSignatureHash(out, tx, 1200, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY);
        benchmark::DoNotOptimize(h);
    }
    // The rate counts serialized bytes, not hashed ones: the hash blanks the scripts of the other
    // inputs, leaving 41 of their 43 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["tx_bytes"] = static_cast<double>(size);
}

} // namespace

BENCHMARK(VerifyThroughChecker);
BENCHMARK(VerifyThroughPubKey);
BENCHMARK(VerifyLibsecp256k1Direct);
BENCHMARK(LegacySigHash100kB);
