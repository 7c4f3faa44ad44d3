/*
 * Makes, checks, signs with, exports, imports and derives secp256k1 private keys through
 * libsecp256k1. A secret from the random generator, a DER record or an extended key's bytes has to
 * pass IsValidSecret before its key is marked valid, and the signing and derivation methods rely
 * on that mark. Extended keys wrap a CKey with its chain code and tree position, and leave the
 * curve work to it. One process-wide context serves all of this, so CreateSigningContext has to
 * run before the first key is filled and ReleaseSigningContext after the last use.
 */
#include <script/key.h>

#include <compat/assertions.h>
#include <crypto/double_sha256.h>
#include <crypto/hmac_sha512.h>
#include <support/cleanse.h>
#include <util/hash.h>
#include <util/random.h>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cstring>

namespace {

// The signing context, used by every private-key operation. Created and
// destroyed on the start-up thread only, while no other thread uses keys.
secp256k1_context* secp256k1_context_sign = nullptr;

const secp256k1_context* SigningContext()
{
    // Even checking a secret needs the context, so CKey::Set and ParseDerSecret trip this too when
    // they reach IsValidSecret before CreateSigningContext or after ReleaseSigningContext.
    assert(secp256k1_context_sign != nullptr);
    return secp256k1_context_sign;
}

// The fixed parts of the DER export around the secret (bytes 8-39) and the
// compressed public key (bytes 181-213): SEC 1 ECPrivateKey, version 1, with
// the explicit secp256k1 domain parameters of SEC 2.
const unsigned char kDerBeforeSecret[8] = {0x30, 0x81, 0xD3, 0x02, 0x01, 0x01, 0x04, 0x20};
const unsigned char kDerBeforePubKey[] = {
    // [0] parameters: version 1, prime field, p = 2^256 - 2^32 - 977
    0xA0, 0x81, 0x85, 0x30, 0x81, 0x82, 0x02, 0x01, 0x01, 0x30, 0x2C, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D,
    0x01, 0x01, 0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC,
    0x2F,
    // curve a = 0, b = 7
    0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07,
    // compressed generator
    0x04, 0x21, 0x02, 0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B,
    0x07, 0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98,
    // order n
    0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41,
    // cofactor 1; [1] public key: bit string of 34 bytes, no unused bits
    0x02, 0x01, 0x01, 0xA1, 0x24, 0x03, 0x22, 0x00};
// 8 + 32 + 141 + 33 = 214. ExportDer appends the four parts in this order without computing any
// length, so a part of another size needs new length bytes in the arrays as well.
static_assert(sizeof(kDerBeforeSecret) + 32 + sizeof(kDerBeforePubKey) + 33 == CKey::COMPRESSED_PRIVATE_KEY_SIZE,
              "export layout");

// Reads the secret out of a DER private key into secret32 (right-aligned).
// Only the header, the version and the octet string are read; the
// parameters and the public key after them are not looked at.
bool ParseDerSecret(const unsigned char* der, size_t len, unsigned char* secret32)
{
    // A shorter octet string relies on these zeros as its leading bytes: with 30 bytes, the copy
    // below fills positions 2 to 31 and leaves 0 and 1 at zero.
    std::memset(secret32, 0, 32);
    const unsigned char* p = der;
    const unsigned char* const stop = der + len;
    // The sequence length must be in DER's long form, with the top bit of the second byte set; a
    // short-form length is refused.
    if (stop - p < 2 || p[0] != 0x30 || (p[1] & 0x80) == 0) return false;
    const size_t lenb = p[1] & 0x7f;
    p += 2;
    if (lenb < 1 || lenb > 2 || static_cast<size_t>(stop - p) < lenb) return false;
    size_t seq_len = 0;
    // Big-endian: length bytes 0x01 0x13 give 1 * 256 + 19 = 275. With at most two bytes the
    // result stays within 65535.
    for (size_t i = 0; i < lenb; ++i) seq_len = (seq_len << 8) | p[i];
    p += lenb;
    if (static_cast<size_t>(stop - p) < seq_len) return false;
    if (stop - p < 3 || p[0] != 0x02 || p[1] != 0x01 || p[2] != 0x01) return false;
    p += 3;
    if (stop - p < 2 || p[0] != 0x04) return false;
    const size_t oct_len = p[1];
    p += 2;
    // The length is one plain byte, so a long-form length (0x80 and up) fails here as too large.
    // The bound of 32 also keeps 32 - oct_len from wrapping in the copy.
    if (oct_len > 32 || static_cast<size_t>(stop - p) < oct_len) return false;
    std::memcpy(secret32 + 32 - oct_len, p, oct_len);
    // An empty octet string arrives here as all zeros and is refused as a secret. The wipe keeps
    // rejected bytes out of the caller's buffer.
    if (!CKey::IsValidSecret(secret32)) {
        CleanseMemory(secret32, 32);
        return false;
    }
    return true;
}

} // namespace

