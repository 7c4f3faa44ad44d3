/*
 * Derives the identities of transactions and blocks and turns blobs into checked objects and back.
 * Everything is serialised to bytes first and then hashed: a block's id covers its header and a
 * tree root, whose first leaf is the miner transaction's hash. The calculate_ functions compute
 * afresh, while GetTransactionHash and GetBlockId wrap them with caches kept inside the const
 * objects and with process-wide counters. Those caches are not compared with the fields, so code
 * that changes a hashed object must call invalidate_hashes() before asking again. The block at
 * kFixedHashHeight takes its id and slow hash from constants.
 */
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils_internal.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <cn_utils/cryptonote_basic/hex_readers.h>
#include <compat/assertions.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <stdexcept>

using namespace cryptonote;
using namespace cn_format_internal;

// The block at height 202612 is the canonical block B: every header field
// 0, a version-1 miner transaction whose only field that is set is its
// coinbase input of height 202612, no transaction hashes. Its blob digest
// marks it; the id it receives is the computed id of B with nonce 1, so
// that both branches of the rule can be reached by a real block. The slow
// hash is Keccak-256 of the text "yeltcoin cryptonote slow hash 202612".
// The values must never change: ids derived from them would.
const char kFixedHeightBlobDigestHex[65] = "c2d34f84a60f71b40d7c3a62e0ac22bf95387db6a6310d6ac66922a3d4c74a61";
// A namespace-scope const has internal linkage by default; the extern declarations in the header
// are what make these visible elsewhere. The size 65 is 64 hex digits plus the terminator.
const char kFixedHeightBlockIdHex[65] = "f8e3338fbaa3e4d7182d281d2b0d017b0a106811d86f45d52637c32188cdf405";
const char kFixedHeightLongHashHex[65] = "a1e3206d2c96ebaa7262225802fa963ada24f73762e8d4a718b6604e0ac8aedb";

namespace {

// Bumped by GetTransactionHash and GetBlockId, not by the calculate_ functions. The calculated
// counters go up before the attempt, so a failed hash counts too, and counts again on a retry.
std::atomic<uint64_t> g_tx_hashes_calculated{0};
std::atomic<uint64_t> g_tx_hashes_cached{0};
std::atomic<uint64_t> g_block_hashes_calculated{0};
std::atomic<uint64_t> g_block_hashes_cached{0};

crypto::hash FastHash(const void* data, size_t length)
{
    crypto::hash h;
    keccak_fast_hash(data, length, h.data);
    return h;
}

crypto::hash FastHash(const std::string& bytes) { return FastHash(bytes.data(), bytes.size()); }

crypto::hash FixedHash(const char* hex)
{
    crypto::hash h{};
    // The result is stored first because a build with NDEBUG drops the whole assert expression; a
    // parser call placed inside it would vanish as well.
    const bool ok = ParseHexHash32(hex, h);
    assert(ok && "the fixed hash texts are 64 hex digits");
    (void)ok;
    return h;
}

const crypto::hash& FixedBlobDigest()
{
    // A function-local static is parsed once, on first use, and its initialisation is thread-safe,
    // so the returned reference stays valid for later callers.
    static const crypto::hash h = FixedHash(kFixedHeightBlobDigestHex);
    return h;
}

const crypto::hash& FixedBlockId()
{
    static const crypto::hash h = FixedHash(kFixedHeightBlockIdHex);
    return h;
}

// Writers into a scratch buffer; each true only when everything was written.
template <typename Write>
bool WriteToBlob(std::string& blob, Write write)
{
    // The blob is replaced even when the write fails and then holds the partial output. Callers
    // must look at the result before they treat its bytes or hash as meaningful.
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    const bool ok = write(writer);
    blob = os.str();
    return ok && os.good();
}

bool PrefixHash(const transaction_prefix& prefix, crypto::hash& res)
{
    std::string blob;
    const bool ok = WriteToBlob(blob, [&](BinaryArchiveWriter& w) { return WriteTransactionPrefix(w, prefix); });
    // Hashed whether or not the write succeeded, so res is set in either case.
    // GetTransactionPrefixHash relies on this, while the transaction hash functions check ok and
    // give up.
    res = FastHash(blob);
    return ok;
}

bool RctBaseHash(const transaction& tx, crypto::hash& res)
{
    std::string blob;
    if (!WriteToBlob(blob, [&](BinaryArchiveWriter& w) {
            return WriteRctSigBase(w, tx.rct_signatures, tx.vin.size(), tx.vout.size());
        })) {
        return false;
    }
    res = FastHash(blob);
    return true;
}

/** Hash and blob-size computation shared by the cached and uncached forms. */
bool TransactionHashInto(const transaction& tx, crypto::hash& res, size_t* blob_size)
{
    // A version 1 hash covers the whole blob, so its length comes free here. Other versions hash
    // three parts and need a separate serialisation to learn the size.
    if (tx.version == 1) {
        blobdata blob;
        if (!SerializeTransaction(tx, blob)) {
            // A partial blob would give a hash that names no transaction.
            LogError("Failed to serialize transaction");
            return false;
        }
        res = FastHash(blob);
        if (blob_size != nullptr) *blob_size = blob.size();
        return true;
    }
    // The order is prefix, base, prunable, and it is part of the hash: swapping two slots changes
    // every id made here. get_pruned_transaction_hash must keep the same layout.
    crypto::hash parts[3];
    if (!PrefixHash(tx, parts[0])) {
        LogError("Failed to serialize transaction prefix");
        return false;
    }
    if (!RctBaseHash(tx, parts[1])) {
        LogError("Failed to serialize rct signatures base");
        return false;
    }
    // Without ring-ct data the third slot is 32 zero bytes, not the hash of an empty section. To
    // reach the same id through get_pruned_transaction_hash, a caller has to pass the zero hash
    // for such a transaction.
    if (tx.rct_signatures.type == rct::RCT_TYPE_NONE) {
        parts[2] = crypto::hash{};
    } else if (!calculate_transaction_prunable_hash(tx, parts[2])) {
        LogError("Failed to get tx prunable hash");
        return false;
    }
    // The array is hashed as raw memory, so padding inside crypto::hash would enter the id: 3 * 32
    // = 96 bytes and nothing more.
    static_assert(sizeof(parts) == 96, "three hashes back to back");
    res = FastHash(parts, sizeof(parts));
    if (blob_size != nullptr) *blob_size = GetTransactionBlobSize(tx);
    return true;
}

} // namespace

