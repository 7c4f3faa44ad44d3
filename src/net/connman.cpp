/*
 * Runs the node's peer-to-peer connections: it binds listeners, accepts and opens peers, moves
 * bytes between sockets and message queues, and keeps the ban list and address data on disk. Start
 * loads the files and launches the worker threads; Interrupt tells them to end, and Stop joins
 * them, saves and destroys the peers. New peers come from AcceptInbound or ConnectToPeer, are
 * announced to the message processor and then join vPeers, which cs_peers guards. SocketLoopThread
 * feeds received bytes to the peers and wakes MessageHandlerThread, which lets the processor read
 * and answer. Disconnection is mostly requested through fMarkedForDisconnect; the socket thread
 * later retires the peer and destroys it once its references are gone.
 */
#include <net/connman.h>

#include <consensus/chainparams.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/peerfiles.h>
#include <net/timedata.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Purpose ids of the manager's keyed hashes.
static constexpr uint64_t RANDOMIZER_NETGROUP = 0x6c0edd8036ef4036ULL;
// A separate id keeps the nonces derived from peer ids unrelated to the network-group keys,
// although both hashes use the same two seeds.
static constexpr uint64_t RANDOMIZER_SELFCONNECT = 0xd93e69e2bbfa5735ULL;

static constexpr uint32_t MSG_BOX_ERROR_STYLE = 0x10000402;

// Links the scheduled dump to the manager without owning it. The scheduler's closure holds the
// token through a shared_ptr, so a task that fires after the manager is gone still finds valid
// memory and sees that it was cancelled.
struct PeerDataDumpToken {
    std::mutex mutex;
    // Null means cancelled. It is read and cleared under the mutex, which the dump holds while it
    // runs.
    CConnman* connman = nullptr;
};

// These errors say that the call could not finish now, not that the connection is broken, so the
// socket loop keeps the peer when recv reports one of them.
static bool IsIgnoredSocketError(int err)
{
    return err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EMSGSIZE;
}

// The argument is looked up for each connection attempt, so a changed value applies from the next
// attempt on. Without the argument the result is 5000.
static int ConnectTimeoutMs()
{
    return static_cast<int>(g_argStore.GetInt64Arg("-timeout", 5000));
}

// ---------------------------------------------------------------------------
// Construction, Start, Interrupt, Stop

std::unique_ptr<CConnman> g_connman;
std::string g_userAgent;
std::atomic<bool> g_relayTransactions{true};

// The default options are applied here so that limits and pointers hold defined values before
// Start replaces them. The seeds stay fixed for the manager's life, which keeps its keyed hashes
// comparable with each other.
CConnman::CConnman(uint64_t seed0, uint64_t seed1) : nSeedK0(seed0), nSeedK1(seed1)
{
    SetTryAnotherOutboundPeer(false);
    ApplyOptions(StartOptions());
}

// Both calls tolerate a manager that was never started or has already been stopped: the semaphores
// are then null, the threads are not joinable, and fAddressesLoaded is false, so no file is
// written.
CConnman::~CConnman()
{
    Interrupt();
    Stop();
}

// Copies the options into the members. The upload settings and the added-node list are written
// under their own locks because other threads can reach them through the public setters and
// getters.
void CConnman::ApplyOptions(const StartOptions& options)
{
    nOurServices = options.nOurServices;
    nMaxPeers = options.nMaxPeers;
    // Outbound peers are part of the total, so the smaller limit wins: 8 outbound with a total of
    // 4 gives 4.
    nMaxOutboundPeers = std::min(options.nMaxOutboundPeers, options.nMaxPeers);
    nMaxAddNodePeers = options.nMaxAddNodePeers;
    nMaxFeelerPeers = options.nMaxFeelerPeers;
    nChainHeight = options.nChainHeight;
    pUiSignals = options.pUiSignals;
    m_msgproc = options.pMsgProc;
    m_requestShutdown = options.requestShutdown;
    nSendBufferLimit = options.nSendBufferLimit;
    nRecvFloodLimit = options.nRecvFloodLimit;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
        nUploadTimeframe = options.nUploadTimeframe;
        nUploadTarget = options.nUploadTarget;
    }
    vWhitelistRanges = options.vWhitelistRanges;
    std::lock_guard<std::recursive_mutex> lock(cs_addNodeList);
    vAddNodeList = options.vAddNodeList;
}

// Periodic work is built as a chain: each run schedules the next one after its dump is done. The
// interval therefore counts from the end of a dump, and two dumps of one chain cannot overlap.
static void ScheduleNextDump(CScheduler* scheduler, std::shared_ptr<PeerDataDumpToken> token, int64_t intervalMs)
{
    scheduler->ScheduleAfter(
        [scheduler, token, intervalMs] {
            {
                // Held for the whole dump, so that Stop, which takes the same mutex to cancel,
                // waits for a running dump instead of pulling the manager away from under it.
                std::lock_guard<std::mutex> lock(token->mutex);
                if (token->connman == nullptr) return; // cancelled: no further run
                token->connman->DumpPeerData();
            }
            ScheduleNextDump(scheduler, token, intervalMs);
        },
        intervalMs);
}

// Launches one worker under a name. The body is captured by value because the thread outlives this
// call.
void CConnman::StartThread(std::thread& handle, const char* name, std::function<void()> body)
{
    // Assigning to a std::thread that is still joinable would terminate the process anyway; the
    // explicit test makes the precondition visible.
    if (handle.joinable()) std::terminate(); // Start without Stop
    handle = std::thread([this, name, body] {
        // An exception that leaves a thread's function ends the process through std::terminate.
        // Catching it here allows an orderly shutdown instead.
        try {
            RunNamedThread(name, body);
        } catch (...) {
            // Reported by the wrapper. Without this thread the node would go
            // on silently serving no peers: stop it instead.
            LogMessage("%s thread failed, requesting shutdown\n", name);
            // The callback is optional; with none set, the failure is only logged.
            if (m_requestShutdown) m_requestShutdown();
        }
    });
}

// The order matters: options first, then listeners, then the data files, and the threads last,
// because they use the addresses, bans and semaphores prepared before them.
bool CConnman::Start(CScheduler& scheduler, const StartOptions& options)
{
    ApplyOptions(options);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_recvTotals);
        nRecvTotalBytes = 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
        nSendTotalBytes = 0;
        nUploadCycleBytes = 0;
        nUploadCycleStart = 0;
    }
    // A peer closing its end must give EPIPE, never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    (void)RaiseOpenFileLimit(nMaxPeers + static_cast<int>(options.vBindEndpoints.size() +
                                                          options.vWhiteBindEndpoints.size()) + 64);
    // A directory set earlier is kept; the default is used only when none was given.
    if (m_dataDir.empty()) m_dataDir = DataDirectory();

    // With listening switched off BindAll is not called at all and Start goes on. With it on, one
    // bound endpoint is enough; if there is none, Start gives up before a file is read or a thread
    // launched.
    if (gListenEnabled && !BindAll(options.vBindEndpoints, options.vWhiteBindEndpoints)) {
        if (pUiSignals) {
            pUiSignals->MessageBox(TranslateString("Failed to listen on any port. Use -listen=0 if you want this."),
                                   "", MSG_BOX_ERROR_STYLE);
        }
        return false;
    }

    for (const std::string& seed : options.vOneShotSeeds) QueueOneShot(seed);

    if (pUiSignals) pUiSignals->InitProgressText(TranslateString("Loading P2P addresses..."));
    int64_t t0 = CurrentTimeMillis();
    CPeersFile peersFile(m_dataDir);
    if (peersFile.Read(addrManager)) {
        LogMessage("Loaded %i addresses from peers.dat  %dms\n", addrManager.Count(), CurrentTimeMillis() - t0);
    } else {
        // Clearing first means that the file written next contains nothing that a failed read may
        // have left behind.
        addrManager.Reset();
        LogMessage("Invalid or missing peers.dat; recreating\n");
        WritePeersFile();
    }

    if (pUiSignals) pUiSignals->InitProgressText(TranslateString("Loading banlist..."));
    t0 = CurrentTimeMillis();
    CBanListFile banFile(m_dataDir);
    // The file is read into a local map and swapped in under the lock, so other threads see either
    // the old list or the complete new one.
    BanMap loaded;
    if (banFile.Read(loaded)) {
        // Taken before the swap, after which the local map holds the previous bans instead.
        const size_t count = loaded.size();
        {
            std::lock_guard<std::recursive_mutex> lock(cs_bans);
            mapBans.swap(loaded);
            // Memory now equals the file. The sweep that follows sets the flag again if it drops
            // bans that ran out while the node was down.
            fBansDirty = false;
        }
        SweepBanned();
        LogCategoryMessage(LogCategory::Net, "Loaded %d banned node ips/subnets from banlist.dat  %dms\n", count,
                           CurrentTimeMillis() - t0);
    } else {
        LogMessage("Invalid or missing banlist.dat; recreating\n");
        // WriteBanListFile returns early on a clean list, so the flag has to be set for the file
        // to be created.
        SetBansDirty(true);
        WriteBanListFile();
    }

    g_uiSignals.InitProgressText(TranslateString("Starting network threads..."));
    // Stop saves the peer data only when this is set. A Start that failed earlier thus cannot
    // overwrite the files with data that was never loaded.
    fAddressesLoaded = true;

    // Feelers get slots on top of the normal outbound ones, within the total: 8 outbound, 1 feeler
    // and a total of 125 make 9 slots, while a total of 4 makes 4. Stop resets the pointer, so a
    // later Start builds the semaphore anew with the current limits.
    if (!semOutboundSlots) {
        semOutboundSlots.reset(new CountingSemaphore(std::min(nMaxOutboundPeers + nMaxFeelerPeers, nMaxPeers)));
    }
    if (!semAddNodeSlots) semAddNodeSlots.reset(new CountingSemaphore(nMaxAddNodePeers));

    // The threads call the message processor without testing it, so a missing one has to end the
    // process before they start.
    if (m_msgproc == nullptr) {
        LogMessage("Assertion failed: m_msgproc\n");
        std::abort();
    }

    // An earlier Stop leaves these interrupts set. They must be cleared before the threads are
    // launched, or the new threads would return at once.
    InterruptProxyReads(false);
    interruptNetwork.Reset();
    fMsgThreadInterrupt = false;
    {
        std::lock_guard<std::mutex> lock(mutexMsgThread);
        fMsgThreadWake = false;
    }

    StartThread(threadSockets, "net", [this] { SocketLoopThread(); });
    if (!g_argStore.GetFlagArg("-dnsseed", true)) {
        LogMessage("DNS seeding disabled\n");
    } else {
        StartThread(threadDnsSeed, "dnsseed", [this] { DNSSeedThread(); });
    }
    StartThread(threadAddedNodes, "addcon", [this] { AddedNodesThread(); });

    if (options.fUseAddrManOutbound && !options.vConnectOnly.empty()) {
        if (pUiSignals) {
            pUiSignals->MessageBox(TranslateString("Cannot provide specific connections and have addrman find "
                                                   "outgoing connections at the same."),
                                   "", MSG_BOX_ERROR_STYLE);
        }
        return false;
    }
    // With neither automatic selection nor a connect list this thread is not started. It is also
    // the one that serves the one-shot queue, so queued destinations then stay where they are.
    if (options.fUseAddrManOutbound || !options.vConnectOnly.empty()) {
        // The lambda gets its own copy, as the caller's options may be gone while the thread still
        // runs.
        std::vector<std::string> connect = options.vConnectOnly;
        StartThread(threadOpenConnections, "opencon", [this, connect] { OpenConnectionsThread(connect); });
    }
    StartThread(threadMessages, "msghand", [this] { MessageHandlerThread(); });

    // A new token for each Start. One cancelled by an earlier Stop keeps its null pointer, so an
    // old chain of dumps cannot come back to life.
    m_dumpToken = std::make_shared<PeerDataDumpToken>();
    m_dumpToken->connman = this;
    ScheduleNextDump(&scheduler, m_dumpToken, m_dumpIntervalMs);
    return true;
}

