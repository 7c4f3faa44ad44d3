// Key encryption: the passphrase stretching, the AES-256-CBC layer with its
// padding, and the encryption of private keys under a master key. Expected
// values come from the published vectors and from OpenSSL, an independent
// implementation of SHA-512 and AES.
#include <wallet/crypter.h>

#include <primitives/streams.h>
#include <script/key.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string& hex)
{
    const std::vector<uint8_t> b = yelt_test::FromHex(hex);
    return Bytes(b.begin(), b.end());
}

// The crypter takes keys and plaintexts as SecureBytes, a type apart from Bytes, so test data is
// copied across element by element.
SecureBytes Secure(const Bytes& b) { return SecureBytes(b.begin(), b.end()); }

Bytes OpenSslSha512(const Bytes& in)
{
    // SHA512 writes a full 64-byte digest through the raw pointer, so the buffer must have that
    // size before the call.
    Bytes out(64);
    SHA512(in.data(), in.size(), out.data());
    return out;
}

// AES-256-CBC by OpenSSL, with or without PKCS#7 padding.
Bytes OpenSslCbc(const Bytes& key, const Bytes& iv, const Bytes& plain, bool pad)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()), 1);
    // With padding off OpenSSL adds nothing and its final step fails unless the input is a
    // multiple of 16 bytes, so callers passing false must supply whole blocks.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    // Padded output exceeds the input by at most 16 bytes, so 32 spare bytes are enough for both
    // calls below.
    Bytes out(plain.size() + 32);
    int n = 0;
    int m = 0;
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())), 1);
    // The final step writes behind the n bytes already produced: m is 16 with padding and 0
    // without.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &m), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// A crypter whose buffers the test can read.
class OpenCrypter : public CKeyCrypter
{
public:
    // Copied into Bytes so that the tests can compare the buffer with plain vectors. The buffer
    // has its 32 bytes even when no key is set, so its contents alone don't tell whether the
    // crypter is keyed; HasKey does.
    Bytes Key() const { return Bytes(vchCipherKey.begin(), vchCipherKey.end()); }
    Bytes Iv() const { return Bytes(vchCipherIv.begin(), vchCipherIv.end()); }
};

SecurePassphrase Passphrase(const Bytes& b)
{
    // The length is passed explicitly, so a zero byte inside the passphrase would not cut it
    // short.
    return SecurePassphrase(reinterpret_cast<const char*>(b.data()), b.size());
}

// FIPS 180-2 C.2, the 896-bit message: its first 104 bytes as passphrase
// and its last 8 as salt give one round the published digest.
const std::string TWO_BLOCK_MESSAGE = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqkl"
                                      "mnopqrlmnopqrsmnopqrstnopqrstu";
const std::string TWO_BLOCK_DIGEST = "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4"
                                     "331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909";

TEST(KeyCrypter, OneRoundIsTheDigestOfPassphraseAndSalt)
{
    const Bytes message(TWO_BLOCK_MESSAGE.begin(), TWO_BLOCK_MESSAGE.end());
    // The message has 112 bytes, so this takes bytes 0 to 103 and the salt takes 104 to 111. The
    // digest can match only if the passphrase is hashed first and the salt directly after it.
    const Bytes pass(message.begin(), message.end() - 8);
    const Bytes salt(message.end() - 8, message.end());
    const Bytes digest = FromHex(TWO_BLOCK_DIGEST);

    OpenCrypter crypter;
    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Passphrase(pass), salt, 1, 0));
    EXPECT_TRUE(crypter.HasKey());
    // The 64-byte digest is cut in order: bytes 0 to 31 are the key, 32 to 47 the IV, and the last
    // 16 are not used.
    EXPECT_EQ(crypter.Key(), Bytes(digest.begin(), digest.begin() + 32));
    EXPECT_EQ(crypter.Iv(), Bytes(digest.begin() + 32, digest.begin() + 48));
}

