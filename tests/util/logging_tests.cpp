/*
 * Checks the debug log from category lookup through buffering, stamping and file output to
 * trimming and rate limits. Lines written before a log file is open wait in a buffer, and opening
 * the file writes them out first, so many tests log, then call OpenLog and compare the whole file.
 * The switches, the category mask and the line-start flag are globals, which the fixture resets on
 * both sides of each test. Stamps from the real clock are masked or switched off, so that whole
 * files can be compared exactly.
 */
#include <util/logging.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <common/test_util.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/utiltime.h>

namespace {

// A missing file reads as an empty string, so a test that expects text also fails when the file
// was not made.
std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test starts with an empty buffer, no open file, a fresh line and the
// default switches, and leaves them so.
class DebugLogTest : public ::testing::Test
{
protected:
    // TearDown repeats these resets because the globals outlive the fixture and are shared with
    // tests that do not use it.
    void SetUp() override
    {
        TEST_ResetDebugLog();
        g_logAtLineStart = true;
        g_logToConsole = false;
        g_logTimestamps = true;
        g_logTimeMicros = false;
        g_logToFile = true;
        g_logCategoryMask = 0;
        SetMockedTime(0);
    }
    void TearDown() override
    {
        TEST_ResetDebugLog();
        g_logAtLineStart = true;
        g_logToConsole = false;
        g_logTimestamps = true;
        g_logTimeMicros = false;
        g_logToFile = true;
        g_logCategoryMask = 0;
        SetMockedTime(0);
    }

    // Opens a log file in the test's folder; everything buffered so far
    // lands in it.
    boost::filesystem::path OpenLog()
    {
        // The path is the same on each call within a test. A failed open is reported here but does
        // not stop the test, which then compares against a missing or old file.
        const boost::filesystem::path path = boost::filesystem::path(m_dir.path().string()) / "debug.log";
        EXPECT_TRUE(OpenDebugLogFile(path));
        return path;
    }

