// The way to the keys of a damaged key store: the encrypted keys that do
// not decrypt under the master key the passphrase opens leave the file, so
// that the next start unlocks the others. The unlock itself still refuses a
// store whose keys decrypt only in part. An HD chain whose seed goes, or is
// already gone, goes with it, as a salvage drops it: a chain without its
// seed derives no key, so every top-up would fail.
#include <util/logging.h>
#include <util/strencodings.h>
#include <validation/shutdown.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <algorithm>

DamagedKeysOutcome CWallet::RemoveUndecryptableKeys(const SecurePassphrase& passphrase, std::vector<CPubKey>& removed,
                                                    std::string& backup, bool& chainDropped)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    removed.clear();
    backup.clear();
    chainDropped = false;
    CKeyCrypter crypter;
    SecureBytes candidate;
    std::vector<CKeyID> failed;
    bool opened = false;
    for (const auto& entry : mapMasterKeyRecords) {
        const CMasterKey& record = entry.second;
        if (!crypter.DeriveKeyFromPassphrase(passphrase, record.vchKeySalt, record.nDeriveIterations,
                                             record.nDeriveMethod)) {
            return DamagedKeysOutcome::WRONG_PASSPHRASE;
        }
        if (!crypter.DecryptBytes(record.vchEncryptedKey, candidate)) continue;
        size_t decrypted = 0;
        failed = UndecryptableKeys(candidate, decrypted);
        // A master key no key decrypts under is not this store's.
        if (decrypted > 0) {
            opened = true;
            break;
        }
    }
    if (!opened) return DamagedKeysOutcome::WRONG_PASSPHRASE;
    const CKeyID seed = hdChainState.masterKeyId;
    const bool dropChain = !seed.IsZero() && (std::find(failed.begin(), failed.end(), seed) != failed.end() ||
                                              !HaveKey(seed));
    const std::vector<std::vector<unsigned char>> damagedRecords = DamagedCryptedKeys();
    if (failed.empty() && damagedRecords.empty() && !dropChain) return DamagedKeysOutcome::NONE_DAMAGED;
    // The key a record with a damaged public key was of: one that its other
    // bytes give with a valid header, which the store does not hold and the
    // file still names in its metadata or pool. Its metadata and pool entry
    // go with the record.
    std::vector<std::pair<std::vector<unsigned char>, std::vector<CPubKey>>> damagedOf;
    for (const std::vector<unsigned char>& recordKey : damagedRecords) {
        std::vector<CPubKey> named;
        for (const CPubKey& candidate : KeysOfDamagedPubKey(recordKey)) {
            const CKeyID id = candidate.GetKeyId();
            if (HaveKey(id)) continue;
            if (mapKeyBirthMetadata.count(id) != 0 || m_keypool_index_by_key.count(id) != 0) named.push_back(candidate);
        }
        damagedOf.emplace_back(recordKey, std::move(named));
    }

    const std::string& file = pwalletdbFile->FileName();
    if (pwalletdbFile->Env() != nullptr) {
        std::string reason;
        if (!pwalletdbFile->KeepOriginal(backup, &reason)) {
            LogMessage("The keys of %s that do not decrypt stay: no backup was made (%s)\n", file, reason);
            return DamagedKeysOutcome::NOT_WRITTEN;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> storeLock(cs_store);
        CWalletDB db(*pwalletdbFile, "r+");
        bool written = db.TxnBegin();
        for (const CKeyID& id : failed) {
            if (!written) break;
            written = db.RemoveCryptedKey(mapEncryptedKeys.at(id).first);
            const auto pooled = m_keypool_index_by_key.find(id);
            if (written && pooled != m_keypool_index_by_key.end()) written = db.RemovePool(pooled->second);
        }
        for (const auto& [recordKey, named] : damagedOf) {
            if (!written) break;
            written = db.RemoveDamagedCryptedKey(recordKey);
            for (const CPubKey& pubkey : named) {
                if (written) written = db.RemoveCryptedKey(pubkey);
                const auto pooled = m_keypool_index_by_key.find(pubkey.GetKeyId());
                if (written && pooled != m_keypool_index_by_key.end()) written = db.RemovePool(pooled->second);
            }
        }
        if (written && dropChain) written = db.RemoveHDChain();
        if (!written || !db.TxnCommit()) {
            (void)db.TxnAbort();
            if (pwalletdbFile->WriteOutUnconfirmed()) {
                LogMessage("The removal of the keys of %s that do not decrypt could not be confirmed: after the "
                           "restart they may be gone\n",
                           file);
            } else {
                LogMessage("The keys of %s that do not decrypt stay: the file did not take their removal\n", file);
            }
            return DamagedKeysOutcome::NOT_WRITTEN;
        }
    }
    for (const CKeyID& id : failed) {
        removed.push_back(mapEncryptedKeys.at(id).first);
        std::string addresses;
        for (const CTxDestination& destination : GetAllDestinationsForPubKey(removed.back())) {
            addresses += (addresses.empty() ? "" : ", ") + FormatAddress(destination);
        }
        LogMessage("Removed the key %s (addresses %s) from %s: it does not decrypt under the master key\n",
                   HexEncode(removed.back().begin(), removed.back().end()), addresses, file);
    }
    for (const auto& [recordKey, named] : damagedOf) {
        const std::vector<unsigned char> held = HeldPubKey(recordKey);
        std::string keys;
        for (const CPubKey& pubkey : named) {
            removed.push_back(pubkey);
            keys += (keys.empty() ? "" : ", ") + HexEncode(pubkey.begin(), pubkey.end());
        }
        LogMessage("Removed the encrypted key record of the public key %s (as the file held it) from %s: its public "
                   "key is damaged, so its secret does not decrypt%s\n",
                   HexEncode(held.begin(), held.end()), file,
                   keys.empty() ? std::string() : " (the key of the public key " + keys + ", which the file names)");
    }
    if (dropChain) {
        LogMessage("Removed the HD chain of %s: its seed %s is not among the keys it keeps. New keys are made at "
                   "random; the wallet needs a new backup\n",
                   file, seed.HexText());
        // Nothing may derive from the chain until the node has stopped.
        hdChainState = CHDChainState();
        chainDropped = true;
    }
    LogMessage("%u keys that do not decrypt were removed from %s; the file as it was is %s. The node stops so that "
               "the next start loads the wallet without them\n",
               static_cast<unsigned>(failed.size() + damagedRecords.size()), file, backup);
    // Memory still holds the removed keys: nothing of this wallet may be
    // used until it is loaded again.
    (void)LockKeyStore();
    RequestShutdown();
    return DamagedKeysOutcome::REMOVED;
}
