// Fuzz target: the readers of the storage layer's stored records, as found
// in rev files and the databases: a block's undo record, a block index
// record, block file statistics and a transaction position. Whatever they
// accept must write out and read back to the same bytes; anything else must
// fail as a stream error.
#include <storage/blockfileinfo.h>
#include <storage/txdb_blocktree.h>
#include <storage/undo.h>

#include <primitives/streams.h>
#include <script/pubkey.h>
#include <util/amount.h>
#include <util/version.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <typename T>
std::string Encode(const T& obj)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    s << obj;
    return s.str();
}

// Decoded once, its encoding must decode to an object with the same encoding.
template <typename T>
void RoundTrip(CDataStream& s)
{
    T obj;
    s >> obj;
    const std::string once = Encode(obj);
    CDataStream again(once.data(), once.data() + once.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    T back;
    again >> back;
    if (Encode(back) != once || !again.empty()) std::abort();
}

} // namespace

int FuzzStorageRecords(const uint8_t* data, size_t size)
{
    // Coins with uncompressed keys are rebuilt on the curve, as after start-up.
    static const bool context = (AcquireSecp256k1VerifyContext(), true);
    (void)context;
    // The first byte picks the reader.
    if (size == 0) return 0;
    CDataStream s(data + 1, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        switch (data[0] % 4) {
        case 0: {
            // Packed amounts beyond the money range do not unpack to one
            // value (nothing stores them); only sane undo data must round-trip.
            CDataStream probe = s;
            CBlockUndo undo;
            probe >> undo;
            for (const CTxUndo& tx : undo.vtxundo) {
                for (const CUnspentCoin& coin : tx.vprevout) {
                    if (!MoneyRange(coin.out.nValue)) return 0;
                }
            }
            RoundTrip<CBlockUndo>(s);
            break;
        }
        case 1: {
            // A blob that does not parse whole is refused by the loader; only
            // whole records must round-trip.
            CDataStream probe = s;
            CBlockIndexRecord record;
            probe >> record;
            if (record.fCryptoNoteWhole) RoundTrip<CBlockIndexRecord>(s);
            break;
        }
        case 2:
            RoundTrip<CBlockFileInfo>(s);
            break;
        default:
            RoundTrip<CTxDiskPos>(s);
            break;
        }
    } catch (const StreamFailure&) {
    }
    return 0;
}

#ifdef YELT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzStorageRecords(data, size); }
#endif
