// Block templates on the regtest chain fixture: package selection edges
// (fee floor, a child paying for its parent, ties, the weight and
// signature-operation limits, lock times, witness data, prioritisation,
// descendants re-ranked after their parent is taken), the coinbase and
// header of a template, the options, the time refresh and the extra nonce.
// Every template goes through the trial connection inside CreateNewBlock,
// so each pool transaction spends real coins of the tip's view.
#include "validation/chain_fixture.h"

#include <consensus/chain.h>
#include <consensus/pow.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <miner/miner.h>
#include <policy/policy.h>
#include <policy/txmempool.h>
#include <primitives/merkle.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/connect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using chain_test::ChainFixture;

/** Anyone can spend it; the tag keeps scripts (and so ids) distinct. */
CScript Payee(uint32_t tag)
{
    CScript s;
    s << OP_1;
    std::vector<unsigned char> b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(tag >> (8 * i));
    s.PushData(b);
    s << OP_DROP;
    return s;
}

struct Coin {
    COutPoint out;
    CAmount value;
};

struct SpendSpec {
    std::vector<Coin> ins;
    int outputs = 1;
    uint32_t lockTime = 0;
    uint32_t sequence = 0xffffffff;
    bool witness = false;
    int64_t sigops = 1;
};

class MinerTest : public ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        pool = std::make_unique<CMemPool>();
    }
    void TearDown() override
    {
        pool.reset();
        ChainFixture::TearDown();
    }

    /** A confirmed coin in the tip's view. */
    Coin Fund(CAmount value = COIN)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        uint256 h;
        const uint32_t n = ++m_next;
        for (int i = 0; i < 4; ++i) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
        h.begin()[31] = 0xf0;
        const COutPoint out(h, 0);
        pcoinsTip->InsertCoin(out, CUnspentCoin(CTxOut(value, Payee(++m_tag)), 0, false), false);
        return {out, value};
    }

    CTransactionHandle Build(const SpendSpec& spec, CAmount fee)
    {
        CMutableTransaction m;
        m.nVersion = 2;
        m.nLockTime = spec.lockTime;
        CAmount in = 0;
        for (const Coin& c : spec.ins) {
            m.vin.emplace_back(c.out, CScript(), spec.sequence);
            if (spec.witness) m.vin.back().scriptWitness.stack.push_back({0x01});
            in += c.value;
        }
        const CAmount each = (in - fee) / spec.outputs;
        for (int i = 0; i < spec.outputs; ++i) {
            const CAmount v = i == 0 ? in - fee - each * (spec.outputs - 1) : each;
            m.vout.emplace_back(v, Payee(++m_tag));
        }
        return MakeTransactionHandle(std::move(m));
    }

    /** Virtual size of the transaction spec would build (the fee does not change it). */
    uint64_t VSize(const SpendSpec& spec) { return uint64_t(TransactionVirtualSize(*Build(spec, 0), spec.sigops)); }

    /** Adds a pool transaction paying fee; the entry's fee is the real one. */
    CTransactionHandle Add(const SpendSpec& spec, CAmount fee)
    {
        CTransactionHandle tx = Build(spec, fee);
        EXPECT_TRUE(pool->AddEntryCollectingAncestors(
            tx->GetHash(), CMemPoolEntry(tx, fee, 0, 1, false, spec.sigops, EntryLockPoints())));
        return tx;
    }
    /** Adds a transaction paying `rate` pennik per virtual byte. */
    CTransactionHandle AddAtRate(const SpendSpec& spec, CAmount rate) { return Add(spec, rate * CAmount(VSize(spec))); }

    static Coin Out(const CTransactionHandle& tx, uint32_t n = 0) { return {COutPoint(tx->GetHash(), n), tx->vout[n].nValue}; }

    std::unique_ptr<BlockTemplate> Create(const BlockTemplateOptions& options = {}, bool witness = true)
    {
        BlockTemplateAssembler assembler(Params(), *pool, options);
        return assembler.CreateNewBlock(Payee(0xabcdef), witness);
    }

    /** The ids after the coinbase, in block order. */
    static std::vector<uint256> Ids(const BlockTemplate& t)
    {
        std::vector<uint256> ids;
        for (size_t i = 1; i < t.block.vtx.size(); ++i) ids.push_back(t.block.vtx[i]->GetHash());
        return ids;
    }
    static std::vector<uint256> Ids(const std::vector<CTransactionHandle>& txs)
    {
        std::vector<uint256> ids;
        for (const auto& tx : txs) ids.push_back(tx->GetHash());
        return ids;
    }

    std::unique_ptr<CMemPool> pool;
    uint32_t m_next = 0;
};

