/*
 * Keeps a wallet transaction's link to its block, derives its depth from that link, and converts
 * the transaction to and from its record bytes. Serialize and Unserialize must agree on the field
 * order, since the record has no field names outside the annotation map. Three members travel
 * inside that map as text under reserved names: Serialize adds them to a copy, and Unserialize
 * moves them back into the members.
 */
#include <wallet/wallettx.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <primitives/streams.h>
#include <util/strencodings.h>

#include <memory>

namespace {

// These names are part of the stored format. Unserialize erases all four, so an annotation using
// one of them does not survive a load.
const char* const KEY_SOURCE_ACCOUNT = "fromaccount";
const char* const KEY_ORDER_POSITION = "n";
const char* const KEY_SMART_TIME = "timesmart";
const char* const KEY_SPENT = "spent";

// The block link of old records: a block hash, a merkle branch and an index.
// Only read past; the wallet keeps none of it.
void SkipBlockLink(CDataStream& s)
{
    uint256 block;
    std::vector<uint256> branch;
    int32_t index;
    s >> block >> branch >> index;
}

} // namespace

const uint256 hashAbandonMarker = uint256S("0000000000000000000000000000000000000000000000000000000000000001");

// An empty transaction rather than a null handle, because GetHash dereferences tx.
CWalletTx::CWalletTx() : tx(std::make_shared<const CTransaction>()) {}

CWalletTx::CWalletTx(CWallet* wallet, CTransactionHandle transaction) : tx(std::move(transaction)), pwallet(wallet) {}

void CWalletTx::InvalidateCaches()
{
    fHasDebitCache = false;
    fHasCreditCache = false;
    fHasImmatureCreditCache = false;
    fHasAvailableCreditCache = false;
    fHasWatchDebitCache = false;
    fHasWatchCreditCache = false;
    fHasImmatureWatchCreditCache = false;
    fHasAvailableWatchCreditCache = false;
    fHasChangeCache = false;
}

void CWalletTx::BindToWallet(CWallet* wallet)
{
    // Amounts cached for a former wallet would otherwise be returned for the new one.
    pwallet = wallet;
    InvalidateCaches();
}

// Needs a non-null pindex. The cached amounts stay as they are; clearing them is a separate call.
void CWalletTx::SetContainingBlock(const CBlockIndex* pindex, int32_t position)
{
    hashBlock = pindex->GetBlockHash();
    nBlockPosition = position;
}

int CWalletTx::GetChainDepth(const CBlockIndex** pindexOut) const
{
    if (BlockHashUnset()) return 0;
    const auto it = mapBlockIndex.find(hashBlock);
    // A block that left the active chain gives 0 while hashBlock is kept, so the depth returns if
    // that block becomes active again.
    if (it == mapBlockIndex.end() || !chainActive.Includes(it->second)) return 0;
    if (pindexOut != nullptr) *pindexOut = it->second;
    // With the tip at height 100, a block at 98 gives 3 and the tip itself gives 1; a position of
    // -1 turns the 3 into -3.
    const int depth = chainActive.Height() - it->second->nHeight + 1;
    return nBlockPosition == -1 ? -depth : depth;
}

void CWalletTx::Serialize(CDataStream& s) const
{
    std::map<std::string, std::string> values = mapValue;
    values[KEY_SOURCE_ACCOUNT] = strSourceAccount;
    // Position 0 is a real position and is written; -1 is left out, and reading restores it as the
    // default.
    if (nOrderPosition != -1) values[KEY_ORDER_POSITION] = Int64ToText(nOrderPosition);
    if (nSmartTime != 0) values[KEY_SMART_TIME] = std::to_string(nSmartTime);

    tx->WriteToStream(s);
    s << hashBlock;
    // The zero counts hold the places of two old fields that Unserialize still reads; without them
    // every later field would shift.
    WriteCompactSize(s, 0); // merkle branch
    s << nBlockPosition;
    WriteCompactSize(s, 0); // legacy transaction list
    s << values << vOrderFormPairs << fTimeIsTxTime << nReceivedTime << fCreatedByWallet;
    s << static_cast<char>(0); // spent flag
}

void CWalletTx::Unserialize(CDataStream& s)
{
    // The object may be reused, and a record without a reserved name sets no value for it, so old
    // values must go first.
    mapValue.clear();
    vOrderFormPairs.clear();
    fTimeIsTxTime = 0;
    nReceivedTime = 0;
    nSmartTime = 0;
    fCreatedByWallet = 0;
    strSourceAccount.clear();
    nOrderPosition = -1;
    fIsInMempool = false;
    InvalidateCaches();

    CTransaction::ReadRefFromStream(s, tx);
    std::vector<uint256> branch;
    s >> hashBlock >> branch >> nBlockPosition;
    // Entries are read one at a time, so a false count costs no memory.
    const uint64_t legacy = ReadCompactSize(s);
    for (uint64_t i = 0; i < legacy; ++i) {
        CTransactionHandle old;
        // The old transaction is decoded in full only to find where its block link begins.
        CTransaction::ReadRefFromStream(s, old);
        SkipBlockLink(s);
    }
    char spent;
    s >> mapValue >> vOrderFormPairs >> fTimeIsTxTime >> nReceivedTime >> fCreatedByWallet >> spent;

    const auto source = mapValue.find(KEY_SOURCE_ACCOUNT);
    if (source != mapValue.end()) strSourceAccount = source->second;
    const auto position = mapValue.find(KEY_ORDER_POSITION);
    if (position != mapValue.end()) nOrderPosition = StrToInt64(position->second);
    const auto smart = mapValue.find(KEY_SMART_TIME);
    if (smart != mapValue.end()) nSmartTime = static_cast<uint32_t>(StrToInt64(smart->second));
    // Left in the map, an old "n" would be written again even after nOrderPosition went back to
    // -1.
    mapValue.erase(KEY_SOURCE_ACCOUNT);
    mapValue.erase(KEY_SPENT);
    mapValue.erase(KEY_ORDER_POSITION);
    mapValue.erase(KEY_SMART_TIME);
}
