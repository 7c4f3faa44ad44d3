// The key device layer: the registry, the software device's fixed answers
// and refusals, subaddress keys against a model of their definition, the
// symmetric key and payment-id mask, output keys and the MLSAG steps.
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/device/device.h>
#include <cn_utils/device/device_default.h>
#include <cn_utils/ringct/rct_ops.h>
#include <cn_utils/ringct/rct_utils.h>

#include "cn_utils/common/debug_log_capture.h"
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using yelt_test::DebugLogCapture;
using yelt_test::FromHex;
using yelt_test::ToHex;

// The group order l, and y = p (no point has it).
const char* const kOrderHex = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";
// Used below wherever a public key or point has to fail to decode.
const char* const kBadPointHex = "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
// Keccak-256 of no bytes (original padding).
const char* const kKeccakEmptyHex = "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470";

// Expects exactly 64 digits. The size check is an EXPECT because the ASSERT macros cannot be used
// in a function that returns a value, so it reports a wrong length but does not stop the copy of
// 32 bytes.
template <typename T>
T FromHex32(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    EXPECT_EQ(v.size(), 32u);
    T out{};
    std::memcpy(static_cast<void*>(&out), v.data(), 32);
    return out;
}

// Compares by raw bytes, which lets a test set an rct::key against a crypto::public_key although
// the types differ. The eight-byte size is there for short hashes.
template <typename T>
std::string Hex(const T& value)
{
    static_assert(sizeof(T) == 32 || sizeof(T) == 8, "keys and short hashes");
    return ToHex(reinterpret_cast<const uint8_t*>(&value), sizeof(T));
}

// Writes the value little-endian into bytes 0 to 7, so 4242 = 0x1092 becomes 92 10 followed by
// zeros. The upper 24 bytes are not written here: the tests rely on a default-constructed
// secret_key being zero. A 64-bit value is far below the group order, so the scalar is already
// reduced.
crypto::secret_key SmallScalar(uint64_t v)
{
    crypto::secret_key s;
    for (int i = 0; i < 8; ++i) s.data[i] = static_cast<unsigned char>(v >> (8 * i));
    return s;
}

// Copies the bytes unchanged, with no reduction. It takes the base type ec_scalar, so both secret
// keys and derived amount scalars can be passed.
rct::key AsKey(const crypto::ec_scalar& s)
{
    rct::key k;
    std::memcpy(k.bytes, s.data, 32);
    return k;
}

// The scalar must be reduced: the derivation refuses values such as the group order itself, and
// the EXPECT then marks the calling test as failed.
crypto::public_key PublicOf(const crypto::secret_key& s)
{
    crypto::public_key p{};
    EXPECT_TRUE(crypto::public_key_from_secret(s, p));
    return p;
}

// An account with spend secret b and view secret v given as small scalars.
cryptonote::account_keys MakeKeys(uint64_t b, uint64_t v)
{
    cryptonote::account_keys keys;
    // Both secrets have to be set before the public keys below are derived from them.
    keys.spend_secret_key = SmallScalar(b);
    keys.view_secret_key = SmallScalar(v);
    keys.address.spend_public_key = PublicOf(keys.spend_secret_key);
    keys.address.view_public_key = PublicOf(keys.view_secret_key);
    return keys;
}

