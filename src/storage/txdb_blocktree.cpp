/*
 * Persists the block index and its side records in LevelDB and rebuilds the in-memory index from
 * them. Writers gather related records in one batch, while single lookups pass on the result of
 * one typed read. CBlockIndexRecord is the bridge in both directions: it is built from an index
 * entry for writing, and its fields are copied back on loading. The loader walks the 'b' range
 * with a cursor, hashes the header rebuilt from each record, and calls the caller's insert
 * function only when that hash equals the key.
 */
#include <storage/txdb_blocktree.h>

#include <compat/assertions.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <istream>
#include <memory>
#include <streambuf>

#include <boost/thread/interruption.hpp>

namespace {

// Reads straight from the blob's bytes without copying them.
class BlobReadBuf : public std::streambuf
{
public:
    BlobReadBuf(const unsigned char* data, size_t length)
    {
        // setg() takes non-const pointers. No put area is set, so nothing is written through them,
        // and reading ends at p + length because there is no code to refill the buffer.
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + length);
    }
};

// A varint counts only when it ended on a final group inside the data.
bool VarintOk(int rc, const std::istream& is) { return rc > 0 && is.good(); }

bool ReadFixed(std::istream& is, unsigned char* out, size_t n)
{
    is.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    // When fewer than n bytes remain, read() still stores those it found and sets the fail bit.
    // The output may then be half filled, which is why callers pass a temporary.
    return static_cast<size_t>(is.gcount()) == n && !is.fail();
}

} // namespace

namespace {

// The key of an index record: the prefix byte, and for the 'b' prefix
// exactly 32 bytes more. Keys of other prefixes end the scan and are not
// looked at further.
struct IndexRecordKey {
    char prefix = 0;
    uint256 id;

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, prefix);
        // Stopping here leaves the rest of the key unread, so keys of other layouts still yield
        // their prefix and the loader can see that the 'b' range is over.
        if (prefix != CBlockTreeDB::KEY_BLOCK_INDEX) return;
        id.Unserialize(s);
        // A 34-byte 'b' key, for instance, still has one byte left at this point and is refused.
        if (!s.empty()) throw StreamFailure("index key too long");
    }
};

} // namespace

// Each return value equals the number of fields stored so far. A blob that ends inside the
// previous hash returns 3, with both versions and the timestamp set and the other fields
// untouched.
int ParseCryptoNoteFieldsUntilBad(const unsigned char* data, size_t length, CCryptoNoteHeader& cn)
{
    BlobReadBuf buf(data, length);
    std::istream is(&buf);
    // Every field is decoded into a temporary and stored only when whole, so
    // a field that fails keeps the value it had.
    uint8_t major = 0;
    if (!VarintOk(decode_varint_u8(is, major), is)) return 0;
    cn.major_version = major;
    uint8_t minor = 0;
    if (!VarintOk(decode_varint_u8(is, minor), is)) return 1;
    cn.minor_version = minor;
    uint64_t timestamp = 0;
    if (!VarintOk(decode_varint_u64(is, timestamp), is)) return 2;
    cn.timestamp = timestamp;
    uint256 prev;
    if (!ReadFixed(is, prev.begin(), prev.size())) return 3;
    cn.prev_hash = prev;
    unsigned char nonce[4];
    if (!ReadFixed(is, nonce, sizeof(nonce))) return 4;
    // Joined as little-endian whatever the host's byte order: bytes 01 02 00 00 give 0x0201, or
    // 513. The casts come before the shifts so that a high top byte is not shifted into the sign
    // bit of an int.
    cn.nonce = static_cast<uint32_t>(nonce[0]) | static_cast<uint32_t>(nonce[1]) << 8 |
               static_cast<uint32_t>(nonce[2]) << 16 | static_cast<uint32_t>(nonce[3]) << 24;
    uint256 merkle;
    if (!ReadFixed(is, merkle.begin(), merkle.size())) return 5;
    cn.merkle_root = merkle;
    uint64_t count = 0;
    if (!VarintOk(decode_varint_u64(is, count), is)) return 6;
    cn.num_txes = count;
    return 7;
}

CBlockIndexRecord::CBlockIndexRecord(const CBlockIndex& entry)
    : nHeight(entry.nHeight), nStatus(entry.nStatus), nTx(entry.nTx), nFile(entry.nFile),
      nDataPos(entry.nDataPos), nUndoPos(entry.nUndoPos), nVersion(entry.nVersion),
      hashMerkleRoot(entry.hashMerkleRoot), nTime(entry.nTime), nBits(entry.nBits), nNonce(entry.nNonce),
      hashOVC(entry.hashOVC), cnHeader(entry.cnHeader)
{
    // An entry without a parent keeps the default hashPrev, and the loader later hands that same
    // value to insert as the parent's id.
    if (entry.pprev != nullptr) hashPrev = entry.pprev->GetBlockHash();
}

// The loader compares this header's hash with the record's key, so a hashed field left out here
// would make it refuse intact records.
CBlockHeader CBlockIndexRecord::BuildHeader() const
{
    CBlockHeader header;
    header.nVersion = nVersion;
    header.hashPrevBlock = hashPrev;
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    header.hashOVC = hashOVC;
    header.cnHeader = cnHeader;
    return header;
}

CBlockTreeDB::CBlockTreeDB(size_t cacheBudget, bool inMemory, bool wipe)
    : CLevelDBWrapper(DataDirectory() / "blocks" / "index", cacheBudget, inMemory, wipe, /*obfuscate=*/false)
{
}

