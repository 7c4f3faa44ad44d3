/*
 * Exercises two Bloom filters: a peer filter, tested on raw keys and on whole transactions, and a
 * generational one that forgets old insertions. Small helpers build keys, hashes, scripts and
 * transactions. The peer filter tests set the filter's fields directly and then refresh the
 * shortcut flags derived from them. Matching a transaction can itself add outpoints to the filter,
 * so the order of the match calls is part of what is checked.
 */
#include <net/bloom.h>

#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/hash.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Key(unsigned char fill, size_t n = 20) { return Bytes(n, fill); }

// Different values of b give different hashes, and the two written bytes are never both zero: 0
// gives 0x00 and 0x5a, while 0x5a gives 0x5a and 0x00.
uint256 TestHash(unsigned char b)
{
    uint256 h;
    h.begin()[0] = b;
    h.begin()[31] = static_cast<unsigned char>(b ^ 0x5a);
    return h;
}

// The recompute comes last because the match-all and match-none flags depend on the filter bytes.
// A test that writes vFilterBytes itself before a lookup has to call it again.
CPeerBloomFilter Loaded(size_t bytes, uint32_t funcs, uint32_t tweak, uint8_t flags)
{
    CPeerBloomFilter f;
    f.vFilterBytes.assign(bytes, 0);
    f.nHashFuncs = funcs;
    f.nTweak = tweak;
    f.nFlags = flags;
    f.RecomputeShortcuts();
    return f;
}

CScript PayToKeyHash(const Bytes& hash)
{
    CScript s;
    s << OP_DUP << OP_HASH160;
    s.PushData(hash);
    s << OP_EQUALVERIFY << OP_CHECKSIG;
    return s;
}

CScript PayToKey(const Bytes& key)
{
    CScript s;
    s.PushData(key);
    s << OP_CHECKSIG;
    return s;
}

// Only inputs and outputs are set and the other fields keep their defaults, so equal lists give
// equal ids.
CTransaction Tx(std::vector<CTxIn> vin, std::vector<CTxOut> vout)
{
    CMutableTransaction m;
    m.vin = std::move(vin);
    m.vout = std::move(vout);
    return CTransaction(m);
}

} // namespace

TEST(PeerBloomFilterTest, DefaultAndShortcuts)
{
    CPeerBloomFilter def;
    EXPECT_TRUE(def.fMatchAll);
    EXPECT_FALSE(def.fMatchNone);
    EXPECT_TRUE(def.ContainsBytes(Key(1)));
    def.InsertBytes(Key(1)); // nothing to do in a match-all filter
    EXPECT_TRUE(def.vFilterBytes.empty());

    // An empty array has no byte that differs from 0xff and none that differs from 0, so both
    // flags are set; the lookup then lets match-all win.
    CPeerBloomFilter empty = Loaded(0, 5, 0, 0);
    EXPECT_TRUE(empty.fMatchAll && empty.fMatchNone);
    EXPECT_TRUE(empty.ContainsBytes(Key(2)));

    CPeerBloomFilter full;
    full.vFilterBytes.assign(10, 0xff);
    full.nHashFuncs = 3;
    full.RecomputeShortcuts();
    EXPECT_TRUE(full.fMatchAll);
    EXPECT_TRUE(full.MatchTransaction(Tx({}, {})));

    CPeerBloomFilter zero = Loaded(10, 3, 0, 0);
    EXPECT_TRUE(zero.fMatchNone);
    EXPECT_FALSE(zero.ContainsBytes(Key(3)));
    // The insertion must also clear match-none, or the lookup below would still take the shortcut
    // and miss the key.
    zero.InsertBytes(Key(3));
    EXPECT_FALSE(zero.fMatchNone);
    EXPECT_TRUE(zero.ContainsBytes(Key(3)));

    // Some bytes set, no hash functions: everything matches.
    CPeerBloomFilter noFuncs = Loaded(4, 0, 0, 0);
    // This write goes around InsertBytes, so match-none stays set from Loaded until the recompute.
    noFuncs.vFilterBytes[0] = 1;
    noFuncs.RecomputeShortcuts();
    EXPECT_TRUE(noFuncs.ContainsBytes(Key(9)));
}

