// Script text typed by users (the script parser) and the script renderers
// that show scripts read from peers.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/core_io.h>

#include <univalue.h>

#include <exception>
#include <optional>
#include <string>

using namespace yelt_fuzz;

namespace {

std::optional<CScript> TryParse(const std::string& text)
{
    try {
        return ParseScriptText(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

int FuzzScriptText(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    // The same bytes as a script, for the renderers.
    const CScript raw(data, data + size);
    (void)ScriptToAsmText(raw, false);
    (void)ScriptToAsmText(raw, true);
    UniValue json(UniValue::VOBJ);
    ScriptPubKeyToJson(raw, json, true);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<CScript> script = TryParse(text);
    if (!script) return 0;
    // The short text is written in the parser's own token style.
    const std::optional<CScript> again = TryParse(ScriptToShortText(*script));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *script);
    (void)ScriptToAsmText(*script, true);
    return 0;
}
