// The key store: what signing and the ownership test may look up. CKeyStore
// is the interface the encrypted store and the wallet derive from;
// CBasicKeyStore keeps private keys, watch keys, redeem scripts and watched
// output scripts in memory.
//
// Every lookup that a derived store may answer differently goes through a
// virtual call, so the derived store's view is the one used. Lookups that
// find nothing return false and leave their target as it was. Adding again
// replaces or keeps the entry and is not an error.
//
// Thread-safety: each CBasicKeyStore guards its containers with one
// recursive mutex, cs_store, held for the body of every operation; derived
// stores guard their own containers with the same lock and call the base
// while holding it. AddPrivateKey, FindPubKey and KeyIdOfDestination are
// not atomic: they make several locked calls.
#ifndef YELT_SCRIPT_KEYSTORE_H
#define YELT_SCRIPT_KEYSTORE_H

#include <script/key.h>
#include <script/pubkey.h>
#include <script/script.h>
#include <script/script_text.h> // MAX_PUSH_BYTES
#include <script/standard.h>

#include <map>
#include <mutex>
#include <set>

class CKeyStore
{
public:
    virtual ~CKeyStore() = default;

    /** Stores key under pubkey's key id (the two are not compared). */
    virtual bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) = 0;
    /** AddKeyPubKey with the public key derived from key. */
    virtual bool AddPrivateKey(const CKey& key);
    /** A private key is stored under id. */
    virtual bool HaveKey(const CKeyID& id) const = 0;
    /** Copies the private key stored under id into key. */
    virtual bool FindKey(const CKeyID& id, CKey& key) const = 0;
    /** The ids of all private keys (not of keys only watched). */
    virtual std::set<CKeyID> ListKeyIds() const = 0;
    /** The public key of id: from its private key, else from a watched script. */
    virtual bool FindPubKey(const CKeyID& id, CPubKey& pubkey) const = 0;

    /** Stores a redeem script under its script id; false for a script the interpreter could never push. */
    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HasRedeemScript(const CScriptID& id) const = 0;
    virtual std::set<CScriptID> ListRedeemScriptIds() const = 0;
    virtual bool FindRedeemScript(const CScriptID& id, CScript& redeemScript) const = 0;

    /** Watches an output script (and learns its key when it pays to one). Always true. */
    virtual bool AddWatchScript(const CScript& script) = 0;
    /** Stops watching it and forgets the key it taught. Always true. */
    virtual bool RemoveWatchScript(const CScript& script) = 0;
    /** These exact bytes are watched. */
    virtual bool HasWatchScript(const CScript& script) const = 0;
    virtual bool HasAnyWatchScript() const = 0;
};

/** Watched scripts in order of length, then of bytes (as unsigned). */
struct WatchScriptOrder {
    bool operator()(const CScript& a, const CScript& b) const;
};

/**
 * A stored private key with its public key, kept beside it: the ownership
 * test and signing look public keys up for every output they meet, and
 * deriving one is a curve multiplication. The public key is the key's own
 * (compressed or not as the key says): derived once when the key is stored,
 * or taken from a caller that has already matched it to the key.
 */
struct CStoredKey {
    CKey key;
    CPubKey pubkey;

    CStoredKey() = default;
    // Not explicit: a key assigned into the store's map brings its public key.
    CStoredKey(const CKey& keyIn) : key(keyIn), pubkey(keyIn.DerivePubKey()) {}
    CStoredKey(const CKey& keyIn, const CPubKey& matched) : key(keyIn), pubkey(matched) {}
};

class CBasicKeyStore : public CKeyStore
{
public:
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& id) const override;
    bool FindKey(const CKeyID& id, CKey& key) const override;
    std::set<CKeyID> ListKeyIds() const override;
    bool FindPubKey(const CKeyID& id, CPubKey& pubkey) const override;

    /**
     * Longer than MAX_PUSH_BYTES (the most a spender can push): logs an
     * error line, stores nothing, false.
     */
    bool AddCScript(const CScript& redeemScript) override;
    bool HasRedeemScript(const CScriptID& id) const override;
    std::set<CScriptID> ListRedeemScriptIds() const override;
    bool FindRedeemScript(const CScriptID& id, CScript& redeemScript) const override;

    bool AddWatchScript(const CScript& script) override;
    bool RemoveWatchScript(const CScript& script) override;
    bool HasWatchScript(const CScript& script) const override;
    bool HasAnyWatchScript() const override;

protected:
    /**
     * AddKeyPubKey for a pair its caller has already matched (the pair was
     * checked, or a check hash over both was found right, as a wallet load
     * does): the public key is kept in the form the key derives (a hybrid
     * form as its plain uncompressed one) and not derived again. A pair
     * whose compression differs (or an invalid one) is not matched: its key
     * is derived, as CBasicKeyStore::AddKeyPubKey does.
     */
    bool AddMatchedKeyPubKey(const CKey& key, const CPubKey& pubkey);

    /**
     * For a compressed key, stores the version-0 witness output of its key
     * id (OP_0 <20 bytes>) as a redeem script, so that the key's witness
     * output, bare or wrapped in pay-to-script-hash, is recognised and
     * signable. Written into the map directly: derived stores do not persist
     * it. REQUIRES: cs_store held; the key is known as a private or watch key.
     */
    void AddImpliedWitnessScript(const CPubKey& pubkey);

    mutable std::recursive_mutex cs_store;
    std::map<CKeyID, CStoredKey> mapPrivateKeys;       // guarded by cs_store
    std::map<CKeyID, CPubKey> mapWatchKeys;            // guarded by cs_store
    std::map<CScriptID, CScript> mapRedeemScripts;     // guarded by cs_store
    std::set<CScript, WatchScriptOrder> setWatchScripts; // guarded by cs_store
};

/**
 * True when script is one push of a valid public key (33 to 65 bytes in any
 * push form) followed by OP_CHECKSIG and nothing more (trailing bytes that
 * are only a truncated push count as the end); pubkey is then that key and
 * is otherwise left as it was.
 */
[[nodiscard]] bool ParsePayToPubKeyScript(const CScript& script, CPubKey& pubkey);

/**
 * The one key behind a destination: a key id or a witness key hash as it
 * is, a script id whose stored script is a witness key-hash output; the
 * zero id for everything else.
 */
CKeyID KeyIdOfDestination(const CKeyStore& store, const CTxDestination& destination);

#endif // YELT_SCRIPT_KEYSTORE_H
