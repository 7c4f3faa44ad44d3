// The other peer payloads whose readers exist here: "headers" (a list of
// blocks without transactions), "getheaders" is the locator harness,
// "sendcmpct", "feefilter", "ping"/"pong" and "reject". The first byte picks
// the payload.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <util/amount.h>
#include <util/version.h>

#include <exception>
#include <string>
#include <vector>

using namespace yelt_fuzz;

namespace {

template <typename... T>
void RoundTrip(const uint8_t* data, size_t size, T&... values)
{
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    try {
        (s >> ... >> values);
    } catch (const std::exception&) {
        return;
    }
    std::vector<unsigned char> written;
    CByteVectorWriter w(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION, written, 0);
    (w << ... << values);
    FUZZ_CHECK(written == Slice(data, 0, size - s.size()));
}

void Headers(const uint8_t* data, size_t size)
{
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    std::vector<CBlock> headers;
    try {
        s >> headers;
    } catch (const std::exception&) {
        return;
    }
    // Entries that carry transactions are the block harness's business;
    // header-only entries write back exactly.
    for (const CBlock& b : headers) {
        if (!b.vtx.empty()) return;
    }
    FUZZ_CHECK(Serialised(headers, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == Slice(data, 0, size - s.size()));
}

} // namespace

int FuzzPeerPayloads(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 5) {
    case 0:
        Headers(data, size);
        break;
    case 1: {
        // "sendcmpct": any non-zero byte reads as true, so only 0 and 1 write back.
        if (size > 0 && data[0] > 1) break;
        bool announce = false;
        uint64_t version = 0;
        RoundTrip(data, size, announce, version);
        break;
    }
    case 2: {
        CAmount feeRate = 0;
        RoundTrip(data, size, feeRate);
        break;
    }
    case 3: {
        uint64_t nonce = 0;
        RoundTrip(data, size, nonce);
        break;
    }
    default: {
        std::string command, reason;
        unsigned char code = 0;
        RoundTrip(data, size, command, code, reason);
        break;
    }
    }
    return 0;
}
