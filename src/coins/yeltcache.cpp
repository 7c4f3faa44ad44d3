#include <coins/yeltcache.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

const std::string NAMESPACE_REFERENCE_PREFIX = "_g:";

namespace {

// Bytewise over the common length; a prefix sorts first.
int CompareBytes(const YeltBytes& a, const YeltBytes& b)
{
    const size_t n = std::min(a.size(), b.size());
    if (n != 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The compact-size length prefix the chain-state database stores before
// the bytes of a key; returns its length in bytes.
size_t StoredLengthPrefix(uint64_t n, unsigned char out[9])
{
    size_t width;
    if (n < 253) {
        out[0] = static_cast<unsigned char>(n);
        return 1;
    } else if (n <= 0xffff) {
        out[0] = 253;
        width = 2;
    } else if (n <= 0xffffffff) {
        out[0] = 254;
        width = 4;
    } else {
        out[0] = 255;
        width = 8;
    }
    for (size_t i = 0; i < width; ++i) out[1 + i] = static_cast<unsigned char>(n >> (8 * i)); // little-endian
    return 1 + width;
}

} // namespace

bool YeltKeyLess(const YeltBytes& a, const YeltBytes& b)
{
    if (a.size() != b.size()) {
        // The database orders its stored keys bytewise, length prefix first.
        // Up to 252 bytes that is plain length order; beyond, the prefix is
        // little-endian (256 sorts before 253), and the cache must agree or
        // a merged listing repeats and misorders entries.
        unsigned char pa[9], pb[9];
        const size_t la = StoredLengthPrefix(a.size(), pa), lb = StoredLengthPrefix(b.size(), pb);
        if (la != lb) return pa[0] < pb[0];
        return std::memcmp(pa, pb, la) < 0;
    }
    return CompareBytes(a, b) < 0;
}

bool YeltKeyOrder::operator()(const YeltKeyPair& a, const YeltKeyPair& b) const
{
    const int c = CompareBytes(a.first, b.first);
    if (c != 0) return c < 0;
    return YeltKeyLess(a.second, b.second);
}

CYeltRecord::CYeltRecord(int32_t height, const COutPoint& out, const CYeltScript& op) : nHeight(height), outpoint(out)
{
    switch (op.GetOpcode()) {
    case OP_YELT_PUT:
        value = op.GetValueArg();
        break;
    case OP_YELT_NAMESPACE:
        value = op.GetDisplayNameArg();
        break;
    case OP_YELT_DELETE:
        break;
    default:
        assert(!"not a key-value operation");
    }
}

const YeltBytes& YeltNameKeyBytes()
{
    static const YeltBytes key(YELT_DISPLAY_NAME_KEY.begin(), YELT_DISPLAY_NAME_KEY.end());
    return key;
}

void CYeltCache::Set(const YeltBytes& ns, const YeltBytes& key, const CYeltRecord& record)
{
    YeltKeyPair k(ns, key);
    erasedKeys.erase(k);
    writtenKeys[std::move(k)] = record;
}

void CYeltCache::Erase(const YeltBytes& ns, const YeltBytes& key)
{
    YeltKeyPair k(ns, key);
    writtenKeys.erase(k);
    erasedKeys.insert(std::move(k));
}

void CYeltCache::SetAssociation(const YeltBytes& referring, const YeltBytes& referenced, const CYeltRecord& record)
{
    YeltKeyPair k(referenced, referring);
    erasedAssociations.erase(k);
    writtenAssociations[std::move(k)] = record;
}

void CYeltCache::EraseAssociation(const YeltBytes& referring, const YeltBytes& referenced)
{
    YeltKeyPair k(referenced, referring);
    writtenAssociations.erase(k);
    erasedAssociations.insert(std::move(k));
}

bool CYeltCache::Lookup(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const
{
    auto it = writtenKeys.find(YeltKeyPair(ns, key));
    if (it == writtenKeys.end()) return false;
    record = it->second;
    return true;
}

bool CYeltCache::LookupNamespace(const YeltBytes& ns, CYeltRecord& record) const
{
    return Lookup(ns, YeltNameKeyBytes(), record);
}

void CYeltCache::SetNamespace(const YeltBytes& ns, const CYeltRecord& record) { Set(ns, YeltNameKeyBytes(), record); }

void CYeltCache::MergeFrom(const CYeltCache& child)
{
    for (const auto& [k, rec] : child.writtenKeys) Set(k.first, k.second, rec);
    for (const auto& [k, rec] : child.writtenAssociations) SetAssociation(k.second, k.first, rec);
    for (const auto& k : child.erasedKeys) Erase(k.first, k.second);
    for (const auto& k : child.erasedAssociations) EraseAssociation(k.second, k.first);
}

void CYeltCache::ReservedLookupHook(uint32_t, CYeltRecord&) const {}

void CYeltCache::Clear()
{
    writtenKeys.clear();
    erasedKeys.clear();
    writtenAssociations.clear();
    erasedAssociations.clear();
}

bool ParseNamespaceReferenceKey(const YeltBytes& key, YeltBytes& ns)
{
    const std::string text(key.begin(), key.end());
    if (text.compare(0, NAMESPACE_REFERENCE_PREFIX.size(), NAMESPACE_REFERENCE_PREFIX) != 0) return false;
    return ParseNamespaceId(text.substr(NAMESPACE_REFERENCE_PREFIX.size()), GetGlobalChainParams(), ns);
}

CCacheKeyIterator::CCacheKeyIterator(const CYeltCache& cache, std::unique_ptr<CYeltIterator> base, YeltIterMode mode)
    : CYeltIterator(base->GetNamespace()), m_cache(cache), m_base(std::move(base)), m_mode(mode)
{
    SeekNamespace(YeltBytes());
}

const CYeltCache::WrittenMap& CCacheKeyIterator::Written() const
{
    return m_mode == YeltIterMode::Keys ? m_cache.writtenKeys : m_cache.writtenAssociations;
}

const CYeltCache::ErasedSet& CCacheKeyIterator::Erased() const
{
    return m_mode == YeltIterMode::Keys ? m_cache.erasedKeys : m_cache.erasedAssociations;
}

void CCacheKeyIterator::SeekNamespace(const YeltBytes& startKey)
{
    m_cacheIter = Written().lower_bound(YeltKeyPair(GetNamespace(), startKey));
    m_base->SeekNamespace(startKey);
    m_baseHasMore = true;
    AdvanceBase();
}

void CCacheKeyIterator::AdvanceBase()
{
    assert(m_baseHasMore);
    const CYeltCache::ErasedSet& erased = Erased();
    while (true) {
        m_baseHasMore = m_base->next(m_baseKey, m_baseRecord);
        if (!m_baseHasMore) return;
        if (erased.empty() || erased.count(YeltKeyPair(GetNamespace(), m_baseKey)) == 0) return;
    }
}

bool CCacheKeyIterator::next(YeltBytes& key, CYeltRecord& record)
{
    const CYeltCache::WrittenMap& written = Written();
    const bool cacheCurrent = m_cacheIter != written.end() && m_cacheIter->first.first == GetNamespace();
    bool takeBase;
    if (!cacheCurrent) {
        if (!m_baseHasMore) return false;
        takeBase = true;
    } else if (!m_baseHasMore) {
        takeBase = false;
    } else {
        if (m_baseKey == m_cacheIter->first.second) {
            // The cached entry replaces the stored one.
            AdvanceBase();
        }
        if (!m_baseHasMore) {
            takeBase = false;
        } else {
            assert(m_baseKey != m_cacheIter->first.second);
            takeBase = YeltKeyLess(m_baseKey, m_cacheIter->first.second);
        }
    }
    if (takeBase) {
        key = m_baseKey;
        record = m_baseRecord;
        AdvanceBase();
        return true;
    }
    key = m_cacheIter->first.second;
    record = m_cacheIter->second;
    ++m_cacheIter;
    return true;
}
