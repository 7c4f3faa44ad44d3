// The wallet dump file: a line-oriented text that dumpwallet writes and
// importwallet reads back.
//
// Layout: a header of "#" comment lines, an empty line, the HD master key
// comment when there is one, one line per private key, an empty line, one
// line per redeem script, an empty line and "# End of dump". Fields are
// separated by single spaces; every line ends with "\n".
//   key line:    <secret text> <time> <marker> # addr=<a>[,<a>...][ hdkeypath=<path>]
//   script line: <script hex> <time or 0> script=1 # addr=<p2sh address>
// Times are UTC "%Y-%m-%dT%H:%M:%SZ". A label ("label=<text>") is escaped
// so that it never holds a space: the bytes 0x21-0x7f but "%" stay, every
// other byte becomes "%" and two lower-case hex digits.
//
// The reader skips what it cannot use: empty lines, comments, lines of
// fewer than two fields and lines whose first field is neither a secret
// text nor hex. Of a key line longer than MAX_DUMP_LINE_BYTES (a long
// label) it takes the part within the bound, with the key, time and kind,
// cut after the label's last whole character, and drops the rest; any
// other line longer than that is refused, and it reads no further.
//
// Pure functions and a plain value; any thread. DumpFileSink belongs to
// one thread.
#ifndef YELT_RPCWALLET_DUMPFILE_H
#define YELT_RPCWALLET_DUMPFILE_H

#include <compat/exclusivefile.h>
#include <support/allocators.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

/** The time form of the dump file. */
extern const char* const DUMP_TIME_FORMAT;

/** t as "%Y-%m-%dT%H:%M:%SZ" in UTC. */
std::string FormatDumpTime(int64_t t);

/**
 * The seconds since 1970-01-01T00:00:00Z that text spells in the dump time
 * form: exactly 20 characters, a year of four digits from 1400 to 9999,
 * every other field two digits, a real date (leap days included) and time
 * of day. 0 for any other text, and for the years before 1400, which
 * FormatDumpTime writes as a bare number of seconds instead.
 */
int64_t ParseDumpTime(const std::string& text);

/** A label as the dump writes it (never holds a space). */
std::string EscapeDumpText(const std::string& text);

/**
 * The reverse of EscapeDumpText, lenient: each "%" with two characters
 * after it becomes one byte from their digit values, (c & 0x0f) + 9 * (c >> 6)
 * of the signed character (so any character gives some value); other
 * characters, and a "%" among the last two, are copied.
 */
std::string UnescapeDumpText(const std::string& text);

/** A line cut at every single space; two spaces in a row give an empty field. */
std::vector<std::string> SplitDumpLine(const std::string& line);

/** What a line of the dump file is to the reader. */
enum class DumpLineKind {
    /** Empty, a comment, fewer than two fields, or a first field that is neither key nor hex. */
    Skip,
    /** The first field is a private-key text of the selected network. */
    Key,
    /** The first field is hex: a redeem script. */
    Script,
};

/** One line as the reader takes it. */
struct DumpLine {
    DumpLineKind kind = DumpLineKind::Skip;
    std::vector<std::string> fields;
    /** Key lines: whether the key gets an address-book entry, and its label. */
    bool labelled = false;
    std::string label;
    /** Key lines: whether a "label=" field (not the default) set the label. */
    bool labelGiven = false;
    /**
     * Key lines: the addresses the comment names, the first "addr=" field
     * after the "#" cut at each ",", empty texts left out. The writer lists
     * the key's addresses that carry the label (or, without one, its
     * address of the default type).
     */
    std::vector<std::string> addresses;
};

/**
 * Reads one line (without its "\n"). For a key line the label rule: from
 * the third field on, up to the first non-empty field that begins with
 * "#", "change=1" and "reserve=1" clear the label flag and "label=<text>"
 * sets it with UnescapeDumpText of the text; a later field wins. Without
 * any of those the flag stays set (the empty label). The comment's
 * "addr=" field gives the addresses.
 */
DumpLine ReadDumpLine(const std::string& line);

/**
 * Reads a key line that ReadDumpFileLine cut at its bound, so that a label
 * the cut ran into keeps whole characters only: line first loses a "%"
 * escape the cut split (the writer escapes "%" itself, so a "%" among the
 * last two bytes is one), then, when the label comes from the cut field
 * (the last, before any comment), the decoded label loses a UTF-8
 * sequence the cut left unfinished. The label is then the original's
 * first characters, never a part of one.
 */
DumpLine ReadCutDumpLine(std::string& line);

/**
 * The longest line the reader takes, far above any real one: a script is
 * at most 10000 bytes (20000 hex digits) and a key line much shorter; only
 * a label could make a line longer.
 */
static constexpr size_t MAX_DUMP_LINE_BYTES = 1 << 20;

/** What one read of a line found. */
enum class DumpLineRead {
    /** A line, whole (its "\n" dropped, or the stream's end came first). */
    Line,
    /** More than maxBytes bytes before a "\n": the first maxBytes are the line, the rest is left unread, since it may never end. */
    TooLong,
    /** The stream ended before any byte. */
    End,
};

/**
 * Reads the next line of in into line (wiped first, as it may have held a
 * secret). consumed grows by every byte taken, the "\n" included; at
 * TooLong it has taken maxBytes + 1 bytes of the line, line holds the first
 * maxBytes of them, and the caller either stops reading or drops the rest
 * with SkipDumpLineRest.
 */
DumpLineRead ReadDumpFileLine(std::streambuf& in, std::string& line, size_t maxBytes, uint64_t& consumed);

/**
 * Drops what is left of a line that ReadDumpFileLine found too long, up to
 * and with its "\n" or to the stream's end, keeping none of it; consumed
 * grows by every byte taken.
 */
void SkipDumpLineRest(std::streambuf& in, uint64_t& consumed);

/**
 * Writes a dump file that no one else may read and that only this call
 * creates: Open makes a new file at mode 0600 with one exclusive open that
 * follows no symbolic link. Writes are buffered in locked memory (wiped
 * after each flush); the first error sticks, and later writes do nothing.
 * Finish flushes, syncs and closes; after a failure anywhere (or when the
 * sink is destroyed unfinished) the file is removed again, provided the
 * name still leads to the file this sink created.
 */
class DumpFileSink
{
public:
    enum class OpenResult { Opened, Exists, Failed };

    DumpFileSink() = default;
    ~DumpFileSink();
    DumpFileSink(const DumpFileSink&) = delete;
    DumpFileSink& operator=(const DumpFileSink&) = delete;

    /** Exists: something (a file, a directory, a link) is at path already. */
    [[nodiscard]] OpenResult Open(const std::string& path);
    void Write(const char* data, size_t size);
    void Write(const char* text) { Write(text, std::strlen(text)); }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Write(const SecureString& text) { Write(text.data(), text.size()); }
    /** True when every byte reached the file and it was synced and closed. */
    [[nodiscard]] bool Finish();
    /** The system's text for the first failure; empty while there is none. */
    const std::string& ErrorText() const { return m_error; }

private:
    void Flush();

    compat::ExclusiveFile m_file;
    SecureString m_buffer;
    std::string m_error;
    bool m_open = false;
    bool m_failed = false;
};

#endif // YELT_RPCWALLET_DUMPFILE_H
