// The x86-64 code generator against the interpreter: every instruction kind
// with every register pair, the special cases of the emitters, the compiled
// dataset item routine, and the page protection of generated code.
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/jit_compiler_x86.h>
#include <cn_utils/randomx/program.h>
#include <cn_utils/randomx/randomx.h>
#include <cn_utils/randomx/reciprocal.h>

#include <common/test_util.h>

#include "opcode_ranges.h"
#include "vm_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace randomx;
using rx_test::Kind;
using rx_test::kRanges;
using rx_test::Machine;
using rx_test::OpRange;

namespace {

uint8_t OpcodeOf(const std::string& name)
{
    for (const OpRange& r : kRanges) {
        if (name == r.name) return static_cast<uint8_t>(r.first);
    }
    ADD_FAILURE() << "no opcode for " << name;
    return 0;
}

ProgramInstruction Ins(const std::string& kind, int dst, int src, uint8_t mod = 0, uint32_t imm = 0)
{
    return ProgramInstruction{OpcodeOf(kind), static_cast<uint8_t>(dst), static_cast<uint8_t>(src), mod, imm};
}

// ISWAP_R of a register with itself does nothing: the filler of short
// hand-made programs.
const ProgramInstruction kFiller = {116, 0, 0, 0, 0};

ProgramBuffer RandomEntropy(std::mt19937_64& rng)
{
    ProgramBuffer p;
    for (uint64_t& e : p.entropy) e = rng();
    for (ProgramInstruction& i : p.instructions) i = kFiller;
    return p;
}

ProgramBuffer MakeProgram(std::mt19937_64& rng, const std::vector<ProgramInstruction>& head)
{
    ProgramBuffer p = RandomEntropy(rng);
    for (size_t i = 0; i < head.size(); ++i) p.instructions[i] = head[i];
    return p;
}

// Runs the programs in turn on an interpreting machine and on both compiling
// kinds, all started from one scratchpad, and compares them after each
// program. Full mode reads a stand-in dataset; light mode the given cache.
void ExpectSameOnAllKinds(const std::vector<ProgramBuffer>& programs, uint64_t seed, Cache* lightCache = nullptr)
{
    compat::ScopedMxcsrRestore keepOurs;
    static rx_test::RepeatingDataset dataset(0xda7a5e7);
    const bool full = lightCache == nullptr;
    Machine reference = rx_test::MakeMachine(Kind::Interpreted, full, lightCache, dataset.get());
    std::vector<Machine> compiled;
    compiled.push_back(rx_test::MakeMachine(Kind::Compiled, full, lightCache, dataset.get()));
    compiled.push_back(rx_test::MakeMachine(Kind::CompiledSecure, full, lightCache, dataset.get()));

    std::mt19937_64 rng(seed);
    uint8_t start[64];
    for (uint8_t& b : start) b = static_cast<uint8_t>(rng());
    rx_test::Start(reference, start);
    for (Machine& m : compiled) rx_test::Start(m, start);
    for (size_t p = 0; p < programs.size(); ++p) {
        rx_test::InOwnMode(reference, [&] { reference.runGiven(programs[p]); });
        for (Machine& m : compiled) {
            rx_test::InOwnMode(m, [&] { m.runGiven(programs[p]); });
            EXPECT_TRUE(rx_test::SameState(reference, m, "program " + std::to_string(p)));
        }
    }
}

// Instruction offsets of a program as the code generator lays it out.
std::vector<int32_t> OffsetsOf(const ProgramBuffer& program)
{
    static rx_test::RepeatingDataset dataset(1);
    Machine m = rx_test::MakeMachine(Kind::Compiled, true, nullptr, dataset.get());
    compat::ScopedMxcsrRestore keepOurs;
    m.runGiven(program);
    return m.jit()->instructionOffsets();
}

// Bytes emitted for instruction i of the program.
int32_t LengthOf(const ProgramBuffer& program, int i)
{
    const std::vector<int32_t> offsets = OffsetsOf(program);
    EXPECT_EQ(offsets.size(), size_t{RANDOMX_PROGRAM_SIZE});
    if (i + 1 < RANDOMX_PROGRAM_SIZE) return offsets[i + 1] - offsets[i];
    ADD_FAILURE() << "no next instruction";
    return 0;
}

} // namespace

