/*
 * Implements the utility RPC handlers that describe addresses, build multisig scripts, sign and
 * verify messages, report memory use, change log categories, mock the clock and echo input. A row
 * table at the end ties each RPC name to its handler and argument names, and registration hands
 * that table to the command dispatcher. Handlers throw for a help request or a wrong argument
 * count before doing any work, then return a UniValue or throw an RPC error object. Address
 * description goes through a std::visit visitor that can call itself for nested scripts. Message
 * signing and verification share one hash function, so both sides agree on what is signed.
 */
#include <rpcnode/misc.h>
#include <rpcnode/register.h>
#include <rpcnode/request_wallet.h>

#include <consensus/address_text.h>
#include <crypto/ripemd160.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/streams.h>
#include <rpc/argcheck.h>
#include <rpc/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/base58.h>
#include <script/key.h>
#include <script/keystore.h>
#include <signing/ownership.h>
#include <support/lockedpool.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>

#include <mutex>
#include <stdexcept>
#include <variant>

namespace {

// Hashed ahead of the message text by both signing and verification. It ties a signature to this
// purpose, so signed text cannot double as the hash of some other structure. Changing even one
// character, the trailing newline included, makes every existing signature fail to verify.
const std::string MESSAGE_MAGIC = "Yeltcoin Signed Message:\n";

std::string HexOf(const unsigned char* begin, const unsigned char* end) { return HexEncode(begin, end); }

// Takes any container with data() and size(). The size is used as a byte count, so the element
// type has to be one byte wide; wider elements would be cut short.
template <typename T>
std::string HexOf(const T& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return HexEncode(p, p + bytes.size());
}

// Builds the type-specific part of an address description, with one overload per destination
// alternative. The key store is borrowed, may be null and must outlive the visitor. Without a
// store, or when a lookup misses, the overloads still return what the address itself reveals and
// leave out the public key or script details.
class AddressDetailVisitor
{
public:
    explicit AddressDetailVisitor(const CKeyStore* store) : m_store(store) {}

    // An empty object rather than null, so a caller can merge the result into another object
    // without a special case.
    UniValue operator()(const CNoDestination&) const { return UniValue(UniValue::VOBJ); }

    UniValue operator()(const CKeyID& id) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", false);
        obj.pushKV("iswitness", false);
        CPubKey key;
        if (m_store && m_store->FindPubKey(id, key)) {
            obj.pushKV("pubkey", HexOf(key.begin(), key.end()));
            obj.pushKV("iscompressed", key.IsCompressed());
        }
        return obj;
    }

