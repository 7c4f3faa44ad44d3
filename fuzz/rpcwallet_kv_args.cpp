// The argument checks of the key-value wallet commands: the input is the
// JSON array of a call's parameters, checked as yelt_put, yelt_delete, the
// create commands and yelt_pending would check it, and each string member
// as a node address text.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <rpc/argcheck.h>
#include <rpcwallet/rpcyelt.h>
#include <script/base58.h>

#include <univalue.h>

#include <cctype>
#include <functional>
#include <list>
#include <string>

using namespace yelt_fuzz;

namespace {

// The address-text rule written out by hand: four groups of one to three
// digits joined by dots, then any number of ":" and one or more digits.
bool ReferenceIpv4Text(const std::string& text)
{
    size_t i = 0;
    auto digits = [&](size_t most) {
        size_t n = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < most) {
            ++i;
            ++n;
        }
        return n;
    };
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        if (digits(3) == 0) return false;
    }
    while (i < text.size()) {
        if (text[i] != ':') return false;
        ++i;
        if (digits(text.size()) == 0) return false;
    }
    return true;
}

void CheckId(const YeltBytes& ns)
{
    FUZZ_CHECK(ns.size() == 21);
    YeltBytes again;
    FUZZ_CHECK(ParseNamespaceId(EncodeBase58WithChecksum(ns), GetGlobalChainParams(), again) && again == ns);
}

} // namespace

int FuzzRpcWalletKvArgs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;

    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].isStr()) continue;
        const std::string& text = params[i].get_str();
        FUZZ_CHECK(IsIpv4AddressText(text) == ReferenceIpv4Text(text));
    }

    if (params.size() == 3 || params.size() == 4) {
        ExpectOnlyCodes([&] {
            CheckYeltParamTypes(params);
            const YeltPutArgs args = ParseYeltPutArgs(params);
            CheckId(args.ns);
            FUZZ_CHECK(args.key.size() <= MAX_YELT_KEY_ARG_BYTES);
            FUZZ_CHECK(args.value.size() <= MAX_YELT_VALUE_ARG_BYTES);
            FUZZ_CHECK(args.address.has_value() == (params.size() == 4));
        }, {-3, -8}, false);
    }
    if (params.size() == 2) {
        ExpectOnlyCodes([&] {
            CheckYeltParamTypes(params);
            const YeltDeleteArgs args = ParseYeltDeleteArgs(params);
            CheckId(args.ns);
            FUZZ_CHECK(args.key.size() <= MAX_YELT_KEY_ARG_BYTES);
            FUZZ_CHECK(std::string(args.key.begin(), args.key.end()) != YELT_NAME_KEY);
        }, {-3, -8}, false);
    }
    if (params.size() == 1) {
        ExpectOnlyCodes([&] {
            CheckRPCParamTypes(params, {UniValue::VSTR}, false);
            FUZZ_CHECK(ParseYeltCreateName(params).size() <= MAX_YELT_NAME_ARG_BYTES);
        }, {-3, -8}, false);
    }
    if (params.size() <= 1) {
        ExpectOnlyCodes([&] {
            const YeltBytes ns = ParseYeltPendingFilter(params);
            if (params.size() == 1) CheckId(ns);
            else FUZZ_CHECK(ns.empty());
        }, {-3, -8}, false);
    }
    return 0;
}