// Raises the stop signals and wakes the waiting threads but joins nothing, so it returns quickly
// and may be called more than once. Stop does the joining.
void CConnman::Interrupt()
{
    {
        // The flag changes under the mutex that the message thread waits with. Otherwise the
        // change could fall between its test and its sleep, and the notification would be lost.
        std::lock_guard<std::mutex> lock(mutexMsgThread);
        fMsgThreadInterrupt = true;
    }
    condMsgThread.notify_all();
    interruptNetwork.Raise();
    InterruptProxyReads(true);
    // Releasing every slot once more wakes the waiters; a semaphore of count
    // 0 (no added-node slots) has none to release, so the waits also end on
    // the semaphore's own interrupt.
    if (semOutboundSlots) {
        // The outbound thread may be blocked waiting for a slot; after waking it tests
        // interruptNetwork, which was raised above, and returns.
        for (int i = 0; i < nMaxOutboundPeers + nMaxFeelerPeers; ++i) semOutboundSlots->release();
        semOutboundSlots->Interrupt();
    }
    if (semAddNodeSlots) {
        for (int i = 0; i < nMaxAddNodePeers; ++i) semAddNodeSlots->release();
        semAddNodeSlots->Interrupt();
    }
}

// Tears down in dependency order: scheduled dump, threads, final save, sockets, peers, semaphores.
// The peers can be deleted without looking at their reference counts because the threads that take
// references have been joined by then.
void CConnman::Stop()
{
    // The scheduled dump first: after this no dump runs or starts.
    if (m_dumpToken) {
        // Blocks while a dump is in progress; the dump holds this mutex until it is finished.
        std::lock_guard<std::mutex> lock(m_dumpToken->mutex);
        m_dumpToken->connman = nullptr;
    }
    // Done outside the guarded block, since dropping the last reference destroys the mutex, which
    // must not be locked at that moment.
    m_dumpToken.reset();

    // Joining a thread that was never told to stop would wait for ever.
    if (threadMessages.joinable() || threadOpenConnections.joinable() || threadAddedNodes.joinable() ||
        threadDnsSeed.joinable() || threadSockets.joinable()) {
        // Covers a Stop without a preceding Interrupt. Repeating the interrupt does no harm.
        Interrupt();
    }
    if (threadMessages.joinable()) threadMessages.join();
    if (threadOpenConnections.joinable()) threadOpenConnections.join();
    if (threadAddedNodes.joinable()) threadAddedNodes.join();
    if (threadDnsSeed.joinable()) threadDnsSeed.join();
    if (threadSockets.joinable()) threadSockets.join();

    // The save comes after the joins so that it includes what the threads learned last. Clearing
    // the flag keeps a second Stop from writing again.
    if (fAddressesLoaded) {
        DumpPeerData();
        fAddressesLoaded = false;
    }

    for (CConnNode* pnode : vPeers) pnode->CloseConnection();
    for (CListenSocket& ls : vListenSockets) {
        if (ls.hListenSocket != INVALID_SOCKET && !CloseSocket(ls.hListenSocket)) {
            LogMessage("CloseSocket(hListenSocket) failed with error %s\n", SocketErrorText(LastSocketError()));
        }
    }
    std::vector<CConnNode*> peers;
    std::list<CConnNode*> disconnected;
    {
        // The scheduler's peer checks still run and read the lists under the lock.
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        // The lists are emptied by swapping under the lock, and the peers are destroyed after it
        // is released, so OnPeerDisconnected does not run with cs_peers held.
        peers.swap(vPeers);
        disconnected.swap(listDisconnectedPeers);
    }
    for (CConnNode* pnode : peers) DestroyPeer(pnode);
    for (CConnNode* pnode : disconnected) DestroyPeer(pnode);
    vListenSockets.clear();
    // Peers carry slot grants taken from these semaphores, so the semaphores may go only after the
    // peers have been deleted.
    semOutboundSlots.reset();
    semAddNodeSlots.reset();
}

// Setting the present state again changes nothing and sends no signal. Switching off closes the
// existing peers; AcceptInbound and OpenOutboundConnection test the flag and refuse new ones.
void CConnman::SetNetworkActive(bool active)
{
    LogCategoryMessage(LogCategory::Net, "SetNetworkActive: %d\n", active ? 1 : 0);
    if (fNetworkEnabled == active) return;
    // Set before the peers are closed, so that connections attempted from now on are already
    // refused.
    fNetworkEnabled = active;
    if (!active) {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        for (CConnNode* pnode : vPeers) pnode->CloseConnection();
    }
    g_uiSignals.NetworkActiveChanged(active);
}

// Final step of a peer's life. The processor hears of the disconnection while the id is still in
// use, and may ask through the refresh flag that the peer's address be recorded as recently
// connected. The caller must already have taken the peer off its lists.
void CConnman::DestroyPeer(CConnNode* pnode)
{
    assert(pnode);
    bool refresh = false;
    if (m_msgproc) m_msgproc->OnPeerDisconnected(pnode->GetId(), refresh);
    if (refresh) addrManager.MarkConnected(pnode->addrPeer, GetNetworkAdjustedTime());
    delete pnode;
}

// ---------------------------------------------------------------------------
// Sending and receiving

void CConnman::SendPeerMessage(CNode* pnode, COutgoingMessage&& msg)
{
    // The result is the number of bytes that went out during this call, and only those are counted
    // here. What stays queued is counted by SocketLoopThread when it sends it, so no byte is
    // counted twice.
    const size_t sent = QueuePeerMessage(*pnode, std::move(msg), nSendBufferLimit);
    if (sent > 0) CountBytesSent(sent);
}

// SocketLoopThread calls this with the peer's cs_sendBuffers held, so that the queue cannot change
// while it is being written.
size_t CConnman::WriteToSocket(CNode* pnode)
{
    return WritePeerSendQueue(*pnode, nSendBufferLimit);
}

// The manager takes ownership, as Stop deletes what is in vPeers. No reference is taken and the
// processor is not told, unlike for peers that were accepted or connected.
void CConnman::AddPeerForTests(CConnNode* pnode)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    vPeers.push_back(pnode);
}

// The downcast requires that the node is a CConnNode, which holds for the peers in vPeers. The
// flood limit is passed here and also in HandOverCompleteMessages, so both ends of the queue work
// with the same bound.
bool CConnman::NextReceivedMessage(CNode* pnode, CReceivedMessage& out)
{
    return static_cast<CConnNode*>(pnode)->PopProcessMessage(out, nRecvFloodLimit);
}

// ---------------------------------------------------------------------------
// Bans

void CConnman::BanSubnet(const CNetSubnet& subnet, BanReasonCode reason, int64_t banTime, bool absolute)
{
    const int64_t created = CurrentTimeSeconds();
    // Zero or a negative time asks for the configured default. That default is a duration, so a
    // request for an absolute time has to be dropped with it.
    if (banTime <= 0) {
        banTime = g_argStore.GetInt64Arg("-bantime", DEFAULT_BAN_TIME_SECONDS);
        absolute = false;
    }
    // A relative time of 3600 at clock 1000000 gives 1003600; an absolute time is taken as it is.
    const int64_t until = absolute ? banTime : CurrentTimeSeconds() + banTime;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_bans);
        // Indexing creates an entry for a subnet not yet listed, which the assignment further down
        // then fills in.
        CBanRecord& record = mapBans[subnet];
        if (record.nBannedUntil >= until) return; // a ban lasting at least as long stays
        record = CBanRecord(created, until, reason);
        fBansDirty = true;
    }
    // Signalled after the lock is released, so a listener does not run under cs_bans on account of
    // this call.
    if (pUiSignals) pUiSignals->BanListChanged();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        // Peers inside the subnet are only marked; the socket thread closes them on its next
        // round. A ban that ended early above, because a longer one exists, does not get this far.
        for (CConnNode* pnode : vPeers) {
            if (subnet.Contains(pnode->addrPeer)) pnode->fMarkedForDisconnect = true;
        }
    }
    // A manual ban is saved at once. Other bans stay marked dirty and reach the disk with the next
    // write of the list.
    if (reason == BAN_REASON_MANUAL) WriteBanListFile();
}

