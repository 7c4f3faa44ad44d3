// Transactions: output references, inputs with their witnesses, outputs,
// the editable CMutableTransaction and the immutable CTransaction with its
// cached id, and their one binary form.
//
// Binary form (fixed-width integers little-endian, counts as compact sizes):
//   nVersion (4) | [marker 0x00, flag 0x01] | inputs | outputs |
//   [one witness stack per input] | nLockTime (4)
// The bracketed parts make the witness form; a writer uses it only when its
// stream's version lacks TX_NO_WITNESS_FLAG and some input has a witness.
// The stream's type never changes the bytes.
//
// Readers throw StreamFailure (the stream's own errors, the compact-size
// errors, "Unknown transaction optional data"). Lists grow in bounded
// batches, so a forged count fails at the real end of the data after one
// batch of memory.
//
// Thread-safety: a CTransaction never changes after construction and may be
// read from any number of threads through its handles. A CMutableTransaction
// has no lock; its owner serialises access.
#ifndef YELT_PRIMITIVES_TRANSACTION_H
#define YELT_PRIMITIVES_TRANSACTION_H

#include <script/script.h>
#include <util/amount.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CAutoFile;
class CByteVectorWriter;
class CDataStream;
class CSerializedSizeCounter;

// Stream version bit: write and read transactions in the plain form.
static constexpr int TX_NO_WITNESS_FLAG = 0x40000000;

// Version of transactions that carry key-value operations.
static constexpr int32_t YELT_TX_VERSION = 0x7100;

// Most list elements made ready ahead of the data that fills them.
static constexpr uint64_t TX_INPUT_BATCH = 52083;
static constexpr uint64_t TX_OUTPUT_BATCH = 125000;
static constexpr uint64_t TX_WITNESS_ITEM_BATCH = 208333;

/** A reference to one output of an earlier transaction. Null: zero hash, n = 0xffffffff. */
class COutPoint
{
public:
    static constexpr uint32_t NULL_INDEX = 0xffffffff;

    uint256 hash;
    uint32_t n = NULL_INDEX;

    COutPoint() = default;
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    void SetNull()
    {
        hash.SetZero();
        n = NULL_INDEX;
    }
    [[nodiscard]] bool IsNull() const { return hash.IsZero() && n == NULL_INDEX; }

    // Raw hash bytes from the first, then the index as an unsigned number.
    friend bool operator<(const COutPoint& a, const COutPoint& b)
    {
        const int cmp = a.hash.CompareBytes(b.hash);
        return cmp < 0 || (cmp == 0 && a.n < b.n);
    }
    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }

    /** "COutPoint(<first 10 hex digits of hash>, <n>)". */
    std::string ToString() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        hash.Serialize(s);
        ::Serialize(s, n);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        hash.Unserialize(s);
        ::Unserialize(s, n);
    }
};

/**
 * One input. Its serialised form holds prevout, scriptSig and nSequence; the
 * witness travels separately, in the transaction's witness section.
 */
class CTxIn
{
public:
    static constexpr uint32_t SEQUENCE_FINAL = 0xffffffff;

    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence = SEQUENCE_FINAL;
    CScriptWitness scriptWitness;

    CTxIn() = default;
    explicit CTxIn(const COutPoint& prevoutIn, const CScript& scriptSigIn = CScript(),
                   uint32_t nSequenceIn = SEQUENCE_FINAL)
        : prevout(prevoutIn), scriptSig(scriptSigIn), nSequence(nSequenceIn)
    {
    }
    CTxIn(const uint256& hashPrevTx, uint32_t nOut, const CScript& scriptSigIn = CScript(),
          uint32_t nSequenceIn = SEQUENCE_FINAL)
        : prevout(hashPrevTx, nOut), scriptSig(scriptSigIn), nSequence(nSequenceIn)
    {
    }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    std::string ToString() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        prevout.Serialize(s);
        scriptSig.Serialize(s);
        ::Serialize(s, nSequence);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        prevout.Unserialize(s);
        scriptSig.Unserialize(s);
        ::Unserialize(s, nSequence);
    }
};

/** One output. The null output has nValue -1 and an empty script. */
class CTxOut
{
public:
    CAmount nValue = -1;
    CScript scriptPubKey;

    CTxOut() = default;
    CTxOut(CAmount nValueIn, const CScript& scriptPubKeyIn) : nValue(nValueIn), scriptPubKey(scriptPubKeyIn) {}

    void SetNull()
    {
        nValue = -1;
        scriptPubKey.clear();
    }
    [[nodiscard]] bool IsNull() const { return nValue == -1; }

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    std::string ToString() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nValue);
        scriptPubKey.Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nValue);
        scriptPubKey.Unserialize(s);
    }
};

class CTransaction;
struct CMutableTransaction;

