// Importing private keys, addresses, scripts and public keys one at a time:
// what each import stores and labels, when it rescans, and its refusals.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rpcwallet/reloaded_wallet.h"
#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// The parameters of Call and Fails are JSON texts, which is why strings go through Quote while
// "false" stands bare. The helpers below read the wallet's memory directly, so a test can check
// what an import stored without asking another command.
class Import : public rpcwallet_test::RpcWalletChainTest
{
protected:
    // fPruneMode is global and outlives the fixture. Resetting it here, and not at the end of the
    // test that sets it, also covers a test that stops early on a fatal failure.
    void TearDown() override
    {
        fPruneMode = false;
        RpcWalletChainTest::TearDown();
    }

    std::string Label(const CTxDestination& destination)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const auto it = m_wallet->mapAddressBook.find(destination);
        return it == m_wallet->mapAddressBook.end() ? "<none>" : it->second.strLabel + "/" + it->second.strPurpose;
    }
    size_t BookSize()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->mapAddressBook.size();
    }
    unsigned int Ownership(const CScript& script) { return IsMineScript(*m_wallet, script, SIGNATURE_VERSION_LEGACY); }
};

// A compressed key can be paid through its key hash and its witness forms, and each of the three
// gets the label. Witness outputs call for compressed keys, so the uncompressed key adds one entry
// and the book grows from 3 to 4.
TEST_F(Import, ACompressedKeyGetsThreeAddressBookEntriesAnUncompressedOne)
{
    const CKey compressed = FixedKey(0x11, true);
    const CKey uncompressed = FixedKey(0x12, false);
    EXPECT_TRUE(Call("importprivkey", {Quote(SecretText(compressed)), "\"mine\"", "false"}).isNull());
    const std::vector<CTxDestination> destinations = GetAllDestinationsForPubKey(compressed.DerivePubKey());
    ASSERT_EQ(destinations.size(), 3u);
    for (const CTxDestination& d : destinations) EXPECT_EQ(Label(d), "mine/receive");
    EXPECT_EQ(BookSize(), 3u);

    EXPECT_TRUE(Call("importprivkey", {Quote(SecretText(uncompressed)), "\"old\"", "false"}).isNull());
    EXPECT_EQ(Label(uncompressed.DerivePubKey().GetKeyId()), "old/receive");
    EXPECT_EQ(BookSize(), 4u);

    // The key is spendable, its witness outputs too, and its birth is unknown.
    const CPubKey pubkey = compressed.DerivePubKey();
    for (const CTxDestination& d : destinations) EXPECT_EQ(Ownership(BuildDestinationScript(d)), OWN_SPENDABLE);
    // The lock is held to the end of the test. Label and BookSize take it themselves, so calls to
    // them stay above this line.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_EQ(m_wallet->mapKeyBirthMetadata[pubkey.GetKeyId()].nBirthTime, 1);
    EXPECT_EQ(m_wallet->nEarliestKeyTime, 1);
}

// The two blocks are mined without the wallet noticing, so a rescan is what can bring their
// coinbases in. The held key has to be imported first: the fresh key's rescan finds both payments
// and would hide whether the first import had scanned.
TEST_F(Import, TheRescanFindsPastPaymentsAndAKeyAlreadyHeldOnlyTakesItsLabels)
{
    const CPubKey held = NewKey();
    const CBlockIndex* toHeld = MineUnseen(BuildDestinationScript(held.GetKeyId()));
    const CKey fresh = FixedKey(0x21);
    const CBlockIndex* toFresh = MineUnseen(BuildDestinationScript(fresh.DerivePubKey().GetKeyId()));
    MineEmpty(2);

    // A key the wallet has: labels change, nothing is added, no rescan runs.
    CKey heldKey;
    ASSERT_TRUE(m_wallet->FindKey(held.GetKeyId(), heldKey));
    EXPECT_TRUE(Call("importprivkey", {Quote(SecretText(heldKey)), "\"relabelled\"", "true"}).isNull());
    for (const CTxDestination& d : GetAllDestinationsForPubKey(held)) EXPECT_EQ(Label(d), "relabelled/receive");
    // The call asked for a rescan with "true", yet the payment is still unknown, which shows that
    // the request is dropped for a key already held.
    EXPECT_FALSE(HoldsTx(*m_wallet, CoinbaseId(toHeld)));

    // A new key rescans the whole chain, which finds both.
    EXPECT_TRUE(Call("importprivkey", {Quote(SecretText(fresh))}).isNull());
    EXPECT_TRUE(HoldsTx(*m_wallet, CoinbaseId(toFresh)));
    EXPECT_TRUE(HoldsTx(*m_wallet, CoinbaseId(toHeld)));
    EXPECT_EQ(Label(fresh.DerivePubKey().GetKeyId()), "/receive");
}

