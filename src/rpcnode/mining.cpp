#include <rpcnode/blockjson.h>
#include <rpcnode/mining.h>
#include <rpcnode/fees_rpc.h>
#include <rpcnode/mining_classic.h>
#include <rpcnode/connman_access.h>
#include <rpcnode/register.h>

#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <miner/miner.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/server.h>
#include <script/reserve_script.h>
#include <script/standard.h>
#include <util/warnings.h>
#include <validation/activation.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowHelp(const std::string& text) { throw std::runtime_error(text); }

bool HasParam(const JSONRPCRequest& request, size_t index)
{
    return request.params.size() > index && !request.params[index].isNull();
}

[[noreturn]] void ThrowCryptoNote(int code, const std::string& message)
{
    throw MakeCryptoNoteRPCError(code, message);
}

// Watches validation's verdict on one block while connected.
class submitblock_StateCatcher : public CValidationInterface
{
public:
    uint256 hash;
    bool found = false;
    CValidationState state;

    explicit submitblock_StateCatcher(const uint256& hashIn) : hash(hashIn) {}
    ~submitblock_StateCatcher() = default;

protected:
    void BlockChecked(const CBlock& block, const CValidationState& stateIn) override
    {
        if (block.GetHash() != hash) return;
        found = true;
        state = stateIn;
    }
};

// What submission learned before and during validation.
struct SubmitOutcome {
    bool duplicateInvalid = false;
    bool duplicate = false;       // fully validated before
    bool presentBefore = false;   // known header, data missing or not fully checked
    bool accepted = false;
    bool found = false;
    CValidationState state;
};

SubmitOutcome SubmitToValidation(const std::shared_ptr<CBlock>& block)
{
    const CChainParams& params = GetGlobalChainParams();
    SubmitOutcome out;
    const uint256 hash = block->GetHash();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (const CBlockIndex* entry = LookupBlockIndex(hash)) {
            if (entry->nStatus & BLOCK_FAILED_MASK) {
                out.duplicateInvalid = true;
                return out;
            }
            if ((entry->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_CONNECTED) {
                out.duplicate = true;
                return out;
            }
            out.presentBefore = true;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (const CBlockIndex* prev = LookupBlockIndex(block->hashPrevBlock)) {
            FillCoinbaseWitnessNonce(*block, prev, params.GetConsensus());
        }
    }
    submitblock_StateCatcher catcher(hash);
    ConnectValidationListener(&catcher);
    out.accepted = ProcessNewBlock(params, block, true, nullptr);
    DisconnectValidationListener(&catcher);
    out.found = catcher.found;
    out.state = catcher.state;
    return out;
}

} // namespace

UniValue ValidationResultToBIP22(const CValidationState& state)
{
    if (state.IsValid()) return UniValue(UniValue::VNULL);
    if (state.IsError()) throw MakeRPCErrorObject(RPC_ERR_VERIFY, state.GetRejectReason());
    if (state.IsInvalid()) {
        const std::string& reason = state.GetRejectReason();
        return reason.empty() ? std::string("rejected") : reason;
    }
    return "valid?";
}

