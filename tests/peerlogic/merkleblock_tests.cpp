/*
 * Tests partial merkle proofs and the merkle block that carries such a proof next to a header. A
 * proof is built from a list of ids and a list of match flags, and ExtractMatchedTxids walks it to
 * give back the root with the matched ids and their positions, or a zero root if the proof is
 * malformed. Expected roots come from the merkle code of the block primitives or are paired by
 * hand. The last tests tie the proof's root to the header of a sample block, through hashOVC.
 */
#include <peerlogic/merkleblock.h>

#include <crypto/double_sha256.h>
#include <net/bloom.h>
#include <primitives/block.h>
#include <primitives/merkle.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using yelt_test::ToHex;

// Parent of two nodes: double SHA-256 over the 64 bytes of left followed by right, so swapping the
// arguments gives another hash.
uint256 Pair(const uint256& left, const uint256& right)
{
    uint256 out;
    CDoubleSHA256().Update(left.begin(), 32).Update(right.begin(), 32).Finalize(out.begin());
    return out;
}

uint256 Id(uint32_t tag)
{
    uint256 v;
    // Byte i is tag * 131 + i * 7 + (tag >> 8), modulo 256; tag 1 starts 131, 138, 145. Without
    // the last term, tags 256 apart would give equal ids, and in long lists neighbouring subtrees
    // of 256 leaves would be identical, which extraction refuses.
    for (size_t i = 0; i < v.size(); ++i) v.begin()[i] = static_cast<uint8_t>(tag * 131 + i * 7 + (tag >> 8));
    return v;
}

std::vector<uint256> Ids(uint32_t n)
{
    std::vector<uint256> ids;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(Id(i + 1));
    return ids;
}

struct Extracted {
    uint256 root;
    std::vector<uint256> ids;
    std::vector<uint32_t> positions;
};

// Takes the proof by value, so the caller's object stays as built whatever the extraction does to
// it, and const proofs can be passed.
Extracted Extract(CPartialMerkleProof proof)
{
    Extracted out;
    out.root = proof.ExtractMatchedTxids(out.ids, out.positions);
    return out;
}

CPartialMerkleProof RoundTrip(const CPartialMerkleProof& proof)
{
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    s << proof;
    CPartialMerkleProof back;
    s >> back;
    EXPECT_TRUE(s.empty());
    // Flag bits come back padded to whole bytes, so the result need not equal the input: a single
    // bit returns as eight.
    return back;
}

TEST(MerkleProofTest, SingleTransactionHasHeightZero)
{
    const std::vector<uint256> ids = Ids(1);
    for (bool match : {true, false}) {
        CPartialMerkleProof proof(ids, {match});
        EXPECT_FALSE(proof.fCorrupt);
        EXPECT_EQ(proof.flagBits, std::vector<bool>{match});
        ASSERT_EQ(proof.hashes.size(), 1u);
        // With one leaf the leaf is the root, so its hash is stored whether or not it matched; the
        // flag bit alone tells the two cases apart.
        EXPECT_EQ(proof.hashes[0], ids[0]);
        const Extracted e = Extract(proof);
        EXPECT_EQ(e.root, ids[0]);
        EXPECT_EQ(e.ids.size(), match ? 1u : 0u);
    }
}

// Three leaves, the third matched: the right inner node pairs the third
// leaf with itself. Bits and hashes written out by hand.
TEST(MerkleProofTest, ThreeTransactionsMatchOnThird)
{
    const std::vector<uint256> ids = Ids(3);
    CPartialMerkleProof proof(ids, {false, false, true});
    // Bits in the order of the walk, parents before children and left before right: the root leads
    // to a match, the left pair does not, the right pair does, and the third leaf is the match.
    // The leaf's copy on the right is not visited, so there is no fifth bit.
    EXPECT_EQ(proof.flagBits, (std::vector<bool>{true, false, true, true}));
    ASSERT_EQ(proof.hashes.size(), 2u);
    EXPECT_EQ(proof.hashes[0], Pair(ids[0], ids[1]));
    EXPECT_EQ(proof.hashes[1], ids[2]);

    const Extracted e = Extract(proof);
    EXPECT_EQ(e.root, Pair(Pair(ids[0], ids[1]), Pair(ids[2], ids[2])));
    EXPECT_EQ(e.root, ComputeMerkleRootFromHashes(ids));
    EXPECT_EQ(e.ids, std::vector<uint256>{ids[2]});
    EXPECT_EQ(e.positions, std::vector<uint32_t>{2});

    // Wire: count, 2 hashes, 1 flag byte 0b1101.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    s << proof;
    // The count is four bytes, low byte first. Bits fill the flag byte from the lowest up: 1, 0,
    // 1, 1 gives 1 + 4 + 8 = 13, or 0d.
    const std::string expected = "03000000" "02" + ToHex(proof.hashes[0].begin(), 32) +
                                 ToHex(proof.hashes[1].begin(), 32) + "01" "0d";
    const std::vector<unsigned char> bytes = s.Bytes();
    EXPECT_EQ(ToHex(bytes), expected);
}

