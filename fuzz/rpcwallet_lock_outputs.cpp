// The reader of lockunspent's outputs: the input is the JSON array of the
// command's second parameter, each element read as the command reads it
// before it looks the output up in the wallet. An output it takes names the
// transaction its hex text spells and the index it gave.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpcwallet/command_args.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

int FuzzRpcWalletLockOutputs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue outputs;
    if (!outputs.read(std::string(reinterpret_cast<const char*>(data), size)) || !outputs.isArray()) return 0;
    for (const UniValue& element : outputs.getValues()) {
        try {
            const COutPoint outpoint = ReadLockUnspentOutput(element);
            FUZZ_CHECK(element.isObject());
            const std::string& text = element["txid"].get_str();
            FUZZ_CHECK(IsHexString(text));
            uint256 txid;
            txid.SetHexString(text);
            FUZZ_CHECK(outpoint.hash == txid);
            FUZZ_CHECK(static_cast<int64_t>(outpoint.n) == element["vout"].get_int64());
            FUZZ_CHECK(outpoint.n <= 0x7fffffffu);
        } catch (const UniValue& error) {
            const int code = error["code"].get_int();
            FUZZ_CHECK(code == -3 || code == -8);
            FUZZ_CHECK(!error["message"].get_str().empty());
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