UniValue MineBlocks(std::shared_ptr<CReserveScript> holder, int blockCount, uint64_t maxTries, bool keepScript)
{
    const CChainParams& params = GetGlobalChainParams();
    // In 64 bits: a count near the 32-bit limit must not wrap the end height.
    int64_t height;
    int64_t endHeight;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        height = chainActive.Height();
        endHeight = height + blockCount;
    }
    uint32_t extraNonce = 0;
    UniValue ids(UniValue::VARR);
    // A shutdown ends the loop between blocks and between tries; the caller
    // gets the blocks mined so far.
    while (height < endHeight && !IsShutdownRequested()) {
        std::unique_ptr<BlockTemplate> tmpl;
        try {
            tmpl = BlockTemplateAssembler(params, mempool).CreateNewBlock(holder->reserveScript, true);
        } catch (const std::runtime_error&) {
            tmpl.reset();
        }
        if (!tmpl) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Couldn't create new block");
        CBlock& block = tmpl->block;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            BumpExtraNonce(block, chainActive.Tip(), extraNonce);
        }
        block.cnHeader.prev_hash = block.GetLinkHash();

        bool solved = false;
        bool stopping = false;
        while (maxTries > 0 && block.cnHeader.nonce < 65536) {
            if (IsShutdownRequested()) {
                stopping = true;
                break;
            }
            if (HashMeetsTarget(block.GetPoWHash(), block.nBits, params.GetConsensus())) {
                solved = true;
                break;
            }
            ++block.cnHeader.nonce;
            --maxTries;
        }
        if (!solved) {
            if (maxTries == 0 || stopping) break;
            continue; // nonce space of this template used up: a fresh one
        }
        auto shared = std::make_shared<const CBlock>(block);
        if (!ProcessNewBlock(params, shared, true, nullptr)) {
            throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "ProcessNewBlock, block not accepted");
        }
        ++height;
        ids.push_back(shared->GetHash().HexText());
        if (keepScript) holder->KeepScript();
    }
    return ids;
}

UniValue generatetoaddress(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 3) {
        ThrowHelp("generatetoaddress nblocks address (maxtries)\n"
                  "Mines blocks at once, before the call returns, paying the address.\n"
                  "\nArguments:\n1. nblocks      (numeric, required) how many blocks to mine\n"
                  "2. address      (string, required) the address the coinbases pay\n"
                  "3. maxtries     (numeric, optional) how many hashes to try at most (default = 1000000)\n"
                  "\nResult:\n[ blockhashes ]     (array) the ids of the mined blocks\n" +
                  BuildHelpExamples("generatetoaddress", "11 \"myaddress\"", "11, \"myaddress\""));
    }
    const int blockCount = request.params[0].get_int();
    uint64_t maxTries = 1000000;
    if (HasParam(request, 2)) maxTries = static_cast<uint64_t>(static_cast<int64_t>(request.params[2].get_int()));
    const CTxDestination destination = ParseAddress(request.params[1].get_str());
    if (!IsDestinationValid(destination)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Error: Invalid address");
    }
    auto holder = std::make_shared<CReserveScript>(BuildDestinationScript(destination));
    return MineBlocks(holder, blockCount, maxTries, false);
}

namespace {

UniValue NetworkHashesPerSecond(int window, int height)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* start = chainActive.Tip();
    if (height >= 0 && start && height < start->nHeight) start = chainActive.AtHeight(height);
    if (!start || start->nHeight == 0) return 0;

    if (window <= 0) {
        window = static_cast<int>(start->nHeight %
                                  GetGlobalChainParams().GetConsensus().DifficultyAdjustmentInterval()) +
                 1;
    }
    window = std::min(window, start->nHeight);

    const CBlockIndex* walk = start;
    int64_t minTime = walk->GetBlockTime();
    int64_t maxTime = minTime;
    for (int i = 0; i < window && walk->pprev; ++i) {
        walk = walk->pprev;
        minTime = std::min(minTime, walk->GetBlockTime());
        maxTime = std::max(maxTime, walk->GetBlockTime());
    }
    if (minTime == maxTime) return 0;
    const arith_uint256 work = start->nChainWork - walk->nChainWork;
    return work.AsDouble() / static_cast<double>(maxTime - minTime);
}

} // namespace

UniValue getnetworkhashps(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 2) {
        ThrowHelp("getnetworkhashps ( nblocks height )\n"
                  "Returns the estimated network hashes per second over the last blocks.\n"
                  "\nArguments:\n1. nblocks     (numeric, optional, default=120) blocks to average over; "
                  "0 or less: since the last difficulty change\n"
                  "2. height      (numeric, optional, default=-1) the height to estimate at; -1: the tip\n" +
                  BuildHelpExamples("getnetworkhashps", ""));
    }
    const int window = HasParam(request, 0) ? request.params[0].get_int() : 120;
    const int height = HasParam(request, 1) ? request.params[1].get_int() : -1;
    return NetworkHashesPerSecond(window, height);
}