TEST(PeerBloomFilterTest, SizeLimits)
{
    // Both limits are inclusive: 36000 bytes with 50 functions pass, and one more of either fails.
    EXPECT_TRUE(Loaded(36000, 50, 0, 0).HasValidSize());
    EXPECT_FALSE(Loaded(36001, 50, 0, 0).HasValidSize());
    EXPECT_FALSE(Loaded(36000, 51, 0, 0).HasValidSize());
}

TEST(PeerBloomFilterTest, BitPositionsFollowTheSeedRule)
{
    // Hash function i is seeded with i * 0xFBA4C795 + tweak; with tweak 5 the
    // second function's seed is 4221880218.
    CPeerBloomFilter f = Loaded(64, 2, 5, 0);
    const Bytes key = Key(0x42, 7);
    f.InsertBytes(key);
    // 64 bytes give 512 bits. A bit number splits into byte and bit within it: 77 would be byte 9
    // (77 >> 3), bit 5 (77 & 7), so mask 0x20.
    const uint32_t nbits = 64 * 8;
    const uint32_t b0 = MurmurHash3(5, key) % nbits, b1 = MurmurHash3(4221880218u, key) % nbits;
    Bytes expect(64, 0);
    // Or-ing keeps the expectation right even if both functions pick the same byte or bit.
    expect[b0 >> 3] |= 1 << (b0 & 7);
    expect[b1 >> 3] |= 1 << (b1 & 7);
    EXPECT_EQ(f.vFilterBytes, expect);
}

TEST(PeerBloomFilterTest, WireFormRoundTrips)
{
    CPeerBloomFilter f = Loaded(3, 11, 0x01020304, BLOOM_UPDATE_ALL);
    f.vFilterBytes = {0xaa, 0xbb, 0xcc};
    CDataStream s(SER_TYPE_NETWORK, 70015);
    s << f;
    // Copied out before the read below consumes the stream.
    const Bytes b = s.Bytes();
    // One length byte, the three filter bytes, then the function count and the tweak as four
    // little-endian bytes each, and one byte of flags: 13 bytes in all.
    EXPECT_EQ(HexEncode(b.begin(), b.end()), "03aabbcc" "0b000000" "04030201" "01");
    CPeerBloomFilter back;
    s >> back;
    EXPECT_EQ(back.vFilterBytes, f.vFilterBytes);
    EXPECT_EQ(back.nHashFuncs, 11u);
    EXPECT_EQ(back.nTweak, 0x01020304u);
    EXPECT_EQ(back.nFlags, 1);
    // The length byte promises three bytes and only one follows, so the read has to throw.
    CDataStream cut(Bytes{0x03, 0xaa}, SER_TYPE_NETWORK, 70015);
    EXPECT_THROW(cut >> back, StreamFailure);
}

TEST(PeerBloomFilterTest, UpdateAllAddsMatchedOutpoints)
{
    const Bytes keyHash = Key(0x11);
    // Only output 1 pays to the watched key hash; output 0 carries a different one.
    CTransaction t = Tx({CTxIn(TestHash(1), 0)}, {CTxOut(1, PayToKeyHash(Key(0x99))), CTxOut(2, PayToKeyHash(keyHash))});
    CTransaction spend = Tx({CTxIn(t.GetHash(), 1)}, {CTxOut(1, CScript())});
    CTransaction other = Tx({CTxIn(t.GetHash(), 0)}, {CTxOut(1, CScript())});

    CPeerBloomFilter f = Loaded(1000, 10, 7, BLOOM_UPDATE_ALL);
    f.InsertBytes(keyHash);
    // Checked before t is matched: the filter holds the key hash but not yet the outpoint that
    // this transaction spends.
    EXPECT_FALSE(f.MatchTransaction(spend));
    // This call has a side effect the next lines rely on: the match on output 1 inserts the
    // outpoint (t, 1).
    EXPECT_TRUE(f.MatchTransaction(t));
    EXPECT_TRUE(f.ContainsOutPoint(COutPoint(t.GetHash(), 1)));
    EXPECT_TRUE(f.MatchTransaction(spend));
    // Output 0 did not match, so its outpoint was not added and its spender stays unknown.
    EXPECT_FALSE(f.MatchTransaction(other));

    // Same size, tweak and key as above, so the different result for the spender comes from the
    // update flag alone.
    CPeerBloomFilter none = Loaded(1000, 10, 7, BLOOM_UPDATE_NONE);
    none.InsertBytes(keyHash);
    EXPECT_TRUE(none.MatchTransaction(t));
    EXPECT_FALSE(none.MatchTransaction(spend));
}

