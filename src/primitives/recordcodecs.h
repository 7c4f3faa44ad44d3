// Readers and writers of records that other parts of the node store through
// our streams: the text maps of wallet records, the ban list, the fee deltas
// of the mempool file, the wallet "tx" record and the accounting entry. The
// owners give the records their meaning; the bytes are fixed here.
//
// Map readers empty the target first, insert entries as they are read and
// keep the first entry of a repeated key. On failure they throw
// StreamFailure and the target holds the entries read before it; callers
// discard it.
//
// Thread-safety: plain functions over caller-owned streams and values.
#ifndef YELT_PRIMITIVES_RECORDCODECS_H
#define YELT_PRIMITIVES_RECORDCODECS_H

#include <primitives/streams.h>
#include <util/amount.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using StringMap = std::map<std::string, std::string>;

namespace recordcodecs_detail {

// Count, then key and value per entry. The hint after the previous entry
// makes files written in key order cheap to read.
template <typename Stream, typename Map>
void ReadOrderedMap(Stream& s, Map& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(s);
    auto hint = m.end();
    for (uint64_t i = 0; i < n; ++i) {
        typename Map::key_type key;
        typename Map::mapped_type value;
        Unserialize(s, key);
        Unserialize(s, value);
        hint = m.emplace_hint(hint, std::move(key), std::move(value));
        ++hint;
    }
}

} // namespace recordcodecs_detail

/** Compact-size length, then that many bytes of text. The string is replaced. */
void ReadString(CDataStream& s, std::string& str);

/** The value maps of wallet records: count, then key and value strings. */
void ReadStringMap(CDataStream& s, StringMap& m);

/**
 * The ban list of "banlist.dat": count, then per entry the subnet key and the
 * ban record, each read through its own Unserialize. Every byte read goes
 * into the reader's hash, so the caller can check the file's checksum next.
 */
template <typename BanMap>
void ReadBanMap(CHashingReader<CAutoFile>& s, BanMap& m)
{
    recordcodecs_detail::ReadOrderedMap(s, m);
}

/** The fee deltas of "mempool.dat": count, then per entry a 32-byte id and an int64 delta. */
void ReadFeeDeltaMap(CAutoFile& s, std::map<uint256, CAmount>& m);

// ---------------------------------------------------------------------------
// Wallet "tx" record.

/**
 * What a wallet transaction keeps beside its transaction, as far as the
 * stored record carries it. A fresh value is the reset state.
 */
struct WalletTxRecordFields {
    uint256 hashBlock;
    int32_t nIndex = -1;
    StringMap mapValue;
    std::vector<std::pair<std::string, std::string>> vOrderForm;
    uint32_t fTimeReceivedIsTxTime = 0;
    uint32_t nTimeReceived = 0;
    bool fFromMe = false;
    std::string strFromAccount;
    int64_t nOrderPos = -1;
    uint32_t nTimeSmart = 0;
};

namespace recordcodecs_detail {

// Adds the record's temporary map entries before writing.
void AddWalletTxTempValues(WalletTxRecordFields& f);
// Takes the account, order position and smart time out of the map after reading.
void TakeWalletTxTempValues(WalletTxRecordFields& f);
// Removes the temporary entries from the in-memory map.
void EraseWalletTxTempValues(StringMap& m);

// The obsolete list of earlier records of the same shape, read and dropped.
template <typename Tx>
struct ObsoleteWalletTxPart {
    Tx tx;
    uint256 hashBlock;
    std::vector<uint256> branch;
    int32_t nIndex = -1;

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, tx);
        ::Unserialize(s, hashBlock);
        ::Unserialize(s, branch);
        ::Unserialize(s, nIndex);
    }
};

} // namespace recordcodecs_detail

/**
 * Writes a wallet "tx" record: the transaction (in the form the stream's
 * version selects), block hash, an empty list of hashes, index, an empty list
 * of earlier records, the value map with the temporary entries "fromaccount",
 * "n" (unless -1) and "timesmart" (unless 0), the order form, both times,
 * from-me and a zero spent byte. Afterwards "fromaccount", "spent", "n" and
 * "timesmart" are gone from f.mapValue, also when writing failed.
 */
template <typename Stream, typename Tx>
void WriteWalletTxRecord(Stream& s, const Tx& tx, WalletTxRecordFields& f)
{
    recordcodecs_detail::AddWalletTxTempValues(f);
    try {
        Serialize(s, tx);
        Serialize(s, f.hashBlock);
        WriteCompactSize(s, 0); // hash list, always empty
        Serialize(s, f.nIndex);
        WriteCompactSize(s, 0); // earlier records, always empty
        Serialize(s, f.mapValue);
        Serialize(s, f.vOrderForm);
        Serialize(s, f.fTimeReceivedIsTxTime);
        Serialize(s, f.nTimeReceived);
        Serialize(s, static_cast<uint8_t>(f.fFromMe ? 1 : 0));
        Serialize(s, static_cast<uint8_t>(0)); // spent, no longer kept
    } catch (...) {
        recordcodecs_detail::EraseWalletTxTempValues(f.mapValue);
        throw;
    }
    recordcodecs_detail::EraseWalletTxTempValues(f.mapValue);
}

