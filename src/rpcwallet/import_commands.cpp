// Importing keys, addresses, scripts and public keys: importprivkey,
// importaddress, importpubkey, and importmulti with its request reader.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/wallet_commands.h>
#include <script/script_text.h>
#include <signing/ownership.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <wallet/addresstype.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The note ends in a newline, so importaddress can continue with its own remark right after it and
// the other help texts can go straight on to their examples.
const char* const RESCAN_NOTE =
    "\nNote: This call can take minutes to complete if rescan is true, during that time, other rpc calls\n"
    "may report that the imported key exists but related transactions are still missing, leading to temporarily\n"
    "incorrect/bogus balances and unspent outputs until rescan completes.\n";

// Thrown only by ReserveRescan, so it belongs to the single imports; importmulti does not refuse
// pruned mode up front.
const char* const PRUNED_RESCAN = "Rescan is disabled in pruned mode";
const char* const RESCAN_RUNNING = "Wallet is currently rescanning. Abort existing rescan or wait.";
// A rescan from a time starts this long before it.
constexpr int64_t RESCAN_MARGIN_SECONDS = 7200;

// Thrown wherever a watch-only import meets a script the wallet can already spend, and by
// ImportPlain for a private key it already holds.
const char* const ALREADY_SPENDABLE = "The wallet already contains the private key for this address or script";

// Builds the error object without throwing it. Callers either throw the result, which makes the
// exception type UniValue, or store it as a value, as importmulti does in its per-request results.
UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

// A record the file refused fails the call with the wallet file's error,
// also inside importmulti, whose entries report error objects.
void RequireWritten(const CWallet& wallet, bool written)
{
    // The text of the file error is repacked as a UniValue because ImportMultiEntry keeps the
    // message of a UniValue, while it replaces any std::exception with a generic one.
    if (!written) throw Error(RPC_ERR_MISC, WalletFileNotWritten(wallet.pwalletdbFile->FileName()).what());
}

// The store refuses a script too long to spend; any other refusal is the file's.
void AddRedeemScript(CWallet& wallet, const CScript& script)
{
    // Returning here is the only way out without an exception: the size test throws for an
    // oversized script, and the last line passes false, which makes RequireWritten throw.
    if (wallet.AddCScript(script)) return;
    if (script.size() > MAX_PUSH_BYTES) throw Error(RPC_ERR_WALLET, "Error adding p2sh redeemScript to wallet");
    RequireWritten(wallet, false);
}

// Writes the address book entry with the purpose "receive" and throws if the file refuses it, so
// callers need not check a result.
void StoreLabel(CWallet& wallet, const CTxDestination& destination, const std::string& label)
{
    RequireWritten(wallet, wallet.SetAddressBookEntry(destination, label, "receive"));
}

// True only for exactly OWN_SPENDABLE. A script that is merely watched gives false, so watching it
// again is not refused with ALREADY_SPENDABLE.
bool IsSpendable(const CWallet& wallet, const CScript& script)
{
    return IsMineScript(wallet, script, SIGNATURE_VERSION_LEGACY) == OWN_SPENDABLE;
}

// The rescan checks of the single imports: refused in pruned mode, and while
// another rescan holds the wallet.
void ReserveRescan(WalletRescanReservation& reserver)
{
    // Pruned mode is tested first, so a call refused for that reason never takes the reservation.
    if (fPruneMode) throw Error(RPC_ERR_WALLET, PRUNED_RESCAN);
    if (!reserver.reserve()) throw Error(RPC_ERR_WALLET, RESCAN_RUNNING);
}

// A null argument counts as absent, so a caller can skip the label and still pass a later
// argument, as in ["key", null, false]. A value that is present but not a string makes get_str
// throw.
std::string OptionalLabel(const UniValue& params, size_t index)
{
    return params.size() > index && !params[index].isNull() ? params[index].get_str() : std::string();
}

// Treats null like a missing argument, as OptionalLabel does, and then returns the fallback. A
// value of another type is not converted: get_bool throws.
bool OptionalFlag(const UniValue& params, size_t index, bool fallback)
{
    return params.size() > index && !params[index].isNull() ? params[index].get_bool() : fallback;
}

// --- importprivkey ---

