#include <cn_utils/ringct/rct_types.h>

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/common/cn_log.h>

#include <limits>

namespace rct {

namespace {

void LogInvalid(const char* message)
{
    cnsupport::log_record(cnsupport::log_level::error, "ringct", message);
}

// The L/R checks shared by both counts; 0 when they fail.
size_t MaxAmountsOfValidLR(const Bulletproof& proof)
{
    if (proof.L.size() < 6) {
        LogInvalid("Invalid bulletproof L size");
        return 0;
    }
    if (proof.L.size() != proof.R.size()) {
        LogInvalid("Mismatched bulletproof L/R size");
        return 0;
    }
    if (proof.L.size() > 10) {
        LogInvalid("Invalid bulletproof L size");
        return 0;
    }
    return size_t{1} << (proof.L.size() - 6);
}

template <size_t (*Count)(const Bulletproof&)>
size_t SumCounts(const std::vector<Bulletproof>& proofs)
{
    size_t n = 0;
    for (const Bulletproof& proof : proofs) {
        const size_t k = Count(proof);
        if (k >= 0xffffffffu - n) {
            LogInvalid("Invalid number of bulletproofs");
            return 0;
        }
        if (k == 0) return 0;
        n += k;
    }
    return n;
}

} // namespace

size_t n_bulletproof_amounts(const Bulletproof& proof)
{
    const size_t slots = MaxAmountsOfValidLR(proof);
    if (slots == 0) return 0;
    // A proof uses the smallest power of two that holds its amounts.
    if (proof.V.size() > slots || 2 * proof.V.size() <= slots) {
        LogInvalid("Invalid bulletproof V/L");
        return 0;
    }
    return proof.V.size();
}

size_t n_bulletproof_amounts(const std::vector<Bulletproof>& proofs)
{
    return SumCounts<static_cast<size_t (*)(const Bulletproof&)>(&n_bulletproof_amounts)>(proofs);
}

size_t n_bulletproof_max_amounts(const Bulletproof& proof)
{
    return MaxAmountsOfValidLR(proof);
}

size_t n_bulletproof_max_amounts(const std::vector<Bulletproof>& proofs)
{
    return SumCounts<static_cast<size_t (*)(const Bulletproof&)>(&n_bulletproof_max_amounts)>(proofs);
}

bool typeUsesPseudoOuts(uint8_t type)
{
    return type == RCT_TYPE_SIMPLE || type == RCT_TYPE_BULLETPROOF || type == RCT_TYPE_BULLETPROOF_COMPACT;
}

bool typeUsesBulletproofs(uint8_t type)
{
    return type == RCT_TYPE_BULLETPROOF || type == RCT_TYPE_BULLETPROOF_COMPACT;
}

bool typeUsesRangeProofs(uint8_t type)
{
    return type == RCT_TYPE_FULL || type == RCT_TYPE_SIMPLE;
}

} // namespace rct

namespace {

constexpr uint8_t kMaxRctType = rct::RCT_TYPE_BULLETPROOF_COMPACT;

// count items of item_size bytes fit in what is left of the input; checked
// before any list is sized, so a short blob cannot ask for a large allocation.
bool FitsRemaining(BinaryArchiveReader& reader, uint64_t count, uint64_t item_size)
{
    const uint64_t left = RemainingBytes(reader);
    return item_size == 0 || count <= left / item_size;
}

bool MultiplyFits(uint64_t a, uint64_t b, uint64_t& product)
{
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return false;
    product = a * b;
    return true;
}

bool ReadKeys(BinaryArchiveReader& reader, rct::keyV& keys, size_t count)
{
    keys.clear();
    if (!FitsRemaining(reader, count, 32)) return reader.fail();
    keys.resize(count);
    return count == 0 || reader.read_bytes(keys.data(), count * 32);
}

bool WriteKeys(BinaryArchiveWriter& writer, const rct::keyV& keys, size_t count)
{
    if (keys.size() != count) return writer.fail();
    return count == 0 || writer.write_bytes(keys.data(), count * 32);
}

size_t SignatureCount(uint8_t type, size_t inputs)
{
    return type == rct::RCT_TYPE_FULL ? 1 : inputs;
}

size_t RowWidth(uint8_t type, size_t inputs)
{
    return type == rct::RCT_TYPE_FULL ? inputs + 1 : 2;
}

bool BulletproofsCoverOutputs(const std::vector<rct::Bulletproof>& proofs, size_t outputs)
{
    for (const rct::Bulletproof& proof : proofs) {
        if (proof.L.empty() || proof.L.size() != proof.R.size()) return false;
    }
    return rct::n_bulletproof_max_amounts(proofs) >= outputs;
}

} // namespace

