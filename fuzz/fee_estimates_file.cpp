// Fuzz target: the fee estimates file reader. A file it accepts must write
// back and read again to the same bytes and answer every estimate without
// fault; a file it refuses must leave the estimator exactly as it was.
#include <policy/fees.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/version.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
std::vector<unsigned char> Written(const CBlockPolicyEstimator& est)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (!est.Write(s)) std::abort();
    return s.Bytes();
}

// An estimator holding small statistics of its own (two buckets), so that
// comparing its whole state after a refused file stays cheap.
void LoadSmallStart(CBlockPolicyEstimator& est)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    s << int32_t(149900) << int32_t(160800) << uint32_t(9) << uint32_t(2) << uint32_t(9);
    const std::vector<double> bounds{500, 1e99};
    WriteCompactSize(s, bounds.size());
    for (double b : bounds) s << b;
    const struct {
        double decay;
        uint32_t scale, periods;
    } shapes[] = {{0.9952, 2, 24}, {0.962, 1, 12}, {0.99931, 24, 42}};
    for (const auto& h : shapes) {
        s << h.decay << h.scale;
        for (int v = 0; v < 2; ++v) { // fee-rate sums, counts
            WriteCompactSize(s, 2);
            s << double(v == 0 ? 1200 : 3) << double(0);
        }
        for (int table = 0; table < 2; ++table) { // confirmed within, failed after
            WriteCompactSize(s, h.periods);
            for (uint32_t p = 0; p < h.periods; ++p) {
                WriteCompactSize(s, 2);
                s << double(table == 0 ? 3 : 0) << double(0);
            }
        }
    }
    if (!est.Read(s)) std::abort();
}
} // namespace

int FuzzFeeEstimatesFile(const uint8_t* data, size_t size)
{
    CBlockPolicyEstimator est;
    LoadSmallStart(est);
    const std::vector<unsigned char> before = Written(est);
    CDataStream in(data, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (!est.Read(in)) {
        if (Written(est) != before) std::abort();
        return 0;
    }
    const std::vector<unsigned char> once = Written(est);
    CBlockPolicyEstimator again;
    CDataStream back(once, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (!again.Read(back) || Written(again) != once) std::abort();

    const FeeEstimateHorizon horizons[] = {FeeEstimateHorizon::Short, FeeEstimateHorizon::Medium,
                                           FeeEstimateHorizon::Long};
    for (FeeEstimateHorizon h : horizons) {
        const int32_t top = static_cast<int32_t>(est.HighestTargetTracked(h));
        EstimateDetail d;
        for (int32_t t : {1, 2, top / 2, top}) {
            if (est.estimateRawFee(t, 0.85, h, &d).FeePerK() < 0) std::abort();
        }
    }
    SmartFeeInfo info;
    for (int32_t t : {1, 2, 5, 24, 1008}) {
        for (bool cons : {false, true}) {
            if (est.SmartFeeEstimate(t, &info, cons).FeePerK() < 0) std::abort();
            if (info.usedTarget > (t < 2 ? 2 : t)) std::abort();
        }
    }
    // Learning keeps working on top of loaded statistics.
    est.ProcessBlockTxs(est.BestSeenHeight() + 1, {});
    return 0;
}
