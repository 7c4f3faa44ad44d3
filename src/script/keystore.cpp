/*
 * Holds private keys, redeem scripts and watched scripts in memory and finds the key id behind a
 * destination. The store's maps share one lock, cs_store, which is recursive because methods call
 * one another while holding it. Storing a compressed key, private or watched, also stores the
 * witness script implied by it. KeyIdOfDestination depends on that script to get from a script
 * hash back to the key.
 */
#include <script/keystore.h>

#include <compat/assertions.h>
#include <util/logging.h>

#include <algorithm>
#include <cstdint>
#include <utility>

// Ends in the concrete store's own AddKeyPubKey, so a store that overrides it sees these keys too.
bool CKeyStore::AddPrivateKey(const CKey& key) { return AddKeyPubKey(key, key.DerivePubKey()); }

bool WatchScriptOrder::operator()(const CScript& a, const CScript& b) const
{
    // Length decides first, so a 25-byte script sorts before a 35-byte one whatever their
    // contents, and bytes are compared only between equal lengths. Equal scripts give false both
    // ways, as an ordered container requires.
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void CBasicKeyStore::AddImpliedWitnessScript(const CPubKey& pubkey)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    const CKeyID key_id = pubkey.GetKeyId();
    // Callers have to put the key into its map first; calling this before the insertion trips the
    // assertion.
    assert(HaveKey(key_id) || mapWatchKeys.count(key_id));
    // Witness scripts take compressed keys only under SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS, so an
    // uncompressed key gets no implied script.
    if (!pubkey.IsCompressed()) return;
    const CScript witness = BuildDestinationScript(WitnessV0KeyHash(key_id));
    // Stored under its script hash, so the key's witness program wrapped in pay-to-script-hash is
    // recognised without a separate AddCScript. Adding the same key again just writes the same
    // entry.
    mapRedeemScripts[CScriptID(witness)] = witness;
}

bool CBasicKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    // Derived before the lock is taken: readers need not wait for the curve.
    CStoredKey stored(key);
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    // The entry is filed under the id of the pubkey passed in, which the caller must have matched
    // to key; an earlier entry with that id is replaced.
    mapPrivateKeys.insert_or_assign(pubkey.GetKeyId(), std::move(stored));
    AddImpliedWitnessScript(pubkey);
    return true;
}

namespace {

// The bytes DerivePubKey gives for the point of pubkey: a hybrid header
// (6 or 7) says the same point as the plain uncompressed header 4.
CPubKey DerivedForm(const CPubKey& pubkey)
{
    // Indexing needs a non-empty key; AddMatchedKeyPubKey has checked IsValid by then.
    if (pubkey[0] != 6 && pubkey[0] != 7) return pubkey;
    unsigned char plain[CPubKey::PUBLIC_KEY_SIZE];
    std::copy(pubkey.begin(), pubkey.end(), plain);
    plain[0] = 4;
    return CPubKey(plain, plain + sizeof(plain));
}

} // namespace

bool CBasicKeyStore::AddMatchedKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    // Not the virtual slot: a derived store may write what its caller already holds.
    if (!key.IsValid() || !pubkey.IsValid() || key.IsCompressed() != pubkey.IsCompressed()) {
        // Without a valid, equally compressed pair the given bytes cannot stand in for the derived
        // key, so this takes the path that works from the private key alone.
        return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    }
    // Hands over the public key already known. The entry is still filed under the id of the
    // original bytes, so a key with header 6 or 7 is found by that id while its stored public key
    // begins with 4.
    CStoredKey stored(key, DerivedForm(pubkey));
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    mapPrivateKeys.insert_or_assign(pubkey.GetKeyId(), std::move(stored));
    AddImpliedWitnessScript(pubkey);
    return true;
}

bool CBasicKeyStore::HaveKey(const CKeyID& id) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return mapPrivateKeys.count(id) > 0;
}

bool CBasicKeyStore::FindKey(const CKeyID& id, CKey& key) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    const auto it = mapPrivateKeys.find(id);
    if (it == mapPrivateKeys.end()) return false;
    // Copied out under the lock, so the caller's key does not depend on later changes to the map.
    // On false, key is untouched.
    key = it->second.key;
    return true;
}

std::set<CKeyID> CBasicKeyStore::ListKeyIds() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    // A snapshot: keys added after the lock is released are not in it.
    std::set<CKeyID> ids;
    for (const auto& entry : mapPrivateKeys) ids.insert(entry.first);
    return ids;
}

