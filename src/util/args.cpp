/*
 * Stores options as raw text in two maps, one with the single effective value and one with every
 * value given, and converts the text only when a getter reads it. The command line and the
 * configuration file both pass through ApplyNegationPrefix and AddArgLocked, differing in whether
 * a later value replaces an earlier one. ParseCommandLine empties the store, so it has to run
 * before LoadConfigFile. All access to the maps is under one recursive lock, which is released
 * before the data directory is consulted.
 */
#include <util/args.h>

#include <util/datadir.h>
#include <util/strencodings.h>
#include <util/strformat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <boost/program_options/detail/config_file.hpp>

const char* const DEFAULT_CONF_FILE = "yeltcoin.conf";

CArgStore g_argStore;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Whole file as text, through a close-on-exec stream. False when the file
// cannot be opened or read, which callers treat as no file.
bool ReadWholeFile(const boost::filesystem::path& path, std::string& out)
{
    FILE* f = OpenPathFile(path, "r");
    if (f == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error, so only ferror tells a complete read from a
    // broken one.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// text without the blanks, tabs and carriage returns around it.
std::string TrimBlanks(const std::string& text)
{
    const char* const blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    // Text of nothing but blanks has to be caught here, since substr throws when started at npos.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

void ApplyNegationPrefix(std::string& name, std::string& value)
{
    // This is a plain prefix test: "-notify" would turn into "-tify", so an option whose own name
    // starts with "no" cannot be stored under that name.
    if (name.size() > 3 && name.compare(0, 3, "-no") == 0) {
        name = "-" + name.substr(3);
        // "-nofoo" and "-nofoo=1" both give "-foo" the value "0", while the double negative
        // "-nofoo=0" gives "1".
        value = (value.empty() || StrToInt(value) != 0) ? "0" : "1";
    }
}

void CArgStore::AddArgLocked(const std::string& name, const std::string& value, bool keepExisting)
{
    // Needs m_lock held. After "-x=1 -x=2" on the command line the single value is "2" and the
    // list is "1", "2"; with keepExisting the first value stays instead.
    if (!keepExisting || m_value.count(name) == 0) m_value[name] = value;
    m_values[name].push_back(value);
}

void CArgStore::ParseCommandLine(int argc, const char* const argv[])
{
    Guard lock(m_lock);
    m_value.clear();
    m_values.clear();
    for (int i = 1; i < argc; ++i) {
        // A null entry is treated as an empty argument, which ends the parsing below.
        const std::string arg = argv[i] ? argv[i] : "";
        std::string key = arg;
        std::string value;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            key = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Only the name is lowered; the value keeps its case. The cast matters because tolower is
        // undefined for negative char values.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!key.empty() && key[0] == '/') key[0] = '-';
        // The first non-option ends the options; the rest are not ours.
        if (key.empty() || key[0] != '-') break;
        // Has to precede the negation step, so that "--nofoo" is first reduced to "-nofoo" and
        // then recognised.
        if (key.size() > 1 && key[1] == '-') key.erase(0, 1);
        ApplyNegationPrefix(key, value);
        AddArgLocked(key, value, false);
    }
}

ConfigFileLineError::ConfigFileLineError(const std::string& file, int line, const std::string& text)
    : boost::program_options::error(
          FormatString("the configuration file %s contains an invalid line %d: '%s'", file, line, text)),
      m_file(file), m_line(line), m_text(text)
{
}

void CArgStore::LoadConfigFile(const std::string& confPath)
{
    // Resolved before m_lock is taken: the data-directory lock comes first.
    const boost::filesystem::path path = ConfigFilePath(confPath);
    std::string text;
    // Returning here also skips the cache clearing and the directory check at the end.
    if (!ReadWholeFile(path, text)) return;
    {
        Guard lock(m_lock);
        std::istringstream stream(text);
        // The wildcard makes the Boost parser accept any option name; otherwise it would throw on
        // names not listed.
        const std::set<std::string> allowed{"*"};
        namespace po = boost::program_options;
        try {
            for (po::detail::config_file_iterator it(stream, allowed), end; it != end; ++it) {
                // Boost puts the section name in front of the key, so "foo=1" under "[main]" is
                // stored as "-main.foo".
                std::string key = "-" + it->string_key;
                std::string value = it->value.empty() ? std::string() : it->value[0];
                ApplyNegationPrefix(key, value);
                AddArgLocked(key, value, true);
            }
        } catch (const po::error&) {
            // The parser names neither the file nor the line; the line it
            // refused is the last one it read.
            stream.clear();
            // The clear above matters when the refused line is the last and has no newline: the
            // end-of-file state would make tellg return -1.
            const std::streamoff read = stream.tellg();
            size_t end = read < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(read));
            if (end > 0 && text[end - 1] == '\n') --end;
            // For "a=1\nbad\nb=2\n" the parser stopped at offset 8, so end is 7 once the newline
            // is dropped. The newline before it is at 3, which makes from 4, the line number 2 and
            // the text "bad".
            const size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
            const size_t from = begin == std::string::npos || end == 0 ? 0 : begin + 1;
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + from, '\n'));
            throw ConfigFileLineError(path.string(), line, TrimBlanks(text.substr(from, end - from)));
        }
    }
    // A "datadir" line may have moved the data directory.
    ClearDataDirectoryCache();
    // Runs after m_lock is released, as the lock order demands; GetStrArg below takes it again for
    // itself.
    if (!boost::filesystem::is_directory(DataDirectory(false))) {
        throw std::runtime_error(
            FormatString("specified data directory \"%s\" does not exist.", GetStrArg("-datadir", "")));
    }
}

