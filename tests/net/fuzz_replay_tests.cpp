// Replays the seed corpus of each network fuzz target through its harness,
// so the harnesses build and their seeds run in every test pass.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net_test_util.h"

// Each test hands Replay a corpus folder name and one harness, and Replay runs the harness over
// the seed files in that folder. A harness that returns nonzero for a whole seed fails the test,
// and so does a folder without seeds.
int FuzzNetAddrManFile(const uint8_t* data, size_t size);
int FuzzNetPeerAddress(const uint8_t* data, size_t size);
int FuzzNetInventory(const uint8_t* data, size_t size);
int FuzzNetMessageHeader(const uint8_t* data, size_t size);
int FuzzNetBloomLoad(const uint8_t* data, size_t size);
int FuzzNetSocks5Reply(const uint8_t* data, size_t size);

namespace {

// Results count only for whole seeds; for prefixes the harness just has to return. A 10-byte seed
// gives 11 calls: the whole, then cuts 0 to 9. Longer seeds stop at cut 399, which bounds the run
// time.
size_t Replay(const std::string& name, int (*harness)(const uint8_t*, size_t))
{
    net_test::LogCapture log;
    const std::filesystem::path dir = std::filesystem::path(YELT_NET_FUZZ_CORPUS_DIR) / name;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        // Every prefix too: the readers must stop cleanly at any cut.
        for (size_t cut = 0; cut < bytes.size() && cut < 400; ++cut)
            harness(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
        ++count;
    }
    // Zero for an empty folder, which the callers' EXPECT_GT turns into a failure instead of a
    // silent pass.
    return count;
}

} // namespace

TEST(NetFuzzReplay, AddressFile) { EXPECT_GT(Replay("net_addrman_file", FuzzNetAddrManFile), 0u); }
TEST(NetFuzzReplay, PeerAddresses) { EXPECT_GT(Replay("net_peer_address", FuzzNetPeerAddress), 0u); }
TEST(NetFuzzReplay, Inventory) { EXPECT_GT(Replay("net_inventory", FuzzNetInventory), 0u); }
TEST(NetFuzzReplay, MessageHeader) { EXPECT_GT(Replay("net_message_header", FuzzNetMessageHeader), 0u); }
TEST(NetFuzzReplay, BloomFilterLoad) { EXPECT_GT(Replay("net_bloom_load", FuzzNetBloomLoad), 0u); }
TEST(NetFuzzReplay, Socks5Replies) { EXPECT_GT(Replay("net_socks5_reply", FuzzNetSocks5Reply), 0u); }
