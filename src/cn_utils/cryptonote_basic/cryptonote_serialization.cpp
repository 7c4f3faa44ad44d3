/*
 * Reads and writes transactions and blocks field by field, with a caller-supplied reader or writer
 * passed down through the calls. ReadTransaction parses the prefix first, because the inputs and
 * outputs found there fix how many signatures follow and are passed on to the ring-ct sections.
 * Lists go through ReadInputList and ReadOutputList, which pick a variant alternative by its tag
 * byte, while the write side lets std::visit choose the overload that emits the same tag. Each
 * Read/Write pair must keep the same field order, since the stream carries no field names.
 */
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>

#include <sstream>

using namespace cryptonote;

namespace {

// Both prefix functions pass through this check, so code that runs after them may treat any
// version other than 1 as version 2.
bool VersionSupported(uint64_t version) { return version == 1 || version == 2; }

// Handles the body without a tag, because the same bytes also appear nested inside a to_scripthash
// input, where no tag comes before them.
bool ReadScriptTarget(BinaryArchiveReader& reader, txout_to_script& target)
{
    return ReadKeyList(reader, target.keys) && ReadByteVector(reader, target.script);
}

bool WriteScriptTarget(BinaryArchiveWriter& writer, const txout_to_script& target)
{
    return WriteKeyList(writer, target.keys) && WriteByteVector(writer, target.script);
}

// The caller's variant is assigned only once all fields of the chosen kind have been read, so a
// failed read leaves it as it was.
bool ReadInput(BinaryArchiveReader& reader, TxInput& input)
{
    uint8_t tag = 0;
    if (!reader.read_byte(tag)) return false;
    switch (tag) {
    case TXIN_GEN_TAG: {
        txin_gen in;
        if (!reader.read_varint(in.height)) return false;
        input = in;
        return true;
    }
    case TXIN_TO_SCRIPT_TAG: {
        txin_to_script in;
        if (!ReadPod(reader, in.prev) || !reader.read_varint(in.prevout) || !ReadByteVector(reader, in.sigset)) {
            return false;
        }
        input = std::move(in);
        return true;
    }
    case TXIN_TO_SCRIPTHASH_TAG: {
        txin_to_scripthash in;
        if (!ReadPod(reader, in.prev) || !reader.read_varint(in.prevout) || !ReadScriptTarget(reader, in.script) ||
            !ReadByteVector(reader, in.sigset)) {
            return false;
        }
        input = std::move(in);
        return true;
    }
    case TXIN_TO_KEY_TAG: {
        txin_to_key in;
        if (!reader.read_varint(in.amount) || !ReadVarintList(reader, in.key_offsets) || !ReadPod(reader, in.image)) {
            return false;
        }
        input = std::move(in);
        return true;
    }
    default:
        // The length of an unknown kind cannot be known, so nothing behind it could be located;
        // the whole read has to stop.
        return reader.fail();
    }
}

// Visitor with one overload per input kind, so a new alternative in TxInput does not compile until
// it gets one here. The && chains stop at the first failed write, and their order has to match
// ReadInput.
struct InputWriter {
    BinaryArchiveWriter& writer;
    bool operator()(const txin_gen& in) const
    {
        return writer.write_byte(TXIN_GEN_TAG) && writer.write_varint(in.height);
    }
    bool operator()(const txin_to_script& in) const
    {
        return writer.write_byte(TXIN_TO_SCRIPT_TAG) && WritePod(writer, in.prev) && writer.write_varint(in.prevout) &&
               WriteByteVector(writer, in.sigset);
    }
    bool operator()(const txin_to_scripthash& in) const
    {
        return writer.write_byte(TXIN_TO_SCRIPTHASH_TAG) && WritePod(writer, in.prev) &&
               writer.write_varint(in.prevout) && WriteScriptTarget(writer, in.script) &&
               WriteByteVector(writer, in.sigset);
    }
    bool operator()(const txin_to_key& in) const
    {
        return writer.write_byte(TXIN_TO_KEY_TAG) && writer.write_varint(in.amount) &&
               WriteVarintList(writer, in.key_offsets) && WritePod(writer, in.image);
    }
};

// The amount stands before the tag and is stored at once, so output.amount may already have
// changed when the target then fails to parse.
bool ReadOutput(BinaryArchiveReader& reader, tx_output& output)
{
    uint8_t tag = 0;
    if (!reader.read_varint(output.amount) || !reader.read_byte(tag)) return false;
    switch (tag) {
    case TXOUT_TO_SCRIPT_TAG: {
        txout_to_script target;
        if (!ReadScriptTarget(reader, target)) return false;
        output.target = std::move(target);
        return true;
    }
    case TXOUT_TO_SCRIPTHASH_TAG: {
        txout_to_scripthash target;
        if (!ReadPod(reader, target.hash)) return false;
        output.target = target;
        return true;
    }
    case TXOUT_TO_KEY_TAG: {
        txout_to_key target;
        if (!ReadPod(reader, target.key)) return false;
        output.target = target;
        return true;
    }
    default:
        return reader.fail();
    }
}

// Writes only tag and body. WriteOutputList emits the amount before visiting, which gives the
// order ReadOutput expects.
struct TargetWriter {
    BinaryArchiveWriter& writer;
    bool operator()(const txout_to_script& t) const
    {
        return writer.write_byte(TXOUT_TO_SCRIPT_TAG) && WriteScriptTarget(writer, t);
    }
    bool operator()(const txout_to_scripthash& t) const
    {
        return writer.write_byte(TXOUT_TO_SCRIPTHASH_TAG) && WritePod(writer, t.hash);
    }
    bool operator()(const txout_to_key& t) const
    {
        return writer.write_byte(TXOUT_TO_KEY_TAG) && WritePod(writer, t.key);
    }
};

} // namespace

