/*
 * Tests how a coins cache records key-value changes and hands them down on flush, and what a
 * single record looks like in bytes. Changes collect in YeltChanges() as written and erased sets;
 * FlushToBase passes them to the layer below, either the MemoryView or a parent cache, and leaves
 * the cache's own sets empty. Writing or deleting a reference key also records a pair in the
 * association sets. The first test covers the key order, the last two the record itself.
 */
#include "coins_test_util.h"

#include <coins/coins.h>
#include <primitives/streams.h>

#include <gtest/gtest.h>

#include <string>

using namespace coins_test;

namespace {

YeltBytes RefKey(const YeltBytes& target) { return B(NAMESPACE_REFERENCE_PREFIX + NamespaceText(target)); }

} // namespace

TEST(YeltKeyOrder, NamespaceBytewiseThenKeyLengthFirst)
{
    YeltKeyOrder less;
    const YeltBytes a = B("a"), ab = B("ab"), b = B("b");
    EXPECT_TRUE(less({a, b}, {ab, a}));   // namespace "a" before "ab": a prefix first
    EXPECT_TRUE(less({ab, a}, {b, a}));   // bytewise at the first difference
    EXPECT_TRUE(less({a, b}, {a, ab}));   // keys: shorter first, though "ab" < "b" bytewise
    EXPECT_TRUE(less({a, B("\x01")}, {a, B("\xff")}));
    // An entry must not sort before itself; std::map relies on this to recognise equal keys.
    EXPECT_FALSE(less({a, b}, {a, b}));
    EXPECT_TRUE(YeltKeyLess(B("zz"), B("aaa")));
}

