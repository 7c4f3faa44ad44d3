/*
 * Works out weights, fees and amount sums, finds the outputs that belong to an account, fills in
 * ring-ct data after parsing, and converts amounts, output offsets and passphrase-protected keys.
 * Checks on a transaction mostly return false and log the reason, while get_transaction_weight and
 * the decimal point functions throw. An account scan runs from LookupAccountOutputs through
 * lookup_acc_outs and is_out_to_acc to DeriveOutputKey, which computes the key an output would
 * have if it were the account's. The default decimal point is the one piece of mutable shared
 * state here, and the functions that print, parse and name amounts read it.
 */
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils_internal.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <cn_utils/device/device.h>
#include <cn_utils/ringct/rct_ops.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

using namespace cryptonote;
using namespace cn_format_internal;

namespace {

// Atomic so that one thread can change it while others format amounts. set_default_decimal_point
// lets only 0, 3, 6, 9 and 12 through, so readers need not check it again.
std::atomic<unsigned int> g_default_decimal_point{12};

/** The transaction hash for a log line (computed afresh, caches untouched); zero when it cannot be computed. */
crypto::hash HashForLog(const transaction& tx)
{
    crypto::hash h{};
    // Resets h in case the failed calculation left something in it, so the log shows zeros instead
    // of a misleading hash.
    if (!calculate_transaction_hash(tx, h)) h = crypto::hash{};
    return h;
}

/** 8^-1 modulo l, little-endian: the scalar s with 8s = 1 (mod l). */
const rct::key& InverseOfEight()
{
    static const rct::key inv8 = {{0x79, 0x2f, 0xdc, 0xe2, 0x29, 0xe5, 0x06, 0x61, 0xd0, 0xda, 0x1c,
                                   0x7d, 0xb3, 0x9d, 0xd3, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06}};
    return inv8;
}

} // namespace

// ---- weights, fees and amount sums ----

