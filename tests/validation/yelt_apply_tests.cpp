/*
 * Connects transactions carrying namespace registrations, puts and deletes to an in-memory coin
 * view, and checks the stored records, the undo data, the events and the log lines that result.
 * Transactions are built with a salted input, applied through stacked view caches, and flushed
 * down to the base view, whose text dump serves for comparing whole states. Undo data is collected
 * in connection order and replayed against the same stack to get the earlier state back. The last
 * tests exercise the periodic flush of the cache and its failure; they change process-wide
 * settings and hooks and put them back afterwards.
 */
#include "yelt_test_util.h"

#include <consensus/chain.h>
#include <primitives/streams.h>
#include <script/base58.h>
#include <storage/undo.h>
#include <util/args.h>
#include <util/ui_interface.h>
#include <validation/fatal_error.h>
#include <validation/yelt_apply.h>
#include <validation/yelt_notifier.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coins_test;
using namespace yelt_vtest;

namespace {

constexpr int32_t V = YELT_TX_VERSION;
constexpr CAmount MIN = 1000000;

// Records every event as one line.
class RecordingNotifier : public CYeltNotifier
{
public:
    std::vector<std::string> events;
    void NamespaceCreated(const CTransactionHandle& tx, const CBlockIndex& pindex, const std::string& ns) override
    {
        events.push_back("created " + ns + " h" + std::to_string(pindex.nHeight) + " " + tx->GetHash().HexText());
    }
    void KeyUpdated(const CTransactionHandle&, const CBlockIndex& pindex, const std::string& ns,
                    const std::string& key, const std::string& value) override
    {
        events.push_back("updated " + ns + " " + key + "=" + value + " h" + std::to_string(pindex.nHeight));
    }
    void KeyDeleted(const CTransactionHandle&, const CBlockIndex& pindex, const std::string& ns,
                    const std::string& key) override
    {
        events.push_back("deleted " + ns + " " + key + " h" + std::to_string(pindex.nHeight));
    }
};

// Only the height is filled in; the tests look for it again in the stored records and in the
// events.
CBlockIndex Entry(int height)
{
    CBlockIndex e;
    e.nHeight = height;
    return e;
}

// The key-value output is the second one, so records written from this transaction carry output
// index 1.
CTransaction Op(const CScript& script, unsigned char salt)
{
    // A distinct input per transaction, so ids differ.
    return MakeTx(V, {COutPoint(Hash(salt), 0)}, {{Anyone(), 5}, {script, MIN}});
}

// Sends the undo data through its disk form, so the disconnect works with what a node would read
// back. The emptiness check shows that reading consumed exactly the bytes that were written.
CBlockUndo RoundTrip(const CBlockUndo& undo)
{
    CDataStream s(SER_TYPE_DISK, 0);
    undo.Serialize(s);
    CBlockUndo back;
    back.Unserialize(s);
    EXPECT_TRUE(s.empty());
    return back;
}

} // namespace

