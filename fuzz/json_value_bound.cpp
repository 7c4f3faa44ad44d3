// The count of values the JSON-RPC endpoint makes of a body before it parses
// it, to refuse one that would cost too much parsed: it must never count
// fewer values and keys than the body holds, nor more than twice as many,
// and the memory the server takes for a body from its length alone must
// cover what that count makes it cost.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpc/memorybudget.h>
#include <rpc/protocol.h>

#include <string>

#include <univalue.h>

using namespace yelt_fuzz;

namespace {

size_t HeldValuesAndKeys(const UniValue& value)
{
    size_t held = 1;
    if (value.isObject()) held += value.getKeys().size();
    for (size_t i = 0; i < value.size(); ++i) held += HeldValuesAndKeys(value[i]);
    return held;
}

} // namespace

int FuzzJsonValueBound(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Any bytes: the answer only falls as the bound rises.
    for (size_t most : {size_t{0}, size_t{1}, size / 4, size}) {
        if (!JSONMayHoldMoreValuesThan(text, most)) FUZZ_CHECK(!JSONMayHoldMoreValuesThan(text, most + 1));
    }
    const size_t counted = CountJSONValueStarts(text, MAX_JSON_RPC_BODY_VALUES);
    FUZZ_CHECK(counted <= size + 1);
    if (counted <= MAX_JSON_RPC_BODY_VALUES) FUZZ_CHECK(RequestMemoryCost(size, counted) <= RequestMemoryBound(size));
    UniValue value;
    if (!value.read(text)) return 0;
    const size_t held = HeldValuesAndKeys(value);
    FUZZ_CHECK(JSONMayHoldMoreValuesThan(text, held - 1));
    FUZZ_CHECK(!JSONMayHoldMoreValuesThan(text, 2 * held));
    return 0;
}
