// The data directory and debug log of a test that opens node files: -datadir
// pointed at a fresh folder, and the debug log written to a file of the
// test's own with plain lines (no timestamps, nothing on the console).
// Restore puts the options and the log settings back.
#ifndef YELT_TESTS_COMMON_NODE_FILES_H
#define YELT_TESTS_COMMON_NODE_FILES_H

#include "common/test_util.h"

#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <boost/filesystem/path.hpp>

#include <filesystem>
#include <string>

namespace yelt_test {

class NodeFiles
{
public:
    /** -datadir names DataDir() from now on. */
    void UseDataDir()
    {
        const std::string arg = "-datadir=" + m_dataDir.path().string();
        const char* argv[] = {"yeltcoin-qt", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        m_usesDataDir = true;
    }

    /** Opens the debug log at LogPath(); false if it cannot be opened. */
    [[nodiscard]] bool OpenLog()
    {
        TEST_ResetDebugLog();
        m_savedTimestamps = g_logTimestamps;
        m_savedConsole = g_logToConsole;
        g_logTimestamps = false;
        g_logToConsole = false;
        g_logAtLineStart = true;
        m_logPath = m_logDir.path() / "debug.log";
        return OpenDebugLogFile(boost::filesystem::path(m_logPath.string()));
    }

    void Restore()
    {
        TEST_ResetDebugLog();
        g_logTimestamps = m_savedTimestamps;
        g_logToConsole = m_savedConsole;
        g_logAtLineStart = true;
        if (m_usesDataDir) {
            const char* argv[] = {"yeltcoin-qt"};
            g_argStore.ParseCommandLine(1, argv);
            ClearDataDirectoryCache();
            m_usesDataDir = false;
        }
    }

    const std::filesystem::path& DataDir() const { return m_dataDir.path(); }
    const std::filesystem::path& LogPath() const { return m_logPath; }

private:
    TempDir m_dataDir;
    TempDir m_logDir;
    std::filesystem::path m_logPath;
    bool m_savedTimestamps = true;
    bool m_savedConsole = false;
    bool m_usesDataDir = false;
};

} // namespace yelt_test

#endif // YELT_TESTS_COMMON_NODE_FILES_H
