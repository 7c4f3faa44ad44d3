/*
 * Sends records through log_record and reads back what reached the debug log, to pin down the line
 * format, the dropped debug level and the absence of other output. A DebugLogCapture must exist
 * before the first record, because its constructor points the debug log at a temporary file and
 * its destructor resets the log again.
 */
#include <cn_utils/common/cn_log.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cn_utils/common/debug_log_capture.h"

namespace {

using cnsupport::log_level;
using cnsupport::log_record;
using yelt_test::DebugLogCapture;

// Runs the test body with a fresh empty folder as the working directory, so
// any file a logger creates on its own shows up there.
class InEmptyFolder
{
public:
    InEmptyFolder() : saved_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    // Members are destroyed after this body, so the process has left the folder by the time dir_
    // goes.
    ~InEmptyFolder() { std::filesystem::current_path(saved_); }
    bool Empty() const { return std::filesystem::is_empty(dir_.path()); }

private:
    yelt_test::TempDir dir_;
    std::filesystem::path saved_;
};

TEST(CnLog, RecordsGoToTheDebugLogInTheirCategory)
{
    // The last row names an unknown category, whose record is expected under [default] and not
    // lost.
    const struct {
        log_level level;
        const char* category;
        const char* expected;
    } cases[] = {
        {log_level::error, "cn", "[cn] error: first\n"},
        {log_level::warning, "ringct", "[ringct] warning: second\n"},
        {log_level::info, "device", "[device] info: third\n"},
        {log_level::error, "hwdevice", "[hwdevice] error: fourth\n"},
        {log_level::info, "default", "[default] info: fifth\n"},
        {log_level::error, "nosuchcategory", "[default] error: sixth\n"},
    };
    const char* const messages[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    DebugLogCapture log;
    for (size_t i = 0; i < std::size(cases); ++i) log_record(cases[i].level, cases[i].category, messages[i]);
    const std::string text = log.Text();
    // The searched text includes the category and level, so a mislabelled record counts 0 and a
    // doubled one 2.
    for (const auto& c : cases) EXPECT_EQ(log.Count(c.expected), 1u) << c.expected << "\nlog:\n" << text;
}

TEST(CnLog, DebugRecordsAreDropped)
{
    DebugLogCapture log;
    log_record(log_level::debug, "cn", "too chatty");
    EXPECT_EQ(log.Count("too chatty"), 0u);
}

TEST(CnLog, WritesNoFileAndNothingToTheConsole)
{
    InEmptyFolder folder;
    DebugLogCapture log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const char* category : {"cn", "ringct", "device", "hwdevice", "default"}) {
        log_record(log_level::error, category, "only in the debug log");
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(folder.Empty()) << "a log file was created in the working directory";
    // One record for each of the five categories, which shows that the console stayed quiet
    // although the records were written.
    EXPECT_EQ(log.Count("only in the debug log"), 5u);
}

} // namespace