// Texts that do not decode and texts that decode to an impossible number get different messages. A
// private key must be at least 1 and below the group order, so 32 bytes of 0xff and 32 zero bytes
// both fall outside.
TEST_F(Import, KeyTextsThatAreNoKeys)
{
    // The regtest secret prefix with 32 bytes above the group order, and a compression flag.
    std::vector<unsigned char> payload = {239};
    payload.insert(payload.end(), 32, 0xff);
    payload.push_back(1);
    const std::string outOfRange = EncodeBase58WithChecksum(payload);
    std::vector<unsigned char> zero = {239};
    // No compression flag follows, so this payload has 33 bytes where the one above has 34. The
    // range check is thus tried on both forms.
    zero.insert(zero.end(), 32, 0);
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "Invalid private key encoding"},
        {"not a key", "Invalid private key encoding"},
        {SecretText(FixedKey(1)).substr(1), "Invalid private key encoding"},
        {outOfRange, "Private key outside allowed range"},
        {EncodeBase58WithChecksum(zero), "Private key outside allowed range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RpcFailure failure = Fails("importprivkey", {Quote(c.text), "\"\"", "false"});
        EXPECT_EQ(failure.code, -5);
        EXPECT_EQ(failure.message, c.message);
    }
    // A key of another network.
    SelectChainParams("test");
    const std::string testnetKey = SecretText(FixedKey(1));
    // The network is switched back before the import, because the test key was to be written for
    // the other network but read under this one.
    SelectChainParams("regtest");
    EXPECT_EQ(Fails("importprivkey", {Quote(testnetKey), "\"\"", "false"}).message, "Invalid private key encoding");
    EXPECT_EQ(Fails("importprivkey", {"5"}).code, 0); // not a string: the JSON reader's error
    // None of the refused texts has left a label behind.
    EXPECT_EQ(BookSize(), 0u);
}

// With the key alone a rescan is implied, and that is what pruned mode refuses. The same call with
// "false" then succeeds, so the refusal does not stand in the way of a second try.
TEST_F(Import, PrunedModeRefusesEveryRescanButNotTheImport)
{
    fPruneMode = true;
    const std::string key = Quote(SecretText(FixedKey(0x31)));
    const std::string pubkey = Quote(Hex(FixedKey(0x32).DerivePubKey()));
    const std::string address = Quote(FormatAddress(FixedKey(0x33).DerivePubKey().GetKeyId()));
    struct Case {
        const char* method;
        std::string argument;
    };
    const Case cases[] = {{"importprivkey", key}, {"importpubkey", pubkey}, {"importaddress", address}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const RpcFailure failure = Fails(c.method, {c.argument});
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, "Rescan is disabled in pruned mode");
        EXPECT_TRUE(Call(c.method, {c.argument, "\"\"", "false"}).isNull());
    }
    // The three keys differ, so their entries add up: three for the private key, three for the
    // public key and one for the address.
    EXPECT_EQ(BookSize(), 3u + 3u + 1u);
}

