// The wallet dump file's pieces: the time form, label escaping, the reader's
// line rules and its bounded lines, and the sink that creates the file.
#include <rpcwallet/dumpfile.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/key.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(DumpFile, TimesReadBackAsWritten)
{
    struct Case {
        const char* text;
        int64_t seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-01-01T00:00:00Z", 946684800},
        {"2000-02-29T23:59:59Z", 951868799},     // a leap day of a year divisible by 400
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2038-01-19T03:14:07Z", 2147483647},
        {"2106-02-07T06:28:16Z", 4294967296},    // beyond 32 bits
        {"1969-12-31T23:59:59Z", -1},
        {"1900-03-01T00:00:00Z", -2203891200},  // 1900 has no leap day
        {"1400-01-01T00:00:00Z", -17987443200}, // the first date the writer spells
        {"9999-12-31T23:59:59Z", 253402300799}, // and the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDumpTime(c.text), c.seconds);
        EXPECT_EQ(FormatDumpTime(c.seconds), c.text);
    }
}

TEST(DumpFile, TextThatIsNoDumpTimeGivesZero)
{
    const char* const texts[] = {
        "",
        "0",
        "1489424400",
        "2017-03-13T17:00:00",      // no zone letter
        "2017-03-13T17:00:00z",
        "2017-03-13 17:00:00Z",
        "2017-03-13T17:00:00Z ",
        " 2017-03-13T17:00:00Z",
        "2017-3-13T17:00:00Z",
        "2017-13-01T00:00:00Z",
        "2017-00-01T00:00:00Z",
        "2017-02-29T00:00:00Z",     // not a leap year
        "1900-02-29T00:00:00Z",
        "2017-04-31T00:00:00Z",
        "2017-03-00T00:00:00Z",
        "2017-03-13T24:00:00Z",
        "2017-03-13T17:60:00Z",
        "2017-03-13T17:00:60Z",
        "20l7-03-13T17:00:00Z",
        "+017-03-13T17:00:00Z",
        // Years the writer spells as a bare number: a line dated so would come back another time.
        "0000-01-01T00:00:00Z",
        "0001-01-01T00:00:00Z",
        "0999-06-15T12:00:00Z",
        "1399-12-31T23:59:59Z",
    };
    for (const char* text : texts) EXPECT_EQ(ParseDumpTime(text), 0) << "\"" << text << "\"";
    // What the writer makes of the second before its first date is no date either.
    EXPECT_EQ(ParseDumpTime(FormatDumpTime(-17987443201)), 0);
}

TEST(DumpFile, LabelsAreEscapedSoTheyHoldNoSpace)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"tab\there", "tab%09here"},
        {std::string("nul\0byte", 8), "nul%00byte"},
        {"del\x7f", "del\x7f"},          // 0x7f stays
        {"!~", "!~"},                     // both ends of the kept range
        {"\xc3\xa9t\xc3\xa9", "%c3%a9t%c3%a9"},
        {"\xff", "%ff"},
        {"%41", "%2541"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeDumpText(c.text), c.escaped);
        EXPECT_EQ(UnescapeDumpText(c.escaped), c.text);
    }
    // Every byte survives the round trip.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string escaped = EscapeDumpText(all);
    EXPECT_EQ(escaped.find(' '), std::string::npos);
    EXPECT_EQ(UnescapeDumpText(escaped), all);
}

TEST(DumpFile, TheUnescapeIsLenient)
{
    struct Case {
        const char* escaped;
        std::string text;
    };
    const Case cases[] = {
        {"%4A%4a", "JJ"}, // either case
        {"%", "%"},       // a percent among the last two characters is copied
        {"%4", "%4"},
        {"a%", "a%"},
        {"ab%4", "ab%4"},
        {"%%41", "T1"},   // '%' is 0x25, digit 5: the byte 0x54
        {"%zz", "3"},     // 'z' is 0x7a, digit 10 + 9 = 19: (19 << 4 | 19) & 0xff = 0x33
        {"%GG", "\x10"},  // 'G' is 0x47, digit 7 + 9 = 16: (16 << 4 | 16) & 0xff = 0x10
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeDumpText(c.escaped), c.text) << c.escaped;
    // A byte above 0x7f counts as negative: 0xc3 gives 3 + 9 * -1 = -6, 0x41 gives 10;
    // (-6 << 4 | 10) in the low 8 bits is 0xaa.
    EXPECT_EQ(UnescapeDumpText("%\xc3" "A"), std::string("\xaa"));
}

class DumpLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        CKey key;
        key.GenerateRandom(true);
        CBase58Secret secret;
        secret.SetKey(key);
        m_secret = secret.ToString();
    }
    std::string m_secret;
};

TEST_F(DumpLines, TheReaderTakesKeysAndScriptsAndSkipsTheRest)
{
    const std::string time = "2017-03-13T17:00:00Z";
    struct Case {
        std::string line;
        DumpLineKind kind;
        bool labelled;
        std::string label;
    };
    const Case cases[] = {
        {"", DumpLineKind::Skip, false, ""},
        {"# " + m_secret + " " + time, DumpLineKind::Skip, false, ""},
        {m_secret, DumpLineKind::Skip, false, ""},                   // one field only
        {" " + m_secret + " " + time, DumpLineKind::Skip, false, ""}, // the first field is empty
        {"zz " + time, DumpLineKind::Skip, false, ""},
        {"abc " + time, DumpLineKind::Skip, false, ""},              // odd hex is no hex
        {"51 0 script=1 # addr=x", DumpLineKind::Script, false, ""},
        {m_secret + " " + time, DumpLineKind::Key, true, ""},        // no marker: the empty label
        {m_secret + " " + time + " label=a%20b # addr=x", DumpLineKind::Key, true, "a b"},
        {m_secret + " " + time + " change=1 # addr=x", DumpLineKind::Key, false, ""},
        {m_secret + " " + time + " reserve=1 # addr=x", DumpLineKind::Key, false, ""},
        {m_secret + " " + time + " change=1 label=back", DumpLineKind::Key, true, "back"},
        {m_secret + " " + time + " label=first reserve=1", DumpLineKind::Key, false, "first"},
        {m_secret + " " + time + " hdmaster=1 # addr=x", DumpLineKind::Key, true, ""},
        {m_secret + " " + time + " inactivehdmaster=1 hdkeypath=m", DumpLineKind::Key, true, ""},
        {m_secret + " " + time + " # label=after-the-comment", DumpLineKind::Key, true, ""},
        {m_secret + " " + time + "  label=x", DumpLineKind::Key, true, "x"}, // an empty field is passed over
        {m_secret + " " + time + " #", DumpLineKind::Key, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const DumpLine line = ReadDumpLine(c.line);
        EXPECT_EQ(line.kind, c.kind);
        if (c.kind != DumpLineKind::Key) continue;
        EXPECT_EQ(line.labelled, c.labelled);
        EXPECT_EQ(line.label, c.label);
        EXPECT_EQ(line.fields[1], time);
    }
}

TEST_F(DumpLines, FieldsAreCutAtEverySpace)
{
    const std::vector<std::string> expected = {"a", "", "b", ""};
    EXPECT_EQ(SplitDumpLine("a  b "), expected);
    EXPECT_EQ(SplitDumpLine(""), std::vector<std::string>{""});
}

// The bytes of text's first UTF-8 character from pos: as many as its first
// byte announces.
size_t CharacterBytes(const std::string& text, size_t pos)
{
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// A key line cut at every byte of its label keeps the label's first whole
// characters whose escapes lie whole within the cut, and no part of one.
TEST_F(DumpLines, ALabelCutAtTheBoundKeepsWholeCharacters)
{
    const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
    const std::vector<std::string> labels = {
        "plain", "a" + e + e + "b",  euro + "x" + euro, face + face + "z", "50% off", "a b%c",
        e + euro + face + "q" + face + euro + e,
    };
    const std::string head = m_secret + " 2017-03-13T17:00:00Z label=";
    for (const std::string& label : labels) {
        const std::string line = head + EscapeDumpText(label) + " # addr=x";
        for (size_t cut = head.size(); cut <= line.size(); ++cut) {
            SCOPED_TRACE(label + " cut after " + std::to_string(cut - head.size()));
            // What fits: whole characters, each with its whole escaped text.
            std::string expected;
            size_t escapedEnd = head.size();
            for (size_t pos = 0; pos < label.size();) {
                const std::string character = label.substr(pos, CharacterBytes(label, pos));
                escapedEnd += EscapeDumpText(character).size();
                if (escapedEnd > cut) break;
                expected += character;
                pos += character.size();
            }
            std::string text = line.substr(0, cut);
            const DumpLine read = ReadCutDumpLine(text);
            ASSERT_EQ(read.kind, DumpLineKind::Key);
            EXPECT_TRUE(read.labelled);
            EXPECT_EQ(read.label, expected);
        }
    }
    // A cut in a field after the label, or after a comment, leaves the
    // label as it was read, even one that is no whole UTF-8 text.
    std::string text = head + "a%C3 hdkeypath=m/%C3";
    EXPECT_EQ(ReadCutDumpLine(text).label, "a\xC3");
    text = head + "a%C3 # label=b%C3";
    EXPECT_EQ(ReadCutDumpLine(text).label, "a\xC3");
    // A line that is no key line is read as ReadDumpLine reads it.
    text = "51 0 script=1 # addr=%C";
    EXPECT_EQ(ReadCutDumpLine(text).kind, DumpLineKind::Script);
}

TEST(DumpFileLines, LinesAreReadUpToTheBoundAndNoFurther)
{
    struct Read {
        DumpLineRead what;
        std::string line;
        uint64_t consumed; // in all, after this read
    };
    struct Case {
        std::string text;
        size_t bound;
        std::vector<Read> reads; // the last one ends the reading
    };
    const Case cases[] = {
        {"", 4, {{DumpLineRead::End, "", 0}}},
        {"ab\ncd", 4, {{DumpLineRead::Line, "ab", 3}, {DumpLineRead::Line, "cd", 5}, {DumpLineRead::End, "", 5}}},
        {"\n\n", 4, {{DumpLineRead::Line, "", 1}, {DumpLineRead::Line, "", 2}, {DumpLineRead::End, "", 2}}},
        // A line of the bound's length is taken, with or without its "\n".
        {"abcd\nx", 4, {{DumpLineRead::Line, "abcd", 5}, {DumpLineRead::Line, "x", 6}, {DumpLineRead::End, "", 6}}},
        {"abcd", 4, {{DumpLineRead::Line, "abcd", 4}, {DumpLineRead::End, "", 4}}},
        // One byte more is too long: the line is the part within the bound, and what follows stays unread.
        {"abcde\nx", 4, {{DumpLineRead::TooLong, "abcd", 5}}},
        {"ab\nabcdefgh\nx", 4, {{DumpLineRead::Line, "ab", 3}, {DumpLineRead::TooLong, "abcd", 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::stringbuf in(c.text);
        std::string line = "left from before";
        uint64_t consumed = 0;
        for (const Read& expected : c.reads) {
            EXPECT_EQ(ReadDumpFileLine(in, line, c.bound, consumed), expected.what);
            EXPECT_EQ(line, expected.line);
            EXPECT_EQ(consumed, expected.consumed);
        }
        // After TooLong the rest is there to read: the reader stopped.
        if (c.reads.back().what == DumpLineRead::TooLong) {
            EXPECT_EQ(static_cast<uint64_t>(in.in_avail()), c.text.size() - c.reads.back().consumed);
        }
    }
}

TEST(DumpFileRead, TheRestOfALongLineIsDroppedUpToItsEnd)
{
    struct Case {
        std::string text;
        std::string next;  // the line read after the skip
        uint64_t consumed; // after that read
    };
    const Case cases[] = {
        {"abcdefgh\nnext\n", "next", 14},
        {"abcdefgh\n\nnext", "", 10},
        {"abcde\nnext", "next", 10}, // one byte past the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::stringbuf in(c.text);
        std::string line;
        uint64_t consumed = 0;
        ASSERT_EQ(ReadDumpFileLine(in, line, 4, consumed), DumpLineRead::TooLong);
        EXPECT_EQ(line, "abcd");
        SkipDumpLineRest(in, consumed);
        EXPECT_EQ(ReadDumpFileLine(in, line, 4, consumed), DumpLineRead::Line);
        EXPECT_EQ(line, c.next);
        EXPECT_EQ(consumed, c.consumed);
    }
    // A long last line without its "\n": the skip ends at the stream's end.
    std::stringbuf in("abcdefgh");
    std::string line;
    uint64_t consumed = 0;
    ASSERT_EQ(ReadDumpFileLine(in, line, 4, consumed), DumpLineRead::TooLong);
    SkipDumpLineRest(in, consumed);
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(ReadDumpFileLine(in, line, 4, consumed), DumpLineRead::End);
}

class DumpSink : public ::testing::Test
{
protected:
    yelt_test::TempDir m_dir;
    std::string Path(const std::string& name) const { return (m_dir.path() / name).string(); }
};

TEST_F(DumpSink, AnythingAtTheNameIsLeftAlone)
{
    const std::string file = Path("file");
    std::ofstream(file) << "keep";
    const std::string dir = Path("dir");
    fs::create_directory(dir);
    const std::string link = Path("link");
    fs::create_symlink(Path("elsewhere"), link); // dangling: the open would create its target
    const std::string linkToFile = Path("link-to-file");
    fs::create_symlink(file, linkToFile);
    for (const std::string& path : {file, dir, link, linkToFile}) {
        SCOPED_TRACE(path);
        DumpFileSink sink;
        EXPECT_EQ(sink.Open(path), DumpFileSink::OpenResult::Exists);
    }
    EXPECT_FALSE(fs::exists(Path("elsewhere")));
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");

    DumpFileSink sink;
    EXPECT_EQ(sink.Open(Path("missing/dump")), DumpFileSink::OpenResult::Failed);
    EXPECT_FALSE(sink.ErrorText().empty());
}

TEST_F(DumpSink, TheFileIsPrivateWhateverTheUmask)
{
    const mode_t saved = umask(0);
    DumpFileSink sink;
    const std::string path = Path("dump");
    ASSERT_EQ(sink.Open(path), DumpFileSink::OpenResult::Opened);
    umask(saved);
    std::string big(100000, 'x'); // several flushes
    sink.Write(big);
    sink.Write("\n");
    ASSERT_TRUE(sink.Finish());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), big.size() + 1);
}

TEST_F(DumpSink, AnUnfinishedFileIsRemoved)
{
    const std::string path = Path("dump");
    {
        DumpFileSink sink;
        ASSERT_EQ(sink.Open(path), DumpFileSink::OpenResult::Opened);
        sink.Write("partial");
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DumpSink, AFileSwappedInMeanwhileIsNotRemoved)
{
    const std::string path = Path("dump");
    DumpFileSink* sink = new DumpFileSink;
    ASSERT_EQ(sink->Open(path), DumpFileSink::OpenResult::Opened);
    fs::remove(path);
    std::ofstream(path) << "someone else's";
    delete sink;
    EXPECT_TRUE(fs::exists(path));
}

// A file size limit makes the writes fail for real; the limit is set in a
// child process so the rest of the tests never meet it.
TEST_F(DumpSink, AFailedWriteRemovesThePartialFile)
{
    const std::string path = Path("dump");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = 1000;
            limit.rlim_max = 1000;
            setrlimit(RLIMIT_FSIZE, &limit);
            DumpFileSink sink;
            if (sink.Open(path) != DumpFileSink::OpenResult::Opened) _exit(2);
            sink.Write(std::string(100000, 'x'));
            const bool finished = sink.Finish();
            const bool gone = !fs::exists(path);
            _exit(!finished && gone && !sink.ErrorText().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
