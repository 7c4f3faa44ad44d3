// The fee rate the wallets pay (settxfee) and the outputs coin selection
// leaves alone (lockunspent, listlockunspent).
#include <rpcwallet/received_commands.h>

#include <consensus/validation.h>
#include <policy/feerate.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/wallet_commands.h>
#include <util/strencodings.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds the JSON-RPC error object and returns it without throwing. The caller has to write "throw
// Error(...)", since a bare call would have no effect.
UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

// --- settxfee ---

UniValue settxfee(const JSONRPCRequest& request)
{
    // The wallet named by the request is looked up first and may turn out unusable.
    // CheckWalletAvailable sees the pointer before anything dereferences it, and a false result
    // ends the call with a null reply. It is also told whether help was requested, so it runs
    // ahead of the help text.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "settxfee amount\n"
            "\nSet the transaction fee per kB. Overwrites the paytxfee parameter.\n"
            "\nArguments:\n"
            "1. amount         (numeric or string, required) The transaction fee in YQC/kB\n"
            "\nResult\n"
            "true|false        (boolean) Returns true if successful\n"
            "\nExamples:\n" +
            BuildCliExample("settxfee", "0.00001") + BuildCurlExample("settxfee", "0.00001"));
    }
    // The lock is taken by reference to the wallet, so this line must stay below the availability
    // check.
    WalletCommandLock lock(*wallet);
    const CAmount amount = ParseAmountValue(request.params[0]);
    // Only the rate is passed on, not the wallet: the setting is not tied to the wallet the
    // request selected. The amount is parsed beforehand, so a value the parser rejects by throwing
    // leaves the old rate in place.
    SetPayTxFee(CFeeRatePerKB(amount));
    return UniValue(true);
}

// --- listlockunspent ---

