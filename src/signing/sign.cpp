/*
 * Builds the scriptSig and witness that spend an output, and merges two partial sets of signatures
 * for one input. Signing classifies the output script, lets SignScriptStep push what that form
 * needs, and goes down through a pay-to-script-hash level and a witness level before the whole
 * result is run through VerifyScript. The creator passed in decides whether signatures are
 * placeholders or real, and its key store supplies the keys and scripts. Merging works from the
 * outside in as well: it turns each scriptSig back into a stack, takes the wrapped script off the
 * end, merges what is left by the inner form and puts the script back.
 */
#include <signing/sign.h>

#include <compat/assertions.h>
#include <crypto/ripemd160.h>
#include <script/key.h>
#include <script/pubkey.h>

#include <set>
#include <utility>

namespace {

using Bytes = std::vector<unsigned char>;

// A DER signature of the longest usual shape (33-byte R, 32-byte S) and
// HASHTYPE_ALL, so dummy-signed inputs are never smaller than real ones.
Bytes DummySignature()
{
    Bytes sig;
    // The DER length 0x45 is 69: 2 + 33 bytes for R and 2 + 32 bytes for S. With the two leading
    // bytes and the hash type that makes 72, so the filler counts below must change together with
    // the length bytes.
    sig.reserve(72);
    const unsigned char head[] = {0x30, 0x45, 0x02, 0x21, 0x01};
    sig.insert(sig.end(), head, head + sizeof(head));
    sig.insert(sig.end(), 32, 0x00);
    const unsigned char mid[] = {0x02, 0x20, 0x01};
    sig.insert(sig.end(), mid, mid + sizeof(mid));
    sig.insert(sig.end(), 31, 0x00);
    sig.push_back(HASHTYPE_ALL);
    return sig;
}

CScript ScriptOf(const Bytes& bytes) { return CScript(bytes.begin(), bytes.end()); }

Bytes BytesOf(const CScript& script) { return Bytes(script.begin(), script.end()); }

CScriptID ScriptIdOfWitnessProgram(const Bytes& program32)
{
    // The program is already the SHA-256 of the witness script, so its
    // RIPEMD-160 is that script's id.
    Blob160 id;
    CRipemd160Context().Update(program32.data(), program32.size()).Finish(id.begin());
    return CScriptID(id);
}

// Leaves the stack untouched when the creator cannot sign. The multisig loop relies on this to
// skip a key and go on with the next.
bool AppendSignatureForKey(const CKeyID& keyId, const BaseSignatureCreator& creator, const CScript& scriptCode,
                           ScriptStack& stack, SignatureVersion sigVersion)
{
    Bytes signature;
    if (!creator.CreateSignature(signature, keyId, scriptCode, sigVersion)) return false;
    stack.push_back(std::move(signature));
    return true;
}

// One level of signing: what the form of script needs pushed.
bool SignScriptStep(const BaseSignatureCreator& creator, const CScript& script, ScriptStack& result, ScriptType& form,
                    SignatureVersion sigVersion)
{
    // Callers pass the same stack from level to level, so they must copy a script or program out
    // of it before the next step clears it here.
    result.clear();
    form = ST_NONSTANDARD;
    ScriptSolutions solutions;
    if (!ClassifyScript(script, form, solutions)) return false;

    const CKeyStore& store = creator.KeyStore();
    switch (form) {
    case ST_PUBKEY:
        return AppendSignatureForKey(CPubKey(solutions[0]).GetKeyId(), creator, script, result, sigVersion);
    case ST_PUBKEYHASH: {
        const CKeyID keyId(Blob160::FromByteVector(solutions[0]));
        // Without a signature nothing is pushed, not even the public key, so a later merge sees
        // this side as blank.
        if (!AppendSignatureForKey(keyId, creator, script, result, sigVersion)) return false;
        CPubKey pubkey;
        if (store.FindPubKey(keyId, pubkey)) {
            result.emplace_back(pubkey.begin(), pubkey.end());
        } else {
            // An unknown public key still counts as a finished step. The empty element stands in
            // for it, and the hash comparison when the result is verified decides about it.
            result.emplace_back();
        }
        return true;
    }
    case ST_SCRIPTHASH: {
        CScript redeem;
        if (!store.FindRedeemScript(CScriptID(Blob160::FromByteVector(solutions[0])), redeem)) return false;
        result.push_back(BytesOf(redeem));
        return true;
    }
    case ST_MULTISIG: {
        result.emplace_back(); // the extra element OP_CHECKMULTISIG consumes
        // The solutions hold m first, then the keys, then one closing entry that the loop skips. A
        // 2-of-3 script has 5 entries, so i runs from 1 to 3.
        const unsigned int required = solutions.front()[0];
        unsigned int made = 0;
        // Walking the keys in script order keeps the signatures in the order OP_CHECKMULTISIG
        // needs. In a 2-of-3 where only the third key can sign, the result is the empty element
        // and one signature; the step returns false, but that signature stays for a merge.
        for (size_t i = 1; i + 1 < solutions.size() && made < required; ++i) {
            if (AppendSignatureForKey(CPubKey(solutions[i]).GetKeyId(), creator, script, result, sigVersion)) ++made;
        }
        return made == required;
    }
    case ST_WITNESS_V0_SCRIPTHASH: {
        CScript witnessScript;
        // Witness scripts are looked up in the same store and by the same kind of id as redeem
        // scripts, which is why the program is first turned into a script id.
        if (!store.FindRedeemScript(ScriptIdOfWitnessProgram(solutions[0]), witnessScript)) return false;
        result.push_back(BytesOf(witnessScript));
        return true;
    }
    case ST_WITNESS_V0_KEYHASH:
        // Pushes only the key hash and signs nothing. ProduceScriptSignature builds the matching
        // key-hash script from it and runs a second step for the signature.
        result.push_back(solutions[0]);
        return true;
    case ST_NONSTANDARD:
    case ST_NULLDATA:
    case ST_WITNESS_UNKNOWN:
        break;
    }
    return false;
}

// The working form of a signature set while merging.
struct SignatureStacks {
    // While the inside of a witness script is merged, this stack holds the witness elements, so
    // the code for the inner forms has just one stack to look at.
    ScriptStack scriptStack;
    ScriptStack witnessStack;
};

SignatureStacks StacksOf(const InputSignatureData& data)
{
    SignatureStacks stacks;
    // Only the pushes matter; a run that fails leaves what it pushed so far.
    (void)EvaluateScript(stacks.scriptStack, data.scriptSig, SCRIPT_VERIFY_STRICT_ENCODING, BaseSignatureChecker(),
                         SIGNATURE_VERSION_LEGACY);
    stacks.witnessStack = data.scriptWitness.stack;
    return stacks;
}

// For the single-key forms the signature is the first element, so an empty front means this side
// has no signature.
bool BlankAtFront(const ScriptStack& stack) { return stack.empty() || stack.front().empty(); }

// For the script-hash forms the wrapped script is the last element, so an empty back means this
// side does not carry it.
bool BlankAtBack(const ScriptStack& stack) { return stack.empty() || stack.back().empty(); }

void ClassifyForMerge(const CScript& script, ScriptType& form, ScriptSolutions& solutions)
{
    // Only the form and solutions left behind matter: a multisig with bad
    // counts still merges as multisig.
    form = ST_NONSTANDARD;
    (void)ClassifyScript(script, form, solutions);
}

SignatureStacks MergeMultisig(const CScript& script, const BaseSignatureChecker& checker,
                              const ScriptSolutions& solutions, const SignatureStacks& first,
                              const SignatureStacks& second, SignatureVersion sigVersion)
{
    // Owns the signature bytes that by_key points to, so it must not change once matching starts.
    // Being a set, it drops a signature that both sides carry; empty elements are left out because
    // they are only fillers.
    std::set<Bytes> candidates;
    for (const Bytes& item : first.scriptStack) {
        if (!item.empty()) candidates.insert(item);
    }
    for (const Bytes& item : second.scriptStack) {
        if (!item.empty()) candidates.insert(item);
    }

    const unsigned int required = solutions.front()[0];
    // Relies on solutions having the closing entry besides m: 5 entries give 3 keys, found at
    // solutions[1] to solutions[3].
    const size_t key_count = solutions.size() - 2;
    std::vector<const Bytes*> by_key(key_count, nullptr);
    for (const Bytes& signature : candidates) {
        for (size_t k = 0; k < key_count; ++k) {
            // A key keeps the first signature that fits it. Another one for the same key is tried
            // against the remaining keys and dropped if none accepts it.
            if (by_key[k] != nullptr) continue;
            if (checker.CheckSignature(signature, solutions[k + 1], script, sigVersion)) {
                by_key[k] = &signature;
                break;
            }
        }
    }

    SignatureStacks merged;
    merged.scriptStack.emplace_back();
    unsigned int placed = 0;
    // Goes by key order, not by the order the signatures came in. In a 2-of-3 where the first side
    // has the signature of key 3 and the second that of key 1, the result is empty, signature 1,
    // signature 3. With key 3 alone it is empty, signature 3, empty.
    for (size_t k = 0; k < key_count && placed < required; ++k) {
        if (by_key[k] == nullptr) continue;
        merged.scriptStack.push_back(*by_key[k]);
        ++placed;
    }
    while (merged.scriptStack.size() < static_cast<size_t>(required) + 1) merged.scriptStack.emplace_back();
    return merged;
}

// Takes both sides by value because the script-hash cases pop elements from them and move them
// into a recursive call for the inner script.
SignatureStacks MergeSignatureStacks(const CScript& script, const BaseSignatureChecker& checker, ScriptType form,
                                     const ScriptSolutions& solutions, SignatureStacks first, SignatureStacks second,
                                     SignatureVersion sigVersion)
{
    switch (form) {
    case ST_NONSTANDARD:
    case ST_NULLDATA:
    case ST_WITNESS_UNKNOWN:
        // Nothing can be checked for these forms, so the side with more elements is taken whole,
        // with its witness.
        return first.scriptStack.size() >= second.scriptStack.size() ? first : second;
    case ST_PUBKEY:
    case ST_PUBKEYHASH:
        return BlankAtFront(first.scriptStack) ? second : first;
    case ST_WITNESS_V0_KEYHASH:
        return BlankAtFront(first.witnessStack) ? second : first;
    case ST_SCRIPTHASH: {
        if (BlankAtBack(first.scriptStack)) return second;
        if (BlankAtBack(second.scriptStack)) return first;
        // A copy, since pop_back below destroys the element. It decides the inner form and is
        // pushed back on top after the inner merge.
        const Bytes redeem = first.scriptStack.back();
        const CScript redeemScript = ScriptOf(redeem);
        ScriptType inner_form;
        ScriptSolutions inner_solutions;
        ClassifyForMerge(redeemScript, inner_form, inner_solutions);
        // Both sides lose their script, so the inner merge sees only the inputs to it. When the
        // redeem script is a witness program, the inner call goes on with the witness stacks,
        // which are still in place.
        first.scriptStack.pop_back();
        second.scriptStack.pop_back();
        SignatureStacks merged = MergeSignatureStacks(redeemScript, checker, inner_form, inner_solutions,
                                                      std::move(first), std::move(second), sigVersion);
        merged.scriptStack.push_back(redeem);
        return merged;
    }
    case ST_WITNESS_V0_SCRIPTHASH: {
        if (BlankAtBack(first.witnessStack)) return second;
        if (BlankAtBack(second.witnessStack)) return first;
        const Bytes witness = first.witnessStack.back();
        const CScript witnessScript = ScriptOf(witness);
        ScriptType inner_form;
        ScriptSolutions inner_solutions;
        ClassifyForMerge(witnessScript, inner_form, inner_solutions);
        // Moves the witness elements to where the inner merge looks for them. The explicit clear
        // is needed because a moved-from vector has no guaranteed content.
        for (SignatureStacks* side : {&first, &second}) {
            side->witnessStack.pop_back();
            side->scriptStack = std::move(side->witnessStack);
            side->witnessStack.clear();
        }
        SignatureStacks merged = MergeSignatureStacks(witnessScript, checker, inner_form, inner_solutions,
                                                      std::move(first), std::move(second),
                                                      SIGNATURE_VERSION_WITNESS_V0);
        // Undoes the move above. The script stack ends up empty, as a witness output wants it; for
        // a wrapped one the outer call then adds the redeem script.
        merged.witnessStack = std::move(merged.scriptStack);
        merged.scriptStack.clear();
        merged.witnessStack.push_back(witness);
        return merged;
    }
    case ST_MULTISIG:
        return MergeMultisig(script, checker, solutions, first, second, sigVersion);
    }
    return first;
}

} // namespace