namespace cryptonote {

// Returns the blob size unless a bulletproof transaction has more than two outputs; then the
// clawback is added. With padded at 4 and one proof of 8 L entries, the proof takes 32 * (9 + 16)
// = 800 bytes, the charge base is 368 * 4 = 1472, and the clawback is 672 * 4 / 5 = 537. Throws
// std::runtime_error when the proof sizes do not add up or the sum would overflow.
uint64_t get_transaction_weight(const transaction& tx, size_t blob_size)
{
    const rct::ringCtData& rv = tx.rct_signatures;
    if (tx.version <= 1 || !rct::typeUsesBulletproofs(rv.type) || tx.vout.size() <= 2) return blob_size;
    // Bulletproof sizes grow with the log of the outputs; the clawback
    // charges part of what one proof per padded output would have cost.
    constexpr uint64_t kBytesPerPaddedOutput = 368;
    const uint64_t padded = rct::n_bulletproof_max_amounts(rv.prunable.bulletproofs);
    uint64_t l_entries = 0;
    for (const rct::Bulletproof& proof : rv.prunable.bulletproofs) l_entries += proof.L.size();
    // Nine 32-byte elements per transaction, plus two more for each L entry.
    const uint64_t proof_size = 32 * (9 + 2 * l_entries);
    // Has to come before the subtraction below, which is unsigned and would turn a negative
    // difference into an enormous weight.
    if (kBytesPerPaddedOutput * padded < proof_size) {
        const char* message = "Invalid bulletproof clawback";
        Log(cnsupport::log_level::warning, message);
        throw std::runtime_error(message);
    }
    const uint64_t clawback = (kBytesPerPaddedOutput * padded - proof_size) * 4 / 5;
    if (clawback > std::numeric_limits<uint64_t>::max() - blob_size) {
        const char* message = "Weight overflow";
        Log(cnsupport::log_level::warning, message);
        throw std::runtime_error(message);
    }
    return blob_size + clawback;
}

// Version 2 states its fee in the ring-ct data, so it is returned without looking at the inputs.
// Version 1 derives it: inputs of 10 and outputs of 7 give 3. On failure fee is left untouched.
bool get_tx_fee(const transaction& tx, uint64_t& fee)
{
    if (tx.version > 1) {
        fee = tx.rct_signatures.fee;
        return true;
    }
    uint64_t amount_in = 0;
    for (const TxInput& input : tx.vin) {
        const txin_to_key* in = std::get_if<txin_to_key>(&input);
        if (in == nullptr) {
            LogError("unexpected type id in transaction");
            return false;
        }
        amount_in += in->amount;
    }
    const uint64_t amount_out = GetOutputsMoneyAmount(tx);
    if (amount_in < amount_out) {
        LogError("transaction spend (" + std::to_string(amount_in) + ") more than it has (" +
                 std::to_string(amount_out) + ")");
        return false;
    }
    fee = amount_in - amount_out;
    return true;
}

// False means either an overflow or an input that is not a key input; only the second is logged.
bool check_inputs_overflow(const transaction& tx)
{
    uint64_t money = 0;
    for (const TxInput& input : tx.vin) {
        const txin_to_key* in = std::get_if<txin_to_key>(&input);
        if (in == nullptr) {
            LogError(WrongVariantMessage(InputKindName(input), "cryptonote::txin_to_key"));
            return false;
        }
        // Compares with the room left instead of testing the sum, because an unsigned sum would
        // already have wrapped.
        if (in->amount > std::numeric_limits<uint64_t>::max() - money) return false;
        money += in->amount;
    }
    return true;
}

// The total starts from zero whatever money held before. On failure it contains the sum of the
// inputs in front of the unsupported one.
bool get_inputs_money_amount(const transaction& tx, uint64_t& money)
{
    money = 0;
    for (const TxInput& input : tx.vin) {
        const txin_to_key* in = std::get_if<txin_to_key>(&input);
        if (in == nullptr) {
            LogError(WrongVariantMessage(InputKindName(input), "cryptonote::txin_to_key"));
            return false;
        }
        money += in->amount;
    }
    return true;
}

bool check_inputs_types_supported(const transaction& tx)
{
    for (const TxInput& input : tx.vin) {
        if (!std::holds_alternative<txin_to_key>(input)) {
            // The transaction id is computed only on this failure path, so the normal case does
            // not pay for hashing.
            LogError(WrongVariantMessage(InputKindName(input), "cryptonote::txin_to_key") +
                     ", in transaction id=" + KeyText(GetTransactionHash(tx)));
            return false;
        }
    }
    return true;
}

bool check_outs_valid(const transaction& tx)
{
    for (const tx_output& out : tx.vout) {
        const txout_to_key* target = std::get_if<txout_to_key>(&out.target);
        if (target == nullptr) {
            LogError(WrongVariantMessage(TargetKindName(out.target), "cryptonote::txout_to_key") +
                     ", in transaction id=" + KeyText(GetTransactionHash(tx)));
            return false;
        }
        // Version 1 amounts are in the clear, so a zero output is refused. In version 2 the real
        // amount may be hidden in the ring-ct data, and zero is normal here.
        if (tx.version == 1 && out.amount == 0) {
            Log(cnsupport::log_level::warning,
                "zero amount output in transaction id=" + KeyText(GetTransactionHash(tx)));
            return false;
        }
        // Rejects keys that do not decode to a curve point. Unlike the two failures above, this
        // one leaves no log record.
        if (!crypto::is_valid_public_key(target->key)) return false;
    }
    return true;
}

} // namespace cryptonote

// Serializes the transaction to learn its size. A caller that already holds the blob can pass its
// length to get_transaction_weight and spare that work. Exceptions from there pass through.
uint64_t GetTransactionWeightOf(const transaction& tx)
{
    return get_transaction_weight(tx, GetTransactionBlobSize(tx));
}

// Zero can mean no fee or a failed calculation; call get_tx_fee where the difference matters.
uint64_t GetTxFeeOrZero(const transaction& tx)
{
    uint64_t fee = 0;
    if (!get_tx_fee(tx, fee)) return 0;
    return fee;
}

bool CheckOutputsOverflow(const transaction& tx)
{
    uint64_t money = 0;
    for (const tx_output& out : tx.vout) {
        if (out.amount > std::numeric_limits<uint64_t>::max() - money) return false;
        money += out.amount;
    }
    return true;
}

// Since the input check accepts key inputs only, a transaction with a txin_gen input gets false
// here whatever its amounts are.
bool CheckMoneyOverflow(const transaction& tx) { return check_inputs_overflow(tx) && CheckOutputsOverflow(tx); }

uint64_t GetOutputsMoneyAmount(const transaction& tx)
{
    uint64_t money = 0;
    for (const tx_output& out : tx.vout) money += out.amount;
    return money;
}

// ---- outputs of an account ----