// Reader and writer both take the count from here because the stream does not hold it. A key input
// with 3 offsets has 3 signatures, which is 192 bytes.
size_t InputSignatureCount(const TxInput& input)
{
    if (const txin_to_key* in = std::get_if<txin_to_key>(&input)) return in->key_offsets.size();
    return 0;
}

size_t TransactionMixin(const transaction_prefix& prefix)
{
    if (prefix.vin.empty()) return 0;
    // Only the first input is looked at, and its value stands for the whole transaction in the
    // prunable section: 11 offsets give 10.
    if (const txin_to_key* in = std::get_if<txin_to_key>(&prefix.vin[0])) return in->key_offsets.size() - 1;
    return 0;
}

bool ReadInputList(BinaryArchiveReader& reader, std::vector<TxInput>& inputs)
{
    inputs.clear();
    uint64_t count = 0;
    if (!reader.read_varint(count)) return false;
    // An input takes at least its tag byte, so a count above the bytes left cannot be met. Testing
    // it before the reserve keeps a few bytes that claim billions of inputs from causing a huge
    // allocation.
    if (count > RemainingBytes(reader)) return reader.fail();
    inputs.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        // The element is added first and filled in place, so after a failure the list still holds
        // the inputs read so far plus the unfinished one.
        inputs.emplace_back();
        if (!ReadInput(reader, inputs.back()) || !reader.good()) return false;
    }
    return true;
}

bool WriteInputList(BinaryArchiveWriter& writer, const std::vector<TxInput>& inputs)
{
    if (!writer.write_varint(inputs.size())) return false;
    for (const TxInput& input : inputs) {
        if (!std::visit(InputWriter{writer}, input)) return false;
    }
    return writer.good();
}

bool ReadOutputList(BinaryArchiveReader& reader, std::vector<tx_output>& outputs)
{
    outputs.clear();
    uint64_t count = 0;
    if (!reader.read_varint(count)) return false;
    // An output needs at least two bytes, one for the amount and one for the tag, so this limit is
    // loose, yet it still ties the reserve to the input size.
    if (count > RemainingBytes(reader)) return reader.fail();
    outputs.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        outputs.emplace_back();
        if (!ReadOutput(reader, outputs.back()) || !reader.good()) return false;
    }
    return true;
}

bool WriteOutputList(BinaryArchiveWriter& writer, const std::vector<tx_output>& outputs)
{
    if (!writer.write_varint(outputs.size())) return false;
    for (const tx_output& output : outputs) {
        if (!writer.write_varint(output.amount) || !std::visit(TargetWriter{writer}, output.target)) return false;
    }
    return writer.good();
}

bool ReadSignatureList(BinaryArchiveReader& reader, std::vector<crypto::signature>& signatures, size_t count)
{
    signatures.clear();
    // Dividing the bytes left, instead of multiplying count, keeps a huge count from wrapping
    // around. With 200 bytes left, 3 signatures are accepted and 4 are refused.
    if (count > RemainingBytes(reader) / sizeof(crypto::signature)) return reader.fail();
    signatures.resize(count);
    return count == 0 || reader.read_bytes(signatures.data(), count * sizeof(crypto::signature));
}

bool ReadTransactionPrefix(BinaryArchiveReader& reader, transaction_prefix& prefix)
{
    if (!reader.read_varint(prefix.version)) return false;
    // Tested before the other fields are read, because their layout is only known for these
    // versions. The refused number stays in prefix.version.
    if (!VersionSupported(prefix.version)) return reader.fail();
    return reader.read_varint(prefix.unlock_time) && ReadInputList(reader, prefix.vin) &&
           ReadOutputList(reader, prefix.vout) && ReadByteVector(reader, prefix.extra);
}

bool WriteTransactionPrefix(BinaryArchiveWriter& writer, const transaction_prefix& prefix)
{
    // Refusing before the first write means an unsupported version adds no bytes to the stream.
    if (!VersionSupported(prefix.version)) return writer.fail();
    return writer.write_varint(prefix.version) && writer.write_varint(prefix.unlock_time) &&
           WriteInputList(writer, prefix.vin) && WriteOutputList(writer, prefix.vout) &&
           WriteByteVector(writer, prefix.extra);
}

