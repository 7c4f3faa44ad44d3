/*
 * Reads compact blocks from a stream, writes them out and derives their short-id keys. Reading
 * ends by deriving the keys, because they depend on the header and nonce just read. Code that sets
 * those two fields directly has to call FillShortIdKeys afterwards, or the keys belong to other
 * data.
 */
#include <primitives/block_encodings.h>

#include <crypto/sha256.h>
#include <primitives/streams.h>
#include <util/version.h>

#include <algorithm>

void CBlockHeaderAndShortTxIDs::ReadFromStream(CDataStream& s)
{
    header.Unserialize(s);
    ::Unserialize(s, nonce);

    shortTxIds.clear();
    const uint64_t id_count = ReadCompactSize(s);
    uint64_t i = 0;
    while (i < id_count) {
        const uint64_t mark = std::min<uint64_t>(id_count, i + SHORT_ID_BATCH);
        // A count of 2500 grows the list to 1000, 2000, then 2500.
        shortTxIds.resize(mark);
        for (; i < mark; ++i) {
            uint32_t low;
            uint16_t high;
            ::Unserialize(s, low);
            ::Unserialize(s, high);
            // Widened before the shift, as shifting a 16-bit value by 32 would overflow int.
            shortTxIds[i] = static_cast<uint64_t>(high) << 32 | low;
        }
    }

    prefilledTxs.clear();
    const uint64_t tx_count = ReadCompactSize(s);
    i = 0;
    while (i < tx_count) {
        const uint64_t mark = std::min<uint64_t>(tx_count, i + PREFILLED_TX_BATCH);
        prefilledTxs.resize(mark);
        for (; i < mark; ++i) {
            const uint64_t index = ReadCompactSize(s);
            if (index > 0xffff) throw StreamFailure("index overflowed 16-bits");
            prefilledTxs[i].index = static_cast<uint16_t>(index);
            CTransaction::ReadRefFromStream(s, prefilledTxs[i].tx);
        }
    }

    FillShortIdKeys();
}

void CBlockHeaderAndShortTxIDs::WriteToVectorWriter(CByteVectorWriter& w) const { Serialize(w); }

void CBlockHeaderAndShortTxIDs::FillShortIdKeys()
{
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    header.Serialize(s);
    ::Serialize(s, nonce);
    unsigned char digest[CSha256Context::OUTPUT_SIZE];
    CSha256Context().Update(reinterpret_cast<const unsigned char*>(s.data()), s.size()).Finish(digest);
    shortIdKey0 = 0;
    shortIdKey1 = 0;
    // Starts at the highest byte so digest[0] ends lowest: 01 02 followed by six zero bytes gives
    // 0x0201.
    for (int b = 7; b >= 0; --b) {
        shortIdKey0 = shortIdKey0 << 8 | digest[b];
        shortIdKey1 = shortIdKey1 << 8 | digest[8 + b];
    }
}
