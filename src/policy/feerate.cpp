#include <policy/feerate.h>

#include <util/strformat.h>

#include <cassert>
#include <limits>

const char* CurrencyTicker() { return "YQC"; }

namespace {

// Products of a fee and a size need more than 64 bits (a fee of 9.2e15 pennik
// times 1000 already does); the quotient saturates at the 64-bit range.
int64_t SaturatedQuotient(__int128 numerator, int64_t denominator)
{
    const __int128 q = numerator / denominator;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

} // namespace

CFeeRatePerKB::CFeeRatePerKB(CAmount fee, uint64_t nBytes_)
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    m_perKB = n > 0 ? SaturatedQuotient(static_cast<__int128>(fee) * 1000, n) : 0;
}

CAmount CFeeRatePerKB::FeeForSize(uint64_t nBytes_) const
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    CAmount fee = SaturatedQuotient(static_cast<__int128>(m_perKB) * n, 1000);
    if (fee == 0 && n != 0) {
        if (m_perKB > 0) fee = 1;
        if (m_perKB < 0) fee = -1;
    }
    return fee;
}

std::string CFeeRatePerKB::FormatRate() const
{
    return FormatString("%d.%08d %s/kB", m_perKB / 100000000, m_perKB % 100000000, CurrencyTicker());
}
