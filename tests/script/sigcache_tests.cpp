/*
 * Tests a signature cache from the bottom up: sizing arithmetic, the cuckoo hash set that holds
 * the entries, the salted cache around it, and the transaction checkers that consult it. The set
 * tests build keys whose candidate slots are chosen by hand, so eviction and ageing can be
 * predicted slot by slot. The checker tests share the cache returned by GetSignatureCache(), which
 * the fixture sizes before each test. Two tests run many threads at once and judge only results
 * that do not depend on timing.
 */
#include <script/sigcache.h>

#include <script/key.h>
#include <script/pubkey.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "script_test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the low byte of each draw, so a given generator state yields a repeatable key. At 256
// bits, two keys colliding by chance can be ignored, and the tests rely on that when they expect a
// fresh key to be absent.
uint256 RandomKey(std::mt19937& rng)
{
    uint256 k;
    for (unsigned char& b : k) b = static_cast<unsigned char>(rng());
    return k;
}

// A key whose i-th candidate slot in a table of `size` slots (a power of two)
// is slots[i]; tag tells keys with the same slots apart.
uint256 KeyWithSlots(const std::array<uint32_t, 8>& slots, uint32_t size, uint32_t tag)
{
    // Each slot owns an equal range of 32-bit values. With size 16 the span is 2^28, so slot 3 and
    // tag 1 give the word 0x30000001, and (word * 16) >> 32 leads back to 3. The division is exact
    // only for a power of two.
    const uint64_t span = (uint64_t{1} << 32) / size;
    // A tag of span or more would spill into the next slot's range and the key would no longer
    // land where the test expects.
    EXPECT_LT(tag, span);
    uint256 k;
    for (int i = 0; i < 8; ++i) {
        // The product is computed in 64 bits because span is. The largest case, slot size - 1 with
        // tag span - 1, is 2^32 - 1, so the narrowing loses nothing.
        const uint32_t w = static_cast<uint32_t>(slots[i] * span + tag);
        for (int j = 0; j < 4; ++j) k.begin()[4 * i + j] = static_cast<unsigned char>(w >> (8 * j));
    }
    return k;
}

// With all eight candidates equal, the key has nowhere else to go: two such keys for one slot must
// compete for it.
uint256 KeyInSlot(uint32_t slot, uint32_t size, uint32_t tag)
{
    std::array<uint32_t, 8> s;
    s.fill(slot);
    return KeyWithSlots(s, size, tag);
}

// First candidate `first`, all the others `rest`.
uint256 KeyInSlots(uint32_t first, uint32_t rest, uint32_t size, uint32_t tag)
{
    std::array<uint32_t, 8> s;
    s.fill(rest);
    s[0] = first;
    return KeyWithSlots(s, size, tag);
}

