#include <primitives/recordcodecs.h>

#include <util/strencodings.h>

void ReadString(CDataStream& s, std::string& str)
{
    str.clear();
    const uint64_t n = ReadCompactSize(s);
    str.resize(n);
    if (n != 0) s.read(&str[0], n);
}

void ReadStringMap(CDataStream& s, StringMap& m)
{
    recordcodecs_detail::ReadOrderedMap(s, m);
}

void ReadFeeDeltaMap(CAutoFile& s, std::map<uint256, CAmount>& m)
{
    recordcodecs_detail::ReadOrderedMap(s, m);
}

namespace recordcodecs_detail {

void AddWalletTxTempValues(WalletTxRecordFields& f)
{
    f.mapValue["fromaccount"] = f.strFromAccount;
    if (f.nOrderPos != -1) f.mapValue["n"] = Int64ToText(f.nOrderPos);
    if (f.nTimeSmart != 0) f.mapValue["timesmart"] = std::to_string(f.nTimeSmart);
}

void EraseWalletTxTempValues(StringMap& m)
{
    m.erase("fromaccount");
    m.erase("spent");
    m.erase("n");
    m.erase("timesmart");
}

void TakeWalletTxTempValues(WalletTxRecordFields& f)
{
    const auto account = f.mapValue.find("fromaccount");
    f.strFromAccount = account == f.mapValue.end() ? std::string() : account->second;
    const auto pos = f.mapValue.find("n");
    f.nOrderPos = pos == f.mapValue.end() ? -1 : StrToInt64(pos->second);
    const auto smart = f.mapValue.find("timesmart");
    // Stored as text; only the low 32 bits are the time.
    f.nTimeSmart = smart == f.mapValue.end() ? 0 : static_cast<uint32_t>(StrToInt64(smart->second));
    EraseWalletTxTempValues(f.mapValue);
}

std::string BuildAccountComment(AccountEntryFields& f, int type, int version)
{
    std::string comment = f.strComment;
    if (f.nOrderPos != -1) f.mapValue["n"] = Int64ToText(f.nOrderPos);
    if (!f.mapValue.empty() || !f.extraBytes.empty()) {
        CDataStream ss(type, version);
        const char zero = 0;
        ss.write(&zero, 1);
        ss << f.mapValue;
        ss.write(f.extraBytes.data(), f.extraBytes.size());
        comment += ss.str();
    }
    return comment;
}

void FinishAccountWrite(AccountEntryFields& f)
{
    const size_t zero = f.strComment.find('\0');
    if (zero != std::string::npos) f.strComment.erase(zero);
    f.mapValue.erase("n");
}

void SplitAccountComment(AccountEntryFields& f, int type, int version)
{
    f.mapValue.clear();
    f.extraBytes.clear();
    f.nOrderPos = -1;
    const size_t zero = f.strComment.find('\0');
    if (zero == std::string::npos) return;
    const char* tail = f.strComment.data() + zero + 1;
    const char* end = f.strComment.data() + f.strComment.size();
    CDataStream ss(tail, end, type, version);
    try {
        ReadStringMap(ss, f.mapValue);
        f.extraBytes.assign(ss.begin(), ss.end());
    } catch (const StreamFailure&) {
        f.mapValue.clear();
        f.extraBytes.assign(tail, end);
    }
    const auto pos = f.mapValue.find("n");
    if (pos != f.mapValue.end()) {
        f.nOrderPos = StrToInt64(pos->second);
        f.mapValue.erase(pos);
    }
    f.strComment.erase(zero);
}

} // namespace recordcodecs_detail
