// Request heads read from raw bytes, as the server's gate reads them before
// the HTTP library does.
#include <rpc/httphead.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(HttpHead, ScanFindsTheBlankLineWithEitherLineEnd)
{
    struct Case {
        std::string text;
        size_t limit;
        HTTPHeadScan scan;
        size_t size; // checked when Complete
    } cases[] = {
        {"", 100, HTTPHeadScan::Incomplete, 0},
        {"POST / HTTP/1.1\r\nHost: a\r\n", 100, HTTPHeadScan::Incomplete, 0},
        {"POST / HTTP/1.1\r\nHost: a\r\n\r", 100, HTTPHeadScan::Incomplete, 0},
        {"POST / HTTP/1.1\r\nHost: a\r\n\r\nbody", 100, HTTPHeadScan::Complete, 28},
        {"POST / HTTP/1.1\nHost: a\n\nbody", 100, HTTPHeadScan::Complete, 25},
        {"POST / HTTP/1.1\r\nHost: a\n\r\n", 100, HTTPHeadScan::Complete, 27},
        // "\r\r\n" is a line holding "\r", not a blank one.
        {"GET / HTTP/1.1\r\r\n", 100, HTTPHeadScan::Incomplete, 0},
        // An empty request line is a head of its own, which the library refuses.
        {"\r\nGET / HTTP/1.1\r\n\r\n", 100, HTTPHeadScan::Complete, 2},
        {std::string(101, 'x'), 100, HTTPHeadScan::TooLarge, 0},
        {"GET / HTTP/1.1\r\nA: " + std::string(90, 'x') + "\r\n\r\n", 100, HTTPHeadScan::TooLarge, 0},
        {"GET / HTTP/1.1\r\nA: " + std::string(77, 'x') + "\r\n\r\n", 100, HTTPHeadScan::Complete, 100},
    };
    for (const Case& c : cases) {
        size_t size = 0;
        EXPECT_EQ(ScanRequestHead(c.text, c.limit, &size), c.scan) << c.text;
        if (c.scan == HTTPHeadScan::Complete) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
}

TEST(HttpHead, FieldsAsTheLibraryReadsThem)
{
    const HTTPRequestHead h = ParseRequestHead("POST /wallet/my wallet HTTP/1.1\r\n"
                                               "host: x\r\n"
                                               "AUTHORIZATION:   Basic abc \t\r\n"
                                               "Authorization: Basic second\r\n"
                                               "content-length: 12\r\n"
                                               "Expect: 100-continue\r\n"
                                               "X-Folded: one\r\n"
                                               "  two\r\n"
                                               "\r\n");
    EXPECT_EQ(h.method, "POST");
    EXPECT_EQ(h.uri, "/wallet/my wallet"); // up to the last blank
    ASSERT_TRUE(h.authorization);
    EXPECT_EQ(*h.authorization, "Basic abc"); // the first one counts
    ASSERT_TRUE(h.contentLength);
    EXPECT_EQ(*h.contentLength, "12");
    EXPECT_FALSE(h.transferEncoding);
    ASSERT_TRUE(h.expect);
    EXPECT_EQ(*h.expect, "100-continue");
    EXPECT_FALSE(h.DeclaresNoBody());
    EXPECT_EQ(h.DeclaredBodyLength(), 12u);

    const HTTPRequestHead folded = ParseRequestHead("POST / HTTP/1.1\nAuthorization: Basic\n\tabc\nA b\n\n");
    ASSERT_TRUE(folded.authorization);
    EXPECT_EQ(*folded.authorization, "Basic abc");

    const HTTPRequestHead bare = ParseRequestHead("GET /rest/chaininfo.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(bare.method, "GET");
    EXPECT_EQ(bare.uri, "/rest/chaininfo.json");
    EXPECT_FALSE(bare.authorization);
    EXPECT_TRUE(bare.DeclaresNoBody());
    EXPECT_EQ(bare.DeclaredBodyLength(), 0u);

    // A name with a blank before its colon is another name to the library.
    EXPECT_FALSE(ParseRequestHead("POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\n").contentLength);
}

// A field name is a token; the gate refuses a head with any other name,
// whatever the field: a reader in front that trims blanks or other white
// space could read a name the library does not.
TEST(HttpHead, FieldNamesByTheTokenRule)
{
    const struct {
        std::string fields;
        bool bad;
    } cases[] = {
        {"", false},
        {"Content-Length: 5\r\n", false},
        {"Content-Length:5\r\n", false},
        {"Host: a : b\r\n", false},             // in the value
        {"X-Folded: a\r\n  b : c\r\n", false}, // a continuation line
        {"NoColon \r\n", false},                // no field at all
        {"x!#$%&'*+-.^_`|~09AZaz: y\r\n", false},
        {" : x\r\n", false}, // the request line's continuation, not a field
        {"Content-Length : 5\r\n", true},
        {"Content-Length\t: 5\r\n", true},
        {"Content-Length  \t : 5\r\n", true},
        {"content-length :5\n", true},
        {"Transfer-Encoding : chunked\r\n", true},
        {"Authorization : Basic abc\r\n", true},
        {"Host: x\r\nX-Anything : y\r\n", true},
        {"Host: x\r\n: empty name\r\n", true},
        {"Content-Length\v: 5\r\n", true},
        {"Content-Length\f: 5\r\n", true},
        {"Content-Length\x1c: 5\r\n", true},
        {"Content-Length\x1f: 5\r\n", true},
        {"Content-Length\x85: 5\r\n", true},
        {"Content-Length\xa0: 5\r\n", true},
        {"Content-Length\xc2\xa0: 5\r\n", true},
        {"Content-Length\v\f: 5\r\n", true},
        {"\vContent-Length: 5\r\n", true},
        {"Content\x7fLength: 5\r\n", true},
        {std::string("Content-Length\0: 5\r\n", 21), true},
        {"Content-Length\r: 5\r\n", true},
        {"X(y): 5\r\n", true},
        {"X\"y: 5\r\n", true},
        {"X/y: 5\r\n", true},
        {"X@y: 5\r\n", true},
        {"X{y}: 5\r\n", true},
        {"X;y: 5\r\n", true},
    };
    for (const auto& c : cases) {
        const HTTPRequestHead h = ParseRequestHead("POST / HTTP/1.1\r\n" + c.fields + "\r\n");
        EXPECT_EQ(h.badFieldName, c.bad) << c.fields;
    }
}

// Blanks and tabs before and after a field's value are both optional white
// space; any other byte is part of the value.
TEST(HttpHead, BlanksAndTabsAroundValues)
{
    const struct {
        const char* field;
        std::optional<std::string> length;
        std::optional<std::string> authorization;
    } cases[] = {
        {"Content-Length:\t213", "213", std::nullopt},
        {"Content-Length: \t 213 \t", "213", std::nullopt},
        {"Content-Length:\t\t213\t", "213", std::nullopt},
        {"Content-Length:\v213", "\v213", std::nullopt},
        {"Content-Length:\f213", "\f213", std::nullopt},
        {"Authorization:\tBasic abc", std::nullopt, "Basic abc"},
    };
    for (const auto& c : cases) {
        const HTTPRequestHead h = ParseRequestHead(std::string("POST / HTTP/1.1\r\n") + c.field + "\r\n\r\n");
        EXPECT_EQ(h.contentLength, c.length) << c.field;
        EXPECT_EQ(h.authorization, c.authorization) << c.field;
        EXPECT_FALSE(h.badFieldName) << c.field;
    }
    EXPECT_EQ(ParseRequestHead("POST / HTTP/1.1\r\nContent-Length:\t213\r\n\r\n").DeclaredBodyLength(), 213u);
    EXPECT_TRUE(ParseRequestHead("POST / HTTP/1.1\r\nContent-Length:\v213\r\n\r\n").HasUnreadableBodyLength());
    const HTTPRequestHead coded = ParseRequestHead("POST / HTTP/1.1\r\nTransfer-Encoding:\tchunked\r\n\r\n");
    EXPECT_FALSE(coded.HasUnreadTransferCoding());
}

TEST(HttpHead, BodyDeclarations)
{
    struct Case {
        const char* fields;
        bool none;
        bool known;
        uint64_t length;
    } cases[] = {
        {"", true, true, 0},
        {"Content-Length: 0\r\n", true, true, 0},
        {"Content-Length: 000\r\n", true, true, 0},
        {"Content-Length: 33554432\r\n", false, true, 33554432},
        {"Content-Length: +5\r\n", false, false, 0},
        {"Content-Length: -1\r\n", false, false, 0},
        {"Content-Length: 5 5\r\n", false, false, 0},
        {"Content-Length:\r\n", false, false, 0},
        {"Content-Length: 1234567890123456789\r\n", false, false, 0},
        {"Content-Length: 00000000000000000000000012\r\n", false, true, 12},
        {"Content-Length: 0000000000000000000000000\r\n", true, true, 0},
        {"Transfer-Encoding: chunked\r\n", false, false, 0},
        {"Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", false, false, 0},
    };
    for (const Case& c : cases) {
        const HTTPRequestHead h = ParseRequestHead(std::string("POST / HTTP/1.1\r\n") + c.fields + "\r\n");
        EXPECT_EQ(h.DeclaresNoBody(), c.none) << c.fields;
        EXPECT_EQ(h.DeclaredBodyLength().has_value(), c.known) << c.fields;
        if (c.known) {
            EXPECT_EQ(*h.DeclaredBodyLength(), c.length) << c.fields;
        }
    }
}

// A length the library would read otherwise than the gate: refused.
TEST(HttpHead, BodyLengthsTheServerDoesNotRead)
{
    const struct {
        const char* fields;
        bool unreadable;
    } cases[] = {
        {"", false},
        {"Content-Length: 12\r\n", false},
        {"Content-Length: 012 \t\r\n", false},
        {"Content-Length: 12\r\ncontent-length: 12\r\n", false},
        {"Transfer-Encoding: chunked\r\n", false},
        {"Content-Length: +12\r\n", true},
        {"Content-Length:\t12\r\n", false},
        {"Content-Length:\v12\r\n", true},
        {"Content-Length: 12\v\r\n", true},
        {"Content-Length: 12, 12\r\n", true},
        {"Content-Length:\r\n", true},
        {"Content-Length:\r\n 12\r\n", true},
        {"Content-Length: 12\r\nContent-Length: 13\r\n", true},
        {"Content-Length: 12\r\nContent-Length: 012\r\n", true},
        {"Transfer-Encoding: chunked\r\nContent-Length: 12\r\n", true},
        {"Content-Length: 0\r\nTransfer-Encoding: chunked\r\n", true},
    };
    for (const auto& c : cases) {
        const HTTPRequestHead h = ParseRequestHead(std::string("POST / HTTP/1.1\r\n") + c.fields + "\r\n");
        EXPECT_EQ(h.HasUnreadableBodyLength(), c.unreadable) << c.fields;
    }
}

TEST(HttpHead, BodylessHeadKeepsTheRequestAndDropsTheBody)
{
    const std::string head = "POST /json_rpc HTTP/1.1\r\n"
                             "Host: x\r\n"
                             "Content-Length: 99\r\n"
                             "Transfer-Encoding: chunked\r\n"
                             " , gzip\r\n"
                             "Expect: 100-continue\r\n"
                             "Connection: keep-alive\r\n"
                             "Authorization: Basic abc\r\n"
                             "\r\n";
    EXPECT_EQ(BodylessRequestHead(head, false), "POST /json_rpc HTTP/1.1\r\n"
                                                "Host: x\r\n"
                                                "Connection: keep-alive\r\n"
                                                "Authorization: Basic abc\r\n"
                                                "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(BodylessRequestHead(head, true), "POST /json_rpc HTTP/1.1\r\n"
                                               "Host: x\r\n"
                                               "Authorization: Basic abc\r\n"
                                               "Content-Length: 0\r\nConnection: close\r\n\r\n");
    // Bare line ends stay as they were.
    EXPECT_EQ(BodylessRequestHead("GET / HTTP/1.0\ncontent-length: 3\n\n", false),
              "GET / HTTP/1.0\nContent-Length: 0\r\n\r\n");
    for (const bool close : {false, true}) {
        const std::string out = BodylessRequestHead(head, close);
        size_t size = 0;
        ASSERT_EQ(ScanRequestHead(out, out.size(), &size), HTTPHeadScan::Complete);
        EXPECT_EQ(size, out.size());
        const HTTPRequestHead parsed = ParseRequestHead(out);
        EXPECT_TRUE(parsed.DeclaresNoBody());
        EXPECT_EQ(parsed.uri, "/json_rpc");
        EXPECT_EQ(*parsed.authorization, "Basic abc");
    }
}

} // namespace

namespace {

using ChunkResult = HTTPChunkedBodyScanner::Result;

// The framing of a chunked body as the gate follows it, fed whole, byte by
// byte, and split after every byte: the result never depends on how the
// bytes come.
TEST(HttpChunkedBody, ChunkSizeLines)
{
    const struct {
        std::string body;
        ChunkResult result;
    } cases[] = {
        {"", ChunkResult::More},
        {"5\r\nhello\r\n0\r\n\r\n", ChunkResult::Done},
        {"5\nhello\n0\n", ChunkResult::Done},
        {"A\r\n0123456789\r\n1\r\nx\r\n0\r\n", ChunkResult::Done},
        {"a\r\n0123456789\r\n", ChunkResult::More},
        {"5\r\nhel", ChunkResult::More},
        {"5\r\nhello", ChunkResult::More},
        {"5\r\nhello\r", ChunkResult::More},
        {"00000000000000\r\n", ChunkResult::Done},
        // Well formed but larger than any body: the library says 413.
        {"7fffffffffffffff\r\n", ChunkResult::More},
        {"ffffffffffffffff\r\n", ChunkResult::More},
        // Not a chunk size.
        {"zz\r\n", ChunkResult::Bad},
        {"-1\r\n", ChunkResult::Bad},
        {"+5\r\nhello\r\n", ChunkResult::Bad},
        {"0x5\r\nhello\r\n", ChunkResult::Bad},
        {" 5\r\nhello\r\n", ChunkResult::Bad},
        {"5 \r\nhello\r\n", ChunkResult::Bad},
        {"5;name=value\r\nhello\r\n", ChunkResult::Bad},
        {"\r\n5\r\nhello\r\n", ChunkResult::Bad},
        {"5\r\r\nhello\r\n", ChunkResult::Bad},
        {"100000000000000000000\r\n", ChunkResult::Bad},          // 21 digits
        {"00000000000000000005\r\nhello\r\n", ChunkResult::Bad},  // 20 digits
        {"10000000000000000\r\n", ChunkResult::Bad},             // 17 digits
        // Data not ended by its line end, or running past its size.
        {"5\r\nhello!\r\n", ChunkResult::Bad},
        {"5\r\nhello\rx", ChunkResult::Bad},
        {"5\r\nhello\r\n\r\n0\r\n", ChunkResult::Bad},
        // What follows the last chunk is the trailer, the library's to read.
        {"0\r\nX-Trailer: zz\r\n\r\n", ChunkResult::Done},
        {"0\r\nzz", ChunkResult::Done},
    };
    for (const auto& c : cases) {
        HTTPChunkedBodyScanner whole;
        EXPECT_EQ(whole.Feed(c.body), c.result) << c.body;
        EXPECT_EQ(whole.State(), c.result) << c.body;
        HTTPChunkedBodyScanner bytewise;
        for (const char ch : c.body) (void)bytewise.Feed(std::string_view(&ch, 1));
        EXPECT_EQ(bytewise.State(), c.result) << c.body;
        for (size_t split = 0; split <= c.body.size(); ++split) {
            HTTPChunkedBodyScanner twice;
            (void)twice.Feed(std::string_view(c.body).substr(0, split));
            (void)twice.Feed(std::string_view(c.body).substr(split));
            EXPECT_EQ(twice.State(), c.result) << c.body << " split at " << split;
        }
    }
}

// Fed up to each chunk's data, the scanner stops right after each size line
// of a chunk with data, so the gate can make room for the chunk before the
// library reads it; the sizes add up as they come, however the bytes are
// split.
TEST(HttpChunkedBody, StopsAtEachChunksData)
{
    const std::string body = "5\r\nhello\r\nA\n0123456789\n00\r\nX: y\r\n\r\n";
    // Where each stop is, and the sum of sizes there.
    const std::vector<std::pair<size_t, uint64_t>> stops = {{3, 5}, {12, 15}, {27, 15}};
    for (size_t split = 0; split <= body.size(); ++split) {
        HTTPChunkedBodyScanner scanner;
        std::vector<std::pair<size_t, uint64_t>> seen;
        size_t at = 0;
        for (const std::string_view part : {std::string_view(body).substr(0, split), std::string_view(body).substr(split)}) {
            std::string_view left = part;
            while (!left.empty() && scanner.State() == ChunkResult::More) {
                const uint64_t before = scanner.DataAnnounced();
                const size_t taken = scanner.FeedToChunkData(left);
                ASSERT_GT(taken, 0u);
                left.remove_prefix(taken);
                at += taken;
                if (scanner.DataAnnounced() != before || scanner.State() == ChunkResult::Done) {
                    seen.emplace_back(at, scanner.DataAnnounced());
                }
            }
        }
        EXPECT_EQ(scanner.State(), ChunkResult::Done) << "split at " << split;
        EXPECT_EQ(seen, stops) << "split at " << split;
    }
    // The sum saturates rather than wraps.
    HTTPChunkedBodyScanner huge;
    (void)huge.Feed("ffffffffffffffff\r\n");
    EXPECT_EQ(huge.DataAnnounced(), UINT64_MAX);
}

// Once refused, or once the last chunk is in, more bytes change nothing.
TEST(HttpChunkedBody, EndStatesStay)
{
    HTTPChunkedBodyScanner bad;
    EXPECT_EQ(bad.Feed("zz"), ChunkResult::Bad);
    EXPECT_EQ(bad.Feed("5\r\nhello\r\n0\r\n"), ChunkResult::Bad);
    HTTPChunkedBodyScanner done;
    EXPECT_EQ(done.Feed("0\r\n"), ChunkResult::Done);
    EXPECT_EQ(done.Feed("zz\r\n"), ChunkResult::Done);
}

} // namespace