TEST_F(MinerTest, EmptyPoolTemplateHoldsOnlyThePayingCoinbase)
{
    const auto t = Create();
    const CBlock& b = t->block;
    ASSERT_EQ(b.vtx.size(), 1u);
    EXPECT_EQ(t->vTxFees, std::vector<CAmount>{0});
    ASSERT_EQ(t->vTxSigOpsCost.size(), 1u);
    EXPECT_EQ(t->vTxSigOpsCost[0], 4 * int64_t(CountLegacySigOps(*b.vtx[0])));

    const CTransaction& cb = *b.vtx[0];
    ASSERT_EQ(cb.vin.size(), 1u);
    EXPECT_TRUE(cb.vin[0].prevout.IsNull());
    EXPECT_EQ(cb.vin[0].nSequence, 0xffffffffu);
    // Height 1 pushed as a script number, then the single byte OP_0.
    const std::vector<unsigned char> sig(cb.vin[0].scriptSig.begin(), cb.vin[0].scriptSig.end());
    EXPECT_EQ(sig, (std::vector<unsigned char>{0x51, 0x00}) ) << "height push and OP_0";
    EXPECT_EQ(cb.vout[0].nValue, GetBlockSubsidy(1, Consensus()));
    EXPECT_EQ(cb.vout[0].scriptPubKey, Payee(0xabcdef));
    EXPECT_EQ(cb.GetValueOut(false), GetBlockSubsidy(1, Consensus()));

    EXPECT_EQ(b.hashPrevBlock, Genesis()->GetBlockHash());
    EXPECT_EQ(b.nNonce, 1u);
    EXPECT_EQ(b.nBits, GetNextTargetBits(Genesis(), &b, Consensus()));
    EXPECT_GT(int64_t(b.nTime), Genesis()->MedianPastTime());
    EXPECT_EQ(b.cnHeader.major_version, 10);
    EXPECT_TRUE(b.hashMerkleRoot.IsZero());
    EXPECT_TRUE(b.hashOVC.IsZero());
    EXPECT_EQ(b.cnHeader.nonce, 0u);
    EXPECT_EQ(b.cnHeader.num_txes, 0u);
    EXPECT_TRUE(b.CheckLink());

    EXPECT_EQ(LastTemplateTxCount, 0u);
    EXPECT_EQ(LastTemplateWeight, COINBASE_RESERVED_WEIGHT);
    EXPECT_NE(Log().find("CreateNewBlock(): block weight: "), std::string::npos);
    EXPECT_NE(Log().find(" txs: 0 fees: 0 sigops 400\n"), std::string::npos);
}

