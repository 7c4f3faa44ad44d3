// Transaction tracking: a wallet payment through the pool, a block and a
// reorganisation with its log lines and signals in order, merging news into
// a stored transaction, "-walletnotify" with its bounded queue, its few
// workers and its end at shutdown, conflicts with a block, and the key-pool
// sweep.
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/base58.h>
#include <script/standard.h>
#include <util/args.h>
#include <wallet/walletdb.h>
#include <wallet/walletnotify.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::TxChange;
using wallet_test::WalletChainTest;

// Drives a regtest wallet with pool, block and shutdown events and compares what it leaves behind
// in several places: the recorded change signals, the log, the transaction in memory and the
// record in the wallet file. Tests note the log's size, and where needed empty the recorded
// changes, just before the step they check, so that earlier events don't count. Notification
// commands run in other processes and report through files in the wallet directory, so those tests
// wait or poll before they read. The queue behind these commands outlives a single test, which is
// why the teardown has to stop and reset it.
class Tracking : public WalletChainTest
{
protected:
    void TearDown() override
    {
        // Comes before the base teardown because commands write into the wallet directory, and a
        // test that failed early may have left some waiting at a gate file that nobody will create
        // now. They get ten seconds to finish.
        StopWalletNotifyCommands(std::chrono::seconds(10));
        // After a stop, newly queued commands are dropped; the reset lets the next test in this
        // process queue its own.
        TEST_ResetWalletNotify();
        WalletChainTest::TearDown();
    }

    /** The log lines after offset that begin with prefix, without the time stamp. */
    std::vector<std::string> LogLines(size_t offset, const std::string& prefix)
    {
        std::vector<std::string> out;
        // The offset has to be an earlier Log().size(): substr throws when it lies past the end of
        // the text.
        const std::string log = Log().substr(offset);
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            // A last line without a newline runs to the end of the text; start then becomes size +
            // 1 and the loop ends.
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(start, end - start);
            // The prefix is searched for anywhere in the line, which skips the time stamp without
            // knowing its length. The result begins at the first match, so a prefix has to be
            // distinctive enough not to turn up in the middle of other messages.
            const size_t at = line.find(prefix);
            if (at != std::string::npos) out.push_back(line.substr(at));
            start = end + 1;
        }
        return out;
    }

    void SetNotify(const std::string& command)
    {
        // Parsing replaces the earlier arguments, so the small key pool is passed again next to
        // the command. An empty command still passes the option, with an empty value.
        std::vector<std::string> args = {"yelt_wallet_tests", "-keypool=5", "-walletnotify=" + command};
        std::vector<const char*> argv;
        // argv points into the strings of args, so args must stay unchanged until the parser has
        // returned.
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    // A file that does not exist yet counts as 0 lines, so a test can poll for the output of a
    // command that has not started.
    static size_t CountLines(const std::string& path)
    {
        std::ifstream in(path);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }

    /** Polls until done() holds; false after 20 s. */
    static bool WaitUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            // The deadline is looked at only after done() has failed, so a condition that already
            // holds succeeds without any sleep. A call of done() that blocks is not interrupted.
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    /** The process is there and not a zombie. */
    static bool ProcessLives(int pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // No readable stat file means that the process is gone.
        if (!std::getline(stat, text)) return false;
        // The second field is the program name in brackets and may itself hold spaces or brackets,
        // so the last ')' is the reliable mark. In "123 (sleep) S 1" it stands at index 10 and the
        // state letter at 12.
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    }

    /** A stored copy of the "tx" record of txid, read back from the file. */
    CWalletTx StoredRecord(const uint256& txid)
    {
        // Reads through the database rather than the wallet's map, so the result shows what was
        // really written. If the record is missing the test is marked failed but goes on with a
        // default CWalletTx.
        CDB db(*m_wallet->pwalletdbFile, "r");
        CWalletTx wtx;
        EXPECT_TRUE(db.Read(std::make_pair(std::string("tx"), txid), wtx)) << txid.HexText();
        return wtx;
    }
};