    yelt_test::TempDir m_dir;
};

// Replaces every "YYYY-MM-DD HH:MM:SS" in text by "<T>", so that lines with
// real-clock stamps can be compared exactly.
std::string MaskStamps(const std::string& text)
{
    // 'd' stands for any digit and other characters must match themselves. The shape is 19
    // characters long; sizeof also counts the closing zero, hence the minus one.
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    const size_t len = sizeof(shape) - 1;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // A stamp needs 19 characters from here on. Without this test the comparison would read
        // past the end of the text.
        bool match = i + len <= text.size();
        for (size_t k = 0; match && k < len; ++k) {
            const char c = text[i + k];
            match = shape[k] == 'd' ? (c >= '0' && c <= '9') : c == shape[k];
        }
        // A match skips the whole stamp; otherwise one character is copied and the search resumes
        // at the next.
        if (match) {
            out += "<T>";
            i += len;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Replaces the six digits after each "<T>." by "uuuuuu".
std::string MaskMicros(std::string text)
{
    // Works on text that MaskStamps has already treated. The marker "<T>." takes four characters,
    // so the digits sit at pos + 4 to pos + 9. The replacement is also six long, so later
    // positions do not move.
    for (size_t pos = text.find("<T>."); pos != std::string::npos; pos = text.find("<T>.", pos + 1)) {
        bool digits = pos + 10 <= text.size();
        for (size_t k = pos + 4; digits && k < pos + 10; ++k) digits = text[k] >= '0' && text[k] <= '9';
        if (digits) text.replace(pos + 4, 6, "uuuuuu");
    }
    return text;
}

TEST(LogCategories, Lookup)
{
    struct Case {
        const char* name;
        bool found;
        uint32_t flag;
    };
    // The first entries pin the special words: an empty name, "1" and "all" set every bit, while
    // "0" and "none" set no bit. Wrong case or a trailing space is not forgiven.
    const Case cases[] = {
        {"", true, 0xFFFFFFFF},   {"1", true, 0xFFFFFFFF},   {"all", true, 0xFFFFFFFF},
        {"0", true, 0},           {"none", true, 0},         {"net", true, 0x1},
        {"leveldb", true, 0x100000}, {"mempoolrej", true, 0x10000}, {"qt", true, 0x80000},
        {"NET", false, 0x5A5A},   {"foo", false, 0x5A5A},    {"net ", false, 0x5A5A},
    };
    for (const Case& c : cases) {
        // The odd starting value shows whether the flag was written. A failed lookup must leave it
        // as it was, while "none" must store a real 0.
        uint32_t flag = 0x5A5A;
        const std::string name = c.name;
        EXPECT_EQ(LookupLogCategory(&flag, &name), c.found) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
    uint32_t flag = 0;
    const std::string name = "net";
    // A null pointer for either argument is a failed lookup, not a crash.
    EXPECT_FALSE(LookupLogCategory(nullptr, &name));
    EXPECT_FALSE(LookupLogCategory(&flag, nullptr));
}

TEST(LogCategories, EveryNameMatchesItsEnumeration)
{
    const std::pair<const char*, LogCategory> names[] = {
        {"net", LogCategory::Net},         {"tor", LogCategory::Tor},
        {"mempool", LogCategory::Mempool}, {"http", LogCategory::Http},
        {"bench", LogCategory::Bench},     {"zmq", LogCategory::Zmq},
        {"db", LogCategory::Db},           {"rpc", LogCategory::Rpc},
        {"estimatefee", LogCategory::EstimateFee}, {"addrman", LogCategory::AddrMan},
        {"selectcoins", LogCategory::SelectCoins}, {"reindex", LogCategory::Reindex},
        {"cmpctblock", LogCategory::CmpctBlock},   {"rand", LogCategory::Rand},
        {"prune", LogCategory::Prune},     {"proxy", LogCategory::Proxy},
        {"mempoolrej", LogCategory::MempoolRej},   {"libevent", LogCategory::LibEvent},
        {"coindb", LogCategory::CoinDb},   {"qt", LogCategory::Qt},
        {"leveldb", LogCategory::LevelDb}, {"none", LogCategory::None},
        {"all", LogCategory::All},
    };
    for (const auto& n : names) {
        // Starting from a value that matches no listed flag keeps a lookup that writes nothing
        // from passing, even for "none".
        uint32_t flag = 0x5A5A;
        const std::string name = n.first;
        ASSERT_TRUE(LookupLogCategory(&flag, &name)) << n.first;
        EXPECT_EQ(flag, static_cast<uint32_t>(n.second)) << n.first;
    }
}

TEST(LogCategories, NamesAndStates)
{
    EXPECT_EQ(JoinLogCategoryNames(),
              "net, tor, mempool, http, bench, zmq, db, rpc, estimatefee, addrman, selectcoins, reindex, "
              "cmpctblock, rand, prune, proxy, mempoolrej, libevent, coindb, qt, leveldb");

    // This test has no fixture to restore the mask, so it is put back as soon as the states are
    // taken, before an ASSERT can leave the test.
    const uint32_t saved = g_logCategoryMask;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Net) | static_cast<uint32_t>(LogCategory::LevelDb);
    const std::vector<LogCategoryState> states = ListLogCategoryStates();
    g_logCategoryMask = saved;

    // The list holds the 21 real categories; the words "none" and "all" can be looked up but are
    // not listed.
    ASSERT_EQ(states.size(), 21u);
    std::string joined;
    for (const LogCategoryState& s : states) {
        joined += (joined.empty() ? "" : ", ") + s.category;
        EXPECT_EQ(s.active, s.category == "net" || s.category == "leveldb") << s.category;
    }
    // Joining the states in their own order must reproduce the printed list, so the two cannot
    // drift apart in content or sequence.
    EXPECT_EQ(joined, JoinLogCategoryNames());
}

TEST_F(DebugLogTest, BufferedLinesKeepTheirOrderAheadOfLaterOnes)
{
    g_logTimestamps = false;
    DebugLogWrite("first\n");
    LogMessage("second %d\n", 2);
    LogMessage("third %s", "part");
    LogMessage(" continued\n");
    // Three complete lines, the last built from two writes, are waiting at this point. Opening
    // writes them out, so the next message lands behind them.
    const auto path = OpenLog();
    LogMessage("after %s\n", "open");
    EXPECT_EQ(ReadFile(path), "first\nsecond 2\nthird part continued\nafter open\n");
}

TEST_F(DebugLogTest, OpeningAppendsToAnExistingFile)
{
    g_logTimestamps = false;
    const auto path = boost::filesystem::path(m_dir.path().string()) / "debug.log";
    {
        // The inner block closes the stream, so the old line is on disk before the log opens the
        // same file.
        std::ofstream out(path.string());
        out << "old line\n";
    }
    LogMessage("new line\n");
    ASSERT_TRUE(OpenDebugLogFile(path));
    EXPECT_EQ(ReadFile(path), "old line\nnew line\n");
}

TEST_F(DebugLogTest, OnlyLineStartsAreStamped)
{
    DebugLogWrite("a");
    DebugLogWrite("b\n");
    DebugLogWrite("c\n");
    DebugLogWrite("");  // stamped, but leaves the line open
    DebugLogWrite("d\n");
    // Four lines of calls give three stamps: "b" continues "a", and the empty write spends the
    // stamp that "d" would have had, so "d" follows it without a second one.
    EXPECT_EQ(MaskStamps(ReadFile(OpenLog())), "<T> ab\n<T> c\n<T> d\n");
}

TEST_F(DebugLogTest, StampsUnderMockTimeAndMicros)
{
    // 86400 seconds is one day after the epoch, which gives the 1970-01-02 00:00:00 expected
    // below. The line carries the real time first and the mocked time in brackets.
    SetMockedTime(86400);
    g_logTimeMicros = true;
    LogMessage("mocked\n");
    // Zero switches the mock off, so the second line must have no bracket.
    SetMockedTime(0);
    g_logTimeMicros = false;
    LogMessage("plain\n");
    const std::string text = ReadFile(OpenLog());
    EXPECT_NE(text.find(" (mocktime: 1970-01-02 00:00:00) mocked\n"), std::string::npos) << text;
    // The stamps are masked first because MaskMicros looks for the marker they leave. The expected
    // text shows that microseconds go on the real stamp and not on the mocked one.
    EXPECT_EQ(MaskMicros(MaskStamps(text)), "<T>.uuuuuu (mocktime: <T>) mocked\n<T> plain\n");
}

TEST_F(DebugLogTest, SwitchingTimestampsOffKeepsTheLineState)
{
    DebugLogWrite("x");  // leaves the line open
    g_logTimestamps = false;
    DebugLogWrite("y\n");
    // The "y" write ended the line, but with stamps off the flag is not updated and keeps the
    // false left by "x". That is why "z" gets no stamp although it begins a line; its newline then
    // sets the flag for "w".
    EXPECT_FALSE(g_logAtLineStart);
    g_logTimestamps = true;
    DebugLogWrite("z\n");  // still counts as a continuation
    DebugLogWrite("w\n");
    EXPECT_EQ(MaskStamps(ReadFile(OpenLog())), "<T> xy\nz\n<T> w\n");
}

TEST_F(DebugLogTest, WriteReturnsTheCountOfItsOutput)
{
    g_logTimestamps = false;
    // A buffered line counts as written: eight letters and the newline make 9.
    EXPECT_EQ(DebugLogWrite("buffered\n"), 9);

    g_logToFile = false;
    // With the file and the console both off the line goes nowhere, so the count is 0 and nothing
    // is buffered for later.
    EXPECT_EQ(DebugLogWrite("nowhere\n"), 0);
    g_logToFile = true;

    g_logToConsole = true;
    testing::internal::CaptureStdout();
    const int n = DebugLogWrite("to console\n");
    // The capture ends before n is checked, so a failure message is not swallowed by it. The file
    // switch is on here too, but the console takes the line instead.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to console\n");
    EXPECT_EQ(n, 11);
    g_logToConsole = false;

    const auto path = OpenLog();
    EXPECT_EQ(DebugLogWrite("direct\n"), 7);
    // Neither the console line nor the one with no output reached the file.
    EXPECT_EQ(ReadFile(path), "buffered\ndirect\n");
}

TEST_F(DebugLogTest, BadFormatIsLoggedInsteadOfThrown)
{
    g_logTimestamps = false;
    // Too few arguments for the format must not throw out of a log call; the error and the raw
    // format are logged in place of the message.
    EXPECT_NO_THROW(LogMessage("two %d %d\n", 1));
    EXPECT_NO_THROW(LogMessage("none %s\n"));
    const std::string text = ReadFile(OpenLog());
    // The reason's wording is the formatting engine's; the frame is ours.
    const std::string tail1 = "\" while formatting log message: two %d %d\n";
    const std::string tail2 = "\" while formatting log message: none %s\n";
    // Each error is expected on one line, so the first newline separates the two. The +1 keeps it
    // with the first line.
    const size_t split = text.find('\n') + 1;
    const std::string line1 = text.substr(0, split);
    const std::string line2 = text.substr(split);
    for (const auto& [line, tail] : {std::pair{line1, tail1}, std::pair{line2, tail2}}) {
        // Seven is the length of the opening frame, and the strict comparison asks for some reason
        // text between frame and tail. It also keeps the subtraction below from wrapping around.
        ASSERT_GT(line.size(), 7 + tail.size()) << line;
        EXPECT_EQ(line.substr(0, 7), "Error \"") << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }
}

// Records whether the formatter ever asked for the text of the value.
struct Tattletale {
    // A pointer to the test's own flag, because the output operator receives the value as const
    // and still has to leave a mark.
    bool* formatted;
};
std::ostream& operator<<(std::ostream& os, const Tattletale& t)
{
    *t.formatted = true;
    return os << "told";
}

TEST_F(DebugLogTest, DisabledCategoryFormatsNothing)
{
    g_logTimestamps = false;
    bool formatted = false;
    // The mask is 0 here, so no category is on. Skipping the formatting is what keeps disabled
    // messages cheap.
    LogCategoryMessage(LogCategory::Net, "net %s\n", Tattletale{&formatted});
    EXPECT_FALSE(formatted);

    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Net) | static_cast<uint32_t>(LogCategory::Qt);
    // Other categories are on now, so a check for a nonzero mask would not be enough: the bit of
    // this category has to be tested.
    LogCategoryMessage(LogCategory::Tor, "tor %s\n", Tattletale{&formatted});
    EXPECT_FALSE(formatted);
    LogCategoryMessage(LogCategory::Qt, "qt %s\n", Tattletale{&formatted});
    EXPECT_TRUE(formatted);
    EXPECT_EQ(ReadFile(OpenLog()), "qt told\n");
}

TEST_F(DebugLogTest, ReportErrorLogsAndReturnsFalse)
{
    g_logTimestamps = false;
    // A byte is a character type in C++, so the expected "0a" shows that %02x prints it as a
    // number.
    const uint8_t method = 0x0a;
    // Does not fit 32 bits, so a %d that narrowed its argument would print a different number.
    const int64_t big = -9000000000LL;
    EXPECT_FALSE(ReportError("out of disk space"));
    EXPECT_FALSE(ReportError("%s: Failed to open file %s", __func__, std::string("blk00000.dat")));
    EXPECT_FALSE(ReportError("Proxy requested wrong authentication method %02x", method));
    EXPECT_FALSE(ReportError("coinbase pays too much (actual=%d vs limit=%d)", big, int64_t{5}));
    EXPECT_FALSE(ReportError("headers message size = %u", uint32_t{2001}));
    // ReportError adds the prefix and the newline itself. The name printed for __func__ is
    // TestBody, the method that googletest generates for each test.
    EXPECT_EQ(ReadFile(OpenLog()),
              "ERROR: out of disk space\n"
              "ERROR: TestBody: Failed to open file blk00000.dat\n"
              "ERROR: Proxy requested wrong authentication method 0a\n"
              "ERROR: coinbase pays too much (actual=-9000000000 vs limit=5)\n"
              "ERROR: headers message size = 2001\n");
}

TEST_F(DebugLogTest, ReportErrorPassesAFormatErrorOn)
{
    // Unlike LogMessage, which logs a bad format and carries on, ReportError lets the exception
    // reach its caller.
    EXPECT_THROW((void)ReportError("%d %d", 1), strformat::format_error);
}

TEST_F(DebugLogTest, FailedOpenKeepsTheLinesWaiting)
{
    g_logTimestamps = false;
    LogMessage("kept\n");
    const auto missing = boost::filesystem::path(m_dir.path().string()) / "no-such-dir" / "debug.log";
    // The parent folder does not exist, so the file cannot be made. The buffer must survive, and
    // lines logged after the failure must join it in order.
    EXPECT_FALSE(OpenDebugLogFile(missing));
    LogMessage("later\n");
    EXPECT_EQ(ReadFile(OpenLog()), "kept\nlater\n");
}

TEST_F(DebugLogTest, ExceptionReportIsFramed)
{
    g_logTimestamps = false;
    const std::runtime_error error("boom");
    testing::internal::CaptureStderr();
    PrintExceptionReport(&error, "scheduler");
    // A null pointer stands for an exception of unknown type, which is reported without a type
    // name or message.
    PrintExceptionReport(nullptr, "ProcessMessages()");
    // Taken before OpenLog so the capture has ended when the file is opened and checked.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string logged = ReadFile(OpenLog());
    // With stamps off the log and stderr must hold identical text, so the checks below need to
    // look at one of them.
    EXPECT_EQ(logged, err);

    const std::string frame = "\n\n************************\n";
    // The spelling of a type name depends on the compiler, so it is taken from typeid here instead
    // of being written out.
    const std::string type = typeid(error).name();
    // The start of the second report is the place where the two are split.
    const size_t unknownAt = logged.find(frame + "UNKNOWN EXCEPTION");
    ASSERT_NE(unknownAt, std::string::npos) << logged;
    const std::string first = logged.substr(0, unknownAt);
    const std::string second = logged.substr(unknownAt);

    const std::string head = frame + "EXCEPTION: " + type + "       \nboom       \n";
    EXPECT_EQ(first.substr(0, head.size()), head) << first;
    const std::string end1 = " in scheduler       \n\n";
    // The text between head and end is left unchecked, but the two must not overlap, and the
    // length test keeps the subtraction below from wrapping.
    ASSERT_GE(first.size(), head.size() + end1.size());
    EXPECT_EQ(first.substr(first.size() - end1.size()), end1) << first;

    const std::string head2 = frame + "UNKNOWN EXCEPTION       \n";
    EXPECT_EQ(second.substr(0, head2.size()), head2) << second;
    const std::string end2 = " in ProcessMessages()       \n\n";
    ASSERT_GE(second.size(), head2.size() + end2.size());
    EXPECT_EQ(second.substr(second.size() - end2.size()), end2) << second;
}

// Writes size bytes of a pattern that differs along the file.
void WritePatternFile(const boost::filesystem::path& path, size_t size)
{
    std::string data(size, '\0');
    // The letter changes every 7 bytes and the pattern repeats after 7 * 26 = 182 bytes, so a cut
    // that is a few bytes off gives different text.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i / 7) % 26);
    std::ofstream(path.string(), std::ios::binary) << data;
}

TEST(DebugLogTrim, CutsOnlyAboveTheThreshold)
{
    yelt_test::TempDir dir;
    const boost::filesystem::path path = boost::filesystem::path(dir.path().string()) / "debug.log";

    // Exactly 11000000 bytes is still within the limit, so the file must come back unchanged.
    WritePatternFile(path, 11000000);
    const std::string exact = ReadFile(path);
    TrimDebugLogFile(path);
    EXPECT_EQ(ReadFile(path), exact);

    // One byte over the limit triggers the cut to the last 10000000 bytes, which drops the first
    // 1000001. The gap between limit and result spares the file from being cut again at every
    // start.
    WritePatternFile(path, 11000001);
    const std::string over = ReadFile(path);
    TrimDebugLogFile(path);
    const std::string trimmed = ReadFile(path);
    ASSERT_EQ(trimmed.size(), 10000000u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of ten million bytes.
    EXPECT_TRUE(trimmed == over.substr(over.size() - 10000000));

    const boost::filesystem::path missing = boost::filesystem::path(dir.path().string()) / "absent.log";
    // A log that does not exist yet is left alone: no error, and no empty file in its place.
    TrimDebugLogFile(missing);
    EXPECT_FALSE(boost::filesystem::exists(missing));
}

TEST(DebugLogPath, RelativeNamesLiveInTheNetworkDirectory)
{
    yelt_test::TempDir dir;
    const boost::filesystem::path base(dir.path().string());
    const char* argv[] = {"yeltcoin", nullptr};
    SelectBaseChainParams(CHAIN_NAME_REGTEST);
    g_argStore.OverrideArg("-datadir", base.string());
    // The options were changed directly, so the cache has to be cleared before the first path is
    // asked for.
    ClearDataDirectoryCache();

    // With no file name given the log is debug.log, and the regtest folder comes from the chain
    // chosen above.
    EXPECT_EQ(DebugLogFilePath(), base / "regtest" / "debug.log");
    g_argStore.OverrideArg("-debuglogfile", "logs.txt");
    EXPECT_EQ(DebugLogFilePath(), base / "regtest" / "logs.txt");
    const boost::filesystem::path absolute = base / "elsewhere" / "node.log";
    g_argStore.OverrideArg("-debuglogfile", absolute.string());
    // An absolute path is taken as it stands, without the data directory or network folder;
    // nothing here creates its parent.
    EXPECT_EQ(DebugLogFilePath(), absolute);

    // There is no fixture here, so the test resets the options itself by parsing a command line
    // that holds the program name alone.
    g_argStore.ParseCommandLine(1, argv);
    ClearDataDirectoryCache();
}

TEST(LogRateLimiter, BurstPerWindowThenTheCountOfDroppedLines)
{
    // Three lines per window of ten seconds. Admit takes the time in microseconds, hence the
    // factor s below.
    LogRateLimiter limiter(3, 10);
    const int64_t s = 1000000;
    struct Step {
        int64_t at;
        bool admitted;
        uint64_t dropped; // checked when admitted
    } steps[] = {
        {100 * s, true, 0},       {100 * s, true, 0},      {105 * s, true, 0},
        {106 * s, false, 0},      {109 * s + 999999, false, 0}, // still the first window
        {110 * s, true, 2},       {110 * s, true, 0},      {111 * s, true, 0}, {111 * s, false, 0},
        {150 * s, true, 1},       // a quiet spell opens a window at once
        {140 * s, true, 0},       // a clock that steps back does too
        {141 * s, true, 0},       {141 * s, true, 0},      {141 * s, false, 0},
    };
    // The window opened at 100 s admits three lines and drops two, the second at 109.999999 s. At
    // 110 s a new window opens and reports those 2. It drops one line at 111 s, which the line at
    // 150 s reports.
    for (const Step& step : steps) {
        // A starting value that no step expects shows that an admitted line writes the count, even
        // when it is 0.
        uint64_t dropped = 12345;
        EXPECT_EQ(limiter.Admit(step.at, &dropped), step.admitted) << step.at;
        if (step.admitted) {
            EXPECT_EQ(dropped, step.dropped) << step.at;
        }
    }
    // The tests' reset starts every limiter afresh.
    TEST_ResetDebugLog();
    uint64_t dropped = 12345;
    // Before the reset the window at 140 s was full with one line dropped. Being admitted with a
    // count of 0 shows that both the window and the count were wiped.
    EXPECT_TRUE(limiter.Admit(141 * s, &dropped));
    EXPECT_EQ(dropped, 0u);
}

TEST_F(DebugLogTest, RateLimitedLinesStopAtTheBoundAndTheNextSaysHowManyWent)
{
    // The file is opened first because the test reads it between writes, comparing the growing
    // text each time.
    const boost::filesystem::path path = OpenLog();
    g_logTimestamps = false;
    // A window of an hour keeps the whole loop inside one window, so 48 of the 50 lines are
    // dropped and no count line appears yet.
    LogRateLimiter limiter(2, 3600);
    for (int i = 0; i < 50; ++i) LogMessageRateLimited(limiter, "peer line %d\n", i);
    EXPECT_EQ(ReadFile(path), "peer line 0\npeer line 1\n");

    // A refusal's line is bounded too; the refusal is not.
    LogRateLimiter refusals(1, 3600);
    // Both calls return false though only the first is logged, so a caller's control flow does not
    // depend on the limit.
    EXPECT_FALSE(ReportErrorRateLimited(refusals, "refused %d", 1));
    EXPECT_FALSE(ReportErrorRateLimited(refusals, "refused %d", 2));
    EXPECT_EQ(ReadFile(path), "peer line 0\npeer line 1\nERROR: refused 1\n");

    // A category that is off spends nothing of the bound.
    LogRateLimiter quiet(1, 3600);
    // The category is off, so this line must not use up the single place. If it did, "shown" would
    // be dropped.
    LogCategoryMessageRateLimited(LogCategory::Net, quiet, "hidden\n");
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Net);
    LogCategoryMessageRateLimited(LogCategory::Net, quiet, "shown\n");
    LogCategoryMessageRateLimited(LogCategory::Net, quiet, "over\n");
    EXPECT_EQ(ReadFile(path), "peer line 0\npeer line 1\nERROR: refused 1\nshown\n");

    // The first line of a new window: the count of those left out, then it.
    LogRateLimiter brief(1, 1);
    uint64_t dropped = 0;
    // The window is opened by hand at one second past the epoch, and three further calls one
    // microsecond later are refused. That leaves a count of 3 without waiting for a real window to
    // pass.
    ASSERT_TRUE(brief.Admit(1000000, &dropped));
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(brief.Admit(1000001, &dropped));
    LogMessageRateLimited(brief, "again\n"); // the real clock is long past that window
    // The count goes on a line of its own before the admitted message, and it names only what this
    // limiter dropped, not the lines lost to the others above.
    EXPECT_EQ(ReadFile(path), "peer line 0\npeer line 1\nERROR: refused 1\nshown\n"
                              "(3 more lines like the next one were not logged: too many in a short time)\nagain\n");
}

} // namespace
