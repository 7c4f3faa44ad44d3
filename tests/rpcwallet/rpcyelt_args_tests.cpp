// The argument checks of the key-value write path, which need neither a
// wallet nor a chain: types, namespace ids of this network, the byte limits
// at their boundaries, the reserved key, and the node address text.
#include <rpcwallet/rpcyelt.h>

#include <consensus/chainparams.h>
#include <rpc/protocol.h>
#include <script/base58.h>
#include <util/chainparamsbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_test_util.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::RpcFailure;

// A namespace id of a network: its prefix byte and 20 bytes.
std::string IdText(const std::string& network, unsigned char fill)
{
    // The parameters are built for the named network without selecting it, so a test can make main
    // and test ids while regtest stays selected. The resize keeps the prefix and appends 20 bytes
    // of fill; with a prefix of one byte that gives the 21 bytes the tests expect after decoding.
    std::vector<unsigned char> bytes = CreateChainParams(network)->AddressPrefix(PREFIX_NAMESPACE_ID);
    bytes.resize(bytes.size() + 20, fill);
    return EncodeBase58WithChecksum(bytes);
}

UniValue Params(const std::vector<UniValue>& values)
{
    UniValue params(UniValue::VARR);
    for (const UniValue& v : values) params.push_back(v);
    return params;
}

class YeltArgs : public ::testing::Test
{
protected:
    void SetUp() override { SelectChainParams(CHAIN_NAME_REGTEST); }
    // This initialiser runs when the fixture is constructed, before SetUp selects regtest. It
    // works because IdText asks for its network by name and not for the selected one.
    const std::string id = IdText(CHAIN_NAME_REGTEST, 0x11);
};

TEST_F(YeltArgs, PutArgumentsAndTheirLimits)
{
    // Key and value sit exactly on their limits, 255 and 3072 bytes. The refused rows below use
    // 256 and 3073, so a limit that moves by one either way fails here.
    const YeltPutArgs ok = ParseYeltPutArgs(Params({id, std::string(255, 'k'), std::string(3072, 'v')}));
    EXPECT_EQ(ok.idText, id);
    ASSERT_EQ(ok.ns.size(), 21u);
    EXPECT_EQ(EncodeBase58WithChecksum(ok.ns), id);
    EXPECT_EQ(ok.key.size(), 255u);
    EXPECT_EQ(ok.value.size(), 3072u);
    EXPECT_FALSE(ok.address.has_value());
    // Reserved keys and empty values are written like any other; the bytes are taken as they are.
    const YeltPutArgs raw = ParseYeltPutArgs(Params({id, "_OVC_NAME_", "", "addr"}));
    EXPECT_EQ(raw.key, ArgBytes("_OVC_NAME_"));
    EXPECT_TRUE(raw.value.empty());
    // The fourth parameter is handed on as text: "addr" is no valid address, yet the parser
    // accepts it, so checking it is left to the caller.
    EXPECT_EQ(raw.address, std::optional<std::string>("addr"));

    struct Case {
        std::vector<UniValue> params;
        const char* message;
    };
    // Swaps the last character for '2', or for '3' when it already is '2'. Both belong to the
    // Base58 alphabet, so the text still decodes and is refused for its checksum, not for a
    // foreign character.
    const std::string broken = id.substr(0, id.size() - 1) + (id.back() == '2' ? "3" : "2");
    const Case cases[] = {
        {{IdText(CHAIN_NAME_MAIN, 0x11), "k", "v"}, "invalid yelt id"},   // another network's prefix
        {{IdText(CHAIN_NAME_TEST, 0x11), "k", "v"}, "invalid yelt id"},
        {{broken, "k", "v"}, "invalid yelt id"},                        // checksum
        {{"", "k", "v"}, "invalid yelt id"},
        {{id, std::string(256, 'k'), "v"}, "the key is too long"},
        {{id, "k", std::string(3073, 'v')}, "the value is too long"},
        {{id, std::string(256, 'k'), std::string(3073, 'v')}, "the key is too long"}, // key first
        {{"bad", std::string(256, 'k'), "v"}, "invalid yelt id"},       // id before lengths
    };
    for (const Case& c : cases) {
        const RpcFailure failure = ErrorOf([&] { ParseYeltPutArgs(Params(c.params)); });
        EXPECT_EQ(failure.code, RPC_ERR_INVALID_PARAMETER) << c.message;
        EXPECT_EQ(failure.message, c.message);
    }
}

