// The wallet file's records: every kind written through the record layer
// and compared byte for byte with its layout written out by hand, read back
// typed, and the behaviours of the writers, readers and the listing.
#include <wallet/walletdb.h>

#include <script/key.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <list>
#include <string>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

using wallet_test::Bytes;
using wallet_test::Hex;
using wallet_test::RawRecords;
using wallet_test::ReadRawRecords;

// Joins n copies of a piece of hex, so fixed-size fields can be written as a byte and a count:
// Repeat("22", 32) is a 32-byte hash in 64 digits.
std::string Repeat(const std::string& hexByte, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += hexByte;
    return out;
}

// Equal bytes throughout make the hash read the same in either byte order, so the expected hex
// needs no reversal.
uint256 FilledHash(unsigned char b)
{
    uint256 h;
    std::fill(h.begin(), h.end(), b);
    return h;
}

std::string HexOf(const unsigned char* p, size_t n) { return yelt_test::ToHex(p, n); }

// Double SHA-256 by OpenSSL.
std::string DoubleSha256Hex(const std::string& bytes)
{
    unsigned char once[32];
    unsigned char twice[32];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), once);
    // The second round hashes the 32 raw bytes of the first digest, not its hex text. The result
    // stays in digest order, which is also the order in which a hash is stored in the file.
    SHA256(once, 32, twice);
    return HexOf(twice, 32);
}

// The same key on each call, so expected bytes can be worked out again wherever they are needed.
// The last argument of Set asks for the compressed form, which gives the 33-byte public keys that
// the "21" length prefixes below stand for.
CKey FixedKey()
{
    CKey key;
    const std::vector<unsigned char> secret(32, 0x01);
    key.Set(secret.begin(), secret.end(), true);
    EXPECT_TRUE(key.IsValid());
    return key;
}

CKeyBirthMetadata Meta()
{
    CKeyBirthMetadata meta(1234567890);
    meta.strHdKeyPath = "m/0'/0'/1'";
    std::fill(meta.hdSeedKeyId.begin(), meta.hdSeedKeyId.end(), 0x33);
    return meta;
}
// The layout of Meta(): version 10 in four bytes, the time in eight (1234567890 is 0x499602d2,
// lowest byte first), the path with its length 0a for ten characters, then the 20 bytes of the
// seed key id.
const std::string META_HEX = "0a000000" "d202964900000000" "0a6d2f30272f30272f3127" + Repeat("33", 20);

// OP_1 and OP_2 are the bytes 51 and 52, so with its length the script is stored as 025152.
CScript TwoOps()
{
    CScript script;
    script << OP_1 << OP_2;
    return script;
}

CMutableTransaction SmallTx()
{
    CMutableTransaction mtx;
    CScript sig;
    sig << OP_1;
    mtx.vin.emplace_back(FilledHash(0x11), 1, sig);
    mtx.vout.emplace_back(5000, sig);
    return mtx;
}
// SmallTx() by hand: version 2, one input (hash, index 1, one-byte script 51, final sequence), one
// output of 5000 (0x1388, lowest byte first) with the same script, and lock time 0. Changing
// either one means changing the other, because transaction ids below are computed from this text.
const std::string SMALL_TX_HEX = "02000000" "01" + Repeat("11", 32) + "01000000" "0151" "ffffffff" "01" "8813000000000000"
                                 "0151" "00000000";

// Gives each test a fresh wallet file and one open record-layer handle to it. Raw and RawValue
// read below the typed layer, so a mistake made alike in writing and reading still shows.
class WalletRecords : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        m_file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat");
        m_db = std::make_unique<CWalletDB>(*m_file, "cr+");
    }
    void TearDown() override
    {
        // The handle goes first, then the file object it was opened on, and the base fixture takes
        // down the directory last.
        m_db.reset();
        m_file.reset();
        WalletDirTest::TearDown();
    }
    RawRecords Raw() { return ReadRawRecords(m_db->Database()); }
    // The raw value under a key given in hex, or "absent".
    std::string RawValue(const std::string& keyHex)
    {
        const RawRecords records = Raw();
        const auto it = records.find(Bytes(keyHex));
        // "absent" contains letters that are not hex digits, so it cannot be mistaken for a value.
        // An existing but empty value gives an empty string instead.
        return it == records.end() ? "absent" : Hex(it->second);
    }

    std::unique_ptr<CWalletDBFile> m_file;
    std::unique_ptr<CWalletDB> m_db;
};

