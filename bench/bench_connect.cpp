// Block connection: input scripts of a block of 2000 signed inputs verified
// inline and through the script-check queue with 1, 2, 4, 8 and all
// workers, beside libsecp256k1 verifying the same signatures directly; and
// blocks connected per second on a regtest chain of small blocks, with the
// cost of a 10-block reorganisation.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <consensus/tx_verify.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/utiltime.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/checkqueue.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/flush.h>
#include <validation/loadindex.h>
#include <validation/scriptcheck.h>
#include <validation/tip.h>
#include <validation/validationinterface.h>

#include "bench_chain.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr int kInputs = 2000;

// 2000 pay-to-public-key coins and one transaction spending them all, signed.
struct SignedBlockInputs {
    CKey key;
    CScript spent;
    CCoinsView empty;
    // Built on the address of empty, so empty has to stay declared above it: members are
    // constructed in declaration order and destroyed in reverse.
    CCoinsViewCache view{&empty};
    std::unique_ptr<CTransaction> tx;
    std::vector<uint256> sighashes;
    // Bare DER signatures without the hash type byte, in input order, as the direct libsecp256k1
    // case needs them.
    std::vector<std::vector<unsigned char>> derSigs;

    SignedBlockInputs()
    {
        EnsureKeyContexts();
        key.GenerateRandom(true);
        const CPubKey pub = key.DerivePubKey();
        // The output script is a push of the public key and OP_CHECKSIG, so an input script needs
        // nothing but a push of the signature.
        spent.PushData(std::vector<unsigned char>(pub.begin(), pub.end()));
        spent << OP_CHECKSIG;
        CMutableTransaction m;
        // All inputs and the output are in place before the first signature is made, because a
        // HASHTYPE_ALL signature commits to all of them. Adding one later would invalidate the
        // signatures already made.
        for (int i = 0; i < kInputs; ++i) {
            uint256 id;
            // Two bytes are enough to tell the 2000 previous transactions apart: input 1999 is
            // 0x7cf and gives the bytes 0xcf and 0x07. More than 65536 inputs would repeat an
            // outpoint.
            id.begin()[0] = static_cast<unsigned char>(i);
            id.begin()[1] = static_cast<unsigned char>(i >> 8);
            id.begin()[31] = 0x42;
            m.vin.emplace_back(COutPoint(id, 1));
            view.InsertCoin(m.vin.back().prevout, CUnspentCoin(CTxOut(1000, spent), 1, false), false);
        }
        // The inputs bring 2000 * 1000 = 2,000,000 and the output takes 1,999,000, so the outputs
        // do not exceed the inputs and 1000 is left as the fee.
        m.vout.emplace_back(kInputs * 1000 - 1000, spent);
        for (int i = 0; i < kInputs; ++i) {
            // By the time input i is signed, this copy already carries the input scripts of the
            // inputs before it. That does not change the hash, since the legacy scheme blanks the
            // other inputs' scripts.
            const CTransaction unsigned_tx(m);
            const uint256 h =
                ComputeSignatureHash(spent, unsigned_tx, static_cast<uint32_t>(i), HASHTYPE_ALL, 1000,
                                     SIGNATURE_VERSION_LEGACY);
            std::vector<unsigned char> sig;
            if (!key.SignDer(h, sig)) std::abort();
            // Saved before the hash type byte is appended below: libsecp256k1 parses plain DER,
            // while the script interpreter expects that extra byte at the end.
            derSigs.push_back(sig);
            sighashes.push_back(h);
            sig.push_back(HASHTYPE_ALL);
            CScript s;
            s.PushData(sig);
            m.vin[i].scriptSig = s;
        }
        // Made last, from the fully signed m, so that the transaction under test contains every
        // input script.
        tx = std::make_unique<CTransaction>(m);
    }
};

const SignedBlockInputs& Inputs()
{
    // Built on the first call and kept until the program ends, so both verification cases share
    // one key and one set of 2000 signatures. Each calls this before its timing loop, which leaves
    // the signing out of the results.
    static const SignedBlockInputs inputs;
    return inputs;
}

