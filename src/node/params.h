// The checks of the node options before start-up, and the settings they
// write for the start-up sequence and the services it starts.
#ifndef YELT_NODE_PARAMS_H
#define YELT_NODE_PARAMS_H

#include <cstdint>
#include <functional>
#include <string>

#include <policy/feerate.h>

// Start-up's own globals, read by the start-up sequence.
extern int32_t nRequestedMaxConnections;
extern int32_t nMaxPeerConnections;
extern int32_t nAvailableDescriptors;
extern uint64_t nLocalServiceFlags; // initial 0x401

// Settings whose readers are not in the tree yet (the relay-fee floor, the
// standardness switch, replacement, the connect time-out and the pool check
// ratio); the checks store them here so those readers find them.
struct NodeOptionSettings {
    CFeeRatePerKB minRelayFeeRate{1000};
    bool fStandardOnly = true;
    bool fReplaceByFee = false;
    int32_t nConnectTimeoutMs = 5000;
    // Fraction of 4294967295 of pool additions that run the pool checks.
    uint32_t mempoolCheckFrequency = 0;
};
extern NodeOptionSettings g_nodeOptionSettings;

// Raises the open-file limit towards the wanted count and returns what is
// available; tests install their own.
extern std::function<int(int wanted)> g_reserveFileDescriptors;

// The wallet's own option checks; true when none are installed (no wallet).
extern std::function<bool()> g_walletParameterInteraction;

// What the wallet files hold open, counted in the open-file budget beside
// the node's own files, so that the peers and the RPC server leave them
// room. Measured with /proc/<pid>/fd on the node; change these when the
// wallet's storage opens more.
// An open wallet file: the file and its environment's current log file.
static constexpr int WALLET_FILE_DESCRIPTORS = 2;
// An environment that is not private (-privdb=0): its region files too.
static constexpr int WALLET_REGION_FILE_DESCRIPTORS = 3;
// While a wallet writes: its next log file beside the last as the log
// moves on, or a second handle on the file.
static constexpr int WALLET_WRITE_DESCRIPTORS = 1;
// Whole-file work, which runs on one wallet file at a time, holds one
// file's worth of descriptors and this many on top: a backup's source and
// copy, a rewrite's new file and its folder, a start-up check's own
// environment.
static constexpr int WALLET_FILE_WORK_DESCRIPTORS = 2;

struct WalletDescriptors {
    int64_t files = 0;       // wallet files the options name
    int64_t descriptors = 0; // what they hold at most, all together
};
// From -disablewallet, -wallet (its one default file when not given) and
// -privdb, read before the wallet's own checks run.
WalletDescriptors WalletDescriptorsFromOptions();
// Installed with the wallet (WalletDescriptorsFromOptions); none counted
// when absent.
extern std::function<WalletDescriptors()> g_walletDescriptors;

// True for the -debug values that switch debug output off ("0", "none").
bool IsDebugOffCategory(const std::string& value);

// An option given in MiB as bytes: clamped to [minMiB, maxMiB] first, so a
// huge value cannot wrap around when multiplied. maxMiB * 1048576 must fit.
int64_t MiBToBytesClamped(int64_t mib, int64_t minMiB, int64_t maxMiB);

// Checks the options in g_argStore and applies them to the globals; false
// with one error shown (ShowInitError) at the first failed check.
[[nodiscard]] bool ApplyParameterRules();

#endif
