/*
 * Checks the variant 4 random-math code in three layers: single instructions against hand-worked
 * results, short programs aimed at how the compiler handles rotation counts, and whole programs
 * generated from block heights. Programs are run by the interpreter and as machine code loaded
 * into a page, and the register files are compared. Generated programs are also measured against a
 * separate model of the generator's rules kept in this test. Tests that need an executable page
 * skip themselves when Load gives none.
 */
#include <cn_utils/crypto/variant4_random_math.h>

#include "common/test_util.h"
#include "signal_storm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>


namespace {

using Op = cryptonight_r_op;
using Program = std::array<cryptonight_r_instruction, CRYPTONIGHT_R_PROGRAM_SIZE>;
using Regs = std::array<uint32_t, CRYPTONIGHT_R_REGISTERS>;

cryptonight_r_instruction Ins(Op op, int dst, int src, uint32_t k = 0)
{
    cryptonight_r_instruction i;
    i.opcode = op;
    i.dst_index = uint8_t(dst);
    i.src_index = uint8_t(src);
    i.constant = k;
    return i;
}

// The interpreter and the compiler are given no instruction count, so a hand-made program has to
// end in RET.
std::vector<cryptonight_r_instruction> WithRet(std::vector<cryptonight_r_instruction> p)
{
    p.push_back(Ins(Op::RET, 0, 0));
    return p;
}

// The registers are taken by value, so the caller's start values survive and can be used again for
// the compiled run.
Regs Interpret(const cryptonight_r_instruction* p, Regs r)
{
    cryptonight_r_interpret(p, r.data());
    return r;
}

// Compiles into the page and runs once; nullopt-like flag when the system
// gives no executable page.
bool RunCompiled(CryptonightRCodePage& page, const cryptonight_r_instruction* p, Regs& r)
{
    // The registers are untouched when no page is available. One page serves many programs in
    // turn, so a routine should be run before the next Load.
    const cryptonight_r_routine routine = page.Load(p);
    if (routine == nullptr) return false;
    routine(r.data());
    return true;
}

// The length of the machine code serves as a probe: it shows whether an extra count reload was
// emitted without decoding any bytes.
size_t CodeLength(const std::vector<cryptonight_r_instruction>& p)
{
    std::vector<uint8_t> code(CRYPTONIGHT_R_CODE_SIZE);
    size_t len = 0;
    EXPECT_EQ(cryptonight_r_compile(p.data(), code.data(), code.size(), &len), 0);
    return len;
}

// r3, r4 and r5 hold 32, 33 and 2^32 - 1 to test rotation counts beyond 31, of which only the low
// five bits count: 0, 1 and 31. r0 to r3 can be written; r4 to r8 are inputs.
const Regs kStart = {0x12345678, 0x9abcdef0, 5, 32, 33, 0xFFFFFFFF, 7, 0x80000000, 0x11111111};

struct OpCase {
    const char* what;
    cryptonight_r_instruction ins;
    // For example, ROL of r1 = 0x9abcdef0 by r2 = 5 shifts out the top five bits, 0x13, and brings
    // them back at the bottom, giving 0x579bde13. ADD also sums the constant: 0x12345678 +
    // 0x11111111 + 0x01020304 = 0x24476a8d.
    uint32_t expected; // the destination afterwards
};

// The opcode table, one instruction at a time, with values worked out by hand.
const std::vector<OpCase> kOpCases = {
    {"MUL", Ins(Op::MUL, 0, 1), 0x242d2080},
    {"MUL squares", Ins(Op::MUL, 0, 0), 0x1df4d840},
    {"MUL by an input", Ins(Op::MUL, 1, 5), 0x65432110},
    {"ADD adds r8 and K", Ins(Op::ADD, 0, 8, 0x01020304), 0x24476a8d},
    {"ADD of two registers", Ins(Op::ADD, 3, 2, 0), 0x25},
    {"SUB wraps", Ins(Op::SUB, 1, 0), 0x88888878},
    {"SUB an input", Ins(Op::SUB, 0, 7), 0x92345678},
    {"ROR by 32 is no rotation", Ins(Op::ROR, 0, 3), 0x12345678},
    {"ROR by 33 is by 1", Ins(Op::ROR, 0, 4), 0x091a2b3c},
    {"ROR by an input", Ins(Op::ROR, 1, 6), 0xe13579bd},
    {"ROR by itself", Ins(Op::ROR, 2, 2), 0x28000000},
    {"ROL", Ins(Op::ROL, 1, 2), 0x579bde13},
    {"ROL by 2^32 - 1 is by 31", Ins(Op::ROL, 0, 5), 0x091a2b3c},
    {"XOR with r8", Ins(Op::XOR, 2, 8), 0x11111114},
};

TEST(RandomMath, InterpreterFollowsOpcodeTable)
{
    for (const OpCase& c : kOpCases) {
        const auto p = WithRet({c.ins});
        const Regs out = Interpret(p.data(), kStart);
        // All nine registers are checked, so a write to the wrong register fails as surely as a
        // wrong result.
        for (int r = 0; r < CRYPTONIGHT_R_REGISTERS; ++r) {
            if (r == c.ins.dst_index) EXPECT_EQ(out[r], c.expected) << c.what;
            else EXPECT_EQ(out[r], kStart[r]) << c.what << ": r" << r << " changed";
        }
    }
}

TEST(RandomMath, CompiledFollowsOpcodeTable)
{
    CryptonightRCodePage page;
    for (const OpCase& c : kOpCases) {
        const auto p = WithRet({c.ins});
        Regs out = kStart;
        if (!RunCompiled(page, p.data(), out)) GTEST_SKIP() << "no executable page on this system";
        for (int r = 0; r < 4; ++r) {
            if (r == c.ins.dst_index) EXPECT_EQ(out[r], c.expected) << c.what;
            else EXPECT_EQ(out[r], kStart[r]) << c.what << ": r" << r << " changed";
        }
        // The routine writes back r0..r3 only.
        for (int r = 4; r < CRYPTONIGHT_R_REGISTERS; ++r) EXPECT_EQ(out[r], kStart[r]) << c.what;
    }
}

// The count register is reloaded only when needed; a missed reload would
// rotate by a stale count, which the interpreter comparison catches.
TEST(RandomMath, RotationCountReloads)
{
    const auto one = WithRet({Ins(Op::ROR, 0, 4)});
    const auto same_source = WithRet({Ins(Op::ROR, 0, 4), Ins(Op::ROL, 1, 4)});
    const auto other_source = WithRet({Ins(Op::ROR, 0, 4), Ins(Op::ROL, 1, 5)});
    // Both longer programs add one rotation to the first. With the same source the count is
    // already loaded, so the added code must be shorter than with r5 as the new source.
    EXPECT_LT(CodeLength(same_source) - CodeLength(one), CodeLength(other_source) - CodeLength(one));

    // The XOR between the rotations decides the matter. Writing r2 leaves the count from r1 valid,
    // while writing r1 makes it stale even though the source register has the same number.
    const auto source_kept = WithRet({Ins(Op::ROR, 0, 1), Ins(Op::XOR, 2, 0), Ins(Op::ROR, 3, 1)});
    const auto source_overwritten = WithRet({Ins(Op::ROR, 0, 1), Ins(Op::XOR, 1, 2), Ins(Op::ROR, 3, 1)});
    const auto source_changed = WithRet({Ins(Op::ROR, 0, 1), Ins(Op::XOR, 1, 2), Ins(Op::ROR, 3, 2)});
    EXPECT_LT(CodeLength(source_kept), CodeLength(source_overwritten));
    // An overwritten source and a different source should each cost one reload, hence the equal
    // lengths.
    EXPECT_EQ(CodeLength(source_overwritten), CodeLength(source_changed));

    CryptonightRCodePage page;
    const std::vector<std::vector<cryptonight_r_instruction>> programs = {
        same_source, other_source, source_kept, source_overwritten,
        // The rotation writes its own source.
        WithRet({Ins(Op::ROR, 1, 1), Ins(Op::ROL, 0, 1)}),
        WithRet({Ins(Op::ROL, 2, 1), Ins(Op::ADD, 1, 8, 3), Ins(Op::ROR, 0, 1), Ins(Op::ROR, 3, 1)}),
    };
    // The values make a stale count visible. In the program that rotates r1 by itself, r1 = 11
    // becomes 0x01600000, whose low five bits are 0, so the following ROL must leave r0 alone; the
    // old count would rotate it by 11.
    const Regs start = {0xdeadbeef, 0x0000000b, 0x00000003, 0xcafebabe, 9, 17, 21, 0x7fffffff, 0x80000001};
    for (size_t i = 0; i < programs.size(); ++i) {
        Regs compiled = start;
        if (!RunCompiled(page, programs[i].data(), compiled)) GTEST_SKIP() << "no executable page on this system";
        const Regs interpreted = Interpret(programs[i].data(), start);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(compiled[r], interpreted[r]) << "program " << i << " r" << r;
    }
}

TEST(RandomMath, CompileRespectsSize)
{
    std::vector<cryptonight_r_instruction> longest;
    // Each instruction carries a full 32-bit constant and reads r8, while the destination cycles
    // through r0 to r3, to make the code long.
    for (int i = 0; i < CRYPTONIGHT_R_MAX_INSTRUCTIONS; ++i) longest.push_back(Ins(Op::ADD, i % 4, 8, 0xffffffff));
    longest = WithRet(longest);
    const size_t needed = CodeLength(longest);
    EXPECT_LT(needed, 1024u);

    std::vector<uint8_t> code(needed);
    // A buffer of exactly the needed size is accepted; one byte less, or none at all, must give
    // -1.
    EXPECT_EQ(cryptonight_r_compile(longest.data(), code.data(), needed), 0);
    EXPECT_EQ(cryptonight_r_compile(longest.data(), code.data(), needed - 1), -1);
    EXPECT_EQ(cryptonight_r_compile(longest.data(), code.data(), 0), -1);
}

// ---- Generated programs -------------------------------------------------

// The generator's parameters, as published, independently of the code.
constexpr int kTarget = 45;
// Both latency tables are indexed by the opcode's numeric value. No idealised latency exceeds the
// scheduled one for the same opcode.
constexpr int kLat[6] = {3, 2, 1, 2, 2, 1};
constexpr int kIdeal[6] = {3, 1, 1, 1, 1, 1};
// The completion repeats these three opcodes in order until a register reaches the target or the
// program is full.
constexpr Op kPattern[3] = {Op::ROR, Op::MUL, Op::MUL};

bool IsRot(Op op) { return op == Op::ROR || op == Op::ROL; }

// Indexed by register. The entries for r4 to r8 stay 0, because inputs are ready from the start
// and are not written.
struct Tracker {
    int lat[9] = {0};   // lower bounds of the scheduled latencies
    int ideal[9] = {0}; // idealised latencies, exact
};

// Checks what every placed instruction must satisfy and fills the tracker.
bool CheckPlaced(const cryptonight_r_instruction* p, int n, Tracker& t, std::string& why)
{
    // Each entry describes a register's last write: the instruction's index in the low byte, its
    // opcode in the next, and the low byte of the source's entry in the third. r0 to r3 start with
    // different low bytes, while the inputs share 0xFF and so count as one source.
    uint32_t rec[9] = {0, 1, 2, 3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    bool rotated[4] = {false, false, false, false};
    int rotations = 0;
    for (int i = 0; i < n; ++i) {
        const Op op = p[i].opcode;
        const int o = int(op), a = p[i].dst_index, b = p[i].src_index;
        // Comes first because these fields index the arrays below; RET is refused here as well.
        // The comma expression stores the reason and then returns false.
        if (o > 5 || a > 3 || b > 8) return why = "bad field at " + std::to_string(i), false;
        const bool symmetric = op == Op::ADD || op == Op::SUB || op == Op::XOR;
        // ADD, SUB and XOR may not use one register as both operands but may read r8. MUL and the
        // rotations are the reverse: they may use one register twice but not r8.
        if (symmetric ? a == b : b == 8) return why = "bad source at " + std::to_string(i), false;
        if (op != Op::ADD && p[i].constant != 0) return why = "constant on non-ADD at " + std::to_string(i), false;
        // A register that was just rotated needs some other operation before it may be rotated
        // again; any non-rotation write to it clears the flag.
        if (IsRot(op) && rotated[a]) return why = "rotation after rotation at " + std::to_string(i), false;
        // Refuses the same opcode on the same destination with an unchanged source value. XOR of
        // r0 with r4 followed by XOR of r0 with r5 is refused too, as both inputs carry 0xFF. MUL
        // is exempt.
        if (op != Op::MUL && (rec[a] & 0xFFFF00) == ((uint32_t(o) << 8) + ((rec[b] & 0xFF) << 16)))
            return why = "repeated operation at " + std::to_string(i), false;
        int earliest = std::max(t.lat[a], t.lat[b]);
        // Rotations are spaced at least two cycles apart in this bound: after three earlier ones,
        // the next cannot start before cycle 6. The real schedule may be later, so exceeding the
        // target here is enough to reject.
        if (IsRot(op)) earliest = std::max(earliest, 2 * rotations);
        if (earliest + kLat[o] > kTarget) return why = "latency over target at " + std::to_string(i), false;
        t.lat[a] = earliest + kLat[o];
        t.ideal[a] = std::max(t.ideal[a], t.ideal[b]) + kIdeal[o];
        // The source's entry is read before the destination's is replaced, so a register used as
        // both operands still records its old value.
        rec[a] = uint32_t(i) + (uint32_t(o) << 8) + ((rec[b] & 0xFF) << 16);
        rotated[a] = IsRot(op);
        rotations += IsRot(op);
    }
    return true;
}

// Checks that [from, count) is the completion the generator appends.
bool CheckCompletion(const cryptonight_r_instruction* p, int from, int count, Tracker t)
{
    for (int i = from; i < count; ++i) {
        // The strict comparisons below settle ties in favour of the lowest register number.
        int lo = 0, hi = 0;
        for (int r = 0; r < 4; ++r) {
            // Once a register has reached the target the generator would have stopped, so a
            // further instruction proves the split wrong.
            if (t.ideal[r] >= kTarget) return false;
            if (t.ideal[r] < t.ideal[lo]) lo = r;
            if (t.ideal[r] > t.ideal[hi]) hi = r;
        }
        const Op op = kPattern[(i - from) % 3];
        if (p[i].opcode != op || p[i].dst_index != lo || p[i].src_index != hi || p[i].constant != 0) return false;
        // With latencies 40, 42, 44 and 41, ROR must write r0 from r2. That gives r0 44 + 1 = 45,
        // which meets the target, so the completion ends there.
        t.ideal[lo] = t.ideal[hi] + kIdeal[int(op)];
    }
    // A full program may stop short of the target; a shorter one must have a register that reached
    // it.
    if (count == CRYPTONIGHT_R_MAX_INSTRUCTIONS) return true;
    for (int r = 0; r < 4; ++r)
        if (t.ideal[r] >= kTarget) return true;
    return false;
}

::testing::AssertionResult ObeysInvariants(const Program& p, int count)
{
    // The count is checked before it is used as an index to look for RET.
    if (count < CRYPTONIGHT_R_MIN_INSTRUCTIONS || count > CRYPTONIGHT_R_MAX_INSTRUCTIONS)
        return ::testing::AssertionFailure() << "count " << count;
    if (p[count].opcode != Op::RET) return ::testing::AssertionFailure() << "no RET after the program";
    bool r8 = false;
    for (int i = 0; i < count; ++i) {
        if (p[i].opcode == Op::RET) return ::testing::AssertionFailure() << "RET inside at " << i;
        if (p[i].dst_index > 3) return ::testing::AssertionFailure() << "writes an input at " << i;
        r8 = r8 || p[i].src_index == 8;
    }
    if (!r8) return ::testing::AssertionFailure() << "r8 never used";
    // Some split into placed instructions (at most 60) and a completion
    // must explain the whole program.
    std::string why;
    // The program does not record where placement ended, so splits are tried from the longest
    // prefix down, each with a fresh tracker. If none fits, the message gives the reason from the
    // last prefix that broke a placement rule.
    for (int split = std::min(count, CRYPTONIGHT_R_MIN_INSTRUCTIONS); split >= 0; --split) {
        Tracker t;
        if (!CheckPlaced(p.data(), split, t, why)) continue;
        if (CheckCompletion(p.data(), split, count, t)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no placement/completion split fits (" << why << ")";
}

// 4001 heights: 0 to 2999 in order, 1000 random ones over the full 64-bit range, and the largest
// possible value.
std::vector<uint64_t> TestHeights()
{
    std::vector<uint64_t> heights;
    for (uint64_t h = 0; h < 3000; ++h) heights.push_back(h);
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int i = 0; i < 1000; ++i) heights.push_back(rng());
    heights.push_back(~uint64_t(0));
    return heights;
}

TEST(RandomMath, GeneratedProgramsObeyInvariants)
{
    for (uint64_t h : TestHeights()) {
        Program p;
        const int count = cryptonight_r_generate_program(p.data(), h);
        ASSERT_TRUE(ObeysInvariants(p, count)) << "height " << h;
        std::vector<uint8_t> code(CRYPTONIGHT_R_CODE_SIZE);
        size_t len = 0;
        // The count returned above is not passed on; the compiler finds the end of the program by
        // its RET.
        ASSERT_EQ(cryptonight_r_compile(p.data(), code.data(), code.size(), &len), 0) << h;
        EXPECT_LT(len, 1024u) << h;
    }
}

TEST(RandomMath, CompiledAgreesWithInterpreterOnGeneratedPrograms)
{
    CryptonightRCodePage page;
    std::mt19937 rng(yelt_test::RandomSeed());
    for (uint64_t h : TestHeights()) {
        Program p;
        (void)cryptonight_r_generate_program(p.data(), h);
        const cryptonight_r_routine routine = page.Load(p.data());
        if (routine == nullptr) GTEST_SKIP() << "no executable page on this system";
        Regs compiled, interpreted;
        for (uint32_t& r : compiled) r = rng();
        interpreted = compiled;
        // A few chained runs with fresh inputs, as in the hash.
        for (int round = 0; round < 4; ++round) {
            // r0 to r3 carry over from the previous run while r4 to r8 get new values, the same in
            // both register files. An early difference thus feeds into later rounds.
            for (int r = 4; r < CRYPTONIGHT_R_REGISTERS; ++r) compiled[r] = interpreted[r] = rng();
            routine(compiled.data());
            cryptonight_r_interpret(p.data(), interpreted.data());
        }
        // Compares all nine registers, so a routine that altered an input would fail as well.
        ASSERT_EQ(compiled, interpreted) << "height " << h;
    }
}

TEST(RandomMath, SameProgramOnEveryCallAndThread)
{
    const uint64_t heights[] = {0, 1, 1806260, 1806261, 123456789012345ULL};
    for (uint64_t h : heights) {
        Program a, b, c;
        const int na = cryptonight_r_generate_program(a.data(), h);
        const int nb = cryptonight_r_generate_program(b.data(), h);
        int nc = 0;
        // The temporary thread is joined within the same statement, so nc and c are complete
        // before they are read.
        std::thread([&] { nc = cryptonight_r_generate_program(c.data(), h); }).join();
        ASSERT_EQ(na, nb);
        ASSERT_EQ(na, nc);
        // The equal counts asserted above make this range valid for all three programs; i <= na
        // takes in the final RET.
        for (int i = 0; i <= na; ++i) {
            EXPECT_EQ(a[i].opcode, b[i].opcode);
            EXPECT_EQ(a[i].dst_index, c[i].dst_index);
            EXPECT_EQ(a[i].src_index, c[i].src_index);
            EXPECT_EQ(a[i].constant, c[i].constant);
            EXPECT_EQ(a[i].opcode, c[i].opcode);
        }
    }
    // Neighbouring heights give different programs.
    Program x, y;
    const int nx = cryptonight_r_generate_program(x.data(), 1000);
    const int ny = cryptonight_r_generate_program(y.data(), 1001);
    bool differ = nx != ny;
    // Runs only when the counts are equal, so nx bounds both programs, and stops at the first
    // difference.
    for (int i = 0; !differ && i < nx; ++i)
        differ = x[i].opcode != y[i].opcode || x[i].dst_index != y[i].dst_index || x[i].src_index != y[i].src_index ||
                 x[i].constant != y[i].constant;
    EXPECT_TRUE(differ);
}

// ---- Signals while generated code runs ----------------------------------

TEST(RandomMath, SignalsWhileCompiledCodeRuns)
{
    Program p;
    (void)cryptonight_r_generate_program(p.data(), 1806260);
    CryptonightRCodePage page;
    const cryptonight_r_routine routine = page.Load(p.data());
    if (routine == nullptr) GTEST_SKIP() << "no executable page on this system";

    constexpr int kRuns = 300000;
    // The interpreter computes the reference before any signals are sent. Only the compiled runs
    // happen inside the storm.
    Regs expected = kStart;
    for (int i = 0; i < kRuns; ++i) {
        // A changing input keeps the runs from being identical, and r0 to r3 chain from one run to
        // the next, so a register damaged in one run feeds into those after it.
        expected[4] = uint32_t(i);
        cryptonight_r_interpret(p.data(), expected.data());
    }

    Regs got = kStart;
    int seen = 0;
    {
        SignalStorm storm;
        for (int i = 0; i < kRuns; ++i) {
            got[4] = uint32_t(i);
            routine(got.data());
        }
        seen = SignalStorm::Seen();
    }
    EXPECT_GT(seen, 0) << "no signal arrived while the code ran";
    EXPECT_EQ(got, expected);
}

} // namespace
