// Loading a wallet file: what each record kind does to the wallet, the load
// status of damaged and old files, the transaction zaps and the salvage
// filter that keeps key material only.
#include <wallet/walletload.h>

#include <script/script_text.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wallet/load_test_util.h"
#include "wallet/wallet_fixture.h"

namespace {

namespace wr = walletrecord;
using namespace wallet_test;

// A plain key's record as the wallet writes it: the secret and the check
// hash over both keys.
CPrivateKeyRecord WholeKeyRecord(const CKey& key)
{
    CPrivateKeyRecord record;
    record.vchPrivKey = key.ExportDer();
    // The hash is taken over the public key and the export as they are at this moment. Tests that
    // want a damaged secret change vchPrivKey after this call, so the stored hash no longer
    // matches the bytes beside it.
    record.checkHash = PrivateKeyCheckHash(key.DerivePubKey(), record.vchPrivKey);
    return record;
}

// Offers one record to a salvage as the dump would: true when it is kept.
template <typename K, typename V>
bool OfferToSalvage(CWalletSalvage& salvage, const K& k, const V& v, bool keysOnly = true)
{
    // Key and value go into separate disk-format streams because the filters receive a record as
    // two runs of serialized bytes, without the C++ types that wrote them.
    CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    key << k;
    value << v;
    // Both filters take the salvage by pointer and leave their counts in it, so offering several
    // records to one CWalletSalvage adds up. The result says only whether this record is copied as
    // it stands: a repaired key gives false here and comes out of RecordsAtEnd instead.
    return keysOnly ? CWalletDB::KeepKeyRecordsFilter(&salvage, key, value)
                    : CWalletDB::KeepReadableRecordsFilter(&salvage, key, value);
}

// The file the table's cases start from: one record of every kind a load
// reads, and a few it passes over.
class WalletLoad : public WalletTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since SetUpRecordsOf dereferences m_wallet a few lines
        // further down.
        WalletTest::SetUp();
        // Address texts are read on the test network.
        SelectChainParams("regtest");
        SetUpRecordsOf(*m_wallet);
    }

    // Writes straight into the database file behind the wallet object, so the wallet holds none of
    // this until Load reads it. Tests that replace m_wallet call it again for the new file. The
    // small numbers (3, 4, 5, 9) differ from each other so that a value loaded into the wrong
    // field shows up.
    void SetUpRecordsOf(CWallet& w)
    {
        CWalletDBFile& f = *w.pwalletdbFile;
        PutPlainKey(f, m_key);
        // This is the smallest of the three metadata times written here, and therefore the one
        // nEarliestKeyTime must end up with.
        PutRecord(f, std::make_pair(wr::KEYMETA, m_key.DerivePubKey()), CKeyBirthMetadata(1600000000));
        CLegacyWalletKey legacy;
        legacy.vchPrivKey = m_legacyKey.ExportDer();
        // An old key: no metadata and no check hash.
        PutRecord(f, std::make_pair(wr::WKEY, m_legacyKey.DerivePubKey()), legacy);
        // The name, the purpose and the "rr1" request below all use "addr-one", so a load has to
        // merge three records into one address book entry.
        PutRecord(f, std::make_pair(wr::NAME, std::string("addr-one")), std::string("savings"));
        PutRecord(f, std::make_pair(wr::PURPOSE, std::string("addr-one")), std::string("receive"));
        PutRecord(f, std::make_pair(wr::TX, m_tx.GetHash()), m_tx);
        CAccountEntry entry;
        entry.strAccountName = "acct";
        entry.nAmountDelta = 7;
        // Position 1 places the entry right after m_tx at position 0, while its number 9 is part
        // of the record's key and not of its value.
        entry.nOrderPosition = 1;
        PutRecord(f, std::make_pair(wr::ACENTRY, std::make_pair(std::string("acct"), uint64_t{9})), entry);
        // The value decides whether the script is watched: '1' here loads it, and the '0' written
        // for m_notWatched below must leave it out, although both scripts have metadata.
        PutRecord(f, std::make_pair(wr::WATCHS, m_watched), '1');
        PutRecord(f, std::make_pair(wr::WATCHMETA, m_watched), CKeyBirthMetadata(1600000001));
        PutRecord(f, std::make_pair(wr::WATCHS, m_notWatched), '0');
        PutRecord(f, std::make_pair(wr::WATCHMETA, m_notWatched), CKeyBirthMetadata(1600000002));
        PutRecord(f, wr::DEFAULTKEY, m_key.DerivePubKey());
        PutRecord(f, std::make_pair(wr::POOL, int64_t{3}), CKeyPoolEntry(m_key.DerivePubKey(), false));
        // An older version than the one the load leaves behind: the log must show 150000 as read,
        // and the record must hold CLIENT_VERSION_NUMBER afterwards.
        PutRecord(f, wr::VERSION, int32_t{150000});
        PutRecord(f, std::make_pair(wr::CSCRIPT, CScriptID(m_redeem)), m_redeem);
        PutRecord(f, wr::ORDERPOSNEXT, int64_t{5});
        PutRecord(f, std::make_pair(wr::DESTDATA, std::make_pair(std::string("addr-one"), std::string("rr1"))),
                  std::string("request"));
        CHDChainState chain;
        chain.nExternalChildIndex = 4;
        chain.masterKeyId = m_key.DerivePubKey().GetKeyId();
        PutRecord(f, wr::HDCHAIN, chain);
        PutRecord(f, std::make_pair(wr::ACC, std::string("acct")), CAccountRecord());
        // The client's own number is the highest minimum version that still loads. The first
        // damage case writes one more and gets LOAD_TOO_NEW.
        PutRecord(f, wr::MINVERSION, int32_t{CLIENT_VERSION_NUMBER});
        // A kind the loader does not know, with a value of two arbitrary bytes. It must be passed
        // over without lowering the status from LOAD_OK.
        PutRecord(f, std::make_pair(std::string("zzz-unknown"), 1), RawBytes{"\x01\x02"});
    }

    CWalletDBFile& File() { return *m_wallet->pwalletdbFile; }

    WalletLoadStatus Load(CWallet& w)
    {
        // Opened for writing because a load may change the file: it updates the version record,
        // stores repaired keys and transactions, and saves new positions. The handle is local, so
        // it is gone when Load returns and the tests can open the file again to see what was
        // stored.
        CWalletDB db(*w.pwalletdbFile, "r+");
        return db.LoadWallet(w);
    }
    WalletLoadStatus Load() { return Load(*m_wallet); }

    CKey m_key = NewKey();
    CKey m_legacyKey = NewKey();
    // The second argument is the order position: 0 here, and -1 in the tests that need a
    // transaction without one.
    CWalletTx m_tx = StoredTx(1, 0);
    // The three scripts differ in the number they push, which gives each its own bytes and script
    // id. A script loaded by the wrong record kind would be noticed.
    CScript m_watched = CScript() << OP_2 << OP_DROP << OP_1;
    CScript m_notWatched = CScript() << OP_3 << OP_DROP << OP_1;
    CScript m_redeem = CScript() << OP_4 << OP_DROP << OP_1;
};