bool CBlockTreeDB::WriteIndexBatch(const std::vector<std::pair<int32_t, CBlockFileInfo>>& fileInfos, int32_t lastFile,
                                   const std::vector<const CBlockIndex*>& entries)
{
    // One batch makes the statistics, the last file number and the entries appear together, so a
    // crash cannot leave entries stored without the file records written alongside them.
    CDBWriteBatch batch(*this);
    for (const auto& file : fileInfos) batch.Write(std::make_pair(KEY_FILE_INFO, file.first), file.second);
    batch.Write(KEY_LAST_FILE, lastFile);
    for (const CBlockIndex* entry : entries) {
        assert(entry != nullptr);
        batch.Write(std::make_pair(KEY_BLOCK_INDEX, entry->GetBlockHash()), CBlockIndexRecord(*entry));
    }
    return CommitBatch(batch, /*sync=*/true);
}

bool CBlockTreeDB::ReadFileInfo(int32_t file, CBlockFileInfo& info) const
{
    return ReadRecord(std::make_pair(KEY_FILE_INFO, file), info);
}

bool CBlockTreeDB::ReadLastBlockFile(int32_t& file) const
{
    return ReadRecord(KEY_LAST_FILE, file);
}

bool CBlockTreeDB::SetReindexingFlag(bool reindexing)
{
    // Only the key's presence counts when the flag is read back, so clearing it has to erase the
    // record; storing '0' would still read as set.
    if (reindexing) return WriteRecord(KEY_REINDEXING, '1');
    return EraseRecord(KEY_REINDEXING);
}

bool CBlockTreeDB::ReadReindexingFlag(bool& reindexing) const
{
    reindexing = HasKey(KEY_REINDEXING);
    return true;
}

bool CBlockTreeDB::FindTxPosition(const uint256& txid, CTxDiskPos& pos) const
{
    return ReadRecord(std::make_pair(KEY_TX_POSITION, txid), pos);
}

bool CBlockTreeDB::WriteTxPositions(const std::vector<std::pair<uint256, CTxDiskPos>>& positions)
{
    CDBWriteBatch batch(*this);
    for (const auto& p : positions) batch.Write(std::make_pair(KEY_TX_POSITION, p.first), p.second);
    return CommitBatch(batch, /*sync=*/false);
}

bool CBlockTreeDB::WriteNamedFlag(const std::string& name, bool value)
{
    return WriteRecord(std::make_pair(KEY_NAMED_FLAG, name), value ? '1' : '0');
}

bool CBlockTreeDB::ReadNamedFlag(const std::string& name, bool& value) const
{
    char stored = 0;
    if (!ReadRecord(std::make_pair(KEY_NAMED_FLAG, name), stored)) return false;
    // Any byte but '1' reads as false. The assignment comes after the successful read, so a
    // caller's default survives an absent flag.
    value = stored == '1';
    return true;
}

bool CBlockTreeDB::LoadBlockIndexGuts(const Consensus::Params& /*params*/, const BlockIndexInserter& insert)
{
    std::unique_ptr<CLevelDBIterator> cursor = NewCursor();
    // Keys are sorted bytewise and no full-length id sorts before the all-zero one, so the scan
    // starts at the first complete 'b' key.
    cursor->SeekToKey(std::make_pair(KEY_BLOCK_INDEX, uint256()));
    while (cursor->IsValid()) {
        boost::this_thread::interruption_point();
        IndexRecordKey key;
        const bool keyOk = cursor->ReadKey(key);
        if (keyOk && key.prefix != KEY_BLOCK_INDEX) return true;
        if (!keyOk) {
            // A lone 'b' or a 'b' key of the wrong length; other prefixes
            // decode their first byte and end above.
            return ReportError("%s: undecodable index key", "LoadBlockIndexGuts");
        }

        CBlockIndexRecord record;
        if (!cursor->ReadValue(record)) return ReportError("%s: failed to read value", "LoadBlockIndexGuts");
        if (!record.fCryptoNoteWhole) {
            return ReportError("%s: malformed CryptoNote header in record %s", "LoadBlockIndexGuts",
                               key.id.HexText());
        }

        // Computing the id from the stored fields, before insert is called, keeps a record with a
        // damaged header field out of the index.
        const uint256 id = record.BuildHeader().GetHash();
        if (id != key.id) {
            return ReportError("%s: record %s holds block %s", "LoadBlockIndexGuts", key.id.HexText(),
                               id.HexText());
        }
        // Records arrive in key order, not height order, so this entry may already exist because a
        // child named it as its parent. In the same way, the parent fetched below may be a bare
        // entry until its own record comes up.
        CBlockIndex* entry = insert(id, record.nHeight);
        assert(entry != nullptr);
        // Heights read back are never negative (a VarInt holds no sign), so
        // the parent's height never underflows.
        entry->pprev = insert(record.hashPrev, record.nHeight - 1);
        entry->nHeight = record.nHeight;
        entry->nFile = record.nFile;
        entry->nDataPos = record.nDataPos;
        entry->nUndoPos = record.nUndoPos;
        entry->nVersion = record.nVersion;
        entry->hashMerkleRoot = record.hashMerkleRoot;
        entry->nTime = record.nTime;
        entry->nBits = record.nBits;
        entry->nNonce = record.nNonce;
        entry->hashOVC = record.hashOVC;
        entry->nStatus = record.nStatus;
        entry->nTx = record.nTx;
        entry->cnHeader = record.cnHeader;

        cursor->Advance();
    }
    // Reached when the cursor runs off the end of the database; an empty database therefore loads
    // successfully with no entries.
    return true;
}
