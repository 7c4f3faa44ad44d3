// The node's messages (what the UI hub's message box carries) as a process
// without windows writes them: one line, led by the message's kind.
#ifndef YELT_NODE_MESSAGE_LINE_H
#define YELT_NODE_MESSAGE_LINE_H

#include <cstdint>
#include <string>

// "Error: " or "Warning: " by the style's icon bits (the error bit wins),
// then the message; the kind is not added again to a message that already
// begins with it and a colon, as many of the node's texts do. No kind for
// other styles.
std::string FormatMessageLine(const std::string& message, uint32_t style);

#endif
