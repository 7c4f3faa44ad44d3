// Builds fee estimates files byte by byte, independently of the estimator's
// own writer, so tests can check the layout and craft damaged files.
#ifndef YELT_TESTS_POLICY_FEE_FILE_BUILDER_H
#define YELT_TESTS_POLICY_FEE_FILE_BUILDER_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace fee_test {

// One averaging horizon: two vectors with an entry per bucket, and two tables with a row per
// period and a column per bucket. Nothing here makes the sizes agree, so a test can damage one of
// them alone.
struct HorizonBlock {
    double decay = 0.5;
    uint32_t scale = 1;
    std::vector<double> feeSum, count;
    std::vector<std::vector<double>> within, failed;

    // Zero averages of the given shape.
    static HorizonBlock Zero(size_t buckets, size_t periods, double decay, uint32_t scale)
    {
        HorizonBlock h;
        h.decay = decay;
        h.scale = scale;
        h.feeSum.assign(buckets, 0);
        h.count.assign(buckets, 0);
        h.within.assign(periods, std::vector<double>(buckets, 0));
        h.failed.assign(periods, std::vector<double>(buckets, 0));
        return h;
    }
};

struct FeeFile {
    int32_t versionNeeded = 149900;
    int32_t versionWriter = 160800;
    uint32_t best = 0, first = 0, last = 0;
    std::vector<double> buckets;
    HorizonBlock medium, shortH, longH;

    // The standard shapes over the given bucket bounds, all averages zero.
    static FeeFile Standard(const std::vector<double>& buckets)
    {
        FeeFile f;
        f.buckets = buckets;
        // Periods times scale gives the span of each horizon: 48, 12 and 1008.
        f.medium = HorizonBlock::Zero(buckets.size(), 24, 0.9952, 2);
        f.shortH = HorizonBlock::Zero(buckets.size(), 12, 0.962, 1);
        f.longH = HorizonBlock::Zero(buckets.size(), 42, 0.99931, 24);
        return f;
    }
};

// Appends to `out` and writes integers lowest byte first by shifting, so the result does not
// depend on the host's byte order.
class Bytes
{
public:
    std::vector<unsigned char> out;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Double(double d)
    {
        uint64_t v;
        // Copies the bit pattern rather than converting the value: 1.0 becomes six zero bytes,
        // then 0xf0 and 0x3f.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    // Uses the shortest form that fits: 252 is one byte, and 300 becomes 253, 44, 1. Counts must
    // fit 32 bits.
    void Compact(uint64_t n)
    {
        if (n < 253) {
            out.push_back(static_cast<unsigned char>(n));
        } else if (n <= 0xffff) {
            out.push_back(253);
            out.push_back(static_cast<unsigned char>(n));
            out.push_back(static_cast<unsigned char>(n >> 8));
        } else {
            out.push_back(254);
            U32(static_cast<uint32_t>(n));
        }
    }
    void Doubles(const std::vector<double>& v)
    {
        Compact(v.size());
        for (double d : v) Double(d);
    }
    // Each row carries its own length, so rows of unequal size can be written too.
    void Rows(const std::vector<std::vector<double>>& rows)
    {
        Compact(rows.size());
        for (const auto& r : rows) Doubles(r);
    }
    void Horizon(const HorizonBlock& h)
    {
        Double(h.decay);
        U32(h.scale);
        Doubles(h.feeSum);
        Doubles(h.count);
        Rows(h.within);
        Rows(h.failed);
    }
};

// The layout has no field tags, so this order is the format: versions, heights, buckets, then the
// medium horizon before the short and long ones.
inline std::vector<unsigned char> Encode(const FeeFile& f)
{
    Bytes b;
    b.I32(f.versionNeeded);
    b.I32(f.versionWriter);
    b.U32(f.best);
    b.U32(f.first);
    b.U32(f.last);
    b.Doubles(f.buckets);
    b.Horizon(f.medium);
    b.Horizon(f.shortH);
    b.Horizon(f.longH);
    return b.out;
}

} // namespace fee_test

#endif
