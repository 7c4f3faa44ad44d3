#include <script/pubkey.h>

#include <compat/assertions.h>
#include <util/hash.h>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cstring>

namespace {

// The verification context, shared by every public-key operation. Created and
// destroyed on the start-up thread only, while no other thread uses keys.
secp256k1_context* secp256k1_context_verify = nullptr;
int verifyContextRefCount = 0;

const secp256k1_context* VerifyContext()
{
    assert(secp256k1_context_verify != nullptr);
    return secp256k1_context_verify;
}

// Reads one DER length in the lenient rules: a short form byte, or a long
// form whose leading zero bytes are skipped and whose rest has at most three
// bytes. pos moves past it.
bool ReadLaxLength(const unsigned char* in, size_t len, size_t& pos, size_t& out)
{
    if (pos == len) return false;
    size_t lenbyte = in[pos++];
    if ((lenbyte & 0x80) == 0) {
        out = lenbyte;
        return true;
    }
    lenbyte &= 0x7f;
    if (lenbyte > len - pos) return false;
    while (lenbyte > 0 && in[pos] == 0) {
        ++pos;
        --lenbyte;
    }
    if (lenbyte > 3) return false;
    out = 0;
    while (lenbyte > 0) {
        out = (out << 8) | in[pos++];
        --lenbyte;
    }
    return true;
}

// Reads one INTEGER (tag 0x02, length, bytes bounded by the input).
bool ReadLaxInteger(const unsigned char* in, size_t len, size_t& pos, size_t& value_pos, size_t& value_len)
{
    if (pos == len || in[pos] != 0x02) return false;
    ++pos;
    if (!ReadLaxLength(in, len, pos, value_len)) return false;
    if (value_len > len - pos) return false;
    value_pos = pos;
    pos += value_len;
    return true;
}

/**
 * Parses a DER signature as loosely as signatures already on the chain need:
 * the sequence length is never checked, bytes after S are ignored, and an R
 * or S that does not fit 32 bytes still "parses", as a signature that can
 * never verify. False only for a broken structure.
 */
bool ParseDerSignatureLax(const unsigned char* in, size_t len, secp256k1_ecdsa_signature& sig)
{
    unsigned char compact[64] = {};
    // The all-zero signature parses and never verifies.
    secp256k1_ecdsa_signature_parse_compact(VerifyContext(), &sig, compact);

    size_t pos = 0;
    if (pos == len || in[pos] != 0x30) return false;
    ++pos;
    if (pos == len) return false;
    size_t lenbyte = in[pos++];
    if (lenbyte & 0x80) {
        // Long-form sequence length: its bytes must be there, but are not read.
        lenbyte &= 0x7f;
        if (lenbyte > len - pos) return false;
        pos += lenbyte;
    }

    size_t r_pos = 0, r_len = 0, s_pos = 0, s_len = 0;
    if (!ReadLaxInteger(in, len, pos, r_pos, r_len)) return false;
    if (!ReadLaxInteger(in, len, pos, s_pos, s_len)) return false;

    while (r_len > 0 && in[r_pos] == 0) {
        ++r_pos;
        --r_len;
    }
    while (s_len > 0 && in[s_pos] == 0) {
        ++s_pos;
        --s_len;
    }
    bool overflow = r_len > 32 || s_len > 32;
    if (!overflow) {
        std::memcpy(compact + 32 - r_len, in + r_pos, r_len);
        std::memcpy(compact + 64 - s_len, in + s_pos, s_len);
        overflow = !secp256k1_ecdsa_signature_parse_compact(VerifyContext(), &sig, compact);
    }
    if (overflow) {
        std::memset(compact, 0, sizeof(compact));
        secp256k1_ecdsa_signature_parse_compact(VerifyContext(), &sig, compact);
    }
    return true;
}

bool ParsePoint(const CPubKey& key, secp256k1_pubkey& point)
{
    return key.IsValid() && secp256k1_ec_pubkey_parse(VerifyContext(), &point, key.data(), key.size());
}

} // namespace

CKeyID CPubKey::GetKeyId() const { return CKeyID(Hash160(vch, vch + size())); }

bool CPubKey::IsValidPoint() const
{
    secp256k1_pubkey point;
    return ParsePoint(*this, point);
}

bool CPubKey::VerifyDer(const uint256& hash, const std::vector<unsigned char>& signature) const
{
    secp256k1_pubkey point;
    if (!ParsePoint(*this, point)) return false;
    secp256k1_ecdsa_signature sig;
    if (!ParseDerSignatureLax(signature.data(), signature.size(), sig)) return false;
    // Verification only accepts low S; signatures with a high S stay valid here.
    secp256k1_ecdsa_signature_normalize(VerifyContext(), &sig, &sig);
    return secp256k1_ecdsa_verify(VerifyContext(), &sig, hash.begin(), &point) == 1;
}