// The subaddress secret as defined: Hs("SubAddr\0" || v || major LE || minor LE).
crypto::secret_key ModelSubaddressSecret(const crypto::secret_key& v, uint32_t major, uint32_t minor)
{
    // The hashed buffer is 8 + 32 + 4 + 4 = 48 bytes; the zero that ends the prefix is part of it.
    std::vector<uint8_t> buf = {'S', 'u', 'b', 'A', 'd', 'd', 'r', 0};
    buf.insert(buf.end(), v.data, v.data + 32);
    for (uint32_t x : {major, minor}) {
        // Written byte by byte so that the order does not depend on the host: 300 gives 2c 01 00
        // 00.
        for (int i = 0; i < 4; ++i) buf.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
    crypto::secret_key m;
    // The hash comes back reduced to a scalar, so m can be added to the spend secret as it is.
    crypto::keccak_to_scalar(buf.data(), buf.size(), m);
    return m;
}

// The device in the global registry is shared by the tests in this process, so a test that changes
// a device, such as by renaming it, makes its own instead.
hw::device& Default() { return hw::get_device("default"); }

TEST(DeviceRegistry, DefaultDescriptorsReachTheSoftwareDevice)
{
    hw::device& d = Default();
    EXPECT_EQ(d.get_name(), "default_core_device");
    EXPECT_NE(dynamic_cast<hw::core::device_default*>(&d), nullptr);
    // Only the text before the first colon picks the device; what follows, further colons
    // included, does not affect the lookup.
    for (const char* descriptor : {"default:", "default:anything", "default:a:b"}) {
        // Compares addresses: each descriptor must lead to the same object, not to an equal one.
        EXPECT_EQ(&hw::get_device(descriptor), &d) << descriptor;
    }
    EXPECT_EQ(hw::device_registry_instance(), hw::device_registry_instance());
}

TEST(DeviceRegistry, UnknownDescriptorLogsKnownDevicesAndThrows)
{
    // Names are matched exactly, including case, and a leading colon leaves an empty name. The
    // message carries the descriptor as given, with the part after the colon.
    const struct {
        std::string descriptor;
        std::string message;
    } cases[] = {
        {"", "device not found: "},
        {"Default", "device not found: Default"},
        {"ledger:0001", "device not found: ledger:0001"},
        {":default", "device not found: :default"},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        try {
            hw::get_device(c.descriptor);
            // Reached only when the lookup returns; without it a missing exception would let the
            // case pass.
            ADD_FAILURE() << "no exception for '" << c.descriptor << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The log gets a heading that quotes the descriptor, then a line for each registered
        // device. The global registry holds just the default one here.
        EXPECT_EQ(log.Count("[default] error: Device not found in registry: '" + c.descriptor +
                            "'. Known devices: \n"),
                  1u);
        EXPECT_EQ(log.Count("[default] error:  - default\n"), 1u);
    }
}

TEST(DeviceRegistry, AddDeviceRefusesATakenNameAndKeepsTheCallersDevice)
{
    hw::device_registry registry;
    hw::device& original = registry.get_device("default");

    auto dev = std::make_unique<hw::core::device_default>();
    // Kept so that the object can still be recognised after its owner changes.
    hw::device* raw = dev.get();
    // Converted to the base pointer type beforehand. Passing dev directly would create a temporary
    // unique_ptr, and that temporary would own the device and destroy it after a refused call.
    std::unique_ptr<hw::device> owned = std::move(dev);
    // std::move is only a cast; the pointer is emptied when add_device takes it. On a taken name
    // it must return before doing so, which the next check relies on.
    EXPECT_FALSE(registry.add_device("default", std::move(owned)));
    EXPECT_EQ(owned.get(), raw); // still the caller's
    EXPECT_EQ(&registry.get_device("default"), &original);

    // The same device goes in under a free name. Now ownership does pass, so the caller's pointer
    // is null and raw stays valid for as long as the registry lives.
    EXPECT_TRUE(registry.add_device("second", std::move(owned)));
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(&registry.get_device("second:x"), raw);
    EXPECT_EQ(&registry.get_device("default"), &original);

    // Each registry owns its own software device.
    EXPECT_NE(&original, &Default());
}

TEST(DeviceDefault, FixedAnswers)
{
    // A local device, because the rename at the end would otherwise be visible to other tests.
    hw::core::device_default d;
    EXPECT_EQ(d.get_name(), "default_core_device");
    // Not being ready does not stop the software device from working: the calls below succeed
    // without any setup.
    EXPECT_FALSE(d.is_ready());
    EXPECT_EQ(d.get_kind(), hw::device_kind::software);
    EXPECT_EQ(static_cast<int>(d.get_kind()), 0);
    EXPECT_TRUE(d.configure("anything"));
    EXPECT_TRUE(d.try_lock());
    d.lock();
    // Succeeds although lock was called just before, so callers get no mutual exclusion from this
    // device.
    EXPECT_TRUE(d.try_lock()); // locking does nothing
    d.unlock();
    EXPECT_TRUE(d.finish_tx());
    // Any recognisable 32 bytes would do here: the filter has to accept and leave them as they
    // are.
    crypto::key_derivation der = FromHex32<crypto::key_derivation>(kOrderHex);
    EXPECT_TRUE(d.filter_derivation(crypto::public_key{}, der));
    EXPECT_EQ(Hex(der), kOrderHex);
    EXPECT_TRUE(d.set_name("renamed"));
    EXPECT_EQ(d.get_name(), "renamed");
}

TEST(DeviceDefault, UnsupportedOperationsThrowTheirMessages)
{
    hw::core::device_default d;
    cryptonote::account_public_address address{};
    // The lambdas below capture these by reference, so they are declared before the table and
    // outlive it.
    crypto::secret_key a, b;
    const struct {
        // std::function gives lambdas of different types one common type, so they can share a
        // table.
        std::function<void()> call;
        // Compared as a whole, including the file name and number inside it, so those are part of
        // the expected text.
        const char* message;
    } cases[] = {
        {[&] { d.init(); }, "device function not supported: init (device.hpp line 74)."},
        {[&] { d.release(); }, "device function not supported: release (device.hpp line 77)."},
        {[&] { d.connect(); }, "device function not supported: connect (device.hpp line 81)."},
        {[&] { d.disconnect(); }, "device function not supported: disconnect (device.hpp line 84)."},
        {[&] { d.get_public_address(address); },
         "device function not supported: get_public_address (device.hpp line 116)."},
        {[&] { d.get_secret_keys(a, b); }, "device function not supported: get_secret_keys (device.hpp line 119)."},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Unlike a failed registry lookup, which writes the known devices to the log before it
        // throws.
        EXPECT_EQ(log.Text(), ""); // refusals log nothing
    }
}

// Index 0/0 stands for the account itself. No subaddress secret is mixed in, and the single, the
// full-address and the range call must agree on that.
TEST(DeviceDefault, MainAddressIndexGivesTheAccountsOwnKeys)
{
    const cryptonote::account_keys keys = MakeKeys(7, 11);
    hw::device& d = Default();
    const cryptonote::subaddress_index main{0, 0};
    EXPECT_EQ(d.get_subaddress_spend_public_key(keys, main), keys.address.spend_public_key);
    const cryptonote::account_public_address a = d.get_subaddress(keys, main);
    EXPECT_EQ(a.spend_public_key, keys.address.spend_public_key);
    EXPECT_EQ(a.view_public_key, keys.address.view_public_key);
    // The end of the range is exclusive, so 0 to 1 asks for one key.
    const std::vector<crypto::public_key> one = d.get_subaddress_spend_public_keys(keys, 0, 0, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], keys.address.spend_public_key);
}

TEST(DeviceDefault, SubaddressKeysMatchTheirDefinition)
{
    const cryptonote::account_keys keys = MakeKeys(123456789, 987654321);
    hw::device& d = Default();
    const struct {
        // 0/1 and 1/0 would catch swapped indices, 300 needs a second byte and so checks the byte
        // order, and the last pair is the top of the 32-bit range.
        uint32_t major, minor;
    } indices[] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {7, 300}, {0xffffffff, 0xffffffff}};
    for (const auto& ix : indices) {
        SCOPED_TRACE(std::to_string(ix.major) + "/" + std::to_string(ix.minor));
        const cryptonote::subaddress_index index{ix.major, ix.minor};
        // Built from the formula with plain hashing, so the device is not checked against its own
        // code.
        const crypto::secret_key m = ModelSubaddressSecret(keys.view_secret_key, ix.major, ix.minor);
        EXPECT_EQ(Hex(d.get_subaddress_secret_key(keys.view_secret_key, index)), Hex(m));

        // D = (b + m)*G and the subaddress view key is v*D.
        crypto::secret_key spend_sum;
        // The test knows both secrets, so it can add scalars modulo l and multiply the base point
        // once. This reaches the same D as adding the points b*G and m*G.
        sc_sum(spend_sum.data, keys.spend_secret_key.data, m.data);
        const crypto::public_key D = PublicOf(spend_sum);
        EXPECT_EQ(d.get_subaddress_spend_public_key(keys, index), D);
        const cryptonote::account_public_address sub = d.get_subaddress(keys, index);
        EXPECT_EQ(sub.spend_public_key, D);
        crypto::secret_key view_times_sum;
        // v*D = v*(b + m)*G, so the expected view key is again a single base point multiplication.
        sc_product(view_times_sum.data, keys.view_secret_key.data, spend_sum.data);
        EXPECT_EQ(sub.view_public_key, PublicOf(view_times_sum));
    }
}

