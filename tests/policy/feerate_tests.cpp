#include <policy/feerate.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(FeeRate, RateFromFeeAndSize)
{
    struct Case {
        CAmount fee;
        uint64_t size;
        CAmount rate;
    };
    const Case cases[] = {
        {1, 3, 333}, {-1, 3, -333}, {12345, 0, 0}, {-5, 0, 0}, {1000, 1000, 1000}, {1, 1001, 0}, {250, 250, 1000},
        {std::numeric_limits<int32_t>::max(), 1, int64_t(std::numeric_limits<int32_t>::max()) * 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFeeRatePerKB(c.fee, c.size).FeePerK(), c.rate) << c.fee << "/" << c.size;
    }
}

TEST(FeeRate, FeeForSizeKeepsSignAndNeverZeroForNonEmpty)
{
    struct Case {
        CAmount rate;
        uint64_t size;
        CAmount fee;
    };
    const Case cases[] = {
        {1, 1, 1},       {-1, 1, -1},      {0, 1, 0},       {0, 100000, 0},  {1500, 250, 375}, {1500, 1, 1},
        {999, 1, 1},     {999, 2000, 1998}, {-999, 1, -1},  {123, 0, 0},     {-123, 0, 0},     {1000, 999, 999},
        {3000, 182, 546}, {-1500, 250, -375},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFeeRatePerKB(c.rate).FeeForSize(c.size), c.fee) << c.rate << " x " << c.size;
    }
}

// The product of rate and size does not fit in 64 bits for large rates,
// though the fee itself does; fees beyond 64 bits saturate with their sign.
TEST(FeeRate, FeeForSizeOfLargeRatesIsExactOrSaturates)
{
    const CAmount maxMoney = 134400000000000000LL;
    const CAmount top = std::numeric_limits<CAmount>::max();
    const CAmount bottom = std::numeric_limits<CAmount>::min();
    struct Case {
        CAmount rate;
        uint64_t size;
        CAmount fee;
    };
    const Case cases[] = {
        {maxMoney, 250, maxMoney / 4},
        {maxMoney, 100000, top},
        {-maxMoney, 250, -maxMoney / 4},
        {-maxMoney, 100000, bottom},
        {top, 1000, top},
        {top, 999, top / 1000 * 999 + (top % 1000) * 999 / 1000},
        {top, uint64_t(top), top},
        {bottom, 1000, bottom},
        {bottom, 2, bottom / 500},
        {1, uint64_t(top), top / 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFeeRatePerKB(c.rate).FeeForSize(c.size), c.fee) << c.rate << " x " << c.size;
    }
}

TEST(FeeRate, FeeForOneKilobyteIsTheRate)
{
    for (CAmount rate : {CAmount(0), CAmount(1), CAmount(-1), CAmount(999), CAmount(123456789), CAmount(-77)}) {
        EXPECT_EQ(CFeeRatePerKB(rate).FeeForSize(1000), rate);
        EXPECT_EQ(CFeeRatePerKB(rate).FeePerK(), rate);
    }
}

TEST(FeeRate, Text)
{
    EXPECT_EQ(CFeeRatePerKB(1000).FormatRate(), "0.00001000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(150000000).FormatRate(), "1.50000000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(0).FormatRate(), "0.00000000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(200000001).FormatRate(), "2.00000001 YQC/kB");
}

TEST(FeeRateDeathTest, SizeAboveSignedRangeStops)
{
    const uint64_t tooBig = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    EXPECT_DEATH((void)CFeeRatePerKB(1000).FeeForSize(tooBig), "nBytes_ <= uint64_t");
    EXPECT_DEATH((void)CFeeRatePerKB(1, tooBig), "nBytes_ <= uint64_t");
}

} // namespace
