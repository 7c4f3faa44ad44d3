// The script interpreter and everything it rests on: the verification
// flags and limits, signature hashing of a transaction input, the signature
// checkers with the signature and public-key encoding rules, and the
// verification of an input against the output it spends (pay-to-script-hash
// and witness programs included).
//
// Every failure is reported as false with one ScriptErrorCode; nothing here
// logs. Transactions are only read, through their fields.
//
// Thread-safety: no shared mutable state. EvaluateScript and VerifyScript run
// concurrently on the script-check threads, each call on its own stack and
// checker. A PrecomputedTxHashes is read-only once built.
#ifndef YELT_SCRIPT_INTERPRETER_H
#define YELT_SCRIPT_INTERPRETER_H

#include <crypto/sha256.h>
#include <script/script.h>
#include <script/script_error.h>
#include <script/script_text.h> // MAX_PUSH_BYTES
#include <util/amount.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CPubKey;
class CTransaction;

// ---------------------------------------------------------------------------
// Verification flags. Bits 17..31 carry no meaning.

static constexpr unsigned int SCRIPT_VERIFY_NONE = 0;
// Run pay-to-script-hash redeem scripts.
static constexpr unsigned int SCRIPT_VERIFY_P2SH = 1U << 0;
// Strict DER signatures, defined hash types, 33- or 65-byte public keys.
static constexpr unsigned int SCRIPT_VERIFY_STRICT_ENCODING = 1U << 1;
// Strict DER signatures.
static constexpr unsigned int SCRIPT_VERIFY_STRICT_DER = 1U << 2;
// Strict DER signatures with S in the lower half.
static constexpr unsigned int SCRIPT_VERIFY_LOW_S_ONLY = 1U << 3;
// The extra element OP_CHECKMULTISIG consumes must be empty.
static constexpr unsigned int SCRIPT_VERIFY_EMPTY_DUMMY = 1U << 4;
// The signature script may only push.
static constexpr unsigned int SCRIPT_VERIFY_PUSH_ONLY_SIGSCRIPT = 1U << 5;
// Pushes and script numbers in their shortest form.
static constexpr unsigned int SCRIPT_VERIFY_MINIMAL_PUSH = 1U << 6;
// Executing OP_NOP1, OP_NOP4..OP_NOP10 fails.
static constexpr unsigned int SCRIPT_VERIFY_REJECT_RESERVED_NOPS = 1U << 7;
// Exactly one element must remain after verification.
static constexpr unsigned int SCRIPT_VERIFY_CLEAN_STACK = 1U << 8;
// Enforce OP_CHECKLOCKTIMEVERIFY.
static constexpr unsigned int SCRIPT_VERIFY_LOCKTIME_OPCODE = 1U << 9;
// Enforce OP_CHECKSEQUENCEVERIFY.
static constexpr unsigned int SCRIPT_VERIFY_SEQUENCE_OPCODE = 1U << 10;
// Execute witness programs.
static constexpr unsigned int SCRIPT_VERIFY_WITNESS = 1U << 11;
// Witness programs of versions 1..16 fail.
static constexpr unsigned int SCRIPT_VERIFY_REJECT_UNKNOWN_WITNESS = 1U << 12;
// In witness scripts the OP_IF/OP_NOTIF argument is empty or exactly 0x01.
static constexpr unsigned int SCRIPT_VERIFY_MINIMAL_CONDITION = 1U << 13;
// A failing signature operation needs all its signatures empty.
static constexpr unsigned int SCRIPT_VERIFY_EMPTY_FAILED_SIGNATURE = 1U << 14;
// Public keys in witness scripts must be compressed.
static constexpr unsigned int SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS = 1U << 15;
// Legacy scripts may neither contain OP_CODESEPARATOR nor have a signature removed from their script code.
static constexpr unsigned int SCRIPT_VERIFY_FIXED_SCRIPT_CODE = 1U << 16;

// Earlier name of SCRIPT_VERIFY_STRICT_ENCODING, kept for the script renderers.
static constexpr unsigned int SCRIPT_VERIFY_STRICTENC = SCRIPT_VERIFY_STRICT_ENCODING;

// Every rule bit except the push-only signature script: what signing verifies with.
static constexpr unsigned int STANDARD_SCRIPT_VERIFY_FLAGS = 0x1ffdf;

// ---------------------------------------------------------------------------
// Limits of one run.

static constexpr size_t MAX_SCRIPT_BYTES = 10000;
// Operations above OP_16 plus the key counts of multisignature operations.
static constexpr int MAX_SCRIPT_OPS = 201;
// Elements on the stack and the alternate stack together.
static constexpr size_t MAX_STACK_ITEMS = 1000;

