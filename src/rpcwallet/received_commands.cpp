// Received amounts and accounts: the totals by address and by account, the
// account balances, the address of an account, the address groupings and
// moves between accounts.
#include <rpcwallet/received_commands.h>

#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <signing/ownership.h>
#include <validation/blockcheck.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <climits>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every amount is worked out anew on each call by walking the wallet's transactions under the
// wallet command lock; no totals are kept between calls. The commands that read amounts first run
// ReadPrologue, then take the lock, then add up outputs that pass the depth and ownership tests.
// The two listreceived commands share ListReceivedTotals, which tallies by address and, on
// request, merges the tallies by label. listaccounts goes further and also subtracts what was sent
// and applies the account entries. getaccount just reads the address book, and move is the one
// command here that writes.
UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

const char* const INVALID_ADDRESS = "Invalid Yeltcoin address";

// A missing argument and an explicit null both give the fallback, so a caller can skip one
// argument to reach the next: listaccounts with [null, true] keeps minconf 1 and turns watch-only
// on. A value of another type makes get_int throw.
int OptionalInt(const UniValue& params, size_t index, int fallback)
{
    return params.size() > index && !params[index].isNull() ? params[index].get_int() : fallback;
}

// Follows the same rule for null. The value has to be a JSON boolean; a number such as 1 makes
// get_bool throw.
bool OptionalBool(const UniValue& params, size_t index, bool fallback)
{
    return params.size() > index && !params[index].isNull() ? params[index].get_bool() : fallback;
}

OwnershipFilter FilterFor(bool includeWatchOnly) { return includeWatchOnly ? OWNERSHIP_ALL : OWNERSHIP_SPENDABLE; }

// The transactions the received totals count: no coinbase, final for the next block.
bool CountsAsReceived(const CWalletTx& wtx)
{
    // Coinbase transactions are left out at any depth. listaccounts does not use this test, so its
    // balances and the received totals can differ for a wallet that mines.
    return !wtx.IsCoinBase() && CheckTxFinalForNextBlock(*wtx.tx, -1);
}

unsigned int OwnershipOf(const CWallet& wallet, const CTxDestination& destination)
{
    // The result is a set of bits, not a yes or no: callers compare it with OWN_NO, pass it to
    // PassesFilter or test the OWN_WATCH_ONLY bit.
    return IsMineDestination(wallet, destination, SIGNATURE_VERSION_LEGACY);
}

// The head of the commands that read the wallet's amounts: safe mode, then
// the wait for the chain, both before any lock.
void ReadPrologue(CWallet& wallet)
{
    // Safe mode is tested first so that a command about to be refused does not wait. The wait must
    // not happen under a lock, because the thread that has to finish the chain's work may need
    // that same lock.
    ThrowIfSafeMode();
    wallet.WaitForChainSync();
}

// The running sum for one address or one account. confirmations starts at INT_MAX so that std::min
// takes over the first depth it meets: depths 12 and then 3 leave 3. If INT_MAX is still there at
// the end, nothing was received, and the output code prints 0. txids is filled for addresses only;
// account rows do not list transactions.
struct ReceivedTally {
    CAmount amount = 0;
    int confirmations = INT_MAX;
    std::vector<uint256> txids;
    bool watchOnly = false;
};

// --- getreceivedbyaddress ---

