/*
 * Does unsigned 256-bit arithmetic on 32-bit limbs, least significant first, with results cut to
 * 256 bits. The operations change the object in place and return it, working from copies where
 * limbs would be overwritten before they are read. Division rests on the bit length, the shifts
 * and the comparison, and the compact target coding uses the same shifts. Hex text passes through
 * uint256, whose bytes the two functions at the end convert to and from limbs.
 */
#include <util/arith_uint256.h>

#include <util/uint256.h>

#include <compat/assertions.h>

arith_uint256& arith_uint256::ParseHex(const char* psz)
{
    uint256 raw;
    raw.SetHexChars(psz);
    return *this = ArithFromUint256(raw);
}

std::string arith_uint256::HexText() const
{
    return Uint256FromArith(*this).HexText();
}

arith_uint256& arith_uint256::ShiftLeft(unsigned int n)
{
    const arith_uint256 a(*this);
    for (int i = 0; i < WIDTH; ++i) m_limb[i] = 0;
    // k counts whole limbs and s the bits left over. A shift by 40 gives k = 1 and s = 8: limb 0
    // moves up to limb 1, and its top 8 bits spill into limb 2.
    const unsigned int k = n / 32, s = n % 32;
    for (unsigned int i = 0; i < WIDTH; ++i) {
        // The test on s is required because shifting a 32-bit value by 32 is undefined. Bits past
        // the top limb are dropped, so a shift of 256 or more gives zero.
        if (i + k + 1 < WIDTH && s != 0) m_limb[i + k + 1] |= a.m_limb[i] >> (32 - s);
        if (i + k < WIDTH) m_limb[i + k] |= a.m_limb[i] << s;
    }
    return *this;
}

arith_uint256& arith_uint256::ShiftRight(unsigned int n)
{
    const arith_uint256 a(*this);
    for (int i = 0; i < WIDTH; ++i) m_limb[i] = 0;
    // The mirror of ShiftLeft: for 40, limb 1 shifted down by 8 lands in limb 0, whose top 8 bits
    // come from the low bits of limb 2.
    const unsigned int k = n / 32, s = n % 32;
    for (unsigned int i = 0; i < WIDTH; ++i) {
        // i - k - 1 and i - k as signed positions; below zero is dropped.
        if (i >= k + 1 && s != 0) m_limb[i - k - 1] |= a.m_limb[i] << (32 - s);
        if (i >= k) m_limb[i - k] |= a.m_limb[i] >> s;
    }
    return *this;
}

arith_uint256& arith_uint256::MulUint32(uint32_t m)
{
    uint64_t carry = 0;
    for (int i = 0; i < WIDTH; ++i) {
        // Cannot overflow: the largest product plus the largest carry is 2^64 - 2^32. The carry
        // out of the top limb is discarded.
        uint64_t n = carry + static_cast<uint64_t>(m) * m_limb[i];
        m_limb[i] = static_cast<uint32_t>(n);
        carry = n >> 32;
    }
    return *this;
}

