/*
 * Runs the utility RPC commands through CRPCCommandTable::Execute and checks their results, error
 * codes and message texts. The fixture registers the commands into its own table for a test, and
 * Call parses JSON parameters, executes the request and turns a thrown error object into a
 * CallResult, so success and failure are compared as plain data. A few tests call the helpers
 * behind the commands directly, such as DescribeDestination and PubKeyFromHex. Chain selection,
 * mocked time, forced arguments and the log mask are shared by the whole process, so what a test
 * changes there has to be put back.
 */
#include <rpcnode/misc.h>
#include <rpcnode/register.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <crypto/double_sha256.h>
#include <crypto/ripemd160.h>
#include <crypto/sha256.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/key.h>
#include <script/keystore.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Published secp256k1 points: the generator G and 2G, compressed.
const std::string G_HEX = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string G2_HEX = "02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5";
// The same point as G_HEX in its 65-byte form: prefix 04, the same x, then y. The 02 of the
// compressed form says that y is even, which agrees with the last byte, b8.
const std::string G_UNCOMPRESSED_HEX =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

struct CallResult {
    bool ok = false;
    UniValue value;  // result, or the error object
    // Stays 0 when the call succeeds, so a test that expects a nonzero code also proves that the
    // call failed.
    int code = 0;
    std::string message;
};

// Base for the command tests. GoogleTest builds a new fixture object for a test, so the table
// starts without the utility rows, while the global state set in SetUp outlives the object.
class MiscRpcTest : public ::testing::Test
{
protected:
    CRPCCommandTable table;

    void SetUp() override
    {
        // setmocktime answers only on regtest, and the private key prefix is read from the
        // selected chain, so the chain is chosen before a test builds keys or addresses.
        SelectChainParams("regtest");
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        // Warmup belongs to the process and not to the table. Once one test has ended it, later
        // ones find it over and skip the call.
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterUtilityRpcCommands(table);
    }
    void TearDown() override
    {
        SetMockedTime(0);
        ClearForcedArg("-deprecatedrpc");
        // SetMockTime leaves another chain selected when its loop ends, so regtest is selected
        // again here.
        SelectChainParams("regtest");
    }

    // CreateMultisigErrors forces this option in the global argument store. Overriding it with an
    // empty string keeps the createmultisig value from reaching later tests.
    static void ClearForcedArg(const std::string& name) { g_argStore.OverrideArg(name, ""); }

    // The URI decides whether a request is addressed to a wallet: "/" names none, "/wallet/w1"
    // names w1. Only UniValue errors are turned into a result; an exception of another type leaves
    // this method and fails the test.
    CallResult Call(const std::string& method, const UniValue& params, const std::string& uri = "/")
    {
        JSONRPCRequest request;
        request.method = method;
        request.params = params;
        request.uri = uri;
        CallResult r;
        try {
            r.value = table.Execute(request);
            r.ok = true;
        } catch (const UniValue& error) {
            r.value = error;
            r.code = find_value(error, "code").get_int();
            r.message = find_value(error, "message").get_str();
        }
        return r;
    }
    // A string literal converts equally well to std::string and to UniValue, so without this
    // overload such a call would be ambiguous.
    CallResult Call(const std::string& method, const char* jsonParams, const std::string& uri = "/")
    {
        return Call(method, std::string(jsonParams), uri);
    }
    // An array gives positional arguments and an object gives named ones. Text that does not parse
    // is recorded as a failure, but the call is still made.
    CallResult Call(const std::string& method, const std::string& jsonParams, const std::string& uri = "/")
    {
        UniValue params;
        EXPECT_TRUE(params.read(jsonParams)) << jsonParams;
        return Call(method, params, uri);
    }