bool DummySignatureChecker::CheckSignature(const std::vector<unsigned char>&, const std::vector<unsigned char>&,
                                           const CScript&, SignatureVersion) const
{
    return true;
}

const BaseSignatureChecker& DummySignatureCreator::Checker() const
{
    // Built on first use and kept until the program ends, so the reference stays valid after the
    // creator is gone.
    static const DummySignatureChecker checker;
    return checker;
}

// Succeeds for any key id without asking the store. With this creator a multisig step therefore
// takes the first m keys of the script.
bool DummySignatureCreator::CreateSignature(std::vector<unsigned char>& signature, const CKeyID&, const CScript&,
                                            SignatureVersion) const
{
    signature = DummySignature();
    return true;
}

TransactionSignatureCreator::TransactionSignatureCreator(const CKeyStore& keystore, const CTransaction* txTo,
                                                         uint32_t nIn, CAmount amount, int32_t hashType)
    : BaseSignatureCreator(keystore), m_tx(txTo), m_inputIndex(nIn), m_hashType(hashType), m_amount(amount),
      m_checker(txTo, nIn, amount)
{
}

bool TransactionSignatureCreator::CreateSignature(std::vector<unsigned char>& signature, const CKeyID& keyId,
                                                  const CScript& scriptCode, SignatureVersion sigVersion) const
{
    // Legacy SINGLE without an output of the input's index signs the
    // constant one instead of a digest of the transaction: such a signature
    // would be valid for any transaction spending the same output.
    if (sigVersion == SIGNATURE_VERSION_LEGACY && (m_hashType & 0x1f) == HASHTYPE_SINGLE &&
        m_inputIndex >= m_tx->vout.size()) {
        // The 0x1f mask ignores the higher flag bits, so SINGLE combined with 0x80 is refused as
        // well. In a transaction with two outputs, input 2 is refused because 2 >= 2.
        return false;
    }

    CKey key;
    if (!KeyStore().FindKey(keyId, key)) return false;
    // Standard verification does not accept uncompressed keys in version 0 witness scripts, so
    // such a signature would be of no use.
    if (sigVersion == SIGNATURE_VERSION_WITNESS_V0 && !key.IsCompressed()) return false;

    const uint256 hash = ComputeSignatureHash(scriptCode, *m_tx, m_inputIndex, m_hashType, m_amount, sigVersion);
    if (!key.SignDer(hash, signature)) return false;
    // Only the low byte travels with the signature, while the digest was computed from the full
    // value, so a hash type has to fit in one byte.
    signature.push_back(static_cast<unsigned char>(m_hashType));
    return true;
}

