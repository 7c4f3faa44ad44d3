// The debug log of one test, written to a file in a temporary folder, for
// tests that check what the CryptoNote code logs.
#ifndef YELT_TESTS_CN_UTILS_COMMON_DEBUG_LOG_CAPTURE_H
#define YELT_TESTS_CN_UTILS_COMMON_DEBUG_LOG_CAPTURE_H

#include <util/logging.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/test_util.h"

namespace yelt_test {

class DebugLogCapture
{
public:
    DebugLogCapture()
    {
        TEST_ResetDebugLog();
        m_path = (m_dir.path() / "debug.log").string();
        EXPECT_TRUE(OpenDebugLogFile(m_path));
    }
    ~DebugLogCapture() { TEST_ResetDebugLog(); }
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    std::string Text() const
    {
        std::ifstream in(m_path);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    /** How often `what` occurs in the log. */
    size_t Count(const std::string& what) const { return yelt_test::CountOf(Text(), what); }

private:
    TempDir m_dir;
    std::string m_path;
};

} // namespace yelt_test

#endif
