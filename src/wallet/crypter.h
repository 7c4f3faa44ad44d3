// Encryption of the wallet's keys and the key store that holds them
// encrypted.
//
// Two layers. A passphrase, an 8-byte salt and a round count are stretched
// with SHA-512 into an AES-256 key and IV, which encrypt the 32-byte master
// key (CMasterKey, the "mkey" record). Every private key of an encrypted
// wallet is encrypted under the master key with an IV taken from the double
// SHA-256 of its public key, so no IV is stored. Both layers are AES-256-CBC
// with PKCS#7 padding: a 32-byte secret becomes 48 bytes.
//
// Keying material (passphrases, master keys, cipher keys and IVs, decrypted
// secrets) lives only in locked memory that is wiped before release, and is
// never logged.
#ifndef YELT_WALLET_CRYPTER_H
#define YELT_WALLET_CRYPTER_H

#include <script/key.h>
#include <script/keystore.h>
#include <script/pubkey.h>
#include <support/allocators.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

/** A passphrase: text in locked memory, wiped over its capacity when released. */
using SecurePassphrase = SecureString;

static constexpr unsigned int WALLET_CRYPTO_KEY_SIZE = 32;
static constexpr unsigned int WALLET_CRYPTO_IV_SIZE = 16;
static constexpr unsigned int WALLET_CRYPTO_SALT_SIZE = 8;
/** Rounds a new master key is derived with at least. */
static constexpr uint32_t DEFAULT_DERIVE_ITERATIONS = 25000;

/**
 * One master key encrypted under a passphrase, with what is needed to derive
 * the passphrase's key again. None of its members is secret. Serialised in
 * member order as the value of an "mkey" record.
 */
class CMasterKey
{
public:
    std::vector<unsigned char> vchEncryptedKey;
    std::vector<unsigned char> vchKeySalt;
    /** 0 (SHA-512 stretching) is the only method. */
    uint32_t nDeriveMethod = 0;
    uint32_t nDeriveIterations = DEFAULT_DERIVE_ITERATIONS;
    /** Always empty; kept for the record format. */
    std::vector<unsigned char> vchExtraDeriveParams;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vchEncryptedKey);
        ::Serialize(s, vchKeySalt);
        ::Serialize(s, nDeriveMethod);
        ::Serialize(s, nDeriveIterations);
        ::Serialize(s, vchExtraDeriveParams);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        *this = CMasterKey();
        ::Unserialize(s, vchEncryptedKey);
        ::Unserialize(s, vchKeySalt);
        ::Unserialize(s, nDeriveMethod);
        ::Unserialize(s, nDeriveIterations);
        ::Unserialize(s, vchExtraDeriveParams);
    }
};

/**
 * Holds one AES-256 key and IV in locked memory for the length of one
 * operation, and encrypts and decrypts byte strings with them. Every
 * failure is a false result; nothing is logged or thrown. One thread uses a
 * crypter; it is made on the stack and wipes itself when it goes.
 */
class CKeyCrypter
{
public:
    CKeyCrypter();
    ~CKeyCrypter();
    CKeyCrypter(const CKeyCrypter&) = delete;
    CKeyCrypter& operator=(const CKeyCrypter&) = delete;

    /**
     * Derives key and IV from the passphrase. False, with the buffers
     * untouched, for 0 rounds or a salt that is not 8 bytes; false with both
     * buffers zeroed for a method other than 0.
     */
    [[nodiscard]] bool DeriveKeyFromPassphrase(const SecurePassphrase& passphrase, const std::vector<unsigned char>& salt,
                                               uint32_t rounds, uint32_t method);

    /**
     * Method 0: D = SHA-512(passphrase || salt), then rounds - 1 times
     * D = SHA-512(D); the key is D[0..31], the IV D[32..47]. The digest and
     * the hash state are wiped. Returns the key length, 32. REQUIRES:
     * rounds >= 1.
     */
    static int StretchPassphrase(const std::vector<unsigned char>& salt, const SecurePassphrase& passphrase,
                                 uint32_t rounds, unsigned char* key32, unsigned char* iv16);

