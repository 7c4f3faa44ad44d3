/*
 * Builds, mines and accepts blocks on a regtest chain that starts at genesis for each test.
 * MakeBlock and MakeHeaders read the parent's id, height, time and bits, MakeBlockOn assembles the
 * block from them, and Solve searches its nonce. AddBlock then hands the block to AcceptBlockData
 * and moves the tip itself through SetTip. The chain, databases, hooks and clocks are process-wide
 * globals, so SetUp puts them in a known state and TearDown undoes that in dependency order.
 * Helpers that touch the index lock cs_main, which is recursive, so they may call one another
 * while holding it.
 */
#include "chain_fixture.h"

#include "../common/cheap_pow.h"

#include <coins/coins.h>
#include <consensus/cryptonight_pow.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace chain_test {

void InstallCheapPow()
{
    InstallCheapProofOfWork();
}

CTransactionHandle MakeSpend(uint32_t salt, CAmount value, uint32_t lockTime, uint32_t sequence)
{
    CMutableTransaction tx;
    tx.nVersion = 2;
    tx.nLockTime = lockTime;
    uint256 prev;
    // The salt fills the first four bytes, low byte first, so 0x0102 becomes 02 01 00 00 and
    // different salts give different outpoints. The fixed last byte keeps the id nonzero even for
    // salt 0.
    for (int i = 0; i < 4; ++i) prev.begin()[i] = static_cast<unsigned char>(salt >> (8 * i));
    prev.begin()[31] = 0x5a;
    tx.vin.emplace_back(COutPoint(prev, 0), CScript(), sequence);
    tx.vout.resize(1);
    tx.vout[0].nValue = value;
    tx.vout[0].scriptPubKey << OP_1;
    return MakeTransactionHandle(std::move(tx));
}

void InstallRealPow()
{
    InstallCryptoNightPowHook();
    InstallRandomXPowHook();
}

LowRandomXParams::LowRandomXParams(int32_t randomXHeight)
{
    // The members are copied one by one from a fresh regtest object, so a new member of
    // CChainParams has to be copied here too. The genesis block is unchanged, which lets a test
    // switch to these parameters after SetUp has already loaded it.
    const std::unique_ptr<CChainParams> base = CreateChainParams("regtest");
    networkId = base->NetworkId();
    consensus = base->GetConsensus();
    consensus.nRandomXHeight = randomXHeight;
    messageStart = base->MessageStart();
    nP2pPort = base->P2pPort();
    nPruneFloorHeight = base->PruneFloorHeight();
    genesis = base->GenesisBlock();
    checkpoints = base->Checkpoints();
    fConsistencyChecksDefault = base->ConsistencyChecksDefault();
    fMineOnDemand = base->MiningOnDemand();
}

void ChainFixture::SetUp()
{
    // Params() falls back to the global selection until UseParams is called, so the network is
    // chosen before anything below reads it.
    SelectChainParams("regtest");
    m_files.UseDataDir();
    ASSERT_TRUE(m_files.OpenLog());

    AccessMainSignals().AttachScheduler(m_scheduler);
    InstallCheapPow();
    InstallChainSeedLookup();
    InstallBlockStoreFlushHooks();
    SetAvailableDiskSpaceHook({});
    SetFlushClockHook({});
    ResetFlushClocks();

    UnloadChainStateGlobals();
    ResetBlockFileRegistry();
    fReindexing = false;
    fImporting = false;
    fPruneMode = false;
    fPruneCheckPending = false;
    nPruneTargetBytes = 0;
    fCheckpointsEnabled = true;

    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, true, false);
    // The cache holds a raw pointer to the view beneath it, so the view has to outlive it.
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());

    // 400 days are 34,560,000 seconds, room for 288,000 blocks at the default spacing of 120
    // seconds before block times pass the mocked clock.
    const CBlock& genesis = Params().GenesisBlock();
    // Far enough after genesis for thousands of blocks two minutes apart.
    SetMockedTime(static_cast<int64_t>(genesis.nTime) + 400 * 86400);
    ASSERT_TRUE(LoadGenesisBlock(Params()));
    SetTip(Genesis());
}

