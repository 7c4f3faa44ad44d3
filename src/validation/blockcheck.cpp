/*
 * Decides whether a block may be stored, and prepares the coinbase witness commitment for blocks
 * being built. AcceptBlock drives the path: it indexes the header, filters unrequested blocks,
 * runs CheckBlock (needs no chain) and then ContextualCheckBlock (needs the parent), and finally
 * writes and records the data. The corruption flag a check puts in the state decides whether
 * AcceptBlock marks the index entry as failed for good. The building helpers share the commitment
 * search and hash with the checks, so both sides agree on the format.
 */
#include <validation/blockcheck.h>

#include <consensus/tx_verify.h>
#include <consensus/versionbits.h>
#include <primitives/merkle.h>
#include <script/script.h>
#include <storage/blockstore.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/validationinterface.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

const unsigned char COMMITMENT_HEADER[WITNESS_COMMITMENT_HEADER_BYTES] = {0x6a, 0x24, 0xaa, 0x21, 0xa9, 0xed};

// 32 bytes long because ContextualCheckBlock accepts only a single 32-byte item as the coinbase
// witness.
const std::vector<unsigned char>& ZeroWitnessNonce()
{
    static const std::vector<unsigned char> zero(32, 0);
    return zero;
}

uint64_t StrippedSize(const CBlock& block) { return block.GetSerializeSize(TX_NO_WITNESS_FLAG); }

uint256 WitnessCommitment(const uint256& root, const std::vector<unsigned char>& nonce)
{
    return Hash(root.begin(), root.end(), nonce.data(), nonce.data() + nonce.size());
}

} // namespace

// Witness bytes count once and all others WITNESS_SCALE_FACTOR times, since the full size already
// holds the stripped bytes once. With a factor of 4, 200 stripped and 300 full bytes give 200 * 3
// + 300 = 900.
uint64_t GetBlockWeight(const CBlock& block)
{
    return StrippedSize(block) * (WITNESS_SCALE_FACTOR - 1) + block.GetSerializeSize(0);
}

bool CheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params, bool checkPow,
                bool checkMerkleRoot, const uint256* powHash, bool powProved)
{
    // Set only by a pass with both checkPow and checkMerkleRoot, so a partial check never lets a
    // later full one be skipped.
    if (block.fValidated) return true;
    if (!CheckBlockHeader(block, state, params, checkPow && !powProved, powHash)) return false;

    if (checkMerkleRoot) {
        bool mutated = false;
        const uint256 root = ComputeBlockMerkleRoot(block, &mutated);
        if (block.hashMerkleRoot != root)
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txnmrklroot", true, "hashMerkleRoot mismatch");
        // A matching root does not prove the list: the tree pairs an odd last hash with itself, so
        // A,B,C and A,B,C,C share one root. Corruption is flagged because a good block with the
        // same header may exist.
        if (mutated)
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-txns-duplicate", true, "duplicate transaction");
    }

    // The count test is a cheap bound tried before serialising the block. Rejecting an empty list
    // here is what makes vtx[0] usable below.
    if (block.vtx.empty() || static_cast<uint64_t>(block.vtx.size()) * WITNESS_SCALE_FACTOR > MAX_BLOCK_WEIGHT ||
        StrippedSize(block) * WITNESS_SCALE_FACTOR > MAX_BLOCK_WEIGHT)
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-blk-length", false, "size limits failed");

    if (!IsCoinBaseTx(*block.vtx[0]))
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-cb-missing", false, "first tx is not coinbase");
    for (size_t i = 1; i < block.vtx.size(); ++i) {
        if (IsCoinBaseTx(*block.vtx[i]))
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-cb-multiple", false, "more than one coinbase");
    }

    for (const CTransactionHandle& tx : block.vtx) {
        if (!CheckTransactionContextFree(*tx, state, true)) {
            // Keeps the code, reason and corruption flag set by the transaction check and adds the
            // transaction hash to the message.
            return state.DoS(0, false, state.GetRejectCode(), state.GetRejectReason(), state.CorruptionPossible(),
                             FormatString("Transaction check failed (tx hash %s) %s", tx->GetHash().HexText(),
                                          state.GetDebugMessage()));
        }
    }

    // Only legacy operations are counted, as the spent coins are not available here. The sum is
    // scaled to cost units: with a factor of 4, 100 operations cost 400.
    uint64_t sigops = 0;
    for (const CTransactionHandle& tx : block.vtx) sigops += CountLegacySigOps(*tx);
    if (sigops * WITNESS_SCALE_FACTOR > static_cast<uint64_t>(MAX_BLOCK_SIGOPS_COST))
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-blk-sigops", false, "out-of-bounds SigOpCount");

    if (checkPow && checkMerkleRoot) block.fValidated = true;
    return true;
}

