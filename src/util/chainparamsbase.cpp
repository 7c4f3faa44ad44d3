/*
 * Maps a network name to its data subdirectory and RPC port, and keeps one selected set for the
 * whole process. Each name GetChainNameFromArgs returns is one CreateBaseChainParams accepts, so
 * it can go straight to SelectBaseChainParams. GetGlobalBaseParams works only after that call,
 * while HaveGlobalBaseParams may be asked at any point.
 */
#include <util/chainparamsbase.h>

#include <util/args.h>
#include <util/strformat.h>
#include <util/ui_interface.h>

#include <compat/assertions.h>
#include <stdexcept>

const char* const CHAIN_NAME_MAIN = "main";
const char* const CHAIN_NAME_TEST = "test";
const char* const CHAIN_NAME_REGTEST = "regtest";

namespace {

// Null until the first successful selection; no lock guards it.
std::unique_ptr<CChainBaseParams> globalChainBaseParams;

} // namespace

std::unique_ptr<CChainBaseParams> CreateBaseChainParams(const std::string& chain)
{
    // The empty name adds no subdirectory, so main's files sit in the base data directory itself,
    // while the other networks get a folder below it.
    if (chain == CHAIN_NAME_MAIN) return std::make_unique<CChainBaseParams>("", 9337);
    if (chain == CHAIN_NAME_TEST) return std::make_unique<CChainBaseParams>("testnet8", 19332);
    if (chain == CHAIN_NAME_REGTEST) return std::make_unique<CChainBaseParams>("regtest", 19443);
    throw std::runtime_error(FormatString("%s: Unknown chain %s.", "CreateBaseChainParams", chain));
}

void SelectBaseChainParams(const std::string& chain)
{
    // Created first, so an unknown name leaves the selection as it was.
    std::unique_ptr<CChainBaseParams> params = CreateBaseChainParams(chain);
    globalChainBaseParams = std::move(params);
}

const CChainBaseParams& GetGlobalBaseParams()
{
    // Reading before selection is a start-up ordering bug.
    assert(globalChainBaseParams);
    return *globalChainBaseParams;
}

bool HaveGlobalBaseParams()
{
    return globalChainBaseParams != nullptr;
}

std::string GetChainNameFromArgs()
{
    const bool regTest = g_argStore.GetFlagArg("-regtest", false);
    const bool testNet = g_argStore.GetFlagArg("-testyelt", false);
    // Refused up front, since the order of the tests below would otherwise let -regtest win
    // silently.
    if (regTest && testNet) throw std::runtime_error("Invalid combination of -regtest and -testyelt.");
    if (regTest) return CHAIN_NAME_REGTEST;
    if (testNet) return CHAIN_NAME_TEST;
    return CHAIN_NAME_MAIN;
}

void AppendChainSelectionHelp(std::string& help, bool showDebug)
{
    help += HelpGroupLine(TranslateString("Chain selection options:"));
    help += HelpOptionLine("-testyelt", TranslateString("Use the test chain"));
    if (showDebug) {
        // Passed as plain text, without TranslateString, unlike the option above.
        help += HelpOptionLine("-regtest",
                               "Enter regression test mode, which uses a special chain in which blocks can be solved "
                               "instantly. This is intended for regression testing tools and app development.");
    }
}