TEST(JitReciprocalTest, OneDivisionGivesTheReciprocalOfTheDivisor)
{
    // floor(2^(64 + floor(log2 d)) / d), worked out by hand for these.
    const struct {
        uint32_t divisor;
        uint64_t reciprocal;
    } known[] = {
        {3, 0xAAAAAAAAAAAAAAAAULL},
        {5, 0xCCCCCCCCCCCCCCCCULL},
        {7, 0x9249249249249249ULL},
        {0xFFFFFFFF, 0x8000000080000000ULL},
    };
    for (const auto& k : known) {
        EXPECT_EQ(reciprocalFast(k.divisor), k.reciprocal) << k.divisor;
        EXPECT_EQ(reciprocalOf(k.divisor), k.reciprocal) << k.divisor;
    }
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int n = 0; n < 2000; ++n) {
        uint32_t d = static_cast<uint32_t>(rng()) >> (rng() % 31);
        if ((d & (d - 1)) == 0) d |= 3;
        ASSERT_EQ(reciprocalFast(d), reciprocalOf(d)) << d;
    }
}

// Every kind with every (destination, source) pair, four times over with
// random mod bytes and immediates, so each register's encoding (r12 needs a
// SIB byte, r13 a displacement) meets each emitter.
class JitKindTest : public ::testing::TestWithParam<OpRange> {};

TEST_P(JitKindTest, EveryRegisterPairMatchesTheInterpreter)
{
    const OpRange range = GetParam();
    const std::string name = range.name;
    std::mt19937_64 rng(yelt_test::RandomSeed() + range.first);
    std::vector<ProgramBuffer> programs;
    for (int round = 0; round < 2; ++round) {
        ProgramBuffer p = RandomEntropy(rng);
        for (int j = 0; j < RANDOMX_PROGRAM_SIZE; ++j) {
            ProgramInstruction& ins = p.instructions[j];
            ins.opcode = static_cast<uint8_t>(range.first + rng() % (range.last - range.first + 1));
            // Register numbers above 7 use only their low three bits.
            ins.dst = static_cast<uint8_t>(j % 8 + 8 * (rng() % 32));
            ins.src = static_cast<uint8_t>((j / 8) % 8 + 8 * (rng() % 32));
            ins.mod = static_cast<uint8_t>(rng());
            ins.imm32 = static_cast<uint32_t>(rng());
            if (name == "IMUL_RCP") {
                // Trivial divisors (no code) among ordinary ones.
                const uint32_t special[] = {0, 1, 2, 3, 4, 0x80000000u, 0xFFFFFFFFu, 0x40000001u};
                if (j % 3 == 0) ins.imm32 = special[(j / 3) % 8];
            }
            if (name == "CFROUND") ins.imm32 = static_cast<uint32_t>(j % 64) | (ins.imm32 & ~63u);
        }
        programs.push_back(p);
    }
    ExpectSameOnAllKinds(programs, rng());
}

INSTANTIATE_TEST_SUITE_P(AllKinds, JitKindTest, ::testing::ValuesIn(kRanges),
                         [](const ::testing::TestParamInfo<OpRange>& info) { return std::string(info.param.name); });

// Hand-made programs for the special cases of the emitters, compared with
// the interpreter over several random starting states.
struct EdgeCase {
    const char* name;
    std::vector<ProgramInstruction> head;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class JitEdgeCaseTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(JitEdgeCaseTest, MatchesTheInterpreter)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    std::vector<ProgramBuffer> programs;
    for (int n = 0; n < 6; ++n) programs.push_back(MakeProgram(rng, GetParam().head));
    ExpectSameOnAllKinds(programs, rng());
}

