// The argument checks of fundrawtransaction and the list-link key of the
// link commands: the input is the JSON array of a call's parameters, read
// as fundrawtransaction reads them; each string member also becomes an
// application name.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpcwallet/fund_commands.h>
#include <rpcwallet/rpcyelt.h>

#include <univalue.h>

#include <exception>
#include <functional>
#include <string>

using namespace yelt_fuzz;

namespace {

// Only the command's own codes, or the JSON reader's plain errors, may come out.
void Expect(const std::function<void()>& checks)
{
    try {
        checks();
    } catch (const UniValue& error) {
        const int code = error["code"].get_int();
        FUZZ_CHECK(code == -3 || code == -5 || code == -8 || code == -22);
        FUZZ_CHECK(!error["message"].get_str().empty());
    } catch (const std::exception&) {
    }
}

} // namespace

int FuzzRpcWalletFundArgs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;

    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].isStr()) continue;
        const std::string& name = params[i].get_str();
        const std::string key = YeltListLinkKey("_OVC_", name);
        FUZZ_CHECK(key.size() == name.size() + 11);
        FUZZ_CHECK(key.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
        FUZZ_CHECK(key == YeltListLinkKey("_OVC_", key.substr(5, name.size())));
    }

    if (params.size() < 1 || params.size() > 3 || !params[0].isStr()) return 0;
    Expect([&] {
        const FundRawOptions options = ParseFundRawOptions(params);
        if (options.coinControl.overrideFeeRate) FUZZ_CHECK(options.coinControl.feeRate.has_value());
        const CMutableTransaction tx = DecodeFundRawTransaction(params);
        const std::set<int> positions = CheckFundRawPositions(options, tx.vout.size());
        FUZZ_CHECK(!tx.vout.empty());
        FUZZ_CHECK(positions.size() == options.subtractFeeFromOutputs.size());
        for (const int position : positions) FUZZ_CHECK(position >= 0 && static_cast<size_t>(position) < tx.vout.size());
        FUZZ_CHECK(options.changePosition == -1 ||
                   (options.changePosition >= 0 && static_cast<size_t>(options.changePosition) <= tx.vout.size()));
    });
    return 0;
}
