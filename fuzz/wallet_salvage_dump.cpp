// Fuzz target: the reader of the database library's salvage dump. The first
// byte sets the size of the chunks the dump arrives in. Read without a key
// test, the records and the verdict must match a plain reading of the whole
// text line by line. Read with the wallet's key test (which also reads the
// lines of a dump without a header), every record's key
// passes it, every data line is in a record or left out, and for short
// dumps no pairing of the lines leaves out fewer (nor, as many, with fewer
// values that read like keys).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <util/strencodings.h>
#include <wallet/storage/recordkinds.h>
#include <wallet/storage/salvage.h>

#include <cstddef>
#include <algorithm>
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

// The data lines of the text: after "HEADER=END", up to "DATA=END" or the
// end; with no "HEADER=END" before "DATA=END" or the end, the lines before
// that begin with a blank.
std::vector<std::string> DataLines(const std::string& text, bool& ended)
{
    std::vector<std::string> lines;
    size_t start = 0;
    bool header = true;
    ended = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (header) {
            if (line == "HEADER=END") {
                header = false;
                lines.clear();
            } else if (line == "DATA=END") {
                ended = true;
                break;
            } else if (!line.empty() && line[0] == ' ') {
                lines.push_back(Decoded(line));
            }
        } else if (line == "DATA=END") {
            ended = true;
            break;
        } else {
            lines.push_back(Decoded(line));
        }
    }
    return lines;
}

bool KeyLike(const std::string& s) { return IsWalletRecordKey(SalvageBytes(s.begin(), s.end())); }

using Cost = std::pair<size_t, size_t>;

// Every way to pair the lines from i on, tried one by one.
Cost Cheapest(const std::vector<std::string>& lines, size_t i)
{
    if (i >= lines.size()) return {0, 0};
    Cost skip = Cheapest(lines, i + 1);
    ++skip.first;
    if (!KeyLike(lines[i]) || i + 1 == lines.size()) return skip;
    Cost pair = Cheapest(lines, i + 2);
    if (KeyLike(lines[i + 1])) ++pair.second;
    return std::min(skip, pair);
}

void CheckWalletReading(const std::string& text, size_t chunk)
{
    std::vector<CSalvagedRecord> found;
    SalvageDumpReader reader(found, &IsWalletRecordKey);
    for (size_t i = 0; i < text.size(); i += chunk) reader.Feed(text.data() + i, std::min(chunk, text.size() - i));
    const bool whole = reader.Finish();

    bool ended = false;
    const std::vector<std::string> lines = DataLines(text, ended);
    FUZZ_CHECK(whole == ended);
    FUZZ_CHECK(2 * found.size() + reader.SkippedLines() == lines.size());
    size_t keyLikeValues = 0;
    for (const CSalvagedRecord& record : found) {
        FUZZ_CHECK(IsWalletRecordKey(record.key));
        if (IsWalletRecordKey(record.value)) ++keyLikeValues;
    }
    if (lines.size() <= 16) FUZZ_CHECK(Cheapest(lines, 0) == Cost(reader.SkippedLines(), keyLikeValues));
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
    CheckWalletReading(text, chunk);
    return 0;
}