/** Shared read-only handle; the transaction lives as long as its last handle. */
using CTransactionHandle = std::shared_ptr<const CTransaction>;

namespace tx_detail {

// Reads a compact-size count, then elements, making room for at most
// `batch` elements ahead of the data.
template <typename Stream, typename T, typename ReadOne>
void ReadBatchedList(Stream& s, std::vector<T>& v, uint64_t batch, ReadOne read_one)
{
    v.clear();
    const uint64_t n = ReadCompactSize(s);
    uint64_t i = 0;
    while (i < n) {
        const uint64_t mark = std::min<uint64_t>(n, i + batch);
        v.resize(mark);
        for (; i < mark; ++i) read_one(s, v[i]);
    }
}

template <typename Stream>
void ReadWitnessStack(Stream& s, CScriptWitness& witness)
{
    ReadBatchedList(s, witness.stack, TX_WITNESS_ITEM_BATCH,
                    [](Stream& st, std::vector<unsigned char>& item) { ::Unserialize(st, item); });
}

template <typename Tx>
bool AnyWitness(const Tx& tx)
{
    for (const CTxIn& in : tx.vin) {
        if (!in.scriptWitness.IsNull()) return true;
    }
    return false;
}

template <typename Stream, typename Tx>
void WriteTransaction(Stream& s, const Tx& tx)
{
    const bool witness_form = !(s.GetVersion() & TX_NO_WITNESS_FLAG) && AnyWitness(tx);
    ::Serialize(s, tx.nVersion);
    if (witness_form) {
        SerWriteU8(s, 0x00); // marker: the count of an empty input list
        SerWriteU8(s, 0x01); // flag: witnesses follow the outputs
    }
    ::Serialize(s, tx.vin);
    ::Serialize(s, tx.vout);
    if (witness_form) {
        for (const CTxIn& in : tx.vin) ::Serialize(s, in.scriptWitness.stack);
    }
    ::Serialize(s, tx.nLockTime);
}

// Bytes of the given form, computed from the lengths alone.
template <typename Tx>
uint64_t TransactionSize(const Tx& tx, bool allow_witness)
{
    const bool witness_form = allow_witness && AnyWitness(tx);
    uint64_t size = 4 + 4 + (witness_form ? 2 : 0);
    size += CompactSizeLength(tx.vin.size());
    for (const CTxIn& in : tx.vin) size += 40 + CompactSizeLength(in.scriptSig.size()) + in.scriptSig.size();
    size += CompactSizeLength(tx.vout.size());
    for (const CTxOut& out : tx.vout) size += 8 + CompactSizeLength(out.scriptPubKey.size()) + out.scriptPubKey.size();
    if (witness_form) {
        for (const CTxIn& in : tx.vin) {
            size += CompactSizeLength(in.scriptWitness.stack.size());
            for (const auto& item : in.scriptWitness.stack) size += CompactSizeLength(item.size()) + item.size();
        }
    }
    return size;
}

} // namespace tx_detail

/** Reads an input list (compact size, then inputs) in batches of TX_INPUT_BATCH. */
template <typename Stream>
void ReadInputs(Stream& s, std::vector<CTxIn>& vin)
{
    tx_detail::ReadBatchedList(s, vin, TX_INPUT_BATCH, [](Stream& st, CTxIn& in) { in.Unserialize(st); });
}

/** Reads an output list in batches of TX_OUTPUT_BATCH. */
template <typename Stream>
void ReadOutputs(Stream& s, std::vector<CTxOut>& vout)
{
    tx_detail::ReadBatchedList(s, vout, TX_OUTPUT_BATCH, [](Stream& st, CTxOut& out) { out.Unserialize(st); });
}

/** The editable form. New: no inputs or outputs, version 2, lock time 0. */
struct CMutableTransaction {
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    int32_t nVersion;
    uint32_t nLockTime;

    CMutableTransaction();
    explicit CMutableTransaction(const CTransaction& tx);
    template <typename Stream>
    CMutableTransaction(DeserializeTag, Stream& s) : CMutableTransaction()
    {
        Unserialize(s);
    }

    /**
     * Switches a fresh transaction to YELT_TX_VERSION. REQUIRES: nVersion is
     * CTransaction::CURRENT_VERSION (else the program stops).
     */
    void SetYeltVersion();

    /** The id a CTransaction built from this would have; hashed on every call. */
    uint256 ComputeHash() const;

    [[nodiscard]] bool HasWitness() const { return tx_detail::AnyWitness(*this); }

    /**
     * Reads one transaction, first emptying both lists. On failure (thrown)
     * the fields hold what was read before it.
     */
    void ReadFromStream(CDataStream& s);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        tx_detail::WriteTransaction(s, *this);
    }
    template <typename Stream>
    void Unserialize(Stream& s);
};