// A block's registrations, puts and deletes, connected and then undone,
// leave the stored view exactly as it was.
TEST(YeltApply, ConnectThenUndoRestoresTheView)
{
    // old has keys before the block, fresh is registered by it, and holder owns the keys that
    // refer to the other two.
    const YeltBytes old = NamespaceId(0x31), fresh = NamespaceId(0x32), holder = NamespaceId(0x33);
    const YeltBytes refOld = B(NAMESPACE_REFERENCE_PREFIX + NamespaceText(old));
    const YeltBytes refFresh = B(NAMESPACE_REFERENCE_PREFIX + NamespaceText(fresh));
    // Three layers are used: this base stands for the database, tip for the long-lived cache, and
    // a scratch cache for one block's changes.
    MemoryView base;
    base.best = Hash(0xb0);
    {
        // The chain before the block: two namespaces, some keys, one reference.
        CCoinsViewCache setup(&base);
        setup.SetYeltKeyValue(old, YeltNameKeyBytes(), Record("old name", 3, 0x41));
        setup.SetYeltKeyValue(holder, YeltNameKeyBytes(), Record("holder", 3, 0x42));
        setup.SetYeltKeyValue(old, B("a"), Record("a0", 4, 0x43));
        setup.SetYeltKeyValue(old, B("b"), Record("b0", 4, 0x44));
        // A key made of the reference prefix and a namespace's text links that namespace to the
        // one holding the key. This is the single association counted after the flush.
        setup.SetYeltKeyValue(holder, refOld, Record("link", 5, 0x45));
        setup.SetBestBlockHash(Hash(0xb0));
        ASSERT_TRUE(setup.FlushToBase());
    }
    ASSERT_EQ(base.associations.size(), 1u);
    // A text form of the whole base view, so one comparison at the end covers records,
    // associations and best block together.
    const std::string before = base.Dump();

    const std::vector<CTransaction> block = {
        Op(Register(fresh, "fresh"), 1),
        Op(Put(fresh, B("x"), B("1")), 2),
        Op(Put(old, B("a"), B("a1")), 3),
        Op(Delete(old, B("b")), 4),
        Op(Delete(old, B("never")), 5),         // a key that does not exist
        Op(Put(old, B("t"), B("tmp")), 6),      // put and delete of one new key
        Op(Delete(old, B("t")), 7),
        Op(Delete(old, B("a")), 8),             // delete then put: the put stays
        Op(Put(old, B("a"), B("a2")), 9),
        Op(Register(old, "renamed"), 10),       // a second registration overwrites
        Op(Put(holder, refFresh, B("l2")), 11), // a reference to the new namespace
        Op(Delete(holder, refOld), 12),         // and the removal of the old one
        Op(Put(old, YeltNameKeyBytes(), B("by put")), 13),
    };
    const CBlockIndex entry = Entry(100);
    CBlockUndo undo;
    RecordingNotifier sink;
    CCoinsViewCache tip(&base);
    {
        CCoinsViewCache scratch(&tip);
        // All transactions append to the same undo object, so its entries stand in the order in
        // which the operations were applied.
        for (const CTransaction& tx : block) ConnectYeltOperations(tx, entry, scratch, undo, sink);
        scratch.SetBestBlockHash(Hash(0xb1));
        ASSERT_TRUE(scratch.FlushToBase());
    }
    ASSERT_TRUE(tip.FlushToBase());
    // Thirteen transactions give thirteen entries. Even the delete of a key that never existed
    // leaves one, which keeps entries and operations in step.
    EXPECT_EQ(undo.vyeltundo.size(), block.size());

    // What the block left behind.
    CYeltRecord r;
    ASSERT_TRUE(base.GetYeltKey(old, B("a"), r));
    EXPECT_EQ(r.value, B("a2"));
    EXPECT_EQ(r.nHeight, 100);
    // block[8] is the ninth transaction, the put of "a2", and its key-value output has index 1.
    EXPECT_EQ(r.outpoint, COutPoint(block[8].GetHash(), 1));
    EXPECT_TRUE(r.script.empty());
    EXPECT_FALSE(base.GetYeltKey(old, B("b"), r));
    EXPECT_FALSE(base.GetYeltKey(old, B("t"), r));
    ASSERT_TRUE(base.GetNamespace(old, r));
    // The name key was written twice in this block: "old name" became "renamed" by the
    // registration and then "by put" by an ordinary put.
    EXPECT_EQ(r.value, B("by put"));
    ASSERT_TRUE(base.GetNamespace(fresh, r));
    EXPECT_EQ(r.value, B("fresh"));
    // The pair is ordered as the namespace referred to, then the namespace holding the reference.
    EXPECT_EQ(base.associations.count({fresh, holder}), 1u);
    EXPECT_EQ(base.associations.count({old, holder}), 0u);
    EXPECT_NE(base.Dump(), before);

    // Disconnect from the stored undo form.
    const CBlockUndo stored = RoundTrip(undo);
    {
        CCoinsViewCache scratch(&tip);
        // Entries have to be undone last first. For the name of old that means "by put",
        // "renamed", "old name"; going forward would restore "old name" first and then overwrite
        // it with "renamed".
        UndoBlockYeltOperations(stored, scratch);
        scratch.SetBestBlockHash(Hash(0xb0));
        ASSERT_TRUE(scratch.FlushToBase());
    }
    ASSERT_TRUE(tip.FlushToBase());
    EXPECT_EQ(base.Dump(), before);
}

