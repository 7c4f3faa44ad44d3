#include <cn_utils/cryptonote_basic/cryptonote_tx_utils.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/common/hex_text.h>
#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <cn_utils/device/device.h>
#include <compat/assertions.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

using namespace cryptonote;

namespace {

void Log(cnsupport::log_level level, const std::string& message)
{
    cnsupport::log_record(level, "cn", message);
}

void LogError(const std::string& message) { Log(cnsupport::log_level::error, message); }

std::string KeyText(const crypto::public_key& key)
{
    return "<" + cnsupport::hex_text::to_string(cnsupport::byte_span::of(key)) + ">";
}

/** The ascending amounts d * 10^k that fit in 64 bits. */
std::array<uint64_t, 172> DecomposedAmounts()
{
    std::array<uint64_t, 172> table{};
    size_t n = 0;
    uint64_t power = 1;
    for (int k = 0; k <= 19; ++k) {
        for (uint64_t d = 1; d <= 9; ++d) {
            if (power > std::numeric_limits<uint64_t>::max() / d) break;
            table[n++] = d * power;
        }
        if (k < 19) power *= 10;
    }
    assert(n == table.size());
    return table;
}

/** Wipes a key derivation when it leaves scope, also when an exception passes. */
struct WipedDerivation {
    crypto::key_derivation value{};
    ~WipedDerivation() { cn_memwipe(&value, sizeof(value)); }
};

} // namespace

