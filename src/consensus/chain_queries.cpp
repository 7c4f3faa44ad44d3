#include <consensus/chain_queries.h>

BlockMap mapBlockIndex;

namespace {

// The chain state fills the map and unloads it before a new load; what it
// holds when the process ends goes with the map. Defined after the map, so
// destroyed before it.
struct BlockIndexEntriesAtExit {
    ~BlockIndexEntriesAtExit()
    {
        for (auto& item : mapBlockIndex) delete item.second;
        mapBlockIndex.clear();
    }
} g_blockIndexEntriesAtExit;

} // namespace

CBlockIndex* FindLocatorForkInActiveChain(const CIndexChain& chain, const CBlockLocator& locator)
{
    for (const uint256& id : locator.vHave) {
        const auto it = mapBlockIndex.find(id);
        if (it == mapBlockIndex.end() || it->second == nullptr) continue;
        CBlockIndex* entry = it->second;
        if (chain.Includes(entry)) return entry;
        // A header beyond the tip on the tip's own branch: the tip is where they meet.
        if (chain.Tip() != nullptr && entry->FindAncestor(chain.Height()) == chain.Tip()) return chain.Tip();
    }
    return chain.Genesis();
}

CBlockIndex* GetNextInChain(const CIndexChain& chain, const CBlockIndex* entry)
{
    if (entry == nullptr || entry->nHeight < 0 || !chain.Includes(entry)) return nullptr;
    return chain.AtHeight(entry->nHeight + 1);
}
