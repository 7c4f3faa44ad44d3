/*
 * Turns log texts into stamped lines and sends them to standard output, to the log file, or to a
 * list in memory while no file is open. DebugLogWrite makes that choice; OpenDebugLogFile takes
 * the same mutex, empties the list into the file and ends the waiting stage. The category table
 * backs the lookup and listing functions. Rate limiters register in a process-wide set so that the
 * test hook can reach them, but each counts under its own lock.
 */
#include <util/logging.h>

#include <compat/assertions.h>
#include <compat/files.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <set>
#include <typeinfo>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include <util/utiltime.h>

// Keep the rows in step with LOG_CATEGORY_ROWS: too few would leave entries with a null name,
// which LookupLogCategory would then compare against.
const LogCategoryEntry LogCategoryTable[LOG_CATEGORY_ROWS] = {
    {0, "0"},
    {0, "none"},
    {0x1, "net"},
    {0x2, "tor"},
    {0x4, "mempool"},
    {0x8, "http"},
    {0x10, "bench"},
    {0x20, "zmq"},
    {0x40, "db"},
    {0x80, "rpc"},
    {0x100, "estimatefee"},
    {0x200, "addrman"},
    {0x400, "selectcoins"},
    {0x800, "reindex"},
    {0x1000, "cmpctblock"},
    {0x2000, "rand"},
    {0x4000, "prune"},
    {0x8000, "proxy"},
    {0x10000, "mempoolrej"},
    {0x20000, "libevent"},
    {0x40000, "coindb"},
    {0x80000, "qt"},
    {0x100000, "leveldb"},
    {0xFFFFFFFF, "1"},
    {0xFFFFFFFF, "all"},
};

std::atomic<uint32_t> g_logCategoryMask{0};

bool g_logToConsole = false;
bool g_logTimestamps = true;
bool g_logTimeMicros = false;
bool g_logIpAddresses = false;
bool g_logToFile = true;

std::atomic<bool> g_logAtLineStart{true};

namespace {

// Created on first use and never destroyed, so logging works before main and
// during static destruction.
std::once_flag g_debugLogInitFlag;
std::mutex* mutexDebugLog = nullptr;
// Once InitDebugLogState has run, exactly one of this list and fileout is non-null whenever
// mutexDebugLog is free; that mutex guards both.
std::list<std::string>* vMsgsBeforeOpenLog = nullptr;
FILE* fileout = nullptr;

// The log file is kept at this size when trimmed, and trimmed only when it
// has grown 10% beyond it.
constexpr long TRIM_KEEP_BYTES = 10000000;
constexpr uintmax_t TRIM_THRESHOLD_BYTES = 11000000;

bool IsRealCategory(uint32_t flag) { return flag != 0 && flag != 0xFFFFFFFF; }

std::string LineStamp()
{
    const int64_t now = CurrentTimeMicros();
    std::string stamp = FormatDateTime("%Y-%m-%d %H:%M:%S", now / 1000000);
    // The padding keeps leading zeros: 1700000000000042 splits into 1700000000 seconds and
    // ".000042".
    if (g_logTimeMicros) stamp += FormatString(".%06d", now % 1000000);
    const int64_t mock = GetMockedTime();
    if (mock != 0) stamp += " (mocktime: " + FormatDateTime("%Y-%m-%d %H:%M:%S", mock) + ")";
    return stamp;
}

// The running program's path for exception reports; empty when unknown.
std::string ExecutablePathText() { return std::string(); }

int WriteAll(FILE* out, const std::string& line)
{
    return static_cast<int>(std::fwrite(line.data(), 1, line.size(), out));
}

void CreateDebugLogState()
{
    assert(mutexDebugLog == nullptr);
    mutexDebugLog = new std::mutex;
    vMsgsBeforeOpenLog = new std::list<std::string>;
}

} // namespace

void InitDebugLogState() { std::call_once(g_debugLogInitFlag, CreateDebugLogState); }

