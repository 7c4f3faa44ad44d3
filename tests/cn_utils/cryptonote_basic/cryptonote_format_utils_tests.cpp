/*
 * Checks how transactions and blocks are hashed, identified and parsed. Expected digests are built
 * from the serialised sections: Written collects the bytes of one section, Keccak hashes them and
 * KeccakOfHashes joins three digests. The cached getters store their result in the object, even a
 * const one, and add to counters shared by the whole program, so tests compare counter
 * differences. The parser tests feed blobs back whole, cut, extended or damaged, and look at
 * cleared caches and rebuilt data. Expected log lines are read from a DebugLogCapture created
 * before the failing call.
 */
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/cryptonote_tx_utils.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <cn_utils/ringct/rct_ops.h>
#include <cn_utils/ringct/rct_utils.h>
#include <primitives/block.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cn_utils/common/debug_log_capture.h"
#include "cn_utils/cryptonote_basic/parsable_objects.h"
#include "common/test_util.h"

namespace {

using namespace cryptonote;
using cn_test::Filled;
using cn_test::MinerExample;
using cn_test::NonPoint;
using cn_test::ParsableBulletproofTx;
using cn_test::Point;
using yelt_test::DebugLogCapture;
using yelt_test::FromHex;
using yelt_test::ToHex;

std::string Hex(const std::string& s) { return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
std::string Hex(const crypto::hash& h) { return ToHex(h.data, 32); }

crypto::hash Keccak(const std::string& bytes)
{
    crypto::hash h;
    keccak_fast_hash(bytes.data(), bytes.size(), h.data);
    return h;
}

// Hashes the 96 joined bytes. The order matters: callers pass the prefix, base and prunable
// hashes.
crypto::hash KeccakOfHashes(const crypto::hash& a, const crypto::hash& b, const crypto::hash& c)
{
    std::string joined;
    for (const crypto::hash* h : {&a, &b, &c}) joined.append(reinterpret_cast<const char*>(h->data), 32);
    return Keccak(joined);
}

// Runs the callable on a fresh archive writer and returns the bytes it wrote. A refused write is
// reported as a test failure, but execution goes on with the bytes written so far.
template <typename Write>
std::string Written(Write write)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    EXPECT_TRUE(write(writer));
    return os.str();
}

// Seven bits per byte, lowest group first: 201 becomes c9 01.
std::string Varint(uint64_t v)
{
    return Written([&](BinaryArchiveWriter& w) { return w.write_varint(v); });
}

struct Stats {
    uint64_t tx_calculated, tx_cached, block_calculated, block_cached;
};

// Takes a snapshot of the counters. Tests that ran earlier in the same process have already raised
// them, so a single snapshot means nothing without an earlier one to subtract.
Stats HashStats()
{
    Stats s{};
    GetHashStats(s.tx_calculated, s.tx_cached, s.block_calculated, s.block_cached);
    return s;
}

// ---- transaction hashes ----

TEST(CnFormatUtils, VersionOneHashIsTheHashOfTheBlob)
{
    const transaction tx = MinerExample();
    const std::string blob = SerializeTransactionToString(tx);
    ASSERT_EQ(blob.size(), 80u);
    crypto::hash h{};
    size_t size = 0;
    ASSERT_TRUE(calculate_transaction_hash(tx, h, &size));
    EXPECT_EQ(Hex(h), Hex(Keccak(blob)));
    EXPECT_EQ(size, 80u);
    EXPECT_FALSE(tx.hash_valid); // the uncached form leaves the cache alone
}

TEST(CnFormatUtils, VersionTwoHashCombinesThreeHashes)
{
    // Type 0: the base section is the single byte 00, the third hash zero.
    transaction plain = cn_test::RingCt(rct::RCT_TYPE_NONE, 1, 2, 1);
    const crypto::hash prefix_hash =
        Keccak(Written([&](BinaryArchiveWriter& w) { return WriteTransactionPrefix(w, plain); }));
    EXPECT_EQ(Hex(GetTransactionPrefixHash(plain)), Hex(prefix_hash));
    crypto::hash h{};
    size_t size = 0;
    ASSERT_TRUE(calculate_transaction_hash(plain, h, &size));
    // With nothing prunable the third hash still takes part as 32 zero bytes; the joined input
    // stays 96 bytes long.
    EXPECT_EQ(Hex(h), Hex(KeccakOfHashes(prefix_hash, Keccak(std::string(1, '\0')), crypto::hash{})));
    EXPECT_EQ(size, SerializeTransactionToString(plain).size());

    // Every ring-ct type: the prunable hash is the hash of its section, and
    // the pruned form gives the full hash back from it.
    for (uint8_t type : {rct::RCT_TYPE_FULL, rct::RCT_TYPE_SIMPLE, rct::RCT_TYPE_BULLETPROOF,
                         rct::RCT_TYPE_BULLETPROOF_COMPACT}) {
        // The cast makes the trace show the type as a number, not as a character.
        SCOPED_TRACE(static_cast<int>(type));
        const transaction tx = cn_test::RingCt(type, 2, 3, 3);
        const rct::ringCtData& rv = tx.rct_signatures;
        const crypto::hash h1 = Keccak(Written([&](BinaryArchiveWriter& w) { return WriteTransactionPrefix(w, tx); }));
        // The writers are told the input and output counts, so the 2 and 3 here and below must
        // agree with the transaction built by RingCt above.
        const crypto::hash h2 = Keccak(Written([&](BinaryArchiveWriter& w) { return WriteRctSigBase(w, rv, 2, 3); }));
        const crypto::hash h3 = Keccak(Written(
            [&](BinaryArchiveWriter& w) { return WriteRctSigPrunable(w, rv.prunable, type, 2, 3, 2); }));
        crypto::hash prunable{};
        ASSERT_TRUE(calculate_transaction_prunable_hash(tx, prunable));
        EXPECT_EQ(Hex(prunable), Hex(h3));
        EXPECT_EQ(Hex(get_transaction_prunable_hash(tx)), Hex(h3));
        ASSERT_TRUE(calculate_transaction_hash(tx, h));
        EXPECT_EQ(Hex(h), Hex(KeccakOfHashes(h1, h2, h3)));
        // Gets the prunable hash from outside and computes just the other two, so it must arrive
        // at the same full hash.
        EXPECT_EQ(Hex(get_pruned_transaction_hash(tx, h3)), Hex(h));
    }
}

TEST(CnFormatUtils, VersionOneHasNoPrunableOrPrunedHash)
{
    const transaction tx = MinerExample();
    // A recognisable value, to show that a refusal leaves the output as it was.
    crypto::hash h = Filled<crypto::hash>(9);
    EXPECT_FALSE(calculate_transaction_prunable_hash(tx, h));
    EXPECT_EQ(Hex(h), Hex(Filled<crypto::hash>(9)));
    DebugLogCapture log;
    try {
        (void)get_transaction_prunable_hash(tx);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to calculate tx prunable hash");
    }
    try {
        (void)get_pruned_transaction_hash(tx, crypto::hash{});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Hash for pruned v1 tx cannot be calculated");
    }
    // The throwing forms log the same text that the exception carries, once per failure.
    EXPECT_EQ(log.Count("[cn] error: Failed to calculate tx prunable hash\n"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[cn] error: Hash for pruned v1 tx cannot be calculated\n"), 1u) << log.Text();
}

TEST(CnFormatUtils, CacheCountersAndCopies)
{
    const transaction tx = MinerExample();
    const Stats before = HashStats();
    crypto::hash first{}, second{};
    ASSERT_TRUE(GetTransactionHash(tx, first));
    Stats s = HashStats();
    EXPECT_EQ(s.tx_calculated - before.tx_calculated, 1u);
    EXPECT_EQ(s.tx_cached - before.tx_cached, 0u);
    EXPECT_TRUE(tx.hash_valid);

    ASSERT_TRUE(GetTransactionHash(tx, second));
    EXPECT_EQ(Hex(second), Hex(first));
    s = HashStats();
    EXPECT_EQ(s.tx_calculated - before.tx_calculated, 1u);
    EXPECT_EQ(s.tx_cached - before.tx_cached, 1u);

    // A copy carries the cache; an unhashed transaction's copy does not.
    const transaction copy = tx;
    EXPECT_EQ(Hex(GetTransactionHash(copy)), Hex(first));
    s = HashStats();
    EXPECT_EQ(s.tx_calculated - before.tx_calculated, 1u);
    EXPECT_EQ(s.tx_cached - before.tx_cached, 2u);
    // Hashing a transaction must leave the block counters alone.
    EXPECT_EQ(s.block_calculated, before.block_calculated);
    EXPECT_EQ(s.block_cached, before.block_cached);
}

TEST(CnFormatUtils, BlobSizeOfACachedHashIsSerialisedOnce)
{
    const transaction tx = MinerExample();
    crypto::hash scratch;
    // This form fills in the hash only. The size is worked out when the form with a size argument
    // is first called, even though the hash is cached by then.
    ASSERT_TRUE(GetTransactionHash(tx, scratch));
    EXPECT_FALSE(tx.blob_size_valid);
    crypto::hash h{};
    size_t size = 0;
    ASSERT_TRUE(GetTransactionHash(tx, h, size));
    EXPECT_EQ(size, 80u);
    EXPECT_TRUE(tx.blob_size_valid);
    // Once cached, the size is served from the cache: a planted value shows
    // that nothing is serialised again.
    tx.cached_blob_size = 12345;
    ASSERT_TRUE(GetTransactionHash(tx, h, size));
    EXPECT_EQ(size, 12345u);
}

TEST(CnFormatUtils, AFailedHashNeverMarksTheCache)
{
    struct Case {
        const char* what;
        transaction tx;
        const char* message;
    };
    // Each broken transaction fails at a different stage, which the expected message identifies:
    // the whole version 1 blob, the prefix, the base section or the prunable section.
    transaction wrong_signatures = cn_test::AllKindsV1();
    wrong_signatures.signatures[3].pop_back(); // a key input short of one signature
    transaction version3 = MinerExample();
    version3.version = 3;
    transaction bad_shape = cn_test::RingCt(rct::RCT_TYPE_BULLETPROOF, 1, 2, 2);
    bad_shape.rct_signatures.amountInfo.pop_back(); // base section refuses it
    transaction bad_prunable = cn_test::RingCt(rct::RCT_TYPE_SIMPLE, 1, 2, 2);
    bad_prunable.rct_signatures.prunable.rangeProofs.pop_back();
    const Case cases[] = {
        {"signatures", wrong_signatures, "[cn] error: Failed to serialize transaction\n"},
        {"version 3", version3, "[cn] error: Failed to serialize transaction prefix\n"},
        {"base", bad_shape, "[cn] error: Failed to serialize rct signatures base\n"},
        {"prunable", bad_prunable, "[cn] error: Failed to get tx prunable hash\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugLogCapture log;
        // Preset values show that a failed call writes neither the hash nor the size.
        crypto::hash h = Filled<crypto::hash>(1);
        size_t size = 77;
        EXPECT_FALSE(GetTransactionHash(c.tx, h, size));
        EXPECT_FALSE(c.tx.hash_valid);
        EXPECT_FALSE(c.tx.blob_size_valid);
        EXPECT_EQ(Hex(h), Hex(Filled<crypto::hash>(1)));
        EXPECT_EQ(size, 77u);
        // The form that returns the hash has no way to report failure other than the all-zero
        // hash.
        EXPECT_EQ(Hex(GetTransactionHash(c.tx)), Hex(crypto::hash{}));
        // At least one and not exactly one: a failure caches nothing, so the second getter call
        // computes again and logs again.
        EXPECT_GE(log.Count(c.message), 1u) << log.Text();
    }
}

TEST(CnFormatUtils, BlobHashAndTreeHash)
{
    // Keccak-256 of the empty input (original padding), a published value.
    EXPECT_EQ(Hex(GetBlobHash(blobdata())), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    const crypto::hash a = Filled<crypto::hash>(1), b = Filled<crypto::hash>(2);
    // A single leaf is its own root and is not hashed again.
    EXPECT_EQ(Hex(GetTxTreeHash({a})), Hex(a));
    std::string both(reinterpret_cast<const char*>(a.data), 32);
    both.append(reinterpret_cast<const char*>(b.data), 32);
    EXPECT_EQ(Hex(GetTxTreeHash({a, b})), Hex(Keccak(both))); // two leaves: the hash of the pair
}

TEST(CnFormatUtils, EqualityByHash)
{
    const transaction a = MinerExample();
    transaction b = MinerExample();
    EXPECT_TRUE(TransactionsEqual(a, b));
    b.unlock_time = 61;
    // The comparison above has stored b's hash. Without this call the stored hash would answer
    // again, and the changed unlock time would go unnoticed.
    b.invalidate_hashes(); // a change must clear the cache
    EXPECT_FALSE(TransactionsEqual(a, b));
    transaction broken = MinerExample();
    broken.version = 0;
    EXPECT_FALSE(TransactionsEqual(broken, broken)); // no hash, nothing equal

    block x, y;
    x.miner_tx = a;
    y.miner_tx = a;
    EXPECT_TRUE(BlocksEqual(x, y));
    y.nonce = 1;
    // The same holds for blocks: the first comparison cached the id, and changing the nonce does
    // not clear it.
    y.invalidate_hashes();
    EXPECT_FALSE(BlocksEqual(x, y));
}

// ---- blocks ----

block ExampleBlock(size_t tx_hashes)
{
    block b;
    b.major_version = 12;
    b.minor_version = 12;
    b.timestamp = 1600000000;
    b.prev_hash = Filled<crypto::hash>(0x40);
    b.nonce = 0xdeadbeef;
    b.miner_tx = MinerExample();
    // The fill value wraps after 255, so entries would repeat beyond 256 hashes; the largest block
    // built here uses 200.
    for (size_t i = 0; i < tx_hashes; ++i) b.tx_hashes.push_back(Filled<crypto::hash>(static_cast<uint8_t>(i)));
    return b;
}

TEST(CnFormatUtils, TreeRootAndHashingBlob)
{
    const block single = ExampleBlock(0);
    // Without transaction hashes the tree has one leaf, so the root is the miner transaction's
    // hash itself.
    const crypto::hash miner = Keccak(SerializeTransactionToString(single.miner_tx));
    EXPECT_EQ(Hex(ComputeBlockTreeRoot(single)), Hex(miner));
    EXPECT_TRUE(single.miner_tx.blob_size_valid); // the root asks for the blob size
    const std::string hb = GetBlockHashingBlob(single);
    blobdata header;
    ASSERT_TRUE(BlockHeaderToBlob(single, header));
    EXPECT_EQ(Hex(hb), Hex(header) + Hex(miner) + "01");

    const block many = ExampleBlock(200);
    // The miner transaction's hash must come first in the list, followed by the block's hashes in
    // their stored order; another order gives another root.
    std::vector<crypto::hash> list{miner};
    list.insert(list.end(), many.tx_hashes.begin(), many.tx_hashes.end());
    EXPECT_EQ(Hex(ComputeBlockTreeRoot(many)), Hex(GetTxTreeHash(list)));
    // Skips the header and the 32-byte root, leaving the count: 200 hashes plus the miner
    // transaction. The header length comes from the other block, which has the same header fields
    // and so the same length.
    EXPECT_EQ(Hex(GetBlockHashingBlob(many).substr(header.size() + 32)), "c901"); // varint 201

    // The chain header's CryptoNote part with the same fields hashes the same bytes.
    CCryptoNoteHeader cn;
    cn.major_version = many.major_version;
    cn.minor_version = many.minor_version;
    cn.timestamp = many.timestamp;
    // Copied byte for byte with no change of order, since the hashing blob must contain the same
    // 32 bytes.
    std::memcpy(cn.prev_hash.begin(), many.prev_hash.data, 32);
    cn.nonce = many.nonce;
    const crypto::hash root = ComputeBlockTreeRoot(many);
    std::memcpy(cn.merkle_root.begin(), root.data, 32);
    cn.num_txes = many.tx_hashes.size() + 1;
    EXPECT_EQ(Hex(GetCryptoNoteHashingBlob(cn)), Hex(GetBlockHashingBlob(many)));
}

TEST(CnFormatUtils, BlockIdAndItsCache)
{
    const block b = ExampleBlock(3);
    const std::string hb = GetBlockHashingBlob(b);
    // The id is not the plain hash of the hashing blob: the blob's length goes in front as a
    // varint. Here the blob has 43 header bytes, 32 root bytes and 1 count byte, 76 in all, so the
    // hash input starts with 4c.
    const crypto::hash expected = Keccak(Varint(hb.size()) + hb);
    const Stats before = HashStats();
    crypto::hash id{};
    ASSERT_TRUE(GetBlockId(b, id));
    EXPECT_EQ(Hex(id), Hex(expected));
    EXPECT_TRUE(b.id_valid);
    // The second lookup is answered from the cache, which accounts for the one cached count
    // checked below.
    EXPECT_EQ(Hex(GetBlockId(b)), Hex(expected));
    const Stats s = HashStats();
    EXPECT_EQ(s.block_calculated - before.block_calculated, 1u);
    EXPECT_EQ(s.block_cached - before.block_cached, 1u);

    crypto::hash fresh{};
    ASSERT_TRUE(calculate_block_hash(b, fresh));
    EXPECT_EQ(Hex(fresh), Hex(expected));
    // calculate_block_hash works outside the cache and its statistics, so the count has not moved
    // since the last snapshot.
    EXPECT_EQ(HashStats().block_calculated, s.block_calculated); // no counter for the uncached form
}

/** The block whose blob digest is the fixed one: all zero, coinbase of height 202612. */
block FixedHeightBlock()
{
    block b;
    b.miner_tx.vin.push_back(txin_gen{202612});
    return b;
}

TEST(CnFormatUtils, FixedHeightConstantsAreFrozen)
{
    EXPECT_STREQ(kFixedHeightBlobDigestHex, "c2d34f84a60f71b40d7c3a62e0ac22bf95387db6a6310d6ac66922a3d4c74a61");
    EXPECT_STREQ(kFixedHeightBlockIdHex, "f8e3338fbaa3e4d7182d281d2b0d017b0a106811d86f45d52637c32188cdf405");
    EXPECT_STREQ(kFixedHeightLongHashHex, "a1e3206d2c96ebaa7262225802fa963ada24f73762e8d4a718b6604e0ac8aedb");
    EXPECT_EQ(kFixedHashHeight, 202612u);
    // Their definitions: the digest of the canonical block's blob (written
    // out byte by byte here), the computed id of that block with nonce 1,
    // and the hash of a text.
    const std::string tx_blob = Hex(std::string("\x01\x00\x01\xff\xf4\xae\x0c\x00\x00", 9));
    // Three one-byte zero varints for the versions and the timestamp, then 32 zero bytes of
    // previous hash and 4 of nonce.
    const std::string header = "000000" + std::string(64, '0') + "00000000";
    // The closing 00 is the number of transaction hashes.
    const std::vector<uint8_t> blob = FromHex(header + tx_blob + "00");
    EXPECT_EQ(Hex(Keccak(std::string(blob.begin(), blob.end()))), kFixedHeightBlobDigestHex);
    EXPECT_EQ(Hex(BlockToBlob(FixedHeightBlock())), Hex(std::string(blob.begin(), blob.end())));
    block nonce1 = FixedHeightBlock();
    // With nonce 1 the ordinary calculation lands on the fixed id, which makes this block the
    // impostor of the next test.
    nonce1.nonce = 1;
    const std::string hb = GetBlockHashingBlob(nonce1);
    EXPECT_EQ(Hex(Keccak(Varint(hb.size()) + hb)), kFixedHeightBlockIdHex);
    EXPECT_EQ(Hex(Keccak("yeltcoin cryptonote slow hash 202612")), kFixedHeightLongHashHex);
}

TEST(CnFormatUtils, TheFixedHeightIdRule)
{
    // The block with the fixed blob digest gets the fixed id.
    crypto::hash id{};
    const block fixed = FixedHeightBlock();
    // The blob digest decides here, not the usual calculation: the ordinary calculation gives this
    // id for nonce 1, while this block has nonce 0.
    ASSERT_TRUE(GetBlockId(fixed, id));
    EXPECT_EQ(Hex(id), kFixedHeightBlockIdHex);

    // Another block whose id computes to the fixed id is refused.
    DebugLogCapture log;
    block impostor = FixedHeightBlock();
    impostor.nonce = 1;
    // On failure a block id is zeroed, unlike a transaction hash, which keeps its old value. The
    // preset value makes that visible.
    id = Filled<crypto::hash>(3);
    EXPECT_FALSE(GetBlockId(impostor, id));
    EXPECT_EQ(Hex(id), Hex(crypto::hash{}));
    EXPECT_FALSE(impostor.id_valid);
    EXPECT_FALSE(calculate_block_hash(impostor, id));
    // Two lines, one from the cached getter and one from the uncached calculation, so both apply
    // the rule.
    EXPECT_EQ(log.Count("[cn] error: Block with block id for 202612 but incorrect block blob hash found!\n"), 2u)
        << log.Text();
}

TEST(CnFormatUtils, UnserialisableBlockHasNoId)
{
    DebugLogCapture log;
    block b = ExampleBlock(1);
    // A version the transaction writer refuses, which makes the whole block impossible to
    // serialise.
    b.miner_tx.version = 7;
    crypto::hash id = Filled<crypto::hash>(3);
    EXPECT_FALSE(GetBlockId(b, id));
    EXPECT_EQ(Hex(id), Hex(crypto::hash{}));
    EXPECT_FALSE(b.id_valid);
    EXPECT_EQ(log.Count("[cn] error: Failed to serialize block\n"), 1u) << log.Text();
}

TEST(CnFormatUtils, LongHash)
{
    block b = ExampleBlock(0);
    // At this height the result is the fixed constant, although the block passed in is an ordinary
    // example and not the fixed one.
    EXPECT_EQ(Hex(GetBlockLongHash(b, 202612)), kFixedHeightLongHashHex);
    const std::string hb = GetBlockHashingBlob(b);
    // Major version 12 selects variant 6; version 5 and below variant 0.
    struct Case {
        // The four cases fit the major version minus 6, with 0 as the floor: 12 gives 6, 7 gives
        // 1, and both 6 and 1 give 0.
        uint8_t major;
        int variant;
    } cases[] = {{12, 6}, {7, 1}, {6, 0}, {1, 0}};
    for (const Case& c : cases) {
        b.major_version = c.major;
        // Must be rebuilt in each round, because the major version is itself part of the hashed
        // bytes.
        const std::string blob = GetBlockHashingBlob(b);
        crypto::hash expected;
        cryptonight_slow_hash(blob.data(), blob.size(), expected.data, c.variant, 0, 1000);
        crypto::hash h{};
        EXPECT_TRUE(GetBlockLongHash(b, h, 1000));
        EXPECT_EQ(Hex(h), Hex(expected)) << static_cast<int>(c.major);
    }
}

TEST(CnFormatUtils, BlockHeight)
{
    EXPECT_EQ(get_block_height(ExampleBlock(0)), 0u);
    block b = FixedHeightBlock();
    EXPECT_EQ(get_block_height(b), 202612u);

    DebugLogCapture log;
    block two = b;
    two.miner_tx.vin.push_back(txin_gen{1});
    // 0 is a possible height as well as the answer on failure, so the log line is what shows that
    // the block was refused.
    EXPECT_EQ(get_block_height(two), 0u);
    EXPECT_EQ(log.Count("[cn] error: wrong miner tx in block: <" + Hex(GetBlockId(two)) +
                        ">, b.miner_tx.vin.size() != 1\n"),
              1u)
        << log.Text();
    block key = b;
    // There is still exactly one input, so the count check passes and the type check is the one
    // that refuses.
    key.miner_tx.vin[0] = cn_test::KeyInput(1, 1);
    EXPECT_EQ(get_block_height(key), 0u);
    EXPECT_EQ(log.Count("[cn] error: wrong variant type: cryptonote::txin_to_key, expected cryptonote::txin_gen\n"),
              1u)
        << log.Text();
}

// ---- parsers ----

TEST(CnFormatUtils, BlockParserRoundTripAndClearCaches)
{
    const block original = ExampleBlock(4);
    const blobdata blob = BlockToBlob(original);
    // The target starts as a different block with warm caches. If the parser left them valid, the
    // parsed block would answer with the old block's id.
    block parsed = ExampleBlock(0);
    crypto::hash scratch;
    ASSERT_TRUE(GetBlockId(parsed, scratch));
    ASSERT_TRUE(parsed.id_valid && parsed.miner_tx.hash_valid);
    ASSERT_TRUE(parse_and_validate_block_from_blob(blob, parsed));
    EXPECT_FALSE(parsed.id_valid);
    EXPECT_FALSE(parsed.miner_tx.hash_valid);
    EXPECT_FALSE(parsed.miner_tx.blob_size_valid);
    EXPECT_EQ(Hex(BlockToBlob(parsed)), Hex(blob));
    EXPECT_EQ(Hex(GetBlockId(parsed)), Hex(GetBlockId(original)));
}

TEST(CnFormatUtils, BlockParserRefusesEveryDamage)
{
    const blobdata blob = BlockToBlob(ExampleBlock(2));
    DebugLogCapture log;
    block b;
    // A blob must be used up completely; one extra byte at the end is enough to refuse it.
    EXPECT_FALSE(parse_and_validate_block_from_blob(blob + '\0', b));
    EXPECT_EQ(log.Count("[cn] error: Failed to parse block from blob\n"), 1u) << log.Text();
    // Tries each proper prefix, starting with the empty one, so a cut inside any field is covered.
    for (size_t n = 0; n < blob.size(); ++n) {
        EXPECT_FALSE(parse_and_validate_block_from_blob(blob.substr(0, n), b)) << n;
    }
    // One line for the trailing byte and one for each of the blob.size() prefixes; no failure is
    // silent or logged twice.
    EXPECT_EQ(log.Count("Failed to parse block from blob"), 1u + blob.size());
}

TEST(CnFormatUtils, TransactionParserRoundTrips)
{
    const transaction sources[] = {MinerExample(), cn_test::AllKindsV1(),
                                   ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 3),
                                   ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF_COMPACT, 2),
                                   cn_test::RingCt(rct::RCT_TYPE_SIMPLE, 2, 2, 2)};
    for (const transaction& source : sources) {
        const blobdata blob = SerializeTransactionToString(source);
        transaction tx;
        crypto::hash tx_hash{}, prefix_hash{};
        // This form also returns the full hash and the prefix hash, which must equal those of the
        // transaction the blob came from.
        ASSERT_TRUE(parse_and_validate_tx_from_blob(blob, tx, tx_hash, prefix_hash)) << Hex(blob).substr(0, 40);
        EXPECT_EQ(Hex(SerializeTransactionToString(tx)), Hex(blob));
        EXPECT_EQ(Hex(tx_hash), Hex(GetTransactionHash(source)));
        EXPECT_EQ(Hex(prefix_hash), Hex(GetTransactionPrefixHash(source)));

        transaction again;
        EXPECT_TRUE(parse_and_validate_tx_from_blob(blob, again));
        // The form without hash outputs leaves the cache empty, so the hash is computed at the
        // first request.
        EXPECT_FALSE(again.hash_valid);
        EXPECT_FALSE(parse_and_validate_tx_from_blob(blob + 'x', again));
        EXPECT_FALSE(parse_and_validate_tx_from_blob(blob.substr(0, blob.size() - 1), again));
    }
}

TEST(CnFormatUtils, ParsedBulletproofGetsCommitmentsOverEight)
{
    const transaction source = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 3);
    transaction tx;
    ASSERT_TRUE(parse_and_validate_tx_from_blob(SerializeTransactionToString(source), tx));
    const rct::ringCtData& rv = tx.rct_signatures;
    ASSERT_EQ(rv.prunable.bulletproofs.size(), 1u);
    const rct::keyV& v = rv.prunable.bulletproofs[0].V;
    // One entry per output: the three commitments share a single proof.
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // 8 * V[i] is the commitment again, and the destination is the output key.
        EXPECT_EQ(rct::scalarmult8(v[i]), rv.outputCommitments[i].mask) << i;
        EXPECT_EQ(std::memcmp(rv.outputCommitments[i].dest.bytes, std::get<txout_to_key>(tx.vout[i].target).key.data,
                              32),
                  0);
    }
}

TEST(CnFormatUtils, UndecodableCommitmentFailsTheParse)
{
    transaction source = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 2);
    // Writing does not decode the commitment, so the blob is still produced. The bad value is
    // noticed during parsing, when the commitment has to be used as a curve point.
    source.rct_signatures.outputCommitments[1].mask = NonPoint<rct::key>();
    DebugLogCapture log;
    transaction tx;
    EXPECT_FALSE(parse_and_validate_tx_from_blob(SerializeTransactionToString(source), tx));
    // The text searched for stops before the transaction's hash, so the test does not depend on
    // its value.
    EXPECT_EQ(log.Count("[cn] info: Failed to parse transaction from blob, bad output commitment in tx <"), 1u)
        << log.Text();
    EXPECT_EQ(log.Count("[cn] error: Failed to expand transaction data\n"), 1u) << log.Text();
    // The base-only parser never multiplies commitments.
    EXPECT_TRUE(parse_and_validate_tx_base_from_blob(SerializeTransactionToString(source), tx));
}

