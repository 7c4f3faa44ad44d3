// Standard output forms and destinations, as far as the text and JSON
// renderers need them: the form names, the destination variant, and the
// classifier and address formatter behind installable hooks.
//
// The classifier and the address formatter need the standard-form matcher
// and the network's address prefixes, which live above this library. Until
// their owner installs them (once, at start-up, before other threads run),
// the defaults treat every script as having no destination and every
// destination as having no address text, so callers still work for
// non-standard scripts.
//
// Thread-safety: the hooks are read atomically; the functions are as safe as
// the installed hooks (the defaults share nothing).
#ifndef YELT_SCRIPT_STANDARD_H
#define YELT_SCRIPT_STANDARD_H

#include <script/script.h>
#include <util/uint256.h>

#include <cstdint>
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
};

/** RIPEMD-160 of the SHA-256 of a public key's bytes. */
struct CKeyID : public Blob160 {
    CKeyID() = default;
    explicit CKeyID(const Blob160& b) : Blob160(b) {}
};

/** RIPEMD-160 of the SHA-256 of a script's bytes. */
struct CScriptID : public Blob160 {
    CScriptID() = default;
    explicit CScriptID(const Blob160& b) : Blob160(b) {}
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
};

/** The destination of an output; the member index is the tag. Valid unless CNoDestination. */
using CTxDestination =
    std::variant<CNoDestination, CKeyID, CScriptID, WitnessV0ScriptHash, WitnessV0KeyHash, WitnessUnknown>;

/**
 * Classifies an output script. On true: type is its form, destinations holds
 * its destinations in script order and required the number of signatures
 * needed (1 except for multisig). On false (no standard form, a data carrier,
 * or no destination to take) type is still set. The outputs start as
 * nonstandard, empty and 0 before the classifier runs.
 */
[[nodiscard]] bool GetDestinationsFromScript(const CScript& script, ScriptType& type,
                                             std::vector<CTxDestination>& destinations, int& required);

/** The address text of a destination on the selected network; empty when it has none. */
std::string FormatAddress(const CTxDestination& destination);

using GetDestinationsHook = bool (*)(const CScript&, ScriptType&, std::vector<CTxDestination>&, int&);
using FormatAddressHook = std::string (*)(const CTxDestination&);

/**
 * Install the real classifier / formatter; null puts the default back. Call
 * at start-up before other threads use the functions above.
 */
void SetGetDestinationsHook(GetDestinationsHook hook);
void SetFormatAddressHook(FormatAddressHook hook);

#endif // YELT_SCRIPT_STANDARD_H
