// The "-walletnotify" commands: each stored or re-seen wallet transaction
// queues the user's command with every "%s" replaced by the transaction id
// (its 64 hex digits, nothing else from outside), and a few worker threads
// (at most WALLET_NOTIFY_CONCURRENCY) run the queue through the system
// shell, so one slow command does not hold back every later one and a
// rescan never starts a thread per transaction. Each command runs as the
// leader of a process group of its own.
//
// The queue is bounded: a command arriving while WALLET_NOTIFY_QUEUE_LIMIT
// commands wait is dropped with a log line. A failing command is logged.
// At shutdown the commands get a grace; then what still waits is dropped
// and what still runs is ended, process group and all, each with a log line.
//
// Thread-safety: every function may be called from any thread.
#ifndef YELT_WALLET_WALLETNOTIFY_H
#define YELT_WALLET_WALLETNOTIFY_H

#include <util/uint256.h>

#include <chrono>
#include <cstddef>
#include <string>

/** Commands that may wait at once. */
static constexpr size_t WALLET_NOTIFY_QUEUE_LIMIT = 1000;
/** Commands that may run at once. */
static constexpr size_t WALLET_NOTIFY_CONCURRENCY = 4;
/** How long shutdown lets the commands finish before it ends them. */
static constexpr std::chrono::milliseconds WALLET_NOTIFY_SHUTDOWN_GRACE{3000};

/** The command with every "%s" replaced by the id text. */
std::string FormatWalletNotifyCommand(const std::string& command, const uint256& txid);

/** Queues command (already formatted) and returns at once; nothing for an empty command. */
void QueueWalletNotifyCommand(const std::string& command);

/**
 * Waits up to limit for the queue to drain and the running commands to
 * end; true when they did. Later commands are still accepted.
 */
bool WaitForWalletNotifyCommands(std::chrono::milliseconds limit);

/**
 * Shutdown: waits for the commands up to grace, less the last half second,
 * then drops what still waits, asks the running commands' process groups
 * to end (SIGTERM), kills those left at the end of the grace (SIGKILL) and
 * joins the workers; later commands are dropped. Safe to call twice.
 */
void StopWalletNotifyCommands(std::chrono::milliseconds grace);

/** Accepts commands again after a stop (tests). */
void TEST_ResetWalletNotify();

#endif // YELT_WALLET_WALLETNOTIFY_H