TEST_F(WalletLoad, AFileWithEveryRecordKindLoadsIntoTheWallet)
{
    ASSERT_EQ(Load(), LOAD_OK);
    CWallet& w = *m_wallet;
    std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
    EXPECT_TRUE(w.HaveKey(m_key.DerivePubKey().GetKeyId()));
    EXPECT_TRUE(w.HaveKey(m_legacyKey.DerivePubKey().GetKeyId()));
    ASSERT_EQ(w.mapWallet.count(m_tx.GetHash()), 1u);
    // Finding the hash shows that the transaction was read; the receive time shows that the
    // wallet's own data stored along with it was read too.
    EXPECT_EQ(w.mapWallet.at(m_tx.GetHash()).nReceivedTime, m_tx.nReceivedTime);
    EXPECT_TRUE(w.HasWatchScript(m_watched));
    EXPECT_FALSE(w.HasWatchScript(m_notWatched));
    EXPECT_TRUE(w.HasRedeemScript(CScriptID(m_redeem)));
    EXPECT_EQ(w.setExternalKeyPool, std::set<int64_t>{3});
    EXPECT_EQ(w.nNextOrderPos, 5);
    // The number comes from the key of the account entry record, where it was written as 9.
    EXPECT_EQ(w.nNextAccountEntryNumber, 9u);
    EXPECT_EQ(w.hdChainState.nExternalChildIndex, 4u);
    EXPECT_EQ(w.nWalletFeatureVersion, CLIENT_VERSION_NUMBER);

    // Text that is no address of the network files under the empty destination.
    ASSERT_EQ(w.mapAddressBook.size(), 1u);
    // The map has one entry, so its first element is the one that all three "addr-one" records
    // were merged into.
    const CAddressBookEntry& entry = w.mapAddressBook.begin()->second;
    EXPECT_EQ(entry.strLabel, "savings");
    EXPECT_EQ(entry.strPurpose, "receive");
    EXPECT_EQ(entry.mapDestData.at("rr1"), "request");

    // The legacy key is not counted, so every counted key and script has its time.
    EXPECT_EQ(w.nEarliestKeyTime, 1600000000);
    ASSERT_EQ(w.listAccountEntries.size(), 1u);
    EXPECT_EQ(w.listAccountEntries.front().nEntryNumber, 9u);
    // The ordered view holds m_tx at position 0 and the account entry at position 1. In each item
    // the first pointer is for a transaction and the second for an account entry. The addresses
    // are compared, not the contents, because the items must point at the objects the wallet
    // itself owns.
    ASSERT_EQ(w.mapOrderedItems.size(), 2u);
    EXPECT_EQ(w.mapOrderedItems.begin()->second.first, &w.mapWallet.at(m_tx.GetHash()));
    EXPECT_EQ(w.mapOrderedItems.rbegin()->second.second, &w.listAccountEntries.front());

    // Reads the file again, not the wallet: the version must have been written back, while the log
    // line below still shows the number found before that.
    CDB db(File(), "r");
    int32_t version = 0;
    ASSERT_TRUE(db.Read(wr::VERSION, version));
    EXPECT_EQ(version, CLIENT_VERSION_NUMBER);
    EXPECT_TRUE(LogHas("nFileVersion = 150000\n"));
    // The three with metadata are m_key, m_watched and m_notWatched, because metadata counts even
    // for a script that is not watched. The legacy key is absent from both the plaintext count and
    // the total.
    EXPECT_TRUE(LogHas("Keys: 1 plaintext, 0 encrypted, 3 w/ metadata, 1 total\n"));
}

// Installed as the address formatting hook by the last damage case, so that an exception starts in
// the middle of a load, from code that merely writes a warning.
std::string Throwing(const CTxDestination&) { throw std::runtime_error("formatter failed"); }

// One change made on top of the complete base file. The damage function gets the file, m_key and
// m_tx, so it can either replace one of their records under the same key or add a new one.
// setsRescan is the value "-rescan" must have after the load, where no option was given before it.
struct DamageCase {
    const char* name;
    std::function<void(CWalletDBFile&, const CKey&, const CWalletTx&)> damage;
    WalletLoadStatus expected;
    const char* logged; // nullptr: nothing particular
    bool setsRescan;
};

