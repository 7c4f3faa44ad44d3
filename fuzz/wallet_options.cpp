// Fuzz target: the wallet's option check over any command line (the
// input's NUL-separated pieces), and the address-type names in it. The
// check must end in a result, never a crash; a pass leaves an address type
// set (unless the wallet is disabled) and fee settings in the money range;
// a name that parses formats back to itself.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <policy/txfee_limit.h>
#include <util/amount.h>
#include <util/args.h>
#include <wallet/addresstype.h>
#include <wallet/options.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace yelt_fuzz;

int FuzzWalletOptions(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    // The relay floor the node would pass: any rate it could have accepted.
    const CAmount relay = static_cast<CAmount>(input.TakeU32());

    std::vector<std::string> pieces{"yelt-fuzz"};
    std::string piece;
    const std::vector<unsigned char> rest = input.TakeBytes(input.Remaining());
    for (const unsigned char c : rest) {
        if (c == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(c));
        }
    }
    pieces.push_back(piece);
    std::vector<const char*> argv;
    for (const std::string& p : pieces) argv.push_back(p.c_str());

    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    g_walletSettings = WalletSettings();
    g_maxTxFee = DEFAULT_MAX_TX_FEE;
    const bool passed = WalletParameterInteraction(CFeeRatePerKB(relay));
    if (passed && !g_argStore.GetFlagArg("-disablewallet", false)) {
        FUZZ_CHECK(g_walletSettings.addressType != ADDRESS_TYPE_NONE);
        for (const CFeeRatePerKB& rate : {g_walletSettings.minTxFee, g_walletSettings.fallbackFee,
                                          g_walletSettings.discardFee, g_walletSettings.payTxFee}) {
            FUZZ_CHECK(MoneyRange(rate.FeePerK()));
        }
        FUZZ_CHECK(g_walletSettings.minTxFee.FeePerK() > 0);
        if (g_argStore.HasArg("-paytxfee")) FUZZ_CHECK(!(g_walletSettings.payTxFee < CFeeRatePerKB(relay)));
    }
    for (const std::string& p : pieces) {
        const std::string value = p.substr(p.find('=') == std::string::npos ? 0 : p.find('=') + 1);
        const AddressType type = ParseAddressType(value, ADDRESS_TYPE_NONE);
        if (type != ADDRESS_TYPE_NONE) FUZZ_CHECK(FormatAddressType(type) == value);
    }

    const char* reset[] = {"yelt-fuzz"};
    g_argStore.ParseCommandLine(1, reset);
    g_walletSettings = WalletSettings();
    g_maxTxFee = DEFAULT_MAX_TX_FEE;
    return 0;
}
