#include <cn_utils/cryptonote_basic/tx_extra.h>

#include <cn_utils/common/cn_log.h>
#include <cn_utils/common/hex_text.h>
#include <util/serialize.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

using namespace cryptonote;

namespace {

// Submitted blocks let clients choose the extra, so only its size and a
// bounded prefix reach the log.
constexpr size_t kLoggedExtraBytes = 128;

void LogUnparsable(const std::vector<uint8_t>& extra)
{
    const size_t shown = std::min(extra.size(), kLoggedExtraBytes);
    cnsupport::log_record(cnsupport::log_level::info, "cn",
                          "failed to deserialize extra field. extra size = " + std::to_string(extra.size()) +
                              ", extra = " +
                              cnsupport::hex_text::to_string(cnsupport::byte_span(extra.data(), shown)) +
                              (shown < extra.size() ? "..." : ""));
}

bool AtEnd(BinaryArchiveReader& reader)
{
    std::streambuf* buf = reader.stream().rdbuf();
    return buf == nullptr || buf->sgetc() == std::char_traits<char>::eof();
}

bool ReadPadding(BinaryArchiveReader& reader, tx_extra_padding& padding)
{
    // The tag counts as the first byte; zeros follow up to the end.
    size_t count = 1;
    while (!AtEnd(reader)) {
        uint8_t b = 0;
        if (!reader.read_byte(b)) return false;
        ++count;
        if (b != 0 || count > TX_EXTRA_PADDING_MAX_COUNT) return reader.fail();
    }
    padding.size = count;
    return reader.good();
}

struct FieldWriter {
    BinaryArchiveWriter& writer;

    bool operator()(const tx_extra_padding& f) const
    {
        if (!writer.write_byte(TX_EXTRA_TAG_PADDING)) return false;
        if (f.size == 0 || f.size > TX_EXTRA_PADDING_MAX_COUNT) return writer.fail();
        const std::vector<uint8_t> zeros(f.size - 1, 0);
        return writer.write_bytes(zeros.data(), zeros.size());
    }
    bool operator()(const tx_extra_pub_key& f) const
    {
        return writer.write_byte(TX_EXTRA_TAG_PUBKEY) && WritePod(writer, f.pub_key);
    }
    bool operator()(const tx_extra_nonce& f) const
    {
        if (!writer.write_byte(TX_EXTRA_NONCE)) return false;
        if (f.nonce.size() > TX_EXTRA_NONCE_MAX_COUNT) return writer.fail();
        return WriteBlobString(writer, f.nonce);
    }
    bool operator()(const tx_extra_merge_mining_tag& f) const
    {
        return writer.write_byte(TX_EXTRA_MERGE_MINING_TAG) && WriteMergeMiningTag(writer, f);
    }
    bool operator()(const tx_extra_additional_pub_keys& f) const
    {
        return writer.write_byte(TX_EXTRA_TAG_ADDITIONAL_PUBKEYS) && WriteKeyList(writer, f.keys);
    }
    bool operator()(const tx_extra_opaque_data& f) const
    {
        return writer.write_byte(TX_EXTRA_TAG_OPAQUE_DATA) && WriteBlobString(writer, f.data);
    }
    bool operator()(const tx_extra_yelt_block& f) const
    {
        return writer.write_byte(TX_EXTRA_TAG_YELT_BLOCK) && WriteBlobString(writer, f.blob);
    }
};

// Serialises one field into a scratch buffer and appends it, so a failure
// leaves extra as it was.
bool AppendField(std::vector<uint8_t>& extra, const TxExtraField& field, const char* failure_message)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    if (!WriteExtraField(writer, field) || !os.good()) {
        cnsupport::log_record(cnsupport::log_level::info, "cn", failure_message);
        return false;
    }
    const std::string bytes = os.str();
    extra.insert(extra.end(), bytes.begin(), bytes.end());
    return true;
}

} // namespace

bool ReadMergeMiningTag(BinaryArchiveReader& reader, tx_extra_merge_mining_tag& tag)
{
    std::string inner;
    if (!ReadBlobString(reader, inner)) return false;
    BlobInputStream is(inner);
    BinaryArchiveReader inner_reader(is);
    if (!inner_reader.read_varint(tag.depth) || !ReadPod(inner_reader, tag.merkle_root) || !StreamFullyConsumed(is)) {
        return reader.fail();
    }
    return true;
}

bool WriteMergeMiningTag(BinaryArchiveWriter& writer, const tx_extra_merge_mining_tag& tag)
{
    std::ostringstream os;
    BinaryArchiveWriter inner(os);
    if (!inner.write_varint(tag.depth) || !WritePod(inner, tag.merkle_root)) return writer.fail();
    return WriteBlobString(writer, os.str());
}

