// The inclusion proof a client hands to verifytxoutproof, as raw bytes. No
// chain is loaded, so a proof that holds together ends at the chain lookup.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpc/protocol.h>
#include <rpcnode/rawtransaction.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

int FuzzTxOutProof(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    JSONRPCRequest request;
    request.params = UniValue(UniValue::VARR);
    request.params.push_back(HexEncode(data, data + size));
    try {
        const UniValue result = verifytxoutproof(request);
        FUZZ_CHECK(result.isArray() && result.empty());
    } catch (const UniValue& error) {
        const int code = error["code"].get_int();
        FUZZ_CHECK(code == -5 || code == -8);
    } catch (const std::exception&) {
        // A short or malformed proof: the stream's error.
    }
    return 0;
}
