/*
 * Turns dump lines into values and back, and writes the dump through a buffered file. When
 * reading, ReadDumpFileLine takes one bounded line from a stream; ReadDumpLine then sorts it into
 * key, script or skip, and ReadCutDumpLine does so for a line that hit the bound. These functions
 * keep no state between calls. DumpFileSink does: Open comes first, then the writes, then Finish,
 * and its open and failed flags decide whether a write has any effect and whether the file is
 * removed.
 */
#include <rpcwallet/dumpfile.h>

#include <consensus/address_text.h>
#include <support/cleanse.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <algorithm>
#include <cstring>

const char* const DUMP_TIME_FORMAT = "%Y-%m-%dT%H:%M:%SZ";

namespace {

// Written out in pieces of about this size, so the buffer stays in one locked block.
constexpr size_t SINK_FLUSH_BYTES = 32 * 1024;

// The first year FormatDateTime writes as a date.
constexpr int FIRST_DUMP_YEAR = 1400;

// Takes bare digits only, no sign or blank. The caller must have checked that pos + count lies
// within text, and must not use value after false, when it holds just the digits before the bad
// one.
bool ReadDigits(const std::string& text, size_t pos, size_t count, int& value)
{
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; ParseDumpTime tests the month earlier in the
// same condition.
int DaysInMonth(int year, int month)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t DaysSinceEpoch(int year, int month, int day)
{
    // Count from March, so the leap day ends the year.
    const int64_t y = month <= 2 ? year - 1 : year;
    // Rounds down for negative years too: -1 belongs to era -1, where plain division would give 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May, 306 for January.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The digit value the reader gives any character: 0-9 and a-f/A-F as hex.
int DumpDigitValue(char c)
{
    const int v = static_cast<signed char>(c);
    // The arithmetic shift of a negative value, spelled without one.
    const int high = v >= 0 ? (v >> 6) : -(((-v) + 63) >> 6);
    // 'a' is 0x61, so 1 + 9 * 1 = 10; '7' is 0x37, so 7 + 0. Other characters can give values
    // above 15 or below 0, down to -18, so the caller has to mask.
    return (v & 0x0F) + 9 * high;
}

// The length of text without a UTF-8 sequence left unfinished at its end:
// the last lead byte and what follows it go when fewer bytes follow than
// it announces. Anything else stays as it is.
size_t LengthWithoutCutCharacter(const std::string& text)
{
    size_t lead = text.size();
    // At most three continuation bytes follow a lead byte.
    while (lead > 0 && text.size() - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();
    --lead;
    const unsigned char first = static_cast<unsigned char>(text[lead]);
    // A byte that is no lead byte counts as 1, so plain text and stray continuation bytes are
    // never cut.
    const size_t announced = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    // For 'a' E2 82 the lead is at 1 and announces 3 bytes, but 2 are there, so the length becomes
    // 1.
    return text.size() - lead < announced ? lead : text.size();
}

} // namespace

std::string FormatDumpTime(int64_t t) { return FormatDateTime(DUMP_TIME_FORMAT, t); }

// 0 is also the value of 1970-01-01T00:00:00Z, so a caller can't tell that time from a refused
// text. Dates before 1970 give negative numbers.
int64_t ParseDumpTime(const std::string& text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return 0;
    }
    int year, month, day, hour, minute, second;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day) ||
        !ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second)) {
        return 0;
    }
    // The writer spells no date before 1400, so such a date could not be written back.
    if (year < FIRST_DUMP_YEAR || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return 0;
    }
    return DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string EscapeDumpText(const std::string& text)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        // "%" is escaped because it starts an escape: "a b%" becomes "a%20b%25".
        if (b >= 0x21 && b <= 0x7F && b != '%') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        }
    }
    return out;
}