TEST(KeyCrypter, StretchingMatchesAnIndependentSha512)
{
    struct Case {
        std::string passphrase;
        std::string saltHex;
        uint32_t rounds;
    };
    // Neighbouring rows differ in one input: rows two and three only in the rounds, rows three and
    // four only in the last salt byte. With the empty passphrase the first digest covers the salt
    // alone.
    const Case cases[] = {
        {"", "0000000000000000", 1},
        {"correct horse", "0102030405060708", 1},
        {"correct horse", "0102030405060708", 2},
        {"correct horse", "0102030405060709", 2},
        {"a passphrase of some length, longer than one block of the hash function, to be sure", "ffeeddccbbaa9988", 3},
        {"x", "a1a2a3a4a5a6a7a8", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passphrase + " / " + c.saltHex + " / " + std::to_string(c.rounds));
        const Bytes salt = FromHex(c.saltHex);
        Bytes d(c.passphrase.begin(), c.passphrase.end());
        d.insert(d.end(), salt.begin(), salt.end());
        d = OpenSslSha512(d);
        // The hash above was round one, so the loop starts at 1: three rounds mean two more
        // passes. Each later pass hashes just the 64-byte digest before it; the salt is not mixed
        // in again.
        for (uint32_t i = 1; i < c.rounds; ++i) d = OpenSslSha512(d);

        OpenCrypter crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(SecurePassphrase(c.passphrase.c_str()), salt, c.rounds, 0));
        EXPECT_EQ(crypter.Key(), Bytes(d.begin(), d.begin() + 32));
        EXPECT_EQ(crypter.Iv(), Bytes(d.begin() + 32, d.begin() + 48));
    }

    // One more round gives another key and IV.
    OpenCrypter one;
    OpenCrypter two;
    const Bytes salt = FromHex("0102030405060708");
    ASSERT_TRUE(one.DeriveKeyFromPassphrase(SecurePassphrase("pw"), salt, 1, 0));
    ASSERT_TRUE(two.DeriveKeyFromPassphrase(SecurePassphrase("pw"), salt, 2, 0));
    EXPECT_NE(one.Key(), two.Key());
    EXPECT_NE(one.Iv(), two.Iv());
}

TEST(KeyCrypter, RefusedDerivationsAndWhatTheyLeave)
{
    // A known key and IV are loaded before each refused call, so that buffers left alone (0x11,
    // 0x22) can be told from wiped ones (zeros).
    const SecureBytes key = Secure(Bytes(32, 0x11));
    const Bytes iv(16, 0x22);
    struct Case {
        const char* name;
        size_t saltSize;
        uint32_t rounds;
        uint32_t method;
        bool buffersKept; // else zeroed
    };
    // A bad round count or salt size is refused with the earlier key still in place, while an
    // unknown method wipes it. The method rows use a valid salt and round count, so only the
    // method can be the cause.
    const Case cases[] = {
        {"zero rounds", 8, 0, 0, true},
        {"salt of 7 bytes", 7, 1, 0, true},
        {"salt of 9 bytes", 9, 1, 0, true},
        {"empty salt", 0, 1, 0, true},
        {"method 1", 8, 1, 1, false},
        {"method 2", 8, 25000, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCrypter crypter;
        ASSERT_TRUE(crypter.SetCipherKey(key, iv));
        EXPECT_FALSE(crypter.DeriveKeyFromPassphrase(SecurePassphrase("pw"), Bytes(c.saltSize, 0x33), c.rounds, c.method));
        if (c.buffersKept) {
            EXPECT_EQ(crypter.Key(), Bytes(32, 0x11));
            EXPECT_EQ(crypter.Iv(), Bytes(16, 0x22));
            // After this kind of refusal the crypter still works under its earlier key, so a
            // caller that ignores the false result would go on encrypting with that one.
            EXPECT_TRUE(crypter.HasKey());
        } else {
            EXPECT_EQ(crypter.Key(), Bytes(32, 0));
            EXPECT_EQ(crypter.Iv(), Bytes(16, 0));
            // The wiped key is no key: nothing is encrypted under zeros.
            EXPECT_FALSE(crypter.HasKey());
            Bytes out;
            EXPECT_FALSE(crypter.EncryptBytes(Secure(Bytes(32, 1)), out));
        }
    }
}

TEST(KeyCrypter, SetCipherKeyChecksLengths)
{
    const Bytes iv16(16, 1);
    OpenCrypter fresh;
    EXPECT_FALSE(fresh.SetCipherKey(Secure(Bytes(31, 1)), iv16));
    EXPECT_FALSE(fresh.SetCipherKey(Secure(Bytes(32, 1)), Bytes(15, 1)));
    EXPECT_FALSE(fresh.SetCipherKey(Secure(Bytes(33, 1)), iv16));
    EXPECT_FALSE(fresh.HasKey());
    EXPECT_EQ(fresh.Key(), Bytes(32, 0));

    OpenCrypter keyed;
    ASSERT_TRUE(keyed.SetCipherKey(Secure(Bytes(32, 7)), iv16));
    // A refused call must not disturb a key set earlier: the buffer keeps its 7s and the crypter
    // stays usable.
    EXPECT_FALSE(keyed.SetCipherKey(Secure(Bytes(31, 1)), iv16));
    EXPECT_TRUE(keyed.HasKey());
    EXPECT_EQ(keyed.Key(), Bytes(32, 7));
}

TEST(KeyCrypter, FreshCrypterNeitherEncryptsNorDecrypts)
{
    CKeyCrypter crypter;
    Bytes cipher;
    SecureBytes plain;
    EXPECT_FALSE(crypter.EncryptBytes(Secure(Bytes(32, 1)), cipher));
    // 48 bytes is a valid ciphertext length, so the refusal comes from the missing key and not
    // from the size.
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(48, 1), plain));
}

