// The account records the key device works on: an address (spend and view
// public keys), the account's keys with the device that holds them, a
// subaddress index and an output's destination. They sit with the device so
// that the software device can read them; the account built on them is in
// cryptonote_basic/account.h.
//
// Ownership: secret keys are page-registered while they live and zeroed
// when released; destroying account_keys releases the multisig keys in list
// order, then the view and then the spend secret key. The device is not
// owned (devices belong to the registry of device.h).
//
// Thread-safety: one thread at a time per object; nothing locks.
#ifndef YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_H
#define YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_H

#include <cn_utils/crypto/chacha.h>
#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/device/account_address.h>
#include <cn_utils/device/device.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cryptonote {

/** A subaddress: account number, then index within it; 0/0 is the main address. */
struct subaddress_index {
    uint32_t major = 0;
    uint32_t minor = 0;

    bool is_zero() const { return major == 0 && minor == 0; }
};

/** The destination of one output. */
struct tx_destination_entry {
    account_public_address address{};
    bool is_subaddress = false;
};

/** Bytes of the base key of the in-memory key encryption. */
constexpr size_t ACCOUNT_BASE_KEY_SIZE = 32;

struct account_keys {
    account_public_address address{}; // spend public key, then view public key
    crypto::secret_key spend_secret_key;
    crypto::secret_key view_secret_key;
    std::vector<crypto::secret_key> multisig_keys; // empty for an ordinary account
    hw::device* device = &hw::get_device("default"); // not owned
    std::array<uint8_t, CHACHA_IV_SIZE> encryption_iv{}; // zero until first encrypted

    /** Uses d from now on (logged at debug level, "device"). */
    void set_device(hw::device& d);
    hw::device& get_device() const { return *device; }

    /**
     * XORs a key stream of the base key and encryption_iv into the spend
     * key, the view key and each multisig key, in that order. Applying it
     * twice with the same key and IV restores the keys.
     */
    void apply_key_stream(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]);
    /** Draws a fresh encryption_iv, then applies the stream. */
    void encrypt(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]);
    /** Applies the stream with the stored encryption_iv. */
    void decrypt(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]);
    /** XORs the view-key part of the stream into the view key only; its own inverse. */
    void encrypt_view_key(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]);
    void decrypt_view_key(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]);
};

} // namespace cryptonote

#endif // YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_H