    UniValue operator()(const CScriptID& id) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", true);
        obj.pushKV("iswitness", false);
        CScript sub;
        // A script address holds just the hash of its script, so nothing about the contents can be
        // told unless the store knows the preimage. The true argument asks for the addresses
        // array, which the witness script overload leaves out.
        if (m_store && m_store->FindRedeemScript(id, sub)) DescribeSubScript(sub, obj, true);
        return obj;
    }

    UniValue operator()(const WitnessV0KeyHash& hash) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", false);
        obj.pushKV("iswitness", true);
        obj.pushKV("witness_version", 0);
        obj.pushKV("witness_program", HexOf(hash.begin(), hash.end()));
        CPubKey key;
        // The version 0 key program is the same 160-bit key hash that a legacy address carries, so
        // it converts directly to a CKeyID for the lookup.
        if (m_store && m_store->FindPubKey(CKeyID(hash), key)) obj.pushKV("pubkey", HexOf(key.begin(), key.end()));
        return obj;
    }

    UniValue operator()(const WitnessV0ScriptHash& hash) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", true);
        obj.pushKV("iswitness", true);
        obj.pushKV("witness_version", 0);
        obj.pushKV("witness_program", HexOf(hash.begin(), hash.end()));
        CScript sub;
        // The program is the SHA-256 of the script, while the store is indexed by RIPEMD-160 of
        // that SHA-256. Hashing the program once more therefore gives the lookup id without having
        // the script in hand.
        if (m_store && m_store->FindRedeemScript(CScriptID(Hash160Of(hash)), sub)) DescribeSubScript(sub, obj, false);
        return obj;
    }

    // No isscript field is set, because the meaning of an unrecognised witness version is not
    // known. The version and raw program are all that can be reported.
    UniValue operator()(const WitnessUnknown& w) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("iswitness", true);
        obj.pushKV("witness_version", static_cast<int64_t>(w.version));
        // The stated length is capped at the size of the fixed program array, so the hex
        // conversion cannot read past its end whatever length the value carries.
        const size_t n = w.length < sizeof(w.program) ? w.length : sizeof(w.program);
        obj.pushKV("witness_program", HexOf(w.program, w.program + n));
        return obj;
    }

    // Adds the details of a known redeem or witness script to obj. A script that itself maps to a
    // destination is described by visiting this object again, and the result is nested under
    // "embedded". For a script hash address wrapping a witness key hash, the embedded object holds
    // the witness fields, and its pubkey, if known, is also copied to the outer level. A multisig
    // script lists its keys instead.
    void DescribeSubScript(const CScript& script, UniValue& obj, bool withAddresses) const
    {
        // Starts as nonstandard because the classifier's return value is ignored. A script it does
        // not recognise is still reported with its hex and a type name.
        ScriptType type = ST_NONSTANDARD;
        ScriptSolutions solutions;
        (void)ClassifyScript(script, type, solutions);
        const char* name = GetOutputTypeName(type);
        obj.pushKV("script", name ? name : "nonstandard");
        obj.pushKV("hex", HexOf(script));
        UniValue addresses(UniValue::VARR);
        CTxDestination embedded;
        if (GetDestinationFromScript(script, embedded)) {
            UniValue sub = std::visit(*this, embedded);
            sub.pushKV("address", FormatAddress(embedded));
            sub.pushKV("scriptPubKey", HexOf(script));
            // find_value returns a reference into sub's own storage, or a shared null value when
            // the key is absent. It is taken after the last push into sub, since a later push
            // could move the stored values and leave the reference dangling.
            const UniValue& pub = find_value(sub, "pubkey");
            if (!pub.isNull()) obj.pushKV("pubkey", pub);
            obj.pushKV("embedded", sub);
            // For a script with a single destination the addresses array holds just that embedded
            // address; the multisig branch below adds one per key.
            if (withAddresses) addresses.push_back(FormatAddress(embedded));
        } else if (type == ST_MULTISIG && solutions.size() >= 2 && !solutions.front().empty()) {
            obj.pushKV("sigsrequired", static_cast<int>(solutions.front()[0]));
            UniValue pubkeys(UniValue::VARR);
            // The first solution is the required signature count and the last is skipped, so just
            // the entries between them are keys. For a 2-of-3 script the five solutions are 2,
            // three keys and 3, and the loop visits indexes 1 to 3. Writing the bound as i + 1 <
            // size avoids subtracting from an unsigned size.
            for (size_t i = 1; i + 1 < solutions.size(); ++i) {
                const CPubKey key(solutions[i]);
                // A key that is not valid gets an empty string, which keeps the positions in this
                // array matched to the key positions in the script.
                pubkeys.push_back(key.IsValid() ? HexOf(key.begin(), key.end()) : std::string());
                if (withAddresses) addresses.push_back(FormatAddress(CTxDestination(key.GetKeyId())));
            }
            obj.pushKV("pubkeys", pubkeys);
        }
        if (withAddresses) obj.pushKV("addresses", addresses);
    }

private:
    static Blob160 Hash160Of(const uint256& h)
    {
        // The RIPEMD-160 of the 32 bytes themselves (a witness script's
        // SHA-256 already is the first half of its script id).
        return RipemdOf(h.begin(), h.end());
    }
    static Blob160 RipemdOf(const unsigned char* begin, const unsigned char* end)
    {
        Blob160 out;
        CRipemd160Context().Update(begin, static_cast<size_t>(end - begin)).Finish(out.begin());
        return out;
    }

    const CKeyStore* m_store;
};

} // namespace

// Turns hex text into a public key or throws. Text that is not hex and bytes that are not a valid
// curve point give the same error code and message, so a returned key has passed both checks.
CPubKey PubKeyFromHex(const std::string& text)
{
    if (!IsHexString(text)) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid public key: " + text);
    const CPubKey key(DecodeHexString(text));
    if (!key.IsValidPoint()) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid public key: " + text);
    return key;
}

