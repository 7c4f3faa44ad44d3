/*
 * Performs the key operations in ordinary memory, mostly by passing them to the crypto and rct
 * functions, and keeps nothing between calls but the device name. Subaddress keys, the symmetric
 * key, payment id masking and one-time output keys are composed here from hashes, scalar products
 * and point additions, with raw secret temporaries held in wrappers that wipe them. Failure shows
 * as false where the underlying call reports it, and as an exception for unsupported operations
 * and rejected arguments.
 */
#include <cn_utils/device/device_default.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/common/hex_text.h>
#include <cn_utils/common/mlocker.h>
#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/device/account_keys.h>
#include <cn_utils/ringct/rct_ops.h>
#include <cn_utils/ringct/rct_utils.h>
#include <compat/assertions.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace hw {
namespace core {

namespace {

template <size_t N>
struct byte_block {
    unsigned char data[N];
};

// Secret temporaries: page-registered while alive, zeroed when released.
template <size_t N>
using secret_bytes = cnsupport::mlocked<tools::scrubbed<byte_block<N>>>;
using secret_derivation = cnsupport::mlocked<tools::scrubbed<crypto::key_derivation>>;
using secret_scalar = cnsupport::mlocked<tools::scrubbed<crypto::ec_scalar>>;
using secret_rct_key = cnsupport::mlocked<tools::scrubbed<rct::key>>;

[[noreturn]] void unsupported(const char* operation, int line)
{
    throw std::runtime_error(std::string("device function not supported: ") + operation + " (device.hpp line " +
                             std::to_string(line) + ").");
}

[[noreturn]] void fail(const std::string& message)
{
    cnsupport::log_record(cnsupport::log_level::error, "default", message);
    throw std::runtime_error(message);
}

// The result is a plain rct::key outside the wiping wrappers, so secret keys passed to a call go
// through secret_as_key instead.
template <typename T>
rct::key as_key(const T& value)
{
    static_assert(sizeof(T) == 32, "32-byte values only");
    rct::key k;
    std::memcpy(k.bytes, &value, 32);
    return k;
}

// A secret scalar as a ring-ct key, in registered memory that is wiped after use.
struct secret_as_key : secret_rct_key {
    explicit secret_as_key(const crypto::secret_key& sec) { std::memcpy(bytes, sec.data, 32); }
};

crypto::public_key as_public_key(const rct::key& k)
{
    crypto::public_key p;
    std::memcpy(p.data, k.bytes, 32);
    return p;
}

template <typename T>
std::string bracketed(const T& value)
{
    std::ostringstream os;
    cnsupport::hex_text::write_bracketed(os, cnsupport::byte_span::of(value));
    return os.str();
}

bool same_address(const cryptonote::account_public_address& a, const cryptonote::account_public_address& b)
{
    return a.spend_public_key == b.spend_public_key && a.view_public_key == b.view_public_key;
}

// Fixes the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
void write_le32(unsigned char* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

// This is what get_name reports; the registry finds the device under "default", and set_name does
// not change that key.
device_default::device_default() { name = "default_core_device"; }

device_default::~device_default() = default;

bool device_default::is_ready() const { return false; }

bool device_default::set_name(const std::string& new_name)
{
    name = new_name;
    return true;
}

std::string device_default::get_name() const { return name; }

bool device_default::init() { unsupported("init", 74); }
bool device_default::release() { unsupported("release", 77); }
bool device_default::connect() { unsupported("connect", 81); }
bool device_default::disconnect() { unsupported("disconnect", 84); }

bool device_default::configure(const std::string&) { return true; }

device_kind device_default::get_kind() const { return device_kind::software; }

void device_default::lock() {}
void device_default::unlock() {}
bool device_default::try_lock() { return true; }

bool device_default::get_public_address(cryptonote::account_public_address&)
{
    unsupported("get_public_address", 116);
}

bool device_default::get_secret_keys(crypto::secret_key&, crypto::secret_key&) { unsupported("get_secret_keys", 119); }

bool device_default::generate_symmetric_key(const cryptonote::account_keys& keys, unsigned char key[32],
                                            uint64_t iterations)
{
    // View key in bytes 0..31, spend key in 32..63, separator in 64. Another order would give a
    // different symmetric key for the same account.
    secret_bytes<65> input;
    std::memcpy(input.data, keys.view_secret_key.data, 32);
    std::memcpy(input.data + 32, keys.spend_secret_key.data, 32);
    input.data[64] = SYMMETRIC_KEY_SEPARATOR;

    secret_bytes<32> h;
    cryptonight_slow_hash(input.data, sizeof(input.data), h.data, 0, 0, 0);
    secret_bytes<32> next;
    // Starts at 1 because one hash is already done: iterations 0 and 1 stop there, 3 adds two
    // more. Each later hash takes only the 32 bytes of the previous one and writes to next, so
    // input and output stay apart.
    for (uint64_t i = 1; i < iterations; ++i) {
        cryptonight_slow_hash(h.data, 32, next.data, 0, 0, 0);
        std::memcpy(h.data, next.data, 32);
    }
    std::memcpy(key, h.data, 32);
    return true;
}

crypto::secret_key device_default::get_subaddress_secret_key(const crypto::secret_key& sec,
                                                             const cryptonote::subaddress_index& index)
{
    // The prefix includes its terminating zero, 8 bytes in all. Index 0/5 ends the 48-byte input
    // with 00 00 00 00 05 00 00 00. Index 0/0 is hashed like the others here; the callers below
    // test is_zero first.
    static const unsigned char prefix[8] = {'S', 'u', 'b', 'A', 'd', 'd', 'r', 0};
    secret_bytes<48> input;
    std::memcpy(input.data, prefix, 8);
    std::memcpy(input.data + 8, sec.data, 32);
    write_le32(input.data + 40, index.major);
    write_le32(input.data + 44, index.minor);
    crypto::secret_key m;
    crypto::keccak_to_scalar(input.data, sizeof(input.data), m);
    return m;
}

crypto::public_key device_default::get_subaddress_spend_public_key(const cryptonote::account_keys& keys,
                                                                   const cryptonote::subaddress_index& index)
{
    // The main address uses the account's spend key B as it is. Other indices add an offset, D = B
    // + m*G, where m is the hash scalar of the view secret key and the index.
    if (index.is_zero()) return keys.address.spend_public_key;
    const crypto::secret_key m = get_subaddress_secret_key(keys.view_secret_key, index);
    crypto::public_key M{};
    // m is a reduced hash, always canonical.
    (void)crypto::public_key_from_secret(m, M);
    return as_public_key(rct::addKeys(as_key(keys.address.spend_public_key), as_key(M)));
}

std::vector<crypto::public_key> device_default::get_subaddress_spend_public_keys(const cryptonote::account_keys& keys,
                                                                                 uint32_t account, uint32_t begin,
                                                                                 uint32_t end)
{
    // Checked before the subtraction below, which is unsigned: begin 5 and end 3 would reserve
    // 4294967294 entries.
    if (end < begin) fail("begin > end");
    std::vector<crypto::public_key> result;
    result.reserve(end - begin);

    // The spend key is decoded and cached once, so an offset index costs one hash, one base
    // multiplication and one addition. The keys must equal those of
    // get_subaddress_spend_public_key for the same index.
    ge_extended spend;
    if (ge_frombytes_vartime(&spend, keys.address.spend_public_key.data) != 0) {
        fail("ge_frombytes_vartime failed to convert spend public key");
    }
    ge_cached spend_cached;
    ge_extended_to_cached(&spend_cached, &spend);

    for (uint32_t minor = begin; minor < end; ++minor) {
        const cryptonote::subaddress_index index{account, minor};
        // True only for account 0, minor 0. Account 0 with begin 0 and end 3 gives the account's
        // own key, then offset keys for 1 and 2; account 1 is offset from minor 0 on.
        if (index.is_zero()) {
            result.push_back(keys.address.spend_public_key);
            continue;
        }
        const crypto::secret_key m = get_subaddress_secret_key(keys.view_secret_key, index);
        ge_extended M;
        ge_mul_base(&M, m.data);
        ge_completed sum;
        ge_add_cached(&sum, &M, &spend_cached);
        ge_extended sum_extended;
        ge_completed_to_extended(&sum_extended, &sum);
        crypto::public_key D;
        ge_extended_to_bytes(D.data, &sum_extended);
        result.push_back(D);
    }
    return result;
}

cryptonote::account_public_address device_default::get_subaddress(const cryptonote::account_keys& keys,
                                                                  const cryptonote::subaddress_index& index)
{
    if (index.is_zero()) return keys.address;
    const crypto::public_key D = get_subaddress_spend_public_key(keys, index);
    const rct::key V = rct::scalarmultKey(as_key(D), secret_as_key(keys.view_secret_key));
    cryptonote::account_public_address address;
    address.spend_public_key = D;
    address.view_public_key = as_public_key(V);
    return address;
}

bool device_default::verify_keys(const crypto::secret_key& sec, const crypto::public_key& pub)
{
    crypto::public_key derived{};
    // A non-canonical secret stops at the first test, so the zero-filled derived is not compared.
    return crypto::public_key_from_secret(sec, derived) && derived == pub;
}

bool device_default::scalarmultKey(rct::key& aP, const rct::key& P, const rct::key& a)
{
    rct::scalarmultKey(aP, P, a);
    return true;
}

bool device_default::scalarmultBase(rct::key& aG, const rct::key& a)
{
    rct::scalarmultBase(aG, a);
    return true;
}

bool device_default::add_secret_keys(crypto::secret_key& r, const crypto::secret_key& a, const crypto::secret_key& b)
{
    sc_sum(r.data, a.data, b.data);
    return true;
}

crypto::secret_key device_default::generate_key_pair(crypto::public_key& pub, crypto::secret_key& sec,
                                                     const crypto::secret_key& recovery_key, bool recover)
{
    return crypto::generate_key_pair(pub, sec, recovery_key, recover);
}

bool device_default::generate_key_derivation(const crypto::public_key& pub, const crypto::secret_key& sec,
                                             crypto::key_derivation& derivation)
{
    return crypto::generate_key_derivation(pub, sec, derivation);
}

bool device_default::filter_derivation(const crypto::public_key&, crypto::key_derivation&) { return true; }

bool device_default::derivation_output_scalar(const crypto::key_derivation& derivation, size_t output_index,
                                              crypto::ec_scalar& res)
{
    // Without crypto:: the name would find this member and recurse.
    crypto::derivation_output_scalar(derivation, output_index, res);
    return true;
}

bool device_default::derive_public_key(const crypto::key_derivation& derivation, size_t output_index,
                                       const crypto::public_key& base, crypto::public_key& derived_key)
{
    return crypto::derive_public_key(derivation, output_index, base, derived_key);
}

bool device_default::public_key_from_secret(const crypto::secret_key& sec, crypto::public_key& pub)
{
    return crypto::public_key_from_secret(sec, pub);
}

bool device_default::compute_key_image(const crypto::public_key& pub, const crypto::secret_key& sec,
                                       crypto::key_image& image)
{
    crypto::compute_key_image(pub, sec, image);
    return true;
}

bool device_default::create_tx_key(crypto::secret_key& tx_key)
{
    crypto::public_key unused_pub;
    const crypto::secret_key zero_recovery;
    // The returned source is a secret_key and is wiped as it goes.
    (void)generate_key_pair(unused_pub, tx_key, zero_recovery, false);
    return true;
}

bool device_default::encrypt_payment_id(crypto::hash8& payment_id, const crypto::public_key& pub,
                                        const crypto::secret_key& sec)
{
    // The derivation comes out the same on either side: the sender combines the recipient's view
    // public key with the transaction secret key, the recipient the transaction public key with
    // the view secret key. Both therefore get the same mask.
    secret_derivation derivation;
    if (!generate_key_derivation(pub, sec, derivation)) return false;
    secret_bytes<33> input;
    std::memcpy(input.data, derivation.data, 32);
    input.data[32] = PAYMENT_ID_SEPARATOR;
    secret_bytes<32> h;
    keccak_fast_hash(input.data, sizeof(input.data), h.data);
    // Only the first 8 of the 32 hash bytes are used, one per id byte.
    for (size_t i = 0; i < sizeof(payment_id.data); ++i) payment_id.data[i] ^= h.data[i];
    return true;
}

bool device_default::hide_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact)
{
    rct::hideMaskedAmount(masked, shared_secret, compact);
    return true;
}

bool device_default::reveal_masked_amount(rct::maskedAmount& masked, const rct::key& shared_secret, bool compact)
{
    rct::revealMaskedAmount(masked, shared_secret, compact);
    return true;
}

// Works in three stages: the optional extra public key, the shared derivation, then the values
// taken from it. The derivation must equal what the recipient computes from the published public
// key and the view secret key, and the branches choose the inputs for that. The output index
// enters both the amount key and the one-time key, so outputs 0 and 1 to one address get different
// keys.
bool device_default::generate_output_ephemeral_keys(
    size_t tx_version, const cryptonote::account_keys& sender, const crypto::public_key& tx_public_key,
    const crypto::secret_key& tx_secret_key, const cryptonote::tx_destination_entry& destination,
    const std::optional<cryptonote::account_public_address>& change_address, size_t output_index,
    const bool& need_additional_keys, const std::vector<crypto::secret_key>& additional_secret_keys,
    std::vector<crypto::public_key>& additional_public_keys, std::vector<rct::key>& amount_keys,
    crypto::public_key& output_key)
{
    crypto::secret_key s;
    crypto::public_key P{};
    if (need_additional_keys) {
        // The caller supplies one additional key per output.
        assert(output_index < additional_secret_keys.size());
        s = additional_secret_keys[output_index];
        // The extra public key must suit the recipient's view key. A subaddress has view key v*D,
        // so s*D is published and v*(s*D) = s*(v*D); a standard address has v*G and gets s*G.
        if (destination.is_subaddress) {
            P = as_public_key(rct::scalarmultKey(as_key(destination.address.spend_public_key), secret_as_key(s)));
        } else {
            P = as_public_key(rct::scalarmultBase(secret_as_key(s)));
        }
    }

    secret_derivation derivation;
    // Change returns to the sender, who holds the view secret key, so the derivation is formed
    // just as a later scan forms it, from tx_public_key. This also works when tx_public_key was
    // built on a subaddress spend key instead of G, where tx_secret_key times a standard view
    // public key would give another point.
    if (change_address && same_address(*change_address, destination.address)) {
        if (!generate_key_derivation(tx_public_key, sender.view_secret_key, derivation)) {
            cnsupport::log_record(cnsupport::log_level::error, "default",
                                  "at creation outs: failed to generate_key_derivation(" + bracketed(tx_public_key) +
                                      ")");
            return false;
        }
    } else {
        // s is chosen only when both conditions hold: a standard address keeps tx_secret_key even
        // when extra keys are in use, although its s*G is still appended below.
        const crypto::secret_key& k = destination.is_subaddress && need_additional_keys ? s : tx_secret_key;
        if (!generate_key_derivation(destination.address.view_public_key, k, derivation)) {
            cnsupport::log_record(cnsupport::log_level::error, "default",
                                  "at creation outs: failed to generate_key_derivation(" +
                                      bracketed(destination.address.view_public_key) + ")");
            return false;
        }
    }

    // Appended after the derivation has succeeded, so a failure above leaves both lists as they
    // were. Change gets an entry too, which keeps the list in step with the output indices when
    // outputs are made in order.
    if (need_additional_keys) additional_public_keys.push_back(P);

    if (tx_version > 1) {
        secret_scalar scalar;
        derivation_output_scalar(derivation, output_index, scalar);
        amount_keys.push_back(as_key(static_cast<const crypto::ec_scalar&>(scalar)));
    }

    // Filled locally first, so output_key keeps its value when the spend key does not decode. The
    // result is the scalar of derivation and index times G, plus the spend key.
    crypto::public_key derived{};
    if (!derive_public_key(derivation, output_index, destination.address.spend_public_key, derived)) {
        cnsupport::log_record(cnsupport::log_level::error, "default",
                              "at creation outs: failed to derive_public_key(" + std::to_string(output_index) +
                                  ", " + bracketed(destination.address.spend_public_key) + ")");
        return false;
    }
    output_key = derived;
    return true;
}

bool device_default::mlsag_prehash(const std::string&, size_t, size_t, const rct::keyV& hashes, const rct::ctKeyV&,
                                   rct::key& prehash)
{
    prehash = rct::fastHash(hashes);
    return true;
}

bool device_default::mlsag_prepare(const rct::key& Hp, const rct::key& xx, rct::key& alpha, rct::key& alphaG,
                                   rct::key& alphaHp, rct::key& key_image)
{
    // alpha has to be fresh for each signature: two responses alpha - c1*xx and alpha - c2*xx with
    // one alpha let xx be solved for. Both products use the same alpha, so one response answers
    // for G and Hp together.
    rct::randomKeyPair(alpha, alphaG);
    rct::scalarmultKey(alphaHp, Hp, alpha);
    rct::scalarmultKey(key_image, Hp, xx);
    return true;
}

bool device_default::mlsag_prepare(rct::key& alpha, rct::key& alphaG)
{
    rct::randomKeyPair(alpha, alphaG);
    return true;
}

bool device_default::mlsag_hash(const rct::keyV& to_hash, rct::key& c)
{
    c = rct::hashToScalar(to_hash);
    return true;
}

bool device_default::mlsag_sign(const rct::key& c, const rct::keyV& xx, const rct::keyV& alpha, size_t rows,
                                size_t ds_rows, rct::keyV& ss)
{
    // ds_rows is only range-checked; the response formula is the same for every row.
    if (ds_rows > rows) fail("dsRows greater than rows");
    if (xx.size() != rows) fail("xx size does not match rows");
    if (alpha.size() != rows) fail("alpha size does not match rows");
    if (ss.size() != rows) fail("ss size does not match rows");
    // The last argument is what the product is taken from: with c = 2, xx = 3 and alpha = 10 the
    // response is 10 - 2*3 = 4, modulo l.
    for (size_t j = 0; j < rows; ++j) sc_sub_product(ss[j].bytes, c.bytes, xx[j].bytes, alpha[j].bytes);
    return true;
}

bool device_default::finish_tx() { return true; }

void register_default_device(device_registry& registry)
{
    // The call stands outside the assert, so it runs even where asserts are compiled out. The name
    // is free when the registry constructor calls this, because its map is still empty.
    const bool added = registry.add_device("default", std::make_unique<device_default>());
    assert(added);
    (void)added;
}

} // namespace core
} // namespace hw
