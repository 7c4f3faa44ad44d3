// Block locators, as "getheaders" carries them (with the stop hash).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

int FuzzBlockLocator(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlockLocator locator;
    uint256 hashStop;
    try {
        s >> locator >> hashStop;
    } catch (const std::exception&) {
        return 0;
    }
    // The version in front is read and dropped; the writer puts its own.
    const std::vector<unsigned char> read = Slice(data, 4, size - s.size());
    std::vector<unsigned char> written = Serialised(locator, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    const std::vector<unsigned char> stop = Serialised(hashStop, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    written.insert(written.end(), stop.begin(), stop.end());
    FUZZ_CHECK(written.size() >= 4);
    FUZZ_CHECK(std::vector<unsigned char>(written.begin() + 4, written.end()) == read);
    // The hashing form leaves the version out.
    FUZZ_CHECK(Serialised(locator, SER_TYPE_HASH, PEER_PROTOCOL_VERSION).size() + 4 + 32 == written.size());
    return 0;
}
