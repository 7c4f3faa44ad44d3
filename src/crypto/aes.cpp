/*
 * Encrypts and decrypts AES blocks with bit operations on the whole state, and chains blocks in
 * CBC mode with optional padding. A key is first expanded into bitsliced round keys; each block is
 * then loaded into eight planes, run through the rounds against those keys and written back as
 * bytes. The block classes own a schedule, and the CBC classes own a block object and an IV, which
 * they hand to two shared templates. Both directions read the same schedule, from opposite ends.
 */
#include <crypto/aes.h>

#include <support/cleanse.h>

#include <cstring>

namespace {

// Eight planes of one GF(2^8) value per state byte; plane k is bit k.
struct Planes {
    uint16_t b[8];
};

// Each nibble of a plane is one state row: byte 6 (c = 1, r = 2) goes to bit 4 * 2 + 1 = 9. The
// planes are cleared first because bits are OR-ed in.
void LoadBytes(AesState& s, const unsigned char in[16])
{
    for (int k = 0; k < 8; ++k) s.slice[k] = 0;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const unsigned v = in[4 * c + r];
            for (int k = 0; k < 8; ++k) s.slice[k] |= uint16_t(((v >> k) & 1) << (4 * r + c));
        }
    }
}

void SaveBytes(unsigned char out[16], const AesState& s)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k) v |= ((s.slice[k] >> (4 * r + c)) & 1u) << k;
            out[4 * c + r] = static_cast<unsigned char>(v);
        }
    }
}

// Folds the product bits 8..14 back with x^8 = x^4 + x^3 + x + 1, top down
// so that bits pushed to 8..10 are folded again.
Planes Reduce(uint16_t p[15])
{
    // For n = 14 the bit goes to 10, 9, 7 and 6; 10 and 9 are folded when n reaches them. An
    // ascending loop would leave them behind.
    for (int n = 14; n >= 8; --n) {
        p[n - 4] ^= p[n];
        p[n - 5] ^= p[n];
        p[n - 7] ^= p[n];
        p[n - 8] ^= p[n];
    }
    Planes r;
    for (int k = 0; k < 8; ++k) r.b[k] = p[k];
    return r;
}

// A carryless product of all 16 bytes at once: AND multiplies bits, XOR adds them. The largest
// index, 7 + 7 = 14, explains the 15 entries.
Planes Mul(const Planes& x, const Planes& y)
{
    uint16_t p[15] = {0};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) p[i + j] ^= uint16_t(x.b[i] & y.b[j]);
    return Reduce(p);
}

// Squaring is linear in GF(2^8): bit i moves to bit 2i before reduction.
Planes Square(const Planes& x)
{
    uint16_t p[15] = {0};
    for (int i = 0; i < 8; ++i) p[2 * i] = x.b[i];
    return Reduce(p);
}

// x^254, the multiplicative inverse (0 stays 0), by a fixed addition chain.
Planes Invert(const Planes& x)
{
    // The exponents run 2, 3, 12 = 3 * 4, 14 = 12 + 2, 15 = 12 + 3, 240 = 15 * 16, and 240 + 14 =
    // 254.
    const Planes x2 = Square(x);
    const Planes x3 = Mul(x2, x);
    const Planes x12 = Square(Square(x3));
    const Planes x14 = Mul(x12, x2);
    const Planes x15 = Mul(x12, x3);
    Planes x240 = x15;
    for (int i = 0; i < 4; ++i) x240 = Square(x240);
    return Mul(x240, x14);
}

uint16_t Not(uint16_t v) { return static_cast<uint16_t>(~v); }

// The S-box is inversion followed by the affine map; the inverse S-box is the
// inverse affine map followed by inversion. Only XOR, AND and NOT on planes.
void AesSubBytes(AesState& s, bool inverse)
{
    Planes x;
    for (int k = 0; k < 8; ++k) x.b[k] = s.slice[k];
    if (inverse) {
        Planes y;
        // Undoes the forward map's XOR of planes: 0x63 becomes 0x05 here, the two NOTs clear that
        // to 0, and Invert keeps 0.
        for (int i = 0; i < 8; ++i) y.b[i] = x.b[(i + 2) & 7] ^ x.b[(i + 5) & 7] ^ x.b[(i + 7) & 7];
        y.b[0] = Not(y.b[0]); // constant 0x05
        y.b[2] = Not(y.b[2]);
        x = Invert(y);
        for (int k = 0; k < 8; ++k) s.slice[k] = x.b[k];
    } else {
        // Inversion is its own inverse, so both directions share Invert and differ in where the
        // affine map stands.
        const Planes y = Invert(x);
        for (int i = 0; i < 8; ++i) {
            s.slice[i] = y.b[i] ^ y.b[(i + 4) & 7] ^ y.b[(i + 5) & 7] ^ y.b[(i + 6) & 7] ^ y.b[(i + 7) & 7];
        }
        s.slice[0] = Not(s.slice[0]); // constant 0x63
        s.slice[1] = Not(s.slice[1]);
        s.slice[5] = Not(s.slice[5]);
        s.slice[6] = Not(s.slice[6]);
    }
}

