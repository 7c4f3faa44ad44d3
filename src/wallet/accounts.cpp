/*
 * Converts an accounting entry to and from its stored value. Serialize and Unserialize handle the
 * same fields in the same order, which must stay matched; the comment goes through PackedComment
 * on the way out and UnpackComment on the way in.
 */
#include <wallet/accounts.h>

#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/version.h>

std::string CAccountEntry::PackedComment() const
{
    std::string packed = strEntryComment.substr(0, strEntryComment.find('\0'));
    if (nOrderPosition == -1 && mapEntryValues.empty() && vExtraBytes.empty()) return packed;
    // A copy takes the "n", so the entry's own map never shows it.
    std::map<std::string, std::string> values = mapEntryValues;
    if (nOrderPosition != -1) values["n"] = Int64ToText(nOrderPosition);
    CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << values;
    packed.push_back('\0');
    packed.append(ss.begin(), ss.end());
    packed.append(vExtraBytes.begin(), vExtraBytes.end());
    return packed;
}

void CAccountEntry::UnpackComment(const std::string& stored)
{
    mapEntryValues.clear();
    vExtraBytes.clear();
    // Reset first, since the early return below must not leave values from an earlier use.
    nOrderPosition = -1;
    const size_t nul = stored.find('\0');
    strEntryComment = stored.substr(0, nul);
    if (nul == std::string::npos) return;
    CDataStream ss(stored.data() + nul + 1, stored.data() + stored.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss >> mapEntryValues;
    // Reading the map moved the stream's start past it, so what remains is the extra bytes.
    vExtraBytes.assign(ss.begin(), ss.end());
    const auto it = mapEntryValues.find("n");
    if (it != mapEntryValues.end()) {
        nOrderPosition = StrToInt64(it->second);
        // Position 12 is stored as "n" = "12" and lives only in nOrderPosition once read.
        mapEntryValues.erase(it);
    }
}

void CAccountEntry::Serialize(CDataStream& s) const
{
    WriteRecordStamp(s);
    ::Serialize(s, nAmountDelta);
    ::Serialize(s, nEntryTime);
    ::Serialize(s, strCounterAccount);
    ::Serialize(s, PackedComment());
}

void CAccountEntry::Unserialize(CDataStream& s)
{
    SkipRecordStamp(s);
    ::Unserialize(s, nAmountDelta);
    ::Unserialize(s, nEntryTime);
    ReadLimitedString(s, strCounterAccount, MAX_ACCOUNT_TEXT_BYTES);
    std::string stored;
    ReadLimitedString(s, stored, MAX_ACCOUNT_TEXT_BYTES);
    UnpackComment(stored);
}
