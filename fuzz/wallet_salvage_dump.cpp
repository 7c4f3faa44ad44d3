// Fuzz target: the reader of the database library's salvage dump. The first
// byte sets the size of the chunks the dump arrives in. The records and the
// verdict must match a plain reading of the whole text line by line.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <util/strencodings.h>
#include <wallet/salvage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

std::string Decoded(const std::string& line)
{
    const std::vector<unsigned char> b = DecodeHexString(line);
    return std::string(b.begin(), b.end());
}

// Lines end at '\n'; a last line without one still counts. Header lines up
// to "HEADER=END", then key and value lines up to "DATA=END" where a key is
// due; only whole pairs are records.
bool ReadByLines(const std::string& text, Records& records)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    size_t i = 0;
    while (i < lines.size() && lines[i] != "HEADER=END") ++i;
    if (i == lines.size()) return false;
    for (++i; i < lines.size(); i += 2) {
        if (lines[i] == "DATA=END") return true;
        if (i + 1 == lines.size() || lines[i + 1] == "DATA=END") return false;
        records.emplace_back(Decoded(lines[i]), Decoded(lines[i + 1]));
    }
    return false;
}

} // namespace

int FuzzWalletSalvageDump(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<CSalvagedRecord> found;
    SalvageDumpReader reader(found);
    for (size_t i = 0; i < text.size(); i += chunk) reader.Feed(text.data() + i, std::min(chunk, text.size() - i));
    const bool whole = reader.Finish();

    Records expected;
    const bool expectedWhole = ReadByLines(text, expected);
    FUZZ_CHECK(whole == expectedWhole);
    FUZZ_CHECK(found.size() == expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        FUZZ_CHECK(std::string(found[i].key.begin(), found[i].key.end()) == expected[i].first);
        FUZZ_CHECK(std::string(found[i].value.begin(), found[i].value.end()) == expected[i].second);
    }
    return 0;
}
