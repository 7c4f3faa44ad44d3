/*
 * Builds the parameter set of the main, test or regtest network and keeps the selected one for the
 * rest of the program. SelectChainParams takes a name, CreateChainParams constructs the matching
 * subclass, and that constructor fills in the consensus rules, assembles its genesis block and
 * asserts that the block id and merkle root equal the constants written here. The result is held
 * in globalChainParams, which GetGlobalChainParams and the free SetDeploymentTimes use, so a
 * selection must come before either.
 */
#include <consensus/chainparams.h>

#include <compat/assertions.h>
#include <primitives/merkle.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/strencodings.h>
#include <util/strformat.h>

#include <stdexcept>
#include <utility>

namespace {

// Uncompressed public keys of the genesis outputs, generated for this chain
// alone. The outputs cannot be spent (the genesis coinbase never enters the
// coins view), so no one holds a use for the private halves.
const char* const MAIN_GENESIS_KEY_HEX =
    "0428d87cd4c9daf17a9340710211ec253df35e6c84f745fd3e46b7769cc8a9bf7d"
    "89c8e8a690657b00c6c97abbdb148ece18eae5fc13fb421e893492905cb29a2f";
const char* const TEST_GENESIS_KEY_HEX =
    "040c2022a01e2576bfb17404e06718a7bb8f895b4c4e9f86292a2ed8494eaf5559"
    "f2e8d742df5e79189b86798ce4dfd03cf7b4dca65ffc2fd61277d4816afb136b";

// Host name, blank, then the UTC date and time of the main and the test
// genesis header; regtest shares the test network's message and key.
const char* const MAIN_GENESIS_MESSAGE = "yelt.local 2021-11-17 08:12";      // 27 bytes
const char* const TEST_GENESIS_MESSAGE = "test.yelt.local 2022-06-28 03:25"; // 32 bytes

// What each network's genesis block must come out as (uint256 hex text).
// The CryptoNote nonces are the smallest with which each block meets its
// own target under CryptoNight variant 4 at height 0; the disabled test
// DISABLED_MineGenesisNonces finds them again.
struct GenesisExpectation {
    // An input to the block, while the two texts below are compared with the result. Both texts
    // have the same type and are initialised by position, so swapping them still compiles and is
    // noticed by the asserts in the constructors.
    uint32_t cnNonce;
    const char* blockId;
    const char* merkleRoot;
};
const GenesisExpectation MAIN_GENESIS = {
    68, "f38592fdfe166f08584a8483f666e1e275821a281454a588207ba14d9c937392",
    "f181ef200e39b68fc840478d20d6b4a80df15f399a83b941f259a2142a8b0263"};
const GenesisExpectation TEST_GENESIS = {
    940, "ab26d534f12b8a3827e2cbad892cf8c830ff96230c206350aa0e1eec78cf28ff",
    "25c1b96398b79eb5bdf8f967014bfceb97d7cae1915179d5d7aad2103e7cf008"};
const GenesisExpectation REGTEST_GENESIS = {
    0, "dfd24aac33e9bdafe1df8cbc81ba6de9f5162a2a9c9f53dc57ae4a448bacc732",
    "276abfa67dbb4c55e5960818a2fb0ddd08f6d6741241ed62666f6f5ee7a7772a"};

// Any id but the regtest genesis id: no regtest block ever matches it.
const char* const REGTEST_CHECKPOINT_ID = "72656774657374206865696768742030206e65766572206d617463686573210a";

// The CryptoNote fields of a genesis block that are not derived from it.
struct GenesisCryptoNoteFields {
    // Filled by position from braced lists in CMainParams and BuildGenesisBlock; moving a field
    // means changing both lists.
    uint64_t timestamp;
    uint32_t nonce;
    uint256 merkleRoot;
    uint64_t txCount;
};

// The coinbase is finished first because the merkle root is computed from it, and the CryptoNote
// header is filled after the classic fields because its prev_hash depends on them. Changing even
// one byte of the message or key changes the transaction, and with it the merkle root that the
// constructors check.
CBlock MakeGenesisBlock(const char* message, const char* outputKeyHex, uint32_t nTime, uint32_t nBits,
                        CAmount reward, const GenesisCryptoNoteFields& cn)
{
    // The output script is the bare key push, with no OP_CHECKSIG after it.
    const std::vector<unsigned char> outputKey = DecodeHexChars(outputKeyHex);
    // 65 bytes are the 0x04 prefix and two 32-byte coordinates, written as 130 hex digits. A key
    // constant that decodes to another length stops here instead of ending up in the output
    // script.
    assert(outputKey.size() == 65);
    CScript outputScript;
    outputScript.PushData(outputKey);

    const std::string text(message);
    CScript coinbaseScript;
    // Script numbers are little-endian: ff ff 00 1d reads as 0x1d00ffff, which is 486604799.
    coinbaseScript.PushData({0xff, 0xff, 0x00, 0x1d}); // the script number 486604799
    coinbaseScript.PushData({0x04});                   // the script number 4
    coinbaseScript.PushData(std::vector<unsigned char>(text.begin(), text.end()));

    CMutableTransaction coinbase;
    coinbase.nVersion = 1;
    coinbase.nLockTime = 0;
    coinbase.vin.resize(1);
    // The null prevout marks this transaction as a coinbase, which spends no earlier output.
    coinbase.vin[0].prevout.SetNull();
    coinbase.vin[0].scriptSig = coinbaseScript;
    coinbase.vin[0].nSequence = CTxIn::SEQUENCE_FINAL;
    coinbase.vout.resize(1);
    coinbase.vout[0].nValue = reward;
    coinbase.vout[0].scriptPubKey = outputScript;

    CBlock genesis;
    genesis.nVersion = 1;
    genesis.hashPrevBlock.SetZero();
    genesis.nTime = nTime;
    genesis.nBits = nBits;
    genesis.nNonce = 0; // the height word
    genesis.hashOVC.SetZero();
    // Leaves coinbase moved from, so it must not be read after this. The transaction has to be in
    // vtx before the next line computes the root over the block's transactions.
    genesis.vtx.push_back(MakeTransactionHandle(std::move(coinbase)));
    genesis.hashMerkleRoot = ComputeBlockMerkleRoot(genesis);

    genesis.cnHeader.major_version = 10;
    genesis.cnHeader.minor_version = 0;
    genesis.cnHeader.timestamp = cn.timestamp;
    genesis.cnHeader.nonce = cn.nonce;
    genesis.cnHeader.merkle_root = cn.merkleRoot;
    genesis.cnHeader.num_txes = cn.txCount;
    // Taken last: the link hash covers the classic fields set above.
    genesis.cnHeader.prev_hash = genesis.GetLinkHash();
    return genesis;
}

// The vector is built from the list's elements: PrefixBytes({23}) is one byte of value 23, not 23
// zero bytes. A constant above 255 does not compile, since narrowing is not allowed in a braced
// list.
std::vector<unsigned char> PrefixBytes(std::initializer_list<unsigned char> bytes) { return bytes; }

// The index d is not checked here; the constructors pass enum constants. The bits they pass (28,
// 0, 1 and 3) differ within a network, so that one deployment's signal in a block version is not
// read as another's.
void SetDeployment(Consensus::Params& p, Consensus::DeploymentIndex d, int bit, int64_t start, int64_t timeout)
{
    p.deployments[d].nBit = bit;
    p.deployments[d].nStartTime = start;
    p.deployments[d].nTimeout = timeout;
}

using Consensus::VersionBitsDeployment;

class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        networkId = CHAIN_NAME_MAIN;
        // A reference to the inherited member, so the assignments below change this object and not
        // a copy.
        Consensus::Params& c = consensus;
        // At 120 seconds per block this is 126000000 seconds, about four years.
        c.nHalvingInterval = 1050000;
        c.nP2shHeight = 1;
        c.nBip34Height = 1;
        c.nBip65Height = 1;
        c.nBip66Height = 1;
        // Above 0 on all three networks: genesis, at height 0, carries a nonce found with
        // CryptoNight.
        c.nRandomXHeight = 46130;
        c.nVersionBitsThreshold = 1620; // 75% of 2160
        // 2160 blocks of 120 seconds make a window of 259200 seconds, or three days.
        c.nVersionBitsWindow = 2160;
        SetDeployment(c, Consensus::DEPLOY_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(c, Consensus::DEPLOY_CSV, 0, VersionBitsDeployment::ALWAYS_ACTIVE, 1517356801);
        SetDeployment(c, Consensus::DEPLOY_SEGWIT, 1, VersionBitsDeployment::ALWAYS_ACTIVE, 1517356801);
        SetDeployment(c, Consensus::DEPLOY_NSFIX, 3, 1594771200, 1598745600);
        // Three leading zero hex digits are 12 zero bits, so the largest target is 2^244 - 1.
        // ComputeBlockWork gives 2^256 / 2^244 = 4096 for a block at this limit.
        c.targetLimit = uint256S("000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        c.fAllowMinDifficulty = false;
        c.fNoRetargeting = false;
        c.nTargetSpacing = 120;
        c.nTargetTimespan = 120;
        c.nMinimumChainWork = uint256S("01");
        c.hashAssumeValid.SetZero();

        messageStart = {0x88, 0xd3, 0xcf, 0x9b};
        nP2pPort = 8365;
        nPruneFloorHeight = 100000;

        // The bits 0x1f0fffff expand to 0x0fffff shifted left by 8 * (31 - 3) = 224 bits, which is
        // just within targetLimit. The header time and the CryptoNote timestamp are the same
        // number here, while BuildGenesisBlock sets the latter to 0.
        genesis = MakeGenesisBlock(
            MAIN_GENESIS_MESSAGE, MAIN_GENESIS_KEY_HEX, 1637136766, 0x1f0fffff, 1000,
            {1637136766, MAIN_GENESIS.cnNonce,
             uint256S("09bafe2103d3588f80ef5a876f3b24fc1fc277d7105798e163600652dc02de6f"), 1});
        c.hashGenesisBlock = genesis.GetHash();
        // Checked whenever the object is constructed, so an altered genesis input fails at
        // selection rather than quietly starting a different chain.
        assert(c.hashGenesisBlock == uint256S(MAIN_GENESIS.blockId));
        assert(genesis.hashMerkleRoot == uint256S(MAIN_GENESIS.merkleRoot));

        // Not a real seed host yet: the reserved ".invalid" domain never
        // resolves, so no one else's host is ever asked.
        dnsSeeds = {"seed.yeltcoin.invalid"};

        // The one-byte values differ from one another within a network, but not across networks: 5
        // is also used on test, and 53 is the private key prefix here and the namespace prefix on
        // regtest. A prefix has a meaning only together with its network.
        addressPrefixes[PREFIX_KEY_HASH] = PrefixBytes({23});
        addressPrefixes[PREFIX_SCRIPT_HASH_ALT] = PrefixBytes({5});
        addressPrefixes[PREFIX_SCRIPT_HASH] = PrefixBytes({28});
        addressPrefixes[PREFIX_PRIVATE_KEY] = PrefixBytes({53});
        addressPrefixes[PREFIX_EXT_PUBKEY] = PrefixBytes({0x04, 0x88, 0xb2, 0x1e});
        addressPrefixes[PREFIX_EXT_PRIVKEY] = PrefixBytes({0x04, 0x88, 0xad, 0xe4});
        addressPrefixes[PREFIX_NAMESPACE_ID] = PrefixBytes({30});
        bech32Hrp = "yqc";

        fConsistencyChecksDefault = false;
        fStandardOnly = true;
        fMineOnDemand = false;

        // Reads hashGenesisBlock, so it has to come after the genesis block is built and hashed.
        checkpoints = {{0, c.hashGenesisBlock}};
        txStats = {1601177801, 202301, 0.009864697220034017};
    }

    int DefaultYeltDbCheckInterval() const override { return -1; }
};

class CTestNetParams : public CChainParams
{
public:
    CTestNetParams()
    {
        networkId = CHAIN_NAME_TEST;
        Consensus::Params& c = consensus;
        c.nHalvingInterval = 840000;
        c.nP2shHeight = 0;
        c.nBip34Height = 1;
        c.nBip65Height = 1;
        c.nBip66Height = 1;
        c.nRandomXHeight = 3;
        c.nVersionBitsThreshold = 108; // 75% of 144
        // 144 blocks of 120 seconds take 17280 seconds, so a window passes in under five hours.
        c.nVersionBitsWindow = 144;
        SetDeployment(c, Consensus::DEPLOY_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(c, Consensus::DEPLOY_CSV, 0, VersionBitsDeployment::ALWAYS_ACTIVE, 1517356801);
        SetDeployment(c, Consensus::DEPLOY_SEGWIT, 1, VersionBitsDeployment::ALWAYS_ACTIVE, 1517356801);
        SetDeployment(c, Consensus::DEPLOY_NSFIX, 3, 1594771200, 1598745600);
        c.targetLimit = uint256S("000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        c.fAllowMinDifficulty = true;
        c.fNoRetargeting = false;
        c.nTargetSpacing = 120;
        c.nTargetTimespan = 120;
        // Hex for 4096, the work ComputeBlockWork gives for one block at targetLimit.
        c.nMinimumChainWork = uint256S("1000");
        c.hashAssumeValid.SetZero();

        messageStart = {0xe1, 0xdb, 0xc4, 0xe7};
        nP2pPort = 18365;
        nPruneFloorHeight = 1000;

        // The argument order here is time, nonce, bits, reward. Nonce and bits are both uint32_t,
        // so exchanging them compiles and is left to the asserts below.
        genesis = BuildGenesisBlock(1656386700, TEST_GENESIS.cnNonce, 0x1f0ffff0, 50000000000);
        c.hashGenesisBlock = genesis.GetHash();
        assert(c.hashGenesisBlock == uint256S(TEST_GENESIS.blockId));
        assert(genesis.hashMerkleRoot == uint256S(TEST_GENESIS.merkleRoot));

        dnsSeeds = {"testseed.yeltcoin.invalid"};

        addressPrefixes[PREFIX_KEY_HASH] = PrefixBytes({75});
        addressPrefixes[PREFIX_SCRIPT_HASH_ALT] = PrefixBytes({5});
        addressPrefixes[PREFIX_SCRIPT_HASH] = PrefixBytes({78});
        addressPrefixes[PREFIX_PRIVATE_KEY] = PrefixBytes({80});
        addressPrefixes[PREFIX_EXT_PUBKEY] = PrefixBytes({0x04, 0x88, 0xb2, 0x1e});
        addressPrefixes[PREFIX_EXT_PRIVKEY] = PrefixBytes({0x04, 0x88, 0xad, 0xe4});
        addressPrefixes[PREFIX_NAMESPACE_ID] = PrefixBytes({70});
        bech32Hrp = "tyqc";

        fConsistencyChecksDefault = false;
        fStandardOnly = false;
        fMineOnDemand = false;

        checkpoints = {};
        txStats = {0, 0, 0};
    }

    int DefaultYeltDbCheckInterval() const override { return -1; }
};

class CRegTestParams : public CChainParams
{
public:
    CRegTestParams()
    {
        networkId = CHAIN_NAME_REGTEST;
        Consensus::Params& c = consensus;
        c.nHalvingInterval = 150;
        c.nP2shHeight = 0;
        c.nBip34Height = 100000000; // out of reach: BIP34 never applies on regtest
        c.nBip65Height = 1351;
        c.nBip66Height = 1251;
        c.nRandomXHeight = 2000000;
        c.nVersionBitsThreshold = 108;
        c.nVersionBitsWindow = 144;
        SetDeployment(c, Consensus::DEPLOY_TESTDUMMY, 28, VersionBitsDeployment::ALWAYS_ACTIVE,
                      VersionBitsDeployment::NO_TIMEOUT);
        SetDeployment(c, Consensus::DEPLOY_CSV, 0, VersionBitsDeployment::ALWAYS_ACTIVE,
                      VersionBitsDeployment::NO_TIMEOUT);
        SetDeployment(c, Consensus::DEPLOY_SEGWIT, 1, VersionBitsDeployment::ALWAYS_ACTIVE,
                      VersionBitsDeployment::NO_TIMEOUT);
        // Unlike the three deployments above, this one has an ordinary start time, so it is not
        // active from the outset.
        SetDeployment(c, Consensus::DEPLOY_NSFIX, 3, 1517356801, VersionBitsDeployment::NO_TIMEOUT);
        // The target may be as large as 2^255 - 1, so about every second hash meets it and
        // ComputeBlockWork gives 2 per block. This is why the genesis nonce can be 0.
        c.targetLimit = uint256S("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        c.fAllowMinDifficulty = true;
        c.fNoRetargeting = true;
        c.nTargetSpacing = 120;
        c.nTargetTimespan = 120;
        c.nMinimumChainWork.SetZero();
        c.hashAssumeValid.SetZero();

        messageStart = {0xfa, 0xbf, 0xb5, 0xda};
        nP2pPort = 19444;
        nPruneFloorHeight = 1000;

        genesis = BuildGenesisBlock(1582959692, REGTEST_GENESIS.cnNonce, 0x207fffff, 5000000000);
        c.hashGenesisBlock = genesis.GetHash();
        assert(c.hashGenesisBlock == uint256S(REGTEST_GENESIS.blockId));
        assert(genesis.hashMerkleRoot == uint256S(REGTEST_GENESIS.merkleRoot));

        dnsSeeds.clear();

        addressPrefixes[PREFIX_KEY_HASH] = PrefixBytes({111});
        addressPrefixes[PREFIX_SCRIPT_HASH_ALT] = PrefixBytes({196});
        addressPrefixes[PREFIX_SCRIPT_HASH] = PrefixBytes({58});
        addressPrefixes[PREFIX_PRIVATE_KEY] = PrefixBytes({239});
        addressPrefixes[PREFIX_EXT_PUBKEY] = PrefixBytes({0x04, 0x35, 0x87, 0xcf});
        addressPrefixes[PREFIX_EXT_PRIVKEY] = PrefixBytes({0x04, 0x35, 0x83, 0x94});
        addressPrefixes[PREFIX_NAMESPACE_ID] = PrefixBytes({53});
        bech32Hrp = "ryqc";

        fConsistencyChecksDefault = true;
        fStandardOnly = false;
        fMineOnDemand = true;

        checkpoints = {{0, uint256S(REGTEST_CHECKPOINT_ID)}};
        // Key 0 was inserted on the line above, so this lookup adds nothing. It fails if the
        // checkpoint constant is ever set to the genesis id, which would make the checkpoint
        // match.
        assert(checkpoints[0] != c.hashGenesisBlock);
        txStats = {0, 0, 0};
    }

    int DefaultYeltDbCheckInterval() const override { return 0; }
};

// Null until the first SelectChainParams; the functions below are the way to reach it from other
// files.
std::unique_ptr<CChainParams> globalChainParams;

} // namespace

// The sets are destroyed through a unique_ptr to this base class, which requires the destructor to
// be virtual.
CChainParams::~CChainParams() = default;

// The reference points into this object and is valid only as long as the object lives.
const std::vector<unsigned char>& CChainParams::AddressPrefix(AddressPrefixKind kind) const
{
    assert(kind >= 0 && kind < MAX_ADDRESS_PREFIX_KINDS);
    return addressPrefixes[kind];
}

// Replaces the start and timeout but keeps nBit. The change lives in this object alone, so a set
// created later has the constructor's times again.
void CChainParams::SetDeploymentTimes(Consensus::DeploymentIndex d, int64_t nStartTime, int64_t nTimeout)
{
    assert(d >= 0 && d < Consensus::MAX_VERSION_BITS_DEPLOYMENTS);
    consensus.deployments[d].nStartTime = nStartTime;
    consensus.deployments[d].nTimeout = nTimeout;
}

// Uses the test network's message and key with zero CryptoNote timestamp, merkle root and
// transaction count. Test and regtest both come through here, so a change to any of these alters
// both genesis blocks.
CBlock BuildGenesisBlock(uint32_t nTime, uint32_t nCryptoNoteNonce, uint32_t nBits, CAmount genesisReward)
{
    return MakeGenesisBlock(TEST_GENESIS_MESSAGE, TEST_GENESIS_KEY_HEX, nTime, nBits, genesisReward,
                            {0, nCryptoNoteNonce, uint256(), 0});
}

// Returns a new object and leaves the selected set untouched, so a caller can look at another
// network's parameters. Names must match exactly.
std::unique_ptr<CChainParams> CreateChainParams(const std::string& chain)
{
    if (chain == CHAIN_NAME_MAIN) return std::make_unique<CMainParams>();
    if (chain == CHAIN_NAME_TEST) return std::make_unique<CTestNetParams>();
    if (chain == CHAIN_NAME_REGTEST) return std::make_unique<CRegTestParams>();
    throw std::runtime_error(FormatString("%s: Unknown chain %s.", "CreateChainParams", chain));
}

void SelectChainParams(const std::string& chain)
{
    // The base step throws for an unknown name before anything changes.
    SelectBaseChainParams(chain);
    // The new set is complete before the pointer is replaced, so an exception in CreateChainParams
    // keeps the old one. Replacing it destroys the old set, and references obtained from
    // GetGlobalChainParams before then dangle.
    globalChainParams = CreateChainParams(chain);
}

const CChainParams& GetGlobalChainParams()
{
    // Reading before selection is a start-up ordering bug.
    assert(globalChainParams);
    return *globalChainParams;
}

// Changes the selected set in place, so references already handed out see the new times.
void SetDeploymentTimes(Consensus::DeploymentIndex d, int64_t nStartTime, int64_t nTimeout)
{
    assert(globalChainParams);
    globalChainParams->SetDeploymentTimes(d, nStartTime, nTimeout);
}
