/*
 * Turns wallet transactions into JSON history entries and answers three read-only commands with
 * them. AppendTxHistoryEntries splits one transaction into an object per sent and received output
 * and, in long form, has WalletTxSummaryToJson add the members of the whole transaction to each.
 * The commands differ in what they feed it: listtransactions walks the wallet's order from the
 * newest item until its window is covered, listsinceblock scans the whole wallet by depth, and
 * gettransaction looks up one id. Each waits for the chain sync first and then holds one lock
 * until it returns, so depths and wallet pointers stay consistent within a reply.
 */
#include <rpcwallet/history.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/rbf.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_args.h>
#include <rpcwallet/wallet_commands.h>
#include <signing/ownership.h>
#include <storage/blockstore.h>
#include <util/bytetext.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads the pool, so the pool's lock is taken here, inside the locks the caller already holds.
// WalletTxSummaryToJson asks only for transactions that are not in a block.
const char* ReplaceabilityText(const CWalletTx& wtx)
{
    std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
    switch (GetReplaceabilityState(*wtx.tx, mempool)) {
    case ReplaceabilityState::Unknown:
        return "unknown";
    case ReplaceabilityState::Replaceable:
        return "yes";
    case ReplaceabilityState::Final:
        break;
    }
    return "no";
}

// Two things set the flag: the transaction spends watched coins, which then holds for each of its
// entries, or this one output pays a watched destination. The caller works out watchDebit once per
// transaction. Ownership is a set of bits, hence the mask.
bool InvolvesWatchOnly(const CWallet& wallet, bool watchDebit, const CTxDestination& destination)
{
    return watchDebit ||
           (IsMineDestination(wallet, destination, SIGNATURE_VERSION_LEGACY) & OWN_WATCH_ONLY) != 0;
}

/** The address-book name of the destination, when it has an entry. */
const std::string* AddressBookLabel(const CWallet& wallet, const CTxDestination& destination)
{
    // A null pointer keeps "no entry" apart from an entry with an empty name. The pointer leads
    // into the address book itself, so it may be used only while the wallet's lock is held.
    const auto it = wallet.mapAddressBook.find(destination);
    return it == wallet.mapAddressBook.end() ? nullptr : &it->second.strLabel;
}

/** The "*"-or-hash block argument read leniently; null for none. Throws -5 for an unknown block. */
const CBlockIndex* ReadSinceBlock(const UniValue& value)
{
    if (value.isNull()) return nullptr;
    const std::string& text = value.get_str();
    if (text.empty()) return nullptr;
    uint256 id;
    // The text is not checked here; text that names no known block shows up as the failed lookup
    // below.
    id.SetHexString(text);
    const CBlockIndex* entry = LookupBlockIndex(id);
    if (entry == nullptr) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return entry;
}

// Null, which is also what a missing argument reads as, means spendable coins only. A value that
// is not a boolean makes get_bool throw.
OwnershipFilter FilterFor(const UniValue& includeWatchOnly)
{
    return !includeWatchOnly.isNull() && includeWatchOnly.get_bool() ? OWNERSHIP_ALL : OWNERSHIP_SPENDABLE;
}