arith_uint256& arith_uint256::MulArith256(const arith_uint256& b)
{
    const arith_uint256 a(*this);
    // b may be this very object, as in squaring, and would be lost when the limbs are cleared.
    const arith_uint256 bb(b);
    for (int i = 0; i < WIDTH; ++i) m_limb[i] = 0;
    for (int j = 0; j < WIDTH; ++j) {
        uint64_t carry = 0;
        // Stopping at the top limb keeps just the low 256 bits of the product.
        for (int i = 0; i + j < WIDTH; ++i) {
            // Carry, limb and product together reach at most 2^64 - 1, so the sum just fits.
            uint64_t n = carry + m_limb[i + j] + static_cast<uint64_t>(a.m_limb[j]) * bb.m_limb[i];
            m_limb[i + j] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    return *this;
}

arith_uint256& arith_uint256::DivideBy(const arith_uint256& b)
{
    // Both operands are copied before the quotient is cleared, so dividing a number by itself
    // works.
    arith_uint256 div = b;
    arith_uint256 num = *this;
    *this = arith_uint256();
    const unsigned int num_bits = num.BitLength();
    const unsigned int div_bits = div.BitLength();
    // The quotient has been cleared by now, so the object holds zero when this throws.
    if (div_bits == 0) throw uint_error("Division by zero");
    if (div_bits > num_bits) return *this;
    int shift = static_cast<int>(num_bits - div_bits);
    // Lines up the top bits for long division. For 13 / 3 the shift is 2 and div is 12: it is
    // subtracted once, setting quotient bit 2, and then 6 and 3 no longer fit into the remaining
    // 1. The result is 4 and the remainder is dropped.
    div.ShiftLeft(static_cast<unsigned int>(shift));
    while (shift >= 0) {
        if (num >= div) {
            num -= div;
            m_limb[shift / 32] |= 1u << (shift % 32);
        }
        div.ShiftRight(1);
        --shift;
    }
    return *this;
}

int arith_uint256::CompareNumeric(const arith_uint256& b) const
{
    // The highest limb that differs decides, so the scan starts at the top.
    for (int i = WIDTH - 1; i >= 0; --i) {
        if (m_limb[i] < b.m_limb[i]) return -1;
        if (m_limb[i] > b.m_limb[i]) return 1;
    }
    return 0;
}

bool arith_uint256::EqualsUint64(uint64_t v) const
{
    for (int i = 2; i < WIDTH; ++i) {
        if (m_limb[i] != 0) return false;
    }
    return LowWord64() == v;
}

unsigned int arith_uint256::BitLength() const
{
    for (int i = WIDTH - 1; i >= 0; --i) {
        if (m_limb[i] == 0) continue;
        for (int bit = 31; bit >= 0; --bit) {
            // Positions count from 1: the value 256 has bit 8 set and gives 9, while zero gives 0.
            if (m_limb[i] & (1u << bit)) return 32 * i + bit + 1;
        }
    }
    return 0;
}

double arith_uint256::AsDouble() const
{
    double ret = 0.0;
    double fact = 1.0;
    for (int i = 0; i < WIDTH; ++i) {
        // A double carries 53 significant bits, so larger values may be rounded.
        ret += fact * m_limb[i];
        fact *= 4294967296.0;
    }
    return ret;
}

arith_uint256& arith_uint256::DecodeCompactTarget(uint32_t nCompact, bool* pfNegative, bool* pfOverflow)
{
    // The top byte is the length in bytes, bit 23 the sign and the low 23 bits the mantissa.
    // 0x05009234 has size 5 and mantissa 0x9234, shifted left by 16 bits to 0x92340000.
    const unsigned int size = nCompact >> 24;
    uint32_t mantissa = nCompact & 0x007fffff;
    if (size <= 3) {
        // Short sizes keep only the leading mantissa bytes: 0x01123456 gives 0x123456 >> 16 =
        // 0x12.
        mantissa >>= 8 * (3 - size);
        *this = arith_uint256(mantissa);
    } else {
        *this = arith_uint256(mantissa);
        ShiftLeft(8 * (size - 3));
    }
    // For small sizes the shifted mantissa decides: a word whose mantissa
    // shifts away to nothing is never negative.
    if (pfNegative) *pfNegative = mantissa != 0 && (nCompact & 0x00800000) != 0;
    // The value must fit in 32 bytes. A one-byte mantissa still fits at size 34, where the shift
    // is 248 bits, a two-byte one at 33 and a three-byte one at 32.
    if (pfOverflow) {
        *pfOverflow = mantissa != 0 &&
                      (size > 34 || (mantissa > 0xff && size > 33) || (mantissa > 0xffff && size > 32));
    }
    return *this;
}

uint32_t arith_uint256::ToCompactBits(bool fNegative) const
{
    unsigned int size = (BitLength() + 7) / 8;
    uint32_t compact;
    if (size <= 3) {
        compact = static_cast<uint32_t>(LowWord64() << (8 * (3 - size)));
    } else {
        // Keeps the three leading bytes and drops the rest, so decoding the result can give a
        // smaller number than the original.
        arith_uint256 shifted = *this >> (8 * (size - 3));
        compact = shifted.m_limb[0];
    }
    // A leading mantissa byte of 0x80 or more would read back as the sign.
    if (compact & 0x00800000) {
        // The value 0x80 starts as size 1 with mantissa 0x800000 and becomes size 2 with 0x008000,
        // coded as 0x02008000, which decodes to 0x80 again.
        compact >>= 8;
        ++size;
    }
    assert((compact & ~0x007fffffu) == 0);
    assert(size < 256);
    compact |= size << 24;
    // Zero never gets the sign bit, matching the decoder, which does not report a zero mantissa as
    // negative.
    if (fNegative && (compact & 0x007fffff) != 0) compact |= 0x00800000;
    return compact;
}

uint256 Uint256FromArith(const arith_uint256& a)
{
    uint256 out;
    unsigned char* p = out.begin();
    for (int i = 0; i < arith_uint256::WIDTH; ++i) {
        // Writing bytes by shifts puts the least significant first whatever the byte order of the
        // machine.
        const uint32_t w = a.m_limb[i];
        p[4 * i + 0] = static_cast<unsigned char>(w);
        p[4 * i + 1] = static_cast<unsigned char>(w >> 8);
        p[4 * i + 2] = static_cast<unsigned char>(w >> 16);
        p[4 * i + 3] = static_cast<unsigned char>(w >> 24);
    }
    return out;
}

arith_uint256 ArithFromUint256(const uint256& b)
{
    arith_uint256 out;
    const unsigned char* p = b.begin();
    for (int i = 0; i < arith_uint256::WIDTH; ++i) {
        // Each byte is widened before shifting, because a plain unsigned char promotes to int and
        // a high byte shifted by 24 would not fit there.
        out.m_limb[i] = static_cast<uint32_t>(p[4 * i]) | (static_cast<uint32_t>(p[4 * i + 1]) << 8) |
                        (static_cast<uint32_t>(p[4 * i + 2]) << 16) | (static_cast<uint32_t>(p[4 * i + 3]) << 24);
    }
    return out;
}