bool CBasicKeyStore::FindPubKey(const CKeyID& id, CPubKey& pubkey) const
{
    bool held = false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_store);
        // The derived store's HaveKey says which private keys count.
        held = HaveKey(id);
        // An entry the derived store's HaveKey does not acknowledge is passed over, and the search
        // goes on to the watched keys.
        const auto stored = held ? mapPrivateKeys.find(id) : mapPrivateKeys.end();
        if (stored != mapPrivateKeys.end()) {
            pubkey = stored->second.pubkey;
            return true;
        }
    }
    if (held) {
        // A derived store that keeps its private keys elsewhere.
        CKey key;
        // The lock is free here, so deriving the public key does not hold up other threads.
        if (FindKey(id, key)) {
            pubkey = key.DerivePubKey();
            return true;
        }
    }
    // Watched public keys come last, and are also reached when HaveKey said yes but FindKey could
    // not deliver the key.
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    const auto it = mapWatchKeys.find(id);
    if (it == mapWatchKeys.end()) return false;
    pubkey = it->second;
    return true;
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    // Such a script could never be pushed to spend its output.
    if (redeemScript.size() > MAX_PUSH_BYTES) {
        return ReportError("CBasicKeyStore::AddCScript(): redeemScripts > %i bytes are invalid",
                           static_cast<uint32_t>(MAX_PUSH_BYTES));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    // A script of exactly MAX_PUSH_BYTES is accepted. The entry is indexed by the script's own
    // hash, so adding it twice changes nothing.
    mapRedeemScripts[CScriptID(redeemScript)] = redeemScript;
    return true;
}

bool CBasicKeyStore::HasRedeemScript(const CScriptID& id) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return mapRedeemScripts.count(id) > 0;
}

std::set<CScriptID> CBasicKeyStore::ListRedeemScriptIds() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    std::set<CScriptID> ids;
    for (const auto& entry : mapRedeemScripts) ids.insert(entry.first);
    return ids;
}

bool CBasicKeyStore::FindRedeemScript(const CScriptID& id, CScript& redeemScript) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    const auto it = mapRedeemScripts.find(id);
    if (it == mapRedeemScripts.end()) return false;
    redeemScript = it->second;
    return true;
}

bool CBasicKeyStore::AddWatchScript(const CScript& script)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    setWatchScripts.insert(script);
    CPubKey pubkey;
    // A pay-to-public-key script contains the whole key, so FindPubKey can answer for it later.
    // Other scripts carry at most a hash and are only put in the set. The key goes into
    // mapWatchKeys first because AddImpliedWitnessScript asserts that it is there.
    if (ParsePayToPubKeyScript(script, pubkey)) {
        mapWatchKeys.insert_or_assign(pubkey.GetKeyId(), pubkey);
        AddImpliedWitnessScript(pubkey);
    }
    return true;
}

bool CBasicKeyStore::RemoveWatchScript(const CScript& script)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    // Erasing a script that was not watched is no error; the result is true either way.
    setWatchScripts.erase(script);
    CPubKey pubkey;
    // The implied witness script stays: redeem scripts are never removed.
    if (ParsePayToPubKeyScript(script, pubkey)) mapWatchKeys.erase(pubkey.GetKeyId());
    return true;
}

bool CBasicKeyStore::HasWatchScript(const CScript& script) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return setWatchScripts.count(script) > 0;
}

bool CBasicKeyStore::HasAnyWatchScript() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return !setWatchScripts.empty();
}

bool ParsePayToPubKeyScript(const CScript& script, CPubKey& pubkey)
{
    CScript::const_iterator pc = script.begin();
    ScriptOpcode op;
    std::vector<unsigned char> data;
    if (!script.ReadOp(pc, op, data)) return false;
    // Opcodes up to OP_PUSHDATA4 are the data pushes. The size range is a cheap first filter for
    // the 33- and 65-byte forms; IsValidPoint then decides on the key itself.
    if (op > OP_PUSHDATA4 || data.size() < 33 || data.size() > 65) return false;
    const CPubKey key(data);
    if (!key.IsValidPoint()) return false;
    if (!script.ReadOp(pc, op) || op != OP_CHECKSIG) return false;
    // A truncated push after the OP_CHECKSIG reads as the end of the script.
    if (pc != script.end() && script.ReadOp(pc, op)) return false;
    // Assigned only once the whole script has matched, so a false result leaves the caller's
    // pubkey alone.
    pubkey = key;
    return true;
}

namespace {

struct KeyIdVisitor {
    const CKeyStore& store;

    CKeyID operator()(const CKeyID& id) const { return id; }
    // A version 0 key-hash program holds the same hash as the key id, so only the type changes.
    CKeyID operator()(const WitnessV0KeyHash& hash) const { return CKeyID(hash); }
    CKeyID operator()(const CScriptID& id) const
    {
        CScript script;
        CTxDestination inner;
        // Looks one level deep: the stored script must itself be a witness key hash. An unknown
        // script hash, or one whose script is a multisignature, ends in the default id below.
        if (store.FindRedeemScript(id, script) && GetDestinationFromScript(script, inner)) {
            if (const WitnessV0KeyHash* hash = std::get_if<WitnessV0KeyHash>(&inner)) return CKeyID(*hash);
        }
        return CKeyID();
    }
    // Catches each destination type without an overload of its own, so a type added to the variant
    // compiles and yields the default id until it gets one.
    template <typename Other>
    CKeyID operator()(const Other&) const
    {
        return CKeyID();
    }
};

} // namespace

// A default CKeyID means no single key was found. For a plain key hash the id comes back without
// asking the store, so a caller still has to check that the key is held.
CKeyID KeyIdOfDestination(const CKeyStore& store, const CTxDestination& destination)
{
    return std::visit(KeyIdVisitor{store}, destination);
}
