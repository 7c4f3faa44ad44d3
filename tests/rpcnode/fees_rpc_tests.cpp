/*
 * Runs the three fee estimate commands from a private command table and checks their results and
 * error texts against an estimator that has recorded nothing. Parameters go in as JSON text
 * through CallWithJson, which turns a raised error object into a return value plus a code, so a
 * test can check success and failure the same way. The table is rebuilt for each test, while the
 * warmup state, the argument store and g_feeEstimator are shared by the whole process. The target
 * limits are read from that estimator and not written as numbers.
 */
#include <rpcnode/fees_rpc.h>

#include "json_call.h"

#include <policy/fees.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/strformat.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The name lists give the position of each parameter; the tests here pass arrays, so they rely on
// order and not on these names.
const CRPCCommand g_feeRows[] = {
    {"util", "estimatefee", &estimatefee, {"nblocks"}},
    {"util", "estimatesmartfee", &estimatesmartfee, {"conf_target", "estimate_mode"}},
    {"hidden", "estimaterawfee", &estimaterawfee, {"conf_target", "threshold"}},
};

class FeesRpcTest : public ::testing::Test
{
protected:
    CRPCCommandTable table;
    void SetUp() override
    {
        // Warmup is process-wide state that an earlier test may already have ended, hence the
        // check before ending it.
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        // The 3 is the number of rows in g_feeRows and has to change together with that array.
        RegisterRPCCommandRows(table, g_feeRows, 3);
    }
    // The argument store outlives the fixture. Replacing the value here keeps the estimatefee
    // override of one test from reaching ArgumentErrors, which expects the deprecation error.
    void TearDown() override { g_argStore.OverrideArg("-deprecatedrpc", ""); }

    UniValue Call(const std::string& method, const std::string& json, int* code = nullptr, std::string* message = nullptr)
    {
        return rpcnode_test::CallWithJson(table, method, json, code, message);
    }
    // The long horizon sets the upper end of the accepted conf_target range.
    static unsigned int MaxTarget() { return g_feeEstimator.HighestTargetTracked(FeeEstimateHorizon::Long); }
};

TEST_F(FeesRpcTest, SmartFeeOnFreshNode)
{
    // -99 is a code no case here expects, so reading 0 afterwards shows that the call really
    // stored a success.
    int code = -99;
    const UniValue r = Call("estimatesmartfee", "[6]", &code);
    ASSERT_EQ(code, 0) << r.write();
    // Having no estimate is not an error: the call succeeds, leaves out the fee rate and explains
    // itself in the errors array.
    EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"errors", "blocks"}));
    EXPECT_EQ(find_value(r, "errors").write(), "[\"Insufficient data or no feerate found\"]");
    EXPECT_TRUE(find_value(r, "blocks").isNum());
    for (const char* mode : {"UNSET", "ECONOMICAL", "CONSERVATIVE"}) {
        Call("estimatesmartfee", std::string("[2,\"") + mode + "\"]", &code);
        EXPECT_EQ(code, 0) << mode;
    }
}

