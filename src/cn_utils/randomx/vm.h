// RandomX virtual machines: the abstract machine `randomx_vm` that the
// interface drives, and the interpreting kinds (light: dataset items computed
// from a cache on demand; full: items read from a filled dataset).
//
// Thread-safety: a VM has no lock and is used by one thread at a time. It
// only reads the cache or dataset it is attached to, so many VMs may share
// one while nobody re-keys or refills it. Running programs changes the
// calling thread's MXCSR (rounding mode); randomx_vm_hash restores it.
//
// Ownership: a VM owns its scratchpad; it never owns the attached cache or
// dataset, which must outlive it (or be replaced first).
#ifndef YELT_CN_UTILS_RANDOMX_VM_H
#define YELT_CN_UTILS_RANDOMX_VM_H

#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/bytecode_machine.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/program.h>

#include <cstddef>
#include <cstdint>
#include <string>

class randomx_vm {
public:
    virtual ~randomx_vm();

    // Takes the scratchpad from the kind's allocator. Throws
    // std::invalid_argument "Cache/Dataset not set" when neither a cache nor
    // a dataset is attached, std::runtime_error "Platform doesn't support
    // hardware AES" for the hardware-AES kinds, and the allocator's errors.
    virtual void allocateScratchpad() = 0;
    // AesHash1R of the scratchpad into a0-a3, then Blake2b (size bytes, 1-64)
    // of the 256-byte register file into out.
    virtual void writeFinalHash(void* out, size_t size) = 0;
    // Full kinds read this dataset from now on; light kinds ignore it.
    virtual void attachDataset(randomx::Dataset* dataset);
    // Light kinds compute items from this cache from now on; full kinds
    // ignore it. The cache must be initialised.
    virtual void attachCache(randomx::Cache* cache);
    // AesFill1R of seed64 over the whole scratchpad; seed64 is advanced.
    virtual void fillScratchpad(void* seed64) = 0;
    // Generates and runs one program from seed64 (only read).
    virtual void runProgram(const void* seed64) = 0;

    // Per-program set-up from the program's entropy words.
    void InitVmFromEntropy();
    // The calling thread's MXCSR becomes ProgramMxcsr (round to nearest).
    void ResetRoundingMode();

    const randomx::VmRegisters& getRegisters() const { return registers; }

    // Key of the cache attached last (empty at first); kept by the interface
    // so re-keying with an equal key costs nothing.
    std::string cacheKey;

protected:
    alignas(64) randomx::ProgramBuffer program;
    randomx::VmRegisters registers;
    randomx::ProgramSettings settings;
    randomx::DatasetCursor cursor{};
    uint8_t* scratchpad = nullptr;
    randomx::Cache* cache = nullptr;      // the data source of light kinds
    randomx::Dataset* dataset = nullptr;  // the data source of full kinds
    uint64_t windowOffset = 0;
};

namespace randomx {

// Scratchpad, program generation and final hash, shared by every kind.
template <class Allocator, bool softAes>
class VmBase : public randomx_vm {
public:
    ~VmBase() override;
    void allocateScratchpad() override;
    void writeFinalHash(void* out, size_t size) override;
    void fillScratchpad(void* seed64) override;
    // AesFill4R of seed64 over the 2176-byte program record.
    void fillProgramBuffer(const void* seed64);
};

// Interprets programs through the bytecode machine, reading a full dataset.
template <class Allocator, bool softAes>
class InterpretedVm : public VmBase<Allocator, softAes>, public BytecodeMachine {
public:
    void attachDataset(Dataset* dataset) override;
    void runProgram(const void* seed64) override;
    // XORs the 64-byte item at byte `address` of the dataset into r[0..7].
    virtual void readDatasetItem(uint64_t address, uint64_t (&r)[8]);
    // Hint that the item at `address` is needed next iteration.
    virtual void prefetchDatasetItem(uint64_t address);

protected:
    // Runs the current program's iterations; results go to `registers`.
    void interpretProgram();

    BytecodeRecord records[RANDOMX_PROGRAM_SIZE];
    WorkingRegisters working;
};

// Interprets programs, computing every dataset item from the cache.
template <class Allocator, bool softAes>
class InterpretedLightVm : public InterpretedVm<Allocator, softAes> {
public:
    void attachCache(Cache* cache) override;
    void attachDataset(Dataset* dataset) override;
    void readDatasetItem(uint64_t address, uint64_t (&r)[8]) override;
    void prefetchDatasetItem(uint64_t address) override;
};

extern template class VmBase<AlignedAllocator<64>, true>;
extern template class VmBase<AlignedAllocator<64>, false>;
extern template class VmBase<LargePageAllocator, true>;
extern template class VmBase<LargePageAllocator, false>;
extern template class InterpretedVm<AlignedAllocator<64>, true>;
extern template class InterpretedVm<AlignedAllocator<64>, false>;
extern template class InterpretedVm<LargePageAllocator, true>;
extern template class InterpretedVm<LargePageAllocator, false>;
extern template class InterpretedLightVm<AlignedAllocator<64>, true>;
extern template class InterpretedLightVm<AlignedAllocator<64>, false>;
extern template class InterpretedLightVm<LargePageAllocator, true>;
extern template class InterpretedLightVm<LargePageAllocator, false>;

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_VM_H
