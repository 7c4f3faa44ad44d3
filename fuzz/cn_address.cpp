// CryptoNote address texts (miners' payout addresses) and the CryptoNote
// base58 beneath them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/cryptonote_basic/cn_base58.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>

#include <string>

using namespace yelt_fuzz;

int FuzzCnAddress(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string decoded;
    if (cnsupport::cn_base58_decode(text, decoded)) {
        // Decoding must accept one spelling per value, or encoding the result would give a
        // different text.
        FUZZ_CHECK(cnsupport::cn_base58_encode(decoded) == text);
    } else {
        // A refused text must leave nothing half decoded behind in the output.
        FUZZ_CHECK(decoded.empty());
    }
    uint64_t prefix = 0;
    std::string payload;
    if (cnsupport::cn_base58_decode_address(text, prefix, payload)) {
        FUZZ_CHECK(cnsupport::cn_base58_encode_address(prefix, payload) == text);
    } else {
        // Both outputs start out zero and empty, so this holds only if a failed decode leaves them
        // so, even when it fails late, for instance after the prefix is known.
        FUZZ_CHECK(prefix == 0 && payload.empty());
    }

    // The same text is tried on each network type, and a network that refuses it is simply
    // skipped.
    for (cryptonote::network_type nettype :
         {cryptonote::MAINNET, cryptonote::TESTNET, cryptonote::STAGENET, cryptonote::FAKECHAIN}) {
        cryptonote::address_parse_info info;
        if (!cryptonote::get_account_address_from_str(info, nettype, text)) continue;
        if (text.size() == 132) continue; // the legacy hex form is read, never written
        // A payment id decides the form first; the subaddress flag counts only when there is none.
        const std::string written =
            info.has_payment_id ? cryptonote::format_integrated_address(nettype, info.address, info.payment_id)
                                : cryptonote::format_account_address(nettype, info.is_subaddress, info.address);
        FUZZ_CHECK(written == text);
    }
    return 0;
}
