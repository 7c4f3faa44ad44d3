#include <cn_utils/randomx/bytecode_machine.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/program.h>
#include <compat/fpu.h>

#include <common/test_util.h>

#include "opcode_ranges.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace randomx;

namespace {

using rx_test::kRanges;

std::string NameOf(uint8_t opcode)
{
    for (const auto& r : kRanges) {
        if (opcode >= r.first && opcode <= r.last) return r.name;
    }
    return "?";
}

uint8_t OpcodeOf(const std::string& name)
{
    for (const auto& r : kRanges) {
        if (name == r.name) return static_cast<uint8_t>(r.first);
    }
    ADD_FAILURE() << "no opcode for " << name;
    return 0;
}

uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

double FromBits(uint64_t b)
{
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// ---------------------------------------------------------------------------
// A plain reference interpreter: one instruction at a time, operands decoded
// on the fly from the instruction tables, no translation step.

struct RefState {
    uint64_t r[8];
    double f[4][2];
    double e[4][2];
    double a[4][2];
};

uint64_t SignExt(uint32_t x)
{
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x)));
}

// 2^x / d with the largest x keeping the quotient below 2^64.
uint64_t RefReciprocal(uint32_t d)
{
    int x = 127;
    while (x > 0 && !((static_cast<unsigned __int128>(1) << x) / d < (static_cast<unsigned __int128>(1) << 64))) --x;
    return static_cast<uint64_t>((static_cast<unsigned __int128>(1) << x) / d);
}

struct RefMachine {
    RefState s;
    std::vector<uint8_t>& pad;
    uint64_t eMask[2];

    uint64_t Load(uint32_t addr) const
    {
        uint64_t v;
        std::memcpy(&v, &pad[addr], 8);
        return v;
    }

    void LoadPair(uint32_t addr, double out[2]) const
    {
        int32_t lo, hi;
        std::memcpy(&lo, &pad[addr], 4);
        std::memcpy(&hi, &pad[addr + 4], 4);
        out[0] = static_cast<double>(lo);
        out[1] = static_cast<double>(hi);
    }

    static uint32_t Level(const ProgramInstruction& in)
    {
        return in.mod % 4 ? RANDOMX_SCRATCHPAD_L1 : RANDOMX_SCRATCHPAD_L2;
    }

    // Integer memory operand: src == dst reads from L3 at imm32 alone.
    uint64_t IntMem(const ProgramInstruction& in) const
    {
        const int d = in.dst % 8, sr = in.src % 8;
        if (sr == d) return Load(in.imm32 & ((RANDOMX_SCRATCHPAD_L3 - 1) & ~7u));
        const uint32_t addr = static_cast<uint32_t>(s.r[sr] + SignExt(in.imm32));
        return Load(addr & ((Level(in) - 1) & ~7u));
    }

    void FloatMem(const ProgramInstruction& in, double out[2]) const
    {
        const uint32_t addr = static_cast<uint32_t>(s.r[in.src % 8] + SignExt(in.imm32));
        LoadPair(addr & ((Level(in) - 1) & ~7u), out);
    }

    static int FeMode(unsigned m)
    {
        const int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
        return modes[m & 3];
    }

