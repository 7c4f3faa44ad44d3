#include <script/standard.h>

#include <atomic>

namespace {

bool NoDestinations(const CScript&, ScriptType& type, std::vector<CTxDestination>& destinations, int& required)
{
    type = ST_NONSTANDARD;
    destinations.clear();
    required = 0;
    return false;
}

std::string NoAddress(const CTxDestination&) { return std::string(); }

std::atomic<GetDestinationsHook> g_destinations{&NoDestinations};
std::atomic<FormatAddressHook> g_format_address{&NoAddress};

} // namespace

const char* GetOutputTypeName(int type)
{
    static const char* const kNames[] = {"nonstandard", "pubkey", "pubkeyhash",
                                         "scripthash", "multisig", "nulldata",
                                         "witness_v0_scripthash", "witness_v0_keyhash", "witness_unknown"};
    if (type < 0 || type > ST_WITNESS_UNKNOWN) return nullptr;
    return kNames[type];
}

bool GetDestinationsFromScript(const CScript& script, ScriptType& type, std::vector<CTxDestination>& destinations,
                               int& required)
{
    // Defined outputs whatever the installed classifier leaves behind.
    type = ST_NONSTANDARD;
    destinations.clear();
    required = 0;
    return g_destinations.load()(script, type, destinations, required);
}

std::string FormatAddress(const CTxDestination& destination) { return g_format_address.load()(destination); }

void SetGetDestinationsHook(GetDestinationsHook hook) { g_destinations.store(hook ? hook : &NoDestinations); }

void SetFormatAddressHook(FormatAddressHook hook) { g_format_address.store(hook ? hook : &NoAddress); }
