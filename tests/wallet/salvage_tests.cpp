// The reader of the library's salvage dump, against a line-by-line reading
// with DecodeHexString, and the memory its records live in.
#include <wallet/storage/db.h>
#include <wallet/storage/recordkinds.h>
#include <wallet/storage/salvage.h>

#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

// Holds one reading as plain strings, so that the results of the two readers below compare with
// ==. whole tells whether the reading came to a proper end of data; the records found before a bad
// end are still kept beside it.
struct Parsed {
    std::vector<std::pair<std::string, std::string>> records;
    bool whole;
};

// HexEncode takes a range of bytes, so the address of the parameter serves as a range of one.
std::string HexOf(unsigned char b) { return HexEncode(&b, &b + 1); }

// Copied by range rather than through a C string, so that zero bytes inside a key or value survive
// the comparison.
std::string Text(const SalvageBytes& b) { return std::string(b.begin(), b.end()); }

// Runs the reader without a key test, so data lines are paired strictly by turns: key, value, key,
// value. chunk must be above zero or the loop would never advance. An empty dump leads to no Feed
// call at all, just to Finish.
Parsed ParseInChunks(const std::string& dump, size_t chunk)
{
    std::vector<CSalvagedRecord> records;
    SalvageDumpReader reader(records);
    for (size_t i = 0; i < dump.size(); i += chunk) reader.Feed(dump.data() + i, std::min(chunk, dump.size() - i));
    Parsed out;
    // Finish comes before the records are copied, because the end of the input can still complete
    // one: after " 01" and an unterminated " 0203" the second line is expected to count as the
    // value.
    out.whole = reader.Finish();
    for (const CSalvagedRecord& r : records) out.records.emplace_back(Text(r.key), Text(r.value));
    return out;
}

// The reading the dump format describes, line by line: header lines to
// "HEADER=END", then key and value lines to "DATA=END".
Parsed ParseByLines(const std::string& dump)
{
    std::istringstream in(dump);
    std::string line;
    Parsed out{{}, false};
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            // The marker line clears the flag but is itself passed over by the continue, so data
            // begins on the line after it. Without the marker all lines count as header and no
            // record comes out.
            header = line != "HEADER=END";
            continue;
        }
        if (line == "DATA=END") {
            // The one place where whole becomes true: the end marker was met where a key was due,
            // so no key is left waiting for its value.
            out.whole = true;
            return out;
        }
        std::string value;
        // A key followed by the end of the input, or by the marker in its value's place, is
        // dropped and whole stays false. The comparison is exact, so a marker with a space before
        // it is data.
        if (!std::getline(in, value) || value == "DATA=END") return out;
        const std::vector<unsigned char> k = DecodeHexString(line);
        const std::vector<unsigned char> v = DecodeHexString(value);
        out.records.emplace_back(std::string(k.begin(), k.end()), std::string(v.begin(), v.end()));
    }
    return out;
}

using SalvageReader = wallet_test::WalletDirTest;
using wallet_test::Hex;
using wallet_test::ReadWholeFile;

TEST_F(SalvageReader, ReadsTheDumpTheLibraryWrites)
{
    // As an aggressive salvage writes it: lines of the file's directory of
    // databases before the first header.
    const std::string dump = " 6d61696e\n 00000002\nVERSION=3\nformat=bytevalue\ntype=btree\nHEADER=END\n"
                             " 046b657931\n 0161\n 047a7a7a7a\n\n DATA=END\n 01\nDATA=END\n";
    // The dump goes in as a single chunk here; the tests further down cut it into small ones.
    const Parsed parsed = ParseInChunks(dump, dump.size());
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[0].first, std::string("\x04key1"));
    // The literal is split because "\x01a" would be read as one hexadecimal escape, the letter a
    // being a hex digit.
    EXPECT_EQ(parsed.records[0].second, "\x01" "a");
    EXPECT_EQ(parsed.records[1].first, std::string("\x04zzzz"));
    // The blank line after the second key is a value of no bytes. It has to use up the value's
    // turn, or the lines after it would be paired one place off.
    EXPECT_EQ(parsed.records[1].second, "");
    // " DATA=END" is no marker: it is a key line, decoded up to "T".
    EXPECT_EQ(parsed.records[2].first, "\xda");
    EXPECT_EQ(parsed.records[2].second, "\x01");
    EXPECT_TRUE(parsed.whole);
    EXPECT_FALSE(LogHas("WARNING"));
}

