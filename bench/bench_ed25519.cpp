// Ed25519 curve arithmetic: fixed-base and variable-base multiplication (the
// constant-time paths secret keys take), the variable-time double
// multiplication, point decoding and the hash-to-point map, and the key
// derivation built on them.
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/crypto_ops.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A fixed scalar below l and the base point.
struct Inputs {
    unsigned char scalar[32];
    unsigned char other[32];
    ge_extended point;

    // Every benchmark builds its own Inputs before its timed loop, so this setup and the point
    // decoding are not measured.
    Inputs()
    {
        for (int i = 0; i < 32; ++i) {
            // The cast keeps the low eight bits: at i = 9, 9 * 29 + 7 = 268 is stored as 12.
            scalar[i] = static_cast<unsigned char>(i * 29 + 7);
            other[i] = static_cast<unsigned char>(i * 53 + 1);
        }
        // Byte 31 is the most significant. Clearing its high four bits keeps the scalar below
        // 2^252, and so below l; here 0x8a becomes 0x0a.
        scalar[31] &= 0x0f;
        other[31] &= 0x0f;
        unsigned char base[32];
        // The base point's encoding, little-endian: y = 4/5 with the sign bit of x clear.
        std::memset(base, 0x66, 32);
        base[0] = 0x58;
        // A failed decode ends the program, so no benchmark runs on an unset point.
        if (ge_frombytes_vartime(&point, base) != 0) std::abort();
    }
};

void BM_Ed25519FixedBaseMul(benchmark::State& state)
{
    Inputs in;
    ge_extended r;
    for (auto _ : state) {
        ge_mul_base(&r, in.scalar);
        benchmark::DoNotOptimize(r);
        // Flipping the lowest bit alternates the low byte between 7 and 6, so the input changes on
        // each pass yet stays below l.
        in.scalar[0] ^= 1;
    }
}
BENCHMARK(BM_Ed25519FixedBaseMul);

void BM_Ed25519VariableBaseMul(benchmark::State& state)
{
    Inputs in;
    ge_projective r;
    for (auto _ : state) {
        ge_mul(&r, in.scalar, &in.point);
        benchmark::DoNotOptimize(r);
        in.scalar[0] ^= 1;
    }
}
BENCHMARK(BM_Ed25519VariableBaseMul);

void BM_Ed25519DoubleMulVartime(benchmark::State& state)
{
    Inputs in;
    ge_projective r;
    for (auto _ : state) {
        // Only the first scalar changes between passes; the second stays fixed.
        ge_double_mul_base_vartime(&r, in.scalar, &in.point, in.other);
        benchmark::DoNotOptimize(r);
        in.scalar[0] ^= 1;
    }
}
BENCHMARK(BM_Ed25519DoubleMulVartime);

void BM_Ed25519Encode(benchmark::State& state)
{
    Inputs in;
    unsigned char out[32];
    for (auto _ : state) {
        ge_extended_to_bytes(out, &in.point);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Ed25519Encode);

void BM_Ed25519Decode(benchmark::State& state)
{
    Inputs in;
    unsigned char enc[32];
    // Encoded once ahead of the loop, so the timed decoding gets a valid encoding.
    ge_extended_to_bytes(enc, &in.point);
    ge_extended p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ge_frombytes_vartime(&p, enc));
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Ed25519Decode);

void BM_Ed25519HashToPoint(benchmark::State& state)
{
    Inputs in;
    ge_projective r;
    for (auto _ : state) {
        ge_hash_bytes_to_point_vartime(&r, in.scalar);
        benchmark::DoNotOptimize(r);
        // Here the 32 bytes are hash input, not a multiplier.
        in.scalar[0] ^= 1;
    }
}
BENCHMARK(BM_Ed25519HashToPoint);

void BM_CnKeyDerivation(benchmark::State& state)
{
    Inputs in;
    crypto::public_key pub;
    // The public key is the encoded base point, and both keys stay the same on every pass.
    ge_extended_to_bytes(pub.data, &in.point);
    crypto::secret_key sec;
    std::memcpy(sec.data, in.scalar, 32);
    crypto::key_derivation d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto::generate_key_derivation(pub, sec, d));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_CnKeyDerivation);

} // namespace
