// CryptoNote accounts: construction and reset, creation from a device,
// key generation and adoption, multisig keys, wiping, address texts, and
// the in-memory key-stream encryption.
#include <cn_utils/common/mlocker.h>
#include <cn_utils/crypto/chacha.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/cryptonote_basic/account.h>
#include <cn_utils/device/account_keys_internal.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>
#include <cn_utils/device/device.h>
#include <cn_utils/device/device_default.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cryptonote;
using yelt_test::FromHex;
using yelt_test::ToHex;

// The bytes are little-endian, least significant first. This is the smallest value that is not a
// canonical scalar, so it serves below both as the base of an unreduced recovery key and as a view
// key that has to be refused.
const char* const kOrderHex = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";
// 2014-04-15 and 2014-06-08, 00:00:00 UTC.
constexpr uint64_t kApril15 = 1397520000;
// Recovered accounts are expected to carry this time, while accounts made from given keys carry
// the April one.
constexpr uint64_t kJune8 = 1402185600;

std::string Hex(const crypto::ec_scalar& s) { return ToHex(s.data, 32); }
std::string Hex(const crypto::public_key& p) { return ToHex(p.data, 32); }

// Writes v in little-endian order, so Scalar(1000) starts with e8 03. Only the low eight bytes are
// set here; the other 24 have to come zeroed from the secret_key constructor, or every expected
// value built with this helper would be wrong.
crypto::secret_key Scalar(uint64_t v)
{
    crypto::secret_key s;
    for (int i = 0; i < 8; ++i) s.data[i] = static_cast<unsigned char>(v >> (8 * i));
    return s;
}

// The text has to give at least 32 bytes, because the copy length is fixed. The value is taken as
// it stands and not reduced, which lets tests build non-canonical scalars.
crypto::secret_key ScalarFromHex(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    crypto::secret_key s;
    std::memcpy(s.data, v.data(), 32);
    return s;
}

// A failed derivation is recorded against the running test, but the function still returns, so the
// caller goes on with the zeroed point. Pass canonical scalars only.
crypto::public_key PublicOf(const crypto::secret_key& s)
{
    crypto::public_key p{};
    EXPECT_TRUE(crypto::public_key_from_secret(s, p));
    return p;
}

bool IsZero(const crypto::ec_scalar& s)
{
    for (unsigned char b : s.data) {
        if (b != 0) return false;
    }
    return true;
}

// The view secret derived from a spend secret: Keccak-256 of its bytes, reduced.
crypto::secret_key DerivedViewSecret(const crypto::secret_key& spend)
{
    // The hash can be any 256-bit value, so the reduction is what makes it a canonical scalar that
    // PublicOf accepts.
    crypto::secret_key v;
    keccak_fast_hash(spend.data, 32, v.data);
    sc_reduce_narrow(v.data);
    return v;
}