bool ReadRctSigBase(BinaryArchiveReader& reader, rct::ringCtBase& rct, size_t inputs, size_t outputs)
{
    if (!reader.read_byte(rct.type)) return false;
    if (rct.type == rct::RCT_TYPE_NONE) return true;
    if (rct.type > kMaxRctType) return reader.fail();
    if (!reader.read_varint(rct.fee)) return false;
    if (rct.type == rct::RCT_TYPE_SIMPLE && !ReadKeys(reader, rct.pseudoOutputs, inputs)) return false;

    const bool compact = rct.type == rct::RCT_TYPE_BULLETPROOF_COMPACT;
    if (!FitsRemaining(reader, outputs, compact ? 8 : 64)) return reader.fail();
    rct.amountInfo.resize(outputs);
    for (rct::maskedAmount& info : rct.amountInfo) {
        if (compact) {
            std::memset(info.amount.bytes, 0, sizeof(info.amount.bytes));
            if (!reader.read_bytes(info.amount.bytes, 8)) return false;
        } else {
            if (!ReadPod(reader, info.mask) || !ReadPod(reader, info.amount)) return false;
        }
    }
    if (!FitsRemaining(reader, outputs, 32)) return reader.fail();
    rct.outputCommitments.resize(outputs);
    for (rct::ctKey& commitment : rct.outputCommitments) {
        if (!ReadPod(reader, commitment.mask)) return false;
    }
    return reader.good();
}

bool WriteRctSigBase(BinaryArchiveWriter& writer, const rct::ringCtBase& rct, size_t inputs, size_t outputs)
{
    if (!writer.write_byte(rct.type)) return false;
    if (rct.type == rct::RCT_TYPE_NONE) return true;
    if (rct.type > kMaxRctType) return writer.fail();
    if (!writer.write_varint(rct.fee)) return false;
    if (rct.type == rct::RCT_TYPE_SIMPLE && !WriteKeys(writer, rct.pseudoOutputs, inputs)) return false;
    if (rct.amountInfo.size() != outputs || rct.outputCommitments.size() != outputs) return writer.fail();

    const bool compact = rct.type == rct::RCT_TYPE_BULLETPROOF_COMPACT;
    for (const rct::maskedAmount& info : rct.amountInfo) {
        if (compact) {
            if (!writer.write_bytes(info.amount.bytes, 8)) return false;
        } else {
            if (!WritePod(writer, info.mask) || !WritePod(writer, info.amount)) return false;
        }
    }
    for (const rct::ctKey& commitment : rct.outputCommitments) {
        if (!WritePod(writer, commitment.mask)) return false;
    }
    return writer.good();
}

bool ReadBulletproof(BinaryArchiveReader& reader, rct::Bulletproof& proof)
{
    proof.V.clear();
    for (rct::key* k : {&proof.A, &proof.S, &proof.T1, &proof.T2, &proof.taux, &proof.mu}) {
        if (!ReadPod(reader, *k)) return false;
    }
    if (!ReadKeyList(reader, proof.L) || !ReadKeyList(reader, proof.R)) return false;
    for (rct::key* k : {&proof.a, &proof.b, &proof.t}) {
        if (!ReadPod(reader, *k)) return false;
    }
    return reader.good();
}

bool WriteBulletproof(BinaryArchiveWriter& writer, const rct::Bulletproof& proof)
{
    for (const rct::key* k : {&proof.A, &proof.S, &proof.T1, &proof.T2, &proof.taux, &proof.mu}) {
        if (!WritePod(writer, *k)) return false;
    }
    if (!WriteKeyList(writer, proof.L) || !WriteKeyList(writer, proof.R)) return false;
    for (const rct::key* k : {&proof.a, &proof.b, &proof.t}) {
        if (!WritePod(writer, *k)) return false;
    }
    return writer.good();
}