void ChainFixture::TearDown()
{
    // Queued callbacks run first, while the listeners and the chain state they may use still
    // exist. The scheduler is detached afterwards because it is a member that dies with the
    // fixture.
    AccessMainSignals().DrainCallbackQueue();
    DisconnectAllValidationListeners();
    AccessMainSignals().DetachScheduler();
    UnloadChainStateGlobals();
    // Released in the reverse order of creation: the cache goes before the database view it points
    // to.
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
    ResetBlockFileRegistry();
    SetBlockStoreHooks({});
    SetAvailableDiskSpaceHook({});
    SetFlushClockHook({});
    ResetFlushClocks();
    SetHeaderHashThreads(0);
    fPruneMode = false;
    fPruneCheckPending = false;
    nPruneTargetBytes = 0;
    fReindexing = false;
    SetMockedTime(0);
    TEST_ResetInitialDownloadLatch();
    // A test may have called UseRealPow, and the hooks are global, so the cheap ones are put back
    // for whatever runs next.
    InstallCheapPow();
    m_files.Restore();
}

void ChainFixture::UseParams(std::unique_ptr<CChainParams> params) { m_params = std::move(params); }

void ChainFixture::UseRealPow() { InstallRealPow(); }

CBlockIndex* ChainFixture::Genesis() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return LookupBlockIndex(Params().GetConsensus().hashGenesisBlock);
}

CBlockIndex* ChainFixture::Tip() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return chainActive.Tip();
}

uint256 ChainFixture::PowHash(const CBlockHeader& header, const uint256& seedId) const
{
    const std::string blob = GetCryptoNoteHashingBlob(header.cnHeader);
    uint256 result;
    // Major version 12 and up is hashed with RandomX, lower ones with CryptoNight. MakeBlockOn
    // picks its default version by the same split.
    if (header.cnHeader.major_version > 11) {
        unsigned char seed[32];
        // The seed is passed in reverse of the id's storage order: byte 0 of the seed is byte 31
        // of the id.
        for (size_t i = 0; i < 32; ++i) seed[i] = seedId.begin()[31 - i];
        GetRandomXHashHook()(header.nNonce, GetRandomXSeedHeight(header.nNonce), seed, blob.data(), blob.size(),
                             result.begin(), 0, 0);
    } else {
        // The variant follows from the major version: 10 gives variant 4. The height argument
        // comes from nNonce, which holds the block height rather than a search nonce.
        GetCryptoNightHashHook()(blob.data(), blob.size(), result.begin(), header.cnHeader.major_version - 6, 0,
                                 header.nNonce);
    }
    return result;
}

void ChainFixture::Solve(CBlockHeader& header, const uint256& seedId, bool fail) const
{
    // The link hash is part of the hashed blob, so it is refreshed before the search. A header
    // field changed after solving calls for another Solve.
    header.cnHeader.prev_hash = header.GetLinkHash();
    for (uint32_t nonce = 0;; ++nonce) {
        header.cnHeader.nonce = nonce;
        // With fail false this stops at the first nonce that meets the target, with fail true at
        // the first that misses it. Nothing bounds the loop, so nBits must be easy enough for some
        // nonce to qualify.
        if (HashMeetsTarget(PowHash(header, seedId), header.nBits, Consensus()) != fail) return;
    }
}

uint256 ChainFixture::SeedFor(const CBlockIndex* parent, uint64_t height) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The ancestor is looked up from parent, not from the active chain, so a fork gets the seed of
    // its own branch.
    const CBlockIndex* seed = parent ? parent->FindAncestor(static_cast<int>(GetRandomXSeedHeight(height))) : nullptr;
    return seed ? seed->GetBlockHash() : uint256();
}