TEST_F(Import, ASecondRescanIsRefusedWhileOneRuns)
{
    // The reservation stays alive until the test ends and plays the part of a rescan in progress.
    WalletRescanReservation running(*m_wallet);
    ASSERT_TRUE(running.reserve());
    const std::string address = Quote(FormatAddress(FixedKey(0x41).DerivePubKey().GetKeyId()));
    for (const char* method : {"importaddress", "importprivkey"}) {
        const std::string argument = std::string(method) == "importaddress" ? address : Quote(SecretText(FixedKey(0x42)));
        const RpcFailure failure = Fails(method, {argument});
        EXPECT_EQ(failure.code, -4) << method;
        EXPECT_EQ(failure.message, "Wallet is currently rescanning. Abort existing rescan or wait.");
    }
    // Without a rescan no reservation is needed.
    EXPECT_TRUE(Call("importaddress", {address, "\"w\"", "false"}).isNull());
    // The import that needed no rescan has left the reservation of the running one alone.
    EXPECT_TRUE(running.isReserved());
}

// The text is no key at all, yet the answer is the locked-wallet error and not -5, so the lock is
// checked before the text is read. Watching needs no secret, which is why addresses and public
// keys are still accepted.
TEST_F(Import, ALockedWalletRefusesKeysFirstButWatchesAddresses)
{
    EncryptWallet();
    const RpcFailure failure = Fails("importprivkey", {"\"not a key\""});
    EXPECT_EQ(failure.code, -13);
    EXPECT_EQ(failure.message, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    const CPubKey foreign = FixedKey(0x51).DerivePubKey();
    EXPECT_TRUE(Call("importaddress", {Quote(FormatAddress(foreign.GetKeyId())), "\"\"", "false"}).isNull());
    EXPECT_TRUE(Call("importpubkey", {Quote(Hex(FixedKey(0x52).DerivePubKey())), "\"\"", "false"}).isNull());
}

TEST_F(Import, AddressesAndScripts)
{
    const CPubKey own = NewKey();
    RpcFailure failure = Fails("importaddress", {Quote(FormatAddress(own.GetKeyId()))});
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "The wallet already contains the private key for this address or script");

    // These are neither addresses nor clean hex: nothing at all, an odd number of digits, letters
    // outside the hex range and a "0x" prefix, which is not skipped.
    for (const char* text : {"", "abc", "zz", "0x51"}) {
        failure = Fails("importaddress", {Quote(text), "\"\"", "false"});
        EXPECT_EQ(failure.code, -5) << text;
        EXPECT_EQ(failure.message, "Invalid Yeltcoin address or script");
    }

    const CKeyID foreign = FixedKey(0x61).DerivePubKey().GetKeyId();
    failure = Fails("importaddress", {Quote(FormatAddress(foreign)), "\"\"", "false", "true"});
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "Cannot use the p2sh flag with an address - use a script instead");

    EXPECT_TRUE(Call("importaddress", {Quote(FormatAddress(foreign)), "\"watched\"", "false"}).isNull());
    EXPECT_EQ(Label(foreign), "watched/receive");
    // An address gives the hash of the key but not the public key, so the wallet recognises the
    // output without knowing how it would be signed.
    EXPECT_EQ(Ownership(BuildDestinationScript(foreign)), OWN_WATCH_UNSOLVABLE);

    // A non-standard script is watched without an address-book entry.
    const size_t before = BookSize();
    // 0x51 is OP_1, so the text is the script OP_1 OP_1. It has no destination and the label "raw"
    // has nothing to attach to.
    EXPECT_TRUE(Call("importaddress", {"\"5151\"", "\"raw\"", "false"}).isNull());
    EXPECT_TRUE(m_wallet->HasWatchScript(CScript() << OP_1 << OP_1));
    EXPECT_EQ(BookSize(), before);
}

// One import leaves three things behind: the multisig script and its script-hash output are both
// watched, and the redeem script is kept under its hash. The label goes to the script-hash
// address.
TEST_F(Import, ARedeemScriptIsStoredAndItsPayToScriptHashFormWatched)
{
    const CPubKey a = FixedKey(0x71).DerivePubKey();
    const CPubKey b = FixedKey(0x72).DerivePubKey();
    const CScript multisig = BuildMultisigScript(1, {a, b});
    const CScriptID id(multisig);
    EXPECT_TRUE(Call("importaddress", {Quote(Hex(multisig)), "\"shared\"", "false", "true"}).isNull());
    EXPECT_TRUE(m_wallet->HasWatchScript(multisig));
    EXPECT_TRUE(m_wallet->HasWatchScript(BuildDestinationScript(id)));
    EXPECT_TRUE(m_wallet->HasRedeemScript(id));
    EXPECT_EQ(Label(id), "shared/receive");
    // Again: nothing is stored twice and the label is the new one.
    EXPECT_TRUE(Call("importaddress", {Quote(Hex(multisig)), "\"again\"", "false", "true"}).isNull());
    EXPECT_EQ(Label(id), "again/receive");
}

