// Address, private-key and namespace-id texts of each network.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/standard.h>
#include <util/chainparamsbase.h>

#include <memory>
#include <string>

using namespace yelt_fuzz;

namespace {

// Runs one input through the address parser of the main, test and regtest networks and checks that
// parsing, validating and formatting agree. Networks builds the three parameter sets on its first
// call and keeps them for the life of the process, main at index 0. Private keys are tried once,
// after the loop, because CBase58Secret is given no network.
const std::vector<std::unique_ptr<CChainParams>>& Networks()
{
    static const std::vector<std::unique_ptr<CChainParams>> networks = [] {
        std::vector<std::unique_ptr<CChainParams>> v;
        for (const char* name : {CHAIN_NAME_MAIN, CHAIN_NAME_TEST, CHAIN_NAME_REGTEST}) {
            v.push_back(CreateChainParams(name));
        }
        return v;
    }();
    return networks;
}

} // namespace

int FuzzAddressText(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& params : Networks()) {
        const CTxDestination destination = ParseAddressForNetwork(text, *params);
        FUZZ_CHECK(IsValidAddressStringForNetwork(text, *params) ==
                   !std::holds_alternative<CNoDestination>(destination));
        // This also skips the namespace-id parse below, which here sees only texts that are
        // addresses too.
        if (std::holds_alternative<CNoDestination>(destination)) continue;
        FUZZ_CHECK(IsDestinationValid(destination));
        // Written back it names the same destination (the alternative
        // script-hash prefix is read but never written).
        const std::string written = FormatAddressForNetwork(destination, *params);
        FUZZ_CHECK(!written.empty());
        FUZZ_CHECK(ParseAddressForNetwork(written, *params) == destination);
        (void)BuildDestinationScript(destination);

        std::vector<unsigned char> id;
        (void)ParseNamespaceId(text, *params, id);
    }
    std::vector<unsigned char> id;
    // Runs for every input, including those the loop skipped, but with the main network's
    // parameters alone.
    if (ParseNamespaceId(text, *Networks()[0], id)) FUZZ_CHECK(id.size() == 21);

    CBase58Secret secret;
    if (secret.SetString(text)) {
        const CKey key = secret.GetKey();
        if (key.IsValid()) {
            CBase58Secret again;
            again.SetKey(key);
            // Compared with the secret's own text, not the input, so spacing around the input
            // cannot matter.
            FUZZ_CHECK(again.ToString() == secret.ToString());
        }
    }
    return 0;
}
