// The solved CryptoNote block blobs miners hand to submitblock: the hex
// text, the CryptoNote block and the node block carried in its miner
// transaction. The input is the blob's bytes (hex-encoded here), or, after
// a leading '!', the hex text itself.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <rpcnode/mining.h>
#include <util/strencodings.h>

#include <string>

using namespace yelt_fuzz;

int FuzzRpcSubmitblock(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    std::string hex;
    if (size > 0 && data[0] == '!') {
        hex.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        hex = HexEncode(data, data + size);
    }
    CBlock block;
    const SubmittedBlockRead read = ReadSubmittedBlock(hex, block);
    if (read.code != 0) {
        FUZZ_CHECK(!read.message.empty());
        return 0;
    }
    // What submission relies on for a block it goes on with.
    FUZZ_CHECK(block.CheckLink());
    FUZZ_CHECK(block.cnHeader.num_txes == 1);
    FUZZ_CHECK(!block.vtx.empty());
    FUZZ_CHECK(block.vtx[0]->vin.size() == 1);
    FUZZ_CHECK(block.vtx[0]->vin[0].prevout.n == 0xffffffff);
    return 0;
}
