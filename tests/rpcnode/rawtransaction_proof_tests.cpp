// Inclusion proofs: made by gettxoutproof, checked by verifytxoutproof.
#include "rawtx_fixture.h"

#include <consensus/validation.h>
#include <peerlogic/merkleblock.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/blockstore.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <validation/activation.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using rawtx_test::RawTxFixture;

// Makes proofs with gettxoutproof on a small mined chain and feeds them, whole or altered, to
// verifytxoutproof. The fixture class mines a run of blocks and then one block with three known
// spends, which the tests name through Id and BlockHash. Altered proofs come from decoding a good
// one, changing one field and encoding it again, so that a test breaks one thing at a time.
// Successful replies are compared as written JSON, which checks the order of the ids too, and
// refused calls by code and message.
UniValue Ids(const std::vector<std::string>& ids)
{
    UniValue a(UniValue::VARR);
    for (const std::string& id : ids) a.push_back(id);
    return a;
}

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF,
// which a plain char could pass.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// After SetUp, chain holds 107 entries: genesis at 0, 105 blocks, and the holder at 106. With
// vtx[0] as the coinbase, the holder has four transactions.
class TxOutProofTest : public RawTxFixture
{
protected:
    void SetUp() override
    {
        RawTxFixture::SetUp();
        chain.push_back(Genesis());
        // The length matters because a coinbase must be buried before it can be spent. With the
        // holder at 106, the coinbases spent in it come from blocks 1 to 3, which lie 105 to 103
        // blocks below. A shorter run could make them immature.
        for (int i = 0; i < 105; ++i) chain.push_back(MineWith(chain.back(), {}));
        // Three transactions spending the first three coinbases, in one block.
        for (int i = 1; i <= 3; ++i) {
            // The loop starts at 1, so txs[i] spends the coinbase of chain[i + 1].
            txs.push_back(Spend({COutPoint(ReadBlock(chain[i]).vtx[0]->GetHash(), 0)}, {49 * COIN}));
        }
        holder = MineWith(chain.back(), txs);
        chain.push_back(holder);
    }
    // Counts from zero without a bounds check, so i must stay below 3.
    std::string Id(size_t i) const { return txs[i]->GetHash().HexText(); }
    std::string BlockHash() const { return holder->GetBlockHash().HexText(); }