// nib must fit in four bits. With nib = 1 and n = 1 the result is 8: column 0 wraps round to
// column 3.
uint16_t RotateNibbleRight(uint16_t nib, int n)
{
    return uint16_t(((nib >> n) | (nib << (4 - n))) & 0xF);
}

// Row r holds bits 4r..4r+3; column c of the result takes column (c + r) mod 4.
void AesShiftRows(AesState& s, bool inverse)
{
    for (int k = 0; k < 8; ++k) {
        const uint16_t x = s.slice[k];
        uint16_t out = x & 0xF;
        for (int r = 1; r < 4; ++r) {
            const uint16_t row = (x >> (4 * r)) & 0xF;
            // Rotating by 4 - r undoes a rotation by r, because a row has four columns.
            out |= uint16_t(RotateNibbleRight(row, inverse ? 4 - r : r) << (4 * r));
        }
        s.slice[k] = out;
    }
}

void AesInvShiftRows(AesState& s) { AesShiftRows(s, true); }

// Row r of the result is row (r + n) mod 4 of x, within every column.
uint16_t RowRotate(uint16_t x, int n)
{
    // Row 0 is the lowest nibble: 0x4321 with n = 1 gives 0x1432.
    return uint16_t((x >> (4 * n)) | (x << (16 - 4 * n)));
}

// Multiplication of every byte by {02}.
Planes Xtime(const Planes& t)
{
    Planes o;
    // The bit leaving plane 7 comes back as 0x1b, in planes 0, 1, 3 and 4: 0x80 becomes 0x1b.
    o.b[0] = t.b[7];
    o.b[1] = t.b[0] ^ t.b[7];
    o.b[2] = t.b[1];
    o.b[3] = t.b[2] ^ t.b[7];
    o.b[4] = t.b[3] ^ t.b[7];
    o.b[5] = t.b[4];
    o.b[6] = t.b[5];
    o.b[7] = t.b[6];
    return o;
}

// The inverse is a pre-multiplication followed by the forward mix, so that branch falls through
// into the shared code. For a_r this gives {02}{05} ^ {01}{04} = 0x0a ^ 0x04 = 0x0e, the inverse
// matrix's diagonal.
void AesMixColumns(AesState& s, bool inverse)
{
    Planes x;
    for (int k = 0; k < 8; ++k) x.b[k] = s.slice[k];
    if (inverse) {
        // Multiply each column by {04}x^2 + {05} first: a_r ^ 4(a_r ^ a_{r+2}).
        Planes t;
        for (int k = 0; k < 8; ++k) t.b[k] = x.b[k] ^ RowRotate(x.b[k], 2);
        t = Xtime(Xtime(t));
        for (int k = 0; k < 8; ++k) x.b[k] ^= t.b[k];
    }
    // s'_r = 2(a_r ^ a_{r+1}) ^ a_{r+1} ^ a_{r+2} ^ a_{r+3}
    Planes t;
    for (int k = 0; k < 8; ++k) t.b[k] = x.b[k] ^ RowRotate(x.b[k], 1);
    t = Xtime(t);
    for (int k = 0; k < 8; ++k) {
        s.slice[k] = t.b[k] ^ RowRotate(x.b[k], 1) ^ RowRotate(x.b[k], 2) ^ RowRotate(x.b[k], 3);
    }
}

void AddRoundKey(AesState& s, const AesState& rk)
{
    for (int k = 0; k < 8; ++k) s.slice[k] ^= rk.slice[k];
}

constexpr uint16_t COLUMN0 = 0x1111;

// Column c of s, moved to column 0, other columns clear.
AesState GetColumn(const AesState& s, int c)
{
    AesState col;
    for (int k = 0; k < 8; ++k) col.slice[k] = (s.slice[k] >> c) & COLUMN0;
    return col;
}