// Arg: script-check workers beside the master; -1 runs every check inline.
void VerifyBlockInputs(benchmark::State& state)
{
    const SignedBlockInputs& in = Inputs();
    const int workers = static_cast<int>(state.range(0));
    // Constructed in the inline case too, where no workers are started and the loop does not touch
    // it.
    CScriptCheckQueue queue(SCRIPT_CHECK_BATCH_SIZE);
    if (workers > 0) queue.StartWorkers(workers);
    // Computed once before the loop, so the timings cover the checks and not this preparation. The
    // transaction it is built from lives in the static inputs and outlasts it.
    const PrecomputedTxHashes hashes(*in.tx);
    for (auto _ : state) {
        // Held for the whole iteration, including the wait for the workers, so a check run by a
        // worker must not need cs_main itself.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState vs;
        bool ok = false;
        if (workers < 0) {
            ok = CheckInputs(*in.tx, vs, in.view, true, SCRIPT_VERIFY_P2SH, false, false, hashes, nullptr);
        } else {
            std::vector<CInputScriptCheck> checks;
            // Given a vector, CheckInputs hands the script checks back instead of running them. A
            // true result here therefore says nothing yet about the signatures; that answer comes
            // from the guard's Wait.
            ok = CheckInputs(*in.tx, vs, in.view, true, SCRIPT_VERIFY_P2SH, false, false, hashes, &checks);
            CScriptCheckBatchGuard guard(&queue);
            // The guard is declared after the vector and so is destroyed before it, at the end of
            // this block.
            guard.Add(checks);
            ok = ok && guard.Wait();
        }
        if (!ok) state.SkipWithError("a valid input failed");
    }
    queue.StopWorkers();
    state.SetItemsProcessed(state.iterations() * kInputs);
}

void VerifyBlockInputsLibsecp256k1(benchmark::State& state)
{
    const SignedBlockInputs& in = Inputs();
    // One context serves all iterations, so creating it is not part of the measured time.
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
    const CPubKey pub = in.key.DerivePubKey();
    for (auto _ : state) {
        for (int i = 0; i < kInputs; ++i) {
            secp256k1_pubkey point;
            secp256k1_ecdsa_signature sig;
            // The key is parsed again for every input, so the figure covers decoding the key and
            // the signature as well as the curve arithmetic. libsecp256k1 accepts only signatures
            // in lower-S form, so SignDer has to produce that form for this to pass.
            const bool ok = secp256k1_ec_pubkey_parse(ctx, &point, pub.data(), pub.size()) &&
                            secp256k1_ecdsa_signature_parse_der(ctx, &sig, in.derSigs[i].data(), in.derSigs[i].size()) &&
                            secp256k1_ecdsa_verify(ctx, &sig, in.sighashes[i].begin(), &point);
            if (!ok) state.SkipWithError("a valid signature failed");
        }
    }
    secp256k1_context_destroy(ctx);
    state.SetItemsProcessed(state.iterations() * kInputs);
}

void WorkerCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(-1);
    for (int n : {1, 2, 4, 8}) b->Arg(n);
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    // The calling thread works beside the workers, so using all hardware threads takes one worker
    // fewer than their number. With 16 threads this adds 15; with 9 it would be 8, which is listed
    // already and is not repeated. A count of 1, or 0 when the number is unknown, adds nothing.
    if (all > 1 && all - 1 != 1 && all - 1 != 2 && all - 1 != 4 && all - 1 != 8) b->Arg(all - 1);
}

// A regtest chain state of its own: data directory, in-memory databases,
// genesis connected, a cheap proof-of-work stand-in.
class BenchChain : public BenchChainState
{
public:
    BenchChain()
        : BenchChainState("connect", [] {
              // Handed to the base constructor as part of a callable, because the body of this
              // constructor would run only after the base is complete.
              SetCryptoNightHashHook(
                  [](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
                      const auto* p = static_cast<const unsigned char*>(data);
                      const unsigned char v = static_cast<unsigned char>(variant);
                      // The digest covers the data followed by one byte of the variant, so equal
                      // data under two variants hashes differently. The remaining hook arguments
                      // have no influence.
                      const uint256 h = Hash(p, p + length, &v, &v + 1);
                      std::copy(h.begin(), h.end(), out32);
                  });
              InstallChainSeedLookup();
              InstallBlockStoreFlushHooks();
          })
    {
    }

    // A stored block with only its coinbase on parent.
    CBlockIndex* Store(CBlockIndex* parent)
    {
        const CChainParams& params = GetGlobalChainParams();
        const Consensus::Params& consensus = params.GetConsensus();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig.PushInt64(parent->nHeight + 1);
        // A fresh tag for each stored block keeps siblings apart. In Reorganise10Blocks both
        // branches begin on the same parent with equal height and time; their first coinbases
        // carry tags 21 and 31, so the merkle roots differ and the blocks are distinct.
        coinbase.vin[0].scriptSig.PushInt64(++m_tag);
        coinbase.vout.emplace_back(50 * COIN, CScript() << OP_1);
        CBlock block;
        block.nVersion = 0x20000000;
        block.hashPrevBlock = parent->GetBlockHash();
        block.nTime = parent->nTime + 120;
        // Asked of the same consensus parameters that AcceptBlock is given, so that the block
        // claims the target expected after this parent.
        block.nBits = GetNextTargetBits(parent, nullptr, consensus);
        block.nNonce = static_cast<uint32_t>(parent->nHeight + 1);
        block.vtx.push_back(MakeTransactionHandle(std::move(coinbase)));
        // Has to follow the push of the coinbase, since the root is computed over the transactions
        // in the block.
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        block.cnHeader.major_version = 10;
        block.cnHeader.timestamp = block.nTime;
        block.cnHeader.num_txes = 1;
        // Derived from the block itself, so it comes after the steps that fill in the outer
        // header. Changing those fields later would leave this link out of date.
        block.cnHeader.prev_hash = block.GetLinkHash();
        // Only the inner header's nonce is varied; block.nNonce keeps its height-based value. The
        // loop has no upper bound and relies on the easy regtest target to end quickly.
        for (uint32_t nonce = 0;; ++nonce) {
            block.cnHeader.nonce = nonce;
            if (HashMeetsTarget(block.GetPoWHash(), block.nBits, consensus)) break;
        }
        CValidationState state;
        CBlockIndex* entry = nullptr;
        // Checks and stores the block without making it the tip, which is why callers can prepare
        // whole branches first and connect them later.
        if (!AcceptBlock(g_chainstate, std::make_shared<const CBlock>(block), state, params, &entry, true, nullptr,
                         nullptr)) {
            std::abort();
        }
        // Callers keep this raw pointer for later calls and do not free it.
        return entry;
    }