// SP 800-38A F.2.5: the four blocks come out as published, and the padding
// adds one block that OpenSSL's padded encryption agrees with.
TEST(KeyCrypter, CbcAes256KnownAnswersWithPadding)
{
    const UniValue vectors = yelt_test::ReadJsonData("aes256cbc.json")["vectors"];
    size_t used = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const Bytes key = FromHex(v["key"].get_str());
        if (key.size() != 32) continue; // the AES-128 sample
        SCOPED_TRACE(v["name"].get_str());
        const Bytes iv = FromHex(v["iv"].get_str());
        const Bytes plain = FromHex(v["plaintext"].get_str());
        const Bytes published = FromHex(v["ciphertext"].get_str());

        CKeyCrypter crypter;
        ASSERT_TRUE(crypter.SetCipherKey(Secure(key), iv));
        Bytes cipher;
        ASSERT_TRUE(crypter.EncryptBytes(Secure(plain), cipher));
        // The plaintexts are whole blocks, for which PKCS#7 adds a full block of sixteen 0x10
        // bytes; that is why the difference is exactly 16.
        ASSERT_EQ(cipher.size(), plain.size() + 16);
        // In CBC a block depends only on the blocks before it, so the added padding block leaves
        // the published ones unchanged.
        EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + plain.size()), published);
        EXPECT_EQ(cipher, OpenSslCbc(key, iv, plain, true));

        SecureBytes back;
        ASSERT_TRUE(crypter.DecryptBytes(cipher, back));
        EXPECT_EQ(Bytes(back.begin(), back.end()), plain);
        ++used;
    }
    // Without this count, a vector file with no 32-byte keys would pass with nothing checked.
    EXPECT_GT(used, 10u);
}

TEST(KeyCrypter, RoundTripsAtEveryLengthAroundABlock)
{
    const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    CKeyCrypter crypter;
    ASSERT_TRUE(crypter.SetCipherKey(Secure(key), iv));
    // The range takes in the lengths just below, at and just above 16, 32 and 48, where the
    // padding changes from one byte to a whole block.
    for (size_t n = 1; n <= 49; ++n) {
        SCOPED_TRACE(n);
        Bytes plain(n);
        // Stepping by 7 gives no value twice within 49 bytes, so a swapped or repeated byte shows
        // in the comparison.
        for (size_t i = 0; i < n; ++i) plain[i] = static_cast<unsigned char>(i * 7 + 3);
        Bytes cipher;
        ASSERT_TRUE(crypter.EncryptBytes(Secure(plain), cipher));
        // Padding adds at least one byte: 15 bytes give 0 + 16 = 16, 16 give 16 + 16 = 32, and 49
        // give 48 + 16 = 64.
        EXPECT_EQ(cipher.size(), n / 16 * 16 + 16);
        EXPECT_EQ(cipher, OpenSslCbc(key, iv, plain, true));
        SecureBytes back;
        ASSERT_TRUE(crypter.DecryptBytes(cipher, back));
        EXPECT_EQ(Bytes(back.begin(), back.end()), plain);
    }
    // The cipher refuses an empty input; that is a failure, not an empty success.
    Bytes cipher(5, 9);
    EXPECT_FALSE(crypter.EncryptBytes(SecureBytes(), cipher));
    // The vector went in with five bytes, so finding it empty shows that the failed call cleared
    // it.
    EXPECT_TRUE(cipher.empty());
}

