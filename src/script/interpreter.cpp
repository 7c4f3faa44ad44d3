/*
 * Runs one script against a caller's stack and reports the error that stopped it, if any.
 * EvaluateScript bounds the script size and starts a Run, whose Execute loop reads the opcodes,
 * applies the limits, pushes literal data itself and hands the rest to Step; signature and
 * lock-time opcodes go on to their own methods, which ask the checker. The stack is changed in
 * place, also when the run fails, while the alternate stack, open branches, opcode count and
 * script code start belong to one Run. Handlers test the stack depth before they index it, and an
 * exception ends as SE_UNKNOWN.
 */
#include <script/interpreter.h>

#include <crypto/double_sha256.h>
#include <crypto/hash160.h>
#include <crypto/ripemd160.h>
#include <crypto/sha1.h>
#include <crypto/sha256.h>
#include <script/script_text.h>

#include <stdexcept>

namespace {

using Element = std::vector<unsigned char>;

const Element& TrueValue()
{
    static const Element value{1};
    return value;
}

const Element& FalseValue()
{
    // False is the empty element, not a zero byte.
    static const Element value;
    return value;
}

// Element -n counted from the top (-1 is the top). REQUIRES: n <= stack size.
Element& StackAt(ScriptStack& stack, size_t n) { return stack[stack.size() - n]; }

bool IsDisabledOpcode(ScriptOpcode op)
{
    switch (op) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

// The shortest push for its data: OP_ZERO for nothing, a number opcode for
// one byte 1..16 or 0x81, then the smallest length form.
bool IsMinimalPush(const Element& data, ScriptOpcode op)
{
    const size_t n = data.size();
    if (n == 0) return op == OP_ZERO;
    // Execute passes only push opcodes here and leaves number opcodes to Step, so a push of such a
    // byte is never the shortest form.
    if (n == 1 && ((data[0] >= 1 && data[0] <= 16) || data[0] == 0x81)) return false;
    // A direct push has its length as opcode value: 75 bytes need opcode 75, while 76 bytes need
    // OP_PUSHDATA1.
    if (n <= 75) return op == n;
    if (n <= 255) return op == OP_PUSHDATA1;
    if (n <= 65535) return op == OP_PUSHDATA2;
    return true;
}

// The open OP_IF/OP_NOTIF branches; executing means no branch is false.
class ConditionStack
{
public:
    bool Empty() const { return m_size == 0; }
    // Depth and the index of the outermost false branch are enough: values above that branch
    // cannot matter, because they are popped before it can be popped or inverted.
    bool AllTrue() const { return m_firstFalse == kNone; }
    void Push(bool value)
    {
        // Pushing true, false, true leaves size 3 and first false 1; the last true is not
        // recorded.
        if (!value && m_firstFalse == kNone) m_firstFalse = m_size;
        ++m_size;
    }
    // REQUIRES: not empty, as for InvertLast. Step tests Empty() first; at zero the size would
    // wrap around.
    void Pop()
    {
        --m_size;
        // After the decrement m_size is the index of the entry just removed.
        if (m_firstFalse == m_size) m_firstFalse = kNone;
    }
    void InvertLast()
    {
        // Only the last entry changes, so only it can be or become the first false one.
        if (m_firstFalse == kNone) {
            // With no false branch recorded the last entry was true, so it becomes the first false
            // one. If an outer branch is false neither case applies, and an inner OP_ELSE cannot
            // switch execution on.
            m_firstFalse = m_size - 1;
        } else if (m_firstFalse == m_size - 1) {
            m_firstFalse = kNone;
        }
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t m_size = 0;
    size_t m_firstFalse = kNone;
};

// Hashes the whole element in one go. The output is sized before the hash runs because the result
// is written straight into its buffer.
Element Digest(ScriptOpcode op, const Element& in)
{
    const unsigned char* p = in.data();
    const size_t n = in.size();
    Element out;
    switch (op) {
    case OP_RIPEMD160:
        out.resize(CRipemd160Context::OUTPUT_SIZE);
        CRipemd160Context().Update(p, n).Finish(out.data());
        break;
    case OP_SHA1:
        out.resize(CSha1Context::OUTPUT_SIZE);
        CSha1Context().Update(p, n).Finish(out.data());
        break;
    case OP_SHA256:
        out.resize(CSha256Context::OUTPUT_SIZE);
        CSha256Context().Update(p, n).Finish(out.data());
        break;
    case OP_HASH160:
        out.resize(HASH160_SIZE);
        Hash160(p, n, out.data());
        break;
    default: // OP_HASH256
        out.resize(CDoubleSHA256::OUTPUT_SIZE);
        CDoubleSHA256().Update(p, n).Finalize(out.data());
        break;
    }
    return out;
}

// State of a single script run. It refers to the caller's stack, script and checker, which must
// outlive it, and it is good for one Execute call, since the opcode count and open branches are
// not reset.
class Run
{
public:
    Run(ScriptStack& stack, const CScript& script, unsigned int flags, const BaseSignatureChecker& checker,
        SignatureVersion sigVersion)
        : m_stack(stack), m_script(script), m_flags(flags), m_checker(checker), m_sigVersion(sigVersion),
          m_minimal((flags & SCRIPT_VERIFY_MINIMAL_PUSH) != 0), m_codeStart(script.begin())
    {
    }

    // SE_OK when the script ran; exceptions escape to the caller.
    ScriptErrorCode Execute();

private:
    // pc already points past op; OP_CODESEPARATOR relies on that.
    ScriptErrorCode Step(ScriptOpcode op, CScript::const_iterator pc);
    ScriptErrorCode CheckSig(ScriptOpcode op);
    ScriptErrorCode CheckMultiSig(ScriptOpcode op);
    ScriptErrorCode LockTime(ScriptOpcode op);

    // Decodes the element at the given depth, 1 being the top, and leaves it on the stack. The
    // caller must have checked the depth with Has.
    CScriptNumber Number(size_t depth, size_t maxSize = DEFAULT_SCRIPT_NUMBER_SIZE)
    {
        return CScriptNumber(StackAt(m_stack, depth), m_minimal, maxSize);
    }
    void PushNumber(int64_t v) { m_stack.push_back(EncodeScriptNumber(v)); }
    void PushBool(bool v) { m_stack.push_back(v ? TrueValue() : FalseValue()); }
    bool Has(size_t n) const { return m_stack.size() >= n; }
    bool IsLegacy() const { return m_sigVersion == SIGNATURE_VERSION_LEGACY; }
    bool Flag(unsigned int f) const { return (m_flags & f) != 0; }

    ScriptStack& m_stack;
    ScriptStack m_alt;
    const CScript& m_script;
    const unsigned int m_flags;
    const BaseSignatureChecker& m_checker;
    const SignatureVersion m_sigVersion;
    // One flag governs both the push form and the decoding of numbers.
    const bool m_minimal;
    ConditionStack m_conditions;
    // Opcodes above OP_16, executed or not, plus the key count of each executed multisig.
    int m_opCount = 0;
    // Start of the script code that signatures cover; an executed OP_CODESEPARATOR moves it
    // forward.
    CScript::const_iterator m_codeStart;
};

ScriptErrorCode Run::Execute()
{
    CScript::const_iterator pc = m_script.begin();
    const CScript::const_iterator stop = m_script.end();
    Element data;
    ScriptOpcode op;
    while (pc < stop) {
        const bool executing = m_conditions.AllTrue();
        if (!m_script.ReadOp(pc, op, data)) return SE_BAD_OPCODE;
        // This limit and the next apply in untaken branches too, as executing is not consulted
        // yet.
        if (data.size() > MAX_PUSH_BYTES) return SE_PUSH_TOO_BIG;
        // The increment sits behind the comparison, so pushes and number opcodes do not count.
        if (op > OP_16 && ++m_opCount > MAX_SCRIPT_OPS) return SE_OP_LIMIT;
        // Disabled opcodes and legacy separators fail even where they are not executed.
        if (IsDisabledOpcode(op)) return SE_DISABLED_OPCODE;
        if (op == OP_CODESEPARATOR && IsLegacy() && Flag(SCRIPT_VERIFY_FIXED_SCRIPT_CODE)) {
            return SE_CODESEPARATOR_LEGACY;
        }

        if (executing && op <= OP_PUSHDATA4) {
            // Only executed pushes have to be minimal; one in an untaken branch may take a longer
            // form.
            if (m_minimal && !IsMinimalPush(data, op)) return SE_NONMINIMAL_PUSH;
            m_stack.push_back(data);
        } else if (executing || (op >= OP_IF && op <= OP_ENDIF)) {
            // Conditionals come here even in an untaken branch, so that nested OP_IF and OP_ENDIF
            // pairs stay matched. OP_VERIF and OP_VERNOTIF lie in the same range and therefore
            // fail even where they are not executed.
            const ScriptErrorCode result = Step(op, pc);
            if (result != SE_OK) return result;
        }

        // Both stacks share one limit, so moving elements to the alternate stack gains no room.
        if (m_stack.size() + m_alt.size() > MAX_STACK_ITEMS) return SE_STACK_LIMIT;
    }
    // A branch still open at the end means an OP_ENDIF is missing.
    if (!m_conditions.Empty()) return SE_BAD_IF;
    return SE_OK;
}

// Runs one opcode. Only the conditionals can arrive from an untaken branch, so they alone look at
// m_conditions; the other cases can take it that they are executed.
ScriptErrorCode Run::Step(ScriptOpcode op, CScript::const_iterator pc)
{
    switch (op) {
    // Numbers.
    case OP_MINUS1:
    case OP_1: case OP_2: case OP_3: case OP_4: case OP_5: case OP_6: case OP_7: case OP_8:
    case OP_9: case OP_10: case OP_11: case OP_12: case OP_13: case OP_14: case OP_15: case OP_16:
        // OP_RESERVED lies just below OP_1, so the difference is the number itself: OP_1 gives 1,
        // OP_16 gives 16 and OP_MINUS1, one below OP_RESERVED, gives -1.
        PushNumber(static_cast<int64_t>(op) - OP_RESERVED);
        return SE_OK;

    // No-operations. The key-value opcodes stay no-ops under every flag:
    // spending a key-value output takes exactly what its address script takes.
    case OP_NOP:
    case OP_YELT_NAMESPACE:
    case OP_YELT_PUT:
    case OP_YELT_DELETE:
        return SE_OK;

    case OP_CHECKLOCKTIMEVERIFY:
        // Without its flag the opcode is a plain no-op and does not look at the stack, unless
        // reserved no-ops are rejected. OP_CHECKSEQUENCEVERIFY follows the same pattern.
        if (Flag(SCRIPT_VERIFY_LOCKTIME_OPCODE)) return LockTime(op);
        return Flag(SCRIPT_VERIFY_REJECT_RESERVED_NOPS) ? SE_UPGRADABLE_NOP : SE_OK;
    case OP_CHECKSEQUENCEVERIFY:
        if (Flag(SCRIPT_VERIFY_SEQUENCE_OPCODE)) return LockTime(op);
        return Flag(SCRIPT_VERIFY_REJECT_RESERVED_NOPS) ? SE_UPGRADABLE_NOP : SE_OK;
    case OP_NOP1: case OP_NOP4: case OP_NOP5: case OP_NOP6: case OP_NOP7: case OP_NOP8: case OP_NOP9:
    case OP_NOP10:
        return Flag(SCRIPT_VERIFY_REJECT_RESERVED_NOPS) ? SE_UPGRADABLE_NOP : SE_OK;

    // Flow control.
    case OP_IF:
    case OP_NOTIF: {
        // In an untaken branch no operand is consumed; a false entry is pushed just to pair with
        // its OP_ENDIF.
        bool value = false;
        if (m_conditions.AllTrue()) {
            if (m_stack.empty()) return SE_BAD_IF;
            const Element& top = StackAt(m_stack, 1);
            if (!IsLegacy() && Flag(SCRIPT_VERIFY_MINIMAL_CONDITION)) {
                // Outside legacy scripts the flag admits only the empty element and the single
                // byte 1, so 0x02 or a lone zero byte fails.
                if (top.size() > 1 || (top.size() == 1 && top[0] != 1)) return SE_NONMINIMAL_IF;
            }
            // top refers into the stack, so it is evaluated before the pop.
            value = StackValueIsTrue(top);
            if (op == OP_NOTIF) value = !value;
            popstack(m_stack);
        }
        m_conditions.Push(value);
        return SE_OK;
    }
    case OP_ELSE:
        if (m_conditions.Empty()) return SE_BAD_IF;
        // Nothing records an earlier OP_ELSE, so a second one in the same block flips the branch
        // back.
        m_conditions.InvertLast();
        return SE_OK;
    case OP_ENDIF:
        if (m_conditions.Empty()) return SE_BAD_IF;
        m_conditions.Pop();
        return SE_OK;
    case OP_VERIFY:
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        if (!StackValueIsTrue(StackAt(m_stack, 1))) return SE_VERIFY_FAILED;
        popstack(m_stack);
        return SE_OK;
    case OP_RETURN:
        return SE_RETURN_OP;

    // Stack operations.
    case OP_TOALTSTACK:
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        m_alt.push_back(StackAt(m_stack, 1));
        popstack(m_stack);
        return SE_OK;
    case OP_FROMALTSTACK:
        if (m_alt.empty()) return SE_ALTSTACK_UNDERFLOW;
        m_stack.push_back(m_alt.back());
        popstack(m_alt);
        return SE_OK;
    case OP_2DROP:
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        popstack(m_stack);
        popstack(m_stack);
        return SE_OK;
    case OP_2DUP: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        // Copies are taken before the pushes, because the first push already shifts the depths: b
        // would then sit at 2 instead of 1.
        Element a = StackAt(m_stack, 2), b = StackAt(m_stack, 1);
        m_stack.push_back(std::move(a));
        m_stack.push_back(std::move(b));
        return SE_OK;
    }
    case OP_3DUP: {
        if (!Has(3)) return SE_STACK_UNDERFLOW;
        Element a = StackAt(m_stack, 3), b = StackAt(m_stack, 2), c = StackAt(m_stack, 1);
        m_stack.push_back(std::move(a));
        m_stack.push_back(std::move(b));
        m_stack.push_back(std::move(c));
        return SE_OK;
    }
    case OP_2OVER: {
        if (!Has(4)) return SE_STACK_UNDERFLOW;
        Element a = StackAt(m_stack, 4), b = StackAt(m_stack, 3);
        m_stack.push_back(std::move(a));
        m_stack.push_back(std::move(b));
        return SE_OK;
    }
    case OP_2ROT: {
        if (!Has(6)) return SE_STACK_UNDERFLOW;
        Element a = StackAt(m_stack, 6), b = StackAt(m_stack, 5);
        // Removes the two elements just copied, so 1 2 3 4 5 6 ends as 3 4 5 6 1 2.
        m_stack.erase(m_stack.end() - 6, m_stack.end() - 4);
        m_stack.push_back(std::move(a));
        m_stack.push_back(std::move(b));
        return SE_OK;
    }
    case OP_2SWAP:
        if (!Has(4)) return SE_STACK_UNDERFLOW;
        // Swapping across the pairs keeps the order inside each: a b c d becomes c d a b.
        std::swap(StackAt(m_stack, 4), StackAt(m_stack, 2));
        std::swap(StackAt(m_stack, 3), StackAt(m_stack, 1));
        return SE_OK;
    case OP_IFDUP:
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        if (StackValueIsTrue(StackAt(m_stack, 1))) {
            Element copy = StackAt(m_stack, 1);
            m_stack.push_back(std::move(copy));
        }
        return SE_OK;
    case OP_DEPTH:
        // The depth is taken before the push, so the result does not count itself.
        PushNumber(static_cast<int64_t>(m_stack.size()));
        return SE_OK;
    case OP_DROP:
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        popstack(m_stack);
        return SE_OK;
    case OP_DUP: {
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        Element copy = StackAt(m_stack, 1);
        m_stack.push_back(std::move(copy));
        return SE_OK;
    }
    case OP_NIP:
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        m_stack.erase(m_stack.end() - 2);
        return SE_OK;
    case OP_OVER: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        Element copy = StackAt(m_stack, 2);
        m_stack.push_back(std::move(copy));
        return SE_OK;
    }
    case OP_PICK:
    case OP_ROLL: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        const int32_t n = Number(1).GetInt32();
        popstack(m_stack);
        // Measured after the count is popped, so n = 0 means the new top. The sign test comes
        // before the cast, which would turn a negative n into a huge index.
        if (n < 0 || static_cast<size_t>(n) >= m_stack.size()) return SE_STACK_UNDERFLOW;
        // With x y z and n = 2 the depth is 3: OP_PICK gives x y z x, OP_ROLL gives y z x.
        const size_t depth = static_cast<size_t>(n) + 1;
        Element chosen = StackAt(m_stack, depth);
        if (op == OP_ROLL) m_stack.erase(m_stack.end() - depth);
        m_stack.push_back(std::move(chosen));
        return SE_OK;
    }
    case OP_ROT:
        if (!Has(3)) return SE_STACK_UNDERFLOW;
        // a b c becomes b a c, and after the second swap b c a.
        std::swap(StackAt(m_stack, 3), StackAt(m_stack, 2));
        std::swap(StackAt(m_stack, 2), StackAt(m_stack, 1));
        return SE_OK;
    case OP_SWAP:
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        std::swap(StackAt(m_stack, 2), StackAt(m_stack, 1));
        return SE_OK;
    case OP_TUCK: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        Element copy = StackAt(m_stack, 1);
        // The copy goes below the two top elements: x y becomes y x y.
        m_stack.insert(m_stack.end() - 2, std::move(copy));
        return SE_OK;
    }
    case OP_SIZE:
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        // The measured element stays under its size.
        PushNumber(static_cast<int64_t>(StackAt(m_stack, 1).size()));
        return SE_OK;
    case OP_EQUAL:
    case OP_EQUALVERIFY: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        // Compares raw bytes, so the empty element and a single zero byte differ although both
        // count as false.
        const bool equal = StackAt(m_stack, 2) == StackAt(m_stack, 1);
        popstack(m_stack);
        popstack(m_stack);
        PushBool(equal);
        if (op == OP_EQUALVERIFY) {
            // A failed verify returns before the pop, so the false result stays on the stack.
            // OP_NUMEQUALVERIFY, OP_CHECKSIGVERIFY and OP_CHECKMULTISIGVERIFY do likewise.
            if (!equal) return SE_EQUALVERIFY_FAILED;
            popstack(m_stack);
        }
        return SE_OK;
    }

    // Arithmetic on one operand.
    case OP_1ADD: case OP_1SUB: case OP_NEGATE: case OP_ABS: case OP_NOT: case OP_0NOTEQUAL: {
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        // Decoded before the pop, so an operand that throws is still on the stack when the run
        // ends.
        const int64_t a = Number(1).GetInt64();
        int64_t r = 0;
        switch (op) {
        case OP_1ADD: r = a + 1; break;
        case OP_1SUB: r = a - 1; break;
        case OP_NEGATE: r = -a; break;
        case OP_ABS: r = a < 0 ? -a : a; break;
        // Logical, not bitwise: zero gives 1 and any other number gives 0.
        case OP_NOT: r = a == 0; break;
        default: r = a != 0; break;
        }
        popstack(m_stack);
        PushNumber(r);
        return SE_OK;
    }

    // Arithmetic on two operands: a is -2, b the top.
    case OP_ADD: case OP_SUB: case OP_BOOLAND: case OP_BOOLOR: case OP_NUMEQUAL: case OP_NUMEQUALVERIFY:
    case OP_NUMNOTEQUAL: case OP_LESSTHAN: case OP_GREATERTHAN: case OP_LESSTHANOREQUAL:
    case OP_GREATERTHANOREQUAL: case OP_MIN: case OP_MAX: {
        if (!Has(2)) return SE_STACK_UNDERFLOW;
        const int64_t a = Number(2).GetInt64();
        const int64_t b = Number(1).GetInt64();
        int64_t r = 0;
        switch (op) {
        case OP_ADD: r = a + b; break;
        // The top is subtracted from the element below it: 5 3 gives 2.
        case OP_SUB: r = a - b; break;
        case OP_BOOLAND: r = a != 0 && b != 0; break;
        case OP_BOOLOR: r = a != 0 || b != 0; break;
        case OP_NUMEQUAL: case OP_NUMEQUALVERIFY: r = a == b; break;
        case OP_NUMNOTEQUAL: r = a != b; break;
        case OP_LESSTHAN: r = a < b; break;
        case OP_GREATERTHAN: r = a > b; break;
        case OP_LESSTHANOREQUAL: r = a <= b; break;
        case OP_GREATERTHANOREQUAL: r = a >= b; break;
        case OP_MIN: r = a < b ? a : b; break;
        default: r = a > b ? a : b; break;
        }
        popstack(m_stack);
        popstack(m_stack);
        PushNumber(r);
        if (op == OP_NUMEQUALVERIFY) {
            if (r == 0) return SE_NUMEQUALVERIFY_FAILED;
            popstack(m_stack);
        }
        return SE_OK;
    }
    case OP_WITHIN: {
        if (!Has(3)) return SE_STACK_UNDERFLOW;
        const int64_t x = Number(3).GetInt64();
        const int64_t lower = Number(2).GetInt64();
        const int64_t upper = Number(1).GetInt64();
        popstack(m_stack);
        popstack(m_stack);
        popstack(m_stack);
        // The lower bound is included and the upper one is not: with bounds 5 and 10, 5 is within
        // and 10 is not.
        PushBool(lower <= x && x < upper);
        return SE_OK;
    }

    // Hashes.
    case OP_RIPEMD160: case OP_SHA1: case OP_SHA256: case OP_HASH160: case OP_HASH256: {
        if (!Has(1)) return SE_STACK_UNDERFLOW;
        // The digest is finished before the pop because Digest reads the element in place.
        Element digest = Digest(op, StackAt(m_stack, 1));
        popstack(m_stack);
        m_stack.push_back(std::move(digest));
        return SE_OK;
    }

    case OP_CODESEPARATOR:
        // pc is past the separator, so the script code starts with the opcode after it.
        m_codeStart = pc;
        return SE_OK;
    case OP_CHECKSIG:
    case OP_CHECKSIGVERIFY:
        return CheckSig(op);
    case OP_CHECKMULTISIG:
    case OP_CHECKMULTISIGVERIFY:
        return CheckMultiSig(op);

    default:
        // OP_RESERVED, OP_VER, OP_VERIF, OP_VERNOTIF, OP_RESERVED1/2 and every unassigned value.
        return SE_BAD_OPCODE;
    }
}

