/*
 * Builds one sample compact block, writes it through its own writer and through the message
 * makers, and reads it back from a byte stream, pinning the exact bytes in between. Written and
 * Read are the two directions, while ReadFailure turns a rejected input into its error text. Tests
 * of bad input splice, cut or overwrite bytes that come from valid objects. No state is shared
 * between tests, since each builds its own sample.
 */
#include <primitives/block_encodings.h>

#include <crypto/sha256.h>
#include <primitives/net_messages.h>
#include <primitives/streams.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

constexpr int kVersion = PEER_PROTOCOL_VERSION;

CBlockHeader SampleHeader()
{
    CBlockHeader h;
    h.nVersion = 0x20000000;
    h.hashPrevBlock = uint256S("0101");
    h.hashMerkleRoot = uint256S("0202");
    h.nTime = 1700000000;
    h.nBits = 0x1e0fffff;
    h.nNonce = 4242;
    h.hashOVC = uint256S("0303");
    h.cnHeader.major_version = 12;
    h.cnHeader.minor_version = 1;
    h.cnHeader.timestamp = 1700000000;
    // The link hash covers the fields from nVersion to nNonce, so it is taken after they are set.
    // Changing one of them later would leave prev_hash stale.
    h.cnHeader.prev_hash = h.GetLinkHash();
    h.cnHeader.nonce = 99;
    h.cnHeader.num_txes = 3;
    return h;
}

CTransactionHandle WitnessTx()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256S("aa"), 2));
    tx.vin[0].scriptWitness.stack = {{0xde, 0xad}, {0xbe, 0xef, 0x00}};
    tx.vout.emplace_back(12345, CScript());
    return MakeTransactionHandle(tx);
}

CTransactionHandle PlainTx()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256S("bb"), 0));
    tx.vout.emplace_back(1, CScript());
    tx.nLockTime = 5;
    return MakeTransactionHandle(tx);
}

// The values sit on edges of the format: a short id with its top 16 bits set, a zero id, and the
// prefilled indexes 0 and 65535, the two ends of a 16-bit index. One prefilled transaction carries
// a witness and the other does not, so both forms are written.
CBlockHeaderAndShortTxIDs SampleCompactBlock()
{
    CBlockHeaderAndShortTxIDs cb;
    cb.header = SampleHeader();
    cb.nonce = 0x0102030405060708ULL;
    cb.shortTxIds = {0x0000123456789abcULL, 0xffff000000000001ULL, 0};
    cb.prefilledTxs = {{0, WitnessTx()}, {65535, PlainTx()}};
    return cb;
}

template <typename T>
std::vector<uint8_t> Bytes(const T& value, int version)
{
    CDataStream s(SER_TYPE_NETWORK, version);
    s << value;
    return s.Bytes();
}

// Uses the object's own vector writer, unlike Bytes, which goes through the stream operator.
// Comparing the two therefore checks one write path against the other.
std::vector<uint8_t> Written(const CBlockHeaderAndShortTxIDs& cb)
{
    std::vector<unsigned char> out;
    CByteVectorWriter w(SER_TYPE_NETWORK, kVersion, out, 0);
    cb.WriteToVectorWriter(w);
    return out;
}

// Leftover input is recorded as a test failure but does not throw, so the parsed object is still
// returned. Malformed input leaves through the StreamFailure that ReadFromStream throws.
CBlockHeaderAndShortTxIDs Read(const std::vector<uint8_t>& bytes, int version = kVersion)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, version);
    CBlockHeaderAndShortTxIDs cb;
    cb.ReadFromStream(s);
    EXPECT_TRUE(s.empty()) << "bytes left over";
    return cb;
}

