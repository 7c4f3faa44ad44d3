// The console's argument conversion and the REST unspent-output reader on a
// 15-outpoint binary body (no chain loaded, so every lookup misses).
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <rpc/client.h>
#include <rpc/server.h>
#include <rpcnode/rest.h>
#include <util/serialize.h>
#include <util/version.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_ConvertRPCParams(benchmark::State& state)
{
    const std::vector<std::string> texts = {"[{\"txid\":\"" + std::string(64, 'a') + "\",\"vout\":0}]",
                                            "{\"addr\":1.5}", "0", "true"};
    for (auto _ : state) benchmark::DoNotOptimize(ConvertRPCParams("createrawtransaction", texts));
}
BENCHMARK(BM_ConvertRPCParams);

void BM_RestUtxoBody(benchmark::State& state)
{
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
    CDataStream body(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    body << uint8_t{1};
    WriteCompactSize(body, 15);
    for (uint32_t i = 0; i < 15; ++i) body << COutPoint(uint256S(std::string(64, 'b')), i);
    const std::string bytes = body.str();
    for (auto _ : state) benchmark::DoNotOptimize(ServeRESTRequest("/rest/getutxos.bin", bytes));
}
BENCHMARK(BM_RestUtxoBody);

} // namespace
