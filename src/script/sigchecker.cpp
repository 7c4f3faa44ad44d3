/*
 * Answers a script's signature and lock-time checks against one input of one transaction, and
 * judges the encoding of signatures and keys. CheckSignature splits off the hash type, has
 * ComputeSignatureHash build the digest and ends in the virtual VerifyEcdsaSignature, which the
 * caching checker overrides. The encoding functions work from bytes, flags and the signature
 * version and stand apart from that path: CheckSignature does not call them.
 */
#include <script/interpreter.h>

#include <script/pubkey.h>

#include <primitives/transaction.h>

namespace {

void SetError(ScriptErrorCode* error, ScriptErrorCode code)
{
    if (error != nullptr) *error = code;
}

} // namespace

bool BaseSignatureChecker::CheckSignature(const std::vector<unsigned char>&, const std::vector<unsigned char>&,
                                          const CScript&, SignatureVersion) const
{
    return false;
}

bool BaseSignatureChecker::CheckLockTimeVerify(const CScriptNumber&) const { return false; }

bool BaseSignatureChecker::CheckSequenceVerify(const CScriptNumber&) const { return false; }

// The transaction is used through its pointer, so it must outlive the checker, and nIn must name
// one of its inputs.
TransactionSignatureChecker::TransactionSignatureChecker(const CTransaction* txTo, uint32_t nIn, CAmount amount,
                                                         const PrecomputedTxHashes* precomputed)
    : m_tx(txTo), m_inputIndex(nIn), m_amount(amount), m_precomputed(precomputed)
{
}

bool TransactionSignatureChecker::VerifyEcdsaSignature(const std::vector<unsigned char>& signature,
                                                       const CPubKey& publicKey, const uint256& sighash) const
{
    return publicKey.VerifyDer(sighash, signature);
}

bool TransactionSignatureChecker::CheckSignature(const std::vector<unsigned char>& signature,
                                                 const std::vector<unsigned char>& publicKey,
                                                 const CScript& scriptCode, SignatureVersion sigVersion) const
{
    const CPubKey key(publicKey);
    if (!key.IsValid()) return false;
    if (signature.empty()) return false;
    // The last byte is the hash type, not part of the DER data; its full value goes into the
    // digest, even one that names no known type.
    const int32_t hashType = signature.back();
    const std::vector<unsigned char> der(signature.begin(), signature.end() - 1);
    const uint256 sighash =
        ComputeSignatureHash(scriptCode, *m_tx, m_inputIndex, hashType, m_amount, sigVersion, m_precomputed);
    return VerifyEcdsaSignature(der, key, sighash);
}

bool TransactionSignatureChecker::CheckLockTimeVerify(const CScriptNumber& lockTime) const
{
    const int64_t tx_lock = m_tx->nLockTime;
    const int64_t threshold = LOCKTIME_TIME_THRESHOLD;
    const int64_t wanted = lockTime.GetInt64();
    // Heights and times do not compare.
    if ((tx_lock < threshold) != (wanted < threshold)) return false;
    // Within one kind, a wanted value of 800 passes against a transaction lock of 800 or more and
    // fails against 799.
    if (wanted > tx_lock) return false;
    // A final input would let the lock time be ignored.
    if (m_tx->vin[m_inputIndex].nSequence == CTxIn::SEQUENCE_FINAL) return false;
    return true;
}

bool TransactionSignatureChecker::CheckSequenceVerify(const CScriptNumber& sequence) const
{
    // Compared as unsigned, so a negative version counts as a large one: -1 passes.
    if (static_cast<uint32_t>(m_tx->nVersion) < 2) return false;
    const uint32_t input_sequence = m_tx->vin[m_inputIndex].nSequence;
    if (input_sequence & SEQUENCE_DISABLE_FLAG) return false;
    const uint32_t mask = SEQUENCE_TYPE_FLAG | SEQUENCE_VALUE_MASK;
    const int64_t s = input_sequence & mask;
    const int64_t n = sequence.GetInt64() & mask;
    // Heights and times do not compare.
    if ((s < SEQUENCE_TYPE_FLAG) != (n < SEQUENCE_TYPE_FLAG)) return false;
    // The type bits are equal here, so this compares the values: an input sequence of 10 satisfies
    // 10 but not 11.
    return n <= s;
}

