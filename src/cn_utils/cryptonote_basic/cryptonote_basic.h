// The in-memory model of CryptoNote transactions and blocks. The node builds
// miner transactions and blocks for its mining interface and parses the
// blocks miners send back; every input and output kind of the format is
// kept, so a parsed blob is written back unchanged.
//
// Byte layouts: cryptonote_serialization.h; the extra bytes: tx_extra.h; the
// ring-ct data: ringct/rct_types.h.
//
// Ownership: every object owns its lists and nested values; copies are deep.
// Caches: a transaction caches its hash and blob size, a block its id; a
// cached value is valid only while its flag is set, and nothing here
// recomputes one (the hashing code of cryptonote_format_utils.h fills them
// through const references, readers clear them). Whoever changes a hashed
// object clears its flags (invalidate_hashes).
//
// Thread-safety: no locks; one caller at a time per object.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_H

#include <cn_utils/crypto/crypto_types.h>
#include <cn_utils/device/account_address.h>
#include <cn_utils/ringct/rct_types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cryptonote {

/** A byte string holding one serialised object. */
using blobdata = std::string;

// ---- inputs ----

/** The input of a miner transaction. */
struct txin_gen {
    uint64_t height = 0; // of the block whose miner transaction this is
};

struct txin_to_script {
    crypto::hash prev{}; // the earlier transaction
    uint64_t prevout = 0;
    std::vector<uint8_t> sigset;
};

struct txout_to_script {
    std::vector<crypto::public_key> keys;
    std::vector<uint8_t> script;
};

struct txin_to_scripthash {
    crypto::hash prev{};
    uint64_t prevout = 0;
    txout_to_script script;
    std::vector<uint8_t> sigset;
};

struct txin_to_key {
    uint64_t amount = 0;
    std::vector<uint64_t> key_offsets; // ring member offsets
    crypto::key_image image{};
};

/** Index order: txin_gen, txin_to_script, txin_to_scripthash, txin_to_key. */
using TxInput = std::variant<txin_gen, txin_to_script, txin_to_scripthash, txin_to_key>;

// ---- outputs ----

struct txout_to_scripthash {
    crypto::hash hash{};
};

struct txout_to_key {
    crypto::public_key key{}; // the one-time output key
};

/** Index order: txout_to_script, txout_to_scripthash, txout_to_key. */
using TxOutTarget = std::variant<txout_to_script, txout_to_scripthash, txout_to_key>;

struct tx_output {
    uint64_t amount = 0; // atomic units
    TxOutTarget target;
};

// ---- transactions ----

class transaction_prefix
{
public:
    uint64_t version = 1; // 1: signatures per input; 2: ring-ct data
    uint64_t unlock_time = 0;
    std::vector<TxInput> vin;
    std::vector<tx_output> vout;
    std::vector<uint8_t> extra; // the raw extra fields (tx_extra.h)
};

class transaction : public transaction_prefix
{
public:
    transaction() = default;
    /** Copies every field; a cached value comes along only when its flag is set. */
    transaction(const transaction& other);
    transaction& operator=(const transaction& other);
    virtual ~transaction() = default;

    /** Clears both cache flags (after any change to the transaction). */
    void invalidate_hashes()
    {
        hash_valid = false;
        blob_size_valid = false;
    }

    // The caches are mutable: hashing a transaction does not change its value.
    mutable bool hash_valid = false;
    mutable bool blob_size_valid = false;
    std::vector<std::vector<crypto::signature>> signatures; // version 1: one list per input
    rct::ringCtData rct_signatures;                         // version 2
    mutable crypto::hash cached_hash{};    // valid only while hash_valid
    mutable uint64_t cached_blob_size = 0; // valid only while blob_size_valid

private:
    void copy_caches_from(const transaction& other);
};

// ---- blocks ----

struct block_header {
    uint8_t major_version = 0;
    uint8_t minor_version = 0;
    uint64_t timestamp = 0;
    crypto::hash prev_hash{}; // id of the previous CryptoNote block
    uint32_t nonce = 0;
};

class block : public block_header
{
public:
    block() = default;
    /** Copies the header, miner_tx and tx_hashes; the id only when it is cached. */
    block(const block& other);
    block& operator=(const block& other);

    void invalidate_hashes() { id_valid = false; }

    mutable bool id_valid = false;
    transaction miner_tx;
    std::vector<crypto::hash> tx_hashes; // the other transactions, in block order
    mutable crypto::hash cached_id{};    // valid only while id_valid
};

// ---- size rules and packed addresses ----

/** 20000 below major version 2, 60000 below 5, else 300000. */
uint64_t MinBlockWeightForVersion(uint8_t major_version);
constexpr uint64_t MaxBlockSize = 500000000;
constexpr uint64_t MaxTransactionSize = 1000000000;

#pragma pack(push, 1)
/** Version byte, address, checksum: 66 bytes. */
struct packed_address {
    uint8_t version;
    account_public_address address;
    uint8_t checksum;
};
/** Version byte, address, 8-byte payment id, checksum: 74 bytes. */
struct packed_integrated_address {
    uint8_t version;
    account_public_address address;
    crypto::hash8 payment_id;
    uint8_t checksum;
};
#pragma pack(pop)
static_assert(sizeof(packed_address) == 66 && sizeof(packed_integrated_address) == 74, "packed layouts");

/** The sum modulo 256 of the 65 bytes before the checksum. */
uint8_t AddressChecksum(const packed_address& address);
/** The sum modulo 256 of the 73 bytes before the checksum. */
uint8_t IntegratedAddressChecksum(const packed_integrated_address& address);

} // namespace cryptonote

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_BASIC_H
