// The stored forms of the account system: an account's receiving key (the
// value of an "acc" record) and an accounting entry (the value of an
// "acentry" record, whose key holds the account name and entry number).
//
// Plain values; their owner locks them.
#ifndef YELT_WALLET_ACCOUNTS_H
#define YELT_WALLET_ACCOUNTS_H

#include <script/pubkey.h>
#include <util/amount.h>
#include <util/serialize.h>
#include <wallet/keymeta.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataStream;

/** An account's current receiving key; invalid when it has none. */
class CAccountRecord
{
public:
    CPubKey vchPubKey;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteRecordStamp(s);
        ::Serialize(s, vchPubKey);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        vchPubKey = CPubKey();
        SkipRecordStamp(s);
        ::Unserialize(s, vchPubKey);
    }
};

/** The most the counter account and the stored comment may hold when read. */
static constexpr size_t MAX_ACCOUNT_TEXT_BYTES = 65536;

/**
 * A move of an amount into or out of an account. On disk the value map, the
 * order position (as "n") and the extra bytes travel inside the comment,
 * behind a NUL byte.
 */
class CAccountEntry
{
public:
    std::string strAccountName; // in the record key
    /** Credit positive, debit negative. */
    CAmount nAmountDelta = 0;
    int64_t nEntryTime = 0;
    std::string strCounterAccount;
    std::string strEntryComment;
    std::map<std::string, std::string> mapEntryValues;
    /** Position in the wallet's ordered history; -1 when the stored entry has none. */
    int64_t nOrderPosition = -1;
    uint64_t nEntryNumber = 0; // in the record key
    /** What followed the value map inside the stored comment, written back unchanged. */
    std::vector<unsigned char> vExtraBytes;

    /**
     * The comment as stored: strEntryComment up to its first NUL, then,
     * when there is an order position, a value or extra bytes, a NUL, the
     * value map with "n" and the extra bytes. A comment's own NUL would make
     * the rest read as a value map, so the text after it is not stored.
     */
    std::string PackedComment() const;
    /**
     * Splits a stored comment into strEntryComment, mapEntryValues,
     * nOrderPosition and vExtraBytes. Throws StreamFailure when the part
     * after the NUL is not a value map.
     */
    void UnpackComment(const std::string& stored);

    void Serialize(CDataStream& s) const;
    /** Throws StreamFailure on a value that does not decode; the entry is then unspecified. */
    void Unserialize(CDataStream& s);
};

#endif // YELT_WALLET_ACCOUNTS_H