UniValue importprivkey(const JSONRPCRequest& request)
{
    // Imports one private key in two stages: under the wallet lock it labels the key's
    // destinations and stores the key with its scripts, then, with the lock released, it rescans
    // the chain if asked.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    // A help request and a wrong number of arguments share one path: both throw the usage text,
    // before anything is read or changed.
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 3) {
        throw std::runtime_error(
            std::string("importprivkey \"privkey\" ( \"label\" ) ( rescan )\n"
                        "\nAdds a private key (as returned by dumpprivkey) to your wallet. Requires a new wallet "
                        "backup.\n") +
            PassphraseHelpSuffix(wallet) +
            "\nArguments:\n"
            "1. \"privkey\"          (string, required) The private key (see dumpprivkey)\n"
            "2. \"label\"            (string, optional, default=\"\") An optional label\n"
            "3. rescan               (boolean, optional, default=true) Rescan the wallet for transactions\n" +
            RESCAN_NOTE +
            "\nExamples:\n"
            "\nDump a private key\n" +
            BuildCliExample("dumpprivkey", "\"myaddress\"") + "\nImport the private key with rescan\n" +
            BuildCliExample("importprivkey", "\"mykey\"") + "\nImport using a label and without rescan\n" +
            BuildCliExample("importprivkey", "\"mykey\" \"testing\" false") +
            BuildCurlExample("importprivkey", "\"mykey\", \"testing\", false"));
    }

    // The reservation and the rescan flag are declared outside the locked block because the rescan
    // after that block still needs both.
    WalletRescanReservation reserver(*wallet);
    bool rescan = true;
    {
        WalletCommandLock lock(*wallet);
        // Storing a private key needs the wallet unlocked. importaddress and importpubkey have no
        // such check, since they store only scripts and public keys.
        RequireUnlockedWallet(*wallet);

        // A copy that is not const, so that its bytes can be overwritten once the key has been
        // read.
        std::string text = request.params[0].get_str();
        const std::string label = OptionalLabel(request.params, 1);
        rescan = OptionalFlag(request.params, 2, true);
        // Reserving before the key is decoded means that a refused rescan fails the call with
        // nothing imported.
        if (rescan) ReserveRescan(reserver);

        const CKey key = ReadPrivateKey(text);
        // The encoded private key is wiped from this copy as soon as the CKey exists, as nothing
        // below needs the text.
        CleanseMemory(text.data(), text.size());
        const CPubKey pubkey = key.DerivePubKey();
        const CKeyID id = pubkey.GetKeyId();

        // The import can change which outputs count as the wallet's own, so results cached per
        // transaction are dropped before the first change.
        wallet->InvalidateTxCaches();
        // One public key can be paid through several address forms. Each gets the label, so a
        // payment to any of them shows it.
        for (const CTxDestination& destination : GetAllDestinationsForPubKey(pubkey)) {
            StoreLabel(*wallet, destination, label);
        }
        // A key already held keeps what it has; only its labels change.
        if (wallet->HaveKey(id)) return NullUniValue;

        // Its birth is unknown, so a rescan for it must start at the beginning.
        wallet->UpdateEarliestKeyTime(1);
        // Set before AddKeyPubKey, the same order AddKeyWithTime uses, so that the birth time is
        // in place when the key is written.
        wallet->mapKeyBirthMetadata[id].nBirthTime = 1;
        // The store is unlocked: only the file refuses the key.
        RequireWritten(*wallet, wallet->AddKeyPubKey(key, pubkey));
        // Runs after the key is stored, and a refused write here fails the call just as a refused
        // key does.
        RequireWritten(*wallet, wallet->LearnAllKeyScripts(pubkey));
    }
    // Starting at 0 covers the whole chain, in line with the unknown birth time recorded above.
    // The wallet lock was released at the end of the block; the reservation is still held and is
    // handed to the rescan.
    if (rescan) (void)wallet->RescanFromTime(0, reserver, true);
    return NullUniValue;
}

} // namespace

// --- shared by importaddress and importpubkey ---