TEST(YeltApply, EventsOfAConnection)
{
    const YeltBytes ns = NamespaceId(0x51);
    // Events carry the namespace in its Base58 text form with checksum, not as raw bytes.
    const std::string text = EncodeBase58WithChecksum(ns);
    MemoryView base;
    CCoinsViewCache view(&base);
    const CBlockIndex entry = Entry(7);
    CBlockUndo undo;
    RecordingNotifier sink;
    const CTransaction reg = Op(Register(ns, "n"), 1);
    ConnectYeltOperations(reg, entry, view, undo, sink);
    ConnectYeltOperations(Op(Put(ns, B("k"), B("v")), 2), entry, view, undo, sink);
    // Deleting a missing key raises no event but still records an undo entry, the one checked
    // below at index 2.
    ConnectYeltOperations(Op(Delete(ns, B("missing")), 3), entry, view, undo, sink);
    ConnectYeltOperations(Op(Delete(ns, B("k")), 4), entry, view, undo, sink);
    // Another version writes nothing, although its output parses.
    ConnectYeltOperations(MakeTx(1, {COutPoint(Hash(5), 0)}, {{Put(ns, B("z"), B("1")), MIN}}), entry, view, undo,
                          sink);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"created " + text + " h7 " + reg.GetHash().HexText(),
                                                     "updated " + text + " k=v h7", "deleted " + text + " k h7"}));
    // Registration, put and two deletes. The version 1 transaction adds nothing, neither event nor
    // undo entry.
    EXPECT_EQ(undo.vyeltundo.size(), 4u);
    EXPECT_TRUE(undo.vyeltundo[2].fWasAbsent);
    CYeltRecord r;
    EXPECT_FALSE(view.GetYeltKey(ns, B("z"), r));
    // The mempool's placeholder height must never be written into a record as if a block had that
    // height. The call runs in a child process, so the view here is not touched by it.
    EXPECT_DEATH(ConnectYeltOperations(reg, Entry(MEMPOOL_HEIGHT), view, undo, sink), "MEMPOOL_HEIGHT");
}

TEST(YeltApply, BufferedEventsWaitForTheConnectedBlock)
{
    const YeltBytes ns = NamespaceId(0x52);
    MemoryView base;
    CCoinsViewCache view(&base);
    const CBlockIndex entry = Entry(8);
    RecordingNotifier sink;
    CBufferingYeltNotifier buffer(sink);
    CBlockUndo undo;
    ConnectYeltOperations(Op(Register(ns, "n"), 1), entry, view, undo, buffer);
    ConnectYeltOperations(Op(Put(ns, B("k"), B("v")), 2), entry, view, undo, buffer);
    EXPECT_TRUE(sink.events.empty());
    // One event for each of the two operations, held in the buffer while the sink is still empty.
    EXPECT_EQ(buffer.Pending(), 2u);
    buffer.Emit();
    ASSERT_EQ(sink.events.size(), 2u);
    // rfind with start position 0 can match only at the beginning, so this compares the prefix
    // without repeating ids and heights.
    EXPECT_EQ(sink.events[0].rfind("created ", 0), 0u);
    EXPECT_EQ(sink.events[1].rfind("updated ", 0), 0u);
    EXPECT_EQ(buffer.Pending(), 0u);

    // A block that fails to connect: its events are dropped.
    ConnectYeltOperations(Op(Put(ns, B("k2"), B("v")), 3), entry, view, undo, buffer);
    buffer.Discard();
    buffer.Emit();
    // The two events from the first Emit and no more: neither the discarded put nor a repeat of
    // those already sent.
    EXPECT_EQ(sink.events.size(), 2u);

    // Checks that only test a block emit nothing at all.
    CNullYeltNotifier none;
    ConnectYeltOperations(Op(Put(ns, B("k3"), B("v")), 4), entry, view, undo, none);
    EXPECT_EQ(sink.events.size(), 2u);
}

