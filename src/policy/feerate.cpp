#include <policy/feerate.h>

#include <util/strformat.h>

#include <algorithm>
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
    // The product in 128 bits: a rate near the money range times a few
    // hundred bytes is beyond 64. A fee beyond 64 bits saturates.
    const __int128 exact = static_cast<__int128>(m_perKB) * n / 1000;
    CAmount fee = static_cast<CAmount>(std::clamp<__int128>(exact, std::numeric_limits<CAmount>::min(),
                                                            std::numeric_limits<CAmount>::max()));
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
