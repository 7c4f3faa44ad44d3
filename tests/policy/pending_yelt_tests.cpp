/*
 * Checks which key-value and namespace operations a memory pool reports as pending, and which
 * namespace ids its registration check accepts. The PendingTest cases build transactions through
 * AddOp, which adds them to the pool and, by default, commits the operation to the pending list;
 * the tests then read that list back under poolLock. When a transaction is mined, replaced or
 * dropped, its own operation must go and an older one on the same key must show again. The last
 * test uses no pool.
 */
#include "pool_test_util.h"

#include <consensus/chainparams.h>
#include <policy/pending_yelt.h>

#include <gtest/gtest.h>

namespace {

using namespace pool_test;
using coins_test::B;

// The operation goes in output 1, after a plain payment in output 0. TwoPoolTransactionsOnOneKey
// reads it back from vout[1], so this order must stay.
CTransactionHandle YeltTx(const CScript& opScript, const COutPoint& in)
{
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(in);
    m.vout.emplace_back(5000, Payee(11));
    m.vout.emplace_back(1000000, opScript);
    return MakeTransactionHandle(std::move(m));
}

class PendingTest : public ::testing::Test
{
protected:
    /** Adds a key-value transaction to the pool; with commit, as the wallet does. */
    CTransactionHandle AddOp(const CScript& opScript, bool commit = true)
    {
        // n moves on with each call, so no two transactions from this helper spend the same
        // outpoint. Otherwise they would conflict, and the pool could not hold two writes to one
        // key.
        CTransactionHandle tx = YeltTx(opScript, COutPoint(coins_test::Hash(0x30), n++));
        Add(pool, tx, 1000);
        // The mutex is recursive, so a test that already holds poolLock, as
        // EmptyPutIsToldFromADelete does, can still call AddOp on the same thread.
        std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
        // Add alone does not list the operation: without this commit the transaction sits in the
        // pool, but the find and list calls pass it over.
        if (commit) pool.PendingYeltOps().CommitForWallet(tx->GetHash(), CYeltScript(opScript));
        return tx;
    }
    CScript Put(const YeltBytes& ns, const std::string& k, const std::string& v)
    {
        return CYeltScript::BuildPut(Payee(1), ns, B(k), B(v));
    }
    CScript Del(const YeltBytes& ns, const std::string& k) { return CYeltScript::BuildDelete(Payee(1), ns, B(k)); }

    CMemPool pool;
    uint32_t n = 0;
    const YeltBytes ns1 = coins_test::NamespaceId(1);
    const YeltBytes ns2 = coins_test::NamespaceId(2);
};

TEST_F(PendingTest, LatestOperationOnAKeyWins)
{
    CTransactionHandle put = AddOp(Put(ns1, "k", "v1"));
    CTransactionHandle del = AddOp(Del(ns1, "k"));
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    // A non-empty start value shows that the find call itself clears the value for a delete.
    YeltBytes value = B("stale");
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_TRUE(value.empty());
    // The delete is mined: the put's value shows again while the put waits.
    pool.RemoveForConnectedBlock({del}, 5);
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_EQ(value, B("v1"));
    pool.RemoveForConnectedBlock({put}, 6);
    // With both operations gone the find returns false and leaves its argument alone, so value
    // still holds v1 from the call before.
    EXPECT_FALSE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_EQ(value, B("v1"));
}

TEST_F(PendingTest, TwoPoolTransactionsOnOneKey)
{
    // Two pool transactions write one key: both are listed, the later one is what a reader sees,
    // and removing either leaves the other's operation.
    CTransactionHandle first = AddOp(Put(ns1, "k", "a"));
    CTransactionHandle second = AddOp(Put(ns1, "k", "b"));
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    std::vector<PendingKeyValueRecord> list;
    pool.ListPendingKeyValues(list, ns1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].txid, first->GetHash());
    EXPECT_EQ(list[1].txid, second->GetHash());
    YeltBytes value;
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_EQ(value, B("b"));
    pool.RemoveWithDescendants(*second, MemPoolRemovalReason::Replaced);
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_EQ(value, B("a"));
    // Put the second back, then drop the first: the second's value remains.
    Add(pool, second, 1000);
    // Removing second also dropped its pending operation, so adding it back to the pool must be
    // followed by a new commit.
    pool.PendingYeltOps().CommitForWallet(second->GetHash(), CYeltScript(second->vout[1].scriptPubKey));
    pool.RemoveWithDescendants(*first, MemPoolRemovalReason::Conflict);
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("k"), value));
    EXPECT_EQ(value, B("b"));
    list.clear();
    pool.ListPendingKeyValues(list, YeltBytes());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].txid, second->GetHash());
}

