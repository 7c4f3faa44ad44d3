// The software key device: every supported operation runs in memory on the
// curve arithmetic; the six that need a separate device (init, release,
// connect, disconnect, get_public_address, get_secret_keys) throw
// std::runtime_error("device function not supported: <name> (device.hpp
// line <n>)."). Reach it through hw::get_device("default").
//
// Some operations call others through the interface, so that a device
// overriding the inner one changes the outer one too: the subaddress keys
// use get_subaddress_secret_key, get_subaddress uses
// get_subaddress_spend_public_key, create_tx_key uses generate_key_pair,
// encrypt_payment_id and generate_output_ephemeral_keys use
// generate_key_derivation, derivation_output_scalar and derive_public_key.
//
// Secrets: temporaries derived from secret keys live in page-registered
// memory and are zero-filled before release, also when an exception passes.
//
// Thread-safety: no state apart from the name; see device.h.
#ifndef YELT_CN_UTILS_DEVICE_DEVICE_DEFAULT_H
#define YELT_CN_UTILS_DEVICE_DEVICE_DEFAULT_H

#include <cn_utils/device/device.h>

#include <cstdint>

namespace hw {
namespace core {

/** Separates the key of generate_symmetric_key from other uses of the two secret keys. */
constexpr uint8_t SYMMETRIC_KEY_SEPARATOR = 0xb4;
/** Separates the payment-id mask from other uses of a derivation. */
constexpr uint8_t PAYMENT_ID_SEPARATOR = 0xb5;

class device_default : public device
{
public:
    /** Named "default_core_device". */
    device_default();
    ~device_default() override;

    bool is_ready() const override;
    bool set_name(const std::string& name) override;
    std::string get_name() const override;
    bool init() override;
    bool release() override;
    bool connect() override;
    bool disconnect() override;
    bool configure(const std::string& setting) override;
    device_kind get_kind() const override;

    void lock() override;
    void unlock() override;
    bool try_lock() override;

    bool get_public_address(cryptonote::account_public_address& address) override;
    bool get_secret_keys(crypto::secret_key& view_secret_key, crypto::secret_key& spend_secret_key) override;
    bool generate_symmetric_key(const cryptonote::account_keys& keys, unsigned char key[32],
                                uint64_t iterations) override;

    crypto::public_key get_subaddress_spend_public_key(const cryptonote::account_keys& keys,
                                                       const cryptonote::subaddress_index& index) override;
    std::vector<crypto::public_key> get_subaddress_spend_public_keys(const cryptonote::account_keys& keys,
                                                                     uint32_t account, uint32_t begin,
                                                                     uint32_t end) override;
    cryptonote::account_public_address get_subaddress(const cryptonote::account_keys& keys,
                                                      const cryptonote::subaddress_index& index) override;
    crypto::secret_key get_subaddress_secret_key(const crypto::secret_key& sec,
                                                 const cryptonote::subaddress_index& index) override;

    bool verify_keys(const crypto::secret_key& sec, const crypto::public_key& pub) override;
    bool scalarmultKey(rct::key& aP, const rct::key& P, const rct::key& a) override;
    bool scalarmultBase(rct::key& aG, const rct::key& a) override;
    bool add_secret_keys(crypto::secret_key& r, const crypto::secret_key& a, const crypto::secret_key& b) override;
    crypto::secret_key generate_key_pair(crypto::public_key& pub, crypto::secret_key& sec,
                                         const crypto::secret_key& recovery_key = crypto::secret_key(),
                                         bool recover = false) override;

    bool generate_key_derivation(const crypto::public_key& pub, const crypto::secret_key& sec,
                                 crypto::key_derivation& derivation) override;
    bool filter_derivation(const crypto::public_key& pub, crypto::key_derivation& derivation) override;
    bool derivation_output_scalar(const crypto::key_derivation& derivation, size_t output_index,
                                  crypto::ec_scalar& res) override;
    bool derive_public_key(const crypto::key_derivation& derivation, size_t output_index,
                           const crypto::public_key& base, crypto::public_key& derived_key) override;
    bool public_key_from_secret(const crypto::secret_key& sec, crypto::public_key& pub) override;
    bool compute_key_image(const crypto::public_key& pub, const crypto::secret_key& sec,
                           crypto::key_image& image) override;

    bool create_tx_key(crypto::secret_key& tx_key) override;
    bool encrypt_payment_id(crypto::hash8& payment_id, const crypto::public_key& pub,
                            const crypto::secret_key& sec) override;
    bool hide_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact) override;
    bool reveal_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact) override;
    bool generate_output_ephemeral_keys(
        size_t tx_version, const cryptonote::account_keys& sender, const crypto::public_key& tx_public_key,
        const crypto::secret_key& tx_secret_key, const cryptonote::tx_destination_entry& destination,
        const std::optional<cryptonote::account_public_address>& change_address, size_t output_index,
        const bool& need_additional_keys, const std::vector<crypto::secret_key>& additional_secret_keys,
        std::vector<crypto::public_key>& additional_public_keys, std::vector<rct::key>& amount_keys,
        crypto::public_key& output_key) override;

    bool mlsag_prehash(const std::string& blob, size_t inputs, size_t outputs, const rct::keyV& hashes,
                       const rct::ctKeyV& output_commitments, rct::key& prehash) override;
    bool mlsag_prepare(const rct::key& Hp, const rct::key& xx, rct::key& alpha, rct::key& alphaG,
                       rct::key& alphaHp, rct::key& key_image) override;
    bool mlsag_prepare(rct::key& alpha, rct::key& alphaG) override;
    bool mlsag_hash(const rct::keyV& to_hash, rct::key& c) override;
    bool mlsag_sign(const rct::key& c, const rct::keyV& xx, const rct::keyV& alpha, size_t rows, size_t ds_rows,
                    rct::keyV& ss) override;
    bool finish_tx() override;
};

/** Creates the software device and stores it in the registry under "default". */
void register_default_device(device_registry& registry);

} // namespace core
} // namespace hw

#endif // YELT_CN_UTILS_DEVICE_DEVICE_DEFAULT_H
