// Public keys: the 33- or 65-byte key with its id, DER and compact
// signature checks, BIP32 public derivation and extended public keys, and
// the process-wide verification context of the elliptic-curve library.
//
// A CPubKey's first byte fixes its length (2 or 3: 33 bytes; 4, 6 or 7: 65
// bytes; anything else: invalid). Validity here is about that length only;
// IsValidPoint() is the full test.
//
// Thread-safety: keys are plain values. Between start-up and shutdown the
// verification context is only read, so any thread may verify, recover and
// derive at once. AcquireSecp256k1VerifyContext and
// ReleaseSecp256k1VerifyContext are called on the start-up thread only.
#ifndef YELT_SCRIPT_PUBKEY_H
#define YELT_SCRIPT_PUBKEY_H

#include <util/serialize.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

/** RIPEMD-160 of the SHA-256 of a public key's bytes. */
struct CKeyID : public Blob160 {
    CKeyID() = default;
    explicit CKeyID(const Blob160& b) : Blob160(b) {}
};

/** A BIP32 chain code. */
using ChainCode = uint256;

class CPubKey
{
public:
    static constexpr unsigned int PUBLIC_KEY_SIZE = 65;
    static constexpr unsigned int COMPRESSED_PUBLIC_KEY_SIZE = 33;
    /** Longest DER signature the signer writes (without a hash-type byte). */
    static constexpr unsigned int DER_SIGNATURE_BUFFER = 72;
    /** Header byte, then R and S of 32 bytes each. */
    static constexpr unsigned int COMPACT_SIGNATURE_SIZE = 65;

    /** 33 for 2 and 3, 65 for 4, 6 and 7, 0 for every other header byte. */
    static unsigned int SizeForHeader(unsigned char header)
    {
        if (header == 2 || header == 3) return COMPRESSED_PUBLIC_KEY_SIZE;
        if (header == 4 || header == 6 || header == 7) return PUBLIC_KEY_SIZE;
        return 0;
    }

    /** An invalid key. */
    CPubKey() { Invalidate(); }
    template <typename It>
    CPubKey(It first, It last)
    {
        Set(first, last);
    }
    explicit CPubKey(const std::vector<unsigned char>& bytes) { Set(bytes.begin(), bytes.end()); }

    /** Copies the bytes when there are some and their count is what the first byte implies; else invalid. */
    template <typename It>
    void Set(It first, It last)
    {
        const size_t n = static_cast<size_t>(last - first);
        if (n == 0 || SizeForHeader(static_cast<unsigned char>(*first)) != n) {
            Invalidate();
            return;
        }
        size_t i = 0;
        for (It it = first; it != last; ++it) vch[i++] = static_cast<unsigned char>(*it);
    }

    unsigned int size() const { return SizeForHeader(vch[0]); }
    const unsigned char* data() const { return vch; }
    const unsigned char* begin() const { return vch; }
    const unsigned char* end() const { return vch + size(); }
    const unsigned char& operator[](unsigned int pos) const { return vch[pos]; }

    /** A non-zero length (not necessarily a point of the curve). */
    [[nodiscard]] bool IsValid() const { return size() > 0; }
    [[nodiscard]] bool IsCompressed() const { return size() == COMPRESSED_PUBLIC_KEY_SIZE; }

    /** RIPEMD-160(SHA-256) of the key's bytes; of no bytes for an invalid key. */
    CKeyID GetKeyId() const;

    /** The bytes parse as a point of the curve. */
    [[nodiscard]] bool IsValidPoint() const;

    /**
     * Verifies a DER signature (no hash-type byte) over hash. The signature is
     * read by the lenient parser and high S values are accepted.
     */
    [[nodiscard]] bool VerifyDer(const uint256& hash, const std::vector<unsigned char>& signature) const;

    /** The signature parses leniently and its S is in the lower half of the group order. */
    [[nodiscard]] static bool HasLowS(const std::vector<unsigned char>& signature);

    /**
     * Sets this key to the one that made the 65-byte compact signature over
     * hash (compressed when the header says so). False, with the key
     * unchanged, when the signature has another length or recovers nothing.
     */
    [[nodiscard]] bool RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& signature);

    /** Replaces a valid point by its 65-byte uncompressed form; false (unchanged) when not a point. */
    [[nodiscard]] bool ExpandToUncompressed();

    /**
     * BIP32 public child derivation. False for an invalid or uncompressed
     * key, a hardened n, or a failed tweak; child is then unspecified.
     */
    [[nodiscard]] bool DeriveChildKey(CPubKey& child, ChainCode& ccChild, uint32_t n, const ChainCode& cc) const;

    /** Compact size of the length, then the key's bytes. */
    template <typename Stream>
    void WriteToStream(Stream& s) const
    {
        const unsigned int len = size();
        WriteCompactSize(s, len);
        s.write(reinterpret_cast<const char*>(vch), len);
    }

    /**
     * Reads a compact size n and n bytes. The key is set from them as by Set,
     * so a length that does not match its first byte gives an invalid key;
     * more than 65 bytes are skipped and give an invalid key. Stream errors
     * propagate (a short stream throws its end-of-data error).
     */
    template <typename Stream>
    void ReadFromStream(Stream& s)
    {
        const uint64_t n = ReadCompactSize(s);
        if (n <= PUBLIC_KEY_SIZE) {
            unsigned char buf[PUBLIC_KEY_SIZE];
            s.read(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            Set(buf, buf + n);
            return;
        }
        char skip[256];
        for (uint64_t left = n; left > 0;) {
            const size_t step = left < sizeof(skip) ? static_cast<size_t>(left) : sizeof(skip);
            s.read(skip, step);
            left -= step;
        }
        Invalidate();
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteToStream(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ReadFromStream(s);
    }

    friend bool operator==(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) == 0;
    }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return !(a == b); }

private:
    void Invalidate() { vch[0] = 0xFF; }

    unsigned char vch[PUBLIC_KEY_SIZE];
};

/** Bytes of the extended key encoding (without the network's version prefix). */
static constexpr size_t EXTENDED_KEY_SIZE = 74;

/** A BIP32 extended public key. */
struct CExtendedPubKey {
    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {0, 0, 0, 0};
    uint32_t nChild = 0;
    ChainCode chaincode;
    CPubKey pubkey;

    /**
     * Depth, fingerprint, child number (big-endian), chain code, the 33-byte
     * compressed key (zeros when the key is not a compressed one).
     */
    void EncodeBytes(unsigned char code[EXTENDED_KEY_SIZE]) const;
    /** The reverse; a key whose first byte is not 2 or 3 is left invalid. */
    void DecodeBytes(const unsigned char code[EXTENDED_KEY_SIZE]);
    /** The normal (non-hardened) child n; false when the key cannot derive it. */
    [[nodiscard]] bool DeriveChild(CExtendedPubKey& out, uint32_t n) const;

    friend bool operator==(const CExtendedPubKey& a, const CExtendedPubKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.pubkey == b.pubkey;
    }
};

/**
 * Turns the 33-byte compressed key at in33 into its 65-byte uncompressed
 * form at out65; false when in33 is not a point. Start-up installs it as the
 * coin database's decompressor (SetPubKeyDecompressor).
 */
[[nodiscard]] bool DecompressPubKeyPoint(const unsigned char* in33, unsigned char* out65);

/** Takes one reference to the verification context, creating it at the first. */
void AcquireSecp256k1VerifyContext();
/** Drops one reference; the last one destroys the context. */
void ReleaseSecp256k1VerifyContext();

#endif // YELT_SCRIPT_PUBKEY_H
