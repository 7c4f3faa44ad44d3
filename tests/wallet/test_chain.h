// Block index entries of a test's own on the active chain.
#ifndef YELT_TESTS_WALLET_TEST_CHAIN_H
#define YELT_TESTS_WALLET_TEST_CHAIN_H

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>

#include <list>
#include <mutex>
#include <vector>

namespace wallet_test {

// Entries on the active chain, removed again when it goes.
class TestChain
{
public:
    ~TestChain()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        chainActive.AssignTip(nullptr);
        for (const uint256& hash : m_hashes) mapBlockIndex.erase(hash);
    }

    /** A new entry on parent (null: a genesis). */
    CBlockIndex* Add(CBlockIndex* parent)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        m_entries.emplace_back();
        CBlockIndex* entry = &m_entries.back();
        uint256 hash;
        hash.begin()[0] = 0xb0;
        hash.begin()[1] = static_cast<unsigned char>(m_entries.size());
        const auto slot = mapBlockIndex.emplace(hash, entry).first;
        m_hashes.push_back(hash);
        entry->phashBlock = &slot->first;
        entry->pprev = parent;
        entry->nHeight = parent == nullptr ? 0 : parent->nHeight + 1;
        entry->LinkSkipPointer();
        return entry;
    }

    /** A genesis and the entries on it up to height tip, in order of height. */
    std::vector<CBlockIndex*> Line(int tip)
    {
        std::vector<CBlockIndex*> line{Add(nullptr)};
        for (int height = 1; height <= tip; ++height) line.push_back(Add(line.back()));
        return line;
    }

    void SetTip(CBlockIndex* tip)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        chainActive.AssignTip(tip);
    }

private:
    std::list<CBlockIndex> m_entries;
    std::vector<uint256> m_hashes;
};

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_TEST_CHAIN_H
