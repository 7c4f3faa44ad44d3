// The "-walletnotify" commands: each stored or re-seen wallet transaction
// queues the user's command with every "%s" replaced by the transaction id
// (its 64 hex digits, nothing else from outside), and one worker thread runs
// the queue through the system shell. A rescan therefore starts one shell at
// a time, never a thread per transaction.
//
// The queue is bounded: a command arriving while WALLET_NOTIFY_QUEUE_LIMIT
// commands wait is dropped with a log line. A failing command is logged by
// runCommand.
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

/** The command with every "%s" replaced by the id text. */
std::string FormatWalletNotifyCommand(const std::string& command, const uint256& txid);

/** Queues command (already formatted) and returns at once; nothing for an empty command. */
void QueueWalletNotifyCommand(const std::string& command);

/**
 * Waits up to limit for the queue to drain and the running command to
 * end; true when it did. Later commands are still accepted.
 */
bool WaitForWalletNotifyCommands(std::chrono::milliseconds limit);

/**
 * Shutdown: waits up to limit as above, then drops what still waits and
 * stops the worker; later commands are dropped. Safe to call twice.
 */
void StopWalletNotifyCommands(std::chrono::milliseconds limit);

/** Accepts commands again after a stop (tests). */
void TEST_ResetWalletNotify();

#endif // YELT_WALLET_WALLETNOTIFY_H
