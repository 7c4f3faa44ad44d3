#include <util/uint256.h>

#include <util/strencodings.h>

#include <compat/assertions.h>

#include <iterator>

namespace {

bool IsHexSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

template <unsigned int BITS>
FixedBlob<BITS> FixedBlob<BITS>::FromByteVector(const std::vector<unsigned char>& vch)
{
    // A wrong-length id would silently corrupt whatever is keyed by it.
    assert(vch.size() == WIDTH && "vch.size() == sizeof(data)");
    FixedBlob<BITS> out;
    std::memcpy(out.m_bytes, vch.data(), WIDTH);
    return out;
}

template <unsigned int BITS>
std::string FixedBlob<BITS>::HexText() const
{
    const unsigned char* first = m_bytes;
    const unsigned char* last = m_bytes + WIDTH;
    return HexEncode(std::reverse_iterator<const unsigned char*>(last),
                     std::reverse_iterator<const unsigned char*>(first));
}

void uint256::SetHexChars(const char* psz)
{
    SetZero();
    while (IsHexSpace(*psz)) ++psz;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;

    const char* run_begin = psz;
    while (HexDigitValue(*psz) != -1) ++psz;

    // Walk the digit run from its end: each byte takes one digit as its low
    // nibble and the digit before it, if any, as its high nibble.
    const char* p = psz;
    size_t i = 0;
    while (p != run_begin && i < WIDTH) {
        --p;
        unsigned char byte = static_cast<unsigned char>(HexDigitValue(*p));
        if (p != run_begin) {
            --p;
            byte |= static_cast<unsigned char>(HexDigitValue(*p) << 4);
        }
        m_bytes[i++] = byte;
    }
}

template class FixedBlob<160>;
template class FixedBlob<256>;
