// Decoding transactions and scripts, and looking transactions up.
#include "rawtx_fixture.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <script/standard.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>
#include <validation/activation.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using rawtx_test::RawTxFixture;

// Takes the characters themselves as bytes; nothing is decoded from hex.
std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class RawDecodeTest : public RawTxFixture
{
protected:
};

// A key-value put: version 0x7100, its output a put in front of an address script.
CMutableTransaction PutTx(bool withInput)
{
    CMutableTransaction mtx;
    mtx.nVersion = YELT_TX_VERSION;
    // The input points at a made-up transaction. That is enough, because decoding does not look up
    // the coin being spent.
    if (withInput) mtx.vin.emplace_back(COutPoint(uint256S("abcd"), 3), CScript(), 0xffffffff);
    CScript address;
    // OP_1 stands in for a real address script and is easy to recognise: it shows up as the final
    // 1 in the assembly text.
    address << OP_1;
    const std::vector<unsigned char> ns(21, 0x42);
    mtx.vout.emplace_back(5000, CYeltScript::BuildPut(address, ns, Bytes("color"), Bytes("blue")));
    return mtx;
}

TEST_F(RawDecodeTest, KeyValueTransactionShowsItsOperation)
{
    const CMutableTransaction mtx = PutTx(true);
    const std::string hex = EncodeTransactionHex(CTransaction(mtx));
    // All three ways of choosing the reading must agree on a transaction that has an input. Null
    // stands for leaving the flag out.
    for (const UniValue& flag : {UniValue(), UniValue(true), UniValue(false)}) {
        std::vector<UniValue> args{hex};
        // The null must not be passed on: the command refuses an explicit null with -3, as
        // DecodeErrors shows.
        if (!flag.isNull()) args.push_back(flag);
        const UniValue tx = Call("decoderawtransaction", args);
        EXPECT_EQ(tx.getKeys(),
                  (std::vector<std::string>{"txid", "hash", "version", "size", "vsize", "locktime", "vin", "vout"}));
        // 0x7100 is 7 * 4096 + 256 = 28928.
        EXPECT_EQ(tx["version"].get_int(), 28928);
        EXPECT_EQ(tx["txid"].get_str(), CTransaction(mtx).GetHash().HexText());
        const std::string assembly = tx["vout"][0]["scriptPubKey"]["asm"].get_str();
        EXPECT_EQ(assembly.rfind("OP_YELT_PUT ", 0), 0u) << assembly;
        const std::vector<unsigned char> key = Bytes("color");
        // The assembly prints pushed data as hex, so the key is searched for as 636f6c6f72 and not
        // as "color".
        EXPECT_NE(assembly.find(HexEncode(key.begin(), key.end())), std::string::npos) << assembly;
        // The two drop opcodes take three items off the stack, after which the address script runs
        // as if it stood alone.
        EXPECT_NE(assembly.find("OP_2DROP OP_DROP 1"), std::string::npos) << assembly;
        // 5000 units of 0.00000001 each, written with all eight decimals.
        EXPECT_EQ(tx["vout"][0]["value"].write(), "0.00005000");
    }

    // Without inputs the plain reading fails the script sanity test (the
    // key-value opcodes), and the witness reading takes the empty input
    // count for its marker: only an explicit plain reading decodes it.
    const std::string bare = EncodeTransactionHex(CTransaction(PutTx(false)));
    EXPECT_EQ(Fails("decoderawtransaction", {bare}), std::make_pair(-22, std::string("TX decode failed")));
    EXPECT_EQ(Call("decoderawtransaction", {bare, false})["version"].get_int(), 28928);
}

