/*
 * Tests the REST interface by calling ServeRESTRequest in process with a URI and a body, and
 * comparing status, content type and text with what the node's own serializers and JSON builders
 * give for the same data. The suffix parser is tested alone; the other tests run on a chain
 * fixture that empties the process-wide pool before and after each of them. A test extends the
 * chain, or puts coins straight into pcoinsTip and entries into mempool, and then sends its
 * requests. Expected values are built from that same state, so it must not change between the two
 * steps.
 */
#include <rpcnode/rest.h>

#include <rpcnode/blockjson.h>
#include <rpcnode/chain_actors.h>
#include <rpcnode/mempooljson.h>

#include "validation/chain_fixture.h"

#include <coins/coins.h>
#include <consensus/chain_queries.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <rpc/server.h>
#include <storage/blockstore.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Goes by the string's size, so zero bytes are kept: the two bytes 00 01 give "0001".
std::string HexOfText(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return HexEncode(p, p + s.size());
}

TEST(RestFormat, SuffixParsing)
{
    struct Case {
        const char* remainder;
        RESTFormat format;
        const char* param;
    };
    // The split is at the last dot, so "a.b.json" keeps "a.b". An unknown suffix stays in the
    // parameter ("abc.xml") and can show up in a later error, while a bare trailing dot is
    // dropped. A query string is not cut off: "json?x=1" is simply no known suffix.
    const Case cases[] = {
        {"abc.json", RESTFormat::Json, "abc"},
        {"abc.bin", RESTFormat::Binary, "abc"},
        {"abc.hex", RESTFormat::Hex, "abc"},
        {"abc", RESTFormat::Undefined, "abc"},
        {"abc.", RESTFormat::Undefined, "abc"},
        {"abc.xml", RESTFormat::Undefined, "abc.xml"},
        {"a.b.json", RESTFormat::Json, "a.b"},
        {"abc.json?x=1", RESTFormat::Undefined, "abc.json?x=1"},
        {"", RESTFormat::Undefined, ""},
    };
    for (const Case& c : cases) {
        // Starts as junk to prove that the parser overwrites it, even with an empty string when
        // the remainder is empty.
        std::string param = "junk";
        EXPECT_EQ(ParseRESTFormat(param, c.remainder), c.format) << c.remainder;
        EXPECT_EQ(param, c.param) << c.remainder;
    }
    EXPECT_EQ(AvailableRESTFormats(), ".bin, .hex, .json");
}

class RestTest : public chain_test::ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        mempool.Clear();
    }
    void TearDown() override
    {
        mempool.Clear();
        ChainFixture::TearDown();
    }

    static void ExpectError(const RESTReply& r, int status, const std::string& message)
    {
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.contentType, "text/plain");
        // Error bodies end in CR LF, whereas the hex and JSON replies checked below end in a bare
        // LF.
        EXPECT_EQ(r.body, message + "\r\n");
    }
    // Includes the leading slash, so that results can be strung together into a path.
    static std::string Outpoint(const uint256& txid, uint32_t n) { return "/" + txid.HexText() + "-" + std::to_string(n); }

    void AddCoin(const COutPoint& op, CAmount value, uint32_t height)
    {
        CTxOut out;
        out.nValue = value;
        // The script is the single byte 0x51, which the JSON replies are later expected to show as
        // "51".
        out.scriptPubKey = CScript() << OP_1;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->InsertCoin(op, CUnspentCoin(out, height, false), true);
    }
    void AddPoolTx(const CTransactionHandle& tx)
    {
        // Puts the entry in without AcceptToMemoryPool, so the figures given here need not agree
        // with the transaction: the fee is a plain 1000, whatever its inputs and outputs leave
        // over.
        ASSERT_TRUE(mempool.AddEntryCollectingAncestors(tx->GetHash(),
                                                        CMemPoolEntry(tx, 1000, 0, 1, false, 4, EntryLockPoints())));
    }
};

