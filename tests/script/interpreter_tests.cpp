/*
 * Runs the script evaluator on small scripts and checks the error code and, on success, the final
 * stack. Most tests are tables: one helper builds the starting stack from hex text, assembles the
 * script, evaluates it and compares the results as text. Signatures are judged by a checker that
 * does no cryptography but records the script code it is handed, which the tests of separators and
 * signature removal read back. The limit tests build longer scripts step by step, to land exactly
 * on a bound and then just past it.
 */
#include <script/interpreter.h>

#include "common/test_util.h"
#include "script_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using script_test::Asm;
using script_test::B;
using script_test::Bytes;
using yelt_test::ToHex;

// Two stand-in keys; a stand-in signature "matches" a key when its first byte
// is the key's second byte (so [1101] signs for K1).
const std::string K1 = "02" + std::string(64, '1');
// 33 bytes like K1, but with 22 as the second byte, so [2201] signs for this key and [3301] for
// neither.
const std::string K2 = "02" + std::string(64, '2');

// Overrides the signature check alone. The lock checks come from the base class and refuse, which
// the LockTimes table relies on.
class FakeChecker : public BaseSignatureChecker
{
public:
    bool CheckSignature(const std::vector<unsigned char>& sig, const std::vector<unsigned char>& key,
                        const CScript& code, SignatureVersion) const override
    {
        // Recorded before the verdict, so attempts that fail are listed too.
        codes.push_back(code);
        // An empty signature matches no key, and the size test must come before key[1] is read.
        return !sig.empty() && key.size() > 1 && sig[0] == key[1];
    }
    // Script codes in the order of the calls; mutable because CheckSignature is const.
    mutable std::vector<CScript> codes;
};

// Writes the bottom element first and the top last. An empty element is written as '' since it
// would otherwise vanish between the spaces.
std::string StackText(const ScriptStack& stack)
{
    std::string out;
    for (const auto& e : stack) out += (out.empty() ? "" : " ") + (e.empty() ? std::string("''") : ToHex(e));
    return out;
}

const unsigned int NONE = SCRIPT_VERIFY_NONE;
const unsigned int MINIMAL = SCRIPT_VERIFY_MINIMAL_PUSH;
const unsigned int NOPS = SCRIPT_VERIFY_REJECT_RESERVED_NOPS;
const unsigned int NULLFAIL = SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE;
const unsigned int DUMMY = SCRIPT_VERIFY_EMPTY_DUMMY;
const unsigned int CLTV = SCRIPT_VERIFY_LOCKTIME_OPCODE;
const unsigned int CSV = SCRIPT_VERIFY_SEQUENCE_OPCODE;
const unsigned int FIXED = SCRIPT_VERIFY_FIXED_SCRIPT_CODE;
const unsigned int MINIF = SCRIPT_VERIFY_MINIMAL_CONDITION;
const SignatureVersion L = SIGNATURE_VERSION_LEGACY;
const SignatureVersion W = SIGNATURE_VERSION_WITNESS_V0;

// One table row. A row that expects an error leaves stack_out empty, because the stack is compared
// only after a success.
struct Case {
    std::string stack_in; // space-separated hex elements, '' for an empty one
    std::string script;   // assembly as script_test::Asm reads it
    unsigned int flags;
    SignatureVersion sv;
    ScriptErrorCode error;
    std::string stack_out; // checked on success, in StackText's form
};

ScriptStack StackFromText(const std::string& text)
{
    ScriptStack stack;
    std::string item;
    // Runs one step past the end, so the last item is stored although no space follows it. Doubled
    // spaces add nothing; an empty element has to be written as ''.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos == text.size() || text[pos] == ' ') {
            if (!item.empty()) stack.push_back(item == "''" ? Bytes{} : B(item));
            item.clear();
        } else {
            item += text[pos];
        }
    }
    return stack;
}

void RunTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Added to each failure message, since a failing check inside the loop would not tell
        // which row it belongs to.
        SCOPED_TRACE("[" + c.stack_in + "] " + c.script + " flags=" + std::to_string(c.flags) +
                     (c.sv == W ? " witness" : ""));
        ScriptStack stack = StackFromText(c.stack_in);
        // Preset to a value other than SE_OK, so a successful run must write the slot itself.
        ScriptErrorCode error = SE_UNKNOWN;
        const FakeChecker checker;
        const bool ok = EvaluateScript(stack, Asm(c.script), c.flags, checker, c.sv, &error);
        EXPECT_EQ(ok, c.error == SE_OK);
        EXPECT_EQ(error, c.error) << DescribeScriptError(error);
        if (ok) {
            EXPECT_EQ(StackText(stack), c.stack_out);
        }
    }
}