// Tests the top element against the transaction through the checker. The operand is left on the
// stack whether or not the test passes, so a script that no longer needs it must drop it itself.
ScriptErrorCode Run::LockTime(ScriptOpcode op)
{
    if (!Has(1)) return SE_STACK_UNDERFLOW;
    // Five bytes, so that times and heights up to 2^39 - 1 can be asked for.
    const CScriptNumber n = Number(1, 5);
    if (n.GetInt64() < 0) return SE_NEGATIVE_LOCKTIME;
    if (op == OP_CHECKLOCKTIMEVERIFY) {
        if (!m_checker.CheckLockTimeVerify(n)) return SE_LOCKTIME_UNSATISFIED;
        return SE_OK;
    }
    // With this bit set no relative lock is asked for, and the opcode passes without consulting
    // the checker.
    if ((n.GetInt64() & SEQUENCE_DISABLE_FLAG) != 0) return SE_OK;
    if (!m_checker.CheckSequenceVerify(n)) return SE_LOCKTIME_UNSATISFIED;
    return SE_OK;
}

// Takes the key from the top and the signature below it, and replaces them with a bool. A bad
// encoding ends the script with an error; a well-formed signature that does not match only yields
// false, unless a flag or the verify form makes that an error.
ScriptErrorCode Run::CheckSig(ScriptOpcode op)
{
    if (!Has(2)) return SE_STACK_UNDERFLOW;
    // Both references point into the stack and are dead after the pops below, so all use of them
    // has to come first.
    const Element& sig = StackAt(m_stack, 2);
    const Element& key = StackAt(m_stack, 1);

    // Covers the part from the last executed separator to the end of the script.
    CScript code(m_codeStart, m_script.end());
    // Legacy signatures cannot sign themselves, so their pushes are taken out
    // of the script code first. Consensus: kept for the signatures already made so.
    if (IsLegacy() && RemoveScriptOccurrences(code, CScript::FromPushData(sig)) > 0 &&
        Flag(SCRIPT_VERIFY_FIXED_SCRIPT_CODE)) {
        return SE_SIG_IN_SCRIPTCODE;
    }
    ScriptErrorCode error = SE_OK;
    if (!CheckSignatureEncodingRules(sig, m_flags, &error)) return error;
    if (!CheckPublicKeyEncodingRules(key, m_flags, m_sigVersion, &error)) return error;

    const bool ok = m_checker.CheckSignature(sig, key, code, m_sigVersion);
    // Under this flag only an empty signature may fail quietly.
    if (!ok && Flag(SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE) && !sig.empty()) return SE_NONNULL_FAILED_SIG;

    popstack(m_stack);
    popstack(m_stack);
    PushBool(ok);
    if (op == OP_CHECKSIGVERIFY) {
        if (!ok) return SE_CHECKSIGVERIFY_FAILED;
        popstack(m_stack);
    }
    return SE_OK;
}

