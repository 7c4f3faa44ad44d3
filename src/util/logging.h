// The process's one diagnostic log: the writer every message goes through,
// the logging calls built on it, the debug categories, the framed report of
// an escaped exception, and the "debug.log" file.
//
// Any thread may log at any time. The writer stamps a text only when it
// starts a new line. Until OpenDebugLogFile succeeds, file-bound lines wait
// in memory in the order they were written. The switches below are set once
// during start-up, before other threads log.
#ifndef YELT_UTIL_LOGGING_H
#define YELT_UTIL_LOGGING_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include <util/strformat.h>

// Debug categories: one bit each, selected by "-debug" and the "logging" RPC.
enum class LogCategory : uint32_t {
    None = 0,
    Net = 0x1,
    Tor = 0x2,
    Mempool = 0x4,
    Http = 0x8,
    Bench = 0x10,
    Zmq = 0x20,
    Db = 0x40,
    Rpc = 0x80,
    EstimateFee = 0x100,
    AddrMan = 0x200,
    SelectCoins = 0x400,
    Reindex = 0x800,
    CmpctBlock = 0x1000,
    Rand = 0x2000,
    Prune = 0x4000,
    Proxy = 0x8000,
    MempoolRej = 0x10000,
    LibEvent = 0x20000,
    CoinDb = 0x40000,
    Qt = 0x80000,
    LevelDb = 0x100000,
    All = 0xFFFFFFFF,
};

// One row of the category table: a flag and the name "-debug" accepts.
struct LogCategoryEntry {
    uint32_t flag;
    const char* name;
};

static constexpr size_t LOG_CATEGORY_ROWS = 25;

// The rows in their fixed order ("0", "none", the real categories, "1",
// "all"). Constant data, so it is usable even before main.
extern const LogCategoryEntry LogCategoryTable[LOG_CATEGORY_ROWS];

// A category name and whether it is enabled (the "logging" RPC reply).
struct LogCategoryState {
    std::string category;
    bool active;
};

// Enabled categories; read without a lock by every LogCategoryMessage.
extern std::atomic<uint32_t> g_logCategoryMask;

extern bool g_logToConsole;     // "-printtoconsole": standard output instead of the file
extern bool g_logTimestamps;    // "-logtimestamps"
extern bool g_logTimeMicros;    // "-logtimemicros"
extern bool g_logIpAddresses;   // "-logips"; read by the network code only
extern bool g_logToFile;        // always on

// True when the last text written ended a line, so the next one is stamped.
extern std::atomic<bool> g_logAtLineStart;

// Writes text to standard output (with -printtoconsole) or to the log file,
// or keeps it in memory until the file opens. A text that starts a line is
// stamped first (when timestamps are on). Returns the number of characters
// written or kept, 0 when no output is on. Write errors are ignored.
int DebugLogWrite(const std::string& text);

// Creates the log mutex and the list of waiting lines, once per process
// (guarded by a once-flag; later calls do nothing). The writer and the file
// opening call it themselves, so logging works even before main.
void InitDebugLogState();

// Formats and logs. A format that does not fit the arguments never throws:
// the line 'Error "<reason>" while formatting log message: <format>' is
// logged instead.
template <typename... Args>
void LogMessage(const char* fmt, const Args&... args)
{
    std::string text;
    try {
        text = FormatString(fmt, args...);
    } catch (const strformat::format_error& e) {
        text = std::string("Error \"") + e.what() + "\" while formatting log message: " + fmt;
    }
    DebugLogWrite(text);
}

// True when any bit of category is enabled in g_logCategoryMask.
inline bool LogCategoryEnabled(LogCategory category)
{
    return (g_logCategoryMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(category)) != 0;
}

// As LogMessage, only when the category is enabled; otherwise the arguments
// are not formatted (one atomic load and an AND).
template <typename... Args>
void LogCategoryMessage(LogCategory category, const char* fmt, const Args&... args)
{
    if (LogCategoryEnabled(category)) LogMessage(fmt, args...);
}

// Logs "ERROR: " + the formatted text + "\n" and returns false, so a failing
// function can end with `return ReportError(...)`. A format that does not fit
// its arguments throws strformat::format_error to the caller.
template <typename... Args>
[[nodiscard]] bool ReportError(const char* fmt, const Args&... args)
{
    DebugLogWrite("ERROR: " + FormatString(fmt, args...) + "\n");
    return false;
}