CBlock ChainFixture::MakeBlockOn(const ParentInfo& parent, const BlockSpec& spec,
                                 const std::function<uint256(uint64_t)>& seedOf)
{
    const uint32_t height = static_cast<uint32_t>(parent.height + 1);
    CMutableTransaction coinbase;
    coinbase.nVersion = 1;
    coinbase.vin.resize(1);
    coinbase.vin[0].prevout.SetNull();
    const uint32_t tag = ++m_tag;
    if (spec.coinbaseScript) {
        coinbase.vin[0].scriptSig = *spec.coinbaseScript;
    } else {
        // The height is followed by a four-byte tag, low byte first: tag 258 is pushed as 02 01 00
        // 00. Without it, two siblings at one height with the same reward would share a coinbase
        // id.
        coinbase.vin[0].scriptSig.PushInt64(height);
        coinbase.vin[0].scriptSig.PushData({static_cast<unsigned char>(tag), static_cast<unsigned char>(tag >> 8),
                                            static_cast<unsigned char>(tag >> 16),
                                            static_cast<unsigned char>(tag >> 24)});
    }
    coinbase.vout.resize(1);
    coinbase.vout[0].nValue = spec.reward;
    if (spec.coinbaseOutput) {
        coinbase.vout[0].scriptPubKey = *spec.coinbaseOutput;
    } else {
        coinbase.vout[0].scriptPubKey << OP_1;
    }

    CBlock block;
    block.nVersion = spec.version;
    block.hashPrevBlock = parent.id;
    block.nTime = spec.time ? *spec.time : parent.time + spec.spacing;
    block.nBits = spec.bits ? *spec.bits : parent.bits;
    // By default the height goes in here, and it is this word, not parent.height, that later
    // selects the proof of work and the seed.
    block.nNonce = spec.heightWord ? *spec.heightWord : height;
    block.hashOVC.SetZero();
    block.vtx.push_back(MakeTransactionHandle(std::move(coinbase)));
    for (const CTransactionHandle& tx : spec.txs) block.vtx.push_back(tx);
    if (spec.allTxs) block.vtx = *spec.allTxs;
    // The commitment covers the transaction list and alters the coinbase, so it comes after the
    // list is final and before the merkle root.
    if (spec.witnessCommitment) (void)AddCoinbaseWitnessCommitment(block, nullptr, Consensus());
    if (spec.coinbaseWitness) {
        // Transactions behind a handle are immutable, so the coinbase is copied, changed and put
        // back. This needs a first transaction with at least one input, also when allTxs supplied
        // the list.
        CMutableTransaction cb(*block.vtx[0]);
        cb.vin[0].scriptWitness.stack = {*spec.coinbaseWitness};
        block.vtx[0] = MakeTransactionHandle(std::move(cb));
    }
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);

    const bool randomX = block.nNonce >= static_cast<uint32_t>(Consensus().nRandomXHeight);
    block.cnHeader.major_version = spec.majorVersion ? *spec.majorVersion : (randomX ? 12 : 10);
    block.cnHeader.timestamp = block.nTime;
    block.cnHeader.num_txes = 1;
    // Set last because it is derived from the finished outer header. Solve sets it again, but a
    // block with solve off relies on this line.
    block.cnHeader.prev_hash = block.GetLinkHash();
    // breakPow starts the search even when solve is false, and wins when both are set. seedOf is
    // called just for RandomX versions; others get a zero seed.
    if (spec.solve || spec.breakPow)
        Solve(block, block.cnHeader.major_version > 11 ? seedOf(GetRandomXSeedHeight(block.nNonce)) : uint256(),
              spec.breakPow);
    return block;
}

CBlock ChainFixture::MakeBlock(const CBlockIndex* parent, const BlockSpec& spec)
{
    ParentInfo info;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        info.id = parent->GetBlockHash();
        info.height = parent->nHeight;
        info.time = parent->nTime;
        info.bits = GetNextTargetBits(parent, nullptr, Consensus());
    }
    // MakeBlockOn runs after the lock above is released, so the callback takes its own. A seed
    // height above the parent, possible with an overridden height word, yields a zero id.
    return MakeBlockOn(info, spec, [&](uint64_t seedHeight) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* seed = parent->FindAncestor(static_cast<int>(seedHeight));
        return seed ? seed->GetBlockHash() : uint256();
    });
}

