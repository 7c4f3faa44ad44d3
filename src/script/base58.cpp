/*
 * Converts bytes to base58 text and back by treating them as one big number whose base is changed
 * digit by digit. Leading zero bytes would vanish in a number, so they are counted apart and
 * carried as leading '1' characters. The checksum functions add or verify four hash bytes around
 * that conversion, and CBase58Payload splits the decoded bytes into version and data. Buffers that
 * may hold a key are wiped on the way.
 */
#include <script/base58.h>

#include <compat/assertions.h>
#include <crypto/double_sha256.h>
#include <support/cleanse.h>

#include <algorithm>
#include <cstring>

const char BASE58_ALPHABET[59] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

namespace {

// Work buffers may hold key material, so they are wiped when released.
using WorkBytes = std::vector<unsigned char, ZeroAfterFreeAllocator<unsigned char>>;

// Digit value of each character code; -1 outside the alphabet.
struct ReverseAlphabet {
    signed char digit[256];
    ReverseAlphabet()
    {
        // Setting each byte to 0xFF makes every signed char -1.
        std::memset(digit, -1, sizeof(digit));
        for (int i = 0; i < 58; ++i) {
            digit[static_cast<unsigned char>(BASE58_ALPHABET[i])] = static_cast<signed char>(i);
        }
    }
};

const ReverseAlphabet& Reverse()
{
    // Built on first use, which C++ makes thread-safe, and only read afterwards.
    static const ReverseAlphabet table;
    return table;
}

bool IsSpace(char c)
{
    // isspace in the classic locale, without its locale lookup.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void Checksum(const unsigned char* data, size_t len, unsigned char out[4])
{
    unsigned char hash[CDoubleSHA256::OUTPUT_SIZE];
    CDoubleSHA256().Update(data, len).Finalize(hash);
    std::memcpy(out, hash, 4);
}

} // namespace

std::string EncodeBase58Text(const unsigned char* begin, const unsigned char* end)
{
    size_t zeroes = 0;
    while (begin != end && *begin == 0) {
        ++begin;
        ++zeroes;
    }
    // log(256) / log(58) is below 1.38, so this many digits always suffice.
    const size_t size = static_cast<size_t>(end - begin) * 138 / 100 + 1;
    WorkBytes b58(size);
    // Digits in use at the right end of b58, so that each round walks just those and the carry.
    size_t length = 0;
    for (; begin != end; ++begin) {
        unsigned int carry = *begin;
        size_t i = 0;
        for (auto it = b58.rbegin(); (carry != 0 || i < length) && it != b58.rend(); ++it, ++i) {
            // Multiplies the number so far by 256 and adds the next byte. For the bytes 01 00 the
            // digit 1 becomes 256, which leaves 24 and carries 4: the digits 4 and 24, text "5R".
            // The carry never passes 255, as (256 * 57 + 255) / 58 is 255.
            carry += 256U * *it;
            *it = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        // A carry left over would mean that the buffer was too short and digits were lost.
        assert(carry == 0);
        length = i;
    }
    auto it = b58.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b58.end() && *it == 0) ++it;

    std::string text;
    text.reserve(zeroes + static_cast<size_t>(b58.end() - it));
    text.assign(zeroes, '1');
    for (; it != b58.end(); ++it) text += BASE58_ALPHABET[*it];
    return text;
}

std::string EncodeBase58Text(const std::vector<unsigned char>& bytes)
{
    return EncodeBase58Text(bytes.data(), bytes.data() + bytes.size());
}

bool DecodeBase58Text(const char* text, std::vector<unsigned char>& out)
{
    out.clear();
    // Reads at most one character past the limit, enough to tell that a text is too long without
    // walking all of it.
    const size_t text_length = strnlen(text, MAX_BASE58_TEXT_LENGTH + 1);
    if (text_length > MAX_BASE58_TEXT_LENGTH) return false;
    const char* p = text;
    const char* const end = text + text_length;

    while (p != end && IsSpace(*p)) ++p;
    size_t zeroes = 0;
    while (p != end && *p == '1') {
        ++zeroes;
        ++p;
    }
    // log(58) / log(256) is below 0.733, so this many bytes always suffice.
    const size_t size = static_cast<size_t>(end - p) * 733 / 1000 + 1;
    WorkBytes b256(size);
    size_t length = 0;
    const ReverseAlphabet& reverse = Reverse();
    while (p != end && !IsSpace(*p)) {
        // The cast matters where char is signed: a byte above 127 would otherwise be a negative
        // index.
        int carry = reverse.digit[static_cast<unsigned char>(*p)];
        // Nothing has been written to out yet, so it is still empty on this return and on the one
        // after the loop.
        if (carry < 0) return false;
        size_t i = 0;
        for (auto it = b256.rbegin(); (carry != 0 || i < length) && it != b256.rend(); ++it, ++i) {
            // The reverse step, times 58 plus the next digit: "5R" gives 4 * 58 + 24 = 256, the
            // bytes 01 00.
            carry += 58 * *it;
            *it = static_cast<unsigned char>(carry % 256);
            carry /= 256;
        }
        assert(carry == 0);
        length = i;
        ++p;
    }
    while (p != end && IsSpace(*p)) ++p;
    // Something follows the white space after the digits, as in "5R 5R".
    if (p != end) return false;

    auto it = b256.begin() + static_cast<std::ptrdiff_t>(size - length);
    while (it != b256.end() && *it == 0) ++it;
    out.reserve(zeroes + static_cast<size_t>(b256.end() - it));
    out.assign(zeroes, 0x00);
    out.insert(out.end(), it, b256.end());
    return true;
}

bool DecodeBase58Text(const std::string& text, std::vector<unsigned char>& out)
{
    // A NUL inside the string would hide whatever follows it.
    if (text.find('\0') != std::string::npos) {
        out.clear();
        return false;
    }
    return DecodeBase58Text(text.c_str(), out);
}

std::string EncodeBase58WithChecksum(const std::vector<unsigned char>& bytes)
{
    // The copy lives in a wiping buffer because the bytes may be a private key.
    WorkBytes with_check(bytes.begin(), bytes.end());
    unsigned char check[4];
    Checksum(bytes.data(), bytes.size(), check);
    with_check.insert(with_check.end(), check, check + 4);
    return EncodeBase58Text(with_check.data(), with_check.data() + with_check.size());
}

bool DecodeBase58WithChecksum(const std::string& text, std::vector<unsigned char>& out)
{
    if (!DecodeBase58Text(text, out) || out.size() < 4) {
        // Wiped before clear, which only sets the size to 0 and leaves the bytes in memory.
        CleanseMemory(out.data(), out.size());
        out.clear();
        return false;
    }
    unsigned char check[4];
    // For 25 decoded bytes the body is the first 21 and the checksum the last 4. The size test
    // above keeps this from wrapping below zero.
    const size_t body = out.size() - 4;
    Checksum(out.data(), body, check);
    if (std::memcmp(check, out.data() + body, 4) != 0) {
        CleanseMemory(out.data(), out.size());
        out.clear();
        return false;
    }
    out.resize(body);
    return true;
}

bool CBase58Payload::SetString(const std::string& text, unsigned int nVersionBytes)
{
    std::vector<unsigned char> decoded;
    // The size test runs only after a successful decode; a payload of exactly nVersionBytes is
    // accepted and gives empty data.
    const bool ok = DecodeBase58WithChecksum(text, decoded) && decoded.size() >= nVersionBytes;
    if (ok) {
        vchVersion.assign(decoded.begin(), decoded.begin() + nVersionBytes);
        vchData.assign(decoded.begin() + nVersionBytes, decoded.end());
    } else {
        vchVersion.clear();
        vchData.clear();
    }
    // Reached on success and failure alike, since decoded is a plain vector that does not wipe
    // itself.
    CleanseMemory(decoded.data(), decoded.size());
    return ok;
}

void CBase58Payload::SetPayload(const std::vector<unsigned char>& version, const void* data, size_t len)
{
    vchVersion = version;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Keeps a null data pointer out of assign.
    if (len == 0) {
        vchData.clear();
    } else {
        vchData.assign(bytes, bytes + len);
    }
}

std::string CBase58Payload::ToString() const
{
    std::vector<unsigned char> bytes(vchVersion);
    bytes.insert(bytes.end(), vchData.begin(), vchData.end());
    std::string text = EncodeBase58WithChecksum(bytes);
    // Clears the joined plain copy of the data; wiping the returned text is left to the caller.
    CleanseMemory(bytes.data(), bytes.size());
    return text;
}

int CBase58Payload::CompareTo(const CBase58Payload& other) const
{
    if (vchVersion < other.vchVersion) return -1;
    if (other.vchVersion < vchVersion) return 1;
    // The bytes are compared as unsigned values, and a prefix comes first: data 01 sorts before 01
    // 00. If neither side is less, the payloads are equal.
    if (std::lexicographical_compare(vchData.begin(), vchData.end(), other.vchData.begin(), other.vchData.end())) {
        return -1;
    }
    if (std::lexicographical_compare(other.vchData.begin(), other.vchData.end(), vchData.begin(), vchData.end())) {
        return 1;
    }
    return 0;
}