TEST(DeviceDefault, SubaddressSpendKeyRangesFollowTheSingleKeys)
{
    const cryptonote::account_keys keys = MakeKeys(5, 9);
    hw::device& d = Default();
    // Minor indices 0, 1 and 2; the end of 3 is not included.
    const std::vector<crypto::public_key> first = d.get_subaddress_spend_public_keys(keys, 0, 0, 3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], keys.address.spend_public_key);
    // Starts at 1 because entry 0 was compared with the main key above.
    for (uint32_t minor = 1; minor < 3; ++minor) {
        EXPECT_EQ(first[minor], d.get_subaddress_spend_public_key(keys, {0, minor}));
    }
    // Only 0/0 is the main key: 1/0 is a subaddress.
    const std::vector<crypto::public_key> second = d.get_subaddress_spend_public_keys(keys, 1, 0, 2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0], keys.address.spend_public_key);
    EXPECT_EQ(second[0], d.get_subaddress_spend_public_key(keys, {1, 0}));
    EXPECT_EQ(second[1], d.get_subaddress_spend_public_key(keys, {1, 1}));
    // An empty range of a valid account is an ordinary empty answer. Only a begin greater than the
    // end is an error.
    EXPECT_TRUE(d.get_subaddress_spend_public_keys(keys, 4, 10, 10).empty());
}

