// Undo records: what connecting a block destroys (the coins its inputs spend
// and the key-value records it overwrites or deletes), kept per block in the
// rev file so that the block can be disconnected later.
//
// Stored form of CBlockUndo (inside an undo record of storage/blockstore.h):
//   compact size count of CTxUndo, each: compact size count of coins, each
//     VarInt(height * 2 + coinbase) | VarInt 0, only when height > 0 |
//     VarInt compressed amount | compressed script
//   compact size count of CYeltUndo, each:
//     namespace (compact size + bytes) | key (compact size + bytes) |
//     fWasAbsent (one byte, 0 or 1) | only when 0: the previous CYeltRecord
//     (value, int32 height, 32-byte txid, 32-bit index, owner script)
//
// Thread-safety: plain values; the operations on views run under cs_main
// like every coins-view call.
#ifndef YELT_STORAGE_UNDO_H
#define YELT_STORAGE_UNDO_H

#include <coins/coins.h>
#include <coins/coinstore.h>
#include <coins/yeltcache.h>
#include <primitives/compressor.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/amount.h>
#include <util/serialize.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Most coins one transaction's undo entry may announce: the block weight
// limit over the weight of the smallest input (4 x 41 bytes).
static constexpr uint64_t MAX_UNDO_COINS_PER_TX = 6000000 / 164;

// Raw scripts longer than this read back as OP_RETURN alone (their bytes
// are skipped).
static constexpr uint32_t MAX_UNDO_SCRIPT_BYTES = MAX_COMPRESSED_SCRIPT_SIZE;

namespace undo_detail {

// Reads the compact output form (VarInt amount, VarInt script kind, then the
// kind's bytes) from any stream, handing the script to the coin code's own
// decoder, so that files and checksum readers read what memory streams read.
template <typename Stream>
void ReadCompressedOutputAnyStream(Stream& s, CTxOut& out)
{
    InstallCoinKeyHooks();
    out.nValue = static_cast<CAmount>(UnpackAmount(ReadVarInt<uint64_t>(s)));
    const uint32_t kind = ReadVarInt<uint32_t>(s);
    out.scriptPubKey = CScript();
    if (kind >= COMPRESSED_SCRIPT_SPECIAL_KINDS && kind - COMPRESSED_SCRIPT_SPECIAL_KINDS > MAX_UNDO_SCRIPT_BYTES) {
        // Too long to be spendable: step over its bytes 4 KiB at a time
        // and keep OP_RETURN alone.
        uint64_t left = kind - COMPRESSED_SCRIPT_SPECIAL_KINDS;
        char skip[4096];
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof(skip)));
            s.read(skip, n);
            left -= n;
        }
        out.scriptPubKey.push_back(0x6a);
        return;
    }
    const uint32_t follow = kind < COMPRESSED_SCRIPT_SPECIAL_KINDS ? CompressedScriptSpecialSize(kind)
                                                                   : kind - COMPRESSED_SCRIPT_SPECIAL_KINDS;
    CDataStream local(SER_TYPE_DISK, s.GetVersion());
    WriteVarInt(local, kind);
    if (follow != 0) {
        std::vector<char> bytes(follow);
        s.read(bytes.data(), bytes.size());
        local.write(bytes.data(), bytes.size());
    }
    ReadCompressedScript(local, out.scriptPubKey);
}

} // namespace undo_detail

/** A spent coin in its undo form: the stored coin with a placeholder VarInt after the code. */
class CUndoCoin
{
public:
    explicit CUndoCoin(CUnspentCoin& coin) : m_coin(coin) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt(s, m_coin.HeightCode());
        if (m_coin.nHeight > 0) WriteVarInt(s, static_cast<uint32_t>(0));
        InstallCoinKeyHooks();
        WriteCompressedOutput(s, m_coin.out.nValue, m_coin.out.scriptPubKey);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint32_t code = ReadVarInt<uint32_t>(s);
        m_coin.nHeight = code >> 1;
        m_coin.fCoinBase = code & 1;
        if (m_coin.nHeight > 0) (void)ReadVarInt<uint32_t>(s);
        undo_detail::ReadCompressedOutputAnyStream(s, m_coin.out);
        // Spent outputs always had an amount in the money range; -1 would
        // even read as no coin at all.
        if (!MoneyRange(m_coin.out.nValue)) throw StreamFailure("undo coin amount out of range");
    }

