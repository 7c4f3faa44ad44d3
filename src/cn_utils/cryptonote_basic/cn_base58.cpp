#include <cn_utils/cryptonote_basic/cn_base58.h>

#include <cn_utils/crypto/keccak.h>
#include <compat/assertions.h>
#include <util/serialize.h>

#include <array>

namespace cnsupport {

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
static_assert(kAlphabetSize == 58, "base58 alphabet");

// Alphabet positions of the codes '1'..'z'; everything else is outside.
constexpr char kFirstCode = '1';
constexpr char kLastCode = 'z';

constexpr std::array<int8_t, kLastCode - kFirstCode + 1> BuildReverseAlphabet()
{
    std::array<int8_t, kLastCode - kFirstCode + 1> table{};
    for (auto& v : table) v = -1;
    for (size_t i = 0; i < kAlphabetSize; ++i) table[kAlphabet[i] - kFirstCode] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kReverseAlphabet = BuildReverseAlphabet();

int DigitOf(char c)
{
    if (c < kFirstCode || c > kLastCode) return -1;
    return kReverseAlphabet[c - kFirstCode];
}

// Reads the address prefix: 7-bit groups, least significant first. Returns
// the number of bytes used, or 0 for a malformed varint.
size_t ReadPrefixVarint(const std::string& bytes, size_t end, uint64_t& value)
{
    value = 0;
    unsigned int shift = 0;
    size_t i = 0;
    while (i < end) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        ++i;
        // Only the low bit may remain at shift 63.
        if (shift + 7 > 64 && byte >= (1U << (64 - shift))) return 0;
        // A zero byte after the first is not the shortest form.
        if (byte == 0 && shift != 0) return 0;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return i;
        shift += 7;
    }
    // The bytes ran out inside the varint: what was read stands.
    return i;
}

} // namespace

const size_t CN_BASE58_ENCODED_BLOCK_SIZES[CN_BASE58_FULL_BLOCK_SIZE + 1] = {0, 2, 3, 5, 6, 7, 9, 10, 11};

int cn_base58_decoded_block_size(size_t length)
{
    for (size_t bytes = 0; bytes <= CN_BASE58_FULL_BLOCK_SIZE; ++bytes) {
        if (CN_BASE58_ENCODED_BLOCK_SIZES[bytes] == length) return static_cast<int>(bytes);
    }
    return -1;
}

void cn_base58_encode_block(const unsigned char* block, size_t size, char* out)
{
    assert(size >= 1 && size <= CN_BASE58_FULL_BLOCK_SIZE);
    uint64_t num = 0;
    for (size_t i = 0; i < size; ++i) num = (num << 8) | block[i];
    size_t pos = CN_BASE58_ENCODED_BLOCK_SIZES[size];
    while (num > 0) {
        assert(pos > 0);
        --pos;
        out[pos] = kAlphabet[num % kAlphabetSize];
        num /= kAlphabetSize;
    }
}

bool cn_base58_decode_block(const char* block, size_t length, unsigned char* out)
{
    assert(length >= 1 && length <= CN_BASE58_FULL_ENCODED_BLOCK_SIZE);
    const int decoded = cn_base58_decoded_block_size(length);
    if (decoded <= 0) return false;

    unsigned __int128 num = 0;
    unsigned __int128 order = 1;
    for (size_t i = length; i-- > 0;) {
        const int digit = DigitOf(block[i]);
        if (digit < 0) return false;
        // order is at most 58^10, so the product fits 128 bits; the block must fit 64.
        num += order * static_cast<unsigned>(digit);
        if (num >> 64 != 0) return false;
        order *= kAlphabetSize;
    }
    const uint64_t value = static_cast<uint64_t>(num);
    const size_t bytes = static_cast<size_t>(decoded);
    if (bytes < CN_BASE58_FULL_BLOCK_SIZE && (value >> (8 * bytes)) != 0) return false;

    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
    return true;
}

