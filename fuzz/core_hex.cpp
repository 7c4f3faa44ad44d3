// Transactions and blocks in hex, as RPC clients send them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <primitives/block.h>
#include <primitives/core_io.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <string>

using namespace yelt_fuzz;

// Splits the input into a mode byte and hex text, then decodes the text as a block or a
// transaction; refused text ends the run quietly. An accepted transaction must encode back to the
// bytes it was read from in a form the mode allowed, and must convert to JSON without fault.
int FuzzCoreHex(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (mode & 4) {
        CBlock block;
        if (DecodeBlockHex(block, text)) {
            FUZZ_CHECK(TryDecodeHexString(text).has_value());
            (void)block.GetHash();
            (void)block.ToString();
        }
        return 0;
    }
    const bool tryNoWitness = mode & 1;
    const bool tryWitness = mode & 2;
    CMutableTransaction mtx;
    if (!DecodeTransactionHex(mtx, text, tryNoWitness, tryWitness)) return 0;
    const std::optional<std::vector<unsigned char>> bytes = TryDecodeHexString(text);
    FUZZ_CHECK(bytes.has_value());
    const CTransaction tx(mtx);
    const std::string plain = EncodeTransactionHex(tx, TX_NO_WITNESS_FLAG);
    const std::vector<unsigned char> expected = ExpectedTransactionBytes(*bytes, mtx);
    const bool asPlain = tryNoWitness && plain == HexEncode(bytes->begin(), bytes->end());
    const bool asWitness = tryWitness && EncodeTransactionHex(tx) == HexEncode(expected.begin(), expected.end());
    // Mode 0 allows neither form, which leaves both sides false, so a decode that succeeds there
    // aborts too.
    FUZZ_CHECK(asPlain || asWitness);
    UniValue json(UniValue::VOBJ);
    TransactionToJson(tx, uint256(), json);
    return 0;
}