// Damage is reported in two ways at once: Finish gives false and the log carries a warning. The
// pairs completed before the damage are still handed over.
TEST_F(SalvageReader, IncompleteDumpsWarnAndKeepWholePairs)
{
    struct Case {
        const char* name;
        std::string dump;
        size_t records;
        // Set for the case where the end marker arrives while a value is due: three data lines
        // give one pair and a key left over. A dump that merely stops gets the other warning
        // alone, and in "no header end" the marker is read as one more header line.
        bool countWarning;
    };
    const Case cases[] = {
        {"odd number of data lines", "HEADER=END\n 01\n 02\n 03\nDATA=END\n", 1, true},
        {"no header end", "VERSION=3\n 01\n 02\nDATA=END\n", 0, false},
        {"no data end", "HEADER=END\n 01\n 02\n 03\n 04\n", 2, false},
        {"cut after a key", "HEADER=END\n 01\n 02\n 03\n", 1, false},
        {"cut inside a value", "HEADER=END\n 01\n 0203", 1, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is searched as a whole below, so a warning left by the case before would count
        // for this one.
        ClearLog();
        // Chunks of three bytes split the markers and the hex pairs across Feed calls:
        // "HEADER=END" arrives as "HEA", "DER", "=EN" and "D" with the line break.
        const Parsed parsed = ParseInChunks(c.dump, 3);
        EXPECT_FALSE(parsed.whole);
        EXPECT_EQ(parsed.records.size(), c.records);
        EXPECT_EQ(LogHas("CDBEnv::Salvage: WARNING: Number of keys in data does not match number of values.\n"),
                  c.countWarning);
        // This warning is expected in the odd-count case too, in addition to the one about the
        // counts.
        EXPECT_TRUE(LogHas("CDBEnv::Salvage: WARNING: Unexpected end of file while reading salvage output.\n"));
    }
}

// A wallet dump of four records, as (key, value) text, and its lines.
std::string Line(const std::string& bytes) { return " " + wallet_test::Hex(bytes) + "\n"; }

// Here the reader is given IsWalletRecordKey, so it can tell which lines may be keys and find its
// place again after a line that fits no pair, where pairing by turns would shift all later
// records.
TEST_F(SalvageReader, ALoneLineCostsAtMostItsOwnRecord)
{
    // A key starts with the length of its kind and the kind's text, 3 and "key" here. The byte
    // 0x21 is 33, the length of the bytes that follow it.
    const std::string k1 = std::string("\x03key") + "\x21" + std::string(33, 'A');
    const std::string v1 = std::string("\xd6") + std::string(40, '\x30');
    const std::string k2 = std::string("\x04name") + "\x03" + "abc";
    const std::string v2 = std::string("\x03") + "key"; // a label that reads like a record kind
    const std::string k3 = std::string("\x04" "ckey") + "\x21" + std::string(33, 'C');
    const std::string v3 = std::string("\x30") + std::string(48, 'c');
    // 0x0e is 14, the length of "pendingrewrite".
    const std::string k4 = std::string("\x0e") + "pendingrewrite";
    const std::string v4 = "\x01";
    const std::string lone = "\x00\x11\x22";
    const std::vector<std::pair<std::string, std::string>> all = {{k1, v1}, {k2, v2}, {k3, v3}, {k4, v4}};
    // Gives the expected records of a case that loses record i: a copy of all four with that one
    // taken out, counted from zero, so without(2) lacks k3.
    const auto without = [&all](size_t i) {
        auto rest = all;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        return rest;
    };
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::pair<std::string, std::string>> records;
        // The number of data lines left out of the records. Lines before "HEADER=END" are not
        // counted, although the dump built below puts four there.
        size_t skipped;
        bool whole;
    };
    // The cases below lean on v2, a value that passes the key test. After its own key it must stay
    // a value; when k2 is missing and v2 stands directly before k3, it must be the line that is
    // skipped, so that k3 keeps v3.
    const std::string pairs = Line(k1) + Line(v1) + Line(k2) + Line(v2) + Line(k3) + Line(v3) + Line(k4) + Line(v4);
    // Paired on their keys, lines need no even count: a dump that ends with
    // "DATA=END" is whole, and the library's verdict says what was damaged.
    const Case cases[] = {
        {"no lone line", pairs, all, 0, true},
        {"a lone line first", Line(lone) + pairs, all, 1, true},
        {"a lone line between two records",
         Line(k1) + Line(v1) + Line(lone) + Line(k2) + Line(v2) + Line(k3) + Line(v3) + Line(k4) + Line(v4), all, 1,
         true},
        {"a key without its value",
         Line(k1) + Line(v1) + Line(k2) + Line(v2) + Line(k3) + Line(k4) + Line(v4), without(2), 1, true},
        {"a value without its key",
         Line(k1) + Line(v1) + Line(v2) + Line(k3) + Line(v3) + Line(k4) + Line(v4), without(1), 1, true},
        {"a key without value after one whose value reads like a key",
         Line(k2) + Line(v2) + Line(k1) + Line(k3) + Line(v3), {{k2, v2}, {k3, v3}}, 1, true},
        {"two lone lines", Line(lone) + Line(k1) + Line(v1) + Line(lone) + Line(k2) + Line(v2), {{k1, v1}, {k2, v2}}, 2,
         true},
        {"a key without value last", Line(k1) + Line(v1) + Line(k2), {{k1, v1}}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const std::string dump = " 6d61696e\n 00000002\nVERSION=3\nHEADER=END\n" + c.data + "DATA=END\n";
        // A chunk of one byte makes the reader carry its state across each call. The pairing has
        // to look past a line before deciding on it, and that decision must not depend on how much
        // of the dump has arrived.
        for (const size_t chunk : {size_t{1}, size_t{5}, dump.size()}) {
            std::vector<CSalvagedRecord> records;
            // A fresh reader and list for each chunk size, so neither records nor the skipped
            // count carry over.
            SalvageDumpReader reader(records, &IsWalletRecordKey);
            for (size_t i = 0; i < dump.size(); i += chunk) {
                reader.Feed(dump.data() + i, std::min(chunk, dump.size() - i));
            }
            // Unlike the pairing by turns, a key left without a value before "DATA=END" does not
            // make the dump incomplete; it shows up in SkippedLines instead.
            EXPECT_EQ(reader.Finish(), c.whole);
            EXPECT_EQ(reader.SkippedLines(), c.skipped);
            std::vector<std::pair<std::string, std::string>> got;
            for (const CSalvagedRecord& r : records) got.emplace_back(Text(r.key), Text(r.value));
            EXPECT_EQ(got, c.records);
        }
        // Checked once after the three chunk sizes: the log was cleared before them, so a case
        // without lone lines must leave no such message from any of the runs.
        EXPECT_EQ(LogHas("lines of the dump belong to no record and were skipped"), c.skipped > 0);
    }

    // Cut short, the lines read so far are paired the same way.
    ClearLog();
    std::vector<CSalvagedRecord> records;
    SalvageDumpReader reader(records, &IsWalletRecordKey);
    // The last line is a key whose value never came. It yields no record, while the lone line at
    // the start must not shift the two pairs between them.
    const std::string cut = "HEADER=END\n" + Line(lone) + Line(k1) + Line(v1) + Line(k2) + Line(v2) + Line(k3);
    reader.Feed(cut.data(), cut.size());
    EXPECT_FALSE(reader.Finish());
    ASSERT_EQ(records.size(), 2u);
    // Index 1 is the second pair, the one a shift by one line would have spoiled.
    EXPECT_EQ(Text(records[1].key), k2);
    EXPECT_EQ(Text(records[1].value), v2);
    EXPECT_TRUE(LogHas("CDBEnv::Salvage: WARNING: Unexpected end of file while reading salvage output.\n"));
}

// The dump of a file whose database's first page is damaged gives the
// records' lines with no header before them: they are read as records, and
// the list of databases' lines (read before any header) are not.
TEST_F(SalvageReader, RecordsWithoutAHeaderAreReadAsRecords)
{
    const std::string k1 = std::string("\x04name") + "\x03" + "abc";
    const std::string v1 = std::string("\x05") + "label";
    const std::string k2 = std::string("\x03key") + "\x21" + std::string(33, 'A');
    const std::string v2 = std::string("\xd6") + std::string(40, '\x30');
    // Two lines that stand before the first header and are no records: the first decodes to
    // "main", the second to a four-byte number. Neither passes for a wallet key.
    const std::string list = " 6d61696e\n 00000002\n";
    const std::string data = Line(k1) + Line(v1) + Line(k2) + Line(v2);
    const std::vector<std::pair<std::string, std::string>> both = {{k1, v1}, {k2, v2}};
    struct Case {
        const char* name;
        std::string dump;
        // What Headerless must report: true when records were read although no "HEADER=END" came
        // before them.
        bool headerless;
        bool whole;
        // With a header the list lines are dropped as header text and count as nothing. Without
        // one they are examined as possible records, fit none, and make up the 2 expected here.
        size_t skipped;
    };
    const Case cases[] = {
        {"with a header", list + "VERSION=3\nformat=bytevalue\ntype=btree\nHEADER=END\n" + data + "DATA=END\n", false,
         true, 0},
        {"without a header", list + data + "DATA=END\n", true, true, 2},
        {"without a header, cut short", list + data, true, false, 2},
        {"without a header or the list", data + "DATA=END\n", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t chunk : {size_t{1}, size_t{7}, c.dump.size()}) {
            std::vector<CSalvagedRecord> records;
            SalvageDumpReader reader(records, &IsWalletRecordKey);
            for (size_t i = 0; i < c.dump.size(); i += chunk) {
                reader.Feed(c.dump.data() + i, std::min(chunk, c.dump.size() - i));
            }
            // Having no header does not make a dump incomplete; what decides is the end marker, so
            // the case cut short gives false with both records still read.
            EXPECT_EQ(reader.Finish(), c.whole);
            EXPECT_EQ(reader.Headerless(), c.headerless);
            EXPECT_EQ(reader.SkippedLines(), c.skipped);
            std::vector<std::pair<std::string, std::string>> got;
            for (const CSalvagedRecord& r : records) got.emplace_back(Text(r.key), Text(r.value));
            EXPECT_EQ(got, both);
        }
    }
}

// The key test compares the length byte and the kind's text, and allows further bytes after them,
// since most keys go on with an address, a hash or a number.
TEST(SalvageDump, WalletRecordKeysStartWithTheirKind)
{
    const auto bytes = [](const std::string& s) { return SalvageBytes(s.begin(), s.end()); };
    for (const char* kind : {"key", "ckey", "mkey", "wkey", "hdchain", "name", "tx", "pool", "version",
                             "pendingrewrite", "bestblock_nomerkle", "firstunscanned"}) {
        SCOPED_TRACE(kind);
        // One byte is enough for the length: the longest kind listed, "bestblock_nomerkle", has 18
        // characters. Serialized strings need a longer length form from 253 on.
        const std::string k = std::string(1, static_cast<char>(std::strlen(kind))) + kind;
        EXPECT_TRUE(IsWalletRecordKey(bytes(k)));
        EXPECT_TRUE(IsWalletRecordKey(bytes(k + "\x01\x02")));
        // With its last character gone the text is shorter than its length byte says, so even a
        // kind's nearly complete name is refused.
        EXPECT_FALSE(IsWalletRecordKey(bytes(k.substr(0, k.size() - 1))));
    }
    // Near misses: a wrong last letter, a length of 4 before the three letters of "key" and
    // another byte, and the text with no length byte in front.
    for (const std::string& other : {std::string(), std::string("\x03kez"), std::string("\x04key\x01"),
                                     std::string("\xd6\x30\x81"), std::string("\x00"), std::string("key")}) {
        SCOPED_TRACE(wallet_test::Hex(other));
        EXPECT_FALSE(IsWalletRecordKey(bytes(other)));
    }
}

// A record's key as the pages of a file list it: the same bytes as a value
// are no key.
TEST_F(SalvageReader, APageScanFindsAKeyOnlyWhereTheFileListsIt)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    const std::string mark = SerializedRecordKind(walletrecord::PENDINGREWRITE);
    const std::string masterKey = SerializedRecordKind(walletrecord::MKEY);
    const std::filesystem::path path = Dir() / "w.dat";
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    std::set<std::string> keys;
    // Held in an optional so that detached can close the handle before the environment is flushed,
    // and the next write opens it again.
    std::optional<CDB> db;
    // Each key is also kept in serialized form, the form in which a page stores it, for the lookup
    // further down. An ASSERT in here leaves the lambda alone, not the test.
    const auto write = [&](auto&& key, auto&& value) {
        if (!db) db.emplace(file, "cr+");
        ASSERT_TRUE(db->Write(key, value));
        CDataStream k(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        k << key;
        keys.insert(k.str());
    };
    const auto occurrences = [&mark](const std::string& bytes) {
        size_t n = 0;
        // The search goes on one byte after each hit, so overlapping occurrences would be counted
        // too.
        for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) ++n;
        return n;
    };
    const auto detached = [&] {
        // The file as it stands alone, its pages written out.
        db.reset();
        g_walletDbEnv.Flush(true);
        EXPECT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        return ReadWholeFile(path);
    };
    // Enough records for several leaf pages, one of them labelled with the mark's text.
    for (int i = 0; i < 400; ++i) {
        write(std::make_pair(std::string("name"), "address" + std::to_string(i)), "label " + std::to_string(i));
    }
    // The value is serialized with its length byte, so it has exactly the bytes of mark. The file
    // now holds them once, as a value, and a lookup of the key has to fail.
    write(std::make_pair(std::string("name"), std::string("marked")), walletrecord::PENDINGREWRITE);
    std::string bytes = detached();
    ASSERT_EQ(occurrences(bytes), 1u);
    EXPECT_FALSE(FileListsRecordKey(path.string(), mark, false));
    EXPECT_FALSE(FileListsRecordKey(path.string(), masterKey, true));
    // Every key the file holds is found where its page lists it.
    for (const std::string& key : keys) ASSERT_TRUE(FileListsRecordKey(path.string(), key, false)) << Hex(key);
    // With the last argument true the text may be just the beginning of a key. Each of these keys
    // goes on with an address, so the same lookup for a complete key fails on the next line.
    EXPECT_TRUE(FileListsRecordKey(path.string(), SerializedRecordKind(walletrecord::NAME), true));
    EXPECT_FALSE(FileListsRecordKey(path.string(), SerializedRecordKind(walletrecord::NAME), false));

    write(walletrecord::PENDINGREWRITE, uint8_t{1});
    // This key carries a number after its kind, which is why masterKey is looked up as a
    // beginning.
    write(std::make_pair(walletrecord::MKEY, uint32_t{1}), std::string(60, 'm'));
    bytes = detached();
    EXPECT_TRUE(FileListsRecordKey(path.string(), mark, false));
    EXPECT_TRUE(FileListsRecordKey(path.string(), masterKey, true));
    // A first page the damage hit: every page size is tried.
    std::string damaged = bytes;
    // The 64 bytes cover the mark and the page size in the first page's header, so the size cannot
    // be taken from there.
    std::fill(damaged.begin(), damaged.begin() + 64, '\xee');
    std::ofstream(Dir() / "damaged.dat", std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_TRUE(FileListsRecordKey((Dir() / "damaged.dat").string(), mark, false));

    // One occurrence is the label, the other the key. After the erase the label still has these
    // bytes, so the lookup must fail on a file that does contain them.
    ASSERT_EQ(occurrences(bytes), 2u);
    db.emplace(file, "r+");
    ASSERT_TRUE(db->Erase(walletrecord::PENDINGREWRITE));
    bytes = detached();
    EXPECT_FALSE(FileListsRecordKey(path.string(), mark, false));
    EXPECT_TRUE(FileListsRecordKey(path.string(), masterKey, true));
    EXPECT_FALSE(FileListsRecordKey((Dir() / "missing.dat").string(), mark, false));
}

// The tree's own records, read from a file the library wrote, are what its
// cursor reads: not the older copies freed room of a page keeps, with values
// on overflow pages whole; and a page the damage hit costs its own records
// only.
TEST_F(SalvageReader, TheTreeGivesTheRecordsTheLibraryReads)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    const std::filesystem::path path = Dir() / "w.dat";
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    {
        CDB db(file, "cr+");
        // Enough records for a tree of three levels.
        for (int i = 0; i < 7000; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address " + std::to_string(i)),
                                 "first label " + std::to_string(i)));
        }
        // Replaced by longer values, so that pages split after the first copies were written.
        for (int i = 0; i < 7000; i += 3) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address " + std::to_string(i)),
                                 "second label " + std::to_string(i) + std::string(40, 'x')));
        }
        for (int i = 1; i < 7000; i += 7) ASSERT_TRUE(db.Erase(std::make_pair(std::string("name"), "address " + std::to_string(i))));
        for (int i = 0; i < 5; ++i) {
            // At 9000 bytes and more these values cannot fit a page of 4096, so each goes to a
            // chain of overflow pages. The differing lengths tell the records apart.
            ASSERT_TRUE(db.Write(std::make_pair(std::string("tx"), std::to_string(i)), std::string(9000 + i, 't')));
        }
    }
    // Closing and reopening the environment puts the data into the file, so that the cursor below
    // and the raw bytes read after it describe the same state.
    g_walletDbEnv.Flush(true);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    wallet_test::RawRecords expected;
    {
        CDB db(file, "r");
        expected = wallet_test::ReadRawRecords(db);
    }
    g_walletDbEnv.Flush(true);
    const std::string bytes = ReadWholeFile(path);
    // What the test is about: older copies of replaced records are still in the file.
    ASSERT_NE(bytes.find("first label 3"), std::string::npos);
    ASSERT_NE(bytes.find("first label 8"), std::string::npos); // erased

    const auto asBytes = [](const std::string& s) { return SalvageBytes(s.begin(), s.end()); };
    // Values are collected for the keys in this set, while live.keys lists the keys found. The
    // erased key is put in as well: it must get no value, which the comparison of sizes below
    // would show.
    std::set<SalvageBytes> wanted;
    for (const auto& [key, value] : expected) wanted.insert(asBytes(key));
    // 8 is one of the erased numbers, 1 + 7. The byte 0x09 is the length of "address 8".
    wanted.insert(asBytes(std::string("\x04name\x09") + "address 8")); // erased
    // Reads an image in memory instead of a file, so a damaged copy need not be written out first.
    const auto read = [&](const std::string& image, CLiveRecords& live) {
        return ReadLiveRecordsFromImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), &wanted,
                                        live);
    };
    {
        CLiveRecords live;
        ASSERT_TRUE(ReadLiveRecordsOfFile(path.string(), &wanted, live));
        std::set<std::string> keys;
        for (const auto& [key, value] : expected) {
            keys.insert(key);
            const auto it = live.values.find(asBytes(key));
            ASSERT_NE(it, live.values.end()) << Hex(key);
            ASSERT_EQ(Text(it->second), value) << Hex(key);
        }
        EXPECT_EQ(live.keys, keys);
        EXPECT_EQ(live.values.size(), expected.size());
        EXPECT_TRUE(live.whole);
    }

    // The file's pages by kind: internal pages below the root, and leaves.
    constexpr size_t PAGE = 4096;
    std::vector<size_t> internal;
    std::vector<size_t> leaves;
    // Starts behind page 2, the first page of "main". Byte 25 of a page gives its kind, 3 for
    // internal and 5 for leaf, and byte 24 its level. In a tree of three levels, level 2 lies
    // between the root and the leaves.
    for (size_t n = 3; n < bytes.size() / PAGE; ++n) {
        const unsigned char kind = static_cast<unsigned char>(bytes[n * PAGE + 25]);
        const unsigned char level = static_cast<unsigned char>(bytes[n * PAGE + 24]);
        if (kind == 3 && level == 2) internal.push_back(n);
        if (kind == 5) leaves.push_back(n);
    }
    // Fails if the tree stayed too low to have pages between root and leaves; the first damage
    // case would have nothing to hit.
    ASSERT_FALSE(internal.empty());
    // Works on a copy, so the cases do not add up. at and length must stay inside one page, or the
    // next page would be damaged too.
    const auto damaged = [&](size_t page, size_t at, size_t length) {
        std::string image = bytes;
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(page * PAGE + at), length, '\xee');
        return image;
    };
    {
        // Below a damaged internal page the leaves are reached along their links.
        CLiveRecords live;
        // Bytes 20 to 83 hold the item count, the free area's place, the level, the kind and the
        // first 29 places of the item list. The page can no longer name its leaves, yet no record
        // may be lost; whole alone tells that something was wrong.
        ASSERT_TRUE(read(damaged(internal[0], 20, 64), live));
        EXPECT_EQ(live.values.size(), expected.size());
        EXPECT_FALSE(live.whole);
    }
    {
        // A damaged leaf: its own records are missing, every other one is there as it is.
        const size_t leaf = leaves[leaves.size() / 2];
        CLiveRecords live;
        // The read still succeeds with a leaf gone. Success means that a tree was found, and whole
        // says whether it was complete.
        ASSERT_TRUE(read(damaged(leaf, 20, 64), live));
        // The undamaged image is read again for comparison, so a record may be missing but must
        // not come back with another value.
        CLiveRecords whole;
        ASSERT_TRUE(read(bytes, whole));
        size_t missing = 0;
        for (const auto& [key, value] : whole.values) {
            const auto it = live.values.find(key);
            if (it == live.values.end()) {
                ++missing;
                continue;
            }
            EXPECT_EQ(it->second, value);
        }
        EXPECT_GT(missing, 0u);
        // A generous bound for the records of one leaf. Losing 200 or more would mean that the
        // leaves after the damaged one were lost with it.
        EXPECT_LT(missing, 200u);
        EXPECT_FALSE(live.whole);
    }
    {
        // A value's overflow chain cut: that record gets no value.
        CLiveRecords live;
        size_t overflow = 0;
        for (size_t n = 3; n < bytes.size() / PAGE && overflow == 0; ++n) {
            // Kind 7 is a page of a long value. The loop stops at the first one, and page 0 can
            // stand for "none found" because the search starts at 3.
            if (static_cast<unsigned char>(bytes[n * PAGE + 25]) == 7) overflow = n;
        }
        ASSERT_NE(overflow, 0u);
        ASSERT_TRUE(read(damaged(overflow, 20, 8), live));
        // Exactly one record drops out: the chains of the other long values are untouched, and a
        // value that could be read in part is not given at all.
        EXPECT_EQ(live.values.size(), expected.size() - 1);
        EXPECT_FALSE(live.whole);
    }
    {
        // Damage that makes every value of every leaf name one overflow
        // chain: what the walk holds stays within the file's size.
        std::string image = bytes;
        // Reads a 16-bit number stored with its least significant byte first, the order this test
        // expects in the file. It looks at image, so it also sees the replacements made below.
        const auto at16 = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(image[at])) |
                   static_cast<size_t>(static_cast<unsigned char>(image[at + 1])) << 8;
        };
        std::string chainItem;
        for (const size_t leaf : leaves) {
            // Odd places in a leaf's list belong to values. The list starts at byte 26 with two
            // bytes for each place, so place 3 stands at byte 32, and holds an offset counted from
            // the start of the page.
            for (size_t i = 1; i < at16(leaf * PAGE + 20) && chainItem.empty(); i += 2) {
                const size_t at = leaf * PAGE + at16(leaf * PAGE + 26 + 2 * i);
                // The third byte of an item is its type; 3 marks one that names an overflow chain
                // and takes 12 bytes in all.
                if (image[at + 2] == 3) chainItem = image.substr(at, 12);
            }
        }
        ASSERT_EQ(chainItem.size(), 12u);
        size_t named = 0;
        for (const size_t leaf : leaves) {
            for (size_t i = 1; i < at16(leaf * PAGE + 20); i += 2) {
                const size_t at = leaf * PAGE + at16(leaf * PAGE + 26 + 2 * i);
                // An ordinary item takes its length plus 3 bytes, so a value of 9 bytes just has
                // room for the 12 written here. With shorter ones the write would run over the
                // item next to it, perhaps a key, so they are left as they are.
                if (at + 12 > (leaf + 1) * PAGE || at16(at) + 3 < 12) continue;
                image.replace(at, 12, chainItem);
                ++named;
            }
        }
        CLiveRecords live;
        ASSERT_TRUE(read(image, live));
        size_t held = 0;
        for (const auto& [key, value] : live.values) held += value.size();
        // What the test is about: the chain named that often is more than the file.
        ASSERT_GT(named * 9000, 10 * bytes.size());
        // If the chain were copied once for each value naming it, the total would pass ten times
        // the file's size. The bound of twice the size shows that the repeats are not all held.
        EXPECT_LE(held, 2 * bytes.size());
    }
    // 26 bytes is the page header alone, PAGE the complete page with everything it says about the
    // tree.
    for (const size_t length : {size_t{26}, PAGE}) {
        // The first page of "main" damaged: its root is found without it.
        SCOPED_TRACE(length);
        ASSERT_EQ(bytes[2 * PAGE + 25], '\x09');
        const std::string image = damaged(2, 0, length);
        CLiveRecords live;
        // A null set of wanted keys asks for the values of all records, so the size must match
        // without listing any key.
        ASSERT_TRUE(ReadLiveRecordsFromImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(),
                                             nullptr, live));
        ASSERT_EQ(live.values.size(), expected.size());
        for (const auto& [key, value] : expected) {
            const auto it = live.values.find(asBytes(key));
            ASSERT_NE(it, live.values.end()) << Hex(key);
            EXPECT_EQ(Text(it->second), value) << Hex(key);
        }
        // All records were reached, so the reading counts as whole although the page that
        // describes the database is lost.
        EXPECT_TRUE(live.whole);
    }
    CLiveRecords none;
    // Damage at the start of page 0 is not worked around: the read gives false rather than an
    // empty result, as for a file that does not exist.
    EXPECT_FALSE(read(damaged(0, 0, 64), none));
    EXPECT_FALSE(ReadLiveRecordsOfFile((Dir() / "missing.dat").string(), &wanted, none));
}

