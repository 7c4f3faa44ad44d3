/*
 * Checks how RPC arguments become typed values, and the exact error code and text a bad one gives.
 * JSON text is parsed and handed to the function under test, and a wrapper turns a thrown error
 * object into one string, so outcomes compare as plain text. The later tests cover server options
 * and help example lines; they change process-wide state, so the order of their steps matters.
 */
#include <rpc/argcheck.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <rpc/protocol.h>
#include <util/args.h>
#include <util/chainparamsbase.h>

namespace {

// Throws a standard exception, not an error object, on text that does not parse. A typo in a test
// row therefore passes through ErrorOf and fails the test instead of looking like an RPC error.
UniValue Json(const std::string& text)
{
    UniValue v;
    if (!v.read(text)) throw std::invalid_argument("bad test JSON: " + text);
    return v;
}

// "code message" of the error thrown by f, or "ok".
template <typename F>
std::string ErrorOf(F f)
{
    // Only UniValue is caught, the type the checks throw their errors as. Code -3 with the message
    // Invalid amount comes back as "-3 Invalid amount".
    try {
        f();
    } catch (const UniValue& error) {
        return std::to_string(find_value(error, "code").get_int()) + " " + find_value(error, "message").get_str();
    }
    return "ok";
}

// One coin is 100000000 units, so "21" gives 2100000000. The largest amount taken is 1344000000
// coins; one unit more is out of range, and so are the negative rows. 10000000000 gets the other
// error, Invalid amount, as do nine decimals, a leading zero, a trailing space and hexadecimal.
TEST(ParseAmountValue, Table)
{
    struct Case {
        const char* json; // one element of an array, so numbers keep their text
        CAmount amount;   // when ok
        const char* error;
    } cases[] = {
        {"0.00000001", 1, "ok"},
        {"\"21\"", 2100000000, "ok"},
        {"1e-8", 1, "ok"},
        {"0.1", 10000000, "ok"},
        {"0", 0, "ok"},
        {"1344000000", 134400000000000000LL, "ok"},
        {"\"1344000000.00000001\"", 0, "-3 Amount out of range"},
        {"1344000000.00000001", 0, "-3 Amount out of range"},
        {"0.000000001", 0, "-3 Invalid amount"},
        {"-1", 0, "-3 Amount out of range"},
        {"-0.00000001", 0, "-3 Amount out of range"},
        {"10000000000", 0, "-3 Invalid amount"},
        {"\"1.5 \"", 0, "-3 Invalid amount"},
        {"\"01\"", 0, "-3 Invalid amount"},
        {"\"\"", 0, "-3 Invalid amount"},
        {"\"0x10\"", 0, "-3 Invalid amount"},
        {"true", 0, "-3 Amount is not a number or string"},
        {"null", 0, "-3 Amount is not a number or string"},
        {"[1]", 0, "-3 Amount is not a number or string"},
    };
    for (const Case& c : cases) {
        const UniValue value = Json(std::string("[") + c.json + "]")[0];
        CAmount got = -1;
        EXPECT_EQ(ErrorOf([&] { got = ParseAmountValue(value); }), c.error) << c.json;
        // Error rows carry a filler amount of 0 while got is still -1, so the two are compared for
        // ok rows alone.
        if (std::string(c.error) == "ok") {
            EXPECT_EQ(got, c.amount) << c.json;
        }
    }
}

TEST(ParseHashParam, Table)
{
    const std::string h64 = "00000000000000000000000000000000000000000000000000000000000000ff";
    EXPECT_EQ(ErrorOf([&] { ParseHashParam(UniValue(h64), "blockhash"); }), "ok");
    // The text is in reversed byte order: "ff" at the end is byte 0.
    EXPECT_EQ(ParseHashParam(UniValue(h64), "blockhash").begin()[0], 0xff);
    EXPECT_EQ(ParseHashParam(UniValue(h64), "h").HexText(), h64);
    // One digit cut leaves 63, an odd count, which is refused as not hexadecimal. Two cut leaves
    // 62, valid hexadecimal, so the length error shows instead.
    EXPECT_EQ(ErrorOf([&] { ParseHashParam(UniValue(h64.substr(1)), "blockhash"); }),
              "-8 blockhash must be hexadecimal string (not '" + h64.substr(1) + "')");
    EXPECT_EQ(ErrorOf([&] { ParseHashParam(UniValue(h64.substr(2)), "blockhash"); }),
              "-8 blockhash must be of length 64 (not 62)");
    // A value that is not a string is reported with empty quotes, not with its own text; a missing
    // member, below, gives the same message.
    EXPECT_EQ(ErrorOf([&] { ParseHashParam(UniValue(5), "txid"); }), "-8 txid must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([&] { ParseHashParam(UniValue(h64 + "00"), "txid"); }), "-8 txid must be of length 64 (not 66)");
    EXPECT_EQ(ErrorOf([&] { ParseHashField(Json("{}"), "txid"); }), "-8 txid must be hexadecimal string (not '')");
}

TEST(ParseHexParam, Table)
{
    EXPECT_EQ(ParseHexParam(UniValue("00Ab"), "hex"), (std::vector<unsigned char>{0x00, 0xab}));
    EXPECT_EQ(ErrorOf([&] { ParseHexParam(UniValue("abc"), "hexstring"); }),
              "-8 hexstring must be hexadecimal string (not 'abc')");
    EXPECT_EQ(ErrorOf([&] { ParseHexParam(UniValue("zz"), "hexstring"); }),
              "-8 hexstring must be hexadecimal string (not 'zz')");
    EXPECT_EQ(ErrorOf([&] { ParseHexParam(UniValue(""), "hexstring"); }),
              "-8 hexstring must be hexadecimal string (not '')");
    EXPECT_EQ(ParseHexField(Json(R"({"data":"ff"})"), "data"), (std::vector<unsigned char>{0xff}));
}

TEST(CheckRPCParamTypes, Table)
{
    // Types are matched by position up to the shorter list: a third argument has no type to meet
    // and passes, and a missing second one is no error.
    const std::list<UniValue::VType> types = {UniValue::VNUM, UniValue::VSTR};
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamTypes(Json("[1]"), types); }), "ok");
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamTypes(Json(R"([1,"a",true])"), types); }), "ok");
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamTypes(Json(R"(["a"])"), types); }), "-3 Expected type number, got string");
    // The flag lets the null pass in place of a number. Checking then goes on, so the 5 in second
    // place still fails.
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamTypes(Json("[null,5]"), types, true); }),
              "-3 Expected type string, got number");
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamTypes(Json("[null]"), types); }), "-3 Expected type number, got null");
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamType(Json("{}"), UniValue::VARR); }), "-3 Expected type array, got object");
    EXPECT_EQ(ErrorOf([&] { CheckRPCParamType(Json("[false]")[0], UniValue::VOBJ); }),
              "-3 Expected type object, got bool");
}

