// The argument readers of sendtoaddress, sendmany, lockunspent,
// addmultisigaddress and importmulti, and of the commands' file paths: what each command takes from its
// parameters before it asks its wallet anything. Each reads in the
// command's own order and throws the command's errors, JSON-RPC error
// objects, and the JSON reader's type errors as std::runtime_error.
//
// Pure functions of their arguments, the selected network and the wallet
// settings (the defaults of CCoinControlOptions, the fee estimator's
// longest target); any thread. ReadMultisigKeys reads the key store it is
// given, under whatever lock the caller holds for it.
#ifndef YELT_RPCWALLET_COMMAND_ARGS_H
#define YELT_RPCWALLET_COMMAND_ARGS_H

#include <primitives/transaction.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/amount.h>
#include <wallet/coincontrol.h>

#include <univalue.h>

#include <map>
#include <string>
#include <vector>

class CKeyStore;

/** sendtoaddress's arguments. */
struct SendToAddressArgs {
    CTxDestination destination;
    CAmount amount = 0;
    /** "comment" and "to", each only when given and not empty. */
    std::map<std::string, std::string> notes;
    bool subtractFee = false;
    CCoinControlOptions options;
};

/**
 * In position order: -5 "Invalid address"; the amount's -3 errors and -3
 * "Invalid amount for send" for 0 or less; the comments; the subtract
 * flag; "replaceable", then -8 "Invalid conf_target, must be between 1 -
 * <n>", then -8 "Invalid estimate_mode parameter".
 */
SendToAddressArgs ReadSendToAddressArgs(const UniValue& params);

/** One payee of sendmany. */
struct SendManyPayee {
    CTxDestination destination;
    CScript script;
    CAmount amount = 0;
    bool subtractFee = false;
};

/** sendmany's arguments. */
struct SendManyArgs {
    std::string account;
    int minDepth = 1;
    /** "comment" only when given and not empty. */
    std::map<std::string, std::string> notes;
    CCoinControlOptions options;
    /** In the order of the amounts object's keys. */
    std::vector<SendManyPayee> payees;
    /** Their sum, within the money range. */
    CAmount total = 0;
};

/**
 * The account (-11 "Invalid account name" for "*"), the amounts object,
 * minconf, the comment, the subtractfeefrom array and the fee options as
 * for sendtoaddress; then per key of the amounts, in order: -5 "Invalid
 * Yeltcoin address: <key>", -8 "Invalid parameter, duplicated address:
 * <key>", the amount's -3 errors, -3 "Invalid amount for send", -3
 * "Amount out of range" for a total beyond the money range. A payee
 * subtracts the fee when an element of subtractfeefrom, each read as a
 * string, equals its key.
 */
SendManyArgs ReadSendManyArgs(const UniValue& params);

/**
 * One element of lockunspent's array, as far as it can be checked without
 * the wallet: an object (the JSON reader's error otherwise) whose "txid"
 * is a string and "vout" a number (-3 "Missing <key>", -3 "Expected type
 * <type> for <key>, got <type>"), -8 "Invalid parameter, expected hex
 * txid", -8 "Invalid parameter, vout must be positive" (0 is accepted).
 */
COutPoint ReadLockUnspentOutput(const UniValue& element);

/**
 * addmultisigaddress's keys (an array, each a string): a text of 66 or 130
 * hex digits is a public key (-5 "Invalid public key: <text>" unless fully
 * valid); any other text is an address whose public key the store holds
 * (-5 "Invalid address: <text>", -5 "<text> does not refer to a key", -5
 * "no full public key for address <text>", -32603 "Wallet contains an
 * invalid public key").
 */
std::vector<CPubKey> ReadMultisigKeys(const CKeyStore& store, const UniValue& keys);

/**
 * A private-key text of the selected network: -5 "Invalid private key
 * encoding", -5 "Private key outside allowed range".
 */
CKey ReadPrivateKey(const std::string& text);

/** The members of one importmulti request that are read before anything is imported. */
struct MultiImportRequest {
    bool isHexScript = false;
    CScript script;
    /** CNoDestination for a hex script. */
    CTxDestination destination;
    std::string redeemScriptHex;
    std::vector<std::string> pubkeys;
    std::vector<std::string> keys;
    bool internal = false;
    bool watchOnly = false;
    /** Empty when "internal" is set. */
    std::string label;
};

/**
 * -8 "Invalid scriptPubKey" for a script that is neither a string nor an
 * object with "address"; the members' types (the JSON reader's errors);
 * -5 "Invalid scriptPubKey" for text that is no hex, -5 "Invalid address";
 * -8 "Incompatibility found between watchonly and keys", -8
 * "Incompatibility found between internal and label", -8 "Internal must
 * be set for hex scriptPubKey". "timestamp" is not read here.
 */
MultiImportRequest ReadMultiImportRequest(const UniValue& request);

/**
 * A file path parameter (backupwallet, dumpwallet, importwallet). A NUL
 * anywhere is refused with -8: the system would end the name there and use
 * another file than the one given. A non-string is the JSON reader's error.
 */
std::string ReadPathParam(const UniValue& value);

#endif // YELT_RPCWALLET_COMMAND_ARGS_H