// ---- transaction hashes ----

namespace cryptonote {

bool calculate_transaction_hash(const transaction& tx, crypto::hash& res, size_t* blob_size)
{
    crypto::hash h;
    size_t size = 0;
    // Results pass through locals and are copied out after success, so a failure leaves both
    // outputs as they were. The null size pointer spares version 2 a full serialisation nobody
    // asked for.
    if (!TransactionHashInto(tx, h, blob_size != nullptr ? &size : nullptr)) return false;
    res = h;
    if (blob_size != nullptr) *blob_size = size;
    return true;
}

bool calculate_transaction_prunable_hash(const transaction& tx, crypto::hash& res)
{
    if (tx.version == 1) return false;
    std::string blob;
    if (!WriteToBlob(blob, [&](BinaryArchiveWriter& w) {
            return WriteRctSigPrunable(w, tx.rct_signatures.prunable, tx.rct_signatures.type, tx.vin.size(),
                                       tx.vout.size(), TransactionMixin(tx));
        })) {
        LogError("Failed to serialize rct signatures prunable");
        return false;
    }
    res = FastHash(blob);
    return true;
}

crypto::hash get_transaction_prunable_hash(const transaction& tx)
{
    crypto::hash h{};
    if (!calculate_transaction_prunable_hash(tx, h)) {
        const char* message = "Failed to calculate tx prunable hash";
        LogError(message);
        throw std::runtime_error(message);
    }
    return h;
}

crypto::hash get_pruned_transaction_hash(const transaction& tx, const crypto::hash& prunable_hash)
{
    // A version 1 id is the hash of one undivided blob, signatures included, so it cannot be
    // rebuilt from partial hashes.
    if (tx.version < 2) {
        const char* message = "Hash for pruned v1 tx cannot be calculated";
        LogError(message);
        throw std::runtime_error(message);
    }
    crypto::hash parts[3];
    if (!PrefixHash(tx, parts[0])) {
        const char* message = "Failed to serialize transaction prefix";
        LogError(message);
        throw std::runtime_error(message);
    }
    if (!RctBaseHash(tx, parts[1])) {
        const char* message = "Failed to serialize rct signatures base";
        LogError(message);
        throw std::runtime_error(message);
    }
    // Taken as given; the transaction's own prunable section is not read, which is what lets this
    // work after that section is gone.
    parts[2] = prunable_hash;
    return FastHash(parts, sizeof(parts));
}

} // namespace cryptonote

