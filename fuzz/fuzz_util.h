// Helpers shared by the harnesses: the check that aborts, a reader that
// splits one input into fields, serialising a value into bytes, and the
// check of what a command's argument reader may throw.
#ifndef YELT_FUZZ_FUZZ_UTIL_H
#define YELT_FUZZ_FUZZ_UTIL_H

#include <primitives/streams.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace yelt_fuzz {

// Prints where the check failed and aborts (libFuzzer then keeps the input).
[[noreturn]] void CheckFailed(const char* expr, const char* file, int line);

// Runs one reader of a command's arguments. Only a JSON-RPC error with one
// of the given codes and a message may come out of it, or, with
// plainErrors, the JSON library's own std::runtime_error (a wrong type, a
// number out of range).
void ExpectOnlyCodes(const std::function<void()>& read, std::initializer_list<int> codes, bool plainErrors = true);

/** Takes fields off the front of one input; past its end every field is empty or zero. */
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }
    uint8_t TakeByte()
    {
        if (m_pos == m_size) return 0;
        return m_data[m_pos++];
    }
    uint32_t TakeU32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(TakeByte()) << (8 * i);
        return v;
    }
    std::vector<unsigned char> TakeBytes(size_t n)
    {
        n = std::min(n, Remaining());
        std::vector<unsigned char> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }
    /** A field of at most 255 bytes: a length byte, then the bytes. */
    std::vector<unsigned char> TakeShortField() { return TakeBytes(TakeByte()); }
    /** A field of at most 65535 bytes: a two-byte length, then the bytes. */
    std::vector<unsigned char> TakeField()
    {
        const size_t n = TakeByte() | (static_cast<size_t>(TakeByte()) << 8);
        return TakeBytes(n);
    }
    std::vector<unsigned char> TakeRest() { return TakeBytes(Remaining()); }
    std::string TakeRestAsText()
    {
        const std::vector<unsigned char> rest = TakeRest();
        return std::string(rest.begin(), rest.end());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

/** The bytes of value serialised in a stream of the type and version. */
template <typename T>
std::vector<unsigned char> Serialised(const T& value, int type, int version)
{
    std::vector<unsigned char> out;
    CByteVectorWriter writer(type, version, out, 0);
    writer << value;
    return out;
}

/** Bytes [from, to) of the input. */
inline std::vector<unsigned char> Slice(const uint8_t* data, size_t from, size_t to)
{
    return std::vector<unsigned char>(data + from, data + to);
}

/**
 * An empty data directory of this process's own, made on first use under
 * the system's temporary folder and removed at exit; "-datadir" of the
 * global option store points at it. For readers that ask for the data
 * directory, so that a harness never touches the user's.
 */
const std::string& FuzzDataDirectory();

/** Lower-case copy of ASCII text. */
std::string Lower(std::string text);

/**
 * The bytes a transaction read with witness data allowed writes back, given
 * the bytes it was read from: the same bytes, except that a witness marker
 * whose witnesses all turned out empty is dropped with the empty stacks (the
 * reader accepts that form; the writer never makes it). Checks that the
 * dropped bytes are exactly marker, flag and one empty stack per input.
 */
template <typename Tx>
std::vector<unsigned char> ExpectedTransactionBytes(const std::vector<unsigned char>& read, const Tx& tx);

} // namespace yelt_fuzz

#define FUZZ_CHECK(expr) ((expr) ? (void)0 : ::yelt_fuzz::CheckFailed(#expr, __FILE__, __LINE__))

namespace yelt_fuzz {

template <typename Tx>
std::vector<unsigned char> ExpectedTransactionBytes(const std::vector<unsigned char>& read, const Tx& tx)
{
    const bool marker = read.size() >= 6 && read[4] == 0x00 && read[5] == 0x01;
    if (!marker || tx.HasWitness()) return read;
    const size_t stacks = tx.vin.size();
    FUZZ_CHECK(read.size() >= 6 + stacks + 4);
    const size_t stacksAt = read.size() - 4 - stacks;
    for (size_t i = stacksAt; i < read.size() - 4; ++i) FUZZ_CHECK(read[i] == 0x00);
    std::vector<unsigned char> expected(read.begin(), read.begin() + 4);
    expected.insert(expected.end(), read.begin() + 6, read.begin() + stacksAt);
    expected.insert(expected.end(), read.end() - 4, read.end());
    return expected;
}

} // namespace yelt_fuzz

#endif // YELT_FUZZ_FUZZ_UTIL_H