// Runs f with the debug log directed to a temporary file and returns what was written there. The
// directory object is declared first, so it outlives the stream that reads from it.
std::string CapturedLog(const std::function<void()>& f)
{
    yelt_test::TempDir dir;
    const std::string path = (dir.path() / "debug.log").string();
    TEST_ResetDebugLog();
    EXPECT_TRUE(OpenDebugLogFile(path));
    f();
    // Logging to the file is ended before it is read back, so the text belongs to f alone.
    TEST_ResetDebugLog();
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first element stands for the program name. The pointers borrow from args, so they are good
// only while the caller's vector lives, which covers the parse call.
void ParseArgs(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"yeltcoind"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Half of the option, in whole MiB, becomes the byte budget, and 32 bytes go to each slot: 32
// gives 16 MiB, or 16777216 / 32 = 524288 slots. Depth is the base-2 logarithm of the slots
// rounded down, and an epoch is 45% of them rounded down but at least 1, here 235929. Negative
// options count as 0, the budget stops at 16384 MiB, and there are never fewer than 2 slots. The
// INT64 extremes show that the limits hold without overflow.
TEST(SignatureCacheSizing, FiguresPerOptionValue)
{
    const struct {
        int64_t option;
        uint64_t bytes;
        uint32_t slots;
        unsigned depth;
        uint32_t epoch;
        const char* line;
    } cases[] = {
        {32, 16777216, 524288, 19, 235929,
         "Using 16 MiB out of 32/2 requested for signature cache, able to store 524288 elements\n"},
        {0, 0, 2, 1, 1, "Using 0 MiB out of 0/2 requested for signature cache, able to store 2 elements\n"},
        {1, 0, 2, 1, 1, "Using 0 MiB out of 0/2 requested for signature cache, able to store 2 elements\n"},
        {-7, 0, 2, 1, 1, "Using 0 MiB out of 0/2 requested for signature cache, able to store 2 elements\n"},
        {INT64_MIN, 0, 2, 1, 1, "Using 0 MiB out of 0/2 requested for signature cache, able to store 2 elements\n"},
        {3, 1048576, 32768, 15, 14745,
         "Using 1 MiB out of 2/2 requested for signature cache, able to store 32768 elements\n"},
        {100000, 17179869184, 536870912, 29, 241591910,
         "Using 16384 MiB out of 32768/2 requested for signature cache, able to store 536870912 elements\n"},
        {INT64_MAX, 17179869184, 536870912, 29, 241591910,
         "Using 16384 MiB out of 32768/2 requested for signature cache, able to store 536870912 elements\n"},
    };
    for (const auto& c : cases) {
        const SignatureCacheSizing s = ComputeSignatureCacheSizing(c.option);
        EXPECT_EQ(s.requestedBytes, c.bytes) << c.option;
        EXPECT_EQ(s.slots, c.slots) << c.option;
        const uint32_t size = CCuckooHashSet::SizeFor(s.slots);
        EXPECT_EQ(size, c.slots) << c.option;
        EXPECT_EQ(CCuckooHashSet::DepthLimitFor(size), c.depth) << c.option;
        EXPECT_EQ(CCuckooHashSet::EpochSizeFor(size), c.epoch) << c.option;
        // The line is built from the byte budget and not from the raw option, so an option of 3 is
        // reported as 2/2 after halving to 1 MiB.
        EXPECT_EQ(SignatureCacheLogLine(size, s.requestedBytes), c.line) << c.option;
    }
}

// Setup is run twice in one process, first with an explicit option and then with the default, so
// it also covers resizing the shared cache.
TEST(SignatureCacheSizing, SetupReadsTheOptionAndLogs)
{
    ParseArgs({"-maxsigcachesize=1"});
    uint32_t size = 0;
    std::string log = CapturedLog([&] { size = SetupSignatureCache(); });
    EXPECT_EQ(size, 2u);
    EXPECT_NE(log.find("Using 0 MiB out of 0/2 requested for signature cache, able to store 2 elements\n"),
              std::string::npos)
        << log;

    // Parsing an empty command line has to drop the earlier value; otherwise the second setup
    // would again give 2 slots instead of the default 524288.
    ParseArgs({});
    log = CapturedLog([&] { size = SetupSignatureCache(); });
    EXPECT_EQ(size, 524288u);
    EXPECT_NE(log.find("Using 16 MiB out of 32/2 requested for signature cache, able to store 524288 elements\n"),
              std::string::npos)
        << log;
}

// Before Setup there are no slots, so Insert must be a harmless no-op and Contains a plain miss.
TEST(CuckooHashSet, UnsizedSetHoldsNothing)
{
    CCuckooHashSet set;
    std::mt19937 rng(1);
    const uint256 k = RandomKey(rng);
    set.Insert(k);
    EXPECT_FALSE(set.Contains(k, false));
    EXPECT_EQ(set.Size(), 0u);
}

// Sizes need not be powers of two: 3 and 1000 are kept as given, while 0 and 1 are raised to 2.
// For 1000 the depth is 9, since 2^9 = 512 fits and 1024 does not, and the epoch is 450.
TEST(CuckooHashSet, SetupFigures)
{
    const struct {
        uint32_t n, size;
        unsigned depth;
        uint32_t epoch;
    } cases[] = {{0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}, {16, 16, 4, 7}, {1000, 1000, 9, 450}};
    for (const auto& c : cases) {
        CCuckooHashSet set;
        EXPECT_EQ(set.Setup(c.n), c.size);
        EXPECT_EQ(set.Size(), c.size);
        EXPECT_EQ(set.DepthLimit(), c.depth) << c.n;
        EXPECT_EQ(set.EpochSize(), c.epoch) << c.n;
    }
}

// 400 keys are far below the 1843 live entries that make an epoch in 4096 slots, so ageing cannot
// release one, and the table is empty enough for each key to find a place.
TEST(CuckooHashSet, FindsWhatWasInsertedAndNothingElse)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    CCuckooHashSet set;
    set.Setup(4096);
    std::vector<uint256> inserted;
    for (int i = 0; i < 400; ++i) {
        inserted.push_back(RandomKey(rng));
        set.Insert(inserted.back());
    }
    for (const uint256& k : inserted) EXPECT_TRUE(set.Contains(k, false));
    for (int i = 0; i < 2000; ++i) EXPECT_FALSE(set.Contains(RandomKey(rng), false));
}

// The second argument of Contains marks a hit as erasable; it does not remove it. The key is lost
// only when a later insert takes the slot.
TEST(CuckooHashSet, ErasedEntryStaysFoundUntilItsSlotIsReused)
{
    CCuckooHashSet set;
    set.Setup(16);
    const uint256 k = KeyInSlot(3, 16, 1);
    set.Insert(k);
    EXPECT_TRUE(set.Contains(k, true));
    EXPECT_TRUE(set.Contains(k, false));
    // Same eight candidates as k but another tag, so its one possible place is the slot just
    // marked.
    const uint256 m = KeyInSlot(3, 16, 2);
    set.Insert(m);
    EXPECT_FALSE(set.Contains(k, false));
    EXPECT_TRUE(set.Contains(m, false));

    // Without the erase, a slot holds one of the two keys contending for it.
    const uint256 a = KeyInSlot(5, 16, 1);
    const uint256 b = KeyInSlot(5, 16, 2);
    set.Insert(a);
    EXPECT_TRUE(set.Contains(a, false));
    set.Insert(b);
    // Adding the two bools counts the survivors. Which key wins is left open; the test demands
    // just that neither both nor none remain.
    EXPECT_EQ(set.Contains(a, false) + set.Contains(b, false), 1);
}

// An insert has to look through the key's candidates for the key itself before it takes a free
// slot. Without that, the second insert would find slot 2 occupied and put a copy in slot 9.
TEST(CuckooHashSet, InsertingAPresentKeyDoesNotDuplicateIt)
{
    CCuckooHashSet set;
    set.Setup(16);
    // Candidates: slot 2 first, slot 9 for the other seven.
    const uint256 k = KeyInSlots(2, 9, 16, 1);
    set.Insert(k);
    set.Insert(k);
    ASSERT_TRUE(set.Contains(k, true));
    // Reusing slot 2 removes the only copy; a duplicate in slot 9 would still be found.
    set.Insert(KeyInSlot(2, 16, 2));
    EXPECT_TRUE(set.Contains(KeyInSlot(2, 16, 2), false));
    EXPECT_FALSE(set.Contains(k, false));
}

// Three keys compete for two slots, so one is always pushed out and the insert must still end. One
// survivor is allowed as well, because random keys may have all their candidates in the same slot.
TEST(CuckooHashSet, TwoSlotsKeepAtMostTwoKeys)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 20; ++round) {
        CCuckooHashSet set;
        set.Setup(2);
        const uint256 keys[3] = {RandomKey(rng), RandomKey(rng), RandomKey(rng)};
        for (const uint256& k : keys) set.Insert(k);
        int found = 0;
        for (const uint256& k : keys) found += set.Contains(k, false);
        EXPECT_GE(found, 1);
        EXPECT_LE(found, 2);
    }
}