// A single address is handled as a subnet built from that address, so both kinds of ban share one
// map.
void CConnman::BanAddress(const CNetAddress& addr, BanReasonCode reason, int64_t banTime, bool absolute)
{
    BanSubnet(CNetSubnet(addr), reason, banTime, absolute);
}

// Removes the entry with exactly this subnet. Lifting a single address does not touch a wider
// range that contains it: the call returns false and the address stays banned.
bool CConnman::UnbanSubnet(const CNetSubnet& subnet)
{
    {
        std::lock_guard<std::recursive_mutex> lock(cs_bans);
        if (mapBans.erase(subnet) == 0) return false;
        fBansDirty = true;
    }
    if (pUiSignals) pUiSignals->BanListChanged();
    WriteBanListFile();
    return true;
}

bool CConnman::UnbanAddress(const CNetAddress& addr)
{
    return UnbanSubnet(CNetSubnet(addr));
}

// The dirty flag is set even if the map was already empty, so the file is rewritten in either
// case.
void CConnman::ClearBans()
{
    {
        std::lock_guard<std::recursive_mutex> lock(cs_bans);
        mapBans.clear();
        fBansDirty = true;
    }
    WriteBanListFile();
    if (pUiSignals) pUiSignals->BanListChanged();
}

// Drops bans that have run out. A ban still holds in the second equal to nBannedUntil: with an end
// of 1000 it is kept at 1000 and removed at 1001, which matches the tests in IsAddressBanned and
// IsSubnetBanned.
void CConnman::SweepBanned()
{
    const int64_t now = CurrentTimeSeconds();
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_bans);
        for (auto it = mapBans.begin(); it != mapBans.end();) {
            if (now > it->second.nBannedUntil) {
                LogCategoryMessage(LogCategory::Net, "%s: Removed banned node ip/subnet from banlist.dat: %s\n",
                                   "SweepBanned", it->first.ToString());
                // Erasing invalidates the iterator, so the loop continues from the one that erase
                // returns.
                it = mapBans.erase(it);
                fBansDirty = true;
                changed = true;
            } else {
                ++it;
            }
        }
    }
    if (changed && pUiSignals) pUiSignals->BanListChanged();
}

// The lock is held across the sweep and the copy, so the result contains no ban that had expired
// at the sweep. This relies on cs_bans being recursive, because SweepBanned takes it again.
void CConnman::CopyBanList(BanMap& out)
{
    std::lock_guard<std::recursive_mutex> lock(cs_bans);
    SweepBanned();
    out = mapBans;
}

void CConnman::WriteBanListFile()
{
    SweepBanned();
    const int64_t t0 = CurrentTimeMillis();
    BanMap copy;
    {
        // The copy and the clearing of the flag are one step under the lock,
        // so a ban made while the file is written marks the list dirty again.
        std::lock_guard<std::recursive_mutex> lock(cs_bans);
        // Nothing changed since the last write, so the disk is left alone.
        if (!fBansDirty) return;
        copy = mapBans;
        fBansDirty = false;
    }
    if (!CBanListFile(m_dataDir.empty() ? DataDirectory() : m_dataDir).Write(copy)) {
        SetBansDirty(true); // retried by the next write
    }
    LogCategoryMessage(LogCategory::Net, "Flushed %d banned node ips/subnets to banlist.dat  %dms\n", copy.size(),
                       CurrentTimeMillis() - t0);
}

// Any range may contain the address, so the whole map is scanned instead of looked up by key.
// Entries that expired but were not swept yet do not count.
bool CConnman::IsAddressBanned(const CNetAddress& addr)
{
    const int64_t now = CurrentTimeSeconds();
    std::lock_guard<std::recursive_mutex> lock(cs_bans);
    for (const auto& entry : mapBans) {
        if (entry.first.Contains(addr) && now <= entry.second.nBannedUntil) return true;
    }
    return false;
}

// An exact lookup of this subnet; a wider banned range around it is not considered.
bool CConnman::IsSubnetBanned(const CNetSubnet& subnet)
{
    const int64_t now = CurrentTimeSeconds();
    std::lock_guard<std::recursive_mutex> lock(cs_bans);
    auto it = mapBans.find(subnet);
    return it != mapBans.end() && now <= it->second.nBannedUntil;
}

void CConnman::SetBansDirty(bool dirty)
{
    std::lock_guard<std::recursive_mutex> lock(cs_bans);
    fBansDirty = dirty;
}

bool CConnman::AreBansDirty()
{
    std::lock_guard<std::recursive_mutex> lock(cs_bans);
    return fBansDirty;
}

// ---------------------------------------------------------------------------
// Peer data files

void CConnman::WritePeersFile()
{
    const int64_t t0 = CurrentTimeMillis();
    (void)CPeersFile(m_dataDir.empty() ? DataDirectory() : m_dataDir).Write(addrManager);
    LogCategoryMessage(LogCategory::Net, "Flushed %d addresses to peers.dat  %dms\n", addrManager.Count(),
                       CurrentTimeMillis() - t0);
}

// Runs from the scheduled dump and once more from Stop.
void CConnman::DumpPeerData()
{
    WritePeersFile();
    WriteBanListFile();
}

// ---------------------------------------------------------------------------
// Queries

static bool IsPeerFullyConnected(const CNode* pnode)
{
    // Handshake done and not marked for disconnection. ApplyToPeer and ForEachPeer use this to
    // hide peers that are not ready yet or are about to go; a null pointer counts as not
    // connected.
    return pnode && pnode->fHandshakeComplete && !pnode->fMarkedForDisconnect;
}

// The function runs under cs_peers, so the peer cannot be retired meanwhile, but it should be
// short and must not wait for a thread that needs this lock. An id that is unknown or not fully
// connected gives false without a call.
bool CConnman::ApplyToPeer(NodeId id, const std::function<bool(CNode*)>& func)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (pnode->GetId() == id) return IsPeerFullyConnected(pnode) && func(pnode);
    }
    return false;
}

// Holds cs_peers for the whole walk. The lock is recursive, so the function may call other queries
// of the manager, but it must not add to vPeers while the loop is iterating over it.
void CConnman::ForEachPeer(const std::function<void(CNode*)>& func)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (IsPeerFullyConnected(pnode)) func(pnode);
    }
}

// Returns a bare pointer without taking a reference. A caller that goes on to use the peer, and
// not just the fact that it exists, must hold cs_peers around both the search and the use, as
// DisconnectPeerByName does.
CNode* CConnman::FindPeerByName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (pnode->GetPeerName() == name) return pnode;
    }
    return nullptr;
}

CNode* CConnman::FindPeerByEndpoint(const CNetEndpoint& ep)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        // The cast restricts the comparison to address and port, leaving out the further fields
        // that a CPeerAddress carries, such as the time seen.
        if (static_cast<const CNetEndpoint&>(pnode->addrPeer) == ep) return pnode;
    }
    return nullptr;
}

CNode* CConnman::FindPeerByAddress(const CNetAddress& addr)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        // Here the port is ignored too, so one peer on a host matches whatever port it uses.
        if (static_cast<const CNetAddress&>(pnode->addrPeer) == addr) return pnode;
    }
    return nullptr;
}

// Gives the first match in list order; the subnet may hold further peers.
CNode* CConnman::FindPeerInSubnet(const CNetSubnet& subnet)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (subnet.Contains(pnode->addrPeer)) return pnode;
    }
    return nullptr;
}

bool CConnman::DisconnectPeerByName(const std::string& name)
{
    // Held around the search and the marking. FindPeerByName locks again, which the recursive
    // mutex allows, and the pointer stays valid in between.
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    CNode* pnode = FindPeerByName(name);
    if (!pnode) return false;
    pnode->fMarkedForDisconnect = true;
    return true;
}

bool CConnman::DisconnectPeerById(NodeId id)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (pnode->GetId() == id) {
            pnode->fMarkedForDisconnect = true;
            return true;
        }
    }
    return false;
}

// The flags are a bit set, so a peer is counted if the bit for its direction is present. Peers
// already marked for disconnection are still included until they are retired.
size_t CConnman::CountPeers(int flags)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    if (flags == CONNECTIONS_ALL) return vPeers.size();
    size_t n = 0;
    for (CConnNode* pnode : vPeers) {
        if (flags & (pnode->fInbound ? CONNECTIONS_IN : CONNECTIONS_OUT)) ++n;
    }
    return n;
}

// Counts fully connected automatic outbound peers beyond the limit, leaving out manual, feeler and
// one-shot ones. With a limit of 8, nine such peers give 1 and seven give 0, never a negative
// number.
int CConnman::CountExtraOutbound()
{
    int n = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        for (CConnNode* pnode : vPeers) {
            if (!pnode->fInbound && !pnode->fManualConnection && !pnode->fFeelerConnection &&
                !pnode->fOneShotConnection && !pnode->fMarkedForDisconnect && pnode->fHandshakeComplete) {
                ++n;
            }
        }
    }
    return std::max(n - nMaxOutboundPeers, 0);
}

// Detects a connection to ourselves. If a received nonce equals the one belonging to an outbound
// peer that is still in its handshake, the other end is this node and the result is false.
bool CConnman::IsSelfConnectNonceFree(uint64_t nonce)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    for (CConnNode* pnode : vPeers) {
        if (!pnode->fHandshakeComplete && !pnode->fInbound && pnode->GetSelfConnectNonce() == nonce) return false;
    }
    return true;
}

void CConnman::CollectPeerStats(std::vector<CPeerStats>& out)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    out.reserve(vPeers.size());
    for (CConnNode* pnode : vPeers) {
        // The row is created first and filled in place, which saves a copy.
        out.emplace_back();
        pnode->FillStats(out.back());
    }
}

// Reads the ranges without a lock; they are set in ApplyOptions. With an empty list no address
// matches.
bool CConnman::IsWhitelistedAddress(const CNetAddress& addr) const
{
    for (const CNetSubnet& subnet : vWhitelistRanges) {
        if (subnet.Contains(addr)) return true;
    }
    return false;
}