TEST_F(WalletRecords, EveryKindMatchesItsLayout)
{
    const CKey key = FixedKey();
    const CPubKey pub = key.DerivePubKey();
    const std::string pubHex = "21" + HexOf(pub.begin(), pub.size());
    const CPrivKey der = key.ExportDer();
    // Pins the length that the "d6" prefix in the "key" row stands for.
    ASSERT_EQ(der.size(), 214u);
    const std::string derHex = HexOf(der.data(), der.size());
    const std::string pubBytes(reinterpret_cast<const char*>(pub.begin()), pub.size());
    // The check hash covers the raw public key followed directly by the DER bytes. The length
    // prefixes that surround both in the file are not part of it.
    const std::string checkHex = DoubleSha256Hex(pubBytes + std::string(der.begin(), der.end()));

    CWalletTx wtx(nullptr, MakeTransactionHandle(SmallTx()));
    wtx.hashBlock = FilledHash(0x22);
    wtx.nBlockPosition = 3;
    wtx.mapValue["comment"] = "hi";
    wtx.strSourceAccount = "acct";
    wtx.nOrderPosition = 7;
    wtx.vOrderFormPairs.emplace_back("a", "b");
    wtx.fTimeIsTxTime = 1;
    wtx.nReceivedTime = 0x5f5e1000;
    wtx.fCreatedByWallet = 1;
    // Hashing the serialized transaction gives the id in storage order, which is how it stands in
    // the record's key.
    const std::string txid = DoubleSha256Hex(Bytes(SMALL_TX_HEX));

    CMasterKey mk;
    mk.vchEncryptedKey = std::vector<unsigned char>(48, 0xab);
    mk.vchKeySalt = std::vector<unsigned char>(8, 0x01);
    CKeyPoolEntry pool(pub, true);
    pool.nPoolTime = 1000;
    CHDChainState chain;
    chain.nExternalChildIndex = 3;
    chain.nInternalChildIndex = 9;
    std::fill(chain.masterKeyId.begin(), chain.masterKeyId.end(), 0x77);
    CAccountRecord account;
    account.vchPubKey = pub;
    CAccountEntry entry;
    entry.strAccountName = "acct";
    entry.nAmountDelta = -5;
    entry.nEntryTime = 100;
    entry.strCounterAccount = "other";
    entry.strEntryComment = "c";
    entry.nOrderPosition = 4;
    CScriptID scriptId;
    std::fill(scriptId.begin(), scriptId.end(), 0x55);

    // Fifteen calls follow. StoreKey and StoreWatchOnly each add a metadata record, and
    // StoreBestBlock writes two locators, so they make the 18 updates expected below.
    ASSERT_TRUE(m_db->StoreName("addr", "label"));
    ASSERT_TRUE(m_db->StorePurpose("addr", "receive"));
    ASSERT_TRUE(m_db->StoreTx(wtx));
    ASSERT_TRUE(m_db->StoreKey(pub, der, Meta()));
    ASSERT_TRUE(m_db->StoreMasterKey(1, mk));
    ASSERT_TRUE(m_db->StoreCScript(scriptId, TwoOps()));
    ASSERT_TRUE(m_db->StoreWatchOnly(TwoOps(), Meta()));
    ASSERT_TRUE(m_db->StoreBestBlock(CBlockLocator({FilledHash(0x66)})));
    // Five different bytes make the byte order visible: the value is stored as 05 04 03 02 01 00
    // 00 00.
    ASSERT_TRUE(m_db->StoreOrderPosNext(0x0102030405));
    ASSERT_TRUE(m_db->StorePool(5, pool));
    ASSERT_TRUE(m_db->StoreMinVersion(139900));
    ASSERT_TRUE(m_db->StoreHDChain(chain));
    ASSERT_TRUE(m_db->StoreDestData("addr", "rr1", "data"));
    ASSERT_TRUE(m_db->StoreAccount("acct", account));
    ASSERT_TRUE(m_db->StoreAccountEntry(9, entry));

    struct Row {
        const char* kind;
        std::string keyHex;
        std::string valueHex;
    };
    // Each key starts with its kind as a length-prefixed string, and integers are stored lowest
    // byte first. In the "tx" value the 03 opens a map of three although the test set one entry:
    // "fromaccount" and "n" carry the account and the order position 7. The "acentry" comment
    // works in a similar way: its seven bytes are "c", a NUL, and a map of one entry that sets "n"
    // to "4". The amount -5 appears in two's complement as fb followed by seven ff bytes.
    const Row rows[] = {
        {"name", "046e616d65" "0461646472", "056c6162656c"},
        {"purpose", "07707572706f7365" "0461646472", "0772656365697665"},
        {"tx", "027478" + txid,
         SMALL_TX_HEX + Repeat("22", 32) + "00" "03000000" "00"
         "03" "07636f6d6d656e74" "026869" "0b66726f6d6163636f756e74" "0461636374" "016e" "0137"
         "01" "0161" "0162" "01000000" "00105e5f" "01" "00"},
        {"keymeta", "076b65796d657461" + pubHex, META_HEX},
        {"key", "036b6579" + pubHex, "d6" + derHex + checkHex},
        {"mkey", "046d6b6579" "01000000", "30" + Repeat("ab", 48) + "08" + Repeat("01", 8) + "00000000" "a8610000" "00"},
        {"cscript", "0763736372697074" + Repeat("55", 20), "025152"},
        {"watchmeta", "0977617463686d657461" "025152", META_HEX},
        {"watchs", "06776174636873" "025152", "31"},
        {"bestblock", "0962657374626c6f636b", "20740200" "00"},
        {"bestblock_nomerkle", "1262657374626c6f636b5f6e6f6d65726b6c65", "20740200" "01" + Repeat("66", 32)},
        {"orderposnext", "0c6f72646572706f736e657874", "0504030201000000"},
        {"pool", "04706f6f6c" "0500000000000000", "20740200" "e803000000000000" + pubHex + "01"},
        {"minversion", "0a6d696e76657273696f6e", "7c220200"},
        {"hdchain", "076864636861696e", "02000000" "03000000" + Repeat("77", 20) + "09000000"},
        {"destdata", "086465737464617461" "0461646472" "03727231", "0464617461"},
        {"acc", "03616363" "0461636374", "20740200" + pubHex},
        {"acentry", "076163656e747279" "0461636374" "0900000000000000",
         "20740200" "fbffffffffffffff" "6400000000000000" "056f74686572" "07" "6300" "01" "016e" "0134"},
        {"version", "0776657273696f6e", "20740200"},
    };
    const RawRecords records = Raw();
    // Comparing the count as well catches a writer that leaves an extra record behind, which the
    // loop over the expected rows would not notice.
    EXPECT_EQ(records.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const auto it = records.find(Bytes(row.keyHex));
        ASSERT_NE(it, records.end());
        EXPECT_EQ(Hex(it->second), row.valueHex);
    }
    // Every change counted once, "version" not at all.
    EXPECT_EQ(m_file->nUpdateCount, 18u);

    // And typed reads give back what was stored.
    CDB& db = m_db->Database();
    CWalletTx readTx;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("tx"), wtx.GetHash()), readTx));
    EXPECT_EQ(readTx.GetHash(), wtx.GetHash());
    EXPECT_EQ(readTx.hashBlock, wtx.hashBlock);
    EXPECT_EQ(readTx.nBlockPosition, 3);
    // Equal to the map before writing: "fromaccount" and "n" went back into their fields and are
    // not left among the values.
    EXPECT_EQ(readTx.mapValue, wtx.mapValue);
    EXPECT_EQ(readTx.strSourceAccount, "acct");
    EXPECT_EQ(readTx.nOrderPosition, 7);
    EXPECT_EQ(readTx.nSmartTime, 0u);
    EXPECT_EQ(readTx.vOrderFormPairs, wtx.vOrderFormPairs);
    EXPECT_EQ(readTx.fTimeIsTxTime, 1u);
    EXPECT_EQ(readTx.nReceivedTime, 0x5f5e1000u);
    EXPECT_EQ(readTx.fCreatedByWallet, 1);

    CPrivateKeyRecord readKey;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("key"), pub), readKey));
    EXPECT_TRUE(readKey.vchPrivKey == der);
    EXPECT_EQ(HexOf(readKey.checkHash.begin(), 32), checkHex);
    CKey loaded;
    EXPECT_TRUE(loaded.ImportDer(readKey.vchPrivKey, pub));
    CKeyBirthMetadata readMeta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), pub), readMeta));
    EXPECT_EQ(readMeta.nBirthTime, 1234567890);
    EXPECT_EQ(readMeta.strHdKeyPath, "m/0'/0'/1'");
    EXPECT_EQ(readMeta.hdSeedKeyId, Meta().hdSeedKeyId);
    CMasterKey readMk;
    // The key number must have the width used for writing. The record's key ends in four bytes for
    // it, and a 64-bit 1 would look for a different key.
    ASSERT_TRUE(db.Read(std::make_pair(std::string("mkey"), uint32_t{1}), readMk));
    EXPECT_EQ(readMk.vchEncryptedKey, mk.vchEncryptedKey);
    EXPECT_EQ(readMk.nDeriveIterations, 25000u);
    CKeyPoolEntry readPool;
    ASSERT_TRUE(m_db->FetchPool(5, readPool));
    EXPECT_EQ(readPool.nPoolTime, 1000);
    EXPECT_EQ(readPool.vchPubKey, pub);
    EXPECT_TRUE(readPool.fIsInternal);
    CHDChainState readChain;
    ASSERT_TRUE(db.Read(std::string("hdchain"), readChain));
    EXPECT_EQ(readChain.nChainVersion, 2);
    EXPECT_EQ(readChain.nExternalChildIndex, 3u);
    EXPECT_EQ(readChain.nInternalChildIndex, 9u);
    EXPECT_EQ(readChain.masterKeyId, chain.masterKeyId);
    CAccountRecord readAccount;
    ASSERT_TRUE(m_db->FetchAccount("acct", readAccount));
    EXPECT_EQ(readAccount.vchPubKey, pub);
    // readAccount still holds the key found two lines earlier. A failed fetch clears it, so a
    // caller cannot go on with the account of a previous lookup.
    EXPECT_FALSE(m_db->FetchAccount("nobody", readAccount));
    EXPECT_FALSE(readAccount.vchPubKey.IsValid());
    CBlockLocator locator;
    ASSERT_TRUE(m_db->FetchBestBlock(locator));
    ASSERT_EQ(locator.vHave.size(), 1u);
    EXPECT_EQ(locator.vHave[0], FilledHash(0x66));
    std::list<CAccountEntry> entries;
    // The account name and the entry number are not in the value; the listing takes both from the
    // record's key. The "n" entry has become the order position, which leaves the map empty.
    m_db->ListAccountCreditDebit("acct", entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().nAmountDelta, -5);
    EXPECT_EQ(entries.front().strEntryComment, "c");
    EXPECT_EQ(entries.front().nOrderPosition, 4);
    EXPECT_TRUE(entries.front().mapEntryValues.empty());
    EXPECT_EQ(entries.front().nEntryNumber, 9u);
    EXPECT_EQ(entries.front().strAccountName, "acct");
}

