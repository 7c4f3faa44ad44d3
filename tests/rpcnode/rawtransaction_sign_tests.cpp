// Signing raw transactions with keys given in the call.
#include "rawtx_fixture.h"

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <script/base58.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rawtx_test::FixedKey;
using rawtx_test::RawTxFixture;

// Signs raw transactions through signrawtransaction with keys passed in the call, and checks the
// results with the script interpreter instead of trusting the reply alone. The tests fund coins
// locked to fixed keys, build an unsigned spend, sign it, and pass the returned hex to
// InputVerifies together with the script and amount being spent. Outputs the node does not know
// are described by records, which start out minimal and gain an amount or redeem script where a
// test needs one. The remaining tests cover errors for single inputs, refused arguments and the
// merging of partial signatures.
std::string Wif(const CKey& key)
{
    CBase58Secret secret;
    secret.SetKey(key);
    return secret.ToString();
}

std::string ScriptHex(const CScript& s) { return HexEncode(s.begin(), s.end()); }

UniValue Array(const std::vector<UniValue>& items)
{
    UniValue a(UniValue::VARR);
    for (const UniValue& v : items) a.push_back(v);
    return a;
}

// Holds just the three required fields. Tests add "amount" or "redeemScript" afterwards, so that
// leaving them out can be tested too.
UniValue Record(const COutPoint& out, const CScript& script)
{
    UniValue o(UniValue::VOBJ);
    o.pushKV("txid", out.hash.HexText());
    o.pushKV("vout", static_cast<int>(out.n));
    o.pushKV("scriptPubKey", ScriptHex(script));
    return o;
}

class RawSignTest : public RawTxFixture
{
protected:
    // Both keys come from fixed numbers, so scripts and addresses are the same on every run.
    CKey key1 = FixedKey(1), key2 = FixedKey(2);
    CScript P2pkh(const CKey& key) { return BuildDestinationScript(key.DerivePubKey().GetKeyId()); }

    // One input per outpoint, outputs of the given amounts to an anyone script.
    std::string Unsigned(const std::vector<COutPoint>& ins, const std::vector<CAmount>& outs)
    {
        return EncodeTransactionHex(*Spend(ins, outs));
    }
    // A failed decode is recorded but does not stop the test, and the transaction is returned as
    // it stands. Callers that index its inputs depend on a successful decode.
    CMutableTransaction Decode(const std::string& hex)
    {
        CMutableTransaction mtx;
        EXPECT_TRUE(DecodeTransactionHex(mtx, hex, true, true));
        return mtx;
    }
    // Verifies input i of hex against the output it spends.
    bool InputVerifies(const std::string& hex, uint32_t i, const CScript& spent, CAmount amount)
    {
        // The checker keeps a pointer to this transaction, so it has to be a named local that
        // lives through the verification. The amount counts for witness inputs only: a legacy
        // signature does not cover it, which is why some callers pass 0.
        const CTransaction tx(Decode(hex));
        return VerifyScript(tx.vin[i].scriptSig, spent, &tx.vin[i].scriptWitness, STANDARD_SCRIPT_VERIFY_FLAGS,
                            TransactionSignatureChecker(&tx, i, amount));
    }
};

TEST_F(RawSignTest, SignsAPayToKeyHashInputWithAGivenKey)
{
    const COutPoint coin = Fund(5 * COIN, P2pkh(key1));
    const std::string hex = Unsigned({coin}, {4 * COIN});
    // The null in second place stands for the previous-output records, so that the keys can follow
    // in third place.
    const UniValue r = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)})});
    // There is no "errors" key when every input is signed.
    EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"hex", "complete"}));
    EXPECT_TRUE(r["complete"].get_bool());
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, P2pkh(key1), 5 * COIN));
    // Signing the signed transaction again without keys keeps what it has.
    const UniValue again = Call("signrawtransaction", {r["hex"]});
    EXPECT_TRUE(again["complete"].get_bool());
    EXPECT_EQ(again["hex"].get_str(), r["hex"].get_str());
}

