/*
 * Builds a geometric set of fee rates once per object and maps each later amount onto one of its
 * members.
 */
#include <policy/fee_quantizer.h>

#include <algorithm>
#include <iterator>

namespace {
constexpr double QUANTIZER_SPACING = 1.1;
constexpr double QUANTIZER_MAX = 10000000;

std::set<double> BuildValues(const CFeeRatePerKB& minIncrementalFee)
{
    std::set<double> values;
    const CAmount lowest = std::max<CAmount>(1, minIncrementalFee.FeePerK() / 2);
    values.insert(0);
    for (double b = static_cast<double>(lowest); b <= QUANTIZER_MAX; b *= QUANTIZER_SPACING) values.insert(b);
    return values;
}
} // namespace

CFeeFilterQuantizer::CFeeFilterQuantizer(const CFeeRatePerKB& minIncrementalFee)
    : m_values(BuildValues(minIncrementalFee))
{
}

CFeeFilterQuantizer::CFeeFilterQuantizer(const CFeeRatePerKB& minIncrementalFee, const CFastRandom& rng)
    : m_values(BuildValues(minIncrementalFee)), m_rng(rng)
{
}

CAmount CFeeFilterQuantizer::Quantize(CAmount feePerK)
{
    const double x = static_cast<double>(feePerK);
    auto it = m_values.lower_bound(x);
    if (it != m_values.begin()) {
        // With a minimum of 1000 the set starts 0, 500, 550, 605; an amount of 560 finds 605 and
        // drops to 550 on two draws in three. Above the top value it steps down whatever the draw.
        const bool stepDown = (m_rng.Next32() % 3) != 0;
        if (stepDown || it == m_values.end()) --it;
    }
    return static_cast<CAmount>(*it);
}
