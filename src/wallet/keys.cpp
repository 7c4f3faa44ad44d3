// The wallet's keys and scripts above the key store: new keys (HD or
// random) with their birth metadata, the HD chain, the feature version,
// redeem and watched scripts with their records, and the destinations of a
// key or a script.
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <crypto/sha256.h>
#include <script/script_text.h>
#include <signing/sign.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <wallet/storage/recordkinds.h>
#include <wallet/walletdb.h>

#include <stdexcept>
#include <string>

namespace {

constexpr uint32_t HARDENED = 0x80000000;

std::runtime_error OperationError(const char* operation, const char* reason)
{
    return std::runtime_error(std::string(operation) + ": " + reason);
}

// Points the crypted-key writes at a caller's handle for one call.
class CryptedKeyHandleScope
{
public:
    CryptedKeyHandleScope(CWalletDB*& slot, CWalletDB* handle, bool engage) : m_slot(slot), m_engaged(engage)
    {
        if (m_engaged) m_slot = handle;
    }
    ~CryptedKeyHandleScope()
    {
        if (m_engaged) m_slot = nullptr;
    }
    CryptedKeyHandleScope(const CryptedKeyHandleScope&) = delete;
    CryptedKeyHandleScope& operator=(const CryptedKeyHandleScope&) = delete;

private:
    CWalletDB*& m_slot;
    bool m_engaged;
};

// A record of this very key that the file holds and memory does not: an
// earlier batch's write that the library took though its write-out failed.
// It is written again, the same bytes, so that this batch's write-out
// carries it; false for any other record there.
template <typename Value, typename Same>
bool RewriteHeldRecord(CWalletDB& db, const std::string& kind, const CPubKey& pubkey, const Value& value,
                       const CKeyBirthMetadata& meta, Same same)
{
    CDB& file = db.Database();
    Value held;
    if (!file.Read(std::make_pair(kind, pubkey), held) || !same(held, value)) return false;
    return file.Write(std::make_pair(walletrecord::KEYMETA, pubkey), meta) && file.Write(std::make_pair(kind, pubkey), value);
}

} // namespace

bool DeriveHDAccountKey(const CKey& masterSecret, CExtendedKey& account)
{
    if (!masterSecret.IsValid()) return false;
    CExtendedKey master;
    master.SetMasterFromSeed(masterSecret.begin(), masterSecret.size());
    return master.key.IsValid() && master.DeriveChild(account, HARDENED);
}

void CWallet::UpdateEarliestKeyTime(int64_t birthTime)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (birthTime <= 1) {
        nEarliestKeyTime = 1;
    } else if (nEarliestKeyTime == 0 || birthTime < nEarliestKeyTime) {
        nEarliestKeyTime = birthTime;
    }
}

bool CWallet::CanSupportFeature(int32_t feature) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return nWalletFeatureMaxVersion >= feature;
}

bool CWallet::RaiseMinimumVersion(int32_t version, CWalletDB* db, bool fExplicit)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (nWalletFeatureVersion >= version) return true;
    if (fExplicit && version > nWalletFeatureMaxVersion) version = FEATURE_COMPRPUBKEY;
    // The feature version only grows, also when the explicit fallback lies below it.
    if (nWalletFeatureVersion >= version) return true;
    nWalletFeatureVersion = version;
    if (version > nWalletFeatureMaxVersion) nWalletFeatureMaxVersion = version;
    if (nWalletFeatureVersion > FEATURE_WALLETCRYPT) {
        if (db != nullptr) {
            (void)db->StoreMinVersion(nWalletFeatureVersion);
        } else {
            CWalletDB own(*pwalletdbFile, "r+");
            (void)own.StoreMinVersion(nWalletFeatureVersion);
        }
    }
    return true;
}

bool CWallet::HasHDMasterKey() const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return !hdChainState.masterKeyId.IsZero();
}

CPubKey CWallet::GenerateNewKey(CWalletDB& db, bool internal)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const bool compressed = CanSupportFeature(FEATURE_COMPRPUBKEY);
    CKey secret;
    CKeyBirthMetadata meta(CurrentTimeSeconds());
    if (HasHDMasterKey()) {
        DeriveNewChildKey(db, meta, secret, CanSupportFeature(FEATURE_HD_SPLIT) && internal);
    } else {
        secret.GenerateRandom(compressed);
    }
    if (compressed) (void)RaiseMinimumVersion(FEATURE_COMPRPUBKEY, nullptr, false);

    const CPubKey pubkey = secret.DerivePubKey();
    assert(secret.VerifyPubKey(pubkey));
    mapKeyBirthMetadata[pubkey.GetKeyId()] = meta;
    UpdateEarliestKeyTime(meta.nBirthTime);
    if (!AddKeyPubKeyWithHandle(db, secret, pubkey)) {
        // The records go first, so an unlocked store's refusal is the file's.
        if (IsKeyStoreLocked()) throw OperationError("GenerateNewKey", "AddKey failed");
        throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    return pubkey;
}

