/*
 * Masks an account's secret keys in memory by XOR with a ChaCha20 key stream made from a 32-byte
 * base key and the account's IV. Full masking and view-key masking take the view key's bytes from
 * the same stream position, so either can undo the other's work on that key. XOR is its own
 * inverse, so encryption and decryption of the whole set differ only in whether a new IV is drawn
 * first.
 */
#include <cn_utils/device/account_keys.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/common/mlocker.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/device/account_keys_internal.h>

#include <cstring>
#include <string>
#include <typeinfo>

namespace cryptonote {

namespace detail {

namespace {
struct bytes33 {
    unsigned char data[33];
};
struct bytes32 {
    unsigned char data[32];
};
} // namespace

cnsupport::wipeable_string GetKeyStream(const uint8_t base_key32[32], const uint8_t iv[CHACHA_IV_SIZE],
                                        size_t length)
{
    cnsupport::mlocked<tools::scrubbed<bytes33>> input;
    std::memcpy(input.data, base_key32, 32);
    input.data[32] = KEY_STREAM_SEPARATOR;
    cnsupport::mlocked<tools::scrubbed<bytes32>> stream_key;
    cryptonight_slow_hash(input.data, sizeof(input.data), stream_key.data, 0, 0, 0);

    cnsupport::wipeable_string stream;
    stream.resize(length); // zero bytes: the cipher's output is the key stream itself
    chacha20_stream(stream.data(), length, stream_key.data, iv, stream.data());
    return stream;
}

void CopyKey32(void* destination, const void* source) { std::memcpy(destination, source, 32); }

} // namespace detail

namespace {

void xor_into(crypto::secret_key& key, const cnsupport::wipeable_string& stream, size_t offset)
{
    for (size_t i = 0; i < 32; ++i) key.data[i] ^= static_cast<unsigned char>(stream[offset + i]);
}

} // namespace

void account_keys::set_device(hw::device& d)
{
    device = &d;
    cnsupport::log_record(cnsupport::log_level::debug, "device",
                          std::string("account_keys::set_device device type: ") + typeid(d).name());
}

void account_keys::apply_key_stream(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE])
{
    // With two multisig keys the stream is 32 * 4 = 128 bytes: spend key 0..31, view key 32..63,
    // multisig keys 64..95 and 96..127. The list must keep its order between masking and
    // unmasking, because the position picks the bytes.
    const cnsupport::wipeable_string stream =
        detail::GetKeyStream(base_key32, encryption_iv.data(), 32 * (2 + multisig_keys.size()));
    xor_into(spend_secret_key, stream, 0);
    xor_into(view_secret_key, stream, 32);
    for (size_t i = 0; i < multisig_keys.size(); ++i) xor_into(multisig_keys[i], stream, 64 + 32 * i);
}

void account_keys::encrypt(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE])
{
    // The keys must be unmasked on entry: the new IV replaces the one needed to undo an earlier
    // masking.
    crypto::random_bytes_locked(encryption_iv.size(), encryption_iv.data());
    apply_key_stream(base_key32);
}

void account_keys::decrypt(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE]) { apply_key_stream(base_key32); }

// Bytes 0..31 of the stream are generated but skipped, since they belong to the spend key.
void account_keys::encrypt_view_key(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE])
{
    // The view key takes the same stream bytes as under apply_key_stream.
    const cnsupport::wipeable_string stream = detail::GetKeyStream(base_key32, encryption_iv.data(), 64);
    xor_into(view_secret_key, stream, 32);
}

void account_keys::decrypt_view_key(const uint8_t base_key32[ACCOUNT_BASE_KEY_SIZE])
{
    encrypt_view_key(base_key32);
}

} // namespace cryptonote
