// The CryptoNote-style block template and the reading of a solved blob.
//
// The node's block travels inside the miner transaction of a CryptoNote
// block: serialised, in a yelt-block field of the transaction's extra. The
// miner changes the blob's nonce and the reserved bytes of the extra-nonce
// field; submission rebuilds the node block from the field and takes the
// blob's header as the block's CryptoNote part.
#include <rpcnode/mining.h>

#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>
#include <cn_utils/cryptonote_basic/cryptonote_tx_utils.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/randomx_service.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <miner/miner.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/merkle.h>
#include <primitives/streams.h>
#include <rpc/protocol.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <util/version.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

const char* const DEFAULT_CRYPTONOTE_PAYEE =
    "45GcVVZZ6hzE5fPWZwaK7Khte7xYK9vSRhSHwM6MA5mHea1V1DHU1a12UgvajxU4QbCgW7o3GoLJdcBVAeKCtHMx3x21htT";

// The parsed address is dropped; success is the answer. BuildCryptoNoteTemplate parses the option
// in the same way, so a text accepted here parses there too.
bool IsValidCryptoNotePayee(const std::string& text)
{
    cryptonote::address_parse_info info;
    return cryptonote::get_account_address_from_str(info, cryptonote::MAINNET, text);
}

namespace {

// The template cache; guarded by cs_main.
struct CryptoNoteTemplateCache {
    const CBlockIndex* entry = nullptr; // tip the template was built on; null: invalid
    int64_t builtAt = 0;
    uint32_t poolCounter = 0;
    CScript payoutScript; // a caller with another script gets its own template
    std::unique_ptr<BlockTemplate> tmpl;
};

CryptoNoteTemplateCache g_cnTemplate;

// Copies the bytes in storage order, without reversal, and ToCnHash does the same the other way.
// The link hash a template stores therefore compares equal when submission reads it back.
uint256 FromCnHash(const crypto::hash& h)
{
    uint256 out;
    std::memcpy(out.begin(), h.data, 32);
    return out;
}

crypto::hash ToCnHash(const uint256& h)
{
    crypto::hash out;
    std::memcpy(out.data, h.begin(), 32);
    return out;
}

[[noreturn]] void ThrowInternal(const std::string& text)
{
    throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Internal error: " + text);
}

// Position of needle in hay; 0 when absent (the blob never starts with it).
size_t FindBytes(const std::string& hay, const unsigned char* needle, size_t length)
{
    // Plain char may be signed: the byte e3 would then compare as -29 and never match 227, hence
    // the cast.
    const auto it = std::search(hay.begin(), hay.end(), needle, needle + length,
                                [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    return it == hay.end() ? 0 : static_cast<size_t>(it - hay.begin());
}

} // namespace

std::string DeploymentRuleName(Consensus::DeploymentIndex id)
{
    const VersionBitsDeploymentInfo& info = VersionBitsDeploymentTable[id];
    // A deployment segwit that is not forcible is listed as !segwit, a forcible one by its bare
    // name.
    return info.forcible ? std::string(info.name) : "!" + std::string(info.name);
}

void ResetCryptoNoteTemplateCache()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    g_cnTemplate = CryptoNoteTemplateCache();
}

UniValue BuildCryptoNoteTemplate(int reserveSize, const CScript& payoutScript)
{
    return BuildCryptoNoteTemplate(reserveSize, payoutScript, GetGlobalChainParams());
}

UniValue BuildCryptoNoteTemplate(int reserveSize, const CScript& payoutScript, const CChainParams& chainParams)
{
    const Consensus::Params& consensus = chainParams.GetConsensus();
    CMemPool& pool = mempool;

    // Rebuild on a new tip, for another payout script, or when the pool
    // changed and the template is more than five seconds old.
    const CBlockIndex* tip = chainActive.Tip();
    const uint32_t counter = pool.UpdateCounter();
    const int64_t now = CurrentTimeSeconds();
    // Built at second 100, a template whose pool has changed is still used at 105 and replaced at
    // 106; a new tip or script does not wait.
    if (g_cnTemplate.entry != tip || g_cnTemplate.payoutScript != payoutScript ||
        (counter != g_cnTemplate.poolCounter && now - g_cnTemplate.builtAt > 5)) {
        // Cleared before the build and set last after it, so a failure in between leaves a cache
        // that the next call rebuilds.
        g_cnTemplate.entry = nullptr;
        g_cnTemplate.poolCounter = counter;
        g_cnTemplate.builtAt = now;
        std::unique_ptr<BlockTemplate> fresh;
        try {
            fresh = BlockTemplateAssembler(chainParams, pool).CreateNewBlock(payoutScript, true);
        } catch (const std::runtime_error& e) {
            // A built block that fails its own check: the builder's reason
            // tells the miner and the log what went wrong.
            LogMessage("%s\n", e.what());
            throw MakeRPCErrorObject(RPC_ERR_MISC, e.what());
        } catch (const std::bad_alloc&) {
            fresh.reset();
        }
        if (!fresh) throw MakeRPCErrorObject(RPC_ERR_OUT_OF_MEMORY, "Out of memory");
        g_cnTemplate.tmpl = std::move(fresh);
        g_cnTemplate.payoutScript = payoutScript;
        g_cnTemplate.entry = tip;
    }
    const CBlockIndex* prev = g_cnTemplate.entry;
    CBlock& block = g_cnTemplate.tmpl->block;

    // The time goes into both the carried block and the CryptoNote header, so it is set ahead of
    // either.
    RefreshBlockTime(block, consensus, prev);

    UniValue rules(UniValue::VARR);
    UniValue available(UniValue::VOBJ);
    for (int pos = 0; pos < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++pos) {
        const auto id = static_cast<Consensus::DeploymentIndex>(pos);
        const bool forcible = VersionBitsDeploymentTable[id].forcible;
        switch (GetDeploymentState(prev, consensus, id, gVersionBitsCache)) {
        case ThresholdState::DEFINED:
        case ThresholdState::FAILED:
            break;
        case ThresholdState::LOCKED_IN:
            block.nVersion |= static_cast<int32_t>(GetDeploymentBitMask(consensus, id));
            [[fallthrough]];
        case ThresholdState::STARTED:
            available.pushKV(DeploymentRuleName(id), consensus.deployments[id].nBit);
            // No client rules reach this function, so support for a rule that is not forcible is
            // not signalled. A locked-in one has its bit set above and cleared again here.
            if (!forcible) block.nVersion &= ~static_cast<int32_t>(GetDeploymentBitMask(consensus, id));
            break;
        case ThresholdState::ACTIVE:
            rules.push_back(DeploymentRuleName(id));
            if (!forcible) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                         FormatString("Support for '%s' rule requires explicit client support",
                                                      VersionBitsDeploymentTable[id].name));
            }
            break;
        }
    }

    // The header has to be final here. ReadSubmittedBlock computes the link hash again from the
    // carried block, and a hashed field changed after this point would make it answer -1.
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    const uint256 link = block.GetLinkHash();

    cryptonote::block cnBlock;
    cnBlock.major_version = block.nNonce < static_cast<uint32_t>(consensus.nRandomXHeight) ? 10 : 12;
    cnBlock.minor_version = 0;
    cnBlock.timestamp = block.nTime;
    // The CryptoNote parent field holds the node block's link hash, which ties the miner's work to
    // this one block.
    cnBlock.prev_hash = ToCnHash(link);
    cnBlock.nonce = 0;

    // The size must have been checked by the caller: a negative one would become a huge size_t.
    const cryptonote::blobdata reserve(static_cast<size_t>(reserveSize), '\0');

    cryptonote::address_parse_info payee;
    const std::string payeeText = g_argStore.GetStrArg("-cryptonotepayee", DEFAULT_CRYPTONOTE_PAYEE);
    if (!cryptonote::get_account_address_from_str(payee, cryptonote::MAINNET, payeeText)) {
        ThrowInternal("failed to parse wallet address");
    }
    if (!cryptonote::construct_miner_tx(10000, 20000, 10000, 20000, 0, payee.address, cnBlock.miner_tx, reserve, 10,
                                        1)) {
        ThrowInternal("failed to construct miner tx");
    }

    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    ss << block;
    cryptonote::tx_extra_yelt_block field;
    field.blob.assign(ss.begin(), ss.end());
    // Appended last, behind the public key and the nonce field, whose places the offset below
    // relies on.
    if (!cryptonote::append_yelt_block_to_extra(cnBlock.miner_tx.extra, field)) ThrowInternal("failed to add block");
    // The transaction's content changed after it was built, so hashes remembered by either object
    // must not be used any more.
    cnBlock.miner_tx.invalidate_hashes();
    cnBlock.invalidate_hashes();

    cryptonote::blobdata blob;
    (void)SerializeCryptoNoteBlock(cnBlock, blob);

    const crypto::public_key key = GetTxPublicKey(cnBlock.miner_tx);
    static const unsigned char kZero[32] = {};
    if (std::memcmp(key.data, kZero, 32) == 0) ThrowInternal("failed to tx pub key in coinbase extra");
    // Searched for by content, because the fields ahead of it have variable length.
    const uint32_t keyPos = static_cast<uint32_t>(FindBytes(blob, key.data, 32));
    if (keyPos == 0) ThrowInternal("Failed to find tx pub key in blockblob");
    // With the key at byte 150 the reserved bytes start at 150 + 32 + 2 = 184. This holds while
    // the nonce field follows the key directly and its length takes one byte.
    const uint32_t offset = keyPos + 32 + 2; // the key, then the nonce field's tag and length
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(reserveSize) > blob.size()) {
        ThrowInternal("Failed to calculate offset");
    }

    const int height = prev->nHeight + 1;
    UniValue out(UniValue::VOBJ);
    out.pushKV("blocktemplate_blob", HexEncode(blob.begin(), blob.end()));
    out.pushKV("difficulty", static_cast<double>(CompactBitsToWholeDifficulty(block.nBits)));
    out.pushKV("height", height);
    out.pushKV("prev_hash", block.hashPrevBlock.HexText());
    // Counts bytes of the blob, not digits of its hexadecimal text: offset 184 is digit 368.
    out.pushKV("reserved_offset", static_cast<uint64_t>(offset));
    // Only version 12 blocks get seed hashes here; the version 10 form goes without the two keys.
    if (cnBlock.major_version > 11) {
        uint64_t seedHeight = 0;
        uint64_t nextSeedHeight = 0;
        GetRandomXSeedHeights(static_cast<uint64_t>(height), seedHeight, nextSeedHeight);
        const CBlockIndex* seed = chainActive.AtHeight(static_cast<int>(seedHeight));
        const CBlockIndex* nextSeed = chainActive.AtHeight(static_cast<int>(nextSeedHeight));
        // A height with no block on the active chain gives the default hash, so both keys are
        // present for every version 12 template.
        out.pushKV("seed_hash", seed ? seed->GetBlockHash().HexText() : uint256().HexText());
        out.pushKV("next_seed_hash", nextSeed ? nextSeed->GetBlockHash().HexText() : uint256().HexText());
    }
    out.pushKV("rules", rules);
    out.pushKV("vbavailable", available);
    return out;
}

