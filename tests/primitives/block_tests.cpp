/*
 * Checks how a block header, its CryptoNote part, a block and a locator are serialised and hashed.
 * The header's six classic fields give a double SHA-256 link hash that must equal the CryptoNote
 * part's prev_hash. While it does, the id is the Keccak hash of the CryptoNote blob and the
 * proof-of-work hash comes from an installed hook; otherwise both are all ones. Samples must
 * therefore set prev_hash after the fields it covers. The proof-of-work tests replace process-wide
 * hooks with recorders and clear them afterwards.
 */
#include <primitives/block.h>

#include <cn_utils/crypto/keccak.h>
#include <crypto/double_sha256.h>
#include <primitives/pow_hooks.h>
#include <primitives/streams.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::TempDir;
using yelt_test::ToHex;

constexpr int kWitnessVersion = PEER_PROTOCOL_VERSION;
// The flag is combined into the stream version and makes transactions go out without their
// witness.
constexpr int kPlainVersion = PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG;

const std::string kZero32Hex(64, '0');
// All ones stands for no usable hash: GetHash and GetPoWHash give it when the link is broken, and
// GetPoWHash also when a hook or a seed block is absent.
const std::string kOnes32Hex(64, 'f');

// An empty result means that f finished without a StreamFailure.
std::string FailureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "";
}

uint256 DoubleSha(const std::vector<uint8_t>& bytes)
{
    uint256 out;
    CDoubleSHA256().Update(bytes.data(), bytes.size()).Finalize(out.begin());
    return out;
}

uint256 Keccak(const std::vector<uint8_t>& bytes)
{
    uint256 out;
    keccak_fast_hash(bytes.data(), bytes.size(), out.begin());
    return out;
}

// Byte i is first + i * step, wrapped to eight bits: Filled(0xc0, 7) starts c0, c7, ce and its
// byte 10 is 192 + 70 - 256 = 6. With a non-zero step, a reversed or shifted hash no longer
// compares equal.
uint256 Filled(uint8_t first, uint8_t step)
{
    uint256 v;
    for (size_t i = 0; i < v.size(); ++i) v.begin()[i] = static_cast<uint8_t>(first + i * step);
    return v;
}

std::string StoredHex(const uint256& v) { return ToHex(v.begin(), v.size()); }

// Lowest byte first: 5000 is 0x1388 and becomes 88130000.
std::string Le32Hex(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return ToHex(b, 4);
}

template <typename T>
std::vector<uint8_t> Write(const T& obj, int version, int type = SER_TYPE_NETWORK)
{
    CDataStream s(type, version);
    s << obj;
    return s.Bytes();
}

// A header whose fields are all different and non-zero, with its link set.
CBlockHeader SampleHeader()
{
    CBlockHeader h;
    h.nVersion = 0x20000000;
    h.hashPrevBlock = Filled(1, 1);
    h.hashMerkleRoot = Filled(0x40, 3);
    h.nTime = 1600000000;
    h.nBits = 0x1d00ffff;
    h.nNonce = 5000;
    h.hashOVC = Filled(0x90, 5);
    h.cnHeader.major_version = 12;
    h.cnHeader.minor_version = 12;
    h.cnHeader.timestamp = 1600000001;
    h.cnHeader.nonce = 0xdeadbeef;
    h.cnHeader.merkle_root = Filled(0xc0, 7);
    h.cnHeader.num_txes = 1;
    // Taken last, once the six fields it covers are final. A test that changes one of them must
    // set it again or expect a broken link.
    h.cnHeader.prev_hash = h.GetLinkHash();
    return h;
}

// The 80 classic bytes of SampleHeader, spelt out.
std::string SampleLinkedHex(const CBlockHeader& h)
{
    // hashOVC is not part of these bytes: it follows them in the serialised header but does not
    // enter the link hash.
    return "00000020" + StoredHex(h.hashPrevBlock) + StoredHex(h.hashMerkleRoot) + Le32Hex(1600000000) +
           Le32Hex(0x1d00ffff) + Le32Hex(5000);
}