int DebugLogWrite(const std::string& text)
{
    std::string line;
    if (g_logTimestamps) {
        if (g_logAtLineStart.load()) {
            line = LineStamp() + " " + text;
        } else {
            line = text;
        }
        // Remembers whether the next text continues this line: "abc" followed by "def\n" gets one
        // stamp, and the text after that gets a new one. The test uses text, not line, so an empty
        // text counts as an unfinished line.
        g_logAtLineStart.store(!text.empty() && text.back() == '\n');
    } else {
        line = text;
    }

    // Console output takes precedence: the function returns here, so nothing is written to the
    // file or kept for it.
    if (g_logToConsole) {
        const int written = WriteAll(stdout, line);
        std::fflush(stdout);
        return written;
    }
    if (!g_logToFile) return 0;

    // Must come before the lock, since the mutex itself is created on first use.
    InitDebugLogState();
    std::lock_guard<std::mutex> lock(*mutexDebugLog);
    if (fileout == nullptr) {
        assert(vMsgsBeforeOpenLog);
        // The line was stamped above, so it keeps the time it was logged, not the time the file
        // opens.
        vMsgsBeforeOpenLog->push_back(line);
        return static_cast<int>(line.size());
    }
    return WriteAll(fileout, line);
}

bool LookupLogCategory(uint32_t* flag, const std::string* name)
{
    if (flag == nullptr || name == nullptr) return false;
    if (name->empty()) {
        *flag = 0xFFFFFFFF;
        return true;
    }
    for (const LogCategoryEntry& row : LogCategoryTable) {
        if (*name == row.name) {
            *flag = row.flag;
            return true;
        }
    }
    return false;
}

std::string JoinLogCategoryNames()
{
    std::string joined;
    for (const LogCategoryEntry& row : LogCategoryTable) {
        if (!IsRealCategory(row.flag)) continue;
        if (!joined.empty()) joined += ", ";
        joined += row.name;
    }
    return joined;
}

std::vector<LogCategoryState> ListLogCategoryStates()
{
    // One load serves all rows, so the reply shows the mask at a single moment even if it changes
    // meanwhile.
    const uint32_t mask = g_logCategoryMask.load();
    std::vector<LogCategoryState> states;
    for (const LogCategoryEntry& row : LogCategoryTable) {
        if (!IsRealCategory(row.flag)) continue;
        states.push_back(LogCategoryState{row.name, (mask & row.flag) != 0});
    }
    return states;
}

namespace {

// Every limiter alive, for the test hook that resets them.
std::mutex& LimitersMutex()
{
    // Built on the first call, so a limiter constructed before main can already register. A static
    // limiter's constructor finishes after this mutex exists, so the mutex is also destroyed after
    // that limiter.
    static std::mutex mutex;
    return mutex;
}

std::set<LogRateLimiter*>& Limiters()
{
    static std::set<LogRateLimiter*>* limiters = new std::set<LogRateLimiter*>; // outlives every limiter
    return *limiters;
}

} // namespace

LogRateLimiter::LogRateLimiter(uint32_t burst, int64_t windowSeconds)
    : m_burst(burst), m_windowMicros(windowSeconds * 1000000)
{
    std::lock_guard<std::mutex> lock(LimitersMutex());
    Limiters().insert(this);
}

LogRateLimiter::~LogRateLimiter()
{
    std::lock_guard<std::mutex> lock(LimitersMutex());
    Limiters().erase(this);
}

// m_windowStart may stay stale, because a false m_started makes the next Admit open a new window.
void LogRateLimiter::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    m_used = 0;
    m_refused = 0;
}

// With a burst of 10 and a 60-second window, 13 quick calls admit 10 and refuse 3. The first call
// 60 seconds after the window began opens a new one and reports 3 through dropped. A burst of 0
// refuses every call.
bool LogRateLimiter::Admit(int64_t nowMicros, uint64_t* dropped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A clock that steps back opens a new window too, so a line is never
    // held off for longer than one window.
    if (!m_started || nowMicros - m_windowStart >= m_windowMicros || nowMicros < m_windowStart) {
        m_started = true;
        m_windowStart = nowMicros;
        // m_refused is deliberately not cleared with m_used: the refusals of the old window still
        // have to be reported by the line admitted next.
        m_used = 0;
    }
    if (m_used >= m_burst) {
        // dropped is left untouched on this path.
        ++m_refused;
        return false;
    }
    ++m_used;
    if (dropped != nullptr) *dropped = m_refused;
    m_refused = 0;
    return true;
}