// Expands nk key words into 4 * (nr + 1) words, where word i is column i % 4 of rounds[i / 4].
// rounds needs nr + 1 entries: nk = 4 with nr = 10 gives 44 words in 11 entries.
void AesKeySetup(AesState* rounds, const unsigned char* key, int nk, int nr)
{
    for (int i = 0; i <= nr; ++i)
        for (int k = 0; k < 8; ++k) rounds[i].slice[k] = 0;

    for (int i = 0; i < nk; ++i) {
        for (int r = 0; r < 4; ++r) {
            const unsigned v = key[4 * i + r];
            for (int k = 0; k < 8; ++k) rounds[i / 4].slice[k] |= uint16_t(((v >> k) & 1) << (4 * r + i % 4));
        }
    }

    // At the top of each iteration column holds word i - 1 in column 0, the other columns clear.
    // For nk = 6 it starts as word 5, from rounds[1].
    AesState column = GetColumn(rounds[(nk - 1) / 4], (nk - 1) % 4);
    unsigned rcon = 1;
    for (int i = nk; i < 4 * (nr + 1); ++i) {
        if (i % nk == 0) {
            AesSubBytes(column, false);
            // AesSubBytes also turned the three empty columns into 0x63, so they are masked off
            // before the word's bytes rotate by one.
            for (int k = 0; k < 8; ++k) column.slice[k] = RowRotate(column.slice[k] & COLUMN0, 1);
            for (int k = 0; k < 8; ++k) column.slice[k] ^= uint16_t((rcon >> k) & 1);
            // Doubles in the field, so 0x80 is followed by 0x1b and then 0x36.
            rcon = ((rcon << 1) ^ (0x1b * (rcon >> 7))) & 0xff;
        } else if (nk > 6 && i % nk == 4) {
            AesSubBytes(column, false);
            for (int k = 0; k < 8; ++k) column.slice[k] &= COLUMN0;
        }
        const AesState back = GetColumn(rounds[(i - nk) / 4], (i - nk) % 4);
        for (int k = 0; k < 8; ++k) {
            // column becomes word i and is kept for the next iteration; the shift by i % 4 places
            // it in its round key.
            column.slice[k] ^= back.slice[k];
            rounds[i / 4].slice[k] |= uint16_t(column.slice[k] << (i % 4));
        }
    }
    CleanseMemory(&column, sizeof(column));
}

// The last round has no AesMixColumns. in is loaded completely before out is written, so both may
// be the same block.
void AesEncryptBlock(const AesState* rounds, int nr, unsigned char out[16], const unsigned char in[16])
{
    AesState s;
    LoadBytes(s, in);
    AddRoundKey(s, rounds[0]);
    for (int round = 1; round < nr; ++round) {
        AesSubBytes(s, false);
        AesShiftRows(s, false);
        AesMixColumns(s, false);
        AddRoundKey(s, rounds[round]);
    }
    AesSubBytes(s, false);
    AesShiftRows(s, false);
    AddRoundKey(s, rounds[nr]);
    SaveBytes(out, s);
    CleanseMemory(&s, sizeof(s));
}

// Undoes the encryption steps in reverse order. AddRoundKey stands before the inverse
// AesMixColumns, so the encryption round keys serve unchanged; swapping the two would need
// transformed keys.
void AesDecryptBlock(const AesState* rounds, int nr, unsigned char out[16], const unsigned char in[16])
{
    AesState s;
    LoadBytes(s, in);
    AddRoundKey(s, rounds[nr]);
    for (int round = nr - 1; round > 0; --round) {
        AesInvShiftRows(s);
        AesSubBytes(s, true);
        AddRoundKey(s, rounds[round]);
        AesMixColumns(s, true);
    }
    AesInvShiftRows(s);
    AesSubBytes(s, true);
    AddRoundKey(s, rounds[0]);
    SaveBytes(out, s);
    CleanseMemory(&s, sizeof(s));
}

// Each block is XORed with the previous ciphertext block, the first with iv, then encrypted. With
// padding and size 20, one whole block is written, the next takes 4 data bytes and twelve 12s, and
// 32 is returned.
template <typename Enc>
int CbcEncrypt(const Enc& enc, const unsigned char iv[16], bool pad, const unsigned char* data, int size,
               unsigned char* out)
{
    if (size <= 0 || data == nullptr || out == nullptr) return 0;
    const int rem = size % AES_BLOCKSIZE;
    if (!pad && rem != 0) return 0;

    unsigned char mixed[AES_BLOCKSIZE];
    std::memcpy(mixed, iv, AES_BLOCKSIZE);
    int written = 0;
    for (; written + AES_BLOCKSIZE <= size; written += AES_BLOCKSIZE) {
        for (int i = 0; i < AES_BLOCKSIZE; ++i) mixed[i] ^= data[written + i];
        enc.Encrypt(out + written, mixed);
        std::memcpy(mixed, out + written, AES_BLOCKSIZE);
    }
    if (pad) {
        // PKCS#7: a whole block of sixteen 16s when the input is block-aligned.
        for (int i = 0; i < rem; ++i) mixed[i] ^= data[written + i];
        for (int i = rem; i < AES_BLOCKSIZE; ++i) mixed[i] ^= static_cast<unsigned char>(AES_BLOCKSIZE - rem);
        enc.Encrypt(out + written, mixed);
        written += AES_BLOCKSIZE;
    }
    CleanseMemory(mixed, sizeof(mixed));
    return written;
}