TEST(DeviceDefault, SubaddressFailures)
{
    hw::device& d = Default();
    cryptonote::account_keys bad = MakeKeys(5, 9);
    // Only the spend public key is replaced; the secrets and the view key stay valid, so a failure
    // can come from nothing else.
    bad.address.spend_public_key = FromHex32<crypto::public_key>(kBadPointHex);
    const cryptonote::account_keys good = MakeKeys(5, 9);
    const struct {
        // The range function checks the order of its bounds and then decodes the spend key, even
        // when it has nothing to produce: the row with bounds 2 and 2 still throws. The single-key
        // calls fail later, inside the point addition, and so carry a different message.
        std::function<void()> call;
        const char* message;
        const char* log_line; // nullptr when the failure comes from the ring-ct operation
    } cases[] = {
        {[&] { d.get_subaddress_spend_public_keys(good, 0, 3, 2); }, "begin > end", "[default] error: begin > end\n"},
        {[&] { d.get_subaddress_spend_public_keys(bad, 0, 2, 2); },
         "ge_frombytes_vartime failed to convert spend public key",
         "[default] error: ge_frombytes_vartime failed to convert spend public key\n"},
        {[&] { d.get_subaddress_spend_public_keys(bad, 0, 0, 3); },
         "ge_frombytes_vartime failed to convert spend public key",
         "[default] error: ge_frombytes_vartime failed to convert spend public key\n"},
        {[&] { d.get_subaddress_spend_public_key(bad, {0, 1}); }, "ge_frombytes_vartime failed at 240", nullptr},
        {[&] { d.get_subaddress(bad, {0, 1}); }, "ge_frombytes_vartime failed at 240", nullptr},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        if (c.log_line != nullptr) {
            EXPECT_EQ(log.Count(c.log_line), 1u) << log.Text();
        }
    }
    // The main index never decodes the key.
    EXPECT_EQ(d.get_subaddress_spend_public_key(bad, {0, 0}), bad.address.spend_public_key);
}

TEST(DeviceDefault, SymmetricKeyIsTheSlowHashOfBothSecretsAndItsSeparator)
{
    // The separators are part of the hashed input, so a change to either would change the keys or
    // masks derived from it. The literals are repeated below to keep the expected values
    // independent of the constants.
    EXPECT_EQ(hw::core::SYMMETRIC_KEY_SEPARATOR, 0xb4);
    EXPECT_EQ(hw::core::PAYMENT_ID_SEPARATOR, 0xb5);

    const cryptonote::account_keys keys = MakeKeys(0x1122334455667788ull, 0x99aabbccddeeff00ull);
    // View secret, spend secret, separator: 32 + 32 + 1 = 65 bytes. Swapping the two secrets would
    // give a different key.
    uint8_t input[65];
    std::memcpy(input, keys.view_secret_key.data, 32);
    std::memcpy(input + 32, keys.spend_secret_key.data, 32);
    input[64] = 0xb4;
    uint8_t once[32], twice[32];
    cryptonight_slow_hash(input, sizeof(input), once, 0, 0, 0);
    // The second round hashes only the 32-byte result; the secrets and the separator go in once.
    cryptonight_slow_hash(once, 32, twice, 0, 0, 0);

    hw::device& d = Default();
    const struct {
        uint64_t iterations;
        const uint8_t* expected;
    } cases[] = {{0, once}, {1, once}, {2, twice}};
    // The first hash runs whatever the count, so 0 and 1 give the same key, and 2 hashes that
    // result once more.
    for (const auto& c : cases) {
        unsigned char key[32] = {};
        EXPECT_TRUE(d.generate_symmetric_key(keys, key, c.iterations));
        EXPECT_EQ(ToHex(key, 32), ToHex(c.expected, 32)) << c.iterations;
    }
}

TEST(DeviceDefault, PaymentIdMaskIsItsOwnInverse)
{
    hw::device& d = Default();
    const crypto::secret_key r = SmallScalar(31337);
    const crypto::secret_key a = SmallScalar(4242);
    const crypto::public_key A = PublicOf(a);
    const crypto::hash8 original = {{1, 2, 3, 4, 5, 6, 7, 8}};

    crypto::hash8 id = original;
    // The sender's side: the receiver's public key A with the secret r.
    ASSERT_TRUE(d.encrypt_payment_id(id, A, r));
    // The mask is Keccak(8*r*A || separator); the receiver's side gives the same.
    crypto::key_derivation der;
    // Both sides reach the same point because r*A and a*(r*G) are equal, so the mask can be
    // rebuilt here from the receiver's secret.
    ASSERT_TRUE(crypto::generate_key_derivation(PublicOf(r), a, der));
    uint8_t buf[33];
    std::memcpy(buf, der.data, 32);
    buf[32] = 0xb5;
    uint8_t h[32];
    keccak_fast_hash(buf, sizeof(buf), h);
    // The hash is 32 bytes long but the id takes just the first 8.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(id.data[i], original.data[i] ^ h[i]) << i;

    // Decryption is the same call with the roles exchanged: XOR with the same mask a second time
    // restores the id.
    ASSERT_TRUE(d.encrypt_payment_id(id, PublicOf(r), a));
    EXPECT_EQ(id, original);

    crypto::hash8 untouched = original;
    // With a key that does not decode there is no mask, and the id must stay as it was rather than
    // come out half changed.
    EXPECT_FALSE(d.encrypt_payment_id(untouched, FromHex32<crypto::public_key>(kBadPointHex), r));
    EXPECT_EQ(untouched, original);
}