bool CArgStore::HasArg(const std::string& name) const
{
    Guard lock(m_lock);
    return m_value.count(name) != 0;
}

std::string CArgStore::GetStrArg(const std::string& name, const std::string& def) const
{
    Guard lock(m_lock);
    auto it = m_value.find(name);
    return it == m_value.end() ? def : it->second;
}

int64_t CArgStore::GetInt64Arg(const std::string& name, int64_t def) const
{
    Guard lock(m_lock);
    auto it = m_value.find(name);
    return it == m_value.end() ? def : StrToInt64(it->second);
}

bool CArgStore::GetFlagArg(const std::string& name, bool def) const
{
    Guard lock(m_lock);
    auto it = m_value.find(name);
    if (it == m_value.end()) return def;
    // A bare "-foo" is stored as empty text and so reads as true, while "-nofoo" is stored as "0"
    // and reads as false.
    return it->second.empty() || StrToInt(it->second) != 0;
}

std::vector<std::string> CArgStore::GetArgList(const std::string& name) const
{
    Guard lock(m_lock);
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>() : it->second;
}

void CArgStore::OverrideArg(const std::string& name, const std::string& value)
{
    Guard lock(m_lock);
    m_value[name] = value;
    // Both maps change under the same lock, so no reader sees a single value that disagrees with
    // its list.
    m_values[name] = {value};
}

bool CArgStore::SetArgIfUnset(const std::string& name, const std::string& value)
{
    // Held across the test and the write, so two threads cannot both find the option absent.
    // HasArg and OverrideArg lock again, which only a recursive mutex allows.
    Guard lock(m_lock);
    if (HasArg(name)) return false;
    OverrideArg(name, value);
    return true;
}

bool CArgStore::SetFlagIfUnset(const std::string& name, bool value)
{
    // A stored "0" still counts as given, so a later conditional set leaves it in place.
    return SetArgIfUnset(name, value ? "1" : "0");
}

boost::filesystem::path ConfigFilePath(const std::string& confPath)
{
    boost::filesystem::path p(confPath);
    // An absolute path is returned without asking for the data directory at all.
    if (p.is_absolute()) return p;
    return DataDirectory(false) / p;
}

std::string HelpGroupLine(const std::string& title)
{
    return title + "\n\n";
}

std::string HelpOptionLine(const std::string& option, const std::string& message)
{
    // 79 columns: the message column starts after a 7-space indent.
    return "  " + option + "\n" + std::string(7, ' ') + WrapParagraph(message, 72, 7) + "\n\n";
}
