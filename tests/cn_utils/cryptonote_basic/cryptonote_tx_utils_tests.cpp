/*
 * Checks how a miner transaction is built and paid: construct_miner_tx takes a reward from
 * get_block_reward, adds the fee, splits the sum into outputs and writes the extra field. The
 * pieces are also tested alone, so a wrong amount can be traced to the reward formula, the digit
 * split or the merging of outputs. Expected amounts are literal numbers or come from a model in
 * the test, while refusals are recognised by their exact log text. Keys are generated afresh on
 * each run, so checks on them compare relations such as ownership and position, not fixed bytes.
 */
#include <cn_utils/cryptonote_basic/cryptonote_tx_utils.h>

#include <cn_utils/cryptonote_basic/buffer_utils.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cn_utils/common/debug_log_capture.h"
#include "cn_utils/cryptonote_basic/synthetic_objects.h"
#include "common/test_util.h"

namespace {

using namespace cryptonote;
using cn_test::Filled;
using yelt_test::DebugLogCapture;
using yelt_test::ToHex;

std::vector<uint64_t> Amounts(const transaction& tx)
{
    std::vector<uint64_t> out;
    for (const tx_output& o : tx.vout) out.push_back(o.amount);
    return out;
}

// The secret keys are dropped on return, so this suits tests that need somewhere to pay but never
// look the outputs up again.
account_public_address NewAddress()
{
    account_base acc;
    acc.generate();
    return acc.get_keys().address;
}

// The block-template call: height 10000, median 20000, 10000 coins
// generated, weight 20000, no fee, `reserve` zero nonce bytes, at most 10
// outputs, hard-fork version 1.
bool TemplateMinerTx(const account_public_address& address, transaction& tx, size_t reserve)
{
    // Weight equals the median, so no penalty applies. The 10000 coins already generated vanish in
    // the shift: (2^64 - 1 - 10000) >> 20 is still 2^44 - 1.
    return construct_miner_tx(10000, 20000, 10000, 20000, 0, address, tx, blobdata(reserve, '\0'), 10, 1);
}

TEST(CnMinerTx, BlockTemplateTransaction)
{
    account_base miner;
    miner.generate();
    transaction tx;
    ASSERT_TRUE(TemplateMinerTx(miner.get_keys().address, tx, 8));
    // The digits of 17592186044415 are split lowest first. Those below 2 * 10^9 gather into one
    // dust output of 186044415, and each larger digit gets its own, which gives six.
    EXPECT_EQ(Amounts(tx), (std::vector<uint64_t>{186044415ULL, 2000000000ULL, 90000000000ULL, 500000000000ULL,
                                                  7000000000000ULL, 10000000000000ULL}));
    EXPECT_EQ(GetOutputsMoneyAmount(tx), 17592186044415ULL); // 2^44 - 1
    EXPECT_EQ(tx.version, 1u);
    // The unlock time is the height plus 60.
    EXPECT_EQ(tx.unlock_time, 10060u);
    ASSERT_EQ(tx.vin.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<txin_gen>(tx.vin[0]));
    EXPECT_EQ(std::get<txin_gen>(tx.vin[0]).height, 10000u);
    EXPECT_FALSE(tx.hash_valid);
    EXPECT_FALSE(tx.blob_size_valid);

    // Extra: 01 and the public key, then 02, the reserve size and the zeros.
    const crypto::public_key key = GetTxPublicKey(tx);
    // 33 is the tag and the 32-byte key, 2 the nonce tag and its size byte, and 8 the reserve.
    ASSERT_EQ(tx.extra.size(), 33u + 2 + 8);
    EXPECT_EQ(tx.extra[0], 0x01);
    EXPECT_EQ(std::memcmp(tx.extra.data() + 1, key.data, 32), 0);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(tx.extra.begin() + 33, tx.extra.end())), "0208" + std::string(16, '0'));

    // The outputs are one-time keys of the miner's address.
    std::vector<size_t> outs;
    uint64_t money = 0;
    // Finding all six outputs with the miner's own keys shows that each was derived from the
    // public key in the extra. The sum can be read directly because version-1 amounts are in the
    // clear.
    ASSERT_TRUE(lookup_acc_outs(miner.get_keys(), tx, key, {}, outs, money));
    EXPECT_EQ(outs.size(), 6u);
    EXPECT_EQ(money, 17592186044415ULL);
    EXPECT_TRUE(check_outs_valid(tx));

    // Each template has a fresh key pair.
    transaction other;
    ASSERT_TRUE(TemplateMinerTx(miner.get_keys().address, other, 8));
    EXPECT_NE(GetTxPublicKey(other), key);
}