TEST_F(RawDecodeTest, DecodeErrors)
{
    const std::string hex = EncodeTransactionHex(CTransaction(PutTx(true)));
    // hex is a valid transaction, so the first two cases fail on the flag alone. Adding "00"
    // leaves one byte over after the transaction, which is refused as well.
    const struct {
        std::vector<UniValue> args;
        int code;
        std::string message;
    } cases[] = {
        {{hex, UniValue()}, -3, "Expected type bool, got null"},
        {{hex, "true"}, -3, "Expected type bool, got string"},
        {{1}, -3, "Expected type string, got number"},
        {{"zz"}, -22, "TX decode failed"},
        {{hex + "00"}, -22, "TX decode failed"},
        {{""}, -22, "TX decode failed"},
        {{}, -1, "decoderawtransaction \"hexstring\" ( iswitness )\n"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails("decoderawtransaction", c.args);
        EXPECT_EQ(code, c.code) << message;
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    }
}

TEST_F(RawDecodeTest, DecodeScript)
{
    // The empty script: nonstandard, and wrapped in the script hash of no
    // bytes, RIPEMD-160(SHA-256("")) = b472a266d0bd89c13706a4132ccfb16f7c3b9fcb.
    UniValue r = Call("decodescript", {""});
    EXPECT_EQ(r["asm"].get_str(), "");
    EXPECT_EQ(r["type"].get_str(), "nonstandard");
    EXPECT_FALSE(r.exists("hex"));
    // The address is parsed back so that the hash inside can be compared, whatever prefix the
    // network puts in front.
    const CTxDestination dest = ParseAddress(r["p2sh"].get_str());
    // Must be fatal: std::get on a variant holding another type throws.
    ASSERT_TRUE(std::holds_alternative<CScriptID>(dest));
    const CScriptID& id = std::get<CScriptID>(dest);
    EXPECT_EQ(HexEncode(id.begin(), id.end()), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");

    // Pay to key hash: destinations, and a p2sh wrapper.
    const std::string p2pkh = "76a914" + std::string(40, '1') + "88ac";
    r = Call("decodescript", {p2pkh});
    EXPECT_EQ(r["type"].get_str(), "pubkeyhash");
    EXPECT_EQ(r["reqSigs"].get_int(), 1);
    EXPECT_EQ(r["addresses"].size(), 1u);
    EXPECT_TRUE(r.exists("p2sh"));

    // Already a script hash: no wrapper.
    r = Call("decodescript", {"a914" + std::string(40, '2') + "87"});
    EXPECT_EQ(r["type"].get_str(), "scripthash");
    EXPECT_FALSE(r.exists("p2sh"));

    // Bytes are taken as they are, even an unreadable push.
    r = Call("decodescript", {"4c"});
    // 4c announces a length byte that is not there. The error appears in the assembly text while
    // the call itself succeeds.
    EXPECT_EQ(r["asm"].get_str(), "[error]");

    EXPECT_EQ(Fails("decodescript", {"zz"}),
              std::make_pair(-8, std::string("argument must be hexadecimal string (not 'zz')")));
    // Null is a wrong type (-3), whereas one argument too many is a usage error (-1).
    EXPECT_EQ(Fails("decodescript", {UniValue()}).first, -3);
    EXPECT_EQ(Fails("decodescript", {"00", 1}).first, -1);
}

TEST_F(RawDecodeTest, LookupInPoolAndBlocks)
{
    // Coinbases become spendable after 100 blocks; spend the first one.
    std::vector<CBlockIndex*> chain{Genesis()};
    // Index and height agree: chain[0] is the genesis block and chain[101] the tip. A spend mined
    // next has height 102, 101 blocks after the coinbase in chain[1].
    for (int i = 0; i < 101; ++i) chain.push_back(MineWith(chain.back(), {}));
    CBlock first;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ASSERT_TRUE(ReadBlockFromDisk(first, chain[1], Consensus()));
    }
    const CTransactionHandle tx = Spend({COutPoint(first.vtx[0]->GetHash(), 0)}, {49 * COIN});
    Accept(tx);
    const std::string txid = tx->GetHash().HexText();

    // In the pool: hex, or the object without block keys.
    EXPECT_EQ(Call("getrawtransaction", {txid}).get_str(), EncodeTransactionHex(*tx));
    // The verbose argument may be a number as well as a boolean: 0 acts as false here, and 1 as
    // true further down.
    EXPECT_EQ(Call("getrawtransaction", {txid, 0}).get_str(), EncodeTransactionHex(*tx));
    UniValue v = Call("getrawtransaction", {txid, true});
    EXPECT_EQ(v["txid"].get_str(), txid);
    EXPECT_EQ(v["hex"].get_str(), EncodeTransactionHex(*tx));
    // These keys describe a containing block, and a pool transaction has none yet.
    for (const char* key : {"blockhash", "confirmations", "time", "blocktime", "in_active_chain"}) {
        EXPECT_FALSE(v.exists(key)) << key;
    }
    // Once a block is named only that block is searched, so the call fails although the
    // transaction is in the pool.
    EXPECT_EQ(Fails("getrawtransaction", {txid, false, chain[5]->GetBlockHash().HexText()}),
              std::make_pair(-5, std::string("No such transaction found in the provided block. Use gettransaction "
                                             "for wallet transactions.")));

    // Mined, then buried by one more block.
    CBlockIndex* holder = MineWith(chain.back(), {tx});
    CBlockIndex* top = MineWith(holder, {});
    // Mining has taken the transaction out of the pool, so the lookups that follow cannot be
    // answered from there.
    EXPECT_EQ(Call("getrawmempool", {}).write(), "[]");
    v = Call("getrawtransaction", {txid, 1, holder->GetBlockHash().HexText()});
    EXPECT_TRUE(v["in_active_chain"].get_bool());
    EXPECT_EQ(v.getKeys().front(), "in_active_chain");
    EXPECT_EQ(v["blockhash"].get_str(), holder->GetBlockHash().HexText());
    // Its own block at height 102 and the one above at 103 make two confirmations.
    EXPECT_EQ(v["confirmations"].get_int(), 2);
    EXPECT_EQ(v["time"].get_int64(), holder->GetBlockTime());
    EXPECT_EQ(v["blocktime"].get_int64(), holder->GetBlockTime());
    // Without the block: found through its unspent output.
    v = Call("getrawtransaction", {txid, true});
    // in_active_chain is reported only when the caller names a block, so it is absent from this
    // reply.
    EXPECT_EQ(v["blockhash"].get_str(), holder->GetBlockHash().HexText());
    EXPECT_FALSE(v.exists("in_active_chain"));

    // The same transaction in a block off the active chain.
    CBlockIndex* side = MineWith(chain.back(), {tx});
    // If the side block had become the tip, the checks below would be looking at the active chain.
    ASSERT_EQ(Tip(), top);
    v = Call("getrawtransaction", {txid, true, side->GetBlockHash().HexText()});
    EXPECT_FALSE(v["in_active_chain"].get_bool());
    // Off the active chain the block is still read, but it confirms nothing, and the two time keys
    // are left out.
    EXPECT_EQ(v["confirmations"].get_int(), 0);
    EXPECT_FALSE(v.exists("time"));
    EXPECT_FALSE(v.exists("blocktime"));
}

TEST_F(RawDecodeTest, LookupErrors)
{
    const CBlock& genesis = Params().GenesisBlock();
    const std::string coinbase = genesis.vtx[0]->GetHash().HexText();
    const std::string genesisHash = Genesis()->GetBlockHash().HexText();
    const std::string unknown(64, 'c');
    const std::string noPool =
        "No such mempool transaction. Use -txindex to enable blockchain transaction queries. Use gettransaction for "
        "wallet transactions.";
    const std::string genesisText =
        "The genesis block coinbase is not considered an ordinary transaction and cannot be retrieved";
    // In a block with one transaction the merkle root equals that transaction's id, so the genesis
    // root is refused like the coinbase id. The genesis check also comes first when a block hash
    // is given. In {unknown, false, unknown} it is the block hash that is reported, before any
    // search for the transaction.
    const struct {
        std::vector<UniValue> args;
        int code;
        std::string message;
    } cases[] = {
        {{coinbase}, -5, genesisText},
        {{coinbase, true, genesisHash}, -5, genesisText},
        {{genesis.hashMerkleRoot.HexText()}, -5, genesisText},
        {{unknown}, -5, noPool},
        {{unknown, false, unknown}, -5, "Block hash not found"},
        {{unknown, "1"}, -1, "JSON value is not a boolean as expected"},
        {{unknown, 1.5}, -1, "JSON integer out of range"},
        {{"xyz"}, -8, "parameter 1 must be hexadecimal string (not 'xyz')"},
        {{unknown, true, "12"}, -8, "parameter 3 must be of length 64 (not 2"},
        {{}, -1, "getrawtransaction \"txid\" ( verbose \"blockhash\" )\n"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails("getrawtransaction", c.args);
        EXPECT_EQ(code, c.code) << message;
        // Compared as a prefix, since the listed texts for the short block hash and the usage
        // reply stop early.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
    // The flag is process-wide and changes the wording of the failure. The check after it is
    // non-fatal, so a mismatch still lets the flag be set back.
    fTxIndexEnabled = true;
    EXPECT_EQ(Fails("getrawtransaction", {unknown}).second,
              "No such mempool or blockchain transaction. Use gettransaction for wallet transactions.");
    fTxIndexEnabled = false;
}

} // namespace