TEST_F(Import, PublicKeys)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const CPubKey valid = FixedKey(0x81).DerivePubKey();
    std::string offCurve = "02" + std::string(64, '0'); // x = 0 is not on the curve
    // The first three rows fail as hex, "0" for its odd length. The others are hex but no key: 32
    // bytes where the short form needs 33, a point off the curve, an unknown leading byte and one
    // byte too many.
    const Case cases[] = {
        {"xyz", "Pubkey must be a hex string"},
        {"0", "Pubkey must be a hex string"},
        {"", "Pubkey must be a hex string"},
        {std::string(64, 'a'), "Pubkey is not a valid public key"},
        {offCurve, "Pubkey is not a valid public key"},
        {"05" + Hex(valid).substr(2), "Pubkey is not a valid public key"},
        {Hex(valid) + "00", "Pubkey is not a valid public key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RpcFailure failure = Fails("importpubkey", {Quote(c.text), "\"\"", "false"});
        EXPECT_EQ(failure.code, -5);
        EXPECT_EQ(failure.message, c.message);
    }

    const RpcFailure own = Fails("importpubkey", {Quote(Hex(NewKey())), "\"\"", "false"});
    EXPECT_EQ(own.code, -4);
    EXPECT_EQ(own.message, "The wallet already contains the private key for this address or script");

    EXPECT_TRUE(Call("importpubkey", {Quote(Hex(valid)), "\"theirs\"", "false"}).isNull());
    for (const CTxDestination& d : GetAllDestinationsForPubKey(valid)) {
        EXPECT_EQ(Label(d), "theirs/receive");
        // Here the public key itself is known, so the outputs count as solvable, unlike those of a
        // watched address.
        EXPECT_EQ(Ownership(BuildDestinationScript(d)), OWN_WATCH_SOLVABLE);
    }
    // The script that pays to the bare public key is watched too, although it has no entry among
    // the destinations above.
    EXPECT_TRUE(m_wallet->HasWatchScript(BuildPubKeyScript(valid)));
}

