// Block and undo files: numbered flat files in the "blocks" directory of the
// network's data directory. "blkNNNNN.dat" holds block records,
// "revNNNNN.dat" of the same number the undo records of exactly those blocks.
//
// Block record:  message start 4 | N (uint32 LE) | N bytes of the block in
//                its disk serialisation (witness form, version 160800)
// Undo record:   message start 4 | N (uint32 LE) | N bytes of CBlockUndo |
//                double SHA-256 of (parent block id 32 | the N bytes)
// A position (CBlockDiskPos) points at the payload, just after the 8-byte
// prefix. Files are preallocated in chunks (16 MiB blk, 1 MiB rev) and cut
// back to their used size when the writer leaves them.
//
// Thread-safety: the file registry (blockFileInfos, nCurrentBlockFile,
// setDirtyFileNumbers) is guarded by cs_blockFiles, taken after cs_main when
// both are needed. Every read or write opens its own file handle; reads
// need no lock beyond copying an entry's position under cs_main.
#ifndef YELT_STORAGE_BLOCKSTORE_H
#define YELT_STORAGE_BLOCKSTORE_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/params.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockfileinfo.h>
#include <util/uint256.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class CBlockUndo;

// A new record goes to the next file when the blk file's used bytes plus the
// record would reach this size.
static constexpr uint32_t MAX_BLOCKFILE_BYTES = 0x8000000; // 128 MiB
// Preallocation steps of blk and rev files.
static constexpr uint32_t BLOCKFILE_CHUNK_BYTES = 0x1000000; // 16 MiB
static constexpr uint32_t UNDOFILE_CHUNK_BYTES = 0x100000;   // 1 MiB
// Bytes of a record's prefix (message start and length).
static constexpr uint32_t BLOCK_RECORD_PREFIX_BYTES = 8;
// Bytes an undo record takes beyond its payload: the prefix and the checksum.
static constexpr uint32_t UNDO_RECORD_OVERHEAD_BYTES = 40;

/** Guards the registry below. Recursive: the position search syncs files under it. */
extern std::recursive_mutex cs_blockFiles;
/** Statistics by file number; grows with zero records when a larger number is touched. */
extern std::vector<CBlockFileInfo> blockFileInfos;
/** The file pair new blocks go to. */
extern int32_t nCurrentBlockFile;
/** Files whose statistics changed since the last block-index flush. */
extern std::set<int32_t> setDirtyFileNumbers;

/** Pruning is on ("-prune"); set by start-up. */
extern std::atomic<bool> fPruneMode;
/** A blk or rev file grew by a chunk (or start-up asked): the next flush checks pruning. */
extern std::atomic<bool> fPruneCheckPending;

/**
 * Services of the flushing layer above that the files call. The defaults:
 * the disk check refuses when the data directory's volume has less than
 * 50 MiB plus the bytes asked for (logging "Disk space is low!"); halting
 * logs the message as "*** <message>".
 */
struct BlockStoreHooks {
    std::function<bool(uint64_t additionalBytes)> ensureDiskSpace;
    std::function<void(const std::string& logMessage, const std::string& userMessage)> haltNode;
};
/**
 * Reads an undo record from its file and hashes every byte it hands out into
 * the record's checksum, which starts with the parent block's id.
 */
class CUndoChecksumReader
{
public:
    CUndoChecksumReader(CAutoFile& file, const uint256& parentId);

    int GetType() const { return m_file.GetType(); }
    int GetVersion() const { return m_file.GetVersion(); }
    void read(char* p, size_t n);
    /** Double SHA-256 of the parent id and every byte read. */
    uint256 GetHash() const { return m_hash.GetHash(); }

    template <typename T>
    CUndoChecksumReader& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    CAutoFile& m_file;
    CHashingStream m_hash;
};

/** Installs hooks; an empty member restores that default. */
void SetBlockStoreHooks(BlockStoreHooks hooks);

/** Forgets every file statistic and makes file 0 current (start-up and tests). */
void ResetBlockFileRegistry();

/** DataDirectory() / "blocks" / "<prefix><number, at least 5 digits>.dat". */
boost::filesystem::path BlockFilePath(const CBlockDiskPos& pos, const char* prefix);

/**
 * Opens the file of pos with the prefix, at pos.nPos: "rb" read-only, else
 * "rb+", falling back to "wb+" (creating it). Creates the directory. None
 * (nullptr, logged) for the null position or when opening or seeking fails.
 * The caller owns and closes the handle.
 */
