// The utility and control commands' services to other command units: the
// public-key and multisig argument routines, the signed-message hash and the
// address description of validateaddress.
#ifndef YELT_RPCNODE_MISC_H
#define YELT_RPCNODE_MISC_H

#include <script/pubkey.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/uint256.h>

#include <string>
#include <vector>

#include <univalue.h>

class CKeyStore;

/**
 * A fully valid public key (33 or 65 bytes, a point of the curve) from hex
 * text. Throws -5 "Invalid public key: <text>" otherwise.
 */
CPubKey PubKeyFromHex(const std::string& text);

/**
 * The full public key store holds for an address. Throws -5 for an invalid
 * address, an address that names no key or a key the store lacks, and -32603
 * "Wallet contains an invalid public key" for a stored key that is not a
 * point.
 */
CPubKey PubKeyFromAddress(const CKeyStore& store, const std::string& text);

/**
 * The standard required-of-n multisig script. Throws -8 for required below 1,
 * fewer keys than required or more than 16 keys.
 */
CScript BuildMultisigRedeemScript(int required, const std::vector<CPubKey>& keys);

/** The hash that signed messages sign: double SHA-256 of the magic and the message, each length-prefixed. */
uint256 SignedMessageHash(const std::string& message);

/**
 * The description members of a destination (validateaddress), using store
 * (may be null) for the public keys and redeem scripts it holds.
 */
UniValue DescribeDestination(const CKeyStore* store, const CTxDestination& destination);

#endif
