// The reader of wallet dump files: the input is a dump file's text, each
// line read as importwallet reads it (kind, fields, label rule), and the
// time and label fields of the lines it takes checked against their writers.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpcwallet/dumpfile.h>
#include <consensus/address_text.h>
#include <util/strencodings.h>

#include <string>

namespace {

void CheckTimeField(const std::string& text)
{
    const int64_t t = ParseDumpTime(text);
    if (t == 0) return;
    // Whatever the reader takes, the writer spells again as the same moment.
    FUZZ_CHECK(ParseDumpTime(FormatDumpTime(t)) == t);
}

} // namespace

int FuzzWalletDumpFile(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        const DumpLine read = ReadDumpLine(line);
        if (read.kind == DumpLineKind::Skip) {
            FUZZ_CHECK(read.fields.empty() || read.fields.size() >= 2);
            FUZZ_CHECK(!read.labelled);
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
        } else {
            FUZZ_CHECK(IsHexString(read.fields[0]));
        }
    }
    return 0;
}