// Resolves an address to a full public key in three steps: parse the address, reduce it to a key
// id, then look that id up in the store. Each step has its own error text. An address alone holds
// only a hash, so the key has to be in the store already.
CPubKey PubKeyFromAddress(const CKeyStore& store, const std::string& text)
{
    const CTxDestination dest = ParseAddress(text);
    if (!IsDestinationValid(dest)) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address: " + text);
    const CKeyID id = KeyIdOfDestination(store, dest);
    // A zero id is how the lookup signals that the destination does not lead to a single key, so
    // it is rejected before being used as a search key.
    if (id.IsZero()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, FormatString("%s does not refer to a key", text));
    }
    CPubKey key;
    if (!store.FindPubKey(id, key)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, FormatString("no full public key for address %s", text));
    }
    // Reported as an internal error, unlike the earlier failures, because the address was
    // acceptable and it is the stored key that is bad.
    if (!key.IsValidPoint()) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Wallet contains an invalid public key");
    return key;
}

// Checks the counts, then builds the script from the keys in the order given. Key order is part of
// the script, so the same keys in another order produce a different script and address. Duplicate
// keys are not rejected here.
CScript BuildMultisigRedeemScript(int required, const std::vector<CPubKey>& keys)
{
    // Has to come before the size comparison below, which casts required to size_t. A value of -1
    // would turn into a huge unsigned number there and be reported as too few keys.
    if (required < 1) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 "a multisignature address must require at least one key to redeem");
    }
    // Asking for 3 signatures with 2 keys fails here, while 2 with 2 passes.
    if (keys.size() < static_cast<size_t>(required)) {
        throw MakeRPCErrorObject(
            RPC_ERR_INVALID_PARAMETER,
            FormatString("not enough keys supplied (got %u keys, but need at least %d to redeem)", keys.size(), required));
    }
    if (keys.size() > 16) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 "Number of keys involved in the multisignature address creation > 16\nReduce the number");
    }
    return BuildMultisigScript(required, keys);
}

// Computes the digest that is signed and verified. The prefix goes into the stream first and the
// message second; the order and serialisation are part of the signature format and must stay the
// same for old signatures to verify.
uint256 SignedMessageHash(const std::string& message)
{
    CHashingStream hasher(SER_TYPE_HASH, 0);
    hasher << MESSAGE_MAGIC << message;
    return hasher.GetHash();
}

// Exposes the visitor to other code. The store may be null, in which case the result is limited to
// what the destination itself encodes. An invalid destination gives an empty object.
UniValue DescribeDestination(const CKeyStore* store, const CTxDestination& destination)
{
    return std::visit(AddressDetailVisitor(store), destination);
}

