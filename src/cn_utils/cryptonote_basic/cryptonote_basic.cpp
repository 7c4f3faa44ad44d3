#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

namespace cryptonote {

transaction::transaction(const transaction& other)
    : transaction_prefix(other), signatures(other.signatures), rct_signatures(other.rct_signatures)
{
    copy_caches_from(other);
}

transaction& transaction::operator=(const transaction& other)
{
    if (this == &other) return *this;
    transaction_prefix::operator=(other);
    signatures = other.signatures;
    rct_signatures = other.rct_signatures;
    copy_caches_from(other);
    return *this;
}

void transaction::copy_caches_from(const transaction& other)
{
    hash_valid = other.hash_valid;
    cached_hash = other.hash_valid ? other.cached_hash : crypto::hash{};
    blob_size_valid = other.blob_size_valid;
    cached_blob_size = other.blob_size_valid ? other.cached_blob_size : 0;
}

block::block(const block& other)
    : block_header(other), miner_tx(other.miner_tx), tx_hashes(other.tx_hashes)
{
    id_valid = other.id_valid;
    if (id_valid) cached_id = other.cached_id;
}

block& block::operator=(const block& other)
{
    if (this == &other) return *this;
    block_header::operator=(other);
    miner_tx = other.miner_tx;
    tx_hashes = other.tx_hashes;
    id_valid = other.id_valid;
    cached_id = other.id_valid ? other.cached_id : crypto::hash{};
    return *this;
}

uint64_t MinBlockWeightForVersion(uint8_t major_version)
{
    if (major_version < 2) return 20000;
    if (major_version < 5) return 60000;
    return 300000;
}

namespace {

uint8_t SumBytes(const void* data, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned int sum = 0;
    for (size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<uint8_t>(sum);
}

} // namespace

uint8_t AddressChecksum(const packed_address& address)
{
    return SumBytes(&address, sizeof(address) - 1);
}

uint8_t IntegratedAddressChecksum(const packed_integrated_address& address)
{
    return SumBytes(&address, sizeof(address) - 1);
}

} // namespace cryptonote
