// Helpers for comparing compiled and interpreted RandomX machines: machines
// with their scratchpad and per-program steps exposed, a cheap stand-in for
// the 2 GiB dataset, and a step-by-step comparison of a whole hash.
#ifndef YELT_TESTS_CN_UTILS_RANDOMX_VM_COMPARE_H
#define YELT_TESTS_CN_UTILS_RANDOMX_VM_COMPARE_H

#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/blake2b.h>
#include <cn_utils/randomx/bytecode_machine.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/jit_compiler_x86.h>
#include <cn_utils/randomx/randomx.h>
#include <cn_utils/randomx/vm.h>
#include <cn_utils/randomx/vm_compiled.h>
#include <compat/fpu.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace rx_test {

// A VM kind with its protected state opened up for white-box checks.
template <class Vm>
class OpenVm : public Vm {
public:
    uint8_t* pad() { return this->scratchpad; }
    randomx::ProgramBuffer& programBuffer() { return this->program; }

    // Runs the given program (its entropy words and instructions) the way
    // runProgram runs a generated one.
    void runGivenProgram(const randomx::ProgramBuffer& p)
    {
        this->program = p;
        this->InitVmFromEntropy();
        if constexpr (std::is_base_of_v<randomx::BytecodeMachine, Vm>) {
            this->interpretProgram();
        } else {
            this->compileProgram();
            this->callProgramCode();
        }
    }

    // Only for the compiling kinds.
    const randomx::X86JitCompiler& jit() const { return this->compiler; }
};

enum class Kind { Interpreted, Compiled, CompiledSecure };

inline const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Interpreted: return "interpreted";
    case Kind::Compiled: return "compiled";
    case Kind::CompiledSecure: return "compiled secure";
    }
    return "?";
}

// A machine built the way randomx_vm_new builds one (attach, then allocate
// the scratchpad), keeping the typed pointer for the white-box calls.
struct Machine {
    Kind kind = Kind::Interpreted;
    std::unique_ptr<randomx_vm> vm;
    uint8_t* pad = nullptr;
    std::function<void(const randomx::ProgramBuffer&)> runGiven;
    std::function<const randomx::X86JitCompiler*()> jit;
    uint32_t mxcsr = randomx::ProgramMxcsr;  // this machine's rounding mode between steps
};

template <class Vm>
Machine MakeMachineOf(Kind kind, randomx::Cache* cache, randomx::Dataset* dataset)
{
    auto open = std::make_unique<OpenVm<Vm>>();
    OpenVm<Vm>* typed = open.get();
    if (cache != nullptr) {
        open->attachCache(cache);
        open->cacheKey = cache->cacheKey;
    }
    if (dataset != nullptr) open->attachDataset(dataset);
    open->allocateScratchpad();
    Machine m;
    m.kind = kind;
    m.pad = typed->pad();
    m.runGiven = [typed](const randomx::ProgramBuffer& p) { typed->runGivenProgram(p); };
    m.jit = [typed]() -> const randomx::X86JitCompiler* {
        if constexpr (std::is_base_of_v<randomx::BytecodeMachine, Vm>) {
            return nullptr;
        } else {
            return &typed->jit();
        }
    };
    m.vm = std::move(open);
    return m;
}

// Light machines read `cache`; full ones read `dataset`.
inline Machine MakeMachine(Kind kind, bool full, randomx::Cache* cache, randomx::Dataset* dataset)
{
    using A = randomx::AlignedAllocator<64>;
    if (full) {
        switch (kind) {
        case Kind::Interpreted: return MakeMachineOf<randomx::InterpretedVm<A, true>>(kind, nullptr, dataset);
        case Kind::Compiled: return MakeMachineOf<randomx::CompiledVm<A, true, false>>(kind, nullptr, dataset);
        case Kind::CompiledSecure: return MakeMachineOf<randomx::CompiledVm<A, true, true>>(kind, nullptr, dataset);
        }
    }
    switch (kind) {
    case Kind::Interpreted: return MakeMachineOf<randomx::InterpretedLightVm<A, true>>(kind, cache, nullptr);
    case Kind::Compiled: return MakeMachineOf<randomx::CompiledLightVm<A, true, false>>(kind, cache, nullptr);
    case Kind::CompiledSecure:
        return MakeMachineOf<randomx::CompiledLightVm<A, true, true>>(kind, cache, nullptr);
    }
    throw std::logic_error("unknown kind");
}

