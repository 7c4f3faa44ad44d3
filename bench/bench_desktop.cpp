// The desktop program as a user waits for it, on an empty regtest
// directory, offscreen: from the process start to the main window on
// screen, and from the request to quit to the process exit (the orderly
// shutdown of the node behind the shutdown window).
//
// The program runs under yelt_qt_driver of the same build (or
// YELT_QT_DRIVER), which reports when the main window shows and then asks
// for the shutdown.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

std::string DriverPath()
{
    if (const char* env = std::getenv("YELT_QT_DRIVER")) return env;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "yelt_qt_driver";
    buf[n] = '\0';
    return (fs::path(buf).parent_path().parent_path() / "tests" / "qt" / "shell" / "yelt_qt_driver").string();
}

struct Timings {
    double startToWindow = 0; // seconds
    double quitToExit = 0;
    bool ok = false;
};

// One run of the program on a fresh data directory under root.
Timings RunOnce(const std::string& driver, const fs::path& root)
{
    using Clock = std::chrono::steady_clock;
    Timings timings;
    const fs::path datadir = fs::unique_path(root / "run-%%%%%%%%");
    fs::create_directories(datadir / "home" / "runtime");
    fs::permissions(datadir / "home" / "runtime", fs::owner_all);

    int out[2];
    if (pipe(out) != 0) return timings;
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", 1);
        if (null >= 0) dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string home = (datadir / "home").string();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
        setenv("YELT_DRIVER_QUIT", "shown", 1);
        const std::string dirArg = "-datadir=" + datadir.string();
        execl(driver.c_str(), driver.c_str(), "-regtest", dirArg.c_str(), "-listen=0", "-dnsseed=0", "-connect=0",
              "-upnp=0", "-listenonion=0", "-discover=0", "-server=0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    Clock::time_point shown{}, quit{};
    char line[4096];
    while (lines && std::fgets(line, sizeof(line), lines)) {
        const std::string text(line);
        if (text.rfind("shown CorvynGUI", 0) == 0) shown = Clock::now();
        if (text.rfind("quit", 0) == 0) quit = Clock::now();
    }
    if (lines) std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto exited = Clock::now();
    timings.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && shown != Clock::time_point{} &&
                 quit != Clock::time_point{};
    timings.startToWindow = std::chrono::duration<double>(shown - started).count();
    timings.quitToExit = std::chrono::duration<double>(exited - quit).count();
    boost::system::error_code ignored;
    fs::remove_all(datadir, ignored);
    return timings;
}

void Run(benchmark::State& state, bool startUp)
{
    const std::string driver = DriverPath();
    if (!fs::exists(driver)) {
        state.SkipWithError(("no desktop driver at " + driver + " (build the tests)").c_str());
        return;
    }
    const fs::path root = fs::temp_directory_path() / fs::unique_path("yelt-bench-desktop-%%%%%%");
    fs::create_directories(root);
    for (auto _ : state) {
        const Timings timings = RunOnce(driver, root);
        if (!timings.ok) {
            state.SkipWithError("the program did not show its window and exit with 0");
            break;
        }
        state.SetIterationTime(startUp ? timings.startToWindow : timings.quitToExit);
    }
    boost::system::error_code ignored;
    fs::remove_all(root, ignored);
}

void BM_DesktopStartToMainWindow(benchmark::State& state) { Run(state, true); }
void BM_DesktopQuitToExit(benchmark::State& state) { Run(state, false); }

} // namespace

BENCHMARK(BM_DesktopStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DesktopQuitToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