// SampleHeader's blob: 12, 12, 1600000001 as CryptoNote varints, then the fixed fields.
std::string SampleBlobHex(const CBlockHeader& h)
{
    // A varint holds seven bits per byte, lowest group first, with the top bit set on every byte
    // but the last. 1600000001 splits into 01, 20, 78, 7a and 05 in hex, which become 81 a0 f8 fa
    // 05. The nonce has a fixed width of four bytes, lowest first.
    return "0c" "0c" "81a0f8fa05" + StoredHex(h.cnHeader.prev_hash) + "efbeadde" + StoredHex(h.cnHeader.merkle_root) +
           "01";
}

std::string NoSpaces(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

CTransactionHandle WitnessTransaction()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(Filled(3, 2), 1));
    tx.vin[0].scriptWitness.stack = {{0x01, 0x02}, {0x03}};
    // A version 0 witness program: a zero opcode, a push of 0x14 = 20 bytes, then twenty bytes of
    // 0x77.
    const std::vector<uint8_t> script = FromHex("0014" + std::string(40, '7'));
    tx.vout.emplace_back(125000, CScript(script.begin(), script.end()));
    return MakeTransactionHandle(std::move(tx));
}

CTransactionHandle PlainTransaction()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(), CScript());
    tx.vout.emplace_back(50 * COIN, CScript());
    tx.nLockTime = 7;
    return MakeTransactionHandle(std::move(tx));
}

// ---------------------------------------------------------------------------
// Header fields, link and id

TEST(BlockHeaderTest, ZeroHeader)
{
    const CBlockHeader h;
    const std::vector<uint8_t> bytes = Write(h, kWitnessVersion);
    // 112 fixed bytes, the length 72, then one byte for each varint and the 68 bytes of the fixed-width fields.
    EXPECT_EQ(bytes.size(), 185u);
    EXPECT_EQ(ToHex(bytes), std::string(224, '0') + "48" + std::string(144, '0'));
    EXPECT_EQ(GetCryptoNoteHashingBlob(h.cnHeader), std::string(72, '\0'));

    // prev_hash zero is not the link hash of 80 zero bytes.
    EXPECT_EQ(h.GetLinkHash(), DoubleSha(std::vector<uint8_t>(80, 0)));
    // This test installs no hook; the failed link alone settles both results.
    EXPECT_FALSE(h.CheckLink());
    EXPECT_EQ(StoredHex(h.GetHash()), kOnes32Hex);
    EXPECT_EQ(StoredHex(h.GetPoWHash()), kOnes32Hex);
}

TEST(BlockHeaderTest, LinkedHeaderIdIsKeccakOfTheBlob)
{
    const CBlockHeader h = SampleHeader();
    EXPECT_EQ(h.GetLinkHash(), DoubleSha(FromHex(SampleLinkedHex(h))));
    ASSERT_TRUE(h.CheckLink());
    const std::vector<uint8_t> blob = FromHex(NoSpaces(SampleBlobHex(h)));
    const std::string made = GetCryptoNoteHashingBlob(h.cnHeader);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(made.data()), made.size()), ToHex(blob));
    // The hash runs over the blob alone, without the length byte that precedes it in the
    // serialised header.
    EXPECT_EQ(h.GetHash(), Keccak(blob));

    // The whole serialised header: 112 fixed bytes, the blob length, the blob.
    const std::string fixed = SampleLinkedHex(h) + StoredHex(h.hashOVC);
    // 4c is 76: 1 + 1 + 5 bytes of varints, 32 + 4 + 32 of fixed fields and 1 for the count.
    EXPECT_EQ(ToHex(Write(h, kWitnessVersion)), fixed + "4c" + ToHex(blob));
}

