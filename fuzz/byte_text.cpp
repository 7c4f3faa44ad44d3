// Bytes from the chain, the node table and request URIs shown as JSON text
// and log text: JSON text is always valid UTF-8 (and stays as it is when
// made again); log text is printable ASCII from which the bytes can be read
// back. (The JSON reader also takes some ill-formed UTF-8, overlong forms
// among them, so it cannot tell here which input was well formed.)
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <util/bytetext.h>

#include <univalue.h>

#include <algorithm>
#include <string>

using namespace yelt_fuzz;

namespace {

std::string UnescapeLogText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
    }
    return out;
}

} // namespace

int FuzzByteText(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string json = ToValidUtf8(bytes);
    FUZZ_CHECK(json.size() <= 3 * bytes.size());
    FUZZ_CHECK(ToValidUtf8(json) == json);
    // The JSON reader refuses ill-formed UTF-8: a written string reads back.
    UniValue value;
    FUZZ_CHECK(value.read(UniValue(json).write()));
    FUZZ_CHECK(value.isStr() && value.get_str() == json);
    // ASCII passes unchanged.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        FUZZ_CHECK(json == bytes);
    }

    const std::string log = EscapeBytesForLog(bytes);
    for (const char c : log) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    FUZZ_CHECK(UnescapeLogText(log) == bytes);
    return 0;
}