class Account : public ::testing::Test
{
protected:
    // The expected creation times hold only in UTC. Two hours east of it, midnight on June 8 would
    // convert to 1402178400 instead of 1402185600. tzset makes the C library pick up the changed
    // variable, and the setting stays in force for later tests in the same process.
    void SetUp() override
    {
        // Creation times are local-time conversions.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(Account, NewAccountIsEmptyOnTheDefaultDevice)
{
    const account_base account;
    const account_keys& keys = account.get_keys();
    EXPECT_TRUE(IsZero(keys.spend_secret_key));
    EXPECT_TRUE(IsZero(keys.view_secret_key));
    EXPECT_EQ(Hex(keys.address.spend_public_key), std::string(64, '0'));
    EXPECT_EQ(Hex(keys.address.view_public_key), std::string(64, '0'));
    EXPECT_TRUE(keys.multisig_keys.empty());
    // Addresses are compared, not names: the account has to refer to the one registered device
    // object.
    EXPECT_EQ(&keys.get_device(), &hw::get_device("default"));
    EXPECT_EQ(ToHex(keys.encryption_iv.data(), keys.encryption_iv.size()), std::string(16, '0'));
    EXPECT_EQ(account.get_creation_timestamp(), 0u);
}

// Each piece of state is first moved away from its default, since a reset of an already empty
// account would prove nothing. The creation time is the one value that has to survive.
TEST_F(Account, ResetKeysEmptiesTheKeysAndKeepsTheCreationTime)
{
    // Declared before the account so that it outlives the pointer the account holds to it. It is a
    // separate object from the registered device, so the later pointer comparison can tell whether
    // the reset switched back.
    hw::core::device_default other;
    account_base account;
    account.generate(Scalar(42), true);
    account.get_keys().multisig_keys.push_back(Scalar(7));
    account.get_keys().encryption_iv[3] = 9;
    account.get_keys().set_device(other);
    ASSERT_EQ(account.get_creation_timestamp(), kJune8);

    account.reset_keys();
    const account_keys& keys = account.get_keys();
    EXPECT_TRUE(IsZero(keys.spend_secret_key));
    EXPECT_TRUE(IsZero(keys.view_secret_key));
    EXPECT_EQ(Hex(keys.address.spend_public_key), std::string(64, '0'));
    EXPECT_TRUE(keys.multisig_keys.empty());
    EXPECT_EQ(keys.device, &hw::get_device("default"));
    EXPECT_EQ(keys.encryption_iv[3], 0);
    EXPECT_EQ(account.get_creation_timestamp(), kJune8);
}

// Pins the order inside create_from_device: the device pointer is stored first, then init throws.
// After the exception the account therefore still points at the given device, but no creation time
// has been set.
TEST_F(Account, CreateFromTheSoftwareDeviceStopsAtInitAfterSettingTheDevice)
{
    hw::core::device_default local;
    account_base account;
    try {
        account.create_from_device(local);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The whole message is compared, including the header name and line number inside it, so
        // that text is part of the expected behaviour.
        EXPECT_EQ(std::string(e.what()), "device function not supported: init (device.hpp line 74).");
    }
    EXPECT_EQ(account.get_keys().device, &local);
    EXPECT_EQ(account.get_creation_timestamp(), 0u);
}

// Looks devices up by descriptor. For "default:usb" the registered default device is found
// although the descriptor is longer, and it then takes the full descriptor as its name. Both
// happen before init throws, which is why name and pointer can be checked after the exception.
TEST_F(Account, CreateFromADeviceNameNamesTheDevice)
{
    hw::device& registered = hw::get_device("default");
    const struct {
        const char* descriptor;
        const char* message;
        bool found;
    } cases[] = {
        {"nosuch", "device not found: nosuch", false},
        {"default:usb", "device function not supported: init (device.hpp line 74).", true},
        {"default", "device function not supported: init (device.hpp line 74).", true},
    };
    for (const auto& c : cases) {
        account_base account;
        try {
            account.create_from_device(c.descriptor);
            ADD_FAILURE() << "no exception: " << c.descriptor;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // An unknown name fails at the lookup, so there is no device to compare in that case.
        if (c.found) {
            EXPECT_EQ(registered.get_name(), c.descriptor);
            EXPECT_EQ(account.get_keys().device, &registered);
        }
    }
    // The registered device is shared by the whole process and still carries the descriptor of the
    // last case, so it is given a fixed name again before the test ends.
    ASSERT_TRUE(registered.set_name("default_core_device"));
}

TEST_F(Account, RecoveredKeysAreDeterministic)
{
    // An unreduced recovery scalar: l + 5.
    crypto::secret_key recovery = ScalarFromHex(kOrderHex);
    // The lowest byte goes from 0xed to 0xf2, so there is no carry into the next byte.
    recovery.data[0] += 5;

    account_base a, b;
    const crypto::secret_key returned = a.generate(recovery, true);
    (void)b.generate(recovery, true);
    EXPECT_EQ(Hex(returned), Hex(recovery)); // as given, unreduced

    const account_keys& keys = a.get_keys();
    // l + 5 reduces to 5. The view key further down is derived from these reduced bytes, not from
    // the recovery scalar as it was passed in.
    EXPECT_EQ(Hex(keys.spend_secret_key), Hex(Scalar(5)));
    EXPECT_EQ(Hex(keys.address.spend_public_key), Hex(PublicOf(Scalar(5))));
    EXPECT_EQ(Hex(keys.view_secret_key), Hex(DerivedViewSecret(keys.spend_secret_key)));
    EXPECT_EQ(Hex(keys.address.view_public_key), Hex(PublicOf(keys.view_secret_key)));
    EXPECT_EQ(a.get_creation_timestamp(), kJune8);

    EXPECT_EQ(Hex(b.get_keys().spend_secret_key), Hex(keys.spend_secret_key));
    EXPECT_EQ(Hex(b.get_keys().view_secret_key), Hex(keys.view_secret_key));
    EXPECT_EQ(Hex(b.get_keys().address.view_public_key), Hex(keys.address.view_public_key));
}

// With the third argument set, the spend key is still the recovered one, but the view key no
// longer follows from it. Two accounts from the same scalar therefore share a spend key and differ
// in the view key, so such a view key cannot be restored from the spend key.
TEST_F(Account, TwoRandomKeysMakesTheViewKeyRandom)
{
    account_base a, b;
    (void)a.generate(Scalar(99), true, true);
    (void)b.generate(Scalar(99), true, true);
    EXPECT_EQ(Hex(a.get_keys().spend_secret_key), Hex(Scalar(99)));
    EXPECT_EQ(Hex(b.get_keys().spend_secret_key), Hex(Scalar(99)));
    EXPECT_NE(Hex(a.get_keys().view_secret_key), Hex(b.get_keys().view_secret_key));
    EXPECT_NE(Hex(a.get_keys().view_secret_key), Hex(DerivedViewSecret(Scalar(99))));
    for (const account_base* acc : {&a, &b}) {
        // sc_check returns 0 for a canonical scalar, so a random view key that had not been
        // reduced would be caught here.
        EXPECT_EQ(sc_check(acc->get_keys().view_secret_key.data), 0);
        EXPECT_EQ(Hex(acc->get_keys().address.view_public_key), Hex(PublicOf(acc->get_keys().view_secret_key)));
    }
}

TEST_F(Account, NewRandomKeysAreStampedNow)
{
    account_base a, b;
    // The clock is read on both sides of the generation and has a resolution of one second, so the
    // stamp may equal either reading and the bounds have to be inclusive.
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    const crypto::secret_key returned = a.generate();
    (void)b.generate();
    const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
    EXPECT_GE(a.get_creation_timestamp(), before);
    EXPECT_LE(a.get_creation_timestamp(), after);

    const account_keys& keys = a.get_keys();
    EXPECT_EQ(Hex(returned), Hex(keys.spend_secret_key)); // the random source is already reduced
    EXPECT_NE(Hex(keys.spend_secret_key), Hex(b.get_keys().spend_secret_key));
    EXPECT_EQ(Hex(keys.view_secret_key), Hex(DerivedViewSecret(keys.spend_secret_key)));
    EXPECT_EQ(Hex(keys.address.spend_public_key), Hex(PublicOf(keys.spend_secret_key)));
}

// Covers both ways of taking over existing keys. The address is built from the same scalars 3 and
// 4 that are passed as secrets, so the public and secret halves belong together.
TEST_F(Account, AdoptingGivenKeys)
{
    account_public_address address;
    address.spend_public_key = PublicOf(Scalar(3));
    address.view_public_key = PublicOf(Scalar(4));

    account_base full;
    full.create_from_keys(address, Scalar(3), Scalar(4));
    EXPECT_EQ(Hex(full.get_keys().spend_secret_key), Hex(Scalar(3)));
    EXPECT_EQ(Hex(full.get_keys().view_secret_key), Hex(Scalar(4)));
    EXPECT_EQ(Hex(full.get_keys().address.view_public_key), Hex(address.view_public_key));
    EXPECT_EQ(full.get_creation_timestamp(), kApril15);

    account_base view_only;
    (void)view_only.generate(Scalar(77), true);
    // The account already holds keys generated from 77. A zero spend key afterwards shows that the
    // old one was cleared and not merely left unset, and the creation time moves from June back to
    // April.
    view_only.create_view_only(address, Scalar(4));
    EXPECT_TRUE(IsZero(view_only.get_keys().spend_secret_key));
    EXPECT_EQ(Hex(view_only.get_keys().view_secret_key), Hex(Scalar(4)));
    EXPECT_EQ(Hex(view_only.get_keys().address.spend_public_key), Hex(address.spend_public_key));
    EXPECT_EQ(view_only.get_creation_timestamp(), kApril15);
}

// The spend secret 33 does not belong to the spend public key, which is made from 1000. The public
// key therefore has to be stored as given and not derived, whereas the view public key is computed
// from the view secret.
TEST_F(Account, AdoptMultisigKeys)
{
    const crypto::public_key spend_public = PublicOf(Scalar(1000));
    const crypto::public_key marker = PublicOf(Scalar(1));
    const struct {
        const char* name;
        crypto::secret_key view;
        std::vector<crypto::secret_key> multisig;
        bool ok;
    } cases[] = {
        {"empty list", Scalar(21), {}, true},
        {"two keys", Scalar(22), {Scalar(5), Scalar(6)}, true},
        {"view key not canonical", ScalarFromHex(kOrderHex), {Scalar(7)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account_base account;
        // A recognisable value is placed in the view public key beforehand. When the view secret
        // is refused, this value has to remain, although the secrets, the spend public key and the
        // multisig keys have already been replaced. A false result thus leaves a changed account,
        // not the earlier one.
        account.get_keys().address.view_public_key = marker;
        EXPECT_EQ(account.adopt_multisig_keys(c.view, Scalar(33), spend_public, c.multisig), c.ok);
        const account_keys& keys = account.get_keys();
        EXPECT_EQ(Hex(keys.view_secret_key), Hex(c.view));
        EXPECT_EQ(Hex(keys.spend_secret_key), Hex(Scalar(33)));
        EXPECT_EQ(Hex(keys.address.spend_public_key), Hex(spend_public));
        // Stops the test on a size mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(keys.multisig_keys.size(), c.multisig.size());
        for (size_t i = 0; i < c.multisig.size(); ++i) EXPECT_EQ(Hex(keys.multisig_keys[i]), Hex(c.multisig[i]));
        EXPECT_EQ(Hex(keys.address.view_public_key), c.ok ? Hex(PublicOf(c.view)) : Hex(marker));
    }
}

TEST_F(Account, WipeSpendKeyLeavesTheViewKey)
{
    account_base account;
    (void)account.generate(Scalar(8), true);
    // The account gets its own view key, spend key and address back, so the only new content is
    // the three multisig keys, which the wipe has to remove along with the spend key.
    ASSERT_TRUE(account.adopt_multisig_keys(account.get_keys().view_secret_key, Scalar(8),
                                            account.get_keys().address.spend_public_key,
                                            {Scalar(1), Scalar(2), Scalar(3)}));
    const std::string view = Hex(account.get_keys().view_secret_key);
    account.wipe_spend_key();
    EXPECT_TRUE(IsZero(account.get_keys().spend_secret_key));
    EXPECT_TRUE(account.get_keys().multisig_keys.empty());
    EXPECT_EQ(Hex(account.get_keys().view_secret_key), view);
    // Wiping concerns secrets only: the public spend key stays, so the account can still show its
    // address.
    EXPECT_EQ(Hex(account.get_keys().address.spend_public_key), Hex(PublicOf(Scalar(8))));
}

// Compares the number of locked objects before and after a block that creates, copies, reallocates
// and clears secret keys. A registration that is not given back on any of these paths leaves the
// count too high, and one given back twice leaves it too low.
TEST_F(Account, SecretKeysGiveBackTheirPageRegistrations)
{
    // The starting count is kept instead of assuming zero, as secret keys living elsewhere in the
    // process may be registered too. The inner scope matters: its destructors have to run before
    // the second reading.
    const int64_t before = cnsupport::mlocker::locked_object_count();
    {
        account_base account;
        (void)account.generate(Scalar(8), true);
        std::vector<crypto::secret_key> many;
        for (uint64_t i = 0; i < 20; ++i) many.push_back(Scalar(i + 1)); // reallocates on the way
        ASSERT_TRUE(account.adopt_multisig_keys(Scalar(2), Scalar(8), PublicOf(Scalar(8)), many));
        account_base copy = account;
        copy.reset_keys();
        account.wipe_spend_key();
    }
    EXPECT_EQ(cnsupport::mlocker::locked_object_count(), before);
}

TEST_F(Account, AddressTexts)
{
    account_base account;
    (void)account.generate(Scalar(12345), true);
    const crypto::hash8 payment_id = {{9, 8, 7, 6, 5, 4, 3, 2}};
    for (network_type nettype : {MAINNET, TESTNET, STAGENET}) {
        const std::string text = account.get_address_text(nettype);
        // A one-byte prefix, two 32-byte keys and a 4-byte checksum make 69 bytes. CryptoNote
        // base58 turns each full 8-byte block into 11 characters and the last 5 bytes into 7, so 8
        // * 11 + 7 = 95.
        EXPECT_EQ(text.size(), 95u);
        address_parse_info info;
        ASSERT_TRUE(get_account_address_from_str(info, nettype, text));
        EXPECT_FALSE(info.is_subaddress);
        EXPECT_FALSE(info.has_payment_id);
        EXPECT_EQ(Hex(info.address.spend_public_key), Hex(account.get_keys().address.spend_public_key));
        EXPECT_EQ(Hex(info.address.view_public_key), Hex(account.get_keys().address.view_public_key));

        const std::string integrated = account.get_integrated_address_text(payment_id, nettype);
        // The payment id adds 8 bytes, hence one more full block: 9 * 11 + 7 = 106.
        EXPECT_EQ(integrated.size(), 106u);
        address_parse_info iinfo;
        ASSERT_TRUE(get_account_address_from_str(iinfo, nettype, integrated));
        EXPECT_TRUE(iinfo.has_payment_id);
        EXPECT_EQ(iinfo.payment_id, payment_id);
    }
}

// ---- key stream ----

// The stream as defined: ChaCha20 over zeros, keyed with the slow hash of
// the base key and the separator byte.
std::string ModelKeyStream(const uint8_t base[32], const uint8_t iv[8], size_t length)
{
    uint8_t input[33];
    std::memcpy(input, base, 32);
    // Written as a number and not taken from KEY_STREAM_SEPARATOR, so that a change to the
    // constant makes the model and the implementation disagree.
    input[32] = 0xb6;
    uint8_t key[32];
    cryptonight_slow_hash(input, sizeof(input), key, 0, 0, 0);
    std::string zeros(length, '\0'), out(length, '\0');
    // Encrypting zeros yields the bare key stream, because ChaCha20 combines its stream with the
    // input by XOR.
    chacha20_stream(zeros.data(), length, key, iv, out.data());
    return out;
}

// The size is passed explicitly because a key stream may contain zero bytes, at which a C string
// would end.
std::string AsString(const cnsupport::wipeable_string& w) { return std::string(w.data(), w.size()); }

const uint8_t kBase1[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kBase2[32] = {32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                            16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Fixes the exact stream bytes. Keys that are already masked can be restored only by the same
// stream, so a different separator, hash or cipher would make them unreadable.
TEST(AccountKeyStream, SeparatorAndStreamAreFrozen)
{
    EXPECT_EQ(detail::KEY_STREAM_SEPARATOR, 0xb6);
    const uint8_t iv[8] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7};
    const std::string model = ModelKeyStream(kBase1, iv, 200);
    // The lengths lie around the 64-byte ChaCha20 block boundary and include the empty stream. A
    // shorter stream is a prefix of a longer one, so one model of 200 bytes serves for all of them
    // and the slow hash runs just once for the model.
    for (size_t length : {0, 1, 63, 64, 65, 200}) {
        EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(AsString(detail::GetKeyStream(kBase1, iv, length)).data()),
                        length),
                  ToHex(reinterpret_cast<const uint8_t*>(model.data()), length))
            << length;
    }
    // Other base keys and IVs give other streams.
    const uint8_t iv2[8] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa8};
    EXPECT_NE(AsString(detail::GetKeyStream(kBase1, iv2, 64)), model.substr(0, 64));
    EXPECT_NE(AsString(detail::GetKeyStream(kBase2, iv, 64)), model.substr(0, 64));
}

TEST(AccountKeyStream, CopyKey32CopiesExactly32Bytes)
{
    // One guard byte on each side of the 32 copied ones. The value 0xee does not occur in kBase1,
    // so a write past either end would show.
    uint8_t dst[34];
    std::memset(dst, 0xee, sizeof(dst));
    detail::CopyKey32(dst + 1, kBase1);
    EXPECT_EQ(dst[0], 0xee);
    EXPECT_EQ(std::memcmp(dst + 1, kBase1, 32), 0);
    EXPECT_EQ(dst[33], 0xee);
}

// XOR with zero keys leaves the stream itself in the fields, which shows the block each key
// receives: spend bytes 0 to 31, view 32 to 63, then the multisig keys from 64 on in list order.
// Moving a block would keep earlier encrypted keys from decrypting.
TEST(AccountKeyStream, StreamBlocksGoToSpendViewAndMultisigKeysInOrder)
{
    account_keys keys; // all zero
    keys.multisig_keys = {crypto::secret_key(), crypto::secret_key()};
    for (size_t i = 0; i < keys.encryption_iv.size(); ++i) keys.encryption_iv[i] = static_cast<uint8_t>(0x50 + i);
    const std::string stream = ModelKeyStream(kBase1, keys.encryption_iv.data(), 128);
    keys.apply_key_stream(kBase1);
    auto block = [&](size_t i) { return ToHex(reinterpret_cast<const uint8_t*>(stream.data()) + 32 * i, 32); };
    EXPECT_EQ(Hex(keys.spend_secret_key), block(0));
    EXPECT_EQ(Hex(keys.view_secret_key), block(1));
    EXPECT_EQ(Hex(keys.multisig_keys[0]), block(2));
    EXPECT_EQ(Hex(keys.multisig_keys[1]), block(3));
}

// Gives the same four secrets on every call, since the recovery scalar and the multisig keys are
// fixed. The tests rely on this when they compare two accounts.
account_base AccountWithMultisig()
{
    account_base account;
    (void)account.generate(Scalar(555), true);
    const account_keys& k = account.get_keys();
    // k refers to the account that is being changed, so the two secrets are passed as copies that
    // stay the same while its fields are written.
    const bool ok = account.adopt_multisig_keys(crypto::secret_key(k.view_secret_key),
                                                crypto::secret_key(k.spend_secret_key),
                                                k.address.spend_public_key, {Scalar(71), Scalar(72)});
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns an account.
    EXPECT_TRUE(ok);
    return account;
}

// The order is spend, view, then multisig keys. The view key test depends on these positions, with
// index 1 being the view key.
std::vector<std::string> SecretHexes(const account_keys& k)
{
    std::vector<std::string> out = {Hex(k.spend_secret_key), Hex(k.view_secret_key)};
    for (const crypto::secret_key& m : k.multisig_keys) out.push_back(Hex(m));
    return out;
}

TEST(AccountKeyStream, EncryptThenDecryptRestoresEveryKey)
{
    account_base account = AccountWithMultisig();
    const std::vector<std::string> plain = SecretHexes(account.get_keys());
    account_keys& keys = account.get_keys();

    keys.encrypt(kBase1);
    EXPECT_NE(ToHex(keys.encryption_iv.data(), 8), std::string(16, '0'));
    const std::vector<std::string> masked = SecretHexes(keys);
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NE(masked[i], plain[i]) << i;

    // No IV is passed in: decrypt uses the one that encrypt stored in the keys, so the IV has to
    // be kept together with the masked values.
    keys.decrypt(kBase1);
    EXPECT_EQ(SecretHexes(keys), plain);

    keys.encrypt(kBase1);
    // A wrong base key is not reported. Decryption finishes and leaves other values in the fields,
    // so a caller has to check the result in some other way.
    keys.decrypt(kBase2);
    const std::vector<std::string> wrong = SecretHexes(keys);
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NE(wrong[i], plain[i]) << i;
}

TEST(AccountKeyStream, EachEncryptionDrawsAFreshIv)
{
    account_base a = AccountWithMultisig();
    account_base b = AccountWithMultisig();
    // Makes the comparison meaningful: keys and base key are equal on both sides, so a difference
    // after encryption can come only from the IV.
    ASSERT_EQ(SecretHexes(a.get_keys()), SecretHexes(b.get_keys()));
    a.get_keys().encrypt(kBase1);
    b.get_keys().encrypt(kBase1);
    EXPECT_NE(ToHex(a.get_keys().encryption_iv.data(), 8), ToHex(b.get_keys().encryption_iv.data(), 8));
    const std::vector<std::string> ea = SecretHexes(a.get_keys()), eb = SecretHexes(b.get_keys());
    for (size_t i = 0; i < ea.size(); ++i) EXPECT_NE(ea[i], eb[i]) << i;
}

TEST(AccountKeyStream, ViewKeyEncryptionTouchesOnlyTheViewKey)
{
    account_base account = AccountWithMultisig();
    account_keys& keys = account.get_keys();
    // The IV is set by hand because view key encryption works with the one already present and
    // does not draw a new one.
    keys.encryption_iv = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::string> plain = SecretHexes(keys);

    account_keys full = keys;
    // apply_key_stream is used here instead of encrypt, which would draw another IV and so give
    // bytes that cannot be compared.
    full.apply_key_stream(kBase1);

    keys.encrypt_view_key(kBase1);
    std::vector<std::string> now = SecretHexes(keys);
    EXPECT_EQ(now[0], plain[0]);
    EXPECT_EQ(now[2], plain[2]);
    EXPECT_EQ(now[3], plain[3]);
    EXPECT_NE(now[1], plain[1]);
    EXPECT_EQ(now[1], Hex(full.view_secret_key)); // the same stream bytes as the full encryption

    keys.decrypt_view_key(kBase1);
    EXPECT_EQ(SecretHexes(keys), plain);
    keys.encrypt_view_key(kBase1);
    // A second pass removes the mask again, since the same XOR stream is applied twice. This works
    // only because the IV stays the same between the calls.
    keys.encrypt_view_key(kBase1);
    EXPECT_EQ(SecretHexes(keys), plain);
}

} // namespace