TEST(BlockHeaderTest, WhatTheLinkCovers)
{
    // Each case changes one field of a fresh copy and leaves prev_hash alone. The link then breaks
    // exactly when the changed field is part of the link hash.
    const struct {
        const char* field;
        std::function<void(CBlockHeader&)> change;
        bool breaks_link;
    } cases[] = {
        {"nVersion", [](CBlockHeader& h) { h.nVersion ^= 1; }, true},
        {"hashPrevBlock", [](CBlockHeader& h) { h.hashPrevBlock.begin()[31] ^= 1; }, true},
        {"hashMerkleRoot", [](CBlockHeader& h) { h.hashMerkleRoot.begin()[0] ^= 1; }, true},
        {"nTime", [](CBlockHeader& h) { h.nTime += 1; }, true},
        {"nBits", [](CBlockHeader& h) { h.nBits += 1; }, true},
        {"nNonce", [](CBlockHeader& h) { h.nNonce += 1; }, true},
        {"hashOVC", [](CBlockHeader& h) { h.hashOVC.begin()[5] ^= 1; }, false},
        {"major_version", [](CBlockHeader& h) { h.cnHeader.major_version = 10; }, false},
        {"nonce", [](CBlockHeader& h) { h.cnHeader.nonce += 1; }, false},
        {"num_txes", [](CBlockHeader& h) { h.cnHeader.num_txes += 1; }, false},
    };
    const CBlockHeader original = SampleHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CBlockHeader h = original;
        c.change(h);
        EXPECT_EQ(h.GetLinkHash() != original.GetLinkHash(), c.breaks_link);
        EXPECT_EQ(h.CheckLink(), !c.breaks_link);
        if (c.breaks_link) {
            EXPECT_EQ(StoredHex(h.GetHash()), kOnes32Hex);
        } else {
            // Only the CryptoNote fields move the id; hashOVC reaches it through hashMerkleRoot.
            EXPECT_EQ(h.GetHash() == original.GetHash(), std::string(c.field) == "hashOVC");
        }
    }
}

TEST(BlockHeaderTest, HashingBlobLayout)
{
    // The two hashes keep their zero defaults, which is why z appears twice in each expected blob.
    const auto cn = [](uint8_t major, uint8_t minor, uint64_t timestamp, uint32_t nonce, uint64_t num_txes) {
        CCryptoNoteHeader c;
        c.major_version = major;
        c.minor_version = minor;
        c.timestamp = timestamp;
        c.nonce = nonce;
        c.num_txes = num_txes;
        return c;
    };
    const std::string z = kZero32Hex;
    // Varint sizes drive the cases: 127 fits one byte and 128 needs two, 8001; 300 is 2 * 128 +
    // 44, giving ac02. UINT64_MAX takes ten bytes, nine groups of seven bits and then the last bit
    // as 01.
    const struct {
        CCryptoNoteHeader header;
        std::string blob_hex;
    } cases[] = {
        {cn(0, 0, 0, 0, 1), "000000" + z + "00000000" + z + "01"},
        {cn(200, 0, 0, 0, 1), "c80100" "00" + z + "00000000" + z + "01"},
        {cn(127, 128, 300, 0x01020304, 0), "7f" "8001" "ac02" + z + "04030201" + z + "00"},
        {cn(0, 0, UINT64_MAX, 0, 0), "0000" "ffffffffffffffffff01" + z + "00000000" + z + "00"},
        // The longest blob: 2 + 2 + 10 + 32 + 4 + 32 + 10 bytes.
        {cn(255, 255, UINT64_MAX, UINT32_MAX, UINT64_MAX),
         "ff01" "ff01" "ffffffffffffffffff01" + z + "ffffffff" + z + "ffffffffffffffffff01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blob_hex);
        std::string blob;
        EXPECT_TRUE(WriteCryptoNoteHashingBlob(c.header, blob));
        EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()), c.blob_hex);
        EXPECT_EQ(GetCryptoNoteHashingBlob(c.header), blob);

        // The same bytes, length first, end every serialised header.
        CBlockHeader h;
        h.cnHeader = c.header;
        const std::vector<uint8_t> bytes = Write(h, kWitnessVersion);
        // 112 fixed bytes and one length byte come before the blob. The length stays a single byte
        // because a compact size below 253 needs no prefix.
        ASSERT_EQ(bytes.size(), 113 + blob.size());
        EXPECT_EQ(bytes[112], blob.size());
        EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin() + 113, bytes.end())), c.blob_hex);

        CDataStream s(bytes, SER_TYPE_NETWORK, kWitnessVersion);
        CBlockHeader back;
        back.ReadFromStream(s);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(GetCryptoNoteHashingBlob(back.cnHeader), blob);
        EXPECT_EQ(back.cnHeader.nonce, c.header.nonce);
        EXPECT_EQ(back.cnHeader.timestamp, c.header.timestamp);
    }
    // A length that needs more than one byte never occurs: the longest blob is 92 bytes.
    EXPECT_EQ(GetCryptoNoteHashingBlob(cn(255, 255, UINT64_MAX, UINT32_MAX, UINT64_MAX)).size(), 92u);
}

