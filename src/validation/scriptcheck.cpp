/*
 * Verifies a transaction's input scripts, or defers them, and remembers in one process-wide cache
 * which transactions passed in full. CheckInputs derives a key from the witness hash and the flags
 * and returns at once on a hit. Otherwise it builds one CInputScriptCheck per input, which runs on
 * the spot or is swapped into the caller's vector. Only the path that runs the checks itself
 * stores a result.
 */
#include <validation/scriptcheck.h>

#include <compat/assertions.h>
#include <consensus/tx_verify.h>
#include <crypto/sha256.h>
#include <script/sigcache.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strformat.h>

#include <utility>

namespace {

// Guarded by cs_main, like every caller of the lookups.
CCuckooHashSet& ExecutionCache()
{
    // A function-local static is built on first use, so the cache does not depend on the order in
    // which globals are initialised.
    static CCuckooHashSet cache;
    return cache;
}

// Drawn once per process; an outsider cannot aim transactions at one slot.
const uint256& ExecutionCacheNonce()
{
    static const uint256 nonce = RandomHash256();
    return nonce;
}

// Bytes of the nonce that go into a key: 19 + 32 + 4 = 55, one SHA-256 block with its padding.
constexpr size_t NONCE_BYTES_USED = 19;

} // namespace

// The spent output is copied, so the check does not rely on the view's coin staying in place; the
// transaction and the hashes are only pointed at.
CInputScriptCheck::CInputScriptCheck(const CTxOut& spent, const CTransaction& tx, uint32_t nIn, uint32_t flags,
                                     bool cacheStore, const PrecomputedTxHashes* precomputed)
    : m_spent(spent), m_tx(&tx), m_nIn(nIn), m_flags(flags), m_cacheStore(cacheStore), m_precomputed(precomputed)
{
}

bool CInputScriptCheck::operator()()
{
    // A default-built or moved-from check has a null transaction and stops here.
    assert(m_tx != nullptr && m_nIn < m_tx->vin.size());
    const CTxIn& in = m_tx->vin[m_nIn];
    const CachingTransactionSignatureChecker checker(m_tx, m_nIn, m_spent.nValue, m_cacheStore, m_precomputed);
    return VerifyScript(in.scriptSig, m_spent.scriptPubKey, &in.scriptWitness, m_flags, checker, &m_error);
}

// Moving is built on this swap, so every member has to appear: one left out would keep its default
// in the moved-to check.
void CInputScriptCheck::swap(CInputScriptCheck& other) noexcept
{
    using std::swap;
    swap(m_spent, other.m_spent);
    swap(m_tx, other.m_tx);
    swap(m_nIn, other.m_nIn);
    swap(m_flags, other.m_flags);
    swap(m_cacheStore, other.m_cacheStore);
    swap(m_error, other.m_error);
    swap(m_precomputed, other.m_precomputed);
}

uint32_t SetupScriptExecutionCacheWithSize(int64_t maxSigCacheSizeMiB)
{
    // The option is shared with the signature cache, which takes the other half.
    const SignatureCacheSizing sizing = ComputeSignatureCacheSizing(maxSigCacheSizeMiB);
    const uint32_t size = ExecutionCache().Setup(sizing.slots);
    // Widened before multiplying: 2^27 slots of 32 bytes are 2^32 bytes, which a 32-bit product
    // would wrap to 0.
    const size_t usedMiB = static_cast<size_t>((static_cast<uint64_t>(size) * sizeof(uint256)) >> 20);
    // Doubled because the message prints the full option value over 2: a 16 MiB share is shown as
    // "32/2".
    const size_t askedMiB = static_cast<size_t>((sizing.requestedBytes * 2) >> 20);
    LogMessage("Using %zu MiB out of %zu/2 requested for script execution cache, able to store %zu elements\n",
               usedMiB, askedMiB, static_cast<size_t>(size));
    return size;
}

uint32_t SetupScriptExecutionCache()
{
    return SetupScriptExecutionCacheWithSize(g_argStore.GetInt64Arg("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE));
}

uint256 ScriptExecutionCacheKey(const CTransaction& tx, uint32_t flags)
{
    // Transactions with the same txid can carry different witnesses, so the txid alone would not
    // identify what was verified.
    const uint256 witnessHash = tx.WitnessHash();
    // Flags 0x01000002 are hashed as the bytes 02 00 00 01. Having them in the key keeps a pass
    // under weaker flags from answering for stricter ones.
    const unsigned char flagBytes[4] = {static_cast<unsigned char>(flags), static_cast<unsigned char>(flags >> 8),
                                        static_cast<unsigned char>(flags >> 16),
                                        static_cast<unsigned char>(flags >> 24)};
    uint256 key;
    CSha256Context()
        .Update(ExecutionCacheNonce().begin(), NONCE_BYTES_USED)
        .Update(witnessHash.begin(), witnessHash.size())
        .Update(flagBytes, sizeof(flagBytes))
        .Finish(key.begin());
    return key;
}

bool ScriptExecutionCacheContains(const uint256& key, bool erase) { return ExecutionCache().Contains(key, erase); }

void ScriptExecutionCacheInsert(const uint256& key) { ExecutionCache().Insert(key); }

bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, bool runScripts,
                 uint32_t flags, bool cacheSigStore, bool cacheFullResult, const PrecomputedTxHashes& precomputed,
                 std::vector<CInputScriptCheck>* checksOut)
{
    if (IsCoinBaseTx(tx)) return true;
    if (checksOut) checksOut->reserve(checksOut->size() + tx.vin.size());
    if (!runScripts) return true;

    const uint256 key = ScriptExecutionCacheKey(tx, flags);
    // A hit returns true with nothing appended to checksOut, so a caller cannot count on one check
    // per input.
    if (ScriptExecutionCacheContains(key, !cacheFullResult)) return true;

    for (uint32_t i = 0; i < tx.vin.size(); ++i) {
        const CUnspentCoin& coin = view.CoinOrEmpty(tx.vin[i].prevout);
        assert(!coin.IsSpent());
        CInputScriptCheck check(coin.out, tx, i, flags, cacheSigStore, &precomputed);
        if (checksOut) {
            checksOut->emplace_back();
            check.swap(checksOut->back());
            continue;
        }
        if (check()) continue;

        // The message keeps the error of the full-flag run; the relaxed run below only decides
        // which kind of rejection it becomes.
        const std::string error = DescribeScriptError(check.GetScriptError());
        if (flags & STANDARD_NOT_MANDATORY_SCRIPT_VERIFY_FLAGS) {
            // Passing without the policy-only flags makes it a policy failure, not a consensus one.
            CInputScriptCheck relaxed(coin.out, tx, i, flags & ~STANDARD_NOT_MANDATORY_SCRIPT_VERIFY_FLAGS,
                                      cacheSigStore, &precomputed);
            if (relaxed()) {
                return state.Invalid(false, REJECT_CODE_NONSTANDARD,
                                     FormatString("non-mandatory-script-verify-flag (%s)", error));
            }
        }
        return state.DoS(100, false, REJECT_CODE_INVALID,
                         FormatString("mandatory-script-verify-flag-failed (%s)", error));
    }

    // Deferred checks have not run yet, so storing the key for them would record a pass nobody has
    // seen.
    if (cacheFullResult && !checksOut) ScriptExecutionCacheInsert(key);
    return true;
}