TEST(YeltCache, LastOperationPerKeyWins)
{
    MemoryView base;
    const YeltBytes ns = NamespaceId(1);
    base.keys[{ns, B("k")}] = Record("stored");
    CCoinsViewCache cache(&base);
    CYeltRecord r;

    // Set then delete: only the erase mark, and the key reads as absent.
    cache.SetYeltKeyValue(ns, B("n"), Record("new"));
    cache.DeleteYeltKey(ns, B("n"));
    EXPECT_FALSE(cache.GetYeltKey(ns, B("n"), r));
    EXPECT_EQ(cache.YeltChanges().writtenKeys.size(), 0u);
    // The write is replaced by a mark even though the base never held "n"; on flush that erase
    // simply finds nothing.
    EXPECT_EQ(cache.YeltChanges().erasedKeys.size(), 1u);

    // Delete then set: only the write.
    cache.DeleteYeltKey(ns, B("k"));
    EXPECT_FALSE(cache.GetYeltKey(ns, B("k"), r));  // the base still holds it
    cache.SetYeltKeyValue(ns, B("k"), Record("again"));
    ASSERT_TRUE(cache.GetYeltKey(ns, B("k"), r));
    EXPECT_EQ(r.value, B("again"));
    // MemoryView applies erases after writes, so a mark left behind here would delete the new
    // value on flush.
    EXPECT_EQ(cache.YeltChanges().erasedKeys.count({ns, B("k")}), 0u);

    cache.SetBestBlockHash(Hash(1));
    ASSERT_TRUE(cache.FlushToBase());
    EXPECT_EQ(base.keys.size(), 1u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // operator[] would add an empty entry for a missing key, so the size is checked first.
    EXPECT_EQ((base.keys[{ns, B("k")}].value), B("again"));
    EXPECT_TRUE(cache.YeltChanges().IsEmpty());
}

TEST(YeltCache, NamespaceRecordFollowsItsNameKey)
{
    MemoryView base;
    const YeltBytes ns = NamespaceId(2);
    base.keys[{ns, YeltNameKeyBytes()}] = Record("name");
    CCoinsViewCache cache(&base);
    CYeltRecord r;
    ASSERT_TRUE(cache.GetNamespace(ns, r));
    EXPECT_EQ(r.value, B("name"));
    cache.DeleteYeltKey(ns, YeltNameKeyBytes());
    EXPECT_FALSE(cache.GetNamespace(ns, r));
    // Deleting a key that cannot be read ends the process; the empty pattern accepts whatever it
    // prints.
    EXPECT_DEATH(cache.DeleteYeltKey(ns, B("missing")), "");
}

TEST(YeltCache, ReferenceKeysRecordAssociations)
{
    MemoryView base;
    const YeltBytes target = NamespaceId(3), holder = NamespaceId(4), ghost = NamespaceId(5);
    base.keys[{target, YeltNameKeyBytes()}] = Record("target");
    CCoinsViewCache cache(&base);

    const CYeltRecord rec = Record("link", 7);
    cache.SetYeltKeyValue(holder, RefKey(target), rec);
    cache.SetYeltKeyValue(holder, RefKey(ghost), Record("x"));           // no such namespace
    cache.SetYeltKeyValue(holder, B("_g:not-an-id"), Record("x"));       // not an id
    cache.SetYeltKeyValue(holder, B(NamespaceText(target)), Record("x"));  // no prefix
    const auto& assoc = cache.YeltChanges().writtenAssociations;
    ASSERT_EQ(assoc.size(), 1u);
    EXPECT_EQ(assoc.begin()->first, YeltKeyPair(target, holder));  // referenced first
    EXPECT_EQ(assoc.begin()->second, rec);

    cache.SetBestBlockHash(Hash(1));
    ASSERT_TRUE(cache.FlushToBase());
    ASSERT_EQ(base.associations.size(), 1u);

    // Deleting the key in a later batch removes the flushed association.
    cache.DeleteYeltKey(holder, RefKey(target));
    // The cache no longer holds the pair after the flush, yet the delete must still mark it, or
    // the base would keep an association without its key.
    EXPECT_EQ(cache.YeltChanges().erasedAssociations.count({target, holder}), 1u);
    ASSERT_TRUE(cache.FlushToBase());
    EXPECT_TRUE(base.associations.empty());

    // A namespace created in the cache itself counts.
    cache.SetYeltKeyValue(ghost, YeltNameKeyBytes(), Record("ghost"));
    // The same key was written earlier, while ghost did not exist, and recorded nothing; writing
    // it again now records the pair.
    cache.SetYeltKeyValue(holder, RefKey(ghost), Record("y"));
    EXPECT_EQ(cache.YeltChanges().writtenAssociations.count({ghost, holder}), 1u);
}

TEST(YeltCache, MergeKeepsTheChildsOutcome)
{
    MemoryView base;
    const YeltBytes ns = NamespaceId(6);
    base.keys[{ns, B("a")}] = Record("base-a");
    base.keys[{ns, B("b")}] = Record("base-b");
    CCoinsViewCache parent(&base);
    parent.SetYeltKeyValue(ns, B("a"), Record("parent-a"));
    parent.DeleteYeltKey(ns, B("b"));
    parent.SetYeltKeyValue(ns, B("c"), Record("parent-c"));

    CCoinsViewCache child(&parent);
    child.DeleteYeltKey(ns, B("a"));                       // erase over the parent's write
    child.SetYeltKeyValue(ns, B("b"), Record("child-b"));  // write over the parent's erase
    child.SetYeltKeyValue(ns, B("c"), Record("child-c"));  // write over write
    child.SetBestBlockHash(Hash(2));
    ASSERT_TRUE(child.FlushToBase());
    EXPECT_TRUE(child.YeltChanges().IsEmpty());

    CYeltRecord r;
    // The parent has to hold an erase for "a", not just lose its write, or "base-a" would show
    // through from below.
    EXPECT_FALSE(parent.GetYeltKey(ns, B("a"), r));
    // Here the parent's erase mark for "b" must be gone, or it would hide the child's write.
    ASSERT_TRUE(parent.GetYeltKey(ns, B("b"), r));
    EXPECT_EQ(r.value, B("child-b"));
    ASSERT_TRUE(parent.GetYeltKey(ns, B("c"), r));
    EXPECT_EQ(r.value, B("child-c"));
    EXPECT_EQ(parent.GetBestBlock(), Hash(2));

    ASSERT_TRUE(parent.FlushToBase());
    // Starting from "a" and "b", the base loses "a" and gains "c".
    EXPECT_EQ(base.keys.size(), 2u);
    EXPECT_EQ(base.keys.count({ns, B("a")}), 0u);
    EXPECT_EQ((base.keys[{ns, B("b")}].value), B("child-b"));
}

TEST(YeltRecord, StoredForm)
{
    CYeltRecord r = Record("v1", 0x01020304, 0xab, 5);
    r.script = CScript();
    CDataStream s(SER_TYPE_DISK, 0);
    r.Serialize(s);
    // value, int32 height, 32-byte txid, int32 index, script.
    std::string txid;
    for (int i = 0; i < 32; ++i) txid += "ab";
    // 02 is the length of "v1" (76 31). The integers are little-endian, so 0x01020304 becomes 04
    // 03 02 01, and the closing 00 is the empty script's length.
    const std::string expect = "02" "7631" "04030201" + txid + "05000000" "00";
    std::string hex;
    for (unsigned char c : s.Bytes()) {
        static const char* d = "0123456789abcdef";
        hex += d[c >> 4];
        hex += d[c & 15];
    }
    EXPECT_EQ(hex, expect);
    CYeltRecord back;
    // Bytes() did not consume the stream, so the same data can be read back here.
    back.Unserialize(s);
    EXPECT_EQ(back, r);
}

TEST(YeltRecord, BuiltFromOperations)
{
    const CScript addr = CScript();
    const YeltBytes ns = NamespaceId(7);
    const COutPoint out(Hash(9), 2);
    const CYeltRecord put(5, out, CYeltScript(CYeltScript::BuildPut(addr, ns, B("k"), B("val"))));
    EXPECT_EQ(put.value, B("val"));
    EXPECT_EQ(put.nHeight, 5);
    EXPECT_EQ(put.outpoint, out);
    const CYeltRecord reg(5, out, CYeltScript(CYeltScript::BuildNamespace(addr, ns, B("display"))));
    EXPECT_EQ(reg.value, B("display"));
    const CYeltRecord del(5, out, CYeltScript(CYeltScript::BuildDelete(addr, ns, B("k"))));
    // A delete carries no value, and its record keeps no script either.
    EXPECT_TRUE(del.value.empty());
    EXPECT_TRUE(del.script.empty());
}