    // Builds the 32-byte big-endian secret whose value is b, so 1 gives the public point G and 2
    // gives 2G. b must not be 0, which is no valid secret.
    static CKey KeyFromByte(unsigned char b, bool compressed)
    {
        std::vector<unsigned char> secret(32, 0);
        secret[31] = b;
        CKey key;
        key.Set(secret.begin(), secret.end(), compressed);
        return key;
    }
    // The text form that signmessagewithprivkey takes. It records whether the key is compressed,
    // so the command signs for the same form of the public key.
    static std::string WifOf(const CKey& key)
    {
        CBase58Secret s;
        s.SetKey(key);
        return s.ToString();
    }
    // The hash is taken over the serialized public key, so one secret has two different addresses,
    // one for the compressed and one for the uncompressed form.
    static std::string AddressOf(const CKey& key)
    {
        return FormatAddress(CTxDestination(key.DerivePubKey().GetKeyId()));
    }
};

// Adds the quotes but escapes nothing, so s must not contain a quote, a backslash or a control
// character. Hex, base64, addresses and the plain words used here meet that.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

TEST_F(MiscRpcTest, CreateMultisigScriptAndAddress)
{
    const CallResult r = Call("createmultisig", "[2,[" + Quote(G_HEX) + "," + Quote(G2_HEX) + "]]");
    ASSERT_TRUE(r.ok) << r.message;
    // Script bytes in hex: 52 is OP_2 for the two signatures required, 21 pushes the 33 bytes of a
    // key, the second 52 is the number of keys, and ae is OP_CHECKMULTISIG. The length is 1 + 34 +
    // 34 + 1 + 1 = 71 bytes, or 142 digits.
    const std::string expect = "52" "21" + G_HEX + "21" + G2_HEX + "52" "ae";
    EXPECT_EQ(find_value(r.value, "redeemScript").get_str(), expect);
    EXPECT_EQ(expect.size(), 71u * 2);

    // The address is the script hash: RIPEMD-160 of the SHA-256 of the script.
    const std::vector<unsigned char> script = DecodeHexString(expect);
    // The hash is worked out from the two primitives and not through CScriptID's script
    // constructor, so the expected value does not depend on that code.
    unsigned char sha[32];
    CSha256Context().Update(script.data(), script.size()).Finish(sha);
    Blob160 id;
    CRipemd160Context().Update(sha, 32).Finish(id.begin());
    const CTxDestination dest = ParseAddress(find_value(r.value, "address").get_str());
    // std::get throws when the variant holds another kind, so the kind is asserted first.
    ASSERT_TRUE(std::holds_alternative<CScriptID>(dest));
    EXPECT_EQ(std::get<CScriptID>(dest), CScriptID(id));
}

