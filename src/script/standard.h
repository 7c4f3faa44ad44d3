// Standard output forms and destinations: the classifier that names the
// form of an output script and pulls out the values it carries, the
// destination variant with its extractors and script builders, and the
// address formatter hook of the text renderers.
//
// Classification looks through a key-value operation prefix: a key-value
// output has the form and the destination of its address script. A null
// data output is recognised on the whole script only, so a key-value
// operation never is one.
//
// Failure is a false result (or an invalid destination); nothing throws.
// Building a script with a count above 16 is a caller error and stops the
// program.
//
// Thread-safety: every function is pure apart from the formatter hook,
// which is read atomically and installed once at start-up.
#ifndef YELT_SCRIPT_STANDARD_H
#define YELT_SCRIPT_STANDARD_H

#include <script/pubkey.h>
#include <script/script.h>
#include <util/uint256.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

/** The standard output forms; values are fixed (GetOutputTypeName indexes them). */
enum ScriptType : int {
    ST_NONSTANDARD = 0,
    ST_PUBKEY = 1,
    ST_PUBKEYHASH = 2,
    ST_SCRIPTHASH = 3,
    ST_MULTISIG = 4,
    ST_NULLDATA = 5,
    ST_WITNESS_V0_SCRIPTHASH = 6,
    ST_WITNESS_V0_KEYHASH = 7,
    ST_WITNESS_UNKNOWN = 8,
};

/**
 * "nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig",
 * "nulldata", "witness_v0_scripthash", "witness_v0_keyhash",
 * "witness_unknown" for 0..8; null for any other value.
 */
const char* GetOutputTypeName(int type);

/** The empty destination. */
struct CNoDestination {
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

/** RIPEMD-160 of the SHA-256 of a script's bytes. */
struct CScriptID : public Blob160 {
    CScriptID() = default;
    explicit CScriptID(const Blob160& b) : Blob160(b) {}
    /** The id of every byte of script, a key-value prefix included. */
    explicit CScriptID(const CScript& script);
};

/** SHA-256 of a witness script. */
struct WitnessV0ScriptHash : public uint256 {
    WitnessV0ScriptHash() = default;
    explicit WitnessV0ScriptHash(const uint256& h) : uint256(h) {}
};

/** A version-0 witness key hash (20 bytes). */
struct WitnessV0KeyHash : public Blob160 {
    WitnessV0KeyHash() = default;
    explicit WitnessV0KeyHash(const Blob160& b) : Blob160(b) {}
};

/** A witness program of a later version: the first `length` bytes of program are used. */
struct WitnessUnknown {
    uint32_t version = 0;
    uint32_t length = 0;
    unsigned char program[40] = {};

    // Only the used bytes count, so two equal programs compare equal
    // whatever lies beyond their length.
    friend bool operator==(const WitnessUnknown& a, const WitnessUnknown& b)
    {
        return a.version == b.version && a.length == b.length && UsedBytesCompare(a, b) == 0;
    }
    friend bool operator<(const WitnessUnknown& a, const WitnessUnknown& b)
    {
        if (a.version != b.version) return a.version < b.version;
        if (a.length != b.length) return a.length < b.length;
        return UsedBytesCompare(a, b) < 0;
    }

private:
    static int UsedBytesCompare(const WitnessUnknown& a, const WitnessUnknown& b)
    {
        const uint32_t n = a.length < sizeof(a.program) ? a.length : sizeof(a.program);
        return std::memcmp(a.program, b.program, n);
    }
};

/**
 * The destination of an output; the member index is the tag. Valid unless
 * CNoDestination. Equality and ordering (std::variant's) depend on the
 * member index first, then on the member's bytes.
 */
using CTxDestination =
    std::variant<CNoDestination, CKeyID, CScriptID, WitnessV0ScriptHash, WitnessV0KeyHash, WitnessUnknown>;

/** Values a standard form carries, in script order (see ClassifyScript). */
using ScriptSolutions = std::vector<std::vector<unsigned char>>;

/**
 * The form of an output script and its solutions:
 *   pubkey                 the public key (33 to 65 bytes)
 *   pubkeyhash             the 20-byte key hash
 *   scripthash             the 20-byte script hash
 *   multisig               one byte m, the keys in script order, one byte n
 *   nulldata, nonstandard  none
 *   witness_v0_keyhash     the 20-byte program
 *   witness_v0_scripthash  the 32-byte program
 *   witness_unknown        one byte holding the version, then the program
 * False when the script has no standard form. Then solutions is empty and
 * type is ST_NONSTANDARD, except that a multisig whose counts do not agree
 * keeps ST_MULTISIG and its solutions, and a version-0 witness program of
 * another length than 20 or 32 leaves type as the caller set it.
 */
[[nodiscard]] bool ClassifyScript(const CScript& script, ScriptType& type, ScriptSolutions& solutions);

/**
 * The one destination of a standard script. False for multisig, null data,
 * nonstandard scripts and a pay-to-public-key script whose key length does
 * not agree with its first byte; destination is then left untouched.
 */
[[nodiscard]] bool GetDestinationFromScript(const CScript& script, CTxDestination& destination);

/**
 * Every destination of an output script and the number of signatures it
 * needs. Multisig gives the key ids of its well-formed keys (true when there
 * is at least one) and required = m; the other forms give their one
 * destination and required = 1. False for null data and scripts without a
 * destination. The outputs start as ST_NONSTANDARD, empty and 0; type then
 * comes from the classifier.
 */
[[nodiscard]] bool GetDestinationsFromScript(const CScript& script, ScriptType& type,
                                             std::vector<CTxDestination>& destinations, int& required);

/** Not CNoDestination. */
[[nodiscard]] bool IsDestinationValid(const CTxDestination& destination);

/**
 * The output script that pays to a destination: empty for CNoDestination;
 * OP_DUP OP_HASH160 <20> OP_EQUALVERIFY OP_CHECKSIG; OP_HASH160 <20>
 * OP_EQUAL; OP_0 <32>; OP_0 <20>; the version opcode and the used program
 * bytes. REQUIRES: a WitnessUnknown version of at most 16.
 */
CScript BuildDestinationScript(const CTxDestination& destination);

/** A push of the key's bytes (empty for an invalid key), then OP_CHECKSIG. */
CScript BuildPubKeyScript(const CPubKey& publicKey);

/**
 * OP_<required>, a push of each key in the given order (empty for an invalid
 * key), OP_<number of keys>, OP_CHECKMULTISIG. required is not compared with
 * the number of keys; callers check their own limits. REQUIRES: both counts
 * in 0..16.
 */
CScript BuildMultisigScript(int required, const std::vector<CPubKey>& publicKeys);

/**
 * The version-0 witness output that pays to redeemScript: OP_0 and the key
 * hash when the script pays to a public key or a key hash (seen through a
 * key-value prefix), otherwise OP_0 and the SHA-256 of the whole script.
 */
CScript BuildWitnessWrapperScript(const CScript& redeemScript);

/** The address text of a destination on the selected network; empty when it has none. */
std::string FormatAddress(const CTxDestination& destination);

using FormatAddressHook = std::string (*)(const CTxDestination&);

/**
 * Installs the address formatter (address prefixes live with the chain
 * parameters, above this library); null puts back the default, which gives
 * no text. Call at start-up before other threads use FormatAddress.
 */
void SetFormatAddressHook(FormatAddressHook hook);

#endif // YELT_SCRIPT_STANDARD_H