// The window is counted from the newest entry, but the reply runs from oldest to newest. The items
// are therefore gathered newest first and turned round at the end.
UniValue listtransactions(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 4) {
        throw std::runtime_error(
            "listtransactions ( \"account\" count skip include_watchonly)\n"
            "\nReturns up to 'count' most recent transactions skipping the first 'from' transactions for account 'account'.\n"
            "\nArguments:\n"
            "1. \"account\"    (string, optional) DEPRECATED. The account name. Should be \"*\".\n"
            "2. count          (numeric, optional, default=10) The number of transactions to return\n"
            "3. skip           (numeric, optional, default=0) The number of transactions to skip\n"
            "4. include_watchonly (bool, optional, default=false) Include transactions to watch-only addresses (see 'importaddress')\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"account\":\"accountname\",       (string) DEPRECATED. The account name associated with the transaction.\n"
            "    \"address\":\"address\",    (string) The address of the transaction. Not present for move transactions.\n"
            "    \"yelt\":\"new: id\",        (string) The key-value operation and its namespace, for key-value outputs.\n"
            "    \"category\":\"send|receive|move|generate|immature|orphan\", (string) The transaction category.\n"
            "    \"amount\": x.xxx,          (numeric) The amount in YQC. Negative for the 'send' category; 0 for key-value outputs.\n"
            "    \"label\": \"label\",       (string) The label of the address, when it has an address-book entry.\n"
            "    \"vout\": n,                (numeric) the vout value\n"
            "    \"fee\": x.xxx,             (numeric) The amount of the fee in YQC, negative; 'send' only.\n"
            "    \"confirmations\": n,       (numeric) The number of confirmations; negative when it conflicts with the chain.\n"
            "    \"trusted\": xxx,           (bool) Whether the transaction is trusted; unconfirmed only.\n"
            "    \"blockhash\": \"hashvalue\", (string) The block hash containing the transaction.\n"
            "    \"blockindex\": n,          (numeric) The index of the transaction in the block that includes it.\n"
            "    \"blocktime\": xxx,         (numeric) The block time in seconds since epoch (1 Jan 1970 GMT).\n"
            "    \"txid\": \"transactionid\", (string) The transaction id.\n"
            "    \"walletconflicts\": [...],  (array) Wallet transactions spending an output it spends too.\n"
            "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (midnight Jan 1 1970 GMT).\n"
            "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (midnight Jan 1 1970 GMT).\n"
            "    \"bip125-replaceable\": \"yes|no|unknown\", (string) Whether this transaction could be replaced.\n"
            "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n"
            "    \"otheraccount\": \"accountname\",  (string) DEPRECATED. For the 'move' category of transactions.\n"
            "    \"abandoned\": xxx          (bool) 'send' only: whether the transaction was abandoned.\n"
            "  }\n"
            "]\n"
            "\nExamples:\n"
            "\nList the most recent 10 transactions in the systems\n" +
            BuildCliExample("listtransactions", "") + "\nList transactions 100 to 120\n" +
            BuildCliExample("listtransactions", "\"*\" 20 100") + "\nAs a json rpc call\n" +
            BuildCurlExample("listtransactions", "\"*\", 20, 100"));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    // Holds the locks that AppendTxHistoryEntries expects of its callers until the return. The
    // wait above comes first so that it runs without them.
    WalletCommandLock lock(*wallet);

    std::string account = "*";
    // Indexing past the end of the parameter array gives null, so one isNull test covers both a
    // missing argument and an explicit null.
    if (!request.params[0].isNull()) account = request.params[0].get_str();
    const int count = request.params[1].isNull() ? 10 : request.params[1].get_int();
    const int skipArg = request.params[2].isNull() ? 0 : request.params[2].get_int();
    const OwnershipFilter filter = FilterFor(request.params[3]);
    // Both signs are checked after every argument has been read, so an argument of the wrong type
    // is reported before a negative number.
    if (count < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Negative count");
    if (skipArg < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Negative from");

    // Newest first until the window is covered; one item may give several entries.
    const int64_t wanted = static_cast<int64_t>(count) + skipArg;
    UniValue newestFirst(UniValue::VARR);
    for (auto it = wallet->mapOrderedItems.rbegin(); it != wallet->mapOrderedItems.rend(); ++it) {
        // Entries are counted, not transactions, and only between items, so the list may
        // overshoot: count 10 and skip 5 want 15, and an item with 3 entries that starts at 14
        // leaves 17. The sum is kept in 64 bits because two large int values could overflow an
        // int.
        if (static_cast<int64_t>(newestFirst.size()) >= wanted) break;
        // An ordered item carries a pointer to a wallet transaction and one to an accounting
        // entry; whichever is null is passed over.
        if (const CWalletTx* wtx = it->second.first) {
            AppendTxHistoryEntries(*wallet, *wtx, account, 0, true, newestFirst, filter);
        }
        if (const CAccountEntry* entry = it->second.second) AccountEntryToJson(*entry, account, newestFirst);
    }

    size_t begin = 0;
    size_t end = 0;
    // Cuts the skipped entries and the overshoot from the gathered list. The bounds are half-open,
    // counted from the newest entry.
    HistoryWindowBounds(newestFirst.size(), count, skipArg, begin, end);
    const std::vector<UniValue>& items = newestFirst.getValues();
    UniValue result(UniValue::VARR);
    // Copies backwards to put the oldest entry first: bounds 5 and 15 give items 14 down to 5. The
    // index runs one ahead because an unsigned value cannot drop below 0; equal bounds give an
    // empty array.
    for (size_t i = end; i > begin; --i) result.push_back(items[i - 1]);
    return result;
}

// Builds three things: entries for transactions newer than the given block, entries for the blocks
// between it and the active chain if it was reorganised away, and a block hash to start the next
// call from.
UniValue listsinceblock(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 4) {
        throw std::runtime_error(
            "listsinceblock ( \"blockhash\" target_confirmations include_watchonly include_removed )\n"
            "\nGet all transactions in blocks since block [blockhash], or all transactions if omitted.\n"
            "If \"blockhash\" is no longer a part of the main chain, transactions from the fork point onward are\n"
            "included. Additionally, if include_removed is set, transactions affecting the wallet which were\n"
            "removed are returned in the \"removed\" array.\n"
            "\nArguments:\n"
            "1. \"blockhash\"            (string, optional) The block hash to list transactions since\n"
            "2. target_confirmations:    (numeric, optional, default=1) Return the nth block hash from the main chain.\n"
            "                            e.g. 1 would mean the best block hash. Note: this is not used as a filter,\n"
            "                            but only affects [lastblock] in the return value\n"
            "3. include_watchonly:       (bool, optional, default=false) Include transactions to watch-only addresses (see 'importaddress')\n"
            "4. include_removed:         (bool, optional, default=true) Show transactions that were removed due to a\n"
            "                            reorg in the \"removed\" array (not guaranteed to work on pruned nodes)\n"
            "\nResult:\n"
            "{\n"
            "  \"transactions\": [ history entries as listtransactions gives them ],\n"
            "  \"removed\": [ the same, of the wallet transactions of the blocks a reorganisation removed;\n"
            "               shown only when include_removed is true ],\n"
            "  \"lastblock\": \"lastblockhash\"  (string) The hash of the block (target_confirmations-1) from the best\n"
            "                                block on the main chain. This is typically used to feed back into\n"
            "                                listsinceblock the next time you call it.\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("listsinceblock", "") +
            BuildCliExample("listsinceblock", "\"blockhash\" 6") +
            BuildCurlExample("listsinceblock", "\"blockhash\", 6"));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    // The ownership filter is read first, then the block, its target and the removed flag.
    const OwnershipFilter filter = FilterFor(request.params[2]);
    const CBlockIndex* given = ReadSinceBlock(request.params[0]);
    const CBlockIndex* reference = nullptr;
    // The given block may have left the active chain. The reference is then the last block both
    // branches share; otherwise the two are the same and nothing counts as removed.
    if (given != nullptr) reference = chainActive.Includes(given) ? given : chainActive.FindForkPoint(given);
    int targetConfirmations = 1;
    if (!request.params[1].isNull()) {
        targetConfirmations = request.params[1].get_int();
        // A target of 0 would ask for the block above the tip.
        if (targetConfirmations < 1) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter");
    }
    const bool includeRemoved = request.params[3].isNull() || request.params[3].get_bool();

    // Example: with the tip at 100 and the reference at 98 the limit is 3. A transaction in block
    // 98 has depth 3 and is left out, one in block 99 has depth 2 and is listed. A reference on
    // the active chain gives at least 1, so -1 is free to mean no limit.
    const int depthLimit = reference != nullptr ? chainActive.Height() + 1 - reference->nHeight : -1;
    UniValue transactions(UniValue::VARR);
    for (const auto& item : wallet->mapWallet) {
        const CWalletTx& wtx = item.second;
        // Unconfirmed transactions and those conflicting with the chain have depths of 0 or less,
        // so they pass under whatever limit is set. The order is that of the map, which is keyed
        // by transaction id, not the wallet order of listtransactions.
        if (depthLimit == -1 || wtx.GetChainDepth() < depthLimit) {
            AppendTxHistoryEntries(*wallet, wtx, "*", 0, true, transactions, filter);
        }
    }

    UniValue removed(UniValue::VARR);
    // Walks back from the given block and stops before the shared one: given 102 on a branch that
    // left the chain at 100, it reads 102 and then 101. Without include_removed no block is read
    // from disk.
    for (const CBlockIndex* entry = given; includeRemoved && entry != nullptr && entry != reference;
         entry = entry->pprev) {
        CBlock block;
        // One unreadable block fails the whole command, so a client never takes a partial
        // "removed" list for a complete one.
        if (!ReadBlockFromDisk(block, entry, GetGlobalChainParams().GetConsensus())) {
            throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "Can't read block from disk");
        }
        for (const CTransactionHandle& tx : block.vtx) {
            const auto found = wallet->mapWallet.find(tx->GetHash());
            if (found == wallet->mapWallet.end()) continue;
            // A removed transaction may now conflict with the chain and have a negative depth, and
            // a minimum of 0 would hide its receive entries. One that was mined again or is
            // unconfirmed can appear in both arrays.
            AppendTxHistoryEntries(*wallet, found->second, "*", REMOVED_ENTRIES_MIN_DEPTH, true, removed, filter);
        }
    }

    // With the tip at 100, target 1 gives block 100 and target 6 gives block 95. Feeding 95 into
    // the next call lists blocks 96 and up again, so a client sees a transaction repeatedly until
    // it is deep enough. A target beyond the start of the chain finds no block and yields a zero
    // hash.
    const CBlockIndex* last = chainActive.AtHeight(chainActive.Height() + 1 - targetConfirmations);
    UniValue result(UniValue::VOBJ);
    result.pushKV("transactions", transactions);
    // When asked for, the member is present even if empty, so a client can tell "nothing removed"
    // from "not requested".
    if (includeRemoved) result.pushKV("removed", removed);
    result.pushKV("lastblock", last != nullptr ? last->GetBlockHash().HexText() : uint256().HexText());
    return result;
}

// Puts the totals and the summary members on the outer object and the single outputs under
// "details". The amounts follow the ownership filter, so the same transaction can show other
// totals once watch-only coins are included.
UniValue gettransaction(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "gettransaction \"txid\" ( include_watchonly )\n"
            "\nGet detailed information about in-wallet transaction <txid>\n"
            "\nArguments:\n"
            "1. \"txid\"                  (string, required) The transaction id\n"
            "2. \"include_watchonly\"     (bool, optional, default=false) Whether to include watch-only addresses in balance calculation and details[]\n"
            "\nResult:\n"
            "{\n"
            "  \"amount\" : x.xxx,        (numeric) The transaction amount in YQC\n"
            "  \"fee\": x.xxx,            (numeric) The amount of the fee in YQC, negative; only for a transaction\n"
            "                           that spends the wallet's coins. Key-value outputs count as outputs here.\n"
            "  \"confirmations\" : n,     (numeric) The number of confirmations\n"
            "  \"blockhash\" : \"hash\",  (string) The block hash\n"
            "  \"blockindex\" : xx,       (numeric) The index of the transaction in the block that includes it\n"
            "  \"blocktime\" : ttt,       (numeric) The time in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"txid\" : \"transactionid\",   (string) The transaction id.\n"
            "  \"time\" : ttt,            (numeric) The transaction time in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"timereceived\" : ttt,    (numeric) The time received in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"bip125-replaceable\": \"yes|no|unknown\",  (string) Whether this transaction could be replaced\n"
            "  \"details\" : [ history entries without the members above ],\n"
            "  \"hex\" : \"data\"         (string) Raw data for transaction\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            BuildCliExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\" true") +
            BuildCurlExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    uint256 txid;
    // Malformed text is not reported separately; it ends in the same error as an id the wallet
    // does not hold.
    txid.SetHexString(request.params[0].get_str());
    const OwnershipFilter filter = FilterFor(request.params[1]);
    const CWalletTx* wtx = wallet->LookupWalletTx(txid);
    if (wtx == nullptr) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    }

    const CAmount credit = wtx->GetCachedCredit(filter);
    const CAmount debit = wtx->GetCachedDebit(filter);
    const CAmount net = credit - debit;
    // Here key-value outputs count as outputs; the details' split leaves them out.
    const CAmount fee = debit > 0 ? wtx->tx->GetValueOut(false) - debit : 0;

    UniValue entry(UniValue::VOBJ);
    // Example: 10 coins spent, 3 back as change and 6.9 paid away. The net is 3 - 10 = -7 and the
    // fee 9.9 - 10 = -0.1, so the amount is -7 + 0.1 = -6.9, the payment without its fee. With no
    // debit the fee is 0 and the amount is simply the credit.
    entry.pushKV("amount", AmountToJson(net - fee));
    if (debit > 0) entry.pushKV("fee", AmountToJson(fee));
    WalletTxSummaryToJson(*wtx, entry);
    UniValue details(UniValue::VARR);
    // The short form is used because the summary members already stand on the outer object and
    // would otherwise repeat in every detail.
    AppendTxHistoryEntries(*wallet, *wtx, "*", 0, false, details, filter);
    entry.pushKV("details", details);
    entry.pushKV("hex", EncodeTransactionHex(*wtx->tx, GetRPCSerializationFlags()));
    return entry;
}

