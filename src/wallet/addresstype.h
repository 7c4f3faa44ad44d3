// The output types of new addresses and change, their option names, and
// the destinations a public key gives for each.
//
// Pure functions; any thread.
#ifndef YELT_WALLET_ADDRESSTYPE_H
#define YELT_WALLET_ADDRESSTYPE_H

#include <script/pubkey.h>
#include <script/standard.h>

#include <string>
#include <vector>

enum AddressType : int {
    ADDRESS_TYPE_NONE = 0,
    ADDRESS_TYPE_LEGACY = 1,
    ADDRESS_TYPE_P2SH_SEGWIT = 2,
    ADDRESS_TYPE_BECH32 = 3,
};

/**
 * "legacy", "p2sh-segwit" and "bech32" (exactly, case included) give their
 * types, the empty text gives def, anything else ADDRESS_TYPE_NONE.
 */
AddressType ParseAddressType(const std::string& text, AddressType def);

/** The option name of types 1 to 3. REQUIRES: one of them. */
const std::string& FormatAddressType(AddressType type);

/** OP_0 and the key's 20-byte id: the version-0 witness output of a key. */
CScript KeyWitnessProgram(const CPubKey& key);

/**
 * What to pay for the type: the key id (legacy, or any uncompressed key),
 * the script id of the key's witness program (p2sh-segwit) or the witness
 * key hash (bech32). REQUIRES: type is not ADDRESS_TYPE_NONE.
 */
CTxDestination GetDestinationForPubKey(const CPubKey& key, AddressType type);

/**
 * Every destination the key can be paid at: a compressed key's id, the
 * script id of its witness program and its witness key hash, in this order;
 * an uncompressed key's id only.
 */
std::vector<CTxDestination> GetAllDestinationsForPubKey(const CPubKey& key);

#endif // YELT_WALLET_ADDRESSTYPE_H
