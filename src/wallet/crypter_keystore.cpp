// CCryptoKeyStore: the key store with encrypted private keys.
#include <wallet/crypter.h>

#include <support/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <algorithm>
#include <mutex>

// Wipes the master key while its buffer still exists, so a store destroyed while unlocked needs no
// LockKeyStore call first.
CCryptoKeyStore::~CCryptoKeyStore()
{
    CleanseMemory(vchActiveMasterKey.data(), vchActiveMasterKey.size());
}

// LockKeyStore, UnlockKeyStoreWith, StoreCryptedKey and StoreDamagedCryptedKey all pass through
// here, some with cs_store already held, which the recursive mutex allows. The flag is tested
// before the plain map, so the plain keys still present during EncryptAllKeys do not cause a
// refusal.
bool CCryptoKeyStore::MarkEncrypted()
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (fEncrypted) return true;
    if (!mapPrivateKeys.empty()) return false;
    fEncrypted = true;
    return true;
}

bool CCryptoKeyStore::IsKeyStoreLocked() const
{
    // A plain store has an empty master key too, so without this test it would count as locked.
    if (!fEncrypted) return false;
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return vchActiveMasterKey.empty();
}

bool CCryptoKeyStore::LockKeyStore()
{
    // Locking an empty plain store turns it into an encrypted one, after which AddKeyPubKey
    // refuses keys until an unlock.
    if (!MarkEncrypted()) return false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_store);
        // Wiped now, not when the buffer is next reused or released.
        CleanseMemory(vchActiveMasterKey.data(), vchActiveMasterKey.size());
        vchActiveMasterKey.clear();
    }
    RaiseCryptoStatusChanged();
    return true;
}

// Two flags decide the result: successes alone unlock, failures alone or no keys at all give
// WRONG_KEY, and a mix gives DAMAGED. With keys A, B and C of which only A is broken, A fails, B
// decrypts and the loop stops there with both flags set.
CCryptoKeyStore::UnlockOutcome CCryptoKeyStore::UnlockKeyStoreWith(const SecureBytes& masterKey)
{
    {
        std::lock_guard<std::recursive_mutex> lock(cs_store);
        if (!MarkEncrypted()) return UnlockOutcome::WRONG_KEY;
        bool sawFailure = false;
        bool sawSuccess = false;
        for (const auto& entry : mapEncryptedKeys) {
            CKey key;
            if (!DecryptPrivateKey(masterKey, entry.second.second, entry.second.first, key)) {
                sawFailure = true;
                // A key that fails before any decrypted may be the damaged
                // one or the first of a wrong key: the next keys tell.
                if (sawSuccess) break;
                continue;
            }
            sawSuccess = true;
            // One success is enough when an earlier failure already shows a mix, or when a past
            // unlock has tested the whole map; otherwise the walk goes on to the remaining keys.
            if (sawFailure || fAllKeysVerified) break;
        }
        // Damaged records count only once some key has decrypted; before that the master key
        // itself is unproven and the answer stays WRONG_KEY.
        if (sawSuccess && !m_damagedCryptedKeys.empty()) sawFailure = true;
        if (sawSuccess && sawFailure) {
            size_t decrypted = 0;
            // The loop may have stopped early, so the count needs a full walk. With 10 stored keys
            // of which 2 fail, plus 1 damaged record, the log says 3 of 11.
            const size_t failed = UndecryptableKeys(masterKey, decrypted).size() + m_damagedCryptedKeys.size();
            LogMessage("The wallet is probably corrupted: Some keys decrypt but not all.\n");
            LogMessage("%u of the wallet's %u encrypted keys do not decrypt under its master key; the wallet stays "
                       "locked\n",
                       static_cast<unsigned>(failed),
                       static_cast<unsigned>(mapEncryptedKeys.size() + m_damagedCryptedKeys.size()));
            for (const std::vector<unsigned char>& recordKey : m_damagedCryptedKeys) {
                const std::vector<unsigned char> held = HeldPubKey(recordKey);
                LogMessage("The encrypted key record of the public key %s (as the file holds it) is damaged: no "
                           "valid public key, so its secret cannot be decrypted\n",
                           HexEncode(held.begin(), held.end()));
            }
            return UnlockOutcome::DAMAGED;
        }
        // An empty map arrives here with both flags false, so a store without encrypted keys is
        // not unlocked by any master key.
        if (sawFailure || !sawSuccess) return UnlockOutcome::WRONG_KEY;
        // Taken only after all the tests, so a failed attempt on an unlocked store leaves it
        // unlocked under the key it had.
        vchActiveMasterKey = masterKey;
        fAllKeysVerified = true;
    }
    RaiseCryptoStatusChanged();
    return UnlockOutcome::UNLOCKED;
}