TEST(CuckooHashSet, EpochsReleaseTheGenerationBeforeTheLast)
{
    // 32 slots: an epoch is 14 live entries. Key S(i) can only live in slot i.
    const uint32_t size = 32;
    CCuckooHashSet set;
    set.Setup(size);
    ASSERT_EQ(set.EpochSize(), 14u);
    const auto S = [&](uint32_t slot) { return KeyInSlot(slot, size, 1); };

    // S(0)..S(13) fill the first epoch; inserting S(14) ages them. S(14)..S(28)
    // fill the second; inserting S(29) ages those and releases the first.
    for (uint32_t i = 0; i < 30; ++i) set.Insert(S(i));
    // Release does not clear a slot, so even S(0) to S(13) are still found. At this point those
    // are released, S(14) to S(28) are aged but live, and S(29) is in the current epoch.
    for (uint32_t i = 0; i < 30; ++i) EXPECT_TRUE(set.Contains(S(i), false)) << i;

    // A released slot is taken before a free one; an aged live one is not.
    const uint256 u0 = KeyInSlots(0, 31, size, 2);
    // The key could go to slot 0, released, or slot 31, free. Finding S(0) gone proves that it
    // took slot 0, which also leaves 31 open for u5 below.
    set.Insert(u0);
    EXPECT_TRUE(set.Contains(u0, false));
    EXPECT_FALSE(set.Contains(S(0), false));

    // Slot 20 holds an aged entry, so the key has to settle in free slot 30 and S(20) survives.
    const uint256 u20 = KeyInSlots(20, 30, size, 2);
    set.Insert(u20);
    EXPECT_TRUE(set.Contains(u20, false));
    EXPECT_TRUE(set.Contains(S(20), false));

    // Inserting a released key again makes it live: it keeps its slot.
    set.Insert(S(5));
    const uint256 u5 = KeyInSlots(5, 31, size, 2);
    // Had S(5) stayed released, this key would have overwritten it in slot 5. With S(5) live again
    // it moves on to slot 31. The few inserts since the last ageing are too few to complete
    // another epoch.
    set.Insert(u5);
    EXPECT_TRUE(set.Contains(S(5), false));
    EXPECT_TRUE(set.Contains(u5, false));
}