void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& label, bool isRedeemScript)
{
    // A redeem script skips this test, because what matters there is whether its script-hash
    // output is spendable. The nested call through ImportWatchDestination tests exactly that.
    if (!isRedeemScript && IsSpendable(wallet, script)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);

    // Dropped even if the script turns out to be watched already, because the redeem script or the
    // label may still change below.
    wallet.InvalidateTxCaches();
    // The store takes any watched script: only the file refuses one.
    if (!wallet.HasWatchScript(script)) RequireWritten(wallet, wallet.AddWatchOnlyWithTime(script, 0));

    // The redeem script has to be in the store before its script-hash output is handled: a hash
    // does not reveal its script, so the spendable test in the nested call depends on the stored
    // copy.
    if (isRedeemScript) {
        const CScriptID id(script);
        if (!wallet.HasRedeemScript(id)) AddRedeemScript(wallet, script);
        ImportWatchDestination(wallet, id, label);
        // The nested call has already labelled the script-hash destination. Falling through would
        // go on to label whatever the redeem script itself pays.
        return;
    }
    CTxDestination destination;
    // A script that does not resolve to a single destination, such as an unusual raw script, is
    // watched without a label, since address book entries are kept by destination.
    if (GetDestinationFromScript(script, destination)) {
        StoreLabel(wallet, destination, label);
    }
}

// Turns the destination into its output script and watches that. Callers holding only an address
// or a hash use this; callers holding the script itself use ImportWatchScript.
void ImportWatchDestination(CWallet& wallet, const CTxDestination& destination, const std::string& label)
{
    ImportWatchScript(wallet, BuildDestinationScript(destination), label, false);
    // ImportWatchScript labels only what it can read back from the script, so the destination the
    // caller named is labelled here as well. When the two are the same, the same entry is simply
    // written again.
    if (IsDestinationValid(destination)) StoreLabel(wallet, destination, label);
}

namespace {

// --- importaddress ---

UniValue importaddress(const JSONRPCRequest& request)
{
    // Watches an address or a raw script. The argument is tried as an address first and as hex
    // second, and the p2sh flag makes sense only for the second.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 4) {
        throw std::runtime_error(
            std::string("importaddress \"address\" ( \"label\" rescan p2sh )\n"
                        "\nAdds a script (in hex) or address that can be watched as if it were in your wallet but "
                        "cannot be used to spend. Requires a new wallet backup.\n"
                        "\nArguments:\n"
                        "1. \"script\"           (string, required) The hex-encoded script (or address)\n"
                        "2. \"label\"            (string, optional, default=\"\") An optional label\n"
                        "3. rescan               (boolean, optional, default=true) Rescan the wallet for "
                        "transactions\n"
                        "4. p2sh                 (boolean, optional, default=false) Add the P2SH version of the "
                        "script as well\n") +
            RESCAN_NOTE +
            "If you have the full public key, you should call importpubkey instead of this.\n"
            "\nNote: If you import a non-standard raw script in hex form, outputs sending to it will be treated\n"
            "as change, and not show up in many RPCs.\n"
            "\nExamples:\n"
            "\nImport a script with rescan\n" +
            BuildCliExample("importaddress", "\"myscript\"") + "\nImport using a label without rescan\n" +
            BuildCliExample("importaddress", "\"myscript\" \"testing\" false") +
            BuildCurlExample("importaddress", "\"myscript\", \"testing\", false"));
    }

    const std::string label = OptionalLabel(request.params, 1);
    const bool rescan = OptionalFlag(request.params, 2, true);
    WalletRescanReservation reserver(*wallet);
    // Taken before the wallet lock and before the address is parsed, so a refused rescan leaves
    // the wallet unchanged.
    if (rescan) ReserveRescan(reserver);
    const bool p2sh = OptionalFlag(request.params, 3, false);

