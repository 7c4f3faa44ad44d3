// The binary form of CryptoNote transactions and blocks (primitive encodings
// in common/binary_archive.h, ring-ct sections in ringct/rct_types.h).
//
// Transaction prefix: varint version (1 or 2 only), varint unlock_time,
// varint input count and each input as tag + body, varint output count and
// each output (varint amount, tag + body), byte list extra.
//   input tags:  0xFF gen {varint height}; 0x00 to_script {prev 32, varint
//                prevout, byte list sigset}; 0x01 to_scripthash {prev 32,
//                varint prevout, to_script body, byte list sigset}; 0x02
//                to_key {varint amount, varint list key_offsets, image 32}
//   output tags: 0x00 to_script {key list, byte list}; 0x01 to_scripthash
//                {hash 32}; 0x02 to_key {key 32}
// Transaction: the prefix, then version 1: per input its signatures (64
// bytes each, as many as a key input's offsets, none for other kinds, no
// count); version 2 with inputs: the ring-ct base section and, for a
// non-zero type, the prunable section.
// Block: varint major and minor version, varint timestamp, prev_hash 32,
// nonce 4 LE, the miner transaction, the list of transaction hashes.
//
// Failure: false and, for readers, the stream's fail state; see
// binary_archive.h. Readers clear the caches of what they read.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_SERIALIZATION_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_SERIALIZATION_H

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cryptonote {
constexpr uint8_t TXIN_GEN_TAG = 0xff;
constexpr uint8_t TXIN_TO_SCRIPT_TAG = 0x00;
constexpr uint8_t TXIN_TO_SCRIPTHASH_TAG = 0x01;
constexpr uint8_t TXIN_TO_KEY_TAG = 0x02;
constexpr uint8_t TXOUT_TO_SCRIPT_TAG = 0x00;
constexpr uint8_t TXOUT_TO_SCRIPTHASH_TAG = 0x01;
constexpr uint8_t TXOUT_TO_KEY_TAG = 0x02;
} // namespace cryptonote

[[nodiscard]] bool ReadTransaction(BinaryArchiveReader& reader, cryptonote::transaction& tx);
[[nodiscard]] bool WriteTransaction(BinaryArchiveWriter& writer, const cryptonote::transaction& tx);
[[nodiscard]] bool ReadTransactionPrefix(BinaryArchiveReader& reader, cryptonote::transaction_prefix& prefix);
[[nodiscard]] bool WriteTransactionPrefix(BinaryArchiveWriter& writer, const cryptonote::transaction_prefix& prefix);

[[nodiscard]] bool ReadInputList(BinaryArchiveReader& reader, std::vector<cryptonote::TxInput>& inputs);
[[nodiscard]] bool WriteInputList(BinaryArchiveWriter& writer, const std::vector<cryptonote::TxInput>& inputs);
[[nodiscard]] bool ReadOutputList(BinaryArchiveReader& reader, std::vector<cryptonote::tx_output>& outputs);
[[nodiscard]] bool WriteOutputList(BinaryArchiveWriter& writer, const std::vector<cryptonote::tx_output>& outputs);

/** `count` consecutive 64-byte signatures; refused when they cannot fit in the input left. */
[[nodiscard]] bool ReadSignatureList(BinaryArchiveReader& reader, std::vector<crypto::signature>& signatures,
                                     size_t count);

/** The five header fields of a block. */
[[nodiscard]] bool ReadBlockHeaderFields(BinaryArchiveReader& reader, cryptonote::block_header& header);
[[nodiscard]] bool WriteBlockHeaderFields(BinaryArchiveWriter& writer, const cryptonote::block_header& header);
/** A whole block; clears the block's id cache first. No end-of-input check (the blob parser adds it). */
[[nodiscard]] bool ReadBlock(BinaryArchiveReader& reader, cryptonote::block& block);
[[nodiscard]] bool WriteBlock(BinaryArchiveWriter& writer, const cryptonote::block& block);

/** Signatures an input carries in version 1: its key offsets for a key input, none otherwise. */
size_t InputSignatureCount(const cryptonote::TxInput& input);
/** The ring-ct mixin: key offsets of the first input minus 1 when it is a key input, else 0 (wrapping). */
size_t TransactionMixin(const cryptonote::transaction_prefix& prefix);

/**
 * Writes tx into a fresh buffer; blob gets the bytes even when writing
 * failed. True only when WriteTransaction succeeded and the stream stayed good.
 */
[[nodiscard]] bool SerializeTransaction(const cryptonote::transaction& tx, cryptonote::blobdata& blob);
/** The blob alone (failure not reported). */
cryptonote::blobdata SerializeTransactionToString(const cryptonote::transaction& tx);
/** The length of SerializeTransactionToString. */
size_t GetTransactionBlobSize(const cryptonote::transaction& tx);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_CRYPTONOTE_SERIALIZATION_H