// The caching checker with its ECDSA check reachable from the test.
class TestCachingChecker : public CachingTransactionSignatureChecker
{
public:
    using CachingTransactionSignatureChecker::CachingTransactionSignatureChecker;
    using CachingTransactionSignatureChecker::VerifyEcdsaSignature;
};

// The control without a cache: its answer is the result of the real ECDSA check, against which
// cache hits can be told apart.
class TestPlainChecker : public TransactionSignatureChecker
{
public:
    using TransactionSignatureChecker::TransactionSignatureChecker;
    using TransactionSignatureChecker::VerifyEcdsaSignature;
};

// Gives each test a key, a fresh hash, one signature that matches the hash and one that does not.
// Checkers are built with the address of tx, so they must not outlive the fixture.
class CachingCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache is shared by the whole process, and the sizing test may have left it with
        // another size.
        GetSignatureCache().Setup(1 << 12);
        key = script_test::KeyFromHex("c85ef7d79691fe79573b1a7064c19c1a9819ebdbd1faaab1a8ec92344438aaf4");
        pub = key.DerivePubKey();
        // A random hash per test keeps entries left by one test from answering lookups in another.
        sighash = RandomHash256();
        ASSERT_TRUE(key.SignDer(sighash, signature));
        ASSERT_TRUE(key.SignDer(RandomHash256(), wrongSignature));
    }

    const CMutableTransaction mtx = script_test::SpendingTx();
    // Members are initialised in declaration order, so mtx has to stay above tx.
    const CTransaction tx{mtx};
    CKey key;
    CPubKey pub;
    uint256 sighash;
    Bytes signature;
    Bytes wrongSignature; // a well-formed signature of another hash
};

// The last constructor argument decides whether a successful check is stored (true) or an entry
// found is consumed (false). The steps depend on their order: a miss that adds nothing, a store, a
// consuming hit, then a check on the consumed entry.
TEST_F(CachingCheckerTest, StoredCheckIsFoundByLaterCheckers)
{
    const TestCachingChecker storing(&tx, 0, 0, true);
    const TestCachingChecker consuming(&tx, 0, 0, false);
    const uint256 entry = GetSignatureCache().ComputeEntry(sighash, pub, signature);

    EXPECT_FALSE(GetSignatureCache().Get(entry, false));
    EXPECT_TRUE(consuming.VerifyEcdsaSignature(signature, pub, sighash));
    EXPECT_FALSE(GetSignatureCache().Get(entry, false)) << "a non-storing check must not add";

    EXPECT_TRUE(storing.VerifyEcdsaSignature(signature, pub, sighash));
    EXPECT_TRUE(GetSignatureCache().Get(entry, false));
    EXPECT_TRUE(consuming.VerifyEcdsaSignature(signature, pub, sighash));
    // Consumed entries stay until their slot is reused.
    EXPECT_TRUE(GetSignatureCache().Get(entry, false));
    EXPECT_TRUE(storing.VerifyEcdsaSignature(signature, pub, sighash));
}