TEST_F(YeltArgs, DeleteRefusesOnlyTheRegistrationKey)
{
    // The refused key is _YELT_NAME_; _YELT_NS_ goes through the parser like any ordinary key.
    EXPECT_EQ(ParseYeltDeleteArgs(Params({id, "_YELT_NS_"})).key, ArgBytes("_YELT_NS_"));
    EXPECT_EQ(ParseYeltDeleteArgs(Params({id, std::string(255, 'k')})).key.size(), 255u);
    struct Case {
        std::vector<UniValue> params;
        const char* message;
    };
    // The last row breaks two rules at once, a bad id and the refused key. It must report the id,
    // which fixes the order of the checks.
    const Case cases[] = {
        {{id, "_YELT_NAME_"}, "_YELT_NS_ cannot be deleted"},
        {{id, std::string(256, 'k')}, "the key is too long"},
        {{"x", "_YELT_NAME_"}, "invalid namespace id"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = ErrorOf([&] { ParseYeltDeleteArgs(Params(c.params)); });
        EXPECT_EQ(failure.code, RPC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(failure.message, c.message);
    }
}

TEST_F(YeltArgs, NamesAndPendingFilter)
{
    EXPECT_EQ(ParseYeltCreateName(Params({""})), "");
    EXPECT_EQ(ParseYeltCreateName(Params({std::string(255, 'n')})).size(), 255u);
    const RpcFailure longName = ErrorOf([] { ParseYeltCreateName(Params({std::string(256, 'n')})); });
    EXPECT_EQ(longName.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(longName.message, "the name is too long");

    // Without a parameter the filter is an empty byte string, which a caller can tell from the 21
    // bytes of a given id.
    EXPECT_TRUE(ParseYeltPendingFilter(Params({})).empty());
    EXPECT_EQ(ParseYeltPendingFilter(Params({id})).size(), 21u);
    EXPECT_EQ(ErrorOf([] { ParseYeltPendingFilter(Params({7})); }).code, RPC_ERR_TYPE);
    const RpcFailure bad = ErrorOf([] { ParseYeltPendingFilter(Params({"zz"})); });
    EXPECT_EQ(bad.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(bad.message, "invalid namespace id");
}

TEST_F(YeltArgs, EveryGivenParameterMustBeAString)
{
    // These two calls have no expectation around them: an exception would leave the test body and
    // fail the test. An empty list passes, since this check looks at types and not at the number
    // of parameters.
    CheckYeltParamTypes(Params({"a", "b", "c", "d"}));
    CheckYeltParamTypes(Params({}));
    struct Case {
        std::vector<UniValue> params;
        const char* message;
    };
    UniValue object(UniValue::VOBJ);
    const Case cases[] = {
        {{"a", 5}, "Expected type string, got number"},
        {{"a", "b", "c", true}, "Expected type string, got bool"}, // an optional trailing one when given
        {{UniValue(), "b"}, "Expected type string, got null"},     // a gap left by named arguments
        {{object}, "Expected type string, got object"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = ErrorOf([&] { CheckYeltParamTypes(Params(c.params)); });
        EXPECT_EQ(failure.code, RPC_ERR_TYPE);
        EXPECT_EQ(failure.message, c.message);
    }
}

TEST(YeltAddressText, FourGroupsAndPorts)
{
    struct Case {
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {"1.2.3.4", true},
        {"999.999.999.999", true}, // no range check
        {"1.2.3.4:80", true},
        {"1.2.3.4:80:90", true},
        {"1.2.3.4:000000000000", true},
        {"1.2.3", false},
        {" 1.2.3.4", false}, // no trimming
        {"1.2.3.4 ", false},
        {"1.2.3.4:", false},
        {"1.2.3.4:a", false},
        {"1234.2.3.4", false},
        {"1..3.4", false},
        {"1.2.3.4.5", false},
        {"a.b.c.d", false},
        {"\xd9\xa1.2.3.4", false}, // digits are 0-9 only
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsIpv4AddressText(c.text), c.passes) << c.text;
    EXPECT_FALSE(IsIpv4AddressText(std::string("1.2.3.4\0:80", 11)));
}

} // namespace
