/*
 * Keeps blocks and their undo records in numbered blk and rev files: it reserves space, writes the
 * records and reads them back with checks. Saving a block takes two steps: FindBlockPos books the
 * range in the registry under cs_blockFiles and prepares the file, then WriteBlockToDisk writes
 * the record and moves the position on to the block itself. Undo data has the same pair in
 * FindUndoPos and UndoWriteToDisk, with a checksum added that also covers the parent block's id.
 * Disk-space checks and the reaction to a failed write go through hooks that can be replaced.
 */
#include <storage/blockstore.h>

#include <consensus/pow.h>
#include <storage/undo.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <util/version.h>

#include <compat/files.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

// Guards the registry, the current file number and the dirty set. It has to be recursive because
// FindBlockPos calls SyncBlockFiles while holding it.
std::recursive_mutex cs_blockFiles;
// Indexed by file number; one entry describes both the blk and the rev file of that number.
std::vector<CBlockFileInfo> blockFileInfos;
int32_t nCurrentBlockFile = 0;
// Numbers of the files whose entry was changed by booking a block or undo record.
std::set<int32_t> setDirtyFileNumbers;
std::atomic<bool> fPruneMode{false};
// Raised when a blk or rev file needs a new chunk while fPruneMode is on. Growth inside a chunk
// does not touch it.
std::atomic<bool> fPruneCheckPending{false};

namespace {

constexpr uint64_t MIN_DISK_SPACE_BYTES = 52428800; // 50 MiB

bool DefaultEnsureDiskSpace(uint64_t additional)
{
    boost::system::error_code ec;
    const boost::filesystem::space_info info = boost::filesystem::space(DataDirectory(), ec);
    if (ec) return true; // nothing measurable: let the write itself fail
    // The reserve comes on top of the request: asking for 16 MiB needs at least 66 MiB available.
    if (info.available < MIN_DISK_SPACE_BYTES + additional) {
        LogMessage("*** %s\n", "Disk space is low!");
        return false;
    }
    return true;
}

void DefaultHaltNode(const std::string& logMessage, const std::string& /*userMessage*/)
{
    LogMessage("*** %s\n", logMessage);
}

std::mutex g_hooksMutex;
BlockStoreHooks g_hooks;

bool EnsureDiskSpaceHook(uint64_t additional)
{
    // The hook is copied under the lock and called after it is released, so a hook may itself call
    // SetBlockStoreHooks without a deadlock, and a replaced hook stays alive until its call
    // returns.
    std::function<bool(uint64_t)> fn;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        fn = g_hooks.ensureDiskSpace;
    }
    return fn ? fn(additional) : DefaultEnsureDiskSpace(additional);
}

void HaltNodeHook(const std::string& logMessage, const std::string& userMessage)
{
    std::function<void(const std::string&, const std::string&)> fn;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        fn = g_hooks.haltNode;
    }
    if (fn) {
        fn(logMessage, userMessage);
    } else {
        DefaultHaltNode(logMessage, userMessage);
    }
}

// A handle that closes itself.
struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr) fclose(f);
    }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// The caller holds cs_blockFiles and passes a number of 0 or more. With 2 entries, file 3 grows
// the registry to 4, the new ones all zero. Growing can move the entries, so references taken
// earlier must not be used afterwards.
void GrowRegistryTo(int32_t file)
{
    if (static_cast<size_t>(file) >= blockFileInfos.size()) blockFileInfos.resize(static_cast<size_t>(file) + 1);
}

// Extends a file to `end` bytes (the chunk boundary); a file that does not
// open is left as it is, since the write itself extends it later.
void Preallocate(const CBlockDiskPos& pos, const char* prefix, uint32_t oldSize, uint32_t end)
{
    UniqueFile file(OpenBlockStoreFile(pos, prefix, /*readOnly=*/false));
    if (!file) return;
    LogMessage("Pre-allocating up to position 0x%x in %s%05u.dat\n", end, prefix, static_cast<uint32_t>(pos.nFile));
    // Needs end to be at least oldSize, since the difference is unsigned. Callers pass the next
    // chunk boundary above the old end.
    PreallocateFileRange(file.get(), oldSize, end - oldSize);
}