// The check is repeated so that a failure wrongly stored by one pass would turn the next into an
// acceptance.
TEST_F(CachingCheckerTest, FailedChecksAreNeverCached)
{
    const TestCachingChecker storing(&tx, 0, 0, true);
    const uint256 entry = GetSignatureCache().ComputeEntry(sighash, pub, wrongSignature);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(storing.VerifyEcdsaSignature(wrongSignature, pub, sighash));
        EXPECT_FALSE(GetSignatureCache().Get(entry, false));
    }
}

TEST_F(CachingCheckerTest, CachedEntrySkipsTheEllipticCurveCheck)
{
    const TestPlainChecker plain(&tx, 0, 0);
    const TestCachingChecker consuming(&tx, 0, 0, false);
    // Both checkers must reject the signature before the entry exists; otherwise the later
    // acceptance would prove nothing about the cache.
    ASSERT_FALSE(plain.VerifyEcdsaSignature(wrongSignature, pub, sighash));
    ASSERT_FALSE(consuming.VerifyEcdsaSignature(wrongSignature, pub, sighash));

    // An entry for a signature that cannot verify: only a cache hit can accept it.
    GetSignatureCache().Set(GetSignatureCache().ComputeEntry(sighash, pub, wrongSignature));
    EXPECT_TRUE(consuming.VerifyEcdsaSignature(wrongSignature, pub, sighash));
    EXPECT_FALSE(plain.VerifyEcdsaSignature(wrongSignature, pub, sighash));

    // The entry binds all three inputs.
    const CPubKey other = script_test::KeyFromHex("0000000000000000000000000000000000000000000000000000000000000001")
                              .DerivePubKey();
    EXPECT_FALSE(consuming.VerifyEcdsaSignature(wrongSignature, pub, RandomHash256()));
    EXPECT_FALSE(consuming.VerifyEcdsaSignature(wrongSignature, other, sighash));
    Bytes changed = wrongSignature;
    // One flipped bit keeps the length and yields another entry, so the lookup misses and the real
    // check rejects it.
    changed.back() ^= 1;
    EXPECT_FALSE(consuming.VerifyEcdsaSignature(changed, pub, sighash));
}

// Goes in through CheckSignature, with the production class, instead of calling the ECDSA step
// directly. The script, input index, hash type, amount and version must agree between signing,
// hashing and checking, or the expected entry would not match the stored one.
TEST_F(CachingCheckerTest, InputSignatureThroughTheInterpreterIsCached)
{
    const CKeyID id = pub.GetKeyId();
    const CScript script_code =
        script_test::Asm("DUP HASH160 [" + yelt_test::ToHex(Bytes(id.begin(), id.end())) + "] EQUALVERIFY CHECKSIG");
    const Bytes sig = script_test::SignInput(key, script_code, tx, 0, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY);
    const uint256 hash = ComputeSignatureHash(script_code, tx, 0, HASHTYPE_ALL, 0, SIGNATURE_VERSION_LEGACY);
    // The last byte of the script signature is the hash type. It is left out because the cache
    // entry covers the bare DER signature.
    const uint256 entry = GetSignatureCache().ComputeEntry(hash, pub, Bytes(sig.begin(), sig.end() - 1));

    const CachingTransactionSignatureChecker storing(&tx, 0, 0, true);
    EXPECT_TRUE(storing.CheckSignature(sig, Bytes(pub.begin(), pub.end()), script_code, SIGNATURE_VERSION_LEGACY));
    EXPECT_TRUE(GetSignatureCache().Get(entry, false));
}

