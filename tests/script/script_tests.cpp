/*
 * Checks the script container and its encodings against tables of hex: reading and pushing
 * operations, script numbers, signature-operation counts, output shapes, removal of a subscript
 * and error texts. A typical row is decoded with ScriptFromHex, handed to one method and compared
 * again as hex through HexOf, so the table shows the exact bytes. The tests share no mutable state
 * and can run in any order.
 */
#include <script/script.h>
#include <script/script_error.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

// Takes the bytes as they are, without parsing them, so a row can hold a truncated push or an
// unassigned opcode.
CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

std::string HexOf(const CScript& s) { return ToHex(std::vector<uint8_t>(s.begin(), s.end())); }

// A failed read yields OP_INVALIDOPCODE and empty data, and the position tells how far it got.
// 4d02 stops at 1 because that form needs two length bytes, while 4c03abcd stops at 2: the length
// 3 was read, but two bytes remain. The longer lengths are little-endian, so 0200 after 4d means
// 2.
TEST(ScriptReadOpTest, Table)
{
    // script, whether the first read succeeds, its opcode, its data, and
    // where the position stands afterwards.
    const struct {
        const char* script;
        bool ok;
        unsigned int opcode;
        const char* data;
        size_t pos_after;
    } cases[] = {
        {"", false, OP_INVALIDOPCODE, "", 0},
        {"00", true, OP_ZERO, "", 1},
        {"02abcd", true, 0x02, "abcd", 3},
        {"02ab", false, OP_INVALIDOPCODE, "", 1},          // data runs past the end
        {"4c02abcd", true, OP_PUSHDATA1, "abcd", 4},
        {"4c", false, OP_INVALIDOPCODE, "", 1},            // no length byte
        {"4c03abcd", false, OP_INVALIDOPCODE, "", 2},      // stops after the length
        {"4d0200abcd", true, OP_PUSHDATA2, "abcd", 5},
        {"4d02", false, OP_INVALIDOPCODE, "", 1},          // half a length
        {"4e02000000abcd", true, OP_PUSHDATA4, "abcd", 7},
        {"4effffffff00", false, OP_INVALIDOPCODE, "", 5},  // a length far past the end
        {"76", true, OP_DUP, "", 1},
        {"d1", true, OP_YELT_PUT, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const CScript script = ScriptFromHex(c.script);
        CScript::const_iterator pc = script.begin();
        // Both outputs start with values that no row expects, so a read that leaves them untouched
        // is noticed, also on failure.
        ScriptOpcode op = OP_NOP;
        std::vector<unsigned char> data = {1, 2, 3};
        EXPECT_EQ(script.ReadOp(pc, op, data), c.ok);
        EXPECT_EQ(static_cast<unsigned int>(op), c.opcode);
        EXPECT_EQ(ToHex(data), c.data);
        EXPECT_EQ(static_cast<size_t>(pc - script.begin()), c.pos_after);
    }
}

// The lengths sit on both sides of each change of form. Up to 75 the length is itself the opcode,
// up to 255 one byte follows 4c, up to 65535 two bytes follow 4d, and beyond that four bytes
// follow 4e. For 256 the prefix is 4d0001, low byte first.
TEST(ScriptPushDataTest, LengthForms)
{
    const struct {
        size_t length;
        const char* prefix;
    } cases[] = {
        {0, "00"},       {1, "01"},         {75, "4b"},           {76, "4c4c"},
        {255, "4cff"},   {256, "4d0001"},   {65535, "4dffff"},    {65536, "4e00000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<unsigned char> bytes(c.length, 0x5a);
        CScript script;
        script.PushData(bytes);
        const std::string hex = HexOf(script);
        const std::string prefix = c.prefix;
        // Hex takes two characters a byte, so the exact size rules out stray bytes after the data
        // as well as a wrong prefix length.
        ASSERT_EQ(hex.size(), prefix.size() + 2 * c.length);
        EXPECT_EQ(hex.substr(0, prefix.size()), prefix);

        // What was pushed reads back as one operation with the same bytes.
        CScript::const_iterator pc = script.begin();
        ScriptOpcode op;
        std::vector<unsigned char> data;
        ASSERT_TRUE(script.ReadOp(pc, op, data));
        EXPECT_EQ(data, bytes);
        EXPECT_TRUE(pc == script.end());
    }
}

TEST(ScriptTest, OpcodeAppend)
{
    CScript script;
    script << OP_DUP << OP_HASH160 << OP_YELT_DELETE;
    EXPECT_EQ(HexOf(script), "76a9d2");
    // 0x100 does not fit in one script byte. The append must throw before it changes the script,
    // which the second comparison of the same hex proves.
    EXPECT_THROW(script << static_cast<ScriptOpcode>(0x100), std::runtime_error);
    EXPECT_EQ(HexOf(script), "76a9d2");
}

// An empty item prints as nothing, so the second row ends in a comma and a space before the
// bracket. IsNull depends on the number of items: a stack holding one empty item would not be
// null.
TEST(ScriptWitnessTest, Text)
{
    const struct {
        std::vector<std::vector<unsigned char>> stack;
        const char* text;
    } cases[] = {
        {{}, "CScriptWitness()"},
        {{{0x01}, {}}, "CScriptWitness(01, )"},
        {{{0xab, 0xcd}, {0x00}, {0xff}}, "CScriptWitness(abcd, 00, ff)"},
    };
    for (const auto& c : cases) {
        CScriptWitness w;
        w.stack = c.stack;
        EXPECT_EQ(w.ToText(), c.text);
        EXPECT_EQ(w.IsNull(), c.stack.empty());
    }
}

// FromPushData writes a one-byte value as a push with its length, 0105 for 5. PushInt64 differs
// here, since it turns 1 to 16 into the single opcodes 51 to 60.
TEST(ScriptPushDataTest, OneByteKeepsItsLength)
{
    EXPECT_EQ(HexOf(CScript::FromPushData({0x05})), "0105");
    EXPECT_EQ(HexOf(CScript::FromPushData({})), "00");
}

// -1 and 1 to 16 become single opcodes and 0 an empty push. Other values are pushed as a
// little-endian magnitude with the sign in the top bit of the last byte. 128 is 0x80, whose top
// bit is already taken, so a zero byte follows (028000), and -128 puts its sign in that extra byte
// (028080). The smallest int64 has the magnitude 2^63, which fills eight bytes, so its sign needs
// a ninth.
TEST(ScriptPushIntTest, Table)
{
    const struct {
        int64_t value;
        const char* script;
    } cases[] = {
        {0, "00"},
        {-1, "4f"},
        {1, "51"},
        {16, "60"},
        {17, "0111"},
        {-2, "0182"},
        {127, "017f"},
        {128, "028000"},
        {-128, "028080"},
        {255, "02ff00"},
        {256, "020001"},
        {-32768, "03008080"},
        {2147483647, "04ffffff7f"},
        {-2147483648LL, "050000008080"},
        {std::numeric_limits<int64_t>::max(), "08ffffffffffffff7f"},
        {std::numeric_limits<int64_t>::min(), "09000000000000008080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CScript script;
        script.PushInt64(c.value);
        EXPECT_EQ(HexOf(script), c.script);
    }
}

// With minimal set, a last byte that holds nothing but a sign or zero is refused unless the byte
// before it has its top bit set: 0500 fails, ff00 is 255. Without it, 80 is a negative zero and
// reads as 0. The size limit is a separate rule: 0000008000 overflows at 4 bytes and is 2147483648
// at 5, and five zero bytes overflow at 4 even with minimal off.
TEST(ScriptNumberTest, DecodeTable)
{
    const struct {
        const char* bytes;
        bool minimal;
        size_t max_size;
        int64_t value;
        const char* error; // null when decoding succeeds
    } cases[] = {
        {"", true, 4, 0, nullptr},
        {"00", true, 4, 0, "non-minimally encoded script number"},
        {"80", true, 4, 0, "non-minimally encoded script number"},
        {"0500", true, 4, 0, "non-minimally encoded script number"},
        {"0080", true, 4, 0, "non-minimally encoded script number"},
        {"ff00", true, 4, 255, nullptr},
        {"8080", true, 4, -128, nullptr},
        {"81", true, 4, -1, nullptr},
        {"00", false, 4, 0, nullptr},
        {"80", false, 4, 0, nullptr},
        {"0500", false, 4, 5, nullptr},
        {"ffffff7f", true, 4, 2147483647, nullptr},
        {"ffffffff", true, 4, -2147483647, nullptr},
        {"0000008000", true, 4, 0, "script number overflow"},
        {"0000008000", true, 5, 2147483648LL, nullptr},
        {"ffffffff7f", true, 5, 549755813887LL, nullptr},
        {"0000000000", false, 4, 0, "script number overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<unsigned char> bytes = FromHex(c.bytes);
        if (c.error == nullptr) {
            EXPECT_EQ(CScriptNumber(bytes, c.minimal, c.max_size).GetInt64(), c.value);
            continue;
        }
        // Both kinds of failure throw the same type, so the message is compared to tell them
        // apart.
        try {
            (void)CScriptNumber(bytes, c.minimal, c.max_size);
            ADD_FAILURE() << "no error";
        } catch (const scriptnum_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The values stay within plus or minus 2147483647, the largest magnitude four bytes can hold once
// the sign has taken the top bit. The free function and the member Encode must agree byte for
// byte.
TEST(ScriptNumberTest, EncodingIsMinimalAndReadsBack)
{
    const int64_t values[] = {0,   1,    -1,    127,   128,    -128,    255,        256,        -255,
                              32767, 32768, -32768, 65535, 8388607, -8388608, 2147483647, -2147483647};
    for (const int64_t v : values) {
        SCOPED_TRACE(v);
        const std::vector<unsigned char> enc = EncodeScriptNumber(v);
        EXPECT_EQ(CScriptNumber(enc, true).GetInt64(), v);
        EXPECT_EQ(CScriptNumber(v).Encode(), enc);
    }
}

// GetInt32 saturates at the nearer limit. Keeping the low 32 bits instead would turn 2^40 into 0.
TEST(ScriptNumberTest, Int32Clamps)
{
    EXPECT_EQ(CScriptNumber(int64_t{1} << 40).GetInt32(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(CScriptNumber(-(int64_t{1} << 40)).GetInt32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(CScriptNumber(-5).GetInt32(), -5);
}

TEST(ScriptSmallIntTest, Conversions)
{
    EXPECT_EQ(CScript::SmallIntToOpcode(0), OP_ZERO);
    EXPECT_EQ(CScript::SmallIntToOpcode(1), OP_1);
    EXPECT_EQ(CScript::SmallIntToOpcode(16), OP_16);
    EXPECT_EQ(CScript::OpcodeToSmallInt(OP_ZERO), 0);
    EXPECT_EQ(CScript::OpcodeToSmallInt(OP_1), 1);
    EXPECT_EQ(CScript::OpcodeToSmallInt(OP_16), 16);
}

// The patterns match the text of the failing assertions, so rewording those conditions breaks this
// test. 17 is the first value past the range, and OP_MINUS1 lies below OP_1: it is refused and not
// converted to -1.
TEST(ScriptSmallIntDeathTest, OutOfRange)
{
    EXPECT_DEATH((void)CScript::SmallIntToOpcode(17), "n >= 0 && n <= 16");
    EXPECT_DEATH((void)CScript::OpcodeToSmallInt(OP_MINUS1), "opcode >= OP_1 && opcode <= OP_16");
}

// 0x21 pushes 33 bytes, the length of a compressed public key, and the 66 digits are those bytes.
// They form no real key, and the counts do not depend on that.
const std::string kKey33 = "21" + std::string(66, '2');

// A single signature check counts 1 in both modes. For a multisig check the accurate mode takes
// the number from the small-integer opcode right before it, 53 giving 3, and falls back to 20 when
// there is none; the inaccurate mode takes 20 regardless. A push that can't be read ends the count
// but keeps what was found before it.
TEST(ScriptSigOpsTest, Table)
{
    const struct {
        std::string script;
        unsigned int accurate;
        unsigned int inaccurate;
    } cases[] = {
        {"", 0, 0},
        {"ac", 1, 1},
        {"acadac", 3, 3},
        {"52" + kKey33 + kKey33 + kKey33 + "53ae", 3, 20},   // 2-of-3
        {"60af", 16, 20},                                      // OP_16 CHECKMULTISIGVERIFY
        {"ae", 20, 20},                                        // nothing before it
        {"00ae", 20, 20},                                      // OP_ZERO is not a key count
        {"4f" "ae", 20, 20},                                   // nor is -1
        {"61" "ae", 20, 20},                                   // nor the opcode after OP_16
        {"02abac" "ac", 1, 1},                                 // an 0xac inside data does not count
        {"ac" "05ab" "ac", 1, 1},                              // a truncated push hides what follows
        {"03ab" "ac", 0, 0},
        {"d1" "0101" "0102" "0103" "6d75" "ac", 1, 1},       // key-value opcodes count nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const CScript script = ScriptFromHex(c.script);
        EXPECT_EQ(script.CountSigOps(true), c.accurate);
        EXPECT_EQ(script.CountSigOps(false), c.inaccurate);
    }
}

// A witness program is a version opcode, 00 or 51 to 60, and one direct push of 2 to 40 bytes that
// ends the script. The whole script is therefore 4 to 42 bytes long, and the rows of 3 and 43
// bytes fall just outside.
TEST(ScriptWitnessProgramTest, Table)
{
    const std::string p20(40, 'a');
    const struct {
        std::string script;
        bool ok;
        int version;
        std::string program;
    } cases[] = {
        {"0014" + p20, true, 0, p20},
        {"5102abcd", true, 1, "abcd"},
        {"6028" + std::string(80, 'b'), true, 16, std::string(80, 'b')},   // 42 bytes
        {"0020" + std::string(64, 'c'), true, 0, std::string(64, 'c')},
        {"5101ab", false, 0, ""},                                           // three bytes
        {"0015" + p20, false, 0, ""},                                       // length byte does not match
        {"4f14" + p20, false, 0, ""},                                       // -1 is no version
        {"5014" + p20, false, 0, ""},                                       // nor is OP_RESERVED
        {"0029" + std::string(82, 'b'), false, 0, ""},                      // 43 bytes
        {"004c14" + p20, false, 0, ""},                                     // not a direct push
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The starting values -7 and 9 show that a failed parse leaves both outputs as the caller
        // set them.
        int version = -7;
        std::vector<unsigned char> program = {9};
        EXPECT_EQ(ScriptFromHex(c.script).ParseWitnessProgram(version, program), c.ok);
        if (c.ok) {
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(ToHex(program), c.program);
        } else {
            EXPECT_EQ(version, -7);
            EXPECT_EQ(ToHex(program), "09");
        }
    }
}

// The flag says whether to look past a key-value prefix. With false just the bare template
// matches; with true the same template behind put matches too. The template itself is exact in
// both modes: one byte more, 88 in place of 87, or the hash pushed as 4c14 instead of 14 is no
// match.
TEST(ScriptShapeTest, ScriptHashAndWitnessScriptHash)
{
    const std::string p2sh = "a914" + std::string(40, '2') + "87";
    const std::string p2wsh = "0020" + std::string(64, '3');
    const std::string put = "d1" "0101" "0102" "0103" "6d75";
    const struct {
        std::string script;
        bool sh_plain, sh_look, wsh_plain, wsh_look;
    } cases[] = {
        {p2sh, true, true, false, false},
        {p2wsh, false, false, true, true},
        {put + p2sh, false, true, false, false},
        {put + p2wsh, false, false, false, true},
        {p2sh + "00", false, false, false, false},
        {"a914" + std::string(40, '2') + "88", false, false, false, false},
        {"a9" "4c14" + std::string(40, '2') + "87", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const CScript s = ScriptFromHex(c.script);
        EXPECT_EQ(s.IsScriptHashOutput(false), c.sh_plain);
        EXPECT_EQ(s.IsScriptHashOutput(true), c.sh_look);
        EXPECT_EQ(s.IsWitnessScriptHashOutput(false), c.wsh_plain);
        EXPECT_EQ(s.IsWitnessScriptHashOutput(true), c.wsh_look);
    }
}

// Opcodes up to 60 count as pushes, so 50 passes although it pushes no data, and 61 is the first
// that fails. A push that runs past the end fails too.
TEST(ScriptPushOnlyTest, Table)
{
    const struct {
        const char* script;
        bool push_only;
    } cases[] = {
        {"", true},       {"00", true},    {"50", true},       {"4f5160", true},  {"02abcd4c01ff", true},
        {"61", false},    {"0051" "76", false}, {"02ab", false}, {"4d01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(ScriptFromHex(c.script).HasOnlyPushes(), c.push_only);
    }
    // From a position: the pushes after a leading non-push.
    const CScript s = ScriptFromHex("76" "51" "01ab");
    EXPECT_FALSE(s.HasOnlyPushes());
    EXPECT_TRUE(s.HasOnlyPushesFrom(s.begin() + 1));
    EXPECT_TRUE(s.HasOnlyPushesFrom(s.end()));
}

// Matches are tried at operation boundaries, not at any byte. In 0201ab the pattern 01ab begins at
// offset 1, inside a two-byte push, and stays; in 5101ab5201ab it stands at offsets 1 and 4, so
// both copies go and 5152 is left. An empty pattern removes nothing.
TEST(ScriptRemoveTest, Table)
{
    const struct {
        const char* script;
        const char* sub;
        int removed;
        const char* after;
    } cases[] = {
        {"01ab01ab51", "01ab", 2, "51"},
        {"0201ab", "01ab", 0, "0201ab"},            // would start inside a push
        {"01ab01ab51", "", 0, "01ab01ab51"},
        {"5101ab5201ab", "01ab", 2, "5152"},
        {"01ab01ab01ab", "01ab", 3, ""},
        {"ab", "ab", 1, ""},
        {"6a01ab03ab", "01ab", 1, "6a03ab"},       // the truncated tail is copied unchanged
        {"03ab01ab", "01ab", 0, "03ab01ab"},       // the match would lie inside the push
        {"51", "5151", 0, "51"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " / " + c.sub);
        CScript script = ScriptFromHex(c.script);
        EXPECT_EQ(RemoveScriptOccurrences(script, ScriptFromHex(c.sub)), c.removed);
        EXPECT_EQ(HexOf(script), c.after);
    }
}

// A script that outgrew the inline area and then shrank keeps its heap
// block; clearing it must give the block back and return it inline.
TEST(ScriptClearTest, ClearedScriptIsInlineAgain)
{
    CScript script;
    // Forty bytes exceed the 28 that fit inline, which forces a heap block; resize(10) shortens
    // the script without giving it back.
    for (int i = 0; i < 40; ++i) script.push_back(static_cast<unsigned char>(i));
    script.resize(10);
    ASSERT_GT(script.capacity(), 28u);
    // The size word also records the mode. An inline script stores its plain size, 1 after the
    // push further down, while a heap script adds 29, one more than the inline capacity, so the
    // two ranges can't overlap.
    ASSERT_EQ(script.TEST_size_word(), 10u + 29u); // heap mode
    script.clear();
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(script.capacity(), 28u);
    EXPECT_EQ(script.TEST_size_word(), 0u);
    script.push_back(7); // usable inline afterwards
    EXPECT_EQ(script.TEST_size_word(), 1u);

    CScript small(script.begin(), script.end());
    small.clear(); // already inline
    EXPECT_EQ(small.TEST_size_word(), 0u);
}

TEST(ScriptErrorTest, Messages)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {SE_OK, "No error"},
        {SE_UNKNOWN, "unknown error"},
        {SE_FALSE_RESULT, "Script evaluated without error but finished with a false/empty top stack element"},
        {SE_STACK_UNDERFLOW, "Operation not valid with the current stack size"},
        {SE_PUBKEY_COUNT, "Pubkey count negative or limit exceeded"},
        {SE_WITNESS_P2SH_SCRIPTSIG, "Witness requires only-redeemscript scriptSig"},
        {SE_SIG_IN_SCRIPTCODE, "Signature is found in scriptCode"},
        {43, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(DescribeScriptError(c.code), c.text);
    }
    // Pins the end of the numbering, which makes 43 in the table the first code past it. Inserting
    // or dropping an earlier code would shift this value.
    EXPECT_EQ(SE_SIG_IN_SCRIPTCODE, 42);
}

} // namespace
