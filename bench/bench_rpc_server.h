// The real HTTP and JSON-RPC server for the loopback benchmarks. The server
// is process-wide, so one case's server runs at a time: starting one for
// another owner stops the running one first. Not thread-safe: start and
// stop from one thread (the callers serialise their threads themselves).
#ifndef YELT_BENCH_BENCH_RPC_SERVER_H
#define YELT_BENCH_BENCH_RPC_SERVER_H

#include <cstdint>
#include <string>
#include <vector>

class CRPCCommandTable;

namespace bench_rpc {

/**
 * Starts the server for owner on a free loopback port with dataDir as the
 * data directory and options besides those two; the chain's commands must be
 * in g_rpcCommandTable before. Stops a running server first. False when it
 * does not come up.
 */
bool StartServer(const std::string& owner, const std::string& dataDir, const std::vector<std::string>& options);

/** Whether the running server is owner's. */
bool IsRunningFor(const std::string& owner);

/** Stops the running server, if any. Also runs at exit. */
void StopServer();

/**
 * Fills a command table of the caller's own with registerRows's rows. A
 * table takes no rows while a server runs, and the loopback cases leave
 * theirs running for their next run (which starts it again), so a running
 * server is stopped first. False when the table got no row.
 */
bool FillOwnTable(CRPCCommandTable& table, void (*registerRows)(CRPCCommandTable&));

/** The running server's port and its "Authorization" header line. */
uint16_t Port();
const std::string& AuthHeader();

} // namespace bench_rpc

#endif // YELT_BENCH_BENCH_RPC_SERVER_H
