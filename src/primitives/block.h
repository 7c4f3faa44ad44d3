// The block header with its hashOVC field and CryptoNote part, the block,
// the link between the classic fields and the CryptoNote part, the block id,
// the proof-of-work hash and the block locator.
//
// Serialised header (network, disk and hashing alike):
//   nVersion 4 | hashPrevBlock 32 | hashMerkleRoot 32 | nTime 4 | nBits 4 |
//   nNonce 4 | hashOVC 32 | compact size N | N-byte CryptoNote blob
// CryptoNote blob (CryptoNote varints: 7 bits a byte, low group first):
//   major_version varint | minor_version varint | timestamp varint |
//   prev_hash 32 | nonce 4 LE | merkle_root 32 | num_txes varint
// The same blob, without its length, is what the id and the proof-of-work
// hash are computed over. An all-zero part takes 72 bytes (three 1-byte
// varints, 68 fixed bytes, a 1-byte count), so the shortest header is 185
// bytes; the longest blob is 92 bytes.
//
// Thread-safety: plain values. GetPoWHash calls hooks (pow_hooks.h) that may
// take the chain-state lock; everything else touches only the object.
#ifndef YELT_PRIMITIVES_BLOCK_H
#define YELT_PRIMITIVES_BLOCK_H

#include <primitives/transaction.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class CAutoFile;
class CByteVectorWriter;
class CDataStream;

/** The CryptoNote-style part of a header, which miners work on. */
struct CCryptoNoteHeader {
    uint8_t major_version = 0; // selects the proof-of-work algorithm
    uint8_t minor_version = 0;
    uint64_t timestamp = 0;
    uint256 prev_hash; // must equal the header's link hash
    uint32_t nonce = 0; // the miner's search nonce
    uint256 merkle_root; // tree hash of the solved CryptoNote block's transactions
    uint64_t num_txes = 0;

    void SetNull() { *this = CCryptoNoteHeader(); }
};

/**
 * Writes the blob of the part (no length prefix) into out, replacing what it
 * held. Returns true when every field was written; out then holds whatever
 * was written in any case.
 */
[[nodiscard]] bool WriteCryptoNoteHashingBlob(const CCryptoNoteHeader& cn, std::string& out);

/** The CryptoNote blob of the part (no length prefix), 72 to 92 bytes. Never fails. */
std::string GetCryptoNoteHashingBlob(const CCryptoNoteHeader& cn);

/** Writes the blob's fields to os. Returns whether os is still good afterwards. */
[[nodiscard]] bool WriteCryptoNoteHeader(std::ostream& os, const CCryptoNoteHeader& cn);

/**
 * Reads the seven fields from is. Returns true when all were read whole with
 * valid varints (shortest form, within the field). On false the fields read
 * so far are set and the rest are zero or partial; discard the object.
 */
[[nodiscard]] bool ReadCryptoNoteHeader(std::istream& is, CCryptoNoteHeader& cn);

/**
 * Parses exactly `length` bytes as a blob: true only when every field parses
 * and no byte is left over. On false the object is cleared.
 */
[[nodiscard]] bool ParseCryptoNoteBlob(const unsigned char* data, size_t length, CCryptoNoteHeader& cn);

// Throws StreamFailure("ReadCryptoNoteHeader(): malformed CryptoNote header"),
// the failure of a header whose CryptoNote blob does not parse completely.
[[noreturn]] void ThrowBadCryptoNoteBlob();

/**
 * Reads compact size N and N bytes from s and parses them as the blob.
 * Short data fails with the stream's own StreamFailure; a blob that does not
 * parse completely with ThrowBadCryptoNoteBlob's StreamFailure.
 */
template <typename Stream>
void ReadCryptoNoteHeaderFrom(Stream& s, CCryptoNoteHeader& cn)
{
    std::vector<unsigned char> blob;
    ::Unserialize(s, blob); // batched: a forged length costs one batch at most
    if (!ParseCryptoNoteBlob(blob.data(), blob.size(), cn)) ThrowBadCryptoNoteBlob();
}

/** ReadCryptoNoteHeaderFrom over a memory stream. */
void ReadCryptoNoteHeaderFromStream(CCryptoNoteHeader& cn, CDataStream& s);
/** ReadCryptoNoteHeaderFrom over a file; throws on a closed file. */
void ReadCryptoNoteHeaderFromFile(CCryptoNoteHeader& cn, CAutoFile& f);
/** Writes compact size + blob into a message payload. */
void CryptoNoteHeaderToBlob(const CCryptoNoteHeader& cn, CByteVectorWriter& w);

