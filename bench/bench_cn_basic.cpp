// CryptoNote layer: the fast hash and tree hash behind block ids, the block
// blob a miner gets and sends back, and the ChaCha key stream (beside
// OpenSSL's ChaCha20 on the same sizes).
#include <cn_utils/common/binary_archive.h>
#include <cn_utils/crypto/chacha.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

// Runs CryptoNote primitives in loops over inputs prepared beforehand, so that most setup stays
// out of the timing. The block benchmarks share TemplateBlock: one writes its blob, the other
// reads a finished blob back and takes the node's block out of extra. DoNotOptimize keeps the
// compiler from dropping results that nothing else reads.
void BM_KeccakFastHash(benchmark::State& state)
{
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5a);
    uint8_t out[32];
    for (auto _ : state) {
        keccak_fast_hash(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// With Keccak-256's 136-byte blocks and its padding, 76 bytes take 1 permutation, 1024 take 8 and
// 65536 take 482.
BENCHMARK(BM_KeccakFastHash)->Arg(76)->Arg(1024)->Arg(65536);

void BM_TreeHashRoot(benchmark::State& state)
{
    std::vector<uint8_t> hashes(static_cast<size_t>(state.range(0)) * 32, 0x11);
    uint8_t out[32];
    for (auto _ : state) {
        tree_hash_root(hashes.data(), static_cast<size_t>(state.range(0)), out);
        benchmark::DoNotOptimize(out);
    }
}
// The argument counts 32-byte leaves. Joining n leaves in pairs takes n - 1 hashes, so 9 leaves
// need 8 and 1000 need 999, while a single leaf needs none.
BENCHMARK(BM_TreeHashRoot)->Arg(1)->Arg(9)->Arg(1000);

// A block template: a miner transaction whose extra carries a key, a reserve
// nonce and the node's block (state.range(0) bytes), and no other hashes.
cryptonote::block TemplateBlock(size_t node_block_bytes)
{
    cryptonote::block b;
    b.major_version = 12;
    b.timestamp = 1700000000;
    b.miner_tx.unlock_time = 60;
    b.miner_tx.vin.push_back(cryptonote::txin_gen{123456});
    b.miner_tx.vout.push_back({17592186044415ULL, cryptonote::txout_to_key{}});
    AddTxPublicKeyToExtra(b.miner_tx.extra, crypto::public_key{});
    (void)cryptonote::add_extra_nonce_to_tx_extra(b.miner_tx.extra, cryptonote::blobdata(8, '\0'));
    (void)cryptonote::append_yelt_block_to_extra(b.miner_tx.extra,
                                                 cryptonote::tx_extra_yelt_block{std::string(node_block_bytes, 'b')});
    return b;
}

void BM_SerializeCryptoNoteBlock(benchmark::State& state)
{
    const cryptonote::block b = TemplateBlock(static_cast<size_t>(state.range(0)));
    cryptonote::blobdata blob;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SerializeCryptoNoteBlock(b, blob));
    }
}
BENCHMARK(BM_SerializeCryptoNoteBlock)->Arg(300)->Arg(100000);

void BM_ParseCryptoNoteBlockAndExtra(benchmark::State& state)
{
    const cryptonote::blobdata blob = CryptoNoteBlockBlob(TemplateBlock(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        // One parse uses up the stream and its reader, so each pass makes new ones.
        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        cryptonote::block b;
        // Bytes left over after the block count as a failure, and the && below skips the extra
        // lookup once parsing has failed.
        bool ok = ReadBlock(reader, b) && StreamFullyConsumed(is);
        cryptonote::blobdata node_block;
        ok = ok && GetYeltBlockFromExtra(b.miner_tx.extra, node_block);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ParseCryptoNoteBlockAndExtra)->Arg(300)->Arg(100000);

void BM_ChaCha20Stream(benchmark::State& state)
{
    const uint8_t key[32] = {1}, iv[8] = {2};
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0);
    for (auto _ : state) {
        // The buffer is encrypted in place, so each pass works on the last one's output; the cost
        // does not depend on the contents. 64 bytes are one ChaCha block, 4096 are 64 blocks.
        chacha20_stream(buf.data(), buf.size(), key, iv, buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ChaCha20Stream)->Arg(64)->Arg(4096);

void BM_ChaCha8Stream(benchmark::State& state)
{
    // Key, IV and sizes match the 20-round benchmark, so the two results can be compared directly.
    const uint8_t key[32] = {1}, iv[8] = {2};
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0);
    for (auto _ : state) {
        chacha8_stream(buf.data(), buf.size(), key, iv, buf.data());
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ChaCha8Stream)->Arg(64)->Arg(4096);

// OpenSSL's ChaCha20 (counter and nonce in one 16-byte IV) on the same sizes.
void BM_OpenSslChaCha20(benchmark::State& state)
{
    const uint8_t key[32] = {1}, iv[16] = {0};
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int len = 0;
        // Initialisation stays in the loop because the stream functions above also take key and IV
        // on every call. It also sets the counter back to its start.
        EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key, iv);
        // A stream cipher holds back no partial block, so the output is as long as the input and
        // no final call is needed.
        EVP_EncryptUpdate(ctx, buf.data(), &len, buf.data(), static_cast<int>(buf.size()));
        benchmark::DoNotOptimize(buf.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslChaCha20)->Arg(64)->Arg(4096);

} // namespace
