/*
 * Checks the conversions between outside text and the program's scripts, transactions, blocks,
 * hashes and amounts, in both directions where both exist. Expected results come from hand-written
 * tables, from the published BIP-143 vectors, and from random or damaged input that must either
 * fail cleanly or survive a round trip. Blocks and transactions are mostly compared by their
 * serialized bytes or ids, so a difference in a single field shows up. The tests share the small
 * hex and error-text helpers, and the tests of output script JSON also depend on an address hook
 * that their fixture sets and clears.
 */
#include <primitives/core_io.h>

#include <crypto/double_sha256.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/standard.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

std::string HexOf(const CScript& s) { return ToHex(std::vector<uint8_t>(s.begin(), s.end())); }

// The marker text makes a missing exception show up as a plain mismatch in EXPECT_EQ. Exceptions
// not derived from std::runtime_error pass through and fail the test.
std::string RuntimeErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Double SHA-256 straight from the hash code, in the text order of an id.
std::string IdText(const std::vector<uint8_t>& bytes)
{
    uint256 out;
    CDoubleSHA256().Update(bytes.data(), bytes.size()).Finalize(out.begin());
    // HexText prints the last byte first, so the text runs opposite to the order in which the hash
    // was written.
    return out.HexText();
}

// The version argument also carries serialization flags: a caller can OR in TX_NO_WITNESS_FLAG to
// ask for the plain layout.
template <typename Tx>
std::vector<uint8_t> WireBytes(const Tx& tx, int version)
{
    CDataStream s(SER_TYPE_NETWORK, version);
    s << tx;
    return s.Bytes();
}

// The file is read once, on the first call. The object then lives until the program ends, so
// references into it stay valid across tests.
const UniValue& Bip143Vectors()
{
    static const UniValue vectors = yelt_test::ReadJsonData("bip143.json")["vectors"];
    return vectors;
}

// The fill must be a hex digit, as it is repeated 40 times to make the 20 hash bytes that the push
// opcode 14 announces.
std::string P2pkhHex(char fill) { return "76a914" + std::string(40, fill) + "88ac"; }

// ---------------------------------------------------------------------------
// ParseScriptText

TEST(ParseScriptTextTest, Table)
{
    // Numbers from -1 to 16 become single opcodes, and others are pushed as little-endian script
    // numbers with the sign in the top bit of the last byte. So 127 fits in 7f, but 128 needs
    // 8000, because 80 alone would read as negative zero. The lower 64-bit bound takes nine bytes
    // for the same reason. A 0x token is copied in raw with no push around it, while quoted text
    // is pushed as its characters, even when it looks like hex.
    const struct {
        const char* text;
        std::string script;
    } cases[] = {
        {"", ""},
        {"  \t\n  ", ""},
        {"DUP", "76"},
        {"OP_DUP", "76"},
        {"OP_HASH160 EQUAL", "a987"},
        {"RESERVED", "50"},
        {"OP_RESERVED", "50"},
        {"CHECKLOCKTIMEVERIFY OP_CHECKSEQUENCEVERIFY", "b1b2"},
        {"NOP1 OP_NOP10", "b0b9"},
        {"  DUP\t\tHASH160 \n\n EQUALVERIFY  ", "76a988"},
        {"0", "00"},
        {"-1", "4f"},
        {"1", "51"},
        {"16", "60"},
        {"007", "57"},
        {"17", "0111"},
        {"-2", "0182"},
        {"127", "017f"},
        {"128", "028000"},
        {"-128", "028080"},
        {"255", "02ff00"},
        {"256", "020001"},
        {"-", "00"},
        {"-0", "00"},
        {"2147483647", "04ffffff7f"},
        {"-2147483648", "050000008080"},
        // Beyond 64 bits the value saturates at the bounds.
        {"99999999999999999999", "08ffffffffffffff7f"},
        {"-99999999999999999999", "0900000000000000" "8080"},
        {"0x76a9", "76a9"},
        {"0xAB", "ab"},
        {"'abc'", "03616263"},
        {"''", "00"},
        {"'0x76'", "0430783736"},
        {"1 2 3", "515253"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexOf(ParseScriptText(c.text)), c.script) << "'" << c.text << "'";
    }
}

TEST(ParseScriptTextTest, PayToKeyHashFromBothNameForms)
{
    // The hash takes two raw tokens: 0x14 is the opcode that pushes 20 bytes, and the next token
    // supplies those bytes.
    const std::string hash(40, 'c');
    EXPECT_EQ(HexOf(ParseScriptText("DUP HASH160 0x14 0x" + hash + " EQUALVERIFY CHECKSIG")), P2pkhHex('c'));
    EXPECT_EQ(HexOf(ParseScriptText("OP_DUP OP_HASH160 0x14 0x" + hash + " OP_EQUALVERIFY OP_CHECKSIG")),
              P2pkhHex('c'));
}

TEST(ParseScriptTextTest, ErrorsTable)
{
    const char* const bad[] = {
        "op_dup",         // names are case-sensitive
        "Dup",
        "OP_NOP2",        // 0xb1 and 0xb2 go by their new names only
        "NOP3",
        "OP_0",           // small numbers are written as numbers
        "OP_1",
        "OP_TRUE",
        "OP_YELT_PUT",    // key-value opcodes have no key
        "YELT_PUT",
        "OP_YELT_NAMESPACE",
        "OP_UNKNOWN",
        "OP_INVALIDOPCODE",
        "OP_PUSHDATA1",
        "PUSHDATA2",
        "0x",             // nothing after the prefix
        "0x7",            // odd digit count
        "0x7g",
        "0X76",           // only a lower-case prefix counts
        "'",              // a lone quote
        "'abc",
        "abc'",
        "+1",
        "1a",
        "--1",
        "DUP\r",          // carriage return is not a separator
        "DUP 0x",         // the error may come after good tokens
    };
    // The message is the same for each kind of mistake, so a caller cannot tell from it which
    // token was at fault.
    for (const char* text : bad) {
        EXPECT_EQ(RuntimeErrorText([&] { (void)ParseScriptText(text); }), "script parse error") << "'" << text << "'";
    }
}

// ---------------------------------------------------------------------------
// DecodeTransactionHex and TransactionScriptsLookSane

CMutableTransaction YeltPutWithInput()
{
    CMutableTransaction tx;
    tx.nVersion = YELT_TX_VERSION;
    tx.vin.emplace_back(COutPoint(uint256S("aa"), 1), ScriptFromHex("0151"));
    // The output is OP_YELT_PUT, three one-byte pushes and two OP_2DROP, followed by an ordinary
    // P2PKH script.
    tx.vout.emplace_back(500, ScriptFromHex("d10161016b01766d6d" + P2pkhHex('2')));
    return tx;
}