UniValue getreceivedbyaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "getreceivedbyaddress \"address\" ( minconf )\n"
            "\nReturns the total amount received by the given address in transactions with at least minconf "
            "confirmations.\n"
            "\nArguments:\n"
            "1. \"address\"         (string, required) The yeltcoin address for transactions.\n"
            "2. minconf             (numeric, optional, default=1) Only include transactions confirmed at least "
            "this many times.\n"
            "\nResult:\n"
            "amount   (numeric) The total amount in YQC received at this address.\n"
            "\nExamples:\n"
            "\nThe amount from transactions with at least 1 confirmation\n" +
            BuildCliExample("getreceivedbyaddress", "\"myaddress\"") +
            "\nThe amount including unconfirmed transactions, zero confirmations\n" +
            BuildCliExample("getreceivedbyaddress", "\"myaddress\" 0") +
            "\nThe amount with at least 6 confirmations\n" +
            BuildCliExample("getreceivedbyaddress", "\"myaddress\" 6") + "\nAs a json rpc call\n" +
            BuildCurlExample("getreceivedbyaddress", "\"myaddress\", 6"));
    }
    ReadPrologue(*wallet);
    // Held until the return, so the ownership answer, the depths and the outputs all belong to one
    // state of the wallet.
    WalletCommandLock lock(*wallet);

    const CTxDestination destination = ParseAddress(request.params[0].get_str());
    if (!IsDestinationValid(destination)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, INVALID_ADDRESS);
    const CScript script = BuildDestinationScript(destination);
    // Anything but OWN_NO is accepted, so a watch-only address can be queried here without a flag.
    if (IsMineScript(*wallet, script, SIGNATURE_VERSION_LEGACY) == OWN_NO) {
        throw Error(RPC_ERR_WALLET, "Address not found in wallet");
    }
    // Read after the address checks, so a bad address is reported before a bad minconf.
    const int minDepth = OptionalInt(request.params, 1, 1);

    CAmount total = 0;
    for (const auto& entry : wallet->mapWallet) {
        const CWalletTx& wtx = entry.second;
        // With minconf 0 an unconfirmed transaction at depth 0 counts, while one with a negative
        // depth still falls below the limit.
        if (!CountsAsReceived(wtx) || wtx.GetChainDepth() < minDepth) continue;
        for (const CTxOut& output : wtx.tx->vout) {
            // The whole script is compared, so a payment to the same key through another script
            // form is not part of this address's total. Two outputs to the address in one
            // transaction both count.
            if (output.scriptPubKey == script) total += output.nValue;
        }
    }
    return AmountToJson(total);
}

// --- getreceivedbyaccount ---

UniValue getreceivedbyaccount(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "getreceivedbyaccount \"account\" ( minconf )\n"
            "\nDEPRECATED. Returns the total amount received by addresses with <account> in transactions with at "
            "least [minconf] confirmations.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, required) The selected account, may be the default account using "
            "\"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in YQC received for this account.\n"
            "\nExamples:\n"
            "\nAmount received by the default account with at least 1 confirmation\n" +
            BuildCliExample("getreceivedbyaccount", "\"\"") +
            "\nAmount received at the savings account including unconfirmed amounts with zero confirmations\n" +
            BuildCliExample("getreceivedbyaccount", "\"savings\" 0") +
            "\nThe amount with at least 6 confirmations\n" + BuildCliExample("getreceivedbyaccount", "\"savings\" 6") +
            "\nAs a json rpc call\n" + BuildCurlExample("getreceivedbyaccount", "\"savings\", 6"));
    }
    ReadPrologue(*wallet);
    WalletCommandLock lock(*wallet);

    const int minDepth = OptionalInt(request.params, 1, 1);
    const std::string account = ParseAccountName(request.params[0]);
    // Collected once before the walk, so each output costs one set lookup. If the set is empty no
    // output can pass, and the reply is 0 rather than an error.
    const std::set<CTxDestination> destinations = wallet->ListAccountDestinations(account);

    CAmount total = 0;
    for (const auto& entry : wallet->mapWallet) {
        const CWalletTx& wtx = entry.second;
        if (!CountsAsReceived(wtx) || wtx.GetChainDepth() < minDepth) continue;
        for (const CTxOut& output : wtx.tx->vout) {
            CTxDestination destination;
            // An output whose script yields no destination cannot be matched to an account and is
            // passed over.
            if (!GetDestinationFromScript(output.scriptPubKey, destination)) continue;
            // Both tests are needed: the set comes from labels, and a label alone does not prove
            // that the wallet owns the address. Without the ownership test, a payment to somebody
            // else's labelled address would count as received. Watch-only addresses pass, since
            // only OWN_NO is refused.
            if (OwnershipOf(*wallet, destination) == OWN_NO || destinations.count(destination) == 0) continue;
            total += output.nValue;
        }
    }
    return AmountToJson(total);
}

