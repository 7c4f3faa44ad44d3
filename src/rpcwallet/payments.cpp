/*
 * Pays coins out of a wallet on behalf of RPC commands and of callers that pay to a ready-made
 * script. A command refuses bad requests first, then takes the wallet lock, reads its arguments,
 * requires an unlocked wallet and compares the amount with a balance. The payment then goes
 * through a create step and a commit step that share one reserve key and one CWalletTx, which the
 * caller passes in by reference and reads the transaction id from afterwards. Both steps run
 * inside WithUnconfirmedPaymentCheck, so a wallet file write whose outcome is unknown gives the
 * same answer whichever step met it. The lock stays held from the balance check to the commit, so
 * the balance that was checked is the one that is spent.
 */
#include <rpcwallet/payments.h>

#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/fees.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/wallet_commands.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/coinselection.h>
#include <wallet/ownership.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// A wallet that relays needs the connection manager to announce to.
void RequireRelayWhenBroadcasting(const CWallet& wallet)
{
    // A wallet with broadcasting switched off passes without a connection manager, so it can still
    // create and commit a transaction. Code after this check must therefore accept that g_connman
    // may be null.
    if (wallet.GetBroadcastTransactions() && !g_connman) {
        throw MakeRPCErrorObject(RPC_ERR_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
}

std::string FeeTooHighText(CAmount fee)
{
    return FormatString("Error: This transaction requires a transaction fee of at least %s", FormatAmount(fee));
}

// Whether a positional parameter was given (named arguments leave gaps as null).
bool Given(const UniValue& params, size_t index) { return params.size() > index && !params[index].isNull(); }

// Copies the optional notes into the transaction's mapValue, where they must be before the commit
// to be stored with it. The indices are zero-based positions, and a toIndex of 0 means the command
// has no payee note. A missing, null or empty note adds no key at all, while a value that is not a
// string makes get_str throw.
void ReadComments(const UniValue& params, size_t commentIndex, size_t toIndex, CWalletTx& wtx)
{
    if (Given(params, commentIndex) && !params[commentIndex].get_str().empty()) {
        wtx.mapValue["comment"] = params[commentIndex].get_str();
    }
    if (toIndex != 0 && Given(params, toIndex) && !params[toIndex].get_str().empty()) {
        wtx.mapValue["to"] = params[toIndex].get_str();
    }
}

// The total so far plus amount, refused beyond the money range, so no sum of
// amounts that each lie in the range can overflow.
CAmount AddToTotal(CAmount total, CAmount amount)
{
    // The addition comes before the range check, which works only because both operands already
    // lie in the money range: their sum is at most twice the maximum and fits in CAmount. A caller
    // has to check each amount before passing it in.
    const CAmount sum = total + amount;
    if (!MoneyRange(sum)) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Amount out of range");
    return sum;
}

// What to check after the restart once the file could not confirm a write
// of a send: the payment may be in the file, and is then sent.
const char* const PAYMENT_CHECK = "check with listtransactions whether the payment exists before paying again";

// A commit the wallet file did not take answers as every other refused
// write of the file does (-1 with its text); the pool never saw the
// transaction.
void ThrowIfNotStored(const CWallet& wallet, const CValidationState& state)
{
    // Without an error state the commit failed for another reason, so this returns and leaves the
    // caller to throw its own message. Callers must therefore follow this call with a throw, or a
    // refused commit would look like success.
    if (!state.IsError()) return;
    // The unconfirmed case is tested first because its answer has to warn that the payment may
    // exist. The plain reject reason below would read as a definite failure and invite a second
    // payment.
    if (wallet.pwalletdbFile->WriteOutUnconfirmed()) throw WalletFileWriteFailed(*wallet.pwalletdbFile, PAYMENT_CHECK);
    throw std::runtime_error(state.GetRejectReason());
}

// Creation and commit of sendmany and transfer.
void CreateAndCommitOnce(CWallet& wallet, const std::vector<CSendRecipient>& recipients, CWalletTx& wtx,
                         const CCoinControlOptions& options, CAmount& fee)
{
    // The same reserve key object goes to creation and to commit, so it has to live across both
    // calls.
    CReserveKey reserveKey(&wallet);
    int changePosition = -1;
    std::string failure;
    std::vector<unsigned char> unusedId;
    // No earlier output has to be spent here, hence the nullopt, and unusedId only fills the
    // parameter that namespace payments use. The fee is written to the caller's variable, which
    // transfer reports in its reply.
    if (!wallet.CreateWalletTransaction(recipients, std::nullopt, unusedId, wtx, reserveKey, fee, changePosition,
                                        failure, options, true)) {
        // Whatever made creation fail is answered with the insufficient funds code here, with the
        // actual reason in the text. CreateAndCommitPaymentOnce instead uses that code for a
        // single case and the general wallet code for the others.
        throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, failure);
    }
    CValidationState state;
    // g_connman.get() gives null when there is no connection manager, which the earlier relay
    // check lets through only for a wallet that does not broadcast.
    if (!wallet.CommitTransaction(wtx, reserveKey, g_connman.get(), state)) {
        ThrowIfNotStored(wallet, state);
        throw MakeRPCErrorObject(RPC_ERR_WALLET, "Transaction commit failed:: " + state.GetRejectReason());
    }
}

// The shared creation and commit of the two send routines.
void CreateAndCommitPaymentOnce(CWallet& wallet, const CScript& script, const std::optional<COutPoint>& previous,
                                std::vector<unsigned char>& namespaceId, CAmount amount, bool subtractFee,
                                CAmount trustedBalance, CWalletTx& wtx, const CCoinControlOptions& options)
{
    const std::vector<CSendRecipient> recipients{CSendRecipient{script, amount, subtractFee}};
    CReserveKey reserveKey(&wallet);
    CAmount fee = 0;
    int changePosition = -1;
    std::string failure;
    if (!wallet.CreateWalletTransaction(recipients, previous, namespaceId, wtx, reserveKey, fee, changePosition,
                                        failure, options, true)) {
        // The funds are there but wait on unconfirmed chains with no room left.
        if (failure == TranslateString(TOO_LONG_POOL_CHAIN_FAILURE)) {
            // The case is recognised by comparing translated text, so the constant and its
            // translation must stay the same as what CreateWalletTransaction puts in failure.
            // Otherwise the call falls through to the general wallet error code.
            throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, failure);
        }
        // Replaces the reason when the fee is what exceeds the balance. With a balance of 100, an
        // amount of 99 and a fee of 2, 101 is above 100 and the caller is told the fee. With
        // subtractFee the fee comes out of the amount, so the original reason is kept. A fee still
        // at 0 also keeps it when the amount is within the balance.
        if (!subtractFee && amount + fee > trustedBalance) failure = FeeTooHighText(fee);
        throw MakeRPCErrorObject(RPC_ERR_WALLET, failure);
    }
    CValidationState state;
    if (!wallet.CommitTransaction(wtx, reserveKey, g_connman.get(), state)) {
        // This has to come before the throw below, so that a failed write to the wallet file is
        // not reported as a rejected transaction.
        ThrowIfNotStored(wallet, state);
        throw MakeRPCErrorObject(RPC_ERR_WALLET,
                                 "Error: The transaction was rejected! Reason given: " + state.GetRejectReason());
    }
}