std::string UnescapeDumpText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const unsigned hi = static_cast<unsigned>(DumpDigitValue(text[i + 1]));
            const unsigned lo = static_cast<unsigned>(DumpDigitValue(text[i + 2]));
            // The mask drops what odd digits add: "%zz" has 19 twice, which makes 0x133 and leaves
            // 0x33.
            out.push_back(static_cast<char>(((hi << 4) | lo) & 0xFF));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> SplitDumpLine(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        if (space == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

DumpLine ReadDumpLine(const std::string& line)
{
    DumpLine result;
    if (line.empty() || line[0] == '#') return result;
    result.fields = SplitDumpLine(line);
    if (result.fields.size() < 2) {
        result.fields.clear();
        return result;
    }
    CBase58Secret secret;
    if (secret.SetString(result.fields[0])) {
        result.kind = DumpLineKind::Key;
        result.labelled = true;
        // Fields 0 and 1 are the secret and the time, so the flags start at 2.
        size_t i = 2;
        for (; i < result.fields.size(); ++i) {
            const std::string& field = result.fields[i];
            if (!field.empty() && field[0] == '#') break;
            // label keeps any earlier text here, so labelled has to be checked before label is
            // used.
            if (field == "change=1" || field == "reserve=1") {
                result.labelled = false;
                result.labelGiven = false;
            } else if (field.compare(0, 6, "label=") == 0) {
                result.label = UnescapeDumpText(field.substr(6));
                result.labelled = true;
                result.labelGiven = true;
            }
        }
        // Steps over the "#" field itself. Without a comment i is already past the last field and
        // the loop does not run.
        for (++i; i < result.fields.size(); ++i) {
            const std::string& field = result.fields[i];
            if (field.compare(0, 5, "addr=") != 0) continue;
            for (size_t start = 5; start <= field.size();) {
                // The min turns "not found" into the field's end, so the last address is taken and
                // start then passes the size, ending the loop.
                const size_t end = std::min(field.find(',', start), field.size());
                if (end > start) result.addresses.push_back(field.substr(start, end - start));
                start = end + 1;
            }
            break;
        }
    } else if (IsHexString(result.fields[0])) {
        result.kind = DumpLineKind::Script;
    }
    return result;
}

DumpLine ReadCutDumpLine(std::string& line)
{
    // A whole escape at the end has its "%" third from last and is not matched; "label=a%2" is cut
    // to "label=a". The size test keeps the subtraction from wrapping.
    const size_t escape = line.find('%', line.size() < 2 ? 0 : line.size() - 2);
    if (escape != std::string::npos) line.resize(escape);
    DumpLine result = ReadDumpLine(line);
    if (result.kind != DumpLineKind::Key || !result.labelled || result.fields.size() < 3) return result;
    const std::string& last = result.fields.back();
    if (last.compare(0, 6, "label=") != 0) return result;
    for (size_t i = 2; i + 1 < result.fields.size(); ++i) {
        if (!result.fields[i].empty() && result.fields[i][0] == '#') return result; // the cut is in a comment
    }
    // The last field wins in ReadDumpLine, so the label here is the one decoded from the cut
    // field.
    result.label.resize(LengthWithoutCutCharacter(result.label));
    return result;
}

DumpLineRead ReadDumpFileLine(std::streambuf& in, std::string& line, size_t maxBytes, uint64_t& consumed)
{
    // Wiped before clear, which only resets the length and would leave the old bytes in place.
    CleanseMemory(line.data(), line.size());
    line.clear();
    bool any = false;
    while (true) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) return any ? DumpLineRead::Line : DumpLineRead::End;
        any = true;
        ++consumed;
        if (c == '\n') return DumpLineRead::Line;
        // Tested after the "\n", so a line of exactly maxBytes bytes still counts as whole. The
        // byte that shows the excess is taken from the stream but not stored.
        if (line.size() >= maxBytes) {
            // Nothing beyond is read: an endless input ends here unless the caller skips on.
            return DumpLineRead::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
}

// Call it only after TooLong; after a whole line it would drop the next one.
void SkipDumpLineRest(std::streambuf& in, uint64_t& consumed)
{
    while (true) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) return;
        ++consumed;
        if (c == '\n') return;
    }
}

DumpFileSink::~DumpFileSink()
{
    CleanseMemory(m_buffer.data(), m_buffer.size());
    if (m_open) m_file.CloseAndRemove();
}

DumpFileSink::OpenResult DumpFileSink::Open(const std::string& path)
{
    switch (m_file.Create(path)) {
    case compat::ExclusiveFile::CreateResult::Created:
        // Set only for a file this sink created, so the destructor never tries to remove one that
        // was there before.
        m_open = true;
        return OpenResult::Opened;
    case compat::ExclusiveFile::CreateResult::Exists:
        return OpenResult::Exists;
    case compat::ExclusiveFile::CreateResult::Failed:
        break;
    }
    m_error = m_file.ErrorText();
    return OpenResult::Failed;
}

void DumpFileSink::Write(const char* data, size_t size)
{
    if (!m_open || m_failed) return;
    while (size > 0) {
        // Never 0, since a full buffer is flushed at once. With 32000 bytes held, a write of 1000
        // takes 768, flushes, then buffers the other 232.
        const size_t room = SINK_FLUSH_BYTES - m_buffer.size();
        const size_t take = size < room ? size : room;
        m_buffer.append(data, take);
        data += take;
        size -= take;
        if (m_buffer.size() >= SINK_FLUSH_BYTES) Flush();
        if (m_failed) return;
    }
}

void DumpFileSink::Flush()
{
    if (m_buffer.empty() || m_failed) return;
    if (!m_file.WriteAll(m_buffer.data(), m_buffer.size())) {
        m_failed = true;
        m_error = m_file.ErrorText();
    }
    m_buffer.clear();
}

bool DumpFileSink::Finish()
{
    // Also false on a second call, even when the first succeeded.
    if (!m_open) return false;
    Flush();
    // Skipped after a failed flush, so m_error keeps the first error.
    if (!m_failed && !m_file.SyncAndClose()) {
        m_failed = true;
        m_error = m_file.ErrorText();
    }
    if (m_failed) m_file.CloseAndRemove();
    // Keeps the destructor from removing a finished file, and makes later writes do nothing.
    m_open = false;
    return !m_failed;
}
