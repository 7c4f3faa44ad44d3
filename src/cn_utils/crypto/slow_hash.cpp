#include <cn_utils/crypto/slow_hash.h>

#include <cn_utils/crypto/blake256.h>
#include <cn_utils/crypto/groestl.h>
#include <cn_utils/crypto/jh.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/oaes.h>
#include <cn_utils/crypto/skein.h>
#include <cn_utils/crypto/slow_hash_core.h>
#include <cn_utils/crypto/slow_hash_internal.h>
#include <cn_utils/crypto/variant4_random_math.h>
#include <compat/assertions.h>
#include <compat/cpuid.h>
#include <compat/pages.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The scratchpad is aligned for whole-block loads; the heap form needs it asked for.
constexpr std::align_val_t kScratchpadAlignment{64};

[[noreturn]] void OutOfMemory(const char* what)
{
    std::fprintf(stderr, "Couldn't allocate %s\n", what);
    std::abort();
}

// One set per thread, made by its first hash and kept until the thread
// ends (or cryptonight_free_thread_state), so a hash costs no allocation.
struct CnThreadState {
    uint8_t* scratchpad = nullptr;
    bool scratchpad_mapped = false; // page mapping, else heap
    std::unique_ptr<CryptonightRCodePage> code;

    ~CnThreadState() { Release(); }

    void Release()
    {
        if (scratchpad != nullptr) {
            if (scratchpad_mapped) (void)compat::UnmapPages(scratchpad);
            else ::operator delete(scratchpad, kScratchpadAlignment);
        }
        scratchpad = nullptr;
        scratchpad_mapped = false;
        code.reset();
    }
};

thread_local CnThreadState t_cn;

using FinalHash = void (*)(const void* data, size_t length, uint8_t* out32);
constexpr FinalHash kFinalHashes[4] = {ExtraHashBlake, ExtraHashGroestl, ExtraHashJh, ExtraHashSkein};

int EffectiveVariant(int variant)
{
    if (variant <= 0) return 0;
    if (variant == 1) return 1;
    if (variant <= 3) return 2;
    return 4;
}

uint64_t LoadLE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The software AES form keys one context per hash, as the hardware form
// keys its registers.
struct SoftAes {
    aes_context* ctx = nullptr;
    const uint8_t* keys = nullptr;

    SoftAes()
    {
        ctx = aes_context_new();
        if (ctx == nullptr) OutOfMemory("CryptoNight AES context");
    }
    ~SoftAes() { (void)aes_context_free(&ctx); }
    SoftAes(const SoftAes&) = delete;
    SoftAes& operator=(const SoftAes&) = delete;

    void SetKey(const uint8_t* key32)
    {
        if (aes_key_import_raw(ctx, key32, 32) != AES_RET_SUCCESS) OutOfMemory("CryptoNight AES key");
        keys = ctx->key->expanded.get();
    }

    void TenRounds(uint64_t text[16])
    {
        uint8_t* p = reinterpret_cast<uint8_t*>(text);
        for (int blk = 0; blk < 8; ++blk) soft_aes_ten_rounds(p + 16 * blk, p + 16 * blk, keys);
    }

    static void Round(const uint64_t in[2], const uint64_t key[2], uint64_t out[2])
    {
        soft_aes_round(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out),
                       reinterpret_cast<const uint8_t*>(key));
    }
};

bool UseHardwareAes()
{
    // Both are read once; a race between threads only repeats the same work.
    static const bool software_requested = cryptonight_software_aes_requested(std::getenv("VARDEL_USE_SOFTWARE_AES"));
    return !software_requested && cryptonight_hardware_aes_available();
}

} // namespace

void cryptonight_core_software(CnCoreRun& run)
{
    SoftAes aes;
    cn_core::RunCore(run, aes);
}

bool cryptonight_hardware_aes_available()
{
    static const bool available = compat::HasAesNi();
    return available;
}

bool cryptonight_software_aes_requested(const char* value)
{
    if (value == nullptr) return false;
    return std::strcmp(value, "0") != 0 && std::strcmp(value, "no") != 0;
}

void cryptonight_allocate_thread_state()
{
    if (t_cn.scratchpad != nullptr) return;
    void* pad = compat::MapHugePages(CRYPTONIGHT_SCRATCHPAD_BYTES);
    if (pad != nullptr) {
        t_cn.scratchpad_mapped = true;
    } else {
        pad = ::operator new(CRYPTONIGHT_SCRATCHPAD_BYTES, kScratchpadAlignment, std::nothrow);
        if (pad == nullptr) OutOfMemory("CryptoNight scratchpad");
        t_cn.scratchpad_mapped = false;
    }
    t_cn.scratchpad = static_cast<uint8_t*>(pad);
    t_cn.code.reset(new (std::nothrow) CryptonightRCodePage);
    if (!t_cn.code) OutOfMemory("CryptoNight code page");
}

void cryptonight_free_thread_state() { t_cn.Release(); }

void cryptonight_hash_using(const void* data, size_t length, uint8_t* out32, int variant, int prehashed,
                            uint64_t height, CnAesForm aes, CnRandomMathForm math)
{
    assert(aes == CnAesForm::Software || cryptonight_hardware_aes_available());
    if (t_cn.scratchpad == nullptr) cryptonight_allocate_thread_state();

    alignas(16) uint64_t state[25];
    uint8_t* const state_bytes = reinterpret_cast<uint8_t*>(state);
    if (prehashed) {
        assert(length == KECCAK_STATE_BYTES);
        std::memcpy(state, data, KECCAK_STATE_BYTES);
    } else {
        keccak_state_from_data(state_bytes, data, length);
    }

    CnCoreRun run{};
    run.state = state;
    run.scratchpad = reinterpret_cast<uint64_t*>(t_cn.scratchpad);
    run.variant = EffectiveVariant(variant);

    cryptonight_r_instruction program[CRYPTONIGHT_R_PROGRAM_SIZE];
    if (run.variant == 1) {
        if (length < 43) {
            std::fputs("Cryptonight variant 1 needs at least 43 bytes of data", stderr);
            std::_Exit(1);
        }
        run.tweak = state[24] ^ LoadLE64(static_cast<const uint8_t*>(data) + 35);
    } else if (run.variant == 4) {
        (void)cryptonight_r_generate_program(program, height);
        run.program = program;
        if (math == CnRandomMathForm::Compiled) run.routine = t_cn.code->Load(program);
    }

    if (aes == CnAesForm::Hardware) cryptonight_core_hardware(run);
    else cryptonight_core_software(run);

    keccak_state_permute(state);
    kFinalHashes[state_bytes[0] & 3](state_bytes, KECCAK_STATE_BYTES, out32);
}

void cryptonight_slow_hash(const void* data, size_t length, uint8_t* out32, int variant, int prehashed,
                           uint64_t height)
{
    cryptonight_hash_using(data, length, out32, variant, prehashed, height,
                           UseHardwareAes() ? CnAesForm::Hardware : CnAesForm::Software, CnRandomMathForm::Compiled);
}
