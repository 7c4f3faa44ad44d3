#include <rpc/protocol.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

UniValue Json(const std::string& text)
{
    UniValue v;
    if (!v.read(text)) throw std::invalid_argument("bad test JSON: " + text);
    return v;
}

// Runs Parse and returns the thrown error's message ("" when none).
std::string ParseError(JSONRPCRequest& req, const std::string& text)
{
    try {
        req.Parse(Json(text));
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), RPC_ERR_INVALID_REQUEST);
        return find_value(error, "message").get_str();
    }
    return "";
}

TEST(JsonRpcRequestParse, FillsFieldsAndDefaults)
{
    JSONRPCRequest req;
    EXPECT_EQ(ParseError(req, R"({"method":"getblockcount"})"), "");
    EXPECT_TRUE(req.id.isNull());
    EXPECT_EQ(req.method, "getblockcount");
    ASSERT_TRUE(req.params.isArray());
    EXPECT_EQ(req.params.size(), 0u);
    EXPECT_FALSE(req.helpRequested);

    JSONRPCRequest named;
    EXPECT_EQ(ParseError(named, R"({"id":[1,"x"],"method":"m","params":{},"jsonrpc":"2.0"})"), "");
    EXPECT_EQ(named.id.write(), R"([1,"x"])");
    EXPECT_TRUE(named.params.isObject());
    EXPECT_EQ(named.params.size(), 0u);
}

TEST(JsonRpcRequestParse, ErrorsKeepTheId)
{
    struct Case {
        const char* body;
        const char* message;
        const char* id; // the id afterwards, as JSON
    } cases[] = {
        {R"({"id":7,"method":5})", "Method must be a string", "7"},
        {R"({"id":"a","method":null})", "Missing method", "\"a\""},
        {R"({"id":1})", "Missing method", "1"},
        {R"({"id":2,"method":"m","params":"x"})", "Params must be an array or object", "2"},
        {R"({"id":3,"method":"m","params":4})", "Params must be an array or object", "3"},
        {R"([{"id":4,"method":"m"}])", "Invalid Request object", "null"},
        {R"("text")", "Invalid Request object", "null"},
    };
    for (const Case& c : cases) {
        JSONRPCRequest req;
        EXPECT_EQ(ParseError(req, c.body), c.message) << c.body;
        EXPECT_EQ(req.id.write(), c.id) << c.body;
    }
}

TEST(JsonRpcRequestParse, MethodKeptVerbatimAndFirstMemberWins)
{
    JSONRPCRequest req;
    EXPECT_EQ(ParseError(req, "{\"method\":\"a\\u0001b\\n\",\"method\":\"second\"}"), "");
    EXPECT_EQ(req.method, std::string("a\x01" "b\n"));
}

TEST(JsonRpcReply, ObjectsAndText)
{
    EXPECT_EQ(FormatJSONRPCReply(3, NullUniValue, 1), "{\"result\":3,\"error\":null,\"id\":1}\n");
    const UniValue withError = MakeJSONRPCReplyObject(5, MakeRPCErrorObject(-1, "bad"), 2);
    EXPECT_EQ(withError.write(), R"({"result":null,"error":{"code":-1,"message":"bad"},"id":2})");
    EXPECT_EQ(MakeCryptoNoteRPCError(-7, "busy").write(), R"({"cn_code":-7,"code":-7,"message":"busy"})");
    EXPECT_EQ(MakeJSONRPCRequestObject("uptime", UniValue(UniValue::VARR), "x").write(),
              R"({"method":"uptime","params":[],"id":"x"})");
}

// The reply text is written piecewise; it must stay the object's own text.
TEST(JsonRpcReply, TextIsTheReplyObjectsText)
{
    const UniValue nested = Json(R"({"a":[1,"two",{"b\"c":null}],"d":{"e":[]},"f":-1.5})");
    struct Case {
        UniValue result, error, id;
        const char* text;
    };
    const Case cases[] = {
        {nested, NullUniValue, "q\n", R"({"result":{"a":[1,"two",{"b\"c":null}],"d":{"e":[]},"f":-1.5},"error":null,"id":"q\n"})"},
        {NullUniValue, NullUniValue, NullUniValue, R"({"result":null,"error":null,"id":null})"},
        {nested, MakeRPCErrorObject(-5, "Block not found"), 7,
         R"({"result":null,"error":{"code":-5,"message":"Block not found"},"id":7})"},
        {"tab\there", NullUniValue, Json("[1]"), R"({"result":"tab\there","error":null,"id":[1]})"},
    };
    for (const Case& c : cases) {
        const std::string text = FormatJSONRPCReply(c.result, c.error, c.id);
        EXPECT_EQ(text, std::string(c.text) + "\n");
        EXPECT_EQ(text, MakeJSONRPCReplyObject(c.result, c.error, c.id).write() + "\n");
    }
}

