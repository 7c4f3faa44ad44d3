// How the client names itself: the version number (util/version.h), the
// full build text shown to users, and the user agent announced to peers.
#ifndef YELT_UTIL_CLIENTVERSION_H
#define YELT_UTIL_CLIENTVERSION_H

#include <string>
#include <vector>

#include <util/version.h>

// "YeltcoinCore": the client name in the user agent.
extern const std::string g_clientName;

// "v0.16.8.0-4f1b0c93e": the four version parts and the source revision.
extern const std::string g_clientBuild;

// "major.minor.revision", with ".build" appended only when build is not 0
// (160800 -> "0.16.8", 160801 -> "0.16.8.1").
std::string FormatVersionNumber(int version);

// The user agent "/name:version(comment; comment)/"; the parentheses only
// when there are comments. Neither checks nor limits its input: start-up
// vets the "-uacomment" values and the total length.
std::string ClientSubVersion(const std::string& name, int version, const std::vector<std::string>& comments);

// A copy of g_clientBuild.
std::string FullVersionString();

#endif