    /** False, changing nothing, unless key is 32 and iv 16 bytes long. */
    [[nodiscard]] bool SetCipherKey(const SecureBytes& key, const std::vector<unsigned char>& iv);

    /** AES-256-CBC with padding: the output is the input rounded down to 16, plus 16. */
    [[nodiscard]] bool EncryptBytes(const SecureBytes& plaintext, std::vector<unsigned char>& ciphertext) const;

    /** The reverse; false for an empty or unaligned input or a bad padding. */
    [[nodiscard]] bool DecryptBytes(const std::vector<unsigned char>& ciphertext, SecureBytes& plaintext) const;

    /** A key and IV have been set. */
    bool HasKey() const { return fHaveKey; }

protected:
    // Protected so that tests can see what is left in the buffers.
    SecureBytes vchCipherKey; // always 32 bytes long
    SecureBytes vchCipherIv;  // always 16 bytes long
    bool fHaveKey;
};

/**
 * Encrypts a 32-byte secret under the master key; the IV is the first 16
 * bytes of ivSource (the double SHA-256 of the public key) in memory order.
 * False for a master key that is not 32 bytes (an empty one: the store is
 * locked).
 */
[[nodiscard]] bool EncryptPrivateKey(const SecureBytes& masterKey, const SecureBytes& secret, const uint256& ivSource,
                                     std::vector<unsigned char>& ciphertext);

/**
 * Decrypts a secret encrypted by EncryptPrivateKey for pubkey and sets key
 * from it (compressed when pubkey is). True only when the result is a
 * 32-byte valid secret whose key signs for pubkey.
 */
[[nodiscard]] bool DecryptPrivateKey(const SecureBytes& masterKey, const std::vector<unsigned char>& ciphertext,
                                     const CPubKey& pubkey, CKey& key);

/** The double SHA-256 of a public key's bytes: the IV source of its encrypted secret. */
uint256 EncryptedKeyIvSource(const CPubKey& pubkey);

/**
 * The key store whose private keys may be encrypted. It starts plain (keys
 * in the base store's map); once encrypted it stays so, and is then locked
 * (public keys only) or unlocked (the master key is held and keys are
 * decrypted on demand).
 *
 * Thread-safety: every operation takes the base store's recursive cs_store
 * for its body, except IsEncrypted (an atomic read). When the wallet lock is
 * also needed it is taken first. NotifyCryptoStatusChanged is raised on the
 * calling thread after cs_store is released; subscribers must not wait for
 * a thread that needs the wallet lock or cs_store.
 */
class CCryptoKeyStore : public CBasicKeyStore
{
public:
    CCryptoKeyStore() = default;
    ~CCryptoKeyStore() override;

    /** What an unlock with a master key found. */
    enum class UnlockOutcome {
        UNLOCKED,
        /** No key decrypts under it (or the store has none, or holds plain keys). */
        WRONG_KEY,
        /** Some keys decrypt under it and some do not: the right key, a damaged store. */
        DAMAGED,
    };