TEST_F(FeesRpcTest, ArgumentErrors)
{
    const unsigned int n = MaxTarget();
    ASSERT_GT(n, 1u);
    const std::string range = FormatString("Invalid conf_target, must be between %u - %u", 1u, n);
    struct Case {
        std::string method, params;
        int code;
        std::string message;
    };
    // -8 marks a value out of range or unknown, -3 a wrong JSON type and -32 the disabled command.
    // Mode names are case sensitive, so "economical" fails where "ECONOMICAL" passes. A null mode
    // counts as a wrong type, not as an omitted one.
    const Case cases[] = {
        {"estimatesmartfee", "[0]", -8, range},
        {"estimatesmartfee", "[-3]", -8, range},
        {"estimatesmartfee", FormatString("[%u]", n + 1), -8, range},
        {"estimatesmartfee", "[6,\"economical\"]", -8, "Invalid estimate_mode parameter"},
        {"estimatesmartfee", "[6,\"FAST\"]", -8, "Invalid estimate_mode parameter"},
        {"estimatesmartfee", "[\"6\"]", -3, "Expected type number, got string"},
        {"estimatesmartfee", "[6,5]", -3, "Expected type string, got number"},
        {"estimatesmartfee", "[6,null]", -3, "Expected type string, got null"},
        {"estimaterawfee", "[0]", -8, range},
        {"estimaterawfee", "[6,1.01]", -8, "Invalid threshold"},
        {"estimaterawfee", "[6,-0.1]", -8, "Invalid threshold"},
        {"estimaterawfee", "[6,\"x\"]", -3, "Expected type number, got string"},
        {"estimaterawfee", "[null]", -3, "Expected type number, got null"},
        {"estimatefee", "[6]", -32,
         "estimatefee is deprecated and will be fully removed in v0.17. To use estimatefee in v0.16, restart yeltcoind "
         "with -deprecatedrpc=estimatefee.\nProjects should transition to using estimatesmartfee before upgrading to "
         "v0.17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + c.params);
        int code = 0;
        std::string message;
        Call(c.method, c.params, &code, &message);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
    }
    // The upper bound is inclusive: n succeeds here, while n + 1 is refused in the table above.
    int code = -99;
    Call("estimatesmartfee", FormatString("[%u]", n), &code);
    EXPECT_EQ(code, 0);
    for (const char* m : {"estimatesmartfee", "estimaterawfee"}) {
        std::string message;
        Call(m, "[]", &code, &message);
        EXPECT_EQ(code, -1);
        // rfind with position 0 matches only at the start, so the help text has to begin with the
        // command's name.
        EXPECT_EQ(message.rfind(m, 0), 0u);
        Call(m, "[1,2,3]", &code, &message);
        EXPECT_EQ(code, -1);
    }
}

TEST_F(FeesRpcTest, RawFeeHorizons)
{
    int code = -99;
    // Both ends of the threshold range are valid, the counterpart of 1.01 and -0.1 being refused.
    // Null is accepted here, unlike for estimate_mode.
    for (const char* threshold : {"0", "1", "null"}) {
        const UniValue r = Call("estimaterawfee", std::string("[1,") + threshold + "]", &code);
        ASSERT_EQ(code, 0) << r.write();
        EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"short", "medium", "long"}));
        const UniValue& s = find_value(r, "short");
        // Nothing tracked yet: no rate, the failing range and the error.
        EXPECT_EQ(s.getKeys(), (std::vector<std::string>{"decay", "scale", "fail", "errors"}));
        EXPECT_EQ(find_value(s, "errors").write(), "[\"Insufficient data or no feerate found which meets threshold\"]");
    }
    // One block past the short horizon's reach drops the "short" key from the result, and
    // find_value then yields null; the long horizon still covers that target.
    const unsigned int shortMax = g_feeEstimator.HighestTargetTracked(FeeEstimateHorizon::Short);
    const UniValue r = Call("estimaterawfee", FormatString("[%u]", shortMax + 1), &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(find_value(r, "short").isNull());
    EXPECT_FALSE(find_value(r, "long").isNull());
}

TEST_F(FeesRpcTest, DeprecatedEstimateFee)
{
    g_argStore.OverrideArg("-deprecatedrpc", "estimatefee");
    // Once enabled, estimatefee answers -1 for targets 0 and -4 too, where estimatesmartfee raises
    // a range error.
    for (const char* blocks : {"1", "0", "-4", "6"}) {
        int code = -99;
        const UniValue r = Call("estimatefee", std::string("[") + blocks + "]", &code);
        ASSERT_EQ(code, 0) << r.write();
        EXPECT_EQ(r.get_real(), -1.0) << blocks;
    }
    int code = 0;
    std::string message;
    Call("estimatefee", "[\"6\"]", &code, &message);
    EXPECT_EQ(code, -3);
}

} // namespace