TEST_F(MiscRpcTest, CreateMultisigErrors)
{
    // The list repeats two valid keys, 2G at even and G at odd positions. That is enough, since
    // the limit is on the number of entries.
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += (i ? "," : "") + Quote(i % 2 ? G_HEX : G2_HEX);
    seventeen += "]";
    // Has the length and prefix of a compressed key, but no point on the curve has x = 0. It
    // passes as hex and fails only as a key.
    const std::string notPoint = "02" + std::string(64, '0');
    struct Case {
        std::string params;
        int code;
        std::string message;
    };
    // Follows the error for text that does not have the form of a public key, such as a word or a
    // key cut to 64 digits. A full-length hex key that is not on the curve gets the short message
    // without it.
    const std::string note =
        "\nNote that from v0.16, createmultisig no longer accepts addresses. Clients must transition to using "
        "addmultisigaddress to create multisig addresses with addresses known to the wallet before upgrading to "
        "v0.17. To use the deprecated functionality, start yeltcoind with -deprecatedrpc=createmultisig";
    // The rows also fix the order of the checks. [-1,[]] complains about the required number and
    // not about the empty list, and 17 of 17 keys passes the "not enough keys" check and then
    // meets the limit of 16.
    const Case cases[] = {
        {"[0,[" + Quote(G_HEX) + "]]", -8, "a multisignature address must require at least one key to redeem"},
        {"[-1,[]]", -8, "a multisignature address must require at least one key to redeem"},
        {"[1,[]]", -8, "not enough keys supplied (got 0 keys, but need at least 1 to redeem)"},
        {"[3,[" + Quote(G_HEX) + "," + Quote(G2_HEX) + "]]", -8,
         "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"},
        {"[1," + seventeen + "]", -8, "Number of keys involved in the multisignature address creation > 16\nReduce the number"},
        {"[17," + seventeen + "]", -8, "Number of keys involved in the multisignature address creation > 16\nReduce the number"},
        {"[1,[" + Quote(notPoint) + "]]", -5, "Invalid public key: " + notPoint},
        {"[1,[\"notakey\"]]", -5, "Invalid public key: notakey" + note},
        {"[1,[" + Quote(G_HEX.substr(0, 64)) + "]]", -5, "Invalid public key: " + G_HEX.substr(0, 64) + note},
        {"[1,[5]]", -1, "JSON value is not a string as expected"},
        {"[\"1\",[]]", -1, "JSON value is not an integer as expected"},
        {"[1," + Quote(G_HEX) + "]", -1, "JSON value is not an array as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const CallResult r = Call("createmultisig", c.params);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
    }
    // Usage errors answer with the help text.
    const CallResult usage = Call("createmultisig", "[1]");
    EXPECT_EQ(usage.code, -1);
    // rfind with position 0 can match only at the start, so this is a prefix test; the help text
    // begins with the command's name.
    EXPECT_EQ(usage.message.rfind("createmultisig nrequired", 0), 0u);

    // With the deprecated form allowed an address still needs a wallet.
    g_argStore.OverrideArg("-deprecatedrpc", "createmultisig");
    const CallResult noWallet = Call("createmultisig", "[1,[\"notakey\"]]");
    EXPECT_EQ(noWallet.code, -32601);
    EXPECT_EQ(noWallet.message, "Method not found (wallet method is disabled because no wallet is loaded)");
    // The same request with a wallet named in the URI: the answer is -18 for the wallet that is
    // not loaded, instead of -32601.
    const CallResult named = Call("createmultisig", "[1,[\"notakey\"]]", "/wallet/w1");
    EXPECT_EQ(named.code, -18);
}

TEST_F(MiscRpcTest, SignedMessageHashMatchesModel)
{
    // The magic and the message, each behind a one-byte length (both short).
    const std::string magic = "Yeltcoin Signed Message:\n";
    // The hashed data is 1 + 25 + 1 + 5 = 32 bytes. A single length byte is correct only below
    // 253; a longer text here would need the wider compact-size prefix.
    const std::string message = "hello";
    std::string data;
    data.push_back(static_cast<char>(magic.size()));
    data += magic;
    data.push_back(static_cast<char>(message.size()));
    data += message;
    unsigned char out[32];
    CDoubleSHA256().Update(reinterpret_cast<const unsigned char*>(data.data()), data.size()).Finalize(out);
    const uint256 hash = SignedMessageHash(message);
    // Compares the bytes in storage order. The hex text of a uint256 runs the other way round.
    EXPECT_EQ(std::vector<unsigned char>(hash.begin(), hash.end()), std::vector<unsigned char>(out, out + 32));
}

TEST_F(MiscRpcTest, SignThenVerify)
{
    // A compact signature records whether the key was compressed, and verification hashes the
    // recovered key in that form. Both forms are therefore signed, and the address of the opposite
    // form has to fail.
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        const CKey key = KeyFromByte(7, compressed);
        const CKey other = KeyFromByte(7, !compressed);
        const CallResult sig = Call("signmessagewithprivkey", "[" + Quote(WifOf(key)) + ",\"pay me\"]");
        ASSERT_TRUE(sig.ok) << sig.message;
        const std::string s = sig.value.get_str();
        // 65 bytes are one header byte and two 32-byte numbers.
        EXPECT_EQ(Base64DecodeChars(s.c_str()).size(), 65u);

        struct Case {
            std::string address, message;
            bool expect;
        };
        const Case cases[] = {
            {AddressOf(key), "pay me", true},
            {AddressOf(key), "pay mf", false},
            {AddressOf(other), "pay me", false}, // the other form of the same key
            {AddressOf(KeyFromByte(8, compressed)), "pay me", false},
        };
        for (const Case& c : cases) {
            const CallResult v = Call("verifymessage", "[" + Quote(c.address) + "," + Quote(s) + "," + Quote(c.message) + "]");
            // A signature that does not match is a successful call that returns false, so the
            // call's success is asserted apart from its answer.
            ASSERT_TRUE(v.ok) << v.message;
            EXPECT_EQ(v.value.get_bool(), c.expect) << c.message;
        }
    }
}

