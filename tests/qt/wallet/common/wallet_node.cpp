/*
 * Runs a GoogleTest wallet fixture by hand, so that code outside GoogleTest can start and stop it,
 * with helpers that mine the pool and spend the wallet down. start() must succeed before a helper
 * touches the wallet or the chain, and stop() ends the run. SpendAllBut() takes its payee from
 * ForeignAddress() and has MinePool() confirm the payment.
 */
#include "common/wallet_node.h"

#include <consensus/address_text.h>
#include <miner/miner.h>
#include <policy/txmempool.h>
#include <rpcwallet/payments.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/wallettx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace yelt_qttest {

bool WalletNode::start()
{
    // What start-up (or GoogleTest's key environment) provides, once per
    // process; the contexts live until the process ends.
    static const bool keysReady = [] {
        DetectRdRand();
        CreateSigningContext();
        AcquireSecp256k1VerifyContext();
        return true;
    }();
    (void)keysReady;
    m_connman = std::make_unique<TestConnman>();
    SetUp();
    return !::testing::Test::HasFatalFailure() && m_wallet != nullptr;
}

void WalletNode::stop()
{
    TearDown();
    m_connman.reset();
}

CBlockIndex* WalletNode::MinePool()
{
    std::vector<CTransactionHandle> txs;
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        std::vector<PoolTxIter> entries;
        for (auto it = mempool.mapTx.begin(); it != mempool.mapTx.end(); ++it) entries.push_back(it);
        // A child counts at least one ancestor more than its parent, so in a chain of three the
        // order is grandparent, parent, child, as a block needs it.
        std::sort(entries.begin(), entries.end(), CompareEntryByAncestorCount());
        for (const PoolTxIter& it : entries) txs.push_back(it->GetSharedTx());
    }
    chain_test::BlockSpec spec;
    spec.txs = std::move(txs);
    spec.witnessCommitment = true;
    CBlockIndex* entry = Mine(Tip(), spec);
    Sync();
    return entry;
}

std::string WalletNode::ForeignAddress(unsigned char seed)
{
    Blob160 hash;
    for (unsigned char* it = hash.begin(); it != hash.end(); ++it) *it = seed;
    return FormatAddress(CKeyID(hash));
}

void WalletNode::SpendAllBut(CAmount keep)
{
    CWalletTx wtx;
    // With 50 trusted and keep 10, 40 leaves the wallet, fee included.
    SendToDestination(*m_wallet, ParseAddress(ForeignAddress(0xee)), m_wallet->GetTrustedBalance() - keep, true, wtx,
                      CCoinControlOptions());
    MinePool();
}

} // namespace yelt_qttest
