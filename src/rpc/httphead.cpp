#include <rpc/httphead.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// One line of the head: its bytes as sent (line end included) and its text
// (without "\n" and one "\r" before it).
struct HeadLine {
    std::string_view raw;
    std::string_view text;
};

// The lines of a complete head up to, not including, its blank line.
std::vector<HeadLine> SplitHead(std::string_view head)
{
    std::vector<HeadLine> lines;
    size_t pos = 0;
    while (pos < head.size()) {
        const size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) break;
        std::string_view text = head.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        const std::string_view raw = head.substr(pos, end + 1 - pos);
        pos = end + 1;
        // The blank line ends the head; the request line is never taken as it.
        if (text.empty() && !lines.empty()) break;
        lines.push_back({raw, text});
    }
    return lines;
}

bool StartsContinuation(std::string_view text)
{
    return !text.empty() && (text[0] == ' ' || text[0] == '\t');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A field name is a token: one or more letters, digits and the marks below.
// Any other byte (a blank, a control, one of 0x80 and above) makes a name
// that readers take apart differently.
bool IsToken(std::string_view name)
{
    static constexpr std::string_view MARKS = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (const char c : name) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && MARKS.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::string_view TrimTrailingBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

} // namespace

HTTPHeadScan ScanRequestHead(std::string_view text, size_t maxHeadSize, size_t* headSize)
{
    size_t pos = 0;
    while (true) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            return text.size() > maxHeadSize ? HTTPHeadScan::TooLarge : HTTPHeadScan::Incomplete;
        }
        const size_t length = end - pos;
        const bool blank = length == 0 || (length == 1 && text[pos] == '\r');
        pos = end + 1;
        if (pos > maxHeadSize) return HTTPHeadScan::TooLarge;
        // The blank line ends the head; an empty request line is a head of
        // its own, one the library refuses.
        if (blank) {
            if (headSize != nullptr) *headSize = pos;
            return HTTPHeadScan::Complete;
        }
    }
}

bool HTTPRequestHead::DeclaresNoBody() const
{
    if (transferEncoding) return false;
    if (!contentLength) return true;
    const std::optional<uint64_t> length = DeclaredBodyLength();
    return length && *length == 0;
}

bool HTTPRequestHead::HasUnreadTransferCoding() const
{
    return transferEncoding && !EqualsNoCase(*transferEncoding, "chunked");
}

bool HTTPRequestHead::HasUnreadableBodyLength() const
{
    if (!contentLength) return false;
    return conflictingContentLengths || transferEncoding || !AllDigits(*contentLength);
}

std::optional<uint64_t> HTTPRequestHead::DeclaredBodyLength() const
{
    if (transferEncoding) return std::nullopt;
    if (!contentLength) return 0;
    if (!AllDigits(*contentLength)) return std::nullopt;
    // Leading zeros are digits like any other to the library.
    const size_t first = std::min(contentLength->find_first_not_of('0'), contentLength->size());
    if (contentLength->size() - first > 18) return std::nullopt;
    return first == contentLength->size() ? 0 : std::stoull(contentLength->substr(first));
}

HTTPRequestHead ParseRequestHead(std::string_view head)
{
    HTTPRequestHead out;
    const std::vector<HeadLine> lines = SplitHead(head);
    if (lines.empty()) return out;

    // Method, then the target up to the last blank, then the version.
    const std::string_view request = lines[0].text;
    const size_t firstSpace = request.find(' ');
    out.method = std::string(request.substr(0, firstSpace));
    if (firstSpace != std::string_view::npos) {
        const size_t lastSpace = request.rfind(' ');
        out.uri = std::string(lastSpace > firstSpace ? request.substr(firstSpace + 1, lastSpace - firstSpace - 1)
                                                     : request.substr(firstSpace + 1));
    }

    // Each field's value, with its continuation lines joined by one blank.
    std::optional<std::string>* current = nullptr;
    bool currentIsNew = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        if (StartsContinuation(text)) {
            if (current != nullptr && currentIsNew) {
                std::string_view more = text;
                while (!more.empty() && IsBlank(more[0])) more.remove_prefix(1);
                **current += " " + std::string(TrimTrailingBlanks(more));
            }
            continue;
        }
        current = nullptr;
        currentIsNew = false;
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = text.substr(0, colon);
        if (!IsToken(name)) out.badFieldName = true;
        std::string_view value = text.substr(colon + 1);
        while (!value.empty() && IsBlank(value[0])) value.remove_prefix(1);
        value = TrimTrailingBlanks(value);
        if (EqualsNoCase(name, "authorization")) {
            current = &out.authorization;
        } else if (EqualsNoCase(name, "content-length")) {
            current = &out.contentLength;
        } else if (EqualsNoCase(name, "transfer-encoding")) {
            current = &out.transferEncoding;
        } else if (EqualsNoCase(name, "expect")) {
            current = &out.expect;
        }
        // The first field of a name counts, as the library looks it up; but
        // the transfer codings of every field make one list, as HTTP reads
        // them, so a second field cannot hide a coding behind "chunked".
        if (current == &out.transferEncoding && *current) {
            **current += ", " + std::string(value);
            currentIsNew = true;
        } else if (current == &out.contentLength && *current) {
            // The library reads the first; HTTP says two that differ leave
            // the length unknown.
            if (**current != value) out.conflictingContentLengths = true;
        } else if (current != nullptr && !*current) {
            *current = std::string(value);
            currentIsNew = true;
        }
    }
    return out;
}

