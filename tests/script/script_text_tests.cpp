/*
 * Checks the names of opcodes and the scan that decides whether a script holds valid opcodes
 * alone. One table pins exact names, a loop then checks the prefix over a whole range, and the
 * last table runs HasOnlyValidOpcodes on scripts decoded from hex.
 */
#include <script/script_text.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;

CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

TEST(OpcodeNameTest, Table)
{
    // The parameter is wider than a byte, so 0x100 must give OP_UNKNOWN and not wrap round to the
    // name of 0x00.
    const struct {
        unsigned int opcode;
        const char* name;
    } cases[] = {
        {0x00, "0"},
        {0x01, "OP_UNKNOWN"}, // direct pushes have no names
        {0x4b, "OP_UNKNOWN"},
        {0x4c, "OP_PUSHDATA1"},
        {0x4d, "OP_PUSHDATA2"},
        {0x4e, "OP_PUSHDATA4"},
        {0x4f, "-1"},
        {0x50, "OP_RESERVED"},
        {0x51, "1"},
        {0x5a, "10"},
        {0x60, "16"},
        {0x61, "OP_NOP"},
        {0x6a, "OP_RETURN"},
        {0x76, "OP_DUP"},
        {0x89, "OP_RESERVED1"},
        {0x92, "OP_0NOTEQUAL"},
        {0xa2, "OP_GREATERTHANOREQUAL"},
        {0xa9, "OP_HASH160"},
        {0xac, "OP_CHECKSIG"},
        {0xaf, "OP_CHECKMULTISIGVERIFY"},
        {0xb0, "OP_NOP1"},
        {0xb1, "OP_CHECKLOCKTIMEVERIFY"},
        {0xb2, "OP_CHECKSEQUENCEVERIFY"},
        {0xb3, "OP_NOP4"},
        {0xb9, "OP_NOP10"},
        {0xba, "OP_UNKNOWN"},
        {0xcf, "OP_UNKNOWN"},
        {0xd0, "OP_YELT_NAMESPACE"},
        {0xd1, "OP_YELT_PUT"},
        {0xd2, "OP_YELT_DELETE"},
        {0xd3, "OP_UNKNOWN"},
        {0xfe, "OP_UNKNOWN"},
        {0xff, "OP_INVALIDOPCODE"},
        {0x100, "OP_UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetOpcodeName(c.opcode), c.name) << std::hex << c.opcode;
    }
}

TEST(OpcodeNameTest, EveryNamedOpcodeBetweenNopAndNop10HasAnOpName)
{
    // The text forms strip "OP_" from this range and rely on it being there.
    for (unsigned int op = OP_NOP; op <= OP_NOP10; ++op) {
        EXPECT_EQ(std::string(GetOpcodeName(op)).compare(0, 3, "OP_"), 0) << std::hex << op;
        // OP_UNKNOWN starts with "OP_" as well, so the prefix check alone would miss a gap in the
        // names.
        EXPECT_STRNE(GetOpcodeName(op), "OP_UNKNOWN") << std::hex << op;
    }
}

TEST(ValidOpcodesTest, Table)
{
    // The two length bytes after 4d are little-endian: 000c is 0x0c00, or 3072, the longest push
    // accepted, and 010c is 3073. Each byte takes two hex digits, hence the factor 2.
    const std::string push3072 = "4d000c" + std::string(2 * 3072, 'a');
    const std::string push3073 = "4d010c" + std::string(2 * 3073, 'a');
    const struct {
        std::string script;
        bool valid;
    } cases[] = {
        {"", true},
        {"76a988ac", true},
        {"b9", true},              // last valid opcode
        {"ba", false},             // first one above it
        {"d0", false},             // key-value opcodes fail
        {"d1", false},
        {"d2", false},
        {"0101d1", false},         // also after a push
        {"ff", false},
        {"02ab", false},           // truncated push
        {"4c", false},             // missing length
        {"4c01", false},
        {"0201d1", true},          // 0xd1 as push data is fine
        {push3072, true},
        {push3073, false},
    };
    for (const auto& c : cases) {
        // Prints the first 16 characters, since the long rows run to more than 6000 digits.
        EXPECT_EQ(HasOnlyValidOpcodes(ScriptFromHex(c.script)), c.valid) << c.script.substr(0, 16);
    }
}

} // namespace
