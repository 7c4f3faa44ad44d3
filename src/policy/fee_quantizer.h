// Coarse fee-filter values for peers: a node's minimum fee rate is mapped
// onto a fixed geometric set, usually rounded down, chosen at random per
// call, so what a peer sees does not follow every small change of the pool.
//
// Thread-safety: none; the generator changes on every draw. One thread uses
// an instance at a time.
#ifndef YELT_POLICY_FEE_QUANTIZER_H
#define YELT_POLICY_FEE_QUANTIZER_H

#include <policy/feerate.h>
#include <util/amount.h>
#include <util/random.h>

#include <set>

class CFeeFilterQuantizer
{
public:
    /** The set runs from half of minIncrementalFee's per-kB amount (at least 1) up to 1e7. */
    explicit CFeeFilterQuantizer(const CFeeRatePerKB& minIncrementalFee);
    /** As above, drawing from the given generator (tests pass a deterministic one). */
    CFeeFilterQuantizer(const CFeeRatePerKB& minIncrementalFee, const CFastRandom& rng);

    /** A value of the set near amount: the next lower one two times in three. */
    CAmount Quantize(CAmount feePerK);

    const std::set<double>& Values() const { return m_values; }

private:
    std::set<double> m_values;
    CFastRandom m_rng;
};

#endif // YELT_POLICY_FEE_QUANTIZER_H