UniValue listlockunspent(const JSONRPCRequest& request)
{
    // Copies the wallet's locked outpoints into a JSON array while the wallet is locked. No
    // transaction is looked up, so the reply holds just the id and index of each outpoint, and it
    // is an empty array when nothing is locked.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 0) {
        throw std::runtime_error(
            "listlockunspent\n"
            "\nReturns list of temporarily unspendable outputs.\n"
            "See the lockunspent call to lock and unlock transactions for spending.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"txid\" : \"transactionid\",     (string) The transaction id locked\n"
            "    \"vout\" : n                      (numeric) The vout value\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            BuildCliExample("listunspent", "") + "\nLock an unspent transaction\n" +
            BuildCliExample("lockunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nList the locked transactions\n" + BuildCliExample("listlockunspent", "") +
            "\nUnlock the transaction again\n" +
            BuildCliExample("lockunspent", "true \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nAs a json rpc call\n" + BuildCurlExample("listlockunspent", ""));
    }
    // Tested before the locks are taken, so a call refused here does not wait for them.
    ThrowIfSafeMode();
    WalletCommandLock lock(*wallet);

    std::vector<COutPoint> outpoints;
    wallet->ListLockedOutpoints(outpoints);
    UniValue reply(UniValue::VARR);
    for (const COutPoint& outpoint : outpoints) {
        UniValue item(UniValue::VOBJ);
        item.pushKV("txid", outpoint.hash.HexText());
        // The index is an unsigned 32-bit number. Widening it to a signed 64-bit one keeps large
        // values positive: 4294967295 is reported as such and not as -1.
        item.pushKV("vout", static_cast<int64_t>(outpoint.n));
        reply.push_back(item);
    }
    return reply;
}

// --- lockunspent ---

UniValue lockunspent(const JSONRPCRequest& request)
{
    // Works in two passes under one hold of the locks: the first checks the listed outputs and
    // collects them in batch, the second changes their state. Whatever throws in the first pass
    // leaves the wallet's set of locked outputs as it was.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "lockunspent unlock ([{\"txid\":\"txid\",\"vout\":n},...])\n"
            "\nUpdates list of temporarily unspendable outputs.\n"
            "Temporarily lock (unlock=false) or unlock (unlock=true) specified transaction outputs.\n"
            "If no transaction outputs are specified when unlocking then all current locked transaction outputs "
            "are unlocked.\n"
            "A locked transaction output will not be chosen by automatic coin selection, when spending "
            "yeltcoins.\n"
            "Locks are stored in memory only. Nodes start with zero locked outputs, and the locked output list\n"
            "is always cleared (by virtue of process exit) when a node stops or fails.\n"
            "Also see the listunspent call\n"
            "\nArguments:\n"
            "1. unlock            (boolean, required) Whether to unlock (true) or lock (false) the specified "
            "transactions\n"
            "2. \"transactions\"  (string, optional) A json array of objects. Each object the txid (string) vout "
            "(numeric)\n"
            "     [           (json array of json objects)\n"
            "       {\n"
            "         \"txid\":\"id\",    (string) The transaction id\n"
            "         \"vout\": n         (numeric) The output number\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "\nResult:\n"
            "true|false    (boolean) Whether the command was successful or not\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            BuildCliExample("listunspent", "") + "\nLock an unspent transaction\n" +
            BuildCliExample("lockunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nList the locked transactions\n" + BuildCliExample("listlockunspent", "") +
            "\nUnlock the transaction again\n" +
            BuildCliExample("lockunspent", "true \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nAs a json rpc call\n" +
            BuildCurlExample("lockunspent", "false, \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\""));
    }
    // Lets the wallet catch up with the chain, so that the spent test below judges current data.
    // It stands before the lock because waiting with the locks held could block the very work
    // being waited for.
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    CheckRPCParamType(request.params[0], UniValue::VBOOL);
    const bool unlock = request.params[0].get_bool();
    // An explicit null counts as an omitted list. Without a list, unlock=true releases all locked
    // outputs, while unlock=false changes nothing and still returns true. An empty array does not
    // come through here: it runs both loops zero times and returns true, so it does not unlock
    // everything.
    if (request.params.size() < 2 || request.params[1].isNull()) {
        if (unlock) wallet->UnlockAllOutpoints();
        return UniValue(true);
    }
    CheckRPCParamType(request.params[1], UniValue::VARR);

    // Every element is checked before anything changes: the batch applies whole or not at all.
    std::vector<COutPoint> batch;
    for (const UniValue& element : request.params[1].getValues()) {
        const COutPoint outpoint = ReadLockUnspentOutput(element);
        const uint256& txid = outpoint.hash;
        // The wallet must know the transaction, because the output count needed for the range
        // check comes from its stored copy.
        const CWalletTx* wtx = wallet->LookupWalletTx(txid);
        if (wtx == nullptr) throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, unknown transaction");
        const uint32_t n = outpoint.n;
        // Indexes start at 0, so the count itself is already out of range: with two outputs, 1
        // passes and 2 is refused. The test comes before the spent and locked queries, which then
        // get an index that exists.
        if (n >= wtx->tx->vout.size()) {
            throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, vout index out of bounds");
        }
        // Applies in both directions. An output that was locked and has since been spent cannot be
        // unlocked by naming it here; the form without a list does not make this test.
        if (wallet->IsOutputSpent(txid, n)) {
            throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, expected unspent output");
        }
        // The output must be in the opposite state to the one asked for, so repeating a successful
        // call with the same list is an error. The state is read before any change: an output
        // named twice in one request passes both times and enters the batch twice.
        const bool locked = wallet->IsOutpointLocked(txid, n);
        if (unlock && !locked) throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, expected locked output");
        if (!unlock && locked) throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, output already locked");
        batch.emplace_back(txid, n);
    }
    // The locks have been held since before the checks, so what the first pass established still
    // applies here.
    for (const COutPoint& outpoint : batch) {
        if (unlock) {
            wallet->UnlockOutpoint(outpoint);
        } else {
            wallet->LockOutpoint(outpoint);
        }
    }
    return UniValue(true);
}

// Ties each command name to its handler. The argument names stand in the order in which the
// handler indexes request.params: "unlock" is params[0] and "transactions" is params[1].
// Reordering one side without the other would mismatch them.
const CRPCCommand LOCK_ROWS[] = {
    {"wallet", "listlockunspent", &listlockunspent, {}},
    {"wallet", "lockunspent", &lockunspent, {"unlock", "transactions"}},
    {"wallet", "settxfee", &settxfee, {"amount"}},
};

} // namespace

// The rows have static storage, so they outlive this call and stay usable for as long as the
// program runs. The count is taken from the array itself, and a new row needs no change here.
WalletCommandRows LockCommandRows() { return WalletCommandRows{LOCK_ROWS, std::size(LOCK_ROWS)}; }
