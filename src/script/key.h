// Private keys: generation, DER and compact recoverable signing, the DER
// private-key export and import of wallet records, BIP32 private derivation
// and extended keys, and the process-wide signing context.
//
// Secrets live only in locked-pool buffers that are wiped before release.
// Operations on an invalid key report false or return an invalid or empty
// value; none throws or stops the program.
//
// Thread-safety: keys are plain values without locks (their owners lock
// them). The signing context is created and released on the start-up thread
// while no other thread uses keys, and only read in between, so any thread
// may sign and derive at once.
#ifndef YELT_SCRIPT_KEY_H
#define YELT_SCRIPT_KEY_H

#include <script/pubkey.h>
#include <support/allocators.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** A DER-encoded private key, held in locked memory. */
using CPrivKey = SecureBytes;

class CKey
{
public:
    /** Room for the longest DER private key; the export always writes the shorter form. */
    static constexpr unsigned int PRIVATE_KEY_SIZE = 279;
    /** The DER export: SEC 1 ECPrivateKey with explicit parameters and the compressed public key. */
    static constexpr unsigned int COMPRESSED_PRIVATE_KEY_SIZE = 214;

    /** An invalid, uncompressed key whose 32-byte locked buffer is already allocated. */
    CKey();

    /** Takes 32 secret bytes; any other count or a secret the curve rejects leaves the key invalid. */
    template <typename It>
    void Set(It first, It last, bool compressed)
    {
        fValid = false;
        if (static_cast<size_t>(last - first) != keydata.size()) return;
        size_t i = 0;
        for (It it = first; it != last; ++it) keydata[i++] = static_cast<unsigned char>(*it);
        if (!IsValidSecret(keydata.data())) {
            CleanseMemory(keydata.data(), keydata.size());
            return;
        }
        fValid = true;
        fCompressed = compressed;
    }

    /** 32 for a valid key, else 0. */
    unsigned int size() const { return fValid ? static_cast<unsigned int>(keydata.size()) : 0; }
    const unsigned char* begin() const { return keydata.data(); }
    const unsigned char* end() const { return keydata.data() + size(); }

    [[nodiscard]] bool IsValid() const { return fValid; }
    [[nodiscard]] bool IsCompressed() const { return fCompressed; }

    /** The curve accepts the 32 bytes as a secret: non-zero and below the group order. */
    [[nodiscard]] static bool IsValidSecret(const unsigned char* secret32);

    /** A new random secret from the strong generator (drawn again until valid). */
    void GenerateRandom(bool compressed);

    /** The public key, compressed or not as the key says; invalid for an invalid key. */
    CPubKey DerivePubKey() const;

    /** Deterministic (RFC 6979) DER signature of hash; false with sig empty for an invalid key. */
    [[nodiscard]] bool SignDer(const uint256& hash, std::vector<unsigned char>& sig) const;

    /**
     * 65-byte compact signature: header 27 + recovery id (+ 4 when
     * compressed), then R and S. False with sig empty for an invalid key.
     */
    [[nodiscard]] bool SignRecoverable(const uint256& hash, std::vector<unsigned char>& sig) const;

    /** pub belongs to this key: same compression, and a signature over a random hash verifies with it. */
    [[nodiscard]] bool VerifyPubKey(const CPubKey& pub) const;

    /** The 214-byte DER export (whatever the compression flag); empty for an invalid key. */
    CPrivKey ExportDer() const;

    /**
     * Imports the secret of a DER private key. On success the key is valid,
     * compressed as pub is, and the result is true with skipCheck, else
     * VerifyPubKey(pub). A malformed export or a secret the curve rejects
     * returns false and leaves the key as it was.
     */
    [[nodiscard]] bool ImportDer(const CPrivKey& der, const CPubKey& pub, bool skipCheck = false);

    /**
     * BIP32 private child derivation (hardened when bit 31 of n is set). The
     * child is compressed and valid exactly when the result is true. False
     * for an invalid or uncompressed key.
     */
    [[nodiscard]] bool DeriveChildKey(CKey& child, ChainCode& ccChild, uint32_t n, const ChainCode& cc) const;

    /** Same validity, compression and secret; the secret is compared in constant time. */
    friend bool operator==(const CKey& a, const CKey& b);

private:
    bool fValid;
    bool fCompressed;
    SecureBytes keydata;
};

/** A BIP32 extended private key (its key is always compressed). */
struct CExtendedKey {
    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {0, 0, 0, 0};
    uint32_t nChild = 0;
    ChainCode chaincode;
    CKey key;

    /** The master key of a seed; the key is invalid when its half of the HMAC is not a valid secret. */
    void SetMasterFromSeed(const unsigned char* seed, size_t len);
    /** Child n (hardened when bit 31 is set); false when the key cannot derive it. */
    [[nodiscard]] bool DeriveChild(CExtendedKey& out, uint32_t n) const;
    /** The same position with the public key (invalid when the key is). */
    CExtendedPubKey ToPublic() const;

    /**
     * Depth, fingerprint, child number (big-endian), chain code, 0x00 and the
     * 32 secret bytes (zeros for an invalid key).
     */
    void EncodeBytes(unsigned char code[EXTENDED_KEY_SIZE]) const;
    /** The reverse; byte 41 is ignored and a rejected secret leaves the key invalid. */
    void DecodeBytes(const unsigned char code[EXTENDED_KEY_SIZE]);
};

/** Creates and randomizes the signing context. REQUIRES: none exists yet. */
void CreateSigningContext();
/** Destroys the signing context, if there is one. */
void ReleaseSigningContext();

/** Start-up self test: a fresh key signs, and its public key verifies the signature. */
[[nodiscard]] bool CheckEllipticCurveSanity();

#endif // YELT_SCRIPT_KEY_H