TEST(CnMinerTx, TemplateBlockRoundTrip)
{
    // What the template and submission commands do: append the node's block
    // to the extra, write the CryptoNote block, find the reserved bytes
    // after the public key, and read the node's block back from a parse.
    for (size_t reserve : {1, 8, 16}) {
        SCOPED_TRACE(reserve);
        block b;
        b.major_version = 12;
        b.timestamp = 1700000000;
        b.prev_hash = Filled<crypto::hash>(7);
        ASSERT_TRUE(TemplateMinerTx(NewAddress(), b.miner_tx, reserve));
        const blobdata node_block(300, 'N'); // opaque to this layer; long enough for a two-byte length
        // This has to follow TemplateMinerTx, which replaces the extra, and precede serialisation.
        // Appending at the end leaves the nonce directly behind the public key, where the offsets
        // below expect it.
        ASSERT_TRUE(append_yelt_block_to_extra(b.miner_tx.extra, tx_extra_yelt_block{node_block}));
        const crypto::public_key key = GetTxPublicKey(b.miner_tx);

        blobdata blob;
        ASSERT_TRUE(SerializeCryptoNoteBlock(b, blob));
        const uint64_t offset = FindPatternOffset(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(),
                                                  key.data, sizeof(key.data));
        // An offset of 0 stands for "not found". Both checks are fatal because the reads below
        // index the blob from this offset.
        ASSERT_NE(offset, 0u);
        ASSERT_LE(offset + 32 + 2 + reserve, blob.size());
        // From the start of the key, the nonce tag is at +32, its size byte at +33 and the
        // reserved bytes at +34. With a reserve of 8 they fill +34 to +41.
        EXPECT_EQ(static_cast<uint8_t>(blob[offset + 32]), 0x02);
        EXPECT_EQ(static_cast<uint8_t>(blob[offset + 33]), reserve);
        EXPECT_EQ(blob.substr(offset + 34, reserve), std::string(reserve, '\0'));

        // A miner fills the reserved bytes; the parse still gives the node's block.
        blobdata mined = blob;
        // Overwriting in place keeps every length unchanged, so the fields behind the nonce stay
        // where the parser looks for them.
        for (size_t i = 0; i < reserve; ++i) mined[offset + 34 + i] = static_cast<char>(0x80 + i);
        block parsed;
        ASSERT_TRUE(parse_and_validate_block_from_blob(mined, parsed));
        blobdata carried;
        ASSERT_TRUE(GetYeltBlockFromExtra(parsed.miner_tx.extra, carried));
        EXPECT_EQ(carried, node_block);
        EXPECT_EQ(GetTxPublicKey(parsed.miner_tx), key);
        EXPECT_EQ(get_block_height(parsed), 10000u);
    }
}

// Each row gives the median, the weight, the coins already generated and the version, then the
// expected result. With M the median after raising it to the version's zone and W the weight, the
// reward is base * (2M - W) * W / M^2 once W exceeds M, and W above 2M is refused. For M = 20000
// and W = 30000 the factor is 10000 * 30000 / 20000^2 = 3/4.
TEST(CnMinerTx, BlockRewardTable)
{
    const uint64_t base_v1 = 17592186044415ULL;    // (2^64 - 1) >> 20
    const uint64_t base_v2 = 35184372088831ULL;    // (2^64 - 1) >> 19
    const struct {
        size_t median, weight;
        uint64_t generated;
        uint8_t version;
        bool ok;
        uint64_t reward;
    } cases[] = {
        {20000, 20000, 0, 1, true, base_v1},
        {0, 20000, 0, 1, true, base_v1},               // the median is raised to the zone
        {20000, 30000, 0, 1, true, 13194139533311ULL}, // base * 3/4, rounded down
        {20000, 40000, 0, 1, true, 0},                 // W = 2M
        {20000, 40001, 0, 1, false, 0},
        {0, 60000, 0, 2, true, base_v2},
        {0, 300000, 0, 4, false, 0}, // zone 60000 up to version 4
        {0, 300000, 0, 5, true, base_v2},
        {100000, 150000, 0, 5, true, base_v2},
        {0, 0, ~0ULL - 1000, 1, true, 300000000000ULL}, // final subsidy
        {0, 0, ~0ULL, 7, true, 600000000000ULL},
    };
    for (const auto& c : cases) {
        uint64_t reward = 12345;
        EXPECT_EQ(get_block_reward(c.median, c.weight, c.generated, reward, c.version), c.ok)
            << c.median << " " << c.weight << " v" << int(c.version);
        // The reward is compared just for accepted rows; a refusal makes no promise here about the
        // output argument.
        if (c.ok) {
            EXPECT_EQ(reward, c.reward) << c.median << " " << c.weight << " v" << int(c.version);
        }
    }
    // The capture starts after the loop because the table holds the same 20000/40001 refusal,
    // which would otherwise raise the count above one.
    DebugLogCapture log;
    uint64_t reward = 0;
    EXPECT_FALSE(get_block_reward(20000, 40001, 0, reward, 1));
    EXPECT_EQ(log.Count("[cn] error: Block cumulative weight is too big: 40001, expected less than 40000\n"), 1u)
        << log.Text();
}