namespace {

UniValue validateaddress(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "validateaddress \"address\"\n\nReturn information about the given address.\n\nArguments:\n"
            "1. \"address\"     (string, required) The address to validate\n\nResult:\n{\n"
            "  \"isvalid\" : true|false,       (boolean) If the address is valid or not. If not, this is the only property returned.\n"
            "  \"address\" : \"address\",      (string) The address validated\n"
            "  \"scriptPubKey\" : \"hex\",     (string) The hex encoded scriptPubKey generated by the address\n"
            "  \"ismine\" : true|false,        (boolean) If the address is yours or not\n"
            "  \"iswatchonly\" : true|false,   (boolean) If the address is watchonly\n"
            "  \"isscript\" : true|false,      (boolean) If the key is a script\n"
            "  \"iswitness\" : true|false,     (boolean) If the address is a witness address\n"
            "  \"witness_version\" : n,        (numeric, optional) The version number of the witness program\n"
            "  \"witness_program\" : \"hex\",  (string, optional) The hex value of the witness program\n"
            "  \"script\" : \"type\",          (string, optional) The output script type\n"
            "  \"hex\" : \"hex\",              (string, optional) The redeemscript for the p2sh address\n"
            "  \"addresses\"                 (string, optional) Array of addresses associated with the known redeemscript\n"
            "  \"sigsrequired\" : n,           (numeric, optional) Number of signatures required to spend multisig output\n"
            "  \"pubkey\" : \"publickeyhex\",  (string) The hex value of the raw public key\n"
            "  \"iscompressed\" : true|false,  (boolean) If the address is compressed\n"
            "  \"account\" : \"account\",      (string) The account associated with the address\n"
            "  \"timestamp\" : timestamp,      (number, optional) The creation time of the key\n"
            "  \"hdkeypath\" : \"keypath\",    (string, optional) The HD keypath if the key is HD and available\n"
            "  \"hdmasterkeyid\" : \"<hash160>\" (string, optional) The Hash160 of the HD master pubkey\n}\n\nExamples:\n" +
            BuildCliExample("validateaddress", "\"address\"") +
            BuildCurlExample("validateaddress", "\"address\""));
    }
    const std::unique_ptr<RequestWallet> wallet = PickRequestWallet(request);
    // cs_main is taken before the wallet's lock. Code that needs both has to keep this order, as
    // two threads taking them in opposite orders could deadlock.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (wallet) wallet->LockForCall();
    const CTxDestination dest = ParseAddress(request.params[0].get_str());
    const bool valid = IsDestinationValid(dest);
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("isvalid", valid);
    // An invalid address is a normal answer, not an error, and the reply then has isvalid as its
    // single field.
    if (!valid) return ret;
    const CScript scriptPubKey = BuildDestinationScript(dest);
    ret.pushKV("address", FormatAddress(dest));
    ret.pushKV("scriptPubKey", HexOf(scriptPubKey));
    // Without a wallet nothing can be owned, so the mask is OWN_NO and both flags below come out
    // false. The mask carries separate bits for spendable and watch-only, which is why each is
    // tested on its own.
    const unsigned int mine =
        wallet ? IsMineDestination(wallet->KeyStore(), dest, SIGNATURE_VERSION_LEGACY) : static_cast<unsigned int>(OWN_NO);
    ret.pushKV("ismine", (mine & OWN_SPENDABLE) != 0);
    ret.pushKV("iswatchonly", (mine & OWN_WATCH_ONLY) != 0);
    // Merges the type-specific fields into the top level of the reply. Passing a null store when
    // there is no wallet still yields the script and witness flags.
    ret.pushKVs(DescribeDestination(wallet ? &wallet->KeyStore() : nullptr, dest));
    if (!wallet) return ret;
    std::string label;
    if (wallet->FindLabel(dest, label)) ret.pushKV("account", label);
    WalletBirthData birth;
    if (wallet->FindBirthData(dest, scriptPubKey, birth)) {
        ret.pushKV("timestamp", birth.birthTime);
        // The creation time is reported for any birth data found, but the HD fields need a key
        // path. An empty path marks a key without HD origin, and its master key id is left out
        // too.
        if (!birth.hdKeyPath.empty()) {
            ret.pushKV("hdkeypath", birth.hdKeyPath);
            ret.pushKV("hdmasterkeyid", birth.hdMasterKeyId.HexText());
        }
    }
    return ret;
}

UniValue createmultisig(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "createmultisig nrequired [\"key\",...]\n\nCreates a multi-signature address with n signature of m keys "
            "required.\nIt returns a json object with the address and redeemScript.\n\nArguments:\n"
            "1. nrequired      (numeric, required) The number of required signatures out of the n keys.\n"
            "2. \"keys\"       (string, required) A json array of hex-encoded public keys\n     [\n"
            "       \"key\"    (string) The hex-encoded public key\n       ,...\n     ]\n\nResult:\n{\n"
            "  \"address\":\"multisigaddress\",  (string) The value of the new multisig address.\n"
            "  \"redeemScript\":\"script\"       (string) The string value of the hex-encoded redemption script.\n}\n\n"
            "Examples:\n\nCreate a multisig address from 2 public keys\n" +
            BuildCliExample("createmultisig", "2 \"[\\\"0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798\\\","
                                              "\\\"02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5\\\"]\"") +
            "\nAs a json rpc call\n" +
            BuildCurlExample("createmultisig", "2, \"[\\\"0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798\\\","
                                               "\\\"02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5\\\"]\""));
    }
    const int required = request.params[0].get_int();
    const UniValue& entries = request.params[1].get_array();
    std::vector<CPubKey> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& text = entries[i].get_str();
        // 66 hex characters are a 33-byte compressed key and 130 are a 65-byte uncompressed one.
        // Anything else, including hex of another length, falls through to the address path below.
        if (IsHexString(text) && (text.size() == 66 || text.size() == 130)) {
            keys.push_back(PubKeyFromHex(text));
            continue;
        }
        const std::unique_ptr<RequestWallet> wallet = PickRequestWallet(request);
        // Address entries are accepted only when the deprecated behaviour is switched on. This is
        // tested before the wallet requirement, so a caller without the switch gets the migration
        // message whether or not a wallet is loaded.
        if (!IsDeprecatedRPCAllowed("createmultisig")) {
            throw MakeRPCErrorObject(
                RPC_ERR_INVALID_ADDRESS_OR_KEY,
                FormatString("Invalid public key: %s\nNote that from v0.16, createmultisig no longer accepts addresses."
                             " Clients must transition to using addmultisigaddress to create multisig addresses with"
                             " addresses known to the wallet before upgrading to v0.17. To use the deprecated"
                             " functionality, start yeltcoind with -deprecatedrpc=createmultisig",
                             text));
        }
        (void)RequireRequestWallet(request, wallet.get(), false);
        // The wallet pointer is dereferenced here, which relies on the requirement call just above
        // not returning when no wallet is available.
        keys.push_back(PubKeyFromAddress(wallet->KeyStore(), text));
    }
    // The count limits are checked once all entries are resolved, so a bad key is reported ahead
    // of a bad required count.
    const CScript script = BuildMultisigRedeemScript(required, keys);
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("address", FormatAddress(CTxDestination(CScriptID(script))));
    ret.pushKV("redeemScript", HexOf(script));
    return ret;
}

