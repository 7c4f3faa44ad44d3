// Finding the wallet's transactions in blocks already on the active chain
// (the scan, with its progress, abort, stop at a shutdown request and the
// one-scan-at-a-time guard),
// and the smart time by which wallet histories are sorted.
#include <wallet/wallet.h>

#include <coins/coins.h>
#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/shutdown.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace {

/** Seconds between two progress lines in the log. */
constexpr int64_t RESCAN_LOG_INTERVAL = 60;
/** How far before a key's creation time its transactions may lie, in seconds. */
constexpr int64_t KEY_TIME_WINDOW = 7200;
/** How far a history entry may lie ahead of a transaction's receive time. */
constexpr int64_t SMART_TIME_TOLERANCE = 300;

std::optional<ChainTxStats> g_testTxStats;

double Progress(const CBlockIndex* entry)
{
    return EstimateVerificationProgress(g_testTxStats ? *g_testTxStats : GetGlobalChainParams().TxStats(), entry);
}

void ShowRescanProgress(CWallet& wallet, int percent)
{
    const std::string title = TranslateString("Rescanning...");
    wallet.cs_walletState.Notify([&wallet, title, percent] { wallet.ShowProgress(title, percent); });
}

// A scan cut short by the shutdown leaves its first unscanned block in the
// file, whoever asked for it: the next start scans on from there (and no
// best block is stored beyond it), so the payments of the blocks it did not
// reach are still found. A mark already lower stays.
void KeepUnscannedFrom(CWallet& wallet, int32_t height)
{
    const int32_t marked = wallet.nFirstUnscannedHeight;
    if (marked >= 0 && marked <= height) return;
    wallet.nFirstUnscannedHeight = height;
    if (!wallet.pwalletdbFile) return;
    CWalletDB db(*wallet.pwalletdbFile, "r+");
    if (!db.StoreFirstUnscanned(height)) LogMessage("Cannot store the height %d the wallet scans again from\n", height);
}

} // namespace

void TEST_SetRescanTxStats(std::optional<ChainTxStats> stats) { g_testTxStats = stats; }

bool WalletRescanReservation::reserve()
{
    assert(!m_could_reserve);
    std::lock_guard<std::mutex> lock(m_wallet.mutexRescanReservation);
    if (m_wallet.fRescanInProgress) return false;
    m_wallet.fRescanInProgress = true;
    m_could_reserve = true;
    return true;
}

bool WalletRescanReservation::isReserved() const { return m_could_reserve && m_wallet.fRescanInProgress; }

WalletRescanReservation::~WalletRescanReservation()
{
    std::lock_guard<std::mutex> lock(m_wallet.mutexRescanReservation);
    if (m_could_reserve) m_wallet.fRescanInProgress = false;
}