    {
        WalletCommandLock lock(*wallet);
        const std::string& text = request.params[0].get_str();
        const CTxDestination destination = ParseAddress(text);
        if (IsDestinationValid(destination)) {
            // An address carries no script bytes that could serve as a redeem script, so the flag
            // cannot be honoured and the call fails before anything is stored.
            if (p2sh) {
                throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY,
                            "Cannot use the p2sh flag with an address - use a script instead");
            }
            ImportWatchDestination(*wallet, destination, label);
        } else if (IsHexString(text)) {
            const std::vector<unsigned char> bytes = DecodeHexString(text);
            // Here p2sh becomes isRedeemScript: with false only the given script is watched, with
            // true its script-hash output is watched and labelled too.
            ImportWatchScript(*wallet, CScript(bytes.begin(), bytes.end()), label, p2sh);
        } else {
            throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address or script");
        }
    }
    if (rescan) {
        (void)wallet->RescanFromTime(0, reserver, true);
        // Comes after the rescan, so that transactions the rescan has just found are considered as
        // well.
        wallet->ResubmitPendingTxs();
    }
    return NullUniValue;
}

// --- importpubkey ---

UniValue importpubkey(const JSONRPCRequest& request)
{
    // Watches everything that pays one public key: each of its address forms and the script that
    // names the key directly.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 3) {
        throw std::runtime_error(
            std::string("importpubkey \"pubkey\" ( \"label\" rescan )\n"
                        "\nAdds a public key (in hex) that can be watched as if it were in your wallet but cannot "
                        "be used to spend. Requires a new wallet backup.\n"
                        "\nArguments:\n"
                        "1. \"pubkey\"           (string, required) The hex-encoded public key\n"
                        "2. \"label\"            (string, optional, default=\"\") An optional label\n"
                        "3. rescan               (boolean, optional, default=true) Rescan the wallet for "
                        "transactions\n") +
            RESCAN_NOTE +
            "\nExamples:\n"
            "\nImport a public key with rescan\n" +
            BuildCliExample("importpubkey", "\"mypubkey\"") + "\nImport using a label without rescan\n" +
            BuildCliExample("importpubkey", "\"mypubkey\" \"testing\" false") +
            BuildCurlExample("importpubkey", "\"mypubkey\", \"testing\", false"));
    }

    const std::string label = OptionalLabel(request.params, 1);
    const bool rescan = OptionalFlag(request.params, 2, true);
    WalletRescanReservation reserver(*wallet);
    if (rescan) ReserveRescan(reserver);

    const std::string& text = request.params[0].get_str();
    // The format and the curve point are both checked before the wallet is locked, so a bad key
    // fails the call without storing a script.
    if (!IsHexString(text)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Pubkey must be a hex string");
    const CPubKey pubkey(DecodeHexString(text));
    if (!pubkey.IsValidPoint()) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Pubkey is not a valid public key");

    {
        WalletCommandLock lock(*wallet);
        // A throw from any of these imports ends the call, for example when the wallet can already
        // spend one of the forms.
        for (const CTxDestination& destination : GetAllDestinationsForPubKey(pubkey)) {
            ImportWatchDestination(*wallet, destination, label);
        }
        // An output can also pay to the bare public key instead of a hash of it. That script
        // differs from those built for the destinations above, so it has to be watched separately.
        ImportWatchScript(*wallet, BuildPubKeyScript(pubkey), label, false);
        RequireWritten(*wallet, wallet->LearnAllKeyScripts(pubkey));
    }
    if (rescan) {
        (void)wallet->RescanFromTime(0, reserver, true);
        wallet->ResubmitPendingTxs();
    }
    return NullUniValue;
}

// --- importmulti ---

void WatchWithTime(CWallet& wallet, const CScript& script, int64_t birthTime)
{
    wallet.InvalidateTxCaches();
    RequireWritten(wallet, wallet.AddWatchOnlyWithTime(script, birthTime));
}

// Stores a key with its creation time recorded first, so its "key" record carries it.
void AddKeyWithTime(CWallet& wallet, const CKey& key, const CPubKey& pubkey, int64_t birthTime)
{
    wallet.mapKeyBirthMetadata[pubkey.GetKeyId()].nBirthTime = birthTime;
    RequireWritten(wallet, wallet.AddKeyPubKey(key, pubkey));
    // The wallet's earliest key time is adjusted only once the key has been written; a refused
    // write throws before this line.
    wallet.UpdateEarliestKeyTime(birthTime);
}

