/*
 * Wipes ranges of a patterned 256-byte buffer and checks byte by byte that the range, and nothing
 * around it, turns zero.
 */
#include <support/cleanse.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(CleanseMemory, ZeroesExactlyTheRange)
{
    // {0, 255} leaves just the last byte, so an overrun by one shows; {100, 0} must change
    // nothing.
    const struct {
        size_t offset;
        size_t len;
    } cases[] = {{0, 1}, {0, 64}, {3, 5}, {7, 57}, {1, 200}, {0, 255}, {100, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> buf(256);
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i | 1); // never zero
        CleanseMemory(buf.data() + c.offset, c.len);
        for (size_t i = 0; i < buf.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.len;
            ASSERT_EQ(buf[i], inside ? 0 : uint8_t(i | 1))
                << "byte " << i << " after wiping " << c.len << " bytes at " << c.offset;
        }
    }
}

TEST(CleanseMemory, ZeroLengthAcceptsNull)
{
    CleanseMemory(nullptr, 0);
}
