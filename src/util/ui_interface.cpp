/*
 * Defines the process-wide signals and the helpers that emit on them; message texts are translated
 * before their arguments are filled in.
 */
#include <util/ui_interface.h>

#include <util/strformat.h>

CClientUiSignals g_uiSignals;

boost::signals2::signal<std::string(const char* english)> g_translateSignal;

std::string TranslateString(const char* english)
{
    boost::optional<std::string> translated = g_translateSignal(english);
    return translated ? *translated : std::string(english);
}

bool ShowInitError(const std::string& message)
{
    (void)g_uiSignals.MessageBox(message, "", MSGSTYLE_ERROR);
    return false;
}

void ShowInitWarning(const std::string& message)
{
    (void)g_uiSignals.MessageBox(message, "", MSGSTYLE_WARNING);
}

std::string InvalidAmountMessage(const std::string& option, const std::string& value)
{
    // The translation is itself the format, so one whose conversions don't fit these two strings
    // throws strformat::format_error.
    return FormatStringS(TranslateString("Invalid amount for -%s=<amount>: '%s'"), option, value);
}

std::string HighAmountMessage(const std::string& option)
{
    // No dash is added here, unlike above: "-fee" gives "-fee is set very high!".
    return FormatStringS(TranslateString("%s is set very high!"), option);
}