// The destination of a key must be the one the request names (or the one
// its hex script pays, when it pays a single destination).
void CheckConsistency(const MultiImportRequest& r, const CKeyID& keyId)
{
    const CTxDestination keyDestination = keyId;
    bool consistent = true;
    if (!r.isHexScript) {
        consistent = r.destination == keyDestination;
    } else {
        CTxDestination scriptDestination;
        // A hex script without a single destination leaves consistent at true: there is nothing to
        // compare the key with, so the key is accepted.
        if (GetDestinationFromScript(r.script, scriptDestination)) consistent = scriptDestination == keyDestination;
    }
    if (!consistent) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Consistency check failed");
}

// Handles a request with a redeem script. The checks on the two scripts come first, then the
// redeem script and its output are stored, and last the private keys, each with the birth time of
// the request.
void ImportPayToScriptHash(CWallet& wallet, const MultiImportRequest& r, int64_t birthTime)
{
    if (!IsHexString(r.redeemScriptHex)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid redeem script");
    const std::vector<unsigned char> bytes = DecodeHexString(r.redeemScriptHex);
    const CScript redeemScript(bytes.begin(), bytes.end());
    if (!r.script.IsScriptHashOutput(true)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid P2SH address / script");
    // The output script (past any key-value operation) must pay to this
    // redeem script, else the wallet would watch and label a script the
    // funds never go to.
    const CScriptID redeemId(redeemScript);
    // Both sides are complete output scripts, so one comparison covers the hash and the form of
    // the output.
    if (CYeltScript(r.script).GetAddressScript() != BuildDestinationScript(redeemId)) {
        throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "The redeem script does not match the scriptPubKey");
    }

    WatchWithTime(wallet, redeemScript, birthTime);
    if (!wallet.HasRedeemScript(redeemId)) AddRedeemScript(wallet, redeemScript);
    const CScript p2shScript = BuildDestinationScript(redeemId);
    // Tested only after the redeem script is stored, because ownership of a script-hash output
    // depends on the script behind it and on the keys the wallet already has.
    if (IsSpendable(wallet, p2shScript)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);
    WatchWithTime(wallet, p2shScript, birthTime);
    // The destination named in the request gets the label; without a valid one there is nothing to
    // label here, though the keys below still receive it.
    if (IsDestinationValid(r.destination)) StoreLabel(wallet, r.destination, r.label);

    for (const std::string& text : r.keys) {
        const CKey key = ReadPrivateKey(text);
        const CPubKey pubkey = key.DerivePubKey();
        assert(key.VerifyPubKey(pubkey));
        const CKeyID id = pubkey.GetKeyId();
        wallet.InvalidateTxCaches();
        // Written before the test for a held key, so a key the wallet already has still gets the
        // new label although the entry is then reported as failed.
        StoreLabel(wallet, id, r.label);
        if (wallet.HaveKey(id)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Already have this key");
        AddKeyWithTime(wallet, key, pubkey, birthTime);
    }
}

// Handles a request without a redeem script. The most specific data wins: a private key first,
// then a public key, and otherwise the script alone is watched. Given both a private and a public
// key, only the private key is used.
void ImportPlain(CWallet& wallet, const MultiImportRequest& r, int64_t birthTime)
{
    // An output handled here belongs to at most one key, so two keys or two public keys in the
    // same entry are refused before anything is read from them.
    if (r.keys.size() > 1 || r.pubkeys.size() > 1) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "More than private key given for one address");
    }
    if (r.keys.size() == 1) {
        const CKey key = ReadPrivateKey(r.keys[0]);
        const CPubKey pubkey = key.DerivePubKey();
        assert(key.VerifyPubKey(pubkey));
        const CKeyID id = pubkey.GetKeyId();
        // Runs before any change to the wallet, so a key that does not fit the request leaves no
        // label behind.
        CheckConsistency(r, id);
        wallet.InvalidateTxCaches();
        StoreLabel(wallet, id, r.label);
        if (wallet.HaveKey(id)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);
        AddKeyWithTime(wallet, key, pubkey, birthTime);
        return;
    }
    if (r.pubkeys.size() == 1) {
        if (!IsHexString(r.pubkeys[0])) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Pubkey must be a hex string");
        const CPubKey pubkey(DecodeHexString(r.pubkeys[0]));
        if (!pubkey.IsValidPoint()) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Pubkey is not a valid public key");
        const CKeyID id = pubkey.GetKeyId();
        CheckConsistency(r, id);
        // The key is watched in two forms, first as a key-hash output, which carries the label,
        // then as the bare public key. Each form is tested for being spendable just before it is
        // watched.
        const CScript keyHashScript = BuildDestinationScript(id);
        if (IsSpendable(wallet, keyHashScript)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);
        WatchWithTime(wallet, keyHashScript, birthTime);
        StoreLabel(wallet, id, r.label);
        const CScript keyScript = BuildPubKeyScript(pubkey);
        if (IsSpendable(wallet, keyScript)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);
        WatchWithTime(wallet, keyScript, birthTime);
        return;
    }
    // No key was given, so the script can only be watched.
    if (IsSpendable(wallet, r.script)) throw Error(RPC_ERR_WALLET, ALREADY_SPENDABLE);
    WatchWithTime(wallet, r.script, birthTime);
    // A request that gave a raw script has its script watched without a label; only one that named
    // an address gets an entry.
    if (!r.isHexScript) StoreLabel(wallet, r.destination, r.label);
}

