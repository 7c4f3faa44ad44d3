#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/cryptonote_basic/cn_base58.h>
#include <cn_utils/common/cn_log.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/cryptonote_basic/hex_readers.h>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <variant>

namespace cryptonote {

namespace {

constexpr size_t kLegacyHexLength = 2 * sizeof(packed_address); // 132 digits

void log_info(const std::string& message) { cnsupport::log_record(cnsupport::log_level::info, "cn", message); }

std::string address_payload(const account_public_address& address)
{
    std::string payload(reinterpret_cast<const char*>(address.spend_public_key.data), 32);
    payload.append(reinterpret_cast<const char*>(address.view_public_key.data), 32);
    return payload;
}

bool parse_base58_address(address_parse_info& info, const network_address_prefixes& prefixes,
                          const std::string& text)
{
    uint64_t prefix = 0;
    std::string payload;
    if (!cnsupport::cn_base58_decode_address(text, prefix, payload)) {
        cnsupport::log_record(cnsupport::log_level::debug, "cn", "Invalid address format");
        return false;
    }

    if (prefix == prefixes.integrated_address_prefix) {
        info.is_subaddress = false;
        info.has_payment_id = true;
    } else if (prefix == prefixes.address_prefix) {
        info.is_subaddress = false;
        info.has_payment_id = false;
    } else if (prefix == prefixes.subaddress_prefix) {
        info.is_subaddress = true;
        info.has_payment_id = false;
    } else {
        log_info("Wrong address prefix: " + std::to_string(prefix) + ", expected " +
                 std::to_string(prefixes.address_prefix) + " or " +
                 std::to_string(prefixes.integrated_address_prefix) + " or " +
                 std::to_string(prefixes.subaddress_prefix));
        return false;
    }

    BlobInputStream in(payload);
    BinaryArchiveReader reader(in);
    bool ok = reader.read_bytes(info.address.spend_public_key.data, 32) &&
              reader.read_bytes(info.address.view_public_key.data, 32);
    if (ok && info.has_payment_id) ok = reader.read_bytes(info.payment_id.data, sizeof(info.payment_id.data));
    if (!ok || !StreamFullyConsumed(in)) {
        log_info("Account public address keys can't be parsed");
        return false;
    }

    if (!crypto::is_valid_public_key(info.address.spend_public_key) ||
        !crypto::is_valid_public_key(info.address.view_public_key)) {
        log_info("Failed to validate address keys");
        return false;
    }
    return true;
}

// The older fixed-length form; its keys were never checked against the curve.
bool parse_legacy_hex_address(address_parse_info& info, const std::string& text)
{
    std::string bytes;
    if (!ParseHexToBinaryString(text, bytes, false)) return false;
    if (bytes.size() != sizeof(packed_address)) {
        log_info("Wrong public address size: " + std::to_string(bytes.size()) +
                 ", expected size: " + std::to_string(sizeof(packed_address)));
        return false;
    }
    packed_address packed;
    std::memcpy(&packed, bytes.data(), sizeof(packed));
    if (packed.version != 0) {
        log_info("Unknown version of public address: " + std::to_string(packed.version) + ", expected 0");
        return false;
    }
    if (packed.checksum != AddressChecksum(packed)) {
        log_info("Wrong public address checksum");
        return false;
    }
    info.address = packed.address;
    info.is_subaddress = false;
    info.has_payment_id = false;
    return true;
}

} // namespace

network_address_prefixes get_network_address_prefixes(network_type nettype)
{
    switch (nettype) {
    case MAINNET:
    case FAKECHAIN: return {18, 19, 42};
    case TESTNET: return {53, 54, 63};
    case STAGENET: return {24, 25, 36};
    }
    throw std::runtime_error("Invalid network type");
}

bool get_account_address_from_str(address_parse_info& info, network_type nettype, const std::string& text)
{
    const network_address_prefixes prefixes = get_network_address_prefixes(nettype);
    if (text.size() != kLegacyHexLength) return parse_base58_address(info, prefixes, text);
    return parse_legacy_hex_address(info, text);
}

std::string format_account_address(network_type nettype, bool subaddress, const account_public_address& address)
{
    const network_address_prefixes prefixes = get_network_address_prefixes(nettype);
    const uint64_t prefix = subaddress ? prefixes.subaddress_prefix : prefixes.address_prefix;
    return cnsupport::cn_base58_encode_address(prefix, address_payload(address));
}

std::string format_integrated_address(network_type nettype, const account_public_address& address,
                                      const crypto::hash8& payment_id)
{
    const network_address_prefixes prefixes = get_network_address_prefixes(nettype);
    std::string payload = address_payload(address);
    payload.append(reinterpret_cast<const char*>(payment_id.data), sizeof(payment_id.data));
    return cnsupport::cn_base58_encode_address(prefixes.integrated_address_prefix, payload);
}

bool is_coinbase_transaction(const transaction& tx)
{
    return tx.vin.size() == 1 && std::holds_alternative<txin_gen>(tx.vin[0]);
}

bool parse_hash_text(const std::string& text, crypto::hash& hash)
{
    std::string bytes;
    if (!ParseHexToBinaryString(text, bytes, false) || bytes.size() != sizeof(hash.data)) {
        std::cout << "invalid hash format: <" << text << ">" << std::endl;
        return false;
    }
    std::memcpy(hash.data, bytes.data(), sizeof(hash.data));
    return true;
}

} // namespace cryptonote
