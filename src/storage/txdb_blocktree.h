// The block-tree database: everything the node keeps about blocks apart from
// the coins. LevelDB database "index" in the "blocks" directory of the
// network's data directory, stored in clear (no obfuscation).
//
// Records (key: prefix byte, then serialised fields; integers little-endian):
//   'b' + block id (32)          -> CBlockIndexRecord
//   'f' + file number (int32, 4) -> CBlockFileInfo
//   'l'                          -> number of the last block file (int32, 4)
//   'R'                          -> '1', present while a reindex runs
//   'F' + name (compact size + characters) -> '1' (set) or '0' (clear)
//   't' + txid (32)              -> CTxDiskPos
// The 'b' records are contiguous, so the loader stops at the first key of
// another prefix.
//
// Thread-safety: none of its own; every call runs under cs_main.
#ifndef YELT_STORAGE_TXDB_BLOCKTREE_H
#define YELT_STORAGE_TXDB_BLOCKTREE_H

#include <consensus/chain.h>
#include <consensus/params.h>
#include <primitives/block.h>
#include <storage/blockfileinfo.h>
#include <storage/dbwrapper.h>
#include <util/serialize.h>
#include <util/uint256.h>
#include <util/version.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/**
 * Where a transaction lies: the block record's position in its file, and the
 * transaction's offset counted from the end of the block's header.
 * Stored as VarInts: file number (signed 32-bit, never negative when
 * written), block position, offset (unsigned 32-bit).
 */
struct CTxDiskPos : public CBlockDiskPos {
    uint32_t nTxOffset = 0;

    CTxDiskPos() = default;
    CTxDiskPos(const CBlockDiskPos& block, uint32_t txOffset) : CBlockDiskPos(block), nTxOffset(txOffset) {}

    void SetNull()
    {
        CBlockDiskPos::SetNull();
        nTxOffset = 0;
    }

    /** REQUIRES: nFile >= 0 (a real position). */
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt(s, nFile);
        WriteVarInt(s, nPos);
        WriteVarInt(s, nTxOffset);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        nFile = ReadVarInt<int32_t>(s);
        nPos = ReadVarInt<uint32_t>(s);
        nTxOffset = ReadVarInt<uint32_t>(s);
    }

    friend bool operator==(const CTxDiskPos& a, const CTxDiskPos& b)
    {
        return static_cast<const CBlockDiskPos&>(a) == static_cast<const CBlockDiskPos&>(b) &&
               a.nTxOffset == b.nTxOffset;
    }
    friend bool operator!=(const CTxDiskPos& a, const CTxDiskPos& b) { return !(a == b); }
};

/**
 * Parses a CryptoNote header blob field by field into cn, stopping at the
 * first field that is missing or does not decode (a varint that is cut off,
 * overflows its field or is not in its shortest form). Fields from that one
 * on keep the values cn had; bytes after the last field are ignored.
 * Returns how many of the seven fields were read.
 */
int ParseCryptoNoteFieldsUntilBad(const unsigned char* data, size_t length, CCryptoNoteHeader& cn);

/**
 * The stored form of one block index entry, in order:
 *   client version   VarInt int32 (160800 written, ignored on reading; left
 *                    out in hashing mode)
 *   nHeight          VarInt int32
 *   nStatus          VarInt uint32
 *   nTx              VarInt uint32
 *   nFile            VarInt int32, only with BLOCK_HAVE_DATA or BLOCK_HAVE_UNDO_DATA
 *   nDataPos         VarInt uint32, only with BLOCK_HAVE_DATA
 *   nUndoPos         VarInt uint32, only with BLOCK_HAVE_UNDO_DATA
 *   nVersion 4 | previous block id 32 | hashMerkleRoot 32 | nTime 4 |
 *   nBits 4 | nNonce 4 | hashOVC 32 | compact size n | n-byte CryptoNote blob
 * Reading a record starts from all-zero CryptoNote fields and keeps those a
 * short blob does not reach (ParseCryptoNoteFieldsUntilBad); fCryptoNoteWhole
 * tells whether the blob parsed completely, with no byte left over.
 */
struct CBlockIndexRecord {
    int32_t nHeight = 0;
    uint32_t nStatus = 0;
    uint32_t nTx = 0;
    int32_t nFile = 0;
    uint32_t nDataPos = 0;
    uint32_t nUndoPos = 0;
    int32_t nVersion = 0;
    uint256 hashPrev; // the parent's id; zero without a parent
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0; // the height word
    uint256 hashOVC;
    CCryptoNoteHeader cnHeader;
    // Memory only: the stored blob parsed to its end (set by Unserialize).
    bool fCryptoNoteWhole = true;

    CBlockIndexRecord() = default;
    /** The entry's fields; the parent's id from pprev. REQUIRES: a parent, if any, has its id set. */
    explicit CBlockIndexRecord(const CBlockIndex& entry);