class CBlockHeader
{
public:
    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot; // commits to the transaction ids and hashOVC
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce; // the block's height, not a search nonce
    uint256 hashOVC;
    CCryptoNoteHeader cnHeader;

    // Bytes of the classic fields that the link hash covers.
    static constexpr size_t LINKED_BYTES = 80;
    // Bytes before the CryptoNote part.
    static constexpr size_t FIXED_BYTES = 112;

    CBlockHeader() { ClearAll(); }

    /** Every field zero, the CryptoNote part included. */
    void ClearAll();
    /** Zeroes the classic fields and hashOVC; the CryptoNote part stays. */
    void ClearBaseFields();

    /** Double SHA-256 of the 80 classic bytes, nVersion to nNonce. */
    uint256 GetLinkHash() const;
    /** Whether cnHeader.prev_hash equals GetLinkHash(). */
    [[nodiscard]] bool CheckLink() const;

    /** The block id: Keccak fast hash of the hashing blob; all 0xff when the link is broken. */
    uint256 GetHash() const;

    /**
     * The hash compared with the target of nBits: RandomX for major versions
     * above 11 (keyed by the seed block of GetRandomXSeedHeight(nNonce)),
     * CryptoNight variant major - 6 otherwise. All 0xff, which no target
     * accepts, when the link is broken, a needed hook is not installed, or
     * no seed block is known for the height.
     */
    uint256 GetPoWHash() const;

    /** The serialised header into a memory stream, a message payload; read back from a memory stream. */
    void WriteToStream(CDataStream& s) const;
    void WriteToVectorWriter(CByteVectorWriter& w) const;
    /** Throws StreamFailure on short data or a CryptoNote blob that does not parse completely. */
    void ReadFromStream(CDataStream& s);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeFixed(s);
        ::Serialize(s, GetCryptoNoteHashingBlob(cnHeader));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nVersion);
        hashPrevBlock.Unserialize(s);
        hashMerkleRoot.Unserialize(s);
        ::Unserialize(s, nTime);
        ::Unserialize(s, nBits);
        ::Unserialize(s, nNonce);
        hashOVC.Unserialize(s);
        ReadCryptoNoteHeaderFrom(s, cnHeader);
    }

private:
    template <typename Stream>
    void SerializeLinked(Stream& s) const
    {
        ::Serialize(s, nVersion);
        hashPrevBlock.Serialize(s);
        hashMerkleRoot.Serialize(s);
        ::Serialize(s, nTime);
        ::Serialize(s, nBits);
        ::Serialize(s, nNonce);
    }
    template <typename Stream>
    void SerializeFixed(Stream& s) const
    {
        SerializeLinked(s);
        hashOVC.Serialize(s);
    }
};

class CBlock : public CBlockHeader
{
public:
    std::vector<CTransactionHandle> vtx; // block order, coinbase first

    // Memory only: set by validation once the block passed its context-free checks.
    mutable bool fValidated = false;

    CBlock() = default;
    explicit CBlock(const CBlockHeader& header) : CBlockHeader(header) {}

    /** Serialised size at this stream version (TX_NO_WITNESS_FLAG selects the plain form). */
    uint64_t GetSerializeSize(int version) const;

    /** A line for the header (showing the link hash) and one per transaction. */
    std::string ToString() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CBlockHeader::Serialize(s);
        ::Serialize(s, vtx);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        fValidated = false;
        CBlockHeader::Unserialize(s);
        ::Unserialize(s, vtx);
    }
};

/**
 * Block ids from a tip back towards genesis, sparser further back.
 * Serialised as the stream version (int32, left out when hashing), then the
 * id list.
 */
struct CBlockLocator {
    std::vector<uint256> vHave;

    CBlockLocator() = default;
    explicit CBlockLocator(std::vector<uint256> have) : vHave(std::move(have)) {}

    void SetNull() { vHave.clear(); }
    [[nodiscard]] bool IsNull() const { return vHave.empty(); }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!(s.GetType() & SER_TYPE_HASH)) ::Serialize(s, static_cast<int32_t>(s.GetVersion()));
        ::Serialize(s, vHave);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        if (!(s.GetType() & SER_TYPE_HASH)) {
            int32_t version;
            ::Unserialize(s, version);
        }
        ::Unserialize(s, vHave);
    }
};

#endif // YELT_PRIMITIVES_BLOCK_H