TEST(BlockHeaderTest, BlobsThatDoNotParse)
{
    const std::string malformed = "ReadCryptoNoteHeader(): malformed CryptoNote header";
    const std::string z = kZero32Hex;
    // In the cases below, substr(0, 142) keeps 71 of the 72 bytes, which drops the count.
    const std::string fields_zero = "000000" + z + "00000000" + z + "00"; // 72 bytes
    // The reader takes the number of bytes that the length names and then parses the blob by
    // itself. If the stream runs out first, the error is the stream's; if the blob is complete but
    // its fields do not fill it exactly or hold a bad value, the error is the malformed one.
    // Examples: 8a02 is 10 + 2 * 128 = 266, too large for an eight-bit version; 8000 is zero in
    // two bytes; length 25 is 3 + 32 + 2, leaving two of the nonce's four bytes.
    const struct {
        const char* what;
        std::string after_fixed; // the bytes after the 112 fixed ones
        std::string error;
    } cases[] = {
        {"length one longer than the fields, extra byte present", "49" + fields_zero + "00", malformed},
        {"length one longer than the fields, data ends", "49" + fields_zero, "CDataStream::read(): end of data"},
        {"length one shorter than the fields", "47" + fields_zero.substr(0, 142), malformed},
        {"major version over 255", "49" "8a02" + fields_zero.substr(2), malformed},
        {"minor version over 255", "49" "00" "ff02" + fields_zero.substr(4), malformed},
        {"timestamp in a longer form than needed", "49" "0000" "8000" + fields_zero.substr(6), malformed},
        {"timestamp over 64 bits", "51" "0000" "ffffffffffffffffff02" + fields_zero.substr(6), malformed},
        {"count ends inside a varint", "48" + fields_zero.substr(0, 142) + "80", malformed},
        {"nonce cut short", "25" "000000" + z + "0000", malformed},
        {"empty blob", "00", malformed},
        {"length not in shortest form", "fd4800" + fields_zero, "non-canonical ReadCompactSize()"},
        {"length too large", "fe01000002", "ReadCompactSize(): size too large"},
        {"length missing", "", "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 224 hex zeros are the 112 fixed bytes, so each case fails in the CryptoNote part or its
        // length.
        CDataStream s(FromHex(std::string(224, '0') + c.after_fixed), SER_TYPE_NETWORK, kWitnessVersion);
        CBlockHeader h;
        EXPECT_EQ(FailureText([&] { s >> h; }), c.error);
    }
    // Fixed fields cut short.
    CDataStream s(std::vector<uint8_t>(111, 0), SER_TYPE_NETWORK, kWitnessVersion);
    CBlockHeader h;
    EXPECT_EQ(FailureText([&] { s >> h; }), "CDataStream::read(): end of data");
}

TEST(BlockHeaderTest, CryptoNotePartOnCharacterStreams)
{
    const CBlockHeader h = SampleHeader();
    std::ostringstream os;
    // The character-stream writer gives the blob without a length, unlike CryptoNoteHeaderToBlob
    // below.
    ASSERT_TRUE(WriteCryptoNoteHeader(os, h.cnHeader));
    const std::string blob = os.str();
    EXPECT_EQ(blob, GetCryptoNoteHashingBlob(h.cnHeader));

    // The field reader stops after the seven fields; bytes behind them are the caller's business.
    std::istringstream with_tail(blob + "x");
    // An extra byte is refused, by contrast, when it lies inside the length of a serialised
    // header.
    CCryptoNoteHeader back;
    ASSERT_TRUE(ReadCryptoNoteHeader(with_tail, back));
    EXPECT_EQ(GetCryptoNoteHashingBlob(back), blob);

    // Every proper prefix fails, the empty one included, and the result is false rather than an
    // exception.
    for (size_t len = 0; len < blob.size(); ++len) {
        std::istringstream cut(blob.substr(0, len));
        CCryptoNoteHeader partial;
        EXPECT_FALSE(ReadCryptoNoteHeader(cut, partial)) << len;
    }

    // The message writer puts the length first.
    std::vector<unsigned char> payload;
    CByteVectorWriter w(SER_TYPE_NETWORK, kWitnessVersion, payload, 0);
    CryptoNoteHeaderToBlob(h.cnHeader, w);
    ASSERT_EQ(payload.size(), blob.size() + 1);
    EXPECT_EQ(payload[0], blob.size());
    EXPECT_EQ(std::string(payload.begin() + 1, payload.end()), blob);
}

TEST(BlockHeaderTest, CryptoNotePartFromFiles)
{
    const CBlockHeader h = SampleHeader();
    const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
    TempDir dir;
    const std::string path = (dir.path() / "cn.dat").string();
    // An ASSERT inside the lambda leaves only the lambda, so the test goes on after a failed
    // write.
    const auto write_file = [&](const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    };

    write_file(std::string(1, static_cast<char>(blob.size())) + blob);
    {
        // The file closes when f goes out of scope, before the next write_file opens the same
        // path.
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CCryptoNoteHeader back;
        ReadCryptoNoteHeaderFromFile(back, f);
        EXPECT_EQ(GetCryptoNoteHashingBlob(back), blob);
    }
    // The length claims 77 bytes and the file holds 76 after it, so the read meets the end of the
    // file.
    write_file(std::string(1, static_cast<char>(blob.size() + 1)) + blob);
    {
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CCryptoNoteHeader back;
        EXPECT_EQ(FailureText([&] { ReadCryptoNoteHeaderFromFile(back, f); }), "CAutoFile::read: end of file");
    }
    // A null handle can be constructed; the failure comes at the first read.
    CAutoFile closed(nullptr, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CCryptoNoteHeader back;
    EXPECT_EQ(FailureText([&] { ReadCryptoNoteHeaderFromFile(back, closed); }),
              "CAutoFile::operator>>: file handle is nullptr");
}

TEST(BlockHeaderTest, Clearing)
{
    CBlockHeader h = SampleHeader();
    const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
    // Clears the 112 fixed bytes, hashOVC included, and keeps the CryptoNote part.
    h.ClearBaseFields();
    EXPECT_EQ(ToHex(Write(h, kWitnessVersion)).substr(0, 224), std::string(224, '0'));
    EXPECT_EQ(GetCryptoNoteHashingBlob(h.cnHeader), blob);
    h.ClearAll();
    EXPECT_EQ(ToHex(Write(h, kWitnessVersion)), ToHex(Write(CBlockHeader(), kWitnessVersion)));
}

// ---------------------------------------------------------------------------
// Proof-of-work routing

struct PowCall {
    std::string kind; // "cn" or "rx"
    std::vector<uint8_t> data;
    int variant = 0;
    // Starts at a value that the tests never expect, so a field the hook did not record shows up.
    // threads and alt do the same with 99.
    int prehashed = -1;
    uint64_t height = 0;
    uint64_t seed_height = 0;
    std::string seed_hex;
    uint32_t threads = 99;
    int alt = 99;
};

// Installs recording hooks for each test. Each hash hook notes its arguments and fills the output
// with its own byte, so the result alone tells which one ran. The hooks are process-wide and their
// lambdas hold this, so TearDown must clear them before the fixture goes away.
class PowHashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCryptoNightHashHook([this](const void* data, size_t length, unsigned char* out32, int variant,
                                      int prehashed, uint64_t height) {
            PowCall c;
            c.kind = "cn";
            c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
            c.variant = variant;
            c.prehashed = prehashed;
            c.height = height;
            calls.push_back(c);
            std::memset(out32, 0x11, 32);
        });
        SetRandomXHashHook([this](uint64_t main_height, uint64_t seed_height, const unsigned char* seed32,
                                  const void* data, size_t length, unsigned char* out32, uint32_t threads, int alt) {
            PowCall c;
            c.kind = "rx";
            c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
            c.height = main_height;
            c.seed_height = seed_height;
            c.seed_hex = ToHex(seed32, 32);
            c.threads = threads;
            c.alt = alt;
            calls.push_back(c);
            std::memset(out32, 0x22, 32);
        });
        SetSeedBlockLookupHook([this](uint64_t seed_height, const uint256& parent) -> std::optional<RandomXSeedBlock> {
            lookups.push_back(seed_height);
            parents.push_back(parent);
            // Beyond this height the chain is unknown and the lookup finds nothing.
            if (seed_height > known_up_to) return std::nullopt;
            // Seed blocks sit 2048 = 1 << 11 apart, so the shift numbers them: 4096 >> 11 is 2,
            // and that block's id is Filled(2, 1).
            return RandomXSeedBlock(Filled(static_cast<uint8_t>(seed_height >> 11), 1), seed_off_active_chain);
        });
    }
    void TearDown() override
    {
        SetCryptoNightHashHook({});
        SetRandomXHashHook({});
        SetSeedBlockLookupHook({});
    }

    std::vector<PowCall> calls;
    std::vector<uint64_t> lookups;
    std::vector<uint256> parents;
    uint64_t known_up_to = 1u << 20;
    bool seed_off_active_chain = false;
};