bool GetTransactionHash(const transaction& tx, crypto::hash& res, size_t* blob_size)
{
    if (tx.hash_valid) {
        res = tx.cached_hash;
        if (blob_size != nullptr) {
            // The size has its own flag because the hash may have been cached by a call that did
            // not want it. For example, call one asks for the hash alone, call two asks for the
            // size and serialises once, and call three copies both from the cache.
            if (!tx.blob_size_valid) {
                tx.cached_blob_size = GetTransactionBlobSize(tx);
                tx.blob_size_valid = true;
            }
            *blob_size = static_cast<size_t>(tx.cached_blob_size);
        }
        ++g_tx_hashes_cached;
        return true;
    }
    ++g_tx_hashes_calculated;
    crypto::hash h;
    size_t size = 0;
    // On failure neither flag is set, so the next call tries again instead of returning a stale or
    // empty hash.
    if (!calculate_transaction_hash(tx, h, blob_size != nullptr ? &size : nullptr)) return false;
    tx.cached_hash = h;
    tx.hash_valid = true;
    res = h;
    if (blob_size != nullptr) {
        tx.cached_blob_size = size;
        tx.blob_size_valid = true;
        *blob_size = size;
    }
    return true;
}

bool GetTransactionHash(const transaction& tx, crypto::hash& res, size_t& blob_size)
{
    return GetTransactionHash(tx, res, &blob_size);
}

crypto::hash GetTransactionHash(const transaction& tx)
{
    crypto::hash h{};
    if (!GetTransactionHash(tx, h, nullptr)) return crypto::hash{};
    return h;
}

void GetTransactionPrefixHash(const transaction_prefix& prefix, crypto::hash& res)
{
    (void)PrefixHash(prefix, res); // versions 1 and 2 always serialise
}

crypto::hash GetTransactionPrefixHash(const transaction_prefix& prefix)
{
    crypto::hash h;
    GetTransactionPrefixHash(prefix, h);
    return h;
}

void GetBlobHash(const blobdata& blob, crypto::hash& res) { res = FastHash(blob); }

crypto::hash GetBlobHash(const blobdata& blob) { return FastHash(blob); }

void GetTxTreeHash(const std::vector<crypto::hash>& hashes, crypto::hash& res)
{
    assert(!hashes.empty());
    // The cast treats the vector as one run of 32-byte hashes. The list must not be empty;
    // ComputeBlockTreeRoot meets this by adding the miner transaction's hash first.
    tree_hash_root(reinterpret_cast<const uint8_t*>(hashes.data()), hashes.size(), res.data);
}

crypto::hash GetTxTreeHash(const std::vector<crypto::hash>& hashes)
{
    crypto::hash h;
    GetTxTreeHash(hashes, h);
    return h;
}

bool TransactionsEqual(const transaction& a, const transaction& b)
{
    crypto::hash ha, hb;
    // Two transactions that cannot be hashed are unequal, even when both arguments are the same
    // object. The comparison also fills the caches of its arguments.
    return GetTransactionHash(a, ha) && GetTransactionHash(b, hb) && ha == hb;
}

bool BlocksEqual(const block& a, const block& b)
{
    crypto::hash ha, hb;
    return GetBlockId(a, ha) && GetBlockId(b, hb) && ha == hb;
}

// ---- blocks ----

crypto::hash ComputeBlockTreeRoot(const block& b)
{
    std::vector<crypto::hash> hashes;
    hashes.reserve(b.tx_hashes.size() + 1);
    crypto::hash miner{};
    size_t blob_size = 0;
    // Asking for the size, though it is unused here, leaves it cached in miner_tx next to the
    // hash. A miner transaction that cannot be hashed contributes a zero leaf, so the root is
    // still defined.
    if (!GetTransactionHash(b.miner_tx, miner, &blob_size)) miner = crypto::hash{};
    hashes.push_back(miner);
    hashes.insert(hashes.end(), b.tx_hashes.begin(), b.tx_hashes.end());
    return GetTxTreeHash(hashes);
}

