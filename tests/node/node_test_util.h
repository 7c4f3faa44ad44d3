// Shared helpers of the start-up tests: a fresh option store from a command
// line, and a capture of what the debug log writes.
#ifndef YELT_TESTS_NODE_NODE_TEST_UTIL_H
#define YELT_TESTS_NODE_NODE_TEST_UTIL_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <util/args.h>
#include <util/logging.h>

namespace node_test {

// Replaces g_argStore by exactly these options.
inline void SetArgs(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"yeltcoind"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Collects the log through the console switch, without time stamps.
class LogCapture {
public:
    LogCapture() : m_console(g_logToConsole), m_stamps(g_logTimestamps)
    {
        g_logToConsole = true;
        g_logTimestamps = false;
        testing::internal::CaptureStdout();
    }
    ~LogCapture() { Text(); }
    std::string Text()
    {
        if (!m_done) {
            m_text = testing::internal::GetCapturedStdout();
            g_logToConsole = m_console;
            g_logTimestamps = m_stamps;
            m_done = true;
        }
        return m_text;
    }

private:
    bool m_console;
    bool m_stamps;
    bool m_done = false;
    std::string m_text;
};

} // namespace node_test

#endif