// nNonce carries the height that the proof-of-work code hands to the hooks. It is also under the
// link hash, so prev_hash is set again after the change.
CBlockHeader LinkedAt(uint8_t major, uint32_t height)
{
    CBlockHeader h = SampleHeader();
    h.cnHeader.major_version = major;
    h.nNonce = height;
    h.cnHeader.prev_hash = h.GetLinkHash();
    return h;
}

TEST_F(PowHashTest, CryptoNightVariantFollowsTheMajorVersion)
{
    // In these cases the variant is the major version less 6: 10 gives 4, 11 gives 5 and 7 gives
    // 1.
    const struct {
        uint8_t major;
        int variant;
    } cases[] = {{10, 4}, {11, 5}, {7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.major));
        // The recorder is shared by all rounds and would otherwise hold the earlier calls.
        calls.clear();
        const CBlockHeader h = LinkedAt(c.major, 1234);
        const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
        EXPECT_EQ(StoredHex(h.GetPoWHash()), std::string(64, '1'));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, "cn");
        EXPECT_EQ(std::string(calls[0].data.begin(), calls[0].data.end()), blob);
        EXPECT_EQ(calls[0].variant, c.variant);
        EXPECT_EQ(calls[0].prehashed, 0);
        EXPECT_EQ(calls[0].height, 1234u);
    }
    // The CryptoNight path takes no key, so it does not ask for a seed block.
    EXPECT_TRUE(lookups.empty());
}