UniValue verifymessage(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 3) {
        throw std::runtime_error(
            "verifymessage \"address\" \"signature\" \"message\"\n\nVerify a signed message\n\nArguments:\n"
            "1. \"address\"         (string, required) The address to use for the signature.\n"
            "2. \"signature\"       (string, required) The signature provided by the signer in base 64 encoding (see signmessage).\n"
            "3. \"message\"         (string, required) The message that was signed.\n\nResult:\n"
            "true|false   (boolean) If the signature is verified or not.\n\nExamples:\n" +
            BuildCliExample("verifymessage", "\"address\" \"signature\" \"my message\"") +
            BuildCurlExample("verifymessage", "\"address\", \"signature\", \"my message\""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const std::string& address = request.params[0].get_str();
    const std::string& signature = request.params[1].get_str();
    const std::string& message = request.params[2].get_str();
    const CTxDestination dest = ParseAddress(address);
    if (!IsDestinationValid(dest)) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Invalid address");
    // Only a plain key hash address can be verified, because the check below compares key ids.
    // Script and witness addresses are refused with an error instead of returning false.
    const CKeyID* keyId = std::get_if<CKeyID>(&dest);
    if (!keyId) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Address does not refer to key");
    bool invalid = false;
    const std::vector<unsigned char> sig = Base64DecodeChars(signature.c_str(), &invalid);
    // Text that is not base64 is an error, whereas well-formed base64 that yields no key, or the
    // wrong key, returns false below.
    if (invalid) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");
    CPubKey key;
    // The compact signature lets the signer's public key be recovered from the hash and signature
    // alone. A different message or an altered signature usually still recovers some key, so
    // recovery proves nothing by itself; the comparison of its id with the address decides the
    // result.
    if (!key.RecoverFromCompactSignature(SignedMessageHash(message), sig)) return false;
    return key.GetKeyId() == *keyId;
}

UniValue signmessagewithprivkey(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "signmessagewithprivkey \"privkey\" \"message\"\n\nSign a message with the private key of an address\n\n"
            "Arguments:\n1. \"privkey\"         (string, required) The private key to sign the message with.\n"
            "2. \"message\"         (string, required) The message to create a signature of.\n\nResult:\n"
            "\"signature\"          (string) The signature of the message encoded in base 64\n\nExamples:\n" +
            BuildCliExample("signmessagewithprivkey", "\"privkey\" \"my message\"") +
            BuildCurlExample("signmessagewithprivkey", "\"privkey\", \"my message\""));
    }
    const std::string& keyText = request.params[0].get_str();
    const std::string& message = request.params[1].get_str();
    // The secret's decoded bytes live in wiping storage and the key in
    // locked memory; both are cleared on every path out of here.
    CBase58Secret secret;
    if (!secret.SetString(keyText)) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
    // The text can decode correctly and still hold a number that is not a usable private key,
    // hence the second check with its own message.
    const CKey key = secret.GetKey();
    if (!key.IsValid()) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    std::vector<unsigned char> sig;
    // A recoverable signature is required because verifymessage is given just an address, so it
    // has to derive the public key from the signature.
    if (!key.SignRecoverable(SignedMessageHash(message), sig)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Sign failed");
    }
    return Base64EncodeBytes(sig.data(), sig.size());
}

