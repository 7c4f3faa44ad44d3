// SHA-256 throughput: our transforms beside OpenSSL's, on bulk data and on
// the 64-byte double hashes that merkle trees are made of.
#include <crypto/double_sha256.h>
#include <crypto/sha256.h>

#include <compat/cpuid.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes, or 16,384 SHA-256 blocks of 64 bytes, so the set-up and padding of
// one hash hardly weigh in the result.
constexpr size_t BULK_SIZE = 1 << 20;

// Fixed bytes, the same on every run, so the cases hash equal data. Byte i is (i * 131 + 17) mod
// 256, which begins 17, 148, 23; as 131 is odd, the pattern takes all 256 values before it
// repeats.
std::vector<unsigned char> Input(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 17);
    return v;
}

// Runs the case with the process-wide transform swapped, restoring it after.
class UseTransform
{
public:
    // The initialiser saves the current pointer before the body overwrites it. The pointer is
    // shared by the whole process, so hashing on other threads would change with it while the
    // object lives.
    explicit UseTransform(Sha256Transform t) : m_saved(sha256::Transform) { sha256::Transform = t; }
    ~UseTransform() { sha256::Transform = m_saved; }

private:
    Sha256Transform m_saved;
};

enum class Kind { Generic, Sse4, ShaNi };

// On false the run is already marked as skipped, and the caller must return before it hashes,
// since the chosen transform would use instructions the processor lacks. ShaNi has to pass both
// checks: the first covers every kind but Generic.
bool Available(benchmark::State& state, Kind kind)
{
    if (kind != Kind::Generic && !compat::HasSse41()) {
        state.SkipWithError("processor lacks SSE4.1");
        return false;
    }
    if (kind == Kind::ShaNi && !compat::HasShaNi()) {
        state.SkipWithError("processor lacks the SHA extensions");
        return false;
    }
    return true;
}

// Generic leaves the switch and shares the last return, so a value is returned on every path.
Sha256Transform TransformOf(Kind kind)
{
    switch (kind) {
    case Kind::Sse4: return sha256::Sha256TransformSse4;
    case Kind::ShaNi: return sha256::Sha256TransformShaNi;
    case Kind::Generic: break;
    }
    return sha256::Sha256TransformGeneric;
}

void Sha256Bulk(benchmark::State& state, Kind kind)
{
    if (!Available(state, kind)) return;
    UseTransform use(TransformOf(kind));
    const std::vector<unsigned char> data = Input(BULK_SIZE);
    unsigned char out[CSha256Context::OUTPUT_SIZE];
    for (auto _ : state) {
        // A new context for each pass, so every digest starts from the initial state and covers
        // exactly the bulk data.
        CSha256Context().Update(data.data(), data.size()).Finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void DoubleSha256Of64(benchmark::State& state, Kind kind)
{
    if (!Available(state, kind)) return;
    UseTransform use(TransformOf(kind));
    // Both input and output: the 32-byte digest overwrites the first half and the second half
    // keeps its starting bytes, so each 64-byte message depends on the one before.
    std::vector<unsigned char> data = Input(64);
    for (auto _ : state) {
        // Feed each digest back in so iterations cannot be overlapped or hoisted.
        CDoubleSHA256().Update(data.data(), 64).Finalize(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64);
}

// BENCHMARK registers a function that takes only the state, so each of these wrappers fixes one
// kind.
void Sha256BulkGeneric(benchmark::State& state) { Sha256Bulk(state, Kind::Generic); }
void Sha256BulkSse4(benchmark::State& state) { Sha256Bulk(state, Kind::Sse4); }
void Sha256BulkShaNi(benchmark::State& state) { Sha256Bulk(state, Kind::ShaNi); }
void DoubleSha256Of64Generic(benchmark::State& state) { DoubleSha256Of64(state, Kind::Generic); }
void DoubleSha256Of64Sse4(benchmark::State& state) { DoubleSha256Of64(state, Kind::Sse4); }
void DoubleSha256Of64ShaNi(benchmark::State& state) { DoubleSha256Of64(state, Kind::ShaNi); }

void Sha256BulkOpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char> data = Input(BULK_SIZE);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        // The one-shot call sets up and releases its own digest context, so that cost is part of
        // each measured pass.
        if (!EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr)) {
            state.SkipWithError("EVP_Digest failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void DoubleSha256Of64OpenSsl(benchmark::State& state)
{
    std::vector<unsigned char> data = Input(64);
    unsigned char first[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        // The second hash reads the 32 bytes of the first and writes over the first half of data,
        // the same feedback as in DoubleSha256Of64. If the first call fails, || keeps the second
        // from running.
        if (!EVP_Digest(data.data(), 64, first, &len, EVP_sha256(), nullptr) ||
            !EVP_Digest(first, 32, data.data(), &len, EVP_sha256(), nullptr)) {
            state.SkipWithError("EVP_Digest failed");
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64);
}

} // namespace

BENCHMARK(Sha256BulkGeneric);
BENCHMARK(Sha256BulkSse4);
BENCHMARK(Sha256BulkShaNi);
BENCHMARK(Sha256BulkOpenSsl);
BENCHMARK(DoubleSha256Of64Generic);
BENCHMARK(DoubleSha256Of64Sse4);
BENCHMARK(DoubleSha256Of64ShaNi);
BENCHMARK(DoubleSha256Of64OpenSsl);
