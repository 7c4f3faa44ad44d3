/*
 * Tests the order and content of namespace iteration when a cache lies over stored entries or over
 * another cache. Each test fills the layers, drains an iterator and compares the result with a
 * fixed or computed list. The closing random test takes its expectation from an ordered map whose
 * comparison does not use the code under test. Throughout, the topmost change to a key decides: a
 * write hides what lies below, an erase removes it from view.
 */
#include "coins_test_util.h"

#include <coins/coins.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using namespace coins_test;

namespace {

// The expected order, written independently: namespace bytewise, then key
// length, then key bytes.
struct ModelOrder {
    bool operator()(const YeltKeyPair& a, const YeltKeyPair& b) const
    {
        const size_t al = a.second.size(), bl = b.second.size();
        // Length goes before content, so key "z" precedes "ab"; the sizes need named variables
        // because std::tie binds references.
        return std::tie(a.first, al, a.second) < std::tie(b.first, bl, b.second);
    }
};
using Model = std::map<YeltKeyPair, YeltBytes, ModelOrder>;

// Lists from the iterator's current position and leaves it at the end, so a caller must seek
// before listing again.
std::vector<std::pair<YeltBytes, YeltBytes>> Listed(CYeltIterator& it)
{
    std::vector<std::pair<YeltBytes, YeltBytes>> out;
    YeltBytes key;
    CYeltRecord rec;
    while (it.next(key, rec)) out.emplace_back(key, rec.value);
    // Stays at the end once there.
    EXPECT_FALSE(it.next(key, rec));
    return out;
}

std::vector<std::pair<YeltBytes, YeltBytes>> Expected(const Model& m, const YeltBytes& ns, const YeltBytes& start)
{
    std::vector<std::pair<YeltBytes, YeltBytes>> out;
    for (auto it = m.lower_bound({ns, start}); it != m.end() && it->first.first == ns; ++it) {
        out.emplace_back(it->first.second, it->second);
    }
    return out;
}

} // namespace

TEST(YeltIterator, CachedWritesAloneComeLengthFirst)
{
    MemoryView base;
    CCoinsViewCache cache(&base);
    const YeltBytes ns = NamespaceId(1);
    for (const char* k : {"bb", "z", "aaa", "a", "ab"}) cache.SetYeltKeyValue(ns, B(k), Record(k));
    cache.SetYeltKeyValue(NamespaceId(2), B("0"), Record("other"));
    auto it = cache.IterateKeys(ns);
    std::vector<YeltBytes> keys;
    for (const auto& [k, v] : Listed(*it)) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<YeltBytes>{B("a"), B("z"), B("ab"), B("bb"), B("aaa")}));
}

TEST(YeltIterator, StoredAndCachedEntriesMerge)
{
    MemoryView base;
    const YeltBytes ns = NamespaceId(1), next = NamespaceId(2);
    base.keys[{ns, B("a")}] = Record("stored-a");
    base.keys[{ns, B("b")}] = Record("stored-b");
    base.keys[{ns, B("cc")}] = Record("stored-cc");
    CCoinsViewCache cache(&base);
    cache.SetYeltKeyValue(ns, B("b"), Record("cached-b"));   // hides the stored one
    cache.DeleteYeltKey(ns, B("a"));                         // skipped
    cache.SetYeltKeyValue(ns, B("ddd"), Record("cached-ddd"));  // after the base ran out
    cache.SetYeltKeyValue(next, B("cc"), Record("next-cc"));  // same key, next namespace: no effect
    auto it = cache.IterateKeys(ns);
    const auto got = Listed(*it);
    const std::vector<std::pair<YeltBytes, YeltBytes>> want = {
        {B("b"), B("cached-b")}, {B("cc"), B("stored-cc")}, {B("ddd"), B("cached-ddd")}};
    EXPECT_EQ(got, want);

    // Seeking between keys, and past all of them.
    it->SeekNamespace(B("bz"));
    // Two-byte "bz" sorts after "b" and before "cc". The first listing ran the iterator to its
    // end, so this also shows that a seek revives it.
    EXPECT_EQ(Listed(*it), (std::vector<std::pair<YeltBytes, YeltBytes>>{{B("cc"), B("stored-cc")},
                                                                      {B("ddd"), B("cached-ddd")}}));
    it->SeekNamespace(B("zzzz"));
    YeltBytes k;
    CYeltRecord r;
    EXPECT_FALSE(it->next(k, r));
}

TEST(YeltIterator, AllStoredKeysErased)
{
    MemoryView base;
    const YeltBytes ns = NamespaceId(1);
    base.keys[{ns, B("a")}] = Record("a");
    base.keys[{ns, B("b")}] = Record("b");
    CCoinsViewCache cache(&base);
    cache.DeleteYeltKey(ns, B("a"));
    cache.DeleteYeltKey(ns, B("b"));
    auto it = cache.IterateKeys(ns);
    YeltBytes k;
    CYeltRecord r;
    // Both stored entries are hidden, so next() has to pass over them in a row and report the end
    // instead of stopping at the first.
    EXPECT_FALSE(it->next(k, r));
}

