// Control-port replies: lines assembled into replies, and the word split and
// key-value parsing of their text. Nothing may crash; the quoted form of any
// text parses back to that text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <net/torcontrol.h>

int FuzzTorcontrolReply(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    TorControlConnection conn(nullptr);
    size_t replies = 0;
    conn.asyncNotify = [&](TorControlConnection&, const TorControlReply& r) {
        if (r.nCode < 600 || r.vLines.empty()) std::abort();
        ++replies;
    };
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        conn.FeedReplyLine(line);
        const auto split = SplitReplyLine(line);
        if (split.first.find(' ') != std::string::npos) std::abort();
        (void)ParseReplyKeyValues(split.second);
        (void)ParseReplyKeyValues(line);
        start = end + 1;
    }

    const auto back = ParseReplyKeyValues("K=" + QuoteControlString(input));
    if (back.size() != 1 || back.begin()->first != "K" || back.begin()->second != input) std::abort();
    (void)IsUsableOnionKey(input);
    (void)replies;
    return 0;
}
