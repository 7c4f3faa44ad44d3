#include <primitives/transaction.h>

#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/strformat.h>

#include <stdexcept>

namespace {

std::string ScriptHex(const CScript& script) { return HexEncode(script.begin(), script.end()); }

template <typename Tx>
uint256 HashTx(const Tx& tx, int type, int version)
{
    CHashingStream hasher(type, version);
    tx_detail::WriteTransaction(hasher, tx);
    return hasher.GetHash();
}

} // namespace

std::string COutPoint::ToString() const
{
    return FormatString("COutPoint(%s, %u)", hash.HexText().substr(0, 10), n);
}

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(" + prevout.ToString();
    if (prevout.IsNull()) {
        str += FormatString(", coinbase %s", ScriptHex(scriptSig));
    } else {
        str += FormatString(", scriptSig=%s", ScriptHex(scriptSig).substr(0, 24));
    }
    if (nSequence != SEQUENCE_FINAL) str += FormatString(", nSequence=%u", nSequence);
    str += ")";
    return str;
}

std::string CTxOut::ToString() const
{
    return FormatString("CTxOut(nValue=%d.%08d, scriptPubKey=%s)", nValue / COIN, nValue % COIN,
                        ScriptHex(scriptPubKey).substr(0, 30));
}

CMutableTransaction::CMutableTransaction() : nVersion(CTransaction::CURRENT_VERSION), nLockTime(0) {}

CMutableTransaction::CMutableTransaction(const CTransaction& tx)
    : vin(tx.vin), vout(tx.vout), nVersion(tx.nVersion), nLockTime(tx.nLockTime)
{
}

void CMutableTransaction::SetYeltVersion()
{
    assert(nVersion == CTransaction::CURRENT_VERSION);
    nVersion = YELT_TX_VERSION;
}

uint256 CMutableTransaction::ComputeHash() const { return HashTx(*this, SER_TYPE_HASH, TX_NO_WITNESS_FLAG); }

void CMutableTransaction::ReadFromStream(CDataStream& s) { Unserialize(s); }

CTransaction::CTransaction() : vin(), vout(), nVersion(CURRENT_VERSION), nLockTime(0), m_hash() {}

CTransaction::CTransaction(const CMutableTransaction& tx)
    : vin(tx.vin), vout(tx.vout), nVersion(tx.nVersion), nLockTime(tx.nLockTime), m_hash(ComputeHash())
{
}

CTransaction::CTransaction(CMutableTransaction&& tx)
    : vin(std::move(tx.vin)), vout(std::move(tx.vout)), nVersion(tx.nVersion), nLockTime(tx.nLockTime),
      m_hash(ComputeHash())
{
    // A moved-from vector need not be empty; callers rely on it being so.
    tx.vin.clear();
    tx.vout.clear();
}

uint256 CTransaction::ComputeHash() const { return HashTx(*this, SER_TYPE_HASH, TX_NO_WITNESS_FLAG); }

uint256 CTransaction::WitnessHash() const
{
    if (!HasWitness()) return m_hash;
    return HashTx(*this, SER_TYPE_HASH, 0);
}

uint64_t CTransaction::SerializedSizeWithWitness() const { return tx_detail::TransactionSize(*this, true); }

void CTransaction::ComputeSerializedSize(CSerializedSizeCounter& counter) const
{
    const bool allow_witness = !(counter.GetVersion() & TX_NO_WITNESS_FLAG);
    counter.write(nullptr, tx_detail::TransactionSize(*this, allow_witness));
}

CAmount CTransaction::GetValueOut(bool excludeYeltOutputs) const
{
    CAmount sum = 0;
    for (const CTxOut& out : vout) {
        const bool counts = !excludeYeltOutputs || !CYeltScript(out.scriptPubKey).isYeltOp();
        // The value is range-checked before it is added, so the sum cannot
        // overflow; the outcome is the same as checking both afterwards.
        if (!MoneyRange(out.nValue)) throw std::runtime_error("GetValueOut: value out of range");
        if (counts) sum += out.nValue;
        if (!MoneyRange(sum)) throw std::runtime_error("GetValueOut: value out of range");
    }
    return sum;
}

void CTransaction::WriteToStream(CDataStream& s) const { tx_detail::WriteTransaction(s, *this); }

void CTransaction::WriteToVectorWriter(CByteVectorWriter& w) const { tx_detail::WriteTransaction(w, *this); }

void CTransaction::WriteToFile(CAutoFile& f) const
{
    if (f.IsNull()) throw StreamFailure("CAutoFile::operator<<: file handle is nullptr");
    tx_detail::WriteTransaction(f, *this);
}

void CTransaction::ReadRefFromStream(CDataStream& s, CTransactionHandle& handle)
{
    handle = std::make_shared<const CTransaction>(DESERIALIZE, s);
}

void CTransaction::ReadRefFromFile(CAutoFile& f, CTransactionHandle& handle)
{
    if (f.IsNull()) throw StreamFailure("CAutoFile::operator>>: file handle is nullptr");
    handle = std::make_shared<const CTransaction>(DESERIALIZE, f);
}

std::string CTransaction::ToString() const
{
    std::string str = FormatString("CTransaction(hash=%s, ver=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n",
                                   GetHash().HexText().substr(0, 10), nVersion, vin.size(), vout.size(), nLockTime);
    for (const CTxIn& in : vin) str += "    " + in.ToString() + "\n";
    for (const CTxIn& in : vin) str += "    " + in.scriptWitness.ToText() + "\n";
    for (const CTxOut& out : vout) str += "    " + out.ToString() + "\n";
    return str;
}

uint256 HashTransaction(const CTransaction& tx, int type, int version) { return HashTx(tx, type, version); }

uint256 HashTransaction(const CMutableTransaction& tx, int type, int version) { return HashTx(tx, type, version); }
