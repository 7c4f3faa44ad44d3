// The import and export commands of the wallet: importing private keys,
// addresses, scripts and public keys one at a time (importprivkey,
// importaddress, importpubkey) or many at once (importmulti); the wallet
// dump file (dumpwallet, importwallet); pruned funds, the key dump and
// rescan abort (importprunedfunds, removeprunedfunds, dumpprivkey,
// abortrescan).
//
// The functions below are the pieces those commands share. Each throws
// JSON-RPC error objects. The caller holds cs_main and then the wallet's
// lock unless a comment says otherwise.
#ifndef YELT_RPCWALLET_IMPORT_COMMANDS_H
#define YELT_RPCWALLET_IMPORT_COMMANDS_H

#include <primitives/transaction.h>
#include <script/pubkey.h>
#include <script/script.h>
#include <script/standard.h>

#include <univalue.h>

#include <cstdint>
#include <string>

#include <util/uint256.h>

class CWallet;
struct WalletCommandRows;

/**
 * Watches script with creation time 0 (unless watched already); as a
 * redeem script also stores it and watches its pay-to-script-hash form.
 * Labels the destination with purpose "receive". -4 "The wallet already
 * contains the private key for this address or script" for a script the
 * wallet can spend (not asked of redeem scripts), -4 "Error adding address
 * to wallet", -4 "Error adding p2sh redeemScript to wallet".
 */
void ImportWatchScript(CWallet& wallet, const CScript& script, const std::string& label, bool isRedeemScript);

/** ImportWatchScript of the destination's output script, then its label ("receive"). */
void ImportWatchDestination(CWallet& wallet, const CTxDestination& destination, const std::string& label);

/**
 * The "timestamp" of an importmulti request: its integer, or now for
 * "now". -3 "Missing required timestamp field for key" when absent, -3
 * "Expected number or \"now\" timestamp value for key. got type <type>"
 * for another value; a number that is no 64-bit integer is the JSON
 * reader's plain error.
 */
int64_t ReadImportTimestamp(const UniValue& request, int64_t now);

/**
 * Imports one importmulti request with creation time birthTime (at least
 * 1). {"success": true}, or {"success": false, "error": <error object>};
 * never throws.
 */
UniValue ImportMultiEntry(CWallet& wallet, const UniValue& request, int64_t birthTime);

/** What importprunedfunds takes from its two arguments before it looks at the chain. */
struct PrunedFundsProof {
    CTransactionHandle tx;
    /** The id of the proof's header (all bits set when its two parts do not link). */
    uint256 blockHash;
    /** The transaction's place in the block; -1 when the proof does not match it. */
    int32_t positionInBlock = -1;
};

/**
 * Reads the transaction (witness form, every byte) and the proof, and
 * checks that the proof's tree reaches its header's root: -22 "TX decode
 * failed", -8 "proof must be hexadecimal string (not '<text>')", the
 * stream's plain error for a short or malformed proof, -5 "Something wrong
 * with merkleblock". Needs no lock.
 */
PrunedFundsProof ReadPrunedFundsProof(const UniValue& rawTransaction, const UniValue& txoutProof);

/**
 * The key's addresses that are in the address book, joined by "," (their
 * destinations in the order GetAllDestinationsForPubKey gives), and the
 * escaped label of the last of them; true when there was one. Without
 * one, the key's address under the default address type, and false.
 */
bool LookupKeyAddresses(const CWallet& wallet, const CKeyID& keyId, std::string& addresses, std::string& label);

/** importprivkey, importaddress, importpubkey, importmulti. */
WalletCommandRows ImportCommandRows();
/** dumpwallet, importwallet. */
WalletCommandRows DumpCommandRows();
/** abortrescan, dumpprivkey, importprunedfunds, removeprunedfunds. */
WalletCommandRows PrunedFundsCommandRows();

#endif // YELT_RPCWALLET_IMPORT_COMMANDS_H