void CConnman::SetTryAnotherOutboundPeer(bool flag)
{
    fTryAnotherOutbound = flag;
    LogCategoryMessage(LogCategory::Net, "net: setting try another outbound peer=%s\n", flag ? "true" : "false");
}

// Setting the flag under the mutex makes the wake-up stick: if the message thread is busy, it
// finds the flag at its next wait and does not sleep.
void CConnman::WakeMessageThread()
{
    {
        std::lock_guard<std::mutex> lock(mutexMsgThread);
        fMsgThreadWake = true;
    }
    condMsgThread.notify_one();
}

uint64_t CConnman::TotalBytesReceived()
{
    std::lock_guard<std::recursive_mutex> lock(cs_recvTotals);
    return nRecvTotalBytes;
}

uint64_t CConnman::TotalBytesSent()
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    return nSendTotalBytes;
}

void CConnman::CountBytesReceived(uint64_t n)
{
    std::lock_guard<std::recursive_mutex> lock(cs_recvTotals);
    nRecvTotalBytes += n;
}

// Adds to the total and to the current upload cycle. The total keeps growing, while the cycle's
// count starts over whenever the timeframe has passed.
void CConnman::CountBytesSent(uint64_t n)
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    nSendTotalBytes += n;
    const uint64_t now = static_cast<uint64_t>(CurrentTimeSeconds());
    // The start is 0 after Start, so the first bytes sent normally open the first cycle. The reset
    // comes before the addition, so these bytes belong to the new cycle.
    if (nUploadCycleStart + nUploadTimeframe < now) {
        nUploadCycleStart = now;
        nUploadCycleBytes = 0;
    }
    nUploadCycleBytes += n;
}

uint64_t CConnman::GetUploadTarget()
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    return nUploadTarget;
}

void CConnman::SetUploadTarget(uint64_t target)
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    nUploadTarget = target;
}

uint64_t CConnman::GetUploadTimeframe()
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    return nUploadTimeframe;
}

void CConnman::SetUploadTimeframe(uint64_t seconds)
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    // A changed length restarts the clock of the cycle; setting the same value again leaves the
    // running cycle alone.
    if (nUploadTimeframe != seconds) nUploadCycleStart = static_cast<uint64_t>(CurrentTimeSeconds());
    nUploadTimeframe = seconds;
}

// Seconds until the cycle ends. With a start of 1000, a timeframe of 600 and a clock of 1200 the
// result is 400. No target gives 0, and a cycle that has not begun gives the full timeframe.
uint64_t CConnman::UploadTimeLeftInCycle()
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    if (nUploadTarget == 0) return 0;
    if (nUploadCycleStart == 0) return nUploadTimeframe;
    // Computed as signed, because the cycle may already be over; the negative difference then
    // becomes 0 instead of wrapping to a huge number.
    const int64_t left = static_cast<int64_t>(nUploadCycleStart + nUploadTimeframe) - CurrentTimeSeconds();
    return left > 0 ? static_cast<uint64_t>(left) : 0;
}

// A target of 0 means no limit, yet the result is 0 then as well. Callers must look at the target
// before reading 0 as used up.
uint64_t CConnman::UploadBytesLeft()
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    if (nUploadTarget == 0) return 0;
    return nUploadCycleBytes >= nUploadTarget ? 0 : nUploadTarget - nUploadCycleBytes;
}

// For historical blocks part of the target is held back, in proportion to the time left in the
// cycle, so they stop being served earlier than the rest. Without a target nothing is ever
// reached.
bool CConnman::IsUploadTargetReached(bool forHistoricalBlocks)
{
    std::lock_guard<std::recursive_mutex> lock(cs_sendTotals);
    if (nUploadTarget == 0) return false;
    if (forHistoricalBlocks) {
        // The division comes first, so only whole steps of 600 seconds count: 6000 seconds left
        // give 10 x 6000000 = 60000000, and 1199 seconds give 6000000. With a target of 100000000
        // and 6000 seconds left, the limit is reached at 40000000 bytes.
        const uint64_t allowance = (UploadTimeLeftInCycle() / 600) * 6000000;
        // The first test protects the subtraction: an allowance larger than the target would wrap
        // around in unsigned arithmetic. In that case the limit counts as reached.
        return allowance >= nUploadTarget || nUploadCycleBytes >= nUploadTarget - allowance;
    }
    return nUploadCycleBytes >= nUploadTarget;
}

size_t CConnman::CountKnownAddresses()
{
    return addrManager.Count();
}

std::vector<CPeerAddress> CConnman::GetAddressSample()
{
    return addrManager.SampleAddresses();
}

void CConnman::AddPeerAddresses(const std::vector<CPeerAddress>& addrs, const CNetAddress& source, int64_t penalty)
{
    addrManager.AddAddresses(addrs, source, penalty);
}

void CConnman::SetAddressServices(const CNetEndpoint& ep, uint64_t services)
{
    addrManager.UpdateServices(ep, services);
}

void CConnman::MarkAddressWorking(const CPeerAddress& addr)
{
    addrManager.MarkGood(addr, GetNetworkAdjustedTime());
}

// Destinations are served first in, first out by ConnectNextOneShot.
void CConnman::QueueOneShot(const std::string& dest)
{
    std::lock_guard<std::recursive_mutex> lock(cs_oneShots);
    dequeOneShots.push_back(dest);
}

// Entries are compared as text, so the same host written with and without its port counts as two
// different nodes.
bool CConnman::AddAddNode(const std::string& node)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addNodeList);
    if (std::find(vAddNodeList.begin(), vAddNodeList.end(), node) != vAddNodeList.end()) return false;
    vAddNodeList.push_back(node);
    return true;
}

// Takes the node off the list only; a connection already open to it stays.
bool CConnman::RemoveAddNode(const std::string& node)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addNodeList);
    auto it = std::find(vAddNodeList.begin(), vAddNodeList.end(), node);
    if (it == vAddNodeList.end()) return false;
    vAddNodeList.erase(it);
    return true;
}

// The purpose goes in before the caller's data, so equal data hashed for two purposes gives
// unrelated results.
CSipHash24Context CConnman::MakeKeyedHasher(uint64_t purpose) const
{
    CSipHash24Context hasher(nSeedK0, nSeedK1);
    hasher.WriteU64(purpose);
    return hasher;
}

// Addresses of one group share a key while this manager lives. SelectPeerToEvict uses it to sort
// and to group candidates.
uint64_t CConnman::ComputeNetGroupKey(const CNetAddress& addr) const
{
    const std::vector<unsigned char> group = addr.GetGroupBytes();
    CSipHash24Context hasher = MakeKeyedHasher(RANDOMIZER_NETGROUP);
    hasher.WriteBytes(group.data(), group.size());
    return hasher.Finish();
}

// Asks the sockets themselves, so a listener bound to port 0 is reported with the port the system
// chose. Sockets whose name cannot be read are left out.
std::vector<CNetEndpoint> CConnman::ListenEndpoints() const
{
    std::vector<CNetEndpoint> out;
    for (const CListenSocket& ls : vListenSockets) {
        sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        if (::getsockname(ls.hListenSocket, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
            CNetEndpoint ep;
            if (ep.AssignSockAddr(reinterpret_cast<sockaddr*>(&ss))) out.push_back(ep);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Inactivity and eviction

InactivityReason CheckPeerInactivity(const CNode& node, int64_t now, int64_t nowMicros)
{
    // A new peer is exempt from all the checks below until the grace period has passed.
    if (now - node.nConnectedTime <= PEER_FIRST_MESSAGE_GRACE) return InactivityReason::NONE;
    const int64_t lastRecv = node.nLastRecvTime;
    const int64_t lastSend = node.nLastSendTime;
    // Zero means that nothing has moved in that direction yet; by now at least one message should
    // have gone each way.
    if (lastRecv == 0 || lastSend == 0) {
        LogCategoryMessage(LogCategory::Net, "socket no message in first 60 seconds, %d %d from %d\n",
                           lastRecv != 0 ? 1 : 0, lastSend != 0 ? 1 : 0, node.GetId());
        return InactivityReason::NO_FIRST_MESSAGE;
    }
    // A peer can make any of these at will, one per connection it opens:
    // the lines are bounded.
    if (now - lastSend > PEER_INACTIVITY_TIMEOUT) {
        // Being static, the limiter is shared by all peers, so many connections together still
        // produce a bounded number of lines.
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "socket sending timeout: %is\n", now - lastSend);
        return InactivityReason::SEND_TIMEOUT;
    }
    // Versions up to 60000 get the separate limit for old peers, while newer ones have to be heard
    // from within the normal timeout.
    const int64_t recvLimit = node.nPeerVersion > 60000 ? PEER_INACTIVITY_TIMEOUT : OLD_PEER_RECV_TIMEOUT;
    if (now - lastRecv > recvLimit) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "socket receive timeout: %is\n", now - lastRecv);
        return InactivityReason::RECV_TIMEOUT;
    }
    // Read once, so the comparison and the logged duration use the same value.
    const int64_t pingStart = node.nPingStartUsec;
    // A nonzero nonce means that a ping is still unanswered; without one the start time is of no
    // interest.
    if (node.nPingNonce != 0 && pingStart + PEER_PING_TIMEOUT_USEC < nowMicros) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "ping timeout: %fs\n", 0.000001 * static_cast<double>(nowMicros - pingStart));
        return InactivityReason::PING_TIMEOUT;
    }
    // Comes last: the peer does exchange data, but it has outlived the grace period without
    // finishing its handshake.
    if (!node.fHandshakeComplete) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "version handshake timeout from %d\n", node.GetId());
        return InactivityReason::HANDSHAKE_TIMEOUT;
    }
    return InactivityReason::NONE;
}

// Sorts so that the candidates to spare stand at the end, then removes up to k of them. Whoever is
// removed from the vector is protected from eviction. If k exceeds the size, the vector simply
// becomes empty.
template <typename Less>
static void ProtectLast(std::vector<CEvictionCandidate>& v, size_t k, Less less)
{
    std::sort(v.begin(), v.end(), less);
    v.erase(v.end() - static_cast<std::ptrdiff_t>(std::min(k, v.size())), v.end());
}