TEST(DeviceDefault, KeyAndScalarOperations)
{
    hw::device& d = Default();
    const crypto::secret_key a = SmallScalar(77);
    const crypto::public_key A = PublicOf(a);
    EXPECT_TRUE(d.verify_keys(a, A));
    EXPECT_FALSE(d.verify_keys(SmallScalar(78), A));
    // The order l is 0 modulo l, but the check refuses secrets that are not fully reduced instead
    // of reducing them.
    EXPECT_FALSE(d.verify_keys(FromHex32<crypto::secret_key>(kOrderHex), A)); // not canonical

    // (l - 1) + 2 = 1 modulo l.
    crypto::secret_key l_minus_1 = FromHex32<crypto::secret_key>(kOrderHex);
    // The lowest byte is 0xed, so taking 1 away gives 0xec without a borrow.
    l_minus_1.data[0] -= 1;
    crypto::secret_key r;
    EXPECT_TRUE(d.add_secret_keys(r, l_minus_1, SmallScalar(2)));
    // The sum is l + 1 as a plain integer; getting 1 shows that the result is reduced.
    EXPECT_EQ(Hex(r), Hex(SmallScalar(1)));

    // scalarmultBase reduces first: (l + 1)*G = G.
    rct::key l_plus_1 = FromHex32<rct::key>(kOrderHex);
    // 0xed becomes 0xee, so there is no carry into the next byte.
    l_plus_1.bytes[0] += 1;
    rct::key out;
    EXPECT_TRUE(d.scalarmultBase(out, l_plus_1));
    EXPECT_EQ(out, rct::G());
    // Multiplying the base point through the general function has to agree with the public key
    // made from the same secret.
    EXPECT_TRUE(d.scalarmultKey(out, rct::G(), AsKey(a)));
    EXPECT_EQ(Hex(out), Hex(A));

    crypto::public_key P{};
    EXPECT_TRUE(d.public_key_from_secret(a, P));
    EXPECT_EQ(P, A);
    // Contrast with scalarmultBase above: deriving a public key rejects an unreduced scalar, while
    // scalarmultBase accepts one and reduces it.
    EXPECT_FALSE(d.public_key_from_secret(FromHex32<crypto::secret_key>(kOrderHex), P));

    crypto::key_image image{}, expected_image{};
    EXPECT_TRUE(d.compute_key_image(A, a, image));
    crypto::compute_key_image(A, a, expected_image);
    EXPECT_EQ(image, expected_image);
}

TEST(DeviceDefault, KeyPairsAndTransactionKeys)
{
    hw::device& d = Default();
    crypto::public_key pub{};
    crypto::secret_key sec;
    // A supplied scalar fixes the pair, so the result can be compared with a constant: for scalar
    // 1 the public key is the base point itself. The returned value is the scalar that was
    // supplied.
    const crypto::secret_key source = d.generate_key_pair(pub, sec, SmallScalar(1), true);
    EXPECT_EQ(Hex(pub), "5866666666666666666666666666666666666666666666666666666666666666");
    EXPECT_EQ(Hex(source), Hex(SmallScalar(1)));

    crypto::secret_key k1, k2;
    EXPECT_TRUE(d.create_tx_key(k1));
    EXPECT_TRUE(d.create_tx_key(k2));
    for (const crypto::secret_key* k : {&k1, &k2}) {
        // sc_check returns 0 for a scalar below the group order, so the three checks ask for a
        // reduced key, a non-zero one and a fresh one on each call. Two equal random keys are too
        // unlikely to matter.
        EXPECT_EQ(sc_check(k->data), 0);
        EXPECT_EQ(sc_is_nonzero(k->data), 1);
    }
    EXPECT_NE(Hex(k1), Hex(k2));
}

TEST(DeviceDefault, MaskedAmountsRoundTrip)
{
    hw::device& d = Default();
    const rct::key secret = AsKey(SmallScalar(99));
    // Hiding and revealing must be called with the same flag; both forms are run with the same
    // secret.
    for (bool compact : {false, true}) {
        rct::maskedAmount m{};
        m.mask = AsKey(SmallScalar(5));
        m.amount = rct::amountToKey(123456789);
        // A copy, so m keeps the plain amount for the comparison after hiding.
        rct::maskedAmount hidden = m;
        EXPECT_TRUE(d.hide_masked_amount(hidden, secret, compact));
        EXPECT_NE(hidden.amount, m.amount);
        EXPECT_TRUE(d.reveal_masked_amount(hidden, secret, compact));
        // Compared as a 64-bit number, so both forms are held to the same amount.
        EXPECT_EQ(rct::keyToAmount(hidden.amount), 123456789u) << compact;
    }
}

// ---- output keys ----

struct OutputCase {
    const char* name;
    size_t tx_version;
    // Only sets the flag on the destination; the address itself stays that of a plain account.
    bool subaddress;
    // Asks for one more public key for this output, made from the additional secret at the
    // output's index.
    bool need_additional;
    bool change; // destination is the change address
};

// Gives each test a sender, a receiver and transaction keys from small fixed scalars. The tests
// know the secrets of both sides, so they can compute as the receiver would and compare with what
// the device made as the sender.
class OutputKeys : public ::testing::Test
{
protected:
    OutputKeys() : sender(MakeKeys(1001, 1002)), receiver(MakeKeys(2001, 2002))
    {
        tx_secret = SmallScalar(3003);
        tx_public = PublicOf(tx_secret);
        // Three entries, since the output index selects one of them and the tests go up to index
        // 2.
        additional = {SmallScalar(4001), SmallScalar(4002), SmallScalar(4003)};
    }

