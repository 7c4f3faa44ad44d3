// A fee rate in pennik per 1000 bytes: the unit of every fee threshold of
// the node (pool floors, dust, block assembly, fee filters).
//
// Thread-safety: a plain value.
#ifndef YELT_POLICY_FEERATE_H
#define YELT_POLICY_FEERATE_H

#include <util/amount.h>

#include <cstdint>
#include <string>

/** The ticker shown after amounts of this system's coin. */
const char* CurrencyTicker();

class CFeeRatePerKB
{
public:
    CFeeRatePerKB() = default;
    /** A rate of perKB pennik per 1000 bytes. */
    explicit CFeeRatePerKB(CAmount perKB) : m_perKB(perKB) {}
    /**
     * fee * 1000 / size, truncated toward zero and saturated at the 64-bit
     * range; 0 for size 0. REQUIRES: size <= INT64_MAX.
     */
    CFeeRatePerKB(CAmount fee, uint64_t size);

    /**
     * The fee for size bytes, truncated toward zero, but +-1 (the rate's
     * sign) when that gives 0 for a non-zero size and rate; saturated at the
     * 64-bit range. REQUIRES: size <= INT64_MAX.
     */
    CAmount FeeForSize(uint64_t size) const;
    /** The fee for 1000 bytes: the stored rate. */
    CAmount FeePerK() const { return m_perKB; }
    /** "%d.%08d YQC/kB". */
    std::string FormatRate() const;

    friend bool operator<(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB < b.m_perKB; }
    friend bool operator>(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB > b.m_perKB; }
    friend bool operator==(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB == b.m_perKB; }
    friend bool operator!=(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB != b.m_perKB; }
    friend bool operator<=(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB <= b.m_perKB; }
    friend bool operator>=(const CFeeRatePerKB& a, const CFeeRatePerKB& b) { return a.m_perKB >= b.m_perKB; }
    CFeeRatePerKB& operator+=(const CFeeRatePerKB& a)
    {
        m_perKB += a.m_perKB;
        return *this;
    }

private:
    CAmount m_perKB = 0;
};

#endif // YELT_POLICY_FEERATE_H
