/*
 * Implements the wallet's address commands: handing out receiving and change addresses, tying
 * addresses to accounts, adding multisig and witness addresses, and signing messages with an
 * address's key. The table near the end of the code exposes the commands to the RPC server.
 * Commands that create an address follow one order: read the arguments, obtain a key or script,
 * record it in the wallet and its file, and only then return the text of the address. A refused
 * write becomes an RPC error, so an address is not announced unless what it depends on was stored.
 * The address book is shared state, linking each destination to an account name.
 */
#include <rpcwallet/address_commands.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/misc.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/wallet_args.h>
#include <rpcwallet/wallet_commands.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <signing/ownership.h>
#include <signing/sign.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/strencodings.h>
#include <validation/deployments.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// Stored with each address-book entry. Addresses made by getnewaddress, setaccount and
// addwitnessaddress use the first purpose, multisig addresses the second.
const char* const PURPOSE_RECEIVE = "receive";
const char* const PURPOSE_SEND = "send";

// Does not return, so callers can use the key or destination on the next line without a further
// check.
[[noreturn]] void ThrowKeypoolRanOut()
{
    throw MakeRPCErrorObject(RPC_ERR_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
}

// A call answers only once what it wrote is in the wallet file.
void RequireWritten(const CWallet& wallet, bool written)
{
    // The error names the wallet file, which tells the operator which file refused the write.
    if (!written) throw WalletFileNotWritten(wallet.pwalletdbFile->FileName());
}

/**
 * Stores a redeem script in the wallet and its file. One the wallet holds
 * already has its record (a second write of it is refused by the file, and
 * is no failure); any other refusal is the file's and answered with its
 * error, so a caller is never told of an address whose script would be
 * gone after a restart.
 */
void StoreRedeemScript(CWallet& wallet, const CScript& script)
{
    // Without this test, repeating addmultisigaddress with the same keys would fail, because the
    // file refuses a second record for the same script.
    if (wallet.HasRedeemScript(CScriptID(script))) return;
    RequireWritten(wallet, wallet.AddCScript(script));
}

// The address type is settled before a key is taken, so a refused type does not use one up.
// Afterwards the key's scripts and then the address-book entry are stored; if either write fails,
// the caller gets an error and no address, and the key has already left the pool.
UniValue getnewaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    // The wallet pointer is dereferenced further down, so this check has to stay ahead of any use
    // of it.
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 2) {
        throw std::runtime_error(
            "getnewaddress ( \"account\" \"address_type\" )\n"
            "\nReturns a new Yeltcoin address for receiving payments.\n"
            "If 'account' is specified (DEPRECATED), it is added to the address book \n"
            "so payments received with the address will be credited to 'account'.\n"
            "\nArguments:\n"
            "1. \"account\"        (string, optional) DEPRECATED. The account name for the address to be linked to. If not provided, the default account \"\" is used. It can also be set to the empty string \"\" to represent the default account. The account does not need to exist, it will be created if there is no account by the given name.\n"
            "2. \"address_type\"   (string, optional) The address type to use. Options are \"p2sh-segwit\" and \"bech32\". Default is set by -addresstype.\n"
            "\nResult:\n"
            "\"address\"    (string) The new yeltcoin address\n" +
            BuildHelpExamples("getnewaddress", ""));
    }
    WalletCommandLock lock(*wallet);

    std::string account;
    // An argument left out reads as null, the same as an explicit null, so the account stays the
    // empty string, which is the default account.
    if (!request.params[0].isNull()) account = ParseAccountName(request.params[0]);
    AddressType type = g_walletSettings.addressType;
    if (!request.params[1].isNull()) {
        type = ReadAddressTypeParam(request.params[1], g_walletSettings.addressType);
        // Applies to a type named in the call. The legacy type is accepted only on regtest; the
        // error on other chains comes before any key is touched.
        if (type == ADDRESS_TYPE_LEGACY && GetChainNameFromArgs() != "regtest") {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Legacy address type not supported");
        }
    }

    // Refilling needs private keys, so a locked wallet skips it and lives on the keys already in
    // its pool. The result is ignored because a failed refill does no harm while keys remain; an
    // empty pool shows up when the key is taken.
    if (!wallet->IsKeyStoreLocked()) (void)wallet->TopUpKeyPool(0);
    CPubKey key;
    // The key leaves the pool in the file first: whatever is refused after
    // that, the key stays the wallet's and is never handed out.
    if (!wallet->TakeKeyFromPool(key, false)) ThrowKeypoolRanOut();
    // The scripts for the chosen type must be known before the address is given out, or the wallet
    // might not recognise payments to it.
    RequireWritten(*wallet, wallet->LearnKeyScripts(key, type));
    const CTxDestination destination = GetDestinationForPubKey(key, type);
    RequireWritten(*wallet, wallet->SetAddressBookEntry(destination, account, PURPOSE_RECEIVE));
    return FormatAddress(destination);
}

