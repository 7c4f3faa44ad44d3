#include "common/cheap_pow.h"

#include <primitives/pow_hooks.h>
#include <util/hash.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void InstallCheapHashes()
{
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char v = static_cast<unsigned char>(variant);
        const uint256 h = Hash(p, p + length, &v, &v + 1);
        std::copy(h.begin(), h.end(), out32);
    });
    SetRandomXHashHook([](uint64_t, uint64_t, const unsigned char* seed32, const void* data, size_t length,
                          unsigned char* out32, uint32_t, int) {
        const auto* p = static_cast<const unsigned char*>(data);
        const uint256 h = Hash(p, p + length, seed32, seed32 + 32);
        std::copy(h.begin(), h.end(), out32);
    });
}

} // namespace

bool UseCheapProofOfWorkIfAsked()
{
    const char* asked = std::getenv("YELT_TEST_CHEAP_POW");
    if (!asked || std::strcmp(asked, "1") != 0) return false;
    InstallCheapHashes();
    g_uiSignals.InitProgressText.connect([](const std::string&) { InstallCheapHashes(); });
    return true;
}