// Pages as the library lays them out, made by hand: the list, not the bytes, names the keys.
TEST(SalvageDump, ALeafPageListsKeysAtItsEvenPlaces)
{
    const std::string key = "\x03" "key";
    // A leaf page of 512 bytes, number 7, listing a key and a value.
    const auto page = [&](bool bigEndian, uint16_t items, uint16_t keyAt, uint16_t valueAt, const std::string& value) {
        std::vector<unsigned char> p(512, 0);
        const auto put16 = [&](size_t at, uint16_t n) {
            p[at + (bigEndian ? 1 : 0)] = static_cast<unsigned char>(n & 0xff);
            p[at + (bigEndian ? 0 : 1)] = static_cast<unsigned char>(n >> 8);
        };
        // The page number is a 32-bit field at bytes 8 to 11, so its least significant byte is the
        // first or the last of the four.
        p[bigEndian ? 11 : 8] = 7;
        put16(20, items);
        p[25] = 5;
        put16(26, keyAt);
        put16(28, valueAt);
        // An item is a 16-bit length, a type byte, then the data from the third byte on.
        const auto item = [&](uint16_t at, const std::string& bytes) {
            put16(at, static_cast<uint16_t>(bytes.size()));
            p[at + 2] = 1;
            std::copy(bytes.begin(), bytes.end(), p.begin() + at + 3);
        };
        item(keyAt, key + "ab");
        item(valueAt, value);
        return p;
    };
    // The key's place moved to the page's last bytes, its length still that of the key.
    const auto atTheEnd = [&] {
        std::vector<unsigned char> p = page(false, 2, 400, 300, "v");
        // The place is 508, so the data would start at 511. With a length of 5 it would end at
        // 516, past the 512 bytes of the page.
        p[26] = 508 & 0xff;
        p[27] = 508 >> 8;
        p[508] = 5;
        p[509] = 0;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        uint32_t number;
        bool bigEndian;
        std::string looked;
        bool prefix;
        bool found;
    };
    // Some refusals in numbers: two items make the list end at byte 30, so a key placed at 28 lies
    // inside it; 300 items would need 26 + 600 = 626 bytes of a page of 512. In "not all of it"
    // the page's key has 6 bytes and the text looked for is just its first 4.
    const std::vector<Case> cases = {
        {"the key", page(false, 2, 400, 300, "v"), 7, false, key + "ab", false, true},
        {"its beginning", page(false, 2, 400, 300, "v"), 7, false, key, true, true},
        {"not all of it", page(false, 2, 400, 300, "v"), 7, false, key, false, false},
        {"a value", page(false, 2, 400, 300, "\x07" "version"), 7, false, "\x07" "version", false, false},
        {"most significant first", page(true, 2, 400, 300, "v"), 7, true, key + "ab", false, true},
        {"another page's number", page(false, 2, 400, 300, "v"), 8, false, key + "ab", false, false},
        {"no items listed", page(false, 0, 400, 300, "v"), 7, false, key + "ab", false, false},
        {"a place inside the list", page(false, 2, 28, 300, "v"), 7, false, key + "ab", false, false},
        {"a list past the page", page(false, 300, 400, 300, "v"), 7, false, key + "ab", false, false},
        {"an item past the page", atTheEnd(), 7, false, key, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeafPageListsKey(c.bytes.data(), c.bytes.size(), c.number, c.bigEndian, c.looked, c.prefix), c.found);
    }
    // The same bytes on a page of kind 3: an internal page's keys guide the search and are no
    // records, so the lookup must not count them.
    std::vector<unsigned char> internal = page(false, 2, 400, 300, "v");
    internal[25] = 3;
    EXPECT_FALSE(LeafPageListsKey(internal.data(), internal.size(), 7, false, key + "ab", false));
}

