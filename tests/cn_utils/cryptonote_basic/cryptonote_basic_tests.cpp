/*
 * Pins down the value behaviour of the transaction, block, address and key types: defaults,
 * copying, comparison, checksums and wiping. A cached hash, size or id counts only while its flag
 * is set. The copy tests therefore plant cache values first with the flags clear and then set, and
 * go through both the copy constructor and assignment.
 */
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "cn_utils/cryptonote_basic/synthetic_objects.h"

namespace {

using cn_test::Filled;
using cryptonote::block;
using cryptonote::transaction;

TEST(CnModel, DefaultTransaction)
{
    const transaction tx;
    EXPECT_EQ(tx.version, 1u);
    EXPECT_EQ(tx.unlock_time, 0u);
    EXPECT_TRUE(tx.vin.empty() && tx.vout.empty() && tx.extra.empty() && tx.signatures.empty());
    EXPECT_EQ(tx.rct_signatures.type, 0);
    EXPECT_FALSE(tx.hash_valid || tx.blob_size_valid);
}

TEST(CnModel, TransactionCopyCarriesOnlyValidCaches)
{
    transaction tx = cn_test::AllKindsV1();
    tx.cached_hash = Filled<crypto::hash>(1);
    tx.cached_blob_size = 999;

    // Stale values behind clear flags do not travel.
    const transaction unhashed(tx);
    EXPECT_FALSE(unhashed.hash_valid || unhashed.blob_size_valid);
    EXPECT_EQ(unhashed.cached_hash, crypto::hash{});
    EXPECT_EQ(unhashed.cached_blob_size, 0u);
    EXPECT_EQ(unhashed.vin.size(), 4u);
    EXPECT_EQ(unhashed.signatures, tx.signatures);

    // The two flags are independent: with just this one set, the copy takes the hash and leaves
    // the planted size behind.
    tx.hash_valid = true;
    const transaction hashed(tx);
    EXPECT_TRUE(hashed.hash_valid);
    EXPECT_EQ(hashed.cached_hash, tx.cached_hash);
    EXPECT_FALSE(hashed.blob_size_valid);

    tx.blob_size_valid = true;
    transaction assigned;
    assigned = tx;
    EXPECT_TRUE(assigned.hash_valid && assigned.blob_size_valid);
    EXPECT_EQ(assigned.cached_blob_size, 999u);
    EXPECT_EQ(assigned.extra, tx.extra);

    // Copies are deep.
    assigned.extra.push_back(1);
    // Input 3 of the shared example is the key input, with three offsets. std::get throws if that
    // order ever changes.
    std::get<cryptonote::txin_to_key>(assigned.vin[3]).key_offsets.push_back(5);
    EXPECT_NE(assigned.extra, tx.extra);
    EXPECT_EQ(std::get<cryptonote::txin_to_key>(tx.vin[3]).key_offsets.size(), 3u);
}

TEST(CnModel, BlockCopyAndValueInitialisation)
{
    const block empty{};
    EXPECT_EQ(empty.major_version, 0);
    EXPECT_EQ(empty.minor_version, 0);
    EXPECT_EQ(empty.timestamp, 0u);
    EXPECT_EQ(empty.nonce, 0u);
    EXPECT_EQ(empty.prev_hash, crypto::hash{});
    EXPECT_FALSE(empty.id_valid);
    EXPECT_EQ(empty.miner_tx.version, 1u);
    EXPECT_TRUE(empty.tx_hashes.empty());

    block b;
    b.nonce = 7;
    b.tx_hashes.push_back(Filled<crypto::hash>(2));
    b.cached_id = Filled<crypto::hash>(3);
    const block uncached(b);
    EXPECT_FALSE(uncached.id_valid);
    EXPECT_EQ(uncached.cached_id, crypto::hash{});
    EXPECT_EQ(uncached.nonce, 7u);
    EXPECT_EQ(uncached.tx_hashes, b.tx_hashes);

    b.id_valid = true;
    // Declared first and assigned afterwards, so that operator= runs and not the copy constructor
    // tested above.
    block assigned;
    assigned = b;
    EXPECT_TRUE(assigned.id_valid);
    EXPECT_EQ(assigned.cached_id, b.cached_id);
}

TEST(CnModel, MinBlockWeight)
{
    const struct {
        uint8_t version;
        uint64_t weight;
    } cases[] = {{0, 20000}, {1, 20000}, {2, 60000}, {4, 60000}, {5, 300000}, {12, 300000}, {255, 300000}};
    // The cases sit on both sides of the steps at versions 2 and 5. The int cast prints the
    // version as a number, since a uint8_t would print as a character.
    for (const auto& c : cases) EXPECT_EQ(cryptonote::MinBlockWeightForVersion(c.version), c.weight) << int(c.version);
}

TEST(CnModel, PackedAddressChecksums)
{
    cryptonote::packed_address a;
    std::memset(&a, 0xff, sizeof(a));
    EXPECT_EQ(cryptonote::AddressChecksum(a), 0xbf); // 65 x 255 mod 256
    cryptonote::packed_integrated_address ia;
    std::memset(&ia, 0, sizeof(ia));
    ia.version = 200;
    ia.payment_id.data[7] = 100;
    ia.checksum = 55; // not part of its own sum
    EXPECT_EQ(cryptonote::IntegratedAddressChecksum(ia), 44); // 300 mod 256
}

TEST(CnModel, SecretKeyIsWipedOnDestruction)
{
    // The key is built in storage owned by the test, so its bytes can still be inspected after the
    // destructor has run. alignas is needed because a plain byte array may be aligned too loosely
    // for the key.
    alignas(crypto::secret_key) unsigned char storage[sizeof(crypto::secret_key)];
    auto* key = new (storage) crypto::secret_key(Filled<crypto::ec_scalar>(9));
    EXPECT_EQ(key->data[0], 9);
    using Secret = crypto::secret_key;
    key->~Secret();
    for (size_t i = 0; i < sizeof(storage); ++i) EXPECT_EQ(storage[i], 0) << i;
}

TEST(CnModel, ValueComparisons)
{
    crypto::public_key a = Filled<crypto::public_key>(1), b = a;
    EXPECT_EQ(a, b);
    // Changes the last byte, so a comparison that stopped early would be caught; the scalar below
    // changes the first byte.
    b.data[31] ^= 1;
    EXPECT_NE(a, b);
    crypto::ec_scalar s = Filled<crypto::ec_scalar>(4), t = s;
    EXPECT_TRUE(s == t);
    t.data[0] ^= 0x80;
    EXPECT_TRUE(s != t);
    crypto::signature x = Filled<crypto::signature>(5), y = x;
    EXPECT_EQ(x, y);
    y.r.data[0] ^= 1;
    EXPECT_NE(x, y);
}

} // namespace