TEST_F(MinerTest, TemplateBecomesABlockTheChainAccepts)
{
    const Coin c = Fund();
    const auto parent = AddAtRate({{c}}, 10);
    const auto child = AddAtRate({{Out(parent)}}, 20);
    auto t = Create();
    ASSERT_EQ(Ids(*t), Ids({parent, child}));
    const CAmount fees = parent->GetValueOut(false) - child->GetValueOut(false) + c.value - parent->GetValueOut(false);
    EXPECT_EQ(t->block.vtx[0]->vout[0].nValue, GetBlockSubsidy(1, Consensus()) + fees);
    EXPECT_EQ(t->vTxFees[0], -fees);

    // What a miner does: an extra nonce, the link to the final classic
    // bytes, then the proof of work.
    CBlock block = t->block;
    uint32_t extraNonce = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        BumpExtraNonce(block, Tip(), extraNonce);
    }
    block.cnHeader.prev_hash = block.GetLinkHash();
    Solve(block, SeedFor(Tip(), 1));
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        EXPECT_TRUE(TestBlockValidity(state, Params(), block, Tip(), true, true)) << FormatValidationStateText(state);
    }
    CValidationState state;
    EXPECT_NE(AcceptBlockData(block, state), nullptr) << FormatValidationStateText(state);
}

TEST_F(MinerTest, FeeFloorEndsSelection)
{
    // Default floor: 1000 per 1000 virtual bytes, so the fee must reach the size.
    struct Case {
        CAmount below;
        bool taken;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& k : cases) {
        pool->Clear();
        const SpendSpec spec{{Fund()}};
        const uint64_t size = VSize(spec);
        const auto tx = Add(spec, CAmount(size) - k.below);
        const auto t = Create();
        EXPECT_EQ(t->block.vtx.size(), k.taken ? 2u : 1u) << "fee " << size - k.below << " for " << size << " bytes";
        if (k.taken) {
            EXPECT_EQ(t->block.vtx[1]->GetHash(), tx->GetHash());
        }
    }
}

TEST_F(MinerTest, ZeroMinimumFeeRateTakesFreeTransactions)
{
    const auto tx = Add({{Fund()}}, 0);
    BlockTemplateOptions options;
    options.blockMinFeeRate = CFeeRatePerKB(0);
    EXPECT_EQ(Ids(*Create(options)), Ids({tx}));
    EXPECT_EQ(Create()->block.vtx.size(), 1u);
}

TEST_F(MinerTest, ChildPaysForItsParent)
{
    const auto parent = Add({{Fund()}}, 0);
    const auto other = AddAtRate({{Fund()}}, 3);
    const auto child = AddAtRate({{Out(parent)}}, 10);
    // Package rate ~5 beats 3; the parent goes first.
    EXPECT_EQ(Ids(*Create()), Ids({parent, child, other}));
}

TEST_F(MinerTest, ChildTooPoorForItsParentLeavesBoth)
{
    const auto parent = Add({{Fund()}}, 0);
    // Package rate below 1 per byte: nothing qualifies.
    (void)Add({{Out(parent)}}, 100);
    EXPECT_EQ(Create()->block.vtx.size(), 1u);
}

TEST_F(MinerTest, EqualRatesGoInIdOrder)
{
    std::vector<CTransactionHandle> txs;
    for (int i = 0; i < 6; ++i) txs.push_back(Add({{Fund()}}, 5000));
    for (size_t i = 1; i < txs.size(); ++i) ASSERT_EQ(VSize({{Fund()}}), uint64_t(TransactionVirtualSize(*txs[i], 1)));
    std::sort(txs.begin(), txs.end(),
              [](const CTransactionHandle& a, const CTransactionHandle& b) { return a->GetHash() < b->GetHash(); });
    EXPECT_EQ(Ids(*Create()), Ids(txs));
}

TEST_F(MinerTest, PackageOrdersParentsFirstThenIds)
{
    // Two free parents, one child spending both: one package of three.
    const auto a = Add({{Fund()}}, 0);
    const auto b = Add({{Fund()}}, 0);
    const auto child = AddAtRate({{Out(a), Out(b)}}, 50);
    std::vector<CTransactionHandle> parents{a, b};
    std::sort(parents.begin(), parents.end(),
              [](const CTransactionHandle& x, const CTransactionHandle& y) { return x->GetHash() < y->GetHash(); });
    EXPECT_EQ(Ids(*Create()), Ids({parents[0], parents[1], child}));
}

