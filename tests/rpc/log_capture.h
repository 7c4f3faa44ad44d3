// Collects what the debug log writes while it lives, through a log file of
// its own (standard output stays free for the test's failure reports).
#ifndef YELT_TESTS_RPC_LOG_CAPTURE_H
#define YELT_TESTS_RPC_LOG_CAPTURE_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <util/logging.h>

namespace yelt_test {

class LogCapture
{
public:
    explicit LogCapture(const std::filesystem::path& file) : m_file(file)
    {
        TEST_ResetDebugLog();
        g_logToConsole = false;
        (void)OpenDebugLogFile(m_file.string());
    }
    ~LogCapture() { TEST_ResetDebugLog(); }

    // Everything written since the last call.
    std::string Take()
    {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string all = ss.str();
        const std::string fresh = all.size() > m_seen ? all.substr(m_seen) : std::string();
        m_seen = all.size();
        return fresh;
    }

private:
    std::filesystem::path m_file;
    size_t m_seen = 0;
};

} // namespace yelt_test

#endif
