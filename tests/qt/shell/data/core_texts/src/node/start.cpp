#include <util/ui_interface.h>

namespace {

std::string T(const char* text) { return TranslateString(text); }

template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

// A wrapper of a wrapper.
void Progress(const char* text) { Show(T(text)); }

const char* const PRODUCT = "Fixture "
                            "Core";

struct Row {
    const char* option;
    const char* message; // a comment ; with a semicolon
    int flag = 0;
};

const Row ROWS[] = {
    {"-a", "First row's text", 1},
    {"-b", nullptr, 0},
    {"-c", "Third row's "
           "text", 2},
};

} // namespace

void Start(bool quick, const std::string& made)
{
    Progress("Loading \"things\"...\n");
    (void)TF("%s of %d", "x", 1);
    (void)T(PRODUCT);
    (void)TranslateString(quick ? "Quick" : "Slow");
    for (const Row& row : ROWS) (void)T(row.message);
    // TranslateString("Only in a comment") is no call.
    (void)Translated("Through a shared helper", 0);
    (void)T("Loading \"things\"...\n"); // listed once
    (void)TranslateString(made.c_str());
}