// A key counts as failed on any false from DecryptPrivateKey, including a secret that decrypts but
// belongs to another public key.
std::vector<CKeyID> CCryptoKeyStore::UndecryptableKeys(const SecureBytes& masterKey, size_t& decrypted) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    std::vector<CKeyID> failed;
    decrypted = 0;
    for (const auto& entry : mapEncryptedKeys) {
        CKey key;
        if (DecryptPrivateKey(masterKey, entry.second.second, entry.second.first, key)) {
            ++decrypted;
        } else {
            failed.push_back(entry.first);
        }
    }
    return failed;
}

bool CCryptoKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!fEncrypted) return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    if (IsKeyStoreLocked()) return false;
    const SecureBytes secret(key.begin(), key.end());
    std::vector<unsigned char> crypted;
    if (!EncryptPrivateKey(vchActiveMasterKey, secret, EncryptedKeyIvSource(pubkey), crypted)) return false;
    // This call is virtual, so a derived store's override also receives the keys added here, as it
    // does those converted by EncryptAllKeys.
    return StoreCryptedKey(pubkey, crypted);
}

bool CCryptoKeyStore::AddMatchedKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    // Encrypting needs no public key derived, so only the plain store differs.
    if (!fEncrypted) return CBasicKeyStore::AddMatchedKeyPubKey(key, pubkey);
    // The qualified name bypasses virtual dispatch; a plain call would run a derived store's
    // AddKeyPubKey.
    return CCryptoKeyStore::AddKeyPubKey(key, pubkey);
}

bool CCryptoKeyStore::StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!MarkEncrypted()) return false;
    mapEncryptedKeys[pubkey.GetKeyId()] = std::make_pair(pubkey, cryptedSecret);
    AddImpliedWitnessScript(pubkey);
    return true;
}

// Looks only for an entry and decrypts nothing, so a locked store still reports keys that FindKey
// cannot deliver.
bool CCryptoKeyStore::HaveKey(const CKeyID& id) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!fEncrypted) return CBasicKeyStore::HaveKey(id);
    return mapEncryptedKeys.count(id) > 0;
}

bool CCryptoKeyStore::FindKey(const CKeyID& id, CKey& key) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!fEncrypted) return CBasicKeyStore::FindKey(id, key);
    const auto it = mapEncryptedKeys.find(id);
    if (it == mapEncryptedKeys.end()) return false;
    // While the store is locked the master key is empty, SetCipherKey refuses its length and the
    // result is false, so no separate lock test is needed.
    return DecryptPrivateKey(vchActiveMasterKey, it->second.second, it->second.first, key);
}

bool CCryptoKeyStore::FindPubKey(const CKeyID& id, CPubKey& pubkey) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!fEncrypted) return CBasicKeyStore::FindPubKey(id, pubkey);
    const auto it = mapEncryptedKeys.find(id);
    // An id with no encrypted secret may still have a public key known to the base store, so the
    // search goes on there.
    if (it == mapEncryptedKeys.end()) return CBasicKeyStore::FindPubKey(id, pubkey);
    pubkey = it->second.first;
    return true;
}