UniValue getaccountaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "getaccountaddress \"account\"\n"
            "\nDEPRECATED. Returns the current Yeltcoin address for receiving payments to this account.\n"
            "\nArguments:\n"
            "1. \"account\"       (string, required) The account name for the address. It can also be set to the empty string \"\" to represent the default account. The account does not need to exist, it will be created and a new address created  if there is no account by the given name.\n"
            "\nResult:\n"
            "\"address\"          (string) The account yeltcoin address\n"
            "\nExamples:\n" +
            BuildCliExample("getaccountaddress", "") + BuildCliExample("getaccountaddress", "\"\"") +
            BuildCliExample("getaccountaddress", "\"myaccount\"") + BuildCurlExample("getaccountaddress", "\"myaccount\""));
    }
    WalletCommandLock lock(*wallet);

    const std::string account = ParseAccountName(request.params[0]);
    // Passing false asks for the account's current address, so a new one is not forced on each
    // call.
    return FormatAddress(RequireAccountDestination(*wallet, account, false));
}

// Unlike getnewaddress, this reserves a key first and then keeps it in a separate step, so a key
// whose removal from the pool cannot be recorded can still be given back.
UniValue getrawchangeaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "getrawchangeaddress ( \"address_type\" )\n"
            "\nReturns a new Yeltcoin address, for receiving change.\n"
            "This is for use with raw transactions, NOT normal use.\n"
            "\nArguments:\n"
            "1. \"address_type\"           (string, optional) The address type to use. Options are \"legacy\", \"p2sh-segwit\", and \"bech32\". Default is set by -changetype.\n"
            "\nResult:\n"
            "\"address\"    (string) The address\n" +
            BuildHelpExamples("getrawchangeaddress", ""));
    }
    WalletCommandLock lock(*wallet);

    // Done before the type is read, and kept when it is refused.
    if (!wallet->IsKeyStoreLocked()) (void)wallet->TopUpKeyPool(0);
    // The change type wins when it is set, otherwise the general address type applies; an explicit
    // argument overrides both.
    AddressType type =
        g_walletSettings.changeType != ADDRESS_TYPE_NONE ? g_walletSettings.changeType : g_walletSettings.addressType;
    if (!request.params[0].isNull()) type = ReadAddressTypeParam(request.params[0], type);

    CReserveKey reserved(wallet);
    CPubKey key;
    if (!reserved.ObtainReservedKey(key, true)) ThrowKeypoolRanOut();
    // The pool position and the pool kind are copied out before the keep call, because the failure
    // path needs them to put the key back in the right place.
    const int64_t index = reserved.nPoolIndex;
    const bool internal = reserved.fIsInternal;
    if (!reserved.KeepReservedKey()) {
        // No one gets the key: it stays in the pool where the file has it.
        wallet->ReturnUnkeptPoolKey(index, internal, key);
        // Passing false makes this throw every time, so a failed keep never reaches the code that
        // returns an address.
        RequireWritten(*wallet, false);
    }
    RequireWritten(*wallet, wallet->LearnKeyScripts(key, type));
    // No address-book entry: the wallet takes the address for change.
    return FormatAddress(GetDestinationForPubKey(key, type));
}

