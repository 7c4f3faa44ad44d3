// The public key-value read commands (category "yeltcoin" and "netdb").
//
// They read pcoinsTip under cs_main and, through a hook that start-up
// installs (the pool lives in a higher layer), the pool's pending
// key-value operations. The pool lock and cs_main are never held together.
#ifndef YELT_NETDB_NETDB_RPC_H
#define YELT_NETDB_NETDB_RPC_H

#include <coins/yeltcache.h>

#include <univalue.h>

#include <functional>
#include <string>

class CRPCCommandTable;

// Finds the newest pending operation of (namespace, key): true with its
// value (empty for a pending delete). The hook takes the pool's lock itself.
using PendingKeyValueLookup =
    std::function<bool(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value)>;
void SetPendingKeyValueLookup(PendingKeyValueLookup lookup);

// Longest regular expression yelt_filter compiles.
static constexpr size_t MAX_FILTER_PATTERN_LENGTH = 256;

std::string KeyValueResultHelp(const std::string& indent, const std::string& separator);
UniValue MakeKeyValueEntry(const YeltBytes& key, const YeltBytes& value);
UniValue MakeKeyValueEntryDetailed(const YeltBytes& key, const CYeltRecord& record, const YeltBytes& ns);
// Hex text (either case, odd last digit ignored) to base58check text.
std::string RawIdToBase58(const std::string& hexText);

void RegisterNetdbPublicRpcCommands(CRPCCommandTable& table);

#endif
