// CryptoNote address text: the standard address, the subaddress and the
// integrated address (with an 8-byte payment id), each under a numeric
// prefix chosen by the network type, written in the block-wise base58 of
// cn_base58.h; plus the older 132-digit hex form, which parsing still
// accepts. Also the coinbase test of transaction checks and a hash-text
// reader.
//
// Text lengths: a standard address or subaddress (64-byte payload) is 95
// characters, an integrated address (72 bytes) 106.
//
// Failure: parsing reports every failure by false and one record in the
// "cn" log category (none for bad legacy hex); the parse result may then be
// partly filled and is not to be used. A network type outside 0..3 throws
// std::runtime_error("Invalid network type") from every function that takes
// one, before anything else.
//
// Thread-safety: stateless; any thread.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_IMPL_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_IMPL_H

#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstdint>
#include <string>

namespace cryptonote {

/** The network selector: 0 and 3 share the first prefix set; values above 3 are refused. */
enum network_type : uint8_t {
    MAINNET = 0,
    TESTNET = 1,
    STAGENET = 2,
    FAKECHAIN = 3,
};

struct network_address_prefixes {
    uint64_t address_prefix;
    uint64_t integrated_address_prefix;
    uint64_t subaddress_prefix;
};

/** 18/19/42 for types 0 and 3, 53/54/63 for 1, 24/25/36 for 2; throws "Invalid network type" otherwise. */
network_address_prefixes get_network_address_prefixes(network_type nettype);

struct address_parse_info {
    account_public_address address{};
    bool is_subaddress = false;  // the text used the subaddress prefix
    bool has_payment_id = false; // the text used the integrated prefix
    crypto::hash8 payment_id{};  // of an integrated address
};

/**
 * Parses address text of the network type. Base58 text must carry one of
 * the type's three prefixes and an exact payload (64 bytes, 72 for the
 * integrated prefix) whose keys are curve points. A 132-character text is
 * read as the legacy hex form (version 0, the two keys, a byte-sum
 * checksum), whose keys are not checked.
 */
[[nodiscard]] bool get_account_address_from_str(address_parse_info& info, network_type nettype,
                                                const std::string& text);

/** Address text of the two keys, under the subaddress prefix when subaddress is set. */
std::string format_account_address(network_type nettype, bool subaddress, const account_public_address& address);

/** Integrated address text: the two keys and the payment id under the integrated prefix. */
std::string format_integrated_address(network_type nettype, const account_public_address& address,
                                      const crypto::hash8& payment_id);

/** True exactly when the transaction has one input and it is a txin_gen. */
[[nodiscard]] bool is_coinbase_transaction(const transaction& tx);

/**
 * Reads 64 hex digits into the hash. Any other text writes
 * "invalid hash format: <text>" to standard output and returns false.
 */
[[nodiscard]] bool parse_hash_text(const std::string& text, crypto::hash& hash);

} // namespace cryptonote

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_IMPL_H
