/*
 * Runs a regtest node in process for tests of the raw-transaction commands. SetUp puts
 * process-wide settings, hooks and the pool into a known state and then starts the thread that
 * services the scheduler; TearDown drains that thread's work before it takes the wiring away. A
 * test can place a coin with Fund, spend it with Spend, then admit the result with Accept or mine
 * it with MineWith. Commands run through Call and Fails on one table, m_table.
 */
#include "rawtx_fixture.h"

#include <rpcnode/blockchain_pool.h>
#include <rpcnode/register.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <script/standard.h>
#include <storage/blockstore.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>

#include <gtest/gtest.h>

namespace rawtx_test {

CScript AnyoneScript()
{
    // Padded so that a one-input, one-output spend is not below the pool's
    // smallest standard size.
    CScript s = CScript::FromPushData(std::vector<unsigned char>(20, 0x5a));
    // OP_DROP discards the padding and OP_1 leaves a true value, so the spender has nothing to
    // push.
    s << OP_DROP << OP_1;
    return s;
}

CKey FixedKey(unsigned char seed, bool compressed)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = seed;
    // The leading 0x11 keeps the secret nonzero even for seed 0 and below the secp256k1 group
    // order, so each of the 256 seeds gives a valid, distinct key.
    secret[0] = 0x11;
    CKey key;
    key.Set(secret.begin(), secret.end(), compressed);
    return key;
}

// The pool is process-wide: no entry or fee delta may pass to the next test.
void RawTxFixture::ResetPool()
{
    std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
    mempool.Clear();
    mempool.feeDeltas.clear();
}

void RawTxFixture::SetUp()
{
    ChainFixture::SetUp();
    nMaxTipAge = int64_t{1} << 40; // test blocks are old; the node is not catching up
    nMinimumChainWork = arith_uint256();
    TEST_ResetInitialDownloadLatch();
    TEST_ClearShutdownRequest();
    ResetPreciousState();
    // Warmup state is process-wide; the guard skips the call when an earlier test has already
    // ended it.
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
    SetFormatAddressHook(FormatAddressForSelectedNetwork);
    GlobalAdmissionSettings() = AdmissionSettings{};
    // Has to follow the reset to defaults, which would overwrite it.
    GlobalAdmissionSettings().requireStandard = false;
    ResetPool();
    InstallPoolChainHooks(mempool);
    RegisterBlockchainRpcCommands(m_table);
    RegisterRawTransactionRpcCommands(m_table);
    // Started last, so that nothing queued runs on this thread before the hooks and the command
    // table are in place.
    m_service = std::thread([this] { m_scheduler.ServiceQueue(); });
}

void RawTxFixture::TearDown()
{
    // Sync needs the service thread still running, and queued callbacks have to finish before the
    // pool and hooks they may use are reset.
    Sync();
    m_scheduler.Stop(true);
    // ServiceQueue returns once the scheduler is stopped; destroying a std::thread that was not
    // joined would end the process.
    m_service.join();
    ResetPool();
    SetChainPoolHooks(ChainPoolHooks{});
    SetPoolMemoryUsageHook({});
    SetConnectedBlockPoolHook({});
    mempool.SetChainHooks(PoolChainHooks{});
    GlobalAdmissionSettings() = AdmissionSettings{};
    TEST_ClearShutdownRequest();
    ChainFixture::TearDown();
}

COutPoint RawTxFixture::Fund(CAmount value, const CScript& script, bool coinbase, uint32_t height)
{
    CMutableTransaction src;
    // The input is made up and the transaction is never mined; it exists to give the coin an id.
    // The rising salt (1, then 2) makes the ids differ even when value and script are the same.
    src.vin.emplace_back(COutPoint(uint256S("cd"), ++m_fundSalt));
    src.vout.emplace_back(value, script);
    const CTransactionHandle tx = MakeTransactionHandle(src);
    const COutPoint out(tx->GetHash(), 0);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    pcoinsTip->InsertCoin(out, CUnspentCoin(tx->vout[0], height, coinbase), false);
    return out;
}

CTransactionHandle RawTxFixture::Spend(const std::vector<COutPoint>& ins, const std::vector<CAmount>& outs,
                                       int32_t version)
{
    CMutableTransaction mtx;
    mtx.nVersion = version;
    // The final sequence number 0xffffffff turns off lock times and replacement signalling for the
    // input.
    for (const COutPoint& in : ins) mtx.vin.emplace_back(in, CScript(), 0xffffffff);
    for (CAmount v : outs) mtx.vout.emplace_back(v, AnyoneScript());
    return MakeTransactionHandle(std::move(mtx));
}

void RawTxFixture::Accept(const CTransactionHandle& tx)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CValidationState state;
    bool missing = false;
    const bool ok = AcceptToMemoryPool(mempool, state, tx, &missing, nullptr, false, 0);
    // A failed ASSERT_TRUE leaves this helper, not the test that called it, which goes on to its
    // next line.
    ASSERT_TRUE(ok) << state.GetRejectReason() << " " << state.GetDebugMessage() << " missing=" << missing;
}

UniValue RawTxFixture::Call(const std::string& method, const std::vector<UniValue>& args)
{
    JSONRPCRequest req;
    req.method = method;
    req.params = UniValue(UniValue::VARR);
    for (const UniValue& a : args) req.params.push_back(a);
    return m_table.Execute(req);
}

std::pair<int, std::string> RawTxFixture::Fails(const std::string& method, const std::vector<UniValue>& args)
{
    try {
        Call(method, args);
    } catch (const UniValue& e) {
        return {e["code"].get_int(), e["message"].get_str()};
    } catch (const std::exception& e) {
        return {0, e.what()};
    }
    ADD_FAILURE() << method << " did not fail";
    return {};
}

CBlockIndex* RawTxFixture::MineWith(const CBlockIndex* parent, std::vector<CTransactionHandle> txs)
{
    chain_test::BlockSpec spec;
    spec.txs = std::move(txs);
    const auto block = std::make_shared<const CBlock>(MakeBlock(parent, spec));
    EXPECT_TRUE(ProcessNewBlock(Params(), block, true, nullptr));
    // Waits before cs_main is taken: a queued callback that needs the lock would otherwise block
    // while this thread waits for it.
    Sync();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return LookupBlockIndex(block->GetHash());
}

CBlock RawTxFixture::ReadBlock(const CBlockIndex* entry)
{
    CBlock block;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_TRUE(ReadBlockFromDisk(block, entry, Consensus()));
    return block;
}

void RawTxFixture::Sync() { SyncWithValidationInterfaceQueue(); }

} // namespace rawtx_test
