/*
 * Keeps a clock correction learned from peers: each newly seen address contributes one offset, and
 * the median of the samples, if small enough, is added to the local clock. One mutex guards the
 * offset, the sampled addresses, the median window and the warning flag. Sampling ends once
 * MAX_TIME_SAMPLES addresses are recorded, which fixes the offset from then on.
 */
#include <net/timedata.h>

#include <util/args.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/warnings.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Not recursive: code that holds it reads nTimeOffset directly, since GetNetworkTimeOffset would
// lock it again.
std::mutex cs_timeOffset;
int64_t nTimeOffset = 0;
std::set<CNetAddress> setSampledAddresses;
std::unique_ptr<CRollingMedian<int64_t>> timeSamples;
bool fClockWarningShown = false;

CRollingMedian<int64_t>& Samples()
{
    // Created on first use; the caller must hold cs_timeOffset.
    if (!timeSamples) timeSamples.reset(new CRollingMedian<int64_t>(MAX_TIME_SAMPLES, 0));
    return *timeSamples;
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

} // namespace

int64_t GetNetworkTimeOffset()
{
    std::lock_guard<std::mutex> lock(cs_timeOffset);
    return nTimeOffset;
}

int64_t GetNetworkAdjustedTime() { return CurrentTimeSeconds() + GetNetworkTimeOffset(); }

void RecordPeerTimeSample(const CNetAddress& peer, int64_t offset)
{
    std::lock_guard<std::mutex> lock(cs_timeOffset);
    if (setSampledAddresses.size() >= MAX_TIME_SAMPLES) return;
    // One sample per address, so a peer that reconnects cannot weigh on the median twice.
    if (!setSampledAddresses.insert(peer).second) return;
    CRollingMedian<int64_t>& samples = Samples();
    samples.Add(offset);
    LogCategoryMessage(LogCategory::Net, "added time data, samples %d, offset %+d (%+d minutes)\n", samples.Count(),
                       offset, offset / 60);
    // The offset is recomputed only at counts of 5, 7, 9 and so on, where the median is a single
    // middle sample. At other counts the earlier offset stays in force.
    if (samples.Count() < 5 || samples.Count() % 2 != 1) return;

    const int64_t median = samples.Median();
    const std::vector<int64_t> sorted = samples.Ordered();
    // A negative setting is raised to 0, which leaves no correction possible.
    const int64_t limit = std::max<int64_t>(0, g_argStore.GetInt64Arg("-maxtimeadjustment", DEFAULT_MAX_TIME_ADJUSTMENT));
    // Abs64 of INT64_MIN would overflow; such a median is out of bounds anyway.
    if (median != INT64_MIN && Abs64(median) <= limit) {
        nTimeOffset = median;
    } else {
        // A median out of bounds is dropped, not clamped: with a limit of 600, a median of 601
        // gives 0, while -600 is applied in full.
        nTimeOffset = 0;
        if (!fClockWarningShown) {
            bool someoneClose = false;
            for (int64_t v : sorted)
                if (v != 0 && v != INT64_MIN && Abs64(v) < 300) someoneClose = true;
            if (!someoneClose) {
                fClockWarningShown = true;
                static const char* const english = "Please check that your computer's date and time are correct! If "
                                                   "your clock is wrong, %s will not work properly.";
                const std::string app = TranslateString("Yeltcoin Core");
                std::string text;
                try {
                    text = FormatStringS(TranslateString(english), app);
                } catch (const strformat::format_error&) {
                    text = FormatString(english, app); // a broken translation must not lose the warning
                }
                SetGeneralWarning(text);
                g_uiSignals.MessageBox(text, "", MSGSTYLE_WARNING);
            }
        }
    }
    if (LogCategoryEnabled(LogCategory::Net)) {
        for (int64_t v : sorted) LogMessage("%+d  ", v);
        LogMessage("|  ");
        LogMessage("nTimeOffset = %+d  (%+d minutes)\n", nTimeOffset, nTimeOffset / 60);
    }
}

void TEST_ResetTimeData()
{
    std::lock_guard<std::mutex> lock(cs_timeOffset);
    // All of the state goes together; keeping the addresses, for instance, would make known peers'
    // new samples be ignored.
    nTimeOffset = 0;
    setSampledAddresses.clear();
    timeSamples.reset();
    fClockWarningShown = false;
}