// Names a JSON type for the error text of ReadImportTimestamp. The switch has no default, so a
// compiler can warn about an enumerator left out, and the last return covers any other value.
std::string TypeName(UniValue::VType type)
{
    switch (type) {
    case UniValue::VNULL:
        return "null";
    case UniValue::VBOOL:
        return "bool";
    case UniValue::VOBJ:
        return "object";
    case UniValue::VARR:
        return "array";
    case UniValue::VSTR:
        return "string";
    case UniValue::VNUM:
        return "number";
    }
    return "unknown";
}

// Imports a list of entries under a single lock and then rescans once for all of them. An entry
// that fails is reported in its own slot and does not stop the others, while a bad timestamp, a
// locked wallet or a rescan already running fails the whole call.
UniValue importmulti(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            std::string(
                "importmulti \"requests\" ( \"options\" )\n"
                "\nImport addresses/scripts (with private or public keys, redeem script (P2SH)), rescanning all "
                "addresses in one-shot-only (rescan can be disabled via options). Requires a new wallet backup.\n") +
            PassphraseHelpSuffix(wallet) +
            "\nArguments:\n"
            "1. requests     (array, required) Data to be imported\n"
            "  [     (array of json objects)\n"
            "    {\n"
            "      \"scriptPubKey\": \"<script>\" | { \"address\":\"<address>\" }, (string / json, required) Type "
            "of scriptPubKey (string for script, json for address)\n"
            "      \"timestamp\": timestamp | \"now\"                        , (integer / string, required) Creation "
            "time of the key in seconds since epoch (Jan 1 1970 GMT),\n"
            "                                                              or the string \"now\" to substitute "
            "the current synced blockchain time. The timestamp of the oldest\n"
            "                                                              key will determine how far back "
            "blockchain rescans need to begin for missing wallet transactions.\n"
            "                                                              0 can be specified to scan the entire "
            "blockchain.\n"
            "      \"redeemscript\": \"<script>\"                            , (string, optional) Allowed only if "
            "the scriptPubKey is a P2SH address or a P2SH scriptPubKey\n"
            "      \"pubkeys\": [\"<pubKey>\", ... ]                         , (array, optional) Array of strings "
            "giving pubkeys that must occur in the output or redeemscript\n"
            "      \"keys\": [\"<key>\", ... ]                               , (array, optional) Array of strings "
            "giving private keys whose corresponding public keys must occur in the output or redeemscript\n"
            "      \"internal\": <true>                                    , (boolean, optional, default: false) "
            "Stating whether matching outputs should be treated as not incoming payments\n"
            "      \"watchonly\": <true>                                   , (boolean, optional, default: false) "
            "Stating whether matching outputs should be considered watched even when they're not spendable, "
            "only allowed if keys are empty\n"
            "      \"label\": <label>                                      , (string, optional, default: '') "
            "Label to assign to the address (aka account name, for now), only allowed with internal=false\n"
            "    }\n"
            "  ,...\n"
            "  ]\n"
            "2. options                 (json, optional)\n"
            "  {\n"
            "     \"rescan\": <false>,         (boolean, optional, default: true) Stating if should rescan the "
            "blockchain after all imports\n"
            "  }\n"
            "\nNote: This call can take minutes to complete if rescan is true, during that time, other rpc "
            "calls\n"
            "may report that the imported keys, addresses or scripts exist but related transactions are still "
            "missing.\n"
            "\nExamples:\n" +
            BuildCliExample("importmulti",
                            "'[{ \"scriptPubKey\": { \"address\": \"<my address>\" }, \"timestamp\":1455191478 }, "
                            "{ \"scriptPubKey\": { \"address\": \"<my 2nd address>\" }, \"label\": \"example 2\", "
                            "\"timestamp\": 1455191480 }]'") +
            BuildCliExample("importmulti",
                            "'[{ \"scriptPubKey\": { \"address\": \"<my address>\" }, \"timestamp\":1455191478 }]' "
                            "'{ \"rescan\": false}'") +
            "\nResponse is an array with the same size as the input that has the execution result :\n"
            "  [{ \"success\": true } , { \"success\": false, \"error\": { \"code\": -1, \"message\": \"Internal "
            "Server Error\"} }, ... ]\n");
    }

    CheckRPCParamTypes(request.params, {UniValue::VARR, UniValue::VOBJ});
    const UniValue& requests = request.params[0];

    bool rescan = true;
    if (request.params.size() > 1) {
        const UniValue& options = request.params[1];
        // An options object without "rescan" leaves the default of true.
        if (options.exists("rescan")) rescan = options["rescan"].get_bool();
    }

    WalletRescanReservation reserver(*wallet);
    // Reserved before any entry is imported. Pruned mode is not refused here; blocks the rescan
    // cannot read are reported per entry at the end.
    if (rescan && !reserver.reserve()) throw Error(RPC_ERR_WALLET, RESCAN_RUNNING);

    UniValue results(UniValue::VARR);
    std::vector<int64_t> timestamps;
    int64_t lowestTime = 0;
    bool anySucceeded = false;
    {
        WalletCommandLock lock(*wallet);
        RequireUnlockedWallet(*wallet);

        const CBlockIndex* tip = chainActive.Tip();
        // The value that "now" stands for: the median time of the tip, not the computer's clock.
        // Without a tip it is 0, which the import loop then raises to 1.
        const int64_t now = tip ? tip->MedianPastTime() : 0;
        // Every timestamp is read first: a bad one fails the call before anything is imported.
        for (const UniValue& element : requests.getValues()) timestamps.push_back(ReadImportTimestamp(element, now));

        if (rescan && tip) {
            // The search for the lowest time starts from the tip, so entries dated later than the
            // tip never push the start of the rescan past it.
            lowestTime = tip->GetBlockTime();
        } else {
            // Without a tip there are no blocks to scan, so the rest of the call behaves as if no
            // rescan had been asked for.
            rescan = false;
        }
        for (size_t i = 0; i < requests.size(); ++i) {
            // Birth times start at 1: a timestamp of 0, meaning the whole chain, becomes 1, while
            // 1455191478 stays as it is. The original value remains in timestamps for the check
            // after the rescan.
            const int64_t birthTime = std::max<int64_t>(timestamps[i], 1);
            const UniValue result = ImportMultiEntry(*wallet, requests[i], birthTime);
            results.push_back(result);
            // The lines below only prepare the rescan. The result has been stored already, so
            // skipping them loses nothing.
            if (!rescan) continue;
            if (result["success"].get_bool()) anySucceeded = true;
            // Failed entries lower the start too. With a tip at 1700000000 and birth times
            // 1600000000 and 1650000000, the rescan starts from 1600000000.
            lowestTime = std::min(lowestTime, birthTime);
        }
    }

    // Skipped when every entry failed. The wallet lock has been released by now, but the
    // reservation is still held and is passed to the rescan.
    if (rescan && anySucceeded && !requests.empty()) {
        const int64_t scanned = wallet->RescanFromTime(lowestTime, reserver, true);
        wallet->ResubmitPendingTxs();
        // A returned time later than the requested one means the scan does not cover everything
        // from lowestTime on. The results are then rebuilt in the same order, one for each
        // request.
        if (scanned > lowestTime) {
            // A block could not be read: what was imported before it may miss its payments.
            UniValue rebuilt(UniValue::VARR);
            for (size_t i = 0; i < requests.size(); ++i) {
                const UniValue& result = results[i];
                // An entry keeps its result if the scan covers its timestamp or if it failed
                // before. With scanned at 1650000000, an entry from 1660000000 stays successful,
                // while one from 1600000000 is turned into a failure.
                if (scanned <= timestamps[i] || result.exists("error")) {
                    rebuilt.push_back(result);
                    continue;
                }
                // Replaces only the report: the key or script that was imported stays in the
                // wallet.
                UniValue failed(UniValue::VOBJ);
                failed.pushKV("success", false);
                failed.pushKV(
                    "error",
                    Error(RPC_ERR_MISC,
                          FormatString("Rescan failed for key with creation timestamp %d. There was an error reading a "
                                       "block from time %d, which is after or within %d seconds of key creation, and "
                                       "could contain transactions pertaining to the key. As a result, transactions "
                                       "and coins using this key may not appear in the wallet. This error could be "
                                       "caused by pruning or data corruption (see yeltcoind log for details) and "
                                       "could be dealt with by downloading and rescanning the relevant blocks (see "
                                       "-reindex and -rescan options).",
                                       timestamps[i], scanned - RESCAN_MARGIN_SECONDS - 1, RESCAN_MARGIN_SECONDS)));
                rebuilt.push_back(failed);
            }
            results = rebuilt;
        }
    }
    return results;
}