bool ReadExtraField(BinaryArchiveReader& reader, uint8_t tag, TxExtraField& field)
{
    switch (tag) {
    case TX_EXTRA_TAG_PADDING: {
        tx_extra_padding f;
        if (!ReadPadding(reader, f)) return false;
        field = f;
        return true;
    }
    case TX_EXTRA_TAG_PUBKEY: {
        tx_extra_pub_key f;
        if (!ReadPod(reader, f.pub_key)) return false;
        field = f;
        return true;
    }
    case TX_EXTRA_NONCE: {
        tx_extra_nonce f;
        if (!ReadBlobString(reader, f.nonce)) return false;
        if (f.nonce.size() > TX_EXTRA_NONCE_MAX_COUNT) return reader.fail();
        field = std::move(f);
        return true;
    }
    case TX_EXTRA_MERGE_MINING_TAG: {
        tx_extra_merge_mining_tag f;
        if (!ReadMergeMiningTag(reader, f)) return false;
        field = f;
        return true;
    }
    case TX_EXTRA_TAG_ADDITIONAL_PUBKEYS: {
        tx_extra_additional_pub_keys f;
        if (!ReadKeyList(reader, f.keys)) return false;
        field = std::move(f);
        return true;
    }
    case TX_EXTRA_TAG_OPAQUE_DATA: {
        tx_extra_opaque_data f;
        if (!ReadBlobString(reader, f.data)) return false;
        field = std::move(f);
        return true;
    }
    case TX_EXTRA_TAG_YELT_BLOCK: {
        tx_extra_yelt_block f;
        if (!ReadBlobString(reader, f.blob)) return false;
        field = std::move(f);
        return true;
    }
    default:
        return reader.fail();
    }
}

bool ReadTaggedExtraField(BinaryArchiveReader& reader, TxExtraField& field)
{
    uint8_t tag = 0;
    return reader.read_byte(tag) && ReadExtraField(reader, tag, field) && reader.good();
}

bool WriteExtraField(BinaryArchiveWriter& writer, const TxExtraField& field)
{
    return std::visit(FieldWriter{writer}, field) && writer.good();
}

