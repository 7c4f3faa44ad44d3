/*
 * Answers a BIP22 template request in one of three ways: it judges a proposed block, builds a
 * template at once, or first waits as a long poll and then builds. The work runs under cs_main,
 * which also guards the one cached template; only the long poll gives it up, to sleep on
 * g_bestBlockCv under g_bestBlockMutex. A reply's longpollid joins the tip's id to the pool
 * counter kept with the cache, and a later request hands both back to say what it has already
 * seen. The wait comes before the cache is looked at, so the template fits the tip found after
 * waking.
 */
#include <rpcnode/mining_classic.h>
#include <rpcnode/mining.h>
#include <rpcnode/connman_access.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <miner/miner.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <rpc/argcheck.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <util/arith_uint256.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/connect.h>
#include <validation/shutdown.h>
#include <validation/tip.h>

#include <cassert>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Milliseconds from the start of a long poll until a changed pool may end it. Atomic because waits
// read it without cs_main while the test hook may write it.
std::atomic<int64_t> g_firstWaitMs{60000};
std::atomic<int64_t> g_stepWaitMs{10000};

// The classic template cache; guarded by cs_main.
struct ClassicTemplateCache {
    // Tip the template was built on; null marks the cache as not usable, whatever tmpl still
    // holds.
    const CBlockIndex* entry = nullptr;
    int64_t builtAt = 0;
    std::unique_ptr<BlockTemplate> tmpl;
    uint32_t updateCounter = 0;
    // Which kind of client the template was built for. There is one slot, so segwit and other
    // clients asking in turn make it rebuild each time.
    bool witness = true;
};
ClassicTemplateCache g_cache;

// Answers a BIP23 proposal with null for an acceptable block or a short reason string. Needs
// cs_main, which getblocktemplate_original holds, for mapBlockIndex and chainActive.
UniValue ProposalResult(const UniValue& request)
{
    const UniValue& data = find_value(request, "data");
    if (!data.isStr()) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Missing data String key for proposal");
    CBlock block;
    if (!DecodeBlockHex(block, data.get_str())) throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "Block decode failed");
    const uint256 id = block.GetHash();
    const auto it = mapBlockIndex.find(id);
    // A block already in the index is answered from its stored status and not tested again: a
    // failed one is duplicate-invalid, one valid up to connection is duplicate, and one with
    // neither mark, such as a bare header, is duplicate-inconclusive.
    if (it != mapBlockIndex.end()) {
        const CBlockIndex* entry = it->second;
        if (entry->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
        if (entry->IsValidUpTo(BLOCK_VALID_CONNECTED)) return "duplicate";
        return "duplicate-inconclusive";
    }
    CBlockIndex* tip = chainActive.Tip();
    // The test below runs against the active tip, so a block on another parent gets no verdict.
    // With no tip yet the answer is the same.
    if (!tip || block.hashPrevBlock != tip->GetBlockHash()) return "inconclusive-not-best-prevblk";
    CValidationState state;
    (void)TestBlockValidity(state, GetGlobalChainParams(), block, tip, false, true);
    // The test's return value is dropped because state carries the outcome; an error state, unlike
    // an invalid block, leaves here as a thrown -25.
    return ValidationResultToBIP22(state);
}

// Wakes the long polls, so each looks at its state again.
void WakeTemplateWaiters()
{
    // Under the lock: a wait between its check and its sleep is not missed.
    { std::lock_guard<std::mutex> lock(g_bestBlockMutex); }
    g_bestBlockCv.notify_all();
}

