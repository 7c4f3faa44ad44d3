// The small per-network parameters that the option and data-directory code
// need before the full chain parameters exist: the data subdirectory and the
// default RPC port, and the choice of network from the options.
#ifndef YELT_UTIL_CHAINPARAMSBASE_H
#define YELT_UTIL_CHAINPARAMSBASE_H

#include <memory>
#include <string>

// Network names as the options and parameter factories spell them.
extern const char* const CHAIN_NAME_MAIN;    // "main"
extern const char* const CHAIN_NAME_TEST;    // "test"
extern const char* const CHAIN_NAME_REGTEST; // "regtest"

// Immutable after construction; safe to read from any thread.
class CChainBaseParams {
public:
    CChainBaseParams(std::string dataDirName, int rpcPort) : dataDir(std::move(dataDirName)), nRpcPort(rpcPort) {}

    // Subdirectory of the data directory for this network; empty on main.
    const std::string& DataDir() const { return dataDir; }
    // Default of "-rpcport".
    int RpcPort() const { return nRpcPort; }

private:
    std::string dataDir;
    int nRpcPort;
};

// New base parameters of the named network ("main", "test" or "regtest",
// compared exactly). Throws std::runtime_error
// "CreateBaseChainParams: Unknown chain <name>." for any other name.
std::unique_ptr<CChainBaseParams> CreateBaseChainParams(const std::string& chain);

// Creates and installs the base parameters of the named network, replacing
// (and destroying) the previous selection. Throws as CreateBaseChainParams,
// leaving the selection unchanged. Start-up only: not safe while other
// threads read the parameters.
void SelectBaseChainParams(const std::string& chain);

// The selected base parameters. Stops the program when no network has been
// selected yet. The reference stays valid until the next selection.
const CChainBaseParams& GetGlobalBaseParams();

// Whether a network has been selected (texts that merely mention a port ask
// this rather than stop the program).
[[nodiscard]] bool HaveGlobalBaseParams();

// The network chosen by the flag options "-regtest" and "-testyelt":
// "regtest", "test" or "main". Throws std::runtime_error
// "Invalid combination of -regtest and -testyelt." when both are set.
std::string GetChainNameFromArgs();

// Appends the chain-selection options to a help text; "-regtest" only when
// showDebug is set.
void AppendChainSelectionHelp(std::string& help, bool showDebug);

#endif
