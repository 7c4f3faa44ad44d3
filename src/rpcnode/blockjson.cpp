#include <rpcnode/blockjson.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/version.h>

namespace {

std::string Hex32(uint32_t value) { return FormatString("%08x", value); }

// Keys both objects share after "confirmations" and before the sizes or the
// classic fields differ.
void PushLinks(UniValue& out, const CBlockIndex* entry)
{
    if (entry->pprev) out.pushKV("previousblockhash", entry->pprev->GetBlockHash().HexText());
    if (chainActive.Includes(entry)) {
        const CBlockIndex* next = chainActive.AtHeight(entry->nHeight + 1);
        if (next) out.pushKV("nextblockhash", next->GetBlockHash().HexText());
    }
}

} // namespace

double BlockDifficulty(const CIndexChain& chain, const CBlockIndex* entry)
{
    if (!entry) entry = chain.Tip();
    if (!entry) return 1.0;
    return CompactBitsToDifficulty(entry->nBits);
}

double BlockDifficulty(const CBlockIndex* entry) { return BlockDifficulty(chainActive, entry); }

int BlockConfirmations(const CBlockIndex* entry)
{
    if (!chainActive.Includes(entry)) return -1;
    return chainActive.Height() - entry->nHeight + 1;
}

UniValue BlockHeaderToJson(const CBlockIndex* entry)
{
    UniValue out(UniValue::VOBJ);
    out.pushKV("hash", entry->GetBlockHash().HexText());
    out.pushKV("confirmations", BlockConfirmations(entry));
    out.pushKV("height", entry->nHeight);
    out.pushKV("version", entry->nVersion);
    out.pushKV("versionHex", Hex32(static_cast<uint32_t>(entry->nVersion)));
    out.pushKV("merkleroot", entry->hashMerkleRoot.HexText());
    out.pushKV("time", static_cast<int64_t>(entry->nTime));
    out.pushKV("mediantime", entry->MedianPastTime());
    out.pushKV("nonce", static_cast<uint64_t>(entry->nNonce));
    out.pushKV("hashOVC", entry->hashOVC.HexText());
    out.pushKV("bits", Hex32(entry->nBits));
    out.pushKV("difficulty", BlockDifficulty(entry));
    out.pushKV("chainwork", entry->nChainWork.HexText());
    out.pushKV("nTx", static_cast<uint64_t>(entry->nTx));
    PushLinks(out, entry);
    return out;
}

uint64_t BlockStrippedSize(const CBlock& block) { return block.GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG); }

uint64_t BlockFullSize(const CBlock& block) { return block.GetSerializeSize(PEER_PROTOCOL_VERSION); }

uint64_t BlockWeight(const CBlock& block) { return 3 * BlockStrippedSize(block) + BlockFullSize(block); }

UniValue BlockToJson(const CBlock& block, const CBlockIndex* entry, bool txDetails)
{
    const uint64_t stripped = BlockStrippedSize(block);
    const uint64_t full = BlockFullSize(block);

    UniValue out(UniValue::VOBJ);
    out.pushKV("hash", entry->GetBlockHash().HexText());
    out.pushKV("confirmations", BlockConfirmations(entry));
    out.pushKV("strippedsize", stripped);
    out.pushKV("size", full);
    out.pushKV("weight", 3 * stripped + full);
    out.pushKV("height", entry->nHeight);
    out.pushKV("version", block.nVersion);
    out.pushKV("versionHex", Hex32(static_cast<uint32_t>(block.nVersion)));
    out.pushKV("merkleroot", block.hashMerkleRoot.HexText());

    UniValue txs(UniValue::VARR);
    const int flags = GetRPCSerializationFlags();
    for (const CTransactionHandle& tx : block.vtx) {
        if (txDetails) {
            UniValue obj(UniValue::VOBJ);
            TransactionToJson(*tx, uint256(), obj, true, flags);
            txs.push_back(obj);
        } else {
            txs.push_back(tx->GetHash().HexText());
        }
    }
    out.pushKV("tx", txs);
    out.pushKV("time", static_cast<int64_t>(block.nTime));
    out.pushKV("mediantime", entry->MedianPastTime());
    out.pushKV("hashOVC", block.hashOVC.HexText());
    out.pushKV("nonce", static_cast<uint64_t>(block.cnHeader.nonce));
    out.pushKV("bits", Hex32(block.nBits));
    out.pushKV("difficulty", BlockDifficulty(entry));
    out.pushKV("chainwork", entry->nChainWork.HexText());
    out.pushKV("nTx", static_cast<uint64_t>(entry->nTx));
    PushLinks(out, entry);
    return out;
}