    bool IsEncrypted() const { return fEncrypted.load(); }
    /** Encrypted and without its master key. */
    bool IsKeyStoreLocked() const;
    /** Forgets (and wipes) the master key and signals. False for a store with plain keys. */
    bool LockKeyStore();

    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    /**
     * This store's AddKeyPubKey for a pair its caller has already matched: a
     * plain store keeps pubkey as CBasicKeyStore::AddMatchedKeyPubKey does.
     * Writes nothing, whatever a derived store's AddKeyPubKey would.
     */
    bool AddMatchedKeyPubKey(const CKey& key, const CPubKey& pubkey);
    /** Stores an encrypted secret (48 bytes from EncryptPrivateKey) for pubkey, replacing one of the same id. */
    virtual bool StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret);
    bool HaveKey(const CKeyID& id) const override;
    bool FindKey(const CKeyID& id, CKey& key) const override;
    bool FindPubKey(const CKeyID& id, CPubKey& pubkey) const override;
    std::set<CKeyID> ListKeyIds() const override;
    /** How many encrypted keys the store holds. */
    size_t CountEncryptedKeys() const;
    /**
     * Keeps an encrypted secret whose public key is damaged (recordKey: its
     * record's key after the kind, the public key's length and bytes as the
     * record holds them; no valid key): nothing can decrypt it, so every
     * unlock finds the store damaged until it is removed.
     */
    bool StoreDamagedCryptedKey(const std::vector<unsigned char>& recordKey);
    /** The record keys (after the kind) of the damaged encrypted keys kept. */
    std::vector<std::vector<unsigned char>> DamagedCryptedKeys() const;
    /** The public key's bytes of a damaged record key (after the kind): all but its length. */
    static std::vector<unsigned char> HeldPubKey(const std::vector<unsigned char>& recordKey);
    /**
     * The keys a damaged record key (after the kind) may have been of
     * before its public key's header byte was damaged: each valid point its
     * other bytes give with a valid header.
     */
    static std::vector<CPubKey> KeysOfDamagedPubKey(const std::vector<unsigned char>& recordKey);
    /** The key is one that a damaged encrypted key kept may have been. */
    bool MayBeDamagedCryptedKey(const CKeyID& id) const;

protected:
    using EncryptedKeyMap = std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>>;

    /**
     * Marks an empty plain store encrypted; true when the store is
     * encrypted afterwards, false when it holds plain keys.
     */
    bool MarkEncrypted();

    /**
     * Takes masterKey when every encrypted key decrypts under it (only the
     * first key once one unlock has checked them all) and signals. A store
     * whose keys decrypt only in part stays locked (logged as corruption,
     * with the count), as a store the wrong key was tried on does; a first
     * key that does not decrypt is told apart from a wrong key by the keys
     * after it; a damaged encrypted key kept makes every unlock with the
     * right key DAMAGED. The store is unchanged unless it unlocked.
     */
    UnlockOutcome UnlockKeyStoreWith(const SecureBytes& masterKey);
    /** UnlockKeyStoreWith; true when it unlocked. */
    bool UnlockKeyStore(const SecureBytes& masterKey) { return UnlockKeyStoreWith(masterKey) == UnlockOutcome::UNLOCKED; }

    /**
     * The encrypted keys that do not decrypt under masterKey, in key-id
     * order, walking every key; decrypted receives how many do. Changes
     * nothing.
     */
    std::vector<CKeyID> UndecryptableKeys(const SecureBytes& masterKey, size_t& decrypted) const;

    /**
     * The one-time conversion: encrypts every plain key under masterKey
     * through StoreCryptedKey and empties the plain map. Leaves the store
     * encrypted and locked. False when already encrypted or when a key
     * fails (the store is then encrypted, with the keys converted so far).
     */
    bool EncryptAllKeys(const SecureBytes& masterKey);

    /**
     * Raises NotifyCryptoStatusChanged with this store. Called with cs_store
     * released; an owner that holds locks of its own may defer the signal
     * until it has released them.
     */
    virtual void RaiseCryptoStatusChanged() { NotifyCryptoStatusChanged(this); }

    SecureBytes vchActiveMasterKey; // guarded by cs_store
    std::atomic<bool> fEncrypted{false};
    bool fAllKeysVerified = false; // guarded by cs_store
    EncryptedKeyMap mapEncryptedKeys; // guarded by cs_store
    std::vector<std::vector<unsigned char>> m_damagedCryptedKeys; // guarded by cs_store

public:
    // Last, so that it goes first: no subscriber is called into a store
    // that is half destroyed.
    /** Raised with this store after every successful lock and unlock, and when encryption ends. */
    boost::signals2::signal<void(CCryptoKeyStore* store)> NotifyCryptoStatusChanged;
};

#endif // YELT_WALLET_CRYPTER_H
