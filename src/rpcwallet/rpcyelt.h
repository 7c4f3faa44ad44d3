// The key-value wallet commands' frame: the table and its registration, the
// reserved keys, limits and amount, and the steps of the key-value write
// path that every writing command takes in order (argument types, initial
// sync, safe mode, the namespace id, lengths, reserved keys, existence,
// unlock, the namespace's kind, its coin, the operation address, the send).
// Each step throws the JSON-RPC error the commands share; a command with
// its own words passes them in.
//
// Thread-safety: RPC worker threads. Each helper takes the locks it names
// and releases them before it returns, unless it says otherwise.
#ifndef YELT_RPCWALLET_RPCYELT_H
#define YELT_RPCWALLET_RPCYELT_H

#include <coins/yeltcache.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/amount.h>

#include <univalue.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CCoinsView;
class CRPCCommandTable;
class CPubKey;
class CReserveKey;
class CWallet;
class JSONRPCRequest;
struct WalletCommandRows;

/** The value of the key-value output of every writing command; the fee comes on top. */
static constexpr CAmount YELT_OP_AMOUNT = 1000000;

/** Byte limits of the commands' arguments: a name or alias, a key, a value. */
static constexpr size_t MAX_YELT_NAME_ARG_BYTES = 255;
static constexpr size_t MAX_YELT_KEY_ARG_BYTES = 255;
static constexpr size_t MAX_YELT_VALUE_ARG_BYTES = 3072;

/** Reserved keys and markers. */
extern const std::string YELT_NAME_KEY;     // "_YELT_NAME_", the registration record
extern const std::string OVC_NAME_KEY;      // "_OVC_NAME_", marks an OVC list
extern const std::string OVR_NAME_KEY;      // "_OVR_NAME_", marks an OVR list
extern const std::string DEFAULT_LIST_APP;  // "VLAN"

/** Placeholder ids of the create commands; the wallet core puts the derived id in their place. */
extern const std::string YELT_PLACEHOLDER_ID; // "___DUMMY_YELTID___"
extern const std::string OVC_PLACEHOLDER_ID;  // "___DUMMY_OVCID___"
extern const std::string OVR_PLACEHOLDER_ID;  // "___DUMMY_OVRID___"
static constexpr size_t YELT_PLACEHOLDER_LENGTH = 18;
static constexpr size_t OVC_PLACEHOLDER_LENGTH = 17;
static constexpr size_t OVR_PLACEHOLDER_LENGTH = 17;

/** Adds the rows of the key-value wallet command table that are built, in the table's order. */
void RegisterYeltRpcCommands(CRPCCommandTable& table);

/**
 * Whether the whole text is four dot-separated groups of one to three
 * digits followed by any number of ":" and digits. No range check, no
 * trimming: "999.999.999.999" and "1.2.3.4:80:90" pass, " 1.2.3.4" fails.
 */
[[nodiscard]] bool IsIpv4AddressText(const std::string& text);

/** The bytes of a string argument, unchanged. */
YeltBytes ArgBytes(const std::string& text);

/**
 * Step 3: every given parameter is a JSON string; an optional trailing one
 * is checked only when present. Throws -3 "Expected type string, got ...".
 */
void CheckYeltParamTypes(const UniValue& params);

/** The arguments of yelt_put after steps 6 and 7 (the types checked before). */
struct YeltPutArgs {
    std::string idText; // as the caller wrote it
    YeltBytes ns;
    YeltBytes key;
    YeltBytes value;
    std::optional<std::string> address;
};

/**
 * Steps 6 and 7 of yelt_put: -8 "invalid yelt id", "the key is too long",
 * "the value is too long". REQUIRES: 3 or 4 string parameters.
 */
YeltPutArgs ParseYeltPutArgs(const UniValue& params);

/** The arguments of yelt_delete after steps 6 to 8. */
struct YeltDeleteArgs {
    std::string idText;
    YeltBytes ns;
    YeltBytes key;
};

/**
 * Steps 6 to 8 of yelt_delete: -8 "invalid namespace id", "the key is too
 * long", "_YELT_NS_ cannot be deleted". REQUIRES: 2 string parameters.
 */
YeltDeleteArgs ParseYeltDeleteArgs(const UniValue& params);

/** The name of a create command: -8 "the name is too long" beyond 255 bytes. REQUIRES: 1 string parameter. */
std::string ParseYeltCreateName(const UniValue& params);

/**
 * The namespace filter of yelt_pending: none without a parameter; else -3
 * for a non-string and -8 "invalid namespace id". REQUIRES: at most 1 parameter.
 */
YeltBytes ParseYeltPendingFilter(const UniValue& params);

/** Step 4: -10 "yeltcoin is downloading blocks..." during initial block download. */
void RequireYeltChainSynced();

/**
 * Step 6: the 21 bytes of a namespace id of the selected network. Throws -8
 * with message when the text is not one.
 */
YeltBytes ParseYeltNamespaceId(const std::string& text, const std::string& message);

