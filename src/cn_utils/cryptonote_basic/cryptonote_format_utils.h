// Identities and checks of CryptoNote transactions and blocks:
// - transaction hashes (version 1: the hash of the blob; version 2: the hash
//   of the prefix, ring-ct base and prunable hashes), with the per-object
//   caches and the process-wide hash counters;
// - the block tree root, hashing blob, id and slow hash, and the height a
//   block's miner transaction names;
// - the blob parsers, which refuse every malformed or trailing byte;
// - the weight, fee, amount-sum, kind and ownership checks of transactions,
//   the expansion of ring-ct data after parsing, amount text and units,
//   output offsets and the passphrase form of a secret key.
//
// All hashes are Keccak-256 (the CryptoNote fast hash).
//
// Failure: false plus one record in log category "cn"; the functions that
// return a value instead throw std::runtime_error with the logged text
// where noted. Parsers leave a partly filled object on failure, which the
// caller discards. A failed hash never marks a cache valid.
//
// Thread-safety: functions work on caller-owned objects (one caller per
// object at a time: hashing fills the object's caches). The hash counters
// and the default decimal point are atomics that any thread may touch.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_H

#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cryptonote {
struct account_keys;
} // namespace cryptonote

// ---- fixed values of the block at height 202612 ----

/** The height whose block id and slow hash are fixed values rather than computed ones. */
constexpr uint64_t kFixedHashHeight = 202612;
/** The whole-block blob digest that makes a block the one at kFixedHashHeight. */
extern const char kFixedHeightBlobDigestHex[65];
/** The id that block receives; any other block whose id computes to it is refused. */
extern const char kFixedHeightBlockIdHex[65];
/** The slow hash of any block at kFixedHashHeight. */
extern const char kFixedHeightLongHashHex[65];

// ---- transaction hashes ----

namespace cryptonote {

/**
 * The transaction hash, computed afresh (no cache, no counter). blob_size,
 * when not null, receives the length of the whole serialised transaction.
 * False (logged) when the transaction, its prefix or its ring-ct sections
 * do not serialise; res and blob_size are then unchanged.
 */
[[nodiscard]] bool calculate_transaction_hash(const transaction& tx, crypto::hash& res, size_t* blob_size = nullptr);

/** The hash of the ring-ct prunable section. False for version 1 (res unchanged) and for a section that does not serialise. */
[[nodiscard]] bool calculate_transaction_prunable_hash(const transaction& tx, crypto::hash& res);
/** The same; throws std::runtime_error("Failed to calculate tx prunable hash") on failure, so always for version 1. */
crypto::hash get_transaction_prunable_hash(const transaction& tx);
/**
 * The hash of a transaction whose prunable section is gone, from the given
 * prunable hash. Throws std::runtime_error for version 1 ("Hash for pruned
 * v1 tx cannot be calculated") and when the base section does not serialise.
 */
crypto::hash get_pruned_transaction_hash(const transaction& tx, const crypto::hash& prunable_hash);

} // namespace cryptonote

/**
 * The cached transaction hash: the first call computes it (counted as
 * hashed) and caches it, later calls return the cache (counted as cached).
 * blob_size, when not null, gets the blob length, serialising at most once
 * per object for it. False when the hash cannot be computed (res unchanged).
 */
[[nodiscard]] bool GetTransactionHash(const cryptonote::transaction& tx, crypto::hash& res,
                                      size_t* blob_size = nullptr);
[[nodiscard]] bool GetTransactionHash(const cryptonote::transaction& tx, crypto::hash& res, size_t& blob_size);
/** The hash alone; the zero hash when it cannot be computed. */
crypto::hash GetTransactionHash(const cryptonote::transaction& tx);

/** The hash of the serialised prefix (of whatever was written for a version other than 1 or 2). */
void GetTransactionPrefixHash(const cryptonote::transaction_prefix& prefix, crypto::hash& res);
crypto::hash GetTransactionPrefixHash(const cryptonote::transaction_prefix& prefix);

/** The fast hash of a blob. */
void GetBlobHash(const cryptonote::blobdata& blob, crypto::hash& res);
crypto::hash GetBlobHash(const cryptonote::blobdata& blob);

/** The CryptoNote tree hash of a list. REQUIRES 1 <= hashes.size() <= 0x10000000. */
void GetTxTreeHash(const std::vector<crypto::hash>& hashes, crypto::hash& res);
crypto::hash GetTxTreeHash(const std::vector<crypto::hash>& hashes);

/** True when both transaction hashes can be computed and are equal. */
bool TransactionsEqual(const cryptonote::transaction& a, const cryptonote::transaction& b);
/** True when both block ids can be computed and are equal. */
bool BlocksEqual(const cryptonote::block& a, const cryptonote::block& b);

// ---- blocks ----

/** The tree root of the miner transaction's hash followed by tx_hashes. */
crypto::hash ComputeBlockTreeRoot(const cryptonote::block& b);

