// Script byte code: the opcode values, the script container with its
// operation reader, writers and shape tests, script numbers, the witness
// stack of one input, sub-script removal, and the parser and builders of
// key-value operation scripts (defined in yelt.cpp).
//
// Thread-safety: plain values; concurrent reads are safe, writes need the
// owner's synchronisation.
#ifndef YELT_SCRIPT_SCRIPT_H
#define YELT_SCRIPT_SCRIPT_H

#include <compat/assertions.h>
#include <util/prevector.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Opcode values. 0x01 to 0x4b are direct pushes of that many bytes and have
// no names of their own.
enum ScriptOpcode : unsigned int {
    // pushes
    OP_ZERO = 0x00,
    OP_PUSHDATA1 = 0x4c,
    OP_PUSHDATA2 = 0x4d,
    OP_PUSHDATA4 = 0x4e,
    OP_MINUS1 = 0x4f,
    OP_RESERVED = 0x50,
    OP_1 = 0x51,
    OP_2 = 0x52,
    OP_3 = 0x53,
    OP_4 = 0x54,
    OP_5 = 0x55,
    OP_6 = 0x56,
    OP_7 = 0x57,
    OP_8 = 0x58,
    OP_9 = 0x59,
    OP_10 = 0x5a,
    OP_11 = 0x5b,
    OP_12 = 0x5c,
    OP_13 = 0x5d,
    OP_14 = 0x5e,
    OP_15 = 0x5f,
    OP_16 = 0x60,

    // control
    OP_NOP = 0x61,
    OP_VER = 0x62,
    OP_IF = 0x63,
    OP_NOTIF = 0x64,
    OP_VERIF = 0x65,
    OP_VERNOTIF = 0x66,
    OP_ELSE = 0x67,
    OP_ENDIF = 0x68,
    OP_VERIFY = 0x69,
    OP_RETURN = 0x6a,

    // stack
    OP_TOALTSTACK = 0x6b,
    OP_FROMALTSTACK = 0x6c,
    OP_2DROP = 0x6d,
    OP_2DUP = 0x6e,
    OP_3DUP = 0x6f,
    OP_2OVER = 0x70,
    OP_2ROT = 0x71,
    OP_2SWAP = 0x72,
    OP_IFDUP = 0x73,
    OP_DEPTH = 0x74,
    OP_DROP = 0x75,
    OP_DUP = 0x76,
    OP_NIP = 0x77,
    OP_OVER = 0x78,
    OP_PICK = 0x79,
    OP_ROLL = 0x7a,
    OP_ROT = 0x7b,
    OP_SWAP = 0x7c,
    OP_TUCK = 0x7d,

    // splice
    OP_CAT = 0x7e,
    OP_SUBSTR = 0x7f,
    OP_LEFT = 0x80,
    OP_RIGHT = 0x81,
    OP_SIZE = 0x82,

    // bit logic
    OP_INVERT = 0x83,
    OP_AND = 0x84,
    OP_OR = 0x85,
    OP_XOR = 0x86,
    OP_EQUAL = 0x87,
    OP_EQUALVERIFY = 0x88,
    OP_RESERVED1 = 0x89,
    OP_RESERVED2 = 0x8a,

    // numbers
    OP_1ADD = 0x8b,
    OP_1SUB = 0x8c,
    OP_2MUL = 0x8d,
    OP_2DIV = 0x8e,
    OP_NEGATE = 0x8f,
    OP_ABS = 0x90,
    OP_NOT = 0x91,
    OP_0NOTEQUAL = 0x92,
    OP_ADD = 0x93,
    OP_SUB = 0x94,
    OP_MUL = 0x95,
    OP_DIV = 0x96,
    OP_MOD = 0x97,
    OP_LSHIFT = 0x98,
    OP_RSHIFT = 0x99,
    OP_BOOLAND = 0x9a,
    OP_BOOLOR = 0x9b,
    OP_NUMEQUAL = 0x9c,
    OP_NUMEQUALVERIFY = 0x9d,
    OP_NUMNOTEQUAL = 0x9e,
    OP_LESSTHAN = 0x9f,
    OP_GREATERTHAN = 0xa0,
    OP_LESSTHANOREQUAL = 0xa1,
    OP_GREATERTHANOREQUAL = 0xa2,
    OP_MIN = 0xa3,
    OP_MAX = 0xa4,
    OP_WITHIN = 0xa5,

