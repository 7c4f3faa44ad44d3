/*
 * Applies a block to a coins view one transaction at a time, judging each one's inputs, fee, lock
 * times and signature cost before its coins are spent and its outputs created. Script checks can
 * be queued while that loop runs, and their verdict is awaited before the undo record, the entry's
 * validity and the transaction index are written. The view's best block moves last, since the next
 * connection asserts on it. A template trial takes the same path with a temporary entry and cache,
 * and leaves before those writes.
 */
#include <validation/connect.h>

#include <compat/assertions.h>
#include <consensus/tx_verify.h>
#include <consensus/versionbits.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/checkqueue.h>
#include <validation/deployments.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/scriptcheck.h>
#include <validation/tx_inputs.h>
#include <validation/yelt_apply.h>

#include <stdexcept>
#include <utility>
#include <vector>

uint256 hashAssumedValid;
int64_t nBlocksConnectTotal = 0;

namespace {

// Microsecond totals of the bench lines; they only grow.
int64_t nTimeCheck = 0;
int64_t nTimeForks = 0;
int64_t nTimeConnect = 0;
// Measured from the same start as nTimeConnect, so it includes it: a loop of 30 ms followed by a
// 10 ms wait adds 30 ms there and 40 ms here.
int64_t nTimeVerify = 0;
int64_t nTimeIndex = 0;
int64_t nTimeCallbacks = 0;

double PerBlockMillis(int64_t total)
{
    return nBlocksConnectTotal > 0 ? static_cast<double>(total) * 0.001 / static_cast<double>(nBlocksConnectTotal)
                                   : 0.0;
}

// Every transaction's own position in its block file, for the transaction index.
std::vector<std::pair<uint256, CTxDiskPos>> TxPositions(const CBlock& block, const CBlockIndex& pindex)
{
    std::vector<std::pair<uint256, CTxDiskPos>> positions;
    positions.reserve(block.vtx.size());
    // Offsets start at the transaction count, with no header size added. With 2 transactions the
    // count takes 1 byte, so the first sits at 1, and the second at 201 if the first is 200 bytes
    // long; 300 transactions need a 3-byte count.
    uint32_t offset = CompactSizeLength(block.vtx.size());
    const CBlockDiskPos blockPos = pindex.DataPosition();
    for (const CTransactionHandle& tx : block.vtx) {
        positions.emplace_back(tx->GetHash(), CTxDiskPos(blockPos, offset));
        offset += static_cast<uint32_t>(tx->SerializedSizeWithWitness());
    }
    return positions;
}

} // namespace

CAmount GetBlockSubsidy(int32_t height, const Consensus::Params& params)
{
    // Integer division makes steps: with an interval of 100, heights 0 to 99 have 0 halvings and
    // height 250 has 2, so 500 coins shifted right twice leave 125.
    const int32_t halvings = height / params.nHalvingInterval;
    // Shifting by 64 or more is undefined; the subsidy is long zero by then.
    if (halvings >= 64) return 0;
    CAmount subsidy = 500 * COIN;
    subsidy >>= halvings;
    return subsidy;
}

// Each test that fails answers true, so doubt of any sort runs the scripts. Entries are compared
// by address, which means a fork block at the same height does not match, and neither does the
// temporary entry of TestBlockValidity, so trials run their scripts whatever hashAssumedValid
// says.
bool ShouldCheckScripts(const CBlockIndex& pindex, const Consensus::Params& params)
{
    if (hashAssumedValid.IsZero()) return true;
    const CBlockIndex* assumed = LookupBlockIndex(hashAssumedValid);
    if (assumed == nullptr) return true;
    if (assumed->FindAncestor(pindex.nHeight) != &pindex) return true;
    if (pindexBestKnownHeader == nullptr || pindexBestKnownHeader->FindAncestor(pindex.nHeight) != &pindex) {
        return true;
    }
    // Without this, a best header chain of little total work could already excuse scripts. The
    // time test below is strict: exactly 1209600 seconds still verifies, 1209601 does not.
    if (pindexBestKnownHeader->nChainWork < nMinimumChainWork) return true;
    // Blocks within two weeks of work below the best header are always verified.
    return BlockProofEquivalentTime(*pindexBestKnownHeader, pindex, *pindexBestKnownHeader, params) <=
           ASSUMED_VALID_BURY_SECONDS;
}

