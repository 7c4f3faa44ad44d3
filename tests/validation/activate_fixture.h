// The regtest chain fixture with the notification queue serviced on its own
// thread, so that blocks go through the node's own entry (ProcessNewBlock,
// ActivateBestChain) exactly as at run time, and a listener that records
// what the hub reported. Also key-value transactions that spend the fixture's
// anyone-can-spend coinbase outputs.
#ifndef YELT_TESTS_VALIDATION_ACTIVATE_FIXTURE_H
#define YELT_TESTS_VALIDATION_ACTIVATE_FIXTURE_H

#include "chain_fixture.h"

#include <coins/coins.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <validation/validationinterface.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace activate_test {

/** Records the hub's events as short texts, in arrival order. */
class EventRecorder : public CValidationInterface
{
public:
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool) override;
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::vector<CTransactionHandle>& conflicted) override;
    void BlockDisconnected(const std::shared_ptr<const CBlock>& block) override;
    void BlockChecked(const CBlock& block, const CValidationState& state) override;
    void YeltNamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex,
                              const std::string& nameSpace) override;
    void YeltKeyUpdated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key, const std::string& value) override;
    void YeltKeyDeleted(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& nameSpace,
                        const std::string& key) override;

    /** Takes the recorded events (and forgets them). */
    std::vector<std::string> Take();
    /** The reject reasons of BlockChecked calls with a failed state. */
    std::vector<std::string> TakeRejects();

private:
    void Add(std::string event);
    std::mutex m_lock;
    std::vector<std::string> m_events;
    std::vector<std::string> m_rejects;
};

/** A key-value transaction: one input, one key-value output of value, OP_1 as address. */
CTransactionHandle RegisterTx(const COutPoint& in, CAmount value, YeltBytes& nsOut, const std::string& name);
CTransactionHandle PutTx(const COutPoint& in, CAmount value, const YeltBytes& ns, const std::string& key,
                         const std::string& val);
CTransactionHandle DeleteTx(const COutPoint& in, CAmount value, const YeltBytes& ns, const std::string& key);

/** Every key-value record of the namespaces in view: ns bytes -> key -> (value, height). */
using RecordDump = std::map<YeltBytes, std::map<YeltBytes, std::pair<YeltBytes, int>>>;
RecordDump DumpRecords(const CCoinsView& view, const std::vector<YeltBytes>& namespaces);

class ActivateFixture : public chain_test::ChainFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** ProcessNewBlock with forced processing; the entry (null when not indexed). */
    CBlockIndex* Submit(const CBlock& block, bool expectOk = true, bool* newBlock = nullptr);
    /** Makes and submits a block on parent. */
    CBlockIndex* Mine(const CBlockIndex* parent, const chain_test::BlockSpec& spec = {});
    /** Stores a block on parent without activating it. */
    CBlockIndex* Store(const CBlockIndex* parent, const chain_test::BlockSpec& spec = {});
    /** The stored block of an entry. */
    CBlock Read(const CBlockIndex* entry);
    /** Output n of the block's transaction i. */
    COutPoint Out(const CBlockIndex* entry, size_t i = 0, uint32_t n = 0);
    /** Makes and submits a block with the transactions after its coinbase. */
    CBlockIndex* MineTxs(const CBlockIndex* parent, std::vector<CTransactionHandle> txs);
    /** Waits until the hub delivered everything queued so far. */
    void Sync();
    /** The entry's height, -1 for null. */
    static int H(const CBlockIndex* e) { return e ? e->nHeight : -1; }

    EventRecorder m_events;
    std::thread m_service;
    int64_t m_savedCacheBudget = 0;
};

} // namespace activate_test

#endif