namespace cryptonote {

namespace {

/** The one-time key of output_index from a transaction key, or false (logged). */
bool DeriveOutputKey(hw::device& dev, const account_keys& acc, const crypto::public_key& tx_key, size_t output_index,
                     crypto::public_key& output_key)
{
    crypto::key_derivation derivation;
    // Combines the transaction's public key with the account's secret view key into a shared
    // secret, which the sender could compute too.
    const bool derived = dev.generate_key_derivation(tx_key, acc.view_secret_key, derivation);
    if (!derived) {
        LogError("Failed to generate key derivation");
        return false;
    }
    // Mixing in the index gives two outputs to the same address in one transaction different keys.
    const bool ok = dev.derive_public_key(derivation, output_index, acc.address.spend_public_key, output_key);
    // Wiped before ok is examined, so the shared secret is cleared whether or not this derivation
    // worked.
    cn_memwipe(&derivation, sizeof(derivation));
    if (!ok) {
        LogError("Failed to derive public key");
        return false;
    }
    return true;
}

} // namespace

// Tries the transaction's main key first and then, if there are any, the additional key at the
// output's own index. False covers both a foreign output and a failed derivation; the latter is
// logged.
bool is_out_to_acc(const account_keys& acc, const txout_to_key& out_key, const crypto::public_key& tx_pub_key,
                   const std::vector<crypto::public_key>& additional_tx_pub_keys, size_t output_index)
{
    hw::device& dev = acc.get_device();
    crypto::public_key pk;
    if (!DeriveOutputKey(dev, acc, tx_pub_key, output_index, pk)) return false;
    if (pk == out_key.key) return true;
    if (additional_tx_pub_keys.empty()) return false;
    // lookup_acc_outs has already compared the list sizes, but a direct caller may pass a shorter
    // list, and the access below must stay in range.
    if (output_index >= additional_tx_pub_keys.size()) {
        LogError("wrong number of additional tx pubkeys");
        return false;
    }
    if (!DeriveOutputKey(dev, acc, additional_tx_pub_keys[output_index], output_index, pk)) return false;
    return pk == out_key.key;
}

// Appends to outs and adds to money_transfered without resetting them, so several transactions can
// be accumulated; start with an empty list and zero for a single one. If an output has an
// unsupported type, the matches found before it remain in both.
bool lookup_acc_outs(const account_keys& acc, const transaction& tx, const crypto::public_key& tx_pub_key,
                     const std::vector<crypto::public_key>& additional_tx_pub_keys, std::vector<size_t>& outs,
                     uint64_t& money_transfered)
{
    if (!additional_tx_pub_keys.empty() && additional_tx_pub_keys.size() != tx.vout.size()) {
        LogError("wrong number of additional pubkeys");
        return false;
    }
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const txout_to_key* target = std::get_if<txout_to_key>(&tx.vout[i].target);
        if (target == nullptr) {
            LogError("wrong type id in transaction out");
            return false;
        }
        if (is_out_to_acc(acc, *target, tx_pub_key, additional_tx_pub_keys, i)) {
            outs.push_back(i);
            // Adds the plain amount field. Amounts hidden in ring-ct data are not decoded here.
            money_transfered += tx.vout[i].amount;
        }
    }
    return true;
}

} // namespace cryptonote

bool LookupAccountOutputs(const account_keys& acc, const transaction& tx, std::vector<size_t>& outs,
                          uint64_t& money_transfered)
{
    const crypto::public_key tx_pub_key = GetTxPublicKey(tx, 0);
    // Without a transaction key nothing can be derived, so this returns before outs and
    // money_transfered are touched.
    if (tx_pub_key == crypto::public_key{}) return false;
    return lookup_acc_outs(acc, tx, tx_pub_key, GetAdditionalTxPublicKeysFromExtra(tx), outs, money_transfered);
}

// ---- ring-ct expansion ----

namespace cryptonote {

// Fills in what can be rebuilt from the rest of the transaction: the destination key beside each
// commitment and the V list of the bulletproof. Pass base_only when the prunable part is absent,
// as the function then stops after the keys. On failure, keys already copied stay in place.
bool expand_transaction_1(transaction& tx, bool base_only)
{
    if (tx.version < 2 || is_coinbase_transaction(tx)) return true;
    rct::ringCtData& rv = tx.rct_signatures;
    auto log_info = [&](const char* what) {
        Log(cnsupport::log_level::info, std::string(what) + KeyText(HashForLog(tx)));
    };
    // The loops below use one index for vout and outputCommitments, so the sizes must agree first.
    if (rv.outputCommitments.size() != tx.vout.size()) {
        log_info("Failed to parse transaction from blob, bad outPk size in tx ");
        return false;
    }
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const txout_to_key* target = std::get_if<txout_to_key>(&tx.vout[i].target);
        if (target == nullptr) {
            log_info("Unsupported output type in tx ");
            return false;
        }
        std::memcpy(rv.outputCommitments[i].dest.bytes, target->key.data, 32);
    }
    if (base_only || !rct::typeUsesBulletproofs(rv.type)) return true;

