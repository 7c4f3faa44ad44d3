// The extra field of CryptoNote transactions.
#include <fuzz/cn_blobs.h>
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/cryptonote_basic/tx_extra.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace yelt_fuzz;

namespace {

// Sets out only once all fields are written; on failure it returns false and leaves out as it was.
bool WriteFields(const std::vector<cryptonote::TxExtraField>& fields, std::string& out)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    for (const cryptonote::TxExtraField& f : fields) {
        if (!WriteExtraField(writer, f)) return false;
    }
    out = os.str();
    return true;
}

} // namespace

int FuzzCnTxExtra(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::vector<uint8_t> extra(data, data + size);

    (void)GetTxPublicKeyFromExtra(extra);
    (void)GetTxPublicKeyFromExtra(extra, 1);
    (void)GetAdditionalTxPublicKeysFromExtra(extra);
    // The getters above and below take the raw extra bytes, so they run even on input that
    // parse_tx_extra refuses.
    cryptonote::blobdata yeltBlock;
    (void)GetYeltBlockFromExtra(extra, yeltBlock);

    std::vector<cryptonote::TxExtraField> fields;
    if (!cryptonote::parse_tx_extra(extra, fields)) return 0;

    // Written back field by field it gives the same bytes, but for the
    // shortest form of each varint.
    std::string written;
    // A field that cannot be written skips just the round trip; the removal check further down
    // still runs.
    if (WriteFields(fields, written)) {
        const std::string original(extra.begin(), extra.end());
        FUZZ_CHECK(IsShortestFormRewrite(original, written));
        std::vector<cryptonote::TxExtraField> again;
        FUZZ_CHECK(cryptonote::parse_tx_extra(std::vector<uint8_t>(written.begin(), written.end()), again));
        // Compares the number of fields, not their contents: shortening varints must neither
        // merge, drop nor split a field.
        FUZZ_CHECK(again.size() == fields.size());
    }

    // Works on a copy, since removal edits the bytes in place.
    std::vector<uint8_t> stripped = extra;
    if (cryptonote::remove_field_from_tx_extra(stripped, typeid(cryptonote::tx_extra_nonce))) {
        std::vector<cryptonote::TxExtraField> rest;
        // Cutting a field out must leave bytes that still parse, so the cut has to fall on field
        // boundaries.
        FUZZ_CHECK(cryptonote::parse_tx_extra(stripped, rest));
        // All nonce fields must be gone, not merely the first, when the input repeats them.
        for (const auto& f : rest) FUZZ_CHECK(!std::holds_alternative<cryptonote::tx_extra_nonce>(f));
    }
    return 0;
}