TEST_F(RawSignTest, SighashTypesTable)
{
    const struct {
        const char* name;
        // ANYONECANPAY is a flag of 128 added to the base type: 1 + 128 = 129, 2 + 128 = 130, 3 +
        // 128 = 131.
        int value;
    } types[] = {{"ALL", 1}, {"ALL|ANYONECANPAY", 129}, {"NONE", 2}, {"NONE|ANYONECANPAY", 130},
                 {"SINGLE", 3}, {"SINGLE|ANYONECANPAY", 131}};
    const COutPoint coin = Fund(5 * COIN, P2pkh(key1));
    // One input and one output, so SINGLE finds the output at its own index and can sign.
    const std::string hex = Unsigned({coin}, {4 * COIN});
    for (const auto& t : types) {
        const UniValue r = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)}), t.name});
        EXPECT_TRUE(r["complete"].get_bool()) << t.name;
        const CScript sig = Decode(r["hex"].get_str()).vin[0].scriptSig;
        ASSERT_GT(sig.size(), 2u);
        // The script starts with a direct push, whose opcode equals the number of bytes pushed.
        // With a 71-byte signature, sig[0] is 71, the signature fills positions 1 to 71, and
        // sig[71] is the sighash byte at its end.
        const size_t sigLen = sig[0];
        EXPECT_EQ(sig[sigLen], t.value) << t.name; // the signature's last byte
    }
    // Names must match the table exactly: lower case, two base types together and the modifier
    // alone are all refused.
    for (const char* bad : {"all", "ALL|NONE", "", "ANYONECANPAY"}) {
        EXPECT_EQ(Fails("signrawtransaction", {hex, UniValue(), Array({Wif(key1)}), bad}),
                  std::make_pair(-8, std::string("Invalid sighash param")))
            << bad;
    }
}

TEST_F(RawSignTest, PerInputErrors)
{
    const COutPoint mine = Fund(5 * COIN, P2pkh(key1));
    const COutPoint other = Fund(5 * COIN, P2pkh(key2));
    const COutPoint missing(uint256S("5151"), 2);
    // Only key1 is given, so the first input can be signed, the second lacks its key and the third
    // spends an output nobody knows. One bad input must not stop the others.
    const std::string hex = Unsigned({mine, other, missing}, {COIN});
    const UniValue r = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)})});
    EXPECT_FALSE(r["complete"].get_bool());
    const UniValue& errors = r["errors"];
    // Entries are listed for failed inputs only, in input order, so errors[0] belongs to input 1
    // and errors[1] to input 2. The assertion stops the test before a missing entry is read.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].getKeys(),
              (std::vector<std::string>{"txid", "vout", "witness", "scriptSig", "sequence", "error"}));
    EXPECT_EQ(errors[0]["txid"].get_str(), other.hash.HexText());
    EXPECT_EQ(errors[0]["vout"].get_int(), 0);
    EXPECT_EQ(errors[0]["scriptSig"].get_str(), "");
    EXPECT_EQ(errors[0]["witness"].write(), "[]");
    // 0xffffffff, the final sequence number. It does not fit a signed 32-bit integer, hence the
    // 64-bit read.
    EXPECT_EQ(errors[0]["sequence"].get_int64(), 4294967295);
    // With an empty scriptSig the first opcode of the key-hash script has nothing on the stack to
    // duplicate.
    EXPECT_EQ(errors[0]["error"].get_str(), "Unable to sign input, invalid stack size (possibly missing key)");
    EXPECT_EQ(errors[1]["txid"].get_str(), missing.hash.HexText());
    EXPECT_EQ(errors[1]["vout"].get_int(), 2);
    EXPECT_EQ(errors[1]["error"].get_str(), "Input not found or already spent");
    // The input that could be signed is valid in the returned hex although the call as a whole is
    // incomplete.
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, P2pkh(key1), 5 * COIN));

    // A script that is not a valid spend gets the interpreter's text.
    CMutableTransaction bad = Decode(Unsigned({mine}, {COIN}));
    bad.vin[0].scriptSig << OP_1;
    const UniValue b = Call("signrawtransaction", {EncodeTransactionHex(CTransaction(bad)), UniValue(), Array({})});
    EXPECT_FALSE(b["complete"].get_bool());
    // OP_1 is the single byte 0x51, so the error entry shows the script that came with the
    // transaction.
    EXPECT_EQ(b["errors"][0]["scriptSig"].get_str(), "51");

    // No keys at all: the wallet is not asked, nothing is signed.
    const UniValue none = Call("signrawtransaction", {Unsigned({mine}, {COIN}), UniValue(), Array({})});
    EXPECT_FALSE(none["complete"].get_bool());
}

