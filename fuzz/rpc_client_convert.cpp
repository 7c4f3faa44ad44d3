// Console text as the client side converts it: the first line is the command
// name, each further line one argument. Both the positional and the named
// conversion run; a conversion either fails with its error or gives one
// value per text, and texts the table does not convert stay strings.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <univalue.h>

#include <rpc/client.h>

#include "fuzz_util.h"

int FuzzRpcClientConvert(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string method = lines.front();
    const std::vector<std::string> args(lines.begin() + 1, lines.end());

    try {
        const UniValue params = ConvertRPCParams(method, args);
        FUZZ_CHECK(params.isArray() && params.size() == args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            if (!rpcConversionTable.ConvertsPosition(method, static_cast<int>(i))) {
                FUZZ_CHECK(params[i].isStr() && params[i].get_str() == args[i]);
            }
        }
    } catch (const std::runtime_error&) {
    }
    try {
        const UniValue named = ConvertRPCNamedParams(method, args);
        FUZZ_CHECK(named.isObject() && named.size() <= args.size());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