// Works by elimination on its own copy. The fixed rounds spare up to 4 + 8 + 4 + 4 = 20
// candidates, so 20 or fewer leave nobody and give false. With 24, four remain, the older two are
// spared, and the victim is one of the last two.
bool SelectPeerToEvict(std::vector<CEvictionCandidate> v, NodeId& out)
{
    // The four highest network-group keys.
    ProtectLast(v, 4, [](const CEvictionCandidate& a, const CEvictionCandidate& b) {
        // The keys come from a hash with the manager's own seeds, so a peer cannot work out which
        // network groups will rank highest.
        return a.nNetGroupKey < b.nNetGroupKey;
    });
    // The eight lowest pings.
    ProtectLast(v, 8, [](const CEvictionCandidate& a, const CEvictionCandidate& b) {
        // Descending order puts the lowest pings at the end, where they are spared.
        return a.nBestPingUsec > b.nBestPingUsec;
    });
    // The four most recent transaction senders.
    ProtectLast(v, 4, [](const CEvictionCandidate& a, const CEvictionCandidate& b) {
        // On equal times, which includes peers that never sent a transaction, those that relay
        // transactions are preferred, then those without a bloom filter, then the longer
        // connected.
        if (a.nLastNewTxTime != b.nLastNewTxTime) return a.nLastNewTxTime < b.nLastNewTxTime;
        if (a.fRelayTransactions != b.fRelayTransactions) return b.fRelayTransactions;
        if (a.fBloomFilter != b.fBloomFilter) return a.fBloomFilter;
        return a.nConnectedTime > b.nConnectedTime;
    });
    // The four most recent block senders.
    ProtectLast(v, 4, [](const CEvictionCandidate& a, const CEvictionCandidate& b) {
        // On equal times peers with the required services are spared first, then the longer
        // connected.
        if (a.nLastNewBlockTime != b.nLastNewBlockTime) return a.nLastNewBlockTime < b.nLastNewBlockTime;
        if (a.fRelevantServices != b.fRelevantServices) return b.fRelevantServices;
        return a.nConnectedTime > b.nConnectedTime;
    });
    // The longest-connected half; what stays is youngest first.
    ProtectLast(v, v.size() / 2, [](const CEvictionCandidate& a, const CEvictionCandidate& b) {
        // Half of the remaining number, rounded down: of five, two are spared, and a single one is
        // not. The descending order left behind is relied on further down.
        return a.nConnectedTime > b.nConnectedTime;
    });
    if (v.empty()) return false;

    // The groups hold pointers into v, so v must not change from here on.
    std::map<uint64_t, std::vector<const CEvictionCandidate*>> groups;
    uint64_t best = 0;
    size_t bestSize = 0;
    int64_t bestYoungest = 0;
    for (const CEvictionCandidate& c : v) {
        std::vector<const CEvictionCandidate*>& g = groups[c.nNetGroupKey];
        g.push_back(&c);
        const size_t size = g.size();
        // v runs from youngest to oldest, so the first member entered in a group is its youngest.
        const int64_t youngest = g.front()->nConnectedTime;
        // The largest group wins, and on a tie the one whose youngest member connected last.
        // Testing while the groups grow is enough, since each group is tested again when it
        // reaches its final size.
        if (size > bestSize || (size == bestSize && youngest > bestYoungest)) {
            best = c.nNetGroupKey;
            bestSize = size;
            bestYoungest = youngest;
        }
    }
    out = groups[best].front()->id;
    return true;
}

// Takes a snapshot of the inbound peers, chooses without the lock, then marks the victim.
// Whitelisted peers and those already marked are not considered.
bool CConnman::EvictInboundPeer()
{
    std::vector<CEvictionCandidate> candidates;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        for (CConnNode* p : vPeers) {
            if (p->fWhitelistedPeer || !p->fInbound || p->fMarkedForDisconnect) continue;
            bool relay;
            bool bloom;
            {
                // Taken inside cs_peers and held just long enough to read the relay flag and the
                // filter pointer as one consistent pair.
                std::lock_guard<std::recursive_mutex> l(p->cs_bloomFilter);
                relay = p->fRelayTransactions;
                bloom = p->pBloomFilter != nullptr;
            }
            candidates.push_back(CEvictionCandidate{
                p->GetId(), p->nConnectedTime, p->nBestPingUsec, p->nLastNewBlockTime, p->nLastNewTxTime,
                (p->nPeerServices & REQUIRED_OUTBOUND_SERVICES) == REQUIRED_OUTBOUND_SERVICES, relay, bloom,
                p->addrPeer, p->nNetGroupKey});
        }
    }
    NodeId victim;
    if (!SelectPeerToEvict(std::move(candidates), victim)) return false;
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    // The peer is looked up again by id because the lock was released in between. If it has gone
    // meanwhile, the result is false and the caller drops the new connection.
    for (CConnNode* p : vPeers) {
        if (p->GetId() == victim) {
            // The slot is not free yet: the socket thread retires the victim later, so the peer
            // count can exceed its limit for a short while.
            p->fMarkedForDisconnect = true;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Binding and accepting

bool CConnman::BindAll(const std::vector<CNetEndpoint>& binds, const std::vector<CNetEndpoint>& whiteBinds)
{
    // The |= evaluates its right side each time, so every given endpoint is tried even after one
    // has succeeded.
    bool bound = false;
    for (const CNetEndpoint& ep : binds) bound |= BindEndpoint(ep, BF_EXPLICIT | BF_REPORT_ERROR);
    for (const CNetEndpoint& ep : whiteBinds) bound |= BindEndpoint(ep, BF_EXPLICIT | BF_REPORT_ERROR | BF_WHITELIST);
    if (binds.empty() && whiteBinds.empty()) {
        struct in6_addr any6 = IN6ADDR_ANY_INIT;
        struct in_addr any4;
        any4.s_addr = htonl(INADDR_ANY);
        // With no endpoint given, both wildcard addresses are tried. A failure of IPv6 is not
        // shown to the user, and one of IPv4 only if IPv6 failed too, as one family is enough to
        // listen.
        const bool v6 = BindEndpoint(CNetEndpoint(any6, GetListenPortNumber()), BF_NONE);
        const bool v4 = BindEndpoint(CNetEndpoint(any4, GetListenPortNumber()), v6 ? BF_NONE : BF_REPORT_ERROR);
        bound = v6 || v4;
    }
    return bound;
}

bool CConnman::BindEndpoint(const CNetEndpoint& ep, unsigned int flags)
{
    // The network restrictions apply to the automatic wildcard binds; an endpoint named explicitly
    // is bound regardless.
    if (!(flags & BF_EXPLICIT) && IsAddressLimited(ep)) return false;
    std::string error;
    if (!OpenListenSocket(ep, error, (flags & BF_WHITELIST) != 0)) {
        if ((flags & BF_REPORT_ERROR) && pUiSignals) pUiSignals->MessageBox(error, "", MSG_BOX_ERROR_STYLE);
        return false;
    }
    return true;
}

// Opens, binds and listens. The socket enters vListenSockets only after every step has worked;
// when bind or listen fails, it is closed here.
bool CConnman::OpenListenSocket(const CNetEndpoint& ep, std::string& error, bool whitelisted)
{
    error.clear();
    sockaddr_storage ss;
    unsigned int len = sizeof(ss);
    if (!ep.FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len)) {
        error = FormatString("Error: Bind address family for %s not supported", ep.ToStringAddrPort());
        LogMessage("%s\n", error);
        return false;
    }
    SOCKET s = OpenStreamSocket(ep);
    if (s == INVALID_SOCKET) {
        error = FormatString("Error: Couldn't open socket for incoming connections (socket returned error %s)",
                             SocketErrorText(LastSocketError()));
        LogMessage("%s\n", error);
        return false;
    }
    const int on = 1;
    (void)::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Without this an IPv6 wildcard socket may also claim the IPv4 port, and the separate IPv4
    // bind on the same port would then fail.
    if (ep.IsPlainIp6()) (void)::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));

    if (::bind(s, reinterpret_cast<sockaddr*>(&ss), len) == SOCKET_ERROR) {
        // Saved at once, because later calls may overwrite the error code.
        const int err = LastSocketError();
        if (err == EADDRINUSE) {
            const std::string text =
                TranslateString("Unable to bind to %s on this computer. %s is probably already running.");
            error = FormatString(text.c_str(), ep.ToStringAddrPort(), TranslateString("Yeltcoin Core"));
        } else {
            const std::string text = TranslateString("Unable to bind to %s on this computer (bind returned error %s)");
            error = FormatString(text.c_str(), ep.ToStringAddrPort(), SocketErrorText(err));
        }
        LogMessage("%s\n", error);
        CloseSocket(s);
        return false;
    }
    LogMessage("Bound to %s\n", ep.ToStringAddrPort());
    if (::listen(s, SOMAXCONN) == SOCKET_ERROR) {
        const std::string text =
            TranslateString("Error: Listening for incoming connections failed (listen returned error %s)");
        error = FormatString(text.c_str(), SocketErrorText(LastSocketError()));
        LogMessage("%s\n", error);
        CloseSocket(s);
        return false;
    }
    vListenSockets.push_back(CListenSocket{s, whitelisted});
    // A whitelisted listener is meant for chosen peers, so its address is not added to the node's
    // local addresses.
    if (ep.IsRoutable() && fDiscoverLocal && !whitelisted) AddLocal(ep, LOCAL_SCORE_BIND);
    return true;
}

