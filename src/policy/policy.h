// Relay policy beyond consensus: standard transactions, output scripts,
// inputs and witnesses; the dust threshold; virtual size from weight and
// signature-operation cost.
//
// Thread-safety: the settings are written once by start-up before any
// transaction is judged and read without locks afterwards; the functions
// are pure. Coins views passed in are protected by their owner's lock.
#ifndef YELT_POLICY_POLICY_H
#define YELT_POLICY_POLICY_H

#include <policy/feerate.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <script/standard.h>

#include <cstdint>
#include <string>

class CCoinsViewCache;

/** Process-wide relay settings, from the options at start-up. */
struct PolicySettings {
    CFeeRatePerKB dustRelayFee{3000};        // "-dustrelayfee"
    CFeeRatePerKB incrementalRelayFee{1000}; // "-incrementalrelayfee"
    uint32_t bytesPerSigop = 20;             // "-bytespersigop"
    bool acceptDataCarrier = true;           // "-datacarrier"
    uint32_t maxDataCarrierBytes = 83;       // "-datacarriersize"
    bool permitBareMultisig = true;          // "-permitbaremultisig"
};

/** The settings in force (defaults until start-up changes them). */
PolicySettings& GlobalPolicySettings();

/** Largest weight of a standard transaction. */
static constexpr int64_t MAX_STANDARD_WEIGHT = 399999;
/** Longest signature script of a standard input. */
static constexpr size_t MAX_STANDARD_SCRIPTSIG_BYTES = 1650;
/** Most signature operations of a standard redeem script. */
static constexpr unsigned int MAX_STANDARD_P2SH_SIGOPS = 15;
/** Longest witness script of a standard version-0 script-hash spend. */
static constexpr size_t MAX_STANDARD_WITNESS_SCRIPT_BYTES = 3600;
/** Most other items, and longest item, of such a spend. */
static constexpr size_t MAX_STANDARD_WITNESS_ITEMS = 100;
static constexpr size_t MAX_STANDARD_WITNESS_ITEM_BYTES = 80;
/** Scripts longer than this can never be spent. */
static constexpr size_t MAX_SPENDABLE_SCRIPT_BYTES = 10000;

/** 3 x the size without witness data + the size with it. */
int64_t TransactionWeight(const CTransaction& tx);

/** The smallest value at which the output is not dust at rate. */
CAmount OutputDustThreshold(const CTxOut& out, const CFeeRatePerKB& rate);
[[nodiscard]] bool IsOutputDust(const CTxOut& out, const CFeeRatePerKB& rate);

/** (max(weight, sigop cost x bytes per sigop) + 3) / 4. */
int64_t VirtualSizeFromWeight(int64_t weight, int64_t sigopCost);
int64_t TransactionVirtualSize(const CTransaction& tx, int64_t sigopCost);

/** Whether an output script is of a standard kind (kind filled whenever it classifies). */
[[nodiscard]] bool IsStandardOutputScript(const CScript& script, ScriptType& kind, bool witnessEnabled);

/**
 * The standardness of the transaction alone. On false, reason is one of
 * "version", "tx-size", "scriptsig-size", "scriptsig-not-pushonly",
 * "scriptpubkey", "bare-multisig", "dust", "multi-op-return"; on true it is
 * left as it was.
 */
[[nodiscard]] bool IsStandardTransaction(const CTransaction& tx, std::string& reason, bool witnessEnabled);

/** Whether the spent outputs are standard to spend. REQUIRES: the view holds every input. */
[[nodiscard]] bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& view);
/** Whether the witness data are standard. REQUIRES: the view holds every input. */
[[nodiscard]] bool HasStandardWitness(const CTransaction& tx, const CCoinsViewCache& view);

#endif // YELT_POLICY_POLICY_H