TEST(CnMinerTx, PenaltyAgreesWithExactArithmetic)
{
    // Over the whole penalty zone, against a model of the formula that
    // divides once by M^2.
    const uint64_t base = 17592186044415ULL;
    const uint64_t m = 20000;
    // The stride of 7 ends at 39999, so W = 2M itself is left to the table above.
    for (uint64_t w = m; w <= 2 * m; w += 7) {
        uint64_t reward = 0;
        ASSERT_TRUE(get_block_reward(m, w, 0, reward, 1));
        // 128 bits are needed: at w = m the product is about 1.76 * 10^13 * 4 * 10^8 = 7 * 10^21,
        // far beyond 2^64. Matching this single division shows that the function loses nothing to
        // intermediate rounding.
        const unsigned __int128 exact = static_cast<unsigned __int128>(base) * ((2 * m - w) * w) / (m * m);
        ASSERT_EQ(reward, static_cast<uint64_t>(exact)) << w;
        ASSERT_LE(reward, base);
    }
}

TEST(CnMinerTx, Decomposition)
{
    // With a threshold of 0 nothing counts as dust, so each non-zero digit becomes a chunk of its
    // own, lowest first.
    EXPECT_EQ(DecomposeAmountIntoDigits(123456789, 0),
              (std::vector<uint64_t>{9, 80, 700, 6000, 50000, 400000, 3000000, 20000000, 100000000}));
    EXPECT_EQ(DecomposeAmountIntoDigits(17592186044415ULL, 2000000000ULL),
              (std::vector<uint64_t>{186044415ULL, 2000000000ULL, 90000000000ULL, 500000000000ULL, 7000000000000ULL,
                                     10000000000000ULL}));
    EXPECT_TRUE(DecomposeAmountIntoDigits(0, 0).empty());
    EXPECT_EQ(DecomposeAmountIntoDigits(15, 100), (std::vector<uint64_t>{15})); // all dust, emitted last
    // 5 fits within the threshold of 10 and is held as dust; 1000 does not, so the dust is emitted
    // before it.
    EXPECT_EQ(DecomposeAmountIntoDigits(1005, 10), (std::vector<uint64_t>{5, 1000}));
    EXPECT_EQ(DecomposeAmountIntoDigits(~0ULL, 0).front(), 5u);
    EXPECT_EQ(DecomposeAmountIntoDigits(~0ULL, 0).back(), 10000000000000000000ULL);
    // With the highest possible threshold the whole amount is dust and comes out as a single
    // chunk.
    EXPECT_EQ(DecomposeAmountIntoDigits(~0ULL, ~0ULL), (std::vector<uint64_t>{~0ULL}));
    // Every chunk above the dust is a decomposed amount, and the sum is the amount.
    for (uint64_t amount : {1ULL, 10ULL, 909090909ULL, 18446744073709551615ULL, 10000000000000000000ULL}) {
        uint64_t sum = 0;
        for (uint64_t chunk : DecomposeAmountIntoDigits(amount, 0)) {
            EXPECT_TRUE(IsValidDecomposedAmount(chunk)) << chunk;
            sum += chunk;
        }
        EXPECT_EQ(sum, amount);
    }
}

