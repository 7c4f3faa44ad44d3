// The reader of wallet dump files: the input is a dump file's text, each
// line read as importwallet reads it (the bounded line reader, kind,
// fields, label rule, the addresses its comment names), the time and label
// fields of the lines it takes checked against their writers, and a UTF-8
// label written on a line cut at each of its bytes read back as whole
// characters.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpcwallet/dumpfile.h>
#include <consensus/address_text.h>
#include <util/bytetext.h>
#include <util/strencodings.h>

#include <algorithm>
#include <cstdint>
#include <streambuf>
#include <string>

namespace {

void CheckTimeField(const std::string& text)
{
    const int64_t t = ParseDumpTime(text);
    if (t == 0) return;
    // Whatever the reader takes, the writer spells again as the same moment.
    FUZZ_CHECK(ParseDumpTime(FormatDumpTime(t)) == t);
}

// A stream over a text, as the importer's file buffer is one.
class TextBuffer : public std::streambuf
{
public:
    explicit TextBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

// The lines the bounded reader gives, checked against the text: each is
// the text up to its next "\n", and a line beyond the bound gives its part
// within the bound after exactly one byte more than the bound; with
// skipLong the rest of such a line is dropped and the reading goes on.
void CheckBoundedReading(const std::string& text, size_t bound, bool skipLong)
{
    std::string copy = text;
    TextBuffer buffer(copy);
    std::string line;
    uint64_t consumed = 0;
    size_t start = 0;
    while (true) {
        const uint64_t before = consumed;
        const DumpLineRead read = ReadDumpFileLine(buffer, line, bound, consumed);
        FUZZ_CHECK(before == start);
        if (read == DumpLineRead::End) {
            FUZZ_CHECK(start == text.size());
            return;
        }
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (read == DumpLineRead::TooLong) {
            FUZZ_CHECK(end - start > bound);
            FUZZ_CHECK(line == text.substr(start, bound));
            FUZZ_CHECK(consumed == start + bound + 1);
            if (!skipLong) return;
            SkipDumpLineRest(buffer, consumed);
            start = std::min(end + 1, text.size());
            FUZZ_CHECK(consumed == start);
            continue;
        }
        FUZZ_CHECK(end - start <= bound);
        FUZZ_CHECK(line == text.substr(start, end - start));
        start = std::min(end + 1, text.size());
        FUZZ_CHECK(consumed == start);
    }
}

// The label written by the dumper on a key line cut at every byte of the
// label (up to a few hundred): what the reader keeps is the label's longest
// start of whole characters whose written form fits before the cut.
void CheckCutLabel(const std::string& secret, const std::string& label)
{
    const std::string head = secret + " 2017-01-01T00:00:00Z label=";
    const std::string escaped = EscapeDumpText(label);
    for (size_t cut = 0; cut <= std::min<size_t>(escaped.size(), 300); ++cut) {
        std::string line = head + escaped.substr(0, cut);
        const DumpLine read = ReadCutDumpLine(line);
        FUZZ_CHECK(read.kind == DumpLineKind::Key);
        FUZZ_CHECK(label.compare(0, read.label.size(), read.label) == 0);
        FUZZ_CHECK(ToValidUtf8(read.label) == read.label);
        const size_t written = EscapeDumpText(read.label).size();
        FUZZ_CHECK(written <= cut);
        // The next character would not have fitted whole before the cut.
        if (read.label.size() < label.size()) {
            const unsigned char next = static_cast<unsigned char>(label[read.label.size()]);
            const size_t bytes = next < 0x80 ? 1 : next < 0xE0 ? 2 : next < 0xF0 ? 3 : 4;
            FUZZ_CHECK(written + EscapeDumpText(label.substr(read.label.size(), bytes)).size() > cut);
        }
    }
}

} // namespace

int FuzzWalletDumpFile(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A short bound from the last byte, so that inputs of any size meet it.
    const size_t bound = 1 + (size > 0 ? data[size - 1] % 64 : 0);
    CheckBoundedReading(text, bound, false);
    CheckBoundedReading(text, bound, true);

    // The lines as importwallet reads them.
    std::string copy = text;
    TextBuffer buffer(copy);
    std::string line;
    uint64_t consumed = 0;
    while (ReadDumpFileLine(buffer, line, MAX_DUMP_LINE_BYTES, consumed) == DumpLineRead::Line) {
        const DumpLine read = ReadDumpLine(line);
        if (read.kind == DumpLineKind::Skip) {
            FUZZ_CHECK(read.fields.empty() || read.fields.size() >= 2);
            FUZZ_CHECK(!read.labelled);
            FUZZ_CHECK(read.addresses.empty());
            continue;
        }
        FUZZ_CHECK(read.fields.size() >= 2);
        FUZZ_CHECK(read.fields == SplitDumpLine(line));
        CheckTimeField(read.fields[1]);
        if (read.kind == DumpLineKind::Key) {
            CBase58Secret secret;
            FUZZ_CHECK(secret.SetString(read.fields[0]));
            // A label read back is written as one field, and that field reads back as the label.
            const std::string escaped = EscapeDumpText(read.label);
            FUZZ_CHECK(escaped.find(' ') == std::string::npos);
            FUZZ_CHECK(UnescapeDumpText(escaped) == read.label);
            if (line.find("label=") == std::string::npos) FUZZ_CHECK(read.label.empty());
            FUZZ_CHECK(!read.labelGiven || line.find("label=") != std::string::npos);
            // The addresses a comment names are pieces of one field of the line.
            for (const std::string& address : read.addresses) {
                FUZZ_CHECK(!address.empty());
                FUZZ_CHECK(address.find(',') == std::string::npos && address.find(' ') == std::string::npos);
                FUZZ_CHECK(line.find(address) != std::string::npos);
            }
            if (line.find("addr=") == std::string::npos) FUZZ_CHECK(read.addresses.empty());
            if (ToValidUtf8(read.label) == read.label) CheckCutLabel(read.fields[0], read.label);
        } else {
            FUZZ_CHECK(IsHexString(read.fields[0]));
        }
    }
    return 0;
}
