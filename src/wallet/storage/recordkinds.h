// The kinds of record a wallet file holds. Every key of the database "main"
// begins with its kind as a serialised string (a compact-size length, then
// the text: "pool" is 04 'p' 'o' 'o' 'l'); the storage reads no further into
// a key than that, and the wallet file's records give each kind its parts.
#ifndef YELT_WALLET_STORAGE_RECORDKINDS_H
#define YELT_WALLET_STORAGE_RECORDKINDS_H

#include <wallet/storage/salvage.h>

#include <string>

/** The record kinds, as stored before each key's parts. */
namespace walletrecord {
extern const std::string NAME;
extern const std::string PURPOSE;
extern const std::string TX;
extern const std::string KEY;
extern const std::string WKEY;
extern const std::string MKEY;
extern const std::string CKEY;
extern const std::string KEYMETA;
extern const std::string WATCHS;
extern const std::string WATCHMETA;
extern const std::string CSCRIPT;
extern const std::string POOL;
extern const std::string HDCHAIN;
extern const std::string DESTDATA;
extern const std::string ACC;
extern const std::string ACENTRY;
extern const std::string BESTBLOCK;
extern const std::string BESTBLOCK_NOMERKLE;
extern const std::string ORDERPOSNEXT;
extern const std::string MINVERSION;
extern const std::string VERSION;
extern const std::string DEFAULTKEY;
/**
 * Written in the encryption's commit, erased once its rewrite is complete
 * (the environment wiped too): a load that finds it rewrites the file first.
 */
extern const std::string PENDINGREWRITE;
/** The height from which the next start scans again (int32); none: from the best block. */
extern const std::string FIRSTUNSCANNED;
} // namespace walletrecord

/** How a record kind begins every key of that kind: its length, then its text. */
std::string SerializedRecordKind(const std::string& kind);

/**
 * True for bytes that start as every wallet record's key does: a length
 * below 253 and that many bytes naming one of the wallet's record kinds.
 */
bool IsWalletRecordKey(const SalvageBytes& line);

#endif // YELT_WALLET_STORAGE_RECORDKINDS_H
