#include <cn_utils/crypto/variant4_random_math.h>

#include <cn_utils/crypto/blake256.h>
#include <compat/assertions.h>
#include <compat/pages.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using Op = cryptonight_r_op;

// ---- Generator ---------------------------------------------------------

constexpr int kTargetLatency = 45;
constexpr int kAluCount = 3;
constexpr int kMaxFailedPlacements = 64;
constexpr int kMaxPasses = 256;
constexpr int kMaxIdleCycles = 7; // longest a destination may wait for its next write

// Indexed by opcode MUL, ADD, SUB, ROR, ROL, XOR.
constexpr int kLatency[6] = {3, 2, 1, 2, 2, 1};
constexpr int kIdealLatency[6] = {3, 1, 1, 1, 1, 1};
constexpr int kAlusForOp[6] = {1, 3, 3, 3, 3, 3};

// Opcode of the low three bits of a code byte; 5 is a rotation whose
// direction comes from the next byte.
constexpr Op kOpOfCode[8] = {Op::MUL, Op::MUL, Op::MUL, Op::ADD, Op::SUB, Op::ROR, Op::XOR, Op::XOR};

constexpr Op kCompletionPattern[3] = {Op::ROR, Op::MUL, Op::MUL};

inline bool IsRotation(Op op) { return op == Op::ROR || op == Op::ROL; }
inline int Index(Op op) { return int(op); }

// The generator's bytes: the seed buffer, re-hashed with BLAKE-256 whenever
// a read would run past its end.
class SeedStream
{
public:
    explicit SeedStream(uint64_t height)
    {
        std::memset(m_buf, 0, sizeof(m_buf));
        for (int i = 0; i < 8; ++i) m_buf[i] = uint8_t(height >> (8 * i));
        m_buf[20] = 0xDA;
    }

    uint8_t Byte()
    {
        Need(1);
        return m_buf[m_pos++];
    }

    uint32_t Word()
    {
        Need(4);
        const uint32_t v = uint32_t(m_buf[m_pos]) | (uint32_t(m_buf[m_pos + 1]) << 8) |
                           (uint32_t(m_buf[m_pos + 2]) << 16) | (uint32_t(m_buf[m_pos + 3]) << 24);
        m_pos += 4;
        return v;
    }

private:
    void Need(size_t n)
    {
        if (m_pos + n <= sizeof(m_buf)) return;
        uint8_t next[32];
        Blake256Hash(next, m_buf, sizeof(m_buf));
        std::memcpy(m_buf, next, sizeof(m_buf));
        m_pos = 0;
    }

    uint8_t m_buf[32];
    size_t m_pos = 32; // the first read hashes the seed
};