    void Run(const ProgramBuffer& prog)
    {
        // Instruction that last modified each register (-1: none yet).
        int modified[8];
        for (int& m : modified) m = -1;
        for (int pc = 0; pc < RANDOMX_PROGRAM_SIZE; ++pc) {
            const ProgramInstruction& in = prog.instructions[pc];
            const std::string op = NameOf(in.opcode);
            const int d = in.dst % 8, sr = in.src % 8;
            uint64_t& dst = s.r[d];
            const uint64_t srcOrImm = sr == d ? SignExt(in.imm32) : s.r[sr];
            bool writesDst = true;
            if (op == "IADD_RS") {
                dst = dst + (s.r[sr] << ((in.mod >> 2) % 4)) + (d == 5 ? SignExt(in.imm32) : 0);
            } else if (op == "IADD_M") {
                dst += IntMem(in);
            } else if (op == "ISUB_R") {
                dst -= srcOrImm;
            } else if (op == "ISUB_M") {
                dst -= IntMem(in);
            } else if (op == "IMUL_R") {
                dst *= srcOrImm;
            } else if (op == "IMUL_M") {
                dst *= IntMem(in);
            } else if (op == "IMULH_R") {
                dst = static_cast<uint64_t>((static_cast<unsigned __int128>(dst) * s.r[sr]) >> 64);
            } else if (op == "IMULH_M") {
                dst = static_cast<uint64_t>((static_cast<unsigned __int128>(dst) * IntMem(in)) >> 64);
            } else if (op == "ISMULH_R") {
                dst = static_cast<uint64_t>((static_cast<__int128>(static_cast<int64_t>(dst)) *
                                             static_cast<int64_t>(s.r[sr])) >> 64);
            } else if (op == "ISMULH_M") {
                dst = static_cast<uint64_t>((static_cast<__int128>(static_cast<int64_t>(dst)) *
                                             static_cast<int64_t>(IntMem(in))) >> 64);
            } else if (op == "IMUL_RCP") {
                const uint32_t div = in.imm32;
                if (div == 0 || (div & (div - 1)) == 0)
                    writesDst = false;
                else
                    dst *= RefReciprocal(div);
            } else if (op == "INEG_R") {
                dst = ~dst + 1;
            } else if (op == "IXOR_R") {
                dst ^= srcOrImm;
            } else if (op == "IXOR_M") {
                dst ^= IntMem(in);
            } else if (op == "IROR_R" || op == "IROL_R") {
                const unsigned n = static_cast<unsigned>((sr == d ? in.imm32 : s.r[sr]) % 64);
                const unsigned right = op == "IROR_R" ? n : (64 - n) % 64;
                dst = right == 0 ? dst : (dst >> right) | (dst << (64 - right));
            } else if (op == "ISWAP_R") {
                if (sr == d) {
                    writesDst = false;
                } else {
                    std::swap(dst, s.r[sr]);
                    modified[sr] = pc;
                }
            } else if (op == "CBRANCH") {
                const int b = (in.mod >> 4) + RANDOMX_JUMP_OFFSET;
                uint64_t cimm = SignExt(in.imm32) | (uint64_t{1} << b);
                cimm &= ~(uint64_t{1} << (b - 1));
                dst += cimm;
                const uint64_t tested = (dst >> b) & ((1u << RANDOMX_JUMP_BITS) - 1);
                const int target = modified[d];
                for (int& m : modified) m = pc;
                if (tested == 0) pc = target;  // continue after the last modifier
                continue;
            } else {
                writesDst = false;
                double* fd = s.f[in.dst % 4];
                double* ed = s.e[in.dst % 4];
                const double* as = s.a[in.src % 4];
                double m[2];
                if (op == "FSWAP_R") {
                    double* reg = in.dst % 8 < 4 ? s.f[in.dst % 4] : s.e[in.dst % 4];
                    std::swap(reg[0], reg[1]);
                } else if (op == "FADD_R") {
                    for (int l = 0; l < 2; ++l) fd[l] = fd[l] + as[l];
                } else if (op == "FADD_M") {
                    FloatMem(in, m);
                    for (int l = 0; l < 2; ++l) fd[l] = fd[l] + m[l];
                } else if (op == "FSUB_R") {
                    for (int l = 0; l < 2; ++l) fd[l] = fd[l] - as[l];
                } else if (op == "FSUB_M") {
                    FloatMem(in, m);
                    for (int l = 0; l < 2; ++l) fd[l] = fd[l] - m[l];
                } else if (op == "FSCAL_R") {
                    for (int l = 0; l < 2; ++l) fd[l] = FromBits(Bits(fd[l]) ^ 0x80F0000000000000ULL);
                } else if (op == "FMUL_R") {
                    for (int l = 0; l < 2; ++l) ed[l] = ed[l] * as[l];
                } else if (op == "FDIV_M") {
                    FloatMem(in, m);
                    for (int l = 0; l < 2; ++l) {
                        const double div = FromBits((Bits(m[l]) & 0x00FFFFFFFFFFFFFFULL) | eMask[l]);
                        ed[l] = ed[l] / div;
                    }
                } else if (op == "FSQRT_R") {
                    for (int l = 0; l < 2; ++l) ed[l] = std::sqrt(ed[l]);
                } else if (op == "CFROUND") {
                    const uint64_t v = s.r[sr];
                    const unsigned n = in.imm32 % 64;
                    const uint64_t rot = n == 0 ? v : (v >> n) | (v << (64 - n));
                    std::fesetround(FeMode(static_cast<unsigned>(rot % 4)));
                } else if (op == "ISTORE") {
                    uint32_t level = (in.mod >> 4) >= 14 ? RANDOMX_SCRATCHPAD_L3 : Level(in);
                    const uint32_t addr = static_cast<uint32_t>(dst + SignExt(in.imm32)) & ((level - 1) & ~7u);
                    std::memcpy(&pad[addr], &s.r[sr], 8);
                } else {
                    ADD_FAILURE() << "unknown opcode " << int(in.opcode);
                }
            }
            if (writesDst) modified[d] = pc;
        }
    }
};

