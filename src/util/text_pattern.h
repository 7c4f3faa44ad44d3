// Regular expressions for patterns that come from outside (RPC callers, the
// desktop program's filters). Matching runs in time linear in the text and
// the pattern, whatever the pattern: no backtracking, so a hostile pattern
// such as "(a*)*b" cannot tie up a thread. The syntax is Perl's without
// back-references and look-around, which linear matching cannot offer; such
// a pattern is refused when it is compiled.
//
// Thread-safety: a compiled pattern is immutable; any number of threads may
// match with it at once. Copies share the compiled form.
#ifndef YELT_UTIL_TEXT_PATTERN_H
#define YELT_UTIL_TEXT_PATTERN_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

// How pattern and text are read: as UTF-8 characters, or as bytes (each
// byte one character, so "." matches any single byte and keys that are not
// UTF-8 can still be matched).
enum class PatternText { Utf8, Bytes };

class CTextPattern
{
public:
    // The compiled pattern, or nothing with *error (when given) set to the
    // reason, e.g. "missing ): (a". Memory for the compiled form is bounded.
    [[nodiscard]] static std::optional<CTextPattern> Compile(const std::string& pattern, PatternText mode,
                                                             std::string* error = nullptr);

    // True when the pattern matches somewhere in text (a search).
    [[nodiscard]] bool FoundIn(std::string_view text) const;
    // True when the pattern matches the whole of text.
    [[nodiscard]] bool MatchesAll(std::string_view text) const;

private:
    explicit CTextPattern(std::shared_ptr<const re2::RE2> re) : m_re(std::move(re)) {}
    std::shared_ptr<const re2::RE2> m_re;
};

#endif