// Waits, without cs_main, until the published tip leaves watchedId, or the
// deadline passed and the pool changed since watchedCounter, or a shutdown
// is asked for, or the caller's client goes. The condition is notified on
// every tip change and when the client goes; a shutdown request is seen
// within a second. A long poll the server has no room for is refused.
void WaitForTemplateChange(const uint256& watchedId, uint32_t watchedCounter)
{
    using Clock = std::chrono::steady_clock;
    // With the default waits the pool is first looked at after 60 seconds, then at 70, 80 and so
    // on. A steady clock keeps changes of the system time out of this.
    auto deadline = Clock::now() + std::chrono::milliseconds(g_firstWaitMs.load());
    // Declared before the lock so that it is destroyed after the lock is released: its end then
    // runs without g_bestBlockMutex, which WakeTemplateWaiters takes.
    HTTPChainWait server;
    std::unique_lock<std::mutex> lock(g_bestBlockMutex);
    if (g_bestBlock == watchedId && !IsShutdownRequested()) {
        // A long poll may wait for minutes: its worker's place goes to
        // another thread so such polls never keep other calls (`stop` among
        // them) waiting. Not under the mutex: leaving may start a thread,
        // and the server's watch takes the mutex to wake the wait.
        lock.unlock();
        std::string refusal;
        // A refusal is thrown with neither g_bestBlockMutex nor cs_main held by this call.
        if (!server.Begin(WakeTemplateWaiters, &refusal)) throw MakeRPCErrorObject(RPC_ERR_MISC, refusal);
        lock.lock();
    }
    // Tested again from the start, since the tip may have changed while the mutex was released for
    // Begin. A wakeup without cause does no harm for the same reason.
    while (g_bestBlock == watchedId && !IsShutdownRequested() && !server.ClientGone()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            // The pool's lock is never taken under the best-block mutex.
            lock.unlock();
            const bool poolChanged = mempool.UpdateCounter() != watchedCounter;
            lock.lock();
            if (poolChanged) break;
            // Added to the old deadline, not to the present time, so the steps keep their spacing
            // however long the check took. The loop then tests the tip again, because the mutex
            // was released meanwhile.
            deadline += std::chrono::milliseconds(g_stepWaitMs.load());
            continue;
        }
        // Sleeps at most one second at a time, so a shutdown request that signals nothing is still
        // seen. With 60 seconds left it wakes after one, with 300 milliseconds left after those
        // 300.
        const auto wake = std::min(deadline, now + std::chrono::seconds(1));
        g_bestBlockCv.wait_until(lock, wake);
    }
}

std::string ClassicTemplateHelp()
{
    return "getblocktemplate_original ( TemplateRequest )\n\n"
           "If the request parameters include a 'mode' key, that is used to explicitly select between the default "
           "'template' request or a 'proposal'.\n"
           "It returns data needed to construct a block to work on.\n"
           "For all the details, see BIPs 22, 23, 9, and 145:\n\n"
           "Arguments:\n"
           "1. template_request         (json object, optional) A json object in the following spec\n"
           "     {\n"
           "       \"mode\":\"template\"    (string, optional) This must be set to \"template\", \"proposal\" (see "
           "BIP 23), or omitted\n"
           "       \"capabilities\":[     (array, optional) A list of strings\n"
           "           \"support\"          (string) client side supported feature, 'longpoll', 'coinbasetxn', "
           "'coinbasevalue', 'proposal', 'serverlist', 'workid'\n"
           "           ,...\n"
           "       ],\n"
           "       \"rules\":[            (array, optional) A list of strings\n"
           "           \"support\"          (string) client side supported softfork deployment\n"
           "           ,...\n"
           "       ]\n"
           "     }\n\n"
           "Result:\n{\n"
           "  \"version\" : n,                    (numeric) The preferred block version\n"
           "  \"rules\" : [ \"rulename\", ... ],    (array of strings) specific block rules that are to be enforced\n"
           "  \"vbavailable\" : {                 (json object) set of pending, supported versionbit (BIP 9) softfork "
           "deployments\n      \"rulename\" : bitnumber          (numeric) identifies the bit number as indicating "
           "acceptance and readiness for the named softfork rule\n      ,...\n  },\n"
           "  \"vbrequired\" : n,                 (numeric) bit mask of versionbits the server requires set in "
           "submissions\n"
           "  \"previousblockhash\" : \"xxxx\",     (string) The hash of current highest block\n"
           "  \"transactions\" : [                (array) contents of non-coinbase transactions that should be "
           "included in the next block\n      {\n"
           "         \"data\" : \"xxxx\",             (string) transaction data encoded in hexadecimal (byte-for-byte)\n"
           "         \"txid\" : \"xxxx\",             (string) transaction id encoded in little-endian hexadecimal\n"
           "         \"hash\" : \"xxxx\",             (string) hash encoded in little-endian hexadecimal (including "
           "witness data)\n"
           "         \"depends\" : [                (array) array of numbers \n"
           "             n                          (numeric) transactions before this one (by 1-based index in "
           "'transactions' list) that must be present in the final block if this one is\n             ,...\n"
           "         ],\n"
           "         \"fee\": n,                    (numeric) difference in value between transaction inputs and "
           "outputs (in pennik); for coinbase transactions, this is a negative Number of the total collected block "
           "fees (ie, not including the block subsidy); if key is not present, fee is unknown and clients MUST NOT "
           "assume there isn't one\n"
           "         \"sigops\" : n,                (numeric) total SigOps cost, as counted for purposes of block "
           "limits; if key is not present, sigop cost is unknown and clients MUST NOT assume it is zero\n"
           "         \"weight\" : n,                (numeric) total transaction weight, as counted for purposes of "
           "block limits\n      }\n      ,...\n  ],\n"
           "  \"coinbaseaux\" : {                 (json object) data that should be included in the coinbase's "
           "scriptSig content\n      \"flags\" : \"xx\"                  (string) key name is to be ignored, and value "
           "included in scriptSig\n  },\n"
           "  \"coinbasevalue\" : n,              (numeric) maximum allowable input to coinbase transaction, "
           "including the generation award and transaction fees (in pennik)\n"
           "  \"longpollid\" : \"str\",           (string) an id to include with a request to longpoll on an update "
           "to this template\n"
           "  \"target\" : \"xxxx\",                (string) The hash target\n"
           "  \"mintime\" : xxx,                  (numeric) The minimum timestamp appropriate for next block time in "
           "seconds since epoch (Jan 1 1970 GMT)\n"
           "  \"mutable\" : [                     (array of string) list of ways the block template may be changed \n"
           "     \"value\"                          (string) A way the block template may be changed, e.g. 'time', "
           "'transactions', 'prevblock'\n     ,...\n  ],\n"
           "  \"noncerange\" : \"00000000ffffffff\",(string) A range of valid nonces\n"
           "  \"sigoplimit\" : n,                 (numeric) limit of sigops in blocks\n"
           "  \"sizelimit\" : n,                  (numeric) limit of block size\n"
           "  \"weightlimit\" : n,                (numeric) limit of block weight\n"
           "  \"curtime\" : ttt,                  (numeric) current timestamp in seconds since epoch (Jan 1 1970 "
           "GMT)\n"
           "  \"bits\" : \"xxxxxxxx\",              (string) compressed target of next block\n"
           "  \"height\" : n                      (numeric) The height of the next block\n}\n\n"
           "Examples:\n" +
           BuildCliExample("getblocktemplate_original", "") + BuildCurlExample("getblocktemplate_original", "");
}

} // namespace