TEST(InterpreterTest, FlowControl)
{
    // Each ELSE flips execution, so "1 IF 2 ELSE 3 ELSE 4 ENDIF" runs the first and third parts
    // and leaves 02 04. Disabled opcodes, VERIF and VERNOTIF fail even in a branch that is not
    // executed, while RETURN, VER, RESERVED and unknown bytes such as 0xba fail only when reached.
    // VERIFY treats [0080] as false because it is a negative zero. The condition rule needs both
    // its flag and a witness script: 02 passes IF when either is absent.
    RunTable({
        {"", "1 IF 2 ELSE 3 ENDIF", NONE, L, SE_OK, "02"},
        {"", "0 IF 2 ELSE 3 ENDIF", NONE, L, SE_OK, "03"},
        {"", "0 NOTIF 2 ENDIF", NONE, L, SE_OK, "02"},
        {"", "1 IF 0 IF 2 ELSE 3 ENDIF ENDIF", NONE, L, SE_OK, "03"},
        {"", "0 IF 1 IF 2 ELSE 3 ENDIF ENDIF", NONE, L, SE_OK, ""},
        {"", "1 IF 2 ELSE 3 ELSE 4 ENDIF", NONE, L, SE_OK, "02 04"},
        {"", "IF ENDIF", NONE, L, SE_BAD_IF, ""},       // empty stack: a bad IF, not an underflow
        {"", "1 IF", NONE, L, SE_BAD_IF, ""},
        {"", "ELSE", NONE, L, SE_BAD_IF, ""},
        {"", "ENDIF", NONE, L, SE_BAD_IF, ""},
        {"", "0 IF CAT ENDIF", NONE, L, SE_DISABLED_OPCODE, ""},
        {"", "0 IF 2 MUL ENDIF", NONE, L, SE_DISABLED_OPCODE, ""},
        {"", "0 IF VERIF ENDIF", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0 IF VERNOTIF ENDIF", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0 IF RETURN VER RESERVED 0xba 0xff ENDIF 1", NONE, L, SE_OK, "01"},
        {"", "0 IF 0x4c ENDIF", NONE, L, SE_BAD_OPCODE, ""}, // an unreadable push fails anywhere
        {"", "RETURN", NONE, L, SE_RETURN_OP, ""},
        {"", "VERIFY", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "0 VERIFY", NONE, L, SE_VERIFY_FAILED, ""},
        {"", "1 VERIFY", NONE, L, SE_OK, ""},
        {"", "[0080] VERIFY", NONE, L, SE_VERIFY_FAILED, ""},
        // In witness scripts the condition must be empty or exactly 01.
        {"02", "IF 1 ENDIF", MINIF, W, SE_NONMINIMAL_IF, ""},
        {"0100", "IF 1 ENDIF", MINIF, W, SE_NONMINIMAL_IF, ""},
        {"00", "NOTIF 1 ENDIF", MINIF, W, SE_NONMINIMAL_IF, ""},
        {"01", "IF 1 ENDIF", MINIF, W, SE_OK, "01"},
        {"''", "IF 1 ELSE 2 ENDIF", MINIF, W, SE_OK, "02"},
        {"02", "IF 1 ENDIF", MINIF, L, SE_OK, "01"},
        {"02", "IF 1 ENDIF", NONE, W, SE_OK, "01"},
        {"02", "0 IF IF ENDIF ENDIF", MINIF, W, SE_OK, "02"}, // not executed: nothing read
    });
}