TEST_F(WalletLoad, DamagedAndUnusualRecordsGiveTheirStatus)
{
    // The length is that of a compressed key, but 05 is the header of no public key form. It is
    // kept as a byte vector so that the bytes reach the file unchanged, with the same length
    // prefix a public key would have.
    const std::vector<unsigned char> badPubKey(33, 0x05);
    const std::vector<DamageCase> cases = {
        {"minversion above the client", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             PutRecord(f, wr::MINVERSION, int32_t{CLIENT_VERSION_NUMBER + 1});
         }, LOAD_TOO_NEW, nullptr, false},
        // The secret gives the record's public key: only the hash is damaged.
        {"key check hash differs", [](CWalletDBFile& f, const CKey& k, const CWalletTx&) {
             CPrivateKeyRecord record;
             record.vchPrivKey = k.ExportDer();
             // A checkHash left at its default means that the record has none, and the load would
             // then skip the comparison. Setting one byte makes it a hash that is present and
             // wrong.
             record.checkHash.begin()[0] = 1;
             PutRecord(f, std::make_pair(wr::KEY, k.DerivePubKey()), record);
         }, LOAD_OK, "(CPubKey/CPrivKey corrupt), but its secret is whole", false},
        {"key secret differs from its check hash", [](CWalletDBFile& f, const CKey& k, const CWalletTx&) {
             CPrivateKeyRecord record = WholeKeyRecord(k);
             record.vchPrivKey[12] ^= 0x55;
             PutRecord(f, std::make_pair(wr::KEY, k.DerivePubKey()), record);
         }, LOAD_CORRUPT, "Error reading wallet database: CPubKey/CPrivKey corrupt\n", false},
        {"key of another public key", [](CWalletDBFile& f, const CKey& k, const CWalletTx&) {
             CPrivateKeyRecord record;
             // No check hash is set, so the mismatch can be found only by deriving the public key
             // from the secret and comparing it with the one in the record's key.
             record.vchPrivKey = NewKey().ExportDer();
             PutRecord(f, std::make_pair(wr::KEY, k.DerivePubKey()), record);
         }, LOAD_CORRUPT, "Error reading wallet database: CPrivKey corrupt\n", false},
        {"key under an invalid public key", [&badPubKey](CWalletDBFile& f, const CKey& k, const CWalletTx&) {
             CPrivateKeyRecord record;
             record.vchPrivKey = k.ExportDer();
             PutRecord(f, std::make_pair(wr::KEY, badPubKey), record);
         }, LOAD_CORRUPT, "Error reading wallet database: CPubKey corrupt\n", false},
        {"default key invalid", [&badPubKey](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             PutRecord(f, wr::DEFAULTKEY, badPubKey);
         }, LOAD_CORRUPT, "Error reading wallet database: Default Key corrupt\n", false},
        {"tx under another id", [](CWalletDBFile& f, const CKey&, const CWalletTx& tx) {
             // The value is m_tx, whole and readable, but its hash does not match the id in the
             // record's key. The loss is not critical because a rescan can find a transaction
             // again, which is why this case turns "-rescan" on.
             PutRecord(f, std::make_pair(wr::TX, StoredTx(2, 3).GetHash()), tx);
         }, LOAD_NONCRITICAL_ERROR, nullptr, true},
        {"tx value cut short", [](CWalletDBFile& f, const CKey&, const CWalletTx& tx) {
             // Uses m_tx's own key and therefore replaces the base record, leaving two bytes that
             // end long before a transaction does.
             PutRecord(f, std::make_pair(wr::TX, tx.GetHash()), RawBytes{"\x02\x00"});
         }, LOAD_NONCRITICAL_ERROR, nullptr, true},
        {"name without a value", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             // An empty value lacks even the length byte of a string. Labels cannot be found again
             // in the chain, so no rescan is requested here, unlike for the two transaction cases.
             PutRecord(f, std::make_pair(wr::NAME, std::string("x")), RawBytes{""});
         }, LOAD_NONCRITICAL_ERROR, nullptr, false},
        {"hd chain cut short", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             PutRecord(f, wr::HDCHAIN, RawBytes{"\x01"});
         }, LOAD_NONCRITICAL_ERROR, nullptr, false},
        {"key without check hash", [](CWalletDBFile& f, const CKey& k, const CWalletTx&) {
             PutPlainKey(f, k, false);
         }, LOAD_OK, nullptr, false},
        {"no version record", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             EraseRecord(f, wr::VERSION);
         }, LOAD_OK, "nFileVersion = 0\n", false},
        {"version 10300", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             // This one number is read as 300, which the log line shows; 150000 in the base file
             // is reported unchanged.
             PutRecord(f, wr::VERSION, int32_t{10300});
         }, LOAD_OK, "nFileVersion = 300\n", false},
        {"tx without a position and an entry of the empty account that does not decode",
         [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             // The missing position makes the load renumber its items after the scan. Together
             // with the entry that does not decode, the outcome is LOAD_CORRUPT and not the milder
             // status of an unreadable label, yet the records checked at the end of the loop must
             // still be applied.
             const CWalletTx unordered = StoredTx(2, -1);
             PutRecord(f, std::make_pair(wr::TX, unordered.GetHash()), unordered);
             PutRecord(f, std::make_pair(wr::ACENTRY, std::make_pair(std::string(), uint64_t{1})), RawBytes{"\x01"});
         }, LOAD_CORRUPT, nullptr, false},
        {"over-long redeem script whose warning throws", [](CWalletDBFile& f, const CKey&, const CWalletTx&) {
             // One byte over the limit, and each byte is a complete OP_1, so it is the length
             // alone that makes the script unusual.
             const std::vector<unsigned char> ones(MAX_PUSH_BYTES + 1, OP_1);
             const CScript huge(ones.begin(), ones.end());
             PutRecord(f, std::make_pair(wr::CSCRIPT, CScriptID(huge)), huge);
             // The hook is global and outlives this lambda. The loop removes it right after the
             // load, before a later case or a log message could run into it.
             SetFormatAddressHook(&Throwing);
         }, LOAD_CORRUPT, nullptr, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // Log and options are shared by the whole process. Without clearing them, a "-rescan" set
        // by one case would make the next one look as if it had set it too.
        SetArgs({});
        // The index is the distance of c from the start of the vector, which works only because c
        // is a reference to the element itself. It gives each case a file of its own, with nothing
        // left over from the case before.
        m_wallet = NewWallet(std::string("case-") + std::to_string(&c - cases.data()));
        // The base file under the case's own name.
        SetUpRecordsOf(*m_wallet);
        // Runs after the base records are in place, so that a write under the same key replaces
        // the base record and an erase finds something to remove.
        c.damage(File(), m_key, m_tx);
        EXPECT_EQ(Load(), c.expected);
        SetFormatAddressHook(nullptr);
        if (c.logged != nullptr) { EXPECT_TRUE(LogHas(c.logged)) << Log(); }
        // The default given is false, so a true answer can come only from the load having set the
        // option.
        EXPECT_EQ(g_argStore.GetFlagArg("-rescan", false), c.setsRescan);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        if (c.expected == LOAD_TOO_NEW) {
            // A file that asks for a newer client must be turned down before its transactions are
            // read, so the map stays empty even though the file holds m_tx.
            EXPECT_TRUE(m_wallet->mapWallet.empty());
        } else {
            // A bad record never stops the scan: the others are all applied.
            EXPECT_TRUE(m_wallet->HasWatchScript(m_watched));
            EXPECT_TRUE(m_wallet->HasRedeemScript(CScriptID(m_redeem)));
        }
    }
}

// The 65-byte hybrid form of an uncompressed key: header 6 or 7 by the
// parity of y, then the same x and y.
CPubKey HybridForm(const CPubKey& full)
{
    // Takes the full 65-byte form only: byte 64 is the last byte of y, and a compressed key ends
    // at byte 32. If y ends in a3 its lowest bit is 1 and the header becomes 7; if it ends in 4c
    // the header becomes 6.
    std::vector<unsigned char> bytes(full.begin(), full.end());
    bytes[0] = static_cast<unsigned char>(6 | (bytes[64] & 1));
    return CPubKey(bytes);
}

// A copy of the serialized form, header included. Comparing these bytes tells the compressed, full
// and hybrid forms of one key apart, and the repair tests damage such a copy.
std::vector<unsigned char> BytesOf(const CPubKey& key) { return {key.begin(), key.end()}; }

// One "key" record, alone in a new wallet file. Both lookups use the id of the public key in the
// record, even where the key that comes back has another form or belongs to another secret.
struct KeyRecordCase {
    const char* name;
    CPubKey pubkey;      // the record's key
    CPrivKey privkey;    // the record's DER key
    CPubKey hashedWith;  // the check hash is over it and privkey; invalid: no hash
    const char* refusal; // nullptr: the record loads
    CPubKey found;       // what FindPubKey gives for the record's key id
};