// Runs the several-recipient creation and commit with file failures translated. Neither this nor
// the function it wraps checks relay, lock or balance, so sendmany and transfer do that first.
void CreateAndCommit(CWallet& wallet, const std::vector<CSendRecipient>& recipients, CWalletTx& wtx,
                     const CCoinControlOptions& options, CAmount& fee)
{
    WithUnconfirmedPaymentCheck(wallet, [&] { CreateAndCommitOnce(wallet, recipients, wtx, options, fee); });
}

// The single-recipient counterpart of CreateAndCommit, reached from SendToDestination and
// SendScriptPayment. The lambda captures by reference, so wtx and namespaceId keep whatever
// creation writes into them.
void CreateAndCommitPayment(CWallet& wallet, const CScript& script, const std::optional<COutPoint>& previous,
                            std::vector<unsigned char>& namespaceId, CAmount amount, bool subtractFee,
                            CAmount trustedBalance, CWalletTx& wtx, const CCoinControlOptions& options)
{
    WithUnconfirmedPaymentCheck(wallet, [&] {
        CreateAndCommitPaymentOnce(wallet, script, previous, namespaceId, amount, subtractFee, trustedBalance, wtx,
                                   options);
    });
}

} // namespace

// Runs body and turns an unconfirmed wallet file write into the error that tells the user to look
// for the payment before paying again. Exceptions of other types, such as the RPC errors thrown by
// the checks, pass through unchanged.
void WithUnconfirmedPaymentCheck(const CWallet& wallet, const std::function<void()>& body)
{
    // One answer whichever of the send's writes (a key for the change, the
    // key's leaving the pool, the payment's record) met the failure.
    try {
        body();
    } catch (const WalletFileError& e) {
        // A write known to have failed keeps its own error. The bare throw passes on the original
        // exception object, so its type and text are preserved.
        if (!e.Unconfirmed()) throw;
        throw WalletFileWriteFailed(*wallet.pwalletdbFile, PAYMENT_CHECK);
    }
}