bool ReadRctSigPrunable(BinaryArchiveReader& reader, rct::ringCtPrunable& prunable, uint8_t type, size_t inputs,
                        size_t outputs, size_t mixin)
{
    if (type == rct::RCT_TYPE_NONE) return true;
    if (type > kMaxRctType) return reader.fail();

    if (rct::typeUsesRangeProofs(type)) {
        if (!FitsRemaining(reader, outputs, sizeof(rct::rangeProof))) return reader.fail();
        prunable.rangeProofs.resize(outputs);
        for (rct::rangeProof& proof : prunable.rangeProofs) {
            if (!ReadPod(reader, proof)) return false;
        }
    } else {
        uint32_t count = 0;
        const bool ok = type == rct::RCT_TYPE_BULLETPROOF ? reader.read_uint32_le(count) : reader.read_varint(count);
        if (!ok) return false;
        if (count > outputs) return reader.fail();
        prunable.bulletproofs.resize(count);
        for (rct::Bulletproof& proof : prunable.bulletproofs) {
            if (!ReadBulletproof(reader, proof)) return false;
        }
        if (!BulletproofsCoverOutputs(prunable.bulletproofs, outputs)) return reader.fail();
    }

    // mixin + 1 wraps to 0 rows for a first input without key offsets.
    const size_t rows = mixin + 1;
    const size_t width = RowWidth(type, inputs);
    const size_t signatures = SignatureCount(type, inputs);
    // Each signature is rows x width keys and cc; check the whole before sizing.
    uint64_t keys = 0, bytes = 0, total = 0;
    if (!MultiplyFits(rows, width, keys) || keys == std::numeric_limits<uint64_t>::max() ||
        !MultiplyFits(keys + 1, 32, bytes) || !MultiplyFits(bytes, signatures, total) ||
        total > RemainingBytes(reader)) {
        return reader.fail();
    }
    prunable.mgSignatures.resize(signatures);
    for (rct::mgSignature& mg : prunable.mgSignatures) {
        mg.II.clear();
        mg.ss.resize(rows);
        for (rct::keyV& row : mg.ss) {
            if (!ReadKeys(reader, row, width)) return false;
        }
        if (!ReadPod(reader, mg.cc)) return false;
    }

    if (rct::typeUsesBulletproofs(type) && !ReadKeys(reader, prunable.pseudoOutputs, inputs)) return false;
    return reader.good();
}

bool WriteRctSigPrunable(BinaryArchiveWriter& writer, const rct::ringCtPrunable& prunable, uint8_t type,
                         size_t inputs, size_t outputs, size_t mixin)
{
    if (type == rct::RCT_TYPE_NONE) return true;
    if (type > kMaxRctType) return writer.fail();

    if (rct::typeUsesRangeProofs(type)) {
        if (prunable.rangeProofs.size() != outputs) return writer.fail();
        for (const rct::rangeProof& proof : prunable.rangeProofs) {
            if (!WritePod(writer, proof)) return false;
        }
    } else {
        const std::vector<rct::Bulletproof>& proofs = prunable.bulletproofs;
        if (proofs.size() > outputs || !BulletproofsCoverOutputs(proofs, outputs)) return writer.fail();
        const uint32_t count = static_cast<uint32_t>(proofs.size());
        const bool ok = type == rct::RCT_TYPE_BULLETPROOF ? writer.write_uint32_le(count) : writer.write_varint(count);
        if (!ok) return false;
        for (const rct::Bulletproof& proof : proofs) {
            if (!WriteBulletproof(writer, proof)) return false;
        }
    }

    const size_t rows = mixin + 1;
    const size_t width = RowWidth(type, inputs);
    if (prunable.mgSignatures.size() != SignatureCount(type, inputs)) return writer.fail();
    for (const rct::mgSignature& mg : prunable.mgSignatures) {
        if (mg.ss.size() != rows) return writer.fail();
        for (const rct::keyV& row : mg.ss) {
            if (!WriteKeys(writer, row, width)) return false;
        }
        if (!WritePod(writer, mg.cc)) return false;
    }

    if (rct::typeUsesBulletproofs(type) && !WriteKeys(writer, prunable.pseudoOutputs, inputs)) return false;
    return writer.good();
}