TEST_F(WalletLoad, APlainKeyRecordKeepsItsCheckedPublicKey)
{
    const CKey key = NewKey();
    CKey uncompressed;
    // The same secret marked as uncompressed. It derives the 65-byte public key, whose key id
    // differs from that of the 33-byte one.
    uncompressed.Set(key.begin(), key.end(), false);
    const CPubKey own = key.DerivePubKey();
    const CPubKey full = uncompressed.DerivePubKey();
    const CPubKey other = NewKey().DerivePubKey();
    // The cases share this one export, made from the compressed key. A record with the full public
    // key must still load as uncompressed, so that property has to come from the record's public
    // key and not from the export.
    const CPrivKey der = key.ExportDer();
    const CPubKey none;
    const std::vector<KeyRecordCase> cases = {
        {"with its check hash", own, der, own, nullptr, own},
        {"without a check hash", own, der, none, nullptr, own},
        {"uncompressed, without a check hash", full, der, none, nullptr, full},
        // Filed under the hybrid bytes; the key found is the form the key derives.
        {"hybrid, without a check hash", HybridForm(full), der, none, nullptr, full},
        {"another key's public key without a check hash", other, der, none,
         "Error reading wallet database: CPrivKey corrupt\n", none},
        // A right check hash is the pair's check: the record's key is kept
        // as it is, not derived from the private key again.
        {"another key's public key under a check hash made with it", other, der, other, nullptr, other},
    };
    for (const KeyRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // The base records are not added here, so the status depends on this one key record alone.
        m_wallet = NewWallet(std::string("key-") + std::to_string(&c - cases.data()));
        CPrivateKeyRecord record;
        record.vchPrivKey = c.privkey;
        if (c.hashedWith.IsValid()) record.checkHash = PrivateKeyCheckHash(c.hashedWith, c.privkey);
        PutRecord(File(), std::make_pair(wr::KEY, c.pubkey), record);

        EXPECT_EQ(Load(), c.refusal == nullptr ? LOAD_OK : LOAD_CORRUPT);
        const CKeyID id = c.pubkey.GetKeyId();
        CPubKey found;
        if (c.refusal != nullptr) {
            EXPECT_TRUE(LogHas(c.refusal)) << Log();
            EXPECT_FALSE(m_wallet->HaveKey(id));
            // A refused record must leave nothing behind, neither the secret nor a public key that
            // would suggest the wallet can sign for it.
            EXPECT_FALSE(m_wallet->FindPubKey(id, found));
            continue;
        }
        ASSERT_TRUE(m_wallet->FindPubKey(id, found));
        EXPECT_EQ(BytesOf(found), BytesOf(c.found));
        CKey secret;
        ASSERT_TRUE(m_wallet->FindKey(id, secret));
        // The secret is the same in each case that loads, even under another key's public key. The
        // form of equal with four iterators also compares the lengths.
        EXPECT_TRUE(std::equal(secret.begin(), secret.end(), key.begin(), key.end()));
        EXPECT_EQ(secret.IsCompressed(), c.pubkey.IsCompressed());
    }
}

TEST_F(WalletLoad, APlainKeyRecordIsRefusedByAnEncryptedWallet)
{
    // "wkey" records come after the "ckey" ones, into a store already
    // encrypted: the key must not sit there in the clear.
    m_wallet = NewWallet("encrypted-plain.dat");
    MakeHD(2);
    SecurePassphrase pass("pass");
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(pass));
    // Destroying the wallet lets go of the file before a second CWalletDBFile is opened on the
    // same name. What follows depends only on what was stored.
    m_wallet.reset();
    const CKey key = NewKey();
    auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, "encrypted-plain.dat");
    CLegacyWalletKey legacy;
    legacy.vchPrivKey = key.ExportDer();
    // Written directly to the closed wallet's file, since going through the wallet would not leave
    // an unencrypted "wkey" record beside encrypted keys.
    PutRecord(*file, std::make_pair(wr::WKEY, key.DerivePubKey()), legacy);
    ClearLog();
    CWallet loaded(std::move(file));
    EXPECT_EQ(Load(loaded), LOAD_CORRUPT);
    EXPECT_TRUE(LogHas("Error reading wallet database: LoadKey failed\n")) << Log();
    // The refusal must not disturb the rest: the encrypted keys are loaded and the wallet still
    // counts as encrypted, with the plain key found by neither its id nor its secret.
    EXPECT_TRUE(loaded.IsEncrypted());
    EXPECT_FALSE(loaded.HaveKey(key.DerivePubKey().GetKeyId()));
    CKey found;
    EXPECT_FALSE(loaded.FindKey(key.DerivePubKey().GetKeyId(), found));
}

TEST_F(WalletLoad, AGivenRescanOptionIsNotOverriddenByALostTransaction)
{
    SetArgs({"-rescan=0"});
    // The same damage as the case "tx under another id" above, which turns the rescan on when no
    // option was given.
    PutRecord(File(), std::make_pair(wr::TX, StoredTx(2, 3).GetHash()), m_tx);
    EXPECT_EQ(Load(), LOAD_NONCRITICAL_ERROR);
    // The default is true this time, so false proves that the given "-rescan=0" is still there and
    // was not replaced by the load.
    EXPECT_FALSE(g_argStore.GetFlagArg("-rescan", true));
}

TEST_F(WalletLoad, AnOldTransactionFormIsRepairedAndWrittenBack)
{
    for (const bool withTail : {false, true}) {
        SCOPED_TRACE(withTail);
        ClearLog();
        m_wallet = NewWallet(withTail ? "tail" : "bare");
        SetUpRecordsOf(*m_wallet);
        CWalletTx old = StoredTx(5, 2);
        // The old form is recognised by this field, which holds a version number here and not a
        // plain flag. Both log lines print it as "ver=31500".
        old.fTimeIsTxTime = 31500;
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        value << old;
        // The tail is appended by hand because serializing a CWalletTx does not produce it: a flag
        // byte, a second byte and the source account. The load must take the flag and the account
        // from it, where the form without a tail just has the field reset to 0.
        if (withTail) value << static_cast<char>(-1) << static_cast<char>(0) << std::string("src");
        PutRecord(File(), std::make_pair(wr::TX, old.GetHash()), RawBytes{value.str()});
        ASSERT_EQ(Load(), LOAD_OK);

        // Reads the record back from the file, which shows that the corrected transaction was
        // stored and would not need the same treatment at the next load.
        CWalletDB db(File(), "r");
        CWalletTx stored;
        CDB& raw = db.Database();
        ASSERT_TRUE(raw.Read(std::make_pair(wr::TX, old.GetHash()), stored));
        const std::string id = old.GetHash().HexText();
        if (withTail) {
            // The byte ff is the signed char -1. Widening it to 32 bits keeps the sign, giving
            // ffffffff and not 000000ff, and the log prints it as -1.
            EXPECT_EQ(stored.fTimeIsTxTime, 0xFFFFFFFFu); // the flag byte, sign-extended
            EXPECT_EQ(stored.strSourceAccount, "src");
            EXPECT_TRUE(LogHas("LoadWallet() upgrading tx ver=31500 -1 'src' " + id + "\n")) << Log();
        } else {
            EXPECT_EQ(stored.fTimeIsTxTime, 0u);
            EXPECT_TRUE(LogHas("LoadWallet() repairing tx ver=31500 " + id + "\n")) << Log();
        }
    }
}

