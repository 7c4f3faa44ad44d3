// The head of an HTTP request as the RPC server's gate reads it from a
// client's raw bytes, before the HTTP library does: where it ends, what it
// says of the handler, the credentials and the body (its transfer codings
// among them), and the body-less form the gate hands on when a body is
// refused.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpc/httphead.h>

#include <string>
#include <string_view>

using namespace yelt_fuzz;

int FuzzHttpHead(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t headSize = 0;
    const HTTPHeadScan scan = ScanRequestHead(text, 16384, &headSize);
    if (scan != HTTPHeadScan::Complete) return 0;
    FUZZ_CHECK(headSize > 0 && headSize <= text.size() && text[headSize - 1] == '\n');
    const std::string_view headText = std::string_view(text).substr(0, headSize);
    const HTTPRequestHead head = ParseRequestHead(headText);
    if (head.DeclaresNoBody()) FUZZ_CHECK(head.DeclaredBodyLength() == uint64_t{0});
    // A coding the server does not read is refused (501); the one it reads
    // is "chunked" alone, whatever the letter case, in one field.
    if (head.HasUnreadTransferCoding()) {
        FUZZ_CHECK(!head.DeclaresNoBody() && !head.DeclaredBodyLength());
    } else if (head.transferEncoding) {
        FUZZ_CHECK(head.transferEncoding->size() == 7 && head.transferEncoding->find(',') == std::string::npos);
    }
    // A length the gate takes is the only one the library can read: one
    // Content-Length of digits alone, with no transfer coding beside it.
    if (!head.HasUnreadableBodyLength() && head.contentLength) {
        FUZZ_CHECK(!head.transferEncoding && !head.contentLength->empty() &&
                   head.contentLength->find_first_not_of("0123456789") == std::string::npos);
    }
    // The gate rewrites only heads that declare a body.
    if (head.DeclaresNoBody()) return 0;
    for (const bool close : {false, true}) {
        const std::string bodyless = BodylessRequestHead(headText, close);
        size_t size2 = 0;
        FUZZ_CHECK(ScanRequestHead(bodyless, bodyless.size(), &size2) == HTTPHeadScan::Complete);
        FUZZ_CHECK(size2 == bodyless.size());
        const HTTPRequestHead again = ParseRequestHead(bodyless);
        FUZZ_CHECK(again.DeclaresNoBody());
        FUZZ_CHECK(again.method == head.method);
        FUZZ_CHECK(again.uri == head.uri);
        FUZZ_CHECK(again.authorization == head.authorization);
    }
    return 0;
}
