// The argument readers of sendtoaddress and sendmany: the input is the JSON
// array of a call's parameters, read as each of the two commands reads it.
// What a reader takes must be a payment the wallet core can build: valid
// destinations, amounts above 0 and a total within the money range, the
// notes only when not empty, the subtract flags as the call named them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/address_text.h>
#include <policy/fees.h>
#include <rpcwallet/command_args.h>

#include <univalue.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

namespace {

bool Given(const UniValue& params, size_t index) { return params.size() > index && !params[index].isNull(); }

// A note is kept exactly when the call gave a text that is not empty.
void CheckNote(const std::map<std::string, std::string>& notes, const char* key, const UniValue& params, size_t index)
{
    const auto it = notes.find(key);
    const bool given = Given(params, index) && !params[index].get_str().empty();
    FUZZ_CHECK((it != notes.end()) == given);
    if (given) FUZZ_CHECK(it->second == params[index].get_str());
}

void CheckFeeOptions(const CCoinControlOptions& options, const UniValue& params, size_t first)
{
    if (Given(params, first)) FUZZ_CHECK(options.signalReplaceable == params[first].get_bool());
    FUZZ_CHECK(options.confirmTarget.has_value() == Given(params, first + 1));
    if (options.confirmTarget) {
        FUZZ_CHECK(*options.confirmTarget >= 1);
        FUZZ_CHECK(static_cast<int>(*options.confirmTarget) == params[first + 1].get_int());
    }
    if (!Given(params, first + 2)) FUZZ_CHECK(options.feeMode == FeeEstimateStyle::Unset);
}

} // namespace

int FuzzRpcWalletSendArgs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;
    // The commands' own counts; the head refuses any other with the help text.
    if (params.size() < 2 || params.size() > 8) return 0;

    ExpectOnlyCodes([&] {
        const SendToAddressArgs args = ReadSendToAddressArgs(params);
        FUZZ_CHECK(IsDestinationValid(args.destination));
        FUZZ_CHECK(ParseAddress(params[0].get_str()) == args.destination);
        FUZZ_CHECK(args.amount > 0 && args.amount <= MAX_AMOUNT);
        FUZZ_CHECK(args.notes.size() <= 2);
        CheckNote(args.notes, "comment", params, 2);
        CheckNote(args.notes, "to", params, 3);
        FUZZ_CHECK(args.subtractFee == (Given(params, 4) && params[4].get_bool()));
        CheckFeeOptions(args.options, params, 5);
    }, {-3, -5, -8, -11});

    ExpectOnlyCodes([&] {
        const SendManyArgs args = ReadSendManyArgs(params);
        FUZZ_CHECK(args.account != "*" && args.account == params[0].get_str());
        const UniValue& amounts = params[1];
        FUZZ_CHECK(args.payees.size() == amounts.size());
        FUZZ_CHECK(args.notes.size() <= 1);
        CheckNote(args.notes, "comment", params, 3);
        CheckFeeOptions(args.options, params, 5);
        std::set<std::string> subtractFrom;
        if (Given(params, 4)) {
            for (const UniValue& item : params[4].getValues()) subtractFrom.insert(item.get_str());
        }
        std::set<CTxDestination> seen;
        CAmount total = 0;
        for (size_t i = 0; i < args.payees.size(); ++i) {
            const SendManyPayee& payee = args.payees[i];
            const std::string& key = amounts.getKeys()[i];
            FUZZ_CHECK(IsDestinationValid(payee.destination));
            FUZZ_CHECK(ParseAddress(key) == payee.destination);
            FUZZ_CHECK(seen.insert(payee.destination).second);
            FUZZ_CHECK(payee.script == BuildDestinationScript(payee.destination));
            FUZZ_CHECK(payee.amount > 0 && payee.amount <= MAX_AMOUNT);
            FUZZ_CHECK(payee.subtractFee == (subtractFrom.count(key) != 0));
            total += payee.amount;
            FUZZ_CHECK(MoneyRange(total));
        }
        FUZZ_CHECK(total == args.total);
    }, {-3, -5, -8, -11});
    return 0;
}
