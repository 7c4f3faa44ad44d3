// importmulti: the checks of the whole call, every element's own errors and
// successes, creation times and the rescan with its failure report.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// Sends importmulti requests as JSON text and checks both the reply and what the wallet holds
// afterwards: keys, watched scripts, labels and birth times. Faults of the whole call arrive
// through Fails, while faults of one element sit in that element's place in the result array. Most
// tests go through Import or One, which turn the rescan off; the tests of the rescan and its
// reservation use Call or Fails without options, which leaves it on. The chain tests mine their
// blocks before importing, so that the rescan has something to find or to stumble on.
class MultiImport : public rpcwallet_test::RpcWalletChainTest
{
protected:
    // The default options switch the rescan off, so a test that is not about scanning depends on
    // neither old blocks nor a free reservation.
    UniValue Import(const std::string& requests, const std::string& options = "{\"rescan\": false}")
    {
        return Call("importmulti", {requests, options});
    }

    // The one element's result: "ok", or "<code> <message>".
    std::string One(const std::string& element)
    {
        const UniValue result = Import("[" + element + "]");
        EXPECT_EQ(result.size(), 1u);
        // EXPECT_EQ does not leave the function, so this return keeps the lines below from
        // indexing a result of the wrong size.
        if (result.size() != 1) return "?";
        if (result[0]["success"].get_bool()) return "ok";
        const UniValue& error = result[0]["error"];
        // Code and message are joined into one string, for example "-8 Invalid scriptPubKey", so
        // that a table row can hold the whole outcome.
        return std::to_string(error["code"].get_int()) + " " + error["message"].get_str();
    }

    static std::string Address(const CTxDestination& destination) { return FormatAddress(destination); }
    // Gives just the value for "scriptPubKey"; the caller still adds the timestamp and the other
    // members around it.
    static std::string AddressObject(const CTxDestination& destination)
    {
        return "{\"address\": " + Quote(Address(destination)) + "}";
    }

    int64_t KeyTime(const CKeyID& id)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->mapKeyBirthMetadata[id].nBirthTime;
    }
    // Times are filed under the hash of the exact script passed in, so an output script and the
    // redeem script behind it have separate entries.
    int64_t ScriptTime(const CScript& script)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->mapScriptBirthMetadata[CScriptID(script)].nBirthTime;
    }
};