TEST_F(MiscRpcTest, VerifyAndSignErrors)
{
    const CKey key = KeyFromByte(9, true);
    const std::string scriptAddress = FormatAddress(CTxDestination(CScriptID(CScript() << OP_1)));
    // This address carries the hash of the same key, yet verifymessage refuses it: it wants a
    // plain key-hash address.
    const std::string witnessAddress = FormatAddress(CTxDestination(WitnessV0KeyHash(key.DerivePubKey().GetKeyId())));
    // Key 0 is outside the curve's range; 32 bytes of 0xff too.
    CBase58Secret zero;
    // These payloads are written straight into the encoded form, without going through CKey. The
    // text then decodes properly, and the range check is what rejects it, with a different message
    // from "notakey".
    const std::vector<unsigned char> zeroBytes(32, 0), ffBytes(32, 0xff);
    zero.SetPayload(GetGlobalChainParams().AddressPrefix(PREFIX_PRIVATE_KEY), zeroBytes.data(), zeroBytes.size());
    CBase58Secret high;
    high.SetPayload(GetGlobalChainParams().AddressPrefix(PREFIX_PRIVATE_KEY), ffBytes.data(), ffBytes.size());
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    // "AAAA" is valid base64 for three bytes, so in the first rows the address is the only thing
    // wrong. "A" is an incomplete group and "AAA=A" has a character after the padding; both count
    // as malformed.
    const Case cases[] = {
        {"verifymessage", "[\"nope\",\"AAAA\",\"m\"]", -3, "Invalid address"},
        {"verifymessage", "[" + Quote(scriptAddress) + ",\"AAAA\",\"m\"]", -3, "Address does not refer to key"},
        {"verifymessage", "[" + Quote(witnessAddress) + ",\"AAAA\",\"m\"]", -3, "Address does not refer to key"},
        {"verifymessage", "[" + Quote(AddressOf(key)) + ",\"A\",\"m\"]", -5, "Malformed base64 encoding"},
        {"verifymessage", "[" + Quote(AddressOf(key)) + ",\"AAA=A\",\"m\"]", -5, "Malformed base64 encoding"},
        {"verifymessage", "[" + Quote(AddressOf(key)) + ",1,\"m\"]", -1, "JSON value is not a string as expected"},
        {"signmessagewithprivkey", "[\"notakey\",\"m\"]", -5, "Invalid private key"},
        {"signmessagewithprivkey", "[" + Quote(zero.ToString()) + ",\"m\"]", -5, "Private key outside allowed range"},
        {"signmessagewithprivkey", "[" + Quote(high.ToString()) + ",\"m\"]", -5, "Private key outside allowed range"},
        {"signmessagewithprivkey", "[" + Quote(WifOf(key)) + ",7]", -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + c.params);
        const CallResult r = Call(c.method, c.params);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
    }
    // Well-formed base64 that is not 65 bytes is a failed check, not an error.
    const CallResult shortSig = Call("verifymessage", "[" + Quote(AddressOf(key)) + ",\"AAAA\",\"m\"]");
    ASSERT_TRUE(shortSig.ok);
    EXPECT_FALSE(shortSig.value.get_bool());
}

