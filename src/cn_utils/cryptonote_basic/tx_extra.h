// The extra field of a CryptoNote transaction: a sequence of tagged fields.
//
// Field encodings (varints as in binary_archive.h):
//   0x00 padding     0x00 and size - 1 zero bytes (255 bytes at most); it
//                    runs to the end of the extra, so it can only come last
//   0x01 public key  0x01 and 32 key bytes
//   0x02 nonce       0x02, varint length (at most 255), the bytes
//   0x03 merge-mining tag  0x03, varint L, L bytes holding exactly a varint
//                    depth and a 32-byte merkle root
//   0x04 additional public keys  0x04, varint count, count x 32 bytes
//   0xDE opaque data 0xDE, varint length, the bytes
//   0xA1 yelt block  0xA1, varint length, the node's serialised block
// Nonce contents with a meaning: 0x00 + 32-byte payment id; 0x01 + 8-byte
// encrypted payment id.
//
// Failure: false plus one log record in category "cn"; nothing throws for
// malformed input. A failing writer or removal leaves the extra unchanged.
//
// Thread-safety: pure functions.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_TX_EXTRA_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_TX_EXTRA_H

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <variant>
#include <vector>

namespace cryptonote {

constexpr uint8_t TX_EXTRA_TAG_PADDING = 0x00;
constexpr uint8_t TX_EXTRA_TAG_PUBKEY = 0x01;
constexpr uint8_t TX_EXTRA_NONCE = 0x02;
constexpr uint8_t TX_EXTRA_MERGE_MINING_TAG = 0x03;
constexpr uint8_t TX_EXTRA_TAG_ADDITIONAL_PUBKEYS = 0x04;
constexpr uint8_t TX_EXTRA_TAG_YELT_BLOCK = 0xA1;
constexpr uint8_t TX_EXTRA_TAG_OPAQUE_DATA = 0xDE;

constexpr size_t TX_EXTRA_PADDING_MAX_COUNT = 255;
constexpr size_t TX_EXTRA_NONCE_MAX_COUNT = 255;

constexpr uint8_t TX_EXTRA_NONCE_PAYMENT_ID = 0x00;
constexpr uint8_t TX_EXTRA_NONCE_ENCRYPTED_PAYMENT_ID = 0x01;

struct tx_extra_padding {
    size_t size = 0; // the whole field, tag included
};

struct tx_extra_pub_key {
    crypto::public_key pub_key{};
};

struct tx_extra_nonce {
    blobdata nonce; // at most 255 bytes
};

struct tx_extra_merge_mining_tag {
    uint64_t depth = 0;
    crypto::hash merkle_root{};
};

struct tx_extra_additional_pub_keys {
    std::vector<crypto::public_key> keys;
};

struct tx_extra_opaque_data {
    blobdata data;
};

/** The node's own block, carried in a block template's miner transaction. */
struct tx_extra_yelt_block {
    blobdata blob;
};

using TxExtraField = std::variant<tx_extra_padding, tx_extra_pub_key, tx_extra_nonce, tx_extra_merge_mining_tag,
                                  tx_extra_additional_pub_keys, tx_extra_opaque_data, tx_extra_yelt_block>;

/**
 * Splits extra into fields (the list is cleared first). False, with the
 * fields read so far left in the list and a log record of the extra's size
 * and its first 128 bytes in hex, when a field does not decode or bytes are
 * left over.
 */
[[nodiscard]] bool parse_tx_extra(const std::vector<uint8_t>& extra, std::vector<TxExtraField>& fields);

/**
 * Appends a nonce field. A nonce longer than 255 bytes is refused (logged:
 * "extra nonce could be 255 bytes max") and extra is unchanged.
 */
[[nodiscard]] bool add_extra_nonce_to_tx_extra(std::vector<uint8_t>& extra, const blobdata& nonce);
/** Appends an additional-public-keys field. */
[[nodiscard]] bool add_additional_tx_pub_keys_to_extra(std::vector<uint8_t>& extra,
                                                       const std::vector<crypto::public_key>& keys);
/** Appends a yelt block field. */
[[nodiscard]] bool append_yelt_block_to_extra(std::vector<uint8_t>& extra, const tx_extra_yelt_block& block);
/**
 * Drops every field of the kind `type` (the typeid of one of the seven
 * field types); the others are written back in order, in canonical form.
 * False, with extra unchanged, when extra does not parse.
 */
[[nodiscard]] bool remove_field_from_tx_extra(std::vector<uint8_t>& extra, const std::type_info& type);

} // namespace cryptonote