TEST_F(MultiImport, EachElementGetsItsOwnError)
{
    const CKey key = FixedKey(0x11);
    const CPubKey pub = key.DerivePubKey();
    const CKey other = FixedKey(0x12);
    const std::string keyAddress = AddressObject(pub.GetKeyId());
    // NewKey makes a key the wallet already holds, which the last row of the table needs for its
    // refusal.
    const std::string ownAddress = AddressObject(NewKey().GetKeyId());
    const CScript multisig = BuildMultisigScript(1, {pub, other.DerivePubKey()});
    const std::string p2sh = AddressObject(CScriptID(multisig));
    // Every row carries a timestamp, because a missing one fails the whole call and not just its
    // element.
    const std::string t = "\"timestamp\": \"now\"";

    struct Case {
        std::string element;
        std::string result;
    };
    // Some rows also fix the order of the checks. "00" and "01" are not valid public keys, yet two
    // of them give the count error, so counting comes before parsing. "0g" fails as hex, while
    // "0211" is good hex but too short for a key. An empty label still clashes with internal,
    // since its presence counts and not its text. A member of the wrong type is reported as
    // missing.
    const Case cases[] = {
        {"{" + t + "}", "-8 Invalid scriptPubKey"},
        {"{\"scriptPubKey\": 5, " + t + "}", "-8 Invalid scriptPubKey"},
        {"{\"scriptPubKey\": {\"addr\": \"x\"}, " + t + "}", "-8 Invalid scriptPubKey"},
        {"{\"scriptPubKey\": \"zz\", \"internal\": true, " + t + "}", "-5 Invalid scriptPubKey"},
        {"{\"scriptPubKey\": {\"address\": \"nope\"}, " + t + "}", "-5 Invalid address"},
        {"{\"scriptPubKey\": {\"address\": 7}, " + t + "}", "-1 Missing required fields"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"pubkeys\": \"x\", " + t + "}", "-1 Missing required fields"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"keys\": [1], " + t + "}", "-1 Missing required fields"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"internal\": 1, " + t + "}", "-1 Missing required fields"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"label\": 1, " + t + "}", "-1 Missing required fields"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"watchonly\": true, \"keys\": [" + Quote(SecretText(key)) +
             "], " + t + "}",
         "-8 Incompatibility found between watchonly and keys"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"internal\": true, \"label\": \"\", " + t + "}",
         "-8 Incompatibility found between internal and label"},
        {"{\"scriptPubKey\": \"76a914\", " + t + "}", "-8 Internal must be set for hex scriptPubKey"},
        {"{\"scriptPubKey\": " + p2sh + ", \"redeemscript\": \"xyz\", " + t + "}", "-5 Invalid redeem script"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"redeemscript\": " + Quote(Hex(multisig)) + ", " + t + "}",
         "-5 Invalid P2SH address / script"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"keys\": [" + Quote(SecretText(key)) + ", " +
             Quote(SecretText(other)) + "], " + t + "}",
         "-8 More than private key given for one address"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"pubkeys\": [\"00\", \"01\"], " + t + "}",
         "-8 More than private key given for one address"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"pubkeys\": [\"0g\"], " + t + "}", "-5 Pubkey must be a hex string"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"pubkeys\": [\"0211\"], " + t + "}",
         "-5 Pubkey is not a valid public key"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"pubkeys\": [" + Quote(Hex(other.DerivePubKey())) + "], " + t + "}",
         "-5 Consistency check failed"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"keys\": [" + Quote(SecretText(other)) + "], " + t + "}",
         "-5 Consistency check failed"},
        {"{\"scriptPubKey\": " + keyAddress + ", \"keys\": [\"notakey\"], " + t + "}",
         "-5 Invalid private key encoding"},
        {"{\"scriptPubKey\": " + ownAddress + ", " + t + "}",
         "-4 The wallet already contains the private key for this address or script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(One(c.element), c.result);
    }
    // Failures do not stop the others, and the call itself succeeds.
    const UniValue results =
        Import("[{" + t + "}, {\"scriptPubKey\": " + keyAddress + ", " + t + "}, {\"scriptPubKey\": 1, " + t + "}]");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0]["success"].get_bool());
    // This is the address most rows above used. Had one of them left its private key in the
    // wallet, the element would now be refused with -4.
    EXPECT_TRUE(results[1]["success"].get_bool());
    EXPECT_FALSE(results[2]["success"].get_bool());
}

