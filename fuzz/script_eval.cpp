// The script interpreter on any script and flags: scripts come from peers'
// transactions. Input: flags (4 bytes), signature version (1 byte), then the
// script.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <script/interpreter.h>
#include <script/script.h>
#include <script/standard.h>

using namespace yelt_fuzz;

// Runs one script from an empty stack, then hands the same script to the counting, parsing and
// classifying calls, whether or not the run succeeded.
int FuzzScriptEval(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput in(data, size);
    const unsigned int flags = in.TakeU32();
    // Only the low bit of the byte counts: 2 gives the legacy version, 3 the witness one.
    const SignatureVersion sigVersion = (in.TakeByte() & 1) ? SIGNATURE_VERSION_WITNESS_V0 : SIGNATURE_VERSION_LEGACY;
    const std::vector<unsigned char> bytes = in.TakeRest();
    const CScript script(bytes.begin(), bytes.end());

    ScriptStack stack;
    ScriptErrorCode error = SE_OK;
    const BaseSignatureChecker checker;
    const bool ok = EvaluateScript(stack, script, flags, checker, sigVersion, &error);
    // The code starts as SE_OK, so a failed run must set another one and a successful run must end
    // with SE_OK.
    FUZZ_CHECK(ok == (error == SE_OK));
    if (ok) {
        for (const auto& item : stack) FUZZ_CHECK(item.size() <= MAX_PUSH_BYTES);
    }
    (void)script.CountSigOps(true);
    (void)script.CountSigOps(false);
    (void)script.HasOnlyPushesFrom(script.begin());
    int version = 0;
    std::vector<unsigned char> program;
    // The program is looked at only when the parse accepts the script, and must then hold 2 to 40
    // bytes.
    if (script.ParseWitnessProgram(version, program)) FUZZ_CHECK(program.size() >= 2 && program.size() <= 40);
    ScriptType type;
    ScriptSolutions solutions;
    (void)ClassifyScript(script, type, solutions);
    CTxDestination destination;
    (void)GetDestinationFromScript(script, destination);
    return 0;
}
