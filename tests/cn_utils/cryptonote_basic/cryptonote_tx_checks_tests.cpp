#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/cryptonote_tx_utils.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <cn_utils/ringct/rct_ops.h>

#include <gtest/gtest.h>

#include <cstring>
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
using yelt_test::ToHex;

std::string Hex(const crypto::hash& h) { return ToHex(h.data, 32); }

TEST(CnFormatUtils, ExpansionTable)
{
    using Edit = void (*)(transaction&);
    struct Case {
        const char* what;
        size_t outputs;
        size_t l_entries;
        Edit edit;
        bool base_only;
        bool ok;
        const char* message;
    } cases[] = {
        {"one output, 6 L", 1, 6, nullptr, false, true, nullptr},
        {"two outputs, 6 L", 2, 6, nullptr, false, false, "bad bulletproofs max outputs in tx "},
        {"two outputs, 6 L, base only", 2, 6, nullptr, true, true, nullptr},
        {"four outputs, 8 L", 4, 8, nullptr, false, true, nullptr},
        {"five L", 1, 5, nullptr, false, false, "bad bulletproofs L size in tx "},
        {"no proof", 1, 6, [](transaction& t) { t.rct_signatures.prunable.bulletproofs.clear(); }, false, false,
         "bad bulletproofs size in tx "},
        {"two proofs", 1, 6,
         [](transaction& t) {
             t.rct_signatures.prunable.bulletproofs.push_back(t.rct_signatures.prunable.bulletproofs[0]);
         },
         false, false, "bad bulletproofs size in tx "},
        {"short commitments", 2, 7, [](transaction& t) { t.rct_signatures.outputCommitments.pop_back(); }, true,
         false, "bad outPk size in tx "},
        {"script output", 2, 7,
         [](transaction& t) { t.vout[1].target = txout_to_scripthash{Filled<crypto::hash>(1)}; }, true, false,
         "Unsupported output type in tx "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transaction tx = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, c.outputs);
        rct::Bulletproof& proof = tx.rct_signatures.prunable.bulletproofs[0];
        proof.L = cn_test::Keys(c.l_entries, 1);
        proof.R = cn_test::Keys(c.l_entries, 2);
        if (c.edit != nullptr) c.edit(tx);
        DebugLogCapture log;
        EXPECT_EQ(expand_transaction_1(tx, c.base_only), c.ok);
        if (c.message != nullptr) {
            EXPECT_EQ(log.Count(c.message), 1u) << log.Text();
        }
        if (c.ok && !c.base_only) {
            EXPECT_EQ(tx.rct_signatures.prunable.bulletproofs[0].V.size(), c.outputs);
        }
        if (c.base_only) {
            EXPECT_TRUE(tx.rct_signatures.prunable.bulletproofs[0].V.empty());
        }
    }
    // Version 1 and coinbase transactions are left as they are.
    transaction v1 = MinerExample();
    EXPECT_TRUE(expand_transaction_1(v1, false));
    transaction coinbase2 = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 2);
    coinbase2.vin.assign(1, txin_gen{5});
    coinbase2.rct_signatures.outputCommitments.clear();
    EXPECT_TRUE(expand_transaction_1(coinbase2, false));
}

// ---- weights, fees, sums, kinds ----

TEST(CnFormatUtils, WeightWithClawback)
{
    transaction tx = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 3);
    rct::Bulletproof& proof = tx.rct_signatures.prunable.bulletproofs[0];
    proof.L = cn_test::Keys(8, 1); // covers 4 outputs
    proof.R = cn_test::Keys(8, 2);
    // 368 * 4 = 1472 against 32 * (9 + 16) = 800: (1472 - 800) * 4 / 5 = 537.
    EXPECT_EQ(get_transaction_weight(tx, 1000), 1537u);
    EXPECT_EQ(GetTransactionWeightOf(tx), SerializeTransactionToString(tx).size() + 537);

    transaction two = ParsableBulletproofTx(rct::RCT_TYPE_BULLETPROOF, 2);
    EXPECT_EQ(get_transaction_weight(two, 1000), 1000u);
    EXPECT_EQ(get_transaction_weight(cn_test::RingCt(rct::RCT_TYPE_SIMPLE, 1, 2, 5), 1000), 1000u);
    EXPECT_EQ(get_transaction_weight(cn_test::AllKindsV1(), 1000), 1000u);

    DebugLogCapture log;
    EXPECT_THROW(get_transaction_weight(tx, ~size_t{0} - 100), std::runtime_error);
    EXPECT_EQ(log.Count("[cn] warning: Weight overflow\n"), 1u) << log.Text();
    proof.L = cn_test::Keys(5, 1); // invalid: covers nothing
    proof.R = cn_test::Keys(5, 2);
    try {
        (void)get_transaction_weight(tx, 1000);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid bulletproof clawback");
    }
    EXPECT_EQ(log.Count("[cn] warning: Invalid bulletproof clawback\n"), 1u) << log.Text();
}