TEST_F(MiscRpcTest, ValidateAddressKinds)
{
    const CKey key = KeyFromByte(3, true);
    const CKeyID keyId = key.DerivePubKey().GetKeyId();
    // Stands for a witness version without a kind of its own. Only the first length bytes of
    // program count, so the script is 51 (OP_1), 02 (push two bytes), ab cd.
    WitnessUnknown w;
    w.version = 1;
    w.length = 2;
    w.program[0] = 0xab;
    w.program[1] = 0xcd;
    // uint256S reads the most significant digit first but stores the bytes in reverse. The
    // expected script below is therefore encoded from the stored bytes and not from this text.
    const uint256 wsh = uint256S("11" + std::string(62, '2'));
    struct Case {
        CTxDestination dest;
        std::vector<std::string> keys; // in order, after the common ones
        std::string scriptHex;
    };
    const std::string kh = HexEncode(keyId.begin(), keyId.end());
    // The first three rows use the same 20-byte hash, so only the kind of destination changes the
    // script and the keys. The unknown witness version is the one row without "isscript".
    const Case cases[] = {
        {CTxDestination(keyId), {"isscript", "iswitness"}, "76a914" + kh + "88ac"},
        {CTxDestination(CScriptID(Blob160(keyId))), {"isscript", "iswitness"}, "a914" + kh + "87"},
        {CTxDestination(WitnessV0KeyHash(Blob160(keyId))), {"isscript", "iswitness", "witness_version", "witness_program"},
         "0014" + kh},
        {CTxDestination(WitnessV0ScriptHash(wsh)), {"isscript", "iswitness", "witness_version", "witness_program"},
         "0020" + HexEncode(wsh.begin(), wsh.end())},
        {CTxDestination(w), {"iswitness", "witness_version", "witness_program"}, "5102abcd"},
    };
    for (const Case& c : cases) {
        const std::string address = FormatAddress(c.dest);
        SCOPED_TRACE(address);
        const CallResult r = Call("validateaddress", "[" + Quote(address) + "]");
        ASSERT_TRUE(r.ok) << r.message;
        std::vector<std::string> expectKeys = {"isvalid", "address", "scriptPubKey", "ismine", "iswatchonly"};
        expectKeys.insert(expectKeys.end(), c.keys.begin(), c.keys.end());
        // Comparing the whole key list fixes the order of the fields as well as their presence.
        EXPECT_EQ(r.value.getKeys(), expectKeys);
        EXPECT_TRUE(find_value(r.value, "isvalid").get_bool());
        EXPECT_EQ(find_value(r.value, "address").get_str(), address);
        EXPECT_EQ(find_value(r.value, "scriptPubKey").get_str(), c.scriptHex);
        EXPECT_FALSE(find_value(r.value, "ismine").get_bool());
        EXPECT_FALSE(find_value(r.value, "iswatchonly").get_bool());
    }
    const CallResult unknown = Call("validateaddress", "[\"1notanaddress\"]");
    ASSERT_TRUE(unknown.ok);
    // Text that is no address is an ordinary answer and not an error, and it carries no field but
    // isvalid.
    EXPECT_EQ(unknown.value.write(), "{\"isvalid\":false}");
    // A witness address of a later version says so.
    const CallResult wv = Call("validateaddress", "[" + Quote(FormatAddress(CTxDestination(w))) + "]");
    EXPECT_EQ(find_value(wv.value, "witness_version").get_int(), 1);
    EXPECT_EQ(find_value(wv.value, "witness_program").get_str(), "abcd");
    // Addressed to a wallet, which no build here loads.
    EXPECT_EQ(Call("validateaddress", "[\"x\"]", "/wallet/w").code, -18);
}