TEST_F(MultiImport, TheWholeCallFailsBeforeAnyImport)
{
    const CKeyID first = FixedKey(0x21).DerivePubKey().GetKeyId();
    // Valid on its own, so if elements were imported while later ones were still unchecked, its
    // script would be watched at the end of the test.
    const std::string element = "{\"scriptPubKey\": " + AddressObject(first) + ", \"timestamp\": 0}";
    struct Case {
        std::string requests;
        std::string options;
        int code;
        std::string message;
    };
    // The first two rows put the good element ahead of the faulty one. A timestamp is a number or
    // the word "now": 1.5 gets past the type check as a number and then fails as an integer, with
    // code 0 instead of -3.
    const Case cases[] = {
        {"[" + element + ", {\"scriptPubKey\": " + AddressObject(first) + "}]", "{\"rescan\": false}", -3,
         "Missing required timestamp field for key"},
        {"[" + element + ", {\"timestamp\": true}]", "{\"rescan\": false}", -3,
         "Expected number or \"now\" timestamp value for key. got type bool"},
        {"[{\"timestamp\": \"later\"}]", "{\"rescan\": false}", -3,
         "Expected number or \"now\" timestamp value for key. got type string"},
        {"[{\"timestamp\": null}]", "{\"rescan\": false}", -3,
         "Expected number or \"now\" timestamp value for key. got type null"},
        {"[{\"timestamp\": [1]}]", "{\"rescan\": false}", -3,
         "Expected number or \"now\" timestamp value for key. got type array"},
        {"[{\"timestamp\": 1.5}]", "{\"rescan\": false}", 0, "JSON integer out of range"},
        {"{}", "{\"rescan\": false}", -3, "Expected type array, got object"},
        {"[]", "null", -3, "Expected type object, got null"},
        {"[]", "{\"rescan\": 1}", 0, "JSON value is not a boolean as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requests + " " + c.options);
        const RpcFailure failure = Fails("importmulti", {c.requests, c.options});
        EXPECT_EQ(failure.code, c.code);
        // For code 0 just the code is compared; the text in those rows is not checked.
        if (c.code != 0) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
    // None of the calls above may have left a trace of the good element.
    EXPECT_FALSE(m_wallet->HasWatchScript(BuildDestinationScript(first)));
    // An empty list is no error: it gives an empty result, and the options may be left out.
    EXPECT_TRUE(Call("importmulti", {"[]"}).empty());
}

TEST_F(MultiImport, CreationTimes)
{
    // Gives the tip a run of earlier blocks, so that its median time is taken over more than one
    // block.
    MineEmpty(12);
    const CKey key = FixedKey(0x31);
    const CKeyID keyId = key.DerivePubKey().GetKeyId();
    const CKeyID watched = FixedKey(0x32).DerivePubKey().GetKeyId();
    // One call mixes a private key from time 0 with a watched address from "now", so each must get
    // its own time.
    const UniValue results = Import("[{\"scriptPubKey\": " + AddressObject(keyId) + ", \"keys\": [" +
                                    Quote(SecretText(key)) + "], \"timestamp\": 0}, {\"scriptPubKey\": " +
                                    AddressObject(watched) + ", \"timestamp\": \"now\", \"label\": \"w\"}]");
    EXPECT_EQ(results.write(), "[{\"success\":true},{\"success\":true}]");
    EXPECT_EQ(KeyTime(keyId), 1); // raised to at least 1
    int64_t medianPast;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // "now" means the median time of the tip and not the clock. Reading it after the import is
        // sound because no block is mined in between.
        medianPast = chainActive.Tip()->MedianPastTime();
    }
    EXPECT_EQ(ScriptTime(BuildDestinationScript(watched)), medianPast);
    // The wallet keeps the lowest time of the two elements, so the later "now" must not raise it.
    EXPECT_EQ(m_wallet->nEarliestKeyTime, 1);
}

TEST_F(MultiImport, PlainKeysAndPublicKeys)
{
    const CKey key = FixedKey(0x41);
    const CPubKey pub = key.DerivePubKey();
    const std::string element = "{\"scriptPubKey\": " + AddressObject(pub.GetKeyId()) + ", \"keys\": [" +
                                Quote(SecretText(key)) + "], \"label\": \"k\", \"timestamp\": 1500000000}";
    EXPECT_EQ(One(element), "ok");
    EXPECT_TRUE(m_wallet->HaveKey(pub.GetKeyId()));
    // An ordinary timestamp is stored unchanged, unlike the 0 that is raised to 1.
    EXPECT_EQ(KeyTime(pub.GetKeyId()), 1500000000);
    // The same key again: the label is written first, then the refusal.
    const std::string again = "{\"scriptPubKey\": " + AddressObject(pub.GetKeyId()) + ", \"keys\": [" +
                              Quote(SecretText(key)) + "], \"label\": \"k2\", \"timestamp\": 0}";
    EXPECT_EQ(One(again), "-4 The wallet already contains the private key for this address or script");
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // The element was refused, yet its new label replaced "k": a failed element is not rolled
        // back.
        EXPECT_EQ(m_wallet->mapAddressBook[pub.GetKeyId()].strLabel, "k2");
    }

    // A public key: its key-hash and pay-to-key scripts are watched; a hex
    // script without a destination passes the consistency check.
    const CPubKey theirs = FixedKey(0x42).DerivePubKey();
    // Only the public key is given, so the wallet can watch for payments but gains no private key.
    EXPECT_EQ(One("{\"scriptPubKey\": " + AddressObject(theirs.GetKeyId()) + ", \"pubkeys\": [" + Quote(Hex(theirs)) +
                  "], \"timestamp\": 0}"),
              "ok");
    EXPECT_TRUE(m_wallet->HasWatchScript(BuildDestinationScript(theirs.GetKeyId())));
    EXPECT_TRUE(m_wallet->HasWatchScript(BuildPubKeyScript(theirs)));
    const CPubKey third = FixedKey(0x43).DerivePubKey();
    // "6a" is a bare OP_RETURN, so there is no address to hold the public key against. As a hex
    // script it also needs internal set.
    EXPECT_EQ(One("{\"scriptPubKey\": \"6a\", \"internal\": true, \"pubkeys\": [" + Quote(Hex(third)) +
                  "], \"timestamp\": 0}"),
              "ok");
    // A hex script with internal set is watched, with no address-book entry.
    EXPECT_EQ(One("{\"scriptPubKey\": \"5151\", \"internal\": true, \"timestamp\": 0}"), "ok");
    // Byte 0x51 is OP_1, so "5151" is the same script as two OP_1 pushes.
    EXPECT_TRUE(m_wallet->HasWatchScript(CScript() << OP_1 << OP_1));
}

