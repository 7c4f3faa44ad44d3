/*
 * Splits a wallet transaction into history rows and works out the display state of each. Both jobs
 * run in two steps: a read step copies what is needed from the wallet and chain into a plain
 * struct, and a second step computes from that struct alone. decompose sets kind and voutIndex,
 * which applyState then uses, so rows must be split before their state is refreshed.
 */
#include <qt/wallet/transactionrecord.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

bool IsCoinbaseTx(const CTransaction& tx)
{
    return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull();
}

// A missing key gives an empty string, and the lookup leaves the map unchanged.
std::string Note(const std::map<std::string, std::string>& notes, const char* key)
{
    const auto it = notes.find(key);
    return it == notes.end() ? std::string() : it->second;
}

} // namespace

bool TxListEntry::shouldList(const CWalletTx&)
{
    return true;
}

TxDecompositionInput TxListEntry::readWalletTx(const CWallet* wallet, const CWalletTx& wtx)
{
    const CTransaction& tx = *wtx.tx;
    TxDecompositionInput in;
    in.hash = wtx.GetHash();
    in.time = wtx.GetDisplayTime();
    in.credit = wtx.GetCachedCredit(OWNERSHIP_ALL);
    in.debit = wtx.GetCachedDebit(OWNERSHIP_ALL);
    in.coinbase = IsCoinbaseTx(tx);
    in.noteFrom = Note(wtx.mapValue, "from");
    in.noteTo = Note(wtx.mapValue, "to");
    // Change and the value out are needed only for money out; both throw on
    // values out of range, which a wallet transaction in memory never has.
    if (!(in.credit - in.debit > 0 || in.coinbase)) {
        // This condition mirrors the first branch of decompose, which does not read change or
        // valueOut; for money in they stay 0. Change both conditions together.
        in.change = wtx.GetCachedChange();
        in.valueOut = tx.GetValueOut(false);
    }
    for (const CTxIn& input : tx.vin) in.inputOwnership.push_back(wallet->IsMineInput(input));
    for (const CTxOut& output : tx.vout) {
        TxDecompositionInput::Output out;
        out.value = output.nValue;
        out.ownership = wallet->IsMineOutput(output);
        CTxDestination destination;
        // Without an extractable destination the address stays empty, and decompose falls back to
        // ReceivedOther or SentToScript with the wallet's notes.
        if (GetDestinationFromScript(output.scriptPubKey, destination)) {
            out.hasDestination = true;
            out.address = FormatAddress(destination);
            out.destinationOwned = IsMineDestination(*wallet, destination, SIGNATURE_VERSION_LEGACY) != OWN_NO;
        }
        // Outputs that are not ours are kept as well, because decompose uses the position in this
        // list as the output index.
        in.outputs.push_back(out);
    }
    return in;
}

QList<TxListEntry> TxListEntry::decompose(const TxDecompositionInput& in)
{
    QList<TxListEntry> parts;
    const CAmount net = in.credit - in.debit;

    // A coinbase takes this branch whatever its net is. For the rest, a net of zero or less goes
    // on to the cases below.
    if (net > 0 || in.coinbase) {
        for (size_t i = 0; i < in.outputs.size(); ++i) {
            const auto& out = in.outputs[i];
            if (out.ownership == 0) continue;
            TxListEntry r;
            r.txHash = in.hash;
            r.timestamp = in.time;
            r.voutIndex = static_cast<int>(i);
            r.creditAmount = out.value;
            r.involvesWatchOnly = (out.ownership & 3) != 0;
            if (out.hasDestination && out.destinationOwned) {
                r.kind = ReceivedOnAddress;
                r.counterparty = out.address;
            } else {
                r.kind = ReceivedOther;
                r.counterparty = in.noteFrom;
            }
            // Replaces the kind chosen above but leaves the counterparty as it was set.
            if (in.coinbase) r.kind = Mined;
            parts.append(r);
        }
        return parts;
    }

    bool watch = false;
    // Minimum over all inputs: a single input with ownership 0 pulls it to 0, so a nonzero result
    // means that every input is ours. 4 is the starting ceiling and remains if the list is empty.
    // toMe works the same way for the outputs.
    unsigned fromMe = 4;
    for (unsigned own : in.inputOwnership) {
        if (own & 3) watch = true;
        fromMe = std::min(fromMe, own);
    }
    unsigned toMe = 4;
    for (const auto& out : in.outputs) {
        if (out.ownership & 3) watch = true;
        toMe = std::min(toMe, out.ownership);
    }

    TxListEntry base;
    base.txHash = in.hash;
    base.timestamp = in.time;
    base.involvesWatchOnly = watch;

    if (fromMe != 0 && toMe != 0) {
        TxListEntry r = base;
        r.kind = SelfPayment;
        // Change is taken out of both sides so that it does not inflate them. With debit 100,
        // credit 98 and change 30, the row shows -70 and +68, and the net of -2 is the fee.
        r.debitAmount = -(in.debit - in.change);
        r.creditAmount = in.credit - in.change;
        parts.append(r);
    } else if (fromMe != 0) {
        // Valid because all inputs are ours here, so debit covers everything spent. With debit 100
        // and outputs of 60 and 10 outside plus 28 change, valueOut is 98 and the fee 2; the rows
        // become -62 and -10, which add up to the net of -72.
        CAmount fee = in.debit - in.valueOut;
        for (size_t i = 0; i < in.outputs.size(); ++i) {
            const auto& out = in.outputs[i];
            if (out.ownership != 0) continue; // change
            TxListEntry r = base;
            r.voutIndex = static_cast<int>(i);
            if (out.hasDestination) {
                r.kind = SentToAddress;
                r.counterparty = out.address;
            } else {
                r.kind = SentToScript;
                r.counterparty = in.noteTo;
            }
            CAmount value = out.value;
            // The whole fee goes with the first outside output.
            if (fee > 0) {
                value += fee;
                fee = 0;
            }
            r.debitAmount = -value;
            parts.append(r);
        }
    } else {
        // Some input is not ours, so the amounts cannot be assigned to single outputs and the
        // whole net goes into one row. It is never positive here, as a positive net returned
        // earlier.
        TxListEntry r = base;
        r.kind = Unclassified;
        r.debitAmount = net;
        parts.append(r);
    }
    return parts;
}