// One attempt; returns the number of instructions placed (before RET) and
// whether the program qualifies.
bool GenerateAttempt(SeedStream& seed, cryptonight_r_instruction* program, int* count_out)
{
    int latency[CRYPTONIGHT_R_REGISTERS] = {0};
    int ideal[CRYPTONIGHT_R_REGISTERS] = {0};
    bool busy[kTargetLatency + 1][kAluCount] = {};
    // Last instruction written into each register: index, opcode << 8 and
    // the low byte of its source's record << 16. Inputs never change.
    uint32_t record[CRYPTONIGHT_R_REGISTERS] = {0, 1, 2, 3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    bool last_was_rotation[4] = {false, false, false, false};
    int rotations = 0;
    bool r8_used = false;
    int count = 0;
    int failed = 0;

    auto any_below_target = [&] {
        for (int r = 0; r < 4; ++r)
            if (latency[r] < kTargetLatency) return true;
        return false;
    };

    for (int pass = 0; pass < kMaxPasses && any_below_target() && failed < kMaxFailedPlacements; ++pass) {
        const uint8_t c = seed.Byte();
        Op op = kOpOfCode[c & 7];
        if (op == Op::ROR) op = int8_t(seed.Byte()) >= 0 ? Op::ROR : Op::ROL;
        const int a = (c >> 3) & 3;
        int b = (c >> 5) & 7;
        // These would cancel or double themselves on one register.
        if ((op == Op::ADD || op == Op::SUB || op == Op::XOR) && a == b) b = 8;

        if (IsRotation(op) && last_was_rotation[a]) continue;
        // The same operation with the same source again adds nothing.
        if (op != Op::MUL &&
            (record[a] & 0xFFFF00) == ((uint32_t(Index(op)) << 8) + ((record[b] & 0xFF) << 16))) {
            continue;
        }

        const int ops = kAlusForOp[Index(op)];
        int t = std::max(latency[a], latency[b]);
        int alu = -1;
        for (; t < kTargetLatency; ++t) {
            if (IsRotation(op) && t < rotations * 2) continue;
            for (int u = ops - 1; u >= 0; --u) {
                if (!busy[t][u] && (op != Op::ADD || !busy[t + 1][u])) {
                    alu = u;
                    break;
                }
            }
            if (alu >= 0) break;
        }
        if (t > latency[a] + kMaxIdleCycles) continue;
        if (t + kLatency[Index(op)] > kTargetLatency) {
            ++failed;
            continue;
        }
        assert(alu >= 0);

        if (IsRotation(op)) ++rotations;
        busy[t][alu] = true;
        if (op == Op::ADD) busy[t + 1][alu] = true;
        latency[a] = t + kLatency[Index(op)];
        ideal[a] = std::max(ideal[a], ideal[b]) + kIdealLatency[Index(op)];
        last_was_rotation[a] = IsRotation(op);
        record[a] = uint32_t(count) + (uint32_t(Index(op)) << 8) + ((record[b] & 0xFF) << 16);
        cryptonight_r_instruction& ins = program[count];
        ins.opcode = op;
        ins.dst_index = uint8_t(a);
        ins.src_index = uint8_t(b);
        ins.constant = 0;
        if (b == 8) r8_used = true;
        if (op == Op::ADD) ins.constant = seed.Word();
        ++count;
        if (count == CRYPTONIGHT_R_MIN_INSTRUCTIONS) break;
    }

    // Completion: lengthen the program until idealised hardware would also
    // need the target latency for one register.
    for (int n = 0; count < CRYPTONIGHT_R_MAX_INSTRUCTIONS; ++n) {
        int lo = 0, hi = 0;
        bool all_below = true;
        for (int r = 0; r < 4; ++r) {
            if (ideal[r] >= kTargetLatency) all_below = false;
            if (ideal[r] < ideal[lo]) lo = r;
            if (ideal[r] > ideal[hi]) hi = r;
        }
        if (!all_below) break;
        const Op op = kCompletionPattern[n % 3];
        cryptonight_r_instruction& ins = program[count++];
        ins.opcode = op;
        ins.dst_index = uint8_t(lo);
        ins.src_index = uint8_t(hi);
        ins.constant = 0;
        latency[lo] = latency[hi] + kLatency[Index(op)];
        ideal[lo] = ideal[hi] + kIdealLatency[Index(op)];
    }

    *count_out = count;
    return r8_used && count >= CRYPTONIGHT_R_MIN_INSTRUCTIONS && count <= CRYPTONIGHT_R_MAX_INSTRUCTIONS;
}

// ---- Compiler ----------------------------------------------------------

// x86-64 register numbers.
// (4 is the stack pointer, deliberately absent.)
enum Reg : uint8_t { RAX = 0, RCX = 1, RDX = 2, RBX = 3, RBP = 5, RSI = 6, RDI = 7, R9 = 9, R10 = 10, R12 = 12, R15 = 15 };

// Homes of r0..r8. The stack pointer holds none of them: a signal arriving
// while the routine runs is delivered onto the stack, which must be valid.
constexpr Reg kHome[CRYPTONIGHT_R_REGISTERS] = {RBX, RSI, RDI, RBP, R12, R15, RAX, RDX, R9};
constexpr Reg kBase = R10;  // address of the register array
constexpr Reg kCount = RCX; // rotation count (cl)

class Emitter
{
public:
    Emitter(uint8_t* code, size_t size) : m_code(code), m_size(size) {}

    bool ok() const { return m_ok; }
    size_t length() const { return m_len; }

    void Bytes(const uint8_t* bytes, size_t n)
    {
        if (!m_ok || n > m_size - m_len) {
            m_ok = false;
            return;
        }
        std::memcpy(m_code + m_len, bytes, n);
        m_len += n;
    }

    // A 32-bit register-to-register form: optional REX, the opcode bytes,
    // and a ModRM byte with mod 11.
    void RegReg(const uint8_t* opcode, size_t opcode_len, uint8_t reg, uint8_t rm)
    {
        uint8_t buf[8];
        size_t n = 0;
        const uint8_t rex = uint8_t(0x40 | ((reg & 8) ? 4 : 0) | ((rm & 8) ? 1 : 0));
        if (rex != 0x40) buf[n++] = rex;
        for (size_t i = 0; i < opcode_len; ++i) buf[n++] = opcode[i];
        buf[n++] = uint8_t(0xC0 | ((reg & 7) << 3) | (rm & 7));
        Bytes(buf, n);
    }

    // mov reg32, [base + disp8] (load) or mov [base + disp8], reg32 (store).
    void BaseMove(uint8_t opcode, uint8_t reg, uint8_t disp)
    {
        const uint8_t buf[4] = {uint8_t(0x40 | ((reg & 8) ? 4 : 0) | ((kBase & 8) ? 1 : 0)), opcode,
                                uint8_t(0x40 | ((reg & 7) << 3) | (kBase & 7)), disp};
        Bytes(buf, sizeof(buf));
    }

    void Push(uint8_t reg)
    {
        const uint8_t buf[2] = {0x41, uint8_t(0x50 | (reg & 7))};
        if (reg & 8) Bytes(buf, 2);
        else Bytes(buf + 1, 1);
    }

    void Pop(uint8_t reg)
    {
        const uint8_t buf[2] = {0x41, uint8_t(0x58 | (reg & 7))};
        if (reg & 8) Bytes(buf, 2);
        else Bytes(buf + 1, 1);
    }

private:
    uint8_t* m_code;
    size_t m_size;
    size_t m_len = 0;
    bool m_ok = true;
};

constexpr uint8_t kImul[2] = {0x0F, 0xAF}; // imul r32, r/m32
constexpr uint8_t kAdd[1] = {0x01};        // add r/m32, r32
constexpr uint8_t kSub[1] = {0x29};        // sub r/m32, r32
constexpr uint8_t kXor[1] = {0x31};        // xor r/m32, r32
constexpr uint8_t kMov[1] = {0x89};        // mov r/m32, r32
constexpr uint8_t kShiftByCl = 0xD3;       // group 2 by cl: /0 rol, /1 ror

void EmitInstruction(Emitter& e, const cryptonight_r_instruction& ins)
{
    const uint8_t dst = kHome[ins.dst_index];
    const uint8_t src = kHome[ins.src_index];
    switch (ins.opcode) {
    case Op::MUL:
        e.RegReg(kImul, 2, dst, src);
        break;
    case Op::ADD: {
        e.RegReg(kAdd, 1, src, dst);
        // add r/m32, imm32 (81 /0)
        uint8_t buf[7];
        size_t n = 0;
        if (dst & 8) buf[n++] = 0x41;
        buf[n++] = 0x81;
        buf[n++] = uint8_t(0xC0 | (dst & 7));
        for (int i = 0; i < 4; ++i) buf[n++] = uint8_t(ins.constant >> (8 * i));
        e.Bytes(buf, n);
        break;
    }
    case Op::SUB:
        e.RegReg(kSub, 1, src, dst);
        break;
    case Op::XOR:
        e.RegReg(kXor, 1, src, dst);
        break;
    case Op::ROR:
    case Op::ROL: {
        const uint8_t group[1] = {kShiftByCl};
        e.RegReg(group, 1, ins.opcode == Op::ROR ? 1 : 0, dst);
        break;
    }
    case Op::RET:
        break;
    }
}

} // namespace