// Later changes to *txTo do not reach the signatures made here, since they are computed over the
// copy.
MutableTransactionSignatureCreator::MutableTransactionSignatureCreator(const CKeyStore& keystore,
                                                                       const CMutableTransaction* txTo, uint32_t nIn,
                                                                       CAmount amount, int32_t hashType)
    : TransactionSignatureCreator(keystore, &m_txCopy, nIn, amount, hashType), m_txCopy(*txTo)
{
}

bool ProduceScriptSignature(const BaseSignatureCreator& creator, const CScript& scriptPubKey,
                            InputSignatureData& data)
{
    ScriptStack stack;
    ScriptType form = ST_NONSTANDARD;
    bool solved = SignScriptStep(creator, scriptPubKey, stack, form, SIGNATURE_VERSION_LEGACY);
    // Cleared before any branch, so an output without a witness does not keep one from an earlier
    // use of data.
    data.scriptWitness.stack.clear();

    bool wrapped = false;
    CScript subscript;
    if (solved && form == ST_SCRIPTHASH) {
        // Copied out because the next step clears the stack. From here on form describes the
        // redeem script, so the witness branches below serve wrapped and plain outputs alike.
        subscript = ScriptOf(stack[0]);
        // A redeem script that is itself pay-to-script-hash counts as unsolved, as only one such
        // level is ever evaluated.
        solved = SignScriptStep(creator, subscript, stack, form, SIGNATURE_VERSION_LEGACY) && form != ST_SCRIPTHASH;
        wrapped = true;
    }

    if (solved && form == ST_WITNESS_V0_KEYHASH) {
        // The program holds only a key hash, so the script to sign is the usual key-hash script
        // built around it. The step replaces the stack with signature and public key, which become
        // the witness.
        CScript witnessScript;
        witnessScript << OP_DUP << OP_HASH160;
        witnessScript.PushData(stack[0]);
        witnessScript << OP_EQUALVERIFY << OP_CHECKSIG;
        ScriptType witness_form;
        solved = SignScriptStep(creator, witnessScript, stack, witness_form, SIGNATURE_VERSION_WITNESS_V0);
        data.scriptWitness.stack = std::move(stack);
        // The scriptSig is built from this stack below, so it must really be empty and not just
        // moved from.
        stack.clear();
    } else if (solved && form == ST_WITNESS_V0_SCRIPTHASH) {
        const Bytes witness = stack[0];
        const CScript witnessScript = ScriptOf(witness);
        ScriptType witness_form;
        // The witness script must be a form that is signed directly; another wrapper inside it
        // would need a level that is not run.
        solved = SignScriptStep(creator, witnessScript, stack, witness_form, SIGNATURE_VERSION_WITNESS_V0) &&
                 witness_form != ST_SCRIPTHASH && witness_form != ST_WITNESS_V0_SCRIPTHASH &&
                 witness_form != ST_WITNESS_V0_KEYHASH;
        // Pushed even when the step failed, because a merge needs the script at the end to know
        // how to treat partial signatures.
        stack.push_back(witness);
        data.scriptWitness.stack = std::move(stack);
        stack.clear();
    }

    if (wrapped) stack.push_back(BytesOf(subscript));
    data.scriptSig = PushStackToScript(stack);

    // Verification runs only after complete signing and judges the assembled result as a whole,
    // which also catches a missing public key.
    return solved && VerifyScript(data.scriptSig, scriptPubKey, &data.scriptWitness, STANDARD_SCRIPT_VERIFY_FLAGS,
                                  creator.Checker());
}