/** Longest hashing blob: 2 + 2 + 10 varint bytes, 32 + 4 header bytes, 32 root bytes, a 10-byte count. */
constexpr size_t kMaxBlockHashingBlobSize = 92;

/** The header fields, the tree root and the varint of tx_hashes.size() + 1 (72 to 92 bytes). */
cryptonote::blobdata GetBlockHashingBlob(const cryptonote::block& b);

namespace cryptonote {
/**
 * The block id, computed afresh: the hash of the length-prefixed hashing
 * blob, except that the block whose blob digest is the fixed one gets the
 * fixed id. False with the zero id when another block computes to the fixed
 * id (logged "Block with block id for 202612 but incorrect block blob hash
 * found!"), and when the block does not serialise.
 */
[[nodiscard]] bool calculate_block_hash(const block& b, crypto::hash& res);
} // namespace cryptonote

/** The cached block id, with the block counters; res is set on failure too (the zero id). */
[[nodiscard]] bool GetBlockId(const cryptonote::block& b, crypto::hash& res);
/** The id alone (the zero id on failure). */
crypto::hash GetBlockId(const cryptonote::block& b);

/**
 * The CryptoNight hash of the hashing blob (variant major_version - 6 above
 * version 6, else 0), or the fixed value at kFixedHashHeight. Always true.
 */
bool GetBlockLongHash(const cryptonote::block& b, crypto::hash& res, uint64_t height);
crypto::hash GetBlockLongHash(const cryptonote::block& b, uint64_t height);

namespace cryptonote {
/** The height of the miner transaction's single coinbase input; 0 (logged) when it has another shape. */
uint64_t get_block_height(const block& b);
} // namespace cryptonote

// ---- blobs ----

/** The whole transaction; true when it serialised (blob holds what was written in any case). */
[[nodiscard]] bool TransactionToBlob(const cryptonote::transaction& tx, cryptonote::blobdata& blob);
cryptonote::blobdata TransactionToBlob(const cryptonote::transaction& tx);
/** The whole block; true when it serialised. */
[[nodiscard]] bool BlockToBlob(const cryptonote::block& b, cryptonote::blobdata& blob);
cryptonote::blobdata BlockToBlob(const cryptonote::block& b);

namespace cryptonote {
/**
 * A whole transaction from a blob that it fills exactly, then its ring-ct
 * data expanded (expand_transaction_1). Both caches are clear afterwards.
 */
[[nodiscard]] bool parse_and_validate_tx_from_blob(const blobdata& blob, transaction& tx);
/** The same, then the transaction hash and the prefix hash. */
[[nodiscard]] bool parse_and_validate_tx_from_blob(const blobdata& blob, transaction& tx, crypto::hash& tx_hash,
                                                   crypto::hash& tx_prefix_hash);
/**
 * The prefix and (version 2 with inputs) the ring-ct base section from the
 * start of a blob; the rest of the blob is not looked at. The signatures
 * and the prunable section come out empty, and both caches clear.
 */
[[nodiscard]] bool parse_and_validate_tx_base_from_blob(const blobdata& blob, transaction& tx);
/** A whole block from a blob that it fills exactly; the id and miner_tx caches are clear afterwards. */
[[nodiscard]] bool parse_and_validate_block_from_blob(const blobdata& blob, block& b);
} // namespace cryptonote

/**
 * The four process-wide counters: transactions hashed, transaction hashes
 * served from the cache, blocks hashed, block ids served from the cache.
 */
void GetHashStats(uint64_t& tx_hashes_calculated, uint64_t& tx_hashes_cached, uint64_t& block_hashes_calculated,
                  uint64_t& block_hashes_cached);

/**
 * The block's hashing blob, from a block blob, copied to out (which must
 * hold kMaxBlockHashingBlobSize bytes). Returns its length, or 0 with out
 * untouched when the blob does not parse as a block.
 */
uint32_t BlockBlobToHashingBlob(const uint8_t* blob, size_t length, uint8_t* out);

// ---- weights, fees and amount sums ----

namespace cryptonote {
/**
 * The weight: blob_size, plus for a bulletproof transaction of more than
 * two outputs four fifths of the bytes its aggregated proof saves against
 * one proof per padded output. Throws std::runtime_error ("Invalid
 * bulletproof clawback", "Weight overflow") when the proofs are malformed.
 */
uint64_t get_transaction_weight(const transaction& tx, size_t blob_size);
/** Inputs minus outputs (version 1, key inputs only) or the ring-ct fee. */
[[nodiscard]] bool get_tx_fee(const transaction& tx, uint64_t& fee);
/** False when an input is not a key input or the input amounts wrap past 2^64 - 1. */
[[nodiscard]] bool check_inputs_overflow(const transaction& tx);
/** The sum of the key inputs' amounts (modulo 2^64); false when an input is not a key input. */
[[nodiscard]] bool get_inputs_money_amount(const transaction& tx, uint64_t& money);
/** False (logged with the transaction id) when an input is not a key input. */
[[nodiscard]] bool check_inputs_types_supported(const transaction& tx);
/** Every output a key output with a valid point; in version 1 none of amount 0. */
[[nodiscard]] bool check_outs_valid(const transaction& tx);
} // namespace cryptonote

