/*
 * Checks CFeeRatePerKB in both directions: a rate made from a fee and a size, and the fee a rate
 * gives for a size. Tables of exact results pin down the rounding, the sign and the behaviour at
 * the 64-bit limits. The remaining tests cover the text form and the assertion on oversized input.
 */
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
    // Division drops the fraction toward zero, so 1000 / 3 gives 333 and -333 for the negative
    // fee. A size of 0 gives rate 0 instead of dividing by zero.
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
    // A result that would truncate to 0 becomes one unit with the rate's sign: 999 * 1 / 1000
    // gives 1, and -999 gives -1. A zero rate or zero size stays 0.
    const Case cases[] = {
        {1, 1, 1},       {-1, 1, -1},      {0, 1, 0},       {0, 100000, 0},  {1500, 250, 375}, {1500, 1, 1},
        {999, 1, 1},     {999, 2000, 1998}, {-999, 1, -1},  {123, 0, 0},     {-123, 0, 0},     {1000, 999, 999},
        {3000, 182, 546}, {-1500, 250, -375},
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

TEST(FeeRate, HugeFeesAndRatesAreExactOrSaturate)
{
    // Fees past INT64_MAX / 1000 (about 9.2e15) and rates whose fee for a
    // size passes 64 bits: the exact quotient where it fits, else the limit.
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    struct RateCase {
        CAmount fee;
        uint64_t size;
        CAmount rate;
    };
    // 9300000000000000 * 1000 already passes 64 bits, yet dividing by 250 brings it back to
    // 37200000000000000. So the limit may be applied only to the quotient, never to the product.
    for (const RateCase& c : {
             RateCase{9300000000000000, 1000, 9300000000000000},
             RateCase{9300000000000000, 250, 37200000000000000},
             RateCase{kMax, 1, kMax},
             RateCase{-9300000000000000, 2000, -4650000000000000},
             RateCase{-9300000000000000, 1, kMin},
             RateCase{kMax, 1000, kMax},
             RateCase{kMax, 3000, 3074457345618258602},
             RateCase{kMin, 1000, kMin},
         }) {
        EXPECT_EQ(CFeeRatePerKB(c.fee, c.size).FeePerK(), c.rate) << c.fee << "/" << c.size;
    }
    struct FeeCase {
        CAmount rate;
        uint64_t size;
        CAmount fee;
    };
    // Here 2^62 * 1500 overflows, but one and a half times 2^62 still fits and must be exact.
    for (const FeeCase& c : {
             FeeCase{kMax, 1000, kMax},
             FeeCase{kMax, 4000, kMax},
             FeeCase{kMin, 4000, kMin},
             FeeCase{4611686018427387904, 1500, 6917529027641081856},
             FeeCase{9300000000000000, 2000000, kMax},
         }) {
        EXPECT_EQ(CFeeRatePerKB(c.rate).FeeForSize(c.size), c.fee) << c.rate << " x " << c.size;
    }
}

TEST(FeeRate, Text)
{
    // One coin is 100000000 units, so all eight decimals are printed, trailing zeros included.
    EXPECT_EQ(CFeeRatePerKB(1000).FormatRate(), "0.00001000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(150000000).FormatRate(), "1.50000000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(0).FormatRate(), "0.00000000 YQC/kB");
    EXPECT_EQ(CFeeRatePerKB(200000001).FormatRate(), "2.00000001 YQC/kB");
}

TEST(FeeRateDeathTest, SizeAboveSignedRangeStops)
{
    // The addition is done unsigned, since adding 1 to the signed maximum would overflow.
    const uint64_t tooBig = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    // The pattern matches the text of the asserted condition, so rewording that condition means
    // changing it here too.
    EXPECT_DEATH((void)CFeeRatePerKB(1000).FeeForSize(tooBig), "nBytes_ <= uint64_t");
    EXPECT_DEATH((void)CFeeRatePerKB(1, tooBig), "nBytes_ <= uint64_t");
}

} // namespace