TEST_F(Tracking, PoolThenBlockThenReorganisation)
{
    const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{NewScript(), 10 * COIN}});
    const uint256 id = tx->GetHash();
    const std::string hex = id.HexText();
    const size_t logStart = Log().size();
    // Throws away the changes recorded so far, so that the next call returns just those of the
    // pool admission.
    TakeChanges();

    ASSERT_TRUE(AcceptToPool(tx));
    EXPECT_EQ(TakeChanges(), (std::vector<TxChange>{{id, CT_NEW}}));
    EXPECT_TRUE(WalletTx(id).InMempool());
    EXPECT_EQ(Depth(id), 0);
    EXPECT_EQ(m_wallet->GetPendingBalance(), 10 * COIN); // not the wallet's own: pending, not trusted
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 0);

    CBlockIndex* parent = Tip();
    CBlockIndex* block = MineWith({tx});
    EXPECT_EQ(TakeChanges(), (std::vector<TxChange>{{id, CT_UPDATED}}));
    EXPECT_FALSE(WalletTx(id).InMempool());
    EXPECT_EQ(Depth(id), 1);
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 10 * COIN);
    EXPECT_EQ(m_wallet->GetPendingBalance(), 0);
    const CWalletTx record = StoredRecord(id);
    EXPECT_EQ(record.hashBlock, block->GetBlockHash());
    // The coinbase holds position 0, so the only other transaction is at 1.
    EXPECT_EQ(record.nBlockPosition, 1);

    // A longer branch from the parent takes the block away; the payment
    // goes back to the pool. The stored block stays, the depth is 0.
    Mine(Mine(parent));
    // Two blocks on the old parent outweigh the single block beside them. The wallet has to catch
    // up with the switch before its signals and balances are read.
    Sync();
    // One signal for the block's disconnection and one for the return to the pool, although
    // neither changes the stored fields.
    EXPECT_EQ(TakeChanges(), (std::vector<TxChange>{{id, CT_UPDATED}, {id, CT_UPDATED}}));
    EXPECT_EQ(WalletTx(id).hashBlock, block->GetBlockHash());
    // The depth depends on the active chain: hashBlock still names the block, but that block is no
    // longer on it.
    EXPECT_EQ(Depth(id), 0);
    EXPECT_TRUE(WalletTx(id).InMempool());
    EXPECT_EQ(m_wallet->GetPendingBalance(), 10 * COIN);
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 0);

    // The word after the two spaces tells what the store did: "new" for a first sight, "update"
    // for a changed record, nothing when the merge changed nothing. Both steps of the
    // reorganisation are of the last kind.
    EXPECT_EQ(LogLines(logStart, "AddToWallet "), (std::vector<std::string>{
                                                      "AddToWallet " + hex + "  new",
                                                      "AddToWallet " + hex + "  update",
                                                      "AddToWallet " + hex + "  ", // disconnected
                                                      "AddToWallet " + hex + "  ", // back in the pool
                                                  }));
}

