// Base58 and base58check: the text of addresses, private keys, extended keys
// and key-value namespace ids, and the payload (version bytes and data) such
// a text carries. The network's version bytes are chosen by the caller; the
// address layer above reads them from the chain parameters.
//
// Decoding work grows with the square of the text length, and the texts come
// from users, files and RPC clients, so every decoder refuses a text longer
// than MAX_BASE58_TEXT_LENGTH before it decodes anything. The longest text
// the node writes (an extended private key) has 111 characters.
//
// Decoders report failure by false and leave their output empty; nothing
// here throws or logs.
//
// Thread-safety: the functions share nothing; a CBase58Payload is a plain
// value (its owner locks it).
#ifndef YELT_SCRIPT_BASE58_H
#define YELT_SCRIPT_BASE58_H

#include <support/allocators.h>

#include <cstddef>
#include <string>
#include <vector>

/** Digit v is the character at position v; '1' is the digit 0. */
extern const char BASE58_ALPHABET[59];

/** Longest text (surrounding white space included) any decoder here accepts. */
static constexpr size_t MAX_BASE58_TEXT_LENGTH = 256;

/** The base58 text of [begin, end): one '1' per leading zero byte, then the digits of the rest. */
std::string EncodeBase58Text(const unsigned char* begin, const unsigned char* end);
std::string EncodeBase58Text(const std::vector<unsigned char>& bytes);

/**
 * Decodes base58 text into out. White space may surround the text but not
 * split it. False, with out empty, for a character outside the alphabet,
 * anything but white space after the digits, a text longer than
 * MAX_BASE58_TEXT_LENGTH or (string form) a NUL byte inside the string.
 * The empty text decodes to no bytes.
 */
[[nodiscard]] bool DecodeBase58Text(const char* text, std::vector<unsigned char>& out);
[[nodiscard]] bool DecodeBase58Text(const std::string& text, std::vector<unsigned char>& out);

/** Base58 of the bytes followed by the first 4 bytes of their double SHA-256. */
std::string EncodeBase58WithChecksum(const std::vector<unsigned char>& bytes);

/**
 * Decodes base58check text: the base58 decoding must succeed and give at
 * least 4 bytes, the last 4 of which are the checksum of the others; out is
 * then the bytes without the checksum. False, with out empty, otherwise.
 */
[[nodiscard]] bool DecodeBase58WithChecksum(const std::string& text, std::vector<unsigned char>& out);

/**
 * The content of a base58check text: its version (prefix) bytes and its
 * data. The data's storage is wiped before it is freed or reallocated, since
 * it may be a private key.
 */
class CBase58Payload
{
public:
    using DataBytes = std::vector<unsigned char, ZeroAfterFreeAllocator<unsigned char>>;

    /**
     * Decodes text with its checksum and takes the first nVersionBytes as the
     * version, the rest as the data. False, with both fields empty, when the
     * text does not decode or gives fewer than nVersionBytes bytes.
     */
    [[nodiscard]] bool SetString(const std::string& text, unsigned int nVersionBytes = 1);

    /** Sets the version and a copy of len data bytes at data (data may be null when len is 0). */
    void SetPayload(const std::vector<unsigned char>& version, const void* data, size_t len);

    template <typename It>
    void SetPayloadRange(const std::vector<unsigned char>& version, It begin, It end)
    {
        vchVersion = version;
        vchData.assign(begin, end);
    }

    /** EncodeBase58WithChecksum of the version followed by the data. */
    std::string ToString() const;

    /**
     * -1, 0 or 1: the versions compared first, then the data, each byte by
     * byte with a vector that is a prefix of the other ordered first.
     */
    int CompareTo(const CBase58Payload& other) const;

    const std::vector<unsigned char>& Version() const { return vchVersion; }
    const DataBytes& Data() const { return vchData; }

protected:
    std::vector<unsigned char> vchVersion;
    DataBytes vchData;
};

#endif // YELT_SCRIPT_BASE58_H