    // crypto
    OP_RIPEMD160 = 0xa6,
    OP_SHA1 = 0xa7,
    OP_SHA256 = 0xa8,
    OP_HASH160 = 0xa9,
    OP_HASH256 = 0xaa,
    OP_CODESEPARATOR = 0xab,
    OP_CHECKSIG = 0xac,
    OP_CHECKSIGVERIFY = 0xad,
    OP_CHECKMULTISIG = 0xae,
    OP_CHECKMULTISIGVERIFY = 0xaf,

    // expansion
    OP_NOP1 = 0xb0,
    OP_CHECKLOCKTIMEVERIFY = 0xb1,
    OP_CHECKSEQUENCEVERIFY = 0xb2,
    OP_NOP4 = 0xb3,
    OP_NOP5 = 0xb4,
    OP_NOP6 = 0xb5,
    OP_NOP7 = 0xb6,
    OP_NOP8 = 0xb7,
    OP_NOP9 = 0xb8,
    OP_NOP10 = 0xb9,

    // key-value operations (no-ops for the interpreter)
    OP_YELT_NAMESPACE = 0xd0,
    OP_YELT_PUT = 0xd1,
    OP_YELT_DELETE = 0xd2,

    OP_INVALIDOPCODE = 0xff,
};

// Worst-case key count of one multisignature operation.
static constexpr unsigned int MAX_MULTISIG_KEYS = 20;
// Default byte limit of a script number operand.
static constexpr size_t DEFAULT_SCRIPT_NUMBER_SIZE = 4;

/** Thrown by script-number decoding; the message says why. */
class scriptnum_error : public std::runtime_error
{
public:
    explicit scriptnum_error(const std::string& what) : std::runtime_error(what) {}
};

/**
 * The minimal byte form of a script number: little-endian magnitude with the
 * sign in bit 7 of the last byte; 0 is the empty string.
 */
std::vector<unsigned char> EncodeScriptNumber(int64_t value);

/**
 * A number as the interpreter sees it. Operands decoded from at most 4 (or 5)
 * bytes stay within 40 bits, so the arithmetic below never overflows on them.
 */
class CScriptNumber
{
public:
    explicit CScriptNumber(int64_t value) : m_value(value) {}

    /**
     * Decodes bytes. Throws scriptnum_error "script number overflow" when
     * there are more than maxSize bytes, and "non-minimally encoded script
     * number" when requireMinimal is set and the form is not the shortest.
     * REQUIRES: maxSize <= 8.
     */
    CScriptNumber(const std::vector<unsigned char>& bytes, bool requireMinimal,
                  size_t maxSize = DEFAULT_SCRIPT_NUMBER_SIZE);

    int64_t GetInt64() const { return m_value; }
    /** The value clamped to the signed 32-bit range. */
    int32_t GetInt32() const;
    std::vector<unsigned char> Encode() const { return EncodeScriptNumber(m_value); }

    friend bool operator==(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value != b.m_value; }
    friend bool operator<(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value < b.m_value; }
    friend bool operator<=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value <= b.m_value; }
    friend bool operator>(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value > b.m_value; }
    friend bool operator>=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value >= b.m_value; }
    friend CScriptNumber operator+(const CScriptNumber& a, const CScriptNumber& b)
    {
        return CScriptNumber(a.m_value + b.m_value);
    }
    friend CScriptNumber operator-(const CScriptNumber& a, const CScriptNumber& b)
    {
        return CScriptNumber(a.m_value - b.m_value);
    }
    CScriptNumber operator-() const { return CScriptNumber(-m_value); }

private:
    int64_t m_value;
};

/** A script: a byte string of operations. Serialised as compact size + bytes. */
class CScript : public prevector<28, unsigned char>
{
public:
    using Base = prevector<28, unsigned char>;

    CScript() = default;
    template <typename InputIt>
    CScript(InputIt first, InputIt last) : Base(first, last)
    {
    }

    /** Empties the script and gives back any heap block: a cleared script is inline again. */
    void clear()
    {
        Base::clear();
        set_capacity(0);
    }

