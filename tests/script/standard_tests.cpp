#include <script/standard.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OutputTypeNameTest, Table)
{
    const char* const names[] = {"nonstandard", "pubkey", "pubkeyhash",
                                 "scripthash", "multisig", "nulldata",
                                 "witness_v0_scripthash", "witness_v0_keyhash", "witness_unknown"};
    for (int type = 0; type <= 8; ++type) EXPECT_STREQ(GetOutputTypeName(type), names[type]) << type;
    EXPECT_EQ(GetOutputTypeName(9), nullptr);
    EXPECT_EQ(GetOutputTypeName(-1), nullptr);
}

bool ClassifyAsKeyHash(const CScript& script, ScriptType& type, std::vector<CTxDestination>& destinations,
                       int& required)
{
    type = ST_PUBKEYHASH;
    Blob160 id;
    id.begin()[0] = static_cast<unsigned char>(script.size());
    destinations.push_back(CKeyID(id));
    required = 1;
    return true;
}

bool LeaveOutputsAlone(const CScript&, ScriptType&, std::vector<CTxDestination>&, int&) { return false; }

std::string KeyIdText(const CTxDestination& dest)
{
    const CKeyID* id = std::get_if<CKeyID>(&dest);
    return id ? "key:" + id->HexText() : "other";
}

class DestinationHookTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetGetDestinationsHook(nullptr);
        SetFormatAddressHook(nullptr);
    }
};

TEST_F(DestinationHookTest, DefaultsGiveNoDestinationAndNoAddress)
{
    ScriptType type = ST_MULTISIG;
    std::vector<CTxDestination> destinations(2);
    int required = 7;
    EXPECT_FALSE(GetDestinationsFromScript(CScript(), type, destinations, required));
    EXPECT_EQ(type, ST_NONSTANDARD);
    EXPECT_TRUE(destinations.empty());
    EXPECT_EQ(required, 0);
    EXPECT_EQ(FormatAddress(CTxDestination(CKeyID())), "");
}

TEST_F(DestinationHookTest, InstalledHooksAreCalledAndNullRestoresTheDefaults)
{
    SetGetDestinationsHook(&ClassifyAsKeyHash);
    SetFormatAddressHook(&KeyIdText);
    CScript script;
    script.PushData({1, 2, 3});
    ScriptType type;
    std::vector<CTxDestination> destinations;
    int required;
    ASSERT_TRUE(GetDestinationsFromScript(script, type, destinations, required));
    EXPECT_EQ(type, ST_PUBKEYHASH);
    ASSERT_EQ(destinations.size(), 1u);
    EXPECT_EQ(required, 1);
    EXPECT_EQ(FormatAddress(destinations[0]), "key:" + std::string(38, '0') + "04");

    SetGetDestinationsHook(nullptr);
    SetFormatAddressHook(nullptr);
    EXPECT_FALSE(GetDestinationsFromScript(script, type, destinations, required));
    EXPECT_EQ(FormatAddress(CTxDestination(CKeyID())), "");
}

TEST_F(DestinationHookTest, OutputsAreResetBeforeTheClassifierRuns)
{
    // A classifier that returns early must not leak the caller's old values.
    SetGetDestinationsHook(&LeaveOutputsAlone);
    ScriptType type = ST_WITNESS_UNKNOWN;
    std::vector<CTxDestination> destinations(3);
    int required = 5;
    EXPECT_FALSE(GetDestinationsFromScript(CScript(), type, destinations, required));
    EXPECT_EQ(type, ST_NONSTANDARD);
    EXPECT_TRUE(destinations.empty());
    EXPECT_EQ(required, 0);
}

} // namespace