// Stands in for a filled dataset without 2 GiB of memory: one block of
// random bytes mapped read-only again and again over the whole dataset
// range. The block is 257 pages, not a power of two, so reading at an
// address off by a power of two (a wrong mask or a lost offset) gives other
// bytes.
class RepeatingDataset {
public:
    explicit RepeatingDataset(uint64_t seed)
    {
        const long page = sysconf(_SC_PAGESIZE);
        block_ = static_cast<size_t>(page) * 257;
        int fd = memfd_create("rx-dataset", 0);
        if (fd < 0) {
            char path[] = "/tmp/rx-dataset-XXXXXX";
            fd = mkstemp(path);
            if (fd >= 0) unlink(path);
        }
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(block_)) != 0) throw std::runtime_error("no dataset block");
        std::vector<uint64_t> words(block_ / 8);
        std::mt19937_64 rng(seed);
        for (uint64_t& w : words) w = rng();
        if (pwrite(fd, words.data(), block_, 0) != static_cast<ssize_t>(block_)) {
            close(fd);
            throw std::runtime_error("cannot write the dataset block");
        }
        const size_t copies = (randomx::DatasetSize + block_ - 1) / block_;
        length_ = copies * block_;
        void* base = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) {
            close(fd);
            throw std::runtime_error("cannot reserve the dataset range");
        }
        base_ = static_cast<uint8_t*>(base);
        for (size_t i = 0; i < copies; ++i) {
            if (mmap(base_ + i * block_, block_, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
                close(fd);
                munmap(base_, length_);
                throw std::runtime_error("cannot map the dataset block");
            }
        }
        close(fd);
        dataset_.memory = base_;
    }
    ~RepeatingDataset() { munmap(base_, length_); }
    RepeatingDataset(const RepeatingDataset&) = delete;
    RepeatingDataset& operator=(const RepeatingDataset&) = delete;

    randomx::Dataset* get() { return &dataset_; }

private:
    randomx::Dataset dataset_;
    uint8_t* base_ = nullptr;
    size_t length_ = 0;
    size_t block_ = 0;
};

// Where two machines first differ after a step, or success.
inline ::testing::AssertionResult SameState(const Machine& a, const Machine& b, const std::string& step)
{
    const randomx::VmRegisters& ra = a.vm->getRegisters();
    const randomx::VmRegisters& rb = b.vm->getRegisters();
    if (std::memcmp(&ra, &rb, sizeof(ra)) != 0) {
        const auto* wa = reinterpret_cast<const uint64_t*>(&ra);
        const auto* wb = reinterpret_cast<const uint64_t*>(&rb);
        for (int i = 0; i < 32; ++i) {
            if (wa[i] != wb[i]) {
                return ::testing::AssertionFailure() << step << ": register word " << i << " differs ("
                                                     << KindName(a.kind) << " " << std::hex << wa[i] << ", "
                                                     << KindName(b.kind) << " " << wb[i] << ")";
            }
        }
    }
    if (std::memcmp(a.pad, b.pad, randomx::ScratchpadSize) != 0) {
        size_t at = 0;
        while (a.pad[at] == b.pad[at]) ++at;
        return ::testing::AssertionFailure() << step << ": scratchpad differs at byte " << at;
    }
    if (a.mxcsr != b.mxcsr) {
        return ::testing::AssertionFailure() << step << ": rounding control differs (" << std::hex << a.mxcsr
                                             << " vs " << b.mxcsr << ")";
    }
    return ::testing::AssertionSuccess();
}