// Names and values read from a damaged file may hold any bytes: the reply's
// text is UTF-8 whatever they are, and well-formed text stays as it was.
TEST(JsonRpcReply, TextIsUtf8WhateverTheStringsHold)
{
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string name, value; // of the one member of the result
        std::string nameText, valueText;
    };
    const Case cases[] = {
        {"timesmart", "1", "timesmart", "1"},
        {"timesmar\xb4", "1", "timesmar" + replacement, "1"},
        {"comment", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "comment", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"comment", "cut \xe2\x82", "comment", "cut " + replacement},
        {"to", "\xc0\xaf overlong \xed\xa0\x80 surrogate \xff", "to",
         replacement + replacement + " overlong " + replacement + replacement + replacement + " surrogate " +
             replacement},
        {"label", "quote\" \\ \xfe", "label", "quote\\\" \\\\ " + replacement},
    };
    for (const Case& c : cases) {
        UniValue result(UniValue::VOBJ);
        result.pushKV(c.name, c.value);
        UniValue error(UniValue::VOBJ);
        error.pushKV("message", c.value);
        const std::string expected = "{\"" + c.nameText + "\":\"" + c.valueText + "\"}";
        EXPECT_EQ(WriteJSONText(result), expected);
        EXPECT_EQ(FormatJSONRPCReply(result, NullUniValue, 1), "{\"result\":" + expected + ",\"error\":null,\"id\":1}\n");
        EXPECT_EQ(FormatJSONRPCReply(NullUniValue, error, c.value),
                  "{\"result\":null,\"error\":{\"message\":\"" + c.valueText + "\"},\"id\":\"" + c.valueText + "\"}\n");
        UniValue back;
        EXPECT_TRUE(back.read(WriteJSONText(result))) << expected;
    }
}

TEST(JsonRpcBatchReply, OrdersByIdAndRefusesBadMembers)
{
    const auto ordered = ProcessJSONRPCBatchReply(Json(R"([{"id":1,"result":"b"},{"id":0,"result":"a"}])"), 2);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(find_value(ordered[0], "result").get_str(), "a");
    EXPECT_EQ(find_value(ordered[1], "result").get_str(), "b");

    const auto empty = ProcessJSONRPCBatchReply(Json("[]"), 2);
    EXPECT_TRUE(empty[0].isNull() && empty[1].isNull());

    const auto later = ProcessJSONRPCBatchReply(Json(R"([{"id":0,"r":1},{"id":0,"r":2}])"), 1);
    EXPECT_EQ(find_value(later[0], "r").get_int(), 2);

    struct Case {
        const char* reply;
        const char* message;
    } cases[] = {
        {R"({"id":0})", "Batch must be an array"},
        {R"([{"id":2}])", "Batch member id larger than size"},
        {R"([{"id":-1}])", "Batch member id larger than size"},
        {R"(["x"])", "Batch member must be object"},
        {R"([{"result":1}])", "JSON value is not an integer as expected"},
    };
    for (const Case& c : cases) {
        try {
            ProcessJSONRPCBatchReply(Json(c.reply), 2);
            ADD_FAILURE() << "no error for " << c.reply;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.reply;
        }
    }
}

} // namespace

// The count that bounds what a body costs once parsed: never below the
// values and keys of valid JSON, whatever the strings hold, and never more
// than twice them.
TEST(JsonValueBound, CountsValuesAndKeysOutsideStrings)
{
    struct Case {
        std::string text;
        size_t held; // the values and keys the text holds; 0 when it is no JSON
        size_t counted;
    } cases[] = {
        {"0", 1, 1},
        {"[]", 1, 2},
        {"[0,0,0]", 4, 4},
        {R"({"a":1,"b":[true,null]})", 7, 7},
        // Brackets, commas, colons and escaped quotes inside strings count nothing.
        {R"(["[,:{", "\"[,", "\\"])", 4, 4},
        {R"({"method":"uptime","params":[],"id":7})", 7, 8},
        {"[[],[],[]]", 4, 7},
        // Not JSON: counted all the same, the parse refuses it later.
        {"", 0, 0},
        {" \t\r\n", 0, 0},
        {"[0,0", 0, 3},
        {"\"[,,,", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountJSONValueStarts(c.text, c.counted), c.counted) << c.text;
        EXPECT_FALSE(JSONMayHoldMoreValuesThan(c.text, c.counted)) << c.text;
        if (c.counted > 0) {
            // Past the bound the count stops, one above it.
            EXPECT_EQ(CountJSONValueStarts(c.text, c.counted - 1), c.counted) << c.text;
            EXPECT_TRUE(JSONMayHoldMoreValuesThan(c.text, c.counted - 1)) << c.text;
        }
        if (c.held == 0) continue;
        UniValue parsed;
        EXPECT_TRUE(parsed.read(c.text)) << c.text;
        EXPECT_GE(c.counted, c.held) << c.text;
        EXPECT_LE(c.counted, 2 * c.held) << c.text;
    }
}

// A batch of small values passes the bound long before its text grows
// large: a million zeros are two megabytes.
TEST(JsonValueBound, AMillionZerosPassTheBound)
{
    // The array and its zeros: as many values as the bound allows.
    std::string zeros = "[0";
    for (size_t i = 2; i < MAX_JSON_RPC_BODY_VALUES; ++i) zeros += ",0";
    EXPECT_LT(zeros.size(), 2 * MAX_JSON_RPC_BODY_VALUES);
    EXPECT_FALSE(JSONMayHoldMoreValuesThan(zeros + "]", MAX_JSON_RPC_BODY_VALUES));
    EXPECT_TRUE(JSONMayHoldMoreValuesThan(zeros + ",0]", MAX_JSON_RPC_BODY_VALUES));
    // Long strings cost what their text does: one value each.
    EXPECT_FALSE(JSONMayHoldMoreValuesThan("[\"" + std::string(1 << 22, 'a') + "\"]", 2));
}
