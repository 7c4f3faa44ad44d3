/*
 * Reads, builds and classifies scripts, and converts between script numbers and their bytes. Both
 * ReadOp overloads go through one in-place reader, and the counting, push-only and removal loops
 * all advance by ReadOp, so they agree on where each operation starts. Building goes the other
 * way: PushInt64 picks a one-byte opcode or encodes the number and hands it to PushData. A read
 * that fails ends the walk, and each caller decides what a broken tail means.
 */
#include <script/script.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Reads one operation without copying its data: on success data_begin and
// data_len describe the pushed bytes inside the script.
bool ReadOpInPlace(CScript::const_iterator& pc, CScript::const_iterator stop, ScriptOpcode& opcode,
                   CScript::const_iterator& data_begin, size_t& data_len)
{
    // Set before any check, so a failed read reports OP_INVALIDOPCODE and no data. pc may by then
    // have moved past the opcode or length bytes, so a caller must not resume from it.
    opcode = OP_INVALIDOPCODE;
    data_len = 0;
    if (pc >= stop) return false;

    const unsigned int op = *pc++;
    // Opcodes below OP_PUSHDATA1 are themselves the byte count, so opcode 0 is a push of nothing.
    if (op <= OP_PUSHDATA4) {
        size_t len;
        if (op < OP_PUSHDATA1) {
            len = op;
        } else {
            const size_t width = op == OP_PUSHDATA1 ? 1 : op == OP_PUSHDATA2 ? 2 : 4;
            if (static_cast<size_t>(stop - pc) < width) return false;
            len = 0;
            // The length is little-endian: OP_PUSHDATA2 followed by 2c 01 means 300 bytes.
            for (size_t i = 0; i < width; ++i) len |= static_cast<size_t>(pc[i]) << (8 * i);
            pc += width;
        }
        // Compared with what remains, so a length can never point past the end.
        if (static_cast<size_t>(stop - pc) < len) return false;
        data_begin = pc;
        data_len = len;
        pc += len;
    }
    opcode = static_cast<ScriptOpcode>(op);
    return true;
}

} // namespace

bool CScript::ReadOp(const_iterator& pc, ScriptOpcode& opcode, std::vector<unsigned char>& data) const
{
    data.clear();
    // Non-push operations leave data_begin alone, so it needs a valid starting position for the
    // empty assign below.
    const_iterator data_begin = pc;
    size_t data_len = 0;
    if (!ReadOpInPlace(pc, end(), opcode, data_begin, data_len)) return false;
    data.assign(data_begin, data_begin + data_len);
    return true;
}

bool CScript::ReadOp(const_iterator& pc, ScriptOpcode& opcode) const
{
    const_iterator data_begin = pc;
    size_t data_len = 0;
    return ReadOpInPlace(pc, end(), opcode, data_begin, data_len);
}

