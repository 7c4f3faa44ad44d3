// The key device: the fixed list of CryptoNote key operations that touch an
// account's secrets or a transaction's secret key (derivations, subaddress
// keys, transaction and output keys, MLSAG signing steps), behind one
// interface so that a device holding the keys elsewhere could stand in for
// the in-memory arithmetic. The program has one implementation, the software
// device of device_default.h, registered under the name "default".
//
// Registry: devices are owned by one process-wide registry, keyed by name.
// get_device("default") is how callers reach the software device; the
// lookup uses the descriptor up to its first ':' ("default:anything" finds
// "default"). An unknown name logs the known devices ("default" category)
// and throws std::runtime_error("device not found: <descriptor>").
// References returned by get_device stay valid until the registry is
// cleared, which happens once, at process exit.
//
// Failure: each operation documents its own. Operations a device cannot
// perform throw std::runtime_error; the software device does so for init,
// release, connect, disconnect, get_public_address and get_secret_keys.
//
// Thread-safety: the registry is created once under a lock and only read
// afterwards. The software device keeps no state apart from its name, so any
// number of threads may use it at once; set_name is not synchronised.
#ifndef YELT_CN_UTILS_DEVICE_DEVICE_H
#define YELT_CN_UTILS_DEVICE_DEVICE_H

#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/ringct/rct_types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cryptonote {
struct account_public_address;
struct account_keys;
struct subaddress_index;
struct tx_destination_entry;
} // namespace cryptonote

namespace hw {

/** What kind of device answers; the software device is the only kind. */
enum class device_kind : int { software = 0 };

class device
{
public:
    device() = default;
    virtual ~device() = default;
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // ---- identity and connection ----
    virtual bool is_ready() const = 0;
    virtual bool set_name(const std::string& name) = 0;
    virtual std::string get_name() const = 0;
    virtual bool init() = 0;
    virtual bool release() = 0;
    virtual bool connect() = 0;
    virtual bool disconnect() = 0;
    /** A setting of the device; the software device ignores it. */
    virtual bool configure(const std::string& setting) = 0;
    virtual device_kind get_kind() const = 0;

    // ---- exclusive use (Lockable) ----
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool try_lock() = 0;

    // ---- keys held by the device ----
    virtual bool get_public_address(cryptonote::account_public_address& address) = 0;
    virtual bool get_secret_keys(crypto::secret_key& view_secret_key, crypto::secret_key& spend_secret_key) = 0;
    /**
     * A 32-byte key from the account's two secret keys, costing `iterations`
     * slow hashes (0 counts as 1).
     */
    virtual bool generate_symmetric_key(const cryptonote::account_keys& keys, unsigned char key[32],
                                        uint64_t iterations) = 0;

    // ---- subaddresses ----
    /** The spend public key of a subaddress; index 0/0 gives the account's own. Throws when it does not decode. */
    virtual crypto::public_key get_subaddress_spend_public_key(const cryptonote::account_keys& keys,
                                                               const cryptonote::subaddress_index& index) = 0;
    /**
     * The spend public keys of minor indices begin..end-1 of one account, in
     * order. Throws "begin > end" when end < begin, and
     * "ge_frombytes_vartime failed to convert spend public key" when the
     * spend key does not decode (also for an empty range).
     */
    virtual std::vector<crypto::public_key> get_subaddress_spend_public_keys(const cryptonote::account_keys& keys,
                                                                             uint32_t account, uint32_t begin,
                                                                             uint32_t end) = 0;
    /** The subaddress (spend key D, view key v*D); index 0/0 gives the account's address. */
    virtual cryptonote::account_public_address get_subaddress(const cryptonote::account_keys& keys,
                                                              const cryptonote::subaddress_index& index) = 0;
    /** Hs("SubAddr\0" || sec || major || minor). */
    virtual crypto::secret_key get_subaddress_secret_key(const crypto::secret_key& sec,
                                                         const cryptonote::subaddress_index& index) = 0;

    // ---- keys and points ----
    /** True when sec is canonical and sec*G equals pub. */
    virtual bool verify_keys(const crypto::secret_key& sec, const crypto::public_key& pub) = 0;
    /** aP = a*P; throws when P does not decode. */
    virtual bool scalarmultKey(rct::key& aP, const rct::key& P, const rct::key& a) = 0;
    /** aG = (a mod l)*G. */
    virtual bool scalarmultBase(rct::key& aG, const rct::key& a) = 0;
    /** r = (a + b) mod l. */
    virtual bool add_secret_keys(crypto::secret_key& r, const crypto::secret_key& a, const crypto::secret_key& b) = 0;
    /** As crypto::generate_key_pair. */
    virtual crypto::secret_key generate_key_pair(crypto::public_key& pub, crypto::secret_key& sec,
                                                 const crypto::secret_key& recovery_key = crypto::secret_key(),
                                                 bool recover = false) = 0;

