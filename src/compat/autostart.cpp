#include <compat/autostart.h>

#include <compat/files.h>
#include <compat/paths.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace compat {

namespace {

bool MakeDirectoryTree(const std::string& path)
{
    std::string::size_type pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty()) continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// One argument of the Exec key: quoted when it holds a reserved character,
// with the four characters that stay special inside quotes escaped.
std::string QuoteExecArgument(const std::string& arg)
{
    static const std::string reserved = " \t\"'\\><~|&;$*?#()`";
    bool quote = arg.empty();
    for (char c : arg)
        if (reserved.find(c) != std::string::npos) quote = true;
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        // "%" starts a field code; "%%" is a literal one.
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The string-value escape of a desktop entry, applied to the whole value
// after the Exec quoting.
std::string EscapeValue(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string AutostartDirectory(bool create)
{
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        base = home + "/.config";
    }
    const std::string dir = base + "/autostart";
    if (create && !MakeDirectoryTree(dir)) return std::string();
    return dir;
}

bool FormatAutostartEntry(const AutostartEntry& entry, std::string& text)
{
    if (HasControlCharacter(entry.name) || HasControlCharacter(entry.program) ||
        HasControlCharacter(entry.workingDirectory))
        return false;
    std::string exec = QuoteExecArgument(entry.program);
    for (const std::string& arg : entry.arguments) {
        if (HasControlCharacter(arg)) return false;
        exec += ' ';
        exec += QuoteExecArgument(arg);
    }
    std::string out = "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Name=" + EscapeValue(entry.name) + "\n";
    out += "Exec=" + EscapeValue(exec) + "\n";
    if (!entry.workingDirectory.empty()) out += "Path=" + EscapeValue(entry.workingDirectory) + "\n";
    out += "Terminal=false\n";
    out += "Hidden=false\n";
    text = out;
    return true;
}

bool WriteAutostartEntry(const std::string& path, const AutostartEntry& entry)
{
    std::string text;
    if (!FormatAutostartEntry(entry, text)) return false;
    const std::string temp = path + ".new";
    FILE* file = OpenFileCloexec(temp, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool flushed = FlushToDisk(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed || !RenameReplace(temp, path)) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace compat