// A bound on the lines one call site writes when outside input (a peer's
// message, an RPC client) decides how often it runs: at most `burst` lines in
// each window of `windowSeconds`, counted from the first line of the window.
// Lines over the bound are dropped and counted; the next line let through is
// preceded by one that gives their number. Any thread; keep one limiter per
// call site (a function-local static).
class LogRateLimiter
{
public:
    static constexpr uint32_t DEFAULT_BURST = 10;
    static constexpr int64_t DEFAULT_WINDOW_SECONDS = 60;

    explicit LogRateLimiter(uint32_t burst = DEFAULT_BURST, int64_t windowSeconds = DEFAULT_WINDOW_SECONDS);
    ~LogRateLimiter();
    LogRateLimiter(const LogRateLimiter&) = delete;
    LogRateLimiter& operator=(const LogRateLimiter&) = delete;

    // Whether a line may be written at nowMicros. When it may, *dropped is
    // set to the number of lines refused since the last one let through.
    [[nodiscard]] bool Admit(int64_t nowMicros, uint64_t* dropped);

    // Forgets the window and the count (TEST_ResetDebugLog does it for all).
    void Reset();

private:
    std::mutex m_mutex;
    const uint32_t m_burst;
    const int64_t m_windowMicros;
    bool m_started = false;     // guarded by m_mutex
    int64_t m_windowStart = 0;  // guarded by m_mutex
    uint32_t m_used = 0;        // guarded by m_mutex
    uint64_t m_refused = 0;     // guarded by m_mutex
};

// Admit at the current time; when lines were dropped before this one, logs
// the line that says how many.
[[nodiscard]] bool AdmitRateLimitedLine(LogRateLimiter& limiter);

// As LogMessage, within the limiter's bound.
template <typename... Args>
void LogMessageRateLimited(LogRateLimiter& limiter, const char* fmt, const Args&... args)
{
    if (AdmitRateLimitedLine(limiter)) LogMessage(fmt, args...);
}

// As ReportError, within the limiter's bound: false whether or not the line
// was written.
template <typename... Args>
[[nodiscard]] bool ReportErrorRateLimited(LogRateLimiter& limiter, const char* fmt, const Args&... args)
{
    if (AdmitRateLimitedLine(limiter)) return ReportError(fmt, args...);
    return false;
}

// As LogCategoryMessage, within the limiter's bound; a disabled category
// uses none of it.
template <typename... Args>
void LogCategoryMessageRateLimited(LogCategory category, LogRateLimiter& limiter, const char* fmt,
                                   const Args&... args)
{
    if (LogCategoryEnabled(category) && AdmitRateLimitedLine(limiter)) LogMessage(fmt, args...);
}

// Looks up a category by its exact (case-sensitive) name. The empty name
// means all bits. Returns false when either pointer is null or no row has
// that name; *flag is then unchanged.
[[nodiscard]] bool LookupLogCategory(uint32_t* flag, const std::string* name);

// The real category names (not "0", "none", "1", "all"), in table order,
// joined by ", ".
std::string JoinLogCategoryNames();

// One state per real category, in table order.
std::vector<LogCategoryState> ListLogCategoryStates();

// Logs and prints to standard error a framed report of an exception that
// escaped a thread or handler; e may be null for an unknown exception.
void PrintExceptionReport(const std::exception* e, const char* threadName);

// Opens path for appending, makes it unbuffered and writes out the lines that
// waited in memory, in order. Call once (start-up passes DebugLogFilePath() of
// util/datadir.h).
// False when the file cannot be opened; the lines then keep waiting.
[[nodiscard]] bool OpenDebugLogFile(const boost::filesystem::path& path);

// Cuts a log file larger than 11000000 bytes to its last 10000000 bytes.
// Does nothing when the file is missing, unreadable or small enough.
void TrimDebugLogFile(const boost::filesystem::path& path);

// Test hook: closes the log file, drops the waiting lines and resets every
// LogRateLimiter, so that each test starts from an empty buffer, can open a
// file of its own and sees lines the tests before it used up. Not for use
// outside tests.
void TEST_ResetDebugLog();

#endif