UniValue getmininginfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        ThrowHelp("getmininginfo\n"
                  "Returns an object with the mining state: height, last template, difficulty, network hash "
                  "rate, pool size, network and warnings.\n" +
                  BuildHelpExamples("getmininginfo", ""));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    UniValue out(UniValue::VOBJ);
    out.pushKV("blocks", chainActive.Height());
    out.pushKV("currentblockweight", LastTemplateWeight);
    out.pushKV("currentblocktx", LastTemplateTxCount);
    out.pushKV("difficulty", BlockDifficulty(nullptr));
    JSONRPCRequest hashRequest;
    hashRequest.params = UniValue(UniValue::VARR);
    out.pushKV("networkhashps", getnetworkhashps(hashRequest));
    // Size() takes the pool's lock itself.
    out.pushKV("pooledtx", static_cast<uint64_t>(mempool.Size()));
    out.pushKV("chain", GetGlobalChainParams().NetworkId());
    out.pushKV(IsDeprecatedRPCAllowed("getmininginfo") ? "errors" : "warnings", GetWarnings("statusbar"));
    return out;
}

UniValue prioritisetransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 3) {
        ThrowHelp("prioritisetransaction \"txid\" dummy fee_delta\n"
                  "Changes the fee block assembly counts for a transaction, in or out of the pool.\n"
                  "\nArguments:\n1. \"txid\"       (string, required) the transaction id\n"
                  "2. dummy        (numeric, optional) must be 0 or null\n"
                  "3. fee_delta    (numeric, required) pennik to add (or, negative, to take away)\n"
                  "\nResult:\ntrue\n" +
                  BuildHelpExamples("prioritisetransaction", "\"txid\" 0.0 10000", "\"txid\", 0.0, 10000"));
    }
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const uint256 txid = ParseHashText(request.params[0].get_str(), "txid");
    const CAmount delta = request.params[2].get_int64();
    if (!request.params[1].isNull() && request.params[1].get_real() != 0) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 "Priority is no longer supported, dummy argument to prioritisetransaction must be 0.");
    }
    mempool.PrioritiseTransaction(txid, delta);
    return true;
}

UniValue getblocktemplate(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        ThrowHelp("getblocktemplate reserve_size \"wallet_address\"\n"
                  "Returns a CryptoNote block blob to mine on, carrying the node's block in its miner "
                  "transaction, with the difficulty, the height and the offset of the reserved bytes.\n"
                  "\nArguments:\n1. reserve_size       (numeric, required) reserved bytes for the miner, 1 to 16\n"
                  "2. \"wallet_address\"   (string, required) the address the block's coinbase pays\n"
                  "\nResult:\n{ \"blocktemplate_blob\", \"difficulty\", \"height\", \"prev_hash\", "
                  "\"reserved_offset\", (\"seed_hash\", \"next_seed_hash\"), \"rules\", \"vbavailable\" }\n" +
                  BuildHelpExamples("getblocktemplate", "8 \"myaddress\"", "8, \"myaddress\""));
    }
    const UniValue& reserveParam = request.params[0];
    if (!reserveParam.isNum()) ThrowCryptoNote(-1, "reserve_size must be an integer");
    const int reserveSize = reserveParam.get_int();
    if (reserveSize < 1 || reserveSize > 16) ThrowCryptoNote(-1, "Invalid reserve_size");
    if (!request.params[1].isStr()) ThrowCryptoNote(-1, "Invalid wallet address, string expected");
    const CTxDestination destination = ParseAddress(request.params[1].get_str());
    if (!IsDestinationValid(destination)) ThrowCryptoNote(-1, "Invalid wallet address");

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (rpcnode::RequireConnman().CountPeers(CConnman::CONNECTIONS_ALL) == 0) {
        ThrowCryptoNote(-9, "Yeltcoin is not connected!");
    }
    if (InInitialBlockDownload()) ThrowCryptoNote(-9, "Yeltcoin is downloading blocks...");
    return BuildCryptoNoteTemplate(reserveSize, BuildDestinationScript(destination));
}

