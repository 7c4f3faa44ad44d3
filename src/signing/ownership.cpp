/*
 * Decides how far a key store owns a script by classifying it and looking up the keys it needs.
 * Script hashes and witness programs are followed by recursion into the script behind them, with
 * the signature version telling the inner call which key rules apply. A form that gives no answer
 * from its keys falls through to the watched-script test at the end. The destination variants
 * build the output script first and then take the same path.
 */
#include <signing/ownership.h>

#include <crypto/ripemd160.h>
#include <script/pubkey.h>
#include <signing/sign.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The pay-to-script-hash wrapping of a witness program: OP_0 and a push of it.
CScriptID WrappingScriptId(const Bytes& program)
{
    // Gives the id under which the store would hold the wrapper. A 20-byte program makes a 22-byte
    // script: OP_0, a length byte and the program.
    CScript wrapper;
    wrapper << OP_ZERO;
    wrapper.PushData(program);
    return CScriptID(wrapper);
}

// An inner result stands for the outer script when it is owned, or refused
// under the witness key rules.
bool Qualifies(OwnershipType inner, bool isInvalid)
{
    // An inner OWN_WATCH_UNSOLVABLE or plain OWN_NO does not qualify, so the outer script still
    // gets its own watch test. A refusal does qualify, which keeps that test from turning it into
    // a watch-only result.
    return inner == OWN_SPENDABLE || inner == OWN_WATCH_SOLVABLE || (inner == OWN_NO && isInvalid);
}

} // namespace

unsigned int CountKnownKeys(const std::vector<std::vector<unsigned char>>& publicKeys, const CKeyStore& store)
{
    unsigned int count = 0;
    for (const Bytes& bytes : publicKeys) {
        // Counts entries, not distinct keys: a key listed twice counts twice, which keeps the
        // comparison with keys.size() correct.
        if (store.HaveKey(CPubKey(bytes).GetKeyId())) ++count;
    }
    return count;
}

OwnershipType IsMineScriptDetailed(const CKeyStore& store, const CScript& script, bool& isInvalid,
                                   SignatureVersion sigVersion)
{
    // Recursive calls share this flag and reset it as well. It becomes true only together with
    // OWN_NO, which Qualifies passes straight up.
    isInvalid = false;
    const bool witness = sigVersion == SIGNATURE_VERSION_WITNESS_V0;

    ScriptType form = ST_NONSTANDARD;
    ScriptSolutions solutions;
    if (!ClassifyScript(script, form, solutions)) {
        // Without a standard form there is nothing to sign for, so a watched script is unsolvable
        // without asking IsSolvable.
        return store.HasWatchScript(script) ? OWN_WATCH_UNSOLVABLE : OWN_NO;
    }

    switch (form) {
    case ST_NONSTANDARD:
    case ST_NULLDATA:
    case ST_WITNESS_UNKNOWN:
        break;
    case ST_PUBKEY:
        // Tested before the key lookup, so the script is refused even when the store does not hold
        // the key.
        if (witness && solutions[0].size() != CPubKey::COMPRESSED_PUBLIC_KEY_SIZE) {
            isInvalid = true;
            return OWN_NO;
        }
        if (store.HaveKey(CPubKey(solutions[0]).GetKeyId())) return OWN_SPENDABLE;
        break;
    case ST_PUBKEYHASH: {
        const CKeyID keyId(Blob160::FromByteVector(solutions[0]));
        if (witness) {
            CPubKey pubkey;
            // The hash does not show which form the key has, so only a public key found in the
            // store can cause a refusal.
            if (store.FindPubKey(keyId, pubkey) && !pubkey.IsCompressed()) {
                isInvalid = true;
                return OWN_NO;
            }
        }
        if (store.HaveKey(keyId)) return OWN_SPENDABLE;
        break;
    }
    case ST_SCRIPTHASH: {
        CScript redeem;
        if (store.FindRedeemScript(CScriptID(Blob160::FromByteVector(solutions[0])), redeem)) {
            // Starts under the legacy rules; if the redeem script is itself a witness program, its
            // own case switches to the witness rules.
            const OwnershipType inner = IsMineScriptDetailed(store, redeem, isInvalid, SIGNATURE_VERSION_LEGACY);
            if (Qualifies(inner, isInvalid)) return inner;
        }
        break;
    }
    case ST_MULTISIG: {
        // Drops the counts m and n at the two ends. ClassifyScript has checked them, so at least
        // one key remains.
        const std::vector<Bytes> keys(solutions.begin() + 1, solutions.end() - 1);
        if (witness) {
            for (const Bytes& key : keys) {
                if (key.size() != CPubKey::COMPRESSED_PUBLIC_KEY_SIZE) {
                    isInvalid = true;
                    return OWN_NO;
                }
            }
        }
        // Some of the keys are not enough to spend.
        if (CountKnownKeys(keys, store) == keys.size()) return OWN_SPENDABLE;
        break;
    }
    case ST_WITNESS_V0_KEYHASH: {
        // A bare witness output counts only once its wrapping script is known.
        if (!store.HasRedeemScript(WrappingScriptId(solutions[0]))) break;
        // A key hash program is spent like a pay-to-public-key-hash script, so that script is
        // rebuilt and judged under the witness rules.
        const CScript keyHashScript = BuildDestinationScript(CKeyID(Blob160::FromByteVector(solutions[0])));
        const OwnershipType inner =
            IsMineScriptDetailed(store, keyHashScript, isInvalid, SIGNATURE_VERSION_WITNESS_V0);
        if (Qualifies(inner, isInvalid)) return inner;
        break;
    }
    case ST_WITNESS_V0_SCRIPTHASH: {
        if (!store.HasRedeemScript(WrappingScriptId(solutions[0]))) break;
        Blob160 id;
        // The program is already the SHA-256 of the witness script. RIPEMD-160 of it therefore
        // equals the script's CScriptID, the id used for the lookup.
        CRipemd160Context().Update(solutions[0].data(), solutions[0].size()).Finish(id.begin());
        CScript witnessScript;
        if (store.FindRedeemScript(CScriptID(id), witnessScript)) {
            const OwnershipType inner =
                IsMineScriptDetailed(store, witnessScript, isInvalid, SIGNATURE_VERSION_WITNESS_V0);
            if (Qualifies(inner, isInvalid)) return inner;
        }
        break;
    }
    }

    // Reached by every form that broke out of the switch. The script is compared as given, with
    // any key-value prefix.
    if (!store.HasWatchScript(script)) return OWN_NO;
    return IsSolvable(store, script) ? OWN_WATCH_SOLVABLE : OWN_WATCH_UNSOLVABLE;
}

OwnershipType IsMineScript(const CKeyStore& store, const CScript& script, SignatureVersion sigVersion)
{
    bool isInvalid = false;
    return IsMineScriptDetailed(store, script, isInvalid, sigVersion);
}

OwnershipType IsMineDestinationDetailed(const CKeyStore& store, const CTxDestination& destination, bool& isInvalid,
                                        SignatureVersion sigVersion)
{
    // The rebuilt script has no key-value prefix, so an output watched only in its prefixed form
    // is not found this way.
    return IsMineScriptDetailed(store, BuildDestinationScript(destination), isInvalid, sigVersion);
}

OwnershipType IsMineDestination(const CKeyStore& store, const CTxDestination& destination,
                                SignatureVersion sigVersion)
{
    bool isInvalid = false;
    return IsMineDestinationDetailed(store, destination, isInvalid, sigVersion);
}