TEST_F(WalletLoad, AnEncryptedWalletOfAnOldVersionNeedsARewrite)
{
    // A wallet of its own: the base file holds plain keys.
    m_wallet = NewWallet("encrypted.dat");
    MakeHD(3);
    SecurePassphrase pass("pass");
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(pass));
    m_wallet.reset();

    for (const int32_t version : {40000, 50000, CLIENT_VERSION_NUMBER}) {
        SCOPED_TRACE(version);
        // Each round opens the same encrypted file and changes only its version record. The wallet
        // that owns the file is destroyed at the end of the round, which frees it for the next
        // one.
        auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, "encrypted.dat");
        PutRecord(*file, wr::VERSION, version);
        CWallet loaded(std::move(file));
        const WalletLoadStatus status = Load(loaded);
        EXPECT_EQ(status, version == CLIENT_VERSION_NUMBER ? LOAD_OK : LOAD_NEED_REWRITE);
        // The keys were loaded before the answer; the version record stays.
        EXPECT_TRUE(loaded.IsEncrypted());
        // The database is reached through the loaded wallet because the local file pointer was
        // moved into it and is empty by now.
        CDB db(*loaded.pwalletdbFile, "r");
        int32_t stored = 0;
        ASSERT_TRUE(db.Read(wr::VERSION, stored));
        EXPECT_EQ(stored, version);
    }
}

TEST_F(WalletLoad, ItemsWithoutPositionAreRenumberedInTimeOrder)
{
    // Position -1 means that none was assigned. The later transaction is written first, so the
    // result cannot come from the order in which the records were added.
    CWalletTx late = StoredTx(7, -1);
    late.nReceivedTime = 1700000000;
    CWalletTx early = StoredTx(8, -1);
    early.nReceivedTime = 1400000000;
    PutRecord(File(), std::make_pair(wr::TX, late.GetHash()), late);
    PutRecord(File(), std::make_pair(wr::TX, early.GetHash()), early);
    ASSERT_EQ(Load(), LOAD_OK);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // m_tx (1500000000, position 0) sits between them and moves up by one.
    EXPECT_EQ(m_wallet->mapWallet.at(early.GetHash()).nOrderPosition, 0);
    EXPECT_EQ(m_wallet->mapWallet.at(m_tx.GetHash()).nOrderPosition, 1);
    EXPECT_EQ(m_wallet->mapWallet.at(late.GetHash()).nOrderPosition, 2);
    // The new positions must be in the file as well as in memory, or the next load would find the
    // transactions without a position again.
    CDB db(File(), "r");
    CWalletTx stored;
    ASSERT_TRUE(db.Read(std::make_pair(wr::TX, late.GetHash()), stored));
    EXPECT_EQ(stored.nOrderPosition, 2);
}

TEST_F(WalletLoad, ZapsRemoveTransactionRecords)
{
    const CWalletTx second = StoredTx(2, 1);
    PutRecord(File(), std::make_pair(wr::TX, second.GetHash()), second);
    const uint256 absent = StoredTx(9, 0).GetHash();
    {
        CWalletDB db(File(), "r+");
        std::vector<uint256> requested = {absent};
        std::vector<uint256> removed;
        // An id that the wallet does not hold is no error: the status is LOAD_OK and nothing is
        // listed as removed.
        EXPECT_EQ(db.ZapSelectedTxs(requested, removed), LOAD_OK);
        EXPECT_TRUE(removed.empty());

        // The wanted id appears twice, around one that is absent. It must be removed and reported
        // once, so the result has one element for three requests.
        requested = {second.GetHash(), absent, second.GetHash()};
        EXPECT_EQ(db.ZapSelectedTxs(requested, removed), LOAD_OK);
        EXPECT_EQ(removed, std::vector<uint256>{second.GetHash()});
        // The requested ids are passed by reference and come back sorted, so a caller cannot rely
        // on their earlier order after this call.
        EXPECT_TRUE(std::is_sorted(requested.begin(), requested.end()));
    }
    // One transaction record is left, that of m_tx. The database handle was closed by the end of
    // the block above before the records are counted.
    EXPECT_EQ(CountKind(Records(), wr::TX), 1u);

    std::vector<CWalletTx> zapped;
    {
        CWalletDB db(File(), "r+");
        // Fills the vector with the transactions it deletes. A caller can put back details such as
        // the receive time, which the chain does not hold.
        EXPECT_EQ(db.ZapAllTxs(zapped), LOAD_OK);
    }
    ASSERT_EQ(zapped.size(), 1u);
    EXPECT_EQ(zapped[0].GetHash(), m_tx.GetHash());
    EXPECT_EQ(zapped[0].nReceivedTime, m_tx.nReceivedTime);
    EXPECT_EQ(CountKind(Records(), wr::TX), 0u);
    // Everything else stays.
    EXPECT_EQ(CountKind(Records(), wr::KEY), 1u);
}

// A "key" record's key as damaged bytes may hold it: any length byte,
// header and bytes.
std::string KeyRecordKey(const std::vector<unsigned char>& pubkey, int length = -1)
{
    // Builds the bytes that serializing the pair of kind and public key would give: the kind, one
    // length byte, then the key. One length byte is enough because 33 and 65 are both below the
    // point where the length needs more. A negative length stands for the true size; another value
    // is written as given, even where it contradicts the bytes that follow.
    std::string bytes = SerializedRecordKind(wr::KEY);
    bytes += static_cast<char>(length < 0 ? pubkey.size() : static_cast<size_t>(length));
    bytes.append(pubkey.begin(), pubkey.end());
    return bytes;
}

std::string Hex(const std::vector<unsigned char>& bytes) { return HexEncode(bytes.begin(), bytes.end()); }

// The record key is raw bytes because a damaged one need not be expressible as a public key.
// hashedWith is the key the check hash was made with, and repaired is the key the wallet must hold
// after the load.
struct RepairCase {
    const char* name;
    std::string recordKey;
    CPrivKey privkey;
    CPubKey hashedWith; // invalid: no check hash
    CPubKey repaired;   // invalid: refused
};

