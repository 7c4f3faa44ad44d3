/*
 * Encodes and decodes the CryptoNote part of a block header and derives the block id and
 * proof-of-work hash from it. One byte layout, produced by WriteCryptoNoteHeader, feeds
 * serialisation and both hashes, so changing it changes all three. The classic fields reach the id
 * only through cnHeader.prev_hash, which is why GetHash and GetPoWHash test CheckLink before
 * hashing anything. Reading runs the other way, through ReadCryptoNoteHeaderFrom to
 * ParseCryptoNoteBlob, which takes a blob whole or not at all.
 */
#include <primitives/block.h>

#include <cn_utils/crypto/keccak.h>
#include <primitives/pow_hooks.h>
#include <primitives/streams.h>
#include <util/strformat.h>

#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>

namespace {

// Failure result shared by GetHash and GetPoWHash. Every header with a broken link gets this same
// value as its id, so it does not identify a block.
uint256 AllOnes()
{
    uint256 v;
    std::memset(v.begin(), 0xff, v.size());
    return v;
}

// Reads straight from caller memory, so a header blob needs no copy.
class MemoryReadBuf : public std::streambuf
{
public:
    MemoryReadBuf(const unsigned char* data, size_t length)
    {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        // Only a get area is set, so nothing is written through the cast pointer. The default
        // underflow() reports end of file after length bytes; an empty blob is at its end from the
        // start.
        setg(p, p, p + length);
    }
};

// Shifting makes the bytes independent of the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void WriteLE32(std::ostream& os, uint32_t v)
{
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    os.write(b, 4);
}

// A varint is good only when it ended on a final group before the data did.
bool VarintOk(int rc, const std::istream& is) { return rc > 0 && is.good(); }

bool ReadRaw(std::istream& is, unsigned char* out, size_t n)
{
    is.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    // A short read sets failbit, while reading exactly up to the end does not, so a field that
    // finishes the data still passes.
    return static_cast<size_t>(is.gcount()) == n && !is.fail();
}

} // namespace

bool WriteCryptoNoteHashingBlob(const CCryptoNoteHeader& cn, std::string& out)
{
    std::ostringstream os;
    const bool ok = WriteCryptoNoteHeader(os, cn);
    out = os.str();
    return ok;
}

std::string GetCryptoNoteHashingBlob(const CCryptoNoteHeader& cn)
{
    std::string blob;
    (void)WriteCryptoNoteHashingBlob(cn, blob); // a memory stream only fails when memory runs out
    return blob;
}

bool WriteCryptoNoteHeader(std::ostream& os, const CCryptoNoteHeader& cn)
{
    binary_archive_write_varint(os, cn.major_version);
    binary_archive_write_varint(os, cn.minor_version);
    // A timestamp of 300 takes two bytes, 0xac 0x02: the low seven bits with the continuation bit
    // set, then the remaining 2.
    binary_archive_write_varint(os, cn.timestamp);
    os.write(reinterpret_cast<const char*>(cn.prev_hash.begin()), cn.prev_hash.size());
    WriteLE32(os, cn.nonce);
    os.write(reinterpret_cast<const char*>(cn.merkle_root.begin()), cn.merkle_root.size());
    binary_archive_write_varint(os, cn.num_txes);
    // Stream errors stick, so this one test covers all seven writes.
    return os.good();
}

bool ReadCryptoNoteHeader(std::istream& is, CCryptoNoteHeader& cn)
{
    cn.SetNull();
    if (!VarintOk(decode_varint_u8(is, cn.major_version), is)) return false;
    if (!VarintOk(decode_varint_u8(is, cn.minor_version), is)) return false;
    if (!VarintOk(decode_varint_u64(is, cn.timestamp), is)) return false;
    if (!ReadRaw(is, cn.prev_hash.begin(), cn.prev_hash.size())) return false;
    unsigned char nonce[4];
    if (!ReadRaw(is, nonce, 4)) return false;
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow at << 24.
    cn.nonce = static_cast<uint32_t>(nonce[0]) | static_cast<uint32_t>(nonce[1]) << 8 |
               static_cast<uint32_t>(nonce[2]) << 16 | static_cast<uint32_t>(nonce[3]) << 24;
    if (!ReadRaw(is, cn.merkle_root.begin(), cn.merkle_root.size())) return false;
    return VarintOk(decode_varint_u64(is, cn.num_txes), is);
}

bool ParseCryptoNoteBlob(const unsigned char* data, size_t length, CCryptoNoteHeader& cn)
{
    // Declared before the stream, which keeps a pointer to it and so must be destroyed first.
    MemoryReadBuf buf(data, length);
    std::istream is(&buf);
    // A blob with bytes left over is refused: the id covers only the fields,
    // so trailing bytes would let two encodings share one id.
    if (ReadCryptoNoteHeader(is, cn) && is.peek() == std::char_traits<char>::eof()) return true;
    cn.SetNull();
    return false;
}

void ThrowBadCryptoNoteBlob() { throw StreamFailure("ReadCryptoNoteHeader(): malformed CryptoNote header"); }

void ReadCryptoNoteHeaderFromStream(CCryptoNoteHeader& cn, CDataStream& s) { ReadCryptoNoteHeaderFrom(s, cn); }