CScript& CScript::operator<<(ScriptOpcode opcode)
{
    if (static_cast<unsigned int>(opcode) > 0xff) throw std::runtime_error("CScript::operator<<(): invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

// Picks the shortest length prefix: 75 bytes take one prefix byte, 76 take OP_PUSHDATA1 and 4c.
// Small values are not turned into number opcodes, so the single byte 05 becomes 01 05; PushInt64
// handles that case.
CScript& CScript::PushData(const std::vector<unsigned char>& bytes)
{
    const size_t n = bytes.size();
    if (n < OP_PUSHDATA1) {
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xff) {
        push_back(OP_PUSHDATA1);
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
        push_back(OP_PUSHDATA2);
        for (int i = 0; i < 2; ++i) push_back(static_cast<unsigned char>(n >> (8 * i)));
    } else {
        push_back(OP_PUSHDATA4);
        for (int i = 0; i < 4; ++i) push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
    insert_range(end(), bytes.begin(), bytes.end());
    return *this;
}

CScript& CScript::PushInt64(int64_t n)
{
    if (n == 0) return *this << OP_ZERO;
    if (n == -1 || (n >= 1 && n <= 16)) {
        // The number opcodes sit around OP_RESERVED (0x50): -1 gives 0x4f and 16 gives 0x60. Zero
        // falls outside this run and is handled above.
        push_back(static_cast<unsigned char>(OP_RESERVED + n));
        return *this;
    }
    return PushData(EncodeScriptNumber(n));
}

CScript CScript::FromPushData(const std::vector<unsigned char>& bytes)
{
    CScript script;
    script.PushData(bytes);
    return script;
}

ScriptOpcode CScript::SmallIntToOpcode(int n)
{
    assert(n >= 0 && n <= 16);
    if (n == 0) return OP_ZERO;
    return static_cast<ScriptOpcode>(OP_RESERVED + n);
}

int CScript::OpcodeToSmallInt(ScriptOpcode opcode)
{
    if (opcode == OP_ZERO) return 0;
    assert(opcode >= OP_1 && opcode <= OP_16);
    return static_cast<int>(opcode) - OP_RESERVED;
}

unsigned int CScript::CountSigOps(bool accurate) const
{
    unsigned int count = 0;
    const_iterator pc = begin();
    // No number precedes the first operation, so a leading OP_CHECKMULTISIG gets the maximum
    // count.
    ScriptOpcode previous = OP_INVALIDOPCODE;
    ScriptOpcode op;
    // A truncated push ends the count, but what was counted before it stands.
    while (ReadOp(pc, op)) {
        if (op == OP_CHECKSIG || op == OP_CHECKSIGVERIFY) {
            ++count;
        } else if (op == OP_CHECKMULTISIG || op == OP_CHECKMULTISIGVERIFY) {
            // With accurate set, OP_3 OP_CHECKMULTISIG adds 3. A key count pushed in any other
            // form adds MAX_MULTISIG_KEYS.
            if (accurate && previous >= OP_1 && previous <= OP_16) {
                count += OpcodeToSmallInt(previous);
            } else {
                count += MAX_MULTISIG_KEYS;
            }
        }
        previous = op;
    }
    return count;
}

namespace {

bool IsPlainScriptHash(const CScript& s)
{
    return s.size() == 23 && s[0] == OP_HASH160 && s[1] == 0x14 && s[22] == OP_EQUAL;
}

bool IsPlainWitnessScriptHash(const CScript& s) { return s.size() == 34 && s[0] == OP_ZERO && s[1] == 0x20; }

} // namespace

bool CScript::IsScriptHashOutput(bool lookThrough) const
{
    if (!lookThrough) return IsPlainScriptHash(*this);
    return IsPlainScriptHash(CYeltScript(*this).GetAddressScript());
}

bool CScript::IsWitnessScriptHashOutput(bool lookThrough) const
{
    if (!lookThrough) return IsPlainWitnessScriptHash(*this);
    return IsPlainWitnessScriptHash(CYeltScript(*this).GetAddressScript());
}

bool CScript::ParseWitnessProgram(int& version, std::vector<unsigned char>& program) const
{
    const size_t n = size();
    // An opcode, a length byte and a program of 2 to 40 bytes. The outputs are written only after
    // every check has passed.
    if (n < 4 || n > 42) return false;
    const unsigned char first = (*this)[0];
    if (first != OP_ZERO && (first < OP_1 || first > OP_16)) return false;
    if (static_cast<size_t>((*this)[1]) + 2 != n) return false;
    version = first == OP_ZERO ? 0 : first - OP_RESERVED;
    program.assign(begin() + 2, end());
    return true;
}

bool CScript::HasOnlyPushesFrom(const_iterator pc) const
{
    ScriptOpcode op;
    while (pc < end()) {
        if (!ReadOp(pc, op)) return false;
        // The bound also lets OP_1NEGATE and OP_RESERVED through as pushes. An empty range returns
        // true.
        if (op > OP_16) return false;
    }
    return true;
}

unsigned int CScript::CountRedeemScriptSigOps(const CScript& scriptSig) const
{
    if (!IsScriptHashOutput(true)) return CountSigOps(true);

    // The redeem script is the last push of the spending scriptSig.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> last;
    ScriptOpcode op;
    while (pc < scriptSig.end()) {
        // ReadOp clears last each time, so a final number opcode such as OP_1 leaves an empty
        // redeem script, which counts 0.
        if (!scriptSig.ReadOp(pc, op, last)) return 0;
        if (op > OP_16) return 0;
    }
    return CScript(last.begin(), last.end()).CountSigOps(true);
}

int RemoveScriptOccurrences(CScript& script, const CScript& sub)
{
    if (sub.empty()) return 0;
    const size_t sub_len = sub.size();
    CScript result;
    int count = 0;
    CScript::const_iterator pc = script.begin();
    CScript::const_iterator mark = pc;
    const CScript::const_iterator stop = script.end();
    ScriptOpcode op;
    do {
        result.insert_range(result.end(), mark, pc);
        // Matches are tried only where an operation starts. Removing ab from 01 ab ab drops just
        // the last byte, as the first ab is pushed data. The loop also takes back-to-back copies.
        while (static_cast<size_t>(stop - pc) >= sub_len && std::equal(sub.begin(), sub.end(), pc)) {
            pc += sub_len;
            ++count;
        }
        mark = pc;
    } while (script.ReadOp(pc, op));

    if (count > 0) {
        // Copies from mark, not pc, because the failed read may have moved pc; an unparsable tail
        // is thus kept.
        result.insert_range(result.end(), mark, stop);
        script = std::move(result);
    }
    return count;
}

std::vector<unsigned char> EncodeScriptNumber(int64_t value)
{
    std::vector<unsigned char> out;
    if (value == 0) return out;
    const bool negative = value < 0;
    // Unsigned negation, so the most negative value has a magnitude too.
    uint64_t magnitude = negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    while (magnitude != 0) {
        out.push_back(static_cast<unsigned char>(magnitude & 0xff));
        magnitude >>= 8;
    }
    // The top bit of the last byte is the sign, so a magnitude already using it needs an extra
    // byte: 128 is 80 00, -128 is 80 80, while -5 is just 85.
    if (out.back() & 0x80) {
        out.push_back(negative ? 0x80 : 0x00);
    } else if (negative) {
        out.back() |= 0x80;
    }
    return out;
}

CScriptNumber::CScriptNumber(const std::vector<unsigned char>& bytes, bool requireMinimal, size_t maxSize)
{
    assert(maxSize <= 8);
    if (bytes.size() > maxSize) throw scriptnum_error("script number overflow");
    if (requireMinimal && !bytes.empty()) {
        const unsigned char last = bytes.back();
        // A last byte holding no magnitude is allowed only when the byte before needs its top bit:
        // ff 00 (255) passes, 05 00 and a lone 00 or 80 throw.
        if ((last & 0x7f) == 0 && (bytes.size() == 1 || (bytes[bytes.size() - 2] & 0x80) == 0)) {
            throw scriptnum_error("non-minimally encoded script number");
        }
    }
    if (bytes.empty()) {
        m_value = 0;
        return;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) sum |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    // For 2c 81 the sum is 0x812c and the sign bit 0x8000, giving -300. Clearing that bit leaves
    // at most 63 bits, so the negation cannot overflow even at 8 bytes.
    const uint64_t sign_bit = uint64_t{0x80} << (8 * (bytes.size() - 1));
    if (sum & sign_bit) {
        m_value = -static_cast<int64_t>(sum & ~sign_bit);
    } else {
        m_value = static_cast<int64_t>(sum);
    }
}

int32_t CScriptNumber::GetInt32() const
{
    // Out-of-range values saturate rather than wrap: 2147483648 becomes 2147483647.
    if (m_value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (m_value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(m_value);
}

std::string CScriptWitness::ToText() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "CScriptWitness(";
    for (size_t i = 0; i < stack.size(); ++i) {
        if (i != 0) out += ", ";
        // An empty item prints as nothing between its separators.
        for (unsigned char b : stack[i]) {
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 15]);
        }
    }
    out += ")";
    return out;
}