// Each case stores a transaction in one state, adds a second copy in another state and checks the
// merge in three ways: the log line, the number of database writes and the fields in memory.
TEST_F(Tracking, MergingNewsIntoAStoredTransaction)
{
    const uint256 blockA = uint256S("a1");
    const uint256 blockB = uint256S("b2");
    CMutableTransaction base;
    base.vin.emplace_back(COutPoint(uint256S("55"), 0));
    base.vout.emplace_back(COIN, CScript() << OP_1);
    CMutableTransaction withWitness = base;
    // The witness is not part of the transaction id, so this form and the plain one are the same
    // wallet transaction. That is what lets a witness arrive later for a stored entry.
    withWitness.vin[0].scriptWitness.stack = {{1, 2, 3}};

    // The fields that a merge can change. Position -1 goes with a state that names no real block,
    // whether the hash is null or the abandonment marker.
    struct State {
        uint256 block;
        int32_t position;
        char created;
        bool witness;
    };
    struct Case {
        const char* name;
        State stored;
        State incoming;
        // Whether the incoming copy brings news: it decides both the expected "update" in the log
        // and the expected single write.
        bool update;
        State result;
    };
    const uint256 none;
    const uint256& abandoned = hashAbandonMarker;
    const Case cases[] = {
        {"block arrives", {none, -1, 0, false}, {blockA, 2, 0, false}, true, {blockA, 2, 0, false}},
        {"no block keeps the block", {blockA, 2, 0, false}, {none, -1, 0, false}, false, {blockA, 2, 0, false}},
        {"seen again", {blockA, 2, 0, false}, {blockA, 2, 0, false}, false, {blockA, 2, 0, false}},
        {"another block", {blockA, 2, 0, false}, {blockB, 5, 0, false}, true, {blockB, 5, 0, false}},
        {"back from abandonment", {abandoned, -1, 0, false}, {none, -1, 0, false}, true, {none, -1, 0, false}},
        {"abandoned, then in a block", {abandoned, -1, 0, false}, {blockA, 0, 0, false}, true, {blockA, 0, 0, false}},
        {"the marker is no news", {blockA, 2, 0, false}, {abandoned, -1, 0, false}, false, {blockA, 2, 0, false}},
        {"created by the wallet", {none, -1, 0, false}, {none, -1, 1, false}, true, {none, -1, 1, false}},
        {"the flag is never cleared", {none, -1, 1, false}, {none, -1, 0, false}, false, {none, -1, 1, false}},
        {"witness arrives", {none, -1, 0, false}, {none, -1, 0, true}, true, {none, -1, 0, true}},
        {"witness is kept", {none, -1, 0, true}, {none, -1, 0, false}, false, {none, -1, 0, true}},
    };
    uint32_t salt = 0;
    for (const Case& c : cases) {
        // A transaction of its own per case (the lock time differs).
        CMutableTransaction plain = base;
        // Both forms get the same lock time within a case, so they share an id; the next case gets
        // a new one, so its first store is again of an unknown transaction.
        plain.nLockTime = ++salt;
        CMutableTransaction witnessed = withWitness;
        witnessed.nLockTime = salt;
        const auto make = [&](const State& s) {
            CWalletTx wtx(m_wallet.get(), MakeTransactionHandle(s.witness ? witnessed : plain));
            wtx.hashBlock = s.block;
            wtx.nBlockPosition = s.position;
            wtx.fCreatedByWallet = s.created;
            return wtx;
        };
        // Both locks are held until the end of the case, so nothing else can touch the entry
        // between the two stores, the write count and the reference taken from WalletTx.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx stored = make(c.stored);
        const uint256 id = stored.GetHash();
        ASSERT_TRUE(m_wallet->AddToWallet(stored, false)) << c.name;
        // Taken after the first store, so the difference below counts the writes of the merge
        // alone.
        const unsigned int writes = m_wallet->pwalletdbFile->nUpdateCount;
        const size_t logStart = Log().size();
        ASSERT_TRUE(m_wallet->AddToWallet(make(c.incoming), false)) << c.name;
        // The newline at the end matters: without it, the line expected for "nothing changed"
        // would also match one that ends in "update".
        const std::string line = "AddToWallet " + id.HexText() + "  " + (c.update ? "update" : "") + "\n";
        EXPECT_NE(Log().find(line, logStart), std::string::npos) << c.name;
        EXPECT_EQ(m_wallet->pwalletdbFile->nUpdateCount - writes, c.update ? 1u : 0u) << c.name;
        const CWalletTx& now = WalletTx(id);
        EXPECT_EQ(now.hashBlock, c.result.block) << c.name;
        EXPECT_EQ(now.nBlockPosition, c.result.position) << c.name;
        EXPECT_EQ(now.fCreatedByWallet, c.result.created) << c.name;
        EXPECT_EQ(now.tx->HasWitness(), c.result.witness) << c.name;
    }
    // Every store raised a signal: new, then updated even when nothing changed.
    const std::vector<TxChange> changes = TakeChanges();
    ASSERT_EQ(changes.size(), 2 * std::size(cases));
    // Even indexes are the first stores of the cases, odd ones the merges. Eleven cases give 22
    // changes.
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].change, i % 2 == 0 ? CT_NEW : CT_UPDATED);
}

TEST_F(Tracking, WalletNotifyReplacesEveryPlaceholderWithTheId)
{
    const std::string out = (m_walletDir.path() / "notified").string();
    struct Case {
        std::string command; // "OUT" stands for the output file
        bool runs;
        std::string line; // "ID" stands for the id
    };
    // Every "%s" is replaced and there is no escape for it: in "%%s" the first percent sign stays
    // and the rest becomes the id. A command without a placeholder runs as it stands.
    const Case cases[] = {
        {"echo %s-%s >> OUT", true, "ID-ID"},
        {"echo fixed >> OUT", true, "fixed"},
        {"echo %%s >> OUT", true, "%ID"},
        {"", false, ""},
    };
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that contains the pattern
        // itself cannot make this loop endless.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    uint32_t salt = 0;
    for (const Case& c : cases) {
        // Clears the previous case's output, since the commands append. For the empty command the
        // file then stays absent and reads as no lines.
        std::remove(out.c_str());
        SetNotify(replace(c.command, "OUT", out));
        // The spent output is made up, which does no harm because the wallet's callback is called
        // directly, without pool admission. The salt gives each case a transaction, and so an id,
        // of its own.
        const CTransactionHandle tx = PayFrom(COutPoint(uint256S("66"), ++salt), {{NewScript(), COIN}});
        // Stored, then seen again: each runs the command.
        m_wallet->TransactionAddedToMempool(tx);
        m_wallet->TransactionAddedToMempool(tx);
        ASSERT_TRUE(WaitForWalletNotifyCommands(std::chrono::seconds(20)));
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (!c.runs) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const std::string expected = replace(c.line, "ID", tx->GetHash().HexText());
        // The two commands may run at the same time; as both append the same line, their order
        // does not matter.
        EXPECT_EQ(lines, (std::vector<std::string>{expected, expected})) << c.command;
    }
}

