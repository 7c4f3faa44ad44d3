// The hooks that tie the node to the RPC server's life and to new tips.
#ifndef YELT_NODE_NOTIFY_H
#define YELT_NODE_NOTIFY_H

#include <chrono>
#include <string>

class CBlockIndex;

// Connected to the RPC server's started and stopped notifications.
void HandleRPCStarted();
void HandleRPCStopped();

// The "-blocknotify" slot of the tip signal: outside initial download, runs
// the command with every "%s" replaced by the tip's hash on a thread of its
// own and returns at once.
void RunBlockNotifyCommand(bool initialDownload, const CBlockIndex* tip);
// The command text for a tip hash.
std::string FormatBlockNotifyCommand(const std::string& command, const std::string& hashHex);
// Waits up to limit for running commands, then keeps any still running
// from logging. Shutdown calls it; later tips start no command.
void StopBlockNotifyCommands(std::chrono::milliseconds limit);
// Running commands (tests).
int RunningBlockNotifyCommands();
// Allows commands again (tests).
void TEST_ResetBlockNotify();

#endif // YELT_NODE_NOTIFY_H