// --- listreceivedbyaddress, listreceivedbyaccount ---

const char* const LIST_RECEIVED_ARGUMENTS =
    "\nArguments:\n"
    "1. minconf           (numeric, optional, default=1) The minimum number of confirmations before payments are "
    "included.\n"
    "2. include_empty     (bool, optional, default=false) Whether to include entries that haven't received any "
    "payments.\n"
    "3. include_watchonly (bool, optional, default=false) Whether to include watch-only addresses (see "
    "'importaddress').\n";

UniValue listreceivedbyaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 3) {
        throw std::runtime_error(
            std::string("listreceivedbyaddress ( minconf include_empty include_watchonly)\n"
                        "\nList balances by receiving address.\n") +
            LIST_RECEIVED_ARGUMENTS +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,        (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"address\" : \"receivingaddress\",  (string) The receiving address\n"
            "    \"account\" : \"accountname\",       (string) DEPRECATED. The account of the receiving address. "
            "The default account is \"\".\n"
            "    \"amount\" : x.xxx,                  (numeric) The total amount in YQC received by the address\n"
            "    \"confirmations\" : n,               (numeric) The number of confirmations of the most recent "
            "transaction included\n"
            "    \"label\" : \"label\",               (string) A comment for the address/transaction, if any\n"
            "    \"txids\": [\n"
            "       n,                                (numeric) The ids of transactions received with the "
            "address \n"
            "       ...\n"
            "    ]\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            BuildCliExample("listreceivedbyaddress", "") + BuildCliExample("listreceivedbyaddress", "6 true") +
            BuildCurlExample("listreceivedbyaddress", "6, true, true"));
    }
    // The arguments are not looked at until ListReceivedTotals, so a badly typed one is reported
    // only after the wait for the chain.
    ReadPrologue(*wallet);
    WalletCommandLock lock(*wallet);
    // False keeps one row per address, with its label and transaction ids.
    return ListReceivedTotals(*wallet, request.params, false);
}

UniValue listreceivedbyaccount(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 3) {
        throw std::runtime_error(
            std::string("listreceivedbyaccount ( minconf include_empty include_watchonly)\n"
                        "\nDEPRECATED. List balances by account.\n") +
            LIST_RECEIVED_ARGUMENTS +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,   (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"account\" : \"accountname\",  (string) The account name of the receiving account\n"
            "    \"amount\" : x.xxx,             (numeric) The total amount received by addresses with this "
            "account\n"
            "    \"confirmations\" : n,          (numeric) The number of confirmations of the most recent "
            "transaction included\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            BuildCliExample("listreceivedbyaccount", "") + BuildCliExample("listreceivedbyaccount", "6 true") +
            BuildCurlExample("listreceivedbyaccount", "6, true, true"));
    }
    ReadPrologue(*wallet);
    WalletCommandLock lock(*wallet);
    // True merges all addresses that share a label into one row, without addresses or transaction
    // ids.
    return ListReceivedTotals(*wallet, request.params, true);
}

// --- listaccounts ---

