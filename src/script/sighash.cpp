// Signature hashing reads the transaction through its fields and inline
// serialisers only; nothing of the primitives library is linked from here.
#include <script/interpreter.h>

#include <compat/assertions.h>
#include <primitives/transaction.h>

namespace {

void WriteOutpoint(SignatureHashWriter& w, const COutPoint& prevout)
{
    w.Write(prevout.hash.begin(), uint256::size());
    w.WriteU32(prevout.n);
}

void WriteOutput(SignatureHashWriter& w, const CTxOut& out)
{
    w.WriteU64(static_cast<uint64_t>(out.nValue));
    HashWriteScript(w, out.scriptPubKey);
}

// The legacy form's signed script: the script code with every
// OP_CODESEPARATOR left out. The walk stops at a truncated push, so then
// fewer bytes follow than the length announces; the digest is over exactly
// these bytes, as signatures already on the chain were made over them.
void WriteScriptCodeWithoutSeparators(SignatureHashWriter& w, const CScript& code)
{
    // The length goes before the bytes, so a first pass counts the separators. ReadOp steps over
    // pushed data, where a byte of the same value is no separator and stays.
    ScriptOpcode op;
    size_t separators = 0;
    for (CScript::const_iterator pc = code.begin(); code.ReadOp(pc, op);) {
        if (op == OP_CODESEPARATOR) ++separators;
    }
    w.WriteCompactSize(code.size() - separators);

    CScript::const_iterator segment = code.begin();
    CScript::const_iterator pc = code.begin();
    while (code.ReadOp(pc, op)) {
        if (op == OP_CODESEPARATOR) {
            // pc is already past the one-byte opcode, hence pc - 1. For five one-byte opcodes with
            // a separator third, the prefix is 4, bytes 0 and 1 go out here, and bytes 3 and 4
            // after the loop.
            w.Write(&*segment, static_cast<size_t>((pc - 1) - segment));
            segment = pc;
        }
    }
    // An empty script, or one ending in a separator, leaves nothing to write and no element to
    // take the address of.
    if (segment != code.end()) w.Write(&*segment, static_cast<size_t>(pc - segment));
}

const uint256& ValueOne()
{
    static const uint256 one = uint256S("0000000000000000000000000000000000000000000000000000000000000001");
    return one;
}

uint256 LegacySignatureHash(const CScript& scriptCode, const CTransaction& txTo, uint32_t nIn, int32_t hashType)
{
    // Base values other than NONE and SINGLE are treated as ALL; 0x81 gives base 1 together with
    // the one-input form.
    const int base = hashType & 0x1f;
    const bool anyone = (hashType & HASHTYPE_ANYONECANPAY) != 0;
    const bool none = base == HASHTYPE_NONE;
    const bool single = base == HASHTYPE_SINGLE;
    // Consensus: SINGLE without a matching output signs the value one, not a
    // digest; signatures over it exist on the chain and must stay valid.
    if (single && nIn >= txTo.vout.size()) return ValueOne();

    SignatureHashWriter w;
    w.WriteU32(static_cast<uint32_t>(txTo.nVersion));

    const size_t input_count = anyone ? 1 : txTo.vin.size();
    w.WriteCompactSize(input_count);
    for (size_t k = 0; k < input_count; ++k) {
        // With ANYONECANPAY the single round must take the signed input, not input 0.
        const size_t i = anyone ? nIn : k;
        const CTxIn& in = txTo.vin[i];
        WriteOutpoint(w, in.prevout);
        if (i == nIn) {
            WriteScriptCodeWithoutSeparators(w, scriptCode);
        } else {
            w.WriteCompactSize(0);
        }
        // Under NONE and SINGLE the sequences of the other inputs can change without breaking this
        // signature.
        const bool zero_sequence = i != nIn && (none || single);
        w.WriteU32(zero_sequence ? 0 : in.nSequence);
    }

    // SINGLE for input 2 writes three outputs, two null ones and then output 2. The early return
    // above ensures that this output exists.
    const size_t output_count = none ? 0 : single ? nIn + 1 : txTo.vout.size();
    w.WriteCompactSize(output_count);
    for (size_t j = 0; j < output_count; ++j) {
        if (single && j != nIn) {
            // The null output: amount -1 and an empty script.
            w.WriteU64(~uint64_t{0});
            w.WriteCompactSize(0);
        } else {
            WriteOutput(w, txTo.vout[j]);
        }
    }
    w.WriteU32(txTo.nLockTime);
    // All 32 bits go in, so 0 and 4, though both handled as ALL, give different digests.
    w.WriteU32(static_cast<uint32_t>(hashType));
    return w.Finish();
}

uint256 WitnessV0SignatureHash(const CScript& scriptCode, const CTransaction& txTo, uint32_t nIn, int32_t hashType,
                               CAmount amount, const PrecomputedTxHashes* precomputed)
{
    const int base = hashType & 0x1f;
    const bool anyone = (hashType & HASHTYPE_ANYONECANPAY) != 0;
    const bool none = base == HASHTYPE_NONE;
    const bool single = base == HASHTYPE_SINGLE;
    const bool cached = precomputed != nullptr && precomputed->ready;

    // Whatever the hash type leaves uncovered keeps its default-constructed value and is still
    // written below as 32 bytes, so the layout is the same for all types. SINGLE without a
    // matching output goes this way too, where the legacy form returns the value one.
    uint256 prevouts, sequences, outputs;
    if (!anyone) prevouts = cached ? precomputed->prevoutsHash : HashAllPrevouts(txTo);
    if (!anyone && !none && !single) sequences = cached ? precomputed->sequencesHash : HashAllSequences(txTo);
    if (!none && !single) {
        outputs = cached ? precomputed->outputsHash : HashAllOutputs(txTo);
    } else if (single && nIn < txTo.vout.size()) {
        SignatureHashWriter one;
        WriteOutput(one, txTo.vout[nIn]);
        outputs = one.Finish();
    }

    const CTxIn& in = txTo.vin[nIn];
    SignatureHashWriter w;
    w.WriteU32(static_cast<uint32_t>(txTo.nVersion));
    w.Write(prevouts.begin(), uint256::size());
    w.Write(sequences.begin(), uint256::size());
    WriteOutpoint(w, in.prevout);
    // Written whole, separators included, unlike in the legacy form.
    HashWriteScript(w, scriptCode);
    // Covering the amount makes the check fail if the verifier was given a different one than the
    // signer; the legacy form does not cover it.
    w.WriteU64(static_cast<uint64_t>(amount));
    w.WriteU32(in.nSequence);
    w.Write(outputs.begin(), uint256::size());
    w.WriteU32(txTo.nLockTime);
    w.WriteU32(static_cast<uint32_t>(hashType));
    return w.Finish();
}

} // namespace

