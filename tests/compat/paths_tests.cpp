#include <compat/paths.h>

#include <common/test_util.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Restores HOME when the test ends.
class HomeGuard {
public:
    HomeGuard()
    {
        if (const char* h = std::getenv("HOME")) m_saved = h;
    }
    ~HomeGuard()
    {
        if (m_saved) setenv("HOME", m_saved->c_str(), 1);
        else unsetenv("HOME");
    }

private:
    std::optional<std::string> m_saved;
};

TEST(CompatPaths, HomeComesFromTheEnvironment)
{
    HomeGuard guard;
    yelt_test::TempDir dir;
    ASSERT_EQ(setenv("HOME", dir.path().c_str(), 1), 0);
    EXPECT_EQ(compat::HomeDirectory(), dir.path().string());
}

TEST(CompatPaths, EmptyHomeIsNotUsed)
{
    HomeGuard guard;
    ASSERT_EQ(setenv("HOME", "", 1), 0);
    // Falls back to the password entry; whatever it finds, it is never the
    // empty HOME taken as the current directory.
    const std::string home = compat::HomeDirectory();
    if (!home.empty()) {
        EXPECT_EQ(home.front(), '/');
    }
}

} // namespace