    /**
     * Reads the operation at pc and moves pc past it. On success opcode is
     * the operation's opcode and data its pushed bytes (empty for non-push
     * opcodes). Returns false at the end of the script or on a push whose
     * length or data run past the end; opcode is then OP_INVALIDOPCODE, data
     * empty, and pc stays after the opcode byte or after the length bytes
     * that could be read. REQUIRES: pc within [begin(), end()].
     */
    [[nodiscard]] bool ReadOp(const_iterator& pc, ScriptOpcode& opcode, std::vector<unsigned char>& data) const;
    /** The same walk without copying the pushed bytes out. */
    [[nodiscard]] bool ReadOp(const_iterator& pc, ScriptOpcode& opcode) const;

    /** Appends one opcode byte; a value above 0xff throws std::runtime_error. */
    CScript& operator<<(ScriptOpcode opcode);

    /**
     * Appends a push of bytes in the shortest length form: up to 75 bytes a
     * length opcode (so no bytes give 0x00), then OP_PUSHDATA1, 2 or 4 with a
     * little-endian length. One byte is always pushed with its length, never
     * as a number opcode.
     */
    CScript& PushData(const std::vector<unsigned char>& bytes);

    /** 0 as OP_ZERO, -1 and 1..16 as their number opcodes, anything else as a pushed script number. */
    CScript& PushInt64(int64_t n);

    /** A script holding exactly PushData(bytes). */
    static CScript FromPushData(const std::vector<unsigned char>& bytes);

    /** OP_ZERO for 0, OP_1..OP_16 for 1..16. REQUIRES: 0 <= n <= 16. */
    static ScriptOpcode SmallIntToOpcode(int n);
    /** 0 for OP_ZERO, 1..16 for OP_1..OP_16. REQUIRES: opcode is one of them. */
    static int OpcodeToSmallInt(ScriptOpcode opcode);

    /**
     * Signature operations up to the first unreadable operation: 1 per
     * OP_CHECKSIG(VERIFY); for OP_CHECKMULTISIG(VERIFY) the key count of a
     * preceding OP_1..OP_16 when accurate, else MAX_MULTISIG_KEYS.
     */
    unsigned int CountSigOps(bool accurate) const;

    /**
     * Signature operations of a pay-to-script-hash spend: when this output
     * script (looked through a key-value prefix) is pay-to-script-hash, the
     * accurate count of the redeem script that the push-only scriptSig ends
     * with (0 when scriptSig is not push-only); otherwise CountSigOps(true).
     */
    unsigned int CountRedeemScriptSigOps(const CScript& scriptSig) const;

    /**
     * The 23-byte OP_HASH160 <20 bytes> OP_EQUAL form. With lookThrough, the
     * address script behind a key-value operation prefix is tested instead
     * (for other scripts that is the whole script).
     */
    [[nodiscard]] bool IsScriptHashOutput(bool lookThrough) const;
    /** The 34-byte OP_ZERO <32 bytes> form, optionally looked through a key-value prefix. */
    [[nodiscard]] bool IsWitnessScriptHashOutput(bool lookThrough) const;

    /**
     * A witness program: 4 to 42 bytes, a version opcode (OP_ZERO or
     * OP_1..OP_16) and one direct push of the rest. On true, version is 0..16
     * and program the 2..40 pushed bytes; on false both are untouched. Never
     * looks through a key-value prefix.
     */
    [[nodiscard]] bool ParseWitnessProgram(int& version, std::vector<unsigned char>& program) const;

    /** True when every operation from pc on reads and is at most OP_16 (OP_RESERVED included). */
    [[nodiscard]] bool HasOnlyPushesFrom(const_iterator pc) const;
    [[nodiscard]] bool HasOnlyPushes() const { return HasOnlyPushesFrom(begin()); }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, static_cast<const Base&>(*this));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, static_cast<Base&>(*this));
    }
};

/**
 * Removes every occurrence of sub that starts at an operation boundary of
 * script (bytes inside pushed data never match; back-to-back occurrences all
 * go) and returns how many were removed. An empty sub removes nothing. The
 * script is untouched when nothing matched.
 */
int RemoveScriptOccurrences(CScript& script, const CScript& sub);