void SignatureHashWriter::WriteU32(uint32_t v)
{
    unsigned char b[4];
    // Shifts give little-endian bytes on any host: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    Write(b, sizeof(b));
}

void SignatureHashWriter::WriteU64(uint64_t v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    Write(b, sizeof(b));
}

// Each value takes the shortest form: 252 is fc, 253 is fd fd 00 and 65536 is fe 00 00 01 00.
void SignatureHashWriter::WriteCompactSize(uint64_t n)
{
    unsigned char b[9];
    size_t len;
    if (n < 253) {
        b[0] = static_cast<unsigned char>(n);
        len = 1;
    } else if (n <= 0xffff) {
        b[0] = 253;
        len = 3;
    } else if (n <= 0xffffffff) {
        b[0] = 254;
        len = 5;
    } else {
        b[0] = 255;
        len = 9;
    }
    for (size_t i = 1; i < len; ++i) b[i] = static_cast<unsigned char>(n >> (8 * (i - 1)));
    Write(b, len);
}

// Double SHA-256. The second round reuses m_sha, so the written data is gone afterwards and a
// writer yields one digest.
uint256 SignatureHashWriter::Finish()
{
    uint256 first;
    m_sha.Finish(first.begin());
    uint256 second;
    m_sha.Reset().Update(first.begin(), uint256::size()).Finish(second.begin());
    return second;
}

void HashWriteScript(SignatureHashWriter& writer, const CScript& script)
{
    writer.WriteCompactSize(script.size());
    if (!script.empty()) writer.Write(&script[0], script.size());
}

uint256 HashAllPrevouts(const CTransaction& tx)
{
    SignatureHashWriter w;
    for (const CTxIn& in : tx.vin) WriteOutpoint(w, in.prevout);
    return w.Finish();
}

uint256 HashAllSequences(const CTransaction& tx)
{
    SignatureHashWriter w;
    for (const CTxIn& in : tx.vin) w.WriteU32(in.nSequence);
    return w.Finish();
}

uint256 HashAllOutputs(const CTransaction& tx)
{
    SignatureHashWriter w;
    for (const CTxOut& out : tx.vout) WriteOutput(w, out);
    return w.Finish();
}

// Without these hashes, each witness input signed with ALL would hash all inputs and outputs
// again, so the cost would grow with the square of the input count. A transaction without a
// witness skips the work; ready is then not set here, and WitnessV0SignatureHash computes what it
// needs itself.
PrecomputedTxHashes::PrecomputedTxHashes(const CTransaction& tx)
{
    if (!tx.HasWitness()) return;
    prevoutsHash = HashAllPrevouts(tx);
    sequencesHash = HashAllSequences(tx);
    outputsHash = HashAllOutputs(tx);
    ready = true;
}

uint256 ComputeSignatureHash(const CScript& scriptCode, const CTransaction& txTo, uint32_t nIn, int32_t hashType,
                             CAmount amount, SignatureVersion sigVersion, const PrecomputedTxHashes* precomputed)
{
    // Both forms rely on this range: the witness form and the legacy ANYONECANPAY case index vin
    // with nIn directly.
    assert(nIn < txTo.vin.size());
    if (sigVersion == SIGNATURE_VERSION_WITNESS_V0) {
        return WitnessV0SignatureHash(scriptCode, txTo, nIn, hashType, amount, precomputed);
    }
    return LegacySignatureHash(scriptCode, txTo, nIn, hashType);
}