std::string BodylessRequestHead(std::string_view head, bool close)
{
    const std::vector<HeadLine> lines = SplitHead(head);
    std::string out;
    bool dropping = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        if (i > 0 && !StartsContinuation(text)) {
            const std::string_view name = text.substr(0, text.find(':'));
            dropping = EqualsNoCase(name, "content-length") || EqualsNoCase(name, "transfer-encoding") ||
                       EqualsNoCase(name, "expect") || (close && EqualsNoCase(name, "connection"));
        }
        if (i > 0 && dropping) continue;
        out.append(lines[i].raw.data(), lines[i].raw.size());
        // A request line without its end would run into the fields.
        if (i == 0 && (out.empty() || out.back() != '\n')) out += "\r\n";
    }
    out += close ? "Content-Length: 0\r\nConnection: close\r\n\r\n" : "Content-Length: 0\r\n\r\n";
    return out;
}

HTTPChunkedBodyScanner::Result HTTPChunkedBodyScanner::State() const
{
    if (m_where == Where::Done) return Result::Done;
    if (m_where == Where::Bad) return Result::Bad;
    return Result::More;
}

HTTPChunkedBodyScanner::Result HTTPChunkedBodyScanner::Feed(std::string_view bytes)
{
    (void)Take(bytes, false);
    return State();
}

size_t HTTPChunkedBodyScanner::FeedToChunkData(std::string_view bytes)
{
    return Take(bytes, true);
}

size_t HTTPChunkedBodyScanner::Take(std::string_view bytes, bool toChunkData)
{
    static constexpr unsigned MAX_SIZE_DIGITS = 16;
    size_t i = 0;
    while (i < bytes.size() && m_where != Where::Done && m_where != Where::Bad) {
        const char c = bytes[i];
        switch (m_where) {
        case Where::SizeLine: {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit >= 0) {
                if (++m_digits > MAX_SIZE_DIGITS) {
                    m_where = Where::Bad;
                    break;
                }
                m_size = (m_size << 4) | static_cast<uint64_t>(digit);
                ++i;
            } else if (m_digits > 0 && c == '\r') {
                m_where = Where::SizeLineEnd;
                ++i;
            } else if (m_digits > 0 && c == '\n') {
                m_where = Where::SizeLineEnd;
            } else {
                m_where = Where::Bad;
            }
            break;
        }
        case Where::SizeLineEnd:
            if (c != '\n') {
                m_where = Where::Bad;
                break;
            }
            ++i;
            m_left = m_size;
            m_where = m_size == 0 ? Where::Done : Where::Data;
            m_announced = m_size > UINT64_MAX - m_announced ? UINT64_MAX : m_announced + m_size;
            m_digits = 0;
            m_size = 0;
            if (toChunkData && m_where == Where::Data) return i;
            break;
        case Where::Data: {
            const uint64_t take = std::min<uint64_t>(m_left, bytes.size() - i);
            i += static_cast<size_t>(take);
            m_left -= take;
            if (m_left == 0) m_where = Where::DataEnd;
            break;
        }
        case Where::DataEnd:
            if (c == '\r') {
                m_where = Where::DataEndLF;
                ++i;
            } else if (c == '\n') {
                m_where = Where::SizeLine;
                ++i;
            } else {
                m_where = Where::Bad;
            }
            break;
        case Where::DataEndLF:
            if (c != '\n') {
                m_where = Where::Bad;
                break;
            }
            m_where = Where::SizeLine;
            ++i;
            break;
        case Where::Done:
        case Where::Bad:
            break;
        }
    }
    return i;
}