// Even-numbered threads store and odd-numbered ones consume, so entries are added, marked and
// looked up at the same time. Hit or miss, the verdict must be the same, which makes the outcome
// independent of scheduling.
TEST_F(CachingCheckerTest, CheckersOnManyThreadsAgree)
{
    // Signatures prepared up front; each thread stores or consumes them all.
    constexpr int kSignatures = 16;
    constexpr int kThreads = 8;
    std::vector<uint256> hashes;
    std::vector<Bytes> sigs;
    for (int i = 0; i < kSignatures; ++i) {
        hashes.push_back(RandomHash256());
        sigs.emplace_back();
        // A failed ASSERT_TRUE returns from the test, so signing is finished before threads exist;
        // destroying a joinable std::thread would end the process.
        ASSERT_TRUE(key.SignDer(hashes.back(), sigs.back()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const TestCachingChecker checker(&tx, 0, 0, t % 2 == 0);
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kSignatures; ++i) {
                    if (!checker.VerifyEcdsaSignature(sigs[i], pub, hashes[i])) ++wrong;
                    // Pairs each signature with the next hash, and the last, 15, with hash 0. Such
                    // a pair must be rejected even while the matching entries are in the cache.
                    if (checker.VerifyEcdsaSignature(sigs[i], pub, hashes[(i + 1) % kSignatures])) ++wrong;
                }
            }
        });
    }
    // The lambdas hold references to locals of this test, so they must finish before it returns
    // and before the counter is judged.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// An entry has meaning only in the cache that computed it: within one cache the same inputs give
// the same entry, but another cache's salt changes it. Entries therefore have to be computed by
// the cache they are stored in.
TEST(SignatureCache, SaltDiffersBetweenCaches)
{
    const CSignatureCache a;
    const CSignatureCache b;
    const uint256 h = RandomHash256();
    EXPECT_NE(a.ComputeEntry(h, CPubKey(), Bytes{1, 2, 3}), b.ComputeEntry(h, CPubKey(), Bytes{1, 2, 3}));
    EXPECT_EQ(a.ComputeEntry(h, CPubKey(), Bytes{1, 2, 3}), a.ComputeEntry(h, CPubKey(), Bytes{1, 2, 3}));
}

// Tests the cache's own locking with raw entries, without checkers or signatures.
TEST(SignatureCache, ConcurrentReadersAndWriters)
{
    CSignatureCache cache;
    cache.Setup(1 << 16);
    constexpr int kWriters = 4;
    constexpr int kReaders = 8;
    constexpr int kPerWriter = 500;
    constexpr int kReaderRounds = 20000;

    // Writers own disjoint kept keys and throw-away keys; readers look the
    // kept ones up without erasing and consume the throw-away ones. Keys
    // never inserted must never be found.
    std::vector<std::vector<uint256>> kept(kWriters), spare(kWriters);
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kPerWriter; ++i) {
            kept[w].push_back(RandomKey(rng));
            spare[w].push_back(RandomKey(rng));
        }
    }
    std::vector<uint256> absent;
    for (int i = 0; i < 200; ++i) absent.push_back(RandomKey(rng));

    // Threads spin on this flag until all of them have been created, so that reads and writes
    // really overlap instead of the first readers finishing early.
    std::atomic<bool> go{false};
    std::atomic<int> false_hits{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            while (!go.load()) std::this_thread::yield();
            // Starting at r staggers the readers, so that they do not all ask for the same key in
            // step.
            for (int i = r; i < r + kReaderRounds; ++i) {
                const int w = i % kWriters;
                (void)cache.Get(kept[w][i % kPerWriter], false);
                (void)cache.Get(spare[w][i % kPerWriter], true);
                // The two lookups above may hit or miss depending on timing, so their results are
                // dropped. An absent key must miss at any moment; a hit would mean that a
                // half-written entry had been taken for a match or a key had been mixed up.
                if (cache.Get(absent[i % absent.size()], true)) ++false_hits;
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kPerWriter; ++i) {
                cache.Set(kept[w][i]);
                cache.Set(spare[w][i]);
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();

    // Kept keys are checked only after the join, when all writers are done. They were never looked
    // up with erase set, and an epoch in 65536 slots is 29491 entries.
    EXPECT_EQ(false_hits.load(), 0);
    // 4000 entries in 65536 slots stay below an epoch, so nothing kept was released.
    for (int w = 0; w < kWriters; ++w) {
        for (const uint256& k : kept[w]) EXPECT_TRUE(cache.Get(k, false));
    }
}

} // namespace
