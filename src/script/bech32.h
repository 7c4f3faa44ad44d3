// Bech32 (BIP173): a human-readable part, the separator '1', data values of
// 5 bits and a six-character BCH checksum; and on top of it the text of
// witness destinations, whose data is the witness version followed by the
// program regrouped into 5-bit values. Every witness version uses the same
// checksum constant.
//
// Decoders report failure by an empty result and never throw.
//
// Thread-safety: stateless apart from constant tables; any thread.
#ifndef YELT_SCRIPT_BECH32_H
#define YELT_SCRIPT_BECH32_H

#include <script/standard.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/** Value v is written as the character at position v. */
extern const char BECH32_CHARSET[33];

/** Longest text Bech32Decode accepts. */
static constexpr size_t MAX_BECH32_TEXT_LENGTH = 90;

/**
 * The hrp as given, '1', each value (0..31) as a character, then the
 * checksum. Neither the length nor the case of the hrp is checked: callers
 * pass lower-case prefixes.
 */
std::string Bech32Encode(const std::string& hrp, const std::vector<uint8_t>& values);

/**
 * The lower-case hrp and the data values without the checksum. The text may
 * be all lower or all upper case; the separator is its last '1'. An empty
 * hrp and no values on any failure: a character outside '!'..'~', mixed
 * case, no separator or one at the start, fewer than 6 characters after it,
 * a text longer than 90 characters, a character outside the charset after
 * the separator, or a wrong checksum.
 */
std::pair<std::string, std::vector<uint8_t>> Bech32Decode(const std::string& text);

/**
 * The bech32 text of a witness destination under hrp: version 0 key and
 * script hashes, and WitnessUnknown with a version of 1..16 and a program of
 * 2..40 bytes. Empty text for any other destination.
 */
std::string FormatWitnessAddress(const std::string& hrp, const CTxDestination& destination);

/**
 * The witness destination of bech32 text whose hrp is hrp (compared after
 * the text is lowered): version 0 with a 20- or 32-byte program, or a
 * version of 1..16 with 2..40 program bytes. CNoDestination for text that
 * does not decode, has another hrp, no data, a bad 5-to-8 regrouping (5 or
 * more bits left over or non-zero padding), or a version or length outside
 * those.
 */
CTxDestination ParseWitnessAddress(const std::string& hrp, const std::string& text);

#endif // YELT_SCRIPT_BECH32_H
