// Lines typed into the debug console. Checked with execution off (what the
// window does before echoing a line) and run against a runner of canned
// results; the node's commands are never run.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/consoleparser.h>

#include <rpc/protocol.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

namespace {

// Results by the method's first letter; never an empty text, so that a
// result handed on takes part as a word in both modes.
UniValue CannedResult(const JSONRPCRequest& request)
{
    UniValue value;
    switch (request.method.empty() ? 's' : request.method[0]) {
    case 'e': throw MakeRPCErrorObject(-1, "refused");
    case 'a': value.read("[\"x\",{\"k\":[1,2]},null]"); return value;
    case 'o': value.read("{\"k\":\"v\",\"l\":[\"w\"]}"); return value;
    case 'n': return UniValue();
    default: return UniValue("s");
    }
}

// Whether a sensitive name may be among the words: quotes and escapes only
// shape words, so they are left out before looking.
bool MentionsSensitiveWord(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '"' || c == '\'' || c == '\\'; }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(SensitiveCommandWords.begin(), SensitiveCommandWords.end(),
                       [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

} // namespace

int FuzzConsoleLine(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string line(reinterpret_cast<const char*>(data), size);

    bool checked = false, checkThrew = false;
    std::string result, filtered;
    try {
        checked = ParseConsoleLine(result, line, false, &filtered, CannedResult);
        // Only the arguments of sensitive commands are ever replaced.
        if (!MentionsSensitiveWord(line)) FUZZ_CHECK(filtered == line);
    } catch (const std::runtime_error&) {
        checkThrew = true;
    }

    // Running adds only its own failures (empty levels, queries, the
    // runner's errors); a line that runs through checks the same way.
    try {
        std::string ran;
        const bool ok = ParseConsoleLine(ran, line, true, nullptr, CannedResult);
        FUZZ_CHECK(!checkThrew);
        FUZZ_CHECK(ok == checked);
    } catch (const std::runtime_error&) {
    } catch (const UniValue&) {
    }
    return 0;
}
