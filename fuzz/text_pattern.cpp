// Regular expressions from RPC callers (yelt_filter) and the keys they are
// matched against: any pattern either compiles or is refused with a reason,
// and matching never takes more than linear time.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <util/text_pattern.h>

#include <string>

using namespace yelt_fuzz;

int FuzzTextPattern(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput in(data, size);
    const PatternText mode = (in.TakeByte() & 1) ? PatternText::Utf8 : PatternText::Bytes;
    const std::vector<unsigned char> field = in.TakeShortField(); // the filter caps patterns at 256
    const std::string pattern(field.begin(), field.end());
    const std::string text = in.TakeRestAsText();
    std::string error;
    const auto compiled = CTextPattern::Compile(pattern, mode, &error);
    if (!compiled) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const bool found = compiled->FoundIn(text);
    const bool whole = compiled->MatchesAll(text);
    FUZZ_CHECK(!whole || found);
    // A pattern matches its own text when it holds no special character.
    if (pattern.find_first_of("\\^$.|?*+()[]{}") == std::string::npos && mode == PatternText::Bytes) {
        FUZZ_CHECK(compiled->MatchesAll(pattern));
        FUZZ_CHECK(found == (text.find(pattern) != std::string::npos));
    }
    return 0;
}