// Lock times below this are heights, at or above it Unix times.
static constexpr uint32_t LOCKTIME_TIME_THRESHOLD = 500000000;
// Sequence-number fields of relative lock times (the final number is CTxIn::SEQUENCE_FINAL).
static constexpr uint32_t SEQUENCE_DISABLE_FLAG = 1U << 31;
static constexpr uint32_t SEQUENCE_TYPE_FLAG = 1U << 22;
static constexpr uint32_t SEQUENCE_VALUE_MASK = 0x0000ffff;

/** Selects the signature-hashing form and a few rules of a run. */
enum SignatureVersion : int {
    SIGNATURE_VERSION_LEGACY = 0,
    SIGNATURE_VERSION_WITNESS_V0 = 1,
};

/** The last byte of every signature. Base types other than NONE and SINGLE hash like ALL. */
enum HashType : int {
    HASHTYPE_ALL = 1,
    HASHTYPE_NONE = 2,
    HASHTYPE_SINGLE = 3,
    HASHTYPE_ANYONECANPAY = 0x80,
};

/** A stack of byte strings; the last element is the top. */
using ScriptStack = std::vector<std::vector<unsigned char>>;

// ---------------------------------------------------------------------------
// Signature hashing.

/** Feeds serialised fields into a double SHA-256 (little-endian integers, compact sizes). */
class SignatureHashWriter
{
public:
    void Write(const unsigned char* data, size_t len) { m_sha.Update(data, len); }
    void WriteU32(uint32_t v);
    void WriteU64(uint64_t v);
    void WriteCompactSize(uint64_t n);
    /** The double SHA-256 of everything written. The writer is spent afterwards. */
    uint256 Finish();

private:
    CSha256Context m_sha;
};

/** Writes a script as its compact-size length and its bytes. */
void HashWriteScript(SignatureHashWriter& writer, const CScript& script);

/** Double SHA-256 of every input's outpoint (32-byte id, 4-byte index), in order. */
uint256 HashAllPrevouts(const CTransaction& tx);
/** Double SHA-256 of every input's 4-byte sequence number, in order. */
uint256 HashAllSequences(const CTransaction& tx);
/** Double SHA-256 of every output (8-byte amount, script), in order. */
uint256 HashAllOutputs(const CTransaction& tx);

/**
 * The transaction-wide parts of witness signature hashing, computed once.
 * All zero and not ready unless some input carries a witness. Holds no
 * reference to the transaction.
 */
struct PrecomputedTxHashes {
    uint256 prevoutsHash;
    uint256 sequencesHash;
    uint256 outputsHash;
    bool ready = false;

    explicit PrecomputedTxHashes(const CTransaction& tx);
};

/**
 * The digest a signature of input nIn commits to. scriptCode is what the
 * interpreter hands over (from the last executed OP_CODESEPARATOR on, and in
 * legacy scripts without the signature pushes). amount is used by the
 * witness form only; precomputed may be null. The legacy form answers the
 * value one (byte 0 is 1, the rest 0) for SINGLE without a matching output.
 * REQUIRES: nIn < txTo.vin.size().
 */
uint256 ComputeSignatureHash(const CScript& scriptCode, const CTransaction& txTo, uint32_t nIn, int32_t hashType,
                             CAmount amount, SignatureVersion sigVersion,
                             const PrecomputedTxHashes* precomputed = nullptr);

// ---------------------------------------------------------------------------
// Signature checkers.

/** The interpreter's view of a transaction. This base answers no to everything. */
class BaseSignatureChecker
{
public:
    /** signature still ends in its hash-type byte; both are stack elements. */
    virtual bool CheckSignature(const std::vector<unsigned char>& signature,
                                const std::vector<unsigned char>& publicKey, const CScript& scriptCode,
                                SignatureVersion sigVersion) const;
    virtual bool CheckLockTimeVerify(const CScriptNumber& lockTime) const;
    virtual bool CheckSequenceVerify(const CScriptNumber& sequence) const;
    virtual ~BaseSignatureChecker() = default;
};

/**
 * Checks against input nIn of a transaction. The transaction and the
 * precomputed hashes (optional) are not owned and must outlive the checker.
 */
class TransactionSignatureChecker : public BaseSignatureChecker
{
public:
    TransactionSignatureChecker(const CTransaction* txTo, uint32_t nIn, CAmount amount,
                                const PrecomputedTxHashes* precomputed = nullptr);
    ~TransactionSignatureChecker() override = default;