template <typename Dec>
int CbcDecrypt(const Dec& dec, const unsigned char iv[16], bool pad, const unsigned char* data, int size,
               unsigned char* out)
{
    if (size <= 0 || data == nullptr || out == nullptr || size % AES_BLOCKSIZE != 0) return 0;

    unsigned char prev[AES_BLOCKSIZE];
    unsigned char cur[AES_BLOCKSIZE];
    std::memcpy(prev, iv, AES_BLOCKSIZE);
    for (int pos = 0; pos < size; pos += AES_BLOCKSIZE) {
        std::memcpy(cur, data + pos, AES_BLOCKSIZE); // data and out may overlap
        dec.Decrypt(out + pos, cur);
        for (int i = 0; i < AES_BLOCKSIZE; ++i) out[pos + i] ^= prev[i];
        // The chain needs the ciphertext, which an in-place call has already overwritten in data.
        std::memcpy(prev, cur, AES_BLOCKSIZE);
    }
    CleanseMemory(prev, sizeof(prev));
    CleanseMemory(cur, sizeof(cur));
    if (!pad) return size;

    // Constant time: every byte of the last block is examined and the flags
    // are combined arithmetically, so timing does not reveal the pad.
    uint32_t p = out[size - 1];
    // Unsigned wrap-around sets bit 31: p = 0 makes p - 1 0xffffffff, and p = 17 does the same to
    // 16 - p.
    uint32_t bad = ((p - 1) >> 31) | ((16 - p) >> 31); // p == 0 or p > 16
    // bad - 1 is all ones for bad = 0 and zero for bad = 1. A bad p becomes 0, which marks no byte
    // as padding below.
    p &= bad - 1;
    const unsigned char* last = out + size - AES_BLOCKSIZE;
    for (uint32_t i = AES_BLOCKSIZE; i >= 1; --i) {
        // With p = 3 this is 1 for i = 14, 15 and 16, and 0 from i = 13 down.
        const uint32_t inPad = (16 - p - i) >> 31; // i > 16 - p
        // Equal bytes give 0; a difference of 1 to 255 plus 0xff reaches 0x100 and gives 1.
        const uint32_t differs = ((last[i - 1] ^ p) + 0xff) >> 8;
        bad |= inPad & differs;
    }
    // The mask turns the length into 0 for bad padding. Size 32 with p = 12 gives 20; a single
    // block that is all padding also gives 0.
    return static_cast<int>((static_cast<uint32_t>(size) - p) & (bad - 1));
}

} // namespace

// The numbers are the key length in 32-bit words and the round count; the schedule holds one round
// key more than rounds.
void Aes128Init(Aes128Schedule& s, const unsigned char key[16]) { AesKeySetup(s.rk, key, 4, 10); }
void Aes192Init(Aes192Schedule& s, const unsigned char key[24]) { AesKeySetup(s.rk, key, 6, 12); }
void Aes256Init(Aes256Schedule& s, const unsigned char key[32]) { AesKeySetup(s.rk, key, 8, 14); }

// Block i is written before block i + 1 is read, so an out starting slightly after in would
// overwrite unread input.
void Aes128EncryptBlocks(const Aes128Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesEncryptBlock(s.rk, 10, out + 16 * i, in + 16 * i);
}
void Aes128DecryptBlocks(const Aes128Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesDecryptBlock(s.rk, 10, out + 16 * i, in + 16 * i);
}
void Aes192EncryptBlocks(const Aes192Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesEncryptBlock(s.rk, 12, out + 16 * i, in + 16 * i);
}
void Aes192DecryptBlocks(const Aes192Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesDecryptBlock(s.rk, 12, out + 16 * i, in + 16 * i);
}
void Aes256EncryptBlocks(const Aes256Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesEncryptBlock(s.rk, 14, out + 16 * i, in + 16 * i);
}
void Aes256DecryptBlocks(const Aes256Schedule& s, size_t count, unsigned char* out, const unsigned char* in)
{
    for (size_t i = 0; i < count; ++i) AesDecryptBlock(s.rk, 14, out + 16 * i, in + 16 * i);
}

