// Public keys as scripts, wallet records and peers carry them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/streams.h>
#include <script/pubkey.h>
#include <util/version.h>

#include <cstring>
#include <exception>

using namespace yelt_fuzz;

// Builds a key straight from the input and checks that its validity, point test, expansion and
// decompression agree with each other. The same bytes are then read again as a serialised key,
// independently of the first result. A failed stream read ends the run normally.
int FuzzPubKey(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CPubKey key(data, data + size);
    // The size test comes first so that empty input never reaches data[0].
    FUZZ_CHECK(key.IsValid() == (size > 0 && CPubKey::SizeForHeader(data[0]) == size));
    if (key.IsValid()) FUZZ_CHECK(std::memcmp(key.data(), data, size) == 0);
    (void)key.GetKeyId();
    if (key.IsValidPoint()) {
        // Expansion works in place, so a copy leaves key in its original form for the comparison
        // and derivation below.
        CPubKey full = key;
        FUZZ_CHECK(full.ExpandToUncompressed());
        FUZZ_CHECK(full.size() == CPubKey::PUBLIC_KEY_SIZE && full.IsValidPoint());
        if (key.IsCompressed()) {
            unsigned char out65[65];
            FUZZ_CHECK(DecompressPubKeyPoint(key.data(), out65));
            FUZZ_CHECK(std::memcmp(out65, full.data(), 65) == 0);
        }
        ChainCode cc;
        CPubKey child;
        ChainCode ccChild;
        (void)key.DeriveChildKey(child, ccChild, 1, cc);
    } else {
        CPubKey copy = key;
        FUZZ_CHECK(!copy.ExpandToUncompressed());
    }

    // The stream form: compact size, then the bytes.
    CDataStream s(data, data + size, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CPubKey read;
    try {
        s >> read;
    } catch (const std::exception&) {
        return 0;
    }
    if (read.IsValid()) {
        // Only the consumed prefix is compared: with 40 bytes given and 6 left in the stream, the
        // first 34 must match.
        FUZZ_CHECK(Serialised(read, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION) == Slice(data, 0, size - s.size()));
    }
    return 0;
}