TEST_F(WalletRecords, OlderAndShorterValueForms)
{
    CDB& db = m_db->Database();
    // HD chain version 1: no internal counter.
    CHDChainState v1;
    v1.nChainVersion = 1;
    v1.nExternalChildIndex = 4;
    // Version 1 has no place for this number, so 99 gets lost on purpose: the stored value ends
    // after the 20-byte key id and reads back with 0.
    v1.nInternalChildIndex = 99;
    ASSERT_TRUE(m_db->StoreHDChain(v1));
    EXPECT_EQ(RawValue("076864636861696e"), "01000000" "04000000" + Repeat("00", 20));
    CHDChainState readChain;
    ASSERT_TRUE(db.Read(std::string("hdchain"), readChain));
    EXPECT_EQ(readChain.nChainVersion, 1);
    EXPECT_EQ(readChain.nInternalChildIndex, 0u);

    // Key metadata before version 10 has only a time.
    CKeyBirthMetadata old(77);
    // The version in the object decides the layout. With 1 the writer stops after the time, 77 or
    // 0x4d, and leaves out the path set on the next line.
    old.nMetaVersion = 1;
    old.strHdKeyPath = "not stored";
    ASSERT_TRUE(db.Write(std::string("m"), old));
    EXPECT_EQ(RawValue("016d"), "01000000" "4d00000000000000");
    // Starts out filled with a path and a seed id, so the empty ones afterwards show that reading
    // an old value resets the fields it does not contain.
    CKeyBirthMetadata readMeta = Meta();
    ASSERT_TRUE(db.Read(std::string("m"), readMeta));
    EXPECT_EQ(readMeta.nBirthTime, 77);
    EXPECT_TRUE(readMeta.strHdKeyPath.empty());
    EXPECT_EQ(readMeta.hdSeedKeyId, CKeyID());

    // A pool entry without its flag byte is external; any non-zero flag internal.
    const CPubKey pub = FixedKey().DerivePubKey();
    const std::string pubHex = "21" + HexOf(pub.begin(), pub.size());
    // The tail is what follows the public key: nothing, 02 or 00. Nothing at all is how an entry
    // ends that was written before the flag existed, and it must read without a stream error.
    for (const auto& [tail, internal] : std::vector<std::pair<std::string, bool>>{{"", false}, {"02", true}, {"00", false}}) {
        SCOPED_TRACE(tail);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const std::string bytes = Bytes("20740200" "e803000000000000" + pubHex + tail);
        value.write(bytes.data(), bytes.size());
        CKeyPoolEntry entry;
        value >> entry;
        EXPECT_EQ(entry.fIsInternal, internal);
        EXPECT_EQ(entry.vchPubKey, pub);
    }
    // A public key stored with length 0, or one longer than 65, reads as invalid.
    for (const std::string& key : {std::string("00"), "42" + Repeat("02", 66)}) {
        // 42 is 66, one more than the longest public key of 65 bytes, and all 66 bytes are really
        // there. The outcome is an invalid key, not an exception.
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const std::string bytes = Bytes("20740200" "e803000000000000" + key);
        value.write(bytes.data(), bytes.size());
        CKeyPoolEntry entry;
        value >> entry;
        EXPECT_FALSE(entry.vchPubKey.IsValid());
    }
}