    // ---- derivations ----
    /** As crypto::generate_key_derivation: false when pub does not decode. */
    virtual bool generate_key_derivation(const crypto::public_key& pub, const crypto::secret_key& sec,
                                         crypto::key_derivation& derivation) = 0;
    /** A device's chance to adjust a derivation; the software device does nothing. */
    virtual bool filter_derivation(const crypto::public_key& pub, crypto::key_derivation& derivation) = 0;
    virtual bool derivation_output_scalar(const crypto::key_derivation& derivation, size_t output_index,
                                          crypto::ec_scalar& res) = 0;
    /** As crypto::derive_public_key: false when base does not decode. */
    virtual bool derive_public_key(const crypto::key_derivation& derivation, size_t output_index,
                                   const crypto::public_key& base, crypto::public_key& derived_key) = 0;
    /** As crypto::public_key_from_secret: false when sec is not canonical. */
    virtual bool public_key_from_secret(const crypto::secret_key& sec, crypto::public_key& pub) = 0;
    virtual bool compute_key_image(const crypto::public_key& pub, const crypto::secret_key& sec,
                                   crypto::key_image& image) = 0;

    // ---- transactions ----
    /** A fresh random transaction secret key. */
    virtual bool create_tx_key(crypto::secret_key& tx_key) = 0;
    /**
     * XORs the id with a hash of the derivation of (pub, sec); applying it
     * twice restores the id. False (id unchanged) when pub does not decode.
     */
    virtual bool encrypt_payment_id(crypto::hash8& payment_id, const crypto::public_key& pub,
                                    const crypto::secret_key& sec) = 0;
    virtual bool hide_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact) = 0;
    virtual bool reveal_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact) = 0;
    /**
     * The one-time key of output `output_index` to `destination`, with the
     * amount key (tx_version > 1) appended to amount_keys and, when
     * need_additional_keys is set, the output's extra public key appended to
     * additional_public_keys (additional_secret_keys holds one key per
     * output). False, with an error record, when a derivation or the
     * one-time key fails; output_key is then unchanged.
     */
    virtual bool generate_output_ephemeral_keys(
        size_t tx_version, const cryptonote::account_keys& sender, const crypto::public_key& tx_public_key,
        const crypto::secret_key& tx_secret_key, const cryptonote::tx_destination_entry& destination,
        const std::optional<cryptonote::account_public_address>& change_address, size_t output_index,
        const bool& need_additional_keys, const std::vector<crypto::secret_key>& additional_secret_keys,
        std::vector<crypto::public_key>& additional_public_keys, std::vector<rct::key>& amount_keys,
        crypto::public_key& output_key) = 0;

    // ---- MLSAG signing steps ----
    /** prehash = Keccak-256 of the concatenated hashes; only `hashes` is read. */
    virtual bool mlsag_prehash(const std::string& blob, size_t inputs, size_t outputs, const rct::keyV& hashes,
                               const rct::ctKeyV& output_commitments, rct::key& prehash) = 0;
    /** A random alpha with alpha*G and alpha*Hp, and the key image xx*Hp; throws when Hp does not decode. */
    virtual bool mlsag_prepare(const rct::key& Hp, const rct::key& xx, rct::key& alpha, rct::key& alphaG,
                               rct::key& alphaHp, rct::key& key_image) = 0;
    /** A random alpha and alpha*G. */
    virtual bool mlsag_prepare(rct::key& alpha, rct::key& alphaG) = 0;
    /** c = Keccak-256 of the concatenated keys, reduced modulo l. */
    virtual bool mlsag_hash(const rct::keyV& to_hash, rct::key& c) = 0;
    /**
     * ss[j] = alpha[j] - c*xx[j] for every row. Throws, writing nothing,
     * when ds_rows > rows or xx, alpha or ss do not have `rows` entries.
     */
    virtual bool mlsag_sign(const rct::key& c, const rct::keyV& xx, const rct::keyV& alpha, size_t rows,
                            size_t ds_rows, rct::keyV& ss) = 0;
    virtual bool finish_tx() = 0;

protected:
    std::string name; // empty until named
};

/** The devices of the process, by name (byte-wise order); it owns them. */
class device_registry
{
public:
    /** Starts with the software device under "default". */
    device_registry();
    ~device_registry();
    device_registry(const device_registry&) = delete;
    device_registry& operator=(const device_registry&) = delete;

    /**
     * Stores dev under name and takes it. When the name is taken, answers
     * false and leaves both the registry and dev untouched.
     */
    bool add_device(const std::string& name, std::unique_ptr<device>&& dev);

    /** The device named by the descriptor up to its first ':'; throws "device not found: <descriptor>". */
    device& get_device(const std::string& descriptor);

private:
    std::map<std::string, std::unique_ptr<device>> devices;
};

/**
 * The process-wide registry, created on first call (which also registers
 * its release at exit). With clear set it destroys the registry and its
 * devices and returns null; a later call creates a fresh one.
 */
device_registry* device_registry_instance(bool clear = false);

/** get_device on the process-wide registry. */
device& get_device(const std::string& descriptor);

/** add_device on the process-wide registry. */
bool add_device(const std::string& name, std::unique_ptr<device>&& dev);

} // namespace hw

#endif // YELT_CN_UTILS_DEVICE_DEVICE_H