// Runs one step on a machine in its own rounding mode, as if it had the
// thread to itself.
template <class Step>
void InOwnMode(Machine& m, Step step)
{
    compat::SetMxcsr(m.mxcsr);
    step();
    m.mxcsr = compat::GetMxcsr();
}

// Starts a machine from the scratchpad that AesFill1R makes of `seed`, in
// the rounding mode a hash starts with.
inline void Start(Machine& m, const uint8_t (&seed)[64])
{
    alignas(16) uint8_t s[64];
    std::memcpy(s, seed, 64);
    m.vm->fillScratchpad(s);
    m.mxcsr = randomx::ProgramMxcsr;
}

// Hashes `input` on both machines the way randomx_vm_hash does, comparing
// registers, scratchpad and rounding mode after every program and the final
// hash at the end. On success `hash` holds the 32-byte result.
inline ::testing::AssertionResult SameHashSteps(Machine& a, Machine& b, const uint8_t* input, size_t size,
                                                uint8_t (&hash)[32])
{
    compat::ScopedMxcsrRestore keepCallers;
    alignas(16) uint8_t sa[64], sb[64];
    if (randomx::blake2bDigest(sa, 64, input, size, nullptr, 0) != 0) return ::testing::AssertionFailure() << "blake";
    std::memcpy(sb, sa, 64);
    a.vm->fillScratchpad(sa);
    b.vm->fillScratchpad(sb);
    a.mxcsr = b.mxcsr = randomx::ProgramMxcsr;
    for (int p = 0; p < RANDOMX_PROGRAM_COUNT; ++p) {
        InOwnMode(a, [&] { a.vm->runProgram(sa); });
        InOwnMode(b, [&] { b.vm->runProgram(sb); });
        ::testing::AssertionResult same = SameState(a, b, "program " + std::to_string(p + 1));
        if (!same) return same;
        if (p + 1 < RANDOMX_PROGRAM_COUNT) {
            const int ra = randomx::blake2bDigest(sa, 64, &a.vm->getRegisters(), sizeof(randomx::VmRegisters),
                                                  nullptr, 0);
            const int rb = randomx::blake2bDigest(sb, 64, &b.vm->getRegisters(), sizeof(randomx::VmRegisters),
                                                  nullptr, 0);
            if (ra != 0 || rb != 0) return ::testing::AssertionFailure() << "blake";
        }
    }
    uint8_t hb[32];
    a.vm->writeFinalHash(hash, 32);
    b.vm->writeFinalHash(hb, 32);
    if (std::memcmp(hash, hb, 32) != 0) return ::testing::AssertionFailure() << "final hashes differ";
    return ::testing::AssertionSuccess();
}

// The protection of the mapping that holds `address`, as /proc/self/maps
// shows it ("r-xp", "rw-p", ...); empty when no mapping holds it.
inline std::string ProtectionAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        const size_t dash = range.find('-');
        const uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (a >= lo && a < hi) return perms;
    }
    return std::string();
}

// Whether any page of [address, address + size) is both writable and
// executable, or unmapped.
inline ::testing::AssertionResult NeverWritableAndExecutable(const void* address, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(address);
    const long page = sysconf(_SC_PAGESIZE);
    for (size_t off = 0; off < size; off += static_cast<size_t>(page)) {
        const std::string perms = ProtectionAt(p + off);
        if (perms.size() < 3) return ::testing::AssertionFailure() << "offset " << off << " is not mapped";
        if (perms[1] == 'w' && perms[2] == 'x')
            return ::testing::AssertionFailure() << "offset " << off << " is " << perms;
    }
    return ::testing::AssertionSuccess();
}

} // namespace rx_test

#endif // YELT_TESTS_CN_UTILS_RANDOMX_VM_COMPARE_H
