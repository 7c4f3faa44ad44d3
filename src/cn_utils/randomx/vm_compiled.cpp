#include <cn_utils/randomx/vm_compiled.h>

namespace randomx {

template <class Allocator, bool softAes, bool secureJit>
void CompiledVm<Allocator, softAes, secureJit>::attachDataset(Dataset* ds)
{
    this->dataset = ds;
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledVm<Allocator, softAes, secureJit>::runProgram(const void* seed64)
{
    this->fillProgramBuffer(seed64);
    this->InitVmFromEntropy();
    compileProgram();
    callProgramCode();
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledVm<Allocator, softAes, secureJit>::compileProgram()
{
    // Linux offers no writable-and-executable mode here: the non-secure kind
    // switches protection around each program just like the secure one.
    compiler.makeWritable();
    compiler.emitFullProgram(this->program, this->settings);
    compiler.makeExecutable();
    this->cursor.base = this->dataset->memory + this->windowOffset;
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledVm<Allocator, softAes, secureJit>::callProgramCode()
{
    compiler.getProgramFunction()(&this->registers, &this->cursor, this->scratchpad, RANDOMX_PROGRAM_ITERATIONS);
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledLightVm<Allocator, softAes, secureJit>::attachCache(Cache* c)
{
    this->cache = c;
    this->cursor.base = c->memory;
    this->compiler.makeWritable();
    this->compiler.emitItemFunction(c->programs, c->reciprocalCache);
    this->compiler.makeExecutable();
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledLightVm<Allocator, softAes, secureJit>::attachDataset(Dataset*)
{
}

template <class Allocator, bool softAes, bool secureJit>
void CompiledLightVm<Allocator, softAes, secureJit>::compileProgram()
{
    // The window offset is built into the code; the cursor keeps pointing
    // at the cache memory set by attachCache.
    this->compiler.makeWritable();
    this->compiler.emitLightProgram(this->program, this->settings, this->windowOffset);
    this->compiler.makeExecutable();
}

template class CompiledVm<AlignedAllocator<64>, true, false>;
template class CompiledVm<AlignedAllocator<64>, true, true>;
template class CompiledVm<AlignedAllocator<64>, false, false>;
template class CompiledVm<AlignedAllocator<64>, false, true>;
template class CompiledVm<LargePageAllocator, true, false>;
template class CompiledVm<LargePageAllocator, true, true>;
template class CompiledVm<LargePageAllocator, false, false>;
template class CompiledVm<LargePageAllocator, false, true>;
template class CompiledLightVm<AlignedAllocator<64>, true, false>;
template class CompiledLightVm<AlignedAllocator<64>, true, true>;
template class CompiledLightVm<AlignedAllocator<64>, false, false>;
template class CompiledLightVm<AlignedAllocator<64>, false, true>;
template class CompiledLightVm<LargePageAllocator, true, false>;
template class CompiledLightVm<LargePageAllocator, true, true>;
template class CompiledLightVm<LargePageAllocator, false, false>;
template class CompiledLightVm<LargePageAllocator, false, true>;

} // namespace randomx