// Pays one destination after checking the amount against the trusted balance of the whole wallet.
// It takes the command lock itself although sendtoaddress and sendfrom already hold one on the
// same thread, so that lock has to allow nested holds. On return wtx holds the committed
// transaction; each failure leaves by exception.
void SendToDestination(CWallet& wallet, const CTxDestination& destination, CAmount amount, bool subtractFee,
                       CWalletTx& wtx, const CCoinControlOptions& options)
{
    WalletCommandLock lock(wallet);
    const CAmount balance = wallet.GetTrustedBalance();
    if (amount <= 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid amount");
    // An amount equal to the balance passes. With a balance of 10, sending 10 leaves nothing for a
    // fee on top, which only creation can find out, while subtractFee takes the fee from the 10
    // itself.
    if (amount > balance) throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, "Insufficient funds");
    RequireRelayWhenBroadcasting(wallet);
    std::vector<unsigned char> unusedId;
    CreateAndCommitPayment(wallet, BuildDestinationScript(destination), std::nullopt, unusedId, amount, subtractFee,
                           balance, wtx, options);
}

// Pays to a given script and, when previous is set, also spends that earlier output, whose value
// then counts towards the funds. namespaceId is a non-const reference handed on to
// CreateWalletTransaction, so the caller's vector can be changed by the call.
void SendScriptPayment(CWallet& wallet, const CScript& script, const std::optional<COutPoint>& previous,
                       std::vector<unsigned char>& namespaceId, CAmount amount, bool subtractFee, CWalletTx& wtx,
                       const CCoinControlOptions& options)
{
    // One hold of both locks from the checks to the commit: a namespace's
    // coin cannot be spent by another write in between.
    WalletCommandLock lock(wallet);
    const CAmount balance = wallet.GetTrustedBalance();
    if (amount <= 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid amount");
    // The limit starts at the balance and grows by the value of the previous output. With a
    // balance of 5 and an output worth 2, an amount of 6 passes because 7 is available; without
    // the output it would be refused.
    CAmount available = balance;
    if (previous) {
        CAmount value = 0;
        const CWalletTx* previousTx = nullptr;
        std::string failure;
        // Fills value on success and failure otherwise. The check must come first, since value is
        // added to the available funds further down. previousTx is only there to satisfy the
        // signature.
        if (!wallet.CheckYeltInput(*previous, value, previousTx, failure)) {
            throw MakeRPCErrorObject(RPC_ERR_WALLET, failure);
        }
        // A write that found the coin before another one spent it would
        // commit a conflicting transaction and still report success.
        if (wallet.IsOutputSpent(previous->hash, previous->n)) {
            throw MakeRPCErrorObject(RPC_ERR_VERIFY, "this namespace can not be updated");
        }
        available += value;
    }
    if (amount > available) throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, "Insufficient funds");
    RequireRelayWhenBroadcasting(wallet);
    CreateAndCommitPayment(wallet, script, previous, namespaceId, amount, subtractFee, balance, wtx, options);
}

