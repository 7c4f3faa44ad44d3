/*
 * Stores blocks and moves the active chain to a chosen entry, one block at a time. Store and
 * StoreBlock only add a block to the index and to disk; ActivateTo then walks down to the fork and
 * up to the target, and MineAndConnect joins both steps. They work on global state (g_chainstate,
 * chainActive, pcoinsTip), and the walk and its helpers take cs_main, which is recursive so that
 * they can nest. After each tip move the candidates are refilled before the index is checked.
 */
#include "connect_fixture.h"

#include <coins/coins.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <storage/dbwrapper.h>
#include <storage/txdb_coins.h>
#include <util/strencodings.h>
#include <validation/chainstate.h>
#include <validation/checkqueue.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/scriptcheck.h>
#include <validation/tip.h>
#include <validation/validationinterface.h>
#include <validation/yelt_notifier.h>

#include <consensus/chain_queries.h>

#include <mutex>
#include <sstream>

namespace connect_test {

namespace {

// Reads whatever bytes are left in the stream: a raw key or value.
struct RawBytes {
    std::vector<char> bytes;
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        // The size is what remains in the stream, so the whole record is taken without knowing its
        // format. An empty record skips the read.
        bytes.resize(s.size());
        if (!bytes.empty()) s.read(bytes.data(), bytes.size());
    }
};

std::string Hex(const std::vector<char>& b) { return HexEncode(b.begin(), b.end()); }

} // namespace

CScript Anyone()
{
    CScript s;
    s << OP_1;
    return s;
}

CTransactionHandle SpendAnyone(const std::vector<COutPoint>& ins, const std::vector<std::pair<CScript, CAmount>>& outs,
                               int32_t version)
{
    CMutableTransaction m;
    m.nVersion = version;
    // Signature scripts stay empty, so the spent coins must be OP_1 outputs. Whatever the outputs
    // leave unclaimed becomes the fee.
    for (const COutPoint& p : ins) m.vin.emplace_back(p);
    for (const auto& [script, value] : outs) m.vout.emplace_back(value, script);
    return MakeTransactionHandle(std::move(m));
}

void ConnectFixture::SetUp()
{
    chain_test::ChainFixture::SetUp();
    fCheckBlockIndex = true;
    hashAssumedValid.SetZero();
    TEST_ResetWarnedFlag();
    SetupScriptExecutionCacheWithSize(2);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The fixture made genesis the tip without connecting it.
        g_chainstate.setBlockIndexCandidates.insert(Genesis());
        PruneBlockIndexCandidates(g_chainstate);
    }
    CheckIndex();
}

void ConnectFixture::TearDown()
{
    // Workers stop before the base fixture takes the chain down.
    StopScriptCheckThreads();
    fCheckBlockIndex = false;
    hashAssumedValid.SetZero();
    chain_test::ChainFixture::TearDown();
}

CBlockIndex* ConnectFixture::StoreBlock(const CBlock& block)
{
    CValidationState state;
    return AcceptBlockData(block, state);
}

CBlockIndex* ConnectFixture::Store(const CBlockIndex* parent, const std::vector<CTransactionHandle>& txs,
                                   CAmount reward)
{
    chain_test::BlockSpec spec;
    spec.txs = txs;
    spec.reward = reward;
    CBlockIndex* entry = StoreBlock(MakeBlock(parent, spec));
    // Records a failure but lets the test run on, so callers must handle null before using the
    // entry.
    EXPECT_NE(entry, nullptr);
    return entry;
}

CBlock ConnectFixture::ReadBlock(const CBlockIndex* entry) const
{
    CBlock block;
    EXPECT_TRUE(ReadBlockFromDisk(block, entry, Consensus()));
    return block;
}

COutPoint ConnectFixture::CoinbaseOut(const CBlockIndex* entry) const
{
    return COutPoint(ReadBlock(entry).vtx[0]->GetHash(), 0);
}