/** The immutable form with its id computed once at construction. */
class CTransaction
{
public:
    static constexpr int32_t CURRENT_VERSION = 2;

    const std::vector<CTxIn> vin;
    const std::vector<CTxOut> vout;
    const int32_t nVersion;
    const uint32_t nLockTime;

    /** Empty lists, version 2, lock time 0 and an all-zero id (not computed). */
    CTransaction();
    CTransaction(const CMutableTransaction& tx);
    /** Takes over both lists of tx, leaving them empty there. */
    CTransaction(CMutableTransaction&& tx);
    template <typename Stream>
    CTransaction(DeserializeTag, Stream& s) : CTransaction(CMutableTransaction(DESERIALIZE, s))
    {
    }
    CTransaction(const CTransaction&) = default;
    CTransaction& operator=(const CTransaction&) = delete;

    /** The cached id: double SHA-256 of the plain form. */
    const uint256& GetHash() const { return m_hash; }
    /** Hashes the plain form again (what the constructors cache). */
    uint256 ComputeHash() const;
    /** The id when no input has a witness item, else the hash of the witness form. Not cached. */
    uint256 WitnessHash() const;

    [[nodiscard]] bool HasWitness() const { return tx_detail::AnyWitness(*this); }

    /** Bytes written to a stream without TX_NO_WITNESS_FLAG. */
    uint64_t SerializedSizeWithWitness() const;
    /** Adds this transaction's length, in the form the counter's version selects, to the counter. */
    void ComputeSerializedSize(CSerializedSizeCounter& counter) const;

    /**
     * Sum of the output values. With excludeYeltOutputs, outputs carrying a
     * key-value operation are left out of the sum, but their values are still
     * range-checked. Throws std::runtime_error("GetValueOut: value out of
     * range") at the first value or running sum outside [0, MAX_AMOUNT].
     */
    CAmount GetValueOut(bool excludeYeltOutputs) const;

    // Writers, one per stream kind; each honours its stream's TX_NO_WITNESS_FLAG.
    void WriteToStream(CDataStream& s) const;
    void WriteToVectorWriter(CByteVectorWriter& w) const;
    /** Throws "CAutoFile::operator<<: file handle is nullptr" on a closed file. */
    void WriteToFile(CAutoFile& f) const;

    /**
     * Read one transaction into a new CTransaction and point handle at it.
     * On failure (thrown) the partial transaction is freed and handle is
     * unchanged. ReadRefFromFile throws "CAutoFile::operator>>: file handle
     * is nullptr" on a closed file.
     */
    static void ReadRefFromStream(CDataStream& s, CTransactionHandle& handle);
    static void ReadRefFromFile(CAutoFile& f, CTransactionHandle& handle);

    /** Multi-line text for logs: a summary line, then inputs, witnesses and outputs. */
    std::string ToString() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        tx_detail::WriteTransaction(s, *this);
    }

    friend bool operator==(const CTransaction& a, const CTransaction& b) { return a.m_hash == b.m_hash; }
    friend bool operator!=(const CTransaction& a, const CTransaction& b) { return a.m_hash != b.m_hash; }

private:
    const uint256 m_hash;
};

/** A new handle owning a CTransaction built from tx (copy or move of a mutable transaction). */
template <typename Tx>
CTransactionHandle MakeTransactionHandle(Tx&& tx)
{
    return std::make_shared<const CTransaction>(std::forward<Tx>(tx));
}

/**
 * Double SHA-256 of tx written into a CHashingStream of the given type and
 * version: the plain form when the version has TX_NO_WITNESS_FLAG.
 */
uint256 HashTransaction(const CTransaction& tx, int type, int version);
uint256 HashTransaction(const CMutableTransaction& tx, int type, int version);

template <typename Stream>
void CMutableTransaction::Unserialize(Stream& s)
{
    const bool allow_witness = !(s.GetVersion() & TX_NO_WITNESS_FLAG);
    ::Unserialize(s, nVersion);
    vin.clear();
    vout.clear();
    unsigned char flags = 0;
    ReadInputs(s, vin);
    if (vin.empty() && allow_witness) {
        // An empty input list here is the witness marker; the flag follows.
        flags = SerReadU8(s);
        if (flags != 0) {
            ReadInputs(s, vin);
            ReadOutputs(s, vout);
        }
    } else {
        ReadOutputs(s, vout);
    }
    if (flags & 1) {
        flags ^= 1;
        for (CTxIn& in : vin) tx_detail::ReadWitnessStack(s, in.scriptWitness);
    }
    if (flags != 0) throw StreamFailure("Unknown transaction optional data");
    ::Unserialize(s, nLockTime);
}

#endif // YELT_PRIMITIVES_TRANSACTION_H