// Runs in the socket thread for one connection per ready listener. The refusals are ordered so
// that a connection that is unwanted anyway cannot cost an existing peer its place.
void CConnman::AcceptInbound(const CListenSocket& listen)
{
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    // Non-blocking mode and close-on-exec are set in the same call, so there is no moment in which
    // the descriptor lacks them.
    SOCKET s = ::accept4(listen.hListenSocket, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Read before the address and peer work below, which may change the error code.
    const int acceptErr = s == INVALID_SOCKET ? LastSocketError() : 0;
    CPeerAddress addr;
    if (s != INVALID_SOCKET) {
        CNetEndpoint ep;
        if (ep.AssignSockAddr(reinterpret_cast<sockaddr*>(&ss))) {
            addr = CPeerAddress(ep);
        } else {
            LogMessage("Warning: Unknown socket family\n");
        }
    }
    const bool whitelisted = listen.fWhitelistedBind || IsWhitelistedAddress(addr);
    int inbound = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        for (CConnNode* p : vPeers) inbound += p->fInbound ? 1 : 0;
    }
    // Slots for outbound peers and feelers are held back: with a total of 125, 8 outbound and 1
    // feeler, 116 remain for inbound.
    const int inboundLimit = nMaxPeers - (nMaxOutboundPeers + nMaxFeelerPeers);

    if (s == INVALID_SOCKET) {
        // No connection waiting is a normal outcome and is not logged.
        if (!IsSocketWouldBlock(acceptErr) && acceptErr != EAGAIN) {
            LogMessage("socket error accept failed: %s\n", SocketErrorText(acceptErr));
        }
        // Out of descriptors, the pending connection stays queued and the
        // listener stays readable: polling it again at once would spin.
        if (acceptErr == EMFILE || acceptErr == ENFILE) {
            m_acceptPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ACCEPT_BACKOFF_MS);
        }
        return;
    }
    if (!fNetworkEnabled) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "connection from %s dropped: not accepting new connections\n",
                              addr.ToStringAddrPort());
        CloseSocket(s);
        return;
    }
    DisableNagle(s);
    // The whitelist overrides a ban.
    if (IsAddressBanned(addr) && !whitelisted) {
        LogCategoryMessage(LogCategory::Net, "connection from %s dropped (banned)\n", addr.ToStringAddrPort());
        CloseSocket(s);
        return;
    }
    // Eviction is attempted only when the node is full, because a successful attempt really marks
    // a peer for disconnection.
    if (inbound >= inboundLimit && !EvictInboundPeer()) {
        LogCategoryMessage(LogCategory::Net, "failed to find an eviction candidate - connection dropped (full)\n");
        CloseSocket(s);
        return;
    }

    const NodeId id = NewPeerId();
    // Derived from the peer id and the manager's seeds, so nonces differ between peers and cannot
    // be predicted from outside.
    const uint64_t nonce = MakeKeyedHasher(RANDOMIZER_SELFCONNECT).WriteU64(static_cast<uint64_t>(id)).Finish();
    const CPeerAddress bound = GetSocketBoundAddress(s);
    CConnNode* pnode = new CConnNode(id, nOurServices, nChainHeight, s, addr, ComputeNetGroupKey(addr), nonce, bound,
                                     "", true);
    // This reference stands for membership in vPeers; the socket thread gives it up when it
    // retires the peer.
    pnode->TakeReference();
    pnode->fWhitelistedPeer = whitelisted;
    // The processor has to know the peer before it appears in vPeers, since from then on the
    // message thread may hand it over for processing.
    m_msgproc->OnPeerConnected(pnode);
    LogCategoryMessage(LogCategory::Net, "connection from %s accepted\n", addr.ToStringAddrPort());
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    vPeers.push_back(pnode);
}

// ---------------------------------------------------------------------------
// Outbound connections

void CConnman::OpenOutboundConnection(const CPeerAddress& addr, bool fCountFailure, CSlotGrant* grant,
                                      const char* dest, bool oneShot, bool feeler, bool manual)
{
    // Setting up a connection can block, so a shutdown or a disabled network is tested before it
    // begins.
    if (interruptNetwork.IsSet() || !fNetworkEnabled) return;
    // A null dest means that the address was chosen by the manager and must be neither local, nor
    // connected, nor banned. A named destination is compared only with the names of existing
    // peers, as its address may not be known yet.
    if (dest == nullptr) {
        if (IsLocalAddress(addr) || FindPeerByAddress(addr) || IsAddressBanned(addr) ||
            FindPeerByName(addr.ToStringAddrPort())) {
            return;
        }
    } else if (FindPeerByName(dest)) {
        return;
    }
    CConnNode* pnode = ConnectToPeer(addr, dest, fCountFailure);
    if (pnode == nullptr) return;
    // The slot moves into the peer only on success and is then held until the peer is retired.
    // After a failure the caller keeps it and can use it again.
    if (grant) pnode->outboundSlotGrant = std::move(*grant);
    if (oneShot) pnode->fOneShotConnection = true;
    if (feeler) pnode->fFeelerConnection = true;
    if (manual) pnode->fManualConnection = true;
    m_msgproc->OnPeerConnected(pnode);
    std::lock_guard<std::recursive_mutex> lock(cs_peers);
    vPeers.push_back(pnode);
}

// Blocks for up to the connect timeout. The address is passed by value because a resolved name
// replaces it. On success the peer carries one reference and is not listed yet; on failure the
// socket is closed and null is returned.
CConnNode* CConnman::ConnectToPeer(CPeerAddress addr, const char* dest, bool fCountFailure)
{
    if (dest == nullptr) {
        if (IsLocalAddress(addr)) return nullptr;
        if (FindPeerByEndpoint(addr)) {
            LogMessage("Failed to open new connection, already connected\n");
            return nullptr;
        }
    }
    LogCategoryMessage(LogCategory::Net, "trying connection %s lastseen=%.1fhrs\n",
                       dest ? std::string(dest) : addr.ToStringAddrPort(),
                       dest ? 0.0 : (GetNetworkAdjustedTime() - static_cast<int64_t>(addr.nTimeSeen)) / 3600.0);

    const int defaultPort = GetGlobalChainParams().P2pPort();
    if (dest) {
        std::vector<CNetEndpoint> resolved;
        // With a proxy for name lookups, names are not resolved locally but handed to the proxy
        // further down.
        const bool allowLookup = g_argStore.GetFlagArg("-dns", true) && !HasNameLookupProxy();
        if (ResolveEndpoints(dest, resolved, defaultPort, allowLookup, 256) && !resolved.empty()) {
            // One of the resolved endpoints is picked at random, so repeated attempts spread over
            // a host's addresses.
            addr = CPeerAddress(resolved[GetRandomBelow(resolved.size())], NODE_NONE);
            if (!addr.IsValid()) {
                LogCategoryMessage(LogCategory::Net, "Resolver returned invalid address %s for %s\n",
                                   addr.ToStringAddrPort(), dest);
                return nullptr;
            }
            // Keeps the existing peer alive between finding it and giving it the name under which
            // it was now requested.
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            CNode* existing = FindPeerByEndpoint(addr);
            if (existing) {
                existing->SetPeerNameIfEmpty(dest);
                LogMessage("Failed to open new connection, already connected\n");
                return nullptr;
            }
        }
    }

    SOCKET s = INVALID_SOCKET;
    bool connected = false;
    const int timeout = ConnectTimeoutMs();
    if (addr.IsValid()) {
        CProxySetting proxy;
        bool proxyFailed = false;
        if (GetNetworkProxy(addr.GetNetworkKind(), proxy)) {
            s = OpenStreamSocket(proxy.proxyEndpoint);
            if (s == INVALID_SOCKET) return nullptr;
            connected = ConnectViaProxy(proxy, addr.ToStringAddr(), addr.GetPort(), s, timeout, &proxyFailed);
        } else {
            s = OpenStreamSocket(addr);
            if (s == INVALID_SOCKET) return nullptr;
            connected = ConnectSocketDirectly(addr, s, timeout);
        }
        // If the proxy itself failed, the attempt says nothing about the address, so it is not
        // recorded against it.
        if (!proxyFailed) addrManager.RecordAttempt(addr, fCountFailure, GetNetworkAdjustedTime());
    } else if (dest) {
        // The name was not resolved here, so the proxy gets the host as text. If no such proxy is
        // set, no socket is opened and the attempt ends as not connected.
        CProxySetting proxy;
        if (GetNameLookupProxy(proxy)) {
            s = OpenStreamSocket(proxy.proxyEndpoint);
            if (s == INVALID_SOCKET) return nullptr;
            std::string host;
            // Preset in case the text names no port.
            int port = defaultPort;
            SplitHostAndPort(dest, port, host);
            connected = ConnectViaProxy(proxy, host, port, s, timeout, nullptr);
        }
    }
    if (!connected) {
        if (s != INVALID_SOCKET) CloseSocket(s);
        return nullptr;
    }

    const NodeId id = NewPeerId();
    const uint64_t nonce = MakeKeyedHasher(RANDOMIZER_SELFCONNECT).WriteU64(static_cast<uint64_t>(id)).Finish();
    const CPeerAddress bound = GetSocketBoundAddress(s);
    CConnNode* pnode = new CConnNode(id, nOurServices, nChainHeight, s, addr, ComputeNetGroupKey(addr), nonce, bound,
                                     dest ? std::string(dest) : std::string(), false);
    pnode->TakeReference();
    return pnode;
}

void CConnman::ConnectNextOneShot()
{
    std::string dest;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_oneShots);
        if (dequeOneShots.empty()) return;
        dest = dequeOneShots.front();
        dequeOneShots.pop_front();
    }
    // The try form does not wait: a one-shot must not hold up the thread that called it.
    CSlotGrant grant(*semOutboundSlots, true);
    if (!grant) return; // no free slot: the destination is dropped
    OpenOutboundConnection(CPeerAddress(), false, &grant, dest.c_str(), true, false, false);
}