TEST_F(MultiImport, PayToScriptHash)
{
    const CKey a = FixedKey(0x51);
    const CKey b = FixedKey(0x52);
    const CScript multisig = BuildMultisigScript(2, {a.DerivePubKey(), b.DerivePubKey()});
    const CScriptID id(multisig);
    // Two keys are accepted here because a redeem script is given; the same two for a plain key
    // address are refused as too many.
    const std::string element = "{\"scriptPubKey\": " + AddressObject(id) + ", \"redeemscript\": " +
                                Quote(Hex(multisig)) + ", \"keys\": [" + Quote(SecretText(a)) + ", " +
                                Quote(SecretText(b)) + "], \"label\": \"both\", \"timestamp\": 1600000000}";
    EXPECT_EQ(One(element), "ok");
    EXPECT_TRUE(m_wallet->HaveKey(a.DerivePubKey().GetKeyId()));
    EXPECT_TRUE(m_wallet->HaveKey(b.DerivePubKey().GetKeyId()));
    EXPECT_TRUE(m_wallet->HasRedeemScript(id));
    EXPECT_TRUE(m_wallet->HasWatchScript(multisig));
    // The birth time is looked up under the redeem script itself, not under the output script that
    // pays to its hash.
    EXPECT_EQ(ScriptTime(multisig), 1600000000);
    // The script needs two signatures, so the output is spendable only because both private keys
    // came in; one of them would not be enough.
    EXPECT_EQ(IsMineScript(*m_wallet, BuildDestinationScript(id), SIGNATURE_VERSION_LEGACY), OWN_SPENDABLE);

    // A key already held is "Already have this key" here, after its label went in.
    const CScript single = BuildMultisigScript(2, {a.DerivePubKey(), FixedKey(0x53).DerivePubKey()});
    EXPECT_EQ(One("{\"scriptPubKey\": " + AddressObject(CScriptID(single)) + ", \"redeemscript\": " +
                  Quote(Hex(single)) + ", \"keys\": [" + Quote(SecretText(a)) + "], \"label\": \"x\", \"timestamp\": 0}"),
              "-5 Already have this key");
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // The label is found under the key's own hash, although the element named a script address.
    EXPECT_EQ(m_wallet->mapAddressBook[a.DerivePubKey().GetKeyId()].strLabel, "x");
}