UniValue listaccounts(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 2) {
        throw std::runtime_error(
            "listaccounts ( minconf include_watchonly)\n"
            "\nDEPRECATED. Returns Object that has account names as keys, account balances as values.\n"
            "\nArguments:\n"
            "1. minconf             (numeric, optional, default=1) Only include transactions with at least this "
            "many confirmations\n"
            "2. include_watchonly   (bool, optional, default=false) Include balances in watch-only addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "{                      (json object where keys are account names, and values are numeric balances\n"
            "  \"account\": x.xxx,  (numeric) The property name is the account name, and the value is the total "
            "balance for the account.\n"
            "  ...\n"
            "}\n"
            "\nExamples:\n"
            "\nList account balances where there at least 1 confirmation\n" +
            BuildCliExample("listaccounts", "") +
            "\nList account balances including zero confirmation transactions\n" +
            BuildCliExample("listaccounts", "0") + "\nList account balances for 6 or more confirmations\n" +
            BuildCliExample("listaccounts", "6") + "\nAs json rpc call\n" + BuildCurlExample("listaccounts", "6"));
    }
    ReadPrologue(*wallet);
    WalletCommandLock lock(*wallet);

    const int minDepth = OptionalInt(request.params, 0, 1);
    // The filter decides both which address-book labels are listed from the start and which
    // amounts GetAmounts reports.
    const OwnershipFilter filter = FilterFor(OptionalBool(request.params, 1, false));

    // Sums are signed and may fall below zero. The map also fixes the order of the reply, sorted
    // by account name.
    std::map<std::string, CAmount> balances;
    // Gives each label that passes the filter a zero entry, so an account without transactions
    // still appears. This assigns instead of adding, so it has to come before any amount is
    // booked.
    for (const auto& entry : wallet->mapAddressBook) {
        if (PassesFilter(OwnershipOf(*wallet, entry.first), filter)) balances[entry.second.strLabel] = 0;
    }
    // The loop itself does not empty these two lists, so it relies on GetAmounts to fill them
    // afresh for each transaction; leftovers would be booked a second time.
    std::list<CTxOutputEntry> received;
    std::list<CTxOutputEntry> sent;
    for (const auto& entry : wallet->mapWallet) {
        const CWalletTx& wtx = entry.second;
        // Taken once, since it serves two tests: a negative depth drops the transaction
        // altogether, while a depth below minconf drops only its received side.
        const int depth = wtx.GetChainDepth();
        // Abandoned: its coins are spendable again, so it sends nothing.
        if (depth < 0 || wtx.BlocksToMaturity() > 0 || wtx.IsAbandoned()) continue;
        CAmount fee = 0;
        std::string sentAccount;
        wtx.GetAmounts(received, sent, fee, sentAccount, filter);
        // What the wallet sent counts at once, whatever the depth.
        balances[sentAccount] -= fee;
        // The index operator creates a missing entry, so an account that was not seeded from the
        // address book can still appear in the reply.
        for (const CTxOutputEntry& out : sent) balances[sentAccount] -= out.amount;
        // The place of this test between the two sides is what makes them differ. With minconf 6,
        // a transaction at depth 2 that sends 3 with a fee of 0.1 already lowers its account by
        // 3.1, but whatever it brings in is not credited until depth 6. Moved above the
        // subtraction, it would make coins already sent look available.
        if (depth < minDepth) continue;
        for (const CTxOutputEntry& in : received) {
            // The credit goes to the label of the receiving address, and to the account with the
            // empty name when the address has no entry in the book.
            const auto book = wallet->mapAddressBook.find(in.destination);
            balances[book != wallet->mapAddressBook.end() ? book->second.strLabel : std::string()] += in.amount;
        }
    }
    // These entries are not transactions and have no depth, so they count in full for any minconf.
    // Their deltas carry a sign, hence the plain addition.
    for (const CAccountEntry& entry : wallet->listAccountEntries) balances[entry.strAccountName] += entry.nAmountDelta;

    UniValue reply(UniValue::VOBJ);
    for (const auto& balance : balances) reply.pushKV(balance.first, AmountToJson(balance.second));
    return reply;
}

// --- getaccount ---

UniValue getaccount(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "getaccount \"address\"\n"
            "\nDEPRECATED. Returns the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"address\"         (string, required) The yeltcoin address for account lookup.\n"
            "\nResult:\n"
            "\"accountname\"        (string) the account address\n"
            "\nExamples:\n" +
            BuildCliExample("getaccount", "\"myaddress\"") + BuildCurlExample("getaccount", "\"myaddress\""));
    }
    // There is no ReadPrologue here: the answer comes from the address book alone, with no amounts
    // or depths, so the command neither waits for the chain nor stops in safe mode.
    WalletCommandLock lock(*wallet);
    const CTxDestination destination = ParseAddress(request.params[0].get_str());
    if (!IsDestinationValid(destination)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, INVALID_ADDRESS);
    const auto entry = wallet->mapAddressBook.find(destination);
    // An address without an entry gives the empty string, which is also the default account's
    // name, so the reply does not tell the two cases apart. No ownership is checked: the label of
    // a foreign address is returned as well.
    return UniValue(entry != wallet->mapAddressBook.end() ? entry->second.strLabel : std::string());
}