const EdgeCase kEdgeCases[] = {
    // The branch register has no writer: a taken branch restarts at
    // instruction 0, which the IADD_RS makes visible.
    {"BranchWithoutWriterRestarts", {Ins("IADD_RS", 0, 1), Ins("CBRANCH", 2, 0, 0x30, 0x12345678)}},
    // A trivial IMUL_RCP is not a writer: the branch goes back to the
    // IXOR_R after the IADD_RS, not to the instruction after the IMUL_RCP.
    {"TrivialReciprocalIsNotAWriter0",
     {Ins("IADD_RS", 1, 2), Ins("IXOR_R", 3, 4), Ins("IMUL_RCP", 1, 0, 0, 0), Ins("CBRANCH", 1, 0, 0, 77)}},
    {"TrivialReciprocalIsNotAWriter1",
     {Ins("IADD_RS", 1, 2), Ins("IXOR_R", 3, 4), Ins("IMUL_RCP", 1, 0, 0, 1), Ins("CBRANCH", 1, 0, 0x10, 77)}},
    {"TrivialReciprocalIsNotAWriter2",
     {Ins("IADD_RS", 1, 2), Ins("IXOR_R", 3, 4), Ins("IMUL_RCP", 1, 0, 0, 2), Ins("CBRANCH", 1, 0, 0x20, 77)}},
    {"TrivialReciprocalIsNotAWriter2p31",
     {Ins("IADD_RS", 1, 2), Ins("IXOR_R", 3, 4), Ins("IMUL_RCP", 1, 0, 0, 0x80000000u), Ins("CBRANCH", 1, 0, 0, 7)}},
    // A real IMUL_RCP is a writer.
    {"ReciprocalIsAWriter",
     {Ins("IADD_RS", 1, 2), Ins("IXOR_R", 3, 4), Ins("IMUL_RCP", 1, 0, 0, 3), Ins("IXOR_R", 5, 6),
      Ins("CBRANCH", 1, 0, 0, 9), Ins("IMUL_RCP", 2, 0, 0, 0xFFFFFFFFu)}},
    // A branch makes itself the writer of every register.
    {"BranchAfterBranch",
     {Ins("IADD_RS", 1, 2), Ins("CBRANCH", 1, 0, 0, 5), Ins("IXOR_R", 3, 4), Ins("CBRANCH", 6, 0, 0xF0, 3)}},
    // A swap of two registers writes both.
    {"SwapWritesBoth", {Ins("IXOR_R", 7, 6), Ins("ISWAP_R", 7, 1), Ins("IADD_RS", 0, 3), Ins("CBRANCH", 1, 0, 0, 1)}},
    // IADD_RS carries its immediate only with destination r5.
    {"AddShiftedImmediateOnlyForR5",
     {Ins("IADD_RS", 5, 1, 0x0C, 0x80000001u), Ins("IADD_RS", 1, 5, 0x08, 0x7FFFFFFFu), Ins("IADD_RS", 5, 5, 4, 1),
      Ins("IADD_RS", 4, 4, 0, 0xFFFFFFFFu)}},
    // Memory operands whose source is the destination read a fixed word.
    {"ImmediateAddresses",
     {Ins("IADD_M", 3, 3, 0, 0xFFFFFFFFu), Ins("ISUB_M", 4, 4, 1, 0x12345678), Ins("IMUL_M", 5, 5, 0, 0xFFF8),
      Ins("IMULH_M", 6, 6, 2, 0x1FFFF8), Ins("ISMULH_M", 7, 7, 0, 0x7FFFFFF8), Ins("IXOR_M", 0, 0, 3, 8),
      Ins("FADD_M", 1, 1, 0, 0xFFFFFFF0u), Ins("FDIV_M", 2, 2, 1, 0x100)}},
    // Stores: mod 224 and above may address the whole scratchpad.
    {"StoreWindows",
     {Ins("ISTORE", 1, 2, 223, 0xFFFFFFFFu), Ins("ISTORE", 2, 3, 224, 0xFFFFFFFFu), Ins("ISTORE", 3, 4, 0, 0x12345),
      Ins("ISTORE", 4, 5, 255, 0x7FFF8), Ins("ISTORE", 5, 5, 1, 0), Ins("IADD_M", 6, 4, 0, 0x100)}},
    // Rounding modes feed the floating-point instructions that follow.
    {"RoundingFeedsArithmetic",
     {Ins("CFROUND", 1, 3, 0, 13), Ins("FDIV_M", 0, 2, 0, 8), Ins("FMUL_R", 1, 1), Ins("FSQRT_R", 2, 0),
      Ins("CFROUND", 0, 4, 0, 63), Ins("FADD_R", 0, 2), Ins("FSUB_M", 1, 5, 1, 16), Ins("CFROUND", 0, 6, 0, 0),
      Ins("FDIV_M", 3, 7, 1, 24), Ins("FSCAL_R", 3, 0), Ins("FSWAP_R", 6, 0), Ins("FSWAP_R", 1, 0)}},
    // Rotations by a register use only its low six bits; by an immediate,
    // the immediate's.
    {"Rotations",
     {Ins("IROR_R", 1, 2), Ins("IROL_R", 3, 3, 0, 0xFFFFFFC1u), Ins("IROR_R", 4, 4, 0, 64), Ins("IROL_R", 5, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Emitters, JitEdgeCaseTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(JitLayoutTest, InstructionsWithoutEffectEmitNothing)
{
    std::mt19937_64 rng(3);
    for (uint32_t imm : {0u, 1u, 2u, 0x80000000u}) {
        const ProgramBuffer p = MakeProgram(rng, {Ins("IXOR_R", 1, 2), Ins("IMUL_RCP", 1, 0, 0, imm)});
        EXPECT_EQ(LengthOf(p, 1), 0) << "IMUL_RCP " << imm;
    }
    const ProgramBuffer real = MakeProgram(rng, {Ins("IXOR_R", 1, 2), Ins("IMUL_RCP", 1, 0, 0, 3)});
    EXPECT_GT(LengthOf(real, 1), 0);
    const ProgramBuffer swap = MakeProgram(rng, {Ins("ISWAP_R", 3, 3), Ins("ISWAP_R", 3, 4)});
    EXPECT_EQ(LengthOf(swap, 0), 0);
    EXPECT_GT(LengthOf(swap, 1), 0);
}

TEST(JitLayoutTest, RoundingWithImmediate13NeedsNoRotation)
{
    std::mt19937_64 rng(4);
    const int32_t at13 = LengthOf(MakeProgram(rng, {Ins("CFROUND", 0, 1, 0, 13)}), 0);
    for (uint32_t imm : {0u, 12u, 14u, 63u})
        EXPECT_GT(LengthOf(MakeProgram(rng, {Ins("CFROUND", 0, 1, 0, imm)}), 0), at13) << imm;
    // Only the low six bits of the immediate count.
    EXPECT_EQ(LengthOf(MakeProgram(rng, {Ins("CFROUND", 0, 1, 0, 13 + 64 * 5)}), 0), at13);
}

TEST(JitLayoutTest, OnlyR5AsDestinationOfShiftedAddCarriesTheImmediate)
{
    std::mt19937_64 rng(5);
    const uint32_t imm = 0x12345678;
    const int32_t toR5 = LengthOf(MakeProgram(rng, {Ins("IADD_RS", 5, 1, 4, imm)}), 0);
    const int32_t toR5NoImm = LengthOf(MakeProgram(rng, {Ins("IADD_RS", 5, 1, 4, 0)}), 0);
    const int32_t toR1 = LengthOf(MakeProgram(rng, {Ins("IADD_RS", 1, 5, 4, imm)}), 0);
    const int32_t toR1NoImm = LengthOf(MakeProgram(rng, {Ins("IADD_RS", 1, 5, 4, 0)}), 0);
    EXPECT_GT(toR5, toR5NoImm);
    EXPECT_EQ(toR1, toR1NoImm);
}

// One keyed JIT cache for the item routine tests (a key costs a 256 MiB fill).
class JitItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cache_ = randomx_cache_new(RANDOMX_FLAG_JIT);
        ASSERT_NE(cache_, nullptr);
        ASSERT_NE(cache_->jit, nullptr);
        const std::string key = "compiled item routine";
        randomx_cache_set_key(cache_, key.data(), key.size());
    }
    static void TearDownTestSuite()
    {
        if (cache_ != nullptr) randomx_cache_delete(cache_);
        cache_ = nullptr;
    }

    // Items [first, end) through the cache's compiled routine, with guard
    // bytes on both sides that must stay untouched.
    static std::vector<uint8_t> Fill(uint32_t first, uint32_t end)
    {
        std::vector<uint8_t> buf(64 * (end - first) + 128, 0xA5);
        cache_->datasetInit(cache_, buf.data() + 64, first, end);
        for (size_t i : {size_t{0}, size_t{63}, buf.size() - 64, buf.size() - 1}) EXPECT_EQ(buf[i], 0xA5) << i;
        return std::vector<uint8_t>(buf.begin() + 64, buf.end() - 64);
    }
    static std::vector<uint8_t> Expected(uint32_t item)
    {
        std::vector<uint8_t> out(64);
        computeDatasetItem(cache_, out.data(), item);
        return out;
    }

    static Cache* cache_;
};
Cache* JitItemTest::cache_ = nullptr;

TEST_F(JitItemTest, CompiledRoutineGivesTheItems)
{
    const uint32_t last = DatasetItemCount - 1;
    std::vector<uint32_t> items = {0, 1, 2, 63, 64, 0x3FFFFF, 0x400000, last - 1, last};
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int n = 0; n < 1500; ++n) items.push_back(rng() % DatasetItemCount);
    for (uint32_t item : items) ASSERT_EQ(Fill(item, item + 1), Expected(item)) << "item " << item;

    // A range is the items one after another.
    const std::vector<uint8_t> range = Fill(1000, 1257);
    for (uint32_t item = 1000; item < 1257; ++item)
        ASSERT_EQ(std::vector<uint8_t>(range.begin() + 64 * (item - 1000), range.begin() + 64 * (item - 999)),
                  Expected(item))
            << "item " << item;
    EXPECT_TRUE(Fill(5, 5).empty());

    // Through the interface, and from two threads on the halves of a range.
    struct DatasetDeleter {
        void operator()(Dataset* d) const { randomx_dataset_delete(d); }
    };
    std::unique_ptr<Dataset, DatasetDeleter> owned(randomx_dataset_new(RANDOMX_FLAG_DEFAULT));
    Dataset* dataset = owned.get();
    ASSERT_NE(dataset, nullptr);
    const uint32_t first = last - 4000;
    std::thread other([&] { randomx_dataset_fill(dataset, cache_, first, 2000); });
    randomx_dataset_fill(dataset, cache_, first + 2000, 2001);
    other.join();
    const uint8_t* mem = static_cast<const uint8_t*>(randomx_dataset_memory(dataset));
    EXPECT_EQ(std::memcmp(mem + uint64_t{first} * 64, Fill(first, last + 1).data(), 4001 * 64), 0);
}

TEST_F(JitItemTest, RekeyingRecompilesTheRoutine)
{
    const std::vector<uint8_t> before = Fill(12345, 12346);
    const std::string other = "another key";
    randomx_cache_set_key(cache_, other.data(), other.size());
    for (uint32_t item : {0u, 12345u, DatasetItemCount - 1}) EXPECT_EQ(Fill(item, item + 1), Expected(item)) << item;
    EXPECT_NE(Fill(12345, 12346), before);
}

TEST_F(JitItemTest, GeneratedCodeIsNeverWritableAndExecutable)
{
    EXPECT_TRUE(rx_test::NeverWritableAndExecutable(cache_->jit->code(), X86JitCompiler::bufferSize()));
    EXPECT_EQ(rx_test::ProtectionAt(cache_->jit->code()).substr(0, 3), "r-x");

    compat::ScopedMxcsrRestore keepOurs;
    rx_test::RepeatingDataset dataset(2);
    for (Kind kind : {Kind::Compiled, Kind::CompiledSecure}) {
        for (bool full : {false, true}) {
            Machine m = rx_test::MakeMachine(kind, full, cache_, dataset.get());
            const uint8_t* code = m.jit()->code();
            // A full machine has compiled nothing yet: its pages are only writable.
            EXPECT_TRUE(rx_test::NeverWritableAndExecutable(code, X86JitCompiler::bufferSize()));
            uint8_t out[32];
            randomx_vm_hash(m.vm.get(), "protect", 7, out);
            EXPECT_TRUE(rx_test::NeverWritableAndExecutable(code, X86JitCompiler::bufferSize()))
                << rx_test::KindName(kind) << (full ? " full" : " light");
            EXPECT_EQ(rx_test::ProtectionAt(code).substr(0, 3), "r-x");
        }
    }
}

// The light dataset step calls the compiled item routine of the machine's
// own buffer; programs must match the interpreter's light machine too.
TEST_F(JitItemTest, LightProgramsMatchTheInterpreter)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    std::vector<ProgramBuffer> programs;
    // A window offset at both ends of its range, then random ones.
    for (uint64_t e13 : {uint64_t{0}, uint64_t{DatasetExtraItems}, rng(), rng()}) {
        ProgramBuffer p = RandomEntropy(rng);
        p.entropy[13] = e13;
        for (ProgramInstruction& ins : p.instructions) {
            const uint64_t w = rng();
            std::memcpy(&ins, &w, sizeof(ins));
        }
        programs.push_back(p);
    }
    ExpectSameOnAllKinds(programs, rng(), cache_);
}