UniValue submitblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        ThrowHelp("submitblock \"hexdata\"\n"
                  "Hands a solved CryptoNote block blob from getblocktemplate back to the node.\n"
                  "\nArguments:\n1. \"hexdata\"        (string, required) the solved blob, hex-encoded\n"
                  "\nResult:\n{\"status\": \"OK\"} when the block was accepted; every other outcome is an error.\n" +
                  BuildHelpExamples("submitblock", "\"mydata\""));
    }
    auto block = std::make_shared<CBlock>();
    const SubmittedBlockRead read = ReadSubmittedBlock(request.params[0].get_str(), *block);
    if (read.code != 0) ThrowCryptoNote(read.code, read.message);

    const SubmitOutcome out = SubmitToValidation(block);
    if (out.duplicateInvalid) ThrowCryptoNote(-7, "duplicate-invalid");
    if (out.duplicate) ThrowCryptoNote(-7, "duplicate");
    if (out.presentBefore) {
        ThrowCryptoNote(-7, out.accepted && !out.found ? "duplicate-inconclusive" : "duplicate");
    }
    if (!out.found) ThrowCryptoNote(-7, "inconclusive");
    if (out.state.IsError()) ThrowCryptoNote(-7, out.state.GetRejectReason());
    if (out.state.IsInvalid()) {
        const std::string& reason = out.state.GetRejectReason();
        ThrowCryptoNote(-7, reason.empty() ? "rejected" : reason);
    }
    if (!out.state.IsValid()) ThrowCryptoNote(-7, "valid?");
    UniValue result(UniValue::VOBJ);
    result.pushKV("status", "OK");
    return result;
}

UniValue submitblock_original(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("submitblock_original \"hexdata\" ( \"dummy\" )\n"
                  "Hands a whole node block, hex-encoded, to the node (BIP22); the second argument is ignored.\n"
                  "\nResult:\nnull when accepted, otherwise the reason as a string\n" +
                  BuildHelpExamples("submitblock_original", "\"mydata\""));
    }
    auto block = std::make_shared<CBlock>();
    if (!DecodeBlockHex(*block, request.params[0].get_str())) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "Block decode failed");
    }
    if (block->vtx.empty() || !IsCoinBaseTx(*block->vtx[0])) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "Block does not start with a coinbase");
    }
    const SubmitOutcome out = SubmitToValidation(block);
    if (out.duplicateInvalid) return "duplicate-invalid";
    if (out.duplicate) return "duplicate";
    if (out.presentBefore) return out.accepted && !out.found ? "duplicate-inconclusive" : "duplicate";
    if (!out.found) return "inconclusive";
    return ValidationResultToBIP22(out.state);
}

namespace {

// The mining table.
const CRPCCommand kMiningRows[] = {
    {"mining", "getnetworkhashps", &getnetworkhashps, {"nblocks", "height"}},
    {"mining", "getmininginfo", &getmininginfo, {}},
    {"mining", "prioritisetransaction", &prioritisetransaction, {"txid", "dummy", "fee_delta"}},
    {"mining", "getblocktemplate", &getblocktemplate, {"reserve_size", "wallet_address"}},
    {"mining", "getblocktemplate_original", &getblocktemplate_original, {"template_request"}},
    {"mining", "submitblock", &submitblock, {"hexdata", "dummy"}},
    {"mining", "submitblock_original", &submitblock_original, {"hexdata", "dummy"}},
    {"generating", "generatetoaddress", &generatetoaddress, {"nblocks", "address", "maxtries"}},
    {"util", "estimatefee", &estimatefee, {"nblocks"}},
    {"util", "estimatesmartfee", &estimatesmartfee, {"conf_target", "estimate_mode"}},
    {"hidden", "estimaterawfee", &estimaterawfee, {"conf_target", "threshold"}},
};

} // namespace

void RegisterMiningRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, kMiningRows, sizeof(kMiningRows) / sizeof(kMiningRows[0]));
}