TEST(YeltApply, RawBytesAreEscapedInTheLog)
{
    const YeltBytes ns = NamespaceId(0x53);
    MemoryView base;
    CCoinsViewCache view(&base);
    CBlockUndo undo;
    CNullYeltNotifier none;
    LogCatcher log;
    ConnectYeltOperations(Op(Register(ns, "evil\nname"), 1), Entry(9), view, undo, none);
    // One printable byte followed by a zero byte, an escape character and a byte above the ASCII
    // range, so only the first may appear as itself.
    ConnectYeltOperations(Op(Put(ns, YeltBytes{'k', 0x00, 0x1b, 0xff}, B("v")), 2), Entry(9), view, undo, none);
    const std::string text = log.Take();
    // The newline inside the name has to show as the four characters \x0a; the real newline comes
    // only after the whole name.
    EXPECT_NE(text.find("display name: evil\\x0aname\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" k\\x00\\x1b\\xff\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // Exactly one line per operation.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

namespace {

// Global because the hook is a plain function, which cannot capture a local counter.
int g_shutdownRequests = 0;
void CountShutdown() { ++g_shutdownRequests; }

} // namespace

TEST(YeltApply, DatabaseCheckIntervals)
{
    struct Row {
        const char* interval;
        bool disconnect;
        int height;
        bool flushes;
    };
    // A negative interval never flushes and 0 flushes on both connect and disconnect. With a
    // positive interval only a connection at a multiple of it flushes: for 5, height 10 writes,
    // height 11 does not, and disconnecting at 10 does not.
    const Row rows[] = {
        {"-1", true, 10, false}, {"-1", false, 10, false}, {"-5", false, 10, false}, {"0", true, 7, true},
        {"0", false, 7, true},   {"5", false, 10, true},   {"5", false, 11, false}, {"5", true, 10, false},
    };
    for (const Row& r : rows) {
        g_argStore.OverrideArg("-checkyeltdb", r.interval);
        MemoryView base;
        CCoinsViewCache tip(&base);
        tip.SetBestBlockHash(Hash(1));
        // Gives the cache something to write. The return value is true in every row, so the base's
        // write counter is what tells a flush from a skipped one.
        tip.SetYeltKeyValue(NamespaceId(1), B("k"), Record("v"));
        EXPECT_TRUE(CheckYeltDB(r.disconnect, tip, r.height));
        EXPECT_EQ(base.writeCalls, r.flushes ? 1 : 0) << r.interval << " " << r.disconnect << " " << r.height;
    }
    // The argument store is shared by the whole process, so the interval goes back to a value that
    // never flushes.
    g_argStore.OverrideArg("-checkyeltdb", "-1");
}

TEST(YeltApply, FailedCheckFlushIsFatal)
{
    g_argStore.OverrideArg("-checkyeltdb", "0");
    MemoryView base;
    // Makes the base refuse the write, so the flush that interval 0 forces on this disconnect must
    // fail.
    base.failWrites = true;
    CCoinsViewCache tip(&base);
    tip.SetBestBlockHash(Hash(1));
    tip.SetYeltKeyValue(NamespaceId(1), B("k"), Record("v"));
    std::string shown;
    // The slot captures shown by reference and therefore has to be disconnected before this test
    // returns.
    auto conn = g_uiSignals.MessageBox.connect([&](const std::string& m, const std::string&, uint32_t) {
        shown = m;
        return false;
    });
    SetShutdownRequestHook(&CountShutdown);
    LogCatcher log;
    EXPECT_FALSE(CheckYeltDB(true, tip, 3));
    const std::string text = log.Take();
    // The hook, the message slot and the interval are all reset before the checks, so a failed
    // expectation leaves no process-wide change behind.
    SetShutdownRequestHook(nullptr);
    conn.disconnect();
    g_argStore.OverrideArg("-checkyeltdb", "-1");
    EXPECT_EQ(g_shutdownRequests, 1);
    // The user sees only the general text; the cause goes to the log, as checked next.
    EXPECT_EQ(shown, "Error: A fatal internal error occurred, see debug.log for details");
    EXPECT_NE(text.find("*** CheckYeltDB: failed to write the coins cache to its base"), std::string::npos) << text;
}
