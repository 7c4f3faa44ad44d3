/*
 * Turns a passphrase or a ready-made key into AES-256-CBC encryption of byte strings, and applies
 * that to single private keys. A CKeyCrypter must first get its key through
 * DeriveKeyFromPassphrase or SetCipherKey; until one of them succeeds fHaveKey stays false and
 * EncryptBytes and DecryptBytes refuse. EncryptPrivateKey and DecryptPrivateKey each build a
 * crypter on the stack for one call. Decryption works its IV out again from the public key, so it
 * matches only if the caller of EncryptPrivateKey passed EncryptedKeyIvSource of that same key.
 */
#include <wallet/crypter.h>

#include <crypto/aes.h>
#include <crypto/sha512.h>
#include <support/cleanse.h>
#include <util/hash.h>

#include <algorithm>

// Both buffers get their full length here because later writes go through raw pointers and
// iterators, which do not grow them.
CKeyCrypter::CKeyCrypter() : vchCipherKey(WALLET_CRYPTO_KEY_SIZE, 0), vchCipherIv(WALLET_CRYPTO_IV_SIZE, 0), fHaveKey(false)
{
}

CKeyCrypter::~CKeyCrypter()
{
    CleanseMemory(vchCipherKey.data(), vchCipherKey.size());
    CleanseMemory(vchCipherIv.data(), vchCipherIv.size());
    fHaveKey = false;
}

int CKeyCrypter::StretchPassphrase(const std::vector<unsigned char>& salt, const SecurePassphrase& passphrase,
                                   uint32_t rounds, unsigned char* key32, unsigned char* iv16)
{
    unsigned char digest[CSha512Context::OUTPUT_SIZE];
    CSha512Context sha;
    sha.Update(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size());
    sha.Update(salt.data(), salt.size());
    sha.Finish(digest);
    // The first digest counts as round one, so rounds = 1 skips this loop and 25000 hashes 24999
    // times more.
    for (uint32_t i = 1; i < rounds; ++i) {
        sha.Reset();
        sha.Update(digest, sizeof(digest));
        sha.Finish(digest);
    }
    std::copy(digest, digest + WALLET_CRYPTO_KEY_SIZE, key32);
    std::copy(digest + WALLET_CRYPTO_KEY_SIZE, digest + WALLET_CRYPTO_KEY_SIZE + WALLET_CRYPTO_IV_SIZE, iv16);
    // The hash state holds the last digest too.
    CleanseMemory(digest, sizeof(digest));
    CleanseMemory(&sha, sizeof(sha));
    return WALLET_CRYPTO_KEY_SIZE;
}

bool CKeyCrypter::DeriveKeyFromPassphrase(const SecurePassphrase& passphrase, const std::vector<unsigned char>& salt,
                                          uint32_t rounds, uint32_t method)
{
    // Tested before anything is written, so a crypter that already held a key can still use it
    // after this refusal.
    if (rounds < 1 || salt.size() != WALLET_CRYPTO_SALT_SIZE) return false;
    int len = 0;
    if (method == 0) len = StretchPassphrase(salt, passphrase, rounds, vchCipherKey.data(), vchCipherIv.data());
    // An unknown method leaves len at 0 and ends here, which also drops any key held before the
    // call.
    if (len != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        CleanseMemory(vchCipherKey.data(), vchCipherKey.size());
        CleanseMemory(vchCipherIv.data(), vchCipherIv.size());
        // Wiped buffers are no key: a crypter must never go on with zeros.
        fHaveKey = false;
        return false;
    }
    fHaveKey = true;
    return true;
}

bool CKeyCrypter::SetCipherKey(const SecureBytes& key, const std::vector<unsigned char>& iv)
{
    if (key.size() != WALLET_CRYPTO_KEY_SIZE || iv.size() != WALLET_CRYPTO_IV_SIZE) return false;
    std::copy(key.begin(), key.end(), vchCipherKey.begin());
    std::copy(iv.begin(), iv.end(), vchCipherIv.begin());
    fHaveKey = true;
    return true;
}

bool CKeyCrypter::EncryptBytes(const SecureBytes& plaintext, std::vector<unsigned char>& ciphertext) const
{
    if (!fHaveKey) return false;
    // Padding adds 1 to 16 bytes, so this is the most that can be written: 20 bytes get room for
    // 36, fill 32 and are trimmed to that below.
    ciphertext.resize(plaintext.size() + AES_BLOCKSIZE);
    const CAes256CbcEncryptor enc(vchCipherKey.data(), vchCipherIv.data(), true);
    const int n = enc.Encrypt(plaintext.data(), static_cast<int>(plaintext.size()), ciphertext.data());
    // With padding a success always writes a block, so 0 is the cipher refusing.
    if (n <= 0 || static_cast<size_t>(n) < plaintext.size()) {
        ciphertext.clear();
        return false;
    }
    ciphertext.resize(static_cast<size_t>(n));
    return true;
}

bool CKeyCrypter::DecryptBytes(const std::vector<unsigned char>& ciphertext, SecureBytes& plaintext) const
{
    if (!fHaveKey) return false;
    // Removing the padding only shortens the data, so the ciphertext's length is room enough: 48
    // bytes come back as 32.
    plaintext.resize(ciphertext.size());
    const CAes256CbcDecryptor dec(vchCipherKey.data(), vchCipherIv.data(), true);
    const int n = dec.Decrypt(ciphertext.data(), static_cast<int>(ciphertext.size()), plaintext.data());
    if (n <= 0) {
        // What a wrong key decrypted is never handed on.
        CleanseMemory(plaintext.data(), plaintext.size());
        plaintext.clear();
        return false;
    }
    plaintext.resize(static_cast<size_t>(n));
    return true;
}

uint256 EncryptedKeyIvSource(const CPubKey& pubkey) { return Hash(pubkey.begin(), pubkey.end()); }

bool EncryptPrivateKey(const SecureBytes& masterKey, const SecureBytes& secret, const uint256& ivSource,
                       std::vector<unsigned char>& ciphertext)
{
    CKeyCrypter crypter;
    const std::vector<unsigned char> iv(ivSource.begin(), ivSource.begin() + WALLET_CRYPTO_IV_SIZE);
    if (!crypter.SetCipherKey(masterKey, iv)) return false;
    return crypter.EncryptBytes(secret, ciphertext);
}

// A failure before key.Set leaves the caller's key as it was; a mismatch after it resets key to an
// empty one.
bool DecryptPrivateKey(const SecureBytes& masterKey, const std::vector<unsigned char>& ciphertext,
                       const CPubKey& pubkey, CKey& key)
{
    CKeyCrypter crypter;
    const uint256 ivSource = EncryptedKeyIvSource(pubkey);
    const std::vector<unsigned char> iv(ivSource.begin(), ivSource.begin() + WALLET_CRYPTO_IV_SIZE);
    if (!crypter.SetCipherKey(masterKey, iv)) return false;
    SecureBytes secret;
    if (!crypter.DecryptBytes(ciphertext, secret)) return false;
    // A wrong key can by chance yield padding that looks right, such as a last byte of 0x01 that
    // leaves 47 bytes, so the length is tested here and the public key below.
    if (secret.size() != WALLET_CRYPTO_KEY_SIZE) return false;
    key.Set(secret.begin(), secret.end(), pubkey.IsCompressed());
    if (key.VerifyPubKey(pubkey)) return true;
    // A key that does not belong to pubkey is not handed on.
    key = CKey();
    return false;
}
