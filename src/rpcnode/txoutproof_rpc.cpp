// Inclusion proofs: a block header with a partial merkle tree linking chosen
// transactions to the header, and the check of such a proof against the
// active chain.
#include <rpcnode/rawtransaction.h>

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <peerlogic/merkleblock.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <storage/blockstore.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <validation/chainstate.h>
#include <validation/tip.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Proofs carry transaction ids only, so they are written without witnesses.
constexpr int PROOF_STREAM_VERSION = PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG;

} // namespace

// The block comes from one of three sources, tried in this order: the block hash given by the
// caller, an unspent output of one of the ids, or the transaction lookup for the last id. A given
// hash that is unknown is an error and does not fall through to the other two. However the block
// was found, it is read from disk and must hold all the ids before a proof is built.
UniValue gettxoutproof(const JSONRPCRequest& request)
{
    if (request.helpRequested || (request.params.size() != 1 && request.params.size() != 2)) {
        throw std::runtime_error(
            "gettxoutproof [\"txid\",...] ( blockhash )\n"
            "\nReturns a hex-encoded proof that \"txid\" was included in a block.\n"
            "\nNOTE: By default this function only works sometimes. This is when there is an\n"
            "unspent output in the utxo for this transaction. To make it always work,\n"
            "you need to maintain a transaction index, using the -txindex command line option or\n"
            "specify the block in which the transaction is included manually (by blockhash).\n"
            "\nArguments:\n"
            "1. \"txids\"       (string) A json array of txids to filter\n"
            "    [\n"
            "      \"txid\"     (string) A transaction hash\n"
            "      ,...\n"
            "    ]\n"
            "2. \"blockhash\"   (string, optional) If specified, looks for txid in the block with this hash\n"
            "\nResult:\n"
            "\"data\"           (string) A string that is a serialized, hex-encoded data for the proof.\n");
    }

    // Inserting into a set is what catches duplicates. The ids must be distinct because the number
    // of matching transactions is later compared with the size of this set.
    std::set<uint256> setTxids;
    uint256 oneTxid;
    const UniValue txids = request.params[0].get_array();
    for (size_t i = 0; i < txids.size(); ++i) {
        const std::string& text = txids[i].get_str();
        // Ids are read strictly, as exactly 64 hex digits, so a shortened or 0x-prefixed id is
        // refused here and not padded into some other hash.
        if (text.size() != 64 || !IsHexString(text)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid txid " + text);
        }
        const uint256 hash = uint256S(text);
        if (!setTxids.insert(hash).second) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated txid: " + text);
        }
        // Ends up as the last id in the array. One id is enough for the lookup further down, since
        // all the ids have to sit in the same block anyway.
        oneTxid = hash;
    }

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CChainParams& params = GetGlobalChainParams();
    const CBlockIndex* blockIndex = nullptr;
    if (request.params.size() > 1 && !request.params[1].isNull()) {
        uint256 hashBlock;
        hashBlock.SetHexString(request.params[1].get_str());
        blockIndex = LookupBlockIndex(hashBlock);
        if (!blockIndex) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    } else if (pcoinsTip) {
        // Only a transaction with an unspent output can be placed this way.
        for (const uint256& txid : setTxids) {
            const CUnspentCoin& coin = FindUnspentByTxid(*pcoinsTip, txid);
            // A spent coin here means no unspent output was found for this id, so the next one is
            // tried. The first hit settles the height; whether the other ids share that block is
            // checked after the block is read.
            if (!coin.IsSpent()) {
                blockIndex = chainActive.AtHeight(static_cast<int>(coin.nHeight));
                break;
            }
        }
    }

    if (!blockIndex) {
        CTransactionHandle tx;
        uint256 hashBlock;
        // An empty list has no id to look up, and a zero block hash means the transaction was
        // found without a block, so both end in the same error as an unknown transaction.
        if (setTxids.empty() || !GetTransaction(oneTxid, tx, params.GetConsensus(), hashBlock, false) ||
            hashBlock.IsZero()) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction not yet in block");
        }
        blockIndex = LookupBlockIndex(hashBlock);
        if (!blockIndex) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Transaction index corrupt");
    }

    CBlock block;
    if (!ReadBlockFromDisk(block, blockIndex, params.GetConsensus())) {
        throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Can't read block from disk");
    }
    size_t found = 0;
    for (const CTransactionHandle& tx : block.vtx) {
        if (setTxids.count(tx->GetHash())) ++found;
    }
    // The block may have been chosen from a single id, so the rest are confirmed here. With three
    // ids of which two are in the block, found is 2 against 3 and the call is refused.
    if (found != setTxids.size()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY,
                                 "Not all transactions found in specified or retrieved block");
    }

    CDataStream ss(SER_TYPE_NETWORK, PROOF_STREAM_VERSION);
    const CMerkleBlockData merkleBlock(block, nullptr, &setTxids);
    ss << merkleBlock;
    return HexEncode(ss.begin(), ss.end());
}

// Works in two stages. The partial tree is first checked against the proof's own header, and a
// mismatch gives an empty array. Then that header's block must be in the active chain, and if it
// is not, an error is thrown. Callers can therefore tell a proof that does not add up from one for
// a block outside the chain.
UniValue verifytxoutproof(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "verifytxoutproof \"proof\"\n"
            "\nVerifies that a proof points to a transaction in a block, returning the transaction it commits to\n"
            "and throwing an RPC error if the block is not in our best chain\n"
            "\nArguments:\n"
            "1. \"proof\"    (string, required) The hex-encoded proof generated by gettxoutproof\n"
            "\nResult:\n"
            "[\"txid\"]      (array, strings) The txid(s) which the proof commits to, or empty array if the "
            "proof is invalid\n");
    }

    CDataStream ss(ParseHexParam(request.params[0], "proof"), SER_TYPE_NETWORK, PROOF_STREAM_VERSION);
    CMerkleBlockData merkleBlock;
    ss >> merkleBlock;

    UniValue result(UniValue::VARR);
    std::vector<uint256> matched;
    std::vector<uint32_t> positions;
    const uint256 txidRoot = merkleBlock.proof.ExtractMatchedTxids(matched, positions);
    // The header's root commits to the ids' root and hashOVC together.
    if (txidRoot.IsZero() ||
        BlockRootFromTxidRoot(txidRoot, merkleBlock.header.hashOVC) != merkleBlock.header.hashMerkleRoot) {
        return result;
    }

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The lookup uses the hash of the header carried by the proof, so a header changed in any
    // field no longer leads to the known block.
    const CBlockIndex* entry = LookupBlockIndex(merkleBlock.header.GetHash());
    if (!entry || !chainActive.Includes(entry) || entry->nTx == 0) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
    }
    // The proof states its own transaction count, and that count shapes the tree, so it has to
    // agree with the block index. A proof claiming 8 transactions for a block of 7 gives an empty
    // array, not an error.
    if (entry->nTx == merkleBlock.proof.nTxCount) {
        for (const uint256& hash : matched) result.push_back(hash.HexText());
    }
    return result;
}
