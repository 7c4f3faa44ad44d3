#include <cn_utils/ringct/rct_ops.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/ringct/rct_utils.h>
#include <compat/assertions.h>

#include <cstring>
#include <stdexcept>
#include <string>

void sc_reduce_narrow_into(unsigned char out[32], const unsigned char in[32])
{
    unsigned char t[32];
    std::memcpy(t, in, 32);
    sc_reduce_narrow(t);
    std::memcpy(out, t, 32);
}

namespace rct {

namespace {

// The number in the failure message names the operand that did not decode.
enum DecodeSite {
    kScalarmultKeyOut = 188,
    kScalarmultKeyValue = 197,
    kScalarmult8 = 217,
    kAddKeysB = 239,
    kAddKeysA = 240,
    kAddKeysVectorFirst = 259,
    kAddKeysVectorNext = 262,
    kAddKeys2B = 286,
    kPrecompB = 295,
    kAddKeys3A = 305,
    kSubKeysB = 324,
    kSubKeysA = 325,
    kHashToPointSimple = 447,
};

void decode_or_throw(ge_extended& p, const key& k, DecodeSite site)
{
    if (ge_frombytes_vartime(&p, k.bytes) == 0) return;
    const std::string message = "ge_frombytes_vartime failed at " + std::to_string(static_cast<int>(site));
    cnsupport::log_record(cnsupport::log_level::warning, "ringct", message);
    throw std::runtime_error(message);
}

key encoded(const ge_projective& p)
{
    key k;
    ge_projective_to_bytes(k.bytes, &p);
    return k;
}

key encoded(const ge_extended& p)
{
    key k;
    ge_extended_to_bytes(k.bytes, &p);
    return k;
}

key mul_key(const key& P, const key& a, DecodeSite site)
{
    ge_extended point;
    decode_or_throw(point, P, site);
    ge_projective r;
    ge_mul(&r, a.bytes, &point);
    return encoded(r);
}

key amount_times_h(uint64_t amount)
{
    return scalarmultAmountBase(amountToKey(amount));
}

key key_from_hex_bytes(const unsigned char (&b)[32])
{
    key k;
    std::memcpy(k.bytes, b, 32);
    return k;
}

} // namespace

const key& G()
{
    static const unsigned char bytes[32] = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                            0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
    static const key g = key_from_hex_bytes(bytes);
    return g;
}

const key& H()
{
    static const unsigned char bytes[32] = {0x8b, 0x65, 0x59, 0x70, 0x15, 0x37, 0x99, 0xaf, 0x2a, 0xea, 0xdc,
                                            0x9f, 0xf1, 0xad, 0xd0, 0xea, 0x6c, 0x72, 0x51, 0xd5, 0x41, 0x54,
                                            0xcf, 0xa9, 0x2c, 0x17, 0x3a, 0x0d, 0xd3, 0x9c, 0x1f, 0x94};
    static const key h = key_from_hex_bytes(bytes);
    return h;
}

const ge_extended& H_point()
{
    static const ge_extended point = [] {
        ge_extended p;
        const int rc = ge_frombytes_vartime(&p, H().bytes);
        assert(rc == 0);
        return p;
    }();
    return point;
}

const key& identity()
{
    static const key id = [] {
        key k{};
        k.bytes[0] = 1;
        return k;
    }();
    return id;
}

void scalarmultKey(key& aP, const key& P, const key& a) { aP = mul_key(P, a, kScalarmultKeyOut); }

key scalarmultKey(const key& P, const key& a) { return mul_key(P, a, kScalarmultKeyValue); }

void addKeys2(key& aGbB, const key& a, const key& b, const key& B)
{
    ge_extended point;
    decode_or_throw(point, B, kAddKeys2B);
    ge_projective r;
    ge_double_mul_base_vartime(&r, b.bytes, &point, a.bytes);
    aGbB = encoded(r);
}

void precomp(ge_cached_table table, const key& B)
{
    ge_extended point;
    decode_or_throw(point, B, kPrecompB);
    ge_cached_table_build(table, &point);
}

void addKeys3(key& aAbB, const key& a, const key& A, const key& b, const ge_cached_table tableB)
{
    ge_extended point;
    decode_or_throw(point, A, kAddKeys3A);
    ge_projective r;
    ge_double_mul_table_vartime(&r, a.bytes, &point, b.bytes, tableB);
    aAbB = encoded(r);
}

key scalarmult8(const key& P)
{
    ge_extended point;
    decode_or_throw(point, P, kScalarmult8);
    ge_projective p;
    ge_extended_to_projective(&p, &point);
    ge_completed c;
    ge_mul_by_cofactor(&c, &p);
    ge_completed_to_projective(&p, &c);
    return encoded(p);
}

key hashToPointSimple(const key& hh)
{
    key h;
    keccak_fast_hash(hh.bytes, 32, h.bytes);
    ge_extended point;
    decode_or_throw(point, h, kHashToPointSimple);
    ge_projective p;
    ge_extended_to_projective(&p, &point);
    ge_completed c;
    ge_mul_by_cofactor(&c, &p);
    ge_completed_to_extended(&point, &c);
    return encoded(point);
}

void subKeys(key& AB, const key& A, const key& B)
{
    ge_extended b, a;
    decode_or_throw(b, B, kSubKeysB);
    decode_or_throw(a, A, kSubKeysA);
    ge_cached bc;
    ge_extended_to_cached(&bc, &b);
    ge_completed c;
    ge_sub_cached(&c, &a, &bc);
    ge_completed_to_extended(&a, &c);
    AB = encoded(a);
}

void addKeys(key& AB, const key& A, const key& B)
{
    ge_extended b, a;
    decode_or_throw(b, B, kAddKeysB);
    decode_or_throw(a, A, kAddKeysA);
    ge_cached bc;
    ge_extended_to_cached(&bc, &b);
    ge_completed c;
    ge_add_cached(&c, &a, &bc);
    ge_completed_to_extended(&a, &c);
    AB = encoded(a);
}

key addKeys(const key& A, const key& B)
{
    key AB;
    addKeys(AB, A, B);
    return AB;
}

key addKeys(const keyV& A)
{
    if (A.empty()) return identity();
    ge_extended sum;
    decode_or_throw(sum, A[0], kAddKeysVectorFirst);
    for (size_t i = 1; i < A.size(); ++i) {
        ge_extended p;
        decode_or_throw(p, A[i], kAddKeysVectorNext);
        ge_cached pc;
        ge_extended_to_cached(&pc, &p);
        ge_completed c;
        ge_add_cached(&c, &sum, &pc);
        ge_completed_to_extended(&sum, &c);
    }
    return encoded(sum);
}

void sumPoints(key& Sum, const keyV& A)
{
    key running = identity();
    for (const key& k : A) addKeys(running, running, k);
    Sum = running;
}

void addKeysBase(key& aGB, const key& a, const key& B)
{
    const key aG = scalarmultBase(a);
    addKeys(aGB, aG, B);
}

keyV skvGen(size_t n)
{
    if (n == 0) {
        cnsupport::log_record(cnsupport::log_level::error, "ringct", "0 keys requested");
        throw std::runtime_error("0 keys requested");
    }
    keyV keys(n, key{});
    for (key& k : keys) randomSecret(k);
    return keys;
}

key commitAmount(uint64_t amount, const key& mask)
{
    key C;
    genCommitment(C, mask, amount);
    return C;
}

void genCommitment(key& commitment, const key& mask, uint64_t amount)
{
    addKeys(commitment, scalarmultBase(mask), amount_times_h(amount));
}

key unitMaskCommit(uint64_t amount)
{
    return addKeys(G(), amount_times_h(amount));
}

ctKeyPair ctKeyPairGen(uint64_t amount)
{
    ctKeyPair kp;
    randomSecret(kp.secret.dest);
    randomSecret(kp.secret.mask);
    kp.pub.dest = scalarmultBase(kp.secret.dest);
    genCommitment(kp.pub.mask, kp.secret.mask, amount);
    return kp;
}

ctKeyPair ctKeyPairGen(const key& bH)
{
    ctKeyPair kp;
    randomSecret(kp.secret.dest);
    randomSecret(kp.secret.mask);
    kp.pub.dest = scalarmultBase(kp.secret.dest);
    addKeys(kp.pub.mask, scalarmultBase(kp.secret.mask), bH);
    return kp;
}

} // namespace rct
