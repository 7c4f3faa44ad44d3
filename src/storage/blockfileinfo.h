// Statistics of one pair of block and undo files ("blk" and "rev" of the same
// number), as the block files book them and the block-tree database keeps
// them.
//
// Stored form (the value of a file's record in the block-tree database):
//   nBlockCount, nBlkBytes, nRevBytes, nFirstHeight, nLastHeight as VarInts
//   (unsigned 32-bit), then nFirstTime, nLastTime as VarInts (unsigned
//   64-bit).
//
// Thread-safety: a plain value; the block-file registry that holds them is
// guarded by its own lock.
#ifndef YELT_STORAGE_BLOCKFILEINFO_H
#define YELT_STORAGE_BLOCKFILEINFO_H

#include <util/serialize.h>

#include <cstdint>
#include <string>

struct CBlockFileInfo {
    uint32_t nBlockCount = 0;  // blocks stored in the blk file
    uint32_t nBlkBytes = 0;    // bytes used in the blk file, record prefixes included
    uint32_t nRevBytes = 0;    // bytes used in the rev file
    uint32_t nFirstHeight = 0; // lowest block height in the file
    uint32_t nLastHeight = 0;  // highest block height in the file
    uint64_t nFirstTime = 0;   // earliest block header time
    uint64_t nLastTime = 0;    // latest block header time

    /** The reset record: every field 0. */
    void SetNull() { *this = CBlockFileInfo(); }

    /**
     * Counts a block: the first one sets the lowest height and time, later
     * ones lower them when smaller; the highest are raised when larger.
     */
    void AddBlock(uint32_t height, uint64_t time)
    {
        if (nBlockCount == 0 || nFirstHeight > height) nFirstHeight = height;
        if (nBlockCount == 0 || nFirstTime > time) nFirstTime = time;
        nBlockCount++;
        if (height > nLastHeight) nLastHeight = height;
        if (time > nLastTime) nLastTime = time;
    }

    /** "CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", dates as %Y-%m-%d. */
    std::string ToString() const;

    friend bool operator==(const CBlockFileInfo& a, const CBlockFileInfo& b)
    {
        return a.nBlockCount == b.nBlockCount && a.nBlkBytes == b.nBlkBytes && a.nRevBytes == b.nRevBytes &&
               a.nFirstHeight == b.nFirstHeight && a.nLastHeight == b.nLastHeight &&
               a.nFirstTime == b.nFirstTime && a.nLastTime == b.nLastTime;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt(s, nBlockCount);
        WriteVarInt(s, nBlkBytes);
        WriteVarInt(s, nRevBytes);
        WriteVarInt(s, nFirstHeight);
        WriteVarInt(s, nLastHeight);
        WriteVarInt(s, nFirstTime);
        WriteVarInt(s, nLastTime);
    }

    /** Throws StreamFailure on short data or a VarInt too large for its field. */
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        nBlockCount = ReadVarInt<uint32_t>(s);
        nBlkBytes = ReadVarInt<uint32_t>(s);
        nRevBytes = ReadVarInt<uint32_t>(s);
        nFirstHeight = ReadVarInt<uint32_t>(s);
        nLastHeight = ReadVarInt<uint32_t>(s);
        nFirstTime = ReadVarInt<uint64_t>(s);
        nLastTime = ReadVarInt<uint64_t>(s);
    }
};

#endif // YELT_STORAGE_BLOCKFILEINFO_H