std::string EntryText(const CBlockIndex* entry)
{
    return FormatString("CBlockIndex(nHeight=%d, hashBlock=%s)", entry->nHeight,
                        entry->phashBlock != nullptr ? entry->GetBlockHash().HexText() : std::string("none"));
}

// Reads a block at pos, with or without the proof-of-work check.
bool ReadBlockAt(CBlock& block, const CBlockDiskPos& pos, const Consensus::Params& params, bool checkPow)
{
    // Nothing of an earlier block may remain. After a failed read the content can be partial and
    // must not be used.
    block = CBlock();
    CAutoFile file(OpenBlockFile(pos, /*readOnly=*/true), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (file.IsNull()) return ReportError("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());
    try {
        file >> block;
    } catch (const std::exception& e) {
        return ReportError("%s: Deserialize or I/O error - %s at %s", "ReadBlockFromDisk", e.what(), pos.ToString());
    }
    // Callers that skip this check compare the block hash with the index entry instead.
    if (checkPow && !HashMeetsTarget(block.GetPoWHash(), block.nBits, params)) {
        return ReportError("ReadBlockFromDisk: Errors in block header at %s", pos.ToString());
    }
    return true;
}

} // namespace

CUndoChecksumReader::CUndoChecksumReader(CAutoFile& file, const uint256& parentId)
    : m_file(file), m_hash(SER_TYPE_HASH, file.GetVersion())
{
    // The parent id is in the checksum only, not in the file.
    m_hash.write(reinterpret_cast<const char*>(parentId.begin()), parentId.size());
}

// The file comes first because it fills p; the same bytes then go into the hash. Whatever is read
// through this object counts towards the checksum.
void CUndoChecksumReader::read(char* p, size_t n)
{
    m_file.read(p, n);
    m_hash.write(p, n);
}

std::string CBlockFileInfo::ToString() const
{
    return FormatString("CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", nBlockCount, nBlkBytes,
                        nFirstHeight, nLastHeight, FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nFirstTime)),
                        FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nLastTime)));
}

// Replaces all hooks at once; a member left empty selects the default behaviour.
void SetBlockStoreHooks(BlockStoreHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

// Forgets only the state in memory. The files on disk and the two prune flags stay as they are.
void ResetBlockFileRegistry()
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    blockFileInfos.clear();
    nCurrentBlockFile = 0;
    setDirtyFileNumbers.clear();
}

boost::filesystem::path BlockFilePath(const CBlockDiskPos& pos, const char* prefix)
{
    // File 7 with prefix "blk" gives blocks/blk00007.dat under the data directory.
    return DataDirectory() / "blocks" / FormatString("%s%05u.dat", prefix, static_cast<uint32_t>(pos.nFile));
}

// On success the caller owns the handle, already placed at pos.nPos, and must close it. A null
// result means a null position or a failure that has been logged.
FILE* OpenBlockStoreFile(const CBlockDiskPos& pos, const char* prefix, bool readOnly)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = BlockFilePath(pos, prefix);
    try {
        (void)MakeDirectories(path.parent_path());
    } catch (const std::exception& e) {
        LogMessage("Unable to create directory for %s: %s\n", path.string(), e.what());
        return nullptr;
    }
    FILE* file = OpenPathFile(path, readOnly ? "rb" : "rb+");
    // The order matters: "rb+" keeps existing content but fails on a missing file, while "wb+"
    // creates the file and would empty an existing one.
    if (file == nullptr && !readOnly) file = OpenPathFile(path, "wb+");
    if (file == nullptr) {
        LogMessage("Unable to open file %s\n", path.string());
        return nullptr;
    }
    if (pos.nPos != 0 && fseek(file, static_cast<long>(pos.nPos), SEEK_SET) != 0) {
        LogMessage("Unable to seek to position %u of %s\n", pos.nPos, path.string());
        fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenBlockFile(const CBlockDiskPos& pos, bool readOnly) { return OpenBlockStoreFile(pos, "blk", readOnly); }

FILE* OpenUndoFile(const CBlockDiskPos& pos, bool readOnly) { return OpenBlockStoreFile(pos, "rev", readOnly); }

// Works on the file that nCurrentBlockFile names at the time of the call. Failures are only
// logged, and a file that does not open is skipped.
void SyncBlockFiles(bool finalize)
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    GrowRegistryTo(nCurrentBlockFile);
    const CBlockFileInfo& info = blockFileInfos[static_cast<size_t>(nCurrentBlockFile)];
    const CBlockDiskPos start(nCurrentBlockFile, 0);
    struct Target {
        const char* prefix;
        uint32_t used;
    };
    for (const Target& t : {Target{"blk", info.nBlkBytes}, Target{"rev", info.nRevBytes}}) {
        UniqueFile file(OpenBlockStoreFile(start, t.prefix, /*readOnly=*/false));
        if (!file) continue;
        // Preallocation makes a file longer than its used part, so finalizing cuts it back to the
        // booked byte count before the flush.
        if (finalize && !compat::TruncateFile(file.get(), t.used)) {
            LogMessage("Unable to cut %s%05u.dat to %u bytes\n", t.prefix, static_cast<uint32_t>(nCurrentBlockFile),
                       t.used);
        }
        if (!FlushFileToDisk(file.get())) {
            LogMessage("Unable to flush %s%05u.dat to disk\n", t.prefix, static_cast<uint32_t>(nCurrentBlockFile));
        }
    }
}

