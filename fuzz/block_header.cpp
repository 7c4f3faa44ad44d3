// Block headers ("headers" entries, the header of "block" and "cmpctblock").
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

int FuzzBlockHeader(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CBlockHeader header;
    try {
        header.ReadFromStream(s);
    } catch (const std::exception&) {
        // The CryptoNote part alone, as the miner interface hands it over.
        CCryptoNoteHeader cn;
        if (ParseCryptoNoteBlob(data, size, cn)) {
            const std::string blob = GetCryptoNoteHashingBlob(cn);
            FUZZ_CHECK(blob == std::string(data, data + size));
        }
        return 0;
    }
    const std::vector<unsigned char> read = Slice(data, 0, size - s.size());
    FUZZ_CHECK(Serialised(header, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == read);
    FUZZ_CHECK(read.size() >= 185);

    // The id is the fast hash of the part's blob, all 0xff for a broken link.
    const uint256 id = header.GetHash();
    if (!header.CheckLink()) FUZZ_CHECK(id == uint256S("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
    return 0;
}
