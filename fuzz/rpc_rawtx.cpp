// The raw-transaction commands that read client JSON without touching the
// chain: createrawtransaction's inputs and outputs, decoderawtransaction's
// hex and flag, decodescript's hex. The first byte picks the command, the
// rest is its parameter array as JSON.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/protocol.h>
#include <rpcnode/rawtransaction.h>

#include <univalue.h>

#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

int FuzzRpcRawTx(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    JSONRPCRequest request;
    if (!request.params.read(std::string(reinterpret_cast<const char*>(data + 1), size - 1)) ||
        !request.params.isArray()) {
        return 0;
    }
    try {
        switch (data[0] % 3) {
        case 0: {
            const UniValue hex = createrawtransaction(request);
            CMutableTransaction mtx;
            FUZZ_CHECK(DecodeTransactionHex(mtx, hex.get_str(), true, false));
            FUZZ_CHECK(mtx.nVersion == 2);
            FUZZ_CHECK(mtx.vin.size() == request.params[0].size());
            for (const CTxOut& out : mtx.vout) FUZZ_CHECK(out.nValue >= 0 && out.nValue <= MAX_AMOUNT);
            break;
        }
        case 1: {
            const UniValue tx = decoderawtransaction(request);
            FUZZ_CHECK(tx["txid"].isStr() && tx["vin"].isArray() && tx["vout"].isArray());
            break;
        }
        case 2: {
            const UniValue script = decodescript(request);
            FUZZ_CHECK(script["asm"].isStr() && script["type"].isStr());
            break;
        }
        }
    } catch (const UniValue& error) {
        FUZZ_CHECK(error["code"].isNum() && error["message"].isStr());
    } catch (const std::exception&) {
        // The JSON library's type errors and the help text.
    }
    return 0;
}