FILE* OpenBlockStoreFile(const CBlockDiskPos& pos, const char* prefix, bool readOnly);
FILE* OpenBlockFile(const CBlockDiskPos& pos, bool readOnly = false);
FILE* OpenUndoFile(const CBlockDiskPos& pos, bool readOnly = false);

/**
 * Makes the current blk and rev files durable; with finalize, first cuts
 * each back to its used size (dropping the preallocated tail). A file that
 * does not open is skipped.
 */
void SyncBlockFiles(bool finalize);

/**
 * Chooses where a block record of recordSize bytes (payload + 8) goes and
 * books it in the file's statistics. known: pos already names the record
 * (reindex or import): only widens the file's used size to cover it, never
 * preallocates. Otherwise pos becomes (file, used bytes) of the current
 * file, or of the next one when this record would make it reach
 * MAX_BLOCKFILE_BYTES. False ("out of disk space") when the disk check
 * refuses a new chunk.
 */
[[nodiscard]] bool FindBlockPos(CBlockDiskPos& pos, uint32_t recordSize, uint32_t height, uint64_t time, bool known);

/**
 * Books an undo record of recordSize bytes (payload + 40) at the end of rev
 * file `file`; pos becomes its start. Fails with state error "out of disk
 * space" when the disk check refuses a new chunk (the bytes stay counted).
 */
[[nodiscard]] bool FindUndoPos(CValidationState& state, int32_t file, CBlockDiskPos& pos, uint32_t recordSize);

/** Writes the record at pos (opened writable); pos.nPos becomes the payload offset. */
[[nodiscard]] bool WriteBlockToDisk(const CBlock& block, CBlockDiskPos& pos, const MessageStartBytes& messageStart);

/**
 * Stores a block: finds its position and writes it, or with a known
 * position only books it (the record is in the file already). The null
 * position on failure; a failed write halts the node ("Failed to write
 * block").
 */
CBlockDiskPos SaveBlockToDisk(const CBlock& block, int height, const CChainParams& params,
                              const CBlockDiskPos* knownPos);

/**
 * Reads the block at pos and checks its proof of work against its own bits.
 * False (logged) when the file does not open, the bytes do not decode or
 * the proof of work fails.
 */
[[nodiscard]] bool ReadBlockFromDisk(CBlock& block, const CBlockDiskPos& pos, const Consensus::Params& params);

/**
 * Reads the block stored for an index entry (takes cs_main to copy the
 * position) and checks that its id is the entry's. The proof of work is not
 * computed again: the entry's header passed it when it was accepted, and a
 * peer asking for old blocks must not make the node hash each of them.
 */
[[nodiscard]] bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* entry, const Consensus::Params& params);

/** Writes an undo record at pos (payload offset into pos.nPos), checksummed with the parent's id. */
[[nodiscard]] bool UndoWriteToDisk(const CBlockUndo& undo, CBlockDiskPos& pos, const uint256& parentId,
                                   const MessageStartBytes& messageStart);

/**
 * Reads the undo record of an entry and verifies its checksum against the
 * entry's parent id. Fails with "UndoReadFromDisk: no undo data available"
 * without touching the disk when the entry has none, and with
 * "UndoReadFromDisk: Checksum mismatch" for damaged data.
 */
[[nodiscard]] bool UndoReadFromDisk(CBlockUndo& undo, const CBlockIndex* entry);

/** Statistics of file n (under cs_blockFiles); std::out_of_range past the last file. */
CBlockFileInfo GetBlockFileStats(size_t n);

/** Sum of used blk and rev bytes over every file (under cs_blockFiles). */
uint64_t GetBlockFilesDiskUsage();

// Length-prefixed byte strings in files, read in steps of at most
// MAX_VECTOR_BATCH_BYTES so a damaged length costs one step of memory
// before the data runs out; lengths above MAX_SIZE are refused outright.
void ReadScriptFromAutoFile(CAutoFile& file, CScript& script);
void ReadBytesThroughVerifier(CUndoChecksumReader& verifier, std::vector<unsigned char>& bytes);
void ReadScriptFromBufferedFile(CBufferedFile& file, CScript& script);
void WriteBytesToAutoFile(CAutoFile& file, const std::vector<unsigned char>& bytes);
void WriteScriptToAutoFile(CAutoFile& file, const CScript& script);
void WriteBytesToHashWriter(CHashingStream& hasher, const std::vector<unsigned char>& bytes);

#endif // YELT_STORAGE_BLOCKSTORE_H
