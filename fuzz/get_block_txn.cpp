// Requests for a compact block's missing transactions ("getblocktxn").
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <peerlogic/blockencodings.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

int FuzzGetBlockTxn(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    GetBlockTxnRequest req;
    try {
        ReadGetBlockTxnRequest(s, req);
    } catch (const std::exception&) {
        return 0;
    }
    // The gaps written back are the gaps read.
    FUZZ_CHECK(Serialised(req, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == Slice(data, 0, size - s.size()));
    return 0;
}