TEST_F(PowHashTest, RandomXIsKeyedByTheReversedSeedBlockId)
{
    // 4161 is the first height whose seed block is 4096, since 4161 - 65 = 4096.
    const CBlockHeader h = LinkedAt(12, 4161);
    EXPECT_EQ(StoredHex(h.GetPoWHash()), std::string(64, '2'));
    ASSERT_EQ(lookups, std::vector<uint64_t>{4096});
    ASSERT_EQ(parents, std::vector<uint256>{h.hashPrevBlock}); // keyed by the header's own branch
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "rx");
    EXPECT_EQ(calls[0].height, 4161u);
    EXPECT_EQ(calls[0].seed_height, 4096u);
    uint256 reversed;
    // The lookup hook makes this id from 4096 >> 11 = 2: bytes 02 to 21 in hex. The key must hold
    // them from 21 down to 02.
    const uint256 id = Filled(2, 1);
    for (int i = 0; i < 32; ++i) reversed.begin()[i] = id.begin()[31 - i];
    EXPECT_EQ(calls[0].seed_hex, StoredHex(reversed));
    EXPECT_EQ(std::string(calls[0].data.begin(), calls[0].data.end()), GetCryptoNoteHashingBlob(h.cnHeader));
    EXPECT_EQ(calls[0].threads, 0u);
    EXPECT_EQ(calls[0].alt, 0);
}

// A seed block off the active chain reaches the RandomX hook as an
// alternative-chain hash, under the same key.
TEST_F(PowHashTest, SeedOffTheActiveChainHashesAsAlternative)
{
    const CBlockHeader h = LinkedAt(12, 4161);
    // The lookup lambda reads the member when it is called, so the flag can change between the two
    // hashes.
    seed_off_active_chain = true;
    (void)h.GetPoWHash();
    seed_off_active_chain = false;
    (void)h.GetPoWHash();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].alt, 1);
    EXPECT_EQ(calls[1].alt, 0);
    EXPECT_EQ(calls[0].seed_hex, calls[1].seed_hex);
    EXPECT_EQ(calls[0].seed_height, calls[1].seed_height);
}