namespace cryptonote {

bool get_block_reward(size_t median_weight, size_t current_block_weight, uint64_t already_generated_coins,
                      uint64_t& reward, uint8_t version)
{
    const unsigned int emission_shift = version < 2 ? 20 : 19;
    const uint64_t final_subsidy = version < 2 ? 300000000000ULL : 600000000000ULL;
    // The supply is 2^64 - 1, so what is left to emit is the complement.
    uint64_t base_reward = (~already_generated_coins) >> emission_shift;
    if (base_reward < final_subsidy) base_reward = final_subsidy;

    const uint64_t median = std::max<uint64_t>(median_weight, MinBlockWeightForVersion(version));
    const uint64_t weight = current_block_weight;
    if (weight <= median) {
        reward = base_reward;
        return true;
    }
    // W > 2M, written so that 2M cannot wrap; inside, M < 2^63.
    if (weight - median > median) {
        LogError("Block cumulative weight is too big: " + std::to_string(weight) + ", expected less than " +
                 std::to_string(2 * median));
        return false;
    }
    assert(median < 0xFFFFFFFFULL && weight < 0xFFFFFFFFULL);
    // base * (2M - W) * W / M^2 without rounding in between: (2M - W) * W is
    // at most M^2 < 2^64, its product with the base fits in 128 bits.
    const uint64_t multiplicand = (2 * median - weight) * weight;
    unsigned __int128 product = static_cast<unsigned __int128>(base_reward) * multiplicand;
    product /= median;
    product /= median;
    reward = static_cast<uint64_t>(product);
    return true;
}

bool construct_miner_tx(size_t height, size_t median_weight, uint64_t already_generated_coins,
                        size_t current_block_weight, uint64_t fee, const account_public_address& miner_address,
                        transaction& tx, const blobdata& extra_nonce, size_t max_outs, uint8_t hard_fork_version)
{
    tx.vin.clear();
    tx.vout.clear();
    tx.extra.clear();
    // Stale signatures or ring-ct data would make the result unserialisable.
    tx.signatures.clear();
    tx.rct_signatures = rct::ringCtData();
    tx.invalidate_hashes();

    crypto::public_key tx_public_key;
    crypto::secret_key tx_secret_key;
    {
        const crypto::secret_key source =
            hw::get_device("default").generate_key_pair(tx_public_key, tx_secret_key, crypto::secret_key(), false);
        (void)source; // the random source itself is not needed; it is wiped here
    }
    AddTxPublicKeyToExtra(tx, tx_public_key);
    if (!extra_nonce.empty() && !add_extra_nonce_to_tx_extra(tx.extra, extra_nonce)) return false;

    uint64_t block_reward = 0;
    if (!get_block_reward(median_weight, current_block_weight, already_generated_coins, block_reward,
                          hard_fork_version)) {
        Log(cnsupport::log_level::warning, "Block is too big");
        return false;
    }
    if (fee > std::numeric_limits<uint64_t>::max() - block_reward) {
        // A wrapped sum would pay far less than the block earns.
        LogError("Block reward and fee overflow");
        return false;
    }
    block_reward += fee;

    uint64_t dust_threshold = 0;
    if (hard_fork_version == 2 || hard_fork_version == 3) {
        block_reward -= block_reward % 100000000ULL;
    } else if (hard_fork_version < 2) {
        dust_threshold = 2000000000ULL;
    }
    std::vector<uint64_t> amounts = DecomposeAmountIntoDigits(block_reward, dust_threshold);

    if (max_outs == 0) {
        LogError("max_out must be non-zero");
        return false;
    }
    if (height == 0 || hard_fork_version >= 4) {
        while (amounts.size() > max_outs) {
            amounts[1] += amounts[0];
            amounts.erase(amounts.begin());
        }
    } else if (amounts.size() > max_outs) {
        LogError("max_out exceeded");
        return false;
    }

    uint64_t summary_amounts = 0;
    for (size_t n = 0; n < amounts.size(); ++n) {
        WipedDerivation derivation;
        if (!crypto::generate_key_derivation(miner_address.view_public_key, tx_secret_key, derivation.value)) {
            LogError("while creating outs: failed to generate_key_derivation(" +
                     KeyText(miner_address.view_public_key) + ")");
            return false;
        }
        crypto::public_key out_key;
        if (!crypto::derive_public_key(derivation.value, n, miner_address.spend_public_key, out_key)) {
            LogError("while creating outs: failed to derive_public_key(" + std::to_string(n) + ", " +
                     KeyText(miner_address.spend_public_key) + ")");
            return false;
        }
        tx.vout.push_back(tx_output{amounts[n], txout_to_key{out_key}});
        summary_amounts += amounts[n];
    }
    if (summary_amounts != block_reward) {
        LogError("Failed to construct miner tx, summary_amounts = " + std::to_string(summary_amounts) +
                 " not equal block_reward = " + std::to_string(block_reward));
        return false;
    }

    tx.version = hard_fork_version >= 4 ? 2 : 1;
    tx.unlock_time = height + 60;
    tx.vin.push_back(txin_gen{height});
    tx.invalidate_hashes();
    return true;
}

} // namespace cryptonote

std::vector<uint64_t> DecomposeAmountIntoDigits(uint64_t amount, uint64_t dust_threshold)
{
    std::vector<uint64_t> chunks;
    if (amount == 0) return chunks;
    bool dust_emitted = false;
    uint64_t dust = 0;
    uint64_t order = 1;
    while (amount != 0) {
        const uint64_t chunk = (amount % 10) * order;
        amount /= 10;
        // The last digit's order can be 10^19; the next one would not fit,
        // and is never needed because amount is then 0.
        if (amount != 0) order *= 10;
        if (dust <= dust_threshold && chunk <= dust_threshold - dust) { // dust + chunk <= threshold
            dust += chunk;
        } else {
            if (!dust_emitted && dust != 0) {
                chunks.push_back(dust);
                dust_emitted = true;
            }
            if (chunk != 0) chunks.push_back(chunk);
        }
    }
    if (!dust_emitted && dust != 0) chunks.push_back(dust);
    return chunks;
}

bool IsValidDecomposedAmount(uint64_t amount)
{
    static const std::array<uint64_t, 172> table = DecomposedAmounts();
    return std::binary_search(table.begin(), table.end(), amount);
}