// A decomposed amount is one non-zero digit followed by zeros. Powers 0 to 18 give 9 values each
// and 10^19 gives one more: 19 * 9 + 1 = 172.
TEST(CnMinerTx, DecomposedAmountTable)
{
    size_t count = 0;
    uint64_t power = 1;
    for (int k = 0; k <= 19; ++k) {
        for (uint64_t d = 1; d <= 9; ++d) {
            if (k == 19 && d > 1) break; // 2 * 10^19 does not fit
            const uint64_t v = d * power;
            EXPECT_TRUE(IsValidDecomposedAmount(v)) << v;
            ++count;
            // Neighbours have two non-zero digits (or all nines).
            if (v >= 10) {
                EXPECT_FALSE(IsValidDecomposedAmount(v + 1)) << v + 1;
            }
            // The lower bound is 100 here because 10 - 1 = 9 is itself valid. The check above
            // starts at 10 for the same reason, as 9 + 1 = 10 is valid too.
            if (v >= 100) {
                EXPECT_FALSE(IsValidDecomposedAmount(v - 1)) << v - 1;
            }
        }
        // The guard stops at 10^19, since 10^20 would wrap in 64 bits.
        if (k < 19) power *= 10;
    }
    EXPECT_EQ(count, 172u);
    for (uint64_t v : {0ULL, 11ULL, 99ULL, 110ULL, 123ULL, 10000000000000000001ULL, ~0ULL}) {
        EXPECT_FALSE(IsValidDecomposedAmount(v)) << v;
    }
}

TEST(CnMinerTx, VersionsTwoAndThreeRoundDown)
{
    for (uint8_t version : {2, 3}) {
        transaction tx;
        ASSERT_TRUE(construct_miner_tx(10, 0, 12345678912345ULL, 0, 987654321, NewAddress(), tx, blobdata(), 20,
                                       version));
        uint64_t reward = 0;
        ASSERT_TRUE(get_block_reward(0, 0, 12345678912345ULL, reward, version));
        // The fee is added before rounding, so the remainder below 10^8 is cut from the sum and
        // not from the reward alone.
        reward += 987654321;
        EXPECT_EQ(GetOutputsMoneyAmount(tx), reward - reward % 100000000);
        for (uint64_t a : Amounts(tx)) {
            EXPECT_TRUE(IsValidDecomposedAmount(a)) << a;
            // Rounding to a multiple of 10^8 leaves no smaller digits, so no dust output can
            // appear.
            EXPECT_GE(a, 100000000u);
        }
        EXPECT_EQ(tx.version, 1u);
    }
}

TEST(CnMinerTx, OutputLimits)
{
    const account_public_address address = NewAddress();
    transaction tx;
    // Version 4 merges into one output of the whole reward, as version 2.
    ASSERT_TRUE(construct_miner_tx(10000, 20000, 10000, 20000, 0, address, tx, blobdata(), 1, 4));
    uint64_t reward = 0;
    ASSERT_TRUE(get_block_reward(20000, 20000, 10000, reward, 4));
    // The amount is paid as it stands, neither rounded nor split into digits, so a limit of 1 is
    // enough.
    EXPECT_EQ(Amounts(tx), std::vector<uint64_t>{reward});
    EXPECT_EQ(tx.version, 2u);
    EXPECT_EQ(tx.extra.size(), 33u); // no nonce field for an empty nonce

    // The template reward splits into six; a limit of 3 fails except at height 0.
    DebugLogCapture log;
    EXPECT_FALSE(construct_miner_tx(10000, 20000, 10000, 20000, 0, address, tx, blobdata(), 3, 1));
    EXPECT_EQ(log.Count("[cn] error: max_out exceeded\n"), 1u) << log.Text();
    ASSERT_TRUE(construct_miner_tx(0, 20000, 10000, 20000, 0, address, tx, blobdata(), 3, 1));
    // The smallest amounts are merged until three remain: 186044415 + 2000000000 + 90000000000 +
    // 500000000000 = 592186044415.
    EXPECT_EQ(Amounts(tx), (std::vector<uint64_t>{592186044415ULL, 7000000000000ULL, 10000000000000ULL}));
    EXPECT_EQ(std::get<txin_gen>(tx.vin[0]).height, 0u);
    EXPECT_EQ(tx.unlock_time, 60u);

    EXPECT_FALSE(construct_miner_tx(10000, 20000, 10000, 20000, 0, address, tx, blobdata(), 0, 1));
    EXPECT_EQ(log.Count("[cn] error: max_out must be non-zero\n"), 1u) << log.Text();
}

