/*
 * Checks how the command line client turns argument texts into JSON parameters. Loose parsing of
 * one value comes first, then positional and named arguments, which are parsed as JSON where the
 * conversion table lists the method's position or name and otherwise stay strings. The last test
 * asks the table directly. Results are compared in compact written form, and in the two conversion
 * tables an error message stands in the same column.
 */
#include <rpc/client.h>

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A call that does not throw gives a marker no expected message matches, so a missing error shows
// as a mismatch.
std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// The text must hold exactly one value. 1,2 is refused, though put between brackets it would read
// as an array of two. Space around the value is dropped: " 7 " is written back as 7.
TEST(ClientConvert, LooseJsonValues)
{
    struct Case {
        const char* text;
        bool ok;
        const char* json; // compact form of the value when ok
    };
    const Case cases[] = {
        {"5", true, "5"},
        {"-1.5", true, "-1.5"},
        {"true", true, "true"},
        {"null", true, "null"},
        {"\"x y\"", true, "\"x y\""},
        {"[1,{\"a\":2}]", true, "[1,{\"a\":2}]"},
        {"{\"k\":\"a=b\"}", true, "{\"k\":\"a=b\"}"},
        {" 7 ", true, "7"},
        {"abc", false, ""},
        {"1 2", false, ""},
        {"1,2", false, ""},
        {"", false, ""},
        {"1],[2", false, ""},
        {"[", false, ""},
        {"{\"a\":", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(ParseLooseJsonValue(c.text).write(), c.json);
        } else {
            // The message repeats the input as given, so for empty input it ends at the colon.
            EXPECT_EQ(ErrorOf([&] { ParseLooseJsonValue(c.text); }), std::string("Error parsing JSON:") + c.text);
        }
    }
}

// Conversion goes by method and position. For setban the address and "add" stay strings, while 100
// becomes a number and true a boolean. Empty text shows the difference: echo passes it on as an
// empty string, while getblockhash fails because it is no JSON.
TEST(ClientConvert, PositionalTable)
{
    struct Case {
        const char* method;
        std::vector<std::string> texts;
        const char* result; // compact JSON, or the error text
    };
    const std::string hash(64, 'a');
    const Case cases[] = {
        {"getblock", {hash, "true"}, "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",true]"},
        {"getblock", {hash, "2"}, "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",2]"},
        {"getblockhash", {"abc"}, "Error parsing JSON:abc"},
        {"getblockhash", {""}, "Error parsing JSON:"},
        {"help", {"getblock"}, "[\"getblock\"]"},
        {"echo", {""}, "[\"\"]"},
        {"echo", {"5", "true"}, "[\"5\",\"true\"]"},
        {"echojson", {"5", "true", "[1]"}, "[5,true,[1]]"},
        {"setban", {"10.0.0.0/24", "add", "100", "true"}, "[\"10.0.0.0/24\",\"add\",100,true]"},
        {"createmultisig", {"2", "[\"02aa\",\"03bb\"]"}, "[2,[\"02aa\",\"03bb\"]]"},
        {"getblocktemplate_original", {"{\"mode\":\"template\"}"}, "[{\"mode\":\"template\"}]"},
        {"getblocktemplate", {"8", "addr"}, "[8,\"addr\"]"},
        {"yelt_filter", {"id", "^a", "10", "0", "5", "stat"}, "[\"id\",\"^a\",10,0,5,\"stat\"]"},
        {"yelt_group_filter", {"a", "b", "c", "1", "2", "3"}, "[\"a\",\"b\",\"c\",1,2,3]"},
        {"gettxout", {hash, "x"}, "Error parsing JSON:x"},
        {"getblockheaderbyheight", {"3"}, "[3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string got;
        try {
            got = ConvertRPCParams(c.method, c.texts).write();
        } catch (const std::runtime_error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

// The name ends at the first equals sign, so options={"k":"x=y"} keeps the second one inside its
// value. A repeated name keeps its first place and takes its last value: arg1=1, arg0=2, arg1=3
// gives arg1 as 3, then arg0 as 2. An unknown method is no error; its values stay strings.
TEST(ClientConvert, NamedTable)
{
    struct Case {
        const char* method;
        std::vector<std::string> texts;
        const char* result;
    };
    const Case cases[] = {
        {"getrawmempool", {"verbose=true"}, "{\"verbose\":true}"},
        {"getrawmempool",
         {"verbose"},
         "No '=' in named argument 'verbose', this needs to be present for every argument (even if it is empty)"},
        {"echo", {"arg0="}, "{\"arg0\":\"\"}"},
        {"nosuchcommand", {"a=1", "a=2"}, "{\"a\":\"2\"}"},
        {"echojson", {"arg1=1", "arg0=2", "arg1=3"}, "{\"arg1\":3,\"arg0\":2}"},
        {"bumpfee", {"txid=ab", "options={\"k\":\"x=y\"}"}, "{\"txid\":\"ab\",\"options\":{\"k\":\"x=y\"}}"},
        {"getblocktemplate_original", {"template_request={\"rules\":[\"segwit\"]}"},
         "{\"template_request\":{\"rules\":[\"segwit\"]}}"},
        {"getblocktemplate", {"reserve_size=8"}, "{\"reserve_size\":8}"},
        {"getblock", {"verbosity=2"}, "{\"verbosity\":2}"},
        {"getblock", {"verbose=false"}, "{\"verbose\":false}"},
        {"getblockhash", {"height=x"}, "Error parsing JSON:x"},
        {"getblockhash", {"height="}, "Error parsing JSON:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string got;
        try {
            got = ConvertRPCNamedParams(c.method, c.texts).write();
        } catch (const std::runtime_error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST(ClientConvert, TableLookups)
{
    // The two getblock rows share position 1 under two names.
    EXPECT_TRUE(rpcConversionTable.ConvertsPosition("getblock", 1));
    // Position 0 is the block hash, which has to stay a string: parsed as JSON, 64 letters "a"
    // would fail.
    EXPECT_FALSE(rpcConversionTable.ConvertsPosition("getblock", 0));
    EXPECT_TRUE(rpcConversionTable.ConvertsName("getblock", "verbosity"));
    EXPECT_TRUE(rpcConversionTable.ConvertsName("getblock", "verbose"));
    // A named classic template request must reach the classic command.
    EXPECT_TRUE(rpcConversionTable.ConvertsName("getblocktemplate_original", "template_request"));
    EXPECT_FALSE(rpcConversionTable.ConvertsName("getblocktemplate", "template_request"));
    EXPECT_TRUE(rpcConversionTable.ConvertsName("getblocktemplate", "reserve_size"));
    EXPECT_FALSE(rpcConversionTable.ConvertsName("echo", "arg0"));
    EXPECT_FALSE(rpcConversionTable.ConvertsPosition("generatetoaddress", 1));
    // A negative position is answered with false, not treated as an error.
    EXPECT_FALSE(rpcConversionTable.ConvertsPosition("setmocktime", -1));
}

} // namespace