/** get_transaction_weight over the length of the serialised transaction. */
uint64_t GetTransactionWeightOf(const cryptonote::transaction& tx);
/** The fee, or 0 when get_tx_fee fails. */
uint64_t GetTxFeeOrZero(const cryptonote::transaction& tx);
/** False when the output amounts wrap past 2^64 - 1. */
bool CheckOutputsOverflow(const cryptonote::transaction& tx);
/** check_inputs_overflow and CheckOutputsOverflow. */
bool CheckMoneyOverflow(const cryptonote::transaction& tx);
/** The sum of the output amounts modulo 2^64. */
uint64_t GetOutputsMoneyAmount(const cryptonote::transaction& tx);

// ---- outputs of an account ----

namespace cryptonote {
/**
 * True when the output key is the one the account's keys derive for
 * output_index from tx_pub_key, or from the additional key of that index
 * when additional_tx_pub_keys is not empty. Uses the account's key device.
 */
bool is_out_to_acc(const account_keys& acc, const txout_to_key& out_key, const crypto::public_key& tx_pub_key,
                   const std::vector<crypto::public_key>& additional_tx_pub_keys, size_t output_index);
/**
 * Appends the indices of the outputs that belong to the account and adds
 * their amounts. False when the additional keys are neither absent nor one
 * per output, or an output is not a key output.
 */
[[nodiscard]] bool lookup_acc_outs(const account_keys& acc, const transaction& tx, const crypto::public_key& tx_pub_key,
                                   const std::vector<crypto::public_key>& additional_tx_pub_keys,
                                   std::vector<size_t>& outs, uint64_t& money_transfered);
} // namespace cryptonote

/** lookup_acc_outs with the keys of the transaction's extra; false when it has no public key. */
[[nodiscard]] bool LookupAccountOutputs(const cryptonote::account_keys& acc, const cryptonote::transaction& tx,
                                        std::vector<size_t>& outs, uint64_t& money_transfered);

// ---- ring-ct expansion ----

namespace cryptonote {
/**
 * Rebuilds the ring-ct data a blob does not carry: the commitments'
 * destination keys and, unless base_only, the bulletproof's V list
 * (commitment / 8). True at once for version 1 and coinbase transactions.
 * False (logged) for a commitment list of another length than the outputs,
 * an output that is not a key output, a bulletproof list that is not one
 * proof able to cover the outputs, and a commitment that is not a point.
 */
[[nodiscard]] bool expand_transaction_1(transaction& tx, bool base_only);
} // namespace cryptonote

// ---- amount text ----

/** Stands for "the default decimal point" where a decimal point is taken. */
constexpr unsigned int kDefaultDecimalPoint = 0xFFFFFFFFu;

namespace cryptonote {
/** Accepts 0, 3, 6, 9 and 12; anything else throws std::runtime_error and keeps the default. */
void set_default_decimal_point(unsigned int decimal_point);
/** The unit name of a decimal point (kDefaultDecimalPoint: the default's); throws for any other value. */
std::string get_unit(unsigned int decimal_point = kDefaultDecimalPoint);
/** The first and last 8 hex digits of the hash around "....". */
std::string short_hash_str(const crypto::hash& h);
} // namespace cryptonote

/** The default decimal point (initially 12). */
unsigned int GetDefaultDecimalPoint();
/** The amount in decimal with the point decimal_point digits from the right, left-padded with zeros. */
std::string PrintMoney(uint64_t amount, unsigned int decimal_point = kDefaultDecimalPoint);
/**
 * Decimal text with at most the default decimal point's number of
 * fraction digits (surrounding white space and trailing fraction zeros
 * aside) into atomic units. False for anything else, and above 2^64 - 1.
 */
[[nodiscard]] bool ParseCryptoNoteAmount(uint64_t& amount, const std::string& text);
/** base^exponent by repeated multiplication (wrapping); 1 for exponent 0. */
uint64_t PowerIntegral(uint64_t base, uint64_t exponent);

// ---- output offsets ----

/** Each entry after the first replaced by the running sum. */
std::vector<uint64_t> RelativeOutputOffsetsToAbsolute(const std::vector<uint64_t>& offsets);
/** Sorted ascending, then each entry after the first replaced by its distance to the one before. */
std::vector<uint64_t> AbsoluteOutputOffsetsToRelative(const std::vector<uint64_t>& offsets);

// ---- passphrase form of a secret key ----

/**
 * key + CryptoNight(passphrase) and its inverse, as scalars modulo l. A
 * single unsalted slow hash is a weak key stretch: nothing in the node
 * stores keys this way.
 */
crypto::secret_key EncryptKeyWithPassphrase(const crypto::secret_key& key, const cnsupport::wipeable_string& passphrase);
crypto::secret_key DecryptKeyWithPassphrase(const crypto::secret_key& key, const cnsupport::wipeable_string& passphrase);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_FORMAT_UTILS_H
