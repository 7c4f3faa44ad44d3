// Test helpers for the coins views: an in-memory bottom layer that stores
// coins and key-value entries the way the chain-state database does, a text
// dump of it, and namespace ids of the selected network.
#ifndef YELT_TESTS_COINS_COINS_TEST_UTIL_H
#define YELT_TESTS_COINS_COINS_TEST_UTIL_H

#include <coins/coins.h>

#include <map>
#include <memory>
#include <string>

namespace coins_test {

/** A bottom layer held in std::maps; WriteChanges applies a flush like the database. */
class MemoryView : public CCoinsView
{
public:
    std::map<COutPoint, CUnspentCoin> coins;
    uint256 best;
    CYeltCache::WrittenMap keys;          // (namespace, key)
    CYeltCache::WrittenMap associations;  // (referenced, referring)
    int writeCalls = 0;
    bool failWrites = false;

    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;
    uint256 GetBestBlock() const override { return best; }
    bool GetNamespace(const YeltBytes& ns, CYeltRecord& record) const override;
    bool GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const override;
    std::unique_ptr<CYeltIterator> IterateKeys(const YeltBytes& ns) const override;
    std::unique_ptr<CYeltIterator> IterateAssociations(const YeltBytes& ns) const override;
    bool WriteChanges(CCachedCoinMap& map, const uint256& bestBlock, const CYeltCache& yelt) override;

    /** Every coin and entry as text, one per line, in a fixed order. */
    std::string Dump() const;
};

/** Bytes of a string. */
YeltBytes B(const std::string& s);

/** A namespace id of the selected network whose hash bytes are all `fill`. */
YeltBytes NamespaceId(unsigned char fill);
/** The base58check text of a namespace id. */
std::string NamespaceText(const YeltBytes& id);

/** A record with the given value and height, outpoint (hash of fill, n). */
CYeltRecord Record(const std::string& value, int height = 1, unsigned char fill = 1, uint32_t n = 0);

/** A hash whose bytes are all `fill`. */
uint256 Hash(unsigned char fill);

} // namespace coins_test

#endif