const CBlockIndex* CWallet::ScanChainForWalletTxs(const CBlockIndex* pindexStart, const CBlockIndex* pindexStop,
                                                  const WalletRescanReservation& reserver, bool update,
                                                  const CBlockIndex** firstUnscanned)
{
    int64_t lastLog = CurrentTimeSeconds();
    assert(reserver.isReserved());
    if (pindexStop != nullptr && pindexStart != nullptr) assert(pindexStop->nHeight >= pindexStart->nHeight);

    fRescanAbortRequested = false;
    ShowRescanProgress(*this, 0);

    const CBlockIndex* tip;
    double startProgress;
    double tipProgress;
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        tip = chainActive.Tip();
        startProgress = Progress(pindexStart);
        tipProgress = Progress(tip);
    }

    const CBlockIndex* result = nullptr;
    const CBlockIndex* firstMissed = nullptr;
    const CBlockIndex* current = pindexStart;
    const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();
    bool stoppedForShutdown = false;
    while (current != nullptr && !fRescanAbortRequested) {
        // On a long chain a scan takes hours; the stop must not wait for it.
        if (IsShutdownRequested()) {
            stoppedForShutdown = true;
            break;
        }
        if (current->nHeight % 100 == 0 && tipProgress - startProgress > 0.0) {
            double progress;
            {
                std::lock_guard<std::recursive_mutex> mainLock(cs_main);
                progress = Progress(current);
            }
            int percent = static_cast<int>((progress - startProgress) / (tipProgress - startProgress) * 100.0);
            percent = std::max(1, std::min(99, percent));
            ShowRescanProgress(*this, percent);
        }
        const int64_t now = CurrentTimeSeconds();
        if (now >= lastLog + RESCAN_LOG_INTERVAL) {
            lastLog = now;
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            LogMessage("Still rescanning. At block %d. Progress=%f\n", current->nHeight, Progress(current));
        }

        // The read runs without locks, so the wallet serves others meanwhile.
        auto block = std::make_shared<CBlock>();
        if (ReadBlockFromDisk(*block, current, consensus)) {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            std::lock_guard<WalletStateMutex> lock(cs_walletState);
            if (!chainActive.Includes(current)) {
                // A reorganisation took the block away: the caller scans again.
                result = current;
                if (firstMissed == nullptr) firstMissed = current;
                break;
            }
            for (size_t i = 0; i < block->vtx.size(); ++i) {
                (void)AddToWalletIfInvolvingMe(block->vtx[i], current, static_cast<int>(i), update);
            }
        } else {
            result = current;
            if (firstMissed == nullptr) firstMissed = current;
        }
        if (current == pindexStop) break;

        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        current = GetNextInChain(chainActive, current);
        if (chainActive.Tip() != tip) {
            tip = chainActive.Tip();
            tipProgress = Progress(tip);
        }
    }
    if (stoppedForShutdown) {
        int height;
        {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            height = current->nHeight;
            LogMessage("Rescan stopped at block %d by the shutdown. Progress=%f\n", height, Progress(current));
        }
        if (firstMissed == nullptr) firstMissed = current;
        KeepUnscannedFrom(*this, height);
        // Callers that tell an aborted scan from a complete one say so.
        fRescanAbortRequested = true;
    } else if (current != nullptr && fRescanAbortRequested) {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        LogMessage("Rescan aborted at block %d. Progress=%f\n", current->nHeight, Progress(current));
        if (firstMissed == nullptr) firstMissed = current;
    }
    if (firstUnscanned != nullptr) *firstUnscanned = firstMissed;
    ShowRescanProgress(*this, 100);
    return result;
}

int64_t CWallet::RescanFromTime(int64_t startTime, const WalletRescanReservation& reserver, bool update)
{
    const CBlockIndex* start;
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        start = chainActive.FindFirstWithTimeAtLeast(startTime - KEY_TIME_WINDOW);
        LogMessage("%s: Rescanning last %i blocks\n", "RescanFromTime",
                   start != nullptr ? chainActive.Height() - start->nHeight + 1 : 0);
    }
    if (start != nullptr) {
        const CBlockIndex* failed = ScanChainForWalletTxs(start, nullptr, reserver, update);
        if (failed != nullptr) return failed->GetBlockTimeMax() + KEY_TIME_WINDOW + 1;
    }
    return startTime;
}

namespace {

// The height of the active block holding a wallet transaction; -1 when
// its block is unknown or off the active chain, or it only conflicts with
// it. Caller holds cs_main.
int ActiveHeight(const CWalletTx& wtx)
{
    const CBlockIndex* block = nullptr;
    return wtx.GetChainDepth(&block) > 0 ? block->nHeight : -1;
}

} // namespace

