/*
 * Checks the lower-case hex form of byte spans as plain string, wipeable string, stream output and
 * raw buffer, and uses parse_hex as the inverse. A stream buffer that refuses input after a set
 * number of characters covers the failing write.
 */
#include <cn_utils/common/hex_text.h>

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

namespace {

using cnsupport::byte_span;
namespace hex_text = cnsupport::hex_text;

TEST(HexText, RendersLowerCasePairs)
{
    const unsigned char bytes[] = {0x00, 0xff, 0x10, 0xab, 0x9c};
    EXPECT_EQ(hex_text::to_string(byte_span(bytes, 3)), "00ff10");
    EXPECT_EQ(hex_text::to_string(byte_span(bytes, 5)), "00ff10ab9c");
    const cnsupport::wipeable_string w = hex_text::to_wipeable_string(byte_span(bytes, 5));
    EXPECT_EQ(std::string(w.data(), w.size()), "00ff10ab9c");
}

TEST(HexText, EveryByteValueRoundTripsThroughParseHex)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const cnsupport::wipeable_string text = hex_text::to_wipeable_string(all);
    // Two digits for each of the 256 bytes. The input includes the zero byte, so a conversion that
    // stopped at a terminator would come out short.
    ASSERT_EQ(text.size(), 512u);
    const auto back = text.parse_hex();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string(back->data(), back->size()), all);
}

TEST(HexText, EmptySpan)
{
    EXPECT_EQ(hex_text::to_string(byte_span(nullptr, 0)), "");
    EXPECT_TRUE(hex_text::to_wipeable_string(byte_span(nullptr, 0)).empty());
    std::ostringstream os;
    hex_text::write_bracketed(os, byte_span(nullptr, 0));
    EXPECT_EQ(os.str(), "<>");
}

TEST(HexText, BracketedAndBufferForms)
{
    const unsigned char key[] = {0xde, 0xad, 0xbe, 0xef};
    std::ostringstream os;
    hex_text::write_bracketed(os, byte_span::of(key));
    EXPECT_EQ(os.str(), "<deadbeef>");

    char out[10];
    // The filler makes a write beyond the eighth character visible.
    std::fill(out, out + 10, 'x');
    hex_text::write_to_buffer(out, byte_span(key, 4));
    EXPECT_EQ(std::string(out, 10), "deadbeefxx"); // exactly 8 characters, no terminator
}

// A buffer that accepts only a fixed number of characters.
class LimitedBuf : public std::streambuf
{
public:
    explicit LimitedBuf(size_t limit) : limit_(limit) {}
    std::string text;

protected:
    // No put area is set, so characters written to the stream arrive here one at a time. Returning
    // eof is how a streambuf reports a refusal to its ostream.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || text.size() >= limit_) return traits_type::eof();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    size_t limit_;
};

TEST(HexText, StreamWriteStopsAtFirstRefusal)
{
    const unsigned char bytes[] = {0x12, 0x34, 0x56};
    // Room for three characters puts the refusal inside the second byte: 12 and 3 get through, 4
    // does not.
    LimitedBuf buf(3);
    std::ostream os(&buf);
    hex_text::write_to_stream(os, byte_span(bytes, 3));
    EXPECT_EQ(buf.text, "123");
}

} // namespace