// With known set the block is already in a file: pos is kept, the statistics are updated and no
// space is reserved. Otherwise pos is filled with the start of the new record.
bool FindBlockPos(CBlockDiskPos& pos, uint32_t recordSize, uint32_t height, uint64_t time, bool known)
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    if (known && pos.nFile < 0) return ReportError("%s: no position given", "FindBlockPos");
    int32_t file = known ? pos.nFile : nCurrentBlockFile;
    GrowRegistryTo(file);
    if (!known) {
        // Records are not split over files: one that would bring the file up to the limit goes to
        // the next number.
        while (static_cast<uint32_t>(blockFileInfos[static_cast<size_t>(file)].nBlkBytes + recordSize) >=
               MAX_BLOCKFILE_BYTES) {
            ++file;
            GrowRegistryTo(file);
        }
        pos.nFile = file;
        pos.nPos = blockFileInfos[static_cast<size_t>(file)].nBlkBytes;
    }

    if (file != nCurrentBlockFile) {
        if (!known) {
            LogMessage("Leaving block file %i: %s\n", nCurrentBlockFile,
                       blockFileInfos[static_cast<size_t>(nCurrentBlockFile)].ToString());
        }
        // The writer leaves the old file for good: cut its preallocated tail.
        SyncBlockFiles(/*finalize=*/!known);
        nCurrentBlockFile = file;
    }

    // Taken only now, after the calls that may resize the registry.
    CBlockFileInfo& info = blockFileInfos[static_cast<size_t>(file)];
    info.AddBlock(height, time);
    if (known) {
        // Known blocks need not come in file order, so the used size may only go up, never back to
        // the end of an earlier record.
        info.nBlkBytes = std::max(pos.nPos + recordSize, info.nBlkBytes);
    } else {
        info.nBlkBytes += recordSize;
        // Rounds up to whole chunks. With a chunk of 100 bytes, a record of 20 at position 90
        // gives (90 + 99) / 100 = 1 old chunk and (110 + 99) / 100 = 2 new ones, so the file is
        // extended to 200.
        const uint32_t oldChunks = (pos.nPos + BLOCKFILE_CHUNK_BYTES - 1) / BLOCKFILE_CHUNK_BYTES;
        const uint32_t newChunks = (info.nBlkBytes + BLOCKFILE_CHUNK_BYTES - 1) / BLOCKFILE_CHUNK_BYTES;
        if (newChunks > oldChunks) {
            if (fPruneMode) fPruneCheckPending = true;
            const uint32_t end = newChunks * BLOCKFILE_CHUNK_BYTES;
            // Asks for everything up to the chunk boundary and not just the record, 110 bytes in
            // the example above.
            if (!EnsureDiskSpaceHook(end - pos.nPos)) return ReportError("out of disk space");
            Preallocate(pos, "blk", pos.nPos, end);
        }
    }
    setDirtyFileNumbers.insert(file);
    return true;
}