// The redeem script must be the one the output pays to: otherwise the
// wallet would watch and label an output script that pays someone else.
TEST_F(MultiImport, ARedeemScriptThatTheOutputDoesNotPayIsRefused)
{
    // The two scripts differ in their key, so their hashes and the outputs that pay them differ as
    // well.
    const CScript mine = BuildMultisigScript(1, {FixedKey(0x61).DerivePubKey()});
    const CScript other = BuildMultisigScript(1, {FixedKey(0x62).DerivePubKey()});
    // The same foreign output is given twice, once as an address and once as its hex script, since
    // both forms must be compared with the redeem script.
    for (const std::string& script : {AddressObject(CScriptID(other)),
                                      std::string("\"") + Hex(BuildDestinationScript(CScriptID(other))) + "\""}) {
        SCOPED_TRACE(script);
        // A leading quote marks the hex form. It needs internal set, or the element would fail
        // with -8 before the redeem script is compared.
        const std::string internal = script[0] == '"' ? ", \"internal\": true" : "";
        EXPECT_EQ(One("{\"scriptPubKey\": " + script + ", \"redeemscript\": " + Quote(Hex(mine)) + internal +
                      ", \"timestamp\": 0}"),
                  "-5 The redeem script does not match the scriptPubKey");
    }
    // The refusal has to come before anything is stored: neither the redeem script nor the foreign
    // output script may remain.
    EXPECT_FALSE(m_wallet->HasRedeemScript(CScriptID(mine)));
    EXPECT_FALSE(m_wallet->HasWatchScript(mine));
    EXPECT_FALSE(m_wallet->HasWatchScript(BuildDestinationScript(CScriptID(other))));
}

TEST_F(MultiImport, ARedeemScriptIsComparedPastAKeyValueOperation)
{
    const CScript mine = BuildMultisigScript(1, {FixedKey(0x63).DerivePubKey()});
    const std::vector<unsigned char> id(20, 0x07), key{'k'}, value{'v'};
    // The output now carries a put operation as well as the script-hash payment, so its bytes no
    // longer equal the plain output script and the comparison has to look past the operation.
    const CScript put = CYeltScript::BuildPut(BuildDestinationScript(CScriptID(mine)), id, key, value);
    EXPECT_EQ(One("{\"scriptPubKey\": " + Quote(Hex(put)) + ", \"redeemscript\": " + Quote(Hex(mine)) +
                  ", \"internal\": true, \"timestamp\": 0}"),
              "ok");
    EXPECT_TRUE(m_wallet->HasRedeemScript(CScriptID(mine)));
    // The counterpart: the same operation around a payment to another script. Being a key-value
    // output must not get an element past the comparison.
    const CScript otherPut = CYeltScript::BuildPut(
        BuildDestinationScript(CScriptID(BuildMultisigScript(1, {FixedKey(0x64).DerivePubKey()}))), id, key, value);
    EXPECT_EQ(One("{\"scriptPubKey\": " + Quote(Hex(otherPut)) + ", \"redeemscript\": " + Quote(Hex(mine)) +
                  ", \"internal\": true, \"timestamp\": 0}"),
              "-5 The redeem script does not match the scriptPubKey");
}

TEST_F(MultiImport, WithoutRescanNoReservationIsTaken)
{
    // Held until the test ends, so both calls below meet a reservation that is already taken.
    WalletRescanReservation running(*m_wallet);
    ASSERT_TRUE(running.reserve());
    const std::string element = "{\"scriptPubKey\": " + AddressObject(FixedKey(0x71).DerivePubKey().GetKeyId()) +
                                ", \"timestamp\": \"now\"}";
    // No options are passed, so the rescan is on and the call needs the reservation. It fails as a
    // whole, not within an element.
    const RpcFailure failure = Fails("importmulti", {"[" + element + "]"});
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Wallet is currently rescanning. Abort existing rescan or wait.");
    // The same element passes while the reservation is still held, because One turns the rescan
    // off.
    EXPECT_EQ(One(element), "ok");
}

