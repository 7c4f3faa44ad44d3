// Strict hex readers of the CryptoNote code: fixed hash texts and the hex
// forms of addresses and hashes. Unlike the lenient decoder of
// util/strencodings.h they refuse anything that is not hex digit pairs.
//
// Thread-safety: pure functions.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H

#include <cn_utils/crypto/crypto_types.h>

#include <string>

/**
 * Exactly 64 hex digits (either case; white space around them is trimmed
 * first) into the 32 bytes of out, the first pair becoming the first byte.
 * False, with out unchanged, for anything else.
 */
[[nodiscard]] bool ParseHexHash32(const std::string& text, crypto::hash& out);

/**
 * Hex digit pairs into out (cleared first). Odd-length text is refused
 * unless allow_partial is set, in which case the lone last digit becomes a
 * last byte of its own value. False on any character that is not a hex
 * digit; out then holds the bytes decoded before it.
 */
[[nodiscard]] bool ParseHexToBinaryString(const std::string& text, std::string& out, bool allow_partial = false);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_HEX_READERS_H
