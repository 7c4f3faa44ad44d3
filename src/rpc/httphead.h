// The head of an HTTP request (request line and header fields) read from the
// raw bytes a client sent, before the HTTP library sees them: enough to find
// the handler and the credentials and to know what body follows, so the
// server decides whether to read the body at all. Read as the library reads
// it: lines end in "\n" with or without "\r" before it, a blank line ends the
// head, a line that starts with a blank or a tab continues the field before
// it, and field names match without regard to case (the first one counts,
// but every Transfer-Encoding field adds to one list of codings, and a
// second Content-Length is compared with the first). A field name must be a
// token, which the library does not check.
//
// Stateless; any thread.
#ifndef YELT_RPC_HTTPHEAD_H
#define YELT_RPC_HTTPHEAD_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HTTPHeadScan {
    Incomplete, // no blank line yet, and the text is within the limit
    Complete,   // a whole head at the start of the text
    TooLarge,   // no blank line within the limit, or a head longer than it
};

// Looks for the end of a head at the start of text. On Complete, *headSize is
// the number of bytes of the head, its blank line included.
[[nodiscard]] HTTPHeadScan ScanRequestHead(std::string_view text, size_t maxHeadSize, size_t* headSize);

struct HTTPRequestHead {
    std::string method; // as sent, e.g. "POST"
    std::string uri;    // the request target, exactly as sent
    std::optional<std::string> authorization;
    std::optional<std::string> contentLength;
    std::optional<std::string> transferEncoding; // every field's codings, joined by ", "
    std::optional<std::string> expect;
    bool conflictingContentLengths = false; // a later Content-Length field differs from the first
    // A field's name before its colon is not a token: empty, or with a byte
    // other than a letter, a digit or one of "!#$%&'*+-.^_`|~" (a blank or a
    // tab before the colon, a vertical tab, a control, a byte of 0x80 and
    // above). HTTP forbids it, and readers differ on it: the library takes
    // the byte as part of the name, so "Content-Length\v: 5" is no length to
    // it, while a proxy in front that trims such bytes reads one; the server
    // answers 400 instead.
    bool badFieldName = false;

    // Whether the request declares no body: no Transfer-Encoding and a
    // Content-Length that is absent or reads 0.
    [[nodiscard]] bool DeclaresNoBody() const;
    // Whether the body has a transfer coding the server does not read: a
    // Transfer-Encoding other than "chunked" alone (in any letter case), a
    // list with it included. The library would take such a body for none and
    // read it as the next request; the server answers 501 instead.
    [[nodiscard]] bool HasUnreadTransferCoding() const;
    // Whether the body's length is given in a way the server does not read:
    // a Content-Length that is not all decimal digits once the blanks and
    // tabs around it are gone (a sign, a vertical tab, a list),
    // Content-Length fields that differ, or a Content-Length beside a
    // Transfer-Encoding. The library reads some of these its own way (a sign
    // or other white space before the number, the first of two fields, the
    // chunks), so the server would read a body of another length than it
    // decided for; it answers 400 instead, as HTTP asks.
    [[nodiscard]] bool HasUnreadableBodyLength() const;
    // The body's length from Content-Length when no Transfer-Encoding is
    // given and the value is all decimal digits (leading zeros included) of
    // at most 18 beyond them; nullopt otherwise.
    [[nodiscard]] std::optional<uint64_t> DeclaredBodyLength() const;
};

// Reads a complete head (the bytes ScanRequestHead measured). Never fails: a
// line the reader cannot make out is passed over, and what is missing stays
// empty. Blanks and tabs around a field's value are not part of it, as to
// the library.
[[nodiscard]] HTTPRequestHead ParseRequestHead(std::string_view head);

// The same request with no body: its request line and fields as sent, less
// every Content-Length, Transfer-Encoding and Expect field (with their
// continuation lines), and with "Content-Length: 0" at the end. With close,
// the Connection fields go too and "Connection: close" ends the head, so the
// library closes the connection after the reply.
[[nodiscard]] std::string BodylessRequestHead(std::string_view head, bool close);

// Follows the framing of a chunked body as its bytes come, so the server can
// refuse a bad one with 400 before the library reads it (the library takes
// a chunk size it cannot read for one too large). A chunk-size line is 1 to
// 16 hex digits alone (no sign, blank or chunk extension), ended by "\r\n" or
// "\n"; each chunk's data is followed by such a line end. The line of the
// last chunk (size 0) ends the scan: the trailer and what follows are the
// library's. Whether a size is too large for the server is the library's to
// say.
class HTTPChunkedBodyScanner
{
public:
    enum class Result {
        More, // all well so far
        Done, // the last chunk's size line is in
        Bad,  // the framing is broken
    };

    // Takes the body's next bytes; once Done or Bad, nothing changes.
    Result Feed(std::string_view bytes);
    // Takes the body's next bytes up to the end of the next chunk-size line
    // of a chunk with data, so a caller can make room for that chunk before
    // its data is read; returns how many bytes it took.
    size_t FeedToChunkData(std::string_view bytes);
    [[nodiscard]] Result State() const;
    // The sum of the sizes of the chunks whose size lines are in (at most
    // UINT64_MAX).
    [[nodiscard]] uint64_t DataAnnounced() const { return m_announced; }

private:
    size_t Take(std::string_view bytes, bool toChunkData);

    enum class Where { SizeLine, SizeLineEnd, Data, DataEnd, DataEndLF, Done, Bad };
    Where m_where = Where::SizeLine;
    unsigned m_digits = 0;
    uint64_t m_size = 0;
    uint64_t m_left = 0;
    uint64_t m_announced = 0;
};

#endif