TEST_F(MultiImport, TheRescanStartsAtTheOldestElement)
{
    const CPubKey early = FixedKey(0x81).DerivePubKey();
    // Pays a key the wallet has not been told of, in a block it has not seen, so only a later
    // rescan can bring the transaction in.
    const CBlockIndex* paid = MineUnseen(BuildDestinationScript(early.GetKeyId()));
    // Buries the payment under three blocks, so a scan of the tip alone would miss it.
    MineEmpty(3);
    const CPubKey late = FixedKey(0x82).DerivePubKey();
    // A failed element lowers the start too; the successful one asks for the rescan.
    const UniValue results =
        Call("importmulti", {"[{\"scriptPubKey\": " + AddressObject(late.GetKeyId()) +
                             ", \"timestamp\": \"now\"}, {\"scriptPubKey\": 1, \"timestamp\": 0}]"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0]["success"].get_bool());
    EXPECT_FALSE(results[1]["success"].get_bool());
    EXPECT_FALSE(HoldsTx(*m_wallet, CoinbaseId(paid))); // not watched, nothing to find

    // Now the address is watched and the timestamp is the paying block's own time, so the scan has
    // to reach back to that block.
    const UniValue found = Call("importmulti", {"[{\"scriptPubKey\": " + AddressObject(early.GetKeyId()) +
                                                ", \"timestamp\": " + std::to_string(paid->GetBlockTime()) + "}]"});
    EXPECT_TRUE(found[0]["success"].get_bool());
    EXPECT_TRUE(HoldsTx(*m_wallet, CoinbaseId(paid)));
}

TEST_F(MultiImport, AnUnreadableBlockFailsTheElementsItMayConcern)
{
    MineEmpty(2);
    // The block to break lies between readable ones, with two empty blocks mined before it and two
    // after.
    CBlockIndex* broken = MineEmpty(1);
    MineEmpty(2);
    uint32_t saved;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        saved = broken->nDataPos;
        // Only the position in the index entry is shifted, and the old value is kept to put it
        // back. The change is made under cs_main, which is released before the command runs.
        broken->nDataPos = saved + 7; // the read no longer finds the block
    }
    const int64_t before = Genesis()->GetBlockTime();
    // One second past the 7200 second margin. If the newest block time is T, the key dates from T
    // + 7201 and its margin reaches back to T + 1, which is later than the broken block.
    const int64_t after = Tip()->GetBlockTimeMax() + 7201;
    const std::string a = AddressObject(FixedKey(0x91).DerivePubKey().GetKeyId());
    const std::string b = AddressObject(FixedKey(0x92).DerivePubKey().GetKeyId());
    // The three elements cover the three outcomes: old enough to be affected, too new to be
    // affected, and faulty before any scan.
    const UniValue results = Call("importmulti", {"[{\"scriptPubKey\": " + a + ", \"timestamp\": " +
                                                  std::to_string(before) + "}, {\"scriptPubKey\": " + b +
                                                  ", \"timestamp\": " + std::to_string(after) +
                                                  "}, {\"scriptPubKey\": 7, \"timestamp\": 0}]"});
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Restored ahead of the checks, because a failing ASSERT_EQ leaves the test at once and
        // would leave the entry pointing to the wrong place.
        broken->nDataPos = saved;
    }
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0]["success"].get_bool());
    // Nothing is wrong with this element itself; the scan's failure turns its reply into an error,
    // since a payment in the unread block could have been missed.
    EXPECT_EQ(results[0]["error"]["code"].get_int(), -1);
    const std::string message = results[0]["error"]["message"].get_str();
    const std::string expected = "Rescan failed for key with creation timestamp " + std::to_string(before) +
                                 ". There was an error reading a block from time " +
                                 std::to_string(broken->GetBlockTimeMax()) +
                                 ", which is after or within 7200 seconds of key creation, and could contain "
                                 "transactions pertaining to the key.";
    // Only the beginning is compared, so the message may go on after this sentence.
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    EXPECT_TRUE(results[1]["success"].get_bool());                               // created after the failed block
    EXPECT_EQ(results[2]["error"]["message"].get_str(), "Invalid scriptPubKey"); // keeps its own error
}

} // namespace