bool CPubKey::HasLowS(const std::vector<unsigned char>& signature)
{
    secp256k1_ecdsa_signature sig;
    if (!ParseDerSignatureLax(signature.data(), signature.size(), sig)) return false;
    return secp256k1_ecdsa_signature_normalize(VerifyContext(), nullptr, &sig) == 0;
}

bool CPubKey::RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& signature)
{
    if (signature.size() != COMPACT_SIGNATURE_SIZE) return false;
    const int header = static_cast<int>(signature[0]) - 27;
    const int recid = header & 3;
    const bool compressed = (header & 4) != 0;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(VerifyContext(), &sig, &signature[1], recid)) {
        return false;
    }
    secp256k1_pubkey point;
    if (!secp256k1_ecdsa_recover(VerifyContext(), &point, &sig, hash.begin())) return false;
    unsigned char out[PUBLIC_KEY_SIZE];
    size_t out_len = sizeof(out);
    secp256k1_ec_pubkey_serialize(VerifyContext(), out, &out_len, &point,
                                  compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    Set(out, out + out_len);
    return true;
}

bool CPubKey::ExpandToUncompressed()
{
    secp256k1_pubkey point;
    if (!ParsePoint(*this, point)) return false;
    unsigned char out[PUBLIC_KEY_SIZE];
    size_t out_len = sizeof(out);
    secp256k1_ec_pubkey_serialize(VerifyContext(), out, &out_len, &point, SECP256K1_EC_UNCOMPRESSED);
    Set(out, out + out_len);
    return true;
}

bool CPubKey::DeriveChildKey(CPubKey& child, ChainCode& ccChild, uint32_t n, const ChainCode& cc) const
{
    if (!IsCompressed() || (n >> 31) != 0) return false;
    unsigned char out[64];
    Bip32ChildHash(cc.begin(), n, vch[0], vch + 1, out);
    std::memcpy(ccChild.begin(), out + 32, 32);
    secp256k1_pubkey point;
    if (!ParsePoint(*this, point)) return false;
    if (!secp256k1_ec_pubkey_tweak_add(VerifyContext(), &point, out)) return false;
    unsigned char serialized[COMPRESSED_PUBLIC_KEY_SIZE];
    size_t serialized_len = sizeof(serialized);
    secp256k1_ec_pubkey_serialize(VerifyContext(), serialized, &serialized_len, &point, SECP256K1_EC_COMPRESSED);
    child.Set(serialized, serialized + serialized_len);
    return true;
}

void CExtendedPubKey::EncodeBytes(unsigned char code[EXTENDED_KEY_SIZE]) const
{
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    for (int i = 0; i < 4; ++i) code[5 + i] = static_cast<unsigned char>(nChild >> (24 - 8 * i));
    std::memcpy(code + 9, chaincode.begin(), 32);
    if (pubkey.IsCompressed()) {
        std::memcpy(code + 41, pubkey.begin(), CPubKey::COMPRESSED_PUBLIC_KEY_SIZE);
    } else {
        std::memset(code + 41, 0, CPubKey::COMPRESSED_PUBLIC_KEY_SIZE);
    }
}

void CExtendedPubKey::DecodeBytes(const unsigned char code[EXTENDED_KEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = 0;
    for (int i = 0; i < 4; ++i) nChild = (nChild << 8) | code[5 + i];
    std::memcpy(chaincode.begin(), code + 9, 32);
    pubkey.Set(code + 41, code + EXTENDED_KEY_SIZE);
}

bool CExtendedPubKey::DeriveChild(CExtendedPubKey& out, uint32_t n) const
{
    // A depth byte cannot go past 255; wrapping would pass the child off as a master key.
    if (nDepth == 0xff) return false;
    out.nDepth = nDepth + 1;
    const CKeyID id = pubkey.GetKeyId();
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = n;
    return pubkey.DeriveChildKey(out.pubkey, out.chaincode, n, chaincode);
}

bool DecompressPubKeyPoint(const unsigned char* in33, unsigned char* out65)
{
    secp256k1_pubkey point;
    if (!secp256k1_ec_pubkey_parse(VerifyContext(), &point, in33, CPubKey::COMPRESSED_PUBLIC_KEY_SIZE)) return false;
    size_t out_len = CPubKey::PUBLIC_KEY_SIZE;
    secp256k1_ec_pubkey_serialize(VerifyContext(), out65, &out_len, &point, SECP256K1_EC_UNCOMPRESSED);
    return true;
}

void AcquireSecp256k1VerifyContext()
{
    if (verifyContextRefCount++ == 0) {
        secp256k1_context_verify = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
        assert(secp256k1_context_verify != nullptr);
    }
}

void ReleaseSecp256k1VerifyContext()
{
    assert(verifyContextRefCount > 0);
    if (--verifyContextRefCount == 0) {
        secp256k1_context_destroy(secp256k1_context_verify);
        secp256k1_context_verify = nullptr;
    }
}