    // Connects entry on the tip (REQUIRES: its parent is the tip).
    static void Connect(CBlockIndex* entry)
    {
        const CChainParams& params = GetGlobalChainParams();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlock block;
        // The block is read back from storage on each call, so the timed cases include the read
        // and the deserialisation.
        if (!ReadBlockFromDisk(block, entry, params.GetConsensus())) std::abort();
        // ConnectBlock works on a scratch layer above the tip's coins. The changes reach pcoinsTip
        // only through the flush below, once the block has proved valid.
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        CNullYeltNotifier none;
        if (!ConnectBlock(g_chainstate, block, state, entry, view, params, none)) std::abort();
        if (!view.FlushToBase()) std::abort();
        // Moved after the flush, so the chain does not name a tip whose coins are still in the
        // scratch layer.
        chainActive.AssignTip(entry);
        UpdateTip(entry, params);
    }
    static void DisconnectOne()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        if (!DisconnectTip(g_chainstate, state, GetGlobalChainParams(), nullptr)) std::abort();
    }
    static CBlockIndex* Tip()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.Tip();
    }

    // Runs the queued notifications (nothing listens; they only must not pile up).
    static void Drain() { AccessMainSignals().DrainCallbackQueue(); }

private:
    // Number of blocks stored so far through this object; Store raises it before use, so the first
    // tag is 1.
    int64_t m_tag = 0;
};

// Blocks of one coinbase each, connected in turn (disconnected again untimed).
void ConnectSmallBlocks(benchmark::State& state)
{
    BenchChain chain;
    constexpr int kBlocks = 200;
    std::vector<CBlockIndex*> blocks;
    CBlockIndex* parent = BenchChain::Tip();
    // Each block is stored on the one before it and none is connected yet, so the checks made on
    // storing stay outside the timed loop.
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(parent = chain.Store(parent));
    for (auto _ : state) {
        for (CBlockIndex* b : blocks) BenchChain::Connect(b);
        state.PauseTiming();
        // Undoes the 200 connections, one tip at a time, so the next iteration finds the first
        // block's parent as the tip again.
        for (int i = 0; i < kBlocks; ++i) BenchChain::DisconnectOne();
        BenchChain::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

// Switching between two 10-block branches: 10 disconnections and 10 connections.
void Reorganise10Blocks(benchmark::State& state)
{
    BenchChain chain;
    CBlockIndex* fork = BenchChain::Tip();
    for (int i = 0; i < 20; ++i) {
        fork = chain.Store(fork);
        BenchChain::Connect(fork);
    }
    std::vector<CBlockIndex*> branch[2];
    // Both branches start from the same fork block and are only stored here, ten blocks each.
    for (auto& b : branch) {
        CBlockIndex* p = fork;
        for (int i = 0; i < 10; ++i) b.push_back(p = chain.Store(p));
    }
    // Puts branch 0 on the tip before timing starts, to match on = 0: the loop expects branch[on]
    // to be connected when an iteration begins.
    for (CBlockIndex* b : branch[0]) BenchChain::Connect(b);
    int on = 0;
    for (auto _ : state) {
        // Ten steps back lead from either branch's end to the fork block, the parent that the
        // first block of the other branch requires. Branches of another length would need this
        // count changed as well.
        for (int i = 0; i < 10; ++i) BenchChain::DisconnectOne();
        on = 1 - on;
        for (CBlockIndex* b : branch[on]) BenchChain::Connect(b);
        state.PauseTiming();
        BenchChain::Drain();
        state.ResumeTiming();
    }
    // One item is a whole switch, not one block.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Wall time is used because the worker threads do much of the checking, and the CPU time of the
// calling thread would not show it.
BENCHMARK(VerifyBlockInputs)->Apply(WorkerCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VerifyBlockInputsLibsecp256k1)->Unit(benchmark::kMillisecond);
BENCHMARK(ConnectSmallBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(Reorganise10Blocks)->Unit(benchmark::kMillisecond);