TEST_F(Tracking, WalletNotifyQueueIsBoundedAndRunsAFewCommandsAtATime)
{
    // Each blocker says it started, then waits until the gate file exists.
    const std::string gate = (m_walletDir.path() / "gate").string();
    const std::string starts = (m_walletDir.path() / "starts").string();
    const std::string marks = (m_walletDir.path() / "marks").string();
    for (size_t i = 0; i < WALLET_NOTIFY_CONCURRENCY; ++i) {
        QueueWalletNotifyCommand("echo s >> " + starts + "; while [ ! -e " + gate + " ]; do sleep 0.02; done");
    }
    // All blockers must have left the queue first. One still waiting would take a place in it, and
    // more than one of the quick commands below would be dropped.
    ASSERT_TRUE(WaitUntil([&] { return CountLines(starts) == WALLET_NOTIFY_CONCURRENCY; }));

    // Every worker is busy: the quick commands all wait, and one too many is dropped.
    const size_t logStart = Log().size();
    for (size_t i = 0; i < WALLET_NOTIFY_QUEUE_LIMIT + 1; ++i) QueueWalletNotifyCommand("echo x >> " + marks);
    EXPECT_EQ(LogLines(logStart, "walletnotify: ").size(), 1u);
    // The wait reports false when its time runs out with work left; here the blockers hold every
    // worker.
    EXPECT_FALSE(WaitForWalletNotifyCommands(std::chrono::milliseconds(50)));
    EXPECT_EQ(CountLines(marks), 0u);
    EXPECT_EQ(CountLines(starts), WALLET_NOTIFY_CONCURRENCY);

    // The temporary stream creates the file and closes it at the end of the statement. The
    // blockers test only that it exists.
    std::ofstream(gate).put('x');
    ASSERT_TRUE(WaitForWalletNotifyCommands(std::chrono::seconds(120)));
    // Exactly the limit was kept: the dropped command never ran, and none of the waiting ones was
    // lost.
    EXPECT_EQ(CountLines(marks), WALLET_NOTIFY_QUEUE_LIMIT);
}

TEST_F(Tracking, ASlowWalletNotifyCommandDoesNotHoldBackTheNextOnes)
{
    const std::string gate = (m_walletDir.path() / "gate").string();
    const std::string marks = (m_walletDir.path() / "marks").string();
    QueueWalletNotifyCommand("while [ ! -e " + gate + " ]; do sleep 0.02; done");
    for (int i = 0; i < 3; ++i) QueueWalletNotifyCommand("echo x >> " + marks);
    // They run while the first still waits for its gate.
    EXPECT_TRUE(WaitUntil([&] { return CountLines(marks) == 3; }));
    // The gate has to open before the wait, or the first command would never end.
    std::ofstream(gate).put('x');
    EXPECT_TRUE(WaitForWalletNotifyCommands(std::chrono::seconds(20)));
}