// --- listaddressgroupings ---

UniValue listaddressgroupings(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "listaddressgroupings\n"
            "\nLists groups of addresses which have had their common ownership\n"
            "made public by common use as inputs or as the resulting change\n"
            "in past transactions\n"
            "\nResult:\n"
            "[\n"
            "  [\n"
            "    [\n"
            "      \"address\",            (string) The yeltcoin address\n"
            "      amount,                 (numeric) The amount in YQC\n"
            "      \"account\"             (string, optional) DEPRECATED. The account\n"
            "    ]\n"
            "    ,...\n"
            "  ]\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            BuildCliExample("listaddressgroupings", "") + BuildCurlExample("listaddressgroupings", ""));
    }
    ReadPrologue(*wallet);
    WalletCommandLock lock(*wallet);

    // Computed once, ahead of the groups and under the same lock, so each address below needs just
    // a map lookup and the amounts match the groups.
    const std::map<CTxDestination, CAmount> balances = wallet->GetBalancesByAddress();
    UniValue reply(UniValue::VARR);
    for (const std::set<CTxDestination>& group : wallet->GroupAddressesByOwnership()) {
        UniValue addresses(UniValue::VARR);
        for (const CTxDestination& destination : group) {
            UniValue item(UniValue::VARR);
            item.push_back(FormatAddress(destination));
            const auto balance = balances.find(destination);
            // A grouped address with no entry in the balances is still listed, with amount 0,
            // because the groups are about ownership and not about funds.
            item.push_back(AmountToJson(balance != balances.end() ? balance->second : 0));
            const auto entry = wallet->mapAddressBook.find(destination);
            // The third element is added only for an address in the book, so an item has two or
            // three elements. An entry with an empty label still yields the third, as an empty
            // string.
            if (entry != wallet->mapAddressBook.end()) item.push_back(entry->second.strLabel);
            addresses.push_back(item);
        }
        reply.push_back(addresses);
    }
    return reply;
}

// --- move ---