QList<TxListEntry> TxListEntry::fromWalletTx(const CWallet* wallet, const CWalletTx& wtx)
{
    return decompose(readWalletTx(wallet, wtx));
}

TxStateInput TxListEntry::readStateInput(const CWalletTx& wtx)
{
    TxStateInput in;
    if (!wtx.hashBlock.IsZero()) {
        // The height keeps its INT_MAX default if the block hash is zero or the lookup finds
        // nothing, which sorts the row after those with a known height.
        if (const CBlockIndex* index = LookupBlockIndex(wtx.hashBlock)) in.blockHeight = index->nHeight;
    }
    in.coinbase = IsCoinbaseTx(*wtx.tx);
    in.timeReceived = wtx.nReceivedTime;
    in.trusted = wtx.IsTrustedForSpending();
    in.blocksToMaturity = wtx.BlocksToMaturity();
    in.depth = wtx.GetChainDepth();
    in.chainHeight = chainActive.Height();
    in.finalForNextBlock = CheckTxFinalForNextBlock(*wtx.tx, -1);
    in.lockTime = wtx.tx->nLockTime;
    in.abandoned = wtx.IsAbandoned();
    return in;
}

void TxListEntry::applyState(const TxStateInput& in)
{
    char key[64];
    // Zero padding makes plain string comparison follow numeric order. Height 120, not a coinbase,
    // received at 1500, output 2 gives 0000000120-0-0000001500-002.
    std::snprintf(key, sizeof(key), "%010d-%01d-%010u-%03d", in.blockHeight, in.coinbase ? 1 : 0,
                  static_cast<unsigned>(in.timeReceived), voutIndex);
    state.orderKey = key;
    state.countsTowardBalance = in.trusted && in.blocksToMaturity <= 0;
    state.confirmations = in.depth;
    state.heightSeen = in.chainHeight;

    // Finality is tested first, so a transaction still locked shows as locked whatever its kind or
    // depth. openUntil and blocksUntilMature are written only for the codes that use them, so read
    // them together with code.
    if (!in.finalForNextBlock) {
        // Lock times from 500000000 up are Unix times, smaller ones block heights.
        if (in.lockTime > 499999999u) {
            state.code = TxEntryState::LockedUntilTime;
            state.openUntil = in.lockTime;
        } else {
            state.code = TxEntryState::LockedUntilHeight;
            // Widened before subtracting, since unsigned arithmetic would wrap when the chain is
            // higher than the lock. A lock at 105 with the chain at 100 gives 5.
            state.openUntil = static_cast<int64_t>(in.lockTime) - in.chainHeight;
        }
    } else if (kind == Mined) {
        if (in.blocksToMaturity <= 0) {
            state.code = TxEntryState::Settled;
        } else {
            state.code = TxEntryState::MaturingCoinbase;
            // An immature coinbase counts as maturing only while it has depth in the chain; at
            // zero or below it is orphaned.
            if (in.depth > 0)
                state.blocksUntilMature = in.blocksToMaturity;
            else
                state.code = TxEntryState::OrphanedCoinbase;
        }
    } else if (state.confirmations < 0) {
        state.code = TxEntryState::InConflict;
    } else if (state.confirmations == 0) {
        state.code = in.abandoned ? TxEntryState::AbandonedByWallet : TxEntryState::NotInBlock;
    } else if (state.confirmations < TargetConfirmations) {
        // Depths 1 to 5 are partly confirmed; 6 and more are settled.
        state.code = TxEntryState::PartlyConfirmed;
    } else {
        state.code = TxEntryState::Settled;
    }
    // Answers the pending request, so stateIsStale stays false until the height moves or a new
    // request is set.
    state.refreshRequested = false;
}

void TxListEntry::refreshState(const CWalletTx& wtx)
{
    applyState(readStateInput(wtx));
}

bool TxListEntry::stateIsStale(int chainHeight) const
{
    // A state never computed has no order key (also on a chain without blocks).
    return state.orderKey.empty() || state.heightSeen != chainHeight || state.refreshRequested;
}

bool TxListEntry::stateIsStale() const
{
    return stateIsStale(chainActive.Height());
}

QString TxListEntry::txHashHex() const
{
    return QString::fromStdString(txHash.HexText());
}
