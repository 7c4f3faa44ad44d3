/*
 * Adds the kind before a message unless present; comparing the colon too means "Errors found"
 * still becomes "Error: Errors found".
 */
#include <node/message_line.h>

#include <util/ui_interface.h>

#include <string>

std::string FormatMessageLine(const std::string& message, uint32_t style)
{
    const std::string kind = (style & MSGSTYLE_ICON_ERROR) ? "Error" : (style & MSGSTYLE_ICON_WARNING) ? "Warning" : "";
    if (kind.empty() || message.compare(0, kind.size() + 1, kind + ":") == 0) return message;
    return kind + ": " + message;
}