TEST(CnFormatUtils, DamagedTransactionBlobsNeverCrash)
{
    const blobdata blob = SerializeTransactionToString(ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 2));
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 300; ++round) {
        blobdata damaged = blob;
        // Overwrites one to four bytes at random positions. A new byte can equal the old one, so
        // the blob may even stay intact, and for that reason no particular result is expected.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] = static_cast<char>(rng());
        transaction tx;
        (void)parse_and_validate_tx_from_blob(damaged, tx); // any answer, no crash, no exception
        (void)parse_and_validate_tx_base_from_blob(damaged, tx);
    }
}

TEST(CnFormatUtils, BaseParserReadsTheStartOnly)
{
    const transaction source = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 3);
    const blobdata blob = SerializeTransactionToString(source);
    // The target begins as a hashed version 1 transaction with signatures, so anything the parser
    // forgets to reset shows up in the checks below.
    transaction tx = cn_test::AllKindsV1();
    crypto::hash scratch;
    ASSERT_TRUE(GetTransactionHash(tx, scratch));
    ASSERT_TRUE(parse_and_validate_tx_base_from_blob(blob, tx));
    EXPECT_FALSE(tx.hash_valid); // the old transaction's hash must not survive
    EXPECT_TRUE(tx.signatures.empty());
    EXPECT_TRUE(tx.rct_signatures.prunable.bulletproofs.empty());
    // The fee belongs to the base section and is therefore read, while the proofs checked above
    // stay empty.
    EXPECT_EQ(tx.rct_signatures.fee, source.rct_signatures.fee);
    EXPECT_EQ(Hex(GetTransactionPrefixHash(tx)), Hex(GetTransactionPrefixHash(source)));
    // The output keys are copied into the commitments here too, even though the prunable part is
    // not read.
    EXPECT_EQ(std::memcmp(tx.rct_signatures.outputCommitments[2].dest.bytes,
                          std::get<txout_to_key>(source.vout[2].target).key.data, 32),
              0);
    // A version-1 blob: the prefix alone.
    const blobdata v1 = SerializeTransactionToString(cn_test::AllKindsV1());
    EXPECT_TRUE(parse_and_validate_tx_base_from_blob(v1, tx));
    EXPECT_EQ(tx.vin.size(), 4u);
    EXPECT_TRUE(tx.signatures.empty());
    DebugLogCapture log;
    // Ten bytes end inside the prefix, which this parser does need in full.
    EXPECT_FALSE(parse_and_validate_tx_base_from_blob(v1.substr(0, 10), tx));
    EXPECT_EQ(log.Count("[cn] error: Failed to parse transaction from blob\n"), 1u) << log.Text();
}