// Matches m signatures against k keys and replaces all operands with a bool. For 2-of-3, counted
// from the top, k is at depth 1, the keys at 2..4, m at 5, the signatures at 6..7 and the extra
// element at 8.
ScriptErrorCode Run::CheckMultiSig(ScriptOpcode op)
{
    // Stack from the top: k, k keys, m, m signatures, one extra element.
    if (!Has(1)) return SE_STACK_UNDERFLOW;
    const int32_t k = Number(1).GetInt32();
    if (k < 0 || k > static_cast<int32_t>(MAX_MULTISIG_KEYS)) return SE_PUBKEY_COUNT;
    // Each key may cost a signature check, so keys count towards the opcode limit. The range test
    // above must come first, or a negative k would lower the count.
    m_opCount += k;
    if (m_opCount > MAX_SCRIPT_OPS) return SE_OP_LIMIT;
    const size_t keys = static_cast<size_t>(k);
    if (!Has(keys + 2)) return SE_STACK_UNDERFLOW;
    const int32_t m = Number(keys + 2).GetInt32();
    if (m < 0 || m > k) return SE_SIG_COUNT;
    const size_t sigs = static_cast<size_t>(m);
    // The 3 stands for the two counts and the extra element: 2-of-3 needs 3 + 2 + 3 = 8 elements.
    if (!Has(keys + sigs + 3)) return SE_STACK_UNDERFLOW;

    CScript code(m_codeStart, m_script.end());
    if (IsLegacy()) {
        // All signatures are taken out before the first check, so each one is verified against the
        // same script code.
        for (size_t i = 0; i < sigs; ++i) {
            const Element& sig = StackAt(m_stack, keys + 3 + i);
            if (RemoveScriptOccurrences(code, CScript::FromPushData(sig)) > 0 &&
                Flag(SCRIPT_VERIFY_FIXED_SCRIPT_CODE)) {
                return SE_SIG_IN_SCRIPTCODE;
            }
        }
    }

    // Signatures must come in the order of their keys: each key is tried
    // once, against the nearest signature not yet matched.
    bool success = true;
    // Both walks start nearest the top, so the last key and the last signature pushed are compared
    // first.
    size_t sig_depth = keys + 3;
    size_t key_depth = 2;
    size_t sigs_left = sigs;
    size_t keys_left = keys;
    // With m = 0 the loop is skipped and the result is true without a look at the keys.
    while (success && sigs_left > 0) {
        const Element& sig = StackAt(m_stack, sig_depth);
        const Element& key = StackAt(m_stack, key_depth);
        ScriptErrorCode error = SE_OK;
        // Encodings are checked only for pairs that are tried; a key not reached before the loop
        // ends may have any form.
        if (!CheckSignatureEncodingRules(sig, m_flags, &error)) return error;
        if (!CheckPublicKeyEncodingRules(key, m_flags, m_sigVersion, &error)) return error;
        if (m_checker.CheckSignature(sig, key, code, m_sigVersion)) {
            ++sig_depth;
            --sigs_left;
        }
        ++key_depth;
        --keys_left;
        // Stops once too few keys remain: in 2-of-3 one miss leaves 2 keys for 2 signatures, a
        // second leaves 1 and fails.
        if (sigs_left > keys_left) success = false;
    }

    // Pop the counts, keys and signatures (the signatures come last).
    const size_t pops = keys + sigs + 2;
    // The first keys + 2 pops take both counts and the keys; from there on the top is a signature.
    // For 2-of-3 those are i = 5 and 6, and after a failed match the flag wants each of them
    // empty.
    for (size_t i = 0; i < pops; ++i) {
        if (i >= keys + 2 && !success && Flag(SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE) &&
            !StackAt(m_stack, 1).empty()) {
            return SE_NONNULL_FAILED_SIG;
        }
        popstack(m_stack);
    }

    // Consensus: the operation takes one element more than it uses; it stays
    // for compatibility, and under SCRIPT_VERIFY_EMPTY_DUMMY it must be empty.
    if (m_stack.empty()) return SE_STACK_UNDERFLOW;
    if (Flag(SCRIPT_VERIFY_EMPTY_DUMMY) && !StackAt(m_stack, 1).empty()) return SE_NONZERO_DUMMY;
    popstack(m_stack);

    PushBool(success);
    if (op == OP_CHECKMULTISIGVERIFY) {
        if (!success) return SE_CHECKMULTISIGVERIFY_FAILED;
        popstack(m_stack);
    }
    return SE_OK;
}

} // namespace

