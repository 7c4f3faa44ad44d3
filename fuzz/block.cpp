// Whole blocks ("block" payloads and block files).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <primitives/merkle.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

namespace {

// The bytes the block should write back: its header and count as read, then
// each transaction as ExpectedTransactionBytes says, walked a second time
// with the transaction reader alone.
std::vector<unsigned char> ExpectedBlockBytes(const uint8_t* data, size_t size, const CBlock& block)
{
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlockHeader header;
    s >> header;
    // Read by hand so that the loop below can pull transactions one at a time and know where each
    // begins and ends. Matching it to the parsed block also keeps block.vtx[i] within range.
    const uint64_t count = ReadCompactSize(s);
    FUZZ_CHECK(count == block.vtx.size());
    // s.size() is what is still unread, so size - s.size() is the current offset. Taken here, it
    // covers the header and the count exactly as they came in.
    std::vector<unsigned char> expected = Slice(data, 0, size - s.size());
    for (uint64_t i = 0; i < count; ++i) {
        const size_t from = size - s.size();
        CMutableTransaction tx;
        s >> tx;
        const std::vector<unsigned char> txBytes =
            ExpectedTransactionBytes(Slice(data, from, size - s.size()), tx);
        // Ties this second walk to the block reader's result: both must have cut the bytes into
        // the same transactions.
        FUZZ_CHECK(tx.ComputeHash() == block.vtx[i]->GetHash());
        expected.insert(expected.end(), txBytes.begin(), txBytes.end());
    }
    return expected;
}

} // namespace

int FuzzBlock(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlock block;
    try {
        s >> block;
    } catch (const std::exception&) {
        return 0;
    }
    // Bytes after the block are left unread and are no error, so the comparison covers the
    // consumed prefix alone.
    const size_t read = size - s.size();
    const std::vector<unsigned char> written = Serialised(block, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    FUZZ_CHECK(written == ExpectedBlockBytes(data, read, block));
    FUZZ_CHECK(block.GetSerializeSize(PEER_PROTOCOL_VERSION) == written.size());
    // Leaving witness data out can shrink the size but never raise it; a block without any gives
    // equality.
    FUZZ_CHECK(block.GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG) <= written.size());

    // The results are thrown away: these calls just have to get through any block the reader
    // accepts, even one that breaks consensus rules.
    bool mutated = false;
    (void)ComputeBlockMerkleRoot(block, &mutated);
    (void)ComputeBlockTxidRoot(block, &mutated);
    (void)ComputeBlockWitnessMerkleRoot(block, &mutated);
    (void)block.ToString();
    return 0;
}
