/*
 * Checks how output scripts are recognised, turned into destinations and built back again,
 * together with script hashes and the address text hook. Scripts are written as assembly text or
 * hex and passed to the classifier and the destination readers, often with outputs filled
 * beforehand so that a missing write shows. PutPrefixed places a put in front of a script:
 * recognition looks through it, while a hash of the whole script does not. The hook is state that
 * outlasts a call, so its tests reset it on the way out.
 */
#include <script/standard.h>

#include <script/pubkey.h>
#include <script/script.h>
#include <util/hash.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"
#include "script_test_util.h"

namespace {

using script_test::Asm;
using script_test::B;
using script_test::Bytes;
using script_test::Hex;
using script_test::ScriptFromHex;
using yelt_test::ToHex;

// Key-shaped bytes: the classifier looks at lengths only, never at points.
const std::string kKeyA = "02" + std::string(64, 'a');
const std::string kKeyB = "03" + std::string(64, 'b');
const std::string kKeyC = "02" + std::string(64, 'c');
// 65 bytes, the length of an uncompressed key; header 0x04 goes with it, as 0x02 and 0x03 go with
// 33 bytes.
const std::string kKeyLong = "04" + std::string(128, 'd');
const std::string kHash20 = std::string(40, '1');
const std::string kHash32 = std::string(64, '2');

// A public key that is a point of the curve (the generator), compressed and not.
const std::string kGenerator = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
// The same X as above, followed by Y. Y ends in b8 and is even, which is what the compressed
// header 02 says.
const std::string kGeneratorFull =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

CScript PutPrefixed(const CScript& address)
{
    // The 21 bytes, the key and the value are fixed filler; the tests depend only on a put
    // standing in front of the address script.
    return CYeltScript::BuildPut(address, Bytes(21, 0x35), B("6b6579"), B("76616c7565"));
}

std::string Push(const std::string& hex) { return "[" + hex + "]"; }

Bytes Hash160Bytes(const Bytes& b)
{
    const Blob160 h = Hash160(b);
    return Bytes(h.begin(), h.end());
}

TEST(OutputTypeNameTest, Table)
{
    const char* const names[] = {"nonstandard", "pubkey", "pubkeyhash",
                                 "scripthash", "multisig", "nulldata",
                                 "witness_v0_scripthash", "witness_v0_keyhash", "witness_unknown"};
    // Names are looked up by numeric value, so reordering the enum breaks this table. A value
    // outside 0 to 8 gives a null pointer, which a caller must not use as text.
    for (int type = 0; type <= 8; ++type) EXPECT_STREQ(GetOutputTypeName(type), names[type]) << type;
    EXPECT_EQ(GetOutputTypeName(9), nullptr);
    EXPECT_EQ(GetOutputTypeName(-1), nullptr);
}

// ---------------------------------------------------------------------------
// ClassifyScript

constexpr ScriptType kCallerType = static_cast<ScriptType>(77);

struct ClassifyCase {
    const char* what;
    CScript script;
    bool result;
    // For a script that leaves the type unwritten this is kCallerType, a value outside the nine
    // that have names.
    ScriptType type;
    std::vector<std::string> solutions; // hex
};

TEST(ClassifyScriptTest, Table)
{
    const CScript p2pkh = Asm("DUP HASH160 " + Push(kHash20) + " EQUALVERIFY CHECKSIG");
    const CScript p2sh = Asm("HASH160 " + Push(kHash20) + " EQUAL");
    // The result and the type are separate answers. A multisig whose counts do not fit returns
    // false but keeps ST_MULTISIG and its solutions: "m above n" asks for 3 of 2, "n above the key
    // count" claims 3 where 2 keys are given. A version 0 program of 25 bytes is neither 20 nor 32
    // long, so it returns false with the type untouched and the solutions emptied. The script hash
    // form has to match byte for byte and refuses a PUSHDATA1 push, whereas a key may be pushed
    // that way.
    const ClassifyCase cases[] = {
        {"key hash", p2pkh, true, ST_PUBKEYHASH, {kHash20}},
        {"key hash of 19 bytes", Asm("DUP HASH160 " + Push(std::string(38, '1')) + " EQUALVERIFY CHECKSIG"), false,
         ST_NONSTANDARD, {}},
        {"key hash with a trailing opcode", Asm("DUP HASH160 " + Push(kHash20) + " EQUALVERIFY CHECKSIG NOP"), false,
         ST_NONSTANDARD, {}},
        {"key hash behind a put", PutPrefixed(p2pkh), true, ST_PUBKEYHASH, {kHash20}},
        {"script hash", p2sh, true, ST_SCRIPTHASH, {kHash20}},
        {"script hash behind a put", PutPrefixed(p2sh), true, ST_SCRIPTHASH, {kHash20}},
        {"script hash with PUSHDATA1", ScriptFromHex("a94c14" + kHash20 + "87"), false, ST_NONSTANDARD, {}},
        {"compressed key", Asm(Push(kKeyA) + " CHECKSIG"), true, ST_PUBKEY, {kKeyA}},
        {"65-byte key", Asm(Push(kKeyLong) + " CHECKSIG"), true, ST_PUBKEY, {kKeyLong}},
        {"key in a PUSHDATA1 push", ScriptFromHex("4c21" + kKeyA + "ac"), true, ST_PUBKEY, {kKeyA}},
        {"32-byte push and CHECKSIG", Asm(Push(kHash32) + " CHECKSIG"), false, ST_NONSTANDARD, {}},
        {"66-byte push and CHECKSIG", Asm(Push(kKeyLong + "ee") + " CHECKSIG"), false, ST_NONSTANDARD, {}},
        {"data carrier", Asm("RETURN [01020304]"), true, ST_NULLDATA, {}},
        {"bare RETURN", Asm("RETURN"), true, ST_NULLDATA, {}},
        {"RETURN with small numbers", Asm("RETURN 1 16 [ff]"), true, ST_NULLDATA, {}},
        {"RETURN and NOP", Asm("RETURN NOP"), false, ST_NONSTANDARD, {}},
        {"RETURN and a truncated push", ScriptFromHex("6a05ab"), false, ST_NONSTANDARD, {}},
        {"put whose address script is a data carrier", PutPrefixed(Asm("RETURN [01020304]")), false, ST_NONSTANDARD,
         {}},
        {"1-of-2 multisig", Asm("1 " + Push(kKeyA) + " " + Push(kKeyB) + " 2 CHECKMULTISIG"), true, ST_MULTISIG,
         {"01", kKeyA, kKeyB, "02"}},
        {"2-of-3 multisig with a long key",
         Asm("2 " + Push(kKeyA) + " " + Push(kKeyLong) + " " + Push(kKeyC) + " 3 CHECKMULTISIG"), true, ST_MULTISIG,
         {"02", kKeyA, kKeyLong, kKeyC, "03"}},
        {"multisig behind a put", PutPrefixed(Asm("1 " + Push(kKeyA) + " 1 CHECKMULTISIG")), true, ST_MULTISIG,
         {"01", kKeyA, "01"}},
        {"m above n", Asm("3 " + Push(kKeyA) + " " + Push(kKeyB) + " 2 CHECKMULTISIG"), false, ST_MULTISIG,
         {"03", kKeyA, kKeyB, "02"}},
        {"n above the key count", Asm("1 " + Push(kKeyA) + " " + Push(kKeyB) + " 3 CHECKMULTISIG"), false,
         ST_MULTISIG, {"01", kKeyA, kKeyB, "03"}},
        {"m of zero", Asm("0 0 CHECKMULTISIG"), false, ST_MULTISIG, {"00", "00"}},
        {"keys cut short", ScriptFromHex("5121" + kKeyA + "21" + kKeyB.substr(0, 10)), false, ST_NONSTANDARD, {}},
        {"no count after the keys", Asm("1 " + Push(kKeyA) + " CHECKMULTISIG"), false, ST_NONSTANDARD, {}},
        {"key hash witness", Asm("0 " + Push(kHash20)), true, ST_WITNESS_V0_KEYHASH, {kHash20}},
        {"script hash witness", Asm("0 " + Push(kHash32)), true, ST_WITNESS_V0_SCRIPTHASH, {kHash32}},
        {"key hash witness behind a put", PutPrefixed(Asm("0 " + Push(kHash20))), true, ST_WITNESS_V0_KEYHASH,
         {kHash20}},
        {"version 0 of 25 bytes", Asm("0 " + Push(std::string(50, '3'))), false, kCallerType, {}},
        {"version 1", Asm("1 [abcd]"), true, ST_WITNESS_UNKNOWN, {"01", "abcd"}},
        {"version 16 of 40 bytes", Asm("16 " + Push(std::string(80, '4'))), true, ST_WITNESS_UNKNOWN,
         {"10", std::string(80, '4')}},
        {"empty script", CScript(), false, ST_NONSTANDARD, {}},
        {"lone CHECKSIG", Asm("CHECKSIG"), false, ST_NONSTANDARD, {}},
    };
    for (const ClassifyCase& c : cases) {
        ScriptType type = kCallerType;
        // Stale on purpose: this entry has to be gone after the call, even when the script is
        // refused.
        ScriptSolutions solutions = {B("99")};
        EXPECT_EQ(ClassifyScript(c.script, type, solutions), c.result) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        std::vector<std::string> hex;
        for (const Bytes& s : solutions) hex.push_back(ToHex(s));
        EXPECT_EQ(hex, c.solutions) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Destinations

WitnessUnknown Unknown(uint32_t version, const Bytes& program)
{
    WitnessUnknown u;
    u.version = version;
    u.length = static_cast<uint32_t>(program.size());
    // The copy does not check the size of the fixed array; the longest program used here has 40
    // bytes. The length has to be set with it, since it tells which bytes count in comparisons.
    std::copy(program.begin(), program.end(), u.program);
    return u;
}

struct BuildCase {
    CTxDestination destination;
    std::string script; // hex
    ScriptType type;
};

TEST(DestinationScriptTest, EveryFormBuildsItsScriptAndComesBack)
{
    // Versions 1 to 16 are written as opcodes 0x51 to 0x60, and version 0 as 0x00. Version 16 with
    // 40 bytes thus gives 60, then 28 (40 in hex) as the push length, then the program.
    const BuildCase cases[] = {
        {CKeyID(Blob160::FromByteVector(B(kHash20))), "76a914" + kHash20 + "88ac", ST_PUBKEYHASH},
        {CScriptID(Blob160::FromByteVector(B(kHash20))), "a914" + kHash20 + "87", ST_SCRIPTHASH},
        {WitnessV0ScriptHash(uint256(FixedBlob<256>::FromByteVector(B(kHash32)))), "0020" + kHash32,
         ST_WITNESS_V0_SCRIPTHASH},
        {WitnessV0KeyHash(Blob160::FromByteVector(B(kHash20))), "0014" + kHash20, ST_WITNESS_V0_KEYHASH},
        {Unknown(1, B("abcd")), "5102abcd", ST_WITNESS_UNKNOWN},
        {Unknown(16, Bytes(40, 0x44)), "6028" + std::string(80, '4'), ST_WITNESS_UNKNOWN},
        {Unknown(7, Bytes(32, 0x55)), "5720" + std::string(64, '5'), ST_WITNESS_UNKNOWN},
    };
    for (const BuildCase& c : cases) {
        const CScript script = BuildDestinationScript(c.destination);
        EXPECT_EQ(Hex(script), c.script);
        EXPECT_TRUE(IsDestinationValid(c.destination));

        // A put in front must change nothing in what is read back, so both forms go through the
        // same checks.
        for (const CScript& candidate : {script, PutPrefixed(script)}) {
            CTxDestination back;
            ASSERT_TRUE(GetDestinationFromScript(candidate, back)) << Hex(candidate);
            EXPECT_TRUE(back == c.destination) << Hex(candidate);

            ScriptType type;
            std::vector<CTxDestination> all;
            int required = -1;
            ASSERT_TRUE(GetDestinationsFromScript(candidate, type, all, required)) << Hex(candidate);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(required, 1);
            ASSERT_EQ(all.size(), 1u);
            EXPECT_TRUE(all[0] == c.destination);
        }
    }
}

TEST(DestinationScriptTest, EmptyDestinationGivesTheEmptyScript)
{
    // A destination without an address still has a defined result here, so a caller has to test
    // for validity or emptiness before paying to the script.
    EXPECT_TRUE(BuildDestinationScript(CNoDestination()).empty());
    EXPECT_FALSE(IsDestinationValid(CNoDestination()));
}

TEST(DestinationScriptTest, PubKeyScriptGivesTheKeyId)
{
    for (const std::string& key : {kGenerator, kGeneratorFull}) {
        CTxDestination d;
        ASSERT_TRUE(GetDestinationFromScript(Asm(Push(key) + " CHECKSIG"), d));
        const CKeyID* id = std::get_if<CKeyID>(&d);
        ASSERT_NE(id, nullptr);
        // The id hashes the key as pushed, so the 33-byte and the 65-byte form of one point give
        // two different ids.
        EXPECT_EQ(ToHex(Bytes(id->begin(), id->end())), ToHex(Hash160Bytes(B(key))));
    }
}

TEST(DestinationScriptTest, NoSingleDestinationLeavesTheTargetAlone)
{
    // A script id that none of the scripts below leads to, so an unwanted write cannot go unseen.
    const CTxDestination before = CScriptID(Blob160::FromByteVector(Bytes(20, 0x77)));
    const CScript scripts[] = {
        Asm("1 " + Push(kKeyA) + " " + Push(kKeyB) + " 2 CHECKMULTISIG"),
        Asm("RETURN [0102]"),
        Asm("NOP"),
        // Length and first byte disagree: 33 bytes under a 65-byte header.
        Asm(Push("04" + std::string(64, 'a')) + " CHECKSIG"),
        Asm(Push("05" + std::string(64, 'a')) + " CHECKSIG"),
    };
    for (const CScript& s : scripts) {
        CTxDestination d = before;
        EXPECT_FALSE(GetDestinationFromScript(s, d)) << Hex(s);
        EXPECT_TRUE(d == before) << Hex(s);
    }
}

TEST(DestinationsFromScriptTest, MultisigListsItsWellFormedKeys)
{
    ScriptType type;
    std::vector<CTxDestination> all;
    int required = 0;

    const std::string bad = "05" + std::string(64, 'e');
    // The malformed key is left out of the list, but the required count still comes from the
    // script: 1, with one key listed out of two.
    ASSERT_TRUE(GetDestinationsFromScript(Asm("1 " + Push(kKeyA) + " " + Push(bad) + " 2 CHECKMULTISIG"), type, all,
                                          required));
    EXPECT_EQ(type, ST_MULTISIG);
    EXPECT_EQ(required, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0] == CTxDestination(CKeyID(Blob160::FromByteVector(Hash160Bytes(B(kKeyA))))));

    ASSERT_TRUE(GetDestinationsFromScript(
        Asm("2 " + Push(kKeyA) + " " + Push(kKeyLong) + " " + Push(kKeyC) + " 3 CHECKMULTISIG"), type, all, required));
    EXPECT_EQ(required, 2);
    ASSERT_EQ(all.size(), 3u);
    // The list keeps the script's order, so index 1 is the second key.
    EXPECT_TRUE(all[1] == CTxDestination(CKeyID(Blob160::FromByteVector(Hash160Bytes(B(kKeyLong))))));

    // Every key malformed: nothing to list.
    EXPECT_FALSE(GetDestinationsFromScript(Asm("1 " + Push(bad) + " 1 CHECKMULTISIG"), type, all, required));
    // The three entries from the call before are gone, so the list is emptied even when the answer
    // is no.
    EXPECT_TRUE(all.empty());
}

TEST(DestinationsFromScriptTest, FalseCasesResetTheOutputs)
{
    struct Case {
        CScript script;
        ScriptType type;
    };
    // The last row has the 25-byte version 0 program for which ClassifyScript leaves the type
    // alone. Here the type comes back as ST_NONSTANDARD, so a caller may read it after a false
    // answer.
    const Case cases[] = {
        {Asm("RETURN [0102]"), ST_NULLDATA},
        {Asm("NOP"), ST_NONSTANDARD},
        {Asm("3 " + Push(kKeyA) + " 1 CHECKMULTISIG"), ST_MULTISIG},
        {Asm("0 " + Push(std::string(50, '3'))), ST_NONSTANDARD},
    };
    for (const Case& c : cases) {
        // No row expects ST_PUBKEY, and the list starts with two entries, so leftovers are
        // noticed.
        ScriptType type = ST_PUBKEY;
        std::vector<CTxDestination> all(2);
        int required = 9;
        EXPECT_FALSE(GetDestinationsFromScript(c.script, type, all, required)) << Hex(c.script);
        EXPECT_EQ(type, c.type) << Hex(c.script);
        EXPECT_TRUE(all.empty());
    }
}

TEST(DestinationOrderTest, IndexFirstThenContent)
{
    const Blob160 low = Blob160::FromByteVector(Bytes(20, 0x01));
    const Blob160 high = Blob160::FromByteVector(Bytes(20, 0xf0));
    // Ordered as a wallet's address book would keep them.
    const std::vector<CTxDestination> ordered = {
        CNoDestination(),   CKeyID(low),          CKeyID(high), CScriptID(low), CScriptID(high),
        WitnessV0KeyHash(low), Unknown(1, B("0102")), Unknown(1, B("010203")), Unknown(2, B("00")),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            // Within one kind the list above must stand in ascending order, because i < j is taken
            // as the expected answer. For unknown witnesses the version goes before the program:
            // version 2 with the single byte 00 follows version 1 with 010203.
            EXPECT_EQ(ordered[i] < ordered[j], ordered[i].index() < ordered[j].index() ||
                                                   (ordered[i].index() == ordered[j].index() && i < j))
                << i << " " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j) << i << " " << j;
        }
    }
    // Equal ids of different kinds are different destinations.
    EXPECT_FALSE(CTxDestination(CKeyID(low)) == CTxDestination(CScriptID(low)));

