/*
 * Names a fresh thread from inside and reads the name back there, so the test's own thread keeps
 * its name.
 */
#include <compat/threadname.h>

#include <pthread.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string NameSetInNewThread(const std::string& name)
{
    std::string seen;
    std::thread t([&] {
        compat::SetThreadName(name);
        char buf[64] = {};
        if (pthread_getname_np(pthread_self(), buf, sizeof(buf)) == 0) seen = buf;
    });
    // The join comes before seen is read, so the string needs no lock.
    t.join();
    return seen;
}

TEST(CompatThreadName, NamesAreCutTo15Bytes)
{
    struct Case {
        std::string given, kept;
    };
    // Linux keeps 16 bytes with the terminator: the 19 characters of "yeltcoin-httpworker" lose
    // their last four.
    const Case cases[] = {
        {"scheduler", "scheduler"},
        {"yeltcoin-http", "yeltcoin-http"},
        {"123456789012345", "123456789012345"},
        {"yeltcoin-httpworker", "yeltcoin-httpwo"},
        {"yeltcoin-scriptch", "yeltcoin-script"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameSetInNewThread(c.given), c.kept) << c.given;
    }
}

} // namespace
