/*
 * Checks the value semantics of wipeable_string together with its promise that dropped bytes
 * become zero. Where the buffer stays in place, a test keeps the pointer from data() and reads the
 * old bytes through it, after confirming that the pointer has not changed. A buffer that is freed
 * can't be read afterwards, so ReleaseWatch inspects it from a callback during the release.
 */
#include <cn_utils/common/wipeable_string.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cnsupport::wipeable_string;

// Takes pointer and length, so embedded zero bytes take part in the comparisons.
std::string Str(const wipeable_string& w)
{
    return std::string(w.data(), w.size());
}

// Records, for every buffer a wipeable string frees, whether it was all zero.
struct ReleaseWatch {
    // Static because the observer is a plain function pointer and has no object to store results
    // in. Two watches alive at once would share this list, and the first to end would remove the
    // observer for both.
    static std::vector<bool>& seen()
    {
        static std::vector<bool> v;
        return v;
    }
    static void Observe(const char* buffer, size_t capacity)
    {
        bool zero = true;
        // Covers the full capacity and not just the length, so remains behind a shortened string
        // count as well.
        for (size_t i = 0; i < capacity; ++i) zero = zero && buffer[i] == 0;
        seen().push_back(zero);
    }
    ReleaseWatch()
    {
        // Results of an earlier watch would otherwise be counted in this test.
        seen().clear();
        wipeable_string::TEST_set_release_observer(&Observe);
    }
    ~ReleaseWatch() { wipeable_string::TEST_set_release_observer(nullptr); }
};

TEST(WipeableString, Constructors)
{
    EXPECT_TRUE(wipeable_string().empty());
    EXPECT_EQ(Str(wipeable_string("abc")), "abc");
    EXPECT_EQ(Str(wipeable_string(std::string("a\0b", 3))), std::string("a\0b", 3));
    EXPECT_EQ(Str(wipeable_string("xyz", 2)), "xy");

    wipeable_string big("0123456789");
    big.reserve(64);
    const wipeable_string copy(big);
    EXPECT_EQ(Str(copy), "0123456789");
    // Spare room is not copied: big has space for at least 64 characters, the copy for exactly its
    // 10.
    EXPECT_EQ(copy.capacity(), copy.size());
}

TEST(WipeableString, GivenUpStdStringIsZeroedAndEmptied)
{
    std::string secret = "correct horse battery staple";
    const char* old = secret.data();
    // Pointer and length are taken before the move, since secret reports size 0 afterwards.
    const size_t n = secret.size();
    wipeable_string w(std::move(secret));
    EXPECT_EQ(Str(w), "correct horse battery staple");
    EXPECT_TRUE(secret.empty());
    // The string still owns the same buffer (short strings live inline too).
    EXPECT_EQ(secret.data(), old);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(old[i], 0) << i;
}

TEST(WipeableString, MoveTakesBufferAndSelfMoveKeepsValue)
{
    wipeable_string a("secret");
    const char* buf = a.data();
    wipeable_string b(std::move(a));
    EXPECT_EQ(b.data(), buf);
    EXPECT_TRUE(a.empty());

    wipeable_string& alias = b;
    b = std::move(alias);
    EXPECT_EQ(Str(b), "secret");

    wipeable_string c("other");
    c = std::move(b);
    EXPECT_EQ(Str(c), "secret");
    EXPECT_TRUE(b.empty());
}

TEST(WipeableString, ShrinkThenRegrowShowsZeros)
{
    wipeable_string w("ABCDEFGH");
    const char* buf = w.data();
    w.resize(2);
    // Same buffer: the dropped bytes are zero in place.
    ASSERT_EQ(w.data(), buf);
    for (size_t i = 2; i < 8; ++i) EXPECT_EQ(buf[i], 0) << i;
    w.resize(8);
    EXPECT_EQ(w.data(), buf);
    // Growing back within the capacity must give A, B and six zeros, not the old C to H.
    EXPECT_EQ(Str(w), std::string("AB\0\0\0\0\0\0", 8));

    // Shrinking, then growing past the capacity: the new buffer shows zeros
    // where the dropped bytes were.
    wipeable_string v("0123456789abcdef");
    v.resize(3);
    // Asking for more than the capacity forces a new buffer.
    v.resize(v.capacity() + 40);
    EXPECT_EQ(Str(v).substr(0, 3), "012");
    EXPECT_EQ(Str(v).substr(3), std::string(v.size() - 3, '\0'));

    // The same through pop_back and push_back.
    wipeable_string u("xyz");
    const char* ubuf = u.data();
    u.pop_back();
    EXPECT_EQ(ubuf[2], 0);
    u.resize(3);
    EXPECT_EQ(Str(u), std::string("xy\0", 3));
}

TEST(WipeableString, EveryReleasedBufferIsZero)
{
    ReleaseWatch watch;
    {
        wipeable_string w("first secret");
        w.resize(100); // reallocates: the old buffer goes
        w.append("more secret bytes");
        w.reserve(1000); // reallocates again
        wipeable_string other("a much longer secret that does not fit the first");
        w = other; // fits in the reserved buffer
        wipeable_string small("s");
        small = other; // small must reallocate
        small = std::move(w);
    }
    // The strings' scope has ended, so buffers freed by their destructors are in the list too. The
    // number is a lower bound, because it depends on how much spare room each growth reserves.
    ASSERT_GE(ReleaseWatch::seen().size(), 4u);
    for (size_t i = 0; i < ReleaseWatch::seen().size(); ++i) EXPECT_TRUE(ReleaseWatch::seen()[i]) << i;
}