std::vector<CBlockHeader> ChainFixture::MakeHeaders(const CBlockIndex* parent, int n, const BlockSpec& spec)
{
    std::vector<CBlockHeader> out;
    std::vector<uint256> ids; // ids of the new headers by offset
    ParentInfo info;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        info.id = parent->GetBlockHash();
        info.height = parent->nHeight;
        info.time = parent->nTime;
        // Worked out once for parent and carried through the run, so later headers repeat these
        // bits even where a retarget would change them.
        info.bits = GetNextTargetBits(parent, nullptr, Consensus());
    }
    const int base = info.height;
    for (int i = 0; i < n; ++i) {
        const CBlock block = MakeBlockOn(info, spec, [&](uint64_t seedHeight) {
            // Seeds above the base are new headers that are not in the index. With base 10, ids[0]
            // is height 11, so seed height 12 reads ids[1].
            if (seedHeight > static_cast<uint64_t>(base)) return ids[seedHeight - base - 1];
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            return parent->FindAncestor(static_cast<int>(seedHeight))->GetBlockHash();
        });
        // Storing the block as a CBlockHeader keeps the header part and drops the transactions.
        out.push_back(block);
        ids.push_back(block.GetHash());
        info.id = ids.back();
        info.height += 1;
        info.time = block.nTime;
    }
    return out;
}

CBlockIndex* ChainFixture::AcceptHeader(const CBlockHeader& header, CValidationState& state)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CBlockIndex* entry = nullptr;
    if (!AcceptBlockHeader(g_chainstate, header, state, Params(), &entry)) return nullptr;
    return entry;
}

CBlockIndex* ChainFixture::AcceptBlockData(const CBlock& block, CValidationState& state, bool requested,
                                           bool* newBlock)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CBlockIndex* entry = nullptr;
    const auto shared = std::make_shared<const CBlock>(block);
    if (!AcceptBlock(g_chainstate, shared, state, Params(), &entry, requested, nullptr, newBlock)) return nullptr;
    return entry;
}

CBlockIndex* ChainFixture::AddBlock(const CBlockIndex* parent, const BlockSpec& spec)
{
    const CBlock block = MakeBlock(parent, spec);
    CValidationState state;
    CBlockIndex* entry = AcceptBlockData(block, state);
    // EXPECT is used because ASSERT macros need a void function; the explicit null return below
    // stops the work instead.
    EXPECT_NE(entry, nullptr) << FormatValidationStateText(state);
    if (entry == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Only strictly more work moves the tip, so a sibling of equal work is stored without
    // displacing it.
    if (chainActive.Tip() == nullptr || entry->nChainWork > chainActive.Tip()->nChainWork) SetTip(entry);
    return entry;
}

CBlockIndex* ChainFixture::Extend(const CBlockIndex* parent, int n)
{
    CBlockIndex* tip = const_cast<CBlockIndex*>(parent);
    // The loop ends at the first failed block and returns null. With n of 0 the parent itself
    // comes back, hence the cast.
    for (int i = 0; i < n && tip != nullptr; ++i) tip = AddBlock(tip);
    return tip;
}

void ChainFixture::SetTip(CBlockIndex* entry)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    chainActive.AssignTip(entry);
    // Just the best block id changes; no coins are added or spent, so the view does not reflect
    // the transactions of the blocks passed over. A null entry sets a zero id.
    if (pcoinsTip) pcoinsTip->SetBestBlockHash(entry ? entry->GetBlockHash() : uint256());
}

void ChainFixture::ResetChain()
{
    // The databases and the mocked clock stay as they are. Params() is read afresh below, so
    // parameters given to UseParams apply to the reload.
    UnloadChainStateGlobals();
    ASSERT_TRUE(LoadGenesisBlock(Params()));
    SetTip(Genesis());
}

std::string ChainFixture::Log() const
{
    std::ifstream in(m_files.LogPath(), std::ios::binary);
    std::ostringstream ss;
    // A log that cannot be opened gives an empty string rather than an error, so a check that some
    // text is absent would still pass.
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path ChainFixture::NetDir() const { return std::filesystem::path(DataDirectory().string()); }

} // namespace chain_test
