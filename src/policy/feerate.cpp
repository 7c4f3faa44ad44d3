#include <policy/feerate.h>

#include <util/strformat.h>

#include <cassert>
#include <limits>

const char* CurrencyTicker() { return "YQC"; }

namespace {

// a * b / denominator, truncated toward zero. The product of a fee and a size
// may need more than 64 bits (a fee of 9.2e15 pennik times 1000 already
// does); then it is formed in 128 bits and the quotient saturates at the
// 64-bit range. REQUIRES: denominator > 0.
int64_t SaturatedQuotient(int64_t a, int64_t b, int64_t denominator)
{
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product)) return product / denominator; // the common case
    const __int128 q = static_cast<__int128>(a) * b / denominator;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

} // namespace

CFeeRatePerKB::CFeeRatePerKB(CAmount fee, uint64_t nBytes_)
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    m_perKB = n > 0 ? SaturatedQuotient(fee, 1000, n) : 0;
}

CAmount CFeeRatePerKB::FeeForSize(uint64_t nBytes_) const
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    CAmount fee = SaturatedQuotient(m_perKB, n, 1000);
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