TEST_F(PendingTest, ListingsAndWhatIsNotListed)
{
    CTransactionHandle reg = AddOp(CYeltScript::BuildNamespace(Payee(1), ns2, B("name")));
    AddOp(Put(ns1, "a", "1"));
    AddOp(Del(ns2, "b"));
    CTransactionHandle relayed = AddOp(Put(ns1, "peer", "x"), false); // from a peer: never listed
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    EXPECT_TRUE(pool.Exists(relayed->GetHash()));
    YeltBytes value;
    EXPECT_FALSE(pool.FindPendingKeyValue(ns1, B("peer"), value));

    std::vector<PendingKeyValueRecord> all;
    pool.ListPendingKeyValues(all, YeltBytes());
    // Three operations were committed but two are listed here: the registration goes to the
    // separate namespace list.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].key, B("a"));
    EXPECT_EQ(all[0].value, B("1"));
    EXPECT_EQ(all[0].namespaceId, ns1);
    EXPECT_EQ(all[1].key, B("b"));
    EXPECT_TRUE(all[1].value.empty());
    std::vector<PendingKeyValueRecord> only2;
    pool.ListPendingKeyValues(only2, ns2);
    ASSERT_EQ(only2.size(), 1u);
    EXPECT_EQ(only2[0].namespaceId, ns2);

    std::vector<PendingNamespaceRecord> names;
    pool.ListPendingNamespaces(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].txid, reg->GetHash());
    EXPECT_EQ(names[0].displayName, B("name"));
    EXPECT_EQ(names[0].namespaceId, ns2);

    // Removing an entry that is not listed changes nothing; clearing empties both lists.
    pool.RemoveWithDescendants(*relayed, MemPoolRemovalReason::Unknown);
    EXPECT_EQ(pool.PendingYeltOps().KeyValues().size(), 2u);
    pool.RemoveWithDescendants(*reg, MemPoolRemovalReason::Expiry);
    EXPECT_TRUE(pool.PendingYeltOps().Namespaces().empty());
    pool.Clear();
    EXPECT_TRUE(pool.PendingYeltOps().KeyValues().empty());
}

TEST_F(PendingTest, EmptyPutIsToldFromADelete)
{
    // A put of an empty value and a delete both carry no value; their opcodes tell them apart.
    CTransactionHandle emptyPut = AddOp(Put(ns1, "e", ""));
    AddOp(Del(ns1, "d"));
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    struct Case {
        const char* key;
        ScriptOpcode opcode;
    };
    for (const Case& c : {Case{"e", OP_YELT_PUT}, Case{"d", OP_YELT_DELETE}}) {
        YeltBytes value = B("stale");
        // OP_NOP is neither of the expected opcodes, so a match proves that the call filled it in.
        // The pointer is optional; other tests leave it out.
        ScriptOpcode opcode = OP_NOP;
        ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B(c.key), value, &opcode)) << c.key;
        EXPECT_TRUE(value.empty()) << c.key;
        EXPECT_EQ(opcode, c.opcode) << c.key;
    }
    std::vector<PendingKeyValueRecord> list;
    pool.ListPendingKeyValues(list, ns1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].opcode, OP_YELT_PUT);
    EXPECT_EQ(list[1].opcode, OP_YELT_DELETE);
    // A later delete of the same key wins over the empty put.
    AddOp(Del(ns1, "e"));
    ScriptOpcode opcode = OP_NOP;
    YeltBytes value;
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("e"), value, &opcode));
    EXPECT_EQ(opcode, OP_YELT_DELETE);
    // The mined put is the older of the two operations on this key, so its removal changes nothing
    // for a reader: the delete still wins.
    pool.RemoveForConnectedBlock({emptyPut}, 7);
    ASSERT_TRUE(pool.FindPendingKeyValue(ns1, B("e"), value, &opcode));
    EXPECT_EQ(opcode, OP_YELT_DELETE);
}

TEST(PoolYeltCheck, RegistrationIdFromTheFirstInput)
{
    const uint256 t = coins_test::Hash(0x5a);
    const COutPoint in(t, 1);
    const auto& prefix = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
    // Both ids come from the same outpoint and prefix; only the last argument differs. If the two
    // were equal, the cases below would contradict each other, as one id would have to pass and
    // fail under the same flag.
    const YeltBytes fromTxid = DeriveNamespaceId(t, 1, prefix, false);
    const YeltBytes withIndex = DeriveNamespaceId(t, 1, prefix, true);
    ASSERT_NE(fromTxid, withIndex);
    struct Case {
        YeltBytes id;
        bool nsfix;
        bool passes;
    };
    // nsfix picks the one derivation that counts: with false only fromTxid passes, with true only
    // withIndex.
    const Case cases[] = {
        {fromTxid, false, true},
        {withIndex, false, false},
        {withIndex, true, true},
        {fromTxid, true, false},
    };
    for (const Case& c : cases) {
        CTransactionHandle tx = YeltTx(CYeltScript::BuildNamespace(Payee(1), c.id, coins_test::B("n")), in);
        CValidationState state;
        EXPECT_EQ(CheckYeltPoolTx(*tx, state, c.nsfix), c.passes);
        if (!c.passes) {
            EXPECT_TRUE(state.IsInvalid());
            EXPECT_EQ(state.GetRejectReason(), "bad-yelt-namespace-id");
            EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID);
        } else {
            EXPECT_TRUE(state.IsValid());
        }
    }
    // Without a registration the check passes; other versions are not looked at; no inputs fails.
    CValidationState state;
    EXPECT_TRUE(CheckYeltPoolTx(*YeltTx(CYeltScript::BuildPut(Payee(1), fromTxid, coins_test::B("k"), coins_test::B("v")), in),
                                state, true));
    CMutableTransaction v2;
    v2.vin.emplace_back(in);
    v2.vout.emplace_back(1000000, CYeltScript::BuildNamespace(Payee(1), coins_test::NamespaceId(9), coins_test::B("n")));
    EXPECT_TRUE(CheckYeltPoolTx(CTransaction(v2), state, true));
    // Order matters: the version is set only after the skip for other versions was checked. From
    // here on the missing input makes the check fail.
    v2.nVersion = YELT_TX_VERSION;
    v2.vin.clear();
    EXPECT_FALSE(CheckYeltPoolTx(CTransaction(v2), state, false));
    // Even an id that was right for the earlier input fails, since there is no first input to
    // derive one from.
    EXPECT_FALSE(CheckNamespaceIdFromInput(CTransaction(v2), fromTxid, false));
}

} // namespace
