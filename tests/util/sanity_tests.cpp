/*
 * Expects both runtime self-checks to return true on this platform.
 */
#include <util/sanity.h>

#include <gtest/gtest.h>

namespace {

TEST(Sanity, RuntimeLibrariesPass)
{
    EXPECT_TRUE(CheckBasicRuntime());
    EXPECT_TRUE(CheckStandardLibrary());
}

} // namespace