TEST(KeyCrypter, DecryptionRefusesBadLengthsAndPaddings)
{
    const Bytes key(32, 0x5a);
    const Bytes iv(16, 0xa5);
    CKeyCrypter crypter;
    ASSERT_TRUE(crypter.SetCipherKey(Secure(key), iv));

    // Ciphertexts whose last block decrypts to the given tail.
    struct Case {
        const char* name;
        Bytes lastBlock;
        bool accepted;
        // Size of the plaintext once the padding is stripped; looked at only for accepted rows.
        size_t length;
    };
    Bytes endsIn00(16, 0x41);
    endsIn00[15] = 0x00;
    Bytes endsIn11(16, 0x41);
    // 0x11 is 17, one more than a block can hold as padding.
    endsIn11[15] = 0x11;
    Bytes twoNotTwo(16, 0x41);
    twoNotTwo[15] = 0x02;
    twoNotTwo[14] = 0x03;
    Bytes endsIn01(16, 0x41);
    endsIn01[15] = 0x01;
    Bytes twoTwos(16, 0x41);
    twoTwos[14] = 0x02;
    twoTwos[15] = 0x02;
    Bytes sixteenPadBad(16, 0x10);
    // The last byte announces sixteen padding bytes and only the first of them is wrong, so a
    // check that stops short of the whole block would accept it.
    sixteenPadBad[0] = 0x0f;
    // Each plaintext is 48 bytes, and the accepted lengths are 48 less the last byte's value: 47,
    // 46 and 32.
    const Case cases[] = {
        {"ends in 00", endsIn00, false, 0},
        {"ends in 11", endsIn11, false, 0},
        {"02 after 03", twoNotTwo, false, 0},
        {"a whole block of 10 but one", sixteenPadBad, false, 0},
        {"ends in 01", endsIn01, true, 47},
        {"ends in 02 02", twoTwos, true, 46},
        {"a whole block of 10", Bytes(16, 0x10), true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes plain(32, 0x41);
        plain.insert(plain.end(), c.lastBlock.begin(), c.lastBlock.end());
        // Padding is off so that the chosen last block goes in as it stands; with it on, a valid
        // block would follow and hide the bad one.
        const Bytes cipher = OpenSslCbc(key, iv, plain, false);
        ASSERT_EQ(cipher.size(), 48u);
        // Filled beforehand, so that an empty result after a refusal proves the output was
        // cleared.
        SecureBytes out(3, 0x77);
        EXPECT_EQ(crypter.DecryptBytes(cipher, out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(out.size(), c.length);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }

    SecureBytes out;
    // The crypter holds a key here, so the length is what gets refused: 47 and 17 are not
    // multiples of 16, and an empty input has no padding block.
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(47, 1), out));
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(), out));
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(17, 1), out));
}

// The key is random on each call, so the tests using it compute their expected values instead of
// holding constants.
CKey NewKey(bool compressed)
{
    CKey key;
    key.GenerateRandom(compressed);
    return key;
}

TEST(PrivateKeyEncryption, IvComesFromThePublicKeysDoubleSha256)
{
    const SecureBytes master = Secure(FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        const CKey key = NewKey(compressed);
        const CPubKey pub = key.DerivePubKey();
        const SecureBytes secret(key.begin(), key.end());
        Bytes cipher;
        ASSERT_TRUE(EncryptPrivateKey(master, secret, EncryptedKeyIvSource(pub), cipher));
        // The 32-byte secret fills two blocks and the padding adds a third.
        EXPECT_EQ(cipher.size(), 48u);

        // Independently: SHA-256 twice over the key's 33 or 65 bytes.
        Bytes first(32);
        Bytes second(32);
        SHA256(pub.begin(), pub.size(), first.data());
        SHA256(first.data(), first.size(), second.data());
        // The digest has 32 bytes and AES takes a 16-byte IV, so only the first half is used.
        const Bytes iv(second.begin(), second.begin() + 16);
        // The master key serves directly as the AES key; no passphrase stretching takes place at
        // this layer.
        EXPECT_EQ(cipher, OpenSslCbc(Bytes(master.begin(), master.end()), iv, Bytes(key.begin(), key.end()), true));

        CKey back;
        // The public key is needed again to recompute the IV, and its form decides whether the
        // restored key counts as compressed.
        ASSERT_TRUE(DecryptPrivateKey(master, cipher, pub, back));
        EXPECT_TRUE(back == key);
        EXPECT_EQ(back.IsCompressed(), compressed);
    }
}

