#include <rpcnode/mempooljson.h>

#include <policy/feerate.h>
#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <validation/admission.h>

#include <mutex>
#include <set>

namespace {

using PoolLockGuard = std::lock_guard<std::recursive_mutex>;

} // namespace

void MempoolEntryToJson(UniValue& info, const CMemPoolEntry& entry) { MempoolEntryToJson(info, entry, mempool); }

void MempoolEntryToJson(UniValue& info, const CMemPoolEntry& entry, const CMemPool& pool)
{
    info.pushKV("size", static_cast<int>(entry.GetTxSize()));
    info.pushKV("fee", AmountToJson(entry.GetFee()));
    info.pushKV("modifiedfee", AmountToJson(entry.GetModifiedFee()));
    info.pushKV("time", entry.GetEntryTime());
    info.pushKV("height", static_cast<int>(entry.GetHeightAtEntry()));
    info.pushKV("descendantcount", entry.GetCountWithDescendants());
    info.pushKV("descendantsize", entry.GetSizeWithDescendants());
    info.pushKV("descendantfees", entry.GetModFeesWithDescendants());
    info.pushKV("ancestorcount", entry.GetCountWithAncestors());
    info.pushKV("ancestorsize", entry.GetSizeWithAncestors());
    info.pushKV("ancestorfees", entry.GetModFeesWithAncestors());
    {
        PoolLockGuard lock(pool.poolLock);
        // The slot always names this entry while it is in the pool; an entry
        // that is not (a caller's copy) falls back to its own witness hash.
        const uint64_t slot = entry.witnessHashIndex;
        if (slot < pool.witnessHashes.size() &&
            pool.witnessHashes[slot].second->GetTx().GetHash() == entry.GetTx().GetHash()) {
            info.pushKV("wtxid", pool.witnessHashes[slot].first.HexText());
        } else {
            info.pushKV("wtxid", entry.GetTx().WitnessHash().HexText());
        }
    }
    // Parents in the pool, as sorted hex texts so repeated parents collapse.
    std::set<std::string> parents;
    for (const CTxIn& in : entry.GetTx().vin) {
        PoolLockGuard lock(pool.poolLock);
        if (pool.mapTx.find(in.prevout.hash) != pool.mapTx.end()) parents.insert(in.prevout.hash.HexText());
    }
    UniValue depends(UniValue::VARR);
    for (const std::string& id : parents) depends.push_back(id);
    info.pushKV("depends", depends);
}

UniValue MempoolToJson(bool verbose) { return MempoolToJson(mempool, verbose); }

UniValue MempoolToJson(const CMemPool& pool, bool verbose)
{
    if (verbose) {
        PoolLockGuard lock(pool.poolLock);
        UniValue result(UniValue::VOBJ);
        for (const CMemPoolEntry& entry : pool.mapTx) {
            UniValue info(UniValue::VOBJ);
            MempoolEntryToJson(info, entry, pool);
            result.pushKV(entry.GetTx().GetHash().HexText(), info);
        }
        return result;
    }
    std::vector<uint256> ids;
    pool.ListTxids(ids);
    UniValue result(UniValue::VARR);
    for (const uint256& id : ids) result.push_back(id.HexText());
    return result;
}

UniValue MempoolInfoToJson() { return MempoolInfoToJson(mempool); }

UniValue MempoolInfoToJson(const CMemPool& pool)
{
    const AdmissionSettings& settings = GlobalAdmissionSettings();
    const uint64_t maxBytes = settings.maxPoolBytes;
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("size", static_cast<uint64_t>(pool.Size()));
    ret.pushKV("bytes", pool.TotalTxSize());
    ret.pushKV("usage", pool.MemoryUsageBytes());
    ret.pushKV("maxmempool", maxBytes);
    const CFeeRatePerKB rolling = pool.RollingMinFeeRate(maxBytes);
    const CFeeRatePerKB floor = std::max(rolling, settings.minRelayFeeRate);
    ret.pushKV("mempoolminfee", AmountToJson(floor.FeeForSize(1000)));
    ret.pushKV("minrelaytxfee", AmountToJson(settings.minRelayFeeRate.FeeForSize(1000)));
    return ret;
}

std::string MempoolEntryHelpText()
{
    return std::string("    \"size\" : n,             (numeric) virtual transaction size as defined in BIP 141. "
                       "This is different from actual serialized size for witness transactions as witness data "
                       "is discounted.\n"
                       "    \"fee\" : n,              (numeric) transaction fee in ") +
           CurrencyTicker() +
           "\n"
           "    \"modifiedfee\" : n,      (numeric) transaction fee with fee deltas used for mining priority\n"
           "    \"time\" : n,             (numeric) local time transaction entered pool in seconds since 1 Jan "
           "1970 GMT\n"
           "    \"height\" : n,           (numeric) block height when transaction entered pool\n"
           "    \"descendantcount\" : n,  (numeric) number of in-mempool descendant transactions (including this "
           "one)\n"
           "    \"descendantsize\" : n,   (numeric) virtual transaction size of in-mempool descendants "
           "(including this one)\n"
           "    \"descendantfees\" : n,   (numeric) modified fees (see above) of in-mempool descendants "
           "(including this one), in pennik\n"
           "    \"ancestorcount\" : n,    (numeric) number of in-mempool ancestor transactions (including this "
           "one)\n"
           "    \"ancestorsize\" : n,     (numeric) virtual transaction size of in-mempool ancestors (including "
           "this one)\n"
           "    \"ancestorfees\" : n,     (numeric) modified fees (see above) of in-mempool ancestors "
           "(including this one), in pennik\n"
           "    \"wtxid\" : hash,         (string) hash of serialized transaction, including witness data\n"
           "    \"depends\" : [           (array) unconfirmed transactions used as inputs for this transaction\n"
           "        \"transactionid\",    (string) parent transaction id\n"
           "       ... ]\n";
}
