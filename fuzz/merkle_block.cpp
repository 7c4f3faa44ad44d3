// Filtered blocks ("merkleblock" payloads, and the hex proofs of the RPC
// inclusion-proof commands).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <peerlogic/merkleblock.h>
#include <util/version.h>

#include <exception>
#include <vector>

using namespace yelt_fuzz;

int FuzzMerkleBlock(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CMerkleBlockData record;
    try {
        s >> record;
    } catch (const std::exception&) {
        return 0;
    }
    const size_t read = size - s.size();
    FUZZ_CHECK(Serialised(record, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == Slice(data, 0, read));

    std::vector<uint256> ids;
    std::vector<uint32_t> positions;
    const uint256 root = record.proof.ExtractMatchedTxids(ids, positions);
    if (!root.IsZero()) {
        FUZZ_CHECK(ids.size() == positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            FUZZ_CHECK(positions[i] < record.proof.nTxCount);
            FUZZ_CHECK(i == 0 || positions[i - 1] < positions[i]);
        }
        // Rebuilding from what the walk revealed cannot give more than it
        // holds, and a second walk agrees with the first.
        std::vector<uint256> again;
        std::vector<uint32_t> againPositions;
        FUZZ_CHECK(record.proof.ExtractMatchedTxids(again, againPositions) == root);
        FUZZ_CHECK(again == ids);
    }
    return 0;
}