TEST_F(WalletLoad, AKeyRecordWhoseSecretIsWholeIsRepairedFromIt)
{
    const CKey key = NewKey();
    CKey uncompressed;
    uncompressed.Set(key.begin(), key.end(), false);
    const CPubKey own = key.DerivePubKey();
    const CPubKey full = uncompressed.DerivePubKey();
    const CPrivKey der = key.ExportDer();
    const CPubKey none;
    // Sets a byte to a chosen value, used for the header. The compressed key starts with 02 or 03
    // and the full one with 04, so each header set in the cases below is a real change.
    const auto damaged = [](const CPubKey& pubkey, size_t at, unsigned char byte) {
        std::vector<unsigned char> bytes = BytesOf(pubkey);
        bytes[at] = byte;
        return bytes;
    };
    // Changes the byte whatever it was, since an exclusive or with a value other than zero cannot
    // give the same byte back.
    const auto flipped = [](std::vector<unsigned char> bytes, size_t at) {
        bytes[at] ^= 0x55;
        return bytes;
    };
    // Byte 60 lies behind the secret, in the parameters of the export, so the key can still be
    // recovered. Byte 20 below lies in the secret itself, and that key is lost.
    CPrivKey paramsDamaged = der;
    paramsDamaged[60] ^= 0x55;
    CPrivKey secretDamaged = der;
    secretDamaged[20] ^= 0x55;
    const std::vector<RepairCase> cases = {
        {"a byte of the public key", KeyRecordKey(flipped(BytesOf(own), 17)), der, own, own},
        {"the header made 00", KeyRecordKey(damaged(own, 0, 0x00)), der, own, own},
        {"the header made 04", KeyRecordKey(damaged(own, 0, 0x04)), der, own, own},
        {"the header made 06", KeyRecordKey(damaged(own, 0, 0x06)), der, own, own},
        {"the header made 07", KeyRecordKey(damaged(own, 0, 0x07)), der, own, own},
        {"the header made ff", KeyRecordKey(damaged(own, 0, 0xff)), der, own, own},
        // A length past the key's bytes: the public key cannot be read at all.
        {"the length byte", KeyRecordKey(BytesOf(own), 0x30), der, own, own},
        {"an uncompressed key's byte", KeyRecordKey(flipped(BytesOf(full), 40)), der, full, full},
        {"an uncompressed key's header", KeyRecordKey(damaged(full, 0, 0x00)), der, full, full},
        {"the parameters of the secret's export", KeyRecordKey(BytesOf(own)), paramsDamaged, own, own},
        {"another key's public key put in after the check hash was made",
         KeyRecordKey(BytesOf(NewKey().DerivePubKey())), der, own, own},
        {"the secret", KeyRecordKey(BytesOf(own)), secretDamaged, own, none},
        {"the secret and the public key", KeyRecordKey(flipped(BytesOf(own), 17)), secretDamaged, own, none},
        // Without a check hash only the record's key can tie a secret to it.
        {"a byte of the public key of a record without a check hash", KeyRecordKey(flipped(BytesOf(own), 17)), der,
         none, none},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const std::string name = std::string("repair-") + std::to_string(&c - cases.data());
        m_wallet = NewWallet(name);
        CPrivateKeyRecord record;
        record.vchPrivKey = c.privkey;
        // Made when the record was sound: over the export as it was.
        if (c.hashedWith.IsValid()) record.checkHash = PrivateKeyCheckHash(c.hashedWith, der);
        // The key is written as raw bytes so that a false length or header reaches the file as it
        // is and is not corrected by serializing a public key.
        PutRecord(File(), RawBytes{c.recordKey}, record);

        EXPECT_EQ(Load(), c.repaired.IsValid() ? LOAD_OK : LOAD_CORRUPT);
        // What the file holds now decides: a wallet loaded from it again.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "the load that met the damage" : "the load after it");
            if (pass == 1) {
                // The first wallet has to be gone before the same file name is opened again. The
                // second pass then sees nothing but what the first load stored.
                m_wallet.reset();
                ClearLog();
                m_wallet = NewWallet(name);
                EXPECT_EQ(Load(), c.repaired.IsValid() ? LOAD_OK : LOAD_CORRUPT);
                // The repair must happen once. If the message came again, the damaged record would
                // still be in the file and would be repaired at each start.
                EXPECT_FALSE(LogHas("but its secret is whole")) << Log();
            }
            if (!c.repaired.IsValid()) {
                // Both ids of the key are checked, compressed and full, because a repair that went
                // wrong could have filed it under either form.
                EXPECT_FALSE(m_wallet->HaveKey(own.GetKeyId()));
                EXPECT_FALSE(m_wallet->HaveKey(full.GetKeyId()));
                continue;
            }
            CPubKey found;
            ASSERT_TRUE(m_wallet->FindPubKey(c.repaired.GetKeyId(), found));
            EXPECT_EQ(BytesOf(found), BytesOf(c.repaired));
            CKey secret;
            ASSERT_TRUE(m_wallet->FindKey(c.repaired.GetKeyId(), secret));
            EXPECT_TRUE(std::equal(secret.begin(), secret.end(), key.begin(), key.end()));
            EXPECT_EQ(secret.IsCompressed(), c.repaired.IsCompressed());
        }
        if (!c.repaired.IsValid()) continue;
        // One record of the key, sound, and none under the damaged bytes.
        CDB db(File(), "r");
        CPrivateKeyRecord stored;
        ASSERT_TRUE(db.Read(std::make_pair(wr::KEY, c.repaired), stored));
        // Computed over the export found in the file, not over the one written at the start. Where
        // the parameters were damaged, this shows that a hash matching the stored bytes was saved
        // with them.
        EXPECT_EQ(stored.checkHash, PrivateKeyCheckHash(c.repaired, stored.vchPrivKey));
        // Where the damage was in the value alone, the record's key was right all along and the
        // repaired record is stored under it. Looking for its absence would then contradict the
        // read above.
        if (c.recordKey != KeyRecordKey(BytesOf(c.repaired))) {
            EXPECT_FALSE(db.Exists(RawBytes{c.recordKey}));
        }
    }
}