    bool CheckSignature(const std::vector<unsigned char>& signature, const std::vector<unsigned char>& publicKey,
                        const CScript& scriptCode, SignatureVersion sigVersion) const override;
    bool CheckLockTimeVerify(const CScriptNumber& lockTime) const override;
    bool CheckSequenceVerify(const CScriptNumber& sequence) const override;

protected:
    /** Verifies a DER signature (no hash-type byte) over sighash; the caching checker overrides it. */
    virtual bool VerifyEcdsaSignature(const std::vector<unsigned char>& signature, const CPubKey& publicKey,
                                      const uint256& sighash) const;

private:
    const CTransaction* m_tx;
    uint32_t m_inputIndex;
    CAmount m_amount;
    const PrecomputedTxHashes* m_precomputed;
};

/** Strict DER: the signature (with its trailing hash-type byte) is a minimal DER sequence of two integers. */
[[nodiscard]] bool IsStrictDerSignature(const std::vector<unsigned char>& signature);

/**
 * The encoding rules for a stack signature under flags: strict DER, low S
 * and a defined hash type, as the flags ask. An empty signature passes. On
 * failure error (when given) is SE_BAD_DER, SE_HIGH_S or SE_BAD_HASHTYPE.
 */
[[nodiscard]] bool CheckSignatureEncodingRules(const std::vector<unsigned char>& signature, unsigned int flags,
                                               ScriptErrorCode* error);

/**
 * The encoding rules for a stack public key: 33/65-byte forms under
 * SCRIPT_VERIFY_STRICT_ENCODING, compressed keys in witness scripts under
 * SCRIPT_VERIFY_COMPRESSED_WITNESS_KEYS. On failure error (when given) is
 * SE_BAD_PUBKEY_TYPE or SE_WITNESS_UNCOMPRESSED_KEY.
 */
[[nodiscard]] bool CheckPublicKeyEncodingRules(const std::vector<unsigned char>& publicKey, unsigned int flags,
                                               SignatureVersion sigVersion, ScriptErrorCode* error);

// ---------------------------------------------------------------------------
// The interpreter.

/** False for the empty vector, any run of zero bytes, and zero bytes ending in 0x80 (negative zero). */
[[nodiscard]] bool StackValueIsTrue(const std::vector<unsigned char>& element);

/** Removes the top element; an empty stack throws std::runtime_error "popstack(): stack empty". */
void popstack(ScriptStack& stack);

/**
 * Runs script on stack (changed in place; left as it stood at a failure).
 * error (when given) is SE_OK on success, else the first failure; an
 * exception inside the run (an unreadable number) gives SE_UNKNOWN. True when
 * the whole script ran and every condition block was closed; the final
 * stack is the caller's to judge.
 */
[[nodiscard]] bool EvaluateScript(ScriptStack& stack, const CScript& script, unsigned int flags,
                                  const BaseSignatureChecker& checker, SignatureVersion sigVersion,
                                  ScriptErrorCode* error = nullptr);

// ---------------------------------------------------------------------------
// Verification of an input.

/**
 * Whether an input with scriptSig and witness (null: empty) may spend an
 * output with scriptPubKey under flags. Pay-to-script-hash outputs are
 * recognised behind a key-value prefix too; witness programs only bare.
 * REQUIRES: SCRIPT_VERIFY_WITNESS only with SCRIPT_VERIFY_P2SH, and
 * SCRIPT_VERIFY_CLEAN_STACK only with both.
 */
[[nodiscard]] bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, const CScriptWitness* witness,
                                unsigned int flags, const BaseSignatureChecker& checker,
                                ScriptErrorCode* error = nullptr);

/** Runs a witness program (version 0..16, 2..40 program bytes) against its witness stack. */
[[nodiscard]] bool VerifyWitnessProgramScript(const CScriptWitness& witness, int version,
                                              const std::vector<unsigned char>& program, unsigned int flags,
                                              const BaseSignatureChecker& checker, ScriptErrorCode* error = nullptr);

/** Signature operations one recognised witness program will execute. */
unsigned int WitnessProgramSignatureOps(int version, const std::vector<unsigned char>& program,
                                        const CScriptWitness& witness);

/**
 * Signature operations of the witness part of one input (native or wrapped
 * in pay-to-script-hash); 0 without SCRIPT_VERIFY_WITNESS. witness null means
 * empty. REQUIRES: SCRIPT_VERIFY_WITNESS only with SCRIPT_VERIFY_P2SH.
 */
unsigned int CountWitnessSignatureOps(const CScript& scriptSig, const CScript& scriptPubKey,
                                      const CScriptWitness* witness, unsigned int flags);

#endif // YELT_SCRIPT_INTERPRETER_H