SubmittedBlockRead ReadSubmittedBlock(const std::string& hex, CBlock& block)
{
    auto fail = [](int code, const char* text) { return SubmittedBlockRead{code, text}; };
    // Old contents are dropped first. After a failure block may be empty or partly filled, so it
    // counts only when the code is 0.
    block = CBlock();

    // Pair by pair through the C library's base-16 reader, as miners' blobs
    // have always been read: a pair must be consumed whole and stay below 256.
    if (hex.size() % 2 != 0) return fail(-6, "Wrong block blob");
    cryptonote::blobdata bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        char* end = nullptr;
        const unsigned long v = std::strtoul(pair, &end, 16);
        // The end pointer tells whether both characters were consumed: ff gives 255 and passes, 1g
        // stops after the 1 and is refused.
        if (end != pair + 2 || v > 255) return fail(-6, "Wrong block blob");
        bytes.push_back(static_cast<char>(v));
    }

    cryptonote::block cnBlock;
    if (!cryptonote::parse_and_validate_block_from_blob(bytes, cnBlock)) return fail(-6, "Wrong block blob");

    cryptonote::blobdata carried;
    if (!GetYeltBlockFromExtra(cnBlock.miner_tx.extra, carried)) return fail(-6, "Could not get Yeltcoin block");

    try {
        CDataStream s(carried.data(), carried.data() + carried.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        ::Unserialize(s, block.nVersion);
        // Read field by field in the order in which the template's stream wrote the block; the two
        // must change together.
        block.hashPrevBlock.Unserialize(s);
        block.hashMerkleRoot.Unserialize(s);
        ::Unserialize(s, block.nTime);
        ::Unserialize(s, block.nBits);
        ::Unserialize(s, block.nNonce);
        block.hashOVC.Unserialize(s);
        // The carried CryptoNote part is replaced below, so a part that does
        // not parse is no reason to refuse the block.
        std::vector<unsigned char> part;
        ::Unserialize(s, part);
        (void)ParseCryptoNoteBlob(part.data(), part.size(), block.cnHeader);
        ::Unserialize(s, block.vtx);
    } catch (const std::exception&) {
        // An exception can come in the middle of a field, so the half-read block is emptied.
        block = CBlock();
        return fail(-6, "Failed to deserialize yelt block");
    }

    if (block.vtx.empty() || !IsCoinBaseTx(*block.vtx[0])) {
        return fail(-6, "Block does not start with a coinbase");
    }

    // From here the header comes from the solved blob and not from the carried copy, which was
    // written before the miner chose a nonce.
    block.cnHeader.major_version = cnBlock.major_version;
    block.cnHeader.minor_version = cnBlock.minor_version;
    block.cnHeader.timestamp = cnBlock.timestamp;
    block.cnHeader.prev_hash = FromCnHash(cnBlock.prev_hash);
    block.cnHeader.nonce = cnBlock.nonce;
    // Computed from the blob's own miner transaction, so it covers the reserved bytes the miner
    // filled in.
    block.cnHeader.merkle_root = FromCnHash(ComputeBlockTreeRoot(cnBlock));
    block.cnHeader.num_txes = 1;

    // Compares the rebuilt block with the hash the miner worked on. A carried block altered in a
    // hashed field is refused with -1, where the earlier failures give -6.
    if (block.GetLinkHash() != block.cnHeader.prev_hash) {
        return fail(-1, "Yeltcoin block hash does not match cryptnote hash");
    }
    // Code 0 says that the blob was read and linked, not that the chain accepts the block.
    return {};
}
