// The node's start-up sequence, its interruption and its ordered shutdown,
// and the process-wide objects they create and release.
//
// Threads: RunNodeStartup, InterruptNode and Shutdown run on one thread (the
// core thread of the program). Any thread may request shutdown.
#ifndef YELT_NODE_INIT_H
#define YELT_NODE_INIT_H

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

class CBlockIndex;
class CScheduler;
class NetEventsInterface;
class CValidationInterface;
class NodeTableRestoreLoop;

// Every node worker thread that shutdown interrupts and joins.
extern boost::thread_group g_nodeThreads;
// Timed tasks and the validation callback queue, served by "scheduler".
extern CScheduler g_scheduler;

// Host names may be resolved ("-dns", default on).
extern std::atomic<bool> g_allowNameLookup;

// Shutdown writes "mempool.dat" only when the import thread read it.
extern std::atomic<bool> g_dumpMempoolAtShutdown;
// Start-up reached the fee-estimate step; shutdown then writes the file.
extern bool g_feeEstimatesLoaded;

// The genesis wait of start-up.
extern bool g_haveGenesis;
extern std::mutex g_genesisWaitMutex;
extern std::condition_variable g_genesisWaitCondition;

// The "-to_sqlite" restore loop, running from the end of start-up until
// shutdown stops it before the chain state goes away.
extern std::unique_ptr<NodeTableRestoreLoop> g_sqliteRestoreLoop;

// The peer message processor as start-up keeps it: the object handed to the
// connection manager for peer events and registered for validation events.
// Created by MakePeerLogic; destroyed by shutdown after both stopped.
struct PeerLogicHandle {
    virtual ~PeerLogicHandle() = default;
    virtual NetEventsInterface* Events() = 0;
    virtual CValidationInterface* Listener() = 0;
};
extern std::unique_ptr<PeerLogicHandle> g_peerLogic;

// The wallet's part of start-up and shutdown. Each is empty until a wallet
// installs it; the node then runs as with "-disablewallet".
struct WalletHooks {
    std::function<bool()> verify;            // check the wallet files; false stops start-up
    std::function<bool()> open;              // open the wallets; false stops start-up
    std::function<void(CScheduler&)> start;  // their periodic work
    std::function<void()> flush;             // flush the databases
    std::function<void()> stop;              // flush for shutdown
    std::function<void()> close;             // destroy every wallet
};
extern WalletHooks g_walletHooks;
// The wallet's command tables (after the key-value ones); empty: none.
extern std::function<void(class CRPCCommandTable&)> g_registerWalletRpcTables;

// Installs the services the lower layers wait for: the address formatter,
// the proof-of-work hooks and the seed lookup, the block store's disk and
// fatal-error paths, the shutdown requests of validation and RPC, the coins
// upgrade's shutdown query, the network clock, the pool's chain hooks and
// settings, the pending key-value lookup and the ZeroMQ serialisation
// flags. Called by RunNodeStartup; idempotent.
void InstallNodeServices();

// The pool's admission settings and check frequency from the options
// (after the parameter checks). Called by RunNodeStartup.
void ApplyAdmissionSettings();

// The main start-up sequence: true when every service runs; false on an
// error (shown through ShowInitError) or a shutdown request. Call once,
// after the parameter checks, the sanity checks and the data-directory lock.
[[nodiscard]] bool RunNodeStartup();
// The servers of "-server": hooks, HTTP, RPC, JSON-RPC, REST, HTTP threads.
[[nodiscard]] bool StartRPCServers();

// Wakes every server and network thread so they take no new work.
void InterruptNode();
// Stops, joins, flushes and releases what RunNodeStartup built, in order;
// tolerates a start-up that ended part way. Single-entry.
void Shutdown();
// After Shutdown: a step of it could not write what it held (shown as
// "Some data could not be written while shutting down"); the files on disk
// need the next start with room, so the program then exits with
// EXIT_STOP_LEFT_UNWRITTEN. Any thread, once Shutdown has returned.
[[nodiscard]] bool ShutdownLeftDataUnwritten();
// The exit code of a program whose node started and whose stop left data
// unwritten (1 stays the code of a failed start-up).
constexpr int EXIT_STOP_LEFT_UNWRITTEN = 2;

// The split of "-dbcache" (MiB) into the block-tree cache, the coins
// database cache and the in-memory coins cache, in bytes.
struct DbCacheSizes {
    int64_t blockTree = 0;
    int64_t coinsDb = 0;
    int64_t coinsCache = 0;
};
DbCacheSizes ComputeDbCacheSizes(int64_t dbcacheMiB, bool txindex);

// The genesis wait's tip slot.
void SignalGenesisBlockSeen(bool initialDownload, const CBlockIndex* tip);

#endif // YELT_NODE_INIT_H