    std::vector<rct::Bulletproof>& proofs = rv.prunable.bulletproofs;
    if (proofs.size() != 1) {
        log_info("Failed to parse transaction from blob, bad bulletproofs size in tx ");
        return false;
    }
    rct::Bulletproof& proof = proofs[0];
    // Also protects the subtraction below, which would wrap for a shorter list. An L list has 6
    // entries for the 64 bits of one amount, plus one for each doubling of the outputs.
    if (proof.L.size() < 6) {
        log_info("Failed to parse transaction from blob, bad bulletproofs L size in tx ");
        return false;
    }
    // A proof of 70 or more L entries covers more outputs than any count.
    const size_t rounds = proof.L.size() - 6;
    // Shifting a 64-bit value by 64 or more is undefined, so that case is decided first. For 5
    // outputs, 8 entries give 1 << 2 = 4 and fail, while 9 entries give 8 and pass.
    const bool covers = rounds >= 64 || (uint64_t{1} << rounds) >= tx.vout.size();
    if (!covers) {
        log_info("Failed to parse transaction from blob, bad bulletproofs max outputs in tx ");
        return false;
    }
    if (tx.vout.size() != rv.outputCommitments.size()) {
        LogError("Internal error filling out V");
        return false;
    }
    rct::keyV v(tx.vout.size());
    try {
        // V holds each commitment times 1/8, so multiplying by 8 gives back a commitment that lies
        // in the prime-order group. The local list keeps proof.V unchanged unless every entry
        // succeeds.
        for (size_t i = 0; i < v.size(); ++i) v[i] = rct::scalarmultKey(rv.outputCommitments[i].mask, InverseOfEight());
    } catch (const std::exception&) {
        // Commitments come from the blob; one that is no point fails the
        // parse instead of escaping as an exception.
        log_info("Failed to parse transaction from blob, bad output commitment in tx ");
        return false;
    }
    proof.V = std::move(v);
    return true;
}

} // namespace cryptonote

// ---- amount text ----

namespace cryptonote {

void set_default_decimal_point(unsigned int decimal_point)
{
    switch (decimal_point) {
    case 0:
    case 3:
    case 6:
    case 9:
    case 12:
        g_default_decimal_point.store(decimal_point, std::memory_order_seq_cst);
        return;
    default: {
        const std::string message = "Invalid decimal point specification: " + std::to_string(decimal_point);
        LogError(message);
        throw std::runtime_error(message);
    }
    }
}

std::string get_unit(unsigned int decimal_point)
{
    // kDefaultDecimalPoint is a marker for "use the current setting", so it must be replaced
    // before the switch, which would otherwise throw on it.
    if (decimal_point == kDefaultDecimalPoint) decimal_point = GetDefaultDecimalPoint();
    switch (decimal_point) {
    case 12:
        return "vardel";
    case 9:
        return "millivardel";
    case 6:
        return "microvardel";
    case 3:
        return "nanovardel";
    case 0:
        return "picovardel";
    default: {
        const std::string message = "Invalid decimal point specification: " + std::to_string(decimal_point);
        LogError(message);
        throw std::runtime_error(message);
    }
    }
}

// 32 bytes make 64 hex digits; the result keeps the first 8 and last 8 around four dots, 20
// characters in all.
std::string short_hash_str(const crypto::hash& h)
{
    std::string text = cnsupport::hex_text::to_string(cnsupport::byte_span::of(h));
    if (text.size() != 64) {
        LogError("wrong hash256 with string_tools::pod_to_hex conversion");
        return text;
    }
    return text.substr(0, 8) + "...." + text.substr(56, 8);
}

} // namespace cryptonote

unsigned int GetDefaultDecimalPoint() { return g_default_decimal_point.load(std::memory_order_seq_cst); }

std::string PrintMoney(uint64_t amount, unsigned int decimal_point)
{
    if (decimal_point == kDefaultDecimalPoint) decimal_point = GetDefaultDecimalPoint();
    std::string text = std::to_string(amount);
    if (text.size() < static_cast<size_t>(decimal_point) + 1) {
        // Pads with zeros until one digit is left for the front of the point. Amount 5 with 12
        // decimals becomes 13 digits and prints as 0.000000000005.
        text.insert(0, static_cast<size_t>(decimal_point) + 1 - text.size(), '0');
    }
    // With zero decimals the number stays a plain integer without a trailing point.
    if (decimal_point > 0) text.insert(text.size() - decimal_point, ".");
    return text;
}

