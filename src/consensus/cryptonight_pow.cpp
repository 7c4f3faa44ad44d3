/*
 * Registers a forwarding function that passes the hook's arguments unchanged to
 * cryptonight_slow_hash.
 */
#include <consensus/cryptonight_pow.h>

#include <cn_utils/crypto/slow_hash.h>
#include <primitives/pow_hooks.h>

void InstallCryptoNightPowHook()
{
    // The lambda captures nothing, so the installed hook depends on no object's lifetime.
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int prehashed,
                              uint64_t height) { cryptonight_slow_hash(data, length, out32, variant, prehashed, height); });
}