TEST_F(MinerTest, WeightLimitIsExclusive)
{
    const SpendSpec spec{{Fund()}};
    const uint64_t size = VSize(spec);
    const auto tx = Add(spec, 10 * CAmount(size));
    struct Case {
        uint64_t maxWeight;
        bool taken;
    } cases[] = {
        {COINBASE_RESERVED_WEIGHT + 4 * size, false},
        {COINBASE_RESERVED_WEIGHT + 4 * size + 1, true},
    };
    for (const Case& k : cases) {
        BlockTemplateOptions options;
        options.nBlockMaxWeight = k.maxWeight;
        EXPECT_EQ(Create(options)->block.vtx.size(), k.taken ? 2u : 1u) << "max weight " << k.maxWeight;
    }
}

TEST_F(MinerTest, WeightLimitAtTheDefaultMaximum)
{
    // One large transaction: filling the default maximum exactly (4000 for
    // the coinbase plus 4 x its virtual size) does not fit, one byte less does.
    const uint64_t room = (DEFAULT_BLOCK_MAX_WEIGHT - COINBASE_RESERVED_WEIGHT) / 4;
    for (const auto& [shortBy, taken] : std::vector<std::pair<uint64_t, bool>>{{0, false}, {1, true}}) {
        pool->Clear();
        const Coin c = Fund(10 * COIN);
        auto build = [&](size_t scriptBytes) {
            CMutableTransaction m;
            m.nVersion = 2;
            m.vin.emplace_back(c.out);
            CScript script;
            script << OP_RETURN;
            std::vector<unsigned char> filler(scriptBytes, 0x61);
            script.insert_range(script.end(), filler.begin(), filler.end());
            m.vout.emplace_back(c.value - CAmount(room), script);
            return MakeTransactionHandle(std::move(m));
        };
        const size_t guess = 1400000;
        const uint64_t guessSize = uint64_t(TransactionVirtualSize(*build(guess), 1));
        const CTransactionHandle tx = build(guess + (room - shortBy - guessSize));
        ASSERT_EQ(uint64_t(TransactionVirtualSize(*tx, 1)), room - shortBy);
        ASSERT_TRUE(pool->AddEntryCollectingAncestors(
            tx->GetHash(), CMemPoolEntry(tx, CAmount(room), 0, 1, false, 1, EntryLockPoints())));
        EXPECT_EQ(Create()->block.vtx.size(), taken ? 2u : 1u) << "short by " << shortBy;
    }
}

TEST_F(MinerTest, SignatureOperationLimitIsExclusive)
{
    for (const auto& [sigops, taken] : std::vector<std::pair<int64_t, bool>>{{79600, false}, {79599, true}}) {
        pool->Clear();
        SpendSpec spec{{Fund(10 * COIN)}};
        spec.sigops = sigops;
        const auto tx = Add(spec, 2 * CAmount(VSize(spec)));
        const auto t = Create();
        ASSERT_EQ(t->block.vtx.size(), taken ? 2u : 1u) << sigops << " sigops";
        if (taken) {
            EXPECT_EQ(t->vTxSigOpsCost[1], sigops);
        }
    }
}

TEST_F(MinerTest, PackagesThatCannotGoInArePassedOver)
{
    const auto good = AddAtRate({{Fund()}}, 2);
    SpendSpec locked{{Fund()}};
    locked.lockTime = 100; // height 100 is not reached by block 1
    locked.sequence = 0;
    const auto notFinal = AddAtRate(locked, 30);
    const auto lockedChild = AddAtRate({{Out(notFinal)}}, 40);
    SpendSpec witness{{Fund()}};
    witness.witness = true;
    const auto withWitness = AddAtRate(witness, 20);
    const auto best = AddAtRate({{Fund()}}, 9);
    (void)lockedChild;
    (void)withWitness;
    // Witness excluded: neither the non-final package nor the witness transaction.
    EXPECT_EQ(Ids(*Create({}, false)), Ids({best, good}));
}