void CConnman::OpenConnectionsThread(std::vector<std::string> connect)
{
    // With a connect list this loop runs until interrupted, so the automatic selection below is
    // not used.
    if (!connect.empty()) {
        for (int64_t n = 0;; ++n) {
            ConnectNextOneShot();
            for (const std::string& dest : connect) {
                // No grant is passed, so these connections do not use up outbound slots.
                OpenOutboundConnection(CPeerAddress(), false, nullptr, dest.c_str(), false, false, true);
                // The pause after each destination grows with the rounds: none in the first, 3 x
                // 500 ms in the fourth, at most 5 seconds. Short sleeps are chained, and each ends
                // early on an interrupt.
                for (int64_t i = 0; i < std::min<int64_t>(n, 10); ++i) {
                    if (!interruptNetwork.SleepMillis(500)) return;
                }
            }
            if (!interruptNetwork.SleepMillis(500)) return;
        }
    }

    // Static, so the fixed seeds are added at most once per process, even if the manager is
    // started again.
    static std::atomic<bool> fixedSeedsAdded{false};
    const int64_t start = CurrentTimeSeconds();
    int64_t nextFeeler = PoissonNextSendTime(start * 1000000, 120);
    while (!interruptNetwork.IsSet()) {
        ConnectNextOneShot();
        if (!interruptNetwork.SleepMillis(500)) return;
        // Waits until a slot is free. The grant belongs to this round: it either moves into a new
        // peer or is given back when the round ends, whichever way that happens.
        CSlotGrant grant(*semOutboundSlots);
        if (interruptNetwork.IsSet()) return;

        // The fixed seeds are a last resort, used when the address manager is still empty more
        // than 60 seconds after this thread began.
        if (addrManager.Count() == 0 && CurrentTimeSeconds() - start > 60 && !fixedSeedsAdded) {
            LogMessage("Adding fixed seed nodes as DNS doesn't seem to be available.\n");
            CNetAddress source;
            source.AssignInternalName("fixedseeds");
            std::vector<CPeerAddress> seeds;
            const int64_t now = CurrentTimeSeconds();
            for (const FixedSeedEntry& seed : GetGlobalChainParams().FixedSeeds()) {
                struct in6_addr ip;
                std::memcpy(ip.s6_addr, seed.addr.data(), 16);
                CPeerAddress a(CNetEndpoint(ip, seed.port), REQUIRED_OUTBOUND_SERVICES);
                // The seeds are given an age between 7 and just under 14 days (604800 seconds are
                // 7 days), so they do not look freshly seen.
                a.nTimeSeen = static_cast<uint32_t>(now - 604800 - static_cast<int64_t>(GetRandomBelow(604800)));
                seeds.push_back(a);
            }
            addrManager.AddAddresses(seeds, source);
            fixedSeedsAdded = true;
        }

        int outbound = 0;
        std::set<std::vector<unsigned char>> groups;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            for (CConnNode* p : vPeers) {
                // Inbound and manual peers neither use up the automatic limit nor block their
                // network group.
                if (p->fInbound || p->fManualConnection) continue;
                ++outbound;
                groups.insert(p->addrPeer.GetGroupBytes());
            }
        }

        bool feeler = false;
        // All normal places are taken, so the slot just obtained may serve only a feeler, and only
        // when the randomly drawn time has come. Otherwise the round ends; the sleep at its start
        // keeps this from spinning.
        if (outbound >= nMaxOutboundPeers && !GetTryAnotherOutboundPeer()) {
            const int64_t now = CurrentTimeMicros();
            if (now > nextFeeler) {
                nextFeeler = PoissonNextSendTime(now, 120);
                feeler = true;
            } else {
                continue;
            }
        }

        const int64_t adjusted = GetNetworkAdjustedTime();
        const int defaultPort = GetGlobalChainParams().P2pPort();
        CPeerAddress chosen;
        bool found = false;
        int draws = 0;
        // Draws addresses until one fits, with demands that relax as the draws go on.
        while (!interruptNetwork.IsSet()) {
            CAddrManEntry e = addrManager.PickAddress(feeler);
            // An unusable draw, a group already connected or a local address ends the whole search
            // for this round, not just this draw. That keeps outbound peers in different groups.
            if (!e.IsValid() || groups.count(e.GetGroupBytes()) || IsLocalAddress(e)) break;
            if (++draws > 100) break;
            if (IsAddressLimited(e)) continue;
            // Addresses tried within the last 600 seconds are passed over for the first 29 draws
            // and accepted from the 30th on.
            if (adjusted - e.nLastAttemptTime < 600 && draws < 30) continue;
            if (!feeler && (e.nServiceFlags & REQUIRED_OUTBOUND_SERVICES) != REQUIRED_OUTBOUND_SERVICES) continue;
            if (feeler && !(e.nServiceFlags & NODE_NETWORK)) continue;
            // Unusual ports are passed over for the first 49 draws.
            if (e.GetPort() != defaultPort && draws < 50) continue;
            chosen = e;
            found = true;
            break;
        }
        if (found) {
            if (feeler) {
                // A random delay below one second keeps feelers from following a fixed rhythm.
                if (!interruptNetwork.SleepMillis(static_cast<int64_t>(GetRandomBelow(1000)))) return;
                LogCategoryMessage(LogCategory::Net, "Making feeler connection to %s\n", chosen.ToStringAddrPort());
            }
            // A failed attempt counts against the address only if enough groups are connected,
            // normally 2; with fewer, the fault may lie in our own connection.
            const bool countFailure = static_cast<int>(groups.size()) >= std::min(nMaxPeers - 1, 2);
            OpenOutboundConnection(chosen, countFailure, &grant, nullptr, false, feeler, false);
        }
    }
}

// Matches the added nodes with the current peers. The two lists are copied one after the other,
// each under its own lock, so the locks are not nested.
std::vector<CAddNodeStatus> CConnman::ListAddNodeStatus()
{
    std::vector<std::string> added;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_addNodeList);
        added = vAddNodeList;
    }
    std::map<CNetEndpoint, bool> byEndpoint;
    std::map<std::string, std::pair<bool, CNetEndpoint>> byName;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_peers);
        for (CConnNode* p : vPeers) {
            if (p->addrPeer.IsValid()) byEndpoint[p->addrPeer] = p->fInbound;
            const std::string name = p->GetPeerName();
            if (!name.empty()) byName[name] = std::make_pair(p->fInbound, static_cast<CNetEndpoint>(p->addrPeer));
        }
    }
    std::vector<CAddNodeStatus> out;
    const int defaultPort = GetGlobalChainParams().P2pPort();
    for (const std::string& text : added) {
        // An entry that is a numeric address is searched by endpoint, with the default port filled
        // in if missing; a host name is searched by the name the connection was opened with.
        const CNetEndpoint ep = ParseNumericEndpoint(text, defaultPort);
        CAddNodeStatus row{text, CNetEndpoint(), false, false};
        if (ep.IsValid()) {
            auto it = byEndpoint.find(ep);
            if (it != byEndpoint.end()) row = CAddNodeStatus{text, ep, true, it->second};
        } else {
            auto it = byName.find(text);
            if (it != byName.end()) row = CAddNodeStatus{text, it->second.second, true, it->second.first};
        }
        out.push_back(row);
    }
    return out;
}

// Keeps trying to connect the nodes of the added list. Their slots come from a separate semaphore,
// so they do not compete with automatic outbound peers.
void CConnman::AddedNodesThread()
{
    while (true) {
        CSlotGrant grant(*semAddNodeSlots);
        if (interruptNetwork.IsSet()) return;
        bool attempted = false;
        for (const CAddNodeStatus& row : ListAddNodeStatus()) {
            if (row.fIsConnected) continue;
            // A successful connection has taken the grant with it, so the next node needs a new
            // one. After a failed attempt the grant is still here and is used again.
            if (!grant) {
                grant = CSlotGrant(*semAddNodeSlots, true);
                // With no slot left the remaining nodes wait for a later pass.
                if (!grant) break;
            }
            OpenOutboundConnection(CPeerAddress(), false, &grant, row.strAddedNode.c_str(), false, false, true);
            if (!interruptNetwork.SleepMillis(500)) return;
            attempted = true;
        }
        // After attempts the thread rests for 60 seconds; if there was nothing to connect it looks
        // again after 2, so a newly added node is noticed soon.
        if (!interruptNetwork.SleepMillis(attempted ? 60000 : 2000)) return;
    }
}