// SINGLE commits an input to the output with the same index. Here input 1 has no output 1, so it
// must be reported and not signed.
TEST_F(RawSignTest, SingleLeavesInputsWithoutAnOutputUnsigned)
{
    const COutPoint a = Fund(5 * COIN, P2pkh(key1));
    const COutPoint b = Fund(5 * COIN, P2pkh(key1));
    const std::string hex = Unsigned({a, b}, {COIN});
    const UniValue r = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)}), "SINGLE"});
    EXPECT_FALSE(r["complete"].get_bool());
    // Only b fails. Input 0 pairs with output 0 and is signed as usual.
    ASSERT_EQ(r["errors"].size(), 1u);
    EXPECT_EQ(r["errors"][0]["txid"].get_str(), b.hash.HexText());
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, P2pkh(key1), 5 * COIN));
    // An input that came signed keeps its signature through SINGLE.
    const UniValue all = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)})});
    // The hex comes in signed with ALL. SINGLE cannot make a new signature for the second input,
    // so completion depends on the old one being carried over.
    const UniValue kept = Call("signrawtransaction", {all["hex"], UniValue(), Array({Wif(key1)}), "SINGLE"});
    EXPECT_TRUE(kept["complete"].get_bool());
}

TEST_F(RawSignTest, KeyErrors)
{
    const std::string hex = Unsigned({Fund(5 * COIN, P2pkh(key1))}, {COIN});
    // Laid out as the chain's own prefix, a 32-byte body and a trailing 1 that marks a compressed
    // public key. The text therefore decodes, and the refusal comes from the range check.
    std::vector<unsigned char> zero = GetGlobalChainParams().AddressPrefix(PREFIX_PRIVATE_KEY);
    zero.resize(zero.size() + 32, 0);
    zero.push_back(1);
    // The body is a real key and the checksum is added on encoding, which leaves the foreign
    // prefix as the reason for the refusal.
    std::vector<unsigned char> wrongNet = {0xff};
    const std::vector<unsigned char> body(key1.begin(), key1.end());
    wrongNet.insert(wrongNet.end(), body.begin(), body.end());
    const struct {
        // Holds the whole keys argument, so a row can also pass something that is not an array.
        // The row with a good key followed by a number shows that one bad entry refuses the call.
        UniValue keys;
        int code;
        std::string message;
    } cases[] = {
        {Array({"notakey"}), -5, "Invalid private key"},
        {Array({EncodeBase58WithChecksum(wrongNet)}), -5, "Invalid private key"},
        {Array({EncodeBase58WithChecksum(zero)}), -5, "Private key outside allowed range"},
        {Array({Wif(key1), 3}), -1, "JSON value is not a string as expected"},
        {UniValue("x"), -3, "Expected type array, got string"},
    };
    for (const auto& c : cases) {
        // The whole message is compared here, not just its beginning.
        EXPECT_EQ(Fails("signrawtransaction", {hex, UniValue(), c.keys}), std::make_pair(c.code, c.message));
    }
    EXPECT_EQ(Fails("signrawtransaction", {"zz"}), std::make_pair(-22, std::string("TX decode failed")));
    EXPECT_EQ(Fails("signrawtransaction", {}).first, -1);
}