// ---------------------------------------------------------------------------

struct Fixture {
    ProgramBuffer program;
    RefState start;
    std::vector<uint8_t> pad;
    ProgramSettings settings;
};

double RandomA(std::mt19937_64& rng)
{
    const uint64_t e = rng();
    return FromBits((e & ((uint64_t{1} << 52) - 1)) | ((1023 + (e >> 59)) << 52));
}

Fixture MakeFixture(std::mt19937_64& rng)
{
    Fixture fx;
    for (auto& w : fx.program.entropy) w = rng();
    for (auto& in : fx.program.instructions) {
        const uint64_t v = rng();
        std::memcpy(&in, &v, 8);
    }
    fx.pad.resize(RANDOMX_SCRATCHPAD_L3);
    for (size_t i = 0; i < fx.pad.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(&fx.pad[i], &v, 8);
    }
    for (int j = 0; j < 2; ++j) {
        const uint64_t q = rng();
        fx.settings.exponentMask[j] = (q & 0x3FFFFF) | 0x3000000000000000ULL | ((q >> 60) << 56);
    }
    fx.settings.readRegister0 = 0;
    fx.settings.readRegister1 = 2;
    fx.settings.readRegister2 = 4;
    fx.settings.readRegister3 = 6;
    for (auto& r : fx.start.r) r = rng();
    for (int i = 0; i < 4; ++i) {
        for (int l = 0; l < 2; ++l) {
            fx.start.f[i][l] = static_cast<double>(static_cast<int32_t>(rng()));
            fx.start.e[i][l] =
                FromBits((Bits(static_cast<double>(static_cast<int32_t>(rng()))) & 0x00FFFFFFFFFFFFFFULL) |
                         fx.settings.exponentMask[l]);
            fx.start.a[i][l] = RandomA(rng);
        }
    }
    return fx;
}

void ToWorking(const RefState& s, WorkingRegisters& w)
{
    std::memcpy(w.r, s.r, sizeof(w.r));
    for (int i = 0; i < 4; ++i) {
        w.f[i] = FpRegister{s.f[i][0], s.f[i][1]};
        w.e[i] = FpRegister{s.e[i][0], s.e[i][1]};
        w.a[i] = FpRegister{s.a[i][0], s.a[i][1]};
    }
}

// Keeps the test's rounding-mode changes from leaking into other tests.
class BytecodeMachineTest : public ::testing::Test {
protected:
    compat::ScopedMxcsrRestore restore_;
};

} // namespace

TEST(BytecodeOpcodeTest, RangesFollowThePublishedFrequencies)
{
    const UniValue data = yelt_test::ReadJsonData("randomx.json");
    const UniValue& freq = data["default_instruction_frequencies_per_256"];
    int total = 0;
    for (const auto& r : kRanges) {
        EXPECT_EQ(r.last - r.first + 1, freq[r.name].get_int()) << r.name;
        total += r.last - r.first + 1;
        for (int op = r.first; op <= r.last; ++op) {
            const auto kind = static_cast<int>(decodeOpcode(static_cast<uint8_t>(op)));
            EXPECT_EQ(kind, static_cast<int>(&r - kRanges)) << "opcode " << op;
        }
    }
    EXPECT_EQ(total, 256);
}

