// How the command units fill the one command table.
//
// Each unit owns one constant array of CRPCCommand rows and one routine that
// hands it to RegisterRPCCommandRows (server.h), which adds the rows in row
// order and ignores refusals. The control rows (help, stop, uptime) enter
// when the table is constructed; node start-up then calls, once and in this
// order, whether or not -server is set and before EnableRPCServer:
//   RegisterBlockchainRpcCommands, RegisterNetworkRpcCommands,
//   RegisterUtilityRpcCommands, RegisterMiningRpcCommands,
//   RegisterRawTransactionRpcCommands, RegisterNetdbPublicRpcCommands,
//   RegisterZmqRpcCommands, and RegisterWalletRpcTables (the wallet and the
//   key-value wallet tables, unless -disablewallet).
// A unit outside this library (the ZeroMQ one, for instance) registers the
// same way: a static row array and RegisterRPCCommandRows(table, rows, n).
#ifndef YELT_RPC_REGISTER_H
#define YELT_RPC_REGISTER_H

#include <cstddef>
#include <string>

// The names of the wallet and key-value wallet tables, which must never be
// callable without credentials (they spend, sign or reveal keys).
extern const char* const WALLET_RPC_COMMAND_NAMES[];
extern const size_t WALLET_RPC_COMMAND_COUNT;

// True for every wallet and key-value wallet command.
[[nodiscard]] bool IsWalletRPCCommand(const std::string& name);

// True for `stop` and every wallet and key-value wallet command: names that
// -rpcpublicmethod refuses.
[[nodiscard]] bool IsNeverPublicRPCMethod(const std::string& name);

#endif