std::string ReadFailure(const std::vector<uint8_t>& bytes)
{
    try {
        (void)Read(bytes);
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "(no error)";
}

std::string Hex(const std::vector<uint8_t>& v, size_t from, size_t len)
{
    return ToHex(std::vector<uint8_t>(v.begin() + from, v.begin() + from + len));
}

TEST(BlockEncodingsTest, WireLayout)
{
    const CBlockHeaderAndShortTxIDs cb = SampleCompactBlock();
    const std::vector<uint8_t> bytes = Written(cb);
    const std::vector<uint8_t> header = Bytes(cb.header, kVersion);
    const std::vector<uint8_t> tx0 = Bytes(cb.prefilledTxs[0].tx, kVersion);
    const std::vector<uint8_t> tx1 = Bytes(cb.prefilledTxs[1].tx, kVersion);

    size_t at = 0;
    ASSERT_EQ(Hex(bytes, at, header.size()), ToHex(header));
    at += header.size();
    // The nonce is little-endian: 0x0102030405060708 goes out with 08 first.
    EXPECT_EQ(Hex(bytes, at, 8), "0807060504030201");
    at += 8;
    // Short ids: the low 32 bits, then the next 16; bits 48..63 are dropped.
    EXPECT_EQ(Hex(bytes, at, 1 + 18), "03" "bc9a7856" "3412" "01000000" "0000" "00000000" "0000");
    at += 19;
    EXPECT_EQ(Hex(bytes, at, 2), "0200");
    at += 2;
    EXPECT_EQ(Hex(bytes, at, tx0.size()), ToHex(tx0));
    at += tx0.size();
    // 65535 needs the three-byte compact size, fd and then ff ff. The index is written as it is,
    // not as the gap after the previous index 0, which would be 65534.
    EXPECT_EQ(Hex(bytes, at, 3), "fdffff");
    at += 3;
    EXPECT_EQ(Hex(bytes, at, tx1.size()), ToHex(tx1));
    at += tx1.size();
    EXPECT_EQ(at, bytes.size());

    // The maker writes the same bytes.
    const COutgoingNetMessage msg = MakeCompactBlockMessage(CNetMessageMaker(kVersion), 0, cb);
    EXPECT_EQ(msg.command, "cmpctblock");
    EXPECT_EQ(msg.payload, bytes);
    const auto shared = std::make_shared<const CBlockHeaderAndShortTxIDs>(cb);
    EXPECT_EQ(MakeCompactBlockMessageAlt(CNetMessageMaker(kVersion), 0, shared).payload, bytes);
}

TEST(BlockEncodingsTest, ReadsBackWithoutTheHighShortIdBits)
{
    const CBlockHeaderAndShortTxIDs cb = SampleCompactBlock();
    const CBlockHeaderAndShortTxIDs back = Read(Written(cb));
    EXPECT_EQ(Bytes(back.header, kVersion), Bytes(cb.header, kVersion));
    EXPECT_EQ(back.nonce, cb.nonce);
    EXPECT_EQ(back.shortTxIds, (std::vector<uint64_t>{0x0000123456789abcULL, 1, 0}));
    ASSERT_EQ(back.prefilledTxs.size(), 2u);
    EXPECT_EQ(back.prefilledTxs[0].index, 0);
    EXPECT_EQ(back.prefilledTxs[1].index, 65535);
    // The witness hash also covers the witness, so it shows that the stack survived. The second
    // transaction has none, and its plain hash is enough.
    EXPECT_EQ(back.prefilledTxs[0].tx->WitnessHash(), cb.prefilledTxs[0].tx->WitnessHash());
    EXPECT_EQ(back.prefilledTxs[1].tx->GetHash(), cb.prefilledTxs[1].tx->GetHash());
    EXPECT_EQ(Written(back), Written(cb));
}

TEST(BlockEncodingsTest, ShortIdKeysComeFromTheSha256OfHeaderAndNonce)
{
    const CBlockHeaderAndShortTxIDs cb = SampleCompactBlock();
    const std::vector<uint8_t> bytes = Written(cb);
    const size_t prefix = Bytes(cb.header, kVersion).size() + 8;
    unsigned char digest[32];
    CSha256Context().Update(bytes.data(), prefix).Finish(digest);
    uint64_t k0 = 0, k1 = 0;
    // Counting down makes digest[0] the lowest byte, so the keys are the first and second eight
    // bytes of the digest read as little-endian numbers.
    for (int i = 7; i >= 0; --i) {
        k0 = k0 << 8 | digest[i];
        k1 = k1 << 8 | digest[8 + i];
    }

    // Reading fills the keys by itself, whereas an object built by hand needs FillShortIdKeys, and
    // needs it again after the header or nonce changes.
    const CBlockHeaderAndShortTxIDs back = Read(bytes);
    EXPECT_EQ(back.shortIdKey0, k0);
    EXPECT_EQ(back.shortIdKey1, k1);

    CBlockHeaderAndShortTxIDs filled = cb;
    filled.FillShortIdKeys();
    EXPECT_EQ(filled.shortIdKey0, k0);
    EXPECT_EQ(filled.shortIdKey1, k1);
    filled.nonce ^= 1;
    filled.FillShortIdKeys();
    EXPECT_NE(filled.shortIdKey0, k0);
}

TEST(BlockEncodingsTest, NoWitnessFlagStripsPrefilledWitnesses)
{
    const CBlockHeaderAndShortTxIDs cb = SampleCompactBlock();
    const COutgoingNetMessage msg = MakeCompactBlockMessage(CNetMessageMaker(kVersion), TX_NO_WITNESS_FLAG, cb);
    // Marker and flag, the item count, and items of 1+2 and 1+3 bytes.
    EXPECT_EQ(Written(cb).size() - msg.payload.size(), 2u + 1 + 3 + 4);
    const CBlockHeaderAndShortTxIDs back = Read(msg.payload);
    ASSERT_EQ(back.prefilledTxs.size(), 2u);
    EXPECT_FALSE(back.prefilledTxs[0].tx->HasWitness());
    // The transaction id leaves the witness out, so it stays the same after stripping.
    EXPECT_EQ(back.prefilledTxs[0].tx->GetHash(), cb.prefilledTxs[0].tx->GetHash());
}

// header | nonce | no short ids | one prefilled entry with the given index bytes
std::vector<uint8_t> OnePrefilled(const std::string& index_hex)
{
    std::vector<uint8_t> out = Bytes(SampleHeader(), kVersion);
    const std::vector<uint8_t> tail = FromHex("0000000000000000" "00" "01" + index_hex);
    out.insert(out.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> tx = Bytes(PlainTx(), kVersion);
    out.insert(out.end(), tx.begin(), tx.end());
    return out;
}

TEST(BlockEncodingsTest, PrefilledIndexTable)
{
    // fc is 252, the largest one-byte value. fe00000100 is 65536, one past the index range, and
    // fe00000002 is 33554432, which the size reader still accepts, so the index check has to
    // refuse it. One more, fe01000002, is stopped by the size reader itself. fd0100 spells 1 in
    // three bytes where one is enough.
    const struct {
        std::string index;
        std::string error; // empty when accepted
    } cases[] = {
        {"00", ""},
        {"fc", ""},
        {"fdffff", ""},
        {"fe00000100", "index overflowed 16-bits"},
        {"fe00000002", "index overflowed 16-bits"},
        {"fe01000002", "ReadCompactSize(): size too large"},
        {"fd0100", "non-canonical ReadCompactSize()"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            const CBlockHeaderAndShortTxIDs cb = Read(OnePrefilled(c.index));
            ASSERT_EQ(cb.prefilledTxs.size(), 1u);
        } else {
            EXPECT_EQ(ReadFailure(OnePrefilled(c.index)), c.error) << c.index;
        }
    }
    EXPECT_EQ(Read(OnePrefilled("fdffff")).prefilledTxs[0].index, 65535);
}

TEST(BlockEncodingsTest, CryptoNoteBlobMustParseCompletely)
{
    const std::vector<uint8_t> good = Written(SampleCompactBlock());
    const size_t fixed = CBlockHeader::FIXED_BYTES;
    // The blob length fits a single compact-size byte here: 1 + 1 + 5 + 32 + 4 + 32 + 1 = 76
    // bytes. A blob of 253 bytes or more would break this indexing.
    const size_t blob_len = good[fixed];
    const std::vector<uint8_t> blob(good.begin() + fixed + 1, good.begin() + fixed + 1 + blob_len);

    auto with_blob = [&](const std::vector<uint8_t>& b) {
        std::vector<uint8_t> out(good.begin(), good.begin() + fixed);
        out.push_back(static_cast<uint8_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), good.begin() + fixed + 1 + blob_len, good.end());
        return out;
    };
    // Putting the same blob back must give the original bytes, or the failures below could come
    // from the splice.
    ASSERT_EQ(with_blob(blob), good);
    std::vector<uint8_t> extra = blob;
    extra.push_back(0x00);
    EXPECT_NE(ReadFailure(with_blob(extra)), "(no error)");
    // The length byte matches the shortened blob and more data follows it, so the refusal comes
    // from parsing the blob and not from the end of the stream.
    for (size_t cut = 0; cut < blob.size(); ++cut) {
        EXPECT_NE(ReadFailure(with_blob(std::vector<uint8_t>(blob.begin(), blob.begin() + cut))), "(no error)") << cut;
    }
}

TEST(BlockEncodingsTest, EveryTruncationFailsAtTheEndOfData)
{
    const std::vector<uint8_t> bytes = Written(SampleCompactBlock());
    for (size_t len = 0; len < bytes.size(); ++len) {
        const std::string err = ReadFailure(std::vector<uint8_t>(bytes.begin(), bytes.begin() + len));
        EXPECT_NE(err, "(no error)") << len;
    }
}

TEST(BlockEncodingsTest, ForgedCountsFailAtTheRealEndOfData)
{
    const std::vector<uint8_t> header = Bytes(SampleHeader(), kVersion);
    // Both tails claim 33554432 items, a count that the size reader accepts. The first offers five
    // bytes, less than one six-byte short id; the second offers one index byte and no transaction.
    // The reader therefore has to stop because the data ends, not because of the count.
    for (const std::string& tail : {std::string("0000000000000000" "fe00000002" "0102030405"),
                                    std::string("0000000000000000" "00" "fe00000002" "00")}) {
        std::vector<uint8_t> bytes = header;
        const std::vector<uint8_t> t = FromHex(tail);
        bytes.insert(bytes.end(), t.begin(), t.end());
        EXPECT_EQ(ReadFailure(bytes), "CDataStream::read(): end of data") << tail;
    }
}

TEST(BlockEncodingsTest, MutatedBytesNeverCrashTheReader)
{
    const std::vector<uint8_t> good = Written(SampleCompactBlock());
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<size_t> pos(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + round % 3;
        for (int i = 0; i < flips; ++i) bytes[pos(rng)] = static_cast<uint8_t>(byte(rng));
        if (round % 4 == 0) bytes.resize(pos(rng));
        CDataStream s(bytes, SER_TYPE_NETWORK, kVersion);
        CBlockHeaderAndShortTxIDs cb;
        try {
            cb.ReadFromStream(s);
        } catch (const StreamFailure&) {
            continue;
        }
        // What was accepted writes out as a stable form that reads back the same.
        const std::vector<uint8_t> once = Written(cb);
        // The comparison is with the rewritten bytes and not the mutated input, since accepted
        // input may have bytes left after it.
        CDataStream again(once, SER_TYPE_NETWORK, kVersion);
        CBlockHeaderAndShortTxIDs cb2;
        cb2.ReadFromStream(again);
        EXPECT_TRUE(again.empty());
        EXPECT_EQ(Written(cb2), once);
        EXPECT_EQ(cb2.shortIdKey0, cb.shortIdKey0);
    }
}

TEST(BlockEncodingsTest, GetBlockTxnRequestSerialisesThroughAnyStream)
{
    GetBlockTxnRequest req;
    req.blockhash = uint256S("01");
    req.indexes = {0, 1, 5};
    // After the count 03 the indexes go out as gaps less one: 0, then 1 - 0 - 1 = 0, then 5 - 1 -
    // 1 = 3.
    EXPECT_EQ(ToHex(Bytes(req, kVersion)), "01" + std::string(62, '0') + "03000003");
}

} // namespace