// Scans the whole address book for an exact match on the account name. An unknown account gives an
// empty array, not an error. The purpose is not looked at, so multisig addresses assigned to the
// account are listed too.
UniValue getaddressesbyaccount(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "getaddressesbyaccount \"account\"\n"
            "\nDEPRECATED. Returns the list of addresses for the given account.\n"
            "\nArguments:\n"
            "1. \"account\"        (string, required) The account name.\n"
            "\nResult:\n"
            "[                     (json array of string)\n"
            "  \"address\"         (string) a yeltcoin address associated with the given account\n"
            "  ,...\n"
            "]\n" +
            BuildHelpExamples("getaddressesbyaccount", "\"tabby\""));
    }
    WalletCommandLock lock(*wallet);

    const std::string account = ParseAccountName(request.params[0]);
    UniValue result(UniValue::VARR);
    for (const auto& item : wallet->mapAddressBook) {
        if (item.second.strLabel == account) result.push_back(FormatAddress(item.first));
    }
    return result;
}

// Moves an address to another account. Before the label changes, the address's previous account is
// given a new current address if it was still handing out this one. If the pool has no key for
// that, the call fails with the old label still in place.
UniValue setaccount(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "setaccount \"address\" \"account\"\n"
            "\nDEPRECATED. Sets the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"address\"         (string, required) The yeltcoin address to be associated with an account.\n"
            "2. \"account\"         (string, optional) The account to assign the address to.\n" +
            BuildHelpExamples("setaccount", "\"address\" \"tabby\"", "\"address\", \"tabby\""));
    }
    WalletCommandLock lock(*wallet);

    const CTxDestination destination = ParseAddress(request.params[0].get_str());
    if (!IsDestinationValid(destination)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address");
    }
    std::string account;
    if (!request.params[1].isNull()) account = ParseAccountName(request.params[1]);
    // Only a result of OWN_NO is refused; every other degree of ownership passes.
    if (IsMineDestination(*wallet, destination, SIGNATURE_VERSION_LEGACY) == OWN_NO) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, "setaccount can only be used with own address");
    }

    const auto old = wallet->mapAddressBook.find(destination);
    if (old != wallet->mapAddressBook.end()) {
        // Copied, not referenced, since the calls below work on the wallet while this name is
        // still needed.
        const std::string oldAccount = old->second.strLabel;
        // The old account must not keep handing out an address that now belongs elsewhere.
        if (RequireAccountDestination(*wallet, oldAccount, false) == destination) {
            (void)RequireAccountDestination(*wallet, oldAccount, true);
        }
    }
    // Comes after the old account has been dealt with, because that step depends on the label the
    // address had before. An address with no entry yet skips the step and is simply added.
    RequireWritten(*wallet, wallet->SetAddressBookEntry(destination, account, PURPOSE_RECEIVE));
    return NullUniValue;
}