TEST(DecodeTransactionHexTest, TextThatIsNotHexIsRefused)
{
    // Odd digit counts, surrounding spaces and a 0x prefix are refused, not trimmed or repaired.
    const char* const bad[] = {"", "0", "000", "zz", "0g", " 00", "00 ", "0x00"};
    for (const char* text : bad) {
        // Bit 0 of the mode allows the plain reading and bit 1 the witness reading, so 1 to 3
        // covers each choice that allows at least one.
        for (int mode = 1; mode <= 3; ++mode) {
            CMutableTransaction tx;
            EXPECT_FALSE(DecodeTransactionHex(tx, text, mode & 1, mode & 2)) << "'" << text << "' " << mode;
        }
    }
}

TEST(DecodeTransactionHexTest, PublishedSignedTransactionsDecodeWithWitness)
{
    for (const UniValue& v : Bip143Vectors().getValues()) {
        const std::string hex = v["signed_tx"].get_str();
        // The witness reading must be chosen both when it is the only one allowed and when the
        // plain one is allowed beside it.
        for (bool both : {false, true}) {
            CMutableTransaction tx;
            ASSERT_TRUE(DecodeTransactionHex(tx, hex, both, true)) << v["name"].get_str();
            EXPECT_TRUE(tx.HasWitness());
            EXPECT_EQ(EncodeTransactionHex(CTransaction(tx)), hex) << v["name"].get_str();
        }
        // Read as plain, the witness marker 00 is an empty input list, and what follows does not
        // make an acceptable transaction.
        CMutableTransaction plain_only;
        EXPECT_FALSE(DecodeTransactionHex(plain_only, hex, true, false)) << v["name"].get_str();
    }
}

TEST(DecodeTransactionHexTest, PublishedUnsignedTransactionsDecodeEitherWay)
{
    for (const UniValue& v : Bip143Vectors().getValues()) {
        if (!v.exists("unsigned_tx")) continue;
        const std::string hex = v["unsigned_tx"].get_str();
        for (int mode = 1; mode <= 3; ++mode) {
            CMutableTransaction tx;
            ASSERT_TRUE(DecodeTransactionHex(tx, hex, mode & 1, mode & 2)) << v["name"].get_str() << " " << mode;
            EXPECT_EQ(EncodeTransactionHex(CTransaction(tx)), hex);
            // With no witness data the whole hex is what the id covers, so hashing the decoded
            // text directly must give the same id.
            EXPECT_EQ(CTransaction(tx).GetHash().HexText(), IdText(FromHex(hex)));
        }
    }
}

TEST(DecodeTransactionHexTest, OneExtraByteFailsBothReadings)
{
    // A transaction must use up its whole input. DecodeBlockHex differs here and tolerates
    // trailing bytes.
    for (const UniValue& v : Bip143Vectors().getValues()) {
        for (const char* key : {"unsigned_tx", "signed_tx"}) {
            if (!v.exists(key)) continue;
            CMutableTransaction tx;
            EXPECT_FALSE(DecodeTransactionHex(tx, v[key].get_str() + "00", true, true)) << v["name"].get_str();
        }
    }
}

TEST(DecodeTransactionHexTest, KeyValueTransactionDecodesTheSameWhicheverReadingsAreAllowed)
{
    // The transaction has one input, so its input count cannot be mistaken for the 00 witness
    // marker and both readings agree.
    const CTransaction original(YeltPutWithInput());
    const std::string hex = ToHex(WireBytes(original, PEER_PROTOCOL_VERSION));
    for (int mode = 1; mode <= 3; ++mode) {
        CMutableTransaction tx;
        ASSERT_TRUE(DecodeTransactionHex(tx, hex, mode & 1, mode & 2)) << mode;
        EXPECT_EQ(CTransaction(tx).GetHash(), original.GetHash());
        EXPECT_EQ(tx.nVersion, YELT_TX_VERSION);
        EXPECT_EQ(tx.vout, original.vout);
    }
}

TEST(DecodeTransactionHexTest, NoInputsAndStandardOutputsDecodeThroughThePlainReading)
{
    CMutableTransaction original;
    original.vout.emplace_back(1000, ScriptFromHex(P2pkhHex('3')));
    original.vout.emplace_back(0, ScriptFromHex("6a0401020304"));
    // The bytes after the version are 00 for no inputs and 02 for two outputs. A witness reader
    // takes the 00 as the marker and the 02 as the flags, so only the plain reading can recover
    // the two outputs.
    const std::string hex = ToHex(WireBytes(original, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG));

    CMutableTransaction tx;
    ASSERT_TRUE(DecodeTransactionHex(tx, hex, true, true));
    EXPECT_TRUE(tx.vin.empty());
    EXPECT_EQ(tx.vout, original.vout);
    // Read with witness, the empty input list is taken for the marker.
    CMutableTransaction witness_only;
    EXPECT_FALSE(DecodeTransactionHex(witness_only, hex, false, true));
}

TEST(TransactionScriptsLookSaneTest, Table)
{
    const std::string nops10000(2 * 10000, '6');  // 0x66 is OP_VERNOTIF, a valid opcode
    const std::string nops10001(2 * 10001, '6');
    // These transactions keep the default version, under which key-value opcodes are refused in
    // outputs and ordinary inputs. A coinbase input script is arbitrary data, so neither its
    // opcodes, its pushes nor its size is checked. In the push row, 4d takes a two-byte
    // little-endian length, so 010c is 0x0c01, or 3073.
    const struct {
        const char* what;
        bool coinbase;
        std::string input;
        std::string output;
        bool sane;
    } cases[] = {
        {"standard", false, "0151", P2pkhHex('1'), true},
        {"empty scripts", false, "", "", true},
        {"key-value output", false, "", "d1", false},
        {"key-value input", false, "d1", "51", false},
        {"key-value coinbase input", true, "d1", "51", true},
        {"truncated input push", false, "02ab", "51", false},
        {"truncated coinbase push", true, "02ab", "51", true},
        {"output of 10000 bytes", false, "", nops10000, true},
        {"output of 10001 bytes", false, "", nops10001, false},
        {"input of 10001 bytes", false, nops10001, "", false},
        {"coinbase input of 10001 bytes", true, nops10001, "", true},
        {"push of 3073 bytes", false, "", "4d010c" + std::string(2 * 3073, '0'), false},
        {"opcode above the last valid one", false, "", "ba", false},
    };
    for (const auto& c : cases) {
        CMutableTransaction tx;
        // A default COutPoint is null, and a single input that spends a null outpoint makes the
        // transaction a coinbase.
        tx.vin.emplace_back(c.coinbase ? COutPoint() : COutPoint(uint256S("01"), 0), ScriptFromHex(c.input));
        tx.vout.emplace_back(1, ScriptFromHex(c.output));
        EXPECT_EQ(TransactionScriptsLookSane(tx), c.sane) << c.what;
    }
}