const CBlockIndex* CWallet::FirstBlockOfTxsInUnknownBlocks() const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    int first = -1;
    for (const auto& [txid, wtx] : mapWallet) {
        if (wtx.BlockHashUnset() || mapBlockIndex.count(wtx.hashBlock) != 0) continue;
        int from = -1;
        std::string why;
        // An output still unspent names its block's height exactly.
        for (uint32_t n = 0; from < 0 && pcoinsTip && n < wtx.tx->vout.size(); ++n) {
            CUnspentCoin coin;
            if (!pcoinsTip->LookupCoin(COutPoint(txid, n), coin) || coin.IsSpent()) continue;
            from = static_cast<int>(coin.nHeight);
            why = FormatString("its output %u is unspent since block %d", n, from);
        }
        // A rival in an active block spends one of its inputs: the record
        // was the conflict with that block.
        for (size_t i = 0; from < 0 && i < wtx.tx->vin.size(); ++i) {
            const COutPoint& input = wtx.tx->vin[i].prevout;
            const auto range = mapOutpointSpenders.equal_range(input);
            for (auto it = range.first; from < 0 && it != range.second; ++it) {
                const auto rival = mapWallet.find(it->second);
                if (it->second == txid || rival == mapWallet.end() || ActiveHeight(rival->second) < 0) continue;
                from = ActiveHeight(rival->second);
                why = FormatString("wallet transaction %s in block %d spends its input %s:%u", it->second.HexText(),
                                   from, input.hash.HexText(), input.n);
            }
        }
        // A spender in an active block: the transaction lies at or before
        // it, and no earlier than the blocks of what it spends, nor, when
        // this wallet made it, than its making.
        for (uint32_t n = 0; from < 0 && n < wtx.tx->vout.size(); ++n) {
            const auto range = mapOutpointSpenders.equal_range(COutPoint(txid, n));
            for (auto it = range.first; from < 0 && it != range.second; ++it) {
                const auto spender = mapWallet.find(it->second);
                if (spender == mapWallet.end() || ActiveHeight(spender->second) < 0) continue;
                why = FormatString("wallet transaction %s in block %d spends its output %u", it->second.HexText(),
                                   ActiveHeight(spender->second), n);
                from = 0;
                for (const CTxIn& input : wtx.tx->vin) {
                    const auto parent = mapWallet.find(input.prevout.hash);
                    if (parent != mapWallet.end()) from = std::max(from, ActiveHeight(parent->second));
                }
                const CBlockIndex* made = wtx.fCreatedByWallet != 0
                                              ? chainActive.FindFirstWithTimeAtLeast(
                                                    static_cast<int64_t>(wtx.nReceivedTime) - KEY_TIME_WINDOW)
                                              : nullptr;
                if (made != nullptr) from = std::max(from, made->nHeight);
                // A clock set wrong when it was made cannot put it after its spender.
                from = std::min(from, ActiveHeight(spender->second));
            }
        }
        if (from < 0 || chainActive.AtHeight(from) == nullptr) continue;
        if (from == 0) {
            LogMessage("Wallet transaction %s names block %s, which the block index does not hold, though %s: the "
                       "wallet is rescanned from its birth\n",
                       txid.HexText(), wtx.hashBlock.HexText(), why);
        } else {
            LogMessage("Wallet transaction %s names block %s, which the block index does not hold, though %s: the "
                       "wallet is rescanned from block %d\n",
                       txid.HexText(), wtx.hashBlock.HexText(), why, from);
        }
        if (first < 0 || from < first) first = from;
    }
    return first >= 0 ? chainActive.AtHeight(first) : nullptr;
}

uint32_t CWallet::ComputeTimeSmart(const CWalletTx& wtx) const
{
    const int64_t received = wtx.nReceivedTime;
    if (wtx.BlockHashUnset()) return wtx.nReceivedTime;

    const auto block = mapBlockIndex.find(wtx.hashBlock);
    if (block == mapBlockIndex.end()) {
        LogMessage("%s: found %s in block %s not in index\n", "ComputeTimeSmart", wtx.GetHash().HexText(),
                   wtx.hashBlock.HexText());
        return wtx.nReceivedTime;
    }

    // The newest history entry not too far ahead of this one's receipt
    // keeps the history in order: a transaction in an old block sorts after
    // what the wallet had seen before it, not back in time.
    int64_t latestNow = received;
    int64_t latestEntry = 0;
    const int64_t tolerated = received + SMART_TIME_TOLERANCE;
    for (auto it = mapOrderedItems.rbegin(); it != mapOrderedItems.rend(); ++it) {
        const CWalletTx* other = it->second.first;
        if (other == &wtx) continue;
        int64_t time;
        if (other != nullptr) {
            time = other->nSmartTime != 0 ? other->nSmartTime : other->nReceivedTime;
        } else {
            time = it->second.second->nEntryTime;
        }
        if (time <= tolerated) {
            latestEntry = time;
            latestNow = std::max(latestNow, time);
            break;
        }
    }
    const int64_t blockTime = block->second->GetBlockTime();
    return static_cast<uint32_t>(std::max(latestEntry, std::min(blockTime, latestNow)));
}
