/*
 * Answers a height question about a coins view by resolving its best block through the global
 * block index under cs_main.
 */
#include <storage/chainstate_queries.h>

#include <compat/assertions.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>

#include <mutex>

int NextSpendHeight(const CCoinsView& view)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const auto it = mapBlockIndex.find(view.GetBestBlock());
    assert(it != mapBlockIndex.end() && it->second != nullptr);
    return it->second->nHeight + 1;
}