// Returns the last matching coinbase output, or -1 if there is none: matches at 1 and 3 give 3.
// The length test comes first so that the header comparison stays inside the script.
int FindWitnessCommitmentOutput(const CBlock& block)
{
    int found = -1;
    if (block.vtx.empty()) return found;
    const std::vector<CTxOut>& outs = block.vtx[0]->vout;
    for (size_t i = 0; i < outs.size(); ++i) {
        const CScript& s = outs[i].scriptPubKey;
        if (s.size() >= MIN_WITNESS_COMMITMENT_SCRIPT_BYTES &&
            std::equal(COMMITMENT_HEADER, COMMITMENT_HEADER + WITNESS_COMMITMENT_HEADER_BYTES, s.begin()))
            found = static_cast<int>(i);
    }
    return found;
}

// Requires a block that passed CheckBlock, because vtx[0] and its first input are used without a
// test. A null parent means height 0.
bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params,
                          const CBlockIndex* parent)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const int height = parent ? parent->nHeight + 1 : 0;

    // Lock times are compared with the block's own time until the CSV deployment is active, then
    // with the parent's median time past.
    int64_t cutoff = static_cast<int64_t>(block.nTime);
    if (parent &&
        GetDeploymentState(parent, params, Consensus::DEPLOY_CSV, gVersionBitsCache) == ThresholdState::ACTIVE)
        cutoff = parent->MedianPastTime();
    for (const CTransactionHandle& tx : block.vtx) {
        if (!IsTransactionFinal(*tx, height, cutoff))
            return state.DoS(10, false, REJECT_CODE_INVALID, "bad-txns-nonfinal", false, "non-final transaction");
    }

    // The coinbase script must begin with the pushed height; further bytes may follow. Height 300
    // is pushed as 02 2c 01.
    if (height >= params.nBip34Height) {
        CScript expect;
        expect.PushInt64(height);
        const CScript& sig = block.vtx[0]->vin[0].scriptSig;
        if (sig.size() < expect.size() || !std::equal(expect.begin(), expect.end(), sig.begin()))
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-cb-height", false,
                             "block height mismatch in coinbase");
    }

    bool witnessAllowed = false;
    const int commitment = FindWitnessCommitmentOutput(block);
    if (IsSegwitActiveAfter(parent, params) && commitment != -1) {
        const auto& stack = block.vtx[0]->vin[0].scriptWitness.stack;
        // Witness failures are flagged as possible corruption: transaction ids leave witness data
        // out, so a damaged copy can carry the same header as a good block.
        if (stack.size() != 1 || stack[0].size() != 32)
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-witness-nonce-size", true,
                             FormatString("%s : invalid witness nonce size", "ContextualCheckBlock"));
        const uint256 root = ComputeBlockWitnessMerkleRoot(block);
        const uint256 expected = WitnessCommitment(root, stack[0]);
        const CScript& script = block.vtx[0]->vout[commitment].scriptPubKey;
        if (std::memcmp(expected.begin(), &script[WITNESS_COMMITMENT_HEADER_BYTES], 32) != 0)
            return state.DoS(100, false, REJECT_CODE_INVALID, "bad-witness-merkle-match", true,
                             FormatString("%s : witness merkle commitment mismatch", "ContextualCheckBlock"));
        witnessAllowed = true;
    }
    // Without an active deployment and a matching commitment nothing vouches for witness data, so
    // a single witness rejects the block.
    if (!witnessAllowed) {
        for (const CTransactionHandle& tx : block.vtx) {
            if (tx->HasWitness())
                return state.DoS(100, false, REJECT_CODE_INVALID, "unexpected-witness", true,
                                 FormatString("%s : unexpected witness data found", "ContextualCheckBlock"));
        }
    }

    // Must follow the witness checks. This failure is final for the index entry, so the witness
    // bytes it counts have to be proven part of the block first.
    if (GetBlockWeight(block) > MAX_BLOCK_WEIGHT)
        return state.DoS(100, false, REJECT_CODE_INVALID, "bad-blk-weight", false,
                         FormatString("%s : weight limit failed", "ContextualCheckBlock"));
    return true;
}