TEST(MerkleProofTest, NoMatchIsTheRootAlone)
{
    const std::vector<uint256> ids = Ids(7);
    CPartialMerkleProof proof(ids, std::vector<bool>(7, false));
    // A cleared bit at the root means that nothing below it matched, so the walk stops there and
    // the root's hash stands for the whole tree.
    EXPECT_EQ(proof.flagBits, std::vector<bool>{false});
    ASSERT_EQ(proof.hashes.size(), 1u);
    EXPECT_EQ(proof.hashes[0], ComputeMerkleRootFromHashes(ids));
    const Extracted e = Extract(RoundTrip(proof));
    EXPECT_EQ(e.root, ComputeMerkleRootFromHashes(ids));
    EXPECT_TRUE(e.ids.empty());
}

// Against the independent root code of the block primitives: every match
// pattern of small trees, and random patterns of larger ones, survive the
// wire and give back the root and exactly the matched ids in order.
TEST(MerkleProofTest, AgreesWithBlockRootForManyShapes)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    auto check = [](const std::vector<uint256>& ids, const std::vector<bool>& matches) {
        CPartialMerkleProof proof(ids, matches);
        const Extracted e = Extract(RoundTrip(proof));
        std::vector<uint256> wantIds;
        std::vector<uint32_t> wantPos;
        for (uint32_t i = 0; i < ids.size(); ++i) {
            if (matches[i]) {
                wantIds.push_back(ids[i]);
                wantPos.push_back(i);
            }
        }
        // A failed ASSERT leaves just this lambda; the loops that call it go on to the next shape.
        ASSERT_EQ(e.root, ComputeMerkleRootFromHashes(ids)) << "n=" << ids.size();
        ASSERT_EQ(e.ids, wantIds) << "n=" << ids.size();
        ASSERT_EQ(e.positions, wantPos) << "n=" << ids.size();
    };
    for (uint32_t n = 1; n <= 9; ++n) {
        const std::vector<uint256> ids = Ids(n);
        // Bit i of the mask is the match flag of leaf i. All masks for one to nine leaves come to
        // 2 + 4 + ... + 512 = 1022 patterns.
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> matches(n);
            for (uint32_t i = 0; i < n; ++i) matches[i] = (mask >> i) & 1;
            check(ids, matches);
        }
    }
    // 17 and 257 are one above a power of two, so the last leaf is paired with itself and its
    // parents likewise on several levels; 4095 is one below.
    for (uint32_t n : {17u, 100u, 257u, 1000u, 4095u}) {
        const std::vector<uint256> ids = Ids(n);
        for (int density : {1, 10, 50}) {
            std::vector<bool> matches(n);
            // Density is a percentage of matched leaves, on average.
            for (uint32_t i = 0; i < n; ++i) matches[i] = static_cast<int>(rng() % 100) < density;
            check(ids, matches);
        }
    }
}

TEST(MerkleProofTest, NineBitsTravelAsTwoBytes)
{
    // Five leaves, the first and the last matched: nine nodes are visited.
    const std::vector<uint256> ids = Ids(5);
    std::vector<bool> matches(5, false);
    // Visited are the root, the left half, its first pair and both leaves, its second pair, then
    // the right half, its one pair and the last leaf: nine in all.
    matches[0] = matches[4] = true;
    CPartialMerkleProof proof(ids, matches);
    ASSERT_EQ(proof.flagBits.size(), 9u);
    CPartialMerkleProof back = RoundTrip(proof);
    // Seven padding bits are added to fill the second byte. Extraction has to put up with them,
    // while a whole unused byte is refused in the malformed cases.
    EXPECT_EQ(back.flagBits.size(), 16u);
    const Extracted e = Extract(back);
    EXPECT_EQ(e.root, ComputeMerkleRootFromHashes(ids));
    EXPECT_EQ(e.positions, (std::vector<uint32_t>{0, 4}));
}

