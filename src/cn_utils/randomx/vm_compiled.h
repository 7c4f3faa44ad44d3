// Compiling RandomX virtual machines: every program is translated to x86-64
// code and run as one function. CompiledVm reads a filled dataset;
// CompiledLightVm computes items through a compiled item function built from
// the attached cache.
//
// Page protection: the code buffer is switched to read-write before and to
// read-execute after every generation (each program, and each attached cache
// of a light VM), whatever secureJit says, so it is never writable and
// executable at once. A failing switch throws std::runtime_error
// "VirtualProtect: ..." out of runProgram or attachCache.
//
// Thread-safety and ownership as for every randomx_vm (vm.h): one thread at
// a time; the cache or dataset is not owned and must outlive the VM.
#ifndef YELT_CN_UTILS_RANDOMX_VM_COMPILED_H
#define YELT_CN_UTILS_RANDOMX_VM_COMPILED_H

#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/jit_compiler_x86.h>
#include <cn_utils/randomx/vm.h>

namespace randomx {

template <class Allocator, bool softAes, bool secureJit>
class CompiledVm : public VmBase<Allocator, softAes> {
public:
    // Maps the code buffer; throws std::runtime_error when it cannot.
    CompiledVm() = default;

    void attachDataset(Dataset* dataset) override;
    void runProgram(const void* seed64) override;
    // Runs the generated program over the scratchpad (all iterations).
    void callProgramCode();

protected:
    // Generates code for the current program and settings and points the
    // cursor at the memory the dataset step reads.
    virtual void compileProgram();

    X86JitCompiler compiler;
};

template <class Allocator, bool softAes, bool secureJit>
class CompiledLightVm : public CompiledVm<Allocator, softAes, secureJit> {
public:
    // Compiles the cache's item function into this VM's buffer.
    // REQUIRES: cache initialised.
    void attachCache(Cache* cache) override;
    void attachDataset(Dataset* dataset) override;

protected:
    void compileProgram() override;
};

extern template class CompiledVm<AlignedAllocator<64>, true, false>;
extern template class CompiledVm<AlignedAllocator<64>, true, true>;
extern template class CompiledVm<AlignedAllocator<64>, false, false>;
extern template class CompiledVm<AlignedAllocator<64>, false, true>;
extern template class CompiledVm<LargePageAllocator, true, false>;
extern template class CompiledVm<LargePageAllocator, true, true>;
extern template class CompiledVm<LargePageAllocator, false, false>;
extern template class CompiledVm<LargePageAllocator, false, true>;
extern template class CompiledLightVm<AlignedAllocator<64>, true, false>;
extern template class CompiledLightVm<AlignedAllocator<64>, true, true>;
extern template class CompiledLightVm<AlignedAllocator<64>, false, false>;
extern template class CompiledLightVm<AlignedAllocator<64>, false, true>;
extern template class CompiledLightVm<LargePageAllocator, true, false>;
extern template class CompiledLightVm<LargePageAllocator, true, true>;
extern template class CompiledLightVm<LargePageAllocator, false, false>;
extern template class CompiledLightVm<LargePageAllocator, false, true>;

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_VM_COMPILED_H