TEST(PeerBloomFilterTest, PubKeyOnlyUpdates)
{
    // 33 bytes starting with 0x02 have the shape of a compressed public key.
    Bytes pubkey(33, 0x07);
    pubkey[0] = 0x02;
    const Bytes keyHash = Key(0x22);
    CTransaction t = Tx({CTxIn(TestHash(2), 0)}, {CTxOut(1, PayToKeyHash(keyHash)), CTxOut(1, PayToKey(pubkey))});
    CPeerBloomFilter f = Loaded(1000, 10, 0, BLOOM_UPDATE_P2PUBKEY_ONLY);
    // Both keys are inserted, so the missing outpoint of output 0 is due to its pay-to-key-hash
    // form and not to a failed match.
    f.InsertBytes(keyHash);
    f.InsertBytes(pubkey);
    EXPECT_TRUE(f.MatchTransaction(t));
    EXPECT_FALSE(f.ContainsOutPoint(COutPoint(t.GetHash(), 0)));
    EXPECT_TRUE(f.ContainsOutPoint(COutPoint(t.GetHash(), 1)));
}

TEST(PeerBloomFilterTest, InputsTxidAndScriptEdges)
{
    CPeerBloomFilter f = Loaded(1000, 10, 0, BLOOM_UPDATE_NONE);
    // A match on the id.
    CTransaction t = Tx({CTxIn(TestHash(3), 0)}, {CTxOut(1, CScript())});
    f.InsertBytes(Bytes(t.GetHash().begin(), t.GetHash().end()));
    EXPECT_TRUE(f.MatchTransaction(t));

    // A push in an input script.
    CPeerBloomFilter g = Loaded(1000, 10, 0, 0);
    const Bytes sig = Key(0x33, 40);
    g.InsertBytes(sig);
    CScript sigScript;
    // An unrelated push comes first, so the scan has to go on past a push that does not match.
    sigScript.PushData(Key(0x44, 5));
    sigScript.PushData(sig);
    EXPECT_TRUE(g.MatchTransaction(Tx({CTxIn(TestHash(4), 0, sigScript)}, {})));

    // Empty pushes never match, even in a filter that holds the empty key.
    CPeerBloomFilter h = Loaded(1000, 10, 0, 0);
    h.InsertBytes(Bytes());
    CScript emptyPush;
    emptyPush.PushData(Bytes());
    EXPECT_FALSE(h.MatchTransaction(Tx({CTxIn(TestHash(5), 0, emptyPush)}, {CTxOut(1, emptyPush)})));

    // A truncated push ends the scan: the key after it is never seen.
    CPeerBloomFilter k = Loaded(1000, 10, 0, 0);
    const Bytes wanted = Key(0x55, 3);
    k.InsertBytes(wanted);
    CScript truncated;
    truncated << OP_PUSHDATA1; // claims a length byte, then data that is not there
    Bytes raw(truncated.begin(), truncated.end());
    // Read as the length byte, 0x50 claims 80 bytes, but only the 3 bytes of the key follow.
    raw.push_back(0x50);
    raw.insert(raw.end(), wanted.begin(), wanted.end());
    CScript bad(raw.begin(), raw.end());
    EXPECT_FALSE(k.MatchTransaction(Tx({}, {CTxOut(1, bad)})));
    // The same key in a well-formed push matches, which shows that the miss above came from the
    // truncation.
    CScript good;
    good.PushData(wanted);
    EXPECT_TRUE(k.MatchTransaction(Tx({}, {CTxOut(1, good)})));
}

