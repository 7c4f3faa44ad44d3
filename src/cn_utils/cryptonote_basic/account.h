// A CryptoNote account: the spend and view key pairs, optional multisig
// secret keys, the key device that works on them, the IV of the in-memory
// key encryption and the account's creation time. The key records it is
// built on (device/account_keys.h) sit below, with the key device.
//
// Nothing in the node creates accounts (its wallet keeps keys elsewhere);
// the type is complete so that the CryptoNote code built on it is.
//
// Ownership: secret keys are page-registered while they live and zeroed
// when released; destroying account_keys releases the multisig keys in list
// order, then the view and then the spend secret key. The device is not
// owned (devices belong to the registry of device.h).
//
// Failure: device failures propagate as the device's exceptions; an account
// may then be partly filled. Nothing else here reports an error of its own.
//
// Thread-safety: an account belongs to one thread at a time; nothing locks.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_ACCOUNT_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_ACCOUNT_H

#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>
#include <cn_utils/device/account_keys.h>
#include <cn_utils/device/device.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cryptonote {

class account_base
{
public:
    /** Zero keys on the "default" device, creation time 0. */
    account_base();

    /** Replaces the keys with an empty set on the "default" device; the creation time stays. */
    void reset_keys();

    /**
     * Fills the account from the device: init, connect, then its address and
     * secret keys. The software device refuses init, so this throws after the
     * device pointer is set.
     */
    void create_from_device(hw::device& d);
    /** The same with the registry's device of that name, named after it; throws for an unknown name. */
    void create_from_device(const std::string& device_name);

    /**
     * New spend and view key pairs. The spend key comes from recovery_key
     * when recover is set, else it is random; the view key is derived from
     * the Keccak hash of the spend secret key unless two_random is set, in
     * which case it is random too. Returns what the spend-key generation
     * returns (the recovery key as given, or the random source).
     */
    crypto::secret_key generate(const crypto::secret_key& recovery_key = crypto::secret_key(), bool recover = false,
                                bool two_random = false);

    /** Adopts the keys as given; creation time 2014-04-15 00:00:00 local time. */
    void create_from_keys(const account_public_address& address, const crypto::secret_key& spend_secret_key,
                          const crypto::secret_key& view_secret_key);
    /** The same with an all-zero spend secret key. */
    void create_view_only(const account_public_address& address, const crypto::secret_key& view_secret_key);

    /**
     * Sets the view and spend secret keys, the spend public key and a copy of
     * the multisig keys, then derives the view public key from the view
     * secret key; false when that key is not canonical (the other fields are
     * set all the same).
     */
    [[nodiscard]] bool adopt_multisig_keys(const crypto::secret_key& view_secret_key,
                                           const crypto::secret_key& spend_secret_key,
                                           const crypto::public_key& spend_public_key,
                                           const std::vector<crypto::secret_key>& multisig_keys);

    /** Zeroes the spend secret key and wipes and drops every multisig key. */
    void wipe_spend_key();

    const account_keys& get_keys() const { return keys; }
    account_keys& get_keys() { return keys; }
    /** Seconds since 1970; 0 for a new account. */
    uint64_t get_creation_timestamp() const { return creation_timestamp; }

    /** The standard address text (not a subaddress). */
    std::string get_address_text(network_type nettype) const;
    std::string get_integrated_address_text(const crypto::hash8& payment_id, network_type nettype) const;

private:
    account_keys keys;
    uint64_t creation_timestamp = 0;
};

} // namespace cryptonote

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_ACCOUNT_H