transaction KeyInputs(std::vector<uint64_t> inputs, std::vector<uint64_t> outputs)
{
    transaction tx;
    for (uint64_t a : inputs) {
        txin_to_key in = cn_test::KeyInput(1, 1);
        in.amount = a;
        tx.vin.push_back(in);
    }
    for (uint64_t a : outputs) tx.vout.push_back(cn_test::KeyOutput(a, 2));
    return tx;
}

TEST(CnFormatUtils, Fees)
{
    uint64_t fee = 0;
    EXPECT_TRUE(get_tx_fee(KeyInputs({4, 7}, {10}), fee));
    EXPECT_EQ(fee, 1u);
    EXPECT_EQ(GetTxFeeOrZero(KeyInputs({4, 7}, {10})), 1u);

    DebugLogCapture log;
    EXPECT_FALSE(get_tx_fee(KeyInputs({10}, {11}), fee));
    EXPECT_EQ(log.Count("[cn] error: transaction spend (10) more than it has (11)\n"), 1u) << log.Text();
    EXPECT_EQ(GetTxFeeOrZero(KeyInputs({10}, {11})), 0u);
    EXPECT_FALSE(get_tx_fee(MinerExample(), fee));
    EXPECT_EQ(log.Count("[cn] error: unexpected type id in transaction\n"), 1u) << log.Text();

    transaction v2 = cn_test::RingCt(rct::RCT_TYPE_SIMPLE, 1, 2, 1);
    EXPECT_TRUE(get_tx_fee(v2, fee));
    EXPECT_EQ(fee, 4000000000u);
}

TEST(CnFormatUtils, AmountSums)
{
    const uint64_t half = uint64_t{1} << 63;
    const transaction wrapping_in = KeyInputs({half, half}, {1});
    EXPECT_FALSE(check_inputs_overflow(wrapping_in));
    uint64_t money = 99;
    EXPECT_TRUE(get_inputs_money_amount(wrapping_in, money));
    EXPECT_EQ(money, 0u);
    EXPECT_TRUE(CheckOutputsOverflow(wrapping_in));
    EXPECT_FALSE(CheckMoneyOverflow(wrapping_in));

    const transaction wrapping_out = KeyInputs({1}, {half, half - 1, 1});
    EXPECT_TRUE(check_inputs_overflow(wrapping_out));
    EXPECT_FALSE(CheckOutputsOverflow(wrapping_out));
    EXPECT_EQ(GetOutputsMoneyAmount(wrapping_out), 0u);
    EXPECT_TRUE(CheckMoneyOverflow(KeyInputs({half, half - 1}, {~uint64_t{0}})));

    DebugLogCapture log;
    EXPECT_FALSE(check_inputs_overflow(MinerExample()));
    EXPECT_FALSE(get_inputs_money_amount(MinerExample(), money));
    EXPECT_EQ(log.Count("[cn] error: wrong variant type: cryptonote::txin_gen, expected cryptonote::txin_to_key\n"),
              2u)
        << log.Text();
}

TEST(CnFormatUtils, KindChecks)
{
    EXPECT_TRUE(check_inputs_types_supported(KeyInputs({1, 2}, {})));
    DebugLogCapture log;
    const transaction all = cn_test::AllKindsV1();
    EXPECT_FALSE(check_inputs_types_supported(all));
    EXPECT_EQ(log.Count("[cn] error: wrong variant type: cryptonote::txin_gen, expected cryptonote::txin_to_key, in "
                        "transaction id=<" +
                        Hex(GetTransactionHash(all)) + ">\n"),
              1u)
        << log.Text();
    EXPECT_FALSE(check_outs_valid(all));
    EXPECT_EQ(log.Count("[cn] error: wrong variant type: cryptonote::txout_to_script, expected "
                        "cryptonote::txout_to_key, in transaction id=<" +
                        Hex(GetTransactionHash(all)) + ">\n"),
              1u)
        << log.Text();

    // Amount 0 is refused in version 1 only; keys must be points.
    transaction v1 = KeyInputs({5}, {0});
    std::memcpy(std::get<txout_to_key>(v1.vout[0].target).key.data, Point(1).bytes, 32);
    EXPECT_FALSE(check_outs_valid(v1));
    EXPECT_EQ(log.Count("[cn] warning: zero amount output in transaction id=<" + Hex(GetTransactionHash(v1)) + ">\n"),
              1u)
        << log.Text();
    transaction v2 = v1;
    v2.version = 2;
    EXPECT_TRUE(check_outs_valid(v2));
    v1.vout[0].amount = 1;
    EXPECT_TRUE(check_outs_valid(v1));
    std::get<txout_to_key>(v1.vout[0].target).key = NonPoint<crypto::public_key>();
    const size_t lines = log.Count("\n");
    EXPECT_FALSE(check_outs_valid(v1));
    EXPECT_EQ(log.Count("\n"), lines); // silently
}

