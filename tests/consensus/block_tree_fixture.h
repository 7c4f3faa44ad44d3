// Small in-memory block trees for the consensus tests: entries linked the
// way header acceptance links them (parent, height, skip pointer, chain
// work, largest time), each with a distinct made-up id.
#ifndef YELT_TESTS_CONSENSUS_BLOCK_TREE_FIXTURE_H
#define YELT_TESTS_CONSENSUS_BLOCK_TREE_FIXTURE_H

#include <consensus/chain.h>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace yelt_test {

class BlockTree
{
public:
    // The classic difficulty-1 target, 0xffff * 2^208.
    static constexpr uint32_t DEFAULT_BITS = 0x1d00ffff;

    // A new entry below parent (a genesis entry when null).
    CBlockIndex* Add(CBlockIndex* parent, uint32_t time, uint32_t bits = DEFAULT_BITS, int32_t version = 1)
    {
        m_ids.emplace_back();
        uint256& id = m_ids.back();
        const uint64_t serial = ++m_serial;
        for (int i = 0; i < 8; ++i) id.begin()[i] = static_cast<unsigned char>(serial >> (8 * i));
        id.begin()[31] = 0xb7; // never the zero id

        m_entries.emplace_back();
        CBlockIndex& e = m_entries.back();
        e.phashBlock = &id;
        e.pprev = parent;
        e.nHeight = parent ? parent->nHeight + 1 : 0;
        e.nTime = time;
        e.nBits = bits;
        e.nVersion = version;
        e.nNonce = static_cast<uint32_t>(e.nHeight);
        e.nMaxTime = parent ? std::max(parent->nMaxTime, time) : time;
        e.nChainWork = (parent ? parent->nChainWork : arith_uint256(0)) + ComputeBlockWork(e);
        e.LinkSkipPointer();
        return &e;
    }

    // count entries after parent, one every spacing seconds from its time.
    CBlockIndex* Extend(CBlockIndex* parent, int count, uint32_t spacing = 120)
    {
        for (int i = 0; i < count; ++i) parent = Add(parent, parent->nTime + spacing);
        return parent;
    }

    // A chain of count entries from genesis at time start; returns the tip.
    CBlockIndex* Chain(int count, uint32_t start = 1600000000, uint32_t spacing = 120)
    {
        CBlockIndex* tip = Add(nullptr, start);
        return Extend(tip, count - 1, spacing);
    }

private:
    std::deque<uint256> m_ids; // deques keep addresses stable as they grow
    std::deque<CBlockIndex> m_entries;
    uint64_t m_serial = 0;
};

// The entry at height h below tip, by walking parents one by one.
inline const CBlockIndex* WalkBackTo(const CBlockIndex* tip, int h)
{
    while (tip && tip->nHeight > h) tip = tip->pprev;
    return tip && tip->nHeight == h ? tip : nullptr;
}

} // namespace yelt_test

#endif