void ConnectFixture::RefillCandidates()
{
    // A tip with less work than before (chosen on purpose here, never by
    // activation) lets earlier pruned entries sort above it again, and the
    // tip itself is always a candidate.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndexWorkComparator less;
    for (const auto& [id, entry] : mapBlockIndex) {
        (void)id;
        // Not less than the tip also admits the tip itself. After stepping back from height 3 to
        // 2, the stored block 3 has more work than the tip and returns to the set.
        if (entry->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && entry->nChainTx != 0 && !less(entry, chainActive.Tip())) {
            g_chainstate.setBlockIndexCandidates.insert(entry);
        }
    }
}

bool ConnectFixture::ActivateTo(CBlockIndex* target, CValidationState& state)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    DisconnectedTxPool held;
    // If target is already on the active chain, it is the fork point itself: blocks above it are
    // disconnected and path stays empty.
    const CBlockIndex* fork = chainActive.FindForkPoint(target);
    while (chainActive.Tip() != fork) {
        if (!DisconnectTip(g_chainstate, state, Params(), &held)) {
            RefillPoolAfterReorg(held, false);
            return false;
        }
        RefillCandidates();
        CheckIndex();
    }
    std::vector<CBlockIndex*> path;
    // Collected from target downwards, then walked in reverse so that each parent connects before
    // its child.
    for (CBlockIndex* walk = target; walk != fork; walk = walk->pprev) path.push_back(walk);
    bool ok = true;
    for (auto it = path.rbegin(); it != path.rend() && ok; ++it) {
        CBlockIndex* entry = *it;
        const auto block = std::make_shared<const CBlock>(ReadBlock(entry));
        CBufferingYeltNotifier events(MainSignalsYeltNotifier());
        // Changes stay in this temporary view until the flush below, so a failed block leaves
        // pcoinsTip untouched.
        CCoinsViewCache view(pcoinsTip.get());
        if (!ConnectBlock(g_chainstate, *block, state, entry, view, Params(), events)) {
            events.Discard();
            // A failure without an invalid state says nothing against the block, so the entry is
            // not marked.
            if (state.IsInvalid()) InvalidBlockFound(g_chainstate, entry, state);
            ok = false;
            break;
        }
        const bool flushed = view.FlushToBase();
        EXPECT_TRUE(flushed);
        chainActive.AssignTip(entry);
        // Activation takes the tip from the candidates; one moved to directly joins them.
        g_chainstate.setBlockIndexCandidates.insert(entry);
        UpdateTip(entry, Params());
        // Events are held back until the coins and the tip have moved, so listeners do not hear of
        // a block that failed.
        events.Emit();
        PruneBlockIndexCandidates(g_chainstate);
        RefillCandidates();
        CheckIndex();
    }
    // Also reached after a failed connection. The chain then stays at the last block that
    // connected; the old branch is not restored.
    RefillPoolAfterReorg(held, true);
    RefillCandidates();
    CheckIndex();
    return ok;
}

bool ConnectFixture::ActivateTo(CBlockIndex* target)
{
    CValidationState state;
    const bool ok = ActivateTo(target, state);
    EXPECT_TRUE(ok) << FormatValidationStateText(state);
    return ok;
}

CBlockIndex* ConnectFixture::MineAndConnect(const std::vector<CTransactionHandle>& txs, CAmount reward)
{
    CBlockIndex* entry = Store(Tip(), txs, reward);
    if (entry == nullptr) return nullptr;
    CValidationState state;
    return ActivateTo(entry, state) ? entry : nullptr;
}

std::string ConnectFixture::DumpDatabase()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The cursor reads only the database, so pending coins must be written first. LevelDB iterates
    // in key order, so equal contents give equal strings.
    EXPECT_TRUE(pcoinsTip->FlushToBase());
    std::ostringstream out;
    std::unique_ptr<CLevelDBIterator> it = pcoinsdbview->Database().NewCursor();
    for (it->SeekToStart(); it->IsValid(); it->Advance()) {
        RawBytes key, value;
        EXPECT_TRUE(it->ReadKey(key));
        EXPECT_TRUE(it->ReadValue(value));
        out << Hex(key.bytes) << " " << Hex(value.bytes) << "\n";
    }
    return out.str();
}

void ConnectFixture::CheckIndex()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    g_chainstate.CheckBlockIndex(Consensus());
}

} // namespace connect_test