void TEST_SetLongPollWaits(std::chrono::milliseconds first, std::chrono::milliseconds step)
{
    g_firstWaitMs = first.count();
    g_stepWaitMs = step.count();
}

void TEST_ResetClassicTemplateCache()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    g_cache = ClassicTemplateCache();
}

UniValue getblocktemplate_original(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) throw std::runtime_error(ClassicTemplateHelp());

    // The mutex is recursive and the long poll below releases one level only: a caller that
    // already held cs_main would keep it through the whole wait and hold up the tip change being
    // waited for.
    std::unique_lock<std::recursive_mutex> mainLock(cs_main);
    const CChainParams& params = GetGlobalChainParams();
    const Consensus::Params& consensus = params.GetConsensus();

    std::string mode = "template";
    UniValue longPollId;
    std::set<std::string> clientRules;
    int64_t maxVersionPreVB = -1;
    if (!request.params[0].isNull()) {
        const UniValue& req = request.params[0].get_obj();
        const UniValue& modeValue = find_value(req, "mode");
        if (modeValue.isStr()) {
            mode = modeValue.get_str();
        } else if (!modeValue.isNull()) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid mode");
        }
        longPollId = find_value(req, "longpollid");
        // Proposals leave here, ahead of the peer and download checks, so they are answered on an
        // unconnected node too.
        if (mode == "proposal") return ProposalResult(req);
        const UniValue& rules = find_value(req, "rules");
        if (rules.isArray()) {
            for (size_t i = 0; i < rules.size(); ++i) clientRules.insert(rules[i].get_str());
        } else {
            const UniValue& maxVersion = find_value(req, "maxversion");
            if (maxVersion.isNum()) maxVersionPreVB = maxVersion.get_int64();
        }
    }
    if (mode != "template") throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid mode");

    if (rpcnode::RequireConnman().CountPeers(CConnman::CONNECTIONS_ALL) == 0) {
        throw MakeRPCErrorObject(RPC_ERR_NOT_CONNECTED, "Yeltcoin is not connected!");
    }
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "Yeltcoin is downloading blocks...");
    }

    if (!longPollId.isNull()) {
        uint256 watchedId;
        uint32_t watchedCounter;
        if (longPollId.isStr()) {
            const std::string text = longPollId.get_str();
            // An id is 64 hexadecimal digits of block hash with the pool counter in decimal behind
            // them: 64 digits and then 17 watch that block with counter 17. An id without the tail
            // watches counter 0.
            watchedId.SetHexString(text.substr(0, 64));
            watchedCounter = text.size() > 64 ? static_cast<uint32_t>(std::strtoul(text.c_str() + 64, nullptr, 10)) : 0;
        } else {
            // Any other non-null value means from now on: the present tip and the counter of the
            // cached template.
            watchedId = chainActive.Tip()->GetBlockHash();
            watchedCounter = g_cache.updateCounter;
        }
        // cs_main has to be free during the wait, or no other thread could connect the block that
        // ends it.
        mainLock.unlock();
        WaitForTemplateChange(watchedId, watchedCounter);
        mainLock.lock();
        // The wait ends for shutdown as for a new tip; a shutting node hands out no template.
        if (IsShutdownRequested()) throw MakeRPCErrorObject(RPC_ERR_NOT_CONNECTED, "Shutting down");
    }

    const bool segwitClient = clientRules.count("segwit") != 0;
    CBlockIndex* tip = chainActive.Tip();
    const uint32_t counter = mempool.UpdateCounter();
    // A new tip or the other witness setting rebuilds at once; a pool change rebuilds only a
    // template older than five seconds. Built at second 100, it is still served at 105 and
    // replaced at 106.
    if (g_cache.entry != tip || (counter != g_cache.updateCounter && CurrentTimeSeconds() - g_cache.builtAt > 5) ||
        g_cache.witness != segwitClient) {
        // Cleared first, so that a build that throws or returns null leaves no entry that matches
        // a tip, and the next request builds again instead of serving the old template.
        g_cache.entry = nullptr;
        g_cache.updateCounter = counter;
        g_cache.builtAt = CurrentTimeSeconds();
        g_cache.witness = segwitClient;
        // OP_1 takes the place of a payout script. The coinbase itself is not returned, only its
        // value, and the client makes its own.
        std::unique_ptr<BlockTemplate> fresh =
            BlockTemplateAssembler(params, mempool).CreateNewBlock(CScript() << OP_1, segwitClient);
        if (!fresh) throw MakeRPCErrorObject(RPC_ERR_OUT_OF_MEMORY, "Out of memory");
        g_cache.tmpl = std::move(fresh);
        g_cache.entry = tip;
    }
    BlockTemplate& tmpl = *g_cache.tmpl;
    CBlock& block = tmpl.block;
    const CBlockIndex* prev = g_cache.entry;
    (void)RefreshBlockTime(block, consensus, prev);
    const bool segwitActive =
        GetDeploymentState(prev, consensus, Consensus::DEPLOY_SEGWIT, gVersionBitsCache) == ThresholdState::ACTIVE;

    UniValue transactions(UniValue::VARR);
    // Index in block.vtx of each transaction seen so far. The coinbase holds 0, so the numbers of
    // the others are their 1-based places in the returned list.
    std::map<uint256, int64_t> positions;
    for (size_t i = 0; i < block.vtx.size(); ++i) {
        const CTransaction& tx = *block.vtx[i];
        positions[tx.GetHash()] = static_cast<int64_t>(i);
        if (i == 0) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("data", EncodeTransactionHex(tx));
        entry.pushKV("txid", tx.GetHash().HexText());
        entry.pushKV("hash", tx.WitnessHash().HexText());
        UniValue depends(UniValue::VARR);
        for (const CTxIn& in : tx.vin) {
            // Only parents inside this block are found; a confirmed parent is left out. A
            // transaction at index 3 that spends outputs of number 1 and of an older block gets
            // depends [1].
            const auto it = positions.find(in.prevout.hash);
            if (it != positions.end()) depends.push_back(it->second);
        }
        entry.pushKV("depends", depends);
        entry.pushKV("fee", tmpl.vTxFees[i]);
        int64_t sigops = tmpl.vTxSigOpsCost[i];
        // Before segwit is active the client counts plain sigops, so the scaled cost is divided
        // back: with a factor of 4, a cost of 8 is reported as 2. The limit further down changes
        // its unit in step.
        if (!segwitActive) {
            assert(sigops % WITNESS_SCALE_FACTOR == 0);
            sigops /= WITNESS_SCALE_FACTOR;
        }
        entry.pushKV("sigops", sigops);
        const uint64_t plain = GetSerializedSize(tx, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
        // Bytes without witness count four times and witness bytes once: 200 plain bytes and 300
        // in all give 3 * 200 + 300 = 900.
        entry.pushKV("weight", static_cast<uint64_t>(3 * plain + tx.SerializedSizeWithWitness()));
        transactions.push_back(entry);
    }

    UniValue rules(UniValue::VARR);
    UniValue available(UniValue::VOBJ);
    for (int d = 0; d < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++d) {
        const auto id = static_cast<Consensus::DeploymentIndex>(d);
        const VersionBitsDeploymentInfo& info = VersionBitsDeploymentTable[id];
        const ThresholdState state = GetDeploymentState(prev, consensus, id, gVersionBitsCache);
        switch (state) {
        case ThresholdState::LOCKED_IN:
            block.nVersion |= static_cast<int32_t>(GetDeploymentBitMask(consensus, id));
            [[fallthrough]];
        case ThresholdState::STARTED:
            available.pushKV(DeploymentRuleName(id), consensus.deployments[id].nBit);
            // The client did not name the rule and the rule may not be used without that, so the
            // version does not signal for it.
            if (!clientRules.count(info.name) && !info.forcible) {
                block.nVersion &= ~static_cast<int32_t>(GetDeploymentBitMask(consensus, id));
            }
            break;
        case ThresholdState::ACTIVE:
            rules.push_back(DeploymentRuleName(id));
            // A client that does not know an active rule could build invalid blocks, so it gets an
            // error in place of a template. A forcible rule is only listed.
            if (!clientRules.count(info.name) && !info.forcible) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                         FormatString("Support for '%s' rule requires explicit client support", info.name));
            }
            break;
        default:
            break;
        }
    }

    UniValue capabilities(UniValue::VARR);
    capabilities.push_back("proposal");
    UniValue aux(UniValue::VOBJ);
    aux.pushKV("flags", HexEncode(CoinbaseFlagsScript.begin(), CoinbaseFlagsScript.end()));
    UniValue mutableList(UniValue::VARR);
    mutableList.push_back("time");
    mutableList.push_back("transactions");
    mutableList.push_back("prevblock");
    if (maxVersionPreVB >= 2) mutableList.push_back("version/force");
    arith_uint256 target;
    target.DecodeCompactTarget(block.nBits);

    UniValue result(UniValue::VOBJ);
    result.pushKV("capabilities", capabilities);
    result.pushKV("version", block.nVersion);
    result.pushKV("rules", rules);
    result.pushKV("vbavailable", available);
    result.pushKV("vbrequired", 0);
    result.pushKV("previousblockhash", block.hashPrevBlock.HexText());
    result.pushKV("transactions", transactions);
    result.pushKV("coinbaseaux", aux);
    result.pushKV("coinbasevalue", block.vtx[0]->vout[0].nValue);
    // Carries the cached template's counter and not the pool's present one, so a poll on a
    // slightly old template ends at its first deadline if the pool has moved on since.
    result.pushKV("longpollid", chainActive.Tip()->GetBlockHash().HexText() + std::to_string(g_cache.updateCounter));
    result.pushKV("target", target.HexText());
    result.pushKV("mintime", prev->MedianPastTime() + 1);
    result.pushKV("mutable", mutableList);
    result.pushKV("noncerange", "00000000ffffffff");
    result.pushKV("sigoplimit", segwitActive ? int64_t{80000} : int64_t{20000});
    result.pushKV("sizelimit", segwitActive ? int64_t{6000000} : int64_t{1500000});
    if (segwitActive) result.pushKV("weightlimit", int64_t{6000000});
    result.pushKV("curtime", static_cast<int64_t>(block.nTime));
    result.pushKV("bits", FormatString("%08x", block.nBits));
    result.pushKV("height", static_cast<int64_t>(prev->nHeight) + 1);
    // Given only to clients that named segwit, and only when the builder made a commitment.
    if (!tmpl.vchCoinbaseCommitment.empty() && segwitClient) {
        result.pushKV("default_witness_commitment",
                      HexEncode(tmpl.vchCoinbaseCommitment.begin(), tmpl.vchCoinbaseCommitment.end()));
    }
    return result;
}