// Random programs through the bytecode machine and through the reference
// interpreter must leave identical registers, scratchpads and rounding mode.
TEST_F(BytecodeMachineTest, AgreesWithReferenceInterpreterOnRandomPrograms)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 40; ++round) {
        Fixture fx = MakeFixture(rng);

        std::vector<uint8_t> refPad = fx.pad;
        RefMachine ref{fx.start, refPad, {fx.settings.exponentMask[0], fx.settings.exponentMask[1]}};
        std::fesetround(FE_TONEAREST);
        ref.Run(fx.program);
        const int refMode = std::fegetround();

        compat::SetMxcsr(ProgramMxcsr);
        std::vector<uint8_t> pad = fx.pad;
        WorkingRegisters w;
        ToWorking(fx.start, w);
        BytecodeMachine machine;
        std::vector<BytecodeRecord> records(RANDOMX_PROGRAM_SIZE);
        machine.translateProgram(fx.program, records.data(), w);
        BytecodeMachine::executeRecords(records.data(), pad.data(), fx.settings);
        const unsigned mode = compat::GetRoundingMode();

        for (int i = 0; i < 8; ++i) ASSERT_EQ(w.r[i], ref.s.r[i]) << "r" << i << " round " << round;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(Bits(w.f[i].lo), Bits(ref.s.f[i][0])) << "f" << i << " round " << round;
            ASSERT_EQ(Bits(w.f[i].hi), Bits(ref.s.f[i][1])) << "f" << i << " round " << round;
            ASSERT_EQ(Bits(w.e[i].lo), Bits(ref.s.e[i][0])) << "e" << i << " round " << round;
            ASSERT_EQ(Bits(w.e[i].hi), Bits(ref.s.e[i][1])) << "e" << i << " round " << round;
        }
        ASSERT_TRUE(pad == refPad) << "scratchpad differs, round " << round;
        ASSERT_EQ(RefMachine::FeMode(mode), refMode) << "round " << round;
        std::fesetround(FE_TONEAREST);
    }
}

TEST_F(BytecodeMachineTest, ReciprocalMultiplyTranslation)
{
    struct Case {
        uint32_t divisor;
        bool nop;
        uint64_t multiplier;
    };
    const Case cases[] = {
        {0, true, 0}, {1, true, 0}, {2, true, 0}, {0x80000000u, true, 0},
        {3, false, 0xAAAAAAAAAAAAAAAAULL}, {0xFFFFFFFFu, false, 0x8000000080000000ULL},
    };
    for (const auto& c : cases) {
        WorkingRegisters w{};
        BytecodeMachine m;
        m.beginTranslation(w);
        BytecodeRecord rec;
        m.translateInstruction(ProgramInstruction{OpcodeOf("IMUL_RCP"), 3, 0, 0, c.divisor}, 7, rec);
        if (c.nop) {
            EXPECT_EQ(rec.kind, BytecodeKind::NOP) << c.divisor;
            EXPECT_EQ(m.lastWriterOf(3), -1) << c.divisor;
        } else {
            EXPECT_EQ(rec.kind, BytecodeKind::IMUL_R) << c.divisor;
            EXPECT_EQ(rec.imm, c.multiplier) << c.divisor;
            EXPECT_EQ(m.lastWriterOf(3), 7);
            w.r[3] = 5;
            int pc = 7;
            BytecodeMachine::stepInstruction(rec, pc, nullptr, ProgramSettings{});
            EXPECT_EQ(w.r[3], 5 * c.multiplier);
        }
    }
}

TEST_F(BytecodeMachineTest, BranchTargetsFollowLastWriter)
{
    WorkingRegisters w{};
    BytecodeMachine m;
    m.beginTranslation(w);
    BytecodeRecord rec;
    // r2 has no writer yet: the branch restarts at instruction 0.
    m.translateInstruction(ProgramInstruction{OpcodeOf("CBRANCH"), 2, 0, 0, 0}, 3, rec);
    EXPECT_EQ(rec.target, -1);
    // After a CBRANCH every register counts as written by it.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(m.lastWriterOf(r), 3);
    m.translateInstruction(ProgramInstruction{OpcodeOf("ISUB_R"), 6, 1, 0, 0}, 17, rec);
    m.translateInstruction(ProgramInstruction{OpcodeOf("CBRANCH"), 6, 0, 0, 0}, 20, rec);
    EXPECT_EQ(rec.target, 17);
    m.translateInstruction(ProgramInstruction{OpcodeOf("CBRANCH"), 6, 0, 0, 0}, 21, rec);
    EXPECT_EQ(rec.target, 20);

    // Taken branch: r6 + cimm has all tested bits zero. mod.cond 0 tests bits
    // 8-15; cimm = 0x100 with imm32 0.
    m.translateInstruction(ProgramInstruction{OpcodeOf("CBRANCH"), 6, 0, 0, 0}, 30, rec);
    EXPECT_EQ(rec.imm, 0x100u);
    EXPECT_EQ(rec.mask, 0xFF00u);
    w.r[6] = 0xFF00;
    int pc = 30;
    BytecodeMachine::stepInstruction(rec, pc, nullptr, ProgramSettings{});
    EXPECT_EQ(pc, 21);
    w.r[6] = 0;
    pc = 30;
    BytecodeMachine::stepInstruction(rec, pc, nullptr, ProgramSettings{});
    EXPECT_EQ(pc, 30);
}