    cryptonote::account_keys sender;
    cryptonote::account_keys receiver;
    crypto::secret_key tx_secret;
    // Normally tx_secret*G. Two tests pass another key in its place to see which of the two a
    // derivation uses.
    crypto::public_key tx_public;
    std::vector<crypto::secret_key> additional;
};

TEST_F(OutputKeys, OneTimeKeysAmountKeysAndAdditionalKeys)
{
    const OutputCase cases[] = {
        {"v1 plain", 1, false, false, false},
        {"v2 plain", 2, false, false, false},
        {"v2 plain with additional keys", 2, false, true, false},
        {"v2 subaddress with additional keys", 2, true, true, false},
        {"v2 subaddress without additional keys", 2, true, false, false},
        {"v2 change", 2, false, false, true},
        {"v2 change flagged as subaddress", 2, true, true, true},
    };
    hw::device& d = Default();
    // Not 0, so that an index that gets lost, in the derivation or in the choice of the additional
    // secret, changes the result.
    const size_t index = 2;
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const cryptonote::account_keys& to = c.change ? sender : receiver;
        cryptonote::tx_destination_entry dst;
        dst.address = to.address;
        dst.is_subaddress = c.subaddress;
        // Set in every case. An output counts as change because its address equals this one, so
        // only the rows that pay the sender take that path.
        const std::optional<cryptonote::account_public_address> change_address = sender.address;

        // Expected: the derivation the receiver computes with its view secret.
        const crypto::secret_key& s = additional[index];
        // Just one row meets this condition, the subaddress with additional keys. A plain
        // destination uses the transaction key even when additional keys are wanted, and change
        // does so even when flagged as a subaddress.
        const bool uses_s = c.subaddress && c.need_additional && !c.change;
        crypto::key_derivation der;
        // The device works with the sender's secrets, this line with the receiver's view secret;
        // the two agree because r*(v*G) = v*(r*G).
        ASSERT_TRUE(crypto::generate_key_derivation(uses_s ? PublicOf(s) : tx_public, to.view_secret_key, der));
        crypto::public_key expected_key{};
        ASSERT_TRUE(crypto::derive_public_key(der, index, to.address.spend_public_key, expected_key));

        // One entry is put in beforehand, so the expected counts below are 2 with an additional
        // key and 1 without.
        std::vector<crypto::public_key> additional_public = {PublicOf(SmallScalar(1))}; // kept, appended to
        std::vector<rct::key> amount_keys;
        crypto::public_key output_key{};
        ASSERT_TRUE(d.generate_output_ephemeral_keys(c.tx_version, sender, tx_public, tx_secret, dst, change_address,
                                                     index, c.need_additional, additional, additional_public,
                                                     amount_keys, output_key));
        EXPECT_EQ(output_key, expected_key);

        // Version 1 gets no amount key. From version 2 on, the scalar made from the derivation and
        // index is appended, whichever public key the derivation came from.
        if (c.tx_version > 1) {
            crypto::ec_scalar scalar;
            crypto::derivation_output_scalar(der, index, scalar);
            ASSERT_EQ(amount_keys.size(), 1u);
            EXPECT_EQ(amount_keys[0], AsKey(scalar));
        } else {
            EXPECT_TRUE(amount_keys.empty());
        }

        // Depends on the flag alone, not on whether the output key used s: the change row flagged
        // as a subaddress derives its output from the transaction key and still gets an entry
        // here.
        if (c.need_additional) {
            ASSERT_EQ(additional_public.size(), 2u);
            // s*D for a subaddress, s*G otherwise.
            crypto::public_key expected_extra = PublicOf(s);
            if (c.subaddress) {
                crypto::secret_key s_times_b;
                // The destination's spend key is b*G and b is known here, so s*D is (s*b)*G. For
                // the flagged change row, that is 4003 * 1001 times the base point.
                sc_product(s_times_b.data, s.data, to.spend_secret_key.data);
                expected_extra = PublicOf(s_times_b);
            }
            EXPECT_EQ(additional_public[1], expected_extra);
        } else {
            EXPECT_EQ(additional_public.size(), 1u);
        }
    }
}

TEST_F(OutputKeys, ChangeOutputDerivesFromTheTransactionPublicKey)
{
    // A transaction public key unrelated to the secret: only the change path uses it.
    const crypto::public_key unrelated = PublicOf(SmallScalar(5555));
    cryptonote::tx_destination_entry dst;
    dst.address = sender.address;
    std::vector<crypto::public_key> extra;
    std::vector<rct::key> amount_keys;
    crypto::public_key change_key{}, plain_key{};
    // With the sender's address as change address, the derivation is the sender's view secret
    // times the public key passed in.
    ASSERT_TRUE(Default().generate_output_ephemeral_keys(2, sender, unrelated, tx_secret, dst, sender.address, 0,
                                                         false, additional, extra, amount_keys, change_key));
    // The same destination without a change address: now the derivation comes from tx_secret and
    // the destination's view key, so the unrelated public key has no effect and the two results
    // differ.
    ASSERT_TRUE(Default().generate_output_ephemeral_keys(2, sender, unrelated, tx_secret, dst, std::nullopt, 0,
                                                         false, additional, extra, amount_keys, plain_key));
    crypto::key_derivation der;
    ASSERT_TRUE(crypto::generate_key_derivation(unrelated, sender.view_secret_key, der));
    crypto::public_key expected{};
    ASSERT_TRUE(crypto::derive_public_key(der, 0, sender.address.spend_public_key, expected));
    EXPECT_EQ(change_key, expected);
    EXPECT_NE(plain_key, expected);
}

