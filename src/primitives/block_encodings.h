// The compact form of a block ("cmpctblock") and the request for missing
// transactions ("getblocktxn").
//
// Compact-block wire form:
//   header as sent (112 fixed bytes, compact size N, N-byte CryptoNote blob)
//   nonce 8 | compact size n | n short ids of 6 bytes (low 32 bits LE, then
//   the next 16 bits LE) | compact size m | m prefilled entries: index as a
//   compact size (differential, as stored), transaction in wire form
// Prefilled transactions carry witness data unless the stream's version has
// TX_NO_WITNESS_FLAG.
//
// Thread-safety: a record is filled by one thread; afterwards it is only
// read and may be shared through a CompactBlockHandle.
#ifndef YELT_PRIMITIVES_BLOCK_ENCODINGS_H
#define YELT_PRIMITIVES_BLOCK_ENCODINGS_H

#include <primitives/block.h>
#include <primitives/transaction.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <memory>
#include <vector>

class CByteVectorWriter;
class CDataStream;

// Short ids made ready ahead of the data that fills them.
static constexpr uint64_t SHORT_ID_BATCH = 1000;
// Prefilled entries made ready ahead of the data that fills them.
static constexpr uint64_t PREFILLED_TX_BATCH = 208333;

/** A transaction sent whole inside a compact block. */
struct PrefilledTx {
    // Positions skipped since the previous prefilled entry (for the first,
    // its position); the message processor converts to and from positions.
    uint16_t index = 0;
    CTransactionHandle tx;
};

/** A block as its header, a nonce, 48-bit short transaction ids and some whole transactions. */
class CBlockHeaderAndShortTxIDs
{
public:
    // The SipHash keys of the short ids, derived from header and nonce by
    // FillShortIdKeys; never serialised.
    uint64_t shortIdKey0 = 0;
    uint64_t shortIdKey1 = 0;

    uint64_t nonce = 0;
    std::vector<uint64_t> shortTxIds; // only the low 48 bits are significant
    std::vector<PrefilledTx> prefilledTxs;
    CBlockHeader header;

    /**
     * Reads the wire form into this fresh record, then derives the short-id
     * keys. Throws StreamFailure: the stream's end of data, compact-size
     * errors, transaction reading errors, a CryptoNote blob that does not
     * parse completely, and "index overflowed 16-bits" for a prefilled index
     * above 0xffff. After a throw the record is incomplete; discard it.
     * Lists grow in batches (SHORT_ID_BATCH, PREFILLED_TX_BATCH), so a
     * forged count costs one batch of memory at most.
     */
    void ReadFromStream(CDataStream& s);

    /** Writes the wire form at the writer's position; only the low 48 bits of each short id go out. */
    void WriteToVectorWriter(CByteVectorWriter& w) const;

    /**
     * Sets the short-id keys: bytes 0-7 and 8-15 (little-endian) of the
     * single SHA-256 of the header as sent followed by the 8-byte nonce.
     */
    void FillShortIdKeys();

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        header.Serialize(s);
        ::Serialize(s, nonce);
        WriteCompactSize(s, shortTxIds.size());
        for (uint64_t id : shortTxIds) {
            ::Serialize(s, static_cast<uint32_t>(id & 0xffffffff));
            ::Serialize(s, static_cast<uint16_t>((id >> 32) & 0xffff));
        }
        WriteCompactSize(s, prefilledTxs.size());
        for (const PrefilledTx& p : prefilledTxs) {
            WriteCompactSize(s, p.index);
            ::Serialize(s, p.tx);
        }
    }
};

/** Shared read-only handle to a compact block. */
using CompactBlockHandle = std::shared_ptr<const CBlockHeaderAndShortTxIDs>;

/**
 * The value of a "getblocktxn" message: a block and the positions of the
 * transactions wanted from it. REQUIRES: indexes strictly ascending.
 * Wire form: block hash 32 | compact size n | n compact sizes: the first
 * position, then each position minus the previous one minus 1.
 */
struct GetBlockTxnRequest {
    uint256 blockhash;
    std::vector<uint16_t> indexes;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        blockhash.Serialize(s);
        WriteCompactSize(s, indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
            // Modulo 2^16, so a reader adding back in 16 bits gets the
            // position even if a caller breaks the order.
            const uint16_t gap = i == 0 ? indexes[0] : static_cast<uint16_t>(indexes[i] - indexes[i - 1] - 1);
            WriteCompactSize(s, gap);
        }
    }
};

#endif // YELT_PRIMITIVES_BLOCK_ENCODINGS_H