TEST(CheckRPCObjectTypes, Table)
{
    // The true on the third entry lifts the type check for that member: an array passes there
    // although VNULL is named.
    const std::map<std::string, RPCTypeSpec> types = {
        {"b", RPCTypeSpec(UniValue::VSTR)},
        {"a", RPCTypeSpec(UniValue::VNUM)},
        {"any", RPCTypeSpec(UniValue::VNULL, true)},
    };
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"a":1,"b":"x","any":[]})"), types); }), "ok");
    // Members are checked in name order: "a" before "any" before "b".
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"b":1})"), types); }), "-3 Missing a");
    // The first flag lets expected members be absent, but one that is present must still have its
    // type. Both members are wrong here, and "a", first in name order, is reported.
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"a":"1","b":1})"), types, true); }),
              "-3 Expected type number for a, got string");
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"b":"x"})"), types, true); }), "ok");
    // Strict: the extra member fails only after the expected ones passed.
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"z":0,"a":"bad","b":"x"})"), types, true, true); }),
              "-3 Expected type number for a, got string");
    EXPECT_EQ(ErrorOf([&] { CheckRPCObjectTypes(Json(R"({"z":0,"a":1,"b":"x"})"), types, true, true); }),
              "-3 Unexpected key z");
}

TEST(RpcOptions, DeprecatedAndSerializationFlags)
{
    EXPECT_EQ(GetRPCSerializationFlags(), 0);
    // Version 0 turns on one flag bit; version 1 gives 0, the same as before the option was set.
    g_argStore.OverrideArg("-rpcserialversion", "0");
    EXPECT_EQ(GetRPCSerializationFlags(), 0x40000000);
    g_argStore.OverrideArg("-rpcserialversion", "1");
    EXPECT_EQ(GetRPCSerializationFlags(), 0);

    EXPECT_FALSE(IsDeprecatedRPCAllowed("estimatefee"));
    const char* argv[] = {"yeltcoind", "-deprecatedrpc=estimatefee", "-deprecatedrpc=createmultisig"};
    g_argStore.ParseCommandLine(3, argv);
    EXPECT_TRUE(IsDeprecatedRPCAllowed("estimatefee"));
    EXPECT_TRUE(IsDeprecatedRPCAllowed("createmultisig"));
    EXPECT_FALSE(IsDeprecatedRPCAllowed("getinfo"));
    // A count of 1 passes the program name alone, so this parse sees neither -deprecatedrpc
    // option.
    g_argStore.ParseCommandLine(1, argv);
}

TEST(HelpExamples, Lines)
{
    EXPECT_EQ(BuildCliExample("uptime", ""), "> yeltcoin-cli uptime \n");
    // The address names the selected network's own default RPC port.
    for (const auto& [chain, port] : {std::pair<const char*, const char*>{CHAIN_NAME_MAIN, "9337"},
                                      {CHAIN_NAME_TEST, "19332"},
                                      {CHAIN_NAME_REGTEST, "19443"}}) {
        // The selection is process-wide and must come before the example is built, as the port is
        // taken from it. The last one, regtest, stays selected after the loop.
        SelectBaseChainParams(chain);
        EXPECT_EQ(BuildCurlExample("getblockhash", "1000"),
                  "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
                  "\"method\": \"getblockhash\", \"params\": [1000] }' -H 'content-type: text/plain;' "
                  "http://127.0.0.1:" +
                      std::string(port) + "/\n")
            << chain;
    }
}

} // namespace