CAes256Encryptor::CAes256Encryptor(const unsigned char key[32]) { Aes256Init(m_schedule, key); }
// The schedule begins with the key itself, so wiping it also removes the key.
CAes256Encryptor::~CAes256Encryptor() { CleanseMemory(&m_schedule, sizeof(m_schedule)); }
void CAes256Encryptor::Encrypt(unsigned char out[16], const unsigned char in[16]) const
{
    Aes256EncryptBlocks(m_schedule, 1, out, in);
}

CAes256Decryptor::CAes256Decryptor(const unsigned char key[32]) { Aes256Init(m_schedule, key); }
CAes256Decryptor::~CAes256Decryptor() { CleanseMemory(&m_schedule, sizeof(m_schedule)); }
void CAes256Decryptor::Decrypt(unsigned char out[16], const unsigned char in[16]) const
{
    Aes256DecryptBlocks(m_schedule, 1, out, in);
}

CAes128Encryptor::CAes128Encryptor(const unsigned char key[16]) { Aes128Init(m_schedule, key); }
CAes128Encryptor::~CAes128Encryptor() { CleanseMemory(&m_schedule, sizeof(m_schedule)); }
void CAes128Encryptor::Encrypt(unsigned char out[16], const unsigned char in[16]) const
{
    Aes128EncryptBlocks(m_schedule, 1, out, in);
}

CAes128Decryptor::CAes128Decryptor(const unsigned char key[16]) { Aes128Init(m_schedule, key); }
CAes128Decryptor::~CAes128Decryptor() { CleanseMemory(&m_schedule, sizeof(m_schedule)); }
void CAes128Decryptor::Decrypt(unsigned char out[16], const unsigned char in[16]) const
{
    Aes128DecryptBlocks(m_schedule, 1, out, in);
}

CAes256CbcEncryptor::CAes256CbcEncryptor(const unsigned char key[32], const unsigned char iv[16], bool pad)
    : m_enc(key), m_pad(pad)
{
    std::memcpy(m_iv, iv, AES_BLOCKSIZE);
}
// Only the IV is wiped here; m_enc's destructor runs afterwards and wipes the schedule.
CAes256CbcEncryptor::~CAes256CbcEncryptor() { CleanseMemory(m_iv, sizeof(m_iv)); }
// m_iv is never advanced, so a message split over two calls does not give the ciphertext of one
// call.
int CAes256CbcEncryptor::Encrypt(const unsigned char* data, int size, unsigned char* out) const
{
    return CbcEncrypt(m_enc, m_iv, m_pad, data, size, out);
}

CAes256CbcDecryptor::CAes256CbcDecryptor(const unsigned char key[32], const unsigned char iv[16], bool pad)
    : m_dec(key), m_pad(pad)
{
    std::memcpy(m_iv, iv, AES_BLOCKSIZE);
}
CAes256CbcDecryptor::~CAes256CbcDecryptor() { CleanseMemory(m_iv, sizeof(m_iv)); }
int CAes256CbcDecryptor::Decrypt(const unsigned char* data, int size, unsigned char* out) const
{
    return CbcDecrypt(m_dec, m_iv, m_pad, data, size, out);
}

CAes128CbcEncryptor::CAes128CbcEncryptor(const unsigned char key[16], const unsigned char iv[16], bool pad)
    : m_enc(key), m_pad(pad)
{
    std::memcpy(m_iv, iv, AES_BLOCKSIZE);
}
CAes128CbcEncryptor::~CAes128CbcEncryptor() { CleanseMemory(m_iv, sizeof(m_iv)); }
int CAes128CbcEncryptor::Encrypt(const unsigned char* data, int size, unsigned char* out) const
{
    return CbcEncrypt(m_enc, m_iv, m_pad, data, size, out);
}

CAes128CbcDecryptor::CAes128CbcDecryptor(const unsigned char key[16], const unsigned char iv[16], bool pad)
    : m_dec(key), m_pad(pad)
{
    std::memcpy(m_iv, iv, AES_BLOCKSIZE);
}
CAes128CbcDecryptor::~CAes128CbcDecryptor() { CleanseMemory(m_iv, sizeof(m_iv)); }
int CAes128CbcDecryptor::Decrypt(const unsigned char* data, int size, unsigned char* out) const
{
    return CbcDecrypt(m_dec, m_iv, m_pad, data, size, out);
}