namespace {

// The help lines of the fee options, numbered from first.
std::string FeeOptionHelp(int first)
{
    // Both callers pass 6, which yields entries 6, 7 and 8. These numbers have to agree with the
    // positions of replaceable, conf_target and estimate_mode in PAYMENT_ROWS. The continuation
    // lines are padded for one-digit numbers.
    return std::to_string(first) +
           ". replaceable           (boolean, optional) signal that the payment may be replaced by one paying a\n"
           "                         higher fee (default: the wallet's -walletrbf setting)\n" +
           std::to_string(first + 1) +
           ". conf_target           (numeric, optional) the number of blocks the fee should aim for\n" +
           std::to_string(first + 2) +
           ". \"estimate_mode\"       (string, optional, default=UNSET) how the fee is estimated: \"UNSET\",\n"
           "                         \"ECONOMICAL\" or \"CONSERVATIVE\"\n";
}

UniValue sendtoaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    // A false answer ends the command with a null result. The code after the help text
    // dereferences wallet without testing it again, so this check has to stay first.
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 8) {
        throw std::runtime_error(
            "sendtoaddress \"address\" amount ( \"comment\" \"comment_to\" subtractfeefromamount replaceable "
            "conf_target \"estimate_mode\" )\n"
            "\nSend an amount to a given address." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"address\"             (string, required) the address to pay\n"
            "2. amount                (numeric or string, required) the amount in coins, above 0\n"
            "3. \"comment\"             (string, optional) a note kept in this wallet only, never sent\n"
            "4. \"comment_to\"          (string, optional) a note on the payee, kept in this wallet only\n"
            "5. subtractfeefromamount (boolean, optional, default=false) take the fee out of the amount, so the\n"
            "                         payee receives less than the amount\n" +
            FeeOptionHelp(6) +
            "\nResult:\n"
            "\"txid\"                  (string) the id of the new transaction\n" +
            BuildHelpExamples("sendtoaddress", "\"address\" 0.25", "\"address\", 0.25") +
            BuildCliExample("sendtoaddress", "\"address\" 0.25 \"rent\" \"landlord\" true"));
    }
    ThrowIfSafeMode();
    // The wait comes before the command lock is taken, so other wallet commands are not held up by
    // it. The other three commands keep the same order.
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    const SendToAddressArgs args = ReadSendToAddressArgs(request.params);
    CWalletTx wtx;
    wtx.mapValue.insert(args.notes.begin(), args.notes.end());
    // Arguments are read before this check, so a malformed call is reported as such even when the
    // wallet is locked.
    RequireUnlockedWallet(*wallet);

    SendToDestination(*wallet, args.destination, args.amount, args.subtractFee, wtx, args.options);
    // The id is read only after the payment returns, because creation fills wtx through the
    // reference. Taken earlier, it would be the hash of a transaction still without its inputs and
    // outputs.
    return wtx.GetHash().HexText();
}

UniValue sendfrom(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 3 || request.params.size() > 6) {
        throw std::runtime_error(
            "sendfrom \"fromaccount\" \"toaddress\" amount ( minconf \"comment\" \"comment_to\" )\n"
            "\nDeprecated, use sendtoaddress: pays an amount from an account to an address." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"fromaccount\"   (string, required) the account to debit, \"\" for the default account; it does not\n"
            "                   choose the coins, it only ties the transaction to the account\n"
            "2. \"toaddress\"     (string, required) the address to pay\n"
            "3. amount          (numeric or string, required) the amount in coins; the fee comes on top\n"
            "4. minconf         (numeric, optional, default=1) only funds with this many confirmations count\n"
            "                   for the account's balance\n"
            "5. \"comment\"       (string, optional) a note kept in this wallet only\n"
            "6. \"comment_to\"    (string, optional) a note on the payee, kept in this wallet only\n"
            "\nResult:\n"
            "\"txid\"            (string) the id of the new transaction\n" +
            BuildHelpExamples("sendfrom", "\"\" \"address\" 0.25", "\"\", \"address\", 0.25") +
            BuildCliExample("sendfrom", "\"savings\" \"address\" 0.25 3 \"rent\""));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    const UniValue& params = request.params;

    const std::string account = ParseAccountName(params[0]);
    const CTxDestination destination = ParseAddress(params[1].get_str());
    if (!IsDestinationValid(destination)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address");
    }
    const CAmount amount = ParseAmountValue(params[2]);
    if (amount <= 0) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Invalid amount for send");
    // A null left by named arguments counts as not given, so a call that names comment but not
    // minconf still gets the default of 1.
    const int minDepth = Given(params, 3) ? params[3].get_int() : 1;
    CWalletTx wtx;
    // The account is only recorded on the transaction. SendToDestination is not told about it, so
    // it has no influence on which coins are spent.
    wtx.strSourceAccount = account;
    ReadComments(params, 4, 5, wtx);
    RequireUnlockedWallet(*wallet);

    // Two limits apply: the account's balance here and the wallet's trusted balance in
    // SendToDestination. With 3 in the account and 10 in the wallet, sending 4 is refused here.
    // The fee is not part of this comparison.
    if (amount > wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, minDepth, account)) {
        throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    }
    SendToDestination(*wallet, destination, amount, false, wtx, CCoinControlOptions());
    return wtx.GetHash().HexText();
}

