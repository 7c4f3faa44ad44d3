// The script field of coin records as stored on disk.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/compressor.h>
#include <util/serialize.h>
#include <util/version.h>

#include <exception>

using namespace yelt_fuzz;

int FuzzCompressedScript(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    CDataStream s(data, data + size, SER_TYPE_DISK, PEER_PROTOCOL_VERSION);
    ScriptBytes script;
    uint32_t kind = 0;
    try {
        // A second stream reads the kind, because ReadCompressedScript has to find it still unread
        // in s. It sits inside the try since empty input throws here.
        CDataStream peek(data, data + size, SER_TYPE_DISK, PEER_PROTOCOL_VERSION);
        kind = ReadVarInt<uint32_t>(peek);
        ReadCompressedScript(s, script);
    } catch (const std::exception&) {
        return 0;
    }
    const size_t used = size - s.size();
    switch (kind) {
    case 0:
        // A 20-byte hash plus five bytes of opcodes and push length.
        FUZZ_CHECK(script.size() == 25);
        break;
    case 1:
        // A 20-byte hash plus three such bytes.
        FUZZ_CHECK(script.size() == 23);
        break;
    case 2:
    case 3:
        // A 33-byte compressed public key, its push byte and the signature check.
        FUZZ_CHECK(script.size() == 35);
        break;
    case 4:
    case 5:
        // A 65-byte key plus two bytes, or nothing when the stored x coordinate gives no valid
        // point.
        FUZZ_CHECK(script.size() == 67 || script.empty());
        break;
    default: {
        const uint64_t len = kind - COMPRESSED_SCRIPT_SPECIAL_KINDS;
        if (len > MAX_COMPRESSED_SCRIPT_SIZE) {
            // An oversized script is replaced by a lone OP_RETURN, which can never be spent.
            FUZZ_CHECK(script.size() == 1 && script[0] == 0x6a);
        } else {
            FUZZ_CHECK(script.size() == len);
            // The raw script is the last thing read, so it starts len bytes before the end of the
            // consumed part.
            FUZZ_CHECK(std::equal(script.begin(), script.end(), data + used - len));
        }
        break;
    }
    }
    return 0;
}
