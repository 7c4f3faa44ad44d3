// Records the node reads back from its own files: the text maps of wallet
// records, the wallet "tx" record, accounting entries and the fee deltas of
// "mempool.dat". The first byte picks the record.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/recordcodecs.h>
#include <primitives/transaction.h>
#include <util/version.h>

#include <cstdio>
#include <exception>
#include <map>

using namespace yelt_fuzz;

namespace {

constexpr int kType = SER_TYPE_DISK;

void StringMaps(const uint8_t* data, size_t size)
{
    CDataStream s(data, data + size, kType, PEER_PROTOCOL_VERSION);
    StringMap m;
    try {
        ReadStringMap(s, m);
    } catch (const std::exception&) {
        return;
    }
    CDataStream again(kType, PEER_PROTOCOL_VERSION);
    again << m;
    StringMap back;
    ReadStringMap(again, back);
    FUZZ_CHECK(back == m && again.empty());
}

void WalletTx(const uint8_t* data, size_t size)
{
    CDataStream s(data, data + size, kType, PEER_PROTOCOL_VERSION);
    CMutableTransaction tx;
    WalletTxRecordFields f;
    try {
        ReadWalletTxRecord(s, tx, f);
    } catch (const std::exception&) {
        return;
    }
    // Written and read again it gives the same fields. A transaction
    // without inputs is left out: the writer gives it the plain form, whose
    // empty input list a reader allowing witness data takes for the marker.
    if (tx.vin.empty()) return;
    std::vector<unsigned char> written;
    CByteVectorWriter w(kType, PEER_PROTOCOL_VERSION, written, 0);
    WalletTxRecordFields copy = f;
    WriteWalletTxRecord(w, tx, copy);
    CDataStream back(written, kType, PEER_PROTOCOL_VERSION);
    CMutableTransaction tx2;
    WalletTxRecordFields f2;
    ReadWalletTxRecord(back, tx2, f2);
    FUZZ_CHECK(back.empty());
    FUZZ_CHECK(tx2.ComputeHash() == tx.ComputeHash());
    FUZZ_CHECK(f2.hashBlock == f.hashBlock && f2.nIndex == f.nIndex && f2.mapValue == f.mapValue &&
               f2.vOrderForm == f.vOrderForm && f2.fTimeReceivedIsTxTime == f.fTimeReceivedIsTxTime &&
               f2.nTimeReceived == f.nTimeReceived && f2.fFromMe == f.fFromMe &&
               f2.strFromAccount == f.strFromAccount && f2.nOrderPos == f.nOrderPos && f2.nTimeSmart == f.nTimeSmart);
}

void AccountEntry(const uint8_t* data, size_t size)
{
    CDataStream s(data, data + size, kType, PEER_PROTOCOL_VERSION);
    AccountEntryFields f;
    try {
        ReadAccountEntry(s, f);
    } catch (const std::exception&) {
        return;
    }
    FUZZ_CHECK(f.strOtherAccount.size() <= ACCOUNT_ENTRY_TEXT_LIMIT);
    CDataStream out(kType, PEER_PROTOCOL_VERSION);
    AccountEntryFields copy = f;
    try {
        WriteAccountEntry(out, copy);
    } catch (const std::exception&) {
        return;
    }
    AccountEntryFields back;
    try {
        ReadAccountEntry(out, back);
    } catch (const std::exception&) {
        // A comment that grew past the limit with its map: refused on reading.
        return;
    }
    FUZZ_CHECK(back.nCreditDebit == f.nCreditDebit && back.nTime == f.nTime &&
               back.strOtherAccount == f.strOtherAccount);
}

void FeeDeltas(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return;
    CAutoFile f(file, kType, PEER_PROTOCOL_VERSION);
    std::map<uint256, CAmount> deltas;
    try {
        ReadFeeDeltaMap(f, deltas);
    } catch (const std::exception&) {
        return;
    }
    FUZZ_CHECK(deltas.size() * 40 <= size);
}

} // namespace

int FuzzRecordCodecs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 4) {
    case 0:
        StringMaps(data, size);
        break;
    case 1:
        WalletTx(data, size);
        break;
    case 2:
        AccountEntry(data, size);
        break;
    default:
        FeeDeltas(data, size);
        break;
    }
    return 0;
}