TEST_F(Tracking, ShutdownEndsTheRunningWalletNotifyCommandsWithTheirChildrenAfterTheGrace)
{
    // This file is never created, so the loops that test for it end only when they are killed.
    const std::string never = (m_walletDir.path() / "never").string();
    const std::string child = (m_walletDir.path() / "child").string();
    const std::string starts = (m_walletDir.path() / "starts").string();
    const std::string wait = "echo s >> " + starts + "; while [ ! -e " + never + " ]; do sleep 0.02; done";
    // A command whose own child would outlive it, one that ignores SIGTERM
    // and two that only wait: every worker hangs.
    QueueWalletNotifyCommand("sleep 300 & echo $! > " + child + "; echo s >> " + starts + "; wait");
    // An ignored signal stays ignored in the programs the shell starts, so SIGTERM ends neither
    // this loop nor its sleeps. Stopping it takes a signal that cannot be ignored.
    QueueWalletNotifyCommand("trap '' TERM; " + wait);
    QueueWalletNotifyCommand(wait);
    QueueWalletNotifyCommand(wait);
    // The first command writes its child's process id before its line in starts, so once all lines
    // are there the id can be read.
    ASSERT_TRUE(WaitUntil([&] { return CountLines(starts) == WALLET_NOTIFY_CONCURRENCY; }));
    // With every worker hanging these can only wait, which gives the 5 in the log line expected
    // below.
    for (int i = 0; i < 5; ++i) QueueWalletNotifyCommand("echo late >> " + starts);
    std::ifstream in(child);
    int childPid = 0;
    in >> childPid;
    ASSERT_GT(childPid, 0);

    const size_t logStart = Log().size();
    const auto started = std::chrono::steady_clock::now();
    StopWalletNotifyCommands(std::chrono::seconds(1));
    // A generous bound that only catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const std::vector<std::string> lines = LogLines(logStart, "walletnotify: ");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "walletnotify: 5 waiting notifications dropped at shutdown"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "walletnotify: ending 4 running notification commands at shutdown"),
              lines.end());
    // Still one line per hanging command: no "late" command slipped in when the shutdown freed the
    // workers.
    EXPECT_EQ(CountLines(starts), WALLET_NOTIFY_CONCURRENCY);
    // The command's child went with its process group (at most a zombie is left).
    EXPECT_TRUE(WaitUntil([&] { return !ProcessLives(childPid); }));
    // Later commands are dropped.
    QueueWalletNotifyCommand("echo later >> " + starts);
    // A wait of zero length succeeds only with nothing queued or running, so the command was not
    // taken in after the stop.
    EXPECT_TRUE(WaitForWalletNotifyCommands(std::chrono::milliseconds(0)));
}

TEST_F(Tracking, ABlockSpendingAWalletOutpointMarksItsSpendersConflicting)
{
    const COutPoint coin = MatureAnyoneCoin();
    const CTransactionHandle payment = PayFrom(coin, {{NewScript(), 10 * COIN}});
    ASSERT_TRUE(AcceptToPool(payment));
    const CTransactionHandle child =
        SpendWallet({COutPoint(payment->GetHash(), 0)}, {{NewScript(true), 10 * COIN - 10000}});
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(AcceptToPool(child));
    ASSERT_EQ(m_wallet->GetPendingBalance(), 0); // the payment's output is spent by the child
    // The child spends the wallet's own output, so its payment back to the wallet counts as
    // trusted without a block, unlike the payment from outside. The missing 10000 is its fee.
    ASSERT_EQ(m_wallet->GetTrustedBalance(), 10 * COIN - 10000);

    // A double spend of the same coin, to someone else.
    const CTransactionHandle rival = PayFrom(coin, {{CScript() << OP_1, 9 * COIN}});
    // Seen without a block: no marks.
    m_wallet->TransactionAddedToMempool(rival);
    EXPECT_EQ(Depth(payment->GetHash()), 0);
    // The rival neither pays the wallet nor spends an output of it, so it is not stored, even
    // though it competes with a wallet transaction.
    EXPECT_EQ(m_wallet->LookupWalletTx(rival->GetHash()), nullptr);

    const size_t logStart = Log().size();
    CBlockIndex* block = MineWith({rival});
    const std::string line = "Transaction " + rival->GetHash().HexText() + " (in block " +
                             block->GetBlockHash().HexText() + ") conflicts with wallet transaction " +
                             payment->GetHash().HexText() + " (both spend " + coin.hash.HexText() + ":" +
                             std::to_string(coin.n) + ")";
    // Only the payment shares an input with the rival and gets a log line. The child is marked
    // because it descends from the payment, without a line of its own.
    EXPECT_EQ(LogLines(logStart, "Transaction "), (std::vector<std::string>{line}));
    for (const CTransactionHandle& tx : {payment, child}) {
        // A negative depth counts the blocks that bury the conflict: -1 with the rival's block at
        // the tip, -2 after the empty block mined below.
        EXPECT_EQ(Depth(tx->GetHash()), -1);
        EXPECT_EQ(WalletTx(tx->GetHash()).hashBlock, block->GetBlockHash());
        // For a conflicted transaction hashBlock names the block that holds the rival; position -1
        // shows that the transaction itself is not in it.
        EXPECT_EQ(WalletTx(tx->GetHash()).nBlockPosition, -1);
        EXPECT_FALSE(WalletTx(tx->GetHash()).InMempool()); // pushed out of the pool
    }
    EXPECT_EQ(m_wallet->LookupWalletTx(rival->GetHash()), nullptr); // not the wallet's
    EXPECT_EQ(m_wallet->GetTrustedBalance(), 0);
    EXPECT_EQ(m_wallet->GetPendingBalance(), 0);
    MineEmpty(1);
    EXPECT_EQ(Depth(child->GetHash()), -2);
}