int cryptonight_r_generate_program(cryptonight_r_instruction program[CRYPTONIGHT_R_PROGRAM_SIZE], uint64_t height)
{
    SeedStream seed(height);
    int count = 0;
    // The seed stream carries on from one attempt to the next.
    while (!GenerateAttempt(seed, program, &count)) {
    }
    program[count] = cryptonight_r_instruction{};
    return count;
}

void cryptonight_r_interpret(const cryptonight_r_instruction* program, uint32_t regs[CRYPTONIGHT_R_REGISTERS])
{
    for (const cryptonight_r_instruction* p = program;; ++p) {
        uint32_t& dst = regs[p->dst_index];
        const uint32_t src = regs[p->src_index];
        switch (p->opcode) {
        case Op::MUL:
            dst *= src;
            break;
        case Op::ADD:
            dst += src + p->constant;
            break;
        case Op::SUB:
            dst -= src;
            break;
        case Op::ROR: {
            const unsigned n = src & 31;
            dst = (dst >> n) | (dst << ((32 - n) & 31));
            break;
        }
        case Op::ROL: {
            const unsigned n = src & 31;
            dst = (dst << n) | (dst >> ((32 - n) & 31));
            break;
        }
        case Op::XOR:
            dst ^= src;
            break;
        case Op::RET:
            return;
        }
    }
}

