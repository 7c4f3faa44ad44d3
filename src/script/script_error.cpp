/*
 * Turns a script verification outcome code into fixed English text by using the code as an index
 * into a constant table, with one fallback text for values outside it.
 */
#include <script/script_error.h>

namespace {

// Position carries the meaning: entry n belongs to the enumerator with value n, so index 2 is the
// text for SE_FALSE_RESULT. A new code needs its text at the same position as in the enum, ahead
// of SE_ERROR_COUNT.
const char* const kMessages[] = {
    "No error",
    "unknown error",
    "Script evaluated without error but finished with a false/empty top stack element",
    "OP_RETURN was encountered",
    "Script is too big",
    "Push value size limit exceeded",
    "Operation limit exceeded",
    "Stack size limit exceeded",
    "Signature count negative or greater than pubkey count",
    "Pubkey count negative or limit exceeded",
    "Script failed an OP_VERIFY operation",
    "Script failed an OP_EQUALVERIFY operation",
    "Script failed an OP_CHECKMULTISIGVERIFY operation",
    "Script failed an OP_CHECKSIGVERIFY operation",
    "Script failed an OP_NUMEQUALVERIFY operation",
    "Opcode missing or not understood",
    "Attempted to use a disabled opcode",
    "Operation not valid with the current stack size",
    "Operation not valid with the current altstack size",
    "Invalid OP_IF construction",
    "Negative locktime",
    "Locktime requirement not satisfied",
    "Signature hash type missing or not understood",
    "Non-canonical DER signature",
    "Data push larger than necessary",
    "Only non-push operators allowed in signatures",
    "Non-canonical signature: S value is unnecessarily high",
    "Dummy CHECKMULTISIG argument must be zero",
    "Public key is neither compressed or uncompressed",
    "Extra items left on stack after execution",
    "OP_IF/NOTIF argument must be minimal",
    "Signature must be zero for failed CHECK(MULTI)SIG operation",
    "NOPx reserved for soft-fork upgrades",
    "Witness version reserved for soft-fork upgrades",
    "Witness program has incorrect length",
    "Witness program was passed an empty witness",
    "Witness program hash mismatch",
    "Witness requires empty scriptSig",
    "Witness requires only-redeemscript scriptSig",
    "Witness provided for non-witness script",
    "Using non-compressed keys in segwit",
    "Using OP_CODESEPARATOR in non-witness script",
    "Signature is found in scriptCode",
};
// Compares only the number of entries: a missing or surplus text stops the build, but two swapped
// texts still compile.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == SE_ERROR_COUNT, "one message per code");

} // namespace

const char* DescribeScriptError(int code)
{
    // The parameter is a plain int, so values outside the enum can arrive; SE_ERROR_COUNT itself
    // is already one past the last entry.
    if (code < 0 || code >= SE_ERROR_COUNT) return "unknown error";
    return kMessages[code];
}