void CConnman::DNSSeedThread()
{
    // With known addresses the DNS query is put off, and it is dropped if enough peers appear on
    // their own. An empty address manager or -forcednsseed skips the wait.
    if (addrManager.Count() > 0 && !g_argStore.GetFlagArg("-forcednsseed", false)) {
        if (!interruptNetwork.SleepMillis(11000)) return;
        int established = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            for (CConnNode* p : vPeers) {
                // Only finished handshakes on automatic outbound connections show that the known
                // addresses really work.
                if (p->fHandshakeComplete && !p->fFeelerConnection && !p->fOneShotConnection &&
                    !p->fManualConnection && !p->fInbound) {
                    ++established;
                }
            }
        }
        if (established >= 2) {
            LogMessage("P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }
    LogMessage("Loading addresses from DNS seeds (could take a while)\n");
    const std::vector<std::string> seeds = m_dnsSeedsSet ? m_dnsSeeds : GetGlobalChainParams().DnsSeeds();
    const int defaultPort = GetGlobalChainParams().P2pPort();
    int found = 0;
    for (const std::string& seed : seeds) {
        if (interruptNetwork.IsSet()) return;
        if (HasNameLookupProxy()) {
            // A local lookup would go around the name proxy, so the seed is contacted through it
            // as a one-shot peer instead.
            QueueOneShot(seed);
            continue;
        }
        // The required service bits go into the name in hexadecimal, so a value of 9 gives the
        // prefix x9. This asks the seed for nodes that offer those services.
        const std::string host = FormatString("x%x.%s", REQUIRED_OUTBOUND_SERVICES, seed);
        CNetAddress source;
        if (!source.AssignInternalName(host)) continue;
        std::vector<CNetAddress> ips;
        if (ResolveHostAddresses(host, ips, 256, true)) {
            std::vector<CPeerAddress> addrs;
            const int64_t now = CurrentTimeSeconds();
            for (const CNetAddress& ip : ips) {
                CPeerAddress a(CNetEndpoint(ip, static_cast<uint16_t>(defaultPort)), REQUIRED_OUTBOUND_SERVICES);
                // The ages are spread between 3 and just under 7 days (259200 seconds plus a
                // random part below 345600).
                a.nTimeSeen = static_cast<uint32_t>(now - 259200 - static_cast<int64_t>(GetRandomBelow(345600)));
                addrs.push_back(a);
                ++found;
            }
            addrManager.AddAddresses(addrs, source);
        } else {
            // If the lookup fails, the seed itself is tried as a one-shot destination.
            QueueOneShot(seed);
        }
    }
    LogMessage("%d addresses found from DNS seeds\n", found);
}

// ---------------------------------------------------------------------------
// The socket and message threads

void CConnman::SocketLoopThread()
{
    size_t lastCount = 0;
    // One buffer serves all peers in turn, since ReceiveBytes has dealt with its content before
    // the next recv.
    std::vector<unsigned char> buffer(PEER_RECV_CHUNK);
    while (!interruptNetwork.IsSet()) {
        // Retire the peers marked for disconnection.
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            // A copy is walked because the loop erases from vPeers.
            const std::vector<CConnNode*> copy = vPeers;
            for (CConnNode* p : copy) {
                if (!p->fMarkedForDisconnect) continue;
                vPeers.erase(std::remove(vPeers.begin(), vPeers.end(), p), vPeers.end());
                // The slot is returned now and not at destruction, so a replacement can be
                // connected while other threads still hold references.
                p->outboundSlotGrant.Release();
                p->CloseConnection();
                // Gives up the reference taken at creation. From here on the count shows only who
                // is still using the peer.
                p->ReleaseReference();
                listDisconnectedPeers.push_back(p);
            }
        }
        // Destroy the retired peers nobody uses any more.
        {
            // Copied for the same reason: the loop removes entries from the list.
            const std::list<CConnNode*> copy = listDisconnectedPeers;
            for (CConnNode* p : copy) {
                const int refs = p->GetRefCount();
                assert(refs >= 0);
                if (refs > 0) continue;
                // Tried without waiting: if another thread holds one of these locks, the peer
                // stays in the list for the next round and the socket thread is not held up.
                std::unique_lock<std::recursive_mutex> inv(p->cs_invQueues, std::try_to_lock);
                if (!inv.owns_lock()) continue;
                std::unique_lock<std::recursive_mutex> send(p->cs_sendBuffers, std::try_to_lock);
                if (!send.owns_lock()) continue;
                listDisconnectedPeers.remove(p);
                // Both locks belong to the peer that is about to be deleted, and a mutex must not
                // be destroyed while it is locked.
                send.unlock();
                inv.unlock();
                DestroyPeer(p);
            }
        }
        size_t count;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            count = vPeers.size();
        }
        if (count != lastCount) {
            lastCount = count;
            if (pUiSignals) pUiSignals->ConnectionCountChanged(static_cast<int32_t>(count));
        }

        // One wait over every socket: listeners for accepts, peers with queued
        // output for writing only, the rest for reading unless paused.
        std::vector<pollfd> fds;
        if (std::chrono::steady_clock::now() >= m_acceptPausedUntil) {
            for (const CListenSocket& ls : vListenSockets) {
                if (ls.hListenSocket != INVALID_SOCKET) fds.push_back(pollfd{ls.hListenSocket, POLLIN, 0});
            }
        }
        // The listeners occupy the first listenCount entries, which is how the accept loop below
        // tells them from peers.
        const size_t listenCount = fds.size();
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            for (CConnNode* p : vPeers) {
                const bool paused = p->fReceivePaused;
                bool sendQueued;
                {
                    std::lock_guard<std::recursive_mutex> l(p->cs_sendBuffers);
                    sendQueued = !p->vSendBuffers.empty();
                }
                std::lock_guard<std::recursive_mutex> l(p->cs_peerSocket);
                if (p->hPeerSocket == INVALID_SOCKET) continue;
                short events = 0;
                // Output goes first: while something is queued the peer is not polled for reading,
                // so one that does not take its replies cannot keep sending requests.
                if (sendQueued) {
                    events = POLLOUT;
                } else if (!paused) {
                    events = POLLIN;
                }
                // A paused peer is still entered with no events requested, because poll reports
                // errors and hang-ups regardless.
                fds.push_back(pollfd{p->hPeerSocket, events, 0});
            }
        }
        // The timeout bounds how long new output, retirements and an interrupt can go unnoticed.
        const int r = ::poll(fds.data(), fds.size(), PEER_SELECT_TIMEOUT_MS);
        if (interruptNetwork.IsSet()) return;
        std::unordered_map<SOCKET, short> ready;
        if (r < 0) {
            if (!fds.empty()) LogMessage("socket select error %s\n", SocketErrorText(LastSocketError()));
            // After a failed poll the sockets are all treated as readable. A recv that finds
            // nothing returns EAGAIN, which is ignored, and the sleep keeps a lasting failure from
            // spinning.
            for (const pollfd& f : fds) ready[f.fd] = POLLIN;
            if (!interruptNetwork.SleepMillis(PEER_SELECT_TIMEOUT_MS)) return;
        } else {
            for (const pollfd& f : fds) {
                if (f.revents != 0) ready[f.fd] = f.revents;
            }
        }

        for (size_t i = 0; i < listenCount; ++i) {
            auto it = ready.find(fds[i].fd);
            if (it == ready.end() || !(it->second & POLLIN)) continue;
            for (const CListenSocket& ls : vListenSockets) {
                if (ls.hListenSocket == fds[i].fd) AcceptInbound(ls);
            }
        }

        std::vector<CConnNode*> peers;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            peers = vPeers;
            // The references keep these peers from being deleted while the loop works on them
            // without cs_peers.
            for (CConnNode* p : peers) p->TakeReference();
        }
        for (CConnNode* p : peers) {
            if (interruptNetwork.IsSet()) break;
            short revents = 0;
            {
                std::lock_guard<std::recursive_mutex> l(p->cs_peerSocket);
                if (p->hPeerSocket == INVALID_SOCKET) continue;
                auto it = ready.find(p->hPeerSocket);
                if (it != ready.end()) revents = it->second;
            }
            // Errors and hang-ups are also answered with a recv, which delivers any remaining data
            // or tells the reason.
            if (revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
                ssize_t n;
                int err = 0;
                bool valid = true;
                {
                    std::lock_guard<std::recursive_mutex> l(p->cs_peerSocket);
                    // The lock was released since the first check, so the socket may have been
                    // closed meanwhile.
                    if (p->hPeerSocket == INVALID_SOCKET) {
                        valid = false;
                        n = 0;
                    } else {
                        n = ::recv(p->hPeerSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
                        if (n < 0) err = LastSocketError();
                    }
                }
                if (!valid) continue;
                if (n > 0) {
                    bool complete = false;
                    if (!p->ReceiveBytes(buffer.data(), static_cast<uint32_t>(n), complete)) p->CloseConnection();
                    CountBytesReceived(static_cast<uint64_t>(n));
                    // The message thread is woken only when at least one message is complete;
                    // partial data stays with the peer until more arrives.
                    if (complete && p->HandOverCompleteMessages(nRecvFloodLimit)) WakeMessageThread();
                } else if (n == 0) {
                    if (!p->fMarkedForDisconnect) LogCategoryMessage(LogCategory::Net, "socket closed\n");
                    p->CloseConnection();
                } else if (!IsIgnoredSocketError(err)) {
                    // Any peer can end its connections with a reset.
                    static LogRateLimiter lines;
                    if (!p->fMarkedForDisconnect) {
                        LogMessageRateLimited(lines, "socket recv error %s\n", SocketErrorText(err));
                    }
                    p->CloseConnection();
                }
            }
            if (revents & POLLOUT) {
                size_t sent;
                {
                    std::lock_guard<std::recursive_mutex> l(p->cs_sendBuffers);
                    // The bytes are counted after cs_sendBuffers is released, so cs_sendTotals is
                    // not taken inside it here.
                    sent = WriteToSocket(p);
                }
                if (sent > 0) CountBytesSent(sent);
            }
            // Checked for each peer visited, ready or not, as a silent peer would otherwise never
            // come up for inspection.
            if (CheckPeerInactivity(*p, SystemTimeSeconds(), CurrentTimeMicros()) != InactivityReason::NONE) {
                p->fMarkedForDisconnect = true;
            }
        }
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            for (CConnNode* p : peers) p->ReleaseReference();
        }
    }
}

// Gives each peer one turn per round: first its received messages, then its pending output. It
// repeats at once while a peer has more to process and otherwise sleeps until woken or until the
// idle time is over.
void CConnman::MessageHandlerThread()
{
    while (!fMsgThreadInterrupt) {
        std::vector<CConnNode*> peers;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            peers = vPeers;
            // While these references are held the socket thread may retire a peer but not delete
            // it.
            for (CConnNode* p : peers) p->TakeReference();
        }
        bool moreWork = false;
        bool interrupted = false;
        for (CConnNode* p : peers) {
            if (p->fMarkedForDisconnect) continue;
            // A peer whose sending is paused does not count as more work, since going round again
            // at once would just spin until its output drains.
            if (m_msgproc->ProcessMessages(p, fMsgThreadInterrupt) && !p->fSendPaused) moreWork = true;
            if (fMsgThreadInterrupt) {
                // Leaves the peer loop but not the thread, so the references are released before
                // the return.
                interrupted = true;
                break;
            }
            {
                std::lock_guard<std::recursive_mutex> l(p->cs_sendMessages);
                m_msgproc->SendMessages(p, fMsgThreadInterrupt);
            }
            if (fMsgThreadInterrupt) {
                interrupted = true;
                break;
            }
        }
        {
            std::lock_guard<std::recursive_mutex> lock(cs_peers);
            for (CConnNode* p : peers) p->ReleaseReference();
        }
        if (interrupted) return;
        std::unique_lock<std::mutex> lock(mutexMsgThread);
        if (!moreWork) {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(MESSAGE_THREAD_IDLE_MS);
            // The predicate is tested before sleeping, so a wake-up that came during the round
            // ends the wait at once.
            condMsgThread.wait_until(lock, deadline, [this] { return fMsgThreadWake || fMsgThreadInterrupt; });
        }
        // Cleared under the mutex after the wait; a wake-up set from now on applies to the next
        // one.
        fMsgThreadWake = false;
    }
}