int cryptonight_r_compile(const cryptonight_r_instruction* program, uint8_t* code, size_t size, size_t* code_length)
{
    Emitter e(code, size);

    // Prologue: keep the argument, save the callee-saved homes, load r0..r8.
    const uint8_t keep_argument[3] = {0x49, 0x89, 0xFA}; // mov r10, rdi
    e.Bytes(keep_argument, sizeof(keep_argument));
    e.Push(RBX);
    e.Push(RBP);
    e.Push(R12);
    e.Push(R15);
    for (int r = 0; r < CRYPTONIGHT_R_REGISTERS; ++r) e.BaseMove(0x8B, kHome[r], uint8_t(4 * r));

    // The count register is reloaded only when the rotation source changes
    // or the register it was loaded from has been written since.
    int loaded = -1;
    for (const cryptonight_r_instruction* p = program; p->opcode != Op::RET; ++p) {
        if (IsRotation(p->opcode) && p->src_index != loaded) {
            e.RegReg(kMov, 1, kHome[p->src_index], kCount);
            loaded = p->src_index;
        }
        if (p->dst_index == loaded) loaded = -1;
        EmitInstruction(e, *p);
    }

    // Epilogue: store r0..r3, restore the saved registers, return.
    for (int r = 0; r < 4; ++r) e.BaseMove(0x89, kHome[r], uint8_t(4 * r));
    e.Pop(R15);
    e.Pop(R12);
    e.Pop(RBP);
    e.Pop(RBX);
    const uint8_t ret = 0xC3;
    e.Bytes(&ret, 1);

    if (!e.ok()) return -1;
    if (code_length != nullptr) *code_length = e.length();
    return 0;
}

CryptonightRCodePage::CryptonightRCodePage()
{
    m_block = static_cast<uint8_t*>(compat::MapPages(CRYPTONIGHT_R_CODE_SIZE));
    if (m_block != nullptr) {
        m_mapped = true;
        m_page = m_block;
        return;
    }
    // Heap memory never runs code; programs are then interpreted.
    m_block = new (std::nothrow) uint8_t[2 * CRYPTONIGHT_R_CODE_SIZE - 1];
    if (m_block != nullptr) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_block);
        m_page = m_block + ((CRYPTONIGHT_R_CODE_SIZE - p % CRYPTONIGHT_R_CODE_SIZE) % CRYPTONIGHT_R_CODE_SIZE);
    }
}

CryptonightRCodePage::~CryptonightRCodePage()
{
    if (m_mapped) (void)compat::UnmapPages(m_block);
    else delete[] m_block;
}

cryptonight_r_routine CryptonightRCodePage::Load(const cryptonight_r_instruction* program)
{
    if (!m_mapped || m_exec_refused) return nullptr;
    if (m_executable) {
        if (!compat::ProtectReadWrite(m_page, CRYPTONIGHT_R_CODE_SIZE)) {
            m_exec_refused = true;
            return nullptr;
        }
        m_executable = false;
    }
    if (cryptonight_r_compile(program, m_page, CRYPTONIGHT_R_CODE_SIZE) != 0) {
        std::fputs("Error generating CryptonightR code\n", stderr);
        std::abort();
    }
    if (!compat::ProtectReadExecute(m_page, CRYPTONIGHT_R_CODE_SIZE)) {
        m_exec_refused = true;
        return nullptr;
    }
    m_executable = true;
    return reinterpret_cast<cryptonight_r_routine>(m_page);
}