TEST(CnFormatUtils, BlockBlobToHashingBlob)
{
    const block b = ExampleBlock(5);
    const blobdata blob = BlockToBlob(b);
    const std::string expected = GetBlockHashingBlob(b);
    uint8_t out[kMaxBlockHashingBlobSize];
    // The fill pattern lets the check after the refused blob prove that no byte of the buffer was
    // written.
    std::memset(out, 0xaa, sizeof(out));
    // The return value is the number of bytes written to the buffer, with 0 as the sign of
    // failure.
    const uint32_t n = BlockBlobToHashingBlob(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), out);
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(ToHex(out, n), Hex(expected));

    // A trailing byte: 0, the buffer untouched.
    std::memset(out, 0xaa, sizeof(out));
    const blobdata longer = blob + '\0';
    EXPECT_EQ(BlockBlobToHashingBlob(reinterpret_cast<const uint8_t*>(longer.data()), longer.size(), out), 0u);
    EXPECT_EQ(ToHex(out, sizeof(out)), std::string(2 * sizeof(out), 'a'));
    // Empty input is a failure like any other, and a null pointer is accepted together with length
    // 0.
    EXPECT_EQ(BlockBlobToHashingBlob(nullptr, 0, out), 0u);

    // The longest hashing blob fits the documented bound.
    block widest = b;
    widest.major_version = 255;
    widest.minor_version = 255;
    widest.timestamp = ~0ULL;
    // This blob has 2 + 2 + 10 + 32 + 4 + 32 + 1 = 83 bytes: versions, timestamp, previous hash,
    // nonce, root and the one-byte count of 6.
    EXPECT_LE(GetBlockHashingBlob(widest).size(), kMaxBlockHashingBlobSize);
}

} // namespace