TEST_F(OutputKeys, FailuresLogPublicKeysOnlyAndLeaveTheOutputKey)
{
    const crypto::public_key bad = FromHex32<crypto::public_key>(kBadPointHex);
    // A valid key with a known value, so that any write to the output on a failing path can be
    // seen.
    const crypto::public_key marker = PublicOf(SmallScalar(1));
    const struct {
        const char* name;
        bool bad_view;
        bool bad_tx_public; // with the destination as change
        // Shows how far the call got. The amount key is appended before the output key is derived,
        // so a bad spend key leaves one entry behind, while a failed derivation leaves none.
        size_t expected_amount_keys;
        std::string log_line;
    } cases[] = {
        {"view key", true, false, 0,
         "[default] error: at creation outs: failed to generate_key_derivation(<" + std::string(kBadPointHex) + ">)\n"},
        {"transaction public key", false, true, 0,
         "[default] error: at creation outs: failed to generate_key_derivation(<" + std::string(kBadPointHex) + ">)\n"},
        {"spend key", false, false, 1,
         "[default] error: at creation outs: failed to derive_public_key(2, <" + std::string(kBadPointHex) + ">)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cryptonote::tx_destination_entry dst;
        dst.address = receiver.address;
        if (c.bad_view) dst.address.view_public_key = bad;
        // The third row sets neither flag, and that means the spend key is the broken one.
        if (!c.bad_view && !c.bad_tx_public) dst.address.spend_public_key = bad;
        std::optional<cryptonote::account_public_address> change;
        // Copied after the edits above, because the destination has to equal the change address
        // for the transaction public key to be used at all.
        if (c.bad_tx_public) change = dst.address;

        DebugLogCapture log;
        std::vector<crypto::public_key> extra;
        std::vector<rct::key> amount_keys;
        crypto::public_key output_key = marker;
        EXPECT_FALSE(Default().generate_output_ephemeral_keys(2, sender, c.bad_tx_public ? bad : tx_public, tx_secret,
                                                              dst, change, 2, false, additional, extra, amount_keys,
                                                              output_key));
        EXPECT_EQ(output_key, marker);
        // No additional key was asked for, so this list has to stay empty even on the path that
        // fails last.
        EXPECT_TRUE(extra.empty());
        EXPECT_EQ(amount_keys.size(), c.expected_amount_keys);
        EXPECT_EQ(log.Count(c.log_line), 1u) << log.Text();
        // No secret key or derivation in the record.
        for (const crypto::secret_key* k : {&sender.view_secret_key, &tx_secret, &receiver.view_secret_key}) {
            EXPECT_EQ(log.Count(Hex(*k)), 0u);
        }
    }
}

TEST_F(OutputKeys, UndecodableSubaddressSpendKeyThrows)
{
    cryptonote::tx_destination_entry dst;
    dst.address = receiver.address;
    dst.address.spend_public_key = FromHex32<crypto::public_key>(kBadPointHex);
    dst.is_subaddress = true;
    std::vector<crypto::public_key> extra;
    std::vector<rct::key> amount_keys;
    crypto::public_key output_key{};
    // The additional key for a subaddress is s times the spend key, and that multiplication throws
    // when the key does not decode. The same bad key without the subaddress flag makes the call
    // return false instead, so callers have to handle both.
    try {
        (void)Default().generate_output_ephemeral_keys(2, sender, tx_public, tx_secret, dst, std::nullopt, 0, true,
                                                       additional, extra, amount_keys, output_key);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ge_frombytes_vartime failed at 197");
    }
}

// ---- MLSAG steps ----

TEST(DeviceMlsag, HashesOfKeyVectors)
{
    hw::device& d = Default();
    rct::key prehash;
    // The text and the two sizes must not influence the result. With both key lists empty there is
    // nothing to hash, which gives the digest of no bytes.
    EXPECT_TRUE(d.mlsag_prehash("ignored", 1, 2, {}, {}, prehash));
    EXPECT_EQ(Hex(prehash), kKeccakEmptyHex);

    const rct::keyV two = {rct::G(), rct::H()};
    EXPECT_TRUE(d.mlsag_prehash("", 0, 0, two, {}, prehash));
    // The expected input is the raw 32-byte keys one after another, with no length or separator
    // between them.
    uint8_t concatenated[64];
    std::memcpy(concatenated, rct::G().bytes, 32);
    std::memcpy(concatenated + 32, rct::H().bytes, 32);
    uint8_t h[32];
    keccak_fast_hash(concatenated, 64, h);
    EXPECT_EQ(Hex(prehash), ToHex(h, 32));

    rct::key c;
    EXPECT_TRUE(d.mlsag_hash(two, c));
    // Reduces h in place, so it has to come after the comparison with the prehash, which needs the
    // raw digest. mlsag_hash is the same hash taken modulo the group order.
    sc_reduce_narrow(h);
    EXPECT_EQ(Hex(c), ToHex(h, 32));
}

TEST(DeviceMlsag, PrepareGivesMultiplesOfTheGeneratorsAndTheKeyImage)
{
    hw::device& d = Default();
    const rct::key Hp = rct::H();
    const rct::key xx = AsKey(SmallScalar(12345));
    rct::key alpha, alphaG, alphaHp, image;
    EXPECT_TRUE(d.mlsag_prepare(Hp, xx, alpha, alphaG, alphaHp, image));
    // alpha is picked by the device, so no fixed values can be expected; the checks recompute each
    // output from the alpha it returned. The image uses the secret xx instead.
    EXPECT_EQ(alphaG, rct::scalarmultBase(alpha));
    EXPECT_EQ(alphaHp, rct::scalarmultKey(Hp, alpha));
    EXPECT_EQ(image, rct::scalarmultKey(Hp, xx));

    rct::key alpha2, alpha2G;
    // The short form has no second base point and returns only alpha and its multiple of G.
    EXPECT_TRUE(d.mlsag_prepare(alpha2, alpha2G));
    EXPECT_EQ(alpha2G, rct::scalarmultBase(alpha2));
    // Each call must draw a new alpha: using one twice with different challenges would let the
    // secret be computed from the two signatures.
    EXPECT_NE(alpha2, alpha);

    try {
        // Hp is the point that cannot be decoded here, and the failure arrives as an exception,
        // not as a false return.
        d.mlsag_prepare(FromHex32<rct::key>(kBadPointHex), xx, alpha, alphaG, alphaHp, image);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ge_frombytes_vartime failed at 188");
    }
}

TEST(DeviceMlsag, SignComputesAlphaMinusCTimesXx)
{
    hw::device& d = Default();
    const rct::key c = AsKey(SmallScalar(987654321));
    const rct::keyV xx = {AsKey(SmallScalar(3)), AsKey(SmallScalar(1ull << 40))};
    const rct::keyV alpha = {AsKey(SmallScalar(10)), AsKey(SmallScalar(1))};
    rct::keyV ss(2);
    // For row 0 the result is 10 - 3 * 987654321, which is negative and wraps to l - 2962962953.
    EXPECT_TRUE(d.mlsag_sign(c, xx, alpha, 2, 2, ss)); // ds_rows equal to rows passes
    for (size_t j = 0; j < 2; ++j) {
        rct::key back;
        // Checks the equation from the other side: adding c*xx back must give alpha, with no
        // subtraction repeated in the test.
        sc_add_product(back.bytes, c.bytes, xx[j].bytes, ss[j].bytes); // ss + c*xx
        EXPECT_EQ(back, alpha[j]) << j;
    }
    rct::keyV empty;
    // Zero rows with empty vectors is a valid call, not a shape error.
    EXPECT_TRUE(d.mlsag_sign(c, {}, {}, 0, 0, empty));
}

TEST(DeviceMlsag, SignChecksShapesInOrderAndWritesNothing)
{
    hw::device& d = Default();
    const rct::key c = AsKey(SmallScalar(2));
    const rct::keyV two(2, AsKey(SmallScalar(1)));
    const rct::keyV one(1, AsKey(SmallScalar(1)));
    const struct {
        // The first row has all three sizes wrong as well, and the dsRows message shows which
        // check runs first. The next three break one size each, and the last shows that zero rows
        // do not excuse a dsRows of 1.
        rct::keyV xx, alpha;
        size_t rows, ds_rows, ss_size;
        const char* message;
    } cases[] = {
        {one, one, 2, 3, 5, "dsRows greater than rows"}, // before any size check
        {one, two, 2, 2, 2, "xx size does not match rows"},
        {two, one, 2, 1, 2, "alpha size does not match rows"},
        {two, two, 2, 0, 3, "ss size does not match rows"},
        {{}, {}, 0, 1, 0, "dsRows greater than rows"},
    };
    for (const auto& t : cases) {
        DebugLogCapture log;
        const rct::key marker = rct::H();
        // Filled with a known point, so an entry written before the checks are finished would show
        // in the loop at the end.
        rct::keyV ss(t.ss_size, marker);
        try {
            d.mlsag_sign(c, t.xx, t.alpha, t.rows, t.ds_rows, ss);
            ADD_FAILURE() << "no exception: " << t.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), t.message);
        }
        EXPECT_EQ(log.Count(std::string("[default] error: ") + t.message + "\n"), 1u);
        for (const rct::key& k : ss) EXPECT_EQ(k, marker);
    }
}

} // namespace