TEST_F(RestTest, WarmupAnswers503)
{
    // SetUp has ended warmup, so the server state is reset to bring it back.
    TEST_ResetRPCServerState();
    SetRPCWarmupMessage("Loading block index...");
    const std::string hash = Tip()->GetBlockHash().HexText();
    // The getutxos request names no outpoint and would get a 400 on a running server. Its 503 here
    // shows that warmup is checked before the request is parsed.
    for (const std::string& uri : std::vector<std::string>{"/rest/block/" + hash + ".bin", "/rest/chaininfo.json", "/rest/getutxos/checkmempool.json",
                                  "/rest/headers/1/" + hash + ".hex"}) {
        ExpectError(ServeRESTRequest(uri, ""), 503, "Service temporarily unavailable: Loading block index...");
    }
    // Ends warmup again, because the state is shared with later tests in the process.
    EndRPCWarmup();
}

TEST_F(RestTest, FormatAndHashErrors)
{
    const std::string hash = Tip()->GetBlockHash().HexText();
    const std::string formats = "output format not found (available: .bin, .hex, .json)";
    struct Case {
        std::string uri;
        int status;
        std::string message;
    };
    // The rows also fix which check wins. A missing suffix is a 404 for the format, but ".xml"
    // stays part of the hash and makes it invalid, a 400. An unknown block is reported before a
    // missing format, as the notxdetails row shows. Header counts run from 1 to 2000, and a count
    // that is no number, or too big for 64 bits, gets the same range error with its text quoted
    // back. An extra slash after the hash breaks the count and hash pair.
    const Case cases[] = {
        {"/rest/chaininfo", 404, "output format not found (available: json)"},
        {"/rest/chaininfo.bin", 404, "output format not found (available: json)"},
        {"/rest/mempool/info.hex", 404, "output format not found (available: json)"},
        {"/rest/mempool/contents", 404, "output format not found (available: json)"},
        {"/rest/block/" + hash, 404, formats},
        {"/rest/block/" + hash + ".xml", 400, "Invalid hash: " + hash + ".xml"},
        {"/rest/block/" + hash + ".bin?x=1", 400, "Invalid hash: " + hash + ".bin?x=1"},
        {"/rest/block/" + std::string(64, '1') + ".bin", 404, std::string(64, '1') + " not found"},
        {"/rest/block/notxdetails/" + std::string(64, '1'), 404, std::string(64, '1') + " not found"},
        {"/rest/block/abc.json", 400, "Invalid hash: abc"},
        {"/rest/tx/" + std::string(63, 'a') + ".hex", 400, "Invalid hash: " + std::string(63, 'a')},
        {"/rest/tx/" + std::string(64, 'a') + ".hex", 404, std::string(64, 'a') + " not found"},
        {"/rest/headers/0/" + hash + ".bin", 400, "Header count out of range: 0"},
        {"/rest/headers/2001/" + hash + ".bin", 400, "Header count out of range: 2001"},
        {"/rest/headers/-5/" + hash + ".bin", 400, "Header count out of range: -5"},
        {"/rest/headers/x/" + hash + ".bin", 400, "Header count out of range: x"},
        {"/rest/headers/99999999999999999999/" + hash + ".bin", 400, "Header count out of range: 99999999999999999999"},
        {"/rest/headers/5/" + hash + "/.bin", 400, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>."},
        {"/rest/headers/" + hash + ".bin", 400, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>."},
        {"/rest/headers/5/zz.bin", 400, "Invalid hash: zz"},
        {"/rest/headers/5/" + hash, 404, formats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        ExpectError(ServeRESTRequest(c.uri, ""), c.status, c.message);
    }
    // For a path with no handler just the status is pinned, not the body.
    EXPECT_EQ(ServeRESTRequest("/rest/nothing", "").status, 404);
}

TEST_F(RestTest, BlockBinaryAndHexAreTheStoredBlock)
{
    CBlockIndex* tip = Extend(Tip(), 3);
    const std::string hash = tip->GetBlockHash().HexText();
    CBlock stored;
    ASSERT_TRUE(ReadBlockFromDisk(stored, tip, Consensus()));
    // The stream type and version take part in serialization, so they have to match the server's
    // for the bytes to be equal.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    ss << stored;

    const RESTReply bin = ServeRESTRequest("/rest/block/" + hash + ".bin", "");
    ASSERT_EQ(bin.status, 200) << bin.body;
    EXPECT_EQ(bin.contentType, "application/octet-stream");
    EXPECT_EQ(bin.body, ss.str());
    // Decoding the reply shows that it is a complete block that a client can read back, beyond
    // being equal to the local bytes.
    CDataStream back(bin.body.data(), bin.body.data() + bin.body.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlock decoded;
    back >> decoded;
    EXPECT_EQ(decoded.GetHash(), tip->GetBlockHash());

    // The notxdetails path changes the JSON form alone: in hex it still returns the full block,
    // transactions included.
    const RESTReply hex = ServeRESTRequest("/rest/block/notxdetails/" + hash + ".hex", "");
    ASSERT_EQ(hex.status, 200);
    EXPECT_EQ(hex.contentType, "text/plain");
    // The hex form ends in a newline; the binary form above has nothing added, since an extra byte
    // would corrupt it.
    EXPECT_EQ(hex.body, HexOfText(ss.str()) + "\n");
}

TEST_F(RestTest, HeaderRanges)
{
    CBlockIndex* tip = Extend(Tip(), 6);
    // With the tip at height 6, this block's parent is at 4 and the block itself at 5, so the tip
    // keeps its place and the new block stays off the active chain.
    CBlockIndex* side = AddBlock(tip->pprev->pprev); // a branch with less work
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(Tip(), tip);
    // Three below the tip, so four headers are left from here on. The request for five shows that
    // the count is an upper limit and that the range stops at the tip.
    const CBlockIndex* start = chainActive.AtHeight(tip->nHeight - 3);

    const RESTReply r = ServeRESTRequest("/rest/headers/5/" + start->GetBlockHash().HexText() + ".bin", "");
    ASSERT_EQ(r.status, 200) << r.body;
    CDataStream ss(r.body.data(), r.body.data() + r.body.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    std::vector<uint256> ids;
    // The reply carries no count: headers follow one another until the bytes run out.
    while (!ss.empty()) {
        CBlockHeader h;
        ss >> h;
        ids.push_back(h.GetHash());
    }
    ASSERT_EQ(ids.size(), 4u); // that block, the two after it and the tip
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ids[i], chainActive.AtHeight(start->nHeight + i)->GetBlockHash());

    const RESTReply one = ServeRESTRequest("/rest/headers/1/" + start->GetBlockHash().HexText() + ".hex", "");
    ASSERT_EQ(one.status, 200);
    CDataStream want(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    want << start->BuildHeader();
    EXPECT_EQ(one.body, HexOfText(want.str()) + "\n");

    // A block off the active chain and an unknown hash are treated alike: the status is 200 with
    // no headers, not a 404. The hex form still adds its newline, so its body is "\n" and not
    // empty.
    for (const uint256& id : {side->GetBlockHash(), uint256S(std::string(64, '7'))}) {
        const RESTReply none = ServeRESTRequest("/rest/headers/5/" + id.HexText() + ".bin", "");
        EXPECT_EQ(none.status, 200);
        EXPECT_EQ(none.body, "");
        EXPECT_EQ(ServeRESTRequest("/rest/headers/5/" + id.HexText() + ".hex", "").body, "\n");
    }
}

TEST_F(RestTest, JsonForms)
{
    CBlockIndex* tip = Extend(Tip(), 4);
    // A sibling at the tip's own height. The earlier block remains the tip, and the headers
    // request for this one below gives an empty list.
    CBlockIndex* side = AddBlock(tip->pprev);
    CBlock stored;
    ASSERT_TRUE(ReadBlockFromDisk(stored, tip, Consensus()));
    const std::string hash = tip->GetBlockHash().HexText();
    UniValue details, plain;
    {
        // The expected documents are built after the sibling was added and with cs_main held.
        // Replies are compared as text, so a change of the chain in between could make them
        // differ.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        details = BlockToJson(stored, tip, true);
        plain = BlockToJson(stored, tip, false);
    }
    RESTReply r = ServeRESTRequest("/rest/block/" + hash + ".json", "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.contentType, "application/json");
    EXPECT_EQ(r.body, details.write() + "\n");
    r = ServeRESTRequest("/rest/block/notxdetails/" + hash + ".json", "");
    EXPECT_EQ(r.body, plain.write() + "\n");

    // From the tip's parent two headers are left, so a request for three returns two.
    const CBlockIndex* start = tip->pprev;
    r = ServeRESTRequest("/rest/headers/3/" + start->GetBlockHash().HexText() + ".json", "");
    ASSERT_EQ(r.status, 200);
    UniValue headers(UniValue::VARR);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        headers.push_back(BlockHeaderToJson(start));
        headers.push_back(BlockHeaderToJson(tip));
    }
    EXPECT_EQ(r.body, headers.write() + "\n");
    EXPECT_EQ(ServeRESTRequest("/rest/headers/3/" + side->GetBlockHash().HexText() + ".json", "").body, "[]\n");

    JSONRPCRequest request;
    request.params = UniValue(UniValue::VARR);
    r = ServeRESTRequest("/rest/chaininfo.json", "");
    ASSERT_EQ(r.status, 200) << r.body;
    // Calls the RPC handler directly with empty parameters, so the REST reply has to be the same
    // document as the command's result.
    EXPECT_EQ(r.body, getblockchaininfo(request).write() + "\n");
}

TEST_F(RestTest, MempoolForms)
{
    const COutPoint funded(uint256S(std::string(64, '9')), 1);
    AddCoin(funded, 3 * COIN, 1);
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.resize(1);
    mtx.vin[0].prevout = funded;
    mtx.vout.resize(1);
    // Spends 3 COIN into 2 COIN; the pool entry nevertheless records the fee that AddPoolTx gives
    // it.
    mtx.vout[0].nValue = 2 * COIN;
    mtx.vout[0].scriptPubKey = CScript() << OP_1;
    const CTransactionHandle tx = MakeTransactionHandle(std::move(mtx));
    AddPoolTx(tx);
    InstallPoolChainHooks(mempool); // as start-up does: lookups see the pool
    RESTReply r = ServeRESTRequest("/rest/mempool/info.json", "");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, MempoolInfoToJson().write() + "\n");
    UniValue info;
    ASSERT_TRUE(info.read(r.body));
    // Comparing with MempoolInfoToJson alone would also pass if both sides saw an empty pool, so
    // the size is checked on its own.
    EXPECT_EQ(find_value(info, "size").get_int(), 1);
    r = ServeRESTRequest("/rest/mempool/contents.json", "");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, MempoolToJson(true).write() + "\n");
    UniValue contents;
    ASSERT_TRUE(contents.read(r.body));
    // The contents form is an object keyed by transaction id, so the single pool entry gives
    // exactly one key.
    EXPECT_EQ(contents.getKeys(), std::vector<std::string>{tx->GetHash().HexText()});
    // A pool transaction is found by id, with a null block.
    r = ServeRESTRequest("/rest/tx/" + tx->GetHash().HexText() + ".hex", "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, EncodeTransactionHex(*tx) + "\n");
    // RestTest's own TearDown clears the pool but not the hooks, so the lookup hooks are taken out
    // here.
    SetChainPoolHooks(ChainPoolHooks());
}

TEST_F(RestTest, UtxoRequestErrors)
{
    const uint256 txid = uint256S(std::string(64, 'c'));
    // One more than the limit of 15. The list of fifteen below is just within it, so that a bad
    // sixteenth item can be added to it.
    std::string sixteen;
    for (uint32_t i = 0; i < 16; ++i) sixteen += Outpoint(txid, i);
    std::string fifteen;
    for (uint32_t i = 0; i < 15; ++i) fifteen += Outpoint(txid, i);
    struct Case {
        std::string uri, body;
        int status;
        std::string message;
    };
    // A binary body is a pool flag byte, a compact-size count and then the outpoints. The body 01
    // ends before its count, and 00 01 promises one outpoint that is missing. After fe come four
    // little-endian bytes, here 0x02000000 or 33,554,432 outpoints; after ff come eight, here 2 to
    // the power 56. Bodies holding zero bytes are built with an explicit length, because a plain
    // literal would end at the first zero. Fifteen good outpoints and a bad one give a parse
    // error, so parsing comes before the limit.
    const Case cases[] = {
        {"/rest/getutxos.bin", "", 400, "Error: empty request"},
        {"/rest/getutxos/checkmempool.json", "", 400, "Error: empty request"},
        {"/rest/getutxos/checkmempool.bin", "", 400, "Error: empty request"},
        {"/rest/getutxos" + sixteen + ".json", "", 400, "Error: max outpoints exceeded (max: 15, tried: 16)"},
        {"/rest/getutxos/checkmempool" + sixteen + ".bin", "", 400, "Error: max outpoints exceeded (max: 15, tried: 16)"},
        {"/rest/getutxos/" + txid.HexText() + "-x.json", "", 400, "Parse error"},
        {"/rest/getutxos/" + txid.HexText() + "-.json", "", 400, "Parse error"},
        {"/rest/getutxos/zz-1.json", "", 400, "Parse error"},
        {"/rest/getutxos/" + txid.HexText() + "-99999999999.json", "", 400, "Parse error"},
        {"/rest/getutxos" + fifteen + "/bad-1.json", "", 400, "Parse error"},
        {"/rest/getutxos" + Outpoint(txid, 1) + ".bin", "\x01\x00", 400,
         "Combination of URI scheme inputs and raw post data is not allowed"},
        {"/rest/getutxos.bin", std::string("\x01", 1), 400, "Parse error"},
        {"/rest/getutxos.bin", std::string("\x00\x01", 2), 400, "Parse error"},
        // A count far beyond the bytes that follow.
        {"/rest/getutxos.bin", std::string("\x00\xfe\x00\x00\x00\x02", 6), 400, "Parse error"},
        {"/rest/getutxos.bin", std::string("\x00\xff\x00\x00\x00\x00\x00\x00\x00\x01", 10), 400, "Parse error"},
        {"/rest/getutxos.json", "anything", 400, "Error: empty request"},
        {"/rest/getutxos" + Outpoint(txid, 1), "", 404, "output format not found (available: .bin, .hex, .json)"},
    };
    for (const Case& c : cases) {
        // Bodies can hold unprintable bytes, so the trace shows them in hex.
        SCOPED_TRACE(c.uri + " body " + HexOfText(c.body));
        ExpectError(ServeRESTRequest(c.uri, c.body), c.status, c.message);
    }
    // Sixteen outpoints in a binary body are refused the same way.
    CDataStream body(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    // The flag byte 0 leaves the pool out; the count and the outpoints follow it.
    body << uint8_t{0};
    WriteCompactSize(body, 16);
    for (uint32_t i = 0; i < 16; ++i) body << COutPoint(txid, i);
    ExpectError(ServeRESTRequest("/rest/getutxos.bin", body.str()), 400,
                "Error: max outpoints exceeded (max: 15, tried: 16)");
}

TEST_F(RestTest, UtxoBitmapsWithAndWithoutPool)
{
    Extend(Tip(), 2);
    const COutPoint confirmed(uint256S(std::string(64, '1')), 0);
    const COutPoint spentByPool(uint256S(std::string(64, '2')), 3);
    AddCoin(confirmed, 5 * COIN, 1);
    // This coin stays in the tip's view; just the pool transaction below marks it as spent.
    AddCoin(spentByPool, 7 * COIN, 2);
    // A pool transaction spending the second coin; its own output 0 is a pool output.
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.resize(1);
    mtx.vin[0].prevout = spentByPool;
    mtx.vout.resize(1);
    mtx.vout[0].nValue = 6 * COIN;
    mtx.vout[0].scriptPubKey = CScript() << OP_1;
    const CTransactionHandle poolTx = MakeTransactionHandle(std::move(mtx));
    AddPoolTx(poolTx);
    const COutPoint poolOut(poolTx->GetHash(), 0);
    const COutPoint missing(uint256S(std::string(64, '3')), 0);

    // The order of the path is the order of the bitmap: confirmed, spent by the pool, pool output,
    // missing.
    const std::string path = Outpoint(confirmed.hash, 0) + Outpoint(spentByPool.hash, 3) +
                             Outpoint(poolOut.hash, 0) + Outpoint(missing.hash, 0);
    struct Case {
        std::string prefix;
        std::string bitmap;
        std::vector<int64_t> heights;
    };
    // The coin spent in the pool is a miss even without checkmempool, so the first bitmap is 1000
    // and not 1100. What checkmempool adds is the pool's own outputs, giving 1010. Such an output
    // is in no block and carries the height 2147483647, the largest signed 32-bit value.
    const Case cases[] = {
        {"/rest/getutxos", "1000", {1}},
        {"/rest/getutxos/checkmempool", "1010", {1, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const RESTReply r = ServeRESTRequest(c.prefix + path + ".json", "");
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.contentType, "application/json");
        UniValue v;
        ASSERT_TRUE(v.read(r.body));
        EXPECT_EQ(v.getKeys(), (std::vector<std::string>{"chainHeight", "chaintipHash", "bitmap", "utxos"}));
        EXPECT_EQ(find_value(v, "chainHeight").get_int(), chainActive.Height());
        EXPECT_EQ(find_value(v, "chaintipHash").get_str(), Tip()->GetBlockHash().HexText());
        EXPECT_EQ(find_value(v, "bitmap").get_str(), c.bitmap);
        const UniValue& utxos = find_value(v, "utxos");
        // Misses get no entry, so the list is as long as the number of ones in the bitmap and
        // shorter than the query.
        ASSERT_EQ(utxos.size(), c.heights.size());
        for (size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_EQ(find_value(utxos[i], "height").get_int64(), c.heights[i]);
            EXPECT_EQ(find_value(find_value(utxos[i], "scriptPubKey"), "hex").get_str(), "51");
        }
        // The first hit is the confirmed coin in both cases. Comparing the number's text pins the
        // eight decimals, which a comparison as floating point would not.
        EXPECT_EQ(find_value(utxos[0], "value").getValStr(), "5.00000000");
    }

    // The same query as a binary body; bit i of the bitmap byte is outpoint i.
    CDataStream body(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    // The flag byte 1 asks for the pool, as checkmempool does in a path.
    body << uint8_t{1};
    WriteCompactSize(body, 4);
    body << confirmed << spentByPool << poolOut << missing;
    const RESTReply bin = ServeRESTRequest("/rest/getutxos.bin", body.str());
    ASSERT_EQ(bin.status, 200) << bin.body;
    CDataStream in(bin.body.data(), bin.body.data() + bin.body.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    int32_t height = 0;
    uint256 tip;
    std::vector<unsigned char> bitmap;
    in >> height >> tip >> bitmap;
    EXPECT_EQ(height, chainActive.Height());
    EXPECT_EQ(tip, Tip()->GetBlockHash());
    // Bits 0 and 2 are set, 1 + 4 = 0x05. The JSON string shows the same hits from left to right
    // as 1010.
    EXPECT_EQ(bitmap, std::vector<unsigned char>{0x05});
    EXPECT_EQ(ReadCompactSize(in), 2u);
    // Starts at 1, so that the check for 0 proves the field was read from the reply.
    uint32_t zero = 1, h = 0;
    CTxOut out;
    in >> zero >> h >> out;
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(h, 1u);
    // The first record is the confirmed coin; the second belongs to the pool output, as its height
    // shows.
    EXPECT_EQ(out.nValue, 5 * COIN);
    in >> zero >> h >> out;
    EXPECT_EQ(h, 2147483647u);
    // Nothing may follow the second record, so a stray trailing byte or newline in the binary form
    // would fail here.
    EXPECT_TRUE(in.empty());

    // The hex form carries the same body in hex, and answers in hex.
    const RESTReply hex = ServeRESTRequest("/rest/getutxos.hex", HexOfText(body.str()));
    ASSERT_EQ(hex.status, 200);
    EXPECT_EQ(hex.body, HexOfText(bin.body) + "\n");
    // A hex body that decodes to nothing queries nothing.
    const RESTReply nothing = ServeRESTRequest("/rest/getutxos.hex", "zz01");
    ASSERT_EQ(nothing.status, 200);
    CDataStream expect(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    // Height, tip hash and an empty bitmap, followed by a count of zero coins: the layout read
    // above, with no hits.
    expect << static_cast<int32_t>(chainActive.Height()) << Tip()->GetBlockHash() << std::vector<unsigned char>();
    WriteCompactSize(expect, 0);
    EXPECT_EQ(nothing.body, HexOfText(expect.str()) + "\n");
}

} // namespace