// The byte order is header, root, count, and both the id and the slow hash depend on it. The count
// includes the miner transaction: 3 entries in tx_hashes give 4, one varint byte, while 127
// entries give 128, which takes two.
blobdata GetBlockHashingBlob(const block& b)
{
    blobdata blob;
    (void)BlockHeaderToBlob(b, blob); // in-memory writes only fail without memory
    const crypto::hash root = ComputeBlockTreeRoot(b);
    blob.append(reinterpret_cast<const char*>(root.data), sizeof(root.data));
    std::string count;
    (void)WriteToBlob(count, [&](BinaryArchiveWriter& w) { return w.write_varint(b.tx_hashes.size() + 1); });
    blob += count;
    return blob;
}

namespace cryptonote {

bool calculate_block_hash(const block& b, crypto::hash& res)
{
    blobdata blob;
    if (!BlockToBlob(b, blob)) {
        // The id would commit to a block that cannot be written out.
        LogError("Failed to serialize block");
        res = crypto::hash{};
        return false;
    }
    // This digest covers the entire block blob, unlike the id, which covers the hashing blob. The
    // test comes before the computed id so that the one matching block gets the fixed id; further
    // down, a different block that computes to that same id is refused, which keeps the id tied to
    // a single blob.
    if (FastHash(blob) == FixedBlobDigest()) {
        res = FixedBlockId();
        return true;
    }
    // The id hashes the blob with its length in front: a 76-byte hashing blob becomes 77 bytes,
    // the first being 76. GetBlockLongHash feeds the same blob without that prefix, so the two
    // inputs are not interchangeable.
    blobdata prefixed;
    (void)SerializeStringField(GetBlockHashingBlob(b), prefixed);
    res = FastHash(prefixed);
    if (res == FixedBlockId()) {
        LogError("Block with block id for 202612 but incorrect block blob hash found!");
        res = crypto::hash{};
        return false;
    }
    return true;
}

} // namespace cryptonote

bool GetBlockId(const block& b, crypto::hash& res)
{
    if (b.id_valid) {
        res = b.cached_id;
        ++g_block_hashes_cached;
        return true;
    }
    ++g_block_hashes_calculated;
    crypto::hash h{};
    const bool ok = calculate_block_hash(b, h);
    // Set on failure too, to the zero id, but only a success is cached; a refused block is
    // therefore recomputed and logged on each call.
    res = h;
    if (ok) {
        b.cached_id = h;
        b.id_valid = true;
    }
    return ok;
}

crypto::hash GetBlockId(const block& b)
{
    crypto::hash h{};
    (void)GetBlockId(b, h); // the zero id on failure
    return h;
}

bool GetBlockLongHash(const block& b, crypto::hash& res, uint64_t height)
{
    // The height argument alone decides this case; the block is not read.
    if (height == kFixedHashHeight) {
        static const crypto::hash fixed = FixedHash(kFixedHeightLongHashHex);
        res = fixed;
        return true;
    }
    const blobdata blob = GetBlockHashingBlob(b);
    // Comparing before subtracting keeps the variant from going negative: versions up to 6 give 0,
    // version 7 gives 1 and version 10 gives 4.
    const int variant = b.major_version > 6 ? b.major_version - 6 : 0;
    cryptonight_slow_hash(blob.data(), blob.size(), res.data, variant, 0, height);
    return true;
}

crypto::hash GetBlockLongHash(const block& b, uint64_t height)
{
    crypto::hash h;
    (void)GetBlockLongHash(b, h, height);
    return h;
}

namespace cryptonote {

// A return of 0 is ambiguous, since a coinbase input may really name height 0; only the log tells
// the two apart.
uint64_t get_block_height(const block& b)
{
    if (b.miner_tx.vin.size() != 1) {
        // Building this message calls GetBlockId, so the error path may hash the block, fill its
        // cache and move the counters.
        LogError("wrong miner tx in block: " + KeyText(GetBlockId(b)) + ", b.miner_tx.vin.size() != 1");
        return 0;
    }
    const txin_gen* gen = std::get_if<txin_gen>(&b.miner_tx.vin[0]);
    if (gen == nullptr) {
        LogError(WrongVariantMessage(InputKindName(b.miner_tx.vin[0]), "cryptonote::txin_gen"));
        return 0;
    }
    return gen->height;
}

} // namespace cryptonote

// ---- blobs ----

bool TransactionToBlob(const transaction& tx, blobdata& blob) { return SerializeTransaction(tx, blob); }

blobdata TransactionToBlob(const transaction& tx) { return SerializeTransactionToString(tx); }

bool BlockToBlob(const block& b, blobdata& blob) { return SerializeCryptoNoteBlock(b, blob); }

