// Fuzz target: the mempool file reader. Whatever the bytes, the reader
// returns; a file it reads whole accounts for every entry it declared, and
// every transaction with inputs it offers writes back to bytes that read as
// the same transaction. Nothing is admitted here (no chain): every offer is refused.
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/version.h>
#include <validation/mempool_load.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

int FuzzMempoolFile(const uint8_t* data, size_t size)
{
    CMemPool pool;
    CDataStream in(data, data + size, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    uint64_t declared = 0;
    if (size >= 16) {
        CDataStream peek(data + 8, data + 16, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        peek >> declared;
    }
    int64_t offered = 0;
    const MempoolAdmitFn admit = [&offered](const CTransactionHandle& tx, int64_t) {
        ++offered;
        // Without inputs the plain form reads back as the witness marker, so
        // such a transaction cannot round-trip; the node refuses it anyway.
        if (tx->vin.empty()) return false;
        CDataStream out(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        tx->WriteToStream(out);
        CTransactionHandle back;
        CTransaction::ReadRefFromStream(out, back);
        if (back->GetHash() != tx->GetHash() || out.size() != 0) std::abort();
        return false;
    };
    MempoolLoadCounts counts;
    const int64_t now = 1700000000;
    const bool whole = LoadMempoolEntries(in, pool, now, 336 * 3600, admit, counts);
    if (counts.succeeded != 0 || counts.alreadyThere != 0 || counts.failed != offered) std::abort();
    if (whole && static_cast<uint64_t>(counts.failed + counts.expired) != declared) std::abort();
    if (pool.Size() != 0) std::abort();
    return 0;
}
