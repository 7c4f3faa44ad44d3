// Text forms of bytes that come from outside and may be anything: chain
// records, request URIs, database rows.
//
// Thread-safety: pure functions.
#ifndef YELT_UTIL_BYTETEXT_H
#define YELT_UTIL_BYTETEXT_H

#include <string>
#include <string_view>

// For the log and the console: printable ASCII stays, a backslash doubles,
// every other byte becomes "\xNN" (lower-case hex). The result is one line
// of printable ASCII, and distinct inputs give distinct results.
[[nodiscard]] std::string EscapeBytesForLog(std::string_view bytes);

// For JSON strings, which must be UTF-8: well-formed UTF-8 passes through
// unchanged, and each maximal ill-formed subsequence becomes one U+FFFD
// REPLACEMENT CHARACTER (the substitution the Unicode Standard recommends,
// which is also what browsers and most decoders do).
[[nodiscard]] std::string ToValidUtf8(std::string_view bytes);

#endif