bool ReadTransaction(BinaryArchiveReader& reader, transaction& tx)
{
    // Comes before any parsing because even a read that fails halfway changes tx, and cached
    // hashes would then describe the old content.
    tx.invalidate_hashes();
    // Nothing of an earlier value may survive into the one read here.
    tx.signatures.clear();
    tx.rct_signatures = rct::ringCtData();
    if (!ReadTransactionPrefix(reader, tx)) return false;
    if (tx.version == 1) {
        // Keeps signatures parallel to vin: inputs that are not key inputs get an empty list, so
        // the same index works in both.
        tx.signatures.resize(tx.vin.size());
        for (size_t i = 0; i < tx.vin.size(); ++i) {
            if (!ReadSignatureList(reader, tx.signatures[i], InputSignatureCount(tx.vin[i])) || !reader.good()) {
                return false;
            }
        }
        return true;
    }
    // A version 2 transaction without inputs ends with its prefix, and rct_signatures keeps the
    // default value set above.
    if (tx.vin.empty()) return true;
    if (!ReadRctSigBase(reader, tx.rct_signatures, tx.vin.size(), tx.vout.size()) || !reader.good()) return false;
    if (tx.rct_signatures.type == rct::RCT_TYPE_NONE) return true;
    // Needs the type from the base section and the counts from the prefix, so it can only run
    // after both have been read.
    return ReadRctSigPrunable(reader, tx.rct_signatures.prunable, tx.rct_signatures.type, tx.vin.size(),
                              tx.vout.size(), TransactionMixin(tx)) &&
           reader.good();
}

bool WriteTransaction(BinaryArchiveWriter& writer, const transaction& tx)
{
    if (!WriteTransactionPrefix(writer, tx)) return false;
    if (tx.version == 1) {
        // An empty list is only allowed when no input needs a signature.
        if (!tx.signatures.empty() && tx.signatures.size() != tx.vin.size()) return writer.fail();
        for (size_t i = 0; i < tx.vin.size(); ++i) {
            const size_t count = InputSignatureCount(tx.vin[i]);
            if (tx.signatures.empty()) {
                if (count != 0) return writer.fail();
                continue;
            }
            const std::vector<crypto::signature>& sigs = tx.signatures[i];
            // No count is written, so a list of another length would make a reader take the wrong
            // number of bytes and misread what follows.
            if (sigs.size() != count) return writer.fail();
            if (count != 0 && !writer.write_bytes(sigs.data(), count * sizeof(crypto::signature))) return false;
        }
        return writer.good();
    }
    if (tx.vin.empty()) return writer.good();
    if (!WriteRctSigBase(writer, tx.rct_signatures, tx.vin.size(), tx.vout.size())) return false;
    if (tx.rct_signatures.type == rct::RCT_TYPE_NONE) return writer.good();
    return WriteRctSigPrunable(writer, tx.rct_signatures.prunable, tx.rct_signatures.type, tx.vin.size(),
                               tx.vout.size(), TransactionMixin(tx));
}

bool ReadBlockHeaderFields(BinaryArchiveReader& reader, block_header& header)
{
    // && evaluates from left to right, so the order in this expression is the byte order of the
    // header.
    return reader.read_varint(header.major_version) && reader.read_varint(header.minor_version) &&
           reader.read_varint(header.timestamp) && ReadPod(reader, header.prev_hash) &&
           reader.read_uint32_le(header.nonce);
}

bool WriteBlockHeaderFields(BinaryArchiveWriter& writer, const block_header& header)
{
    return writer.write_varint(header.major_version) && writer.write_varint(header.minor_version) &&
           writer.write_varint(header.timestamp) && WritePod(writer, header.prev_hash) &&
           writer.write_uint32_le(header.nonce);
}

bool ReadBlock(BinaryArchiveReader& reader, block& b)
{
    b.invalidate_hashes();
    // ReadTransaction drops the cached hashes of the miner transaction itself; the call above
    // covers only the block's own.
    return ReadBlockHeaderFields(reader, b) && ReadTransaction(reader, b.miner_tx) && ReadKeyList(reader, b.tx_hashes);
}

bool WriteBlock(BinaryArchiveWriter& writer, const block& b)
{
    return WriteBlockHeaderFields(writer, b) && WriteTransaction(writer, b.miner_tx) &&
           WriteKeyList(writer, b.tx_hashes) && writer.good();
}

bool SerializeTransaction(const transaction& tx, blobdata& blob)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    const bool ok = WriteTransaction(writer, tx);
    blob = os.str();
    return ok && os.good();
}

blobdata SerializeTransactionToString(const transaction& tx)
{
    blobdata blob;
    (void)SerializeTransaction(tx, blob); // the caller asked for the bytes alone
    return blob;
}

size_t GetTransactionBlobSize(const transaction& tx)
{
    // Builds the full blob just to measure it, so the cost grows with the transaction.
    return SerializeTransactionToString(tx).size();
}