TEST(CnMinerTx, NoRewardAndRefusals)
{
    const account_public_address address = NewAddress();
    transaction tx;
    // W = 2M: no reward, no outputs, still a transaction.
    ASSERT_TRUE(construct_miner_tx(5, 20000, 0, 40000, 0, address, tx, blobdata(), 10, 1));
    EXPECT_TRUE(tx.vout.empty());
    EXPECT_EQ(tx.vin.size(), 1u);

    // One capture serves all the refusals below, so its counts accumulate from call to call.
    DebugLogCapture log;
    EXPECT_FALSE(construct_miner_tx(5, 20000, 0, 40001, 0, address, tx, blobdata(), 10, 1));
    EXPECT_EQ(log.Count("[cn] warning: Block is too big\n"), 1u) << log.Text();

    // A 256-byte nonce fails before any reward is computed.
    EXPECT_FALSE(construct_miner_tx(5, 20000, 0, 40001, 0, address, tx, blobdata(256, '\0'), 10, 1));
    EXPECT_EQ(log.Count("[cn] error: extra nonce could be 255 bytes max\n"), 1u) << log.Text();
    EXPECT_EQ(log.Count("Block cumulative weight is too big"), 1u) << log.Text();

    // A fee that would wrap the reward.
    EXPECT_FALSE(construct_miner_tx(5, 20000, 0, 20000, ~0ULL, address, tx, blobdata(), 10, 1));
    EXPECT_EQ(log.Count("[cn] error: Block reward and fee overflow\n"), 1u) << log.Text();

    // Address keys that are not points.
    account_public_address broken = address;
    // Searches for a byte pattern that is no curve point. The loop has no other exit, so it relies
    // on some seed giving one.
    for (uint8_t seed = 0;; ++seed) {
        broken.view_public_key = Filled<crypto::public_key>(seed);
        if (!crypto::is_valid_public_key(broken.view_public_key)) break;
    }
    EXPECT_FALSE(construct_miner_tx(5, 20000, 0, 20000, 0, broken, tx, blobdata(), 10, 1));
    EXPECT_EQ(log.Count("[cn] error: while creating outs: failed to generate_key_derivation(<" +
                        ToHex(broken.view_public_key.data, 32) + ">)\n"),
              1u)
        << log.Text();
    // The view key is restored first because the derivation uses it before the spend key is
    // touched; a bad view key would hide the error expected here.
    broken = address;
    broken.spend_public_key = [] {
        for (uint8_t seed = 0;; ++seed) {
            const crypto::public_key k = Filled<crypto::public_key>(seed);
            if (!crypto::is_valid_public_key(k)) return k;
        }
    }();
    EXPECT_FALSE(construct_miner_tx(5, 20000, 0, 20000, 0, broken, tx, blobdata(), 10, 1));
    EXPECT_EQ(log.Count("[cn] error: while creating outs: failed to derive_public_key(0, <" +
                        ToHex(broken.spend_public_key.data, 32) + ">)\n"),
              1u)
        << log.Text();
}

TEST(CnMinerTx, ReplacesWhateverTheTransactionHeld)
{
    transaction tx = cn_test::AllKindsV1(); // inputs, outputs, extra and signatures
    crypto::hash h;
    // Hashing first lets the transaction hold a cached hash, which the rebuild must invalidate
    // because it would describe the old contents.
    ASSERT_TRUE(GetTransactionHash(tx, h));
    ASSERT_TRUE(TemplateMinerTx(NewAddress(), tx, 4));
    EXPECT_FALSE(tx.hash_valid);
    EXPECT_EQ(tx.vin.size(), 1u);
    EXPECT_EQ(tx.vout.size(), 6u);
    // The old object carried four signature lists for four inputs. Left in place, they would no
    // longer match the single generation input.
    EXPECT_TRUE(tx.signatures.empty());
    blobdata blob;
    EXPECT_TRUE(SerializeTransaction(tx, blob));
    transaction parsed;
    ASSERT_TRUE(parse_and_validate_tx_from_blob(blob, parsed));
    EXPECT_EQ(GetTransactionHash(parsed), GetTransactionHash(tx));
}

} // namespace
