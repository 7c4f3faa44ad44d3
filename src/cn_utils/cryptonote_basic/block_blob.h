// The byte strings of CryptoNote blocks that are hashed and that travel
// between the node and its miners:
// - the whole-block blob (five header fields, the miner transaction, the
//   transaction hashes), sent to miners as the block template;
// - the blob of the five header fields alone, the start of a block's
//   hashing blob;
// - the length-prefixed form of a blob, whose hash is a block id;
// The hashing blob of a chain header's CryptoNote part lives beside that
// header (WriteCryptoNoteHashingBlob and GetCryptoNoteHashingBlob in
// primitives/block.h).
//
// Every writer fills its output with whatever was written, also on failure.
//
// Thread-safety: pure functions.
#ifndef YELT_CN_UTILS_CRYPTONOTE_BASIC_BLOCK_BLOB_H
#define YELT_CN_UTILS_CRYPTONOTE_BASIC_BLOCK_BLOB_H

#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <string>

/** The whole-block blob; true when the whole block was written (the miner transaction has a valid shape). */
[[nodiscard]] bool SerializeCryptoNoteBlock(const cryptonote::block& block, cryptonote::blobdata& blob);
/** The same, failure not reported. */
cryptonote::blobdata CryptoNoteBlockBlob(const cryptonote::block& block);

/** The five header fields of a block. */
[[nodiscard]] bool BlockHeaderToBlob(const cryptonote::block_header& header, cryptonote::blobdata& blob);

/** Varint length, then the bytes. */
[[nodiscard]] bool SerializeStringField(const std::string& bytes, cryptonote::blobdata& blob);

#endif // YELT_CN_UTILS_CRYPTONOTE_BASIC_BLOCK_BLOB_H