// The argument names stand in the order in which the commands read their parameters by index.
const CRPCCommand HISTORY_ROWS[] = {
    {"wallet", "gettransaction", &gettransaction, {"txid", "include_watchonly"}},
    {"wallet", "listsinceblock", &listsinceblock, {"blockhash", "target_confirmations", "include_watchonly", "include_removed"}},
    {"wallet", "listtransactions", &listtransactions, {"account", "count", "skip", "include_watchonly"}},
};

} // namespace

// The depth is read once and decides the block members, the trust flag and the replaceability
// text, so these agree with the reported confirmations.
void WalletTxSummaryToJson(const CWalletTx& wtx, UniValue& entry)
{
    const int depth = wtx.GetChainDepth();
    entry.pushKV("confirmations", depth);
    if (wtx.IsCoinBase()) entry.pushKV("generated", true);
    if (depth > 0) {
        entry.pushKV("blockhash", wtx.hashBlock.HexText());
        entry.pushKV("blockindex", wtx.nBlockPosition);
        const CBlockIndex* block = LookupBlockIndex(wtx.hashBlock);
        // A block missing from the index gives a time of 0, so the member is present for every
        // transaction with a positive depth.
        entry.pushKV("blocktime", block != nullptr ? block->GetBlockTime() : int64_t{0});
    } else {
        entry.pushKV("trusted", wtx.IsTrustedForSpending());
    }
    entry.pushKV("txid", wtx.GetHash().HexText());
    UniValue conflicts(UniValue::VARR);
    for (const uint256& id : wtx.ListConflictingTxs()) conflicts.push_back(id.HexText());
    entry.pushKV("walletconflicts", conflicts);
    entry.pushKV("time", static_cast<int64_t>(wtx.GetDisplayTime()));
    entry.pushKV("timereceived", static_cast<int64_t>(wtx.nReceivedTime));
    // A transaction in a block can no longer be replaced in the pool, so the answer is fixed and
    // the pool's lock is not taken.
    entry.pushKV("bip125-replaceable", depth > 0 ? "no" : ReplaceabilityText(wtx));
    for (const auto& item : wtx.mapValue) {
        // A name that is not UTF-8 is damage, not one of ours: the reply
        // leaves it out (a value's bad bytes the reply's writer replaces).
        if (ToValidUtf8(item.first) != item.first) continue;
        entry.pushKV(item.first, item.second);
    }
}

