/*
 * Routes log records through easylogging++ into the node's debug log. The first record, or an
 * explicit init_cn_logging call, runs Configure once; it silences the library's own outputs and
 * makes DebugLogForwarder the receiver. After that log_record maps the category to a registered
 * logger id, CLOG builds the message, and the forwarder turns it into one text line for
 * DebugLogWrite.
 */
#include <cn_utils/common/cn_log.h>

#include <util/logging.h>

#include <easylogging++.h>

#include <cstring>
#include <mutex>

// The one easylogging++ storage of the process.
INITIALIZE_EASYLOGGINGPP

namespace cnsupport {

namespace {

const char* const kCategories[] = {"cn", "ringct", "device", "hwdevice", "default"};

const char* LevelName(el::Level level)
{
    switch (level) {
    case el::Level::Fatal: return "fatal";
    case el::Level::Error: return "error";
    case el::Level::Warning: return "warning";
    case el::Level::Info: return "info";
    case el::Level::Debug: return "debug";
    case el::Level::Trace: return "trace";
    case el::Level::Verbose: return "verbose";
    default: return "log";
    }
}

class DebugLogForwarder : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData* data) override
    {
        const el::LogMessage* msg = data->logMessage();
        if (msg == nullptr || msg->logger() == nullptr) return;
        std::string line = "[" + msg->logger()->id() + "] " + LevelName(msg->level()) + ": " + msg->message();
        // The newline is added only when the message does not already end in one: "x" in "cn" at
        // info level gives "[cn] info: x" plus a newline.
        if (line.empty() || line.back() != '\n') line += '\n';
        DebugLogWrite(line);
    }
};

void Configure()
{
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "false");
    conf.set(el::Level::Global, el::ConfigurationType::Format, "%msg");
    conf.set(el::Level::Debug, el::ConfigurationType::Enabled, "false");
    conf.set(el::Level::Trace, el::ConfigurationType::Enabled, "false");
    conf.set(el::Level::Verbose, el::ConfigurationType::Enabled, "false");
    // Applies to the loggers that exist and becomes the default for new ones.
    el::Loggers::setDefaultConfigurations(conf, true);
    // Passing true creates a logger that does not exist yet, so every id KnownCategory can return
    // is registered before the first CLOG.
    for (const char* category : kCategories) {
        el::Logger* logger = el::Loggers::getLogger(category, true);
        if (logger != nullptr) el::Loggers::reconfigureLogger(logger, conf);
    }
    // Only the forwarder dispatches; the default dispatcher would write files.
    el::Helpers::uninstallLogDispatchCallback<el::base::DefaultLogDispatchCallback>("DefaultLogDispatchCallback");
    el::Helpers::installLogDispatchCallback<DebugLogForwarder>("YeltDebugLogForwarder");
}

// Returns the table's own pointer, not the caller's; null and unknown names both become "default".
const char* KnownCategory(const char* category)
{
    if (category != nullptr) {
        for (const char* known : kCategories) {
            if (std::strcmp(known, category) == 0) return known;
        }
    }
    return "default";
}

} // namespace

void init_cn_logging()
{
    static std::once_flag once;
    // Threads that arrive during set-up wait here until Configure has finished, so no record is
    // dispatched under a half-made configuration.
    std::call_once(once, Configure);
}

void log_record(log_level level, const char* category, const std::string& message)
{
    init_cn_logging();
    const char* id = KnownCategory(category);
    switch (level) {
    case log_level::error: CLOG(ERROR, id) << message; break;
    case log_level::warning: CLOG(WARNING, id) << message; break;
    case log_level::info: CLOG(INFO, id) << message; break;
    // Configure disables the Debug level, so this record stops inside easylogging++ and does not
    // reach the forwarder.
    case log_level::debug: CLOG(DEBUG, id) << message; break;
    }
}

} // namespace cnsupport
