// The block wait commands: the tip record, waking on a new tip, on the stop
// wake-up and on shutdown, and their time limits.
#include "chain_rpc_fixture.h"

#include <rpcnode/blockchain.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;
using namespace std::chrono_literals;

// Runs wait commands on threads of their own and ends them from the test thread. The waits follow
// the tip recorded by NotifyRPCBlockChange, not the active chain itself, so mining a block wakes
// nobody until the test announces it. A wait ends when its target is met, its limit passes, a null
// entry is announced or shutdown is requested, and in each case it replies with the recorded hash
// and height. Start checks that a call is really blocked, and Finish collects its reply.
class BlockWaitTest : public ChainRpcFixture
{
protected:
    void SetUp() override
    {
        ChainRpcFixture::SetUp();
        // The shutdown request outlives a single test, and one left over would end the waits at
        // once.
        TEST_ClearShutdownRequest();
        for (int i = 0; i < 2; ++i) ASSERT_NE(Mine(Tip()), nullptr);
        // Records the block at height 2 as the tip. Without this the waits would start from
        // whatever record an earlier test had left.
        NotifyRPCBlockChange(false, Tip());
    }
    void TearDown() override
    {
        TEST_ClearShutdownRequest();
        ChainRpcFixture::TearDown();
    }

    // Starts the call on its own thread; the waiter must still be waiting
    // a moment later.
    std::future<UniValue> Start(const std::string& method, std::vector<UniValue> args)
    {
        // The method and arguments are captured by value, as the thread outlives this function.
        // The future's destructor waits for the thread, so a test must end each wait it starts or
        // it will hang.
        auto f = std::async(std::launch::async, [this, method, args] { return Call(method, args); });
        EXPECT_EQ(f.wait_for(50ms), std::future_status::timeout) << method << " returned early";
        return f;
    }
    static UniValue Finish(std::future<UniValue>& f)
    {
        // The time limit turns a missed wake-up into a reported failure, but get still blocks
        // until the call returns. It also rethrows an error raised on the waiting thread.
        EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
        return f.get();
    }
    static std::string Hash(const CBlockIndex* entry) { return entry->GetBlockHash().HexText(); }
};

TEST_F(BlockWaitTest, TargetsAlreadyMetReturnAtOnce)
{
    const std::string tip = Hash(Tip());
    struct Case {
        std::string method;
        std::vector<UniValue> args;
    };
    // The record stands at height 2. A height target is met by equal or lower values, so 2 and -5
    // return at once. Running out of time is not an error: waiting one millisecond for height 9
    // gives the unchanged record.
    const Case cases[] = {
        {"waitforblockheight", {2}},
        {"waitforblockheight", {-5}},
        {"waitforblock", {tip}},
        {"waitforblock", {"0x" + tip, 0}},
        {"waitfornewblock", {-1}},   // a negative limit has passed already
        {"waitfornewblock", {1}},    // a quiet node: the unchanged record after a millisecond
        {"waitforblockheight", {9, 1}},
        {"waitforblock", {std::string(64, 'f'), -10}},
    };
    for (const Case& c : cases) {
        const UniValue r = Call(c.method, c.args);
        EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"hash", "height"}));
        EXPECT_EQ(r["hash"].get_str(), tip) << c.method;
        EXPECT_EQ(r["height"].get_int(), 2) << c.method;
    }
}

TEST_F(BlockWaitTest, WakeOnNewTip)
{
    auto any = Start("waitfornewblock", {});
    auto byHeight = Start("waitforblockheight", {3});
    CBlockIndex* next = Mine(Tip());
    ASSERT_NE(next, nullptr);
    // The block is already on the active chain here, yet Start still expects this wait to block,
    // because the record has not moved. It starts later than the others since it needs the new
    // block's hash.
    auto byHash = Start("waitforblock", {Hash(next)});
    NotifyRPCBlockChange(false, next);
    for (auto* f : {&any, &byHeight, &byHash}) {
        const UniValue r = Finish(*f);
        EXPECT_EQ(r["hash"].get_str(), Hash(next));
        EXPECT_EQ(r["height"].get_int(), 3);
    }
}

TEST_F(BlockWaitTest, NewTipOfTheSameHeightEndsWaitForNewBlock)
{
    CBlockIndex* other = Store(Tip()->pprev); // another block at height 2
    auto waiter = Start("waitfornewblock", {});
    auto height3 = Start("waitforblockheight", {3, 0});
    // The height stays at 2 and only the hash changes, so waitfornewblock has to compare more than
    // the height.
    NotifyRPCBlockChange(false, other);
    const UniValue r = Finish(waiter);
    EXPECT_EQ(r["hash"].get_str(), Hash(other));
    EXPECT_EQ(r["height"].get_int(), 2);
    // The height wait goes on until its own end.
    EXPECT_EQ(height3.wait_for(50ms), std::future_status::timeout);
    // The limit of 0 given above has not ended this wait, and height 3 is never announced, so the
    // null entry is needed to release the thread.
    NotifyRPCBlockChange(false, nullptr);
    Finish(height3);
}

TEST_F(BlockWaitTest, StopWakeupAndShutdownEndEveryWait)
{
    const std::string tip = Hash(Tip());
    // The shutdown round must come second, since the request stays set until TearDown. The second
    // round also shows that the stop wake-up is not remembered: new waits block again, and the
    // record still holds height 2.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::future<UniValue>> waiters;
        waiters.push_back(Start("waitfornewblock", {}));
        waiters.push_back(Start("waitforblock", {std::string(64, 'e')}));
        // Sixty seconds is far beyond the ten that Finish allows, so this wait cannot pass the
        // test by timing out.
        waiters.push_back(Start("waitforblockheight", {100, 60000}));
        if (round == 0) {
            NotifyRPCBlockChange(false, nullptr); // the stop wake-up: no entry
        } else {
            RequestShutdown(); // no wake-up at all: the waits notice by themselves
        }
        for (auto& w : waiters) {
            const UniValue r = Finish(w);
            EXPECT_EQ(r["hash"].get_str(), tip);
            EXPECT_EQ(r["height"].get_int(), 2);
        }
    }
}

TEST_F(BlockWaitTest, ArgumentErrors)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        std::string message; // a prefix
    };
    // Too few or too many arguments give the usage text, and wrong types give a JSON message. The
    // last two height rows are numbers that do not fit a 32-bit integer: one has a fraction, and
    // 2^33 is too large.
    const Case cases[] = {
        {"waitfornewblock", {1, 2}, "waitfornewblock ( timeout )"},
        {"waitfornewblock", {"1"}, "JSON value is not an integer as expected"},
        {"waitforblock", {}, "waitforblock \"blockhash\""},
        {"waitforblock", {"00", 1, 2}, "waitforblock \"blockhash\""},
        {"waitforblock", {5}, "JSON value is not a string as expected"},
        {"waitforblockheight", {}, "waitforblockheight height"},
        {"waitforblockheight", {1.5}, "JSON integer out of range"},
        {"waitforblockheight", {int64_t{1} << 33}, "JSON integer out of range"},
        {"syncwithvalidationinterfacequeue", {1}, "syncwithvalidationinterfacequeue"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails(c.method, c.args);
        EXPECT_EQ(f.code, -1) << c.method;
        EXPECT_EQ(f.message.rfind(c.message, 0), 0u) << f.message;
    }
    EXPECT_TRUE(Call("syncwithvalidationinterfacequeue").isNull());
}

} // namespace