// Runs without the fixture, so it selects the chain and installs the address formatter itself
// before any address is made.
TEST(AddressDescription, MultisigRedeemScriptInStore)
{
    SelectChainParams("regtest");
    SetFormatAddressHook(&FormatAddressForSelectedNetwork);
    std::vector<CPubKey> keys;
    // Secrets 1, 2 and 3. The first two public keys are G and 2G, which is why the results can be
    // compared with the constants above.
    for (unsigned char b : {1, 2, 3}) {
        std::vector<unsigned char> secret(32, 0);
        secret[31] = b;
        CKey k;
        k.Set(secret.begin(), secret.end(), true);
        keys.push_back(k.DerivePubKey());
    }
    const CScript redeem = BuildMultisigRedeemScript(2, keys);
    CBasicKeyStore store;
    // A script address holds just the script's hash. The description can show what is inside only
    // if the store has the script, so it is added before the call.
    ASSERT_TRUE(store.AddCScript(redeem));
    const UniValue d = DescribeDestination(&store, CTxDestination(CScriptID(redeem)));
    const std::vector<std::string> expectKeys = {"isscript", "iswitness", "script", "hex", "sigsrequired", "pubkeys", "addresses"};
    EXPECT_EQ(d.getKeys(), expectKeys);
    EXPECT_TRUE(find_value(d, "isscript").get_bool());
    EXPECT_EQ(find_value(d, "script").get_str(), "multisig");
    EXPECT_EQ(find_value(d, "sigsrequired").get_int(), 2);
    // find_value returns a reference into d, so d has to stay alive and unchanged while these are
    // in use.
    const UniValue& pubkeys = find_value(d, "pubkeys");
    const UniValue& addresses = find_value(d, "addresses");
    ASSERT_EQ(pubkeys.size(), 3u);
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(pubkeys[0].get_str(), G_HEX);
    EXPECT_EQ(pubkeys[1].get_str(), G2_HEX);
    EXPECT_EQ(addresses[0].get_str(), FormatAddress(CTxDestination(keys[0].GetKeyId())));

    // A P2SH-wrapped witness key hash: the embedded description carries its address.
    const CScript wrapped = BuildDestinationScript(CTxDestination(WitnessV0KeyHash(Blob160(keys[0].GetKeyId()))));
    ASSERT_TRUE(store.AddCScript(wrapped));
    const UniValue e = DescribeDestination(&store, CTxDestination(CScriptID(wrapped)));
    EXPECT_EQ(find_value(e, "script").get_str(), "witness_v0_keyhash");
    const UniValue& embedded = find_value(e, "embedded");
    // find_value gives a null value for a missing key, so this also proves that "embedded" is
    // present.
    ASSERT_TRUE(embedded.isObject());
    EXPECT_EQ(find_value(embedded, "iswitness").get_bool(), true);
    EXPECT_EQ(find_value(embedded, "scriptPubKey").get_str(), HexEncode(wrapped.begin(), wrapped.end()));
    EXPECT_EQ(find_value(e, "addresses").size(), 1u);
}

TEST_F(MiscRpcTest, PubKeyFromHexForms)
{
    EXPECT_TRUE(PubKeyFromHex(G_HEX).IsCompressed());
    EXPECT_FALSE(PubKeyFromHex(G_UNCOMPRESSED_HEX).IsCompressed());
    // In turn: no digits, letters that are not hex, an odd count of 65 digits, an unknown prefix
    // byte, and an x above the field prime. The last two have the right length and fail only as
    // keys.
    for (const std::string& bad : {std::string(""), std::string("zz"), G_HEX.substr(1), "05" + G_HEX.substr(2),
                                  "02" + std::string(64, 'f')}) {
        SCOPED_TRACE(bad);
        try {
            (void)PubKeyFromHex(bad);
            ADD_FAILURE() << "accepted";
        } catch (const UniValue& e) {
            EXPECT_EQ(find_value(e, "code").get_int(), -5);
            // The wallet note that createmultisig adds to such errors is not part of this
            // function's message.
            EXPECT_EQ(find_value(e, "message").get_str(), "Invalid public key: " + bad);
        }
    }
}

