#include <util/text_pattern.h>

#include <re2/re2.h>

namespace {

// Enough for any pattern the node accepts (callers cap their length); a
// pattern that would need more is refused instead of growing without bound.
constexpr int64_t MAX_PATTERN_MEMORY = 8 << 20;

} // namespace

std::optional<CTextPattern> CTextPattern::Compile(const std::string& pattern, PatternText mode, std::string* error)
{
    RE2::Options options;
    options.set_encoding(mode == PatternText::Bytes ? RE2::Options::EncodingLatin1 : RE2::Options::EncodingUTF8);
    options.set_log_errors(false); // the caller reports the reason; nothing goes to standard error
    options.set_max_mem(MAX_PATTERN_MEMORY);
    options.set_never_capture(true);
    auto re = std::make_shared<const RE2>(pattern, options);
    if (!re->ok()) {
        if (error) *error = re->error();
        return std::nullopt;
    }
    return CTextPattern(std::move(re));
}

bool CTextPattern::FoundIn(std::string_view text) const
{
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *m_re);
}

bool CTextPattern::MatchesAll(std::string_view text) const
{
    return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *m_re);
}
