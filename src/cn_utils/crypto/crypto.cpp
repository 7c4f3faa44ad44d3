/*
 * Implements the key operations on top of the curve and scalar arithmetic and the Keccak hash.
 * Public keys are decoded to points first, and a failed decode returns before the output is
 * written; secrets are multiplied in, and results are encoded back to 32 bytes. Objects that hold
 * secret-dependent values are wrapped in wiped, so they are cleared on every return path. Scalars
 * come either from the locked random generator or from hashing, and both are reduced modulo l.
 */
#include <cn_utils/crypto/crypto.h>

#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/random.h>
#include <compat/assertions.h>
#include <support/cleanse.h>

#include <cstring>
#include <mutex>

namespace crypto {

const unsigned char kFifteenTimesOrder[32] = {
    0xe3, 0x6a, 0x67, 0x72, 0x8b, 0xce, 0x13, 0x29, 0x8f, 0x30, 0x82, 0x8c, 0x0b, 0xa4, 0x10, 0x39,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0};

namespace {

// The scalar check on a key, as the precondition asserts name it.
using ::sc_check;
// The using declaration above is needed because this overload would otherwise hide the global
// sc_check inside the namespace.
int sc_check(const ec_scalar* s) { return ::sc_check(s->data); }

// A function-local static is built on first use, under the language's own guard, so draws made
// during static initialisation find a ready mutex.
std::mutex& random_lock()
{
    static std::mutex m;
    return m;
}

// a < b as little-endian numbers, most significant byte first. It decides
// only whether a draw is thrown away, never anything about the kept value.
bool less_than_le32(const unsigned char* a, const unsigned char* b)
{
    // The first differing byte from the top decides; equal values fall through to false.
    for (int i = 31; i >= 0; --i) {
        if (a[i] < b[i]) return true;
        if (a[i] > b[i]) return false;
    }
    return false;
}

// A stack object that is wiped when it goes out of scope.
template <typename T>
struct wiped : T {
    // T() value-initialises, so a plain struct starts zeroed. Copying is deleted so that no
    // second, unwiped object arises by accident.
    wiped() : T() {}
    ~wiped() { CleanseMemory(static_cast<T*>(this), sizeof(T)); }
    wiped(const wiped&) = delete;
    wiped& operator=(const wiped&) = delete;
};

} // namespace

void random_bytes_locked(size_t n, void* out)
{
    std::lock_guard<std::mutex> lock(random_lock());
    keccak_random_bytes(n, static_cast<uint8_t*>(out));
}

void random_reduced_scalar(unsigned char out[32])
{
    do {
        // Reducing an arbitrary 256-bit value would favour small residues. Below 15*l each residue
        // has exactly 15 preimages; about one draw in sixteen is thrown away. The nonzero test
        // looks at the unreduced draw.
        random_bytes_locked(32, out);
    } while (!sc_is_nonzero(out) || !less_than_le32(out, kFifteenTimesOrder));
    sc_reduce_narrow(out);
}

secret_key generate_key_pair(public_key& pub, secret_key& sec, const secret_key& recovery, bool recover)
{
    secret_key source;
    // Copying into source first lets recovery and sec be the same object.
    if (recover) source = recovery;
    else random_reduced_scalar(source.data);
    sec = source;
    sc_reduce_narrow(sec.data);
    wiped<ge_extended> point;
    ge_mul_base(&point, sec.data);
    ge_extended_to_bytes(pub.data, &point);
    return source;
}

bool is_valid_public_key(const public_key& key)
{
    ge_extended point;
    return ge_frombytes_vartime(&point, key.data) == 0;
}

bool public_key_from_secret(const secret_key& sec, public_key& pub)
{
    if (sc_check(sec.data) != 0) return false;
    wiped<ge_extended> point;
    ge_mul_base(&point, sec.data);
    ge_extended_to_bytes(pub.data, &point);
    return true;
}

bool generate_key_derivation(const public_key& key1, const secret_key& key2, key_derivation& derivation)
{
    assert(sc_check(&key2) == 0);
    ge_extended point;
    if (ge_frombytes_vartime(&point, key1.data) != 0) return false;
    wiped<ge_projective> product;
    wiped<ge_completed> eightfold;
    ge_mul(&product, key2.data, &point);
    ge_mul_by_cofactor(&eightfold, &product);
    // product is reused for the eightfold point. Multiplying by 8 removes any small-order part
    // that key1 may carry.
    ge_completed_to_projective(&product, &eightfold);
    ge_projective_to_bytes(derivation.data, &product);
    return true;
}

void derivation_output_scalar(const key_derivation& derivation, uint64_t output_index, ec_scalar& res)
{
    struct {
        key_derivation derivation;
        unsigned char output_index[(sizeof(uint64_t) * 8 + 6) / 7];
    } buf;
    buf.derivation = derivation;
    unsigned char* end = buf.output_index;
    // Seven bits per byte, low group first, top bit set while more follow: 300 becomes 0xAC 0x02.
    // The largest index needs ten bytes, the array's size.
    for (uint64_t v = output_index; ; v >>= 7) {
        if (v < 0x80) {
            *end++ = static_cast<unsigned char>(v);
            break;
        }
        *end++ = static_cast<unsigned char>((v & 0x7f) | 0x80);
    }
    assert(end <= buf.output_index + sizeof buf.output_index);
    // The length stops at end, so the unused tail of the array, which is uninitialised, is not
    // hashed.
    keccak_to_scalar(&buf, static_cast<size_t>(end - reinterpret_cast<unsigned char*>(&buf)), res);
    CleanseMemory(&buf, sizeof buf);
}

bool derive_public_key(const key_derivation& derivation, uint64_t output_index, const public_key& base,
                       public_key& derived_key)
{
    ge_extended base_point;
    if (ge_frombytes_vartime(&base_point, base.data) != 0) return false;
    wiped<ec_scalar> scalar;
    derivation_output_scalar(derivation, output_index, scalar);
    wiped<ge_extended> point;
    ge_mul_base(&point, scalar.data);
    ge_cached cached;
    ge_extended_to_cached(&cached, &base_point);
    wiped<ge_completed> sum;
    ge_add_cached(&sum, &point, &cached);
    ge_projective result;
    ge_completed_to_projective(&result, &sum);
    ge_projective_to_bytes(derived_key.data, &result);
    return true;
}

void keccak_to_scalar(const void* data, size_t length, ec_scalar& res)
{
    keccak_fast_hash(data, length, res.data);
    sc_reduce_narrow(res.data);
}

void hash_to_curve_point(const public_key& key, ge_extended& res)
{
    unsigned char h[32];
    keccak_fast_hash(key.data, sizeof key.data, h);
    ge_projective point;
    ge_hash_bytes_to_point_vartime(&point, h);
    ge_completed eightfold;
    // The mapped point may lie outside the prime-order subgroup; the factor 8 brings it inside.
    ge_mul_by_cofactor(&eightfold, &point);
    ge_completed_to_extended(&res, &eightfold);
}

void compute_key_image(const public_key& pub, const secret_key& sec, key_image& image)
{
    assert(sc_check(&sec) == 0);
    ge_extended hashed;
    hash_to_curve_point(pub, hashed);
    wiped<ge_projective> product;
    ge_mul(&product, sec.data, &hashed);
    ge_projective_to_bytes(image.data, &product);
}

} // namespace crypto
