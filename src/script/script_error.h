// The outcome codes of script verification and their messages. The messages
// reach users through rejection reasons and the signing commands.
//
// Thread-safety: a constant table; safe from any thread.
#ifndef YELT_SCRIPT_SCRIPT_ERROR_H
#define YELT_SCRIPT_SCRIPT_ERROR_H

// Values are fixed: DescribeScriptError indexes its table by them.
enum ScriptErrorCode : int {
    SE_OK = 0,
    SE_UNKNOWN,
    SE_FALSE_RESULT,
    SE_RETURN_OP,
    SE_SCRIPT_TOO_BIG,
    SE_PUSH_TOO_BIG,
    SE_OP_LIMIT,
    SE_STACK_LIMIT,
    SE_SIG_COUNT,
    SE_PUBKEY_COUNT,
    SE_VERIFY_FAILED,
    SE_EQUALVERIFY_FAILED,
    SE_CHECKMULTISIGVERIFY_FAILED,
    SE_CHECKSIGVERIFY_FAILED,
    SE_NUMEQUALVERIFY_FAILED,
    SE_BAD_OPCODE,
    SE_DISABLED_OPCODE,
    SE_STACK_UNDERFLOW,
    SE_ALTSTACK_UNDERFLOW,
    SE_BAD_IF,
    SE_NEGATIVE_LOCKTIME,
    SE_LOCKTIME_UNSATISFIED,
    SE_BAD_HASHTYPE,
    SE_BAD_DER,
    SE_NONMINIMAL_PUSH,
    SE_SIG_NOT_PUSHONLY,
    SE_HIGH_S,
    SE_NONZERO_DUMMY,
    SE_BAD_PUBKEY_TYPE,
    SE_UNCLEAN_STACK,
    SE_NONMINIMAL_IF,
    SE_NONNULL_FAILED_SIG,
    SE_UPGRADABLE_NOP,
    SE_UPGRADABLE_WITNESS_VERSION,
    SE_WITNESS_BAD_LENGTH,
    SE_WITNESS_EMPTY,
    SE_WITNESS_HASH_MISMATCH,
    SE_WITNESS_NONEMPTY_SCRIPTSIG,
    SE_WITNESS_P2SH_SCRIPTSIG,
    SE_WITNESS_UNEXPECTED,
    SE_WITNESS_UNCOMPRESSED_KEY,
    SE_CODESEPARATOR_LEGACY,
    SE_SIG_IN_SCRIPTCODE,
    SE_ERROR_COUNT
};

/** The message of a code; "unknown error" for SE_UNKNOWN and any value outside the table. Never null. */
const char* DescribeScriptError(int code);

#endif // YELT_SCRIPT_SCRIPT_ERROR_H