TEST(YeltIterator, AssociationsListReferringNamespaces)
{
    MemoryView base;
    const YeltBytes target = NamespaceId(9);
    // An association is recorded only for a referenced namespace that exists, which takes its name
    // key.
    base.keys[{target, YeltNameKeyBytes()}] = Record("target");
    const YeltBytes refKey = B(NAMESPACE_REFERENCE_PREFIX + NamespaceText(target));
    CCoinsViewCache lower(&base);
    for (unsigned char f : {3, 1, 2}) lower.SetYeltKeyValue(NamespaceId(f), refKey, Record("link"));
    lower.SetBestBlockHash(Hash(1));
    ASSERT_TRUE(lower.FlushToBase());
    ASSERT_EQ(base.associations.size(), 3u);
    CCoinsViewCache cache(&lower);
    cache.DeleteYeltKey(NamespaceId(2), refKey);
    cache.SetYeltKeyValue(NamespaceId(4), refKey, Record("link4"));
    auto it = cache.IterateAssociations(target);
    std::vector<YeltBytes> referring;
    for (const auto& [k, v] : Listed(*it)) referring.push_back(k);
    // 1 and 3 come from the base, 2 is hidden by the delete and 4 exists only in the cache; the
    // ids have equal length and so sort by fill byte.
    EXPECT_EQ(referring, (std::vector<YeltBytes>{NamespaceId(1), NamespaceId(3), NamespaceId(4)}));
}

// Random operations on a stored layer and two caches against a map model.
// Even rounds go through the top cache only; odd ones also write the lower
// cache (and flush it) underneath.
TEST(YeltIterator, RandomOperationsMatchAModel)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // "a" is a prefix of "ab", which tests that a range ends with the whole namespace and not with
    // a shared beginning.
    const std::vector<YeltBytes> spaces = {B("a"), B("ab"), B("b"), NamespaceId(1), NamespaceId(2)};
    // 0x00 and 0xff would change places if bytes were compared as signed characters.
    const unsigned char alphabet[] = {0x00, 0x01, 'a', 0xff};
    auto randomKey = [&] {
        // Zero to three bytes from four values: the empty key comes up about once in four draws,
        // so overwrites and deletes often hit existing keys.
        YeltBytes k(rng() % 4);
        for (auto& c : k) c = alphabet[rng() % 4];
        return k;
    };
    for (int round = 0; round < 40; ++round) {
        MemoryView base;
        Model model;
        CCoinsViewCache lower(&base);
        CCoinsViewCache upper(&lower);
        int counter = 0;
        for (int op = 0; op < 300; ++op) {
            CCoinsViewCache& target = (op % 3 == 0 || round % 2 == 0) ? upper : lower;
            const YeltBytes& ns = spaces[rng() % spaces.size()];
            const YeltBytes key = randomKey();
            const int what = rng() % 10;
            if (what < 6) {
                const std::string v = std::to_string(++counter);
                target.SetYeltKeyValue(ns, key, Record(v));
                model[{ns, key}] = B(v);
            } else {
                CYeltRecord r;
                // DeleteYeltKey aborts on a key the cache cannot read, so deletes are limited to
                // keys visible from target.
                if (target.GetYeltKey(ns, key, r)) {
                    target.DeleteYeltKey(ns, key);
                    model.erase({ns, key});
                }
            }
            // Reached only in odd rounds, for example at op 7 or 14; at op 21 the target is upper.
            if (&target == &lower && op % 7 == 0) {
                // Stored entries under the caches, too.
                lower.SetBestBlockHash(Hash(1));
                ASSERT_TRUE(lower.FlushToBase());
            }
        }
        // When every operation went through the upper cache, the model is
        // what it must show. Otherwise the layers stack: the upper cache's
        // changes over the lower's over the stored entries.
        Model view;
        for (const auto& [k, r] : base.keys) view[k] = r.value;
        // Layer order matters here: a key erased in lower but written in upper must end up
        // present.
        for (const auto& [k, r] : lower.YeltChanges().writtenKeys) view[k] = r.value;
        for (const auto& k : lower.YeltChanges().erasedKeys) view.erase(k);
        for (const auto& [k, r] : upper.YeltChanges().writtenKeys) view[k] = r.value;
        for (const auto& k : upper.YeltChanges().erasedKeys) view.erase(k);
        // In odd rounds the two can differ: if upper writes a key and lower writes it later, model
        // holds lower's value while upper still shows its own.
        if (round % 2 == 0) { ASSERT_EQ(view, model); }
        for (const YeltBytes& ns : spaces) {
            auto it = upper.IterateKeys(ns);
            ASSERT_EQ(Listed(*it), Expected(view, ns, {})) << "round " << round;
            for (int s = 0; s < 5; ++s) {
                const YeltBytes start = randomKey();
                it->SeekNamespace(start);
                ASSERT_EQ(Listed(*it), Expected(view, ns, start)) << "round " << round;
            }
        }
    }
}