TEST(MerkleProofTest, DefaultProofIsCorrupt)
{
    CPartialMerkleProof proof;
    EXPECT_TRUE(proof.fCorrupt);
    EXPECT_TRUE(Extract(proof).root.IsZero());
}

// A valid proof, spoiled one way at a time, must extract to zero.
TEST(MerkleProofTest, MalformedProofsExtractToZero)
{
    const std::vector<uint256> ids = Ids(6);
    const std::vector<bool> matches = {false, true, false, false, true, false};
    // This proof visits ten nodes and stores five hashes. So seven hashes exceed the six
    // transactions, four bits are fewer than the hashes, nine bits run out during the walk, and
    // eighteen bits take three bytes where ten need two.
    const CPartialMerkleProof good(ids, matches);
    ASSERT_FALSE(Extract(good).root.IsZero());

    struct Case {
        const char* name;
        void (*spoil)(CPartialMerkleProof&);
    };
    const Case cases[] = {
        {"count zero", [](CPartialMerkleProof& p) { p.nTxCount = 0; }},
        {"count 25001", [](CPartialMerkleProof& p) { p.nTxCount = 25001; }},
        {"more hashes than transactions",
         [](CPartialMerkleProof& p) { p.hashes.resize(p.nTxCount + 1, p.hashes[0]); }},
        {"fewer bits than hashes", [](CPartialMerkleProof& p) { p.flagBits.resize(p.hashes.size() - 1); }},
        {"hash missing", [](CPartialMerkleProof& p) { p.hashes.pop_back(); }},
        {"hash left over", [](CPartialMerkleProof& p) { p.hashes.push_back(p.hashes[0]); }},
        {"bit missing", [](CPartialMerkleProof& p) { p.flagBits.pop_back(); }},
        {"whole byte of bits left over", [](CPartialMerkleProof& p) { p.flagBits.resize(p.flagBits.size() + 8); }},
        {"first bit cleared", [](CPartialMerkleProof& p) { p.flagBits[0] = false; }},
    };
    for (const Case& c : cases) {
        CPartialMerkleProof p = good;
        c.spoil(p);
        EXPECT_TRUE(Extract(p).root.IsZero()) << c.name;
    }

    // A count that stays in bounds but alters the shape may still walk, but
    // can never give the same root.
    for (uint32_t count = 1; count <= 12; ++count) {
        // 6 is the true count, which does give the root.
        if (count == 6) continue;
        CPartialMerkleProof p = good;
        p.nTxCount = count;
        EXPECT_NE(Extract(p).root, ComputeMerkleRootFromHashes(ids)) << count;
    }
}

TEST(MerkleProofTest, IdenticalSiblingsAreRefused)
{
    // [a, b, c, c]: proving the fourth leaf means showing the third as its
    // sibling, and they are equal.
    std::vector<uint256> ids = Ids(3);
    ids.push_back(ids[2]);
    // An odd last leaf is paired with itself, so [a, b, c] and [a, b, c, c] have the same root.
    // Refusing equal siblings keeps a proof from presenting that copy as a transaction of its own.
    const Extracted e = Extract(CPartialMerkleProof(ids, {false, false, false, true}));
    EXPECT_TRUE(e.root.IsZero());

    // Equal inner subtrees: [a, b, a, b] matched everywhere.
    std::vector<uint256> twice = Ids(2);
    twice.push_back(twice[0]);
    twice.push_back(twice[1]);
    EXPECT_TRUE(Extract(CPartialMerkleProof(twice, std::vector<bool>(4, true))).root.IsZero());
}