// The names in each row follow the positions at which its handler reads params. Moving an argument
// in a handler means moving its name here too.
const CRPCCommand IMPORT_ROWS[] = {
    {"wallet", "importmulti", &importmulti, {"requests", "options"}},
    {"wallet", "importprivkey", &importprivkey, {"privkey", "label", "rescan"}},
    {"wallet", "importaddress", &importaddress, {"address", "label", "rescan", "p2sh"}},
    {"wallet", "importpubkey", &importpubkey, {"pubkey", "label", "rescan"}},
};

} // namespace

// Returns the entry's time in seconds, or now for the exact string "now". importmulti calls it
// outside the try block of ImportMultiEntry, so an error here ends the call instead of becoming
// one entry's result.
int64_t ReadImportTimestamp(const UniValue& request, int64_t now)
{
    if (!request.exists("timestamp")) {
        throw Error(RPC_ERR_TYPE, "Missing required timestamp field for key");
    }
    const UniValue& timestamp = request["timestamp"];
    if (timestamp.isNum()) return timestamp.get_int64();
    if (timestamp.isStr() && timestamp.get_str() == "now") return now;
    throw Error(RPC_ERR_TYPE, FormatString("Expected number or \"now\" timestamp value for key. got type %s",
                                        TypeName(timestamp.getType())));
}