// A salvage keeps a repaired key as the record its secret gives, and names
// the key records it leaves out.
TEST_F(WalletLoad, TheSalvageKeepsARepairedKeyAndNamesTheKeysLeftOut)
{
    const CKey repairable = NewKey();
    const CKey lost = NewKey();
    CPrivateKeyRecord record = WholeKeyRecord(repairable);
    std::vector<unsigned char> held = BytesOf(repairable.DerivePubKey());
    // Header 07 belongs to a 65-byte form, but only 33 bytes are held, so the public key is
    // unusable while the secret and its check hash are whole.
    held[0] = 0x07;
    CPrivateKeyRecord lostRecord = WholeKeyRecord(lost);
    // Changed after the check hash was made. The secret no longer fits the hash, so nothing is
    // left to repair this key from.
    lostRecord.vchPrivKey[20] ^= 1;
    for (const bool keysOnly : {true, false}) {
        SCOPED_TRACE(keysOnly ? "keys only" : "every record");
        CWalletSalvage salvage;
        const auto offer = [&](const auto& k, const auto& v) { return OfferToSalvage(salvage, k, v, keysOnly); };
        // Not as the damaged bytes: as the record the secret gives, at the
        // end, once however many copies of it the dump offers.
        EXPECT_FALSE(offer(RawBytes{KeyRecordKey(held)}, record));
        EXPECT_FALSE(offer(RawBytes{KeyRecordKey(held)}, record));
        EXPECT_FALSE(offer(std::make_pair(wr::KEY, lost.DerivePubKey()), lostRecord));
        // A chain whose seed is the repaired key needs it, and is kept.
        CHDChainState chain;
        chain.masterKeyId = repairable.DerivePubKey().GetKeyId();
        EXPECT_TRUE(offer(wr::HDCHAIN, chain));
        // The repaired key counts as kept as soon as it is offered, although both offers returned
        // false. The second copy does not raise the number.
        EXPECT_EQ(salvage.Kept().at("key"), 1u);
        EXPECT_EQ(salvage.Unreadable().at("key"), 1u);
        RecoveryReport report;
        // Gives the repaired records as serialized pairs for the caller to append, since the
        // filter can only accept or drop the bytes it was shown.
        const auto added = salvage.RecordsAtEnd(report);
        CDataStream expectedKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream expectedValue(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        expectedKey << std::make_pair(wr::KEY, repairable.DerivePubKey());
        expectedValue << record;
        ASSERT_EQ(added.size(), 1u);
        // The value equals the record as it was offered: the secret and the check hash were right,
        // and just the public key in the record's key had to be replaced.
        EXPECT_EQ(added.front(), std::make_pair(expectedKey.str(), expectedValue.str()));
        const std::string text = salvage.KeyRecordsReport("w.dat", report);
        EXPECT_NE(text.find("The record of the key with the public key " + Hex(held) +
                            " (as w.dat held it) was damaged, but its secret was whole: the record was repaired "
                            "from the secret, with its public key " + Hex(BytesOf(repairable.DerivePubKey())) + "."),
                  std::string::npos) << text;
        EXPECT_NE(text.find("The record of the key with the public key " + Hex(BytesOf(lost.DerivePubKey())) +
                            " (as w.dat held it) could not be read and is not in the salvaged file"),
                  std::string::npos) << text;
    }
}

// The dump of a damaged page may offer a key by a damaged record beside its
// whole one (items read from shifted offsets): the report counts the key
// once, as the salvaged wallet holds it.
TEST_F(WalletLoad, TheSalvageCountsAKeyOnceWhateverRecordsGaveIt)
{
    const CKey key = NewKey();
    const CKey other = NewKey();
    CPrivateKeyRecord record = WholeKeyRecord(key);
    CPrivateKeyRecord otherRecord = WholeKeyRecord(other);
    // Two different damages of one public key, in the header and in byte 30. Both repairs lead
    // back to the same key, and the whole record is offered between them, so neither order may
    // raise the count.
    std::vector<unsigned char> held = BytesOf(key.DerivePubKey());
    held[0] = 0x07;
    std::vector<unsigned char> heldAgain = BytesOf(key.DerivePubKey());
    heldAgain[30] ^= 0x40;
    CWalletSalvage salvage;
    const auto offer = [&](const auto& k, const auto& v) { return OfferToSalvage(salvage, k, v); };
    EXPECT_FALSE(offer(RawBytes{KeyRecordKey(held)}, record));
    EXPECT_TRUE(offer(std::make_pair(wr::KEY, key.DerivePubKey()), record));
    EXPECT_FALSE(offer(RawBytes{KeyRecordKey(heldAgain)}, record));
    EXPECT_TRUE(offer(std::make_pair(wr::KEY, other.DerivePubKey()), otherRecord));
    const RecoveryReport report;
    const std::string text = salvage.KeysOnlyReport("w.dat", report);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the report and leaves the rest open. Four records were accepted or repaired,
    // but they hold two keys.
    EXPECT_EQ(text.rfind("The salvage of w.dat kept only its keys: 2 keys kept; 0 key records could not be read.", 0),
              0u)
        << text;
}

TEST_F(WalletLoad, TheSalvageFilterKeepsOnlyCheckedKeyMaterial)
{
    struct FilterCase {
        const char* name;
        std::function<void(CDataStream& key, CDataStream& value)> record;
        bool kept;
        bool warns;
    };
    CMasterKey master;
    // The filter has no passphrase and cannot decrypt the master key, so filler bytes are enough
    // for the record to be readable and kept.
    master.vchEncryptedKey.assign(48, 0x11);
    master.vchKeySalt.assign(8, 0x22);
    const CKey key = NewKey();
    CPrivateKeyRecord good = WholeKeyRecord(key);
    CPrivateKeyRecord bad = good;
    bad.vchPrivKey[12] ^= 1;
    const std::vector<FilterCase> cases = {
        {"mkey", [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::MKEY, uint32_t{1}); v << master; }, true, false},
        {"hdchain", [&](CDataStream& k, CDataStream& v) { k << wr::HDCHAIN; v << CHDChainState(); }, true, false},
        {"key", [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::KEY, key.DerivePubKey()); v << good; }, true, false},
        {"tx", [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::TX, m_tx.GetHash()); v << m_tx; }, false, false},
        {"name", [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::NAME, std::string("a")); v << std::string("b"); }, false, false},
        {"damaged key", [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::KEY, key.DerivePubKey()); v << bad; }, false, true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // A new salvage for each case, because the same key is offered once whole and once
        // damaged, and one salvage would treat them as copies of one record.
        CWalletSalvage salvage;
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        c.record(key, value);
        EXPECT_EQ(CWalletDB::KeepKeyRecordsFilter(&salvage, key, value), c.kept);
        // The warning is for key material that had to be dropped. Transactions and names are left
        // out by design of the filter, and the log must stay quiet about them.
        EXPECT_EQ(LogHas("WARNING: CWalletDB::Recover skipping key: Error reading wallet database: CPubKey/CPrivKey corrupt\n"),
                  c.warns) << Log();
    }
}

