// The argument readers of the balance, unspent-output, address-type,
// history and passphrase commands: the input is the JSON array of a call's
// parameters, read as getbalance, listunspent and getnewaddress's type
// would read it, two of its numbers as a listtransactions window, and each
// string as a passphrase being set and one being tried.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <rpcwallet/encrypt_commands.h>
#include <rpcwallet/wallet_args.h>

#include <univalue.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

namespace {

// Gives 0 for a member that is no number, and also for a number get_int refuses, such as 1.5 or
// 3000000000, so odd input still yields a usable window.
int SmallInt(const UniValue& value)
{
    if (!value.isNum()) return 0;
    try {
        return value.get_int();
    } catch (const std::runtime_error&) {
        return 0;
    }
}

} // namespace

int FuzzRpcWalletArgs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;

    // Indexing a UniValue array past its end gives null, so [] and [null] both expect no value
    // here.
    if (params.size() <= 3) {
        ExpectOnlyCodes([&] {
            const std::optional<AccountBalanceArgs> args = ReadGetBalanceArgs(params);
            FUZZ_CHECK(args.has_value() == !params[0].isNull());
            if (args && args->account) FUZZ_CHECK(*args->account != "*");
        }, {-3, -5, -8});
    }
    if (params.size() <= 5) {
        ExpectOnlyCodes([&] {
            const UnspentArgs args = ReadListUnspentArgs(params);
            // A third parameter that is not an array must leave the destinations empty.
            FUZZ_CHECK(args.destinations.size() <= (params[2].isArray() ? params[2].size() : 0));
            for (const CAmount amount : {args.minimumAmount, args.maximumAmount, args.minimumSumAmount}) {
                FUZZ_CHECK(amount >= 0 && amount <= MAX_AMOUNT);
            }
        }, {-3, -5, -8});
    }
    if (params.size() >= 1) {
        ExpectOnlyCodes([&] {
            const AddressType type = ReadAddressTypeParam(params[0], ADDRESS_TYPE_LEGACY);
            // An unknown type has to surface as one of the listed codes, not as a returned NONE.
            FUZZ_CHECK(type != ADDRESS_TYPE_NONE);
        }, {-3, -5, -8});
    }

    for (size_t i = 0; i < params.size(); ++i) {
        if (!params[i].isStr()) continue;
        const std::string& text = params[i].get_str();
        // With no NUL, find gives npos and min turns it into the full length; for the five bytes
        // "ab\0cd" cut is 2.
        const size_t cut = std::min(text.find('\0'), text.size());
        ExpectOnlyCodes([&] {
            const SecurePassphrase tried = ReadPassphraseParam(params[i], false);
            // The size comparison comes first, so equal never reads past the end of text.
            FUZZ_CHECK(tried.size() == cut && std::equal(tried.begin(), tried.end(), text.begin()));
        }, {-3, -5, -8});
        // Caught by hand because the check below needs to know whether the text was refused.
        bool refused = false;
        try {
            const SecurePassphrase set = ReadPassphraseParam(params[i], true);
            FUZZ_CHECK(set.size() == text.size());
        } catch (const UniValue& error) {
            FUZZ_CHECK(error["code"].get_int() == -8);
            refused = true;
        }
        // Holds both ways: "ab\0cd" is tried as "ab" above but must be refused here, and a text
        // without NUL within the limit must be accepted.
        FUZZ_CHECK(refused == (cut != text.size() || text.size() > MAX_PASSPHRASE_CHARS));
    }

    const int count = params.size() > 1 ? SmallInt(params[1]) : 10;
    const int skip = params.size() > 2 ? SmallInt(params[2]) : 0;
    if (count >= 0 && skip >= 0) {
        // The input's byte length stands in for the number of history entries.
        const size_t total = size;
        size_t begin = 0;
        size_t end = 0;
        HistoryWindowBounds(total, count, skip, begin, end);
        FUZZ_CHECK(begin <= end && end <= total);
        FUZZ_CHECK(end - begin <= static_cast<size_t>(count));
        // A skip at or past the total leaves begin bound only by the checks above. For ["",10,5],
        // nine bytes, begin must be 5 and end at most 9.
        if (static_cast<size_t>(skip) < total) FUZZ_CHECK(begin == static_cast<size_t>(skip));
    }
    return 0;
}
