/*
 * Checks which folders count as private to the current user and when the runtime directory is
 * accepted. The first test takes one folder through several modes and, where permitted, another
 * owner; the second changes the variable and the folder's mode step by step, and a refusal shows
 * as an empty string.
 */
#include <compat/privatedir.h>

#include <common/test_util.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Restores XDG_RUNTIME_DIR when the test ends.
class RuntimeDirGuard {
public:
    RuntimeDirGuard()
    {
        if (const char* d = std::getenv("XDG_RUNTIME_DIR")) m_saved = d;
    }
    ~RuntimeDirGuard()
    {
        if (m_saved) setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> m_saved;
};

TEST(CompatPrivateDir, OnlyOwnerOnlyDirectories)
{
    yelt_test::TempDir dir;
    const std::string path = dir.path().string() + "/d";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    struct Case {
        mode_t mode;
        bool isPrivate;
    };
    // Any group or other permission bit rules a folder out: 0701 & 077 leaves 01, while 0500 & 077
    // leaves 0, so the owner need not have write permission.
    for (const Case& c : {Case{0700, true}, Case{0500, true}, Case{0750, false}, Case{0701, false},
                          Case{0710, false}, Case{0755, false}, Case{0707, false}}) {
        // chmod sets the mode exactly, whereas the mode given to mkdir is cut by the umask.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(compat::IsPrivateDirectory(path), c.isPrivate) << std::oct << c.mode;
    }
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    // Another owner's folder is never private to us (only a privileged run
    // can hand the folder to someone else).
    if (chown(path.c_str(), 65534, static_cast<gid_t>(-1)) == 0) {
        EXPECT_FALSE(compat::IsPrivateDirectory(path));
        ASSERT_EQ(chown(path.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    }

    const std::string file = dir.path().string() + "/f";
    std::ofstream(file) << "x";
    // Mode 0600 has no group or other bits, so the refusal must come from this not being a
    // directory.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_FALSE(compat::IsPrivateDirectory(file));
    EXPECT_FALSE(compat::IsPrivateDirectory(dir.path().string() + "/missing"));
    EXPECT_FALSE(compat::IsPrivateDirectory(""));
}

TEST(CompatPrivateDir, RuntimeDirectoryOnlyWhenAbsoluteAndPrivate)
{
    RuntimeDirGuard guard;
    yelt_test::TempDir dir;
    const std::string path = dir.path().string() + "/run";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);

    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", path.c_str(), 1), 0);
    EXPECT_EQ(compat::PrivateRuntimeDirectory(), path);
    // Only the mode changes here, so the refusal that follows is due to it alone.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    EXPECT_EQ(compat::PrivateRuntimeDirectory(), "");
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "relative/run", 1), 0);
    EXPECT_EQ(compat::PrivateRuntimeDirectory(), "");
    ASSERT_EQ(unsetenv("XDG_RUNTIME_DIR"), 0);
    EXPECT_EQ(compat::PrivateRuntimeDirectory(), "");
}

} // namespace