TEST_F(PowHashTest, NoHashWithoutAKnownKey)
{
    // A height beyond every known chain: no seed block, and no default key either.
    known_up_to = 2047;
    // Height 5000 has its seed at 4096, above known_up_to, so the lookup fails and RandomX is not
    // called.
    EXPECT_EQ(StoredHex(LinkedAt(12, 5000).GetPoWHash()), kOnes32Hex);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lookups.size(), 1u);

    // A broken link is answered before any hook runs.
    CBlockHeader broken = LinkedAt(10, 5000);
    // Major version 10 would go to CryptoNight, but nTime is under the link.
    broken.nTime += 1;
    EXPECT_EQ(StoredHex(broken.GetPoWHash()), kOnes32Hex);
    EXPECT_TRUE(calls.empty());

    // Hooks not installed.
    SetSeedBlockLookupHook({});
    // The RandomX hook is still installed at this point, so the empty call list below shows that
    // it is not reached without a lookup.
    EXPECT_EQ(StoredHex(LinkedAt(12, 100).GetPoWHash()), kOnes32Hex);
    SetCryptoNightHashHook({});
    EXPECT_EQ(StoredHex(LinkedAt(10, 100).GetPoWHash()), kOnes32Hex);
    SetRandomXHashHook({});
    EXPECT_TRUE(calls.empty());
}

TEST(PowHooksTest, SeedHeights)
{
    // The cases agree with height - 65 rounded down to a multiple of 2048, and with 0 for heights
    // up to 2112: 2112 - 65 = 2047 gives 0, 2113 - 65 = 2048 gives 2048. A seed block thus takes
    // effect only 65 blocks after its own height.
    const struct {
        uint64_t height, seed;
    } cases[] = {
        {0, 0}, {2112, 0}, {2113, 2048}, {4160, 2048}, {4161, 4096}, {6209, 6144}, {0xffffffffull, 0xfffff800ull},
    };
    for (const auto& c : cases) EXPECT_EQ(GetRandomXSeedHeight(c.height), c.seed) << c.height;
}

// ---------------------------------------------------------------------------
// Blocks

TEST(BlockTest, ConstructionFromAHeader)
{
    const CBlock empty;
    EXPECT_TRUE(empty.vtx.empty());
    EXPECT_FALSE(empty.fValidated);
    // A block is its header followed by the transaction count, 00 when empty.
    EXPECT_EQ(ToHex(Write(empty, kWitnessVersion)), ToHex(Write(CBlockHeader(), kWitnessVersion)) + "00");

    const CBlockHeader h = SampleHeader();
    const CBlock block(h);
    EXPECT_TRUE(block.vtx.empty());
    EXPECT_FALSE(block.fValidated);
    EXPECT_EQ(block.GetHash(), h.GetHash());
    const std::vector<uint8_t> header_bytes = Write(h, kWitnessVersion);
    EXPECT_EQ(ToHex(Write(block, kWitnessVersion)), ToHex(header_bytes) + "00");
}

TEST(BlockTest, EveryStreamKindAgrees)
{
    CBlock block(SampleHeader());
    // The third transaction has no inputs, so its zero input count looks the same as the marker of
    // the witness form. The reader must tell them apart.
    block.vtx = {PlainTransaction(), WitnessTransaction(), MakeTransactionHandle(CMutableTransaction())};
    for (int version : {kWitnessVersion, kPlainVersion}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = Write(block, version);
        EXPECT_EQ(block.GetSerializeSize(version), bytes.size());
        EXPECT_EQ(GetSerializedSize(block, version), bytes.size());

        // Header bytes, then the count, then each transaction in the version's form.
        std::string expected = ToHex(Write(static_cast<const CBlockHeader&>(block), version)) + "03";
        for (const CTransactionHandle& tx : block.vtx) expected += ToHex(Write(*tx, version));
        EXPECT_EQ(ToHex(bytes), expected);

        std::vector<unsigned char> vec;
        CByteVectorWriter w(SER_TYPE_NETWORK, version, vec, 0);
        w << block;
        EXPECT_EQ(ToHex(vec), ToHex(bytes));
        CHashingStream hs(SER_TYPE_HASH, version);
        hs << block;
        // The hashing stream yields the double SHA-256 of what is written to it.
        EXPECT_EQ(hs.GetHash(), DoubleSha(bytes));

        CDataStream ds(bytes, SER_TYPE_NETWORK, version);
        CBlock back;
        // Set before reading to show that the reader resets it.
        back.fValidated = true;
        ds >> back;
        EXPECT_TRUE(ds.empty());
        EXPECT_FALSE(back.fValidated);
        EXPECT_EQ(ToHex(Write(back, version)), ToHex(bytes));
        EXPECT_EQ(back.GetHash(), block.GetHash());

        TempDir dir;
        const std::string path = (dir.path() / "blk.dat").string();
        {
            // The inner scope closes the file, and so flushes it, before it is read back.
            CAutoFile out(std::fopen(path.c_str(), "wb"), SER_TYPE_DISK, version);
            out << block;
        }
        {
            CAutoFile in(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, version);
            CBlock from_file;
            in >> from_file;
            EXPECT_EQ(ToHex(Write(from_file, version)), ToHex(bytes));
        }
        CBufferedFile buffered(std::fopen(path.c_str(), "rb"), 4096, 1024, SER_TYPE_DISK, version);
        CBlock from_buffer;
        buffered >> from_buffer;
        EXPECT_EQ(ToHex(Write(from_buffer, version)), ToHex(bytes));
    }
    // Only WitnessTransaction carries a witness, and its bytes make the difference.
    EXPECT_GT(block.GetSerializeSize(kWitnessVersion), block.GetSerializeSize(kPlainVersion));
}

