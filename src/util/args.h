// The process-wide option store: the command line and "yeltcoin.conf".
//
// Option names carry one leading '-' ("-datadir"). A value is the raw text
// after '=' (empty when there was none); booleans and integers are
// interpreted only when read. The command line wins for single values; for
// lists both contribute, command line first.
#ifndef YELT_UTIL_ARGS_H
#define YELT_UTIL_ARGS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/program_options/errors.hpp>

// Default name of the configuration file, resolved in the base data directory.
extern const char* const DEFAULT_CONF_FILE;

// A line of the configuration file that is no setting: which file, which
// line (counted from 1) and what it holds, its blanks trimmed. what() is
// "the configuration file <file> contains an invalid line <line>: '<text>'".
class ConfigFileLineError : public boost::program_options::error {
public:
    ConfigFileLineError(const std::string& file, int line, const std::string& text);
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_file;
    int m_line;
    std::string m_text;
};

// Thread-safety: every member takes m_lock (recursive) while it touches the
// maps, and getters return copies, so no caller holds a reference into the
// store. Lock order: the data-directory cache lock before m_lock; this class
// never calls into the data directory while holding m_lock.
class CArgStore {
public:
    // Replaces the whole store with the arguments after argv[0]. Parsing
    // stops silently at the first argument that is not an option.
    void ParseCommandLine(int argc, const char* const argv[]);

    // Merges the configuration file named by confPath (see ConfigFilePath)
    // into the store; values already present keep their single value, every
    // value is appended to the lists. A missing or unreadable file is not an
    // error. Throws ConfigFileLineError on a line the parser cannot read,
    // keeping the lines before it, and std::runtime_error when the base data directory
    // does not exist afterwards.
    void LoadConfigFile(const std::string& confPath);

    // True when the option was given (with any value, also empty).
    [[nodiscard]] bool HasArg(const std::string& name) const;

    // The value, or def when absent.
    std::string GetStrArg(const std::string& name, const std::string& def) const;

    // The value read leniently as an integer (leading digits; 0 when none),
    // or def when absent.
    int64_t GetInt64Arg(const std::string& name, int64_t def) const;

    // def when absent; true for an empty value; otherwise whether the value
    // reads as a non-zero integer ("-x=no" and "-x=false" are false).
    [[nodiscard]] bool GetFlagArg(const std::string& name, bool def) const;

    // Every value given for the option, in order; empty when absent.
    std::vector<std::string> GetArgList(const std::string& name) const;

    // Sets the option to value, replacing its list by that single value.
    void OverrideArg(const std::string& name, const std::string& value);

    // OverrideArg and true when the option is absent; false, doing nothing,
    // when it was given. The first caller to set an option wins.
    [[nodiscard]] bool SetArgIfUnset(const std::string& name, const std::string& value);

    // SetArgIfUnset with "1" or "0".
    [[nodiscard]] bool SetFlagIfUnset(const std::string& name, bool value);

private:
    // Records one option; keepExisting leaves an existing single value.
    void AddArgLocked(const std::string& name, const std::string& value, bool keepExisting);

    mutable std::recursive_mutex m_lock;
    // Invariant: a name is in m_value exactly when its list in m_values is
    // non-empty.
    std::map<std::string, std::string> m_value;
    std::map<std::string, std::vector<std::string>> m_values;
};

// The single option store of the process; lives until exit.
extern CArgStore g_argStore;

// Rewrites a "-no" option in place: "-nofoo" (more than 3 characters) becomes
// "-foo", with value "0" when value was empty or non-zero, else "1". Other
// names are left alone ("-no" itself is not negated).
void ApplyNegationPrefix(std::string& name, std::string& value);

// The configuration file's path: confPath itself when absolute, otherwise
// joined to the base data directory (never a network subdirectory).
boost::filesystem::path ConfigFilePath(const std::string& confPath);

// A help-text group title: the title followed by "\n\n".
std::string HelpGroupLine(const std::string& title);

// One help entry: two spaces, the option, a newline, then the message
// wrapped to 72 columns behind a 7-space indent, and a blank line. The
// message is used as given (callers translate).
std::string HelpOptionLine(const std::string& option, const std::string& message);

#endif