// True if a byte is non-zero, except for a lone sign bit in the last byte. Empty, 00 00 and 00 80
// are false; 80 00 is true, because its 0x80 is not last.
bool StackValueIsTrue(const std::vector<unsigned char>& element)
{
    for (size_t i = 0; i < element.size(); ++i) {
        if (element[i] != 0) {
            // Negative zero: zero bytes ending in 0x80.
            return !(i == element.size() - 1 && element[i] == 0x80);
        }
    }
    return false;
}

void popstack(ScriptStack& stack)
{
    // Handlers check the depth first, so this throw only catches a missed check; within a script
    // run it ends as SE_UNKNOWN.
    if (stack.empty()) throw std::runtime_error("popstack(): stack empty");
    stack.pop_back();
}

// Success means only that the script ran to its end; whether the top element is true is left for
// the caller to judge. error may be null.
bool EvaluateScript(ScriptStack& stack, const CScript& script, unsigned int flags,
                    const BaseSignatureChecker& checker, SignatureVersion sigVersion, ScriptErrorCode* error)
{
    ScriptErrorCode result = SE_UNKNOWN;
    if (error != nullptr) *error = SE_UNKNOWN;
    if (script.size() > MAX_SCRIPT_BYTES) {
        result = SE_SCRIPT_TOO_BIG;
    } else {
        try {
            result = Run(stack, script, flags, checker, sigVersion).Execute();
        } catch (...) {
            // An exception fails the script rather than reaching the caller; what the script had
            // already done to the stack remains.
            result = SE_UNKNOWN;
        }
    }
    if (error != nullptr) *error = result;
    return result == SE_OK;
}