UniValue getmemoryinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "getmemoryinfo (\"mode\")\nReturns an object containing information about memory usage.\n"
            "Arguments:\n1. \"mode\" determines what kind of information is returned. This argument is optional, "
            "the default mode is \"stats\".\n  - \"stats\" returns general statistics about memory usage in the daemon.\n"
            "  - \"mallocinfo\" returns an XML string describing low-level heap state.\n\n"
            "Result (mode \"stats\"):\n{\n  \"locked\": {               (json object) Information about locked memory manager\n"
            "    \"used\": xxxxx,          (numeric) Number of bytes used\n"
            "    \"free\": xxxxx,          (numeric) Number of bytes available in current arenas\n"
            "    \"total\": xxxxxxx,       (numeric) Total number of bytes managed\n"
            "    \"locked\": xxxxxx,       (numeric) Amount of bytes that succeeded locking.\n"
            "    \"chunks_used\": xxxxx,   (numeric) Number allocated chunks\n"
            "    \"chunks_free\": xxxxx,   (numeric) Number unused chunks\n  }\n}\n\nExamples:\n" +
            BuildCliExample("getmemoryinfo", "") + BuildCurlExample("getmemoryinfo", ""));
    }
    // Indexing a UniValue array past its end gives a null value, so an omitted argument and an
    // explicit null both select "stats".
    const std::string mode = request.params[0].isNull() ? "stats" : request.params[0].get_str();
    if (mode == "stats") {
        const LockedPoolStats stats = LockedPoolInstance().GetStats();
        UniValue locked(UniValue::VOBJ);
        locked.pushKV("used", static_cast<uint64_t>(stats.used));
        locked.pushKV("free", static_cast<uint64_t>(stats.free));
        locked.pushKV("total", static_cast<uint64_t>(stats.total));
        locked.pushKV("locked", static_cast<uint64_t>(stats.locked));
        locked.pushKV("chunks_used", static_cast<uint64_t>(stats.chunks_used));
        locked.pushKV("chunks_free", static_cast<uint64_t>(stats.chunks_free));
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("locked", locked);
        return obj;
    }
    // The mode is recognised but always refused here, with a message different from the one for an
    // unknown mode.
    if (mode == "mallocinfo") {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "mallocinfo is only available when compiled with glibc 2.10+");
    }
    throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "unknown mode " + mode);
}

// The mask of a category array; "none" or "0" anywhere zeroes the whole
// array and ends the walk.
uint32_t CategoryMaskOf(const UniValue& names)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i].get_str();
        uint32_t flag = 0;
        if (!LookupLogCategory(&flag, &name)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "unknown logging category " + name);
        }
        // Flags already gathered are dropped and later names are not looked up, so ["net", "none",
        // "bogus"] returns 0 with no error for the last name. A zero mask changes nothing in
        // either direction: OR with 0 adds no bits, and AND with ~0 removes none.
        if (flag == 0) return 0;
        mask |= flag;
    }
    return mask;
}

UniValue logging(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 2) {
        throw std::runtime_error(
            "logging [include,...] <exclude>\nGets and sets the logging configuration.\n"
            "When called without an argument, returns the list of categories that are currently being debug logged.\n"
            "When called with arguments, adds or removes categories from debug logging.\n"
            "The valid logging categories are: " + JoinLogCategoryNames() + "\n"
            "libevent logging is configured on startup and cannot be modified by this RPC during runtime.\n"
            "Arguments:\n"
            "1. \"include\" (array of strings) add debug logging for these categories.\n"
            "2. \"exclude\" (array of strings) remove debug logging for these categories.\n"
            "\nResult: <categories>  (string): a list of the logging categories that are active.\n"
            "\nExamples:\n" +
            BuildCliExample("logging", "\"[\\\"all\\\"]\" \"[\\\"http\\\"]\"") +
            BuildCurlExample("logging", "[\"all\"], \"[libevent]\""));
    }
    const uint32_t before = g_logCategoryMask.load();
    // Include is applied before exclude, so a category named in both ends up off. With a mask of
    // 0001, including 0110 gives 0111, and excluding 0100 then leaves 0011. An absent or non-array
    // argument skips its step, which makes a call without arguments a pure query.
    if (request.params[0].isArray()) g_logCategoryMask.fetch_or(CategoryMaskOf(request.params[0]));
    if (request.params[1].isArray()) g_logCategoryMask.fetch_and(~CategoryMaskOf(request.params[1]));
    const uint32_t after = g_logCategoryMask.load();
    const uint32_t libevent = static_cast<uint32_t>(LogCategory::LibEvent);
    // libevent has its own debug switch outside the mask, so it is updated when its bit differs
    // between the two snapshots and left alone otherwise.
    if ((before & libevent) != (after & libevent)) (void)SetLibeventDebugLogging((after & libevent) != 0);

    UniValue result(UniValue::VOBJ);
    for (const LogCategoryState& state : ListLogCategoryStates()) result.pushKV(state.category, state.active ? 1 : 0);
    return result;
}