void CWallet::DeriveNewChildKey(CWalletDB& db, CKeyBirthMetadata& meta, CKey& secret, bool internal)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CKey master;
    if (!FindKey(hdChainState.masterKeyId, master)) throw OperationError("DeriveNewChildKey", "Master key not found");
    assert(!internal || CanSupportFeature(FEATURE_HD_SPLIT));

    CExtendedKey account;
    CExtendedKey chain;
    if (!DeriveHDAccountKey(master, account) || !account.DeriveChild(chain, HARDENED | (internal ? 1 : 0))) {
        throw OperationError("DeriveNewChildKey", "key derivation failed");
    }
    uint32_t& counter = internal ? hdChainState.nInternalChildIndex : hdChainState.nExternalChildIndex;
    CExtendedKey child;
    while (true) {
        // Child numbers are 31 bits: the hardened bit is the derivation's,
        // so the next number past 0x7FFFFFFF would name an earlier child.
        if (counter >= HARDENED) throw OperationError("DeriveNewChildKey", "no child number left on the HD chain");
        const uint32_t number = counter;
        ++counter;
        // A child the curve rejects is passed over, as the derivation rules say.
        if (!chain.DeriveChild(child, number | HARDENED)) continue;
        meta.strHdKeyPath = std::string(internal ? "m/0'/1'/" : "m/0'/0'/") + std::to_string(number) + "'";
        // Keys already present (a restored copy) are skipped.
        if (!HaveKey(child.key.DerivePubKey().GetKeyId())) break;
    }
    secret = child.key;
    meta.hdSeedKeyId = hdChainState.masterKeyId;
    if (!db.StoreHDChain(hdChainState)) throw WalletFileNotWritten(pwalletdbFile->FileName());
}

CPubKey CWallet::GenerateNewHDMasterKey()
{
    CKey secret;
    secret.GenerateRandom(true);
    const CPubKey pubkey = secret.DerivePubKey();
    assert(secret.VerifyPubKey(pubkey));
    CKeyBirthMetadata meta(CurrentTimeSeconds());
    meta.strHdKeyPath = "m";
    meta.hdSeedKeyId = pubkey.GetKeyId();

    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    mapKeyBirthMetadata[pubkey.GetKeyId()] = meta;
    if (!AddKeyPubKey(secret, pubkey)) {
        if (IsKeyStoreLocked()) throw OperationError("GenerateNewHDMasterKey", "AddKeyPubKey failed");
        throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    return pubkey;
}

bool CWallet::InstallHDMasterKey(const CPubKey& pubkey)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CHDChainState chain;
    chain.nChainVersion =
        CanSupportFeature(FEATURE_HD_SPLIT) ? CHDChainState::VERSION_SPLIT : CHDChainState::VERSION_BASE;
    chain.masterKeyId = pubkey.GetKeyId();
    return SetHDChain(chain, false);
}

bool CWallet::SetHDChain(const CHDChainState& chain, bool memoryOnly)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (!memoryOnly) {
        CWalletDB db(*pwalletdbFile, "r+");
        if (!db.StoreHDChain(chain)) throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    hdChainState = chain;
    return true;
}

bool CWallet::LoadKeyMetaRecord(const CKeyID& id, const CKeyBirthMetadata& meta)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    UpdateEarliestKeyTime(meta.nBirthTime);
    mapKeyBirthMetadata[id] = meta;
    return true;
}

bool CWallet::LoadScriptMetaRecord(const CScriptID& id, const CKeyBirthMetadata& meta)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    UpdateEarliestKeyTime(meta.nBirthTime);
    mapScriptBirthMetadata[id] = meta;
    return true;
}

bool CWallet::AddKeyPubKey(const CKey& secret, const CPubKey& pubkey)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+");
    return AddKeyPubKeyWithHandle(db, secret, pubkey);
}

