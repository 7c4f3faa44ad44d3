// The mining table's services to the rest of the node: in-node mining for
// generatetoaddress and the wallet's generate, the BIP22 verdict of a
// validation state, and the CryptoNote-style template and submission
// readers (split out so they can be tested and fuzzed without peers).
#ifndef YELT_RPCNODE_MINING_H
#define YELT_RPCNODE_MINING_H

#include <consensus/params.h>
#include <rpc/protocol.h>

#include <cstdint>
#include <memory>
#include <string>

#include <univalue.h>

class CBlock;
class CChainParams;
class CReserveScript;
class CScript;
class CValidationState;

/** Default of "-cryptonotepayee": the CryptoNote address (main-network form) the template's miner transaction pays. */
extern const char* const DEFAULT_CRYPTONOTE_PAYEE;
/** Whether text is an address the template's miner transaction can pay (main-network form). */
[[nodiscard]] bool IsValidCryptoNotePayee(const std::string& text);

/**
 * Mines blockCount blocks on the active tip paying holder's script, with at
 * most maxTries proof-of-work hashes in all; returns the ids of the blocks
 * accepted, in order. Stops with what it mined once shutdown is requested
 * (checked between blocks and between tries). Keeps the holder's script
 * after each block when keepScript is set. Throws -32603 "Couldn't create new block" or
 * "ProcessNewBlock, block not accepted". Without cs_main.
 */
UniValue MineBlocks(std::shared_ptr<CReserveScript> holder, int blockCount, uint64_t maxTries, bool keepScript);

/** The deployment's name in templates: "!" in front when templates may not use it without client support. */
std::string DeploymentRuleName(Consensus::DeploymentIndex id);

/** null when valid; for an error state throws -25 with its reason; invalid: its reason or "rejected"; else "valid?". */
UniValue ValidationResultToBIP22(const CValidationState& state);

/**
 * Steps 4 to 18 of getblocktemplate for a checked reserve size and payout
 * script: the (cached) template, the CryptoNote blob and its fields.
 * REQUIRES: cs_main held. Throws the command's plain errors.
 */
UniValue BuildCryptoNoteTemplate(int reserveSize, const CScript& payoutScript);
/** The same under other chain parameters (tests of other RandomX heights). */
UniValue BuildCryptoNoteTemplate(int reserveSize, const CScript& payoutScript, const CChainParams& chainParams);

/** Forgets the cached CryptoNote template (tests, and unloading the chain). */
void ResetCryptoNoteTemplateCache();

/** Outcome of reading a CryptoNote blob handed to submitblock. */
struct SubmittedBlockRead {
    int code = 0;        // 0 when block holds the rebuilt node block
    std::string message; // the CryptoNote error's text otherwise
};

/**
 * Steps 1 to 7 of submitblock: hex to bytes, the CryptoNote block, the node
 * block carried in its miner transaction, the coinbase test, the copied
 * CryptoNote header and the link check. Never throws for bad input.
 */
SubmittedBlockRead ReadSubmittedBlock(const std::string& hex, CBlock& block);

#endif // YELT_RPCNODE_MINING_H
