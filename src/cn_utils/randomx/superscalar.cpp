#include <cn_utils/randomx/superscalar.h>

#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/reciprocal.h>

#include <cassert>
#include <cstring>

namespace randomx {
namespace superscalar_tables {
namespace {

constexpr uint8_t P015 = PortP0 | PortP1 | PortP5;
constexpr uint8_t P01 = PortP0 | PortP1;
constexpr uint8_t P05 = PortP0 | PortP5;

// Reference-processor macro-ops: name, bytes, latency, micro-op ports,
// and whether it waits for the instruction's previous macro-op.
constexpr MacroOp kSubRR{"sub r,r", 3, 1, P015, 0, false};
constexpr MacroOp kXorRR{"xor r,r", 3, 1, P015, 0, false};
constexpr MacroOp kLeaSib{"lea r,r+r*s", 4, 1, P01, 0, false};
constexpr MacroOp kImulRR{"imul r,r", 4, 3, PortP1, 0, false};
constexpr MacroOp kRorRI{"ror r,i", 4, 1, P05, 0, false};
constexpr MacroOp kAddRI7{"add r,i", 7, 1, P015, 0, false};
constexpr MacroOp kAddRI8{"add r,i", 8, 1, P015, 0, false};
constexpr MacroOp kAddRI9{"add r,i", 9, 1, P015, 0, false};
constexpr MacroOp kXorRI7{"xor r,i", 7, 1, P015, 0, false};
constexpr MacroOp kXorRI8{"xor r,i", 8, 1, P015, 0, false};
constexpr MacroOp kXorRI9{"xor r,i", 9, 1, P015, 0, false};
constexpr MacroOp kMovRR{"mov r,r", 3, 0, 0, 0, false};
constexpr MacroOp kMulR{"mul r", 3, 4, PortP1, PortP5, false};
constexpr MacroOp kImulR{"imul r", 3, 4, PortP1, PortP5, false};
constexpr MacroOp kMovRI64{"mov rax,i64", 10, 1, P015, 0, false};
// The multiplication of IMUL_RCP reads the constant just loaded into rax.
constexpr MacroOp kImulRRDep{"imul r,r", 4, 3, PortP1, 0, true};

// name, macro-op count, macro-ops, result op, destination op, source op.
const InstructionInfo kInfo[SS_INSTRUCTION_COUNT] = {
    {"ISUB_R", 1, {&kSubRR}, 0, 0, 0},
    {"IXOR_R", 1, {&kXorRR}, 0, 0, 0},
    {"IADD_RS", 1, {&kLeaSib}, 0, 0, 0},
    {"IMUL_R", 1, {&kImulRR}, 0, 0, 0},
    {"IROR_C", 1, {&kRorRI}, 0, 0, -1},
    {"IADD_C7", 1, {&kAddRI7}, 0, 0, -1},
    {"IXOR_C7", 1, {&kXorRI7}, 0, 0, -1},
    {"IADD_C8", 1, {&kAddRI8}, 0, 0, -1},
    {"IXOR_C8", 1, {&kXorRI8}, 0, 0, -1},
    {"IADD_C9", 1, {&kAddRI9}, 0, 0, -1},
    {"IXOR_C9", 1, {&kXorRI9}, 0, 0, -1},
    {"IMULH_R", 3, {&kMovRR, &kMulR, &kMovRR}, 1, 0, 1},
    {"ISMULH_R", 3, {&kMovRR, &kImulR, &kMovRR}, 1, 0, 1},
    {"IMUL_RCP", 2, {&kMovRI64, &kImulRRDep}, 1, 1, -1},
};
const InstructionInfo kNop{"NOP", 0, {}, -1, -1, -1};

const DecoderConfig kDecoders[DecoderConfigCount] = {
    {"4,8,4", 3, {4, 8, 4, 0}},
    {"7,3,3,3", 4, {7, 3, 3, 3}},
    {"3,7,3,3", 4, {3, 7, 3, 3}},
    {"4,9,3", 3, {4, 9, 3, 0}},
    {"4,4,4,4", 4, {4, 4, 4, 4}},
    {"3,3,10", 3, {3, 3, 10, 0}},
};

} // namespace

const InstructionInfo& instructionInfo(int opcode)
{
    assert(opcode >= 0 && opcode < SS_INSTRUCTION_COUNT);
    return kInfo[opcode];
}

const DecoderConfig& decoderConfig(int index)
{
    assert(index >= 0 && index < DecoderConfigCount);
    return kDecoders[index];
}

} // namespace superscalar_tables

namespace {

using namespace superscalar_tables;

constexpr int kDecoder484 = 0;
constexpr int kDecoder493 = 3;
constexpr int kDecoder4444 = 4;
constexpr int kDecoder3310 = 5;
// Register choices tried per macro-op, one cycle apart.
constexpr int kLookForwardCycles = 4;
// Instructions abandoned in a row before the generator gives up on a slot.
constexpr int kMaxThrowAway = 256;
constexpr int kCycles = static_cast<int>(SuperscalarCycleCount);
constexpr int kNoGroup = -1;
constexpr int64_t kNoParam = -1;

struct RegisterState {
    int readyCycle = 0;
    int lastGroup = kNoGroup;
    int64_t lastParam = kNoParam;
};

// Which ports are taken in each simulated cycle.
struct PortMap {
    uint8_t busy[kCycles] = {};
};

// The ports to try for a micro-op, in the order that keeps P1 (the only
// multiplier) free as long as possible.
constexpr uint8_t kPortOrder[3] = {PortP5, PortP0, PortP1};

// First port of `allowed` free at `cycle`, or 0.
uint8_t freePort(const PortMap& ports, int cycle, uint8_t allowed)
{
    for (uint8_t port : kPortOrder)
        if ((allowed & port) && !(ports.busy[cycle] & port)) return port;
    return 0;
}

// Earliest cycle >= start at which the macro-op's micro-ops all find a port,
// or -1. With commit, the ports are taken.
int scheduleMacroOp(const MacroOp& op, PortMap& ports, int start, bool commit)
{
    if (op.uop1 == 0) return start;
    for (int cycle = start; cycle < kCycles; ++cycle) {
        const uint8_t p1 = freePort(ports, cycle, op.uop1);
        if (p1 == 0) continue;
        if (op.uop2 == 0) {
            if (commit) ports.busy[cycle] |= p1;
            return cycle;
        }
        // Both micro-ops must issue in the same cycle.
        PortMap trial = ports;
        trial.busy[cycle] |= p1;
        const uint8_t p2 = freePort(trial, cycle, op.uop2);
        if (p2 == 0) continue;
        if (commit) ports.busy[cycle] |= p1 | p2;
        return cycle;
    }
    return -1;
}

// An instruction being generated.
struct PendingInstruction {
    const InstructionInfo* info = &kNop;
    int opcode = -1;
    int src = -1;
    int dst = -1;
    uint8_t mod = 0;
    uint32_t imm32 = 0;
    int group = kNoGroup;
    int64_t groupParam = kNoParam;
    bool canReuse = false;
    // The group parameter is the source register, set once it is chosen.
    bool paramIsSource = false;
};

bool isPowerOfTwo(uint32_t x) { return (x & (x - 1)) == 0; }

PendingInstruction makeInstruction(int opcode, Blake2Stream& stream)
{
    PendingInstruction ins;
    ins.opcode = opcode;
    ins.info = &instructionInfo(opcode);
    switch (opcode) {
    case SS_ISUB_R:
        // Subtraction shares the addition group so the two never pair up.
        ins.group = SS_IADD_RS;
        ins.paramIsSource = true;
        break;
    case SS_IXOR_R:
        ins.group = SS_IXOR_R;
        ins.paramIsSource = true;
        break;
    case SS_IADD_RS:
        ins.mod = stream.getByte();
        ins.group = SS_IADD_RS;
        ins.paramIsSource = true;
        break;
    case SS_IMUL_R:
        ins.group = SS_IMUL_R;
        ins.paramIsSource = true;
        break;
    case SS_IROR_C:
        do {
            ins.imm32 = stream.getByte() & 63;
        } while (ins.imm32 == 0);
        ins.group = SS_IROR_C;
        break;
    case SS_IADD_C7:
    case SS_IADD_C8:
    case SS_IADD_C9:
        ins.imm32 = stream.getUInt32();
        ins.group = SS_IADD_C7;
        break;
    case SS_IXOR_C7:
    case SS_IXOR_C8:
    case SS_IXOR_C9:
        ins.imm32 = stream.getUInt32();
        ins.group = SS_IXOR_C7;
        break;
    case SS_IMULH_R:
    case SS_ISMULH_R:
        ins.canReuse = true;
        ins.group = opcode;
        ins.groupParam = stream.getUInt32();
        break;
    case SS_IMUL_RCP:
        do {
            ins.imm32 = stream.getUInt32();
        } while (ins.imm32 == 0 || isPowerOfTwo(ins.imm32));
        ins.group = SS_IMUL_RCP;
        break;
    default:
        assert(false);
    }
    return ins;
}

// Instruction type for a decoder slot, drawing from the stream where the
// slot allows a choice.
int chooseOpcode(int slotSize, bool lastSlot, bool multiplyGroup, Blake2Stream& stream)
{
    switch (slotSize) {
    case 3:
        if (lastSlot) {
            static constexpr int kChoice[4] = {SS_ISUB_R, SS_IXOR_R, SS_IMULH_R, SS_ISMULH_R};
            return kChoice[stream.getByte() & 3];
        }
        return (stream.getByte() & 1) ? SS_IXOR_R : SS_ISUB_R;
    case 4:
        if (multiplyGroup && !lastSlot) return SS_IMUL_R;
        return (stream.getByte() & 1) ? SS_IADD_RS : SS_IROR_C;
    case 7:
        return (stream.getByte() & 1) ? SS_IADD_C7 : SS_IXOR_C7;
    case 8:
        return (stream.getByte() & 1) ? SS_IADD_C8 : SS_IXOR_C8;
    case 9:
        return (stream.getByte() & 1) ? SS_IADD_C9 : SS_IXOR_C9;
    case 10:
        return SS_IMUL_RCP;
    default:
        assert(false);
        return SS_ISUB_R;
    }
}

// One candidate is taken as is; among several, the stream decides.
bool pickRegister(const int* candidates, int count, Blake2Stream& stream, int& out)
{
    if (count == 0) return false;
    if (count == 1) {
        out = candidates[0];
        return true;
    }
    out = candidates[stream.getUInt32() % static_cast<uint32_t>(count)];
    return true;
}

bool selectSource(PendingInstruction& ins, int cycle, const RegisterState (&regs)[8], Blake2Stream& stream)
{
    int candidates[8];
    int count = 0;
    for (int i = 0; i < 8; ++i)
        if (regs[i].readyCycle <= cycle) candidates[count++] = i;
    // r5 cannot be the destination of IADD_RS, so when only two registers
    // are ready and one is r5, r5 must be the source.
    if (ins.opcode == SS_IADD_RS && count == 2 && (candidates[0] == 5 || candidates[1] == 5)) {
        ins.src = 5;
    } else if (!pickRegister(candidates, count, stream, ins.src)) {
        return false;
    }
    if (ins.paramIsSource) ins.groupParam = ins.src;
    return true;
}

bool selectDestination(PendingInstruction& ins, int cycle, bool allowChainedMul, const RegisterState (&regs)[8],
                       Blake2Stream& stream)
{
    int candidates[8];
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        const RegisterState& r = regs[i];
        if (r.readyCycle > cycle) continue;
        if (!ins.canReuse && i == ins.src) continue;
        // Repeated multiplication piles up trailing zero bits.
        if (!allowChainedMul && ins.group == SS_IMUL_R && r.lastGroup == SS_IMUL_R) continue;
        // The same operation twice in a row could be folded into one.
        if (r.lastGroup == ins.group && r.lastParam == ins.groupParam) continue;
        // lea cannot encode r5 as its destination here.
        if (ins.opcode == SS_IADD_RS && i == 5) continue;
        candidates[count++] = i;
    }
    return pickRegister(candidates, count, stream, ins.dst);
}

bool isMultiplication(int opcode)
{
    return opcode == SS_IMUL_R || opcode == SS_IMULH_R || opcode == SS_ISMULH_R || opcode == SS_IMUL_RCP;
}

} // namespace