// An undo record goes into the rev file with the number of its block's file, so the caller names
// the file and no other one is tried.
bool FindUndoPos(CValidationState& state, int32_t file, CBlockDiskPos& pos, uint32_t recordSize)
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    if (file < 0) return state.Error("no block file for undo data");
    GrowRegistryTo(file);
    CBlockFileInfo& info = blockFileInfos[static_cast<size_t>(file)];
    pos.nFile = file;
    pos.nPos = info.nRevBytes;
    // recordSize has to cover all that UndoWriteToDisk puts down: the message start, the size
    // field, the undo data and the checksum.
    info.nRevBytes += recordSize;
    setDirtyFileNumbers.insert(file);

    // The same rounding as in FindBlockPos, with the chunk size for undo files.
    const uint32_t oldChunks = (pos.nPos + UNDOFILE_CHUNK_BYTES - 1) / UNDOFILE_CHUNK_BYTES;
    const uint32_t newChunks = (info.nRevBytes + UNDOFILE_CHUNK_BYTES - 1) / UNDOFILE_CHUNK_BYTES;
    if (newChunks > oldChunks) {
        if (fPruneMode) fPruneCheckPending = true;
        const uint32_t end = newChunks * UNDOFILE_CHUNK_BYTES;
        if (!EnsureDiskSpaceHook(end - pos.nPos)) return state.Error("out of disk space");
        Preallocate(pos, "rev", pos.nPos, end);
    }
    return true;
}

// pos comes in as the start of the record and goes out as the start of the block, which is what
// the read functions expect. Stream errors leave as exceptions, and success does not mean the data
// has been flushed to disk; SyncBlockFiles does that.
bool WriteBlockToDisk(const CBlock& block, CBlockDiskPos& pos, const MessageStartBytes& messageStart)
{
    CAutoFile file(OpenBlockFile(pos), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (file.IsNull()) return ReportError("WriteBlockToDisk: OpenBlockFile failed");
    const uint64_t size = block.GetSerializeSize(CLIENT_VERSION_NUMBER);
    if (size > UINT32_MAX) return ReportError("WriteBlockToDisk: block too large");
    file.write(reinterpret_cast<const char*>(messageStart.data()), messageStart.size());
    file << static_cast<uint32_t>(size);
    const long offset = ftell(file.Get());
    if (offset < 0) return ReportError("WriteBlockToDisk: ftell failed");
    // With a message start of 4 bytes, a record at 1000 has its block at 1008, after the 4-byte
    // size.
    pos.nPos = static_cast<uint32_t>(offset);
    file << block;
    return true;
}

// Returns a null position on failure. A block with a known position is only booked and not written
// again.
CBlockDiskPos SaveBlockToDisk(const CBlock& block, int height, const CChainParams& params, const CBlockDiskPos* knownPos)
{
    const uint64_t size = block.GetSerializeSize(CLIENT_VERSION_NUMBER);
    CBlockDiskPos pos;
    if (knownPos != nullptr) pos = *knownPos;
    if (size > MAX_BLOCKFILE_BYTES - BLOCK_RECORD_PREFIX_BYTES ||
        !FindBlockPos(pos, static_cast<uint32_t>(size) + BLOCK_RECORD_PREFIX_BYTES, static_cast<uint32_t>(height),
                      block.nTime, knownPos != nullptr)) {
        (void)ReportError("%s: FindBlockPos failed", "SaveBlockToDisk");
        return CBlockDiskPos();
    }
    if (knownPos == nullptr) {
        bool written = false;
        try {
            // An exception and a false result both leave written false, so either way the node is
            // halted below. A failure to find a position is only reported.
            written = WriteBlockToDisk(block, pos, params.MessageStart());
        } catch (const std::exception& e) {
            LogMessage("WriteBlockToDisk: %s\n", e.what());
        }
        if (!written) {
            HaltNodeHook("Failed to write block", "");
            return CBlockDiskPos();
        }
    }
    return pos;
}

// Without an index entry there is no expected hash to compare, so the header's proof of work is
// the check.
bool ReadBlockFromDisk(CBlock& block, const CBlockDiskPos& pos, const Consensus::Params& params)
{
    return ReadBlockAt(block, pos, params, /*checkPow=*/true);
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* entry, const Consensus::Params& params)
{
    CBlockDiskPos pos;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The position is copied under cs_main, and the lock is released before the slow disk
        // read.
        pos = entry->DataPosition();
    }
    if (!ReadBlockAt(block, pos, params, /*checkPow=*/false)) return false;
    // Shows that the position really leads to the block of this entry, not just to some
    // well-formed one. It stands in for the proof-of-work check skipped above.
    if (block.GetHash() != entry->GetBlockHash()) {
        return ReportError("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for %s at %s",
                           EntryText(entry), pos.ToString());
    }
    return true;
}