TEST_F(MiscRpcTest, LoggingCategories)
{
    // TearDown does not touch the log mask, so the test keeps the old value and writes it back at
    // the end.
    const uint32_t saved = g_logCategoryMask.load();
    g_logCategoryMask = 0;
    auto active = [](const UniValue& v, const std::string& name) { return find_value(v, name).get_int(); };

    CallResult r = Call("logging", "[]");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.size(), 21u);
    EXPECT_EQ(r.value.getKeys().front(), "net");
    EXPECT_EQ(r.value.getKeys().back(), "leveldb");
    // The states are reported as the numbers 0 and 1, not as booleans.
    EXPECT_TRUE(find_value(r.value, "net").isNum());

    struct Case {
        std::string params;
        uint32_t start;
        uint32_t expect;
    };
    const uint32_t net = static_cast<uint32_t>(LogCategory::Net), http = static_cast<uint32_t>(LogCategory::Http);
    // Includes are applied before excludes, so naming net in both lists leaves it off. "none" or
    // "0" ends its list without changing the mask, which is why net survives in the sixth row,
    // while "1" stands for all categories and as an exclude clears the mask. An argument that is
    // not an array is skipped, and the next one still counts.
    const Case cases[] = {
        {"[[\"none\",\"net\"]]", 0, 0},
        {"[[\"net\"],[\"net\"]]", 0, 0},
        {"[[\"net\",\"http\"]]", 0, net | http},
        {"[\"net\"]", 0, 0},                         // not an array: ignored
        {"[null,[\"http\"]]", net | http, net},
        {"[[\"0\",\"bogus\"]]", net, net},            // nothing looked at after "none"/"0"
        {"[[],[\"1\"]]", net | http, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Each case starts from its own mask, so the result does not depend on the row before.
        g_logCategoryMask = c.start;
        r = Call("logging", c.params);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(g_logCategoryMask.load(), c.expect);
        EXPECT_EQ(active(r.value, "net"), (c.expect & net) ? 1 : 0);
    }
    g_logCategoryMask = 0;
    r = Call("logging", "[[\"all\"]]");
    ASSERT_TRUE(r.ok);
    for (const std::string& k : r.value.getKeys()) EXPECT_EQ(active(r.value, k), 1) << k;
    // Works on the full mask left by the "all" call, so a 0 for libevent comes from the exclude.
    r = Call("logging", "[[],[\"libevent\"]]");
    EXPECT_EQ(active(r.value, "libevent"), 0);

    // A bad exclude name fails after the include was applied.
    g_logCategoryMask = 0;
    r = Call("logging", "[[\"net\"],[\"bogus\"]]");
    EXPECT_EQ(r.code, -8);
    EXPECT_EQ(r.message, "unknown logging category bogus");
    EXPECT_EQ(g_logCategoryMask.load(), net);
    r = Call("logging", "[[1]]");
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.message, "JSON value is not a string as expected");
    g_logCategoryMask = saved;
}

TEST_F(MiscRpcTest, SetMockTime)
{
    CallResult r = Call("setmocktime", "[1234567]");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.value.isNull());
    EXPECT_EQ(CurrentTimeSeconds(), 1234567);
    // Zero ends the mocking and brings back the real clock.
    r = Call("setmocktime", "[0]");
    ASSERT_TRUE(r.ok);
    EXPECT_NE(CurrentTimeSeconds(), 1234567);
    r = Call("setmocktime", "[\"5\"]");
    // A wrong type gives -3 with both type names here, unlike the -1 that the string arguments of
    // other commands give.
    EXPECT_EQ(r.code, -3);
    EXPECT_EQ(r.message, "Expected type number, got string");

    for (const char* chain : {"main", "test"}) {
        SelectChainParams(chain);
        // The argument is wrong as well, but the chain is checked first: the answer is the regtest
        // message with -1 and not the type error with -3.
        r = Call("setmocktime", "[\"not even a number\"]");
        EXPECT_EQ(r.code, -1) << chain;
        EXPECT_EQ(r.message, "setmocktime for regression testing (-regtest mode) only");
    }
}

