// The stored block-index entry, and the other records of the block-tree
// database (file statistics, transaction positions).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <storage/blockfileinfo.h>
#include <storage/txdb_blocktree.h>
#include <storage/dbwrapper.h>
#include <util/serialize.h>

#include <exception>

using namespace yelt_fuzz;

namespace {

template <typename Record>
bool Read(const std::vector<unsigned char>& bytes, Record& record, size_t& used)
{
    CDataStream s(bytes.data(), bytes.data() + bytes.size(), DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);
    try {
        s >> record;
    } catch (const std::exception&) {
        return false;
    }
    used = bytes.size() - s.size();
    return true;
}

// Records made of VarInts alone: every accepted form is the only form.
template <typename Record>
void ExactRecord(const std::vector<unsigned char>& bytes)
{
    Record record;
    size_t used = 0;
    if (!Read(bytes, record, used)) return;
    FUZZ_CHECK(Serialised(record, DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION) ==
               std::vector<unsigned char>(bytes.begin(), bytes.begin() + used));
}

size_t VarIntLength(const std::vector<unsigned char>& bytes)
{
    size_t n = 0;
    while (n < bytes.size() && (bytes[n] & 0x80)) ++n;
    return n + 1;
}

bool SameFields(const CBlockIndexRecord& a, const CBlockIndexRecord& b)
{
    return a.nHeight == b.nHeight && a.nStatus == b.nStatus && a.nTx == b.nTx && a.nFile == b.nFile &&
           a.nDataPos == b.nDataPos && a.nUndoPos == b.nUndoPos && a.nVersion == b.nVersion &&
           a.hashPrev == b.hashPrev && a.hashMerkleRoot == b.hashMerkleRoot && a.nTime == b.nTime &&
           a.nBits == b.nBits && a.nNonce == b.nNonce && a.hashOVC == b.hashOVC &&
           GetCryptoNoteHashingBlob(a.cnHeader) == GetCryptoNoteHashingBlob(b.cnHeader);
}

void IndexRecord(const std::vector<unsigned char>& bytes)
{
    CBlockIndexRecord record;
    size_t used = 0;
    if (!Read(bytes, record, used)) return;
    const std::vector<unsigned char> read(bytes.begin(), bytes.begin() + used);
    const std::vector<unsigned char> written = Serialised(record, DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);

    // Written back it reads as the same entry.
    CBlockIndexRecord again;
    size_t againUsed = 0;
    FUZZ_CHECK(Read(written, again, againUsed) && againUsed == written.size());
    FUZZ_CHECK(SameFields(record, again));

    // The client version in front is dropped on reading and the CryptoNote
    // part is read as far as it parses, so only the fields between them
    // must come back byte for byte.
    const size_t readFrom = VarIntLength(read);
    const size_t writtenFrom = VarIntLength(written);
    const size_t blobWritten = CompactSizeLength(GetCryptoNoteHashingBlob(record.cnHeader).size()) +
                               GetCryptoNoteHashingBlob(record.cnHeader).size();
    const size_t fixed = written.size() - writtenFrom - blobWritten;
    FUZZ_CHECK(read.size() >= readFrom + fixed);
    FUZZ_CHECK(std::equal(written.begin() + writtenFrom, written.begin() + writtenFrom + fixed, read.begin() + readFrom));

    (void)record.BuildHeader().GetHash();
}

} // namespace

int FuzzBlockIndexRecord(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    switch (data[0] % 3) {
    case 0:
        IndexRecord(bytes);
        break;
    case 1:
        ExactRecord<CBlockFileInfo>(bytes);
        break;
    default:
        ExactRecord<CTxDiskPos>(bytes);
        break;
    }
    return 0;
}
