// Base58 and base58check texts (addresses, private keys, extended keys,
// namespace ids) before any network's prefixes are looked at.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <script/base58.h>

#include <cstring>
#include <string>

using namespace yelt_fuzz;

namespace {

// The text without the white space the decoders allow around it.
std::string Trimmed(const std::string& text)
{
    const char* space = " \f\n\r\t\v";
    // Text of white space alone must return early, since substr would throw for a start of npos.
    // For " ab " first is 1 and the last match 2, giving a length of 2.
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

// Each decoder must either accept a text that encodes back to exactly the trimmed input, or fail
// and leave its output empty.
int FuzzBase58(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<unsigned char> bytes;
    const bool decoded = DecodeBase58Text(text, bytes);
    if (decoded) {
        FUZZ_CHECK(size <= MAX_BASE58_TEXT_LENGTH);
        FUZZ_CHECK(EncodeBase58Text(bytes) == Trimmed(text));
    } else {
        FUZZ_CHECK(bytes.empty());
    }
    // The character-pointer overload sees the text only up to its first zero byte, so the two can
    // be compared only when there is none inside.
    if (std::strlen(text.c_str()) == text.size()) {
        std::vector<unsigned char> viaChars;
        FUZZ_CHECK(DecodeBase58Text(text.c_str(), viaChars) == decoded);
        FUZZ_CHECK(viaChars == bytes);
    }

    std::vector<unsigned char> payload;
    if (DecodeBase58WithChecksum(text, payload)) {
        FUZZ_CHECK(EncodeBase58WithChecksum(payload) == Trimmed(text));
    } else {
        FUZZ_CHECK(payload.empty());
    }

    // Tries the payload with one leading version byte, as addresses use, and with four, as
    // extended keys do.
    for (unsigned int versionBytes : {1u, 4u}) {
        CBase58Payload p;
        if (p.SetString(text, versionBytes)) {
            FUZZ_CHECK(p.Version().size() == versionBytes);
            FUZZ_CHECK(p.ToString() == Trimmed(text));
        }
    }
    return 0;
}