// Writes the message start, the size, the undo data and then the checksum. The size counts the
// undo data alone, and pos ends up at the undo data. Exceptions from the stream go to the caller.
bool UndoWriteToDisk(const CBlockUndo& undo, CBlockDiskPos& pos, const uint256& parentId,
                     const MessageStartBytes& messageStart)
{
    CAutoFile file(OpenUndoFile(pos), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (file.IsNull()) return ReportError("%s: OpenUndoFile failed", "UndoWriteToDisk");
    const uint64_t size = GetSerializedSize(undo, CLIENT_VERSION_NUMBER);
    if (size > UINT32_MAX) return ReportError("%s: undo record too large", "UndoWriteToDisk");
    file.write(reinterpret_cast<const char*>(messageStart.data()), messageStart.size());
    file << static_cast<uint32_t>(size);
    const long offset = ftell(file.Get());
    if (offset < 0) return ReportError("%s: ftell failed", "UndoWriteToDisk");
    pos.nPos = static_cast<uint32_t>(offset);
    file << undo;
    CHashingStream hasher(SER_TYPE_HASH, CLIENT_VERSION_NUMBER);
    // The parent id goes in first, then the undo data, the same order in which CUndoChecksumReader
    // hashes them. Changing one side alone makes every stored record fail its check.
    hasher.write(reinterpret_cast<const char*>(parentId.begin()), parentId.size());
    hasher << undo;
    file << hasher.GetHash();
    return true;
}

bool UndoReadFromDisk(CBlockUndo& undo, const CBlockIndex* entry)
{
    CBlockDiskPos pos;
    uint256 parentId;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pos = entry->UndoPosition();
        // An entry without a parent keeps the default-constructed id, so its record must have been
        // written with that same value.
        if (entry->pprev != nullptr) parentId = entry->pprev->GetBlockHash();
    }
    if (pos.IsNull()) return ReportError("%s: no undo data available", "UndoReadFromDisk");
    CAutoFile file(OpenUndoFile(pos, /*readOnly=*/true), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    if (file.IsNull()) return ReportError("%s: OpenUndoFile failed", "UndoReadFromDisk");

    CUndoChecksumReader verifier(file, parentId);
    uint256 stored;
    try {
        // The undo data passes through the verifier, but the stored checksum is read straight from
        // the file so that it does not become part of its own hash.
        verifier >> undo;
        file >> stored;
    } catch (const std::exception& e) {
        return ReportError("%s: Deserialize or I/O error - %s", "UndoReadFromDisk", e.what());
    }
    // Also fails for an intact record that was written for another parent. By then undo is already
    // filled, so callers must ignore it on false.
    if (stored != verifier.GetHash()) return ReportError("%s: Checksum mismatch", "UndoReadFromDisk");
    return true;
}

// Returns a copy, so the caller needs no lock to use it. A number beyond the registry throws
// std::out_of_range.
CBlockFileInfo GetBlockFileStats(size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    return blockFileInfos.at(n);
}

uint64_t GetBlockFilesDiskUsage()
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    uint64_t total = 0;
    // Widened before adding, since the sum over many files can pass 32 bits. It counts booked
    // bytes, not preallocated space.
    for (const CBlockFileInfo& info : blockFileInfos) total += uint64_t{info.nBlkBytes} + info.nRevBytes;
    return total;
}

void ReadScriptFromAutoFile(CAutoFile& file, CScript& script) { ::Unserialize(file, script); }

// Bytes read this way also enter the checksum, unlike those read from the file directly.
void ReadBytesThroughVerifier(CUndoChecksumReader& verifier, std::vector<unsigned char>& bytes)
{
    ::Unserialize(verifier, bytes);
}

void ReadScriptFromBufferedFile(CBufferedFile& file, CScript& script) { ::Unserialize(file, script); }

void WriteBytesToAutoFile(CAutoFile& file, const std::vector<unsigned char>& bytes) { ::Serialize(file, bytes); }

void WriteScriptToAutoFile(CAutoFile& file, const CScript& script) { ::Serialize(file, script); }

void WriteBytesToHashWriter(CHashingStream& hasher, const std::vector<unsigned char>& bytes)
{
    ::Serialize(hasher, bytes);
}