TEST(GenerationalBloomFilterTest, SizesFollowTheFormula)
{
    struct Case {
        uint32_t elements;
        double rate;
        int funcs;
        int capacity;
    };
    // The capacity is half the element count, and the function count is the base-2 logarithm of 1
    // / rate, rounded: 9.97 gives 10 for 0.001 and 19.93 gives 20 for 0.000001.
    const Case cases[] = {{5000, 0.001, 10, 2500}, {50000, 0.000001, 20, 25000}, {120000, 0.000001, 20, 60000}};
    for (const Case& c : cases) {
        CGenerationalBloomFilter f(c.elements, c.rate);
        EXPECT_EQ(f.HashFuncCount(), c.funcs);
        EXPECT_EQ(f.GenerationCapacity(), c.capacity);
        const double logRate = std::log(c.rate) / c.funcs;
        // The factor 3 covers three generations. The first case needs about 107833 bits, which
        // round up to 1685 groups of 64 and so to 3370 words.
        const uint32_t bits =
            static_cast<uint32_t>(std::ceil(-1.0 * c.funcs * 3 * c.capacity / std::log(1.0 - std::exp(logRate))));
        EXPECT_EQ(f.WordCount(), ((bits + 63) / 64) * 2) << c.elements;
    }
}

TEST(GenerationalBloomFilterTest, ForgetsTheOldestGeneration)
{
    CGenerationalBloomFilter f(4, 0.000001); // capacity 2
    // Seven items at two per generation fill three generations and start a fourth, which takes the
    // place of the first. Items 0 and 1 are lost, and 2 to 6 remain.
    std::vector<uint256> items;
    for (int i = 0; i < 7; ++i) items.push_back(TestHash(static_cast<unsigned char>(i + 1)));
    for (const uint256& h : items) f.InsertHash(h);
    EXPECT_FALSE(f.ContainsHash(items[0]));
    EXPECT_FALSE(f.ContainsHash(items[1]));
    for (int i = 2; i < 7; ++i) EXPECT_TRUE(f.ContainsHash(items[i])) << i;
}

TEST(GenerationalBloomFilterTest, KeepsAtLeastTwoGenerations)
{
    CGenerationalBloomFilter f(1000, 0.000001);
    std::vector<Bytes> keys;
    for (int i = 0; i < 5000; ++i) {
        // The index goes into the first four bytes, low byte first, so all keys differ; the other
        // 14 stay zero.
        Bytes k(18);
        for (int j = 0; j < 4; ++j) k[j] = static_cast<unsigned char>(i >> (8 * j));
        keys.push_back(k);
        f.InsertBytes(k);
        // The last 2 x capacity insertions are always still there.
        const int from = std::max(0, i - 2 * f.GenerationCapacity() + 1);
        // The capacity is 500, so up to 1000 keys are looked up per check. Checking at every 97th
        // insertion keeps this cheap and still lands at changing positions within a generation.
        if (i % 97 == 0) {
            for (int j = from; j <= i; ++j) ASSERT_TRUE(f.ContainsBytes(keys[j])) << i << " " << j;
        }
    }
    int falsePositives = 0;
    // Even the youngest of these keys, 999, is followed by 4000 further insertions, so a hit here
    // is a false positive.
    for (int i = 0; i < 1000; ++i) falsePositives += f.ContainsBytes(keys[i]) ? 1 : 0;
    EXPECT_LT(falsePositives, 5); // long forgotten
    // The newest key would certainly still be found without the reset.
    f.Reset();
    EXPECT_FALSE(f.ContainsBytes(keys.back()));
}