// A failure inside the transaction loop leaves the coins of earlier transactions changed in view,
// so the caller must drop the view after false as well as after a trial.
bool ConnectBlock(CChainState& chainstate, const CBlock& block, CValidationState& state, CBlockIndex* pindex,
                  CCoinsViewCache& view, const CChainParams& params, CYeltNotifier& notifier, bool checkOnly)
{
    (void)chainstate;
    assert(pindex);
    assert((pindex->phashBlock == nullptr) || (*pindex->phashBlock == block.GetHash()));
    const Consensus::Params& consensus = params.GetConsensus();
    int64_t nTimeStart = CurrentTimeMicros();

    // The header nonce has to equal the height: a block at height 1500 carries nNonce 1500.
    if (block.nNonce != static_cast<uint32_t>(pindex->nHeight)) {
        return ReportError("%s: block height mismatch", "ConnectBlock");
    }
    // An indexed entry's header was proved when it was accepted, and the
    // block read for it has its id: its proof of work is not hashed again.
    const bool powProved = !checkOnly && pindex->phashBlock != nullptr && pindex->pprev != nullptr;
    // A trial skips proof of work and merkle root here because TestBlockValidity has already run
    // CheckBlock with its caller's choice for both.
    if (!CheckBlock(block, state, consensus, !checkOnly, !checkOnly, nullptr, powProved)) {
        return ReportError("%s: Consensus::CheckBlock: %s", "ConnectBlock", FormatValidationStateText(state));
    }

    const uint256 hashPrevBlock = pindex->pprev == nullptr ? uint256() : pindex->pprev->GetBlockHash();
    assert(hashPrevBlock == view.GetBestBlock());

    // The genesis coinbase is never a coin.
    if (block.GetHash() == consensus.hashGenesisBlock) {
        if (!checkOnly) view.SetBestBlockHash(pindex->GetBlockHash());
        return true;
    }
    ++nBlocksConnectTotal;

    const bool fScriptChecks = ShouldCheckScripts(*pindex, consensus);

    int64_t nTime1 = CurrentTimeMicros();
    nTimeCheck += nTime1 - nTimeStart;
    LogCategoryMessage(LogCategory::Bench, "    - Sanity checks: %.2fms [%.2fs (%.2fms/blk)]\n",
                       (nTime1 - nTimeStart) * 0.001, nTimeCheck * 0.000001, PerBlockMillis(nTimeCheck));
    assert(pindex->pprev);

    const int lockTimeFlags =
        GetDeploymentState(pindex->pprev, consensus, Consensus::DEPLOY_CSV, gVersionBitsCache) == ThresholdState::ACTIVE
            ? LOCKTIME_VERIFY_SEQUENCE
            : 0;
    const unsigned int scriptFlags = GetBlockScriptFlags(pindex->pprev, pindex->nHeight, consensus);

    int64_t nTime2 = CurrentTimeMicros();
    nTimeForks += nTime2 - nTime1;
    LogCategoryMessage(LogCategory::Bench, "    - Fork checks: %.2fms [%.2fs (%.2fms/blk)]\n", (nTime2 - nTime1) * 0.001,
                       nTimeForks * 0.000001, PerBlockMillis(nTimeForks));

    CBlockUndo blockundo;
    blockundo.vtxundo.reserve(block.vtx.size() > 0 ? block.vtx.size() - 1 : 0);
    // The deferred checks keep pointers into this: it must never reallocate,
    // and it must outlive the guard below, whose destructor waits for them.
    std::vector<PrecomputedTxHashes> txdata;
    txdata.reserve(block.vtx.size());

    const bool useQueue = fScriptChecks && nScriptCheckWorkers > 0;
    CScriptCheckBatchGuard control(useQueue ? &GetScriptCheckQueue() : nullptr);

    CAmount nFees = 0;
    int nInputs = 0;
    int64_t nSigOpsCost = 0;
    std::vector<int32_t> prevheights;
    // Block order matters: each pass ends by applying its transaction to view, so a later
    // transaction can spend outputs created earlier in the block, but not the reverse.
    for (size_t i = 0; i < block.vtx.size(); ++i) {
        const CTransaction& tx = *block.vtx[i];
        nInputs += static_cast<int>(tx.vin.size());
        const bool coinbase = IsCoinBaseTx(tx);

        if (!coinbase) {
            CAmount txfee = 0;
            if (!Consensus::CheckTxInputs(tx, state, view, pindex->nHeight, pindex->pprev, txfee)) {
                return ReportError("%s: Consensus::CheckTxInputs: %s, %s", "ConnectBlock", tx.GetHash().HexText(),
                                   FormatValidationStateText(state));
            }
            nFees += txfee;
            // Cast to unsigned, a negative sum becomes huge, so one comparison rejects both ends
            // of the range. Testing after each addition stops the sum before more fees pile on
            // top.
            if (static_cast<uint64_t>(nFees) > static_cast<uint64_t>(MAX_AMOUNT)) {
                state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-accumulated-fee-outofrange");
                return ReportError("%s: accumulated fee in the block out of range.", "ConnectBlock");
            }

            // Heights are read in input order while the coins are still unspent; after
            // ApplyTxToCoins the lookup would no longer find them.
            prevheights.resize(tx.vin.size());
            for (size_t j = 0; j < tx.vin.size(); ++j) {
                prevheights[j] = static_cast<int32_t>(view.CoinOrEmpty(tx.vin[j].prevout).nHeight);
            }
            if (!CheckSequenceLocksAtBlock(tx, lockTimeFlags, prevheights, *pindex)) {
                state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-nonfinal");
                return ReportError("%s: contains a non-BIP68-final transaction", "ConnectBlock");
            }
        }

        nSigOpsCost += ComputeTransactionSigOpCost(tx, view, scriptFlags);
        if (nSigOpsCost > MAX_BLOCK_SIGOPS_COST) {
            state.DoS(100, false, REJECT_CODE_INVALID, "bad-blk-sigops");
            return ReportError("ConnectBlock(): too many sigops");
        }

        txdata.emplace_back(tx);
        if (!coinbase) {
            std::vector<CInputScriptCheck> vChecks;
            if (!CheckInputs(tx, state, view, fScriptChecks, scriptFlags, checkOnly, checkOnly, txdata.back(),
                             nScriptCheckWorkers > 0 ? &vChecks : nullptr)) {
                return ReportError("ConnectBlock(): CheckInputs on %s failed with %s", tx.GetHash().HexText(),
                                   FormatValidationStateText(state));
            }
            // A script queued here may fail later; that shows only at control.Wait(), which gives
            // one general reason instead of naming the transaction.
            control.Add(vChecks);
        }

        CTxUndo undoDummy;
        // Transaction i records its spent coins in vtxundo[i - 1], the pairing DisconnectBlock
        // reads back: transaction 3 uses slot 2. The coinbase spends no coin, so its record goes
        // to the dummy and is dropped.
        if (i > 0) blockundo.vtxundo.emplace_back();
        ApplyTxToCoins(tx, view, i == 0 ? undoDummy : blockundo.vtxundo.back(), pindex->nHeight);
        // Events can reach the notifier before the coinbase amount and the queued scripts are
        // judged, which is why a real connection needs a notifier that holds them back.
        ConnectYeltOperations(tx, *pindex, view, blockundo, notifier);
    }

    int64_t nTime3 = CurrentTimeMicros();
    nTimeConnect += nTime3 - nTime2;
    const double connectMs = (nTime3 - nTime2) * 0.001;
    LogCategoryMessage(LogCategory::Bench,
                       "      - Connect %u transactions: %.2fms (%.3fms/tx, %.3fms/txin) [%.2fs (%.2fms/blk)]\n",
                       static_cast<unsigned>(block.vtx.size()), connectMs,
                       block.vtx.empty() ? 0.0 : connectMs / static_cast<double>(block.vtx.size()),
                       nInputs <= 1 ? 0.0 : connectMs / (nInputs - 1), nTimeConnect * 0.000001,
                       PerBlockMillis(nTimeConnect));

    CAmount blockReward = nFees + GetBlockSubsidy(pindex->nHeight, consensus);
    // A coinbase whose outputs leave the money range pays too much as well.
    CAmount coinbaseOut = 0;
    // When GetValueOut throws, coinbaseOut stays 0 and would pass the comparison, so the flag
    // carries the failure; the log then shows actual=0.
    bool outOfRange = false;
    try {
        coinbaseOut = block.vtx[0]->GetValueOut(false);
    } catch (const std::runtime_error&) {
        outOfRange = true;
    }
    if (outOfRange || coinbaseOut > blockReward) {
        state.DoS(100, false, REJECT_CODE_INVALID, "bad-cb-amount");
        return ReportError("ConnectBlock(): coinbase pays too much (actual=%d vs limit=%d)", coinbaseOut,
                           blockReward);
    }

    // Must stay ahead of the writes below, because until it returns true a queued script may still
    // prove the block invalid.
    if (!control.Wait()) {
        state.DoS(100, false, REJECT_CODE_INVALID, "block-validation-failed");
        return ReportError("%s: CheckQueue failed", "ConnectBlock");
    }
    int64_t nTime4 = CurrentTimeMicros();
    nTimeVerify += nTime4 - nTime2;
    const double verifyMs = (nTime4 - nTime2) * 0.001;
    LogCategoryMessage(LogCategory::Bench, "    - Verify %u txins: %.2fms (%.3fms/txin) [%.2fs (%.2fms/blk)]\n",
                       static_cast<unsigned>(nInputs > 0 ? nInputs - 1 : 0), verifyMs,
                       nInputs <= 1 ? 0.0 : verifyMs / (nInputs - 1), nTimeVerify * 0.000001,
                       PerBlockMillis(nTimeVerify));

    if (checkOnly) return true;

    // A block connected again after a disconnection keeps its first record, since the same block
    // on the same parent spends the same coins.
    if (pindex->UndoPosition().IsNull()) {
        CBlockDiskPos undoPos;
        const uint64_t payload = GetSerializedSize(blockundo, CLIENT_VERSION_NUMBER);
        // Subtracting on the right avoids a 32-bit wrap: a payload close to UINT32_MAX plus the
        // overhead would otherwise look tiny. FindUndoPos is then not called at all.
        if (payload > UINT32_MAX - UNDO_RECORD_OVERHEAD_BYTES ||
            !FindUndoPos(state, pindex->nFile, undoPos,
                         static_cast<uint32_t>(payload) + UNDO_RECORD_OVERHEAD_BYTES)) {
            return ReportError("ConnectBlock(): FindUndoPos failed");
        }
        if (!UndoWriteToDisk(blockundo, undoPos, pindex->pprev->GetBlockHash(), params.MessageStart())) {
            return HaltNode(state, "Failed to write undo data");
        }
        // Set only after the write succeeded, so the entry never claims a record that failed to
        // reach the file.
        pindex->nUndoPos = undoPos.nPos;
        pindex->nStatus |= BLOCK_HAVE_UNDO_DATA;
        setDirtyIndexEntries.insert(pindex);
    }

    if (pindex->nStatus & BLOCK_FAILED_MASK) {
        setDirtyIndexEntries.insert(pindex);
    } else if (pindex->RaiseValidityTo(BLOCK_VALID_CONNECTED)) {
        setDirtyIndexEntries.insert(pindex);
    }

    if (fTxIndexEnabled) {
        if (!pblocktree || !pblocktree->WriteTxPositions(TxPositions(block, *pindex))) {
            return HaltNode(state, "Failed to write transaction index");
        }
    }

    assert(pindex->phashBlock);
    view.SetBestBlockHash(pindex->GetBlockHash());

    int64_t nTime5 = CurrentTimeMicros();
    nTimeIndex += nTime5 - nTime4;
    LogCategoryMessage(LogCategory::Bench, "    - Index writing: %.2fms [%.2fs (%.2fms/blk)]\n",
                       (nTime5 - nTime4) * 0.001, nTimeIndex * 0.000001, PerBlockMillis(nTimeIndex));
    int64_t nTime6 = CurrentTimeMicros();
    nTimeCallbacks += nTime6 - nTime5;
    LogCategoryMessage(LogCategory::Bench, "    - Callbacks: %.2fms [%.2fs (%.2fms/blk)]\n", (nTime6 - nTime5) * 0.001,
                       nTimeCallbacks * 0.000001, PerBlockMillis(nTimeCallbacks));
    return true;
}

