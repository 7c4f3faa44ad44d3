/*
 * Runs the key-value script parser, its builders, the namespace id derivation and the
 * redeem-script signature-operation count on scripts written out as hex. Hand-assembled bytes come
 * first, so the parser is judged without help from the builders; what the builders make is then
 * checked against such bytes and parsed back. Ids are recomputed by a separate hashing helper
 * rather than pasted in as constants. The accessors abort on a script of the wrong kind, so the
 * tests establish the kind before they read arguments.
 */
#include <script/script.h>

#include "common/test_util.h"

#include <crypto/ripemd160.h>
#include <crypto/sha256.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

std::string HexOf(const CScript& s) { return ToHex(std::vector<uint8_t>(s.begin(), s.end())); }

// The operation scripts as the builders lay them out, assembled by hand.
const char* const kKeyHash = "76a914" "1111111111111111111111111111111111111111" "88ac";
// Opcode 0xa9, a push of 20 bytes (0x14) and a closing 0x87, which is the script-hash form.
const char* const kScriptHash = "a914" "2222222222222222222222222222222222222222" "87";
// The leading 0x00 is a complete one-byte push, so a parser looking for the end of the drop run
// meets a push here rather than an ordinary opcode.
const char* const kWitness = "0014" "3333333333333333333333333333333333333333";