TEST(PrivateKeyValues, OptionalHashAndBoundedLength)
{
    // Turns hex into a disk-type stream and reads one value from it. Bytes left over are not
    // reported, so a test that cares about them has to check on its own.
    const auto read = [](const std::string& hex, auto& value) {
        const std::string bytes = Bytes(hex);
        CDataStream ss(bytes.data(), bytes.data() + bytes.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ss >> value;
    };
    // An old "key" value ends after the private key: the hash is null.
    CPrivateKeyRecord record;
    // Set to something else first, so that the null hash proves that the short value resets it.
    // Here 03 is the key length and the data ends with the key.
    record.checkHash = FilledHash(1);
    read("03010203", record);
    EXPECT_EQ(record.vchPrivKey.size(), 3u);
    EXPECT_EQ(record.checkHash, uint256());
    read("03010203" + Repeat("44", 32), record);
    EXPECT_EQ(record.checkHash, FilledHash(0x44));

    // No private key is longer than 279 bytes; a longer claim is a stream
    // error before any locked memory is asked for, whatever it claims.
    for (const std::string& length : {std::string("fd1801"), std::string("fe00000002"), std::string("fdffff")}) {
        // The lengths use the compact form, lowest byte first after the marker: fd1801 is 280, the
        // first one over the limit, fe00000002 is 33554432 and fdffff is 65535.
        SCOPED_TRACE(length);
        try {
            // 300 bytes follow, more than the 280 of the first case. The data would be enough
            // there, so it is the limit that refuses it and not the end of the stream.
            read(length + Repeat("00", 300), record);
            ADD_FAILURE() << "accepted";
        } catch (const StreamFailure& e) {
            EXPECT_STREQ(e.what(), "private key too long");
        }
        CLegacyWalletKey legacy;
        // The same bound applies to a legacy key, where the length comes after the four bytes of
        // the stamp.
        EXPECT_THROW(read("20740200" + length + Repeat("00", 300), legacy), StreamFailure);
    }
    // fd1701 is 279, the longest length still accepted, so the limit is inclusive.
    read("fd1701" + Repeat("01", 279), record);
    EXPECT_EQ(record.vchPrivKey.size(), 279u);

    // A legacy key: stamp, key, times and a comment of at most 65536 bytes.
    CLegacyWalletKey legacy;
    read("20740200" "03010203" "0100000000000000" "0200000000000000" "026869", legacy);
    EXPECT_EQ(legacy.vchPrivKey.size(), 3u);
    EXPECT_EQ(legacy.nTimeCreated, 1);
    EXPECT_EQ(legacy.nTimeExpires, 2);
    EXPECT_EQ(legacy.strComment, "hi");
    // The comment length fe01000100 is 65537, one above the allowed 65536.
    EXPECT_THROW(read("20740200" "03010203" "0100000000000000" "0200000000000000" "fe01000100", legacy), StreamFailure);
}

TEST_F(WalletRecords, EncryptedKeyReplacesThePlainOne)
{
    const CKey key = FixedKey();
    const CPubKey pub = key.DerivePubKey();
    const std::string pubHex = "21" + HexOf(pub.begin(), pub.size());
    ASSERT_TRUE(m_db->StoreKey(pub, key.ExportDer(), Meta()));
    // A second plain key of the same public key is refused.
    EXPECT_FALSE(m_db->StoreKey(pub, key.ExportDer(), Meta()));
    // Plants the older kind of plain record directly, so that the encrypted write has two plain
    // records to remove.
    ASSERT_TRUE(m_db->Database().Write(std::make_pair(std::string("wkey"), pub), std::string("legacy")));
    // Taken after the refused StoreKey and the direct write, so the difference below belongs to
    // StoreCryptedKey alone.
    const unsigned int before = m_file->nUpdateCount;

    ASSERT_TRUE(m_db->StoreCryptedKey(pub, std::vector<unsigned char>(48, 0x44), Meta()));
    // Four changes: the metadata and the encrypted key are written, and "key" and "wkey" are
    // erased. If either erase were left out, the unencrypted secret would stay in an encrypted
    // wallet.
    EXPECT_EQ(m_file->nUpdateCount, before + 4);
    EXPECT_EQ(RawValue("04636b6579" + pubHex), "30" + Repeat("44", 48));
    EXPECT_EQ(RawValue("036b6579" + pubHex), "absent");
    EXPECT_EQ(RawValue("04776b6579" + pubHex), "absent");

    // Twice: the metadata is rewritten, the encrypted key is not.
    CKeyBirthMetadata later(999);
    // The call fails because the encrypted key exists, but the metadata is written before that is
    // found out. A false return therefore does not mean that the file is unchanged.
    EXPECT_FALSE(m_db->StoreCryptedKey(pub, std::vector<unsigned char>(48, 0x45), later));
    EXPECT_EQ(RawValue("04636b6579" + pubHex), "30" + Repeat("44", 48));
    // The new time is 999, or 0x3e7, with an empty path and a zero seed id; nothing of the old
    // metadata is left.
    EXPECT_EQ(RawValue("076b65796d657461" + pubHex), "0a000000" "e703000000000000" "00" + Repeat("00", 20));

    // A redeem script is never overwritten either.
    CScriptID id;
    EXPECT_TRUE(m_db->StoreCScript(id, TwoOps()));
    // Refused although the script differs, because the check is for the key being present and not
    // for equal content.
    EXPECT_FALSE(m_db->StoreCScript(id, CScript()));
}

TEST_F(WalletRecords, WatchOnlyAndRemovals)
{
    const unsigned int start = m_file->nUpdateCount;
    ASSERT_TRUE(m_db->StoreWatchOnly(TwoOps(), Meta()));
    ASSERT_TRUE(m_db->RemoveWatchOnly(TwoOps()));
    EXPECT_EQ(RawValue("06776174636873" "025152"), "absent");
    EXPECT_EQ(RawValue("0977617463686d657461" "025152"), "absent");
    // Erasing what is not there succeeds and counts.
    EXPECT_TRUE(m_db->RemoveName("nobody"));
    EXPECT_TRUE(m_db->RemovePurpose("nobody"));
    EXPECT_TRUE(m_db->RemoveDestData("nobody", "k"));
    EXPECT_TRUE(m_db->RemovePool(12345));
    EXPECT_TRUE(m_db->RemoveTx(uint256()));
    // Storing the watch-only script writes two records and removing it erases two. The five
    // erasures of missing records add one each, which makes nine.
    EXPECT_EQ(m_file->nUpdateCount, start + 9);
}

TEST_F(WalletRecords, BestBlockPrefersAFilledOldRecord)
{
    ASSERT_TRUE(m_db->StoreBestBlock(CBlockLocator({FilledHash(1), FilledHash(2)})));
    // "bestblock" always holds an empty locator.
    EXPECT_EQ(RawValue("0962657374626c6f636b"), "20740200" "00");
    CBlockLocator found;
    // The old record is there but empty, so the fetch goes on to "bestblock_nomerkle" and finds
    // the two hashes.
    ASSERT_TRUE(m_db->FetchBestBlock(found));
    EXPECT_EQ(found.vHave.size(), 2u);
    // An old file's "bestblock" with hashes wins.
    ASSERT_TRUE(m_db->Database().Write(std::string("bestblock"), CBlockLocator({FilledHash(9)})));
    // The newer record still holds its two hashes, yet the single hash of "bestblock" comes back.
    // This is why StoreBestBlock has to leave that record empty: a filled one would hide each
    // later update.
    ASSERT_TRUE(m_db->FetchBestBlock(found));
    ASSERT_EQ(found.vHave.size(), 1u);
    EXPECT_EQ(found.vHave[0], FilledHash(9));
}

TEST_F(WalletRecords, TransactionValueMapTravelsOnDiskOnly)
{
    CWalletTx wtx(nullptr, MakeTransactionHandle(SmallTx()));
    wtx.mapValue["to"] = "x";
    ASSERT_TRUE(m_db->StoreTx(wtx));
    // Order position -1 and smart time 0: only "fromaccount" is added.
    const std::string key = "027478" + DoubleSha256Hex(Bytes(SMALL_TX_HEX));
    const std::string value = RawValue(key);
    // The count 02 covers "fromaccount" with an empty value and "to" with "x", in sorted order.
    // Neither "n" nor a smart time appears, since their defaults are left out.
    EXPECT_NE(value.find("02" "0b66726f6d6163636f756e74" "00" "02746f" "0178"), std::string::npos) << value;
    // The additions are made for the file only; the record in memory keeps its single entry.
    EXPECT_EQ(wtx.mapValue.size(), 1u);

    // Larger than a signed 32-bit number can hold (2147483647), so the value survives only if it
    // is kept unsigned all the way through its text form.
    wtx.nSmartTime = 4000000000u;
    // An entry of this name does not come back: after reading, the map holds "to" alone.
    wtx.mapValue["spent"] = "1";
    ASSERT_TRUE(m_db->StoreTx(wtx));
    CWalletTx back;
    ASSERT_TRUE(m_db->Database().Read(std::make_pair(std::string("tx"), wtx.GetHash()), back));
    EXPECT_EQ(back.nSmartTime, 4000000000u);
    // No position was stored, and its absence reads back as -1, the same value that kept it from
    // being written.
    EXPECT_EQ(back.nOrderPosition, -1);
    EXPECT_EQ(back.mapValue.size(), 1u);
    EXPECT_EQ(back.mapValue.count("to"), 1u);
}

TEST(WalletTxRecord, OldFieldsAreReadAndDropped)
{
    // A merkle branch of two hashes, a legacy list of one entry, an "n" with
    // trailing text and a repeated map key (the first value wins), then one
    // byte after the spent flag.
    const std::string bytes = Bytes(SMALL_TX_HEX + Repeat("22", 32) + "02" + Repeat("aa", 64) + "05000000" + "01" +
                                    SMALL_TX_HEX + Repeat("33", 32) + "01" + Repeat("bb", 32) + "07000000" + "03" "016e"
                                    "03313278" "0178" "0131" "0178" "0132" "00" "00000000" "00000000" "00" "00" "ff");
    // After the block hash come 02 and two hashes, then the position 5. The list's one entry has a
    // transaction, a hash, a branch and a position of its own, the 7. The map that follows has
    // three entries: "n" with "12x", then "x" twice.
    CDataStream ss(bytes.data(), bytes.data() + bytes.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CWalletTx wtx;
    ss >> wtx;
    EXPECT_EQ(wtx.hashBlock, FilledHash(0x22));
    // The 5 is the record's own position. The 7 inside the legacy entry is read to move the stream
    // forward and then dropped.
    EXPECT_EQ(wtx.nBlockPosition, 5);
    // Parsing stops at the first character that is not a digit, so "12x" gives 12.
    EXPECT_EQ(wtx.nOrderPosition, 12);
    ASSERT_EQ(wtx.mapValue.size(), 1u);
    EXPECT_EQ(wtx.mapValue["x"], "1");
    // What follows the spent flag is left for the reader of old forms.
    EXPECT_EQ(ss.size(), 1u);

    // A count far beyond the data ends with the stream's error, not a large allocation.
    const std::string hostile = Bytes(SMALL_TX_HEX + Repeat("22", 32) + "fe00000002");
    // fe00000002 announces 33554432 branch hashes, a full gigabyte at 32 bytes each, and no data
    // follows it.
    CDataStream bad(hostile.data(), hostile.data() + hostile.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CWalletTx none;
    EXPECT_THROW(bad >> none, StreamFailure);
}

TEST_F(WalletRecords, AccountEntryCommentCarriesItsValues)
{
    struct Case {
        const char* name;
        std::string comment;
        int64_t position;
        std::map<std::string, std::string> values;
        std::vector<unsigned char> extra;
        std::string storedCommentHex;
        std::string readComment;
    };
    // The comment field holds the text and, when there is more to store, a NUL, the value map and
    // the extra bytes. For "hi" at position 12 these are 68 69, 00, a count of 01, then "n" (01
    // 6e) and "12" (02 31 32): nine bytes, hence the prefix 09. Position -1 adds no "n", so a
    // plain comment gets no NUL at all.
    const Case cases[] = {
        {"plain", "hello", -1, {}, {}, "0568656c6c6f", "hello"},
        {"with position", "hi", 12, {}, {}, "0968690001016e023132", "hi"},
        {"values and extra bytes", "", -1, {{"k", "v"}}, {0xde, 0xad}, "0800" "01016b0176" "dead", ""},
        // The comment's own NUL would make the rest a value map: it is cut there.
        {"embedded NUL", std::string("ab\0cd", 5), -1, {}, {}, "026162", "ab"},
        {"embedded NUL with position", std::string("ab\0cd", 5), 3, {}, {}, "086162" "0001016e0133", "ab"},
    };
    // Serves as the entry number and also as the end of the account name, so the listing of each
    // case finds exactly one entry in the shared file.
    uint64_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAccountEntry entry;
        entry.strAccountName = "acct" + std::to_string(number);
        entry.strEntryComment = c.comment;
        entry.nOrderPosition = c.position;
        entry.mapEntryValues = c.values;
        entry.vExtraBytes = c.extra;
        ASSERT_TRUE(m_db->StoreAccountEntry(number, entry));
        // Writing changes nothing in memory.
        EXPECT_EQ(entry.strEntryComment, c.comment);
        EXPECT_EQ(entry.mapEntryValues, c.values);

        CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << entry;
        const std::string value = Hex(ss.str());
        // Skips the 21 bytes ahead of the comment, two digits each: four of stamp, eight of
        // amount, eight of time and one for the length of the empty other account. A longer other
        // account would move this offset.
        EXPECT_EQ(value.substr(2 * (4 + 8 + 8 + 1)), c.storedCommentHex);

        std::list<CAccountEntry> entries;
        m_db->ListAccountCreditDebit(entry.strAccountName, entries);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.front().strEntryComment, c.readComment);
        EXPECT_EQ(entries.front().nOrderPosition, c.position);
        // The "n" entry must not show up here. If it stayed in the map, a caller would see a value
        // that nobody set.
        EXPECT_EQ(entries.front().mapEntryValues, c.values);
        EXPECT_EQ(entries.front().vExtraBytes, c.extra);
        // Written back, the record is the same.
        CDataStream again(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        again << entries.front();
        // The expected bytes come from the original entry with its comment already cut at the NUL.
        // Since the writer makes that same cut, a second round through the file loses nothing
        // more.
        CAccountEntry cut = entry;
        cut.strEntryComment = c.readComment;
        CDataStream expected(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        expected << cut;
        EXPECT_EQ(again.str(), expected.str());
        ++number;
    }
}

TEST_F(WalletRecords, ListingFollowsKeyOrderAndStopsAtTheNextAccount)
{
    // A failed ASSERT leaves just this lambda, not the test, and it compiles here because the
    // lambda returns nothing.
    const auto add = [&](const std::string& account, uint64_t number, CAmount amount) {
        CAccountEntry entry;
        entry.strAccountName = account;
        entry.nAmountDelta = amount;
        ASSERT_TRUE(m_db->StoreAccountEntry(number, entry));
    };
    add("b", 1, 10);
    add("b", 256, 20);
    add("aa", 1, 30);
    add("c", 2, 40);
    ASSERT_TRUE(m_db->StoreName("zzz", "after the entries"));

    std::list<CAccountEntry> all;
    m_db->ListAccountCreditDebit("*", all);
    std::vector<std::pair<std::string, uint64_t>> order;
    for (const CAccountEntry& e : all) order.emplace_back(e.strAccountName, e.nEntryNumber);
    // By name length, then bytes; then by the number's little-endian bytes (256 before 1).
    const std::vector<std::pair<std::string, uint64_t>> expected = {{"b", 256}, {"b", 1}, {"c", 2}, {"aa", 1}};
    // The length byte in front of the name decides first, which puts "aa" after "c". Within "b",
    // 256 is stored as 00 01 and 1 as 01 00, so the larger number comes first. Callers that need
    // the order of numbers have to sort for themselves.
    EXPECT_EQ(order, expected);

    std::list<CAccountEntry> one;
    m_db->ListAccountCreditDebit("b", one);
    // The listing begins at the first "b" record and ends on reaching "c", so nothing of the other
    // accounts gets in.
    EXPECT_EQ(one.size(), 2u);
    std::list<CAccountEntry> none;
    // No record has the name "a", so the first one at or after that place belongs to "b". The name
    // has to be compared before an entry is added, or the listing would return another account's
    // entries.
    m_db->ListAccountCreditDebit("a", none);
    EXPECT_TRUE(none.empty());
    // The two amounts of "b", 10 and 20. An account without entries sums to 0 and is no error.
    EXPECT_EQ(m_db->SumAccountEntries("b"), 30);
    EXPECT_EQ(m_db->SumAccountEntries("nobody"), 0);

    // A record that does not decode ends the listing with its error; what came before stays.
    ASSERT_TRUE(m_db->Database().Write(std::make_pair(std::string("acentry"), std::make_pair(std::string("b"),
                                                                                              uint64_t{0x7f})),
                                       std::string("short")));
    // The stored string takes six bytes, its length and five letters. Four go to the stamp, and
    // the two that remain cannot fill the eight-byte amount, so decoding fails there.
    std::list<CAccountEntry> partial;
    try {
        m_db->ListAccountCreditDebit("*", partial);
        ADD_FAILURE() << "no error";
    } catch (const StreamFailure& e) {
        EXPECT_STREQ(e.what(), "CDataStream::read(): end of data");
    }
    // The number 0x7f sorts after the 1 of "b" and before "c". The listing therefore delivered
    // both entries of "b" and never reached "c" and "aa". A caller that catches the error holds an
    // incomplete list.
    EXPECT_EQ(partial.size(), 2u);

    // Without a database there is no cursor.
    CWalletDBFile none2;
    // The file object has no database behind it. Making the handle succeeds, and the failure
    // appears only when the listing asks for a cursor, as a runtime error and not as an empty
    // list.
    CWalletDB nothing(none2);
    try {
        nothing.ListAccountCreditDebit("*", partial);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ListAccountCreditDebit: cannot create DB cursor");
    }
}

} // namespace
