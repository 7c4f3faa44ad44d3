/*
 * Records validation callbacks as short texts and drives test blocks through the node. SetUp
 * starts a thread that services the scheduler queue and then connects the recorder, so a test
 * submits blocks, calls Sync and only then takes the recorded texts. The recorder's two lists
 * share one mutex because callbacks may arrive on the service thread while the test thread reads.
 * The transaction builders give each key-value output an OP_1 address, which lets a test chain
 * them without signing anything.
 */
#include "activate_fixture.h"

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/shutdown.h>

#include <memory>

namespace activate_test {

void EventRecorder::Add(std::string event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(std::move(event));
}

void EventRecorder::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool)
{
    // A missing fork entry is written as -1. With a new tip at height 5 and a fork at 4 the text
    // is "tip 5 fork 4".
    Add("tip " + std::to_string(pindexNew->nHeight) + " fork " +
        std::to_string(pindexFork ? pindexFork->nHeight : -1));
}

void EventRecorder::BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                                   const std::vector<CTransactionHandle>&)
{
    EXPECT_EQ(block->GetHash(), pindex->GetBlockHash());
    Add("connected " + std::to_string(pindex->nHeight));
}

void EventRecorder::BlockDisconnected(const std::shared_ptr<const CBlock>&) { Add("disconnected"); }

void EventRecorder::BlockChecked(const CBlock&, const CValidationState& state)
{
    // Valid blocks leave no trace, and failures go to their own list so that they never mix with
    // the event order tests compare.
    if (state.IsValid()) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_rejects.push_back(state.GetRejectReason());
}

void EventRecorder::YeltNamespaceCreated(const CTransactionHandle&, const CBlockIndex& pindex, const std::string&)
{
    Add("namespace " + std::to_string(pindex.nHeight));
}

void EventRecorder::YeltKeyUpdated(const CTransactionHandle&, const CBlockIndex& pindex, const std::string&,
                                   const std::string& key, const std::string& value)
{
    Add("put " + key + "=" + value + " " + std::to_string(pindex.nHeight));
}

void EventRecorder::YeltKeyDeleted(const CTransactionHandle&, const CBlockIndex& pindex, const std::string&,
                                   const std::string& key)
{
    Add("delete " + key + " " + std::to_string(pindex.nHeight));
}

std::vector<std::string> EventRecorder::Take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Returning and emptying happen under one lock, so an event that arrives meanwhile is neither
    // lost nor returned twice; it waits for the next call.
    return std::exchange(m_events, {});
}

std::vector<std::string> EventRecorder::TakeRejects()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_rejects, {});
}

namespace {

CScript AnyoneCanSpend()
{
    CScript s;
    s << OP_1;
    return s;
}

CTransactionHandle OneOutput(const COutPoint& in, CAmount value, const CScript& script)
{
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    // The input carries no signature, so it must name an output anyone can spend. Whatever value
    // leaves over from that output is the fee.
    m.vin.emplace_back(in);
    m.vout.emplace_back(value, script);
    return MakeTransactionHandle(std::move(m));
}

YeltBytes Bytes(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

} // namespace

CTransactionHandle RegisterTx(const COutPoint& in, CAmount value, YeltBytes& nsOut, const std::string& name)
{
    // The id comes from the spent outpoint and not from the name, so the caller can use it in
    // later transactions before this one is mined.
    nsOut = DeriveNamespaceId(in.hash, in.n, GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID), true);
    return OneOutput(in, value, CYeltScript::BuildNamespace(AnyoneCanSpend(), nsOut, Bytes(name)));
}

CTransactionHandle PutTx(const COutPoint& in, CAmount value, const YeltBytes& ns, const std::string& key,
                         const std::string& val)
{
    return OneOutput(in, value, CYeltScript::BuildPut(AnyoneCanSpend(), ns, Bytes(key), Bytes(val)));
}

CTransactionHandle DeleteTx(const COutPoint& in, CAmount value, const YeltBytes& ns, const std::string& key)
{
    return OneOutput(in, value, CYeltScript::BuildDelete(AnyoneCanSpend(), ns, Bytes(key)));
}

RecordDump DumpRecords(const CCoinsView& view, const std::vector<YeltBytes>& namespaces)
{
    RecordDump out;
    for (const YeltBytes& ns : namespaces) {
        std::unique_ptr<CYeltIterator> it = view.IterateKeys(ns);
        // A namespace without an iterator gets no entry, and neither does one without records,
        // since the map entry is made only when a record is read.
        if (!it) continue;
        YeltBytes key;
        CYeltRecord record;
        while (it->next(key, record)) out[ns][key] = {record.value, record.nHeight};
    }
    return out;
}

void ActivateFixture::SetUp()
{
    ChainFixture::SetUp();
    m_savedCacheBudget = nCoinCacheBudget;
    TEST_ClearShutdownRequest();
    ResetPreciousState();
    m_service = std::thread([this] { m_scheduler.ServiceQueue(); });
    ConnectValidationListener(&m_events);
}

void ActivateFixture::TearDown()
{
    // Needs the service thread still running, because that thread delivers what is queued.
    // Stopping the scheduler comes later and lets ServiceQueue return; the join must follow, as
    // destroying a joinable std::thread ends the process.
    Sync();
    DisconnectValidationListener(&m_events);
    m_scheduler.Stop(true);
    m_service.join();
    TEST_ClearShutdownRequest();
    nCoinCacheBudget = m_savedCacheBudget;
    ChainFixture::TearDown();
}

void ActivateFixture::Sync() { SyncWithValidationInterfaceQueue(); }

CBlockIndex* ActivateFixture::Submit(const CBlock& block, bool expectOk, bool* newBlock)
{
    const auto handle = std::make_shared<const CBlock>(block);
    // A mismatch is reported but does not stop the method, so the entry is looked up either way.
    EXPECT_EQ(ProcessNewBlock(Params(), handle, true, newBlock), expectOk);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return LookupBlockIndex(block.GetHash());
}

CBlockIndex* ActivateFixture::Mine(const CBlockIndex* parent, const chain_test::BlockSpec& spec)
{
    return Submit(MakeBlock(parent, spec));
}

CBlock ActivateFixture::Read(const CBlockIndex* entry)
{
    CBlock block;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_TRUE(ReadBlockFromDisk(block, entry, Consensus()));
    return block;
}

COutPoint ActivateFixture::Out(const CBlockIndex* entry, size_t i, uint32_t n)
{
    // The block is read back from disk, so it must be stored. An index i past the last transaction
    // throws, while n is not checked.
    return COutPoint(Read(entry).vtx.at(i)->GetHash(), n);
}

CBlockIndex* ActivateFixture::MineTxs(const CBlockIndex* parent, std::vector<CTransactionHandle> txs)
{
    chain_test::BlockSpec spec;
    spec.txs = std::move(txs);
    return Mine(parent, spec);
}

CBlockIndex* ActivateFixture::Store(const CBlockIndex* parent, const chain_test::BlockSpec& spec)
{
    CValidationState state;
    // Calls the storing step directly instead of ProcessNewBlock, so a test can build up a branch
    // before anything tries to activate it.
    CBlockIndex* entry = AcceptBlockData(MakeBlock(parent, spec), state);
    EXPECT_NE(entry, nullptr) << state.GetRejectReason();
    return entry;
}

} // namespace activate_test
