/*
 * Tests the file lock between processes and within one. The fixture gives each test its own folder
 * with an existing .lock file; a test takes the lock in its own process, and TryLockInChild then
 * shows what another process would get for a path.
 */
#include <compat/filelock.h>

#include <common/test_util.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// Result codes a forked child reports through its exit status.
constexpr int CHILD_LOCKED = 10;
constexpr int CHILD_HELD_ELSEWHERE = 11;
constexpr int CHILD_FAILED = 12;

// Tries the lock from a separate process, as a second node instance would.
int TryLockInChild(const std::string& path)
{
    pid_t pid = fork();
    // The child leaves through _exit, so it never returns into the test runner and does not flush
    // output buffers copied from the parent. A lock it took ends with the process.
    if (pid == 0) {
        compat::FileLock lock;
        switch (lock.TryLock(path)) {
        case compat::FileLockResult::Locked: _exit(CHILD_LOCKED);
        case compat::FileLockResult::HeldElsewhere: _exit(CHILD_HELD_ELSEWHERE);
        case compat::FileLockResult::Failed: _exit(CHILD_FAILED);
        }
        _exit(1);
    }
    int status = 0;
    // A failed fork or wait, or a child killed by a signal, gives -1, which equals none of the
    // CHILD_ codes, so the caller's comparison fails.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_lockPath = (m_dir.path() / ".lock").string();
        std::ofstream(m_lockPath).put('\0');
    }
    yelt_test::TempDir m_dir;
    std::string m_lockPath;
};

TEST_F(FileLockTest, SecondProcessIsKeptOutUntilRelease)
{
    compat::FileLock lock;
    ASSERT_EQ(lock.TryLock(m_lockPath), compat::FileLockResult::Locked);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(TryLockInChild(m_lockPath), CHILD_HELD_ELSEWHERE);

    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(TryLockInChild(m_lockPath), CHILD_LOCKED);
}

TEST_F(FileLockTest, SymlinkedPathSeesTheSameLock)
{
    const auto link = m_dir.path() / "alias";
    // The link points at the folder itself, so alias/.lock is the same file under another name;
    // comparing path texts would miss the conflict.
    std::filesystem::create_directory_symlink(m_dir.path(), link);
    compat::FileLock lock;
    ASSERT_EQ(lock.TryLock(m_lockPath), compat::FileLockResult::Locked);
    EXPECT_EQ(TryLockInChild((link / ".lock").string()), CHILD_HELD_ELSEWHERE);
}

TEST_F(FileLockTest, OtherOpenAndCloseOfTheFileKeepsTheLock)
{
    compat::FileLock lock;
    ASSERT_EQ(lock.TryLock(m_lockPath), compat::FileLockResult::Locked);
    // A classic POSIX record lock would vanish when any descriptor of the
    // file in this process is closed.
    int fd = open(m_lockPath.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    close(fd);
    { std::ifstream reader(m_lockPath); }
    EXPECT_EQ(TryLockInChild(m_lockPath), CHILD_HELD_ELSEWHERE);
}

TEST_F(FileLockTest, SecondOpenInTheSameProcessConflicts)
{
    compat::FileLock first, second;
    ASSERT_EQ(first.TryLock(m_lockPath), compat::FileLockResult::Locked);
    // A classic POSIX record lock belongs to the whole process and would be granted again here.
    EXPECT_EQ(second.TryLock(m_lockPath), compat::FileLockResult::HeldElsewhere);
    EXPECT_FALSE(second.IsLocked());
}

TEST_F(FileLockTest, MovedLockStaysHeld)
{
    compat::FileLock lock;
    ASSERT_EQ(lock.TryLock(m_lockPath), compat::FileLockResult::Locked);
    compat::FileLock moved(std::move(lock));
    // The moved-from object is read on purpose: it must no longer claim the lock.
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(moved.IsLocked());
    EXPECT_EQ(TryLockInChild(m_lockPath), CHILD_HELD_ELSEWHERE);
}

TEST_F(FileLockTest, DestructionReleases)
{
    {
        // The inner scope destroys the lock while this process lives on, so the release cannot
        // come from process exit.
        compat::FileLock lock;
        ASSERT_EQ(lock.TryLock(m_lockPath), compat::FileLockResult::Locked);
    }
    EXPECT_EQ(TryLockInChild(m_lockPath), CHILD_LOCKED);
}

TEST_F(FileLockTest, MissingFileFailsWithReason)
{
    compat::FileLock lock;
    std::string error;
    EXPECT_EQ(lock.TryLock((m_dir.path() / "nodir" / ".lock").string(), &error), compat::FileLockResult::Failed);
    EXPECT_NE(error.find("nodir"), std::string::npos);
    EXPECT_FALSE(lock.IsLocked());
}

} // namespace