blobdata BlockToBlob(const block& b) { return CryptoNoteBlockBlob(b); }

namespace cryptonote {

bool parse_and_validate_tx_from_blob(const blobdata& blob, transaction& tx)
{
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    // Reading a valid transaction is not enough: a blob with even one byte left over is refused.
    if (!ReadTransaction(reader, tx) || !StreamFullyConsumed(is)) {
        LogError("Failed to parse transaction from blob");
        return false;
    }
    // The false asks for the full expansion, the bulletproof's V list included, which needs the
    // prunable section just read.
    if (!expand_transaction_1(tx, false)) {
        LogError("Failed to expand transaction data");
        return false;
    }
    // Runs last, so the first GetTransactionHash afterwards computes from the parsed and expanded
    // fields.
    tx.invalidate_hashes();
    return true;
}

bool parse_and_validate_tx_from_blob(const blobdata& blob, transaction& tx, crypto::hash& tx_hash,
                                     crypto::hash& tx_prefix_hash)
{
    if (!parse_and_validate_tx_from_blob(blob, tx)) return false;
    // Unlike the shorter overload, this one hands back a transaction whose hash cache is already
    // filled, though its size is not.
    if (!GetTransactionHash(tx, tx_hash)) return false;
    GetTransactionPrefixHash(tx, tx_prefix_hash);
    return true;
}

bool parse_and_validate_tx_base_from_blob(const blobdata& blob, transaction& tx)
{
    // Nothing of an earlier value may survive, the caches included: they
    // would name the transaction that was there before.
    tx.invalidate_hashes();
    tx.signatures.clear();
    tx.rct_signatures = rct::ringCtData();
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    bool ok = ReadTransactionPrefix(reader, tx) && reader.good();
    // A transaction other than version 1 but without inputs has no base section read, and
    // rct_signatures keeps its default value. Leftover bytes are expected here, so there is no
    // check that the stream is used up.
    if (ok && tx.version != 1 && !tx.vin.empty()) {
        ok = ReadRctSigBase(reader, tx.rct_signatures, tx.vin.size(), tx.vout.size()) && reader.good();
    }
    if (!ok) {
        LogError("Failed to parse transaction from blob");
        return false;
    }
    // Base only, because no proof was read to expand. With the prunable section empty, the id of a
    // ring-ct transaction loaded this way has to come from get_pruned_transaction_hash and a
    // prunable hash obtained elsewhere.
    if (!expand_transaction_1(tx, true)) {
        LogError("Failed to expand transaction data");
        return false;
    }
    return true;
}

bool parse_and_validate_block_from_blob(const blobdata& blob, block& b)
{
    b.invalidate_hashes();
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    if (!ReadBlock(reader, b) || !StreamFullyConsumed(is)) {
        LogError("Failed to parse block from blob");
        return false;
    }
    // ReadBlock cleared the id and ReadTransaction the miner_tx caches.
    return true;
}

} // namespace cryptonote

void GetHashStats(uint64_t& tx_hashes_calculated, uint64_t& tx_hashes_cached, uint64_t& block_hashes_calculated,
                  uint64_t& block_hashes_cached)
{
    // Each counter is loaded on its own, so while other threads are hashing the four values need
    // not belong to the same instant.
    tx_hashes_calculated = g_tx_hashes_calculated.load();
    tx_hashes_cached = g_tx_hashes_cached.load();
    block_hashes_calculated = g_block_hashes_calculated.load();
    block_hashes_cached = g_block_hashes_cached.load();
}

uint32_t BlockBlobToHashingBlob(const uint8_t* blob, size_t length, uint8_t* out)
{
    if (blob == nullptr) return 0;
    block b{};
    // Parsing into a local block means out is not touched before the blob has been accepted. A
    // return of 0 can only mean refusal, because a real hashing blob includes at least the 32-byte
    // root.
    if (!parse_and_validate_block_from_blob(blobdata(reinterpret_cast<const char*>(blob), length), b)) return 0;
    const blobdata hashing = GetBlockHashingBlob(b);
    // The length is not passed in for out, so this bound is the contract with the caller's buffer;
    // it also means the cast to 32 bits below loses nothing.
    assert(hashing.size() <= kMaxBlockHashingBlobSize);
    std::memcpy(out, hashing.data(), hashing.size());
    return static_cast<uint32_t>(hashing.size());
}