TEST_F(MiscRpcTest, EchoAndRemovedGetinfo)
{
    EXPECT_EQ(Call("echo", "[]").value.write(), "[]");
    EXPECT_EQ(Call("echojson", "[1,\"a\",[2]]").value.write(), "[1,\"a\",[2]]");
    // Named arguments are placed by their position in the command's name list. arg2 is index 2, so
    // the two places before it are filled with null.
    EXPECT_EQ(Call("echo", "{\"arg2\":\"v\"}").value.write(), "[null,null,\"v\"]");
    // The names end at arg9, so arg10 is unknown and the request is refused.
    const CallResult bad = Call("echo", "{\"arg10\":1}");
    EXPECT_EQ(bad.code, -8);

    // The extra parameters make no difference: the command answers with the removal notice.
    const CallResult info = Call("getinfo", "[1,2]");
    EXPECT_EQ(info.code, -32601);
    EXPECT_EQ(info.message.rfind("getinfo\n\nThis call was removed in version 0.16.0.", 0), 0u);
    // The help builder passes the actor's error object through.
    try {
        (void)table.BuildHelp("getinfo", JSONRPCRequest());
        ADD_FAILURE() << "help getinfo answered";
    } catch (const UniValue& e) {
        EXPECT_EQ(find_value(e, "code").get_int(), -32601);
    }
    // An empty name asks for the list of commands, and getinfo does not appear in it.
    EXPECT_EQ(table.BuildHelp("", JSONRPCRequest()).find("getinfo"), std::string::npos);
    // Both echo rows share one text.
    EXPECT_EQ(table.BuildHelp("echo", JSONRPCRequest()), table.BuildHelp("echojson", JSONRPCRequest()));
}

TEST_F(MiscRpcTest, MemoryInfo)
{
    const CallResult a = Call("getmemoryinfo", "[]");
    const CallResult b = Call("getmemoryinfo", "[\"stats\"]");
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    // Only the field names and their order are compared, since the amounts depend on the running
    // process. Leaving out the mode has to give the same fields as "stats".
    const std::vector<std::string> keys = {"used", "free", "total", "locked", "chunks_used", "chunks_free"};
    EXPECT_EQ(find_value(a.value, "locked").getKeys(), keys);
    EXPECT_EQ(find_value(b.value, "locked").getKeys(), keys);
    struct Case {
        const char* params;
        int code;
        const char* message;
    };
    // The first row expects the answer of a build without mallocinfo support. "other" fails as an
    // unknown mode, and the number fails on its type before it can be read as a mode.
    const Case cases[] = {
        {"[\"mallocinfo\"]", -8, "mallocinfo is only available when compiled with glibc 2.10+"},
        {"[\"other\"]", -8, "unknown mode other"},
        {"[1]", -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        const CallResult r = Call("getmemoryinfo", c.params);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
    }
}

// The cases pass too few or too many arguments. Type errors also use -1, so the start of the
// message is checked too: the help text begins with the command's name, and a type error does not.
TEST_F(MiscRpcTest, UsageErrorsGiveHelp)
{
    struct Case {
        const char* method;
        const char* params;
    };
    const Case cases[] = {
        {"validateaddress", "[]"},          {"validateaddress", "[\"a\",\"b\"]"},
        {"createmultisig", "[1]"},          {"verifymessage", "[\"a\",\"b\"]"},
        {"signmessagewithprivkey", "[\"a\"]"}, {"getmemoryinfo", "[\"a\",\"b\"]"},
        {"logging", "[[],[],[]]"},          {"setmocktime", "[]"},
    };
    for (const Case& c : cases) {
        const CallResult r = Call(c.method, c.params);
        EXPECT_EQ(r.code, -1) << c.method;
        EXPECT_EQ(r.message.rfind(c.method, 0), 0u) << r.message;
    }
}

} // namespace
