// AES (FIPS-197) in constant time, and AES-CBC with optional PKCS#7 padding.
//
// The block cipher works on a bitsliced state: no table lookup, memory index
// or branch depends on the key or the data. Objects are set up by their
// constructors and never change afterwards, so one object may be used by
// several threads at once; each Encrypt/Decrypt call starts from the stored
// IV. Destructors wipe the key schedule.
#ifndef YELT_CRYPTO_AES_H
#define YELT_CRYPTO_AES_H

#include <cstddef>
#include <cstdint>

static constexpr int AES_BLOCKSIZE = 16;
static constexpr int AES128_KEYSIZE = 16;
static constexpr int AES256_KEYSIZE = 32;

/** Eight bit planes: plane k holds bit k of all 16 state bytes (byte 4c+r at bit 4r+c). */
struct AesState {
    uint16_t slice[8];
};

/** Round keys of each key size: Nr + 1 entries. */
struct Aes128Schedule {
    AesState rk[11];
};
struct Aes192Schedule {
    AesState rk[13];
};
struct Aes256Schedule {
    AesState rk[15];
};

// Key expansion and independent (ECB) processing of count 16-byte blocks.
// Input and output may be the same buffer.
void Aes128Init(Aes128Schedule& s, const unsigned char key[16]);
void Aes192Init(Aes192Schedule& s, const unsigned char key[24]);
void Aes256Init(Aes256Schedule& s, const unsigned char key[32]);
void Aes128EncryptBlocks(const Aes128Schedule& s, size_t count, unsigned char* out, const unsigned char* in);
void Aes128DecryptBlocks(const Aes128Schedule& s, size_t count, unsigned char* out, const unsigned char* in);
void Aes192EncryptBlocks(const Aes192Schedule& s, size_t count, unsigned char* out, const unsigned char* in);
void Aes192DecryptBlocks(const Aes192Schedule& s, size_t count, unsigned char* out, const unsigned char* in);
void Aes256EncryptBlocks(const Aes256Schedule& s, size_t count, unsigned char* out, const unsigned char* in);
void Aes256DecryptBlocks(const Aes256Schedule& s, size_t count, unsigned char* out, const unsigned char* in);

/** One-block AES-256 encryption under a fixed key. */
class CAes256Encryptor
{
public:
    explicit CAes256Encryptor(const unsigned char key[AES256_KEYSIZE]);
    ~CAes256Encryptor();
    void Encrypt(unsigned char out[16], const unsigned char in[16]) const;

private:
    Aes256Schedule m_schedule;
};

/** One-block AES-256 decryption under a fixed key. */
class CAes256Decryptor
{
public:
    explicit CAes256Decryptor(const unsigned char key[AES256_KEYSIZE]);
    ~CAes256Decryptor();
    void Decrypt(unsigned char out[16], const unsigned char in[16]) const;

private:
    Aes256Schedule m_schedule;
};

/** One-block AES-128 encryption under a fixed key. */
class CAes128Encryptor
{
public:
    explicit CAes128Encryptor(const unsigned char key[AES128_KEYSIZE]);
    ~CAes128Encryptor();
    void Encrypt(unsigned char out[16], const unsigned char in[16]) const;

private:
    Aes128Schedule m_schedule;
};

/** One-block AES-128 decryption under a fixed key. */
class CAes128Decryptor
{
public:
    explicit CAes128Decryptor(const unsigned char key[AES128_KEYSIZE]);
    ~CAes128Decryptor();
    void Decrypt(unsigned char out[16], const unsigned char in[16]) const;

private:
    Aes128Schedule m_schedule;
};

/**
 * AES-256-CBC encryption. Encrypt returns the bytes written to out, or 0 when
 * it refuses: size 0 or negative, a null pointer, or (without padding) a size
 * that is not a multiple of 16. With padding out must hold size rounded down
 * to 16 plus 16 bytes (size + 16 always suffices); without, size bytes.
 */
class CAes256CbcEncryptor
{
public:
    CAes256CbcEncryptor(const unsigned char key[AES256_KEYSIZE], const unsigned char iv[AES_BLOCKSIZE], bool pad);
    ~CAes256CbcEncryptor();
    [[nodiscard]] int Encrypt(const unsigned char* data, int size, unsigned char* out) const;

private:
    CAes256Encryptor m_enc;
    bool m_pad;
    unsigned char m_iv[AES_BLOCKSIZE];
};

/**
 * AES-256-CBC decryption. Decrypt writes all size bytes (padding included) to
 * out, which must hold size bytes, and returns the plaintext length; it
 * returns 0 for size 0, negative or not a multiple of 16, a null pointer, or
 * (with padding) bad padding, checked in constant time. out keeps the
 * decrypted bytes even when the result is 0.
 */
class CAes256CbcDecryptor
{
public:
    CAes256CbcDecryptor(const unsigned char key[AES256_KEYSIZE], const unsigned char iv[AES_BLOCKSIZE], bool pad);
    ~CAes256CbcDecryptor();
    [[nodiscard]] int Decrypt(const unsigned char* data, int size, unsigned char* out) const;

private:
    CAes256Decryptor m_dec;
    bool m_pad;
    unsigned char m_iv[AES_BLOCKSIZE];
};

/** AES-128-CBC encryption; the same contract as CAes256CbcEncryptor. */
class CAes128CbcEncryptor
{
public:
    CAes128CbcEncryptor(const unsigned char key[AES128_KEYSIZE], const unsigned char iv[AES_BLOCKSIZE], bool pad);
    ~CAes128CbcEncryptor();
    [[nodiscard]] int Encrypt(const unsigned char* data, int size, unsigned char* out) const;

private:
    CAes128Encryptor m_enc;
    bool m_pad;
    unsigned char m_iv[AES_BLOCKSIZE];
};

/** AES-128-CBC decryption; the same contract as CAes256CbcDecryptor. */
class CAes128CbcDecryptor
{
public:
    CAes128CbcDecryptor(const unsigned char key[AES128_KEYSIZE], const unsigned char iv[AES_BLOCKSIZE], bool pad);
    ~CAes128CbcDecryptor();
    [[nodiscard]] int Decrypt(const unsigned char* data, int size, unsigned char* out) const;

private:
    CAes128Decryptor m_dec;
    bool m_pad;
    unsigned char m_iv[AES_BLOCKSIZE];
};

#endif // YELT_CRYPTO_AES_H