/**
 * Reads a wallet "tx" record into tx and f, replacing both. The source
 * account, order position ("n", -1 when absent) and smart time
 * ("timesmart" truncated to 32 bits, 0 when absent) come from the map, and
 * the temporary entries are removed from it. Throws StreamFailure on short
 * or malformed data; f is then partly filled and should be discarded.
 */
template <typename Stream, typename Tx>
void ReadWalletTxRecord(Stream& s, Tx& tx, WalletTxRecordFields& f)
{
    f = WalletTxRecordFields();
    Unserialize(s, tx);
    Unserialize(s, f.hashBlock);
    std::vector<uint256> unusedBranch;
    Unserialize(s, unusedBranch);
    Unserialize(s, f.nIndex);
    std::vector<recordcodecs_detail::ObsoleteWalletTxPart<Tx>> unusedPrev;
    Unserialize(s, unusedPrev);
    Unserialize(s, f.mapValue);
    Unserialize(s, f.vOrderForm);
    Unserialize(s, f.fTimeReceivedIsTxTime);
    Unserialize(s, f.nTimeReceived);
    uint8_t fromMe = 0, spent = 0;
    Unserialize(s, fromMe);
    Unserialize(s, spent);
    f.fFromMe = fromMe != 0;
    recordcodecs_detail::TakeWalletTxTempValues(f);
}

// ---------------------------------------------------------------------------
// Accounting entry ("acentry" records).

/** The stored fields of an accounting entry. A fresh value has order position -1. */
struct AccountEntryFields {
    CAmount nCreditDebit = 0;
    int64_t nTime = 0;
    std::string strOtherAccount;
    std::string strComment;
    StringMap mapValue;
    int64_t nOrderPos = -1;
    std::vector<char> extraBytes; // unknown trailing data, kept for rewriting
};

// The most bytes either text of an entry may have when read.
static constexpr size_t ACCOUNT_ENTRY_TEXT_LIMIT = 65536;

namespace recordcodecs_detail {
// The stored comment: the text, then, when there is a map or extra bytes, a
// zero byte, the map and the extra bytes. Puts "n" into f.mapValue first.
std::string BuildAccountComment(AccountEntryFields& f, int type, int version);
// Splits a stored comment back into text, map, order position and extra bytes.
void SplitAccountComment(AccountEntryFields& f, int type, int version);
// What writing leaves behind: the comment cut at its first zero, no "n".
void FinishAccountWrite(AccountEntryFields& f);
} // namespace recordcodecs_detail

/**
 * Writes an accounting entry: the stream version (not for hashing streams),
 * amount, time, other account and the built comment. Afterwards f.strComment
 * is cut at its first zero byte and "n" is gone from f.mapValue.
 */
template <typename Stream>
void WriteAccountEntry(Stream& s, AccountEntryFields& f)
{
    const std::string comment = recordcodecs_detail::BuildAccountComment(f, s.GetType(), s.GetVersion());
    try {
        if (!(s.GetType() & SER_TYPE_HASH)) Serialize(s, static_cast<int32_t>(s.GetVersion()));
        Serialize(s, f.nCreditDebit);
        Serialize(s, f.nTime);
        Serialize(s, f.strOtherAccount);
        Serialize(s, comment);
    } catch (...) {
        recordcodecs_detail::FinishAccountWrite(f);
        throw;
    }
    recordcodecs_detail::FinishAccountWrite(f);
}

/**
 * Reads an accounting entry into f, replacing it. Either text longer than
 * ACCOUNT_ENTRY_TEXT_LIMIT throws "String length limit exceeded". A comment
 * tail that is not a valid map is kept whole as the extra bytes.
 */
template <typename Stream>
void ReadAccountEntry(Stream& s, AccountEntryFields& f)
{
    f = AccountEntryFields();
    if (!(s.GetType() & SER_TYPE_HASH)) {
        int32_t version = 0;
        Unserialize(s, version);
    }
    Unserialize(s, f.nCreditDebit);
    Unserialize(s, f.nTime);
    ReadLimitedString(s, f.strOtherAccount, ACCOUNT_ENTRY_TEXT_LIMIT);
    ReadLimitedString(s, f.strComment, ACCOUNT_ENTRY_TEXT_LIMIT);
    recordcodecs_detail::SplitAccountComment(f, s.GetType(), s.GetVersion());
}

#endif // YELT_PRIMITIVES_RECORDCODECS_H