TEST_F(Tracking, AKeyValueOutputPayingTheWalletIsTakenInLikeAnyOther)
{
    const std::vector<unsigned char> ns(20, 9);
    const std::vector<unsigned char> name = {'s', 'h', 'o', 'p'};
    const CTransactionHandle tx =
        PayFrom(COutPoint(uint256S("61"), 0), {{CYeltScript::BuildNamespace(NewScript(), ns, name), 1000000}});
    m_wallet->TransactionAddedToMempool(tx);
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CWalletTx& wtx = WalletTx(tx->GetHash());
    // The credit is the output's full value, while GetAmounts below lists the same output with
    // amount 0 and a label naming the namespace.
    EXPECT_EQ(wtx.GetCachedCredit(OWNERSHIP_SPENDABLE), 1000000);
    std::list<CTxOutputEntry> received;
    std::list<CTxOutputEntry> sent;
    CAmount fee = 0;
    std::string account;
    wtx.GetAmounts(received, sent, fee, account, OWNERSHIP_ALL);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().operationLabel, "new: " + EncodeBase58WithChecksum(ns));
    EXPECT_EQ(received.front().amount, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Tracking, APaymentToAPoolKeyRetiresTheEarlierKeysOfItsPool)
{
    std::vector<std::pair<int64_t, CKeyID>> external;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        for (const auto& entry : m_wallet->m_keypool_index_by_key) {
            // The index map is keyed by key id and covers more than the external pool, so its
            // entries are filtered here and then sorted by pool index, oldest first.
            if (m_wallet->setExternalKeyPool.count(entry.second) != 0) external.emplace_back(entry.second, entry.first);
        }
    }
    std::sort(external.begin(), external.end());
    ASSERT_EQ(external.size(), 5u);
    const int64_t third = external[2].first;
    const int64_t internalBefore = static_cast<int64_t>(m_wallet->setInternalKeyPool.size());

    const size_t logStart = Log().size();
    // The key is paid through its witness program and still recognised; the locked case further
    // down pays to the bare key id instead.
    MineTo(BuildDestinationScript(WitnessV0KeyHash(external[2].second)));
    EXPECT_EQ(LogLines(logStart, "AddToWalletIfInvolvingMe: Detected a used keypool key").size(), 1u);
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // Paying the third of five keys retires it and the two before it. The fourth and fifth
        // stay, and the top-up adds three with higher indexes to reach 5 again.
        for (int64_t index : m_wallet->setExternalKeyPool) EXPECT_GT(index, third);
        EXPECT_EQ(m_wallet->setExternalKeyPool.size(), 5u); // topped up again
        // The sweep stays within the pool of the key that was paid; the internal keys are left
        // alone.
        EXPECT_EQ(static_cast<int64_t>(m_wallet->setInternalKeyPool.size()), internalBefore);
        EXPECT_EQ(m_wallet->m_keypool_index_by_key.count(external[0].second), 0u);
        EXPECT_EQ(m_wallet->m_keypool_index_by_key.count(external[3].second), 1u);
    }

    // Locked: the keys are retired all the same, the top-up fails and is logged.
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
    CKeyID next;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        ASSERT_FALSE(m_wallet->setExternalKeyPool.empty());
        // The pool is read afresh after the encryption instead of relying on the keys collected
        // above. Its first element is the lowest index, and the loop finds the key that belongs to
        // it.
        const int64_t first = *m_wallet->setExternalKeyPool.begin();
        for (const auto& entry : m_wallet->m_keypool_index_by_key) {
            if (entry.second == first) next = entry.first;
        }
    }
    const size_t lockedStart = Log().size();
    // The wallet lock was given back before this, so that the wallet can take in the block on
    // whichever thread delivers it.
    MineTo(BuildDestinationScript(next));
    EXPECT_EQ(LogLines(lockedStart, "AddToWalletIfInvolvingMe: Topping up keypool failed (locked wallet)").size(), 1u);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // Retiring a key needs no new key material, so it succeeds even though the locked wallet could
    // not refill its pool.
    EXPECT_EQ(m_wallet->m_keypool_index_by_key.count(next), 0u);
}

} // namespace