    // Bytes beyond the program's length do not count.
    WitnessUnknown a = Unknown(3, B("aabb"));
    WitnessUnknown b = a;
    b.program[5] = 0x99;
    EXPECT_TRUE(CTxDestination(a) == CTxDestination(b));
    // Neither may be less than the other. An ordered container treats such a pair as one key, and
    // that has to agree with ==.
    EXPECT_FALSE(CTxDestination(a) < CTxDestination(b) || CTxDestination(b) < CTxDestination(a));
}

// ---------------------------------------------------------------------------
// Script builders

TEST(BuildScriptTest, PubKeyScript)
{
    // 21 and 41 are direct pushes of 33 and 65 bytes, and ac is CHECKSIG.
    EXPECT_EQ(Hex(BuildPubKeyScript(CPubKey(B(kGenerator)))), "21" + kGenerator + "ac");
    EXPECT_EQ(Hex(BuildPubKeyScript(CPubKey(B(kGeneratorFull)))), "41" + kGeneratorFull + "ac");
    // An invalid key is an empty push.
    EXPECT_EQ(Hex(BuildPubKeyScript(CPubKey())), "00ac");
}

TEST(BuildScriptTest, MultisigScript)
{
    const std::vector<CPubKey> keys = {CPubKey(B(kGenerator)), CPubKey(), CPubKey(B(kGeneratorFull))};
    // 52 is the required 2 and 53 the key count 3. The invalid key is written as the empty push 00
    // and is still counted, so the count follows the vector and not the usable keys.
    EXPECT_EQ(Hex(BuildMultisigScript(2, keys)), "5221" + kGenerator + "0041" + kGeneratorFull + "53ae");
    EXPECT_EQ(Hex(BuildMultisigScript(0, {})), "0000ae");
    // The required count is not compared with the number of keys.
    EXPECT_EQ(Hex(BuildMultisigScript(16, {CPubKey(B(kGenerator))})), "6021" + kGenerator + "51ae");
}