bool IsStrictDerSignature(const std::vector<unsigned char>& sig)
{
    const size_t size = sig.size();
    // Seven bytes surround the numbers: a tag and a length each for the whole, R and S, plus the
    // hash type. One byte each for R and S gives 9, 33 each gives 73.
    if (size < 9 || size > 73) return false;
    if (sig[0] != 0x30 || sig[1] != size - 3) return false;
    const size_t len_r = sig[3];
    // Must come before the next read, which lies at 5 + len_r.
    if (5 + len_r >= size) return false;
    const size_t len_s = sig[5 + len_r];
    if (len_r + len_s + 7 != size) return false;

    if (sig[2] != 0x02 || len_r == 0) return false;
    if (sig[4] & 0x80) return false; // R negative
    // A leading zero is allowed just where the next byte's top bit would otherwise make the number
    // negative: 00 80 passes, 00 7f does not.
    if (len_r > 1 && sig[4] == 0x00 && !(sig[5] & 0x80)) return false; // R padded

    if (sig[len_r + 4] != 0x02 || len_s == 0) return false;
    if (sig[len_r + 6] & 0x80) return false; // S negative
    if (len_s > 1 && sig[len_r + 6] == 0x00 && !(sig[len_r + 7] & 0x80)) return false; // S padded
    return true;
}

bool CheckSignatureEncodingRules(const std::vector<unsigned char>& signature, unsigned int flags,
                                 ScriptErrorCode* error)
{
    // An empty signature breaks no encoding rule; CheckSignature turns it down as a failed check.
    if (signature.empty()) return true;
    const unsigned int der_flags = SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_LOW_S_ONLY | SCRIPT_VERIFY_STRICT_ENCODING;
    // Any of the three flags demands DER, so the low-S test below runs on well-formed input.
    if ((flags & der_flags) != 0 && !IsStrictDerSignature(signature)) {
        SetError(error, SE_BAD_DER);
        return false;
    }
    if ((flags & SCRIPT_VERIFY_LOW_S_ONLY) != 0 &&
        !CPubKey::HasLowS(std::vector<unsigned char>(signature.begin(), signature.end() - 1))) {
        SetError(error, SE_HIGH_S);
        return false;
    }
    if ((flags & SCRIPT_VERIFY_STRICT_ENCODING) != 0) {
        // 0x81 becomes 1 and passes; 0x00 and 0x84 are refused.
        const int base = signature.back() & ~HASHTYPE_ANYONECANPAY;
        if (base < HASHTYPE_ALL || base > HASHTYPE_SINGLE) {
            SetError(error, SE_BAD_HASHTYPE);
            return false;
        }
    }
    return true;
}

bool CheckPublicKeyEncodingRules(const std::vector<unsigned char>& publicKey, unsigned int flags,
                                 SignatureVersion sigVersion, ScriptErrorCode* error)
{
    const auto is_compressed = [&] {
        // The size is compared first, so an empty key is never indexed.
        return publicKey.size() == CPubKey::COMPRESSED_PUBLIC_KEY_SIZE && (publicKey[0] == 0x02 || publicKey[0] == 0x03);
    };
    if ((flags & SCRIPT_VERIFY_STRICT_ENCODING) != 0) {
        const bool uncompressed = publicKey.size() == CPubKey::PUBLIC_KEY_SIZE && publicKey[0] == 0x04;
        if (!is_compressed() && !uncompressed) {
            SetError(error, SE_BAD_PUBKEY_TYPE);
            return false;
        }
    }
    // Scripts of other signature versions may still use uncompressed keys, which the strict rule
    // above accepts.
    if ((flags & SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS) != 0 && sigVersion == SIGNATURE_VERSION_WITNESS_V0 &&
        !is_compressed()) {
        SetError(error, SE_WITNESS_UNCOMPRESSED_KEY);
        return false;
    }
    return true;
}