bool CWallet::AddKeyPubKeyWithHandle(CWalletDB& db, const CKey& secret, const CPubKey& pubkey)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (IsEncrypted()) {
        // During encryption the encryption's handle stays the one written through.
        const CryptedKeyHandleScope scope(m_cryptedKeyHandle, &db, pwalletdbEncryption == nullptr);
        // The "ckey" record is written before the store holds the key.
        if (!CCryptoKeyStore::AddKeyPubKey(secret, pubkey)) return false;
    } else {
        // The records first: a key held without them would be lost at the next
        // start, and an import of it again would answer that it is there.
        const CPrivKey der = secret.ExportDer();
        const CKeyBirthMetadata& meta = mapKeyBirthMetadata[pubkey.GetKeyId()];
        // A file torn by a crash and opened without its logs can hold a key's
        // metadata without the key: that record, not the disk, refused this one.
        if (!db.StoreKey(pubkey, der, meta) && !db.StoreKeyOverLeftMetadata(pubkey, der, meta)) return false;
        if (!CCryptoKeyStore::AddKeyPubKey(secret, pubkey)) return false;
    }

    StopWatchingOwnedKey(pubkey);
    return true;
}

void CWallet::StopWatchingOwnedKey(const CPubKey& pubkey)
{
    // A key now owned is no longer only watched.
    const CScript keyHashScript = BuildDestinationScript(pubkey.GetKeyId());
    if (HasWatchScript(keyHashScript)) (void)RemoveWatchScript(keyHashScript);
    const CScript keyScript = BuildPubKeyScript(pubkey);
    if (HasWatchScript(keyScript)) (void)RemoveWatchScript(keyScript);
}

bool CWallet::WriteKeyRecord(CWalletDB& db, const CKey& secret, const CPubKey& pubkey,
                             std::vector<unsigned char>& cryptedSecret)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    cryptedSecret.clear();
    const CKeyBirthMetadata& meta = mapKeyBirthMetadata[pubkey.GetKeyId()];
    if (!IsEncrypted()) {
        const CPrivKey der = secret.ExportDer();
        if (db.StoreKey(pubkey, der, meta) || db.StoreKeyOverLeftMetadata(pubkey, der, meta)) return true;
        CPrivateKeyRecord record;
        record.vchPrivKey = der;
        record.checkHash = PrivateKeyCheckHash(pubkey, der);
        return RewriteHeldRecord(db, walletrecord::KEY, pubkey, record, meta,
                                 [](const CPrivateKeyRecord& a, const CPrivateKeyRecord& b) {
                                     return a.vchPrivKey == b.vchPrivKey;
                                 });
    }
    {
        std::lock_guard<std::recursive_mutex> storeLock(cs_store);
        if (IsKeyStoreLocked()) return false;
        const SecureBytes plain(secret.begin(), secret.end());
        if (!EncryptPrivateKey(vchActiveMasterKey, plain, EncryptedKeyIvSource(pubkey), cryptedSecret)) return false;
    }
    // During an encryption its handle is the one written through.
    CWalletDB& target = m_cryptedKeyHandle != nullptr ? *m_cryptedKeyHandle : db;
    return target.StoreCryptedKey(pubkey, cryptedSecret, meta) ||
           RewriteHeldRecord(target, walletrecord::CKEY, pubkey, cryptedSecret, meta,
                             [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
                                 return a == b;
                             });
}

bool CWallet::WriteOwnedKeyUnwatch(CWalletDB& db, const CPubKey& pubkey)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    for (const CScript& script : {BuildDestinationScript(pubkey.GetKeyId()), BuildPubKeyScript(pubkey)}) {
        if (HasWatchScript(script) && !db.RemoveWatchOnly(script)) return false;
    }
    return true;
}

bool CWallet::AddWrittenKey(const CKey& secret, const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const bool added = IsEncrypted() ? CCryptoKeyStore::StoreCryptedKey(pubkey, cryptedSecret)
                                     : CCryptoKeyStore::AddKeyPubKey(secret, pubkey);
    if (!added) return false;
    StopWatchingOwnedKey(pubkey);
    return true;
}

bool CWallet::StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret)
{
    // The wallet lock first: the key store's lock is only ever taken inside it.
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    {
        // A store with plain keys takes no encrypted one: nothing is written for it.
        std::lock_guard<std::recursive_mutex> storeLock(cs_store);
        if (!IsEncrypted() && !mapPrivateKeys.empty()) return false;
    }
    // The record first, so that the store holds no key the file refused.
    const CKeyBirthMetadata& meta = mapKeyBirthMetadata[pubkey.GetKeyId()];
    if (m_cryptedKeyHandle != nullptr) {
        if (!m_cryptedKeyHandle->StoreCryptedKey(pubkey, cryptedSecret, meta)) return false;
    } else {
        CWalletDB db(*pwalletdbFile, "r+");
        if (!db.StoreCryptedKey(pubkey, cryptedSecret, meta)) return false;
    }
    return CCryptoKeyStore::StoreCryptedKey(pubkey, cryptedSecret);
}