bool AdmitRateLimitedLine(LogRateLimiter& limiter)
{
    uint64_t dropped = 0;
    if (!limiter.Admit(CurrentTimeMicros(), &dropped)) return false;
    // Admit has released the limiter's mutex by now, so no limiter lock is held while logging.
    // This notice does not count against the burst.
    if (dropped > 0) LogMessage("(%u more lines like the next one were not logged: too many in a short time)\n", dropped);
    return true;
}

void PrintExceptionReport(const std::exception* e, const char* threadName)
{
    const std::string exe = ExecutablePathText();
    const char* thread = threadName ? threadName : "";
    std::string message;
    if (e) {
        // std::exception is polymorphic, so typeid names the actual thrown type, not the base
        // class.
        const char* type = typeid(*e).name();
        if (*type == '*') ++type;
        message = FormatString("EXCEPTION: %s       \n%s       \n%s in %s       \n", type, e->what(), exe, thread);
    } else {
        message = FormatString("UNKNOWN EXCEPTION       \n%s in %s       \n", exe, thread);
    }
    // The report is passed as an argument, not as the format, so percent signs in what() are not
    // interpreted. The copy on standard error below does not depend on the logging switches.
    LogMessage("\n\n************************\n%s\n", message);
    std::fprintf(stderr, "\n\n************************\n%s\n", message.c_str());
}

bool OpenDebugLogFile(const boost::filesystem::path& path)
{
    InitDebugLogState();
    std::lock_guard<std::mutex> lock(*mutexDebugLog);
    assert(fileout == nullptr);
    assert(vMsgsBeforeOpenLog);

    fileout = compat::OpenFileCloexec(path.string(), "a");
    // The list is still intact and fileout still null, so lines go on collecting and another
    // attempt is possible.
    if (fileout == nullptr) return false;
    // Unbuffered: a line already logged survives a crash.
    std::setbuf(fileout, nullptr);
    // The mutex is held until the list is empty, so no new line can get into the file ahead of the
    // older ones.
    while (!vMsgsBeforeOpenLog->empty()) {
        WriteAll(fileout, vMsgsBeforeOpenLog->front());
        vMsgsBeforeOpenLog->pop_front();
    }
    delete vMsgsBeforeOpenLog;
    vMsgsBeforeOpenLog = nullptr;
    return true;
}

// Works on the path without taking the log mutex. A line appended between the read and the rewrite
// would be lost, so run it before OpenDebugLogFile. A file of 12000000 bytes loses its first
// 2000000; one of 10500000 is left alone. The cut is by bytes, so the result may begin in the
// middle of a line.
void TrimDebugLogFile(const boost::filesystem::path& path)
{
    FILE* file = compat::OpenFileCloexec(path.string(), "r");
    if (file == nullptr) return;
    boost::system::error_code ec;
    const uintmax_t size = boost::filesystem::file_size(path, ec);
    if (ec || size <= TRIM_THRESHOLD_BYTES) {
        std::fclose(file);
        return;
    }
    std::vector<char> kept(TRIM_KEEP_BYTES, 0);
    size_t got = 0;
    if (std::fseek(file, -TRIM_KEEP_BYTES, SEEK_END) == 0) got = std::fread(kept.data(), 1, kept.size(), file);
    std::fclose(file);
    // A failed read must not wipe the file.
    if (got == 0) return;

    // Opening with "w" empties the file, so this has to wait until the tail is in memory and the
    // reading handle is closed.
    file = compat::OpenFileCloexec(path.string(), "w");
    if (file == nullptr) return;
    std::fwrite(kept.data(), 1, got, file);
    std::fclose(file);
}

void TEST_ResetDebugLog()
{
    InitDebugLogState();
    std::lock_guard<std::mutex> lock(*mutexDebugLog);
    if (fileout != nullptr) {
        std::fclose(fileout);
        fileout = nullptr;
    }
    // A successful open deleted the list; with fileout null again, DebugLogWrite needs it back.
    if (vMsgsBeforeOpenLog == nullptr) vMsgsBeforeOpenLog = new std::list<std::string>;
    vMsgsBeforeOpenLog->clear();
    // The lock order is log mutex, limiter set, then each limiter's own mutex inside Reset. Code
    // that nests these locks must keep that order to avoid a deadlock.
    std::lock_guard<std::mutex> limitersLock(LimitersMutex());
    for (LogRateLimiter* limiter : Limiters()) limiter->Reset();
}