// Imports one entry and turns its outcome into an object: "success" alone when it worked, or
// "success" false with an "error". UniValue errors and standard exceptions both end here, which
// lets importmulti go on to the next entry.
UniValue ImportMultiEntry(CWallet& wallet, const UniValue& request, int64_t birthTime)
{
    UniValue result(UniValue::VOBJ);
    try {
        const MultiImportRequest r = ReadMultiImportRequest(request);
        // A redeem script in the entry selects the script-hash import; whether the output really
        // is a script hash is checked there.
        if (!r.redeemScriptHex.empty()) {
            ImportPayToScriptHash(wallet, r, birthTime);
        } else {
            ImportPlain(wallet, r, birthTime);
        }
        result.pushKV("success", true);
    } catch (const UniValue& error) {
        // Errors thrown as objects keep their own code and message in the result.
        result.pushKV("success", false);
        result.pushKV("error", error);
    } catch (const std::exception&) {
        // Other exceptions, such as the one UniValue throws when a field has the wrong type, lose
        // their text and are reported with one general message.
        result.pushKV("success", false);
        result.pushKV("error", Error(RPC_ERR_MISC, "Missing required fields"));
    }
    return result;
}

// Hands out a pointer into the static table together with its length, so the rows remain valid for
// the life of the program.
WalletCommandRows ImportCommandRows() { return WalletCommandRows{IMPORT_ROWS, std::size(IMPORT_ROWS)}; }