namespace cryptonote {

bool parse_tx_extra(const std::vector<uint8_t>& extra, std::vector<TxExtraField>& fields)
{
    fields.clear();
    if (extra.empty()) return true;
    BlobInputStream is(extra);
    BinaryArchiveReader reader(is);
    while (true) {
        TxExtraField field;
        if (!ReadTaggedExtraField(reader, field)) {
            LogUnparsable(extra);
            return false;
        }
        fields.push_back(std::move(field));
        if (AtEnd(reader)) break;
    }
    if (!StreamFullyConsumed(is)) {
        LogUnparsable(extra);
        return false;
    }
    return true;
}

bool add_extra_nonce_to_tx_extra(std::vector<uint8_t>& extra, const blobdata& nonce)
{
    if (nonce.size() > TX_EXTRA_NONCE_MAX_COUNT) {
        cnsupport::log_record(cnsupport::log_level::error, "cn", "extra nonce could be 255 bytes max");
        return false;
    }
    // The length is a varint, as the parser reads it (one byte up to 127).
    const std::string length = varint_to_bytes(nonce.size());
    extra.reserve(extra.size() + 1 + length.size() + nonce.size());
    extra.push_back(TX_EXTRA_NONCE);
    extra.insert(extra.end(), length.begin(), length.end());
    extra.insert(extra.end(), nonce.begin(), nonce.end());
    return true;
}

bool add_additional_tx_pub_keys_to_extra(std::vector<uint8_t>& extra, const std::vector<crypto::public_key>& keys)
{
    return AppendField(extra, tx_extra_additional_pub_keys{keys}, "failed to serialize tx extra additional tx pub keys");
}

bool append_yelt_block_to_extra(std::vector<uint8_t>& extra, const tx_extra_yelt_block& block)
{
    return AppendField(extra, block, "failed to serialize tx extra yelt block");
}

bool remove_field_from_tx_extra(std::vector<uint8_t>& extra, const std::type_info& type)
{
    if (extra.empty()) return true;
    BlobInputStream is(extra);
    BinaryArchiveReader reader(is);
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    while (true) {
        TxExtraField field;
        if (!ReadTaggedExtraField(reader, field)) {
            LogUnparsable(extra);
            return false;
        }
        const bool drop = std::visit([&type](const auto& f) { return typeid(f) == type; }, field);
        if (!drop && !WriteExtraField(writer, field)) {
            // Every field that parsed can be written again; only memory can fail here.
            cnsupport::log_record(cnsupport::log_level::info, "cn", "failed to serialize tx extra field");
            return false;
        }
        if (AtEnd(reader)) break;
    }
    if (!StreamFullyConsumed(is)) {
        LogUnparsable(extra);
        return false;
    }
    const std::string bytes = os.str();
    extra.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace cryptonote

bool FindYeltBlockField(const std::vector<TxExtraField>& fields, blobdata& blob, size_t index)
{
    for (const TxExtraField& field : fields) {
        if (IsNthExtraFieldOfKind<tx_extra_yelt_block>(field, index)) {
            blob = std::get<tx_extra_yelt_block>(field).blob;
            return true;
        }
    }
    return false;
}

bool FindAdditionalPubKeysField(const std::vector<TxExtraField>& fields, std::vector<crypto::public_key>& keys,
                                size_t index)
{
    for (const TxExtraField& field : fields) {
        if (IsNthExtraFieldOfKind<tx_extra_additional_pub_keys>(field, index)) {
            keys = std::get<tx_extra_additional_pub_keys>(field).keys;
            return true;
        }
    }
    return false;
}

crypto::public_key GetTxPublicKeyFromExtra(const std::vector<uint8_t>& extra, size_t index)
{
    std::vector<TxExtraField> fields;
    (void)parse_tx_extra(extra, fields); // fields before a damaged one still count
    for (const TxExtraField& field : fields) {
        if (IsNthExtraFieldOfKind<tx_extra_pub_key>(field, index)) return std::get<tx_extra_pub_key>(field).pub_key;
    }
    return crypto::public_key{};
}

crypto::public_key GetTxPublicKey(const transaction_prefix& tx, size_t index)
{
    return GetTxPublicKeyFromExtra(tx.extra, index);
}

std::vector<crypto::public_key> GetAdditionalTxPublicKeysFromExtra(const std::vector<uint8_t>& extra)
{
    std::vector<TxExtraField> fields;
    (void)parse_tx_extra(extra, fields);
    std::vector<crypto::public_key> keys;
    (void)FindAdditionalPubKeysField(fields, keys);
    return keys;
}

std::vector<crypto::public_key> GetAdditionalTxPublicKeysFromExtra(const transaction_prefix& tx)
{
    return GetAdditionalTxPublicKeysFromExtra(tx.extra);
}

bool GetYeltBlockFromExtra(const std::vector<uint8_t>& extra, blobdata& blob)
{
    std::vector<TxExtraField> fields;
    if (!parse_tx_extra(extra, fields)) return false;
    return FindYeltBlockField(fields, blob, 0);
}

void AddTxPublicKeyToExtra(std::vector<uint8_t>& extra, const crypto::public_key& key)
{
    extra.push_back(TX_EXTRA_TAG_PUBKEY);
    extra.insert(extra.end(), key.data, key.data + sizeof(key.data));
}

void AddTxPublicKeyToExtra(transaction_prefix& tx, const crypto::public_key& key)
{
    AddTxPublicKeyToExtra(tx.extra, key);
}

void SetPaymentIdToExtraNonce(blobdata& nonce, const crypto::hash& payment_id)
{
    nonce.clear();
    nonce.push_back(static_cast<char>(TX_EXTRA_NONCE_PAYMENT_ID));
    nonce.append(reinterpret_cast<const char*>(payment_id.data), sizeof(payment_id.data));
}

void SetEncryptedPaymentIdToExtraNonce(blobdata& nonce, const crypto::hash8& payment_id)
{
    nonce.clear();
    nonce.push_back(static_cast<char>(TX_EXTRA_NONCE_ENCRYPTED_PAYMENT_ID));
    nonce.append(reinterpret_cast<const char*>(payment_id.data), sizeof(payment_id.data));
}

bool GetPaymentIdFromExtraNonce(const blobdata& nonce, crypto::hash& payment_id)
{
    if (nonce.size() != 1 + sizeof(payment_id.data)) return false;
    if (static_cast<uint8_t>(nonce[0]) != TX_EXTRA_NONCE_PAYMENT_ID) return false;
    std::memcpy(payment_id.data, nonce.data() + 1, sizeof(payment_id.data));
    return true;
}

bool GetEncryptedPaymentIdFromExtraNonce(const blobdata& nonce, crypto::hash8& payment_id)
{
    if (nonce.size() != 1 + sizeof(payment_id.data)) return false;
    if (static_cast<uint8_t>(nonce[0]) != TX_EXTRA_NONCE_ENCRYPTED_PAYMENT_ID) return false;
    std::memcpy(payment_id.data, nonce.data() + 1, sizeof(payment_id.data));
    return true;
}
