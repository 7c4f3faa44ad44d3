/*
 * Checks where the autostart entry goes, how its Exec line is quoted and how the file is written
 * and replaced. Entry builds a sample and ExecLine formats it and hands back only the Exec value,
 * so each quoting case compares a single string. Tests that touch the environment create an
 * EnvGuard before changing the variable, because the guard saves the value when it is constructed.
 */
#include <compat/autostart.h>

#include <common/test_util.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name)
    {
        // Copied at once, because a later setenv may invalidate the text getenv points to. An
        // unset variable leaves m_saved without a value, which the destructor tells apart from one
        // that was set but empty.
        if (const char* v = std::getenv(name)) m_saved = v;
    }
    ~EnvGuard()
    {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

std::string ExecLine(const compat::AutostartEntry& entry)
{
    std::string text;
    if (!compat::FormatAutostartEntry(entry, text)) return "<refused>";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    return "<none>";
}

compat::AutostartEntry Entry(const std::string& program, std::vector<std::string> args)
{
    compat::AutostartEntry entry;
    entry.name = "Yeltcoin";
    entry.program = program;
    entry.arguments = std::move(args);
    return entry;
}

} // namespace

TEST(CompatAutostart, FolderFollowsTheConfigHome)
{
    EnvGuard config("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    yelt_test::TempDir dir;
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (dir.path() / "cfg").c_str(), 1), 0);
    EXPECT_EQ(compat::AutostartDirectory(false), (dir.path() / "cfg" / "autostart").string());
    // Asking with false must only name the folder. This has to be checked before the call with
    // true, which creates both cfg and autostart.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg"));
    EXPECT_EQ(compat::AutostartDirectory(true), (dir.path() / "cfg" / "autostart").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "cfg" / "autostart"));

    // A relative or empty config home is ignored for ~/.config.
    ASSERT_EQ(setenv("HOME", dir.path().c_str(), 1), 0);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "relative", 1), 0);
    EXPECT_EQ(compat::AutostartDirectory(false), (dir.path() / ".config" / "autostart").string());
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "", 1), 0);
    EXPECT_EQ(compat::AutostartDirectory(false), (dir.path() / ".config" / "autostart").string());
}

TEST(CompatAutostart, FolderThatCannotBeMade)
{
    EnvGuard config("XDG_CONFIG_HOME");
    yelt_test::TempDir dir;
    // A plain file stands where the config home should be, so no folder can be made below it,
    // whatever the user's rights.
    std::ofstream(dir.path() / "file").put('x');
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (dir.path() / "file").c_str(), 1), 0);
    EXPECT_EQ(compat::AutostartDirectory(true), "");
}

TEST(CompatAutostart, ExecQuoting)
{
    // The expected strings carry C++ escaping on top of the two rounds in the entry. For a$b,
    // quoting gives a\$b and the second round a\\$b, typed here with four backslashes. A single
    // backslash in the path becomes two, then four, typed as eight.
    const struct {
        std::string program;
        std::vector<std::string> args;
        std::string exec;
    } cases[] = {
        {"/usr/bin/yeltcoin-qt", {"-min", "-testyelt=0", "-regtest=1"}, "/usr/bin/yeltcoin-qt -min -testyelt=0 -regtest=1"},
        // Blanks and shell characters are quoted; inside quotes ", `, $ and
        // \ are escaped, and the whole value escapes \ once more.
        {"/opt/my apps/yeltcoin-qt", {}, "\"/opt/my apps/yeltcoin-qt\""},
        {"/opt/a$b", {}, "\"/opt/a\\\\$b\""},
        {"/opt/q\"uote", {}, "\"/opt/q\\\\\"uote\""},
        {"/opt/back\\slash", {}, "\"/opt/back\\\\\\\\slash\""},
        {"/opt/semi;colon", {"a&b"}, "\"/opt/semi;colon\" \"a&b\""},
        // "%" starts a field code unless doubled.
        {"/opt/100%", {"%u"}, "/opt/100%% %%u"},
        {"/opt/x", {""}, "/opt/x \"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecLine(Entry(c.program, c.args)), c.exec) << c.program;
}

TEST(CompatAutostart, LineBreaksAreRefused)
{
    EXPECT_EQ(ExecLine(Entry("/opt/x\ny", {})), "<refused>");
    EXPECT_EQ(ExecLine(Entry("/opt/x", {"a\rb"})), "<refused>");
    compat::AutostartEntry named = Entry("/opt/x", {});
    named.name = "Yelt\ncoin";
    // Filled beforehand, so the last check shows that a refusal leaves the caller's string
    // untouched.
    std::string text = "kept";
    EXPECT_FALSE(compat::FormatAutostartEntry(named, text));
    EXPECT_EQ(text, "kept");
}

TEST(CompatAutostart, WritesAndReplacesTheEntry)
{
    yelt_test::TempDir dir;
    const std::string path = (dir.path() / "Yeltcoin.desktop").string();
    compat::AutostartEntry entry = Entry("/usr/bin/yeltcoin-qt", {"-min"});
    entry.workingDirectory = "/usr/bin";
    ASSERT_TRUE(compat::WriteAutostartEntry(path, entry));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nName=Yeltcoin\nExec=/usr/bin/yeltcoin-qt -min\n"
                          "Path=/usr/bin\nTerminal=false\nHidden=false\n");

    entry.arguments = {"-min", "-regtest=1"};
    ASSERT_TRUE(compat::WriteAutostartEntry(path, entry));
    std::ifstream again(path);
    std::stringstream second;
    second << again.rdbuf();
    EXPECT_NE(second.str().find("Exec=/usr/bin/yeltcoin-qt -min -regtest=1\n"), std::string::npos);
    // No side file with the .new ending may stay next to the entry after it is replaced.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A refused entry writes nothing, and an unwritable place leaves nothing.
    EXPECT_FALSE(compat::WriteAutostartEntry((dir.path() / "bad.desktop").string(), Entry("/x\n", {})));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.desktop"));
    // The entry itself is valid here, so the missing parent folder is what makes the write fail.
    EXPECT_FALSE(compat::WriteAutostartEntry((dir.path() / "missing" / "e.desktop").string(), entry));
}