TEST(TransactionScriptsLookSaneTest, TwoInputsAreNeverACoinbase)
{
    // Both outpoints are null, but a coinbase has exactly one input. The scripts are therefore
    // checked like ordinary ones, and the key-value opcode fails them.
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(), ScriptFromHex("d1"));
    tx.vin.emplace_back(COutPoint(), ScriptFromHex("d1"));
    EXPECT_FALSE(TransactionScriptsLookSane(tx));
}

// ---------------------------------------------------------------------------
// DecodeBlockHex

// A block with a CryptoNote part whose fields are all non-zero, a coinbase
// and a transaction with witness data.
CBlock SampleBlock()
{
    CBlock block;
    block.nVersion = 0x20000000;
    block.hashPrevBlock = uint256S("11");
    block.hashMerkleRoot = uint256S("22");
    block.nTime = 1600000000;
    block.nBits = 0x1d00ffff;
    block.nNonce = 5000;
    block.hashOVC = uint256S("33");
    block.cnHeader.major_version = 12;
    block.cnHeader.minor_version = 200; // two varint bytes
    block.cnHeader.timestamp = 1600000000;
    // The value is stored here and not recomputed later, so changes to the main header fields
    // belong above this line.
    block.cnHeader.prev_hash = block.GetLinkHash();
    block.cnHeader.nonce = 0xdeadbeef;
    block.cnHeader.merkle_root = uint256S("44");
    block.cnHeader.num_txes = 2;

    CMutableTransaction coinbase;
    // Pushes the three bytes 88 13 00, which is 5000 in little-endian order, and ends with OP_0.
    coinbase.vin.emplace_back(COutPoint(), ScriptFromHex("0388130000"));
    coinbase.vout.emplace_back(50 * COIN, ScriptFromHex(P2pkhHex('5')));
    CMutableTransaction spend;
    spend.vin.emplace_back(COutPoint(uint256S("66"), 3));
    // A non-empty stack on one input is enough to have this transaction written in the witness
    // layout, so the block tests cover that layout too.
    spend.vin[0].scriptWitness.stack = {{0x30, 0x01}, {0x02, 0x03, 0x04}};
    spend.vout.emplace_back(COIN, ScriptFromHex("0014" + std::string(40, '7')));
    block.vtx.push_back(MakeTransactionHandle(coinbase));
    block.vtx.push_back(MakeTransactionHandle(spend));
    return block;
}

std::vector<uint8_t> BlockBytes(const CBlock& block)
{
    // Tests compare blocks through these bytes, which cover both headers and the transactions with
    // their witness data.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    s << block;
    return s.Bytes();
}

TEST(DecodeBlockHexTest, ReadsABlockAndIgnoresTrailingBytes)
{
    const CBlock original = SampleBlock();
    const std::vector<uint8_t> bytes = BlockBytes(original);
    // The tails are whole bytes, so the text stays valid hex and only the leftover data is being
    // tested.
    for (const std::string& tail : {std::string(), std::string("00"), std::string("ffffffff")}) {
        CBlock block;
        ASSERT_TRUE(DecodeBlockHex(block, ToHex(bytes) + tail)) << tail;
        // Writing the block back gives the original bytes without the tail, so nothing from the
        // tail ended up in a field.
        EXPECT_EQ(BlockBytes(block), bytes);
        EXPECT_EQ(block.GetHash(), original.GetHash());
        ASSERT_EQ(block.vtx.size(), 2u);
        EXPECT_TRUE(block.vtx[1]->HasWitness());
    }
}

TEST(DecodeBlockHexTest, EveryTruncationFails)
{
    const std::vector<uint8_t> bytes = BlockBytes(SampleBlock());
    // Length 0 gives an empty text, which is refused before parsing. The loop stops one byte short
    // because the full length does parse.
    for (size_t len = 0; len < bytes.size(); ++len) {
        CBlock block;
        const std::string hex = ToHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + len));
        EXPECT_FALSE(DecodeBlockHex(block, hex)) << len;
    }
}

TEST(DecodeBlockHexTest, CryptoNoteBlobMustParseCompletely)
{
    const std::vector<uint8_t> bytes = BlockBytes(SampleBlock());
    // After the fixed header bytes comes a compact size for the CryptoNote part. The sample's part
    // is short enough for that to be a single byte, which is why one byte is read here and one is
    // skipped below.
    const size_t blob_len = bytes[CBlockHeader::FIXED_BYTES];
    const auto blob_begin = bytes.begin() + CBlockHeader::FIXED_BYTES + 1;
    const std::vector<uint8_t> blob(blob_begin, blob_begin + blob_len);
    const std::vector<uint8_t> rest(blob_begin + blob_len, bytes.end());
    const std::vector<uint8_t> fixed(bytes.begin(), bytes.begin() + CBlockHeader::FIXED_BYTES);

    // Puts a changed blob back between the untouched header and transactions, with a length prefix
    // that matches it. A refusal then comes from the blob's contents and not from misaligned data
    // after it. The prefix is one byte, so this works only for blobs under 253 bytes, where the
    // longer compact size forms begin.
    auto with_blob = [&](const std::vector<uint8_t>& b) {
        std::vector<uint8_t> out = fixed;
        out.push_back(static_cast<uint8_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), rest.begin(), rest.end());
        return ToHex(out);
    };
    CBlock good;
    // The unchanged blob must pass first, or the failures below could come from the way the block
    // is put together.
    ASSERT_TRUE(DecodeBlockHex(good, with_blob(blob)));

    std::vector<uint8_t> extra = blob;
    extra.push_back(0x00);
    CBlock block;
    EXPECT_FALSE(DecodeBlockHex(block, with_blob(extra))) << "byte after the transaction count";
    // Every shorter blob ends inside some field.
    for (size_t cut = 0; cut < blob.size(); ++cut) {
        EXPECT_FALSE(DecodeBlockHex(block, with_blob(std::vector<uint8_t>(blob.begin(), blob.begin() + cut)))) << cut;
    }
    // The last byte is the count 2, stored as 02. Setting the high bit makes it 82, which promises
    // a further byte after the end of the blob.
    std::vector<uint8_t> open_varint = blob;
    open_varint.back() |= 0x80; // the transaction count asks for one more byte
    EXPECT_FALSE(DecodeBlockHex(block, with_blob(open_varint)));
}