// The buffer has its full 32 bytes from the start because Set compares against its size, and
// ImportDer and DeriveChildKey copy into it without resizing.
CKey::CKey() : fValid(false), fCompressed(false), keydata(32) {}

bool operator==(const CKey& a, const CKey& b)
{
    if (a.fValid != b.fValid || a.fCompressed != b.fCompressed) return false;
    // Two invalid keys with the same compression flag are equal whatever bytes their buffers hold.
    // For valid keys the loop visits each byte and only collects differences, so its length does
    // not tell where the first one lies.
    if (!a.fValid) return true;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.keydata.size(); ++i) diff |= a.keydata[i] ^ b.keydata[i];
    return diff == 0;
}

bool CKey::IsValidSecret(const unsigned char* secret32)
{
    return secp256k1_ec_seckey_verify(SigningContext(), secret32) == 1;
}

void CKey::GenerateRandom(bool compressed)
{
    // A draw of zero or of at least the group order is thrown away, about one in 2^128, so the
    // loop practically runs once. The flags change only after a good draw.
    do {
        FillStrongRandomBytes(keydata.data(), keydata.size());
    } while (!IsValidSecret(keydata.data()));
    fValid = true;
    fCompressed = compressed;
}

CPubKey CKey::DerivePubKey() const
{
    if (!fValid) return CPubKey();
    secp256k1_pubkey point;
    // This can fail only for a secret outside the curve's range, which fValid has already ruled
    // out.
    const int created = secp256k1_ec_pubkey_create(SigningContext(), &point, keydata.data());
    assert(created == 1);
    unsigned char out[CPubKey::PUBLIC_KEY_SIZE];
    // Goes in as the room in out and comes back as the bytes written: 33 for a compressed key, 65
    // otherwise.
    size_t out_len = sizeof(out);
    secp256k1_ec_pubkey_serialize(SigningContext(), out, &out_len, &point,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    return CPubKey(out, out + out_len);
}

bool CKey::SignDer(const uint256& hash, std::vector<unsigned char>& sig) const
{
    sig.clear();
    if (!fValid) return false;
    secp256k1_ecdsa_signature s;
    // The nonce comes from the secret and the hash, so the same pair gives the same signature. Two
    // different hashes signed under one nonce would reveal the secret. The library returns S in
    // the lower half, as SCRIPT_VERIFY_LOW_S_ONLY asks.
    const int signed_ok = secp256k1_ecdsa_sign(SigningContext(), &s, hash.begin(), keydata.data(),
                                               secp256k1_nonce_function_rfc6979, nullptr);
    assert(signed_ok == 1);
    // DER length varies with R and S, so the buffer starts at its maximum and is cut to what was
    // written. No hash-type byte is included; a signature for the script stack still needs one
    // appended.
    sig.resize(CPubKey::DER_SIGNATURE_BUFFER);
    size_t len = sig.size();
    secp256k1_ecdsa_signature_serialize_der(SigningContext(), sig.data(), &len, &s);
    sig.resize(len);
    return true;
}

bool CKey::SignRecoverable(const uint256& hash, std::vector<unsigned char>& sig) const
{
    sig.clear();
    if (!fValid) return false;
    secp256k1_ecdsa_recoverable_signature s;
    const int signed_ok = secp256k1_ecdsa_sign_recoverable(SigningContext(), &s, hash.begin(), keydata.data(),
                                                           secp256k1_nonce_function_rfc6979, nullptr);
    assert(signed_ok == 1);
    sig.resize(CPubKey::COMPACT_SIGNATURE_SIZE);
    int recid = 0;
    // R and S take the 64 bytes from index 1, leaving byte 0 for the header.
    secp256k1_ecdsa_recoverable_signature_serialize_compact(SigningContext(), &sig[1], &recid, &s);
    // The recovery id is 0 to 3, so headers run from 27 to 34: id 1 gives 28 for an uncompressed
    // key and 32 for a compressed one.
    sig[0] = static_cast<unsigned char>(27 + recid + (fCompressed ? 4 : 0));
    return true;
}

bool CKey::VerifyPubKey(const CPubKey& pub) const
{
    // Both encodings of a point verify the same signatures, yet they hash to different key ids, so
    // the signature test below could not tell them apart.
    if (fCompressed != pub.IsCompressed()) return false;
    static const char kPrefix[] = "Corvyn key verification\n";
    unsigned char salt[8];
    // A fresh salt gives each call a new hash to sign.
    FillRandomBytes(salt, sizeof(salt));
    CDoubleSHA256 hasher;
    hasher.Update(reinterpret_cast<const unsigned char*>(kPrefix), sizeof(kPrefix) - 1);
    hasher.Update(salt, sizeof(salt));
    uint256 hash;
    hasher.Finalize(hash.begin());
    std::vector<unsigned char> sig;
    (void)SignDer(hash, sig); // an invalid key leaves sig empty, which never verifies
    return pub.VerifyDer(hash, sig);
}

CPrivKey CKey::ExportDer() const
{
    CPrivKey der;
    if (!fValid) return der;
    // Works on a copy because the layout has room only for a 33-byte public key, while this key
    // keeps its own flag. The flag itself is not exported; ImportDer takes it back from the public
    // key stored alongside.
    CKey compressed_key = *this;
    compressed_key.fCompressed = true;
    const CPubKey pub = compressed_key.DerivePubKey();
    // Reserving first means the appends never move the buffer with the secret already in it.
    der.reserve(PRIVATE_KEY_SIZE);
    der.insert(der.end(), kDerBeforeSecret, kDerBeforeSecret + sizeof(kDerBeforeSecret));
    der.insert(der.end(), keydata.begin(), keydata.end());
    der.insert(der.end(), kDerBeforePubKey, kDerBeforePubKey + sizeof(kDerBeforePubKey));
    der.insert(der.end(), pub.begin(), pub.end());
    assert(der.size() == COMPRESSED_PRIVATE_KEY_SIZE);
    return der;
}

bool CKey::ImportDer(const CPrivKey& der, const CPubKey& pub, bool skipCheck)
{
    // Decoded into a separate locked buffer, so a failure leaves this key whole.
    SecureBytes secret(32);
    if (!ParseDerSecret(der.data(), der.size(), secret.data())) return false;
    // From here on this key is replaced: a false from VerifyPubKey below leaves the new secret in
    // place and valid.
    std::memcpy(keydata.data(), secret.data(), 32);
    fValid = true;
    fCompressed = pub.IsCompressed();
    // With skipCheck, pub supplies only the compression flag, and the caller answers for the two
    // belonging together.
    if (skipCheck) return true;
    return VerifyPubKey(pub);
}

bool CKey::DeriveChildKey(CKey& child, ChainCode& ccChild, uint32_t n, const ChainCode& cc) const
{
    // BIP32 hashes the 33-byte compressed form of the parent, so an uncompressed key has no
    // defined children.
    if (!fValid || !fCompressed) return false;
    SecureBytes out(64);
    // Child 0x80000000 and up hashes the secret itself, so it cannot be derived from the public
    // key. Lower numbers hash the public key, split into its header byte and X coordinate, which
    // lets a holder of the extended public key reach the same children.
    if ((n >> 31) != 0) {
        Bip32ChildHash(cc.begin(), n, 0x00, keydata.data(), out.data());
    } else {
        const CPubKey pub = DerivePubKey();
        Bip32ChildHash(cc.begin(), n, pub[0], pub.begin() + 1, out.data());
    }
    // The right half is the child's chain code and the left half the amount added to the secret.
    // ccChild is written even when the addition below fails.
    std::memcpy(ccChild.begin(), out.data() + 32, 32);
    std::memcpy(child.keydata.data(), keydata.data(), 32);
    child.fCompressed = true;
    // Child secret = parent secret + left half, modulo the group order. It fails when the left
    // half is not below the order or the sum is zero; the caller then has to move on to another n.
    child.fValid = secp256k1_ec_seckey_tweak_add(SigningContext(), child.keydata.data(), out.data()) == 1;
    return child.fValid;
}

void CExtendedKey::SetMasterFromSeed(const unsigned char* seed, size_t len)
{
    // Fixed by BIP32; any other HMAC key would turn the same seed into a different wallet.
    static const unsigned char kMasterKey[] = {'B', 'i', 't', 'c', 'o', 'i', 'n', ' ', 's', 'e', 'e', 'd'};
    SecureBytes out(64);
    CHmacSha512Context(kMasterKey, sizeof(kMasterKey)).Update(seed, len).Finish(out.data());
    key.Set(out.begin(), out.begin() + 32, true);
    std::memcpy(chaincode.begin(), out.data() + 32, 32);
    nDepth = 0;
    nChild = 0;
    std::memset(vchFingerprint, 0, sizeof(vchFingerprint));
}

bool CExtendedKey::DeriveChild(CExtendedKey& out, uint32_t n) const
{
    // A depth byte cannot go past 255; wrapping would pass the child off as a master key.
    if (nDepth == 0xff || !key.IsValid()) return false;
    out.nDepth = nDepth + 1;
    // The fingerprint is the start of the parent's key id, so it comes from this key and not from
    // the child.
    const CKeyID id = key.DerivePubKey().GetKeyId();
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = n;
    // The position fields of out are already written when this fails, so out is meaningful only on
    // true.
    return key.DeriveChildKey(out.key, out.chaincode, n, chaincode);
}

CExtendedPubKey CExtendedKey::ToPublic() const
{
    CExtendedPubKey ret;
    ret.nDepth = nDepth;
    std::memcpy(ret.vchFingerprint, vchFingerprint, 4);
    ret.nChild = nChild;
    // Sharing the chain code is what makes non-hardened children of the public form match those
    // derived here.
    ret.chaincode = chaincode;
    ret.pubkey = key.DerivePubKey();
    return ret;
}

void CExtendedKey::EncodeBytes(unsigned char code[EXTENDED_KEY_SIZE]) const
{
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    for (int i = 0; i < 4; ++i) code[5 + i] = static_cast<unsigned char>(nChild >> (24 - 8 * i));
    std::memcpy(code + 9, chaincode.begin(), 32);
    // Pads the secret to the 33 bytes a public key takes, so both extended forms have the same
    // size.
    code[41] = 0;
    if (key.IsValid()) {
        std::memcpy(code + 42, key.begin(), 32);
    } else {
        std::memset(code + 42, 0, 32);
    }
}

void CExtendedKey::DecodeBytes(const unsigned char code[EXTENDED_KEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = 0;
    for (int i = 0; i < 4; ++i) nChild = (nChild << 8) | code[5 + i];
    std::memcpy(chaincode.begin(), code + 9, 32);
    // The zeros written for an invalid key are refused by Set, so an invalid key survives the
    // round trip as invalid.
    key.Set(code + 42, code + EXTENDED_KEY_SIZE, true);
}

void CreateSigningContext()
{
    assert(secp256k1_context_sign == nullptr);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN);
    assert(ctx != nullptr);
    // Blinding against side channels; the seed is secret until it is wiped.
    SecureBytes seed(32);
    FillRandomBytes(seed.data(), seed.size());
    // Randomizing writes to the context, so it happens before the pointer is published below;
    // afterwards threads only read it.
    const int randomized = secp256k1_context_randomize(ctx, seed.data());
    assert(randomized == 1);
    secp256k1_context_sign = ctx;
}

void ReleaseSigningContext()
{
    secp256k1_context* ctx = secp256k1_context_sign;
    // Cleared before the destruction, so a late key operation meets the assertion in
    // SigningContext, and a second release does nothing.
    secp256k1_context_sign = nullptr;
    if (ctx != nullptr) secp256k1_context_destroy(ctx);
}

bool CheckEllipticCurveSanity()
{
    CKey key;
    key.GenerateRandom(true);
    return key.VerifyPubKey(key.DerivePubKey());
}
