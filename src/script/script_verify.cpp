/*
 * Decides whether an input may spend an output, and counts the signature operations in its witness
 * without running them. VerifyScript runs scriptSig and then scriptPubKey on one stack, then,
 * where the output calls for it, the redeem script and the witness program. Each stage must
 * succeed before the next starts, and the stack rules that span stages come last. The counting
 * functions find the witness program by the same two routes, directly in the output or inside a
 * redeem script.
 */
#include <script/interpreter.h>

#include <compat/assertions.h>
#include <crypto/sha256.h>

#include <cstring>

namespace {

// Stores the code if the caller wants one and returns false, so a check can fail in a single
// return statement.
bool Fail(ScriptErrorCode* error, ScriptErrorCode code)
{
    if (error != nullptr) *error = code;
    return false;
}

bool Succeed(ScriptErrorCode* error)
{
    if (error != nullptr) *error = SE_OK;
    return true;
}

// Stands in for a null witness pointer. The object is static, so the returned reference stays
// valid after the call.
const CScriptWitness& EmptyWitness()
{
    static const CScriptWitness empty;
    return empty;
}

// The script a 20-byte version-0 program runs: OP_DUP OP_HASH160 <P> OP_EQUALVERIFY OP_CHECKSIG.
CScript KeyHashWitnessScript(const std::vector<unsigned char>& program)
{
    CScript script;
    script << OP_DUP << OP_HASH160;
    // For a 20-byte program this adds a length byte and the hash, making a script of 2 + 21 + 2 =
    // 25 bytes.
    script.PushData(program);
    script << OP_EQUALVERIFY << OP_CHECKSIG;
    return script;
}

} // namespace

// Builds the script and its starting stack from the program and the witness, then runs them under
// the version-0 signature rules. The caller's own stack is not touched.
bool VerifyWitnessProgramScript(const CScriptWitness& witness, int version, const std::vector<unsigned char>& program,
                                unsigned int flags, const BaseSignatureChecker& checker, ScriptErrorCode* error)
{
    if (version != 0) {
        // Later versions are left to future rules: anyone can spend them today.
        if ((flags & SCRIPT_VERIFY_REJECT_UNKNOWN_WITNESS) != 0) return Fail(error, SE_UPGRADABLE_WITNESS_VERSION);
        return Succeed(error);
    }

    ScriptStack stack;
    CScript script;
    if (program.size() == 32) {
        if (witness.stack.empty()) return Fail(error, SE_WITNESS_EMPTY);
        // The last witness item is the script; the items below it become its starting stack. The
        // empty check above makes back() and end() - 1 valid.
        const std::vector<unsigned char>& witness_script = witness.stack.back();
        script = CScript(witness_script.begin(), witness_script.end());
        stack.assign(witness.stack.begin(), witness.stack.end() - 1);
        unsigned char hash[CSha256Context::OUTPUT_SIZE];
        CSha256Context().Update(witness_script.data(), witness_script.size()).Finish(hash);
        // The program is the SHA-256 of the witness script, so the output commits to a script that
        // is revealed only when spending.
        if (std::memcmp(hash, program.data(), sizeof(hash)) != 0) return Fail(error, SE_WITNESS_HASH_MISMATCH);
    } else if (program.size() == 20) {
        // The key-hash script needs exactly two items, a signature below a public key; any other
        // count is reported as a mismatch.
        if (witness.stack.size() != 2) return Fail(error, SE_WITNESS_HASH_MISMATCH);
        script = KeyHashWitnessScript(program);
        stack = witness.stack;
    } else {
        return Fail(error, SE_WITNESS_BAD_LENGTH);
    }

    // These items reach the stack without a push opcode, so their size is checked before the run.
    // A 32-byte program's witness script is no longer among them.
    for (const auto& item : stack) {
        if (item.size() > MAX_PUSH_BYTES) return Fail(error, SE_PUSH_TOO_BIG);
    }
    if (!EvaluateScript(stack, script, flags, checker, SIGNATURE_VERSION_WITNESS_V0, error)) return false;
    // Witness scripts leave exactly one true element, whatever the flags.
    if (stack.size() != 1 || !StackValueIsTrue(stack.back())) return Fail(error, SE_FALSE_RESULT);
    return Succeed(error);
}

bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, const CScriptWitness* witness,
                  unsigned int flags, const BaseSignatureChecker& checker, ScriptErrorCode* error)
{
    // Clean-stack checking relies on the P2SH and witness stages being run, and the witness stage
    // in turn on P2SH; other flag combinations are caller errors.
    if ((flags & SCRIPT_VERIFY_CLEAN_STACK) != 0) {
        assert((flags & SCRIPT_VERIFY_P2SH) != 0);
        assert((flags & SCRIPT_VERIFY_WITNESS) != 0);
    }
    if ((flags & SCRIPT_VERIFY_WITNESS) != 0) assert((flags & SCRIPT_VERIFY_P2SH) != 0);

    const CScriptWitness& wit = witness != nullptr ? *witness : EmptyWitness();
    if (error != nullptr) *error = SE_UNKNOWN;

    if ((flags & SCRIPT_VERIFY_PUSH_ONLY_SIGSCRIPT) != 0 && !scriptSig.HasOnlyPushes()) {
        return Fail(error, SE_SIG_NOT_PUSHONLY);
    }

    ScriptStack stack;
    if (!EvaluateScript(stack, scriptSig, flags, checker, SIGNATURE_VERSION_LEGACY, error)) return false;
    ScriptStack after_sig;
    // Running the output script consumes the serialized redeem script, so the stack is saved
    // before that for the P2SH stage.
    if ((flags & SCRIPT_VERIFY_P2SH) != 0) after_sig = stack;
    if (!EvaluateScript(stack, scriptPubKey, flags, checker, SIGNATURE_VERSION_LEGACY, error)) return false;
    if (stack.empty() || !StackValueIsTrue(stack.back())) return Fail(error, SE_FALSE_RESULT);

    bool used_witness = false;
    int version = 0;
    std::vector<unsigned char> program;
    // A bare program has just pushed its version and its bytes, two elements that the witness run
    // replaces as the result.
    if ((flags & SCRIPT_VERIFY_WITNESS) != 0 && scriptPubKey.ParseWitnessProgram(version, program)) {
        used_witness = true;
        if (!scriptSig.empty()) return Fail(error, SE_WITNESS_NONEMPTY_SCRIPTSIG);
        if (!VerifyWitnessProgramScript(wit, version, program, flags, checker, error)) return false;
        // One element stays for the clean-stack rule below.
        stack.resize(1);
    }

    // The pay-to-script-hash template is also recognised behind a key-value prefix.
    if ((flags & SCRIPT_VERIFY_P2SH) != 0 && scriptPubKey.IsScriptHashOutput(true)) {
        // Required for P2SH even when SCRIPT_VERIFY_PUSH_ONLY_SIGSCRIPT is not set.
        if (!scriptSig.HasOnlyPushes()) return Fail(error, SE_SIG_NOT_PUSHONLY);
        stack.swap(after_sig);
        // A bare template cannot succeed on an empty stack, but behind a
        // key-value prefix whose drops leave its arguments behind the output
        // script can, with nothing pushed by the spender.
        if (stack.empty()) return Fail(error, SE_STACK_UNDERFLOW);
        // Must be a copy: popstack removes the element, and the bytes are compared with scriptSig
        // further down.
        const std::vector<unsigned char> redeem_bytes = stack.back();
        const CScript redeem(redeem_bytes.begin(), redeem_bytes.end());
        popstack(stack);
        if (!EvaluateScript(stack, redeem, flags, checker, SIGNATURE_VERSION_LEGACY, error)) return false;
        if (stack.empty() || !StackValueIsTrue(stack.back())) return Fail(error, SE_FALSE_RESULT);

        if ((flags & SCRIPT_VERIFY_WITNESS) != 0 && redeem.ParseWitnessProgram(version, program)) {
            used_witness = true;
            // Nothing but the shortest push of the redeem script is allowed. A 22-byte redeem
            // script (version, length, 20 bytes) therefore needs a 23-byte scriptSig.
            if (!(scriptSig == CScript::FromPushData(redeem_bytes))) return Fail(error, SE_WITNESS_P2SH_SCRIPTSIG);
            if (!VerifyWitnessProgramScript(wit, version, program, flags, checker, error)) return false;
            stack.resize(1);
        }
    }

    if ((flags & SCRIPT_VERIFY_CLEAN_STACK) != 0 && stack.size() != 1) return Fail(error, SE_UNCLEAN_STACK);
    // A witness that no program used is refused instead of being silently ignored.
    if ((flags & SCRIPT_VERIFY_WITNESS) != 0 && !used_witness && !wit.IsNull()) {
        return Fail(error, SE_WITNESS_UNEXPECTED);
    }
    return Succeed(error);
}

// A 20-byte program counts 1 for its single OP_CHECKSIG. A 32-byte one counts the last witness
// item accurately, so OP_3 before OP_CHECKMULTISIG adds 3, not 20. Everything else counts 0.
unsigned int WitnessProgramSignatureOps(int version, const std::vector<unsigned char>& program,
                                        const CScriptWitness& witness)
{
    if (version != 0) return 0;
    if (program.size() == 20) return 1;
    if (program.size() == 32 && !witness.stack.empty()) {
        const std::vector<unsigned char>& last = witness.stack.back();
        return CScript(last.begin(), last.end()).CountSigOps(true);
    }
    return 0;
}

unsigned int CountWitnessSignatureOps(const CScript& scriptSig, const CScript& scriptPubKey,
                                      const CScriptWitness* witness, unsigned int flags)
{
    if ((flags & SCRIPT_VERIFY_WITNESS) == 0) return 0;
    assert((flags & SCRIPT_VERIFY_P2SH) != 0);
    const CScriptWitness& wit = witness != nullptr ? *witness : EmptyWitness();

    int version = 0;
    std::vector<unsigned char> program;
    if (scriptPubKey.ParseWitnessProgram(version, program)) return WitnessProgramSignatureOps(version, program, wit);

    if (scriptPubKey.IsScriptHashOutput(true) && scriptSig.HasOnlyPushes()) {
        CScript::const_iterator pc = scriptSig.begin();
        std::vector<unsigned char> data;
        ScriptOpcode op;
        // Each read overwrites data, so after the loop it holds the last push, the redeem script.
        // An empty scriptSig or a final number opcode leaves it empty, which parses as no program
        // and counts 0.
        while (pc < scriptSig.end()) {
            if (!scriptSig.ReadOp(pc, op, data)) break;
        }
        const CScript redeem(data.begin(), data.end());
        if (redeem.ParseWitnessProgram(version, program)) return WitnessProgramSignatureOps(version, program, wit);
    }
    return 0;
}