void generateSuperscalarProgram(SuperscalarCode& program, Blake2Stream& stream)
{
    RegisterState regs[8];
    PortMap ports;
    PendingInstruction current; // starts as NOP: nothing left to issue
    int macroOpIndex = 0;
    int cycle = 0;
    int depCycle = 0;
    int retireCycle = 0;
    int codeSize = 0;
    int macroOpCount = 0;
    int mulCount = 0;
    int throwAwayCount = 0;
    bool portsSaturated = false;
    uint32_t size = 0;
    int decodeCycle = 0;

    for (; decodeCycle < RANDOMX_SUPERSCALAR_LATENCY && !portsSaturated && size < SuperscalarMaxSize;
         ++decodeCycle) {
        int decoder;
        if (current.opcode == SS_IMULH_R || current.opcode == SS_ISMULH_R) {
            decoder = kDecoder3310;
        } else if (mulCount < decodeCycle + 1) {
            decoder = kDecoder4444;
        } else if (current.opcode == SS_IMUL_RCP) {
            decoder = (stream.getByte() & 1) ? kDecoder484 : kDecoder493;
        } else {
            decoder = stream.getByte() & 3;
        }
        const DecoderConfig& config = decoderConfig(decoder);

        int slot = 0;
        while (slot < config.slotCount) {
            const int topCycle = cycle;
            if (macroOpIndex >= current.info->opCount) {
                if (portsSaturated || size >= SuperscalarMaxSize) break;
                const bool lastSlot = slot == config.slotCount - 1;
                const int opcode = chooseOpcode(config.slots[slot], lastSlot, decoder == kDecoder4444, stream);
                current = makeInstruction(opcode, stream);
                macroOpIndex = 0;
            }
            const InstructionInfo& info = *current.info;
            const MacroOp& op = *info.ops[macroOpIndex];

            int start = cycle;
            if (op.dependent && depCycle > start) start = depCycle;
            int found = scheduleMacroOp(op, ports, start, false);
            if (found < 0) {
                portsSaturated = true;
                break;
            }

            bool chosen = true;
            if (macroOpIndex == info.srcOp) {
                int tries = 0;
                while (tries < kLookForwardCycles && !selectSource(current, found, regs, stream)) {
                    ++found;
                    ++cycle;
                    ++tries;
                }
                chosen = tries < kLookForwardCycles;
            }
            if (chosen && macroOpIndex == info.dstOp) {
                int tries = 0;
                while (tries < kLookForwardCycles &&
                       !selectDestination(current, found, throwAwayCount > 0, regs, stream)) {
                    ++found;
                    ++cycle;
                    ++tries;
                }
                chosen = tries < kLookForwardCycles;
            }
            if (!chosen) {
                if (throwAwayCount < kMaxThrowAway) {
                    // Drop the instruction; the same slot gets a new one.
                    ++throwAwayCount;
                    macroOpIndex = info.opCount;
                    continue;
                }
                current = PendingInstruction{};
                macroOpIndex = 0;
                break;
            }
            throwAwayCount = 0;

            found = scheduleMacroOp(op, ports, found, true);
            if (found < 0) {
                portsSaturated = true;
                break;
            }
            depCycle = found + op.latency;
            if (macroOpIndex == info.resultOp) {
                RegisterState& r = regs[current.dst];
                r.readyCycle = depCycle;
                r.lastGroup = current.group;
                r.lastParam = current.groupParam;
                retireCycle = depCycle;
            }
            codeSize += op.size;
            ++slot;
            ++macroOpIndex;
            ++macroOpCount;
            if (found >= RANDOMX_SUPERSCALAR_LATENCY) portsSaturated = true;
            cycle = topCycle;

            if (macroOpIndex >= info.opCount) {
                SuperscalarInstruction& out = program.instructions[size++];
                out.opcode = static_cast<uint8_t>(current.opcode);
                out.dst = static_cast<uint8_t>(current.dst);
                out.src = static_cast<uint8_t>(current.src >= 0 ? current.src : current.dst);
                out.mod = current.mod;
                out.imm32 = current.imm32;
                if (isMultiplication(current.opcode)) ++mulCount;
            }
        }
        ++cycle;
    }

    // Longest dependency chain per register, counting one per instruction.
    int asic[8] = {};
    for (uint32_t i = 0; i < size; ++i) {
        const SuperscalarInstruction& ins = program.instructions[i];
        const int viaDst = asic[ins.dst] + 1;
        const int viaSrc = ins.src != ins.dst ? asic[ins.src] + 1 : 0;
        asic[ins.dst] = viaDst > viaSrc ? viaDst : viaSrc;
    }
    int addressRegister = 0;
    for (int i = 1; i < 8; ++i)
        if (asic[i] > asic[addressRegister]) addressRegister = i;

    program.size = size;
    program.addressRegister = addressRegister;
    program.codeSize = codeSize;
    program.macroOps = macroOpCount;
    program.decodeCycles = decodeCycle;
    program.mulCount = mulCount;
    program.asicLatency = asic[addressRegister];
    int cpuLatency = 0;
    for (int i = 0; i < 8; ++i) {
        program.asicLatencies[i] = asic[i];
        program.cpuLatencies[i] = regs[i].readyCycle;
        if (regs[i].readyCycle > cpuLatency) cpuLatency = regs[i].readyCycle;
    }
    program.cpuLatency = cpuLatency;
    program.ipc = retireCycle > 0 ? static_cast<double>(macroOpCount) / retireCycle : 0.0;
}