TEST_F(BytecodeMachineTest, MemoryOperandsAndSpecialCases)
{
    std::vector<uint8_t> pad(RANDOMX_SCRATCHPAD_L3);
    for (size_t i = 0; i < pad.size(); i += 8) {
        const uint64_t v = i * 0x9E3779B97F4A7C15ULL;
        std::memcpy(&pad[i], &v, 8);
    }
    auto word = [&](uint32_t addr) {
        uint64_t v;
        std::memcpy(&v, &pad[addr], 8);
        return v;
    };
    WorkingRegisters w{};
    BytecodeMachine m;
    m.beginTranslation(w);
    BytecodeRecord rec;
    int pc = 0;
    const ProgramSettings st{};

    // Source equal to destination: the address is the immediate alone, in L3.
    m.translateInstruction(ProgramInstruction{OpcodeOf("IXOR_M"), 4, 4, 1, 0x7FFFFFF3u}, 0, rec);
    w.r[4] = 0x123456789ULL;
    BytecodeMachine::stepInstruction(rec, pc, pad.data(), st);
    EXPECT_EQ(w.r[4], 0x123456789ULL ^ word(0x7FFFFFF3u & ScratchpadL3Mask));

    // ISTORE: mod.cond >= 14 reaches the whole scratchpad, otherwise L1/L2.
    for (uint8_t mod : {uint8_t{0xE0}, uint8_t{0xDF}, uint8_t{0x00}}) {
        std::fill(pad.begin(), pad.end(), 0);
        m.translateInstruction(ProgramInstruction{OpcodeOf("ISTORE"), 1, 2, mod, 0}, 1, rec);
        w.r[1] = RANDOMX_SCRATCHPAD_L3 - 8;
        w.r[2] = 0xDEADBEEF;
        BytecodeMachine::stepInstruction(rec, pc, pad.data(), st);
        const uint32_t expected = mod >= 0xE0 ? RANDOMX_SCRATCHPAD_L3 - 8
                                  : (mod & 3) ? RANDOMX_SCRATCHPAD_L1 - 8
                                              : RANDOMX_SCRATCHPAD_L2 - 8;
        EXPECT_EQ(word(expected), 0xDEADBEEFu) << "mod " << int(mod);
    }

    // IADD_RS adds the immediate only for r5.
    for (uint8_t dst : {uint8_t{5}, uint8_t{4}}) {
        m.translateInstruction(ProgramInstruction{OpcodeOf("IADD_RS"), dst, 0, 0x8, 100}, 2, rec);
        w.r[dst] = 1;
        w.r[0] = 3;
        BytecodeMachine::stepInstruction(rec, pc, pad.data(), st);
        EXPECT_EQ(w.r[dst], dst == 5 ? 1u + (3u << 2) + 100u : 1u + (3u << 2));
    }

    // ISWAP_R of one register does nothing and writes nothing.
    m.beginTranslation(w);
    m.translateInstruction(ProgramInstruction{OpcodeOf("ISWAP_R"), 3, 3, 0, 0}, 4, rec);
    EXPECT_EQ(rec.kind, BytecodeKind::NOP);
    EXPECT_EQ(m.lastWriterOf(3), -1);

    // FSCAL_R twice restores the register.
    w.f[1] = FpRegister{1.5, -3.25};
    m.translateInstruction(ProgramInstruction{OpcodeOf("FSCAL_R"), 1, 0, 0, 0}, 5, rec);
    BytecodeMachine::stepInstruction(rec, pc, pad.data(), st);
    EXPECT_NE(Bits(w.f[1].lo), Bits(1.5));
    BytecodeMachine::stepInstruction(rec, pc, pad.data(), st);
    EXPECT_EQ(Bits(w.f[1].lo), Bits(1.5));
    EXPECT_EQ(Bits(w.f[1].hi), Bits(-3.25));
}