/** Step 7: -8 with message when the text is longer than limit bytes. */
void CheckYeltArgLength(const std::string& text, size_t limit, const std::string& message);

/** Step 8: -8 "_YELT_NS_ cannot be deleted" for the registration key. */
void RefuseRegistrationKeyDelete(const std::string& key);

/**
 * Step 9: whether the key exists for a delete: the newest pending operation
 * on it when the pool has one (a put, of any value, is present; a delete
 * is missing), else a confirmed record. Takes cs_main, then the pool lock.
 */
[[nodiscard]] bool YeltKeyExistsForDelete(const YeltBytes& ns, const YeltBytes& key);

/** What a namespace's confirmed records say of its kind. */
struct YeltNamespaceKind {
    bool hasRecords = false;
    bool isOvcList = false; // a "_OVC_NAME_" record
    bool isOvrList = false; // a "_OVR_NAME_" record
};

/**
 * Step 11 on the chain-state tip under cs_main: the namespace's kind markers,
 * each read directly, and whether it holds any confirmed record (the
 * registration record may have been deleted), one step of a key iterator;
 * so the time does not grow with the number of records the namespace holds.
 */
YeltNamespaceKind ReadYeltNamespaceKind(const YeltBytes& ns);
/** The same on a given view, which must be able to iterate keys. Caller holds what guards the view. */
YeltNamespaceKind ReadYeltNamespaceKind(const CCoinsView& view, const YeltBytes& ns);

/**
 * Step 12 and 13: the input spending the wallet's coin of the namespace
 * (its id text), sequence 0xFFFFFFFF. Throws -25 with message when the
 * wallet has none. Caller holds cs_main and the wallet lock, and keeps
 * them until the send, so no other write spends the coin in between.
 */
CTxIn FindYeltNamespaceInput(CWallet& wallet, const std::string& idText, const std::string& message);

/**
 * Step 14 without an address: reserves an internal key and returns the
 * P2SH-wrapped P2WPKH script of its id. Throws -12 "Error: Keypool ran out,
 * please call keypoolrefill first" when none can be reserved.
 */
CScript ReserveYeltOperationScript(CReserveKey& reserveKey);

/** The P2SH-wrapped P2WPKH script of a public key's id. */
CScript WrappedWitnessKeyScript(const CPubKey& pubkey);

/** Step 14 with an address: its script. Throws -5 "Invalid address". */
CScript ExplicitYeltOperationScript(const std::string& address);

/**
 * Step 16: pays YELT_OP_AMOUNT to the operation script through
 * SendScriptPayment, spending previous when given; the id of a
 * registration lands in namespaceId. Returns the new transaction's id.
 * Failures are SendScriptPayment's.
 */
uint256 SendYeltOperation(CWallet& wallet, const CScript& operation, const CTxIn* previous,
                          std::vector<unsigned char>& namespaceId);

/**
 * Keeps the reserved key of an operation that was sent already (sent names
 * it, as "transaction <txid> was sent"). Where the file refused to let the
 * key leave its pool, the file still lists the used key as unused, and a
 * restart may hand it out again: the answer is the file's error with that,
 * instead of a success.
 */
void KeepSentOperationKey(CWallet& wallet, CReserveKey& reserveKey, const std::string& sent);

/** Step 18: {"txid": hex}. */
UniValue YeltTxidReply(const uint256& txid);

/**
 * Steps 12 to 18 of a put or delete under one hold of cs_main and the
 * wallet lock, so no other write spends the namespace's coin in between:
 * the coin of idText (-25 with noCoinMessage when the wallet has none),
 * the operation address (address when given, -5 "Invalid address"; else a
 * reserved internal key, kept once sent), buildOperation's script sent
 * with YELT_OP_AMOUNT, and the {"txid"} reply.
 */
UniValue WriteYeltKeyOperation(CWallet& wallet, const std::string& idText, const std::string& noCoinMessage,
                               const std::optional<std::string>& address,
                               const std::function<CScript(const CScript& addressScript)>& buildOperation);

/** A message ending in "\nExamples:\n" and the command's own example line. */
std::string WithYeltExample(const std::string& message, const std::string& command, const std::string& exampleArgs);

/** Actors that no table registers (no RPC method reaches them). */
UniValue yelt_delete(const JSONRPCRequest& request);
UniValue ovc_list_all(const JSONRPCRequest& request);
UniValue ovr_list_all(const JSONRPCRequest& request);
UniValue yelt_group_join(const JSONRPCRequest& request);
UniValue yelt_group_leave(const JSONRPCRequest& request);

/** A list link's key: prefix ("_OVC_" or "_OVR_"), the name with its ASCII letters upper-cased, "_LIST_". */
std::string YeltListLinkKey(const std::string& prefix, const std::string& appName);

// The groups of the built key-value command units.
WalletCommandRows YeltCreateCommandRows();
WalletCommandRows YeltKeyCommandRows();
WalletCommandRows YeltNodeCommandRows();
WalletCommandRows YeltResourceCommandRows();
WalletCommandRows YeltLinkCommandRows();

#endif // YELT_RPCWALLET_RPCYELT_H