// Only the signatures are taken on faith here. Script hashes, key hashes and the script logic are
// still checked by the real verification.
bool IsSolvable(const CKeyStore& store, const CScript& scriptPubKey)
{
    const DummySignatureCreator creator(store);
    InputSignatureData data;
    return ProduceScriptSignature(creator, scriptPubKey, data);
}

InputSignatureData SignatureDataFromInput(const CMutableTransaction& tx, uint32_t nIn)
{
    assert(tx.vin.size() > nIn);
    InputSignatureData data;
    data.scriptSig = tx.vin[nIn].scriptSig;
    data.scriptWitness = tx.vin[nIn].scriptWitness;
    return data;
}

void ApplySignatureDataToInput(CMutableTransaction& tx, uint32_t nIn, const InputSignatureData& data)
{
    assert(tx.vin.size() > nIn);
    tx.vin[nIn].scriptSig = data.scriptSig;
    tx.vin[nIn].scriptWitness = data.scriptWitness;
}

bool SignInputWithScript(const CKeyStore& store, const CScript& scriptPubKey, CMutableTransaction& txTo, uint32_t nIn,
                         CAmount amount, int32_t hashType)
{
    assert(nIn < txTo.vin.size());
    // Must be declared before the creator, which keeps its address. It also stays as it was when
    // the result is written into txTo.
    const CTransaction txCopy(txTo);
    const TransactionSignatureCreator creator(store, &txCopy, nIn, amount, hashType);
    InputSignatureData data;
    const bool solved = ProduceScriptSignature(creator, scriptPubKey, data);
    // Replaces what the input held, also after a failure. A caller who wants to keep earlier
    // signatures reads them first with SignatureDataFromInput and merges them afterwards.
    ApplySignatureDataToInput(txTo, nIn, data);
    return solved;
}