TEST_F(RawSignTest, PreviousOutputRecords)
{
    const COutPoint known = Fund(5 * COIN, P2pkh(key1));
    const std::string hex = Unsigned({known}, {COIN});
    const UniValue keys = Array({Wif(key1)});
    // This record and the ones after it are each built to be refused for a reason of their own, so
    // that a row in the table leads to one message.
    UniValue noVout(UniValue::VOBJ);
    noVout.pushKV("txid", known.hash.HexText());
    noVout.pushKV("scriptPubKey", ScriptHex(P2pkh(key1)));
    UniValue negative(UniValue::VOBJ);
    negative.pushKV("txid", known.hash.HexText());
    negative.pushKV("vout", -1);
    negative.pushKV("scriptPubKey", ScriptHex(P2pkh(key1)));
    // An amount that is present but null is refused, whereas a record without any amount is
    // accepted for a legacy input, as the end of this test shows.
    UniValue nullAmount = Record(known, P2pkh(key1));
    nullAmount.pushKV("amount", UniValue());
    UniValue numericTxid(UniValue::VOBJ);
    numericTxid.pushKV("txid", 5);
    numericTxid.pushKV("vout", 0);
    numericTxid.pushKV("scriptPubKey", "");
    const struct {
        UniValue records;
        int code;
        std::string message;
    } cases[] = {
        {Array({"text"}), -22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}"},
        {Array({noVout}), -3, "Missing vout"},
        {Array({numericTxid}), -3, "Expected type string for txid, got number"},
        {Array({negative}), -22, "vout must be positive"},
        {Array({nullAmount}), -3, "Amount is not a number or string"},
        {Array({Record(known, P2pkh(key2))}), -22,
         "Previous output scriptPubKey mismatch:\n" + ScriptToAsmText(P2pkh(key1), false) + "\nvs:\n" +
             ScriptToAsmText(P2pkh(key2), false)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fails("signrawtransaction", {hex, c.records, keys}), std::make_pair(c.code, c.message));
    }

    // A record for an output the node does not know makes it signable; the
    // placeholder amount does no harm to a legacy signature.
    const COutPoint unseen(uint256S("6262"), 1);
    const std::string spendUnseen = Unsigned({unseen}, {COIN});
    UniValue r = Call("signrawtransaction", {spendUnseen, Array({Record(unseen, P2pkh(key1))}), keys});
    EXPECT_TRUE(r["complete"].get_bool());
    // Verified with amount 0, which works because the legacy signature hash leaves the amount out.
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, P2pkh(key1), 0));
}

TEST_F(RawSignTest, ScriptHashRecordsNeedRedeemScriptsWithGivenKeys)
{
    // An ordinary key-hash script serves as the redeem script, so key1 alone is enough to sign
    // once the script is known.
    const CScript redeem = P2pkh(key1);
    const CScript p2sh = BuildDestinationScript(CScriptID(redeem));
    const COutPoint out(uint256S("7373"), 0);
    const std::string hex = Unsigned({out}, {COIN});
    UniValue record = Record(out, p2sh);
    // The output script holds nothing but a hash of the redeem script. With keys given, the call
    // insists on the script itself instead of reporting an unsigned input.
    EXPECT_EQ(Fails("signrawtransaction", {hex, Array({record}), Array({Wif(key1)})}),
              std::make_pair(-3, std::string("Missing redeemScript")));
    // Without given keys the record is taken as it is (nothing can sign it).
    UniValue r = Call("signrawtransaction", {hex, Array({record})});
    EXPECT_FALSE(r["complete"].get_bool());

    // Extends the same record, so the redeem script is the only difference from the refused call.
    record.pushKV("redeemScript", ScriptHex(redeem));
    r = Call("signrawtransaction", {hex, Array({record}), Array({Wif(key1)})});
    EXPECT_TRUE(r["complete"].get_bool());
    // The spent script is the outer hash script, not the redeem script. The interpreter takes the
    // redeem script from the scriptSig.
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, p2sh, 0));
}