TEST(BlockTest, HeaderWritersAgree)
{
    const CBlockHeader h = SampleHeader();
    CDataStream ds(SER_TYPE_NETWORK, kWitnessVersion);
    h.WriteToStream(ds);
    std::vector<unsigned char> vec(3, 0xaa);
    // The writer starts at position 3, behind the filler, so the header must be placed there and
    // extend the vector.
    CByteVectorWriter w(SER_TYPE_NETWORK, kWitnessVersion, vec, 3);
    h.WriteToVectorWriter(w);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(vec.begin() + 3, vec.end())), ToHex(ds.Bytes()));
    // The type never changes a header's bytes.
    EXPECT_EQ(ToHex(Write(h, kWitnessVersion, SER_TYPE_HASH)), ToHex(ds.Bytes()));
    EXPECT_EQ(ToHex(Write(h, CLIENT_VERSION_NUMBER, SER_TYPE_DISK)), ToHex(ds.Bytes()));
}

TEST(BlockTest, TextForm)
{
    CBlock block(SampleHeader());
    block.vtx = {MakeTransactionHandle(CMutableTransaction()), MakeTransactionHandle(CMutableTransaction())};
    const std::string tx_text = block.vtx[0]->ToString();
    // hash= shows the link hash and not the block id. The version has a 0x prefix and nBits has
    // none.
    const std::string expected = "CBlock(hash=" + block.GetLinkHash().HexText() + ", ver=0x20000000, hashPrevBlock=" +
                                 block.hashPrevBlock.HexText() + ", hashMerkleRoot=" +
                                 block.hashMerkleRoot.HexText() +
                                 ", nTime=1600000000, nBits=1d00ffff, nNonce=5000, vtx=2)\n" + "  " + tx_text +
                                 "\n" + "  " + tx_text + "\n";
    EXPECT_EQ(block.ToString(), expected);
    // Three lines of text: the block and one for each transaction.
    size_t lines = 0;
    std::istringstream in(block.ToString());
    for (std::string line; std::getline(in, line);) lines += !line.empty();
    EXPECT_EQ(lines, 3u);
}

// ---------------------------------------------------------------------------
// Locators

TEST(BlockLocatorTest, VersionIsWrittenExceptWhenHashing)
{
    const CBlockLocator locator({Filled(1, 0), Filled(2, 0)});
    const std::string hashes = "02" + StoredHex(Filled(1, 0)) + StoredHex(Filled(2, 0));
    EXPECT_EQ(ToHex(Write(locator, PEER_PROTOCOL_VERSION)), Le32Hex(PEER_PROTOCOL_VERSION) + hashes);
    EXPECT_EQ(ToHex(Write(locator, CLIENT_VERSION_NUMBER, SER_TYPE_DISK)), Le32Hex(CLIENT_VERSION_NUMBER) + hashes);
    // A hash of a locator does not depend on the version of the software that made it.
    EXPECT_EQ(ToHex(Write(locator, PEER_PROTOCOL_VERSION, SER_TYPE_HASH)), hashes);

    // The stored version is read and dropped.
    CDataStream s(FromHex("01000000" + hashes), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // The input carries version 1; only vHave is kept.
    CBlockLocator back;
    s >> back;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(back.vHave, locator.vHave);
    EXPECT_FALSE(back.IsNull());
    back.SetNull();
    EXPECT_TRUE(back.IsNull());
}

} // namespace