TEST(PrivateKeyEncryption, FailuresAndWhatTheyLeave)
{
    const SecureBytes master = Secure(Bytes(32, 0x42));
    const CKey key = NewKey(true);
    const CPubKey pub = key.DerivePubKey();
    const SecureBytes secret(key.begin(), key.end());
    Bytes cipher;
    ASSERT_TRUE(EncryptPrivateKey(master, secret, EncryptedKeyIvSource(pub), cipher));

    // A locked store has no master key.
    Bytes none;
    EXPECT_FALSE(EncryptPrivateKey(SecureBytes(), secret, EncryptedKeyIvSource(pub), none));

    CKey out;
    EXPECT_FALSE(DecryptPrivateKey(SecureBytes(), cipher, pub, out));
    // Under a wrong master key the last block decrypts to noise. The padding check refuses most
    // such noise, but about one in 256 ends in a valid 01, so the length and key checks behind it
    // matter too.
    EXPECT_FALSE(DecryptPrivateKey(Secure(Bytes(32, 0x43)), cipher, pub, out));
    EXPECT_FALSE(out.IsValid());
    // The public key of another key gives another IV.
    EXPECT_FALSE(DecryptPrivateKey(master, cipher, NewKey(true).DerivePubKey(), out));
    // A wrong IV garbles only the first 16 bytes. The padding sits in the third block and still
    // checks out, and 32 bytes come back, so only the comparison with the public key can refuse
    // this one.
    EXPECT_FALSE(out.IsValid());
    // The right key with the wrong compression fails the key check.
    CPubKey uncompressed = pub;
    ASSERT_TRUE(uncompressed.ExpandToUncompressed());
    Bytes cipherUncompressed;
    // The IV is hashed from the serialized public key, so the 65-byte form gives another IV than
    // the 33-byte form of the same key. Encryption and decryption must use the same form.
    ASSERT_TRUE(EncryptPrivateKey(master, secret, EncryptedKeyIvSource(uncompressed), cipherUncompressed));
    EXPECT_TRUE(DecryptPrivateKey(master, cipherUncompressed, uncompressed, out));
    // The secret came from a compressed key, yet the result follows the public key passed in.
    EXPECT_FALSE(out.IsCompressed());

    // A secret that is not 32 bytes.
    Bytes shortCipher;
    // Encryption does not check the secret's length: 31 bytes and one of padding make a sound
    // 32-byte ciphertext. The length is refused only on decryption.
    ASSERT_TRUE(EncryptPrivateKey(master, Secure(Bytes(31, 1)), EncryptedKeyIvSource(pub), shortCipher));
    EXPECT_FALSE(DecryptPrivateKey(master, shortCipher, pub, out));
    // A secret the curve rejects (zero).
    Bytes zeroCipher;
    ASSERT_TRUE(EncryptPrivateKey(master, Secure(Bytes(32, 0)), EncryptedKeyIvSource(pub), zeroCipher));
    EXPECT_FALSE(DecryptPrivateKey(master, zeroCipher, pub, out));
    // The uncompressed decryption above left a valid key in out, so this also shows that a failed
    // call does not leave the earlier key behind.
    EXPECT_FALSE(out.IsValid());
}

TEST(MasterKey, DefaultsAndRecordBytes)
{
    CMasterKey mk;
    EXPECT_EQ(mk.nDeriveMethod, 0u);
    EXPECT_EQ(mk.nDeriveIterations, 25000u);
    mk.vchEncryptedKey = Bytes(48, 0xab);
    mk.vchKeySalt = FromHex("0102030405060708");
    // Four differing bytes make the byte order visible in the record: 0x00012345 is stored low
    // byte first, as 45 23 01 00.
    mk.nDeriveIterations = 0x12345;
    CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << mk;
    std::string encrypted;
    for (int i = 0; i < 48; ++i) encrypted += "ab";
    // Length-prefixed key and salt, method, iterations, empty extra parameters.
    const std::string expected = "30" + encrypted + "08" "0102030405060708" "00000000" "45230100" "00";
    // The lengths are single bytes here: 0x30 is 48 for the key and 08 is the salt's size. Wallet
    // files hold these bytes, so a change in field order or width would make existing records
    // unreadable.
    EXPECT_EQ(yelt_test::ToHex(reinterpret_cast<const uint8_t*>(ss.data()), ss.size()), expected);
    CMasterKey back;
    ss >> back;
    EXPECT_EQ(back.vchEncryptedKey, mk.vchEncryptedKey);
    EXPECT_EQ(back.vchKeySalt, mk.vchKeySalt);
    EXPECT_EQ(back.nDeriveIterations, 0x12345u);
    EXPECT_TRUE(back.vchExtraDeriveParams.empty());
}

} // namespace