// Builds the redeem script from the required count and the keys, stores it, derives the address of
// the chosen type and files it under the account. All arguments are read before the first write,
// so a bad address type, for example, leaves no script behind.
UniValue addmultisigaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 4) {
        throw std::runtime_error(
            "addmultisigaddress nrequired [\"key\",...] ( \"account\" \"address_type\" )\n"
            "\nAdd a nrequired-to-sign multisignature address to the wallet. Requires a new wallet backup.\n"
            "Each key is a Yeltcoin address or hex-encoded public key.\n"
            "If 'account' is specified (DEPRECATED), assign address to that account.\n"
            "\nArguments:\n"
            "1. nrequired                      (numeric, required) The number of required signatures out of the n keys or addresses.\n"
            "2. \"keys\"                         (string, required) A json array of yeltcoin addresses or hex-encoded public keys\n"
            "     [\n"
            "       \"address\"                  (string) yeltcoin address or hex-encoded public key\n"
            "       ...,\n"
            "     ]\n"
            "3. \"account\"                      (string, optional) DEPRECATED. An account to assign the addresses to.\n"
            "4. \"address_type\"                 (string, optional) The address type to use. Options are \"legacy\", \"p2sh-segwit\", and \"bech32\". Default is set by -addresstype.\n"
            "\nResult:\n"
            "{\n"
            "  \"address\":\"multisigaddress\",    (string) The value of the new multisig address.\n"
            "  \"redeemScript\":\"script\"         (string) The string value of the hex-encoded redemption script.\n"
            "}\n"
            "\nResult (with -deprecatedrpc=addmultisigaddress):\n"
            "\"address\"                         (string) A yeltcoin address associated with the keys.\n"
            "\nExamples:\n"
            "\nAdd a multisig address from 2 addresses\n" +
            BuildCliExample("addmultisigaddress", "2 \"[\\\"address1\\\",\\\"address2\\\"]\"") +
            "\nAs json rpc call\n" + BuildCurlExample("addmultisigaddress", "2, \"[\\\"address1\\\",\\\"address2\\\"]\""));
    }
    WalletCommandLock lock(*wallet);

    std::string account;
    if (!request.params[2].isNull()) account = ParseAccountName(request.params[2]);
    const int required = request.params[0].get_int();
    const std::vector<CPubKey> keys = ReadMultisigKeys(*wallet, request.params[1]);
    AddressType type = g_walletSettings.addressType;
    if (!request.params[3].isNull()) type = ReadAddressTypeParam(request.params[3], type);

    const CScript redeemScript = BuildMultisigRedeemScript(required, keys);
    // Stored before the destination is derived, so a refused write stops the command while there
    // is still no address to report.
    StoreRedeemScript(*wallet, redeemScript);
    const CTxDestination destination = wallet->AddScriptAndDestination(redeemScript, type);
    RequireWritten(*wallet, wallet->SetAddressBookEntry(destination, account, PURPOSE_SEND));

    // The older reply was the bare address string, still given when the operator allows it.
    // Otherwise the reply is an object that also carries the redeem script, which cosigners need
    // in order to spend.
    if (IsDeprecatedRPCAllowed("addmultisigaddress")) return FormatAddress(destination);
    UniValue result(UniValue::VOBJ);
    result.pushKV("address", FormatAddress(destination));
    result.pushKV("redeemScript", HexEncode(redeemScript.begin(), redeemScript.end()));
    return result;
}

// The witness form of a destination the wallet can solve.
struct WitnessForm {
    // Meaningful only when found is true.
    CTxDestination result;
    // True when the given destination is itself a witness address, or a script hash whose redeem
    // script is a witness program. The caller then has nothing new to store.
    bool alreadyWitness = false;
    bool found = false;
};

// Handles three kinds of destination. A key hash or an ordinary redeem script is wrapped into a
// witness program, which counts only if the wallet can solve it. A script hash already holding a
// witness program yields that inner program. A native witness address is returned as it is, with
// no wallet check. Anything else, including a script hash the wallet does not know, leaves found
// false.
WitnessForm FindWitnessForm(const CWallet& wallet, const CTxDestination& destination)
{
    WitnessForm form;
    auto wrap = [&](const CScript& script) {
        const CScript program = BuildWitnessWrapperScript(script);
        // Solvability is tested first, so result is filled only for a program the wallet has the
        // data to spend. This is also where a key unsuitable for witness use drops out.
        form.found = IsSolvable(wallet, program) && GetDestinationFromScript(program, form.result);
    };
    if (const CKeyID* key = std::get_if<CKeyID>(&destination)) {
        wrap(BuildDestinationScript(*key));
    } else if (const CScriptID* id = std::get_if<CScriptID>(&destination)) {
        CScript redeemScript;
        if (wallet.FindRedeemScript(*id, redeemScript)) {
            int version = 0;
            std::vector<unsigned char> program;
            // Tells an address that already embeds a witness program from a plain script. Wrapping
            // the former again would nest one witness program in another.
            if (redeemScript.ParseWitnessProgram(version, program)) {
                form.found = GetDestinationFromScript(redeemScript, form.result);
                form.alreadyWitness = true;
            } else {
                wrap(redeemScript);
            }
        }
    } else if (std::holds_alternative<WitnessV0KeyHash>(destination) ||
               std::holds_alternative<WitnessV0ScriptHash>(destination)) {
        form.result = destination;
        form.alreadyWitness = true;
        form.found = true;
    }
    return form;
}