TEST(WipeableString, CopyAssignmentWipesBytesBeyondNewLength)
{
    wipeable_string w("a long secret value");
    const char* buf = w.data();
    const size_t old = w.size();
    const wipeable_string shorter("abc");
    w = shorter;
    ASSERT_EQ(w.data(), buf);
    EXPECT_EQ(Str(w), "abc");
    // The old text has 19 characters and the new one 3, so indexes 3 to 18 must be zero.
    for (size_t i = 3; i < old; ++i) EXPECT_EQ(buf[i], 0) << i;
}

TEST(WipeableString, PushPop)
{
    wipeable_string w;
    w.push_back('x');
    EXPECT_EQ(w.pop_back(), 'x');
    EXPECT_TRUE(w.empty());
    try {
        w.pop_back();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Popping from an empty string");
    }
    EXPECT_TRUE(w.empty());
}

TEST(WipeableString, OversizedAppendThrowsAndLeavesStringAlone)
{
    wipeable_string w("ab");
    char dummy = 0;
    // The length would bring the total to exactly the largest size_t, so the sum itself does not
    // wrap and a test for wrapping alone would miss it. The refusal must come before any copying,
    // as dummy is a single byte.
    EXPECT_THROW(w.append(&dummy, static_cast<size_t>(-1) - 2), std::runtime_error);
    EXPECT_EQ(Str(w), "ab");
}

TEST(WipeableString, AppendForms)
{
    wipeable_string w("a");
    w.append("bc");
    w.append(std::string("de"));
    w.append(wipeable_string("f"));
    w.append(w); // itself
    EXPECT_EQ(Str(w), "abcdefabcdef");
}

// A range of the string's own bytes, appended with and without room to
// spare: the bytes must be read before the old buffer is wiped and freed.
TEST(WipeableString, AppendOfItsOwnBytes)
{
    ReleaseWatch watch;
    wipeable_string w("secret");
    ASSERT_EQ(w.capacity(), w.size()); // no room: the append reallocates
    // Bytes 1 to 3 of "secret" are "ecr". The source range lies in the buffer that this append
    // replaces.
    w.append(w.data() + 1, 3);
    EXPECT_EQ(Str(w), "secretecr");
    w.reserve(100);
    const char* buffer = w.data();
    w.append(w.data(), 4); // fits: same buffer
    EXPECT_EQ(w.data(), buffer);
    EXPECT_EQ(Str(w), "secretecrsecr");
    for (size_t i = 0; i < ReleaseWatch::seen().size(); ++i) EXPECT_TRUE(ReleaseWatch::seen()[i]) << i;
}

TEST(WipeableString, TrimRemovesOnlySpaces)
{
    // In the second row the tab and the newline stop the trimming at either end, and the inner
    // space stays.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  abc  ", "abc"},
        {" \tab c\n ", "\tab c\n"},
        {"    ", ""},
        {"", ""},
        {"x", "x"},
    };
    for (const Case& c : cases) {
        wipeable_string w(c.in);
        w.trim();
        EXPECT_EQ(Str(w), c.out) << '"' << c.in << '"';
    }
}

TEST(WipeableString, Split)
{
    std::vector<wipeable_string> out;
    // An element left from before must not survive: split replaces the contents of out and does
    // not add to them.
    out.emplace_back("stale");
    wipeable_string("  a   bc ").split(out);
    // Leading, trailing and repeated spaces produce no empty items.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Str(out[0]), "a");
    EXPECT_EQ(Str(out[1]), "bc");

    wipeable_string("   ").split(out);
    EXPECT_TRUE(out.empty());
    wipeable_string("one\ttwo").split(out); // tabs do not separate
    ASSERT_EQ(out.size(), 1u);
}

TEST(WipeableString, ParseHex)
{
    // Empty text is valid and gives an empty result, while failure gives no value at all. The row
    // " 0" has an even length, so it is the space that gets it refused.
    struct Case {
        const char* in;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"ABcd", true, "\xab\xcd"},
        {"abc", false, ""},
        {"0g", false, ""},
        {"", true, ""},
        {"00ff", true, std::string("\x00\xff", 2)},
        {"zz00", false, ""},
        {" 0", false, ""},
    };
    for (const Case& c : cases) {
        const auto r = wipeable_string(c.in).parse_hex();
        ASSERT_EQ(r.has_value(), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(Str(*r), c.bytes) << c.in;
        }
    }
}

TEST(MemWipe, ZeroesAndReturnsPointer)
{
    char buf[16];
    std::memset(buf, 0x5a, sizeof(buf));
    EXPECT_EQ(cn_memwipe(buf + 4, 8), buf + 4);
    // Bytes 4 to 11 are wiped; the four on each side keep 0x5a and would reveal a write outside
    // the range.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], (i >= 4 && i < 12) ? 0 : 0x5a) << i;
    EXPECT_EQ(cn_memwipe(nullptr, 0), nullptr);
}

} // namespace
