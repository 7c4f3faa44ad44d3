// Who made the node, where its source lies and under which licence it ships.
#ifndef YELT_NODE_ABOUT_H
#define YELT_NODE_ABOUT_H

#include <string>

// The ten-line about and licence text of the help dialog and "-version";
// every line ends with "\n", web addresses stand in angle brackets.
std::string BuildLicenseInfoText();

#endif