TEST(MerkleProofTest, TruncatedWireFormFails)
{
    CDataStream full(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    full << CPartialMerkleProof(Ids(5), {true, false, false, true, false});
    const std::vector<unsigned char> bytes = full.Bytes();
    // Tries every proper prefix, from no bytes at all to one byte short, so the cut falls inside
    // each field in turn.
    for (size_t len = 0; len < bytes.size(); ++len) {
        CDataStream s(std::vector<unsigned char>(bytes.begin(), bytes.begin() + len), SER_TYPE_NETWORK,
                      PEER_PROTOCOL_VERSION);
        CPartialMerkleProof p;
        EXPECT_THROW(s >> p, StreamFailure) << len;
    }
    // A claimed hash count of 10 million with no data fails without
    // reserving for the claim.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    s << uint32_t{1};
    WriteCompactSize(s, 10000000);
    CPartialMerkleProof p;
    EXPECT_THROW(s >> p, StreamFailure);
}

CTransactionHandle Tx(uint32_t tag)
{
    CMutableTransaction tx;
    // The tag goes into the spent output as well as the new one, so transactions with different
    // tags get different ids.
    tx.vin.emplace_back(COutPoint(Id(tag + 1000), tag));
    tx.vout.emplace_back(1000 + tag, CScript::FromPushData(std::vector<unsigned char>(20, static_cast<unsigned char>(tag))));
    return MakeTransactionHandle(tx);
}

CBlock SampleBlock(uint32_t ntx)
{
    CBlock block;
    block.nVersion = 0x20000000;
    block.nTime = 1700000000;
    block.nBits = 0x207fffff;
    // Must be set before the merkle root is computed: the block's root is made from the root over
    // the ids and this hash together, as the tests below repeat with BlockRootFromTxidRoot.
    block.hashOVC = Id(77);
    for (uint32_t i = 0; i < ntx; ++i) block.vtx.push_back(Tx(i));
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    block.cnHeader.major_version = 12;
    block.cnHeader.prev_hash = block.GetLinkHash();
    return block;
}

TEST(MerkleBlockTest, TxidSetMatchesWithoutListing)
{
    const CBlock block = SampleBlock(5);
    // The last id is not in the block; it is passed over without an error and leaves no trace in
    // the proof.
    const std::set<uint256> wanted = {block.vtx[1]->GetHash(), block.vtx[4]->GetHash(), Id(999)};
    CMerkleBlockData mb(block, nullptr, &wanted);
    // The list of matches is filled for a filter but not for a set of ids; with a set, the matches
    // have to be read from the proof.
    EXPECT_TRUE(mb.matchedTxs.empty());
    EXPECT_EQ(mb.header.GetHash(), block.GetHash());

    std::vector<uint256> ids;
    std::vector<uint32_t> pos;
    const uint256 root = mb.proof.ExtractMatchedTxids(ids, pos);
    EXPECT_EQ(BlockRootFromTxidRoot(root, mb.header.hashOVC), block.hashMerkleRoot);
    EXPECT_EQ(ids, (std::vector<uint256>{block.vtx[1]->GetHash(), block.vtx[4]->GetHash()}));
    EXPECT_EQ(pos, (std::vector<uint32_t>{1, 4}));
}

TEST(MerkleBlockTest, BloomFilterMatchesAreListedAndPayloadRoundTrips)
{
    const CBlock block = SampleBlock(6);
    CPeerBloomFilter filter;
    filter.vFilterBytes.assign(100, 0);
    filter.nHashFuncs = 5;
    filter.nTweak = 7;
    filter.nFlags = BLOOM_UPDATE_NONE;
    filter.RecomputeShortcuts();
    // One id with five hash functions sets at most five of the 800 bits, and the tweak is fixed,
    // so the outcome is the same on every run.
    filter.InsertBytes(std::vector<unsigned char>(block.vtx[3]->GetHash().begin(), block.vtx[3]->GetHash().end()));

    CMerkleBlockData mb(block, &filter, nullptr);
    ASSERT_EQ(mb.matchedTxs.size(), 1u);
    EXPECT_EQ(mb.matchedTxs[0].first, 3u);
    EXPECT_EQ(mb.matchedTxs[0].second, block.vtx[3]->GetHash());

    // "merkleblock": the header as sent, then the proof.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    s << mb;
    CDataStream headerOnly(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    block.WriteToStream(headerOnly);
    CDataStream proofOnly(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    proofOnly << mb.proof;
    // The list of matches is not part of the payload, so a receiver gets the matched ids by
    // walking the proof, as done below.
    EXPECT_EQ(s.str(), headerOnly.str() + proofOnly.str());

    CMerkleBlockData back;
    s >> back;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(back.header.GetHash(), block.GetHash());
    std::vector<uint256> ids;
    std::vector<uint32_t> pos;
    const uint256 root = back.proof.ExtractMatchedTxids(ids, pos);
    EXPECT_EQ(BlockRootFromTxidRoot(root, back.header.hashOVC), block.hashMerkleRoot);
    EXPECT_EQ(ids, std::vector<uint256>{block.vtx[3]->GetHash()});
}

} // namespace
