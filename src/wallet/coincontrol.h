// The options a caller passes with a send: where change goes and of which
// type, which inputs to use (and whether others may be added), whether
// watch-only outputs count, and how the fee is chosen.
//
// A plain value the caller owns (usually on its stack; funding takes a
// copy). No lock of its own.
#ifndef YELT_WALLET_COINCONTROL_H
#define YELT_WALLET_COINCONTROL_H

#include <policy/feerate.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <wallet/addresstype.h>

#include <optional>
#include <set>

// How a smart fee estimate is asked for (UNSET, ECONOMICAL, CONSERVATIVE):
// the fee estimator's own enumeration, declared in policy/fees.h. Declared
// here without its values so this header stays light; a value-initialised
// one is Unset.
enum class FeeEstimateStyle;

class CCoinControlOptions
{
public:
    /** The defaults of Reset. */
    CCoinControlOptions() { Reset(); }

    /**
     * Every field to its default: no change destination, the wallet-wide
     * change type ("-changetype") and replaceability ("-walletrbf"), no
     * other inputs, no watch-only, no fee rate or target, mode Unset, no
     * selection.
     */
    void Reset();

    /** Whether selectedOutpoints names any input. */
    bool HasSelection() const { return !selectedOutpoints.empty(); }

    /** Where change goes; the empty destination lets the wallet pick a key. */
    CTxDestination changeDestination;
    /** The change output's type; ADDRESS_TYPE_NONE lets the wallet choose. */
    AddressType changeType = ADDRESS_TYPE_NONE;
    /** With a selection: whether inputs beyond it may be added. */
    bool allowOtherInputs = false;
    /** Whether watched outputs the wallet could sign are offered as spendable. */
    bool allowWatchOnly = false;
    /** With feeRate: pay exactly that rate, with neither floor nor ceiling. */
    bool overrideFeeRate = false;
    std::optional<CFeeRatePerKB> feeRate;
    /** Blocks; absent: the "-txconfirmtarget" setting (and the pay rate, when set, is used instead). */
    std::optional<unsigned int> confirmTarget;
    bool signalReplaceable = false;
    FeeEstimateStyle feeMode{};
    /** The inputs the caller chose, in outpoint order. */
    std::set<COutPoint> selectedOutpoints;
};

#endif // YELT_WALLET_COINCONTROL_H