// The dump of a damaged file offers a record once for each copy it found,
// the next only while none was kept: the record counts once, by the best
// that became of a copy, and a copy that lost to another is no record that
// could not be read.
TEST_F(WalletLoad, TheSalvageCountsEachRecordOnceWhateverItsCopies)
{
    const CKey key = NewKey();
    CPrivateKeyRecord good = WholeKeyRecord(key);
    CPrivateKeyRecord bad = good;
    bad.vchPrivKey[12] ^= 1;
    using Record = std::function<void(CDataStream& key, CDataStream& value)>;
    const Record goodKey = [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::KEY, key.DerivePubKey()); v << good; };
    const Record badKey = [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::KEY, key.DerivePubKey()); v << bad; };
    const Record tx = [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::TX, m_tx.GetHash()); v << m_tx; };
    // Has the same record key as the readable transaction, so it counts as a copy of it, but a
    // single byte is too short for a transaction.
    const Record brokenTx = [&](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::TX, m_tx.GetHash()); v << uint8_t{7}; };
    const auto label = [](const std::string& address) -> Record {
        // The address is captured by value because the returned function is called after the
        // argument of label is gone. The other lambdas may refer to locals, which live as long as
        // the test.
        return [address](CDataStream& k, CDataStream& v) { k << std::make_pair(wr::NAME, address); v << std::string("l"); };
    };
    const Record request = [](CDataStream& k, CDataStream& v) {
        k << std::make_pair(wr::DESTDATA, std::make_pair(std::string("addr"), std::string("rr1")));
        v << std::string("request");
    };
    using Counts = CWalletSalvage::Counts;
    // The copies are offered in the order given, and the counts are by record kind. A payment
    // request is counted twice over: under "destdata" among the records left out and again in its
    // own total.
    struct Case {
        const char* name;
        bool keysOnly;
        std::vector<Record> copies;
        Counts kept, unreadable, leftOut;
        uint32_t requests;
    };
    const std::vector<Case> cases = {
        {"a damaged copy, then the sound one", true, {badKey, goodKey}, {{"key", 1}}, {}, {}, 0},
        {"two damaged copies", true, {badKey, badKey}, {}, {{"key", 1}}, {}, 0},
        {"two copies of a kind not kept", true, {tx, tx}, {}, {}, {{"tx", 1}}, 0},
        {"one that does not read and one that does", true, {brokenTx, tx, brokenTx}, {}, {}, {{"tx", 1}}, 0},
        {"kept after one that does not read", false, {brokenTx, tx}, {{"tx", 1}}, {}, {}, 0},
        {"two records of one kind", true, {label("a"), label("a"), label("b")}, {}, {}, {{"name", 2}}, 0},
        {"a payment request twice", true, {request, request}, {}, {}, {{"destdata", 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One salvage sees all copies of a case, which is what lets it recognise them as the same
        // record. For the labels a, a and b it must come to two records, not three.
        CWalletSalvage salvage;
        for (const Record& copy : c.copies) {
            CDataStream k(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            CDataStream v(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            copy(k, v);
            (void)(c.keysOnly ? CWalletDB::KeepKeyRecordsFilter(&salvage, k, v)
                              : CWalletDB::KeepReadableRecordsFilter(&salvage, k, v));
        }
        // The maps are compared whole, so a kind with nothing to count must be missing from them,
        // not present with a count of 0.
        EXPECT_EQ(salvage.Kept(), c.kept);
        EXPECT_EQ(salvage.Unreadable(), c.unreadable);
        EXPECT_EQ(salvage.LeftOut(), c.leftOut);
        EXPECT_EQ(salvage.PaymentRequestsLeftOut(), c.requests);
    }
}

// Keys the file's own records name that the salvage did not keep are keys
// known to be lost; a record only the dump found (freed room) names none,
// and is not counted as left out.
TEST_F(WalletLoad, TheSalvageReportNamesTheKeysKnownToBeLost)
{
    const CKey kept = NewKey();
    const CKey lost = NewKey();
    CPrivateKeyRecord record = WholeKeyRecord(kept);
    CKeyPoolEntry entry;
    // The pool entry names the public key of a key whose own record is not offered to the salvage
    // at all. Its metadata, offered below, names the same key again.
    entry.vchPubKey = lost.DerivePubKey();
    // Collects the serialized record keys in the order of the offers: 0 is the key, 1 the pool
    // entry, 2 the lost key's metadata and 3 the kept key's metadata. The erasures further down
    // rely on these indexes.
    std::vector<std::string> keys;
    CWalletSalvage salvage;
    const auto offer = [&](auto&& k, auto&& v) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        key << k;
        value << v;
        keys.push_back(key.str());
        (void)CWalletDB::KeepKeyRecordsFilter(&salvage, key, value);
    };
    // In key order: the key, then the pool entry and the metadata.
    offer(std::make_pair(wr::KEY, kept.DerivePubKey()), record);
    offer(std::make_pair(wr::POOL, int64_t{1}), entry);
    offer(std::make_pair(wr::KEYMETA, lost.DerivePubKey()), CKeyBirthMetadata(1600000000));
    offer(std::make_pair(wr::KEYMETA, kept.DerivePubKey()), CKeyBirthMetadata(1600000000));

    RecoveryReport report;
    report.treeRead = true;
    report.liveKeys.insert(keys.begin(), keys.end());
    // The lost key is named by two records but counts once. The kept key is named by its metadata
    // as well and does not count, because its key record was kept.
    EXPECT_EQ(salvage.KnownLostKeys(report), 1u);
    const auto head = [](int others) {
        return "The salvage of w.dat kept only its keys: 1 keys kept; 0 key records could not be read. Left out: 0 "
               "labels, 0 transactions (the rescan finds those of the kept keys again), 0 payment requests and " +
               std::to_string(others) + " other records.";
    };
    const std::string lostText = " At least 1 keys are lost: the file still names them (in their metadata, the key "
                                 "pool or the HD chain), but their key records were not kept.";
    const std::string damaged = " Records on the damaged pages of the file are lost and not counted here.";
    // The three other records are the pool entry and both metadata records. The whole text is
    // compared, so the wording and the order of the sentences are fixed by this test.
    EXPECT_EQ(salvage.KeysOnlyReport("w.dat", report), head(3) + lostText);
    report.damaged = true;
    EXPECT_EQ(salvage.KeysOnlyReport("w.dat", report), head(3) + lostText + damaged);
    // Records only the dump found, which the tree no longer holds, are not
    // counted, and name no key lost.
    report.liveKeys.erase(keys[1]);
    // With the two records that name the lost key gone from the live keys, only the kept key's
    // metadata is left: one other record, and no key to report as lost.
    report.liveKeys.erase(keys[2]);
    EXPECT_EQ(salvage.KnownLostKeys(report), 0u);
    EXPECT_EQ(salvage.KeysOnlyReport("w.dat", report), head(1) + damaged);
    // Without the tree every record counts, and no key is known lost.
    report.treeRead = false;
    EXPECT_EQ(salvage.KnownLostKeys(report), 0u);
    EXPECT_EQ(salvage.KeysOnlyReport("w.dat", report), head(3) + damaged);
}

} // namespace