bool SignInputFromFundingTx(const CKeyStore& store, const CTransaction& txFrom, CMutableTransaction& txTo,
                            uint32_t nIn, int32_t hashType)
{
    assert(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    assert(txin.prevout.n < txFrom.vout.size());
    // Script and amount come from the same output, so they cannot be mismatched as they could be
    // when passed separately.
    const CTxOut& txout = txFrom.vout[txin.prevout.n];
    return SignInputWithScript(store, txout.scriptPubKey, txTo, nIn, txout.nValue, hashType);
}

InputSignatureData MergeInputSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                                        const InputSignatureData& first, const InputSignatureData& second)
{
    ScriptType form;
    ScriptSolutions solutions;
    ClassifyForMerge(scriptPubKey, form, solutions);

    // Starts with the legacy signature version; the witness script case switches to version 0 for
    // its inner merge. The merged result is not verified here.
    const SignatureStacks merged = MergeSignatureStacks(scriptPubKey, checker, form, solutions, StacksOf(first),
                                                        StacksOf(second), SIGNATURE_VERSION_LEGACY);
    InputSignatureData result;
    // The pushes are encoded anew, so the merged scriptSig can differ in bytes from both inputs
    // even when one side is taken whole.
    result.scriptSig = PushStackToScript(merged.scriptStack);
    result.scriptWitness.stack = merged.witnessStack;
    return result;
}

CScript PushStackToScript(const ScriptStack& stack)
{
    CScript script;
    for (const Bytes& element : stack) {
        if (element.empty()) {
            script << OP_ZERO;
        } else if (element.size() == 1 && element[0] >= 1 && element[0] <= 16) {
            // The single byte 16 becomes OP_16, while 17 goes through PushData as a length byte
            // and the value. Strict verification refuses small numbers pushed as data.
            script << CScript::SmallIntToOpcode(element[0]);
        } else {
            script.PushData(element);
        }
    }
    return script;
}