UniValue sendmany(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 8) {
        throw std::runtime_error(
            "sendmany \"fromaccount\" {\"address\":amount,...} ( minconf \"comment\" [\"address\",...] replaceable "
            "conf_target \"estimate_mode\" )\n"
            "\nSend multiple times. Amounts are double-precision floating point numbers." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"fromaccount\"         (string, required) the account to debit, \"\" for the default account\n"
            "2. amounts               (object, required) each address to pay, with its amount in coins\n"
            "3. minconf               (numeric, optional, default=1) only funds with this many confirmations\n"
            "                         count for the account's balance\n"
            "4. \"comment\"             (string, optional) a note kept in this wallet only\n"
            "5. subtractfeefrom       (array, optional) addresses among the amounts whose outputs share the fee;\n"
            "                         when empty, the sender pays it\n" +
            FeeOptionHelp(6) +
            "\nResult:\n"
            "\"txid\"                  (string) the id of the one transaction that pays every address\n" +
            BuildHelpExamples("sendmany", "\"\" \"{\\\"address1\\\":0.25,\\\"address2\\\":0.5}\"",
                              "\"\", {\"address1\":0.25,\"address2\":0.5}"));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    // CreateAndCommit does not test for a connection manager, so this command has to do it itself;
    // sendtoaddress and sendfrom get the test through SendToDestination.
    RequireRelayWhenBroadcasting(*wallet);

    const SendManyArgs args = ReadSendManyArgs(request.params);
    CWalletTx wtx;
    wtx.strSourceAccount = args.account;
    wtx.mapValue.insert(args.notes.begin(), args.notes.end());
    std::vector<CSendRecipient> recipients;
    for (const SendManyPayee& payee : args.payees) {
        // The fee flag is set per payee, so some outputs can bear the fee while others receive
        // their full amount.
        recipients.push_back(CSendRecipient{payee.script, payee.amount, payee.subtractFee});
    }
    RequireUnlockedWallet(*wallet);

    // Only the sum of the amounts is compared with the account. If the fee then cannot be covered,
    // creation fails and CreateAndCommitOnce answers with the same error code.
    if (args.total > wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, args.minDepth, args.account)) {
        throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    }
    CAmount fee = 0;
    CreateAndCommit(*wallet, recipients, wtx, args.options, fee);
    return wtx.GetHash().HexText();
}