bool CWallet::LoadCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return CCryptoKeyStore::StoreCryptedKey(pubkey, cryptedSecret);
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    // The store's own refusal (a script too long to spend) comes first.
    if (redeemScript.size() > MAX_PUSH_BYTES) return CCryptoKeyStore::AddCScript(redeemScript);
    // The record first: memory never holds a script the file refused.
    CWalletDB db(*pwalletdbFile, "r+");
    if (!db.StoreCScript(CScriptID(redeemScript), redeemScript)) return false;
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::WriteCScriptRecord(CWalletDB& db, const CScript& redeemScript)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (redeemScript.size() > MAX_PUSH_BYTES) return false;
    const CScriptID id(redeemScript);
    // A record the file holds and memory lacks (left by an earlier import
    // whose write-out failed) is this script's already: its id is its hash.
    return db.StoreCScript(id, redeemScript) || db.HasCScript(id);
}

bool CWallet::AddWrittenCScript(const CScript& redeemScript)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::LoadCScript(const CScript& redeemScript)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (redeemScript.size() > MAX_PUSH_BYTES) {
        LogMessage("%s: Warning: This wallet contains a redeemScript of size %i which exceeds maximum size %i thus "
                   "can never be redeemed. Do not use address %s.\n",
                   "LoadCScript", redeemScript.size(), MAX_PUSH_BYTES, FormatAddress(CScriptID(redeemScript)));
        return true;
    }
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::AddWatchScript(const CScript& script)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const CKeyBirthMetadata& meta = mapScriptBirthMetadata[CScriptID(script)];
    {
        // The records first: a script watched without them would be lost at
        // the next start, and an import of it again would find it watched.
        CWalletDB db(*pwalletdbFile, "r+");
        if (!db.StoreWatchOnly(script, meta)) return false;
    }
    if (!CCryptoKeyStore::AddWatchScript(script)) return false;
    UpdateEarliestKeyTime(meta.nBirthTime);
    cs_walletState.Notify([this] { NotifyWatchonlyChanged(true); });
    return true;
}

bool CWallet::AddWatchOnlyWithTime(const CScript& script, int64_t birthTime)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    mapScriptBirthMetadata[CScriptID(script)].nBirthTime = birthTime;
    return AddWatchScript(script);
}

bool CWallet::RemoveWatchScript(const CScript& script)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (!CCryptoKeyStore::RemoveWatchScript(script)) return false;
    if (!HasAnyWatchScript()) cs_walletState.Notify([this] { NotifyWatchonlyChanged(false); });
    CWalletDB db(*pwalletdbFile, "r+");
    return db.RemoveWatchOnly(script);
}

bool CWallet::LoadWatchScript(const CScript& script)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    return CCryptoKeyStore::AddWatchScript(script);
}

bool CWallet::LearnKeyScripts(const CPubKey& key, AddressType type)
{
    if (!key.IsCompressed() || (type != ADDRESS_TYPE_P2SH_SEGWIT && type != ADDRESS_TYPE_BECH32)) return true;
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const CScript program = KeyWitnessProgram(key);
    // A pool record of a damaged file may name a key the store lacks.
    if (!IsSolvable(*this, program)) return true;
    // The store implies the program of every key it holds, so memory says
    // nothing of the record; the file refuses a second one.
    {
        CWalletDB db(*pwalletdbFile, "r");
        if (db.HasCScript(CScriptID(program))) return true;
    }
    return AddCScript(program);
}

bool CWallet::LearnAllKeyScripts(const CPubKey& key) { return LearnKeyScripts(key, ADDRESS_TYPE_P2SH_SEGWIT); }

CTxDestination CWallet::AddScriptAndDestination(const CScript& script, AddressType type)
{
    assert(type != ADDRESS_TYPE_NONE);
    if (type == ADDRESS_TYPE_LEGACY) return CScriptID(script);
    uint256 hash;
    CSha256Context().Update(script.data(), script.size()).Finish(hash.begin());
    const CScript program = BuildDestinationScript(WitnessV0ScriptHash(hash));
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (!IsSolvable(*this, program)) return CScriptID(script);
    if (!HasRedeemScript(CScriptID(program)) && !AddCScript(program)) {
        throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    if (type == ADDRESS_TYPE_BECH32) return WitnessV0ScriptHash(hash);
    return CScriptID(program);
}
