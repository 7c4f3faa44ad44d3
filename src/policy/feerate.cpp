#include <policy/feerate.h>

#include <util/strformat.h>

#include <cassert>
#include <limits>

const char* CurrencyTicker() { return "YQC"; }

CFeeRatePerKB::CFeeRatePerKB(CAmount fee, uint64_t nBytes_)
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    m_perKB = n > 0 ? fee * 1000 / n : 0;
}

CAmount CFeeRatePerKB::FeeForSize(uint64_t nBytes_) const
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t n = int64_t(nBytes_);
    CAmount fee = m_perKB * n / 1000;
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
