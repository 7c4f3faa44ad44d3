// The authentication cookie: a random credential written into the data
// directory at start, so local clients can log in without a configured
// password. A new secret is made at every start.
//
// File: the text of -rpccookiefile (default ".cookie"), relative to the
// network's data directory unless absolute; it holds "__cookie__:" and 64
// lower-case hex digits, no line end, and is readable by its owner only.
#ifndef YELT_RPC_COOKIE_H
#define YELT_RPC_COOKIE_H

#include <string>

#include <boost/filesystem/path.hpp>

// The cookie file's path, or its temporary file's (".tmp" appended).
boost::filesystem::path AuthCookiePath(bool temporary);

// Writes a new cookie: removes a stale temporary file, creates it afresh
// (exclusively, mode 0600, never through a link), writes and flushes it and
// renames it over the cookie path. On success stores the cookie text in
// *cookie when given and returns true; on failure logs why and returns
// false. The secret is never logged. Core thread only.
[[nodiscard]] bool CreateAuthCookie(std::string* cookie);

// Client side: the first line of the cookie file into *cookie when given.
// False, *cookie unchanged, when the file cannot be read.
[[nodiscard]] bool ReadAuthCookie(std::string* cookie);

// Removes the cookie file, but only when this process wrote it; a missing
// file is no error and a file-system error is logged, never thrown.
void DeleteAuthCookie();

#endif