private:
    CUnspentCoin& m_coin;
};

/** The coins one transaction's inputs spent, in input order. */
class CTxUndo
{
public:
    std::vector<CUnspentCoin> vprevout;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteCompactSize(s, vprevout.size());
        for (const CUnspentCoin& coin : vprevout) CUndoCoin(const_cast<CUnspentCoin&>(coin)).Serialize(s);
    }
    /** Throws StreamFailure, "Too many input undo records" above MAX_UNDO_COINS_PER_TX. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint64_t count = ReadCompactSize(s);
        if (count > MAX_UNDO_COINS_PER_TX) throw StreamFailure("Too many input undo records");
        vprevout.clear();
        // Grown a step at a time, never by the announced count at once.
        const uint64_t perStep = std::max<uint64_t>(1, MAX_VECTOR_BATCH_BYTES / sizeof(CUnspentCoin));
        uint64_t i = 0;
        while (i < count) {
            const uint64_t mark = std::min(count, i + perStep);
            vprevout.resize(static_cast<size_t>(mark));
            for (; i < mark; ++i) CUndoCoin(vprevout[static_cast<size_t>(i)]).Unserialize(s);
        }
    }
};

/** The state of one namespace key before one change. */
class CYeltUndo
{
public:
    YeltBytes nameSpace;
    YeltBytes key;
    bool fWasAbsent = true;   // the key had no record before the change
    CYeltRecord previous;     // meaningful only when fWasAbsent is false

    /** The key's state in the view, before a change is applied to it. */
    static CYeltUndo CaptureOld(const YeltBytes& ns, const YeltBytes& key, const CCoinsView& view);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nameSpace);
        ::Serialize(s, key);
        ::Serialize(s, static_cast<uint8_t>(fWasAbsent ? 1 : 0));
        if (!fWasAbsent) previous.Serialize(s);
    }
    /** Throws StreamFailure on short data or a flag byte other than 0 or 1. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nameSpace);
        ::Unserialize(s, key);
        uint8_t flag = 0;
        ::Unserialize(s, flag);
        if (flag > 1) throw StreamFailure("CYeltUndo: bad absence flag");
        fWasAbsent = flag == 1;
        previous = CYeltRecord();
        if (!fWasAbsent) previous.Unserialize(s);
    }
};

/** Everything needed to disconnect one block. */
class CBlockUndo
{
public:
    std::vector<CTxUndo> vtxundo;     // one per transaction but the coinbase, in block order
    std::vector<CYeltUndo> vyeltundo; // one per key-value change, in the order applied

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vtxundo);
        ::Serialize(s, vyeltundo);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vtxundo);
        ::Unserialize(s, vyeltundo);
    }
};

/** The result of undoing a block, or one of its changes. */
enum DisconnectOutcome {
    DISCONNECT_CLEAN = 0,    // the view now matches the parent exactly
    DISCONNECT_MISMATCH = 1, // reverted, but the view disagreed with the block or its undo data somewhere
    DISCONNECT_ERROR = 2,    // undo data missing or inconsistent; the view must be thrown away
};

/**
 * Puts a spent coin back at outpoint. An undo coin without height (written
 * for a spend that was not the transaction's last output) takes its height
 * and coinbase flag from another unspent output of the same transaction;
 * none is DISCONNECT_ERROR. A coin already at the outpoint is overwritten
 * and makes the result DISCONNECT_MISMATCH.
 */
DisconnectOutcome RestoreSpentCoin(CUnspentCoin&& undo, CCoinsViewCache& view, const COutPoint& outpoint);

/** Reverts one key-value change: deletes a key that was absent, else writes the previous record back. */
void UndoYeltOperations(const CYeltUndo& undo, CCoinsViewCache& view);

#endif // YELT_STORAGE_UNDO_H