UniValue move(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 3 || request.params.size() > 5) {
        throw std::runtime_error(
            "move \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )\n"
            "\nDEPRECATED. Move a specified amount from one account in your wallet to another.\n"
            "\nArguments:\n"
            "1. \"fromaccount\"   (string, required) The name of the account to move funds from. May be the "
            "default account using \"\".\n"
            "2. \"toaccount\"     (string, required) The name of the account to move funds to. May be the default "
            "account using \"\".\n"
            "3. amount            (numeric) Quantity of YQC to move between accounts.\n"
            "4. (dummy)           (numeric, optional) Ignored. Remains for backward compatibility.\n"
            "5. \"comment\"       (string, optional) An optional comment, stored in the wallet only.\n"
            "\nResult:\n"
            "true|false           (boolean) true if successful.\n"
            "\nExamples:\n"
            "\nMove 0.01 YQC from the default account to the account named savings\n" +
            BuildCliExample("move", "\"\" \"savings\" 0.01") +
            "\nMove 0.01 YQC from travel to savings with a comment\n" +
            BuildCliExample("move", "\"travel\" \"savings\" 0.01 6 \"for the trip\"") +
            "\nAs a json rpc call\n" + BuildCurlExample("move", "\"travel\", \"savings\", 0.01, 6, \"for the trip\""));
    }
    // Safe mode blocks the command, but there is no wait for the chain, since no transaction or
    // depth is read.
    ThrowIfSafeMode();
    WalletCommandLock lock(*wallet);

    // The arguments are parsed in the order they are given, so with several bad ones the first is
    // reported. All of them are parsed before anything is written.
    const std::string from = ParseAccountName(request.params[0]);
    const std::string to = ParseAccountName(request.params[1]);
    const CAmount amount = ParseAmountValue(request.params[2]);
    // Zero would move nothing, and a negative amount would turn the direction of the move around,
    // so both are refused.
    if (amount <= 0) throw Error(RPC_ERR_TYPE, "Invalid amount for send");
    (void)OptionalInt(request.params, 3, 0);
    // The fourth argument has just been read for its type alone: text in its place fails, while a
    // number is accepted and dropped. A missing or null comment becomes an empty string.
    const std::string comment =
        request.params.size() > 4 && !request.params[4].isNull() ? request.params[4].get_str() : std::string();

    // Only the file can refuse the two entries, and it answers as any of its refused writes.
    if (!wallet->MoveBetweenAccounts(from, to, amount, comment)) {
        // Thrown as the file error itself instead of being wrapped by Error, so it keeps its own
        // type on the way to the server.
        throw WalletFileNotWritten(wallet->pwalletdbFile->FileName());
    }
    // A refused move leaves through an exception, so a normal return is true and false does not
    // occur.
    return UniValue(true);
}

// The parameter names follow the positions the handlers read. For the two listreceived rows those
// are the indexes 0, 1 and 2 in ListReceivedTotals; in the row of move, minconf names the ignored
// fourth argument.
const CRPCCommand RECEIVED_ROWS[] = {
    {"wallet", "getaccount", &getaccount, {"address"}},
    {"wallet", "getreceivedbyaccount", &getreceivedbyaccount, {"account", "minconf"}},
    {"wallet", "getreceivedbyaddress", &getreceivedbyaddress, {"address", "minconf"}},
    {"wallet", "listaccounts", &listaccounts, {"minconf", "include_watchonly"}},
    {"wallet", "listaddressgroupings", &listaddressgroupings, {}},
    {"wallet", "listreceivedbyaccount", &listreceivedbyaccount, {"minconf", "include_empty", "include_watchonly"}},
    {"wallet", "listreceivedbyaddress", &listreceivedbyaddress, {"minconf", "include_empty", "include_watchonly"}},
    {"wallet", "move", &move, {"fromaccount", "toaccount", "amount", "minconf", "comment"}},
};

} // namespace