TEST(BuildScriptDeathTest, CountsAbove16Stop)
{
    // The small number opcodes end at 16, so 17 is the first value without one. The three calls
    // meet the limit through the key count, the required count and a witness version.
    const std::vector<CPubKey> seventeen(17, CPubKey(B(kGenerator)));
    EXPECT_DEATH((void)BuildMultisigScript(1, seventeen), "n >= 0 && n <= 16");
    EXPECT_DEATH((void)BuildMultisigScript(17, {}), "n >= 0 && n <= 16");
    EXPECT_DEATH((void)BuildDestinationScript(Unknown(17, B("0102"))), "n >= 0 && n <= 16");
}

TEST(BuildScriptTest, WitnessWrapper)
{
    const Bytes id = Hash160Bytes(B(kGenerator));
    const std::string wrapped_key = "0014" + ToHex(id);
    const CScript pubkey_script = Asm(Push(kGenerator) + " CHECKSIG");
    const CScript keyhash_script = Asm("DUP HASH160 " + Push(ToHex(id)) + " EQUALVERIFY CHECKSIG");
    // A key script and the key hash script of the same key share one wrapper: version 0, a push of
    // 20 bytes and the key's hash.
    EXPECT_EQ(Hex(BuildWitnessWrapperScript(pubkey_script)), wrapped_key);
    EXPECT_EQ(Hex(BuildWitnessWrapperScript(keyhash_script)), wrapped_key);
    // Seen through a key-value prefix.
    EXPECT_EQ(Hex(BuildWitnessWrapperScript(PutPrefixed(keyhash_script))), wrapped_key);

    // Anything else: the SHA-256 of the whole script. The script 61 62 63
    // is the text "abc", whose SHA-256 FIPS 180-2 publishes.
    const CScript abc = ScriptFromHex("616263");
    EXPECT_EQ(Hex(BuildWitnessWrapperScript(abc)),
              "0020ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const CScript multisig = Asm("2 " + Push(kKeyA) + " " + Push(kKeyB) + " " + Push(kKeyC) + " 3 CHECKMULTISIG");
    const std::string wrapped = Hex(BuildWitnessWrapperScript(multisig));
    EXPECT_EQ(wrapped.substr(0, 4), "0020");
    // 68 hex digits are 34 bytes: the version, the push length and the 32-byte hash.
    EXPECT_EQ(wrapped.size(), 68u);
    // A put changes the wrapper here because the hash covers it, unlike in the key hash case
    // above.
    EXPECT_NE(wrapped, Hex(BuildWitnessWrapperScript(PutPrefixed(multisig))));
}

TEST(ScriptIdTest, HashOfEveryByte)
{
    // RIPEMD-160 of the SHA-256 of no bytes.
    const CScriptID empty{CScript()};
    EXPECT_EQ(ToHex(Bytes(empty.begin(), empty.end())), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
    const CScript p2pkh = Asm("DUP HASH160 " + Push(kHash20) + " EQUALVERIFY CHECKSIG");
    const CScriptID plain(p2pkh);
    const CScriptID prefixed(PutPrefixed(p2pkh));
    // The id covers the put as well, so an address script gets another id once a put stands before
    // it.
    EXPECT_NE(plain, prefixed);
    EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.end())), ToHex(Hash160Bytes(Bytes(p2pkh.begin(), p2pkh.end()))));
}