bool TestBlockValidity(CValidationState& state, const CChainParams& params, const CBlock& block,
                       CBlockIndex* pindexPrev, bool checkPow, bool checkMerkleRoot)
{
    assert(pindexPrev && pindexPrev == chainActive.Tip());
    // Reads fall through to the tip's coins while changes stay in this cache, which is never
    // flushed and goes away on return.
    CCoinsViewCache viewNew(pcoinsTip.get());
    // A local entry that never joins the index. Height and parent must be set before use:
    // ConnectBlock compares the height with nNonce and derives the subsidy and script flags from
    // it.
    CBlockIndex indexDummy(block);
    indexDummy.pprev = pindexPrev;
    indexDummy.nHeight = pindexPrev->nHeight + 1;

    if (!ContextualCheckBlockHeader(block, state, params, pindexPrev, ChainCheckAdjustedTime())) {
        return ReportError("%s: Consensus::ContextualCheckBlockHeader: %s", "TestBlockValidity",
                           FormatValidationStateText(state));
    }
    if (!CheckBlock(block, state, params.GetConsensus(), checkPow, checkMerkleRoot)) {
        return ReportError("%s: Consensus::CheckBlock: %s", "TestBlockValidity", FormatValidationStateText(state));
    }
    if (!ContextualCheckBlock(block, state, params.GetConsensus(), pindexPrev)) {
        return ReportError("%s: Consensus::ContextualCheckBlock: %s", "TestBlockValidity",
                           FormatValidationStateText(state));
    }
    CNullYeltNotifier nothing;
    if (!ConnectBlock(g_chainstate, block, state, &indexDummy, viewNew, params, nothing, true)) return false;
    assert(state.IsValid());
    return true;
}