    // The proof with its bytes changed by edit.
    std::string Edited(const std::string& proofHex, const std::function<void(CMerkleBlockData&)>& edit)
    {
        const std::vector<unsigned char> bytes = ParseHex(proofHex);
        // Both streams carry the same witness-free flag. If they differed, the bytes could change
        // in places that edit never touched.
        CDataStream in(bytes, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
        CMerkleBlockData mb;
        in >> mb;
        // The edit works on the decoded structure, and lengths are written afresh afterwards, so
        // it may also resize a vector.
        edit(mb);
        CDataStream out(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
        out << mb;
        return HexEncode(out.begin(), out.end());
    }
    static std::vector<unsigned char> ParseHex(const std::string& hex) { return DecodeHexString(hex); }

    std::vector<CBlockIndex*> chain;
    std::vector<CTransactionHandle> txs;
    // Null until SetUp has mined the block, so BlockHash must not be called earlier.
    CBlockIndex* holder = nullptr;
};

TEST_F(TxOutProofTest, RoundTripInBlockOrder)
{
    // Asked in reverse, answered in block order.
    const std::string proof = Call("gettxoutproof", {Ids({Id(2), Id(0)}), BlockHash()}).get_str();
    EXPECT_EQ(Call("verifytxoutproof", {proof}).write(), Ids({Id(0), Id(2)}).write());
    // Without the block: placed through an unspent output.
    const std::string found = Call("gettxoutproof", {Ids({Id(1)})}).get_str();
    EXPECT_EQ(Call("verifytxoutproof", {found}).write(), Ids({Id(1)}).write());
    // The header at the front is the block's.
    const std::string header = found.substr(0, 224);
    CDataStream h(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    // The cast to the header type keeps the transactions out of the stream. 224 hex digits are the
    // 112 bytes that a proof starts with.
    h << static_cast<const CBlockHeader&>(ReadBlock(holder));
    EXPECT_EQ(HexEncode(h.begin(), h.end()).substr(0, 224), header);
    // No ids with a block: a proof of nothing.
    const std::string nothing = Call("gettxoutproof", {Ids({}), BlockHash()}).get_str();
    // An empty id list is accepted only because the block is named. Without a block the same list
    // is refused with -5, as the Errors test shows.
    EXPECT_EQ(Call("verifytxoutproof", {nothing}).write(), "[]");
    // Bytes after the proof are ignored.
    EXPECT_EQ(Call("verifytxoutproof", {proof + "00ff"}).write(), Ids({Id(0), Id(2)}).write());
}

// Two outcomes are told apart: a header that names no known block is an error, while a tree that
// does not fit its header gives an empty list.
TEST_F(TxOutProofTest, AlteredProofs)
{
    const std::string proof = Call("gettxoutproof", {Ids({Id(0)}), BlockHash()}).get_str();
    // A changed time breaks the CryptoNote link: the id is all ones, unknown.
    const std::string timed = Edited(proof, [](CMerkleBlockData& mb) { mb.header.nTime += 1; });
    EXPECT_EQ(Fails("verifytxoutproof", {timed}), std::make_pair(-5, std::string("Block not found in chain")));
    // A changed tree hash: the root no longer matches.
    const std::string hashed = Edited(proof, [](CMerkleBlockData& mb) {
        // ASSERT returns from the enclosing function, which is the lambda here. It guards back()
        // against an empty vector, and the test itself goes on.
        ASSERT_FALSE(mb.proof.hashes.empty());
        mb.proof.hashes.back() = uint256S("01");
    });
    EXPECT_EQ(Call("verifytxoutproof", {hashed}).write(), "[]");
    // A changed transaction count: the walk fails or the count differs.
    for (uint32_t count : {0u, 1u, 5u, 8u, 25001u}) {
        // The true count is four, so every listed value is wrong. 1 gives a tree without levels,
        // and 5 and 8 need three levels where the proof was built for two.
        const std::string counted = Edited(proof, [count](CMerkleBlockData& mb) { mb.proof.nTxCount = count; });
        EXPECT_EQ(Call("verifytxoutproof", {counted}).write(), "[]") << count;
    }
}

// The proof is made while the block is still in the active chain, so the later refusal comes from
// the block's state and not from the proof.
TEST_F(TxOutProofTest, ProofOfADisconnectedBlock)
{
    const std::string proof = Call("gettxoutproof", {Ids({Id(0)}), BlockHash()}).get_str();
    EXPECT_TRUE(Call("invalidateblock", {BlockHash()}).isNull());
    EXPECT_EQ(Fails("verifytxoutproof", {proof}), std::make_pair(-5, std::string("Block not found in chain")));
    // The block is still stored: a proof can still be made from it.
    EXPECT_FALSE(Call("gettxoutproof", {Ids({Id(0)}), BlockHash()}).get_str().empty());
}

TEST_F(TxOutProofTest, Errors)
{
    // Block 5 is used because the coinbases of blocks 1 to 3 are already spent in the holder. This
    // call and the next must build the identical transaction, or the id would not name the one in
    // the pool.
    const std::string pool = Spend({COutPoint(ReadBlock(chain[5]).vtx[0]->GetHash(), 0)}, {49 * COIN})->GetHash().HexText();
    Accept(Spend({COutPoint(ReadBlock(chain[5]).vtx[0]->GetHash(), 0)}, {49 * COIN}));
    const struct {
        std::vector<UniValue> args;
        int code;
        // Compared as a prefix, so the usage row needs to give only the first line of the help
        // text.
        std::string message;
    } cases[] = {
        {{Ids({"abc"})}, -8, "Invalid txid abc"},
        {{Ids({std::string(64, 'g')})}, -8, "Invalid txid " + std::string(64, 'g')},
        {{Ids({Id(0), Upper(Id(0))})}, -8, "Invalid parameter, duplicated txid: " + Upper(Id(0))},
        {{Ids({Id(0)}), std::string(64, 'f')}, -5, "Block not found"},
        {{Ids({Id(0)}), "12"}, -5, "Block not found"},
        {{Ids({})}, -5, "Transaction not yet in block"},
        {{Ids({pool})}, -5, "Transaction not yet in block"},
        {{Ids({std::string(64, '5')})}, -5, "Transaction not yet in block"},
        {{Ids({Id(0), std::string(64, '5')}), BlockHash()}, -5,
         "Not all transactions found in specified or retrieved block"},
        {{Ids({Id(0), std::string(64, '5')})}, -5, "Not all transactions found in specified or retrieved block"},
        {{UniValue("x")}, -1, "JSON value is not an array as expected"},
        {{Ids({Id(0)}), 5}, -1, "JSON value is not a string as expected"},
        {{}, -1, "gettxoutproof [\"txid\",...] ( blockhash )\n"},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails("gettxoutproof", c.args);
        EXPECT_EQ(code, c.code) << message;
        // A reply shorter than the expected text is not cut and simply compares unequal. Streaming
        // the whole message shows what came instead.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
    // Upper-case hex names the same transaction.
    const std::string proof = Call("gettxoutproof", {Ids({Upper(Id(1))}), BlockHash()}).get_str();
    EXPECT_EQ(Call("verifytxoutproof", {proof}).write(), Ids({Id(1)}).write());

    const struct {
        // A UniValue and not a string, because one row passes a number.
        UniValue proof;
        int code;
        std::string message;
    } verify[] = {
        {"zz", -8, "proof must be hexadecimal string (not 'zz')"},
        {"", -8, "proof must be hexadecimal string (not '')"},
        {proof.substr(0, 100), -1, "CDataStream::read(): end of data"},
        {proof.substr(0, 224) + "fd0100" + proof.substr(226), -1, "non-canonical ReadCompactSize()"},
        {proof.substr(0, 224) + "fe00000004", -1, "ReadCompactSize(): size too large"},
        {5, -8, "proof must be hexadecimal string (not '')"},
    };
    // The cuts follow the layout. 100 digits are 50 bytes and end inside the header. "fd0100"
    // replaces the one-byte size at digit 224 with a three-byte form of 1, which is refused
    // because values below 253 must use one byte. "fe00000004" is little-endian 0x04000000, or
    // 67108864, more than the reader allows.
    for (const auto& v : verify) {
        const auto [code, message] = Fails("verifytxoutproof", {v.proof});
        EXPECT_EQ(code, v.code) << message;
        EXPECT_EQ(message.substr(0, v.message.size()), v.message) << message;
    }
}

} // namespace