// Every page the library writes into a wallet file reads as a page: its
// first page, inner and leaf pages, pages of long values, freed pages. A
// header that damage hit does not, whatever log number it seems to carry.
TEST_F(SalvageReader, EveryPageTheLibraryWritesReadsAsAPageAndDamageDoesNot)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    {
        CWalletDBFile file(&g_walletDbEnv, "w.dat");
        CDB db(file, "cr+");
        for (int i = 0; i < 600; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address" + std::to_string(i)),
                                 "label " + std::to_string(i)));
        }
        // Values too long for a leaf page live on pages of their own.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(db.Write(std::make_pair(std::string("tx"), i), std::string(9000, 't')));
        // Erased records leave freed pages behind.
        for (int i = 0; i < 600; i += 2) ASSERT_TRUE(db.Erase(std::make_pair(std::string("name"), "address" + std::to_string(i))));
        ASSERT_TRUE(db.Erase(std::make_pair(std::string("tx"), 0)));
    }
    ASSERT_TRUE(g_walletDbEnv.Flush(true));
    const std::string bytes = ReadWholeFile(Dir() / "w.dat");
    const size_t pageSize = 4096;
    ASSERT_EQ(bytes.size() % pageSize, 0u);
    std::set<unsigned char> kinds;
    size_t leaf = 0;
    for (size_t n = 0; n < bytes.size() / pageSize; ++n) {
        const auto* page = reinterpret_cast<const unsigned char*>(bytes.data() + n * pageSize);
        // A page of zeros has no header to check, so it is passed over.
        if (std::all_of(page, page + pageSize, [](unsigned char b) { return b == 0; })) continue;
        EXPECT_TRUE(PageReadsAsPage(page, pageSize, static_cast<uint32_t>(n), false)) << n << " of kind " << int{page[25]};
        // The same page read in the other byte order must fail, so the check also tells which
        // order a file uses.
        EXPECT_FALSE(PageReadsAsPage(page, pageSize, static_cast<uint32_t>(n), true)) << n;
        kinds.insert(page[25]);
        // Keeps the last leaf found after page 1 as the sound page for the damage cases.
        if (page[25] == 5 && n > 1) leaf = n;
    }
    // First pages, an inner page, leaves, long values.
    for (const unsigned char kind : {9, 3, 5, 7}) EXPECT_EQ(kinds.count(kind), 1u) << int{kind};
    ASSERT_GT(leaf, 0u);

    const std::vector<unsigned char> sound(bytes.begin() + leaf * pageSize, bytes.begin() + (leaf + 1) * pageSize);
    // A fixed seed gives the same bytes on each run, so the random case cannot fail now and then
    // by chance.
    std::mt19937 random(11);
    const struct {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> change;
        bool reads;
    } cases[] = {
        {"a log number past any log's end", [](auto& p) { p[0] = 0x77; p[3] = 0x77; }, true},
        {"random bytes over the header", [&random](auto& p) { for (size_t i = 0; i < 26; ++i) p[i] = random() & 0xff; },
         false},
        {"another page's number", [](auto& p) { p[8] ^= 1; }, false},
        {"the kind of a first page", [](auto& p) { p[25] = 9; }, false},
        {"a kind no btree file holds", [](auto& p) { p[25] = 13; }, false},
        {"more items than the page holds", [](auto& p) { p[20] = 0xff; p[21] = 0x07; }, false},
        {"the free area past the page", [](auto& p) { p[22] = 0x01; p[23] = 0x10; }, false},
        {"the free area inside the list of items", [](auto& p) { p[22] = 30; p[23] = 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> page = sound;
        c.change(page);
        EXPECT_EQ(PageReadsAsPage(page.data(), page.size(), static_cast<uint32_t>(leaf), false), c.reads);
    }
    // 25 bytes is one short of the page header, so the kind at byte 25 could not be read. Such a
    // length must be refused before the header is looked at.
    EXPECT_FALSE(PageReadsAsPage(sound.data(), 25, static_cast<uint32_t>(leaf), false));
}

// The storage layer's one reader of page files: a descriptor closed on
// exec, the layout its first page names, and reads of exactly the file's bytes.
TEST_F(SalvageReader, APageFileReadsTheFileAsItsFirstPageLaysItOut)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    {
        CWalletDBFile file(&g_walletDbEnv, "w.dat");
        CDB db(file, "cr+");
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address" + std::to_string(i)), "label"));
        }
    }
    ASSERT_TRUE(g_walletDbEnv.Flush(true));
    const std::string path = (Dir() / "w.dat").string();
    const std::string bytes = ReadWholeFile(path);
    {
        const CPageFile file(path);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_GE(file.Descriptor(), 0);
        // With this flag the descriptor is not passed on to a program started by exec.
        const int flags = ::fcntl(file.Descriptor(), F_GETFD);
        ASSERT_NE(flags, -1);
        EXPECT_NE(flags & FD_CLOEXEC, 0);
        EXPECT_TRUE(file.Confirmed());
        EXPECT_FALSE(file.BigEndian());
        ASSERT_EQ(file.PageSize(), 4096u);
        EXPECT_EQ(file.Size(), bytes.size());
        ASSERT_EQ(file.PageCount(), bytes.size() / 4096);
        std::vector<unsigned char> page(4096);
        for (uint32_t n = 0; n < file.PageCount(); ++n) {
            ASSERT_TRUE(file.ReadPage(n, page.data()));
            ASSERT_EQ(std::string(page.begin(), page.end()), bytes.substr(n * 4096u, 4096)) << n;
        }
        // Pages are counted from zero, so the count itself is the first number that must fail.
        EXPECT_FALSE(file.ReadPage(file.PageCount(), page.data()));
        unsigned char last[2];
        EXPECT_TRUE(file.Read(bytes.size() - 2, last, 2));
        // One of the two bytes asked for exists. The read must fail as a whole rather than give a
        // short result.
        EXPECT_FALSE(file.Read(bytes.size() - 1, last, 2));
        // A wallet file made by the library must not be taken for one with foreign pages; the last
        // loop of this test has the opposite case.
        EXPECT_FALSE(HoldsForeignPageKind(file));
    }
    EXPECT_FALSE(CPageFile((Dir() / "missing.dat").string()).IsOpen());

    // Images of first pages: the kind mark in either byte order, none, a size the library does not use.
    const auto first = [](bool big, uint32_t magic, uint32_t size) {
        std::string image(2 * 1024, '\0');
        for (size_t i = 0; i < 4; ++i) {
            image[12 + (big ? 3 - i : i)] = static_cast<char>(magic >> (8 * i));
            image[20 + (big ? 3 - i : i)] = static_cast<char>(size >> (8 * i));
        }
        return image;
    };
    // Without the mark the size is still tried, least significant byte first, and left
    // unconfirmed. That is why 1024 in the other order gives no size: its bytes 00 00 04 00 then
    // read as 262144. 1000 is refused because it is no power of two.
    const struct {
        const char* name;
        std::string image;
        size_t pageSize;
        bool confirmed;
        bool bigEndian;
    } cases[] = {
        {"least significant byte first", first(false, 0x053162, 1024), 1024, true, false},
        {"most significant byte first", first(true, 0x053162, 512), 512, true, true},
        {"no kind mark", first(false, 0x12345678, 1024), 1024, false, false},
        {"no kind mark, most significant byte first", first(true, 0x12345678, 1024), 0, false, false},
        {"a size the library does not use", first(false, 0x053162, 1000), 0, false, false},
        {"shorter than a header", std::string(10, '\0'), 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CPageFile image(reinterpret_cast<const unsigned char*>(c.image.data()), c.image.size());
        // An image counts as open even when it is too short for a header; a page size of 0 is what
        // shows that it cannot be read by pages.
        EXPECT_TRUE(image.IsOpen());
        EXPECT_EQ(image.Descriptor(), -1);
        EXPECT_EQ(image.PageSize(), c.pageSize);
        EXPECT_EQ(image.Confirmed(), c.confirmed);
        EXPECT_EQ(image.BigEndian(), c.bigEndian);
        // The size is tested first, since an unknown one would make this a division by zero. The
        // images have 2048 bytes: two pages of 1024 or four of 512.
        EXPECT_EQ(image.PageCount(), c.pageSize == 0 ? 0u : c.image.size() / c.pageSize);
    }
    // A foreign kind on the second page, found at the size either byte order names.
    for (const bool big : {false, true}) {
        std::string image = first(big, 0x053162, 512);
        // Byte 25 of the second page, where a page keeps its kind. It is found only if the page
        // size of 512 was read in the right byte order.
        image[512 + 25] = 14;
        EXPECT_TRUE(HoldsForeignPageKind(CPageFile(reinterpret_cast<const unsigned char*>(image.data()), image.size())))
            << big;
    }
}

