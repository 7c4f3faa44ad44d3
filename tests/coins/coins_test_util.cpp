/*
 * Implements an in-memory coins layer that tests place under the caches, with builders for ids,
 * hashes and records. Lookups copy entries out of ordered maps, iteration walks one namespace's
 * range of such a map, and WriteChanges is where a cache flush alters them. Keys and associations
 * share one iterator class because both are maps keyed by a pair whose first half selects the
 * range. An environment object selects regtest before the first test, which the id builder relies
 * on.
 */
#include "coins_test_util.h"

#include <consensus/chainparams.h>
#include <script/base58.h>

#include <gtest/gtest.h>

#include <sstream>

namespace coins_test {
namespace {

// Key-value records carry namespace ids of the selected network.
class RegtestEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this before the first test runs, so NamespaceId() belongs inside tests, not
    // in static initializers, which run earlier.
    void SetUp() override { SelectChainParams("regtest"); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RegtestEnvironment);

class MapIterator : public CYeltIterator
{
public:
    // Keeps a reference, so the map must outlive the iterator; erasing the entry m_it stands on
    // would invalidate it.
    MapIterator(const CYeltCache::WrittenMap& map, const YeltBytes& ns) : CYeltIterator(ns), m_map(map)
    {
        // The empty key sorts first in a namespace, so this stands on its first entry, ready for
        // next() without a seek.
        SeekNamespace(YeltBytes());
    }
    void SeekNamespace(const YeltBytes& start) override { m_it = m_map.lower_bound(YeltKeyPair(GetNamespace(), start)); }
    bool next(YeltBytes& key, CYeltRecord& record) override
    {
        // The map holds all namespaces in one sequence; without the second test the walk would run
        // on into the next one.
        if (m_it == m_map.end() || m_it->first.first != GetNamespace()) return false;
        key = m_it->first.second;
        record = m_it->second;
        ++m_it;
        return true;
    }

private:
    const CYeltCache::WrittenMap& m_map;
    CYeltCache::WrittenMap::const_iterator m_it;
};

std::string Hex(const YeltBytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string RecordText(const CYeltRecord& r)
{
    std::ostringstream o;
    // Only the script's size is printed, so two dumps can match while scripts of equal length
    // differ.
    o << Hex(r.value) << " h=" << r.nHeight << " " << r.outpoint.hash.HexText() << ":" << r.outpoint.n
      << " s=" << r.script.size();
    return o.str();
}

} // namespace

bool MemoryView::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    auto it = coins.find(outpoint);
    if (it == coins.end()) return false;
    coin = it->second;
    // For a spent entry the result is false although coin has already been overwritten.
    return !coin.IsSpent();
}

bool MemoryView::GetNamespace(const YeltBytes& ns, CYeltRecord& record) const
{
    return GetYeltKey(ns, YeltNameKeyBytes(), record);
}

bool MemoryView::GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const
{
    auto it = keys.find(YeltKeyPair(ns, key));
    if (it == keys.end()) return false;
    record = it->second;
    return true;
}

std::unique_ptr<CYeltIterator> MemoryView::IterateKeys(const YeltBytes& ns) const
{
    return std::make_unique<MapIterator>(keys, ns);
}

std::unique_ptr<CYeltIterator> MemoryView::IterateAssociations(const YeltBytes& ns) const
{
    return std::make_unique<MapIterator>(associations, ns);
}

bool MemoryView::WriteChanges(CCachedCoinMap& map, const uint256& bestBlock, const CYeltCache& yelt)
{
    ++writeCalls;
    // A simulated failure still counts as a call and empties the map, but leaves the stored coins,
    // entries and best block as they were.
    if (failWrites) {
        map.clear();
        return false;
    }
    for (auto& [out, entry] : map) {
        // Entries without CHANGED are dropped by the clear() below without touching the store.
        if (!(entry.flags & CCachedCoin::CHANGED)) continue;
        if (entry.coin.IsSpent()) {
            coins.erase(out);
        } else {
            coins[out] = entry.coin;
        }
    }
    map.clear();
    for (const auto& [k, r] : yelt.writtenKeys) keys[k] = r;
    for (const auto& [k, r] : yelt.writtenAssociations) associations[k] = r;
    // Erases come after writes, so a pair listed in both would end up absent.
    for (const auto& k : yelt.erasedKeys) keys.erase(k);
    for (const auto& k : yelt.erasedAssociations) associations.erase(k);
    best = bestBlock;
    return true;
}

std::string MemoryView::Dump() const
{
    std::ostringstream o;
    o << "best " << best.HexText() << "\n";
    for (const auto& [out, coin] : coins) {
        o << "coin " << out.hash.HexText() << ":" << out.n << " " << coin.out.nValue << " h=" << coin.nHeight
          << " cb=" << coin.fCoinBase << " " << Hex(YeltBytes(coin.out.scriptPubKey.begin(), coin.out.scriptPubKey.end()))
          << "\n";
    }
    for (const auto& [k, r] : keys) o << "key " << Hex(k.first) << " " << Hex(k.second) << " " << RecordText(r) << "\n";
    for (const auto& [k, r] : associations) {
        o << "assoc " << Hex(k.first) << " " << Hex(k.second) << " " << RecordText(r) << "\n";
    }
    return o.str();
}

YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

YeltBytes NamespaceId(unsigned char fill)
{
    YeltBytes id = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
    id.insert(id.end(), 20, fill);
    return id;
}

std::string NamespaceText(const YeltBytes& id) { return EncodeBase58WithChecksum(id); }

uint256 Hash(unsigned char fill)
{
    uint256 h;
    for (auto it = h.begin(); it != h.end(); ++it) *it = fill;
    return h;
}

CYeltRecord Record(const std::string& value, int height, unsigned char fill, uint32_t n)
{
    CYeltRecord r;
    r.value = B(value);
    r.nHeight = height;
    r.outpoint = COutPoint(Hash(fill), n);
    return r;
}

} // namespace coins_test
