// Reading a whole wallet file into a wallet: the outcome of a load or of a
// scan of the file's transactions, the running tally of one load, and the
// reader that decodes one record and applies it to the wallet.
//
// Thread-safety: ReadWalletRecord expects the wallet's cs_walletState held.
#ifndef YELT_WALLET_WALLETLOAD_H
#define YELT_WALLET_WALLETLOAD_H

#include <util/uint256.h>

#include <cstdint>
#include <string>
#include <vector>

class CDataStream;
class CWallet;

/** The outcome of a load or of a scan of the file (numbering fixed). */
enum WalletLoadStatus : int {
    LOAD_OK = 0,
    /** Key material failed to load, the cursor failed, or the scan ended in an error. */
    LOAD_CORRUPT = 1,
    /** Some other record failed; every key loaded. */
    LOAD_NONCRITICAL_ERROR = 2,
    /** The file's "minversion" is above the client version. */
    LOAD_TOO_NEW = 3,
    /** Renumbering the history could not write its records, or the rewrite the file owes could not be made. */
    LOAD_FAILED = 4,
    /** An encrypted wallet of file version 40000 or 50000: rewrite it without its "pool" records. */
    LOAD_NEED_REWRITE = 5,
};

/**
 * A plain key record whose parts did not agree though its secret is whole:
 * the record it becomes, taken from the secret.
 */
struct RepairedKeyRecord {
    /** The damaged record's key bytes, and its public key as the file holds it (hex). */
    std::string damagedKey;
    std::string heldPubKey;
    /** The public key the secret gives (hex), and the repaired record's key and value bytes. */
    std::string pubKey;
    std::string key;
    std::string value;
};

/** What one load has met so far. */
struct WalletLoadTally {
    uint32_t nPlainKeys = 0;
    uint32_t nCryptedKeys = 0;
    uint32_t nWatchScripts = 0;
    uint32_t nMetadataRecords = 0;
    /** Plain key records read from their whole secrets, to be written back repaired. */
    std::vector<RepairedKeyRecord> vRepairedKeys;
    bool fSawCryptedKey = false;
    /** A "tx" or "acentry" value without an order position. */
    bool fSawUnorderedItem = false;
    /** The "version" record (10300 read as 300); 0 without one. */
    int32_t nFileVersion = 0;
    /** "tx" records in an old form that were repaired and must be written back. */
    std::vector<uint256> vTxToRewrite;
    /** The encryption's rewrite mark: an encryption ended before its rewrite. */
    bool fRewriteOwed = false;
};

/** Losing a record of this kind loses key material. */
[[nodiscard]] bool IsKeyRecordKind(const std::string& kind);

/**
 * Reads the kind from key, decodes the record and applies it to wallet.
 * False when the record is refused or does not decode; error then says why
 * when the record kind has a message (a decoding error leaves it as it
 * was). A repaired "tx" record, and a plain key record read from its whole secret
 * (noted in the tally), set error on success too. Throws nothing
 * but what the wallet's load operations throw. Caller holds
 * wallet.cs_walletState.
 */
[[nodiscard]] bool ReadWalletRecord(CWallet& wallet, CDataStream& key, CDataStream& value, WalletLoadTally& tally,
                                    std::string& kind, std::string& error);

/**
 * For the user: which key records were damaged and repaired from their
 * secrets (empty for none). Translated.
 */
std::string RepairedKeysText(const std::string& file, const std::vector<RepairedKeyRecord>& repaired);

#endif // YELT_WALLET_WALLETLOAD_H
