// The full parameters of the three networks ("main", "test", "regtest"):
// consensus constants, peer-to-peer framing and port, pruning floor, seeds,
// address prefixes, the genesis block, checkpoints and transaction
// statistics; and the process-wide selection of one of them.
//
// Thread-safety: the selection runs on the start-up thread before any other
// thread reads the parameters; afterwards every thread reads them without a
// lock. SetDeploymentTimes is the only write after selection, and only
// during start-up.
#ifndef YELT_CONSENSUS_CHAINPARAMS_H
#define YELT_CONSENSUS_CHAINPARAMS_H

#include <consensus/params.h>
#include <primitives/block.h>
#include <util/amount.h>
#include <util/chainparamsbase.h>
#include <util/uint256.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Positions in the address prefix table. */
enum AddressPrefixKind : int {
    PREFIX_KEY_HASH = 0,        // version byte of key-hash addresses
    PREFIX_SCRIPT_HASH_ALT = 1, // second script-hash version byte, accepted only when decoding
    PREFIX_SCRIPT_HASH = 2,     // script-hash version byte written when encoding
    PREFIX_PRIVATE_KEY = 3,
    PREFIX_EXT_PUBKEY = 4,  // four bytes
    PREFIX_EXT_PRIVKEY = 5, // four bytes
    PREFIX_NAMESPACE_ID = 6, // version byte of key-value namespace ids
    MAX_ADDRESS_PREFIX_KINDS = 7,
};

/** Transaction counts at a known time, the inputs of the verification-progress estimate. */
struct ChainTxStats {
    int64_t nStatTime = 0;    // UNIX time of the count
    int64_t nStatTxCount = 0; // transactions in the chain up to that time
    double dStatTxRate = 0;   // transactions per second after it
};

/** Known blocks by height. */
using CheckpointMap = std::map<int32_t, uint256>;

/** A built-in peer address: 16 address bytes (IPv6 or IPv4-mapped) and a port. */
struct FixedSeedEntry {
    std::array<unsigned char, 16> addr{};
    uint16_t port = 0;
};

/** Four bytes that open every peer message and every block or undo record on disk. */
using MessageStartBytes = std::array<unsigned char, 4>;

/**
 * The parameters of one network. Built whole by the network's constructor
 * (which also checks the genesis block against its expected id and merkle
 * root, stopping the program on a mismatch) and not changed afterwards,
 * apart from SetDeploymentTimes during start-up.
 */
class CChainParams
{
public:
    /**
     * Default of "-checkyeltdb": -1 switches the key-value database check
     * off, 0 runs it every time it is offered.
     */
    virtual int DefaultYeltDbCheckInterval() const = 0;
    virtual ~CChainParams();

    CChainParams(const CChainParams&) = delete;
    CChainParams& operator=(const CChainParams&) = delete;

    const Consensus::Params& GetConsensus() const { return consensus; }
    const MessageStartBytes& MessageStart() const { return messageStart; }
    /** Default of "-port". */
    int P2pPort() const { return nP2pPort; }
    /** Automatic pruning does nothing while the tip is at or below this height. */
    uint64_t PruneFloorHeight() const { return nPruneFloorHeight; }
    const std::vector<std::string>& DnsSeeds() const { return dnsSeeds; }
    /** The version bytes of an address kind: one byte, four for the extended keys. */
    const std::vector<unsigned char>& AddressPrefix(AddressPrefixKind kind) const;
    /** Human-readable part of bech32 addresses. */
    const std::string& Bech32Prefix() const { return bech32Hrp; }
    /** "main", "test" or "regtest". */
    const std::string& NetworkId() const { return networkId; }
    const CBlock& GenesisBlock() const { return genesis; }
    const std::vector<FixedSeedEntry>& FixedSeeds() const { return fixedSeeds; }
    /** Default of "-checkblockindex". */
    bool ConsistencyChecksDefault() const { return fConsistencyChecksDefault; }
    /** Only standard transactions by default; "-acceptnonstdtxn" is refused where set. */
    bool StandardOnly() const { return fStandardOnly; }
    /** Blocks may be mined on request; "-vbparams" and "setmocktime" are allowed only where set. */
    bool MiningOnDemand() const { return fMineOnDemand; }
    const CheckpointMap& Checkpoints() const { return checkpoints; }
    const ChainTxStats& TxStats() const { return txStats; }

    /** Overwrites the start time and timeout of one deployment. Start-up only. */
    void SetDeploymentTimes(Consensus::DeploymentIndex d, int64_t nStartTime, int64_t nTimeout);

protected:
    CChainParams() = default;

    Consensus::Params consensus;
    MessageStartBytes messageStart{};
    int32_t nP2pPort = 0;
    uint64_t nPruneFloorHeight = 0;
    std::vector<std::string> dnsSeeds;
    std::vector<unsigned char> addressPrefixes[MAX_ADDRESS_PREFIX_KINDS];
    std::string bech32Hrp;
    std::string networkId;
    CBlock genesis;
    std::vector<FixedSeedEntry> fixedSeeds;
    bool fConsistencyChecksDefault = false;
    bool fStandardOnly = false;
    bool fMineOnDemand = false;
    CheckpointMap checkpoints;
    ChainTxStats txStats;
};

/**
 * New parameters of the named network ("main", "test" or "regtest",
 * compared exactly). Throws std::runtime_error
 * "CreateChainParams: Unknown chain <name>." for any other name.
 */
std::unique_ptr<CChainParams> CreateChainParams(const std::string& chain);

/**
 * Selects the named network: first the base parameters
 * (SelectBaseChainParams), then the full ones; each replaces and destroys
 * the previous object. An unknown name throws from the base step and
 * changes neither selection. Start-up only.
 */
void SelectChainParams(const std::string& chain);

/**
 * The selected parameters. Stops the program when nothing is selected yet.
 * The reference stays valid until the next selection.
 */
const CChainParams& GetGlobalChainParams();

/** CChainParams::SetDeploymentTimes on the selected parameters. Start-up only. */
void SetDeploymentTimes(Consensus::DeploymentIndex d, int64_t nStartTime, int64_t nTimeout);

/**
 * The genesis block shape of the test and regression-test networks, with
 * their shared coinbase message and output key: the given header time, bits
 * and coinbase reward, and a CryptoNote part with the given nonce, timestamp
 * 0, a zero merkle root and a transaction count of 0.
 */
CBlock BuildGenesisBlock(uint32_t nTime, uint32_t nCryptoNoteNonce, uint32_t nBits, CAmount genesisReward);

#endif // YELT_CONSENSUS_CHAINPARAMS_H