TEST(YeltScriptTest, ParsesOperations)
{
    // 0x15 is the push length, and the 21 bytes it covers are 0x21 and twenty times 0xaa. The
    // expected arguments use ns.substr(2) to drop the two hex digits of that length.
    const std::string ns = "1521" + std::string(40, 'a'); // a 21-byte push
    const struct {
        std::string script;
        unsigned int opcode;
        // Arguments in script order, as bare data without their push lengths: the namespace first,
        // then the display name or key, then the value for a put.
        std::vector<std::string> args;
        // What must remain once the opcode, arguments and drop run are removed. The cut falls one
        // byte before the end of the first operation that is not a drop, or of the last drop if
        // the script ends there. For a one-byte opcode that is its own start; for the 33-byte push
        // in the last case it is the final data byte 99, leaving 99ac.
        std::string address;
    } cases[] = {
        // put: three pushes, 2DROP DROP, key-hash address
        {"d1" + ns + "036b6579" "0376616c" "6d75" + kKeyHash, OP_YELT_PUT,
         {ns.substr(2), "6b6579", "76616c"}, kKeyHash},
        // registration with a script-hash address
        {"d0" + ns + "046e616d65" "6d" + kScriptHash, OP_YELT_NAMESPACE, {ns.substr(2), "6e616d65"}, kScriptHash},
        // delete with a witness address (starts with the one-byte push 0x00)
        {"d2" + ns + "036b6579" "6d" + kWitness, OP_YELT_DELETE, {ns.substr(2), "6b6579"}, kWitness},
        // a longer drop run is skipped whole
        {"d0" "0101" "0102" "6d6d6175" + std::string(kScriptHash), OP_YELT_NAMESPACE, {"01", "02"}, kScriptHash},
        // nothing after the drop run: the address is the last drop opcode
        {"d0" "0101" "0102" "6d", OP_YELT_NAMESPACE, {"01", "02"}, "6d"},
        // a data push after the run: the cut lands on its last data byte
        {"d1" "0101" "0102" "0103" "6d75" "21" + std::string(64, '4') + "99" "ac", OP_YELT_PUT, {"01", "02", "03"},
         "99ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const CYeltScript parsed(ScriptFromHex(c.script));
        // Has to stop the test on failure, because the accessors below would abort the whole
        // process on a script that did not parse.
        ASSERT_TRUE(parsed.isYeltOp());
        EXPECT_EQ(static_cast<unsigned int>(parsed.GetOpcode()), c.opcode);
        EXPECT_EQ(ToHex(parsed.GetNamespaceArg()), c.args[0]);
        // Second arguments are read through different accessors: a registration carries a display
        // name, while put and delete carry a key.
        if (c.opcode == OP_YELT_NAMESPACE) {
            EXPECT_TRUE(parsed.IsNamespaceOp());
            EXPECT_EQ(ToHex(parsed.GetDisplayNameArg()), c.args[1]);
        } else {
            EXPECT_TRUE(parsed.isAnyUpdate());
            EXPECT_EQ(ToHex(parsed.GetKeyArg()), c.args[1]);
        }
        if (c.opcode == OP_YELT_PUT) {
            EXPECT_EQ(ToHex(parsed.GetValueArg()), c.args[2]);
        }
        EXPECT_EQ(HexOf(parsed.GetAddressScript()), c.address);
    }
}

TEST(YeltScriptTest, NotOperations)
{
    const std::string cases[] = {
        "",
        kKeyHash,                                             // plain address script
        "d1" "0101" "0102" "6d75" + std::string(kKeyHash),   // put with two arguments
        "d0" "0101" "0102",                                   // no drop run
        "d1" "0101" "51" "0102" "0103" "6d75" "76",           // OP_1 is not a push here
        "01d1" "0101" "0102" "0103" "6d75" "76",              // the candidate is the first opcode
        "d1" "0101" "0102" "03ab",                            // truncated push among the arguments
        "76" "0101" "0102" "6d" + std::string(kKeyHash),      // not a key-value opcode
        "d2" "0101" "0102" "0103" "6d" "76",                  // delete with three arguments
    };
    for (const std::string& hex : cases) {
        SCOPED_TRACE(hex);
        const CScript script = ScriptFromHex(hex);
        const CYeltScript parsed(script);
        EXPECT_FALSE(parsed.isYeltOp());
        // A script that is no operation comes back whole as its own address script, even when it
        // begins with a key-value opcode, so callers can use the result without testing the kind
        // first.
        EXPECT_EQ(HexOf(parsed.GetAddressScript()), hex);
    }
}

TEST(YeltScriptDeathTest, AccessorsOfTheWrongKind)
{
    const CYeltScript none(ScriptFromHex(kKeyHash));
    // The second macro argument is a pattern searched for in the dying process's error output, so
    // the text of the failed check is part of what is tested.
    EXPECT_DEATH((void)none.GetOpcode(), "isYeltOp");
    // A valid delete with two one-byte arguments: the general accessors would work, and only the
    // value is out of reach.
    const CYeltScript del(ScriptFromHex("d2" "0101" "0102" "6d" "76"));
    ASSERT_TRUE(del.isYeltOp());
    EXPECT_DEATH((void)del.GetValueArg(), "OP_YELT_PUT");
}

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

TEST(YeltScriptTest, BuildersParseBack)
{
    const std::vector<unsigned char> ns(21, 0x1e);
    const std::vector<unsigned char> key = Bytes("key");
    // A one-byte length ends at 255, so 300 bytes need the two-byte form. The test therefore
    // covers a push whose length is not a single opcode byte.
    const std::vector<unsigned char> value(300, 0x77); // needs OP_PUSHDATA2
    const CScript kh = ScriptFromHex(kKeyHash), sh = ScriptFromHex(kScriptHash), wit = ScriptFromHex(kWitness);

    const CScript put = CYeltScript::BuildPut(kh, ns, key, value);
    EXPECT_EQ(HexOf(put).substr(0, 2), "d1");
    const CYeltScript p(put);
    ASSERT_TRUE(p.isYeltOp());
    EXPECT_EQ(p.GetOpcode(), OP_YELT_PUT);
    EXPECT_EQ(p.GetNamespaceArg(), ns);
    EXPECT_EQ(p.GetKeyArg(), key);
    EXPECT_EQ(p.GetValueArg(), value);
    EXPECT_EQ(p.GetAddressScript(), kh);

    const CScript reg = CYeltScript::BuildNamespace(sh, ns, Bytes("name"));
    // The expected bytes are spelled out: 15 pushes the 21-byte namespace, 04 the four letters of
    // the name, and a single 6d drops both arguments.
    EXPECT_EQ(HexOf(reg), "d0" "15" + ToHex(ns) + "046e616d65" "6d" + kScriptHash);
    const CYeltScript r(reg);
    ASSERT_TRUE(r.isYeltOp());
    EXPECT_TRUE(r.IsNamespaceOp());
    // Registrations are kept apart from updates; put and delete are the kinds that count as an
    // update.
    EXPECT_FALSE(r.isAnyUpdate());
    EXPECT_EQ(r.GetDisplayNameArg(), Bytes("name"));
    EXPECT_EQ(r.GetAddressScript(), sh);

    const CScript del = CYeltScript::BuildDelete(wit, ns, key);
    EXPECT_EQ(HexOf(del), "d2" "15" + ToHex(ns) + "036b6579" "6d" + kWitness);
    const CYeltScript d(del);
    ASSERT_TRUE(d.isYeltOp());
    EXPECT_TRUE(d.isAnyUpdate());
    EXPECT_EQ(d.GetKeyArg(), key);
    EXPECT_EQ(d.GetAddressScript(), wit);
}

// The id as the derivation defines it, hashed here step by step.
std::vector<unsigned char> ReferenceId(unsigned char prefix, const std::vector<unsigned char>& data)
{
    unsigned char sha[32];
    // SHA-256 first and RIPEMD-160 over its 32-byte result. With the prefix byte in front, the id
    // is 1 + 20 = 21 bytes long.
    CSha256Context().Update(data.data(), data.size()).Finish(sha);
    unsigned char rmd[20];
    CRipemd160Context().Update(sha, sizeof(sha)).Finish(rmd);
    std::vector<unsigned char> id{prefix};
    id.insert(id.end(), rmd, rmd + 20);
    return id;
}

TEST(YeltNamespaceIdTest, DerivationData)
{
    const uint256 txid = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const std::vector<unsigned char> stored(txid.begin(), txid.end());
    ASSERT_EQ(stored[0], 0xff); // stored order is the reverse of the hex text
    const std::vector<unsigned char> main_prefix{30};

    const struct {
        uint32_t index;
        bool append;
        // Text expected after the 32 transaction id bytes before hashing. Index 10 adds the two
        // characters "10", not a binary number; with append off nothing is added.
        std::string suffix;
    } cases[] = {
        {0, true, "0"}, {7, true, "7"}, {10, true, "10"}, {12, true, "12"},
        {0x80000000u, true, "-2147483648"}, // read as a signed 32-bit number
        {7, false, ""}, {10, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<unsigned char> data = stored;
        data.insert(data.end(), c.suffix.begin(), c.suffix.end());
        const std::vector<unsigned char> id = DeriveNamespaceId(txid, c.index, main_prefix, c.append);
        ASSERT_EQ(id.size(), YELT_LENGTH);
        EXPECT_EQ(id[0], 30);
        EXPECT_EQ(ToHex(id), ToHex(ReferenceId(30, data)));
    }
    // Without the index every output of a transaction gives the same id.
    EXPECT_EQ(DeriveNamespaceId(txid, 1, main_prefix, false), DeriveNamespaceId(txid, 2, main_prefix, false));
    // With the index appended, outputs 1 and 2 hash different data and get different ids.
    EXPECT_NE(DeriveNamespaceId(txid, 1, main_prefix, true), DeriveNamespaceId(txid, 2, main_prefix, true));
    EXPECT_EQ(DeriveNamespaceId(txid, 1, {53}, true)[0], 53);
}

TEST(YeltNamespaceIdTest, RebuildKeepsNameAndAddress)
{
    const CScript sh = ScriptFromHex(kScriptHash);
    // Stands in for the id, which depends on the transaction id and so cannot be known when the
    // script is first built. Having the final length already keeps the script size unchanged when
    // the real id replaces it.
    const std::vector<unsigned char> placeholder(YELT_LENGTH, 0);
    const CScript reg = CYeltScript::BuildNamespace(sh, placeholder, Bytes("my name"));
    const uint256 txid = uint256S("abcdef");
    std::vector<unsigned char> id;
    const CScript rebuilt = CYeltScript::RebuildNamespaceScript(reg, txid, 3, id, {70}, true);
    EXPECT_EQ(id, DeriveNamespaceId(txid, 3, {70}, true));
    EXPECT_EQ(rebuilt.size(), reg.size());
    EXPECT_EQ(rebuilt, CYeltScript::BuildNamespace(sh, id, Bytes("my name")));
}

TEST(YeltNamespaceIdDeathTest, RebuildNeedsARegistration)
{
    // Parses as an operation but not as a registration, so it gets past the check that stops the
    // plain address script below.
    const CScript put = CYeltScript::BuildPut(ScriptFromHex(kKeyHash), std::vector<unsigned char>(21, 1),
                                              Bytes("k"), Bytes("v"));
    std::vector<unsigned char> id;
    EXPECT_DEATH((void)CYeltScript::RebuildNamespaceScript(put, uint256(), 0, id, {30}, false), "");
    EXPECT_DEATH((void)CYeltScript::RebuildNamespaceScript(ScriptFromHex(kKeyHash), uint256(), 0, id, {30}, false),
                 "isYeltOp");
}

TEST(YeltScriptTest, DisplayNameKey) { EXPECT_EQ(YELT_DISPLAY_NAME_KEY, "_YELT_NAME_"); }

TEST(YeltScriptTest, RedeemScriptSigOps)
{
    // The lengths add up to 1 + 1 + 33 + 1 + 1 = 37 bytes, hence the 25 that pushes it in the
    // cases. The OP_1 before OP_CHECKMULTISIG makes the exact count 1.
    const std::string ms = "51" "21" + std::string(66, '2') + "51ae"; // OP_1 <key> OP_1 OP_CHECKMULTISIG
    const std::string sig = "47" + std::string(142, '3');
    // Puts a key-value prefix in front of a script-hash address; the count has to look through it
    // and match the bare script-hash output.
    const CScript kv_p2sh = CYeltScript::BuildPut(ScriptFromHex(kScriptHash), {1}, {2}, {3});
    const struct {
        CScript output;
        std::string script_sig;
        unsigned int count;
    } cases[] = {
        {kv_p2sh, sig + "25" + ms, 1},
        {ScriptFromHex(kScriptHash), sig + "25" + ms, 1},
        {kv_p2sh, sig + "76" + "25" + ms, 0},         // OP_DUP: not push-only
        {kv_p2sh, "", 0},
        {kv_p2sh, sig + "26" + ms, 0},                // a truncated push
        {kv_p2sh, "25" + ms + "51", 0},               // the last operation pushes nothing
        {ScriptFromHex("acac"), "25" + ms, 2},        // not script hash: the output's own count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HexOf(c.output) + " / " + c.script_sig);
        // The redeem script is taken from the last push of the input script. In the truncated case
        // 26 announces 38 bytes where 37 follow, so there is no redeem script to count and the
        // result is 0.
        EXPECT_EQ(c.output.CountRedeemScriptSigOps(ScriptFromHex(c.script_sig)), c.count);
    }
}

} // namespace
