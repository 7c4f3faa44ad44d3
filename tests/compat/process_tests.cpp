/*
 * Checks how commands run through the shell, what they inherit from this process, and how the
 * open-file limit and SIGPIPE are handled. Most tests have the shell do the checking and read the
 * verdict from the status that compat::RunShellCommand returns. Signal actions belong to the whole
 * process, so one test works in a forked child and another puts the old SIGPIPE action back.
 */
#include <compat/files.h>
#include <compat/process.h>

#include <common/test_util.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(CompatProcess, ShellStatusIsDecoded)
{
    struct Case {
        const char* command;
        int status;
    };
    // In the kill row $$ is the shell itself, so no exit status exists: death by signal 9 has to
    // be turned into 128 + 9 = 137. Status 127 is the shell's own answer for a command it cannot
    // find.
    const Case cases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"false", 1},
        {"kill -9 $$", 128 + 9},
        {"no_such_command_for_yelt_tests 2>/dev/null", 127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compat::RunShellCommand(c.command), c.status) << c.command;
    }
}

TEST(CompatProcess, CommandRunsThroughTheShell)
{
    yelt_test::TempDir dir;
    const auto out = dir.path() / "out";
    // Redirection and variable expansion need a real shell.
    const std::string cmd = "X=notified; echo \"$X\" > '" + out.string() + "'";
    ASSERT_EQ(compat::RunShellCommand(cmd), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "notified");
}

TEST(CompatProcess, OpenFilesDoNotLeakIntoCommands)
{
    yelt_test::TempDir dir;
    FILE* f = compat::OpenFileCloexec((dir.path() / "wallet.dat").string(), "w");
    ASSERT_NE(f, nullptr);
    const std::string fd = std::to_string(fileno(f));
    // The shell sees its own descriptors under /proc/$$/fd.
    EXPECT_EQ(compat::RunShellCommand("test -e /proc/$$/fd/0"), 0);
    EXPECT_EQ(compat::RunShellCommand("test ! -e /proc/$$/fd/" + fd), 0);
    // Closed only after the check, since a descriptor closed earlier would be absent from the
    // shell in any case.
    std::fclose(f);
}

TEST(CompatProcess, DescriptorLimitNeverExceedsHardLimit)
{
    EXPECT_EQ(compat::RaiseFileDescriptorLimit(8), 8);

    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int got = compat::RaiseFileDescriptorLimit(100000000);
    struct rlimit after;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_GT(got, 0);
    EXPECT_LE(static_cast<rlim_t>(got), after.rlim_cur);
    EXPECT_GE(after.rlim_cur, before.rlim_cur); // never lowered
    if (after.rlim_max != RLIM_INFINITY) {
        EXPECT_LE(static_cast<rlim_t>(got), after.rlim_max);
    }
}

TEST(CompatProcess, BrokenPipeGivesAnErrorInsteadOfASignal)
{
    // In a child, so the test process keeps its own signal setup.
    pid_t pid = fork();
    if (pid == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        // With the only read end closed, the write below raises SIGPIPE, or fails with EPIPE once
        // the signal is ignored.
        close(fds[0]);
        if (!compat::IgnoreBrokenPipeSignal()) _exit(3);
        const ssize_t n = write(fds[1], "x", 1);
        _exit(n < 0 && errno == EPIPE ? 0 : 4);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child died from a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The node ignores SIGPIPE; a command it starts must not inherit that (a
// shell that starts with a signal ignored cannot take it back).
TEST(CompatProcess, CommandsStartWithTheDefaultBrokenPipeAction)
{
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
    ASSERT_TRUE(compat::IgnoreBrokenPipeSignal());
    // Were SIGPIPE still ignored in the shell, the kill would do nothing and the command would end
    // with status 0.
    EXPECT_EQ(compat::RunShellCommand("kill -PIPE $$; exit 0"), 128 + SIGPIPE);
    ASSERT_EQ(sigaction(SIGPIPE, &before, nullptr), 0);
}

} // namespace