// Works in two passes: the transactions are tallied by destination, then the address book is
// walked to produce the rows. Rows therefore come from the book alone, and a payment to an owned
// address without an entry is tallied but not shown. The function takes no lock itself; both
// commands here call it with the wallet command lock held.
UniValue ListReceivedTotals(CWallet& wallet, const UniValue& params, bool byAccounts)
{
    const int minDepth = OptionalInt(params, 0, 1);
    const bool includeEmpty = OptionalBool(params, 1, false);
    const OwnershipFilter filter = FilterFor(OptionalBool(params, 2, false));

    std::map<CTxDestination, ReceivedTally> tallies;
    for (const auto& entry : wallet.mapWallet) {
        const CWalletTx& wtx = entry.second;
        if (!CountsAsReceived(wtx)) continue;
        const int depth = wtx.GetChainDepth();
        // The depth is kept in a variable because the tallies below need it again for the
        // confirmation count.
        if (depth < minDepth) continue;
        for (const CTxOut& output : wtx.tx->vout) {
            CTxDestination destination;
            if (!GetDestinationFromScript(output.scriptPubKey, destination)) continue;
            const unsigned int ownership = OwnershipOf(wallet, destination);
            // Tested before the tally is looked up, since the lookup creates it: a destination
            // that fails the filter must not leave an empty tally that the second pass would take
            // for a payment.
            if (!PassesFilter(ownership, filter)) continue;
            ReceivedTally& tally = tallies[destination];
            tally.amount += output.nValue;
            // The smallest depth belongs to the most recent payment, which is the one the reply
            // reports.
            tally.confirmations = std::min(tally.confirmations, depth);
            // Added per output, not per transaction, so a transaction that pays the address twice
            // is listed twice.
            tally.txids.push_back(entry.first);
            // Once set, the mark stays for the whole tally and is later carried over to the
            // account.
            if (ownership & OWN_WATCH_ONLY) tally.watchOnly = true;
        }
    }

    UniValue reply(UniValue::VARR);
    // Filled only when grouping by account. In the other mode it stays empty, and the last loop
    // adds nothing to the rows already in the reply.
    std::map<std::string, ReceivedTally> accounts;
    // Used for every book entry without payments: amount 0, no ids, and INT_MAX for the
    // confirmations, so it changes nothing when merged into an account.
    const ReceivedTally empty;
    for (const auto& entry : wallet.mapAddressBook) {
        const auto found = tallies.find(entry.first);
        // With include_empty each book entry gets through, also foreign addresses and those the
        // filter dropped, since ownership is not asked again here. Such entries show amount 0 and
        // carry no watch-only mark.
        if (found == tallies.end() && !includeEmpty) continue;
        const ReceivedTally& tally = found != tallies.end() ? found->second : empty;
        const std::string& label = entry.second.strLabel;
        if (byAccounts) {
            ReceivedTally& account = accounts[label];
            account.amount += tally.amount;
            // An address without payments brings INT_MAX and so cannot lower the result: tallies
            // of 5, INT_MAX and 2 give 2. If all of them are INT_MAX, the account keeps it and is
            // printed with 0.
            account.confirmations = std::min(account.confirmations, tally.confirmations);
            if (tally.watchOnly) account.watchOnly = true;
            // In account mode the address contributes to its label's sum and gets no row of its
            // own.
            continue;
        }
        UniValue item(UniValue::VOBJ);
        if (tally.watchOnly) item.pushKV("involvesWatchonly", true);
        item.pushKV("address", FormatAddress(entry.first));
        item.pushKV("account", label);
        item.pushKV("amount", AmountToJson(tally.amount));
        // INT_MAX is an internal mark for no payment and must not reach the caller.
        item.pushKV("confirmations", tally.confirmations == INT_MAX ? 0 : tally.confirmations);
        // The same text as account above, given under both names.
        item.pushKV("label", label);
        UniValue txids(UniValue::VARR);
        for (const uint256& txid : tally.txids) txids.push_back(txid.HexText());
        item.pushKV("txids", txids);
        reply.push_back(item);
    }
    // Runs after the whole book has been merged, because several addresses may feed one account.
    // The rows come out sorted by account name.
    for (const auto& account : accounts) {
        UniValue item(UniValue::VOBJ);
        if (account.second.watchOnly) item.pushKV("involvesWatchonly", true);
        item.pushKV("account", account.first);
        item.pushKV("amount", AmountToJson(account.second.amount));
        item.pushKV("confirmations", account.second.confirmations == INT_MAX ? 0 : account.second.confirmations);
        reply.push_back(item);
    }
    return reply;
}

// Hands out a pointer to the static table and its length, so adding a command takes a new row and
// no change here.
WalletCommandRows ReceivedCommandRows() { return WalletCommandRows{RECEIVED_ROWS, std::size(RECEIVED_ROWS)}; }