void runSuperscalarProgram(uint64_t (&r)[8], const SuperscalarCode& program, const std::vector<uint64_t>* reciprocals)
{
    for (uint32_t i = 0; i < program.size; ++i) {
        const SuperscalarInstruction& ins = program.instructions[i];
        uint64_t& dst = r[ins.dst];
        const uint64_t src = r[ins.src];
        // imm32 as a signed 32-bit value widened to 64 bits.
        const uint64_t simm = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ins.imm32)));
        switch (ins.opcode) {
        case SS_ISUB_R:
            dst -= src;
            break;
        case SS_IXOR_R:
            dst ^= src;
            break;
        case SS_IADD_RS:
            dst += src << ((ins.mod >> 2) & 3);
            break;
        case SS_IMUL_R:
            dst *= src;
            break;
        case SS_IROR_C: {
            const unsigned n = ins.imm32 & 63;
            dst = n ? (dst >> n) | (dst << (64 - n)) : dst;
            break;
        }
        case SS_IADD_C7:
        case SS_IADD_C8:
        case SS_IADD_C9:
            dst += simm;
            break;
        case SS_IXOR_C7:
        case SS_IXOR_C8:
        case SS_IXOR_C9:
            dst ^= simm;
            break;
        case SS_IMULH_R:
            dst = static_cast<uint64_t>((static_cast<unsigned __int128>(dst) * src) >> 64);
            break;
        case SS_ISMULH_R:
            dst = static_cast<uint64_t>(
                static_cast<unsigned __int128>(static_cast<__int128>(static_cast<int64_t>(dst)) *
                                               static_cast<int64_t>(src)) >>
                64);
            break;
        case SS_IMUL_RCP:
            dst *= reciprocals ? (*reciprocals)[ins.imm32] : reciprocalOf(ins.imm32);
            break;
        default:
            assert(false);
        }
    }
}

} // namespace randomx