/** The witness of one input: its stack of byte strings, bottom first. */
struct CScriptWitness {
    std::vector<std::vector<unsigned char>> stack;

    /** True when the stack has no items. */
    [[nodiscard]] bool IsNull() const { return stack.empty(); }
    void SetNull() { stack.clear(); }

    /** "CScriptWitness(" + items as lower-case hex joined by ", " + ")". */
    std::string ToText() const;
};

// Bytes of a namespace id: the network's one-byte prefix and a 20-byte hash.
static constexpr size_t YELT_LENGTH = 21;

// The reserved key under which a namespace's display name is stored.
extern const std::string YELT_DISPLAY_NAME_KEY;

/**
 * The namespace id derived from an outpoint: namespacePrefix (the network's
 * PREFIX_NAMESPACE_ID bytes, which the chain parameters above this layer
 * hold) followed by RIPEMD-160(SHA-256(the 32 stored bytes of txid, then,
 * with appendIndex, the decimal text of index)).
 */
std::vector<unsigned char> DeriveNamespaceId(const uint256& txid, uint32_t index,
                                             const std::vector<unsigned char>& namespacePrefix, bool appendIndex);

/**
 * A script split into its leading key-value operation (if any), the
 * operation's arguments and the address script behind them. Parsing never
 * fails: a script that is not a well-formed operation gives the no-operation
 * state (opcode OP_NOP, address script = the whole script).
 * Accessors other than isYeltOp and GetAddressScript assert the kind they
 * serve; callers test the kind first.
 *
 * Layouts (pushes in PushData form, then the address script):
 *   registration  OP_YELT_NAMESPACE <id> <display name>   OP_2DROP
 *   put           OP_YELT_PUT       <id> <key> <value>    OP_2DROP OP_DROP
 *   delete        OP_YELT_DELETE    <id> <key>            OP_2DROP
 */
class CYeltScript
{
public:
    explicit CYeltScript(const CScript& script);

    static CScript BuildNamespace(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                                  const std::vector<unsigned char>& displayName);
    static CScript BuildPut(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                            const std::vector<unsigned char>& key, const std::vector<unsigned char>& value);
    static CScript BuildDelete(const CScript& addressScript, const std::vector<unsigned char>& namespaceId,
                               const std::vector<unsigned char>& key);

    /**
     * The registration `script` rebuilt with the id derived from (txid,
     * index); the id is also stored in namespaceId. REQUIRES: script is a
     * registration (anything else stops the program).
     */
    static CScript RebuildNamespaceScript(const CScript& script, const uint256& txid, uint32_t index,
                                          std::vector<unsigned char>& namespaceId,
                                          const std::vector<unsigned char>& namespacePrefix, bool appendIndex);

    /** True for the three key-value operations, false for no operation. */
    [[nodiscard]] bool isYeltOp() const { return m_opcode != OP_NOP; }

    ScriptOpcode GetOpcode() const
    {
        assert(isYeltOp());
        return m_opcode;
    }
    /** True for a namespace registration, false for put and delete. */
    [[nodiscard]] bool IsNamespaceOp() const { return GetOpcode() == OP_YELT_NAMESPACE; }
    /** True for put and delete. */
    [[nodiscard]] bool isAnyUpdate() const { return GetOpcode() != OP_YELT_NAMESPACE; }

    const std::vector<unsigned char>& GetNamespaceArg() const
    {
        assert(isYeltOp());
        return m_args[0];
    }
    const std::vector<unsigned char>& GetDisplayNameArg() const
    {
        assert(GetOpcode() == OP_YELT_NAMESPACE);
        return m_args[1];
    }
    const std::vector<unsigned char>& GetKeyArg() const
    {
        assert(isAnyUpdate());
        return m_args[1];
    }
    const std::vector<unsigned char>& GetValueArg() const
    {
        assert(GetOpcode() == OP_YELT_PUT);
        return m_args[2];
    }
    const CScript& GetAddressScript() const { return m_address; }

private:
    ScriptOpcode m_opcode = OP_NOP;
    CScript m_address;
    std::vector<std::vector<unsigned char>> m_args;
};

#endif // YELT_SCRIPT_SCRIPT_H