TEST(DecodeBlockHexTest, TextThatIsNotHexIsRefused)
{
    for (const char* text : {"", "0", "xx", "00 "}) {
        CBlock block;
        EXPECT_FALSE(DecodeBlockHex(block, text)) << "'" << text << "'";
    }
}

TEST(DecodeBlockHexTest, MutatedBlocksNeverCrashTheReaders)
{
    // Hostile hex must give false or a block that writes out in a stable form;
    // the same bytes are fed to the transaction reader.
    const std::vector<uint8_t> good = BlockBytes(SampleBlock());
    // Past the header and the transaction count: the coinbase's first byte.
    const size_t first_tx = CBlockHeader::FIXED_BYTES + 1 + good[CBlockHeader::FIXED_BYTES] + 1;
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<size_t> pos(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> bytes = good;
        // Changes one to three bytes, depending on the round. A position may be drawn twice and a
        // new value may equal the old one, so some rounds can leave a block that still decodes.
        for (int i = 0; i <= round % 3; ++i) bytes[pos(rng)] = static_cast<uint8_t>(byte(rng));
        // Each fifth round is also cut to a random length of at least one byte, which mixes
        // truncation with changed bytes.
        if (round % 5 == 0) bytes.resize(pos(rng) + 1);
        const std::string hex = ToHex(bytes);
        CBlock block;
        if (DecodeBlockHex(block, hex)) {
            // The first write is the reference, not the input, because accepted input may carry
            // trailing bytes that are not written back.
            const std::vector<uint8_t> once = BlockBytes(block);
            CBlock again;
            ASSERT_TRUE(DecodeBlockHex(again, ToHex(once)));
            EXPECT_EQ(BlockBytes(again), once);
        }
        CMutableTransaction tx;
        // The offset is in bytes and each byte is two digits. The clamp matters for truncated
        // rounds: substr throws when its start lies past the end, while a start exactly at the end
        // gives an empty text that is refused.
        if (DecodeTransactionHex(tx, hex.substr(std::min(hex.size(), 2 * first_tx)), true, true)) {
            const std::string written = EncodeTransactionHex(CTransaction(tx));
            CMutableTransaction tx2;
            ASSERT_TRUE(DecodeTransactionHex(tx2, written, true, true));
            EXPECT_EQ(EncodeTransactionHex(CTransaction(tx2)), written);
        }
    }
}

// ---------------------------------------------------------------------------
// ParseHashText, ParseHashValue, ParseHexValue

TEST(ParseHashTextTest, ExactlySixtyFourDigits)
{
    // The first two digits are 00 and the last two are ef, so the byte checks below can tell the
    // two possible orders apart.
    const std::string text = "00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef";
    const uint256 v = ParseHashText(text, "txid");
    EXPECT_EQ(v.HexText(), text);
    EXPECT_EQ(v.begin()[0], 0xef); // the last two digits are byte 0
    EXPECT_EQ(v.begin()[31], 0x00);

    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(ParseHashText(upper, "txid"), v);
}

TEST(ParseHashTextTest, ErrorsTable)
{
    const std::string d64(64, 'a');
    // The hex check comes first and also refuses empty and odd-length text; only then is the
    // length compared with 64. So 63 digits are reported as not hexadecimal, while 62 digits are
    // reported as having the wrong length. The label passed as second argument begins the message.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "txid must be hexadecimal string (not '')"},
        {"zz", "txid must be hexadecimal string (not 'zz')"},
        {d64.substr(1), "txid must be hexadecimal string (not '" + d64.substr(1) + "')"}, // 63: odd
        {d64 + "a", "txid must be hexadecimal string (not '" + d64 + "a')"},             // 65: odd
        {" " + d64, "txid must be hexadecimal string (not ' " + d64 + "')"},
        {"0x" + d64.substr(2), "txid must be hexadecimal string (not '0x" + d64.substr(2) + "')"},
        {"ab", "txid must be of length 64 (not 2, for 'ab')"},
        {d64.substr(2), "txid must be of length 64 (not 62, for '" + d64.substr(2) + "')"},
        {d64 + "aa", "txid must be of length 64 (not 66, for '" + d64 + "aa')"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeErrorText([&] { (void)ParseHashText(c.text, "txid"); }), c.message) << c.text;
    }
}

TEST(ParseHashValueTest, StringsAreParsedOtherValuesReadAsEmpty)
{
    const std::string text(64, 'b');
    EXPECT_EQ(ParseHashValue(UniValue(text), "blockhash").HexText(), text);
    // The error quotes an empty text for each of these values, so the number 5 is not turned into
    // the text "5" first.
    const UniValue others[] = {UniValue(5), UniValue(), UniValue(true), UniValue(UniValue::VARR)};
    for (const UniValue& v : others) {
        EXPECT_EQ(RuntimeErrorText([&] { (void)ParseHashValue(v, "blockhash"); }),
                  "blockhash must be hexadecimal string (not '')");
    }
}

TEST(ParseHexValueTest, Table)
{
    // Bytes keep the order of the text here, unlike ParseHashText, which puts the last two digits
    // in byte 0. Upper and lower case digits may be mixed.
    EXPECT_EQ(ParseHexValue(UniValue("00ff7F"), "data"), (std::vector<unsigned char>{0x00, 0xff, 0x7f}));
    EXPECT_EQ(RuntimeErrorText([] { (void)ParseHexValue(UniValue("0"), "data"); }),
              "data must be hexadecimal string (not '0')");
    EXPECT_EQ(RuntimeErrorText([] { (void)ParseHexValue(UniValue(""), "data"); }),
              "data must be hexadecimal string (not '')");
    EXPECT_EQ(RuntimeErrorText([] { (void)ParseHexValue(UniValue(12), "data"); }),
              "data must be hexadecimal string (not '')");
}

// ---------------------------------------------------------------------------
// ReadScriptFromDataStream and WriteScript