// ---------------------------------------------------------------------------
// Address formatter hook

std::string KeyIdText(const CTxDestination& dest)
{
    // get_if gives null when the destination holds another kind, and then the answer is "other".
    const CKeyID* id = std::get_if<CKeyID>(&dest);
    return id ? "key:" + id->HexText() : "other";
}

class FormatAddressHookTest : public ::testing::Test
{
protected:
    // The hook outlives a test. Left in place, it would change what FormatAddress returns for
    // tests that run later in the same process; TearDown also runs after a failed check.
    void TearDown() override { SetFormatAddressHook(nullptr); }
};

TEST_F(FormatAddressHookTest, DefaultGivesNoTextAndNullRestoresIt)
{
    // No hook is set at this point, which relies on earlier tests in the process having put null
    // back.
    EXPECT_EQ(FormatAddress(CTxDestination(CKeyID())), "");
    SetFormatAddressHook(&KeyIdText);
    EXPECT_EQ(FormatAddress(CTxDestination(CKeyID())), "key:" + std::string(40, '0'));
    // The hook is called for a script id too, so it needs an answer for kinds it does not print.
    EXPECT_EQ(FormatAddress(CTxDestination(CScriptID())), "other");
    SetFormatAddressHook(nullptr);
    EXPECT_EQ(FormatAddress(CTxDestination(CKeyID())), "");
}

} // namespace