TEST_F(Import, AnImportAnswersOnlyOnceItsLabelsAreInTheFile)
{
    // Each import on a disk that fills up after a number of its writes: an
    // answer means every label it set is in the file; a refusal, whichever
    // write it met, names the wallet file, and memory holds what the file
    // holds (a repeat would otherwise take a refused key or script for done).
    const CKey key = FixedKey(0xa1);
    const CPubKey watched = FixedKey(0xa2).DerivePubKey();
    const CKeyID address = FixedKey(0xa3).DerivePubKey().GetKeyId();
    const CKeyID multi = FixedKey(0xa4).DerivePubKey().GetKeyId();
    const CScript redeem = BuildMultisigScript(1, {FixedKey(0xa5).DerivePubKey()});
    struct Case {
        const char* method;
        std::vector<std::string> params;
        std::vector<CTxDestination> labelled;
        std::function<bool(const CWallet&)> holds; // what the import adds besides labels
    };
    const Case cases[] = {
        {"importprivkey", {Quote(SecretText(key)), "\"lab\"", "false"},
         GetAllDestinationsForPubKey(key.DerivePubKey()),
         [&](const CWallet& w) { return w.HaveKey(key.DerivePubKey().GetKeyId()); }},
        {"importaddress", {Quote(FormatAddress(address)), "\"lab\"", "false"}, {address},
         [&](const CWallet& w) { return w.HasWatchScript(BuildDestinationScript(address)); }},
        {"importpubkey", {Quote(Hex(watched)), "\"lab\"", "false"}, GetAllDestinationsForPubKey(watched),
         [&](const CWallet& w) { return w.HasWatchScript(BuildPubKeyScript(watched)); }},
        {"importmulti",
         {"[{\"scriptPubKey\": {\"address\": " + Quote(FormatAddress(multi)) +
              "}, \"timestamp\": \"now\", \"label\": \"lab\", \"watchonly\": true}]",
          "{\"rescan\": false}"},
         {multi}, [&](const CWallet& w) { return w.HasWatchScript(BuildDestinationScript(multi)); }},
        {"importaddress", {Quote(Hex(redeem)), "\"lab\"", "false", "true"}, {CScriptID(redeem)},
         [&](const CWallet& w) { return w.HasRedeemScript(CScriptID(redeem)); }},
    };
    int wallets = 0;
    for (const Case& c : cases) {
        bool answered = false;
        bool refused = false;
        // The limit grows by one per round until the import gets through, so each of its writes is
        // the failing one once. The cap of 40 stops the loop if no answer ever comes.
        for (int64_t writesLeft = 0; !answered; ++writesLeft) {
            ASSERT_LT(writesLeft, 40) << c.method << ": never answered";
            const std::string name = "i" + std::to_string(wallets++) + ".dat";
            SCOPED_TRACE(std::string(c.method) + " after " + std::to_string(writesLeft) + " writes");
            // Each round gets a new wallet under a new name, so nothing stored in an earlier round
            // can make the import look done. The write limit is set after the wallet exists and
            // thus counts the import's writes alone.
            CWallet& w = *AddWallet(name);
            UseWallet(w);
            w.pwalletdbFile->TEST_FailWritesAfter(writesLeft);
            RpcFailure failure;
            if (std::string(c.method) == "importmulti") {
                const UniValue result = Call(c.method, c.params);
                // importmulti reports a failed request inside its result, so the error is copied
                // from there to let all commands share the checks below. On success the failure
                // keeps its initial code.
                if (!result[0]["success"].get_bool()) {
                    failure.code = result[0]["error"]["code"].get_int();
                    failure.message = result[0]["error"]["message"].get_str();
                }
            } else {
                failure = Fails(c.method, c.params);
            }
            // The limit is lifted before the file is loaded again.
            w.pwalletdbFile->TEST_FailWritesAfter(-1);
            // Code 1 means that no error came back, both from Fails and in an untouched
            // RpcFailure.
            answered = failure.code == 1;
            if (!answered) {
                EXPECT_EQ(failure.code, RPC_ERR_MISC);
                EXPECT_EQ(failure.message, "The wallet file " + name + " could not be written: the disk may be full "
                                           "or not writable");
                refused = true;
            }
            const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain(name);
            // This holds after a refusal as well: what was added must be both in memory and in the
            // file, or in neither.
            EXPECT_EQ(c.holds(w), c.holds(*again));
            if (answered) EXPECT_TRUE(c.holds(*again));
            for (const CTxDestination& d : c.labelled) {
                EXPECT_EQ(rpcwallet_test::BookEntry(w, d), rpcwallet_test::BookEntry(*again, d)) << FormatAddress(d);
                if (answered) {
                    EXPECT_EQ(rpcwallet_test::BookEntry(*again, d), "lab/receive") << FormatAddress(d);
                }
            }
        }
        // At least one round must have been refused. An import that wrote nothing would answer in
        // the first round and pass without testing anything.
        EXPECT_TRUE(refused) << c.method;
    }
}

// The payment went to the key's hash while the import names the public key, so the rescan has to
// look for the scripts derived from it. It runs by default, as the call gives no further
// arguments.
TEST_F(Import, AWatchedPaymentIsFoundByTheRescan)
{
    const CPubKey theirs = FixedKey(0x91).DerivePubKey();
    const CBlockIndex* paid = MineUnseen(BuildDestinationScript(theirs.GetKeyId()));
    MineEmpty(1);
    EXPECT_TRUE(Call("importpubkey", {Quote(Hex(theirs))}).isNull());
    EXPECT_TRUE(HoldsTx(*m_wallet, CoinbaseId(paid)));
}

} // namespace
