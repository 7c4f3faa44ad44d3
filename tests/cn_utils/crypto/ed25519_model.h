// A slow, plain model of the Ed25519 curve for the tests: arbitrary-precision
// integers (OpenSSL BIGNUM), affine coordinates and the textbook formulas,
// nothing shared with the fast code. It is the yardstick the limb arithmetic
// is compared against, and the generator of the constant tables.
#ifndef YELT_TESTS_CN_UTILS_CRYPTO_ED25519_MODEL_H
#define YELT_TESTS_CN_UTILS_CRYPTO_ED25519_MODEL_H

#include <openssl/bn.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ed25519_model {

using Bytes32 = std::array<uint8_t, 32>;

// An owned non-negative (or, mid-computation, signed) big integer.
class Num {
public:
    Num();
    explicit Num(uint64_t v);
    Num(const Num& other);
    Num& operator=(const Num& other);
    Num(Num&&) noexcept = default;
    Num& operator=(Num&&) noexcept = default;

    static Num FromDecimal(const std::string& text);
    static Num FromLittleEndian(const uint8_t* data, size_t len);
    static Num PowerOfTwo(int n);

    BIGNUM* get() const { return m_bn.get(); }
    // The value as len little-endian bytes; it must be non-negative and fit.
    void ToLittleEndian(uint8_t* out, size_t len) const;
    Bytes32 ToBytes32() const;
    bool IsOdd() const;
    bool IsZero() const;
    // Bits [from, from + count) of a non-negative value.
    uint64_t Bits(int from, int count) const;

    friend bool operator==(const Num& a, const Num& b);
    friend bool operator<(const Num& a, const Num& b);
    friend Num operator+(const Num& a, const Num& b);
    friend Num operator-(const Num& a, const Num& b);
    friend Num operator*(const Num& a, const Num& b);

private:
    struct Free {
        void operator()(BIGNUM* b) const { BN_free(b); }
    };
    std::unique_ptr<BIGNUM, Free> m_bn;
};

// ---- GF(p), p = 2^255 - 19; every result in [0, p) ----
const Num& P();
Num Mod(const Num& a);  // any integer, negative included
Num FAdd(const Num& a, const Num& b);
Num FSub(const Num& a, const Num& b);
Num FMul(const Num& a, const Num& b);
Num FNeg(const Num& a);
Num FInv(const Num& a);              // a != 0
Num FPow(const Num& a, const Num& e);
bool FIsSquare(const Num& a);
// A square root of a (None when a is not a square), with the given parity.
std::optional<Num> FSqrt(const Num& a, bool odd);

const Num& CurveD();  // -121665/121666
const Num& SqrtM1();  // 2^((p-1)/4)
const Num& MontA();   // 486662

// ---- points, affine ----
struct Point {
    Num x, y;
};
bool operator==(const Point& a, const Point& b);
Point Identity();
const Point& Base();  // y = 4/5, x even
bool OnCurve(const Point& q);
Point Add(const Point& a, const Point& b);
Point Negate(const Point& a);
Point Multiply(const Num& k, const Point& q);  // k >= 0, any size
Bytes32 Encode(const Point& q);
// The point itself; None when y >= p, no x exists, or x = 0 with the sign bit.
std::optional<Point> Decode(const Bytes32& s);
// The CryptoNote map of 32 bytes to a point, from its closed form.
Point HashToPoint(const Bytes32& s);

// ---- scalars modulo the group order ----
const Num& L();
Num ScalarMod(const Num& a);  // any integer, into [0, l)

} // namespace ed25519_model

#endif
