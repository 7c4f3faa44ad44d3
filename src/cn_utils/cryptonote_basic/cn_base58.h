// The block-wise base58 of CryptoNote address text, and the address layer on
// top of it (a varint prefix, the payload and a 4-byte Keccak checksum).
//
// Unlike the base58 of chain addresses, the bytes are cut into 8-byte blocks
// and each block is written as a fixed number of characters (an 8-byte block
// as 11), so leading zero bytes need no special case and the text length
// follows from the data length alone.
//
// Decoders report every failure (a character outside the alphabet, a length
// no block can have, an overflowing block, a wrong checksum, a malformed
// prefix) by false and write no message.
//
// Thread-safety: stateless apart from constant tables; any thread.
#ifndef YELT_CN_UTILS_COMMON_CN_BASE58_H
#define YELT_CN_UTILS_COMMON_CN_BASE58_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace cnsupport {

/** Bytes in a full block and characters of its text. */
static constexpr size_t CN_BASE58_FULL_BLOCK_SIZE = 8;
static constexpr size_t CN_BASE58_FULL_ENCODED_BLOCK_SIZE = 11;
/** Length of the Keccak checksum at the end of address text. */
static constexpr size_t CN_BASE58_CHECKSUM_SIZE = 4;

/** Text length of a block of 0..8 bytes: 0, 2, 3, 5, 6, 7, 9, 10, 11. */
extern const size_t CN_BASE58_ENCODED_BLOCK_SIZES[CN_BASE58_FULL_BLOCK_SIZE + 1];

/** Bytes of a block whose text has `length` characters; -1 for 1, 4, 8 and lengths above 11. */
int cn_base58_decoded_block_size(size_t length);

/**
 * Writes `size` bytes (1..8) read as one big-endian number into the last
 * CN_BASE58_ENCODED_BLOCK_SIZES[size] characters at out, most significant
 * digit first. Positions the number does not reach keep what the caller put
 * there ('1', the zero digit). A size outside 1..8 is a caller error.
 */
void cn_base58_encode_block(const unsigned char* block, size_t size, char* out);

/**
 * Reads `length` characters (1..11) as one block into
 * cn_base58_decoded_block_size(length) bytes at out. False for a length no
 * block has, a character outside the alphabet, or a value that does not fit
 * the block; out may then hold part of a result. A length outside 1..11 is
 * a caller error.
 */
[[nodiscard]] bool cn_base58_decode_block(const char* block, size_t length, unsigned char* out);

/** The text of data: 11 characters per full block, then the last partial block. Empty for empty data. */
std::string cn_base58_encode(const std::string& data);

/** The reverse of cn_base58_encode. On false data is empty. Empty text gives empty data. */
[[nodiscard]] bool cn_base58_decode(const std::string& text, std::string& data);

/** Address text: the varint of prefix, the payload and the first 4 bytes of their Keccak hash, encoded. */
std::string cn_base58_encode_address(uint64_t prefix, const std::string& payload);

/**
 * The reverse of cn_base58_encode_address. False when the text does not
 * decode, is not longer than the checksum, the checksum does not match, or
 * the prefix varint is malformed (a zero byte after its first, or a value
 * beyond 64 bits). A varint that runs to the end leaves an empty payload.
 * On false prefix is 0 and payload empty.
 */
[[nodiscard]] bool cn_base58_decode_address(const std::string& text, uint64_t& prefix, std::string& payload);

} // namespace cnsupport

#endif // YELT_CN_UTILS_COMMON_CN_BASE58_H