UniValue setmocktime(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "setmocktime timestamp\n\nSet the local time to given timestamp (-regtest only)\n\nArguments:\n"
            "1. timestamp  (integer, required) Unix seconds-since-epoch timestamp\n"
            "   Pass 0 to go back to using the system time.");
    }
    // Refuses to run unless the chain mines on demand, so the clock of a node on a normal network
    // cannot be changed through this call.
    if (!GetGlobalChainParams().MiningOnDemand()) {
        throw std::runtime_error("setmocktime for regression testing (-regtest mode) only");
    }
    // Changing the clock under cs_main keeps the time from jumping in the middle of work that
    // holds the same lock.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CheckRPCParamTypes(request.params, {UniValue::VNUM});
    SetMockedTime(request.params[0].get_int64());
    return NullUniValue;
}

UniValue echo(const JSONRPCRequest& request)
{
    if (request.helpRequested) {
        throw std::runtime_error(
            "echo|echojson \"message\" ...\n\nSimply echo back the input arguments. This command is for testing.\n\n"
            "The difference between echo and echojson is that echojson has argument conversion enabled in the client-side "
            "table in yeltcoin-cli and the GUI. There is no server-side difference.");
    }
    // Parameters that are not an array produce an empty array, so the reply is an array in either
    // case.
    if (!request.params.isArray()) return UniValue(UniValue::VARR);
    return request.params;
}

// Throws on every call, a help request included, so that old clients learn which calls replace it.
// The row in the table below is what makes this text appear in place of a generic unknown-method
// error.
UniValue getinfo(const JSONRPCRequest& request)
{
    (void)request;
    throw MakeRPCErrorObject(
        RPC_ERR_METHOD_NOT_FOUND,
        "getinfo\n\nThis call was removed in version 0.16.0. Use the appropriate fields from:\n"
        "- getblockchaininfo: blocks, difficulty, chain\n"
        "- getnetworkinfo: version, protocolversion, timeoffset, connections, proxy, relayfee, warnings\n"
        "- getwalletinfo: balance, keypoololdest, keypoolsize, paytxfee, unlocked_until, walletversion\n\n"
        "marlune-cli has the option -getinfo to collect and format these in the old format.");
}

// Must stay above the row table, whose initialisation reads it. Objects in one source file are
// constructed in order of definition, so moving it below would build the echo rows from a vector
// that does not exist yet.
const std::vector<std::string> ECHO_ARGS = {"arg0", "arg1", "arg2", "arg3", "arg4",
                                            "arg5", "arg6", "arg7", "arg8", "arg9"};

// Each row gives the category, RPC name, handler and argument names. The names must follow the
// order in which the handler indexes its parameters, since they describe those positions. echo and
// echojson share one handler.
const CRPCCommand g_utilityRows[] = {
    {"control", "getmemoryinfo", &getmemoryinfo, {"mode"}},
    {"control", "logging", &logging, {"include", "exclude"}},
    {"util", "validateaddress", &validateaddress, {"address"}},
    {"util", "createmultisig", &createmultisig, {"nrequired", "keys"}},
    {"util", "verifymessage", &verifymessage, {"address", "signature", "message"}},
    {"util", "signmessagewithprivkey", &signmessagewithprivkey, {"privkey", "message"}},
    {"hidden", "setmocktime", &setmocktime, {"timestamp"}},
    {"hidden", "echo", &echo, ECHO_ARGS},
    {"hidden", "echojson", &echo, ECHO_ARGS},
    {"hidden", "getinfo", &getinfo, {}},
};

} // namespace

// The row count is computed from the array, so a new row is registered without changing anything
// here. The rows have static storage, so they stay in place for the whole run of the program.
void RegisterUtilityRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, g_utilityRows, sizeof(g_utilityRows) / sizeof(g_utilityRows[0]));
}