// Works on the digits as text, so no floating-point rounding occurs: with 12 decimals, "1.5" loses
// its point, becomes "15", gets 11 zeros and yields 1500000000000. amount is written only on
// success.
bool ParseCryptoNoteAmount(uint64_t& amount, const std::string& text)
{
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    std::string digits = text.substr(begin, end - begin);

    // Read once, so a change of the setting by another thread cannot mix two scales within one
    // parse.
    const size_t decimal_point = GetDefaultDecimalPoint();
    size_t fraction_size = 0;
    const size_t point = digits.find('.');
    if (point != std::string::npos) {
        fraction_size = digits.size() - point - 1;
        // Surplus zeros at the end do not change the value and are dropped; any other digit beyond
        // the supported precision is refused instead of rounded.
        while (fraction_size > decimal_point && digits.back() == '0') {
            digits.pop_back();
            --fraction_size;
        }
        if (fraction_size > decimal_point) return false;
        digits.erase(point, 1);
    }
    // Catches blank text and a lone point, which would otherwise be padded with zeros and accepted
    // as an amount of 0.
    if (digits.empty()) return false;
    digits.append(decimal_point - fraction_size, '0');

    uint64_t value = 0;
    for (char c : digits) {
        // Also rejects signs, inner spaces and a second point, since only the first point was
        // erased.
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. 18446744073709551615 still passes, while
        // the same number ending in 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    amount = value;
    return true;
}

// Multiplies exponent times, so an exponent of 0 gives 1. Results wrap modulo 2^64: 10 to the 19th
// still fits, 10 to the 20th does not.
uint64_t PowerIntegral(uint64_t base, uint64_t exponent)
{
    uint64_t result = 1;
    for (uint64_t i = 0; i < exponent; ++i) result *= base;
    return result;
}

// ---- output offsets ----

std::vector<uint64_t> RelativeOutputOffsetsToAbsolute(const std::vector<uint64_t>& offsets)
{
    std::vector<uint64_t> result = offsets;
    // Each entry adds its already absolute predecessor, so the loop must run forward: {10, 3, 2}
    // becomes {10, 13, 15}.
    for (size_t i = 1; i < result.size(); ++i) result[i] += result[i - 1];
    return result;
}

std::vector<uint64_t> AbsoluteOutputOffsetsToRelative(const std::vector<uint64_t>& offsets)
{
    std::vector<uint64_t> result = offsets;
    // Sorting keeps the differences from going below zero; the caller's order is not preserved.
    std::sort(result.begin(), result.end());
    // Runs from the back so that each predecessor is still absolute when it is subtracted: {10,
    // 13, 15} becomes {10, 3, 2}. Stopping at i > 1 leaves empty and single-entry lists alone.
    for (size_t i = result.size(); i > 1; --i) result[i - 1] -= result[i - 2];
    return result;
}

// ---- passphrase form of a secret key ----

namespace {

void PassphraseHash(const cnsupport::wipeable_string& passphrase, crypto::secret_key& out)
{
    // The slow hash makes each passphrase guess expensive. It is deterministic, so decrypting
    // arrives at the same mask as encrypting.
    cryptonight_slow_hash(passphrase.data(), passphrase.size(), out.data, 0, 0, 0);
}

} // namespace

crypto::secret_key EncryptKeyWithPassphrase(const crypto::secret_key& key, const cnsupport::wipeable_string& passphrase)
{
    crypto::secret_key h;
    PassphraseHash(passphrase, h);
    crypto::secret_key result;
    // Adds the passphrase hash to the key as scalars modulo the group order, so the result has the
    // size of a key and sc_difference can undo it.
    sc_sum(result.data, key.data, h.data);
    return result;
}

// Nothing here detects a wrong passphrase: it simply yields a different scalar. Callers have to
// compare, for example, the public key derived from the result with the expected one.
crypto::secret_key DecryptKeyWithPassphrase(const crypto::secret_key& key, const cnsupport::wipeable_string& passphrase)
{
    crypto::secret_key h;
    PassphraseHash(passphrase, h);
    crypto::secret_key result;
    sc_difference(result.data, key.data, h.data);
    return result;
}