// Pays several addresses in one transaction, with amounts given as integers in the smallest unit.
// Only the first parameter is read; the others are accepted and have no effect, so the fee options
// keep their defaults. The reply has a fixed set of keys, some of them with empty strings.
UniValue transfer(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 12) {
        throw std::runtime_error(
            "transfer [{\"address\":\"address\",\"amount\":amount},...] ( account_index subaddr_indices priority "
            "mixin ring_size unlock_time payment_id get_tx_key do_not_relay get_tx_hex get_tx_metadata )\n"
            "\nSend multiple times. Amounts are in atomic units." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"destinations\"   (array, required) The destinations, each an object:\n"
            "    [\n"
            "      {\n"
            "        \"address\": \"address\",   (string, required) the address to pay\n"
            "        \"amount\": n             (numeric, required) the amount in pennik, an integer\n"
            "      }\n"
            "      ,...\n"
            "    ]\n"
            "2-12.               accepted for the shape of the call and ignored\n"
            "\nResult:\n"
            "{\n"
            "  \"amount\": n,           (numeric) the sum of the destination amounts in pennik\n"
            "  \"fee\": n,              (numeric) the fee paid in pennik\n"
            "  \"multisig_txset\": \"\",\n"
            "  \"tx_blob\": \"\",\n"
            "  \"tx_hash\": \"txid\",     (string) the transaction id\n"
            "  \"tx_key\": \"\",\n"
            "  \"tx_metadata\": \"\",\n"
            "  \"unsigned_txset\": \"\"\n"
            "}\n" +
            BuildHelpExamples("transfer", "\"[{\\\"address\\\":\\\"address\\\",\\\"amount\\\":1000000}]\"",
                              "[{\"address\":\"address\",\"amount\":1000000}]"));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    RequireRelayWhenBroadcasting(*wallet);

    const UniValue& destinations = request.params[0].get_array();
    CWalletTx wtx;
    const CCoinControlOptions options;
    std::set<CTxDestination> seen;
    std::vector<CSendRecipient> recipients;
    CAmount total = 0;
    for (size_t i = 0; i < destinations.size(); ++i) {
        const UniValue& entry = destinations[i].get_obj();
        const UniValue& addressValue = entry["address"];
        // Looking up a key that the object lacks gives a null value, so this covers a missing
        // address as well as an explicit null.
        if (addressValue.isNull()) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, missing address: ");
        }
        const std::string& address = addressValue.get_str();
        const CTxDestination destination = ParseAddress(address);
        if (!IsDestinationValid(destination)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: " + address);
        }
        // Duplicates are found by comparing decoded destinations rather than the text, so two
        // spellings of one address count as the same payee. insert reports false in second when
        // the destination was already in the set.
        if (!seen.insert(destination).second) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + address);
        }
        const UniValue& amountValue = entry["amount"];
        // Only a JSON number passes, so a quoted amount is refused here. get_int64 then throws for
        // a number that is not a whole one, such as 1.5.
        if (!amountValue.isNum()) throw std::runtime_error("Amount is not a number or string");
        const int64_t amount = amountValue.get_int64();
        // One unsigned comparison covers both ends of the range. A negative amount wraps to a huge
        // value, -1 becoming 18446744073709551615, and so lands above MAX_AMOUNT. Zero gets
        // through and is refused separately below.
        if (static_cast<uint64_t>(amount) > static_cast<uint64_t>(MAX_AMOUNT)) {
            throw std::runtime_error("Amount out of range");
        }
        if (amount == 0) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Invalid amount for send");
        recipients.push_back(CSendRecipient{BuildDestinationScript(destination), amount, false});
        // The amount was range-checked above and total came from the previous round, so both meet
        // the precondition of AddToTotal.
        total = AddToTotal(total, amount);
    }
    RequireUnlockedWallet(*wallet);

    // No account is named here, so nullopt is passed in its place, and the required depth is fixed
    // at 1 confirmation.
    if (total > wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, 1, std::nullopt)) {
        throw MakeRPCErrorObject(RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    }
    CAmount fee = 0;
    CreateAndCommit(*wallet, recipients, wtx, options, fee);

    UniValue reply(UniValue::VOBJ);
    // The amount leaves out the fee, which is reported separately; the payment costs the wallet
    // the sum of the two.
    reply.pushKV("amount", total);
    reply.pushKV("fee", fee);
    reply.pushKV("multisig_txset", "");
    reply.pushKV("tx_blob", "");
    reply.pushKV("tx_hash", wtx.GetHash().HexText());
    reply.pushKV("tx_key", "");
    reply.pushKV("tx_metadata", "");
    reply.pushKV("unsigned_txset", "");
    return reply;
}

// The name lists map named arguments to positions, so their order must match the indices the
// commands read. Their lengths, 6, 8, 8 and 12, equal the upper parameter limits tested in the
// commands. A new parameter needs a change in both places and in the help text.
const CRPCCommand PAYMENT_ROWS[] = {
    {"wallet", "sendfrom", &sendfrom, {"fromaccount", "toaddress", "amount", "minconf", "comment", "comment_to"}},
    {"wallet",
     "sendmany",
     &sendmany,
     {"fromaccount", "amounts", "minconf", "comment", "subtractfeefrom", "replaceable", "conf_target", "estimate_mode"}},
    {"wallet",
     "sendtoaddress",
     &sendtoaddress,
     {"address", "amount", "comment", "comment_to", "subtractfeefromamount", "replaceable", "conf_target",
      "estimate_mode"}},
    {"wallet",
     "transfer",
     &transfer,
     {"destinations", "account_index", "subaddr_indices", "priority", "mixin", "ring_size", "unlock_time",
      "payment_id", "get_tx_key", "do_not_relay", "get_tx_hex", "get_tx_metadata"}},
};

} // namespace

// The row count is taken from the array itself, so a command added to the table is included
// without further changes.
WalletCommandRows PaymentCommandRows() { return WalletCommandRows{PAYMENT_ROWS, std::size(PAYMENT_ROWS)}; }