TEST_F(MinerTest, NearlyFullBlockGivesUpAfterAThousandMisfits)
{
    // After the first transaction `room` weight units remain; each rich
    // transaction of 2000 virtual bytes (400 sigops x 20) misses. Once less
    // than 4000 remain, after more than 1000 misses in a row the cheaper one
    // that would fit is never reached; with more room the walk goes on.
    struct Case {
        int misfits;
        uint64_t room;
        bool smallTaken;
    } cases[] = {{1000, 2000, true}, {1001, 2000, false}, {1001, 4000, true}, {1001, 6000, true}};
    for (const auto& [misfits, room, smallTaken] : cases) {
        pool->Clear();
        const auto first = AddAtRate({{Fund()}}, 100);
        const uint64_t firstWeight = uint64_t(TransactionWeight(*first));
        for (int i = 0; i < misfits; ++i) {
            SpendSpec big{{Fund()}};
            big.sigops = 400;
            ASSERT_EQ(VSize(big), 2000u);
            Add(big, 100000);
        }
        const auto small = AddAtRate({{Fund()}}, 10);
        BlockTemplateOptions options;
        options.nBlockMaxWeight = COINBASE_RESERVED_WEIGHT + firstWeight + room;
        const auto ids = Ids(*Create(options));
        EXPECT_EQ(ids, smallTaken ? Ids({first, small}) : Ids({first})) << misfits << " misfits, room " << room;
    }
}

TEST_F(MinerTest, PrintPriorityLogsEachEntry)
{
    const auto tx = Add({{Fund()}}, 2000);
    (void)Create();
    EXPECT_EQ(Log().find("fee "), std::string::npos);
    g_argStore.OverrideArg("-printpriority", "1");
    (void)Create();
    const std::string rate = CFeeRatePerKB(2000, uint64_t(TransactionVirtualSize(*tx, 1))).FormatRate();
    EXPECT_NE(Log().find("fee " + rate + " txid " + tx->GetHash().HexText() + "\n"), std::string::npos) << Log();
}

TEST_F(MinerTest, PrioritisedTransactionRankedByModifiedFeeButPaysItsFee)
{
    const auto plain = AddAtRate({{Fund()}}, 5);
    const Coin c = Fund();
    const auto boosted = Add({{c}}, 300);
    pool->PrioritiseTransaction(boosted->GetHash(), 100000);
    const auto t = Create();
    EXPECT_EQ(Ids(*t), Ids({boosted, plain}));
    EXPECT_EQ(t->vTxFees[1], 300);
    const CAmount plainFee = 5 * CAmount(uint64_t(TransactionVirtualSize(*plain, 1)));
    EXPECT_EQ(t->vTxFees[2], plainFee);
    EXPECT_EQ(t->vTxFees[0], -(300 + plainFee));
    EXPECT_EQ(t->block.vtx[0]->vout[0].nValue, GetBlockSubsidy(1, Consensus()) + 300 + plainFee);
}

TEST_F(MinerTest, ChildReRankedOnceItsParentIsIn)
{
    // A free parent with two children. The richer child pulls the parent
    // in; the other child then competes at its own rate (100 per byte),
    // ahead of an unrelated 80, though its stale package rate is ~50.
    const auto parent = Add({{Fund()}, 2}, 0);
    const auto rich = AddAtRate({{Out(parent, 0)}}, 200);
    const auto second = AddAtRate({{Out(parent, 1)}}, 100);
    const auto unrelated = AddAtRate({{Fund()}}, 80);
    EXPECT_EQ(Ids(*Create()), Ids({parent, rich, second, unrelated}));
}

TEST_F(MinerTest, PrioritisedParentLeavesNoFeeInItsChildsRecord)
{
    // a is taken first and gives c a corrected record; b, prioritised, is
    // taken next and lowers that record again. c itself pays nothing, so
    // nothing of b's delta may remain in c's package.
    const auto a = AddAtRate({{Fund()}}, 1000);
    const auto b = Add({{Fund()}}, 0);
    pool->PrioritiseTransaction(b->GetHash(), 50000);
    const auto c = Add({{Out(a), Out(b)}}, 0);
    (void)c;
    EXPECT_EQ(Ids(*Create()), Ids({a, b}));
}