std::string StreamFailureText(const std::function<void()>& f)
{
    // Catches only StreamFailure, so these tests also pin down the exception type, not just its
    // message.
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ReadScriptFromDataStreamTest, Table)
{
    // The length is a compact size and must use its shortest form: fd0100 spells 1 in three bytes
    // and is refused. The largest length accepted is 0x02000000, which is fe00000002 on the wire;
    // one more is fe01000002 and is too large. The row with the largest length supplies only 10
    // bytes after it, so the read fails for lack of data.
    const struct {
        std::string bytes;
        std::string script; // expected script, or the error text
        bool ok;
    } cases[] = {
        {"00", "", true},
        {"0376a9ac", "76a9ac", true},
        {"0376a9acff", "76a9ac", true}, // the rest stays in the stream
        {"0376a9", "CDataStream::read(): end of data", false},
        {"", "CDataStream::read(): end of data", false},
        {"fd0100", "non-canonical ReadCompactSize()", false},
        {"fe01000002", "ReadCompactSize(): size too large", false},
        // The largest length is accepted but must be backed by data.
        {"fe00000002" + std::string(20, '0'), "CDataStream::read(): end of data", false},
    };
    for (const auto& c : cases) {
        CDataStream s(FromHex(c.bytes), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        // The script starts with two opcodes, so the row with length zero fails if old contents
        // are kept.
        CScript script = ScriptFromHex("5152"); // emptied first
        if (c.ok) {
            ReadScriptFromDataStream(s, script);
            EXPECT_EQ(HexOf(script), c.script) << c.bytes;
        } else {
            EXPECT_EQ(StreamFailureText([&] { ReadScriptFromDataStream(s, script); }), c.script) << c.bytes;
        }
    }
}

TEST(WriteScriptTest, LengthThenBytes)
{
    // The rows sit on the edges of the compact size forms: 252 is the last length that fits in one
    // byte, 253 needs fd and two little-endian bytes, and 65536 needs fe and four.
    const struct {
        std::string script;
        std::string prefix;
    } cases[] = {
        {"", "00"},
        {"76", "01"},
        {std::string(2 * 252, '1'), "fc"},
        {std::string(2 * 253, '1'), "fdfd00"},
        {std::string(2 * 0x10000, '1'), "fe00000100"},
    };
    for (const auto& c : cases) {
        CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        WriteScript(s, ScriptFromHex(c.script));
        EXPECT_EQ(ToHex(s.Bytes()), c.prefix + c.script);
    }
}

// ---------------------------------------------------------------------------
// AmountToJson

TEST(AmountToJsonTest, Table)
{
    // Amounts count units of 0.00000001 and are printed with eight decimals. The smallest 64-bit
    // value has no positive counterpart, so the last row catches a formatter that negates the
    // amount before splitting it.
    const struct {
        CAmount amount;
        const char* text;
    } cases[] = {
        {0, "0.00000000"},
        {1, "0.00000001"},
        {-1, "-0.00000001"},
        {100000000, "1.00000000"},
        {123456789, "1.23456789"},
        {-123456789, "-1.23456789"},
        {MAX_AMOUNT, "1344000000.00000000"},
        {std::numeric_limits<CAmount>::max(), "92233720368.54775807"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) {
        const UniValue v = AmountToJson(c.amount);
        // The value is a JSON number and is written without quotes, yet its text keeps the
        // trailing zeros that a conversion through a double would lose.
        EXPECT_TRUE(v.isNum());
        EXPECT_EQ(v.getValStr(), c.text);
        EXPECT_EQ(v.write(), c.text);
    }
}

// ---------------------------------------------------------------------------
// ScriptToAsmText and ScriptToShortText

TEST(ScriptToAsmTextTest, Table)
{
    const std::string hash(40, 'e');
    // Pushes of up to four bytes are shown as script numbers and longer ones as hex. The top bit
    // of the last byte is the sign, so ffffffff is minus 0x7fffffff, or -2147483647. A push that
    // runs past the end of the script becomes [error] after the operations already shown.
    const struct {
        std::string script;
        std::string asm_text;
    } cases[] = {
        {"", ""},
        {"00", "0"},
        {"0181", "-1"},
        {"0180", "0"},            // negative zero
        {"0100", "0"},            // non-minimal zero
        {"02ff7f", "32767"},
        {"03ffff7f", "8388607"},
        {"04ffffffff", "-2147483647"},
        {"0401000080", "-1"},     // non-minimal forms are accepted
        {"4c0111", "17"},         // the push form does not matter
        {"050102030405", "0102030405"},
        {"4f", "-1"},
        {"51", "1"},
        {"60", "16"},
        {"50", "OP_RESERVED"},
        {"76a914" + hash + "88ac", "OP_DUP OP_HASH160 " + hash + " OP_EQUALVERIFY OP_CHECKSIG"},
        {"d1", "OP_YELT_PUT"},
        {"ba", "OP_UNKNOWN"},
        {"ff", "OP_INVALIDOPCODE"},
        {"764c", "OP_DUP [error]"},
        {"4c", "[error]"},
        {"02ab", "[error]"},
        {"5102ab", "1 [error]"},
    };
    for (const auto& c : cases) {
        // None of these scripts holds a signature, so allowing hash type names must not change the
        // text.
        EXPECT_EQ(ScriptToAsmText(ScriptFromHex(c.script), false), c.asm_text) << c.script;
        EXPECT_EQ(ScriptToAsmText(ScriptFromHex(c.script), true), c.asm_text) << c.script;
    }
}

// The published BIP-143 signatures, with the names of their hash types.
class SigHashAsmTest : public ::testing::Test
{
protected:
    // The signature includes its hash type as the last byte, and the name is kept without the
    // SIGHASH_ prefix, as the asm text shows it.
    struct Published {
        std::vector<unsigned char> sig;
        std::string name;
    };

    void SetUp() override
    {
        for (const UniValue& v : Bip143Vectors().getValues()) {
            if (!v.exists("signing")) continue;
            for (const UniValue& s : v["signing"].getValues()) {
                Published p{FromHex(s["signature"].get_str()), s["nHashType_name"].get_str()};
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test. The prefix has eight characters: SIGHASH_ALL becomes ALL.
                if (p.name.rfind("SIGHASH_", 0) == 0) p.name = p.name.substr(8);
                m_published.push_back(p);
            }
        }
        // With no signatures loaded, the loop over them would pass without testing anything and
        // front() would have no element to return. A fatal failure here keeps the test body from
        // running.
        ASSERT_FALSE(m_published.empty());
    }

    static CScript PushOf(const std::vector<unsigned char>& data)
    {
        CScript s;
        s.PushData(data);
        return s;
    }

    std::vector<Published> m_published;
};

TEST_F(SigHashAsmTest, PublishedSignaturesShowTheirHashTypeByName)
{
    for (const Published& p : m_published) {
        // The body leaves out the final hash type byte, whose place is taken by the bracketed
        // name. Without decoding, that byte stays in the hex.
        const std::string body = ToHex(std::vector<uint8_t>(p.sig.begin(), p.sig.end() - 1));
        EXPECT_EQ(ScriptToAsmText(PushOf(p.sig), true), body + "[" + p.name + "]");
        EXPECT_EQ(ScriptToAsmText(PushOf(p.sig), false), ToHex(p.sig));
    }
}

TEST_F(SigHashAsmTest, NoNameWhenTheScriptOrTheHashTypeRulesItOut)
{
    const std::vector<unsigned char> sig = m_published.front().sig;
    const std::string body = ToHex(std::vector<uint8_t>(sig.begin(), sig.end() - 1));

    // A script that begins with OP_RETURN can never be spent, so data in it is not treated as a
    // signature.
    CScript unspendable = ScriptFromHex("6a");
    unspendable.PushData(sig);
    EXPECT_EQ(ScriptToAsmText(unspendable, true), "OP_RETURN " + ToHex(sig));

    std::vector<unsigned char> type41 = sig;
    // 0x41 matches no named hash type, so the push stays plain hex with 41 as its last two digits.
    type41.back() = 0x41;
    EXPECT_EQ(ScriptToAsmText(PushOf(type41), true), body + "41");

    std::vector<unsigned char> not_der = sig;
    // A DER signature begins with 0x30, so changing that byte leaves data that no longer has the
    // form of a signature.
    not_der[0] = 0x31;
    EXPECT_EQ(ScriptToAsmText(PushOf(not_der), true), ToHex(not_der));

    // Longer than the interpreter runs: not spendable either.
    CScript long_script = PushOf(sig);
    while (long_script.size() <= MAX_SCRIPT_BYTES) long_script << OP_NOP;
    // Only the start is compared, since thousands of OP_NOP follow. It reaches through the two
    // digits of the hash type, where a decoded signature would already show a bracket.
    EXPECT_EQ(ScriptToAsmText(long_script, true).substr(0, 2 * sig.size()), ToHex(sig));

    // A signature behind other operations is still decoded.
    CScript after = ScriptFromHex("51");
    // Decoding depends on the push itself, not on its being the first operation.
    after.PushData(sig);
    EXPECT_EQ(ScriptToAsmText(after, true), "1 " + body + "[" + m_published.front().name + "]");
}

TEST_F(SigHashAsmTest, PublishedScriptSigOfAPayToKeyInput)
{
    // Input 0 of the native P2WPKH example spends an ordinary P2PK output.
    CMutableTransaction tx;
    ASSERT_TRUE(DecodeTransactionHex(tx, Bip143Vectors()[0]["signed_tx"].get_str(), false, true));
    const std::string asm_text = ScriptToAsmText(tx.vin[0].scriptSig, true);
    // Keeps the subtraction in the next check from wrapping below zero if the text is too short.
    ASSERT_GT(asm_text.size(), 5u);
    EXPECT_EQ(asm_text.substr(asm_text.size() - 5), "[ALL]");
    // No space means a single item: a P2PK input needs only the signature, without a public key.
    EXPECT_EQ(asm_text.find(' '), std::string::npos);
}

TEST(ScriptToShortTextTest, Table)
{
    const std::string data20(40, 'a');
    // Opcodes are named without the OP_ prefix, and what ParseScriptText does not take by name,
    // such as key-value opcodes, is written as raw hex. A push gives two tokens, first the opcode
    // with its length bytes, then the data: 4c0201ff becomes 0x4c02 0x01ff. Keeping the length
    // bytes preserves the original push form. From the first unreadable operation on, the
    // remaining bytes form one hex token.
    const struct {
        std::string script;
        std::string text;
    } cases[] = {
        {"", ""},
        {"0051604f76", "0 1 16 -1 DUP"},
        {"d1", "0xd1"},
        {"d0d2", "0xd0 0xd2"},
        {"14" + data20, "0x14 0x" + data20},
        {"50", "0x50"},
        {"ba", "0xba"},
        {"ff", "0xff"},
        {"4c00", "0x4c00"},       // zero-length push by a long form
        {"4c0201ff", "0x4c02 0x01ff"},
        {"4d0100ab", "0x4d0100 0xab"},
        {"b1b2b9", "CHECKLOCKTIMEVERIFY CHECKSEQUENCEVERIFY NOP10"},
        {"02ab", "0x02ab"},       // unreadable: the rest as hex
        {"7602ab", "DUP 0x02ab"},
        {"764d01", "DUP 0x4d01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptToShortText(ScriptFromHex(c.script)), c.text) << c.script;
    }
}

TEST(ScriptToShortTextTest, ParsesBackToTheSameBytes)
{
    // Every short text token is one ParseScriptText reads, so any byte string
    // (readable or not) survives the trip.
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        // A length of 0 is included: the empty script gives an empty text, which parses back to an
        // empty script.
        std::vector<unsigned char> bytes(length(rng));
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(rng));
        const CScript script(bytes.begin(), bytes.end());
        const std::string text = ScriptToShortText(script);
        // Comparing bytes, not meaning, is what catches a push rewritten into a shorter form.
        EXPECT_EQ(HexOf(ParseScriptText(text)), HexOf(script)) << text;
    }
}

TEST(ParseScriptTextTest, RandomTextNeverCrashes)
{
    // Outside text either parses or fails with the one documented error.
    std::mt19937 rng(yelt_test::RandomSeed());
    // The digits, quotes, prefix letters and pieces of opcode names make partly valid tokens
    // likely. The carriage return is included because the parser does not count it as a separator.
    const std::string alphabet = "0123456789abcdefxX-' \t\n\rOP_DUPHASH160";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 3000; ++round) {
        std::string text(length(rng), ' ');
        for (char& ch : text) ch = alphabet[pick(rng)];
        try {
            (void)ParseScriptText(text);
        } catch (const std::runtime_error& e) {
            // Successful parses need no check here. An exception of another type is not caught and
            // fails the test.
            EXPECT_STREQ(e.what(), "script parse error") << text;
        }
    }
}

