/*
 * Names opcodes for printing and tests whether a script keeps to the accepted opcodes and push
 * sizes. Naming tries two tables indexed by the distance from the first opcode of their range,
 * then a switch for the scattered rest. The validity test walks the script with ReadOp and stops
 * at the first operation that breaks a rule.
 */
#include <script/script_text.h>

#include <vector>

const char* GetOpcodeName(unsigned int opcode)
{
    // Small numbers print as their values; the rest by name.
    static const char* const kNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                           "9", "10", "11", "12", "13", "14", "15", "16"};
    // OP_3 (0x53) gives index 0x53 - 0x51 = 2, which holds "3".
    if (opcode >= OP_1 && opcode <= OP_16) return kNumbers[opcode - OP_1];

    // 0x61 (OP_NOP) .. 0xb9 (OP_NOP10), in value order.
    static const char* const kNamed[] = {
        "OP_NOP", "OP_VER", "OP_IF", "OP_NOTIF", "OP_VERIF", "OP_VERNOTIF", "OP_ELSE", "OP_ENDIF", "OP_VERIFY",
        "OP_RETURN", "OP_TOALTSTACK", "OP_FROMALTSTACK", "OP_2DROP", "OP_2DUP", "OP_3DUP", "OP_2OVER", "OP_2ROT",
        "OP_2SWAP", "OP_IFDUP", "OP_DEPTH", "OP_DROP", "OP_DUP", "OP_NIP", "OP_OVER", "OP_PICK", "OP_ROLL",
        "OP_ROT", "OP_SWAP", "OP_TUCK", "OP_CAT", "OP_SUBSTR", "OP_LEFT", "OP_RIGHT", "OP_SIZE", "OP_INVERT",
        "OP_AND", "OP_OR", "OP_XOR", "OP_EQUAL", "OP_EQUALVERIFY", "OP_RESERVED1", "OP_RESERVED2", "OP_1ADD",
        "OP_1SUB", "OP_2MUL", "OP_2DIV", "OP_NEGATE", "OP_ABS", "OP_NOT", "OP_0NOTEQUAL", "OP_ADD", "OP_SUB",
        "OP_MUL", "OP_DIV", "OP_MOD", "OP_LSHIFT", "OP_RSHIFT", "OP_BOOLAND", "OP_BOOLOR", "OP_NUMEQUAL",
        "OP_NUMEQUALVERIFY", "OP_NUMNOTEQUAL", "OP_LESSTHAN", "OP_GREATERTHAN", "OP_LESSTHANOREQUAL",
        "OP_GREATERTHANOREQUAL", "OP_MIN", "OP_MAX", "OP_WITHIN", "OP_RIPEMD160", "OP_SHA1", "OP_SHA256",
        "OP_HASH160", "OP_HASH256", "OP_CODESEPARATOR", "OP_CHECKSIG", "OP_CHECKSIGVERIFY", "OP_CHECKMULTISIG",
        "OP_CHECKMULTISIGVERIFY", "OP_NOP1", "OP_CHECKLOCKTIMEVERIFY", "OP_CHECKSEQUENCEVERIFY", "OP_NOP4",
        "OP_NOP5", "OP_NOP6", "OP_NOP7", "OP_NOP8", "OP_NOP9", "OP_NOP10"};
    // The range spans 0xb9 - 0x61 + 1 = 89 values; a wrong order of names would not be noticed
    // here.
    static_assert(sizeof(kNamed) / sizeof(kNamed[0]) == OP_NOP10 - OP_NOP + 1, "one name per opcode");
    // OP_DUP (0x76) lands on index 0x76 - 0x61 = 21.
    if (opcode >= OP_NOP && opcode <= OP_NOP10) return kNamed[opcode - OP_NOP];

    switch (opcode) {
    case OP_ZERO: return "0";
    case OP_PUSHDATA1: return "OP_PUSHDATA1";
    case OP_PUSHDATA2: return "OP_PUSHDATA2";
    case OP_PUSHDATA4: return "OP_PUSHDATA4";
    case OP_MINUS1: return "-1";
    case OP_RESERVED: return "OP_RESERVED";
    case OP_YELT_NAMESPACE: return "OP_YELT_NAMESPACE";
    case OP_YELT_PUT: return "OP_YELT_PUT";
    case OP_YELT_DELETE: return "OP_YELT_DELETE";
    case OP_INVALIDOPCODE: return "OP_INVALIDOPCODE";
    // Also covers the gaps 0xba..0xcf and 0xd3..0xfe between the named values.
    default: return "OP_UNKNOWN";
    }
}

bool HasOnlyValidOpcodes(const CScript& script)
{
    CScript::const_iterator pc = script.begin();
    ScriptOpcode op;
    std::vector<unsigned char> data;
    // An empty script never enters the loop and counts as valid.
    while (pc < script.end()) {
        // ReadOp moves pc past each operation, which is what ends the loop; a push cut off by the
        // script's end fails here.
        if (!script.ReadOp(pc, op, data)) return false;
        if (op > LAST_VALID_OPCODE) return false;
        // The limit is inclusive: 3072 bytes pass, 3073 do not.
        if (data.size() > MAX_PUSH_BYTES) return false;
    }
    return true;
}
