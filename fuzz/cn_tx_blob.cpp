// CryptoNote transaction blobs.
#include <fuzz/cn_blobs.h>
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>

#include <stdexcept>
#include <string>

using namespace yelt_fuzz;

int FuzzCnTxBlob(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const cryptonote::blobdata blob(reinterpret_cast<const char*>(data), size);

    // Parsed into an object of its own with the result ignored, so a partial parse cannot leak
    // into the transaction checked below.
    cryptonote::transaction base;
    (void)cryptonote::parse_and_validate_tx_base_from_blob(blob, base);

    cryptonote::transaction tx;
    crypto::hash txHash{}, prefixHash{};
    if (!cryptonote::parse_and_validate_tx_from_blob(blob, tx, txHash, prefixHash)) return 0;
    cryptonote::blobdata written;
    FUZZ_CHECK(TransactionToBlob(tx, written));
    // Differing bytes are accepted only when the rewrite is shorter, and that rewrite has to parse
    // and write back to itself.
    if (written != blob) {
        FUZZ_CHECK(IsShortestFormRewrite(blob, written));
        cryptonote::transaction again;
        FUZZ_CHECK(cryptonote::parse_and_validate_tx_from_blob(written, again));
        FUZZ_CHECK(TransactionToBlob(again) == written);
    }
    // The weight is worked out from proof data that parsing alone does not vouch for. A
    // runtime_error counts as a refusal; any other exception escapes and ends the run.
    try {
        (void)cryptonote::get_transaction_weight(tx, blob.size());
    } catch (const std::runtime_error&) {
        // malformed proofs: refused
    }
    // Parsing does not make amounts or outputs valid, so these must cope with odd values. Their
    // answers are not checked.
    uint64_t fee = 0;
    (void)cryptonote::get_tx_fee(tx, fee);
    (void)cryptonote::check_inputs_overflow(tx);
    (void)cryptonote::check_outs_valid(tx);
    return 0;
}