/** The field body after its tag. Refuses an unknown tag. */
[[nodiscard]] bool ReadExtraField(BinaryArchiveReader& reader, uint8_t tag, cryptonote::TxExtraField& field);
/** A tag byte, then its body. */
[[nodiscard]] bool ReadTaggedExtraField(BinaryArchiveReader& reader, cryptonote::TxExtraField& field);
/** Tag and body; refuses a padding size of 0 or above 255 and a nonce above 255 bytes. */
[[nodiscard]] bool WriteExtraField(BinaryArchiveWriter& writer, const cryptonote::TxExtraField& field);
/** The merge-mining body: a byte list holding exactly a varint depth and the 32-byte root. */
[[nodiscard]] bool ReadMergeMiningTag(BinaryArchiveReader& reader, cryptonote::tx_extra_merge_mining_tag& tag);
[[nodiscard]] bool WriteMergeMiningTag(BinaryArchiveWriter& writer, const cryptonote::tx_extra_merge_mining_tag& tag);

/**
 * True when field is of kind T and `index` had counted down to 0; a field
 * of kind T with a non-zero index lowers it by one. Walking a field list
 * with it finds the index-th field (from 0) of kind T.
 */
template <typename T>
bool IsNthExtraFieldOfKind(const cryptonote::TxExtraField& field, size_t& index)
{
    if (!std::holds_alternative<T>(field)) return false;
    if (index == 0) return true;
    --index;
    return false;
}

/** Copies the index-th yelt block's blob; false (blob untouched) when there is none. */
bool FindYeltBlockField(const std::vector<cryptonote::TxExtraField>& fields, cryptonote::blobdata& blob,
                        size_t index = 0);
/** Copies the index-th additional-keys field's keys; false (keys untouched) when there is none. */
bool FindAdditionalPubKeysField(const std::vector<cryptonote::TxExtraField>& fields,
                                std::vector<crypto::public_key>& keys, size_t index = 0);

/** The index-th public key of extra, or the zero key; fields before a parse failure count. */
crypto::public_key GetTxPublicKeyFromExtra(const std::vector<uint8_t>& extra, size_t index = 0);
crypto::public_key GetTxPublicKey(const cryptonote::transaction_prefix& tx, size_t index = 0);
/** The keys of the first additional-keys field, or an empty list. */
std::vector<crypto::public_key> GetAdditionalTxPublicKeysFromExtra(const std::vector<uint8_t>& extra);
std::vector<crypto::public_key> GetAdditionalTxPublicKeysFromExtra(const cryptonote::transaction_prefix& tx);
/** The first yelt block's blob; false when the extra does not parse or has none. */
[[nodiscard]] bool GetYeltBlockFromExtra(const std::vector<uint8_t>& extra, cryptonote::blobdata& blob);

/** Appends 0x01 and the key, even when a public key is already present. */
void AddTxPublicKeyToExtra(std::vector<uint8_t>& extra, const crypto::public_key& key);
void AddTxPublicKeyToExtra(cryptonote::transaction_prefix& tx, const crypto::public_key& key);

/** The 33-byte nonce 0x00 + payment id. */
void SetPaymentIdToExtraNonce(cryptonote::blobdata& nonce, const crypto::hash& payment_id);
/** The 9-byte nonce 0x01 + encrypted payment id. */
void SetEncryptedPaymentIdToExtraNonce(cryptonote::blobdata& nonce, const crypto::hash8& payment_id);
/** True only for a 33-byte nonce starting 0x00. */
bool GetPaymentIdFromExtraNonce(const cryptonote::blobdata& nonce, crypto::hash& payment_id);
/** True only for a 9-byte nonce starting 0x01. */
bool GetEncryptedPaymentIdFromExtraNonce(const cryptonote::blobdata& nonce, crypto::hash8& payment_id);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_TX_EXTRA_H