TEST_F(MinerTest, AncestorFeeRateComparesTheLowerOfOwnAndPackageRate)
{
    // A rich parent lifts its child's package rate above the child's own.
    const auto parent = AddAtRate({{Fund()}}, 50);
    const auto child = AddAtRate({{Out(parent)}}, 5);
    const auto other = AddAtRate({{Fund()}}, 10);
    const ModifiedEntry c(pool->mapTx.find(child->GetHash()));
    const ModifiedEntry o(pool->mapTx.find(other->GetHash()));
    const ModifiedEntry p(pool->mapTx.find(parent->GetHash()));
    EXPECT_TRUE(CompareByAncestorFeeRate()(o, c));
    EXPECT_FALSE(CompareByAncestorFeeRate()(c, o));
    EXPECT_TRUE(CompareByAncestorFeeRate()(p, o));
    EXPECT_FALSE(CompareByAncestorFeeRate()(p, p));
    // The pool's own order agrees.
    const auto& byScore = pool->mapTx.get<ancestor_score>();
    std::vector<uint256> order;
    for (const auto& e : byScore) order.push_back(e.GetTx().GetHash());
    EXPECT_EQ(order, Ids({parent, other, child}));
}

TEST_F(MinerTest, TemplateWithAnInvalidPoolTransactionThrows)
{
    const Coin c = Fund();
    const auto tx = AddAtRate({{c}}, 5);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ASSERT_TRUE(pcoinsTip->MarkCoinSpent(c.out));
    }
    try {
        (void)Create();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("CreateNewBlock: TestBlockValidity failed: bad-txns-inputs-missingorspent", 0), 0u)
            << e.what();
    }
}

TEST_F(MinerTest, OptionsAreClampedAndParsed)
{
    struct Case {
        const char* weight;
        uint64_t expected;
    } cases[] = {{"1000", 4000}, {"99999999", 5996000}, {"-5", 5996000}, {"4000", 4000}, {"300000", 300000}};
    for (const Case& k : cases) {
        g_argStore.OverrideArg("-blockmaxweight", k.weight);
        BlockTemplateAssembler a(Params(), *pool);
        EXPECT_EQ(a.MaxBlockWeight(), k.expected) << k.weight;
    }
    struct FeeCase {
        const char* text;
        CAmount perK;
    } fees[] = {{"0", 0}, {"0.00002", 2000}, {"junk", 0}};
    for (const FeeCase& k : fees) {
        g_argStore.OverrideArg("-blockmintxfee", k.text);
        BlockTemplateAssembler a(Params(), *pool);
        EXPECT_EQ(a.MinFeeRate().FeePerK(), k.perK) << k.text;
    }
    const char* argv[] = {"yeltcoin-qt"};
    g_argStore.ParseCommandLine(1, argv);
    BlockTemplateAssembler a(Params(), *pool);
    EXPECT_EQ(a.MaxBlockWeight(), DEFAULT_BLOCK_MAX_WEIGHT);
    EXPECT_EQ(a.MinFeeRate().FeePerK(), DEFAULT_BLOCK_MIN_TX_FEE);
}

TEST_F(MinerTest, BlockVersionOptionOnRegtest)
{
    EXPECT_EQ(Create()->block.nVersion, 0x20000000);
    g_argStore.OverrideArg("-blockversion", "536870919"); // 0x20000007
    EXPECT_EQ(Create()->block.nVersion, 0x20000007);
}

TEST_F(MinerTest, CryptoNoteVersionFollowsTheRandomXHeight)
{
    UseParams(std::make_unique<chain_test::LowRandomXParams>(2));
    ResetChain();
    EXPECT_EQ(Create()->block.cnHeader.major_version, 10); // height 1
    AddBlock(Tip());
    const auto t = Create(); // height 2
    EXPECT_EQ(t->block.nNonce, 2u);
    EXPECT_EQ(t->block.cnHeader.major_version, 12);
}

