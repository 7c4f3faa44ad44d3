// Statistics of one pair of block and undo files ("blk" and "rev" of the same
// number), as the block-tree database keeps them.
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
