// The ownership test: how far a key store owns an output script or a
// destination. A key-value output is judged by its address script; only
// the watched-script test compares the whole prefixed script.
//
// There are no failure results: what cannot be recognised is OWN_NO (or
// watch-only when watched). The invalid flag reports a script that would be
// spent under the witness rules with a key those rules refuse.
//
// Thread-safety: no lock of its own; each store lookup takes the store's
// lock for that lookup, so a classification is not atomic against
// concurrent changes of the store.
#ifndef YELT_SIGNING_OWNERSHIP_H
#define YELT_SIGNING_OWNERSHIP_H

#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/script.h>
#include <script/standard.h>

#include <vector>

/** Bit flags; a classification returns exactly one of 0, 1, 2 or 4. */
enum OwnershipType : unsigned int {
    /** Neither every key is held nor the script watched; also every invalid result. */
    OWN_NO = 0,
    /** Watched, and the store cannot (dummy-)sign it. */
    OWN_WATCH_UNSOLVABLE = 1,
    /** Watched, and dummy signing succeeds. */
    OWN_WATCH_SOLVABLE = 2,
    /** Mask of both watch-only values. */
    OWN_WATCH_ONLY = OWN_WATCH_UNSOLVABLE | OWN_WATCH_SOLVABLE,
    /** The store holds every private key the script needs. */
    OWN_SPENDABLE = 4,
};

/**
 * Classifies script for store. isInvalid is set to false first, and to true
 * (with the result OWN_NO) when the script would be spent under
 * SIGNATURE_VERSION_WITNESS_V0 with a key that is not in the 33-byte
 * compressed form. Callers pass SIGNATURE_VERSION_LEGACY; the witness
 * version arises inside, for the scripts behind witness programs.
 */
OwnershipType IsMineScriptDetailed(const CKeyStore& store, const CScript& script, bool& isInvalid,
                                   SignatureVersion sigVersion);
/** IsMineScriptDetailed without the flag. */
OwnershipType IsMineScript(const CKeyStore& store, const CScript& script, SignatureVersion sigVersion);

/** IsMineScriptDetailed of the destination's output script. */
OwnershipType IsMineDestinationDetailed(const CKeyStore& store, const CTxDestination& destination, bool& isInvalid,
                                        SignatureVersion sigVersion);
OwnershipType IsMineDestination(const CKeyStore& store, const CTxDestination& destination,
                                SignatureVersion sigVersion);

/** How many of the public keys (as bytes) have a private key in store. */
unsigned int CountKnownKeys(const std::vector<std::vector<unsigned char>>& publicKeys, const CKeyStore& store);

#endif // YELT_SIGNING_OWNERSHIP_H