std::set<CKeyID> CCryptoKeyStore::ListKeyIds() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!fEncrypted) return CBasicKeyStore::ListKeyIds();
    std::set<CKeyID> ids;
    for (const auto& entry : mapEncryptedKeys) ids.insert(entry.first);
    return ids;
}

// Damaged records sit in a list of their own and are left out here, unlike in the total that
// UnlockKeyStoreWith logs.
size_t CCryptoKeyStore::CountEncryptedKeys() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return mapEncryptedKeys.size();
}

bool CCryptoKeyStore::StoreDamagedCryptedKey(const std::vector<unsigned char>& recordKey)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!MarkEncrypted()) return false;
    // The same record handed in twice is kept once, so the counts logged by a failed unlock are
    // not inflated.
    if (std::find(m_damagedCryptedKeys.begin(), m_damagedCryptedKeys.end(), recordKey) == m_damagedCryptedKeys.end()) {
        m_damagedCryptedKeys.push_back(recordKey);
    }
    return true;
}

std::vector<std::vector<unsigned char>> CCryptoKeyStore::DamagedCryptedKeys() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    return m_damagedCryptedKeys;
}

std::vector<unsigned char> CCryptoKeyStore::HeldPubKey(const std::vector<unsigned char>& recordKey)
{
    // An empty record key has no length byte to skip, and stepping past its end would be undefined
    // behaviour.
    return std::vector<unsigned char>(recordKey.begin() + (recordKey.empty() ? 0 : 1), recordKey.end());
}

std::vector<CPubKey> CCryptoKeyStore::KeysOfDamagedPubKey(const std::vector<unsigned char>& recordKey)
{
    std::vector<CPubKey> keys;
    const std::vector<unsigned char> held = HeldPubKey(recordKey);
    if (held.empty()) return keys;
    // 0x02 and 0x03 head compressed points and 0x04 uncompressed ones. An x on the curve has two y
    // values, so one compressed record can give two candidates.
    for (const unsigned char header : {0x02, 0x03, 0x04}) {
        std::vector<unsigned char> bytes = held;
        bytes[0] = header;
        CPubKey candidate;
        candidate.Set(bytes.begin(), bytes.end());
        if (candidate.IsValid() && candidate.IsValidPoint()) keys.push_back(candidate);
    }
    return keys;
}

// True means possible, not certain. The candidates are rebuilt and hashed on each call, so the
// cost grows with the number of damaged records.
bool CCryptoKeyStore::MayBeDamagedCryptedKey(const CKeyID& id) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    for (const std::vector<unsigned char>& recordKey : m_damagedCryptedKeys) {
        for (const CPubKey& candidate : KeysOfDamagedPubKey(recordKey)) {
            if (candidate.GetKeyId() == id) return true;
        }
    }
    return false;
}

bool CCryptoKeyStore::EncryptAllKeys(const SecureBytes& masterKey)
{
    std::lock_guard<std::recursive_mutex> lock(cs_store);
    if (!mapEncryptedKeys.empty() || fEncrypted) return false;
    // Set before the loop because StoreCryptedKey goes through MarkEncrypted, which would refuse
    // while the plain map still has keys.
    fEncrypted = true;
    for (const auto& entry : mapPrivateKeys) {
        const CKey& key = entry.second.key;
        const CPubKey& pubkey = entry.second.pubkey;
        const SecureBytes secret(key.begin(), key.end());
        std::vector<unsigned char> crypted;
        if (!EncryptPrivateKey(masterKey, secret, EncryptedKeyIvSource(pubkey), crypted)) return false;
        if (!StoreCryptedKey(pubkey, crypted)) return false;
    }
    // Reached only when every key has its encrypted copy; after an earlier return the plain map is
    // still whole. The master key is not kept, so an unlock must follow before keys can be used.
    mapPrivateKeys.clear();
    return true;
}