std::string cn_base58_encode(const std::string& data)
{
    if (data.empty()) return std::string();
    const size_t full_blocks = data.size() / CN_BASE58_FULL_BLOCK_SIZE;
    const size_t last_size = data.size() % CN_BASE58_FULL_BLOCK_SIZE;
    const size_t length =
        full_blocks * CN_BASE58_FULL_ENCODED_BLOCK_SIZE + CN_BASE58_ENCODED_BLOCK_SIZES[last_size];

    std::string text(length, kAlphabet[0]);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t i = 0; i < full_blocks; ++i) {
        cn_base58_encode_block(bytes + i * CN_BASE58_FULL_BLOCK_SIZE, CN_BASE58_FULL_BLOCK_SIZE,
                               &text[i * CN_BASE58_FULL_ENCODED_BLOCK_SIZE]);
    }
    if (last_size > 0) {
        cn_base58_encode_block(bytes + full_blocks * CN_BASE58_FULL_BLOCK_SIZE, last_size,
                               &text[full_blocks * CN_BASE58_FULL_ENCODED_BLOCK_SIZE]);
    }
    return text;
}

bool cn_base58_decode(const std::string& text, std::string& data)
{
    data.clear();
    if (text.empty()) return true;
    const size_t full_blocks = text.size() / CN_BASE58_FULL_ENCODED_BLOCK_SIZE;
    const size_t last_length = text.size() % CN_BASE58_FULL_ENCODED_BLOCK_SIZE;
    const int last_size = cn_base58_decoded_block_size(last_length);
    if (last_size < 0) return false;

    std::string out(full_blocks * CN_BASE58_FULL_BLOCK_SIZE + static_cast<size_t>(last_size), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
    for (size_t i = 0; i < full_blocks; ++i) {
        if (!cn_base58_decode_block(text.data() + i * CN_BASE58_FULL_ENCODED_BLOCK_SIZE,
                                    CN_BASE58_FULL_ENCODED_BLOCK_SIZE, bytes + i * CN_BASE58_FULL_BLOCK_SIZE)) {
            return false;
        }
    }
    if (last_length > 0 &&
        !cn_base58_decode_block(text.data() + full_blocks * CN_BASE58_FULL_ENCODED_BLOCK_SIZE, last_length,
                                bytes + full_blocks * CN_BASE58_FULL_BLOCK_SIZE)) {
        return false;
    }
    data.swap(out);
    return true;
}

std::string cn_base58_encode_address(uint64_t prefix, const std::string& payload)
{
    std::string buffer = varint_to_bytes(prefix);
    buffer += payload;
    uint8_t hash[KECCAK_HASH_BYTES];
    keccak_fast_hash(buffer.data(), buffer.size(), hash);
    buffer.append(reinterpret_cast<const char*>(hash), CN_BASE58_CHECKSUM_SIZE);
    return cn_base58_encode(buffer);
}

bool cn_base58_decode_address(const std::string& text, uint64_t& prefix, std::string& payload)
{
    prefix = 0;
    payload.clear();
    std::string bytes;
    if (!cn_base58_decode(text, bytes)) return false;
    if (bytes.size() <= CN_BASE58_CHECKSUM_SIZE) return false;

    const size_t body = bytes.size() - CN_BASE58_CHECKSUM_SIZE;
    uint8_t hash[KECCAK_HASH_BYTES];
    keccak_fast_hash(bytes.data(), body, hash);
    if (bytes.compare(body, CN_BASE58_CHECKSUM_SIZE, reinterpret_cast<const char*>(hash), CN_BASE58_CHECKSUM_SIZE) !=
        0) {
        return false;
    }

    uint64_t value = 0;
    const size_t used = ReadPrefixVarint(bytes, body, value);
    if (used == 0) return false;
    prefix = value;
    payload.assign(bytes, used, body - used);
    return true;
}

} // namespace cnsupport
