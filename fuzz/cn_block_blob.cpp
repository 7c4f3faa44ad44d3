// CryptoNote block blobs, as miners send solved blocks back.
#include <fuzz/cn_blobs.h>
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <string>

using namespace yelt_fuzz;

int FuzzCnBlockBlob(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const cryptonote::blobdata blob(reinterpret_cast<const char*>(data), size);

    uint8_t hashing[kMaxBlockHashingBlobSize];
    // Runs on the raw bytes before any parsing, so it meets malformed blobs too. A size of 0 is
    // allowed until the full parser accepts the blob.
    const uint32_t hashingSize = BlockBlobToHashingBlob(data, size, hashing);
    FUZZ_CHECK(hashingSize <= kMaxBlockHashingBlobSize);

    cryptonote::block b;
    if (!cryptonote::parse_and_validate_block_from_blob(blob, b)) return 0;
    // Whatever the full parser accepts must also have given a hashing blob. The reverse is not
    // required.
    FUZZ_CHECK(hashingSize > 0);
    cryptonote::blobdata written;
    FUZZ_CHECK(BlockToBlob(b, written));
    // For example, a varint sent as 80 00 comes back as 00, one byte shorter. The rewritten blob
    // must then be stable: parsing and writing it again changes nothing.
    if (written != blob) {
        FUZZ_CHECK(IsShortestFormRewrite(blob, written));
        cryptonote::block again;
        FUZZ_CHECK(cryptonote::parse_and_validate_block_from_blob(written, again));
        FUZZ_CHECK(BlockToBlob(again) == written);
    }
    crypto::hash id{};
    (void)GetBlockId(b, id);
    (void)cryptonote::get_block_height(b);
    return 0;
}