void ReadCryptoNoteHeaderFromFile(CCryptoNoteHeader& cn, CAutoFile& f)
{
    // Tested before any read, so a closed file leaves cn untouched.
    if (f.IsNull()) throw StreamFailure("CAutoFile::operator>>: file handle is nullptr");
    ReadCryptoNoteHeaderFrom(f, cn);
}

void CryptoNoteHeaderToBlob(const CCryptoNoteHeader& cn, CByteVectorWriter& w)
{
    ::Serialize(w, GetCryptoNoteHashingBlob(cn));
}

// A cleared header fails CheckLink: prev_hash is zero, but the double SHA-256 of 80 zero bytes is
// not. Its GetHash is therefore all 0xff.
void CBlockHeader::ClearAll()
{
    ClearBaseFields();
    cnHeader.SetNull();
}

void CBlockHeader::ClearBaseFields()
{
    nVersion = 0;
    hashPrevBlock.SetZero();
    hashMerkleRoot.SetZero();
    nTime = 0;
    nBits = 0;
    nNonce = 0;
    hashOVC.SetZero();
}

// Leaves out hashOVC and the CryptoNote part. The latter stores this very hash in prev_hash, so
// covering it would be circular. After a change to any of the six linked fields, prev_hash must be
// set again.
uint256 CBlockHeader::GetLinkHash() const
{
    CHashingStream hasher(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
    SerializeLinked(hasher);
    return hasher.GetHash();
}

bool CBlockHeader::CheckLink() const { return cnHeader.prev_hash == GetLinkHash(); }

uint256 CBlockHeader::GetHash() const
{
    if (!CheckLink()) return AllOnes();
    const std::string blob = GetCryptoNoteHashingBlob(cnHeader);
    uint256 id;
    keccak_fast_hash(blob.data(), blob.size(), id.begin());
    return id;
}

uint256 CBlockHeader::GetPoWHash() const
{
    if (!CheckLink()) return AllOnes();
    const std::string blob = GetCryptoNoteHashingBlob(cnHeader);
    const uint64_t height = nNonce;
    const int major = cnHeader.major_version;
    uint256 result;
    // Major version 12 takes the RandomX branch; 11 takes the other one with variant 11 - 6 = 5.
    if (major > 11) {
        const uint64_t seed_height = GetRandomXSeedHeight(height);
        const SeedBlockLookupFn lookup = GetSeedBlockLookupHook();
        const RandomXHashFn randomx = GetRandomXHashHook();
        if (!lookup || !randomx) return AllOnes();
        // A header claiming a height beyond every known chain has no seed;
        // it must fail the target rather than be hashed under some default key.
        const std::optional<RandomXSeedBlock> seed_block = lookup(seed_height, hashPrevBlock);
        if (!seed_block) return AllOnes();
        unsigned char seed_hash[32];
        // The seed id goes to the hash function in reverse byte order: seed_hash[0] is byte 31 of
        // the id.
        for (size_t i = 0; i < 32; ++i) seed_hash[i] = seed_block->id.begin()[31 - i];
        // The height from the lookup wins when present, otherwise the header's own claim is
        // passed. The seed height always comes from the claim.
        randomx(seed_block->activeHeight.value_or(height), seed_height, seed_hash, blob.data(), blob.size(),
                result.begin(), 0,
                seed_block->alternative ? 1 : 0);
    } else {
        const CryptoNightHashFn cryptonight = GetCryptoNightHashHook();
        if (!cryptonight) return AllOnes();
        cryptonight(blob.data(), blob.size(), result.begin(), major - 6, 0, height);
    }
    return result;
}

void CBlockHeader::WriteToStream(CDataStream& s) const { Serialize(s); }

void CBlockHeader::WriteToVectorWriter(CByteVectorWriter& w) const { Serialize(w); }

void CBlockHeader::ReadFromStream(CDataStream& s) { Unserialize(s); }

uint64_t CBlock::GetSerializeSize(int version) const
{
    const bool allow_witness = !(version & TX_NO_WITNESS_FLAG);
    const uint64_t blob = GetCryptoNoteHashingBlob(cnHeader).size();
    // With an all-zero CryptoNote part and no transactions this gives 112 + 1 + 72 + 1 = 186
    // bytes.
    uint64_t size = FIXED_BYTES + CompactSizeLength(blob) + blob + CompactSizeLength(vtx.size());
    // Handles are dereferenced unchecked, here and in ToString, so vtx must hold no null ones.
    for (const CTransactionHandle& tx : vtx) size += tx_detail::TransactionSize(*tx, allow_witness);
    return size;
}

std::string CBlock::ToString() const
{
    // The printed hash differs from the id GetHash returns, and a broken link does not show in it.
    std::string str = FormatString(
        "CBlock(hash=%s, ver=0x%08x, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, nBits=%08x, nNonce=%u, vtx=%u)\n",
        GetLinkHash().HexText(), nVersion, hashPrevBlock.HexText(), hashMerkleRoot.HexText(), nTime, nBits, nNonce,
        vtx.size());
    for (const CTransactionHandle& tx : vtx) str += "  " + tx->ToString() + "\n";
    return str;
}