TEST(SalvageDump, HexIsDecodedAsDecodeHexStringDoes)
{
    // Mixed case, inner blanks, a lone digit, bad characters and a carriage return. The entry with
    // a zero byte needs its length of 6 spelled out, and its literal is split so that the digits
    // after \0 do not become part of the escape.
    const std::vector<std::string> lines = {
        " 0a0B", "\t 00 11\t22", "0g12", "00 1", "ab\r", " \v\f01", "", "zz", "1", "abc", std::string(" 01\0" "02", 6),
        "  ff  ff  ",
    };
    // Each line serves both as key and as value, 144 dumps in all, so a state left over from an
    // odd key line would show in the value after it.
    for (const std::string& key : lines) {
        for (const std::string& value : lines) {
            const std::string dump = "HEADER=END\n" + key + "\n" + value + "\nDATA=END\n";
            SCOPED_TRACE(wallet_test::Hex(dump));
            const Parsed expected = ParseByLines(dump);
            const Parsed parsed = ParseInChunks(dump, 1);
            EXPECT_EQ(parsed.records, expected.records);
            EXPECT_EQ(parsed.whole, expected.whole);
        }
    }
}

TEST(SalvageDump, ChunksOfAnySizeReadAlike)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    std::string dump = "VERSION=3\nHEADER=END\n";
    for (int i = 0; i < 200; ++i) {
        // Lengths from 0 to 39 bytes, three times that for the value. A length of 0 gives a line
        // of one space, which is an empty key or value.
        const size_t n = rng() % 40;
        std::string key = " ";
        std::string value = " ";
        for (size_t j = 0; j < n; ++j) key += HexOf(static_cast<unsigned char>(rng()));
        for (size_t j = 0; j < n * 3; ++j) value += HexOf(static_cast<unsigned char>(rng()));
        dump += key + "\n" + value + "\n";
    }
    dump += "DATA=END\n";
    const Parsed expected = ParseByLines(dump);
    // Checks the line-by-line reading first; if that one were incomplete, agreeing with it would
    // prove little.
    ASSERT_TRUE(expected.whole);
    ASSERT_EQ(expected.records.size(), 200u);
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{4096}, dump.size()}) {
        SCOPED_TRACE(chunk);
        const Parsed parsed = ParseInChunks(dump, chunk);
        EXPECT_TRUE(parsed.whole);
        EXPECT_EQ(parsed.records, expected.records);
    }

    // The stream buffer hands the library's writes to the reader.
    std::vector<CSalvagedRecord> records;
    SalvageDumpReader reader(records);
    SalvageDumpSink sink(reader);
    std::ostream os(&sink);
    // One long write, then single characters, as a stream buffer takes these in different ways.
    // The dump is longer than 100 characters: the 200 records need at least four each.
    os << dump.substr(0, 100);
    for (size_t i = 100; i < dump.size(); ++i) os.put(dump[i]);
    // Flushed before Finish, so that nothing the stream may still hold back is missing when the
    // reader ends.
    os.flush();
    EXPECT_TRUE(reader.Finish());
    EXPECT_EQ(records.size(), 200u);
}

TEST(SalvageDump, RecordsLiveInLockedMemoryUnlessTooLargeForIt)
{
    // A record up to one arena is locked; a longer one (a large transaction)
    // is still read, from wiped heap memory.
    EXPECT_TRUE(SalvageAllocator<unsigned char>::Locked(LockedPool::ARENA_BYTES));
    EXPECT_FALSE(SalvageAllocator<unsigned char>::Locked(LockedPool::ARENA_BYTES + 1));
    const size_t big = LockedPool::ARENA_BYTES + 1000;
    std::string dump = "HEADER=END\n 01\n ";
    // Two digits for each of the value's bytes, and 20 more for the end marker and its line
    // breaks, so the loop does not make the string grow again and again.
    dump.reserve(dump.size() + 2 * big + 20);
    for (size_t i = 0; i < big; ++i) dump += "5a";
    dump += "\nDATA=END\n";
    const Parsed parsed = ParseInChunks(dump, 4096);
    ASSERT_TRUE(parsed.whole);
    ASSERT_EQ(parsed.records.size(), 1u);
    // "5a" is the letter Z. Comparing the complete value shows that a record past the limit comes
    // through unshortened.
    EXPECT_EQ(parsed.records[0].second, std::string(big, 'Z'));
}

} // namespace
