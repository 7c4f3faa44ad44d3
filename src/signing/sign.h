// Signing transaction inputs: signature creators, producing the signature
// script and witness that spend an output, and merging two partial sets of
// signatures for the same input.
//
// Output scripts behind a key-value operation prefix are signed like their
// address script; the whole prefixed script is the script code and the
// script the result is verified against.
//
// Failure is a false result; the signature data then holds whatever partial
// signatures were made, ready to be merged later. Index preconditions are
// the caller's duty and stop the program when broken.
//
// Thread-safety: nothing here locks. Each key-store lookup takes the store's
// lock for its own duration, so a signing pass is not atomic against
// concurrent changes of the store. Creators are used by one thread at a time.
#ifndef YELT_SIGNING_SIGN_H
#define YELT_SIGNING_SIGN_H

#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/amount.h>

#include <cstdint>
#include <vector>

/** Makes the signatures of one input through a key store (not owned; it must outlive the creator). */
class BaseSignatureCreator
{
public:
    explicit BaseSignatureCreator(const CKeyStore& keystore) : m_keystore(&keystore) {}
    virtual ~BaseSignatureCreator() = default;

    const CKeyStore& KeyStore() const { return *m_keystore; }

    /** The checker that accepts what this creator makes. */
    virtual const BaseSignatureChecker& Checker() const = 0;

    /**
     * Fills signature (DER with the hash-type byte appended) for the key
     * keyId over scriptCode. False when it cannot sign; signature is then
     * unspecified.
     */
    virtual bool CreateSignature(std::vector<unsigned char>& signature, const CKeyID& keyId,
                                 const CScript& scriptCode, SignatureVersion sigVersion) const = 0;

private:
    const CKeyStore* m_keystore;
};

/** Accepts every signature; lock-time and sequence checks stay false. */
class DummySignatureChecker : public BaseSignatureChecker
{
public:
    bool CheckSignature(const std::vector<unsigned char>& signature, const std::vector<unsigned char>& publicKey,
                        const CScript& scriptCode, SignatureVersion sigVersion) const override;
};

/**
 * Writes a 72-byte placeholder signature for any key, to learn whether a
 * script could be signed and how large the result is. Finds public keys and
 * scripts through the store; never reads a private key.
 */
class DummySignatureCreator : public BaseSignatureCreator
{
public:
    explicit DummySignatureCreator(const CKeyStore& keystore) : BaseSignatureCreator(keystore) {}

    /** The one shared DummySignatureChecker. */
    const BaseSignatureChecker& Checker() const override;
    bool CreateSignature(std::vector<unsigned char>& signature, const CKeyID& keyId, const CScript& scriptCode,
                         SignatureVersion sigVersion) const override;
};

/**
 * Signs input nIn of a transaction with the store's private keys. The
 * transaction is not owned and must outlive the creator. Refuses (false) a
 * witness signature with an uncompressed key, and a legacy SINGLE signature
 * for an input without an output of its index.
 */
class TransactionSignatureCreator : public BaseSignatureCreator
{
public:
    TransactionSignatureCreator(const CKeyStore& keystore, const CTransaction* txTo, uint32_t nIn, CAmount amount,
                                int32_t hashType);

    const BaseSignatureChecker& Checker() const override { return m_checker; }
    bool CreateSignature(std::vector<unsigned char>& signature, const CKeyID& keyId, const CScript& scriptCode,
                         SignatureVersion sigVersion) const override;

private:
    const CTransaction* m_tx;
    uint32_t m_inputIndex;
    int32_t m_hashType;
    CAmount m_amount;
    TransactionSignatureChecker m_checker;
};

/** A TransactionSignatureCreator over its own immutable copy of a mutable transaction. */
class MutableTransactionSignatureCreator : public TransactionSignatureCreator
{
public:
    MutableTransactionSignatureCreator(const CKeyStore& keystore, const CMutableTransaction* txTo, uint32_t nIn,
                                       CAmount amount, int32_t hashType);

private:
    // The base and its checker hold this member's address from the start;
    // they read it only after construction.
    const CTransaction m_txCopy;
};

/** What spends one input. */
struct InputSignatureData {
    CScript scriptSig;
    CScriptWitness scriptWitness;
};

/**
 * Signs an output script: signatures and the redeem script in the signature
 * script for pay-to-script-hash; an empty signature script and the witness
 * for witness outputs; one push of the witness program plus the witness for
 * a witness output wrapped in pay-to-script-hash. True when every step was
 * signed and the result passes VerifyScript under
 * STANDARD_SCRIPT_VERIFY_FLAGS with the creator's checker. data is filled
 * also on false.
 */
[[nodiscard]] bool ProduceScriptSignature(const BaseSignatureCreator& creator, const CScript& scriptPubKey,
                                          InputSignatureData& data);

/** The store knows every key and script the output needs, and dummy signing verifies. */
[[nodiscard]] bool IsSolvable(const CKeyStore& store, const CScript& scriptPubKey);

/** Input nIn's scriptSig and witness. REQUIRES: nIn < tx.vin.size(). */
InputSignatureData SignatureDataFromInput(const CMutableTransaction& tx, uint32_t nIn);

/** Overwrites input nIn's scriptSig and witness. REQUIRES: nIn < tx.vin.size(). */
void ApplySignatureDataToInput(CMutableTransaction& tx, uint32_t nIn, const InputSignatureData& data);

/**
 * Signs input nIn, spending an output with scriptPubKey and amount, and
 * writes the result into the input whatever it is. REQUIRES: nIn <
 * txTo.vin.size().
 */
[[nodiscard]] bool SignInputWithScript(const CKeyStore& store, const CScript& scriptPubKey, CMutableTransaction& txTo,
                                       uint32_t nIn, CAmount amount, int32_t hashType);

/**
 * SignInputWithScript with the output of txFrom that input nIn names (its
 * index; the funding id is not compared). REQUIRES: nIn < txTo.vin.size()
 * and that output index below txFrom.vout.size().
 */
[[nodiscard]] bool SignInputFromFundingTx(const CKeyStore& store, const CTransaction& txFrom,
                                          CMutableTransaction& txTo, uint32_t nIn, int32_t hashType);

/**
 * Merges two signature sets for an input spending scriptPubKey. Keeps the
 * more complete side per form; for multisig keeps every signature that
 * verifies with checker, once, in the order of the keys in the script,
 * filled up with empty elements to m + 1. The first side wins ties. Never
 * fails: unreadable signature scripts give what could be read.
 */
InputSignatureData MergeInputSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                                        const InputSignatureData& first, const InputSignatureData& second);

/**
 * Each element as a push: empty as OP_0, one byte 1..16 as OP_1..OP_16,
 * anything else in the shortest push form (so a single 0x00 or 0x81 is
 * pushed as data).
 */
CScript PushStackToScript(const ScriptStack& stack);

#endif // YELT_SIGNING_SIGN_H