// Send entries come before receive entries, and an output the wallet pays to itself can give one
// of each. As listtransactions reverses the gathered list, its reply shows a transaction's receive
// entries ahead of its send entries.
void AppendTxHistoryEntries(const CWallet& wallet, const CWalletTx& wtx, const std::string& account, int minDepth,
                            bool longForm, UniValue& entries, OwnershipFilter filter)
{
    std::list<CTxOutputEntry> received;
    std::list<CTxOutputEntry> sent;
    CAmount fee = 0;
    std::string sentAccount;
    wtx.GetAmounts(received, sent, fee, sentAccount, filter);

    const bool allAccounts = account == "*";
    // Asked with the watch-only filter whatever filter the caller passed, so the entries carry the
    // watch-only mark even when only spendable coins were requested.
    const bool watchDebit = wtx.GetCachedDebit(OWNERSHIP_WATCH_ONLY) > 0;

    // The sending account belongs to the transaction as a whole, so one test covers all its send
    // entries. They ignore minDepth, which limits receive entries only.
    if (!sent.empty() && (allAccounts || account == sentAccount)) {
        for (const CTxOutputEntry& out : sent) {
            UniValue entry(UniValue::VOBJ);
            if (InvolvesWatchOnly(wallet, watchDebit, out.destination)) entry.pushKV("involvesWatchonly", true);
            entry.pushKV("account", sentAccount);
            PushAddressIfValid(entry, out.destination);
            if (!out.operationLabel.empty()) entry.pushKV("yelt", out.operationLabel);
            entry.pushKV("category", "send");
            entry.pushKV("amount", AmountToJson(-out.amount));
            if (const std::string* label = AddressBookLabel(wallet, out.destination)) entry.pushKV("label", *label);
            entry.pushKV("vout", out.outputIndex);
            // This is the fee of the whole transaction, repeated on each send entry: two outputs
            // and a fee of 0.1 give two entries with -0.1 each, so adding them up would count it
            // twice.
            entry.pushKV("fee", AmountToJson(-fee));
            if (longForm) WalletTxSummaryToJson(wtx, entry);
            // Pushed after the summary, so a value-map entry of the same name cannot replace it.
            entry.pushKV("abandoned", wtx.IsAbandoned());
            entries.push_back(entry);
        }
    }

    if (received.empty()) return;
    const int depth = wtx.GetChainDepth();
    // With a minimum of 0, a transaction that conflicts with the chain has a negative depth and
    // shows no receive entries, while its send entries are already in the list.
    if (depth < minDepth) return;
    for (const CTxOutputEntry& out : received) {
        const std::string* label = AddressBookLabel(wallet, out.destination);
        // An output whose destination is not in the address book belongs to the account with the
        // empty name, so asking for that account lists it.
        const std::string outputAccount = label != nullptr ? *label : std::string();
        if (!allAccounts && outputAccount != account) continue;
        UniValue entry(UniValue::VOBJ);
        if (InvolvesWatchOnly(wallet, watchDebit, out.destination)) entry.pushKV("involvesWatchonly", true);
        entry.pushKV("account", outputAccount);
        PushAddressIfValid(entry, out.destination);
        if (!out.operationLabel.empty()) entry.pushKV("yelt", out.operationLabel);
        const char* category = "receive";
        // Only coinbases get a category of their own. The depth is tested first because one
        // outside the chain is not on its way to maturity; inside the chain it is "immature" until
        // no blocks are left to wait for.
        if (wtx.IsCoinBase()) {
            if (depth <= 0) {
                category = "orphan";
            } else if (wtx.BlocksToMaturity() > 0) {
                category = "immature";
            } else {
                category = "generate";
            }
        }
        entry.pushKV("category", category);
        entry.pushKV("amount", AmountToJson(out.amount));
        // An entry with an empty name still shows an empty label, while a destination without an
        // entry shows none, although "account" is empty for both.
        if (label != nullptr) entry.pushKV("label", *label);
        entry.pushKV("vout", out.outputIndex);
        if (longForm) WalletTxSummaryToJson(wtx, entry);
        entries.push_back(entry);
    }
}

// The array has static storage, so the returned rows stay valid for as long as the program runs.
WalletCommandRows HistoryCommandRows() { return WalletCommandRows{HISTORY_ROWS, std::size(HISTORY_ROWS)}; }