// Finds the witness form, optionally embeds it in P2SH, then either confirms that the input
// already was that address or stores the new one. The deprecation switch and the activation check
// come first, so a refused call changes nothing in the wallet.
UniValue addwitnessaddress(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "addwitnessaddress \"address\" ( p2sh )\n"
            "\nDEPRECATED: set the address_type argument of getnewaddress, or option -addresstype=[bech32|p2sh-segwit] instead.\n"
            "Add a witness address for a script (with pubkey or redeemscript known). Requires a new wallet backup.\n"
            "It returns the witness script.\n"
            "\nArguments:\n"
            "1. \"address\"       (string, required) An address known to the wallet\n"
            "2. p2sh            (bool, optional, default=true) Embed inside P2SH\n"
            "\nResult:\n"
            "\"witnessaddress\",  (string) The value of the new address (P2SH or BIP173).\n"
            "}\n");
    }
    if (!IsDeprecatedRPCAllowed("addwitnessaddress")) {
        throw MakeRPCErrorObject(
            RPC_ERR_METHOD_DEPRECATED,
            "addwitnessaddress is deprecated and will be fully removed in v0.17. To use addwitnessaddress in v0.16, "
            "restart yeltcoind with -deprecatedrpc=addwitnessaddress.\nProjects should transition to using the "
            "address_type argument of getnewaddress, or option -addresstype=[bech32|p2sh-segwit] instead.\n");
    }
    {
        // cs_main is needed only for reading the tip, so it is limited to this block and released
        // before the wallet is used.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        if (!IsSegwitActiveAfter(chainActive.Tip(), GetGlobalChainParams().GetConsensus()) &&
            !g_argStore.GetFlagArg("-walletprematurewitness", false)) {
            throw MakeRPCErrorObject(RPC_ERR_WALLET, "Segregated witness not enabled on network");
        }
    }

    const CTxDestination destination = ParseAddress(request.params[0].get_str());
    if (!IsDestinationValid(destination)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address");
    }
    // Embedding in P2SH is the default; only an explicit false gives the native form.
    const bool p2sh = request.params[1].isNull() || request.params[1].get_bool();

    WitnessForm form = FindWitnessForm(*wallet, destination);
    if (!form.found) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET,
                                 "Public key or redeemscript not known to wallet, or the key is uncompressed");
    }
    // Built before the next line replaces the result, because the P2SH address is the hash of this
    // very script.
    const CScript witnessProgram = BuildDestinationScript(form.result);
    if (p2sh) form.result = CScriptID(witnessProgram);
    if (form.alreadyWitness) {
        // A witness address can only be confirmed, not converted. A P2SH address around a witness
        // program with p2sh true is unwrapped, hashed again and equals the input, so it is
        // returned. With p2sh false the inner address differs and the call fails. A native address
        // behaves the other way round.
        if (!(form.result == destination)) {
            throw MakeRPCErrorObject(RPC_ERR_WALLET, "Cannot convert between witness address types");
        }
    } else {
        // The program is stored even when the native form is returned, and before the address-book
        // entry, so a refused script leaves no entry for an address the wallet could not fully
        // handle.
        StoreRedeemScript(*wallet, witnessProgram);
        RequireWritten(*wallet, wallet->SetAddressBookEntry(form.result, "", PURPOSE_RECEIVE));
    }
    return FormatAddress(form.result);
}

