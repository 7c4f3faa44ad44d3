#include <consensus/chainparams.h>

#include <consensus/pow.h>
#include <primitives/merkle.h>
#include <util/args.h>
#include <util/arith_uint256.h>
#include <util/chainparamsbase.h>
#include <util/utiltime.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_util.h"

namespace {


std::vector<unsigned char> Bytes(const CScript& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// A host name, a blank, then a date and time "YYYY-MM-DD HH:MM".
bool IsGenesisMessageForm(const std::string& text)
{
    const std::string dateForm = " ####-##-## ##:##";
    if (text.size() <= dateForm.size()) return false;
    const size_t hostLength = text.size() - dateForm.size();
    for (size_t i = 0; i < hostLength; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    for (size_t i = 0; i < dateForm.size(); ++i) {
        const char c = text[hostLength + i];
        if (dateForm[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != dateForm[i]) return false;
    }
    return true;
}

void ParseGlobal(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"yeltcoin-qt"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::string ExpectThrowText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(ChainParamsDeathTest, ReadingBeforeSelectionStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: nothing selected yet
    EXPECT_DEATH((void)GetGlobalChainParams(), "globalChainParams");
}

TEST(ChainParams, SelectionFromTheSwitches)
{
    const struct {
        std::vector<std::string> args;
        const char* chain; // nullptr: the combination error
    } cases[] = {
        {{}, "main"},
        {{"-testyelt"}, "test"},
        {{"-regtest"}, "regtest"},
        {{"-testyelt=0", "-regtest=0"}, "main"},
        {{"-regtest", "-testyelt"}, nullptr},
    };
    for (const auto& c : cases) {
        ParseGlobal(c.args);
        if (c.chain == nullptr) {
            EXPECT_EQ(ExpectThrowText([] { (void)GetChainNameFromArgs(); }),
                      "Invalid combination of -regtest and -testyelt.");
            continue;
        }
        SelectChainParams(GetChainNameFromArgs());
        EXPECT_EQ(GetGlobalChainParams().NetworkId(), c.chain);
    }
    ParseGlobal({});
}

TEST(ChainParams, ReselectingReplacesBothAndUnknownNamesChangeNothing)
{
    SelectChainParams("test");
    EXPECT_EQ(GetGlobalChainParams().NetworkId(), "test");
    EXPECT_EQ(GetGlobalBaseParams().DataDir(), "testnet8");
    SelectChainParams("regtest");
    EXPECT_EQ(GetGlobalChainParams().NetworkId(), "regtest");
    EXPECT_EQ(GetGlobalBaseParams().DataDir(), "regtest");
    EXPECT_EQ(GetGlobalBaseParams().RpcPort(), 19443);

    // Names are compared exactly; a refused name fails in the base step.
    for (const char* name : {"Main", "TEST", "regtest ", "", "testnet"}) {
        EXPECT_EQ(ExpectThrowText([&] { SelectChainParams(name); }),
                  std::string("CreateBaseChainParams: Unknown chain ") + name + ".");
        EXPECT_EQ(ExpectThrowText([&] { (void)CreateChainParams(name); }),
                  std::string("CreateChainParams: Unknown chain ") + name + ".");
        EXPECT_EQ(GetGlobalChainParams().NetworkId(), "regtest");
        EXPECT_EQ(GetGlobalBaseParams().DataDir(), "regtest");
    }
    SelectChainParams("main");
    EXPECT_EQ(GetGlobalBaseParams().DataDir(), "");
}

TEST(ChainParams, NetworkValues)
{
    const struct {
        const char* chain;
        std::vector<uint8_t> messageStart;
        int port;
        uint64_t pruneFloor;
        int32_t halving, p2sh, bip34, bip65, bip66, randomx;
        uint32_t threshold, window;
        const char* targetLimit;
        bool minDifficulty, noRetargeting;
        const char* minimumWork;
        size_t dnsSeeds;
        bool consistencyChecks, standardOnly, mineOnDemand;
        int yeltDbInterval;
        int64_t statTime, statCount;
        double statRate;
    } cases[] = {
        {"main", {0x88, 0xd3, 0xcf, 0x9b}, 8365, 100000, 1050000, 1, 1, 1, 1, 46130, 1620, 2160,
         "000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, false, "1", 1, false, true,
         false, -1, 1601177801, 202301, 0.009864697220034017},
        {"test", {0xe1, 0xdb, 0xc4, 0xe7}, 18365, 1000, 840000, 0, 1, 1, 1, 3, 108, 144,
         "000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", true, false, "1000", 1, false, false,
         false, -1, 0, 0, 0},
        {"regtest", {0xfa, 0xbf, 0xb5, 0xda}, 19444, 1000, 150, 0, 100000000, 1351, 1251, 2000000, 108, 144,
         "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", true, true, "0", 0, true, false,
         true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const auto params = CreateChainParams(c.chain);
        const Consensus::Params& k = params->GetConsensus();
        EXPECT_EQ(params->NetworkId(), c.chain);
        EXPECT_EQ(std::vector<uint8_t>(params->MessageStart().begin(), params->MessageStart().end()),
                  c.messageStart);
        EXPECT_EQ(params->P2pPort(), c.port);
        EXPECT_EQ(params->PruneFloorHeight(), c.pruneFloor);
        EXPECT_EQ(k.nHalvingInterval, c.halving);
        EXPECT_EQ(k.nP2shHeight, c.p2sh);
        EXPECT_EQ(k.nBip34Height, c.bip34);
        EXPECT_EQ(k.nBip65Height, c.bip65);
        EXPECT_EQ(k.nBip66Height, c.bip66);
        EXPECT_EQ(k.nRandomXHeight, c.randomx);
        EXPECT_EQ(k.nVersionBitsThreshold, c.threshold);
        EXPECT_EQ(k.nVersionBitsWindow, c.window);
        EXPECT_EQ(k.targetLimit.HexText(), c.targetLimit);
        EXPECT_EQ(k.fAllowMinDifficulty, c.minDifficulty);
        EXPECT_EQ(k.fNoRetargeting, c.noRetargeting);
        EXPECT_EQ(k.nTargetSpacing, 120);
        EXPECT_EQ(k.nTargetTimespan, 120);
        EXPECT_EQ(k.DifficultyAdjustmentInterval(), 1);
        EXPECT_EQ(ArithFromUint256(k.nMinimumChainWork), arith_uint256().ParseHex(c.minimumWork));
        EXPECT_TRUE(k.hashAssumeValid.IsZero());
        EXPECT_EQ(params->DnsSeeds().size(), c.dnsSeeds);
        EXPECT_TRUE(params->FixedSeeds().empty());
        EXPECT_EQ(params->ConsistencyChecksDefault(), c.consistencyChecks);
        EXPECT_EQ(params->StandardOnly(), c.standardOnly);
        EXPECT_EQ(params->MiningOnDemand(), c.mineOnDemand);
        EXPECT_EQ(params->DefaultYeltDbCheckInterval(), c.yeltDbInterval);
        EXPECT_EQ(params->TxStats().nStatTime, c.statTime);
        EXPECT_EQ(params->TxStats().nStatTxCount, c.statCount);
        EXPECT_EQ(params->TxStats().dStatTxRate, c.statRate);
    }
}

TEST(ChainParams, AddressPrefixes)
{
    const struct {
        const char* chain;
        std::vector<std::vector<uint8_t>> prefixes; // by AddressPrefixKind
        const char* hrp;
    } cases[] = {
        {"main", {{23}, {5}, {28}, {53}, {0x04, 0x88, 0xb2, 0x1e}, {0x04, 0x88, 0xad, 0xe4}, {30}}, "yqc"},
        {"test", {{75}, {5}, {78}, {80}, {0x04, 0x88, 0xb2, 0x1e}, {0x04, 0x88, 0xad, 0xe4}, {70}}, "tyqc"},
        {"regtest", {{111}, {196}, {58}, {239}, {0x04, 0x35, 0x87, 0xcf}, {0x04, 0x35, 0x83, 0x94}, {53}}, "ryqc"},
    };
    for (const auto& c : cases) {
        const auto params = CreateChainParams(c.chain);
        for (int kind = 0; kind < MAX_ADDRESS_PREFIX_KINDS; ++kind) {
            EXPECT_EQ(params->AddressPrefix(static_cast<AddressPrefixKind>(kind)), c.prefixes[kind])
                << c.chain << " kind " << kind;
        }
        EXPECT_EQ(params->Bech32Prefix(), c.hrp);
    }
}

TEST(ChainParams, Deployments)
{
    const int64_t NEVER = Consensus::VersionBitsDeployment::NO_TIMEOUT;
    const struct {
        const char* chain;
        int bit[4];
        int64_t start[4];
        int64_t timeout[4];
    } cases[] = {
        {"main", {28, 0, 1, 3}, {1199145601, -1, -1, 1594771200}, {1230767999, 1517356801, 1517356801, 1598745600}},
        {"test", {28, 0, 1, 3}, {1199145601, -1, -1, 1594771200}, {1230767999, 1517356801, 1517356801, 1598745600}},
        {"regtest", {28, 0, 1, 3}, {-1, -1, -1, 1517356801}, {NEVER, NEVER, NEVER, NEVER}},
    };
    for (const auto& c : cases) {
        const auto params = CreateChainParams(c.chain);
        for (int d = 0; d < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++d) {
            const Consensus::VersionBitsDeployment& dep = params->GetConsensus().deployments[d];
            EXPECT_EQ(dep.nBit, c.bit[d]) << c.chain << " " << d;
            EXPECT_EQ(dep.nStartTime, c.start[d]) << c.chain << " " << d;
            EXPECT_EQ(dep.nTimeout, c.timeout[d]) << c.chain << " " << d;
        }
    }
    EXPECT_EQ(NEVER, 9223372036854775807);
}

TEST(ChainParams, SetDeploymentTimesTouchesOneDeployment)
{
    SelectChainParams("regtest");
    const Consensus::Params before = GetGlobalChainParams().GetConsensus();
    SetDeploymentTimes(Consensus::DEPLOY_NSFIX, 5, 6);
    const Consensus::Params& after = GetGlobalChainParams().GetConsensus();
    EXPECT_EQ(after.deployments[Consensus::DEPLOY_NSFIX].nStartTime, 5);
    EXPECT_EQ(after.deployments[Consensus::DEPLOY_NSFIX].nTimeout, 6);
    EXPECT_EQ(after.deployments[Consensus::DEPLOY_NSFIX].nBit, 3);
    for (int d = 0; d < Consensus::DEPLOY_NSFIX; ++d) {
        EXPECT_EQ(after.deployments[d].nStartTime, before.deployments[d].nStartTime);
        EXPECT_EQ(after.deployments[d].nTimeout, before.deployments[d].nTimeout);
    }
    // A fresh selection starts from the table again.
    SelectChainParams("regtest");
    EXPECT_EQ(GetGlobalChainParams().GetConsensus().deployments[Consensus::DEPLOY_NSFIX].nStartTime, 1517356801);
    SelectChainParams("main");
}

TEST(ChainParams, GenesisBlocks)
{
    const struct {
        const char* chain;
        uint32_t time, bits;
        CAmount reward;
        uint64_t cnTimestamp;
        const char* cnMerkleRoot;
        uint64_t cnTxCount;
        size_t messageLength;
        uint32_t messageTime; // regtest shares the test network's message
    } cases[] = {
        {"main", 1637136766, 0x1f0fffff, 1000, 1637136766,
         "09bafe2103d3588f80ef5a876f3b24fc1fc277d7105798e163600652dc02de6f", 1, 27, 1637136766},
        {"test", 1656386700, 0x1f0ffff0, 50000000000, 0,
         "0000000000000000000000000000000000000000000000000000000000000000", 0, 32, 1656386700},
        {"regtest", 1582959692, 0x207fffff, 5000000000, 0,
         "0000000000000000000000000000000000000000000000000000000000000000", 0, 32, 1656386700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const auto params = CreateChainParams(c.chain);
        const CBlock& g = params->GenesisBlock();
        EXPECT_EQ(g.nVersion, 1);
        EXPECT_TRUE(g.hashPrevBlock.IsZero());
        EXPECT_EQ(g.nTime, c.time);
        EXPECT_EQ(g.nBits, c.bits);
        EXPECT_EQ(g.nNonce, 0u);
        EXPECT_TRUE(g.hashOVC.IsZero());
        EXPECT_EQ(g.cnHeader.major_version, 10);
        EXPECT_EQ(g.cnHeader.minor_version, 0);
        EXPECT_EQ(g.cnHeader.timestamp, c.cnTimestamp);
        EXPECT_EQ(g.cnHeader.merkle_root.HexText(), c.cnMerkleRoot);
        EXPECT_EQ(g.cnHeader.num_txes, c.cnTxCount);
        // Ids and roots follow from the block.
        EXPECT_EQ(g.cnHeader.prev_hash, g.GetLinkHash());
        EXPECT_EQ(params->GetConsensus().hashGenesisBlock, g.GetHash());
        EXPECT_EQ(g.hashMerkleRoot, ComputeBlockMerkleRoot(g));

        ASSERT_EQ(g.vtx.size(), 1u);
        const CTransaction& coinbase = *g.vtx[0];
        EXPECT_EQ(coinbase.nVersion, 1);
        EXPECT_EQ(coinbase.nLockTime, 0u);
        ASSERT_EQ(coinbase.vin.size(), 1u);
        EXPECT_TRUE(coinbase.vin[0].prevout.IsNull());
        EXPECT_EQ(coinbase.vin[0].nSequence, 0xffffffffu);
        ASSERT_EQ(coinbase.vout.size(), 1u);
        EXPECT_EQ(coinbase.vout[0].nValue, c.reward);

        // 04 ffff001d | 01 04 | length | message.
        const std::vector<unsigned char> sig = Bytes(coinbase.vin[0].scriptSig);
        ASSERT_EQ(sig.size(), 5 + 2 + 1 + c.messageLength);
        EXPECT_EQ(std::vector<unsigned char>(sig.begin(), sig.begin() + 8),
                  (std::vector<unsigned char>{0x04, 0xff, 0xff, 0x00, 0x1d, 0x01, 0x04,
                                              static_cast<unsigned char>(c.messageLength)}));
        const std::string message(sig.begin() + 8, sig.end());
        EXPECT_TRUE(IsGenesisMessageForm(message)) << message;
        // The date and time are those of the message's own genesis header, in UTC.
        EXPECT_EQ(message.substr(message.size() - 16), FormatDateTime("%Y-%m-%d %H:%M", c.messageTime));

        // The output script is the key push alone: no OP_CHECKSIG.
        const std::vector<unsigned char> out = Bytes(coinbase.vout[0].scriptPubKey);
        ASSERT_EQ(out.size(), 66u);
        EXPECT_EQ(out[0], 0x41);
        EXPECT_EQ(out[1], 0x04); // uncompressed key
    }
}

TEST(ChainParams, GenesisMessageAndKeyShared)
{
    const auto main = CreateChainParams("main");
    const auto test = CreateChainParams("test");
    const auto regtest = CreateChainParams("regtest");
    const CTransaction& m = *main->GenesisBlock().vtx[0];
    const CTransaction& t = *test->GenesisBlock().vtx[0];
    const CTransaction& r = *regtest->GenesisBlock().vtx[0];
    EXPECT_EQ(t.vin[0].scriptSig, r.vin[0].scriptSig);
    EXPECT_EQ(t.vout[0].scriptPubKey, r.vout[0].scriptPubKey);
    EXPECT_NE(m.vin[0].scriptSig, t.vin[0].scriptSig);
    EXPECT_NE(m.vout[0].scriptPubKey, t.vout[0].scriptPubKey);

    // BuildGenesisBlock reproduces the test and regtest blocks from their table values.
    const CBlock rebuilt = BuildGenesisBlock(1582959692, regtest->GenesisBlock().cnHeader.nonce, 0x207fffff,
                                             5000000000);
    EXPECT_EQ(rebuilt.GetHash(), regtest->GetConsensus().hashGenesisBlock);
}

TEST(ChainParams, Checkpoints)
{
    const auto main = CreateChainParams("main");
    ASSERT_EQ(main->Checkpoints().size(), 1u);
    EXPECT_EQ(main->Checkpoints().at(0), main->GetConsensus().hashGenesisBlock);

    EXPECT_TRUE(CreateChainParams("test")->Checkpoints().empty());

    const auto regtest = CreateChainParams("regtest");
    ASSERT_EQ(regtest->Checkpoints().size(), 1u);
    EXPECT_NE(regtest->Checkpoints().at(0), regtest->GetConsensus().hashGenesisBlock);
    EXPECT_FALSE(regtest->Checkpoints().at(0).IsZero());
}

TEST(ChainParams, GenesisBitsWithinTheLimit)
{
    for (const char* chain : {"main", "test", "regtest"}) {
        const auto params = CreateChainParams(chain);
        arith_uint256 target;
        bool negative = true, overflow = true;
        target.DecodeCompactTarget(params->GenesisBlock().nBits, &negative, &overflow);
        EXPECT_FALSE(negative);
        EXPECT_FALSE(overflow);
        EXPECT_LE(target, ArithFromUint256(params->GetConsensus().targetLimit)) << chain;
        // A hash of zero meets any valid target: only the bits are checked here.
        EXPECT_TRUE(HashMeetsTarget(uint256(), params->GenesisBlock().nBits, params->GetConsensus())) << chain;
    }
}

} // namespace
