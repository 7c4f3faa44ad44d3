// Unsigned 256-bit integers for difficulty targets, chain work and the
// proof-of-work comparison, with the 32-bit compact "bits" form a header
// stores its target in.
//
// All arithmetic is modulo 2^256. Every operation copies its operands first,
// so the receiver may also be an operand. Nothing allocates.
// Thread-safety: plain values, as uint256.
#ifndef YELT_UTIL_ARITH_UINT256_H
#define YELT_UTIL_ARITH_UINT256_H

#include <cstdint>
#include <stdexcept>
#include <string>

class uint256;

// Thrown only by division, with the message "Division by zero".
class uint_error : public std::runtime_error
{
public:
    explicit uint_error(const std::string& msg) : std::runtime_error(msg) {}
};

class arith_uint256
{
public:
    static constexpr int WIDTH = 8; // 32-bit limbs, limb 0 least significant

    constexpr arith_uint256() : m_limb{} {}
    // Implicit on purpose, so that targets and work mix with small numbers.
    constexpr arith_uint256(uint64_t v) : m_limb{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)} {}

    // Parse hex text exactly as uint256::SetHexChars and take its numeric
    // value ("0x1f" is 31). Never fails. psz must be NUL-terminated.
    arith_uint256& ParseHex(const char* psz);
    arith_uint256& ParseHexString(const std::string& str) { return ParseHex(str.c_str()); }

    // 64 lower-case hex digits, most significant first.
    std::string HexText() const;

    // In-place shifts by n bits; n >= 256 gives zero.
    arith_uint256& ShiftLeft(unsigned int n);
    arith_uint256& ShiftRight(unsigned int n);

    // In-place products and quotient, modulo 2^256. DivideBy truncates; a
    // zero divisor throws uint_error("Division by zero") and leaves the
    // receiver zero.
    arith_uint256& MulUint32(uint32_t m);
    arith_uint256& MulArith256(const arith_uint256& b);
    arith_uint256& DivideBy(const arith_uint256& b);

    // Three-way numeric compare: <0, 0 or >0.
    int CompareNumeric(const arith_uint256& b) const;
    [[nodiscard]] bool EqualsUint64(uint64_t v) const;

    // Position of the highest set bit plus one; 0 for zero.
    unsigned int BitLength() const;
    // Limbs 0 and 1.
    uint64_t LowWord64() const { return m_limb[0] | (static_cast<uint64_t>(m_limb[1]) << 32); }
    // Approximate value; limbs are summed from limb 0 upward in double.
    double AsDouble() const;

    // Set the value from a compact word. *pfNegative and *pfOverflow (each
    // may be null) report a negative or overflowing word; the value is set
    // even then, and callers reject such targets themselves.
    arith_uint256& DecodeCompactTarget(uint32_t nCompact, bool* pfNegative = nullptr, bool* pfOverflow = nullptr);
    // The compact word of the value, in normal form; the sign bit is added
    // when fNegative is set and the mantissa is not zero.
    uint32_t ToCompactBits(bool fNegative = false) const;

    arith_uint256& operator+=(const arith_uint256& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; ++i) {
            uint64_t n = carry + m_limb[i] + b.m_limb[i];
            m_limb[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    // Adds the two's complement of b.
    arith_uint256& operator-=(const arith_uint256& b) { return *this += -b; }
    arith_uint256& operator*=(const arith_uint256& b) { return MulArith256(b); }
    arith_uint256& operator/=(const arith_uint256& b) { return DivideBy(b); }
    arith_uint256& operator<<=(unsigned int n) { return ShiftLeft(n); }
    arith_uint256& operator>>=(unsigned int n) { return ShiftRight(n); }
    arith_uint256& operator&=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; ++i) m_limb[i] &= b.m_limb[i];
        return *this;
    }
    arith_uint256& operator|=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; ++i) m_limb[i] |= b.m_limb[i];
        return *this;
    }
    arith_uint256& operator^=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; ++i) m_limb[i] ^= b.m_limb[i];
        return *this;
    }

    arith_uint256 operator~() const
    {
        arith_uint256 r;
        for (int i = 0; i < WIDTH; ++i) r.m_limb[i] = ~m_limb[i];
        return r;
    }
    arith_uint256 operator-() const
    {
        arith_uint256 r = ~*this;
        ++r;
        return r;
    }

    arith_uint256& operator++()
    {
        for (int i = 0; i < WIDTH; ++i) {
            if (++m_limb[i] != 0) break;
        }
        return *this;
    }
    arith_uint256 operator++(int)
    {
        arith_uint256 old = *this;
        ++*this;
        return old;
    }
    arith_uint256& operator--()
    {
        for (int i = 0; i < WIDTH; ++i) {
            if (m_limb[i]-- != 0) break;
        }
        return *this;
    }
    arith_uint256 operator--(int)
    {
        arith_uint256 old = *this;
        --*this;
        return old;
    }

    friend arith_uint256 operator+(arith_uint256 a, const arith_uint256& b) { return a += b; }
    friend arith_uint256 operator-(arith_uint256 a, const arith_uint256& b) { return a -= b; }
    friend arith_uint256 operator*(arith_uint256 a, const arith_uint256& b) { return a *= b; }
    friend arith_uint256 operator/(arith_uint256 a, const arith_uint256& b) { return a /= b; }
    friend arith_uint256 operator&(arith_uint256 a, const arith_uint256& b) { return a &= b; }
    friend arith_uint256 operator|(arith_uint256 a, const arith_uint256& b) { return a |= b; }
    friend arith_uint256 operator^(arith_uint256 a, const arith_uint256& b) { return a ^= b; }
    friend arith_uint256 operator<<(arith_uint256 a, unsigned int n) { return a <<= n; }
    friend arith_uint256 operator>>(arith_uint256 a, unsigned int n) { return a >>= n; }

    friend bool operator==(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) == 0; }
    friend bool operator!=(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) != 0; }
    friend bool operator<(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) < 0; }
    friend bool operator>(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) > 0; }
    friend bool operator<=(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) <= 0; }
    friend bool operator>=(const arith_uint256& a, const arith_uint256& b) { return a.CompareNumeric(b) >= 0; }
    friend bool operator==(const arith_uint256& a, uint64_t b) { return a.EqualsUint64(b); }
    friend bool operator!=(const arith_uint256& a, uint64_t b) { return !a.EqualsUint64(b); }

    friend uint256 Uint256FromArith(const arith_uint256& a);
    friend arith_uint256 ArithFromUint256(const uint256& b);

private:
    uint32_t m_limb[WIDTH];
};

// Limb i <-> the little-endian word of bytes 4i..4i+3; lossless both ways.
uint256 Uint256FromArith(const arith_uint256& a);
arith_uint256 ArithFromUint256(const uint256& b);

#endif