TEST_F(RawSignTest, WitnessInputNeedsItsAmount)
{
    const CScript p2wpkh = BuildDestinationScript(WitnessV0KeyHash(key1.DerivePubKey().GetKeyId()));
    const COutPoint out(uint256S("8484"), 0);
    const std::string hex = Unsigned({out}, {COIN});
    const std::string script = ScriptHex(p2wpkh);
    // The record has no amount, so the output printed in the message shows the placeholder value.
    // Its script is cut to 30 hex digits, or 15 of the 22 bytes.
    EXPECT_EQ(Fails("signrawtransaction", {hex, Array({Record(out, p2wpkh)}), Array({Wif(key1)})}),
              std::make_pair(-3, "Missing amount for CTxOut(nValue=1344000000.00000000, scriptPubKey=" +
                                     script.substr(0, 30) + ")"));
    UniValue record = Record(out, p2wpkh);
    // Amounts may be given as text in coins: "2.5" becomes 250000000 base units, the value
    // verified below.
    record.pushKV("amount", "2.5");
    const UniValue r = Call("signrawtransaction", {hex, Array({record}), Array({Wif(key1)})});
    EXPECT_TRUE(r["complete"].get_bool());
    const CMutableTransaction signedTx = Decode(r["hex"].get_str());
    // A signature and a public key. For a native witness output they go into the witness stack,
    // and the scriptSig has to stay empty.
    EXPECT_EQ(signedTx.vin[0].scriptWitness.stack.size(), 2u);
    EXPECT_TRUE(signedTx.vin[0].scriptSig.empty());
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, p2wpkh, 250000000));
    // One unit more and the same signature fails, since a version 0 witness signature commits to
    // the amount spent.
    EXPECT_FALSE(InputVerifies(r["hex"].get_str(), 0, p2wpkh, 250000001));
}

TEST_F(RawSignTest, KeyValueOutputIsSignedThroughItsAddressScript)
{
    // The key-hash script is the address part of a longer script that also carries a key and a
    // value. The finished input is verified against the whole script, not that part alone.
    const CScript put = CYeltScript::BuildPut(P2pkh(key1), std::vector<unsigned char>(21, 9), {'k'}, {'v'});
    const COutPoint coin = Fund(3 * COIN, put);
    const UniValue r = Call("signrawtransaction", {Unsigned({coin}, {COIN}), UniValue(), Array({Wif(key1)})});
    EXPECT_TRUE(r["complete"].get_bool());
    EXPECT_TRUE(InputVerifies(r["hex"].get_str(), 0, put, 3 * COIN));
}

TEST_F(RawSignTest, PartialMultisigSignaturesCombine)
{
    // Two of two, so either key alone can only ever give a partial result.
    const CScript multisig = BuildMultisigScript(2, {key1.DerivePubKey(), key2.DerivePubKey()});
    const COutPoint coin = Fund(5 * COIN, multisig);
    const std::string hex = Unsigned({coin}, {4 * COIN});
    // Both calls start from the same unsigned hex. Neither result has seen the other's signature,
    // which leaves the merging to combinerawtransaction.
    const UniValue one = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key1)})});
    const UniValue two = Call("signrawtransaction", {hex, UniValue(), Array({Wif(key2)})});
    EXPECT_FALSE(one["complete"].get_bool());
    EXPECT_FALSE(two["complete"].get_bool());
    EXPECT_FALSE(InputVerifies(one["hex"].get_str(), 0, multisig, 5 * COIN));

    const UniValue merged = Call("combinerawtransaction", {Array({one["hex"], two["hex"]})});
    EXPECT_TRUE(InputVerifies(merged.get_str(), 0, multisig, 5 * COIN));
    // No keys are passed, so completion rests entirely on the signatures already in the merged
    // hex.
    EXPECT_TRUE(Call("signrawtransaction", {merged})["complete"].get_bool());
    // Merged the other way round it still verifies; a single variant stays partial.
    EXPECT_TRUE(InputVerifies(Call("combinerawtransaction", {Array({two["hex"], one["hex"]})}).get_str(), 0,
                              multisig, 5 * COIN));
    EXPECT_FALSE(InputVerifies(Call("combinerawtransaction", {Array({one["hex"]})}).get_str(), 0, multisig,
                               5 * COIN));
    // Signing brings the given hex's signatures along too.
    EXPECT_TRUE(Call("signrawtransaction", {one["hex"], UniValue(), Array({Wif(key2)})})["complete"].get_bool());
}

} // namespace
