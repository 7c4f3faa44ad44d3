// Fuzz target: a "headers" message body (compact-size count, then headers)
// accepted as one batch into a regtest block index holding only the genesis
// block. The proof of work is a cheap stand-in so the fuzzer reaches the
// checks after it; the seed lookup is the chain state's own. Whatever the
// bytes, the batch must either be refused with an invalid state or accept
// every header, and never crash.
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/pow_hooks.h>
#include <primitives/streams.h>
#include <util/hash.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/chainstate.h>
#include <validation/headers.h>
#include <validation/loadindex.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Every call: other code in the same process may have changed the hooks.
void SetUp()
{
    static std::once_flag selected;
    std::call_once(selected, [] { SelectChainParams("regtest"); });
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char v = static_cast<unsigned char>(variant);
        const uint256 h = Hash(p, p + length, &v, &v + 1);
        std::copy(h.begin(), h.end(), out32);
    });
    SetRandomXHashHook([](uint64_t, uint64_t, const unsigned char* seed, const void* data, size_t length,
                          unsigned char* out32, uint32_t, int) {
        const auto* p = static_cast<const unsigned char*>(data);
        const uint256 h = Hash(p, p + length, seed, seed + 32);
        std::copy(h.begin(), h.end(), out32);
    });
    InstallChainSeedLookup();
    SetHeaderHashThreads(2);
}

} // namespace

int FuzzHeaderBatch(const uint8_t* data, size_t size)
{
    SetUp();
    std::vector<CBlockHeader> headers;
    try {
        CDataStream s(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_TYPE_NETWORK,
                      PEER_PROTOCOL_VERSION);
        const uint64_t count = ReadCompactSize(s);
        if (count > 2000) return 0; // a peer's message carries at most 2000
        headers.resize(count);
        for (CBlockHeader& h : headers) s >> h;
    } catch (const std::exception&) {
        return 0;
    }

    const CChainParams& params = GetGlobalChainParams();
    UnloadChainStateGlobals();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        chainActive.AssignTip(g_chainstate.IndexNewHeader(params.GenesisBlock()));
    }
    SetMockedTime(static_cast<int64_t>(params.GenesisBlock().nTime) + 86400);
    CValidationState state;
    const CBlockIndex* last = nullptr;
    CBlockHeader firstBad;
    const bool ok = AcceptHeaderBatch(headers, state, params, &last, &firstBad);
    if (ok != state.IsValid()) std::abort();
    if (ok && !headers.empty() && last == nullptr) std::abort();
    SetMockedTime(0);
    UnloadChainStateGlobals();
    return 0;
}