// Works only for addresses that stand for a single key hash. Script and witness addresses parse
// correctly but are refused, because they do not name one key directly in this form.
UniValue signmessage(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "signmessage \"address\" \"message\"\n"
            "\nSign a message with the private key of an address" +
            PassphraseHelpSuffix(wallet) +
            "\n"
            "\nArguments:\n"
            "1. \"address\"         (string, required) The yeltcoin address to use for the private key.\n"
            "2. \"message\"         (string, required) The message to create a signature of.\n"
            "\nResult:\n"
            "\"signature\"          (string) The signature of the message encoded in base 64\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 30 seconds\n" +
            BuildCliExample("walletpassphrase", "\"mypassphrase\" 30") + "\nCreate the signature\n" +
            BuildCliExample("signmessage", "\"address\" \"my message\"") + "\nVerify the signature\n" +
            BuildCliExample("verifymessage", "\"address\" \"signature\" \"my message\"") + "\nAs json rpc\n" +
            BuildCurlExample("signmessage", "\"address\", \"my message\""));
    }
    WalletCommandLock lock(*wallet);
    // Checked before the address is parsed, so a locked wallet reports that first, even when the
    // address is also wrong.
    RequireUnlockedWallet(*wallet);

    const std::string& address = request.params[0].get_str();
    const std::string& message = request.params[1].get_str();
    const CTxDestination destination = ParseAddress(address);
    if (!IsDestinationValid(destination)) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Invalid address");
    const CKeyID* keyId = std::get_if<CKeyID>(&destination);
    if (keyId == nullptr) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Address does not refer to key");

    CKey key; // locked memory, wiped when it goes
    // Fails for an address the wallet does not own, and also where it can supply no private key
    // for it.
    if (!wallet->FindKey(*keyId, key)) throw MakeRPCErrorObject(RPC_ERR_WALLET, "Private key not available");
    std::vector<unsigned char> signature;
    // The signature has to be recoverable because verifymessage is given only the address, the
    // signature and the message. The public key is worked out from the signature and then compared
    // with the address.
    if (!key.SignRecoverable(SignedMessageHash(message), signature)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Sign failed");
    }
    return Base64EncodeBytes(signature.data(), signature.size());
}

// The names in each row let callers pass arguments by name, so they must stand in the same order
// as the positions the handler reads. For setaccount, address is position 0 and account position
// 1. A new command is reachable only once it has a row here.
const CRPCCommand ADDRESS_ROWS[] = {
    {"wallet", "addmultisigaddress", &addmultisigaddress, {"nrequired", "keys", "account", "address_type"}},
    {"hidden", "addwitnessaddress", &addwitnessaddress, {"address", "p2sh"}},
    {"wallet", "getaccountaddress", &getaccountaddress, {"account"}},
    {"wallet", "getaddressesbyaccount", &getaddressesbyaccount, {"account"}},
    {"wallet", "getnewaddress", &getnewaddress, {"account", "address_type"}},
    {"wallet", "getrawchangeaddress", &getrawchangeaddress, {"address_type"}},
    {"wallet", "setaccount", &setaccount, {"address", "account"}},
    {"wallet", "signmessage", &signmessage, {"address", "message"}},
};

} // namespace

// Wraps the wallet's account lookup so that failure is always the keypool error and the returned
// destination is always filled in. With forceNew the account gets a new address even if its
// current one would still do, which is how setaccount detaches an address that has moved.
CTxDestination RequireAccountDestination(CWallet& wallet, const std::string& account, bool forceNew)
{
    CTxDestination destination;
    if (!wallet.GetAccountReceiveDestination(destination, account, forceNew)) ThrowKeypoolRanOut();
    return destination;
}

// Hands out the table's address and length, not a copy, which works because the table has static
// storage. The length is taken from the array, so adding a row needs no change here.
WalletCommandRows AddressCommandRows() { return WalletCommandRows{ADDRESS_ROWS, std::size(ADDRESS_ROWS)}; }