// True does not mean stored: known or unwanted blocks also return true, with newBlock left false.
// Takes no lock itself, so the caller must hold cs_main.
bool AcceptBlock(CChainState& chainstate, const std::shared_ptr<const CBlock>& block, CValidationState& state,
                 const CChainParams& params, CBlockIndex** outEntry, bool requested, const CBlockDiskPos* diskPos,
                 bool* newBlock, const uint256* powHash)
{
    if (newBlock) *newBlock = false;
    CBlockIndex* entry = nullptr;
    if (!AcceptBlockHeader(chainstate, *block, state, params, &entry, powHash)) return false;
    if (outEntry) *outEntry = entry;

    if (entry->nStatus & BLOCK_HAVE_DATA) return true;
    const CBlockIndex* tip = chainActive.Tip();
    const bool moreWork = tip == nullptr || entry->nChainWork >= tip->nChainWork;
    // With a margin of 288 and the active chain at height 1000, 1288 is still taken and 1289 is
    // too far ahead.
    const bool tooFarAhead = entry->nHeight > chainActive.Height() + MIN_BLOCKS_TO_KEEP;
    if (!requested) {
        if (entry->nTx != 0 || !moreWork || tooFarAhead || entry->nChainWork < nMinimumChainWork) return true;
    }
    // Set before the checks, so it can be true even when the call returns false.
    if (newBlock) *newBlock = true;

    const Consensus::Params& consensus = params.GetConsensus();
    // The header was proved on its way into the index (just now, or before).
    const bool powProved = entry->pprev != nullptr;
    if (!CheckBlock(*block, state, consensus, true, true, nullptr, powProved) ||
        !ContextualCheckBlock(*block, state, consensus, entry->pprev)) {
        // A possibly corrupted copy leaves the entry unmarked, so an intact copy can still be
        // accepted later. Marked entries join the dirty set to have the new status saved.
        if (state.IsInvalid() && !state.CorruptionPossible()) {
            entry->nStatus |= BLOCK_FAILED_VALID;
            setDirtyIndexEntries.insert(entry);
        }
        return ReportError("%s: %s", "AcceptBlock", FormatValidationStateText(state));
    }

    // Announced before the disk write, and only for a block extending the current tip outside
    // initial download.
    if (!InInitialBlockDownload() && chainActive.Tip() == entry->pprev)
        AccessMainSignals().NewPoWValidBlock(entry, block);

    const CBlockDiskPos pos = SaveBlockToDisk(*block, entry->nHeight, params, diskPos);
    if (pos.IsNull())
        return state.Error(FormatString("%s: Failed to find position to write new block to disk", "AcceptBlock"));
    if (!chainstate.RecordBlockData(*block, state, entry, pos, consensus))
        return ReportError("AcceptBlock(): ReceivedBlockTransactions failed");

    // The result is dropped because the block is already recorded; a failed flush does not turn
    // acceptance into failure.
    if (fPruneCheckPending) (void)FlushChainState(params, state, FLUSH_NONE);
    chainstate.CheckBlockIndex(consensus);
    return true;
}

// Does nothing without a commitment, before activation, or if the coinbase already has a witness.
// Transaction ids exclude the witness, so the block's merkle root stays valid.
void FillCoinbaseWitnessNonce(CBlock& block, const CBlockIndex* parent, const Consensus::Params& params)
{
    if (FindWitnessCommitmentOutput(block) == -1 || !IsSegwitActiveAfter(parent, params)) return;
    if (block.vtx[0]->HasWitness()) return;
    CMutableTransaction coinbase(*block.vtx[0]);
    coinbase.vin[0].scriptWitness.stack = {ZeroWitnessNonce()};
    block.vtx[0] = MakeTransactionHandle(std::move(coinbase));
}

// Returns the script it added, or an empty one if it added none. Call it once the other
// transactions are final, and compute hashMerkleRoot afterwards, since the new output changes the
// coinbase id.
std::vector<unsigned char> AddCoinbaseWitnessCommitment(CBlock& block, const CBlockIndex* parent,
                                                        const Consensus::Params& params)
{
    std::vector<unsigned char> script;
    if (params.deployments[Consensus::DEPLOY_SEGWIT].nTimeout != 0 && FindWitnessCommitmentOutput(block) == -1) {
        // The witness tree uses a zero hash in the coinbase's place, so adding the output below
        // does not alter the committed root.
        const uint256 commitment = WitnessCommitment(ComputeBlockWitnessMerkleRoot(block), ZeroWitnessNonce());
        script.assign(COMMITMENT_HEADER, COMMITMENT_HEADER + WITNESS_COMMITMENT_HEADER_BYTES);
        script.insert(script.end(), commitment.begin(), commitment.end());
        CMutableTransaction coinbase(*block.vtx[0]);
        coinbase.vout.emplace_back(0, CScript(script.begin(), script.end()));
        block.vtx[0] = MakeTransactionHandle(std::move(coinbase));
    }
    // Has to come after the output is added, as it returns early when it finds no commitment.
    FillCoinbaseWitnessNonce(block, parent, params);
    return script;
}

// Tests against the block after the tip: with the tip at 99, height 100 is used. Negative flags
// count as 0, and bit 0x2 selects the tip's median time past, falling back to adjusted time when
// there is no tip.
bool CheckTxFinalForNextBlock(const CTransaction& tx, int flags)
{
    if (flags < 0) flags = 0;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const int height = chainActive.Height() + 1;
    const int64_t time = (flags & 0x2) && chainActive.Tip() ? chainActive.Tip()->MedianPastTime()
                                                              : ChainCheckAdjustedTime();
    return IsTransactionFinal(tx, height, time);
}
