// The desktop's start-on-login entries: desktop entry files in the user's
// autostart folder, which the session starts after login.
#ifndef YELT_COMPAT_AUTOSTART_H
#define YELT_COMPAT_AUTOSTART_H

#include <string>
#include <vector>

namespace compat {

// The autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart
// when XDG_CONFIG_HOME is unset, empty or relative. With create, the folder
// and its parents are made (mode 0700 for new ones). Empty when no home
// folder is known or the folder could not be made. Thread-safe.
std::string AutostartDirectory(bool create);

// What an entry starts: the program with its arguments, in a working
// directory, under a display name.
struct AutostartEntry {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string workingDirectory;
};

// The desktop entry text of entry. Arguments that hold blanks or other
// reserved characters are quoted, so the session runs exactly this program
// with exactly these arguments. False (text untouched) when a field holds a
// line break or another control character, which an entry cannot carry.
[[nodiscard]] bool FormatAutostartEntry(const AutostartEntry& entry, std::string& text);

// Writes the entry to path, replacing an existing file in one step (a
// temporary beside it, then a rename). False when it cannot be formatted or
// written; no partial file is left.
[[nodiscard]] bool WriteAutostartEntry(const std::string& path, const AutostartEntry& entry);

} // namespace compat

#endif