// ---------------------------------------------------------------------------
// ScriptPubKeyToJson

std::string TestAddress(const CTxDestination& dest) { return "addr" + std::to_string(dest.index()); }

// Address formatting goes through a hook, which these tests replace with a stub that returns
// "addr" and the index of the destination's type. The hook is cleared after each test, even a
// failed one, so the stub does not leak into others.
class ScriptPubKeyToJsonTest : public ::testing::Test
{
protected:
    void SetUp() override { SetFormatAddressHook(&TestAddress); }
    void TearDown() override { SetFormatAddressHook(nullptr); }
    static UniValue Json(const std::string& hex, bool include_hex)
    {
        UniValue out(UniValue::VOBJ);
        ScriptPubKeyToJson(ScriptFromHex(hex), out, include_hex);
        return out;
    }
};

TEST_F(ScriptPubKeyToJsonTest, DataCarrierHasTypeOnly)
{
    const UniValue out = Json("6a0401020304", true);
    // Keys are listed in the order they were added, so these comparisons fix the order of the
    // output as well as its members.
    EXPECT_EQ(out.getKeys(), (std::vector<std::string>{"asm", "hex", "type"}));
    // The four pushed bytes 01 02 03 04 are read as a little-endian number: 0x04030201 is
    // 67305985.
    EXPECT_EQ(out["asm"].get_str(), "OP_RETURN 67305985");
    EXPECT_EQ(out["hex"].get_str(), "6a0401020304");
    EXPECT_EQ(out["type"].get_str(), "nulldata");
    EXPECT_EQ(Json("6a", false).getKeys(), (std::vector<std::string>{"asm", "type"}));
}