    /** The header these fields describe, whose GetHash() is the block id. */
    CBlockHeader BuildHeader() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!(s.GetType() & SER_TYPE_HASH)) WriteVarInt(s, static_cast<int32_t>(CLIENT_VERSION_NUMBER));
        WriteVarInt(s, nHeight);
        WriteVarInt(s, nStatus);
        WriteVarInt(s, nTx);
        if (nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) WriteVarInt(s, nFile);
        if (nStatus & BLOCK_HAVE_DATA) WriteVarInt(s, nDataPos);
        if (nStatus & BLOCK_HAVE_UNDO_DATA) WriteVarInt(s, nUndoPos);
        ::Serialize(s, nVersion);
        hashPrev.Serialize(s);
        hashMerkleRoot.Serialize(s);
        ::Serialize(s, nTime);
        ::Serialize(s, nBits);
        ::Serialize(s, nNonce);
        hashOVC.Serialize(s);
        ::Serialize(s, GetCryptoNoteHashingBlob(cnHeader));
    }

    /** Throws StreamFailure on short data or a VarInt too large for its field. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        *this = CBlockIndexRecord();
        if (!(s.GetType() & SER_TYPE_HASH)) (void)ReadVarInt<int32_t>(s);
        nHeight = ReadVarInt<int32_t>(s);
        nStatus = ReadVarInt<uint32_t>(s);
        nTx = ReadVarInt<uint32_t>(s);
        if (nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) nFile = ReadVarInt<int32_t>(s);
        if (nStatus & BLOCK_HAVE_DATA) nDataPos = ReadVarInt<uint32_t>(s);
        if (nStatus & BLOCK_HAVE_UNDO_DATA) nUndoPos = ReadVarInt<uint32_t>(s);
        ::Unserialize(s, nVersion);
        hashPrev.Unserialize(s);
        hashMerkleRoot.Unserialize(s);
        ::Unserialize(s, nTime);
        ::Unserialize(s, nBits);
        ::Unserialize(s, nNonce);
        hashOVC.Unserialize(s);
        std::vector<unsigned char> blob;
        ::Unserialize(s, blob); // batched: a forged length costs one batch at most
        fCryptoNoteWhole = ParseCryptoNoteBlob(blob.data(), blob.size(), cnHeader);
        if (!fCryptoNoteWhole) {
            cnHeader.SetNull();
            (void)ParseCryptoNoteFieldsUntilBad(blob.data(), blob.size(), cnHeader);
        }
    }
};

/**
 * Returns the index entry for a block id at a height, creating it when new;
 * may return null only for the all-zero id (a missing parent).
 */
using BlockIndexInserter = std::function<CBlockIndex*(const uint256& blockId, int32_t height)>;

/**
 * The block-tree database. Every read returns false for an absent key or a
 * value that does not decode; LevelDB failures throw dbwrapper_error.
 */
class CBlockTreeDB : public CLevelDBWrapper
{
public:
    // Key prefixes of the records.
    static constexpr char KEY_BLOCK_INDEX = 'b';
    static constexpr char KEY_FILE_INFO = 'f';
    static constexpr char KEY_LAST_FILE = 'l';
    static constexpr char KEY_REINDEXING = 'R';
    static constexpr char KEY_NAMED_FLAG = 'F';
    static constexpr char KEY_TX_POSITION = 't';

    /**
     * Opens DataDirectory() / "blocks" / "index" with the cache budget in
     * bytes, in clear. inMemory keeps it in memory only; wipe destroys an
     * existing database first. Throws as CLevelDBWrapper does.
     */
    explicit CBlockTreeDB(size_t cacheBudget, bool inMemory = false, bool wipe = false);

    /**
     * In one synchronous batch: each file's statistics in the given order,
     * the last file number, then each entry's record under its id.
     * REQUIRES: every entry (and its parent) has its id set. Returns true or
     * throws dbwrapper_error.
     */
    bool WriteIndexBatch(const std::vector<std::pair<int32_t, CBlockFileInfo>>& fileInfos, int32_t lastFile,
                         const std::vector<const CBlockIndex*>& entries);

    /** False when absent or undecodable (info may then hold part of the record). */
    [[nodiscard]] bool ReadFileInfo(int32_t file, CBlockFileInfo& info) const;

    /** False when absent or undecodable. */
    [[nodiscard]] bool ReadLastBlockFile(int32_t& file) const;

    /** true writes the marker, false erases it; not synchronous. True or dbwrapper_error. */
    bool SetReindexingFlag(bool reindexing);

    /** Always true; reindexing = whether the marker exists. */
    bool ReadReindexingFlag(bool& reindexing) const;

    /** False when absent or undecodable. */
    [[nodiscard]] bool FindTxPosition(const uint256& txid, CTxDiskPos& pos) const;

    /** One batch of transaction positions, not synchronous. True or dbwrapper_error. */
    bool WriteTxPositions(const std::vector<std::pair<uint256, CTxDiskPos>>& positions);

    /** Stores '1' or '0' under the name; not synchronous. True or dbwrapper_error. */
    bool WriteNamedFlag(const std::string& name, bool value);

    /** False (value untouched) when the record is absent or empty; else value = (byte is '1'), true. */
    [[nodiscard]] bool ReadNamedFlag(const std::string& name, bool& value) const;

    /**
     * Turns every 'b' record back into an index entry through insert: the
     * entry for the id computed from the stored header, with its parent
     * looked up at height - 1, then the stored fields copied in. Proof of
     * work is not checked (headers passed it when they were accepted).
     * Returns true at the end of the 'b' range. Returns false, with an
     * error line, at the first record that cannot be trusted, so that
     * start-up offers a reindex instead of indexing a block under a wrong
     * id: a 'b' key that is not exactly the prefix and 32 bytes
     * ("LoadBlockIndexGuts: undecodable index key"), a value that does not
     * decode ("LoadBlockIndexGuts: failed to read value"), a CryptoNote part
     * that does not parse to its end ("LoadBlockIndexGuts: malformed
     * CryptoNote header in record <key>"), or a computed id that differs
     * from the key ("LoadBlockIndexGuts: record <key> holds block <id>").
     * Entries loaded before stay. A Boost.Thread interruption point between
     * records (boost::thread_interrupted leaves it).
     */
    [[nodiscard]] bool LoadBlockIndexGuts(const Consensus::Params& params, const BlockIndexInserter& insert);
};

#endif // YELT_STORAGE_TXDB_BLOCKTREE_H
