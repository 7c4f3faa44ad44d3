// The framing of a chunked request body as the RPC server's gate follows it
// before the HTTP library reads the bytes: the same answer however the bytes
// are split, and every body framed as the protocol says taken whole.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpc/httphead.h>

#include <cstdio>
#include <string>
#include <string_view>

using namespace yelt_fuzz;

int FuzzHttpChunkedBody(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    const size_t split = input.TakeByte();
    const std::string text(reinterpret_cast<const char*>(data), size);

    HTTPChunkedBodyScanner whole;
    const HTTPChunkedBodyScanner::Result result = whole.Feed(text);
    HTTPChunkedBodyScanner parts;
    const std::string_view view(text);
    (void)parts.Feed(view.substr(0, std::min(split, view.size())));
    (void)parts.Feed(view.substr(std::min(split, view.size())));
    FUZZ_CHECK(parts.State() == result);

    // The input's bytes as the data of a body framed by the book: chunks of
    // the sizes the input picks, in either case of hex digits and with
    // either line end.
    std::string framed;
    size_t at = 0;
    size_t round = 0;
    while (at < text.size()) {
        const size_t chunk = std::min<size_t>(text.size() - at, 1 + static_cast<uint8_t>(text[at]) % 64);
        char line[32];
        std::snprintf(line, sizeof(line), round % 2 == 0 ? "%zx" : "%zX", chunk);
        const char* end = round % 3 == 0 ? "\n" : "\r\n";
        framed += std::string(line) + end + text.substr(at, chunk) + end;
        at += chunk;
        ++round;
    }
    framed += "0\r\n\r\n";
    HTTPChunkedBodyScanner book;
    FUZZ_CHECK(book.Feed(framed) == HTTPChunkedBodyScanner::Result::Done);
    return 0;
}