TEST(InterpreterTest, NoOperations)
{
    // The YELT opcodes pass with the NOPS flag set and leave the stack alone, while NOP1, NOP4 and
    // NOP10 are refused under it. CHECKLOCKTIMEVERIFY and CHECKSEQUENCEVERIFY count as reserved
    // no-ops as long as their own flags are off. The rule looks at executed opcodes, so a NOP4
    // behind "0 IF" passes.
    RunTable({
        {"", "NOP YELT_NAMESPACE YELT_PUT YELT_DELETE 1", NOPS, L, SE_OK, "01"},
        {"", "YELT_PUT", NOPS | MINIMAL | FIXED | NULLFAIL, W, SE_OK, ""},
        {"", "NOP1 NOP4 NOP10 CHECKLOCKTIMEVERIFY CHECKSEQUENCEVERIFY", NONE, L, SE_OK, ""},
        {"", "NOP1", NOPS, L, SE_UPGRADABLE_NOP, ""},
        {"", "NOP4", NOPS, L, SE_UPGRADABLE_NOP, ""},
        {"", "NOP10", NOPS, L, SE_UPGRADABLE_NOP, ""},
        {"", "CHECKLOCKTIMEVERIFY", NOPS, L, SE_UPGRADABLE_NOP, ""},
        {"", "CHECKSEQUENCEVERIFY", NOPS, L, SE_UPGRADABLE_NOP, ""},
        {"", "0 IF NOP4 ENDIF", NOPS, L, SE_OK, ""},
        {"", "0xd3", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0xcf", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0xba", NONE, L, SE_BAD_OPCODE, ""},
        {"", "RESERVED", NONE, L, SE_BAD_OPCODE, ""},
        {"", "RESERVED1", NONE, L, SE_BAD_OPCODE, ""},
        {"", "RESERVED2", NONE, L, SE_BAD_OPCODE, ""},
        {"", "VER", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0xff", NONE, L, SE_BAD_OPCODE, ""},
    });
}

TEST(InterpreterTest, Pushes)
{
    // A 0x item is put into the script as raw bytes, so the row picks the push opcode itself.
    // Under MINIMAL the shortest form is required: 05, 10 and 81 have number opcodes, but 00 does
    // not, since OP_0 pushes an empty element. 75 bytes (4b) still fit a direct push, so 4c is
    // refused for them and becomes right at 76 (4c). The lengths after 4d and 4e are
    // little-endian, so 4c00 means 76. A push whose data runs past the end of the script is a bad
    // opcode.
    RunTable({
        {"", "0 -1 1 16", NONE, L, SE_OK, "'' 81 01 10"},
        {"", "0x0105", NONE, L, SE_OK, "05"},
        {"", "0x0105", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x0110", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x0181", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x0100", MINIMAL, L, SE_OK, "00"},
        {"", "0x0111", MINIMAL, L, SE_OK, "11"},
        {"", "0x4c00", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x4c00", NONE, L, SE_OK, "''"},
        {"", "0x4c01ab", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x4c4b" + std::string(150, 'a'), MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x4c4c" + std::string(152, 'a'), MINIMAL, L, SE_OK, std::string(152, 'a')},
        {"", "0x4d4c00" + std::string(152, 'a'), MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x4d4c00" + std::string(152, 'a'), NONE, L, SE_OK, std::string(152, 'a')},
        {"", "0x4e01000000ab", MINIMAL, L, SE_NONMINIMAL_PUSH, ""},
        {"", "0x4c", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0x02ab", NONE, L, SE_BAD_OPCODE, ""},
        {"", "0 IF 0x0105 ENDIF", MINIMAL, L, SE_OK, ""}, // not executed: not checked
    });
}

TEST(InterpreterTest, StackOperations)
{
    // PICK and ROLL first take their index off the stack and then count from the top, starting at
    // 0. In "1 2 3 2 PICK" the index 2 reaches the 1 and copies it; ROLL moves it instead. An
    // index equal to the number of elements left, or a negative one, is an underflow, whereas an
    // index that is too long to be read as a number gives SE_UNKNOWN. IFDUP copies a true value
    // only, and SIZE leaves its operand in place.
    RunTable({
        {"", "1 TOALTSTACK 2 FROMALTSTACK", NONE, L, SE_OK, "02 01"},
        {"", "FROMALTSTACK", NONE, L, SE_ALTSTACK_UNDERFLOW, ""},
        {"", "TOALTSTACK", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 2 3 2DROP", NONE, L, SE_OK, "01"},
        {"", "1 2DROP", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 2 2DUP", NONE, L, SE_OK, "01 02 01 02"},
        {"", "1 2 3 3DUP", NONE, L, SE_OK, "01 02 03 01 02 03"},
        {"", "1 2 3DUP", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 2 3 4 2OVER", NONE, L, SE_OK, "01 02 03 04 01 02"},
        {"", "1 2 3 4 5 6 2ROT", NONE, L, SE_OK, "03 04 05 06 01 02"},
        {"", "1 2 3 4 5 2ROT", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 2 3 4 2SWAP", NONE, L, SE_OK, "03 04 01 02"},
        {"", "0 IFDUP 1 IFDUP", NONE, L, SE_OK, "'' 01 01"},
        {"", "DEPTH 7 DEPTH", NONE, L, SE_OK, "'' 07 02"},
        {"", "1 2 DROP", NONE, L, SE_OK, "01"},
        {"", "DROP", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "5 DUP", NONE, L, SE_OK, "05 05"},
        {"", "1 2 NIP", NONE, L, SE_OK, "02"},
        {"", "1 2 OVER", NONE, L, SE_OK, "01 02 01"},
        {"", "1 2 3 2 PICK", NONE, L, SE_OK, "01 02 03 01"},
        {"", "1 2 3 0 PICK", NONE, L, SE_OK, "01 02 03 03"},
        {"", "1 2 3 2 ROLL", NONE, L, SE_OK, "02 03 01"},
        {"", "1 2 3 3 PICK", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 -1 ROLL", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 [ffffffff7f] PICK", NONE, L, SE_UNKNOWN, ""}, // five bytes are too many here
        {"", "1 2 3 ROT", NONE, L, SE_OK, "02 03 01"},
        {"", "1 2 SWAP", NONE, L, SE_OK, "02 01"},
        {"", "1 2 TUCK", NONE, L, SE_OK, "02 01 02"},
        {"", "[abcd] SIZE", NONE, L, SE_OK, "abcd 02"},
        {"", "0 SIZE", NONE, L, SE_OK, "'' ''"},
        {"", "[abcd] [abcd] EQUAL", NONE, L, SE_OK, "01"},
        {"", "[abcd] [abce] EQUAL", NONE, L, SE_OK, "''"},
        {"", "0 [00] EQUAL", NONE, L, SE_OK, "''"}, // bytes, not numbers
        {"", "[abcd] [abce] EQUALVERIFY", NONE, L, SE_EQUALVERIFY_FAILED, ""},
        {"", "[abcd] [abcd] EQUALVERIFY", NONE, L, SE_OK, ""},
    });
}

TEST(InterpreterTest, Arithmetic)
{
    // Numbers are little-endian with the sign in the top bit of the last byte, so -5 is 85. Adding
    // 1 to ffffff7f (2147483647) gives 2147483648, whose top bit would read as a sign, so a 00
    // follows: 0000008000. That makes five bytes, which may be pushed but not read, as operands
    // end at four. In the same way ffffffff is -2147483647, and one less is 0000008080. WITHIN
    // includes its lower bound and excludes the upper one.
    RunTable({
        {"", "5 1ADD 5 1SUB 5 NEGATE -5 ABS", NONE, L, SE_OK, "06 04 85 05"},
        {"", "0 NOT 5 NOT 5 0NOTEQUAL 0 0NOTEQUAL", NONE, L, SE_OK, "01 '' 01 ''"},
        {"", "2 3 ADD 2 3 SUB", NONE, L, SE_OK, "05 81"},
        {"", "1 0 BOOLAND 1 0 BOOLOR 0 0 BOOLOR", NONE, L, SE_OK, "'' 01 ''"},
        {"", "2 2 NUMEQUAL 2 3 NUMNOTEQUAL", NONE, L, SE_OK, "01 01"},
        {"", "2 3 NUMEQUALVERIFY", NONE, L, SE_NUMEQUALVERIFY_FAILED, ""},
        {"", "3 3 NUMEQUALVERIFY", NONE, L, SE_OK, ""},
        {"", "2 3 LESSTHAN 2 3 GREATERTHAN 3 3 LESSTHANOREQUAL 2 3 GREATERTHANOREQUAL", NONE, L, SE_OK,
         "01 '' 01 ''"},
        {"", "2 -3 MIN 2 -3 MAX", NONE, L, SE_OK, "83 02"},
        {"", "2 1 3 WITHIN 3 1 3 WITHIN 1 1 3 WITHIN", NONE, L, SE_OK, "01 '' 01"},
        {"", "[00] [80] NUMEQUAL", NONE, L, SE_OK, "01"},       // both read as zero
        {"", "[00] 1ADD", MINIMAL, L, SE_UNKNOWN, ""},          // not minimal
        {"", "[ffffff7f] 1 ADD", NONE, L, SE_OK, "0000008000"}, // a five-byte result may be pushed
        {"", "[ffffff7f] [ffffff7f] ADD", NONE, L, SE_OK, "feffffff00"},
        {"", "[ffffff7f] 1 ADD 1ADD", NONE, L, SE_UNKNOWN, ""}, // but not read back
        {"", "[0000008000] 1ADD", NONE, L, SE_UNKNOWN, ""},
        {"", "[ffffffff] 1SUB", NONE, L, SE_OK, "0000008080"},
        {"", "1 ADD", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 2 WITHIN", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "2 2 MUL", NONE, L, SE_DISABLED_OPCODE, ""},
        {"", "1 LSHIFT", NONE, L, SE_DISABLED_OPCODE, ""},
        {"", "2 INVERT", NONE, L, SE_DISABLED_OPCODE, ""},
    });
}

// HASH160 is RIPEMD-160 over SHA-256, and HASH256 is SHA-256 applied twice. The 0 pushes an empty
// element, so those rows hash no bytes at all.
TEST(InterpreterTest, Hashes)
{
    // Digests of "abc" and of nothing as the hash standards print them.
    RunTable({
        {"", "'abc' SHA256", NONE, L, SE_OK, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "'abc' SHA1", NONE, L, SE_OK, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "'abc' RIPEMD160", NONE, L, SE_OK, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"", "0 HASH160", NONE, L, SE_OK, "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"},
        {"", "0 HASH256", NONE, L, SE_OK, "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456"},
        {"", "SHA256", NONE, L, SE_STACK_UNDERFLOW, ""},
    });
}

// Neither opcode pops its operand, so 05 is still there after a success. Operands may have five
// bytes here, because a four-byte number ends at 2147483647 and lock times use the full 32 bits.
// [0500] is 5 with a needless zero byte, which only MINIMAL refuses.
TEST(InterpreterTest, LockTimes)
{
    // The stand-in checker refuses every lock, so success means it was not asked.
    RunTable({
        {"", "5 CHECKLOCKTIMEVERIFY", CLTV, L, SE_LOCKTIME_UNSATISFIED, ""},
        {"", "5 CHECKSEQUENCEVERIFY", CSV, L, SE_LOCKTIME_UNSATISFIED, ""},
        {"", "-1 CHECKLOCKTIMEVERIFY", CLTV, L, SE_NEGATIVE_LOCKTIME, ""},
        {"", "-1 CHECKSEQUENCEVERIFY", CSV, L, SE_NEGATIVE_LOCKTIME, ""},
        {"", "CHECKLOCKTIMEVERIFY", CLTV, L, SE_STACK_UNDERFLOW, ""},
        {"", "[0000008000] CHECKSEQUENCEVERIFY", CSV, L, SE_OK, "0000008000"}, // bit 31: no lock, top stays
        {"", "[ffffffff7f] CHECKSEQUENCEVERIFY", CSV, L, SE_OK, "ffffffff7f"},
        {"", "[ffffffff7f] CHECKLOCKTIMEVERIFY", CLTV, L, SE_LOCKTIME_UNSATISFIED, ""}, // five bytes are read
        {"", "[000000000001] CHECKLOCKTIMEVERIFY", CLTV, L, SE_UNKNOWN, ""},             // six are not
        {"", "[0500] CHECKLOCKTIMEVERIFY", CLTV | MINIMAL, L, SE_UNKNOWN, ""},
        {"", "5 CHECKLOCKTIMEVERIFY", CSV, L, SE_OK, "05"},  // without its flag a no-op
        {"", "5 CHECKSEQUENCEVERIFY", CLTV, L, SE_OK, "05"},
    });
}

// A signature that does not match gives an empty element and no error, unless NULLFAIL is set and
// the signature is not empty. The encoding rules act before the checker's verdict counts: [1101]
// matches K1 but is no DER signature, so STRICT_DER turns the success into SE_BAD_DER.
TEST(InterpreterTest, SignatureOperations)
{
    const std::string k1 = "[" + K1 + "]", k2 = "[" + K2 + "]";
    // CHECKMULTISIG takes, from the top down, the key count, the keys, the signature count, the
    // signatures and one extra element. Signatures must stand in the order of their keys. With
    // [2201] [1101] the top signature does not match K2, and the one key left cannot serve two
    // signatures, so the result is empty. The count of keys may be 0 to 20 and that of signatures
    // 0 up to the number of keys. Under NULLFAIL one non-empty signature is enough to turn a
    // failed check into an error.
    RunTable({
        {"", "[1101] " + k1 + " CHECKSIG", NONE, L, SE_OK, "01"},
        {"", "[2201] " + k1 + " CHECKSIG", NONE, L, SE_OK, "''"},
        {"", "[2201] " + k1 + " CHECKSIG", NULLFAIL, L, SE_NONNULL_FAILED_SIG, ""},
        {"", "0 " + k1 + " CHECKSIG", NULLFAIL, L, SE_OK, "''"},
        {"", "[2201] " + k1 + " CHECKSIGVERIFY", NONE, L, SE_CHECKSIGVERIFY_FAILED, ""},
        {"", "[1101] " + k1 + " CHECKSIGVERIFY", NONE, L, SE_OK, ""},
        {"", k1 + " CHECKSIG", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "[1101] " + k1 + " CHECKSIG", SCRIPT_VERIFY_STRICT_DER, L, SE_BAD_DER, ""},
        {"", "[1101] [0411] CHECKSIG", SCRIPT_VERIFY_STRICT_ENCODING | SCRIPT_VERIFY_STRICT_DER, L, SE_BAD_DER, ""},
        {"", "0 [0411] CHECKSIG", SCRIPT_VERIFY_STRICT_ENCODING, L, SE_BAD_PUBKEY_TYPE, ""},
        // 1-of-2 whose signature matches only the deeper key.
        {"", "0 [1101] 1 " + k1 + " " + k2 + " 2 CHECKMULTISIG", NONE, L, SE_OK, "01"},
        {"", "0 [1101] [2201] 2 " + k1 + " " + k2 + " 2 CHECKMULTISIG", NONE, L, SE_OK, "01"},
        // Signatures in the reverse order of their keys.
        {"", "0 [2201] [1101] 2 " + k1 + " " + k2 + " 2 CHECKMULTISIG", NONE, L, SE_OK, "''"},
        {"", "0 0 0 CHECKMULTISIG", NONE, L, SE_OK, "01"},
        {"", "0 0 CHECKMULTISIG", NONE, L, SE_STACK_UNDERFLOW, ""}, // no extra element
        // The extra element: anything, unless it must be empty.
        {"", "[ab] [1101] 1 " + k1 + " 1 CHECKMULTISIG", NONE, L, SE_OK, "01"},
        {"", "[ab] [1101] 1 " + k1 + " 1 CHECKMULTISIG", DUMMY, L, SE_NONZERO_DUMMY, ""},
        {"", "0 [1101] 1 " + k1 + " 1 CHECKMULTISIG", DUMMY, L, SE_OK, "01"},
        {"", "0 0 0 2 " + k1 + " " + k2 + " 2 CHECKMULTISIG", NULLFAIL, L, SE_OK, "''"},
        {"", "0 0 [3301] 2 " + k1 + " " + k2 + " 2 CHECKMULTISIG", NULLFAIL, L, SE_NONNULL_FAILED_SIG, ""},
        {"", "0 [3301] 1 " + k1 + " 1 CHECKMULTISIGVERIFY", NONE, L, SE_CHECKMULTISIGVERIFY_FAILED, ""},
        {"", "0 [1101] 1 " + k1 + " 1 CHECKMULTISIGVERIFY", NONE, L, SE_OK, ""},
        {"", "0 0 21 CHECKMULTISIG", NONE, L, SE_PUBKEY_COUNT, ""},
        {"", "-1 CHECKMULTISIG", NONE, L, SE_PUBKEY_COUNT, ""},
        {"", "0 2 " + k1 + " 1 CHECKMULTISIG", NONE, L, SE_SIG_COUNT, ""},
        {"", "0 -1 0 CHECKMULTISIG", NONE, L, SE_SIG_COUNT, ""},
        {"", "CHECKMULTISIG", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "1 CHECKMULTISIG", NONE, L, SE_STACK_UNDERFLOW, ""},
        {"", "0 [1101] 1 " + k1 + " 1 CHECKMULTISIG", SCRIPT_VERIFY_STRICT_DER, L, SE_BAD_DER, ""},
    });
}

// Runs one script with a recording checker and returns the script codes it was handed.
std::vector<std::string> CodesSeen(const std::string& stack, const std::string& script, unsigned int flags,
                                   SignatureVersion sv, ScriptErrorCode expected)
{
    SCOPED_TRACE(script);
    ScriptStack st = StackFromText(stack);
    const FakeChecker checker;
    ScriptErrorCode error = SE_UNKNOWN;
    EXPECT_EQ(EvaluateScript(st, Asm(script), flags, checker, sv, &error), expected == SE_OK);
    EXPECT_EQ(error, expected);
    std::vector<std::string> out;
    // One entry for each call of the checker, so the expected list also fixes how often it was
    // asked. An empty list means that the script failed before that.
    for (const CScript& c : checker.codes) out.push_back(script_test::Hex(c));
    return out;
}

TEST(InterpreterTest, ScriptCodeAndSignatureRemoval)
{
    const std::string k1 = "[" + K1 + "]";
    // The key's push as it stands in a script, with its length byte, for building the expected
    // codes below.
    const std::string k1_push = script_test::Hex(Asm(k1));
    using V = std::vector<std::string>;

    // Legacy: the signature's push is taken out of the script code, wherever it is.
    EXPECT_EQ(CodesSeen("1101", "[1101] DROP " + k1 + " CHECKSIG", NONE, L, SE_OK), V{"75" + k1_push + "ac"});
    // 75 is DROP and ac is CHECKSIG, which with the key's push is what the row above has left once
    // 021101 is cut out. With FIXED, finding the signature in the code is itself the error, raised
    // before the checker is asked.
    EXPECT_EQ(CodesSeen("1101", "[1101] DROP " + k1 + " CHECKSIG", FIXED, L, SE_SIG_IN_SCRIPTCODE), V{});
    // Witness: nothing is removed.
    EXPECT_EQ(CodesSeen("1101", "[1101] DROP " + k1 + " CHECKSIG", FIXED, W, SE_OK),
              V{"021101" "75" + k1_push + "ac"});
    // Multisig removes each signature's push in turn.
    EXPECT_EQ(CodesSeen("", "0 [1101] [1101] DROP 1 " + k1 + " 1 CHECKMULTISIG", NONE, L, SE_OK),
              V{"00" "75" "51" + k1_push + "51ae"});
    // In the row above the script starts 00 021101 021101 75. Both copies of the push are removed,
    // and 00 75 stays in front of the counts (51) and CHECKMULTISIG (ae).
    EXPECT_EQ(CodesSeen("", "0 [1101] [1101] DROP 1 " + k1 + " 1 CHECKMULTISIG", FIXED, L, SE_SIG_IN_SCRIPTCODE),
              V{});

    // A separator moves the start of the script code to just after it.
    EXPECT_EQ(CodesSeen("1101", "1 DROP CODESEPARATOR " + k1 + " CHECKSIG", NONE, L, SE_OK), V{k1_push + "ac"});
    // The separator's own byte, ab, is not part of the code either.
    EXPECT_EQ(CodesSeen("1101", "CODESEPARATOR " + k1 + " CHECKSIG", NONE, W, SE_OK), V{k1_push + "ac"});
    // An unexecuted one does not move it, but in legacy scripts under the
    // fixed-script-code rule it fails wherever it is.
    EXPECT_EQ(CodesSeen("1101", "0 IF CODESEPARATOR ENDIF " + k1 + " CHECKSIG", NONE, W, SE_OK),
              V{"0063ab68" + k1_push + "ac"});
    // The code in the row above keeps the separator that was not executed: 00 63 ab 68 are 0, IF,
    // CODESEPARATOR and ENDIF.
    EXPECT_EQ(CodesSeen("1101", "0 IF CODESEPARATOR ENDIF " + k1 + " CHECKSIG", FIXED, L, SE_CODESEPARATOR_LEGACY),
              V{});
    // The same flag leaves witness scripts alone, where a separator still works.
    EXPECT_EQ(CodesSeen("1101", "CODESEPARATOR " + k1 + " CHECKSIG", FIXED, W, SE_OK), V{k1_push + "ac"});
}

TEST(InterpreterLimitsTest, ScriptSize)
{
    const FakeChecker checker;
    // A 1000-byte push takes 1003 bytes: the opcode, two length bytes and the data. Nine of them
    // make 9027, and 973 or 974 zeros fill the rest. That is at most 983 elements, below the stack
    // limit, and pushes are not counted as operations, so size is the one bound in play.
    for (const size_t size : {size_t{10000}, size_t{10001}}) {
        // Pushes of 1000 bytes plus one-byte pushes of nothing up to the size.
        CScript script;
        while (script.size() + 1003 <= size) script.PushData(Bytes(1000, 0x42));
        while (script.size() < size) script << OP_ZERO;
        ASSERT_EQ(script.size(), size);
        ScriptStack stack;
        ScriptErrorCode error = SE_UNKNOWN;
        const bool ok = EvaluateScript(stack, script, NONE, checker, L, &error);
        EXPECT_EQ(ok, size == 10000);
        EXPECT_EQ(error, size == 10000 ? SE_OK : SE_SCRIPT_TOO_BIG);
        if (!ok) {
            EXPECT_TRUE(stack.empty()); // fails before the first operation
        }
    }
}

TEST(InterpreterLimitsTest, PushSize)
{
    const FakeChecker checker;
    const struct {
        size_t bytes;
        bool in_dead_branch;
        ScriptErrorCode error;
    } cases[] = {{3072, false, SE_OK}, {3073, false, SE_PUSH_TOO_BIG}, {3073, true, SE_PUSH_TOO_BIG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CScript script;
        // Behind "0 IF" the push is not executed, yet its size is still judged, unlike the
        // minimal-push rule, which skips such a branch.
        if (c.in_dead_branch) script << OP_ZERO << OP_IF;
        script.PushData(Bytes(c.bytes, 1));
        if (c.in_dead_branch) script << OP_ENDIF;
        ScriptStack stack;
        ScriptErrorCode error = SE_UNKNOWN;
        EXPECT_EQ(EvaluateScript(stack, script, NONE, checker, L, &error), c.error == SE_OK);
        EXPECT_EQ(error, c.error);
    }
}

TEST(InterpreterLimitsTest, OperationCount)
{
    const FakeChecker checker;
    const auto run = [&](const CScript& script) {
        ScriptStack stack;
        ScriptErrorCode error = SE_UNKNOWN;
        (void)EvaluateScript(stack, script, NONE, checker, L, &error);
        return error;
    };
    // Takes the first script by value, so the caller's copy stays as it was.
    const auto cat = [](CScript a, const CScript& b) {
        a.insert_range(a.end(), b.begin(), b.end());
        return a;
    };
    const auto nops = [](int n, ScriptOpcode op) {
        CScript s;
        for (int i = 0; i < n; ++i) s << op;
        return s;
    };
    EXPECT_EQ(run(nops(201, OP_NOP)), SE_OK);
    EXPECT_EQ(run(nops(202, OP_NOP)), SE_OP_LIMIT);
    EXPECT_EQ(run(nops(202, OP_YELT_PUT)), SE_OP_LIMIT);
    // Pushes and number opcodes are not counted.
    CScript pushes = nops(201, OP_NOP);
    // The 201 no-ops have used up the allowance, so the first DROP is operation 202. Dropping at
    // once keeps the stack at one element, away from its own limit.
    for (int i = 0; i < 300; ++i) pushes << OP_1 << OP_DROP;
    EXPECT_EQ(run(pushes), SE_OP_LIMIT); // the drops count
    CScript numbers = nops(201, OP_NOP);
    // 900 elements here and one more below make 901, still under the stack limit of 1000, so
    // success shows that none of these pushes was counted.
    for (int i = 0; i < 300; ++i) numbers << OP_16 << OP_ZERO << OP_MINUS1;
    numbers.PushData({1, 2});
    EXPECT_EQ(run(numbers), SE_OK);
    // Unexecuted operations count too.
    CScript dead;
    dead << OP_ZERO << OP_IF;
    // IF, 200 no-ops and ENDIF make 202 operations, one too many; the leading zero is not counted.
    dead = cat(dead, nops(200, OP_NOP));
    dead << OP_ENDIF;
    EXPECT_EQ(run(dead), SE_OP_LIMIT);

    // A 20-key multisig counts 21: with 180 others it is exactly 201.
    CScript multisig;
    // The extra element and a signature count of 0. With no signatures to match the operation
    // succeeds, so the counting of the keys decides: 180 + 1 + 20 = 201.
    multisig << OP_ZERO << OP_ZERO;
    for (int i = 0; i < 20; ++i) multisig.PushData(B(K1));
    multisig.PushInt64(20) << OP_CHECKMULTISIG;
    EXPECT_EQ(run(cat(nops(180, OP_NOP), multisig)), SE_OK);
    EXPECT_EQ(run(cat(nops(181, OP_NOP), multisig)), SE_OP_LIMIT);
}

TEST(InterpreterLimitsTest, StackSize)
{
    const FakeChecker checker;
    // Items already on the stack, then 1 TOALTSTACK 1: the alternate stack counts too.
    const struct {
        size_t before;
        ScriptErrorCode error;
    } cases[] = {{998, SE_OK}, {999, SE_STACK_LIMIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // With 998 items the parked element and the last 1 bring the total to 1000, and with 999
        // to 1001. Counting the main stack alone would give 999 and 1000, and both rows would
        // pass.
        ScriptStack stack(c.before, Bytes{1});
        ScriptErrorCode error = SE_UNKNOWN;
        EXPECT_EQ(EvaluateScript(stack, Asm("1 TOALTSTACK 1"), NONE, checker, L, &error), c.error == SE_OK);
        EXPECT_EQ(error, c.error);
    }
    // Pushes alone: 1000 fit, the 1001st does not.
    for (const int pushes : {1000, 1001}) {
        CScript script;
        // Number opcodes take one byte each and are not counted as operations, so neither the size
        // nor the operation limit gets in the way.
        for (int i = 0; i < pushes; ++i) script << OP_1;
        ScriptStack stack;
        ScriptErrorCode error = SE_UNKNOWN;
        (void)EvaluateScript(stack, script, NONE, checker, L, &error);
        EXPECT_EQ(error, pushes == 1000 ? SE_OK : SE_STACK_LIMIT);
    }
}

TEST(InterpreterTest, FailureLeavesTheStackAsItStood)
{
    const FakeChecker checker;
    ScriptStack stack;
    // Preset to SE_OK here, so the failure has to overwrite it.
    ScriptErrorCode error = SE_OK;
    // The first VERIFY removes the 3. The second one fails and leaves its zero in place, and the 4
    // is not reached, which gives 01 02 ''.
    EXPECT_FALSE(EvaluateScript(stack, Asm("1 2 3 VERIFY 0 VERIFY 4"), NONE, checker, L, &error));
    EXPECT_EQ(error, SE_VERIFY_FAILED);
    EXPECT_EQ(StackText(stack), "01 02 ''");
    // Without an error slot the result is the same.
    ScriptStack again;
    EXPECT_FALSE(EvaluateScript(again, Asm("RETURN"), NONE, checker, L));
}

TEST(InterpreterTest, StackValueIsTrue)
{
    // An element is false when its bytes are all zero, where the last byte may also be 80, the
    // negative zero. In 8000 the 80 is not last, so the value is 128 and true.
    const struct {
        const char* bytes;
        bool value;
    } cases[] = {
        {"", false},   {"00", false}, {"0000", false}, {"80", false}, {"0080", false}, {"000080", false},
        {"01", true},  {"8000", true}, {"0081", true},  {"008000", true}, {"ff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(StackValueIsTrue(B(c.bytes)), c.value);
    }
}

TEST(InterpreterTest, PopStack)
{
    ScriptStack stack = {{1}, {2}};
    popstack(stack);
    EXPECT_EQ(stack.size(), 1u);
    popstack(stack);
    // Caught by hand because the message is compared as well. ADD_FAILURE marks the case where the
    // third pop, on an empty stack, returns normally.
    try {
        popstack(stack);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "popstack(): stack empty");
    }
}

} // namespace