TEST_F(ScriptPubKeyToJsonTest, DestinationsGiveReqSigsTypeAndAddresses)
{
    const UniValue out = Json(P2pkhHex('9'), true);
    EXPECT_EQ(out.getKeys(), (std::vector<std::string>{"asm", "hex", "reqSigs", "type", "addresses"}));
    EXPECT_EQ(out["reqSigs"].get_int(), 1);
    EXPECT_EQ(out["type"].get_str(), "pubkeyhash");
    // The single address is still wrapped in an array, so callers can treat one destination and
    // several alike.
    EXPECT_EQ(out["addresses"].write(), "[\"addr1\"]");

    // 2-of-2 multisig: both keys are key-id destinations.
    const UniValue multi = Json("522102" + std::string(64, 'a') + "2103" + std::string(64, 'b') + "52ae", false);
    // The hex member is missing because it was not asked for, and the other members keep their
    // order.
    EXPECT_EQ(multi.getKeys(), (std::vector<std::string>{"asm", "reqSigs", "type", "addresses"}));
    // The count comes from the leading opcode 52, which is the number 2, and not from the number
    // of addresses.
    EXPECT_EQ(multi["reqSigs"].get_int(), 2);
    EXPECT_EQ(multi["type"].get_str(), "multisig");
    EXPECT_EQ(multi["addresses"].write(), "[\"addr1\",\"addr1\"]");

    // A lone OP_NOP matches no known output form, so there is no address and no signature count to
    // report.
    const UniValue other = Json("61", false);
    EXPECT_EQ(other.getKeys(), (std::vector<std::string>{"asm", "type"}));
    EXPECT_EQ(other["type"].get_str(), "nonstandard");
}

TEST_F(ScriptPubKeyToJsonTest, SignaturesAreNeverDecodedInOutputScripts)
{
    const std::string sig = Bip143Vectors()[0]["signing"][0]["signature"].get_str();
    CScript script;
    script.PushData(FromHex(sig));
    UniValue out(UniValue::VOBJ);
    ScriptPubKeyToJson(script, out, false);
    // A decoded signature would end in a bracketed name. The expected text is the whole signature
    // in hex, including its hash type byte.
    EXPECT_EQ(out["asm"].get_str(), sig);
}

// ---------------------------------------------------------------------------
// EncodeTransactionHex and TransactionToJson

TEST(EncodeTransactionHexTest, WithoutWitnessFlagEqualsTheStrippedTransaction)
{
    for (const UniValue& v : Bip143Vectors().getValues()) {
        CMutableTransaction tx;
        ASSERT_TRUE(DecodeTransactionHex(tx, v["signed_tx"].get_str(), false, true));
        // This copy has to be made before the loop below clears the witness data, or both sides of
        // the comparison would be stripped.
        const CTransaction full(tx);
        for (CTxIn& in : tx.vin) in.scriptWitness.SetNull();
        const CTransaction stripped(tx);
        EXPECT_EQ(EncodeTransactionHex(full, TX_NO_WITNESS_FLAG), EncodeTransactionHex(stripped));
        // The id covers only the plain layout, so it equals the hash of the stripped bytes even
        // though this transaction has witness data.
        EXPECT_EQ(IdText(FromHex(EncodeTransactionHex(full, TX_NO_WITNESS_FLAG))), full.GetHash().HexText());
    }
}

TEST(JsonInPlaceTest, MembersAreFilledWhereTheyStand)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("a", 1);
    // The returned reference points into the parent, so filling it changes the document directly
    // and no finished copy has to be inserted afterwards.
    UniValue& list = PushKVInPlace(obj, "b", UniValue(UniValue::VARR));
    list.push_back("x");
    PushBackInPlace(list, UniValue(UniValue::VOBJ)).pushKV("c", true);
    // Adding a member may move the ones already stored, so the list reference must not be used
    // after this line.
    obj.pushKV("d", 2);
    EXPECT_EQ(obj.write(), R"({"a":1,"b":["x",{"c":true}],"d":2})");

    // A key already there keeps its place and gets the new, filled value.
    PushKVInPlace(obj, "a", UniValue(UniValue::VOBJ)).pushKV("e", "f");
    EXPECT_EQ(obj.write(), R"({"a":{"e":"f"},"b":["x",{"c":true}],"d":2})");
}

