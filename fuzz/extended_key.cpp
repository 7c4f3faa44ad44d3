// The 74-byte extended keys inside extended-key texts, and master keys
// from seeds.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <script/key.h>
#include <script/pubkey.h>

#include <cstring>

using namespace yelt_fuzz;

// Input of exactly EXTENDED_KEY_SIZE bytes is decoded twice, as a public and as a private extended
// key, and each reading that gives a valid key must encode back to the same bytes and derive a
// child. Any other length, zero included, seeds a master key instead.
int FuzzExtendedKey(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == EXTENDED_KEY_SIZE) {
        CExtendedPubKey pub;
        pub.DecodeBytes(data);
        unsigned char code[EXTENDED_KEY_SIZE];
        if (pub.pubkey.IsValid()) {
            pub.EncodeBytes(code);
            FUZZ_CHECK(std::memcmp(code, data, EXTENDED_KEY_SIZE) == 0);
            CExtendedPubKey child;
            (void)pub.DeriveChild(child, 0);
        }

        CExtendedKey priv;
        priv.DecodeBytes(data);
        if (priv.key.IsValid()) {
            priv.EncodeBytes(code);
            // Byte 41 is ignored on reading and written as zero.
            FUZZ_CHECK(std::memcmp(code, data, 41) == 0 && code[41] == 0);
            // The secret fills the last 32 of the 74 bytes, from 42 to 73.
            FUZZ_CHECK(std::memcmp(code + 42, data + 42, 32) == 0);
            CExtendedKey child;
            // 0x80000000 is the first hardened index, which only a private key can derive.
            FUZZ_CHECK(priv.DeriveChild(child, 0x80000000u) == child.key.IsValid());
            const CExtendedPubKey asPublic = priv.ToPublic();
            FUZZ_CHECK(asPublic.pubkey.IsValidPoint());
        }
        return 0;
    }
    // Any other length: a seed.
    CExtendedKey master;
    master.SetMasterFromSeed(data, size);
    if (master.key.IsValid()) {
        // A master key is the root of its tree, so it has no depth or child number.
        FUZZ_CHECK(master.nDepth == 0 && master.nChild == 0);
    }
    return 0;
}