TEST_F(MinerTest, RefreshBlockTimeNeverMovesBack)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* prev = Genesis();
    const int64_t median = prev->MedianPastTime();
    SetMockedTime(median - 500); // the clock is behind the chain
    CBlockHeader h;
    h.nTime = static_cast<uint32_t>(median - 10);
    EXPECT_EQ(RefreshBlockTime(h, Consensus(), prev), 11);
    EXPECT_EQ(int64_t(h.nTime), median + 1);

    h.nTime = static_cast<uint32_t>(median + 100); // already later: left alone
    EXPECT_EQ(RefreshBlockTime(h, Consensus(), prev), -99);
    EXPECT_EQ(int64_t(h.nTime), median + 100);

    SetMockedTime(median + 1000);
    EXPECT_EQ(RefreshBlockTime(h, Consensus(), prev), 900);
    EXPECT_EQ(int64_t(h.nTime), median + 1000);
    // Minimum-difficulty regtest: the bits follow the time.
    EXPECT_EQ(h.nBits, GetNextTargetBits(prev, &h, Consensus()));
}

TEST_F(MinerTest, ExtraNonceCountsPerPreviousBlock)
{
    auto t = Create();
    CBlock block = t->block;
    CBlock other = block;
    other.hashPrevBlock.begin()[0] ^= 1;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    uint32_t n = 77;
    BumpExtraNonce(other, Tip(), n); // forget whatever an earlier caller left
    EXPECT_EQ(n, 1u);

    struct Step {
        CBlock* block;
        uint32_t expected;
    } steps[] = {{&block, 1}, {&block, 2}, {&block, 3}, {&other, 1}, {&block, 1}};
    for (const Step& s : steps) {
        BumpExtraNonce(*s.block, Tip(), n);
        EXPECT_EQ(n, s.expected);
        // Height 1, then the nonce as a one-byte data push (not a small-number opcode).
        const CScript& sig = s.block->vtx[0]->vin[0].scriptSig;
        EXPECT_EQ(std::vector<unsigned char>(sig.begin(), sig.end()),
                  (std::vector<unsigned char>{0x51, 0x01, static_cast<unsigned char>(s.expected)}));
        EXPECT_EQ(s.block->hashMerkleRoot, ComputeBlockMerkleRoot(*s.block));
    }
    // The rest of the coinbase and the header stay.
    EXPECT_EQ(block.vtx[0]->vout, t->block.vtx[0]->vout);
    EXPECT_EQ(block.cnHeader.prev_hash, t->block.cnHeader.prev_hash);
    EXPECT_EQ(block.nTime, t->block.nTime);
}

TEST_F(MinerTest, ExtraNonceScriptNumbers)
{
    // Zero is the empty push; 0x80 needs a sign byte; larger values grow little-endian.
    struct Case {
        uint32_t value;
        std::vector<unsigned char> push;
    } cases[] = {{0, {0x00}}, {16, {0x01, 0x10}}, {0x80, {0x02, 0x80, 0x00}}, {0x1234, {0x02, 0x34, 0x12}}};
    CBlock block = Create()->block;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    uint32_t n = 0;
    BumpExtraNonce(block, Tip(), n);
    for (const Case& k : cases) {
        uint32_t value = k.value - 1; // BumpExtraNonce adds one on the same previous block
        BumpExtraNonce(block, Tip(), value);
        ASSERT_EQ(value, k.value);
        const CScript& sig = block.vtx[0]->vin[0].scriptSig;
        std::vector<unsigned char> expected{0x51};
        expected.insert(expected.end(), k.push.begin(), k.push.end());
        EXPECT_EQ(std::vector<unsigned char>(sig.begin(), sig.end()), expected) << k.value;
    }
}

} // namespace