TEST(TransactionToJsonTest, PublishedWitnessTransaction)
{
    const std::string hex = Bip143Vectors()[0]["signed_tx"].get_str();
    CMutableTransaction mtx;
    ASSERT_TRUE(DecodeTransactionHex(mtx, hex, false, true));
    const CTransaction tx(mtx);
    // The layout without witness data is what the txid covers, and its size enters the virtual
    // size below.
    const std::vector<uint8_t> plain = FromHex(EncodeTransactionHex(tx, TX_NO_WITNESS_FLAG));
    const size_t size = hex.size() / 2;

    UniValue out(UniValue::VOBJ);
    // A zero block hash means the transaction is in no block, which is why the expected keys have
    // no blockhash.
    TransactionToJson(tx, uint256(), out, true, 0);
    EXPECT_EQ(out.getKeys(),
              (std::vector<std::string>{"txid", "hash", "version", "size", "vsize", "locktime", "vin", "vout", "hex"}));
    EXPECT_EQ(out["txid"].get_str(), IdText(plain));
    EXPECT_EQ(out["hash"].get_str(), IdText(FromHex(hex)));
    EXPECT_EQ(out["version"].get_int(), 1);
    EXPECT_EQ(out["size"].get_int64(), static_cast<int64_t>(size));
    // The plain size counts three times and the full size once, then the sum is divided by four
    // and rounded up by the added 3. With 100 plain and 150 full bytes this would be 453 / 4, or
    // 113.
    EXPECT_EQ(out["vsize"].get_int64(), static_cast<int64_t>((3 * plain.size() + size + 3) / 4));
    EXPECT_EQ(out["locktime"].get_int64(), 17);
    EXPECT_EQ(out["hex"].get_str(), hex);

    const UniValue& vin = out["vin"];
    ASSERT_EQ(vin.size(), 2u);
    // The first input has no witness, so txinwitness is left out entirely instead of appearing as
    // an empty list.
    EXPECT_EQ(vin[0].getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "sequence"}));
    EXPECT_EQ(vin[0]["txid"].get_str(), "9f96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff");
    EXPECT_EQ(vin[0]["vout"].get_int(), 0);
    // Read as 64 bits because a sequence number this large does not fit a signed 32-bit int.
    EXPECT_EQ(vin[0]["sequence"].get_int64(), 0xffffffee);
    EXPECT_EQ(vin[0]["scriptSig"].getKeys(), (std::vector<std::string>{"asm", "hex"}));
    EXPECT_EQ(vin[0]["scriptSig"]["hex"].get_str(), HexOf(mtx.vin[0].scriptSig));
    EXPECT_EQ(vin[1].getKeys(), (std::vector<std::string>{"txid", "vout", "scriptSig", "txinwitness", "sequence"}));
    EXPECT_EQ(vin[1]["vout"].get_int(), 1);
    EXPECT_EQ(vin[1]["sequence"].get_int64(), 0xffffffff);
    const UniValue& witness = vin[1]["txinwitness"];
    ASSERT_EQ(witness.size(), 2u);
    // The stack is listed from the bottom: a P2WPKH input has the signature first and the public
    // key second.
    EXPECT_EQ(witness[0].get_str(), Bip143Vectors()[0]["signing"][0]["signature"].get_str());
    EXPECT_EQ(witness[1].get_str(), Bip143Vectors()[0]["inputs"][1]["public_key"].get_str());

    const UniValue& vout = out["vout"];
    ASSERT_EQ(vout.size(), 2u);
    EXPECT_EQ(vout[0].getKeys(), (std::vector<std::string>{"value", "n", "scriptPubKey"}));
    EXPECT_EQ(vout[0]["value"].getValStr(), "1.12340000");
    EXPECT_EQ(vout[1]["value"].getValStr(), "2.23450000");
    EXPECT_EQ(vout[1]["n"].get_int(), 1);
    EXPECT_EQ(vout[0]["scriptPubKey"]["hex"].get_str(), "76a9148280b37df378db99f66f85c95a783a76ac7a6d5988ac");
    EXPECT_EQ(vout[0]["scriptPubKey"]["asm"].get_str(),
              "OP_DUP OP_HASH160 8280b37df378db99f66f85c95a783a76ac7a6d59 OP_EQUALVERIFY OP_CHECKSIG");
}

TEST(TransactionToJsonTest, CoinbaseBlockHashAndUnsignedFields)
{
    CMutableTransaction mtx;
    // The script pushes a0 86 01, which is 100000 in little-endian order. The null outpoint makes
    // this a coinbase.
    mtx.vin.emplace_back(COutPoint(), ScriptFromHex("03a08601"), 0xffffffff);
    mtx.vin[0].scriptWitness.stack = {std::vector<unsigned char>(32, 0)};
    // 0x24 announces 36 bytes: the four-byte tag aa21a9ed and a 32-byte hash, the BIP-141 form of
    // a witness commitment.
    mtx.vout.emplace_back(0, ScriptFromHex("6a24aa21a9ed" + std::string(64, '0')));
    // The largest 32-bit value shows that lock time and sequence are printed as unsigned; a signed
    // conversion would give -1.
    mtx.nLockTime = 0xffffffff;
    const CTransaction tx(mtx);

    UniValue plain(UniValue::VOBJ);
    TransactionToJson(tx, uint256(), plain, false, 0);
    EXPECT_FALSE(plain.exists("blockhash"));
    EXPECT_FALSE(plain.exists("hex"));
    EXPECT_EQ(plain["locktime"].getValStr(), "4294967295");
    ASSERT_EQ(plain["vin"].size(), 1u);
    // A coinbase input has no previous output to name, so it shows its raw script in place of txid
    // and vout. Its witness is not listed either, although one was set above.
    EXPECT_EQ(plain["vin"][0].getKeys(), (std::vector<std::string>{"coinbase", "sequence"}));
    EXPECT_EQ(plain["vin"][0]["coinbase"].get_str(), "03a08601");
    EXPECT_EQ(plain["vin"][0]["sequence"].getValStr(), "4294967295");

    UniValue in_block(UniValue::VOBJ);
    const uint256 block_hash = uint256S("00000000000000000000000000000000000000000000000000000000000000ab");
    // The serialization flag passed here reaches the hex member, so it is written without the
    // witness. The last check shows that the full form differs.
    TransactionToJson(tx, block_hash, in_block, true, TX_NO_WITNESS_FLAG);
    const std::vector<std::string>& keys = in_block.getKeys();
    ASSERT_GE(keys.size(), 2u);
    // The blockhash is added after the transaction's own fields, and the hex stays last.
    EXPECT_EQ(keys[keys.size() - 2], "blockhash");
    EXPECT_EQ(keys.back(), "hex");
    EXPECT_EQ(in_block["blockhash"].get_str(), block_hash.HexText());
    EXPECT_EQ(in_block["hex"].get_str(), EncodeTransactionHex(tx, TX_NO_WITNESS_FLAG));
    EXPECT_NE(in_block["hex"].get_str(), EncodeTransactionHex(tx, 0));
}

TEST(TransactionToJsonTest, KeyValueTransactionShowsItsVersionAndOpcodes)
{
    const CTransaction tx(YeltPutWithInput());
    UniValue out(UniValue::VOBJ);
    TransactionToJson(tx, uint256(), out, false, 0);
    // The key-value version is printed as a plain decimal number; 28928 is 0x7100.
    EXPECT_EQ(out["version"].get_int(), 28928);
    // The first 12 characters are the opcode name and one space, which shows that the name is
    // followed by the pushed items.
    EXPECT_EQ(out["vout"][0]["scriptPubKey"]["asm"].get_str().substr(0, 12), "OP_YELT_PUT ");
    EXPECT_FALSE(out["vin"][0].exists("txinwitness"));
}

} // namespace
