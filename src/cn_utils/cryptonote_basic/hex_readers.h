// Hex readers of the CryptoNote code: fixed hash texts and the hex forms of
// addresses and hashes. Unlike the lenient decoder of util/strencodings.h
// they refuse a text that does not decode whole.
//
// Thread-safety: pure functions.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H

#include <cn_utils/crypto/crypto_types.h>

#include <string>

/**
 * A text of exactly 64 characters once the white space around it is
 * trimmed, read by ParseHexToBinaryString into the 32 bytes of out, the
 * first group becoming the first byte. False, with out unchanged, for
 * anything else.
 */
[[nodiscard]] bool ParseHexHash32(const std::string& text, crypto::hash& out);

/**
 * Groups of two characters into out (cleared first), each group read as
 * strtoul reads base 16: leading white space and a sign are taken, so " a"
 * and "+a" give 0x0a. Odd-length text is refused unless allow_partial is
 * set, in which case the lone last character is a group of its own. False
 * on a group not taken whole or above 0xff; out then holds the bytes
 * decoded before it.
 */
[[nodiscard]] bool ParseHexToBinaryString(const std::string& text, std::string& out, bool allow_partial = false);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H