// ---- outputs of an account ----

TEST(CnFormatUtils, OwnOutputsOfAMinerTransaction)
{
    account_base miner, stranger;
    miner.generate();
    stranger.generate();
    transaction tx;
    ASSERT_TRUE(construct_miner_tx(10000, 20000, 10000, 20000, 0, miner.get_keys().address, tx, blobdata(4, '\0'), 10,
                                   1));
    const crypto::public_key tx_key = GetTxPublicKey(tx);
    std::vector<size_t> outs;
    uint64_t money = 0;
    ASSERT_TRUE(lookup_acc_outs(miner.get_keys(), tx, tx_key, {}, outs, money));
    EXPECT_EQ(outs, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(money, 17592186044415ULL);
    outs.clear();
    money = 0;
    ASSERT_TRUE(LookupAccountOutputs(miner.get_keys(), tx, outs, money));
    EXPECT_EQ(outs.size(), 6u);
    EXPECT_EQ(money, 17592186044415ULL);

    outs.clear();
    money = 0;
    ASSERT_TRUE(LookupAccountOutputs(stranger.get_keys(), tx, outs, money));
    EXPECT_TRUE(outs.empty());
    EXPECT_EQ(money, 0u);

    DebugLogCapture log;
    EXPECT_FALSE(lookup_acc_outs(miner.get_keys(), tx, tx_key, {tx_key}, outs, money));
    EXPECT_EQ(log.Count("[cn] error: wrong number of additional pubkeys\n"), 1u) << log.Text();
    transaction no_key = tx;
    no_key.extra.clear();
    EXPECT_FALSE(LookupAccountOutputs(miner.get_keys(), no_key, outs, money));
    transaction script_out = tx;
    script_out.vout[2].target = txout_to_scripthash{};
    EXPECT_FALSE(lookup_acc_outs(miner.get_keys(), script_out, tx_key, {}, outs, money));
    EXPECT_EQ(log.Count("[cn] error: wrong type id in transaction out\n"), 1u) << log.Text();
}

TEST(CnFormatUtils, OwnOutputWithAnAdditionalKey)
{
    account_base acc;
    acc.generate();
    const account_keys& keys = acc.get_keys();
    // Output 1 is paid with its own transaction key r1 (public R1).
    crypto::public_key r1_pub;
    crypto::secret_key r1;
    (void)crypto::generate_key_pair(r1_pub, r1);
    crypto::key_derivation d;
    ASSERT_TRUE(crypto::generate_key_derivation(keys.address.view_public_key, r1, d));
    txout_to_key out;
    ASSERT_TRUE(crypto::derive_public_key(d, 1, keys.address.spend_public_key, out.key));

    const crypto::public_key unrelated = keys.address.spend_public_key;
    EXPECT_TRUE(is_out_to_acc(keys, out, unrelated, {unrelated, r1_pub}, 1));
    EXPECT_FALSE(is_out_to_acc(keys, out, unrelated, {}, 1));
    EXPECT_FALSE(is_out_to_acc(keys, out, unrelated, {r1_pub, unrelated}, 1));
    EXPECT_TRUE(is_out_to_acc(keys, out, r1_pub, {}, 1)); // the main key alone

    DebugLogCapture log;
    EXPECT_FALSE(is_out_to_acc(keys, out, unrelated, {r1_pub}, 1));
    EXPECT_EQ(log.Count("[cn] error: wrong number of additional tx pubkeys\n"), 1u) << log.Text();
    EXPECT_FALSE(is_out_to_acc(keys, out, NonPoint<crypto::public_key>(), {}, 1));
    EXPECT_EQ(log.Count("[cn] error: Failed to generate key derivation\n"), 1u) << log.Text();
}

// ---- amount text ----

/** Restores the process-wide default decimal point when a test ends. */
class DecimalPointGuard
{
public:
    DecimalPointGuard() : saved_(GetDefaultDecimalPoint()) {}
    ~DecimalPointGuard() { set_default_decimal_point(saved_); }

private:
    unsigned int saved_;
};

TEST(CnFormatUtils, DecimalPointAndUnits)
{
    DecimalPointGuard guard;
    EXPECT_EQ(GetDefaultDecimalPoint(), 12u);
    const struct {
        unsigned int point;
        const char* unit;
    } units[] = {{12, "vardel"}, {9, "millivardel"}, {6, "microvardel"}, {3, "nanovardel"}, {0, "picovardel"}};
    for (const auto& u : units) {
        EXPECT_EQ(get_unit(u.point), u.unit);
        set_default_decimal_point(u.point);
        EXPECT_EQ(get_unit(), u.unit);
    }
    set_default_decimal_point(6);
    DebugLogCapture log;
    try {
        set_default_decimal_point(4);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid decimal point specification: 4");
    }
    EXPECT_EQ(GetDefaultDecimalPoint(), 6u);
    EXPECT_EQ(get_unit(9), "millivardel");
    EXPECT_THROW(get_unit(13), std::runtime_error);
    EXPECT_EQ(log.Count("[cn] error: Invalid decimal point specification: 4\n"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[cn] error: Invalid decimal point specification: 13\n"), 1u) << log.Text();
}

TEST(CnFormatUtils, PrintMoneyTable)
{
    DecimalPointGuard guard;
    const struct {
        uint64_t amount;
        unsigned int point;
        const char* text;
    } cases[] = {
        {1, 12, "0.000000000001"},
        {123, 0, "123"},
        {0, 12, "0.000000000000"},
        {0, 0, "0"},
        {1000000000000ULL, 12, "1.000000000000"},
        {~0ULL, 12, "18446744.073709551615"},
        {12345, 3, "12.345"},
        {5, 3, "0.005"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintMoney(c.amount, c.point), c.text);
    set_default_decimal_point(3);
    EXPECT_EQ(PrintMoney(12345), "12.345");
}

TEST(CnFormatUtils, ParseAmountTable)
{
    DecimalPointGuard guard;
    const struct {
        const char* text;
        bool ok;
        uint64_t amount;
    } cases[] = {
        {" 1.5 ", true, 1500000000000ULL},
        {"0.0000000000010", true, 1},
        {"0.0000000000011", false, 0},
        {".", false, 0},
        {"1e3", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"7", true, 7000000000000ULL},
        {"1.", true, 1000000000000ULL},
        {".25", true, 250000000000ULL},
        {"18446744.073709551615", true, ~0ULL},
        {"18446744.073709551616", false, 0},
        {"-1", false, 0},
        {"1.2.3", false, 0},
        {"1.000000000000000000", true, 1000000000000ULL},
    };
    for (const auto& c : cases) {
        uint64_t amount = 42;
        EXPECT_EQ(ParseCryptoNoteAmount(amount, c.text), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(amount, c.amount) << '"' << c.text << '"';
        }
    }
    set_default_decimal_point(0);
    uint64_t amount = 0;
    EXPECT_TRUE(ParseCryptoNoteAmount(amount, "12.000"));
    EXPECT_EQ(amount, 12u);
    EXPECT_FALSE(ParseCryptoNoteAmount(amount, "12.5"));
}

TEST(CnFormatUtils, SmallHelpers)
{
    EXPECT_EQ(PowerIntegral(10, 0), 1u);
    EXPECT_EQ(PowerIntegral(10, 19), 10000000000000000000ULL);
    EXPECT_EQ(PowerIntegral(3, 4), 81u);
    EXPECT_EQ(PowerIntegral(2, 64), 0u); // wraps

    crypto::hash h;
    for (int i = 0; i < 32; ++i) h.data[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(short_hash_str(h), "00010203....1c1d1e1f");

    EXPECT_EQ(AbsoluteOutputOffsetsToRelative({7, 3, 10}), (std::vector<uint64_t>{3, 4, 3}));
    EXPECT_EQ(RelativeOutputOffsetsToAbsolute({3, 4, 3}), (std::vector<uint64_t>{3, 7, 10}));
    EXPECT_TRUE(AbsoluteOutputOffsetsToRelative({}).empty());
    EXPECT_EQ(AbsoluteOutputOffsetsToRelative({5, 5}), (std::vector<uint64_t>{5, 0}));
}

TEST(CnFormatUtils, PassphraseKeys)
{
    // The passphrase hash is CryptoNight variant 0; "This is a test" has a
    // published hash, which is below l, so it is the encryption of zero.
    const crypto::secret_key zero;
    const cnsupport::wipeable_string pass("This is a test");
    const crypto::secret_key enc = EncryptKeyWithPassphrase(zero, pass);
    EXPECT_EQ(ToHex(enc.data, 32), "a084f01d1437a09c6985401b60d43554ae105802c5f5d8a9b3253649c0be6605");
    crypto::secret_key key;
    for (int i = 0; i < 32; ++i) key.data[i] = static_cast<unsigned char>(3 * i + 1);
    key.data[31] = 0x01; // below l
    const crypto::secret_key round = DecryptKeyWithPassphrase(EncryptKeyWithPassphrase(key, pass), pass);
    EXPECT_EQ(ToHex(round.data, 32), ToHex(key.data, 32));
    EXPECT_NE(ToHex(EncryptKeyWithPassphrase(key, cnsupport::wipeable_string("other")).data, 32),
              ToHex(EncryptKeyWithPassphrase(key, pass).data, 32));
}

} // namespace
