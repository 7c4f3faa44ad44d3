// Wallet maintenance: generate, abandontransaction, rescanblockchain,
// resendwallettransactions, keypoolrefill and backupwallet.
#include <rpcwallet/maintenance_commands.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/mining.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/wallet_commands.h>
#include <script/reserve_script.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

// Turns the optional heights into block pointers. Without arguments the range starts at the
// genesis block and stop is left unset, which rescanblockchain treats as "up to the tip". The tip
// is recorded in either case, for the reply. On an empty chain start can be null, and the caller
// must test for that.
RescanRange ResolveRescanRange(const UniValue& params)
{
    // One hold of cs_main covers all lookups, so start, stop and tip come from the same state of
    // the chain. It is released on return, before the long scan begins.
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    RescanRange range;
    range.start = chainActive.Genesis();
    range.tip = chainActive.Tip();
    // Maps a height argument to its block in the active chain, or throws with the message for that
    // argument. Negative heights are sorted out first and never reach AtHeight; a height for which
    // the chain has no block ends in the same error.
    const auto blockAt = [](const UniValue& value, const char* message) {
        const int height = value.get_int();
        const CBlockIndex* block = height < 0 ? nullptr : chainActive.AtHeight(height);
        if (block == nullptr) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, message);
        return block;
    };
    // A null counts as omitted, so a caller can give a stop height alone by passing null for the
    // start.
    if (params.size() > 0 && !params[0].isNull()) range.start = blockAt(params[0], "Invalid start_height");
    if (params.size() > 1 && !params[1].isNull()) {
        range.stop = blockAt(params[1], "Invalid stop_height");
        // Equal heights are accepted, despite the wording of the message: 100 and 100 select a
        // single block, while 100 and 99 are refused.
        if (range.stop->nHeight < range.start->nHeight) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "stop_height must be greater then start_height");
        }
    }
    return range;
}

namespace {

// Keys added to the receiving pool per hold of the locks by keypoolrefill.
constexpr uint64_t KEYPOOL_REFILL_BATCH = 500;
// Between two batches, so that the calls waiting for the locks get them.
constexpr std::chrono::milliseconds KEYPOOL_REFILL_PAUSE{10};

UniValue generate(const JSONRPCRequest& request)
{
    // Reserves a script from the wallet to receive the block rewards and hands it to MineBlocks,
    // whose result is the reply. The handler itself takes no wallet lock, so it does not hold one
    // during the mining.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "generate nblocks ( maxtries )\n"
            "\nMine up to nblocks blocks immediately (before the RPC call returns) to an address in the wallet.\n"
            "\nArguments:\n"
            "1. nblocks      (numeric, required) How many blocks are generated immediately.\n"
            "2. maxtries     (numeric, optional) How many iterations to try (default = 1000000).\n"
            "\nResult:\n"
            "[ blockhashes ]     (array) hashes of blocks generated\n"
            "\nExamples:\n" +
            BuildCliExample("generate", "11"));
    }
    const int blockCount = request.params[0].get_int();
    uint64_t maxTries = 1000000;
    // A null keeps the default of 1000000. As an example of the conversion, -1 becomes
    // 18446744073709551615, which in practice is no limit.
    if (request.params.size() > 1 && !request.params[1].isNull()) {
        // Widened with its sign, as the count always was: a negative value is a huge count.
        maxTries = static_cast<uint64_t>(static_cast<int64_t>(request.params[1].get_int()));
    }
    // The wallet fills in the holder. A holder left null is reported as an exhausted keypool and
    // has to be tested first, since the next check reads through it. A holder with an empty script
    // is a separate, internal error.
    std::shared_ptr<CReserveScript> holder;
    wallet->ReserveMiningScript(holder);
    if (!holder) {
        throw MakeRPCErrorObject(RPC_ERR_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
    }
    if (holder->reserveScript.empty()) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "No coinbase script available");
    // The holder is passed on as a shared pointer, so the reserved script stays alive as long as
    // the mining code keeps a reference.
    return MineBlocks(holder, blockCount, maxTries, true);
}

UniValue abandontransaction(const JSONRPCRequest& request)
{
    // Marks one wallet transaction as abandoned. A successful call returns null, so the absence of
    // an error is the caller's only sign of success.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "abandontransaction \"txid\"\n"
            "\nMark in-wallet transaction <txid> as abandoned\n"
            "This will mark this transaction and all its in-wallet descendants as abandoned which will allow\n"
            "for their inputs to be respent.  It can be used to replace \"stuck\" or evicted transactions.\n"
            "It only works on transactions which are not included in a block and are not currently in the mempool.\n"
            "It has no effect on transactions which are already conflicted or abandoned.\n"
            "\nArguments:\n"
            "1. \"txid\"    (string, required) The transaction id\n"
            "\nResult:\n"
            "\nExamples:\n" +
            BuildCliExample("abandontransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));
    }
    ThrowIfSafeMode();
    // The wallet catches up with the chain before the locks are taken. Otherwise a transaction
    // mined a moment ago might still look unconfirmed here.
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    uint256 txid;
    txid.SetHexString(request.params[0].get_str());
    const CWalletTx* wtx = wallet->LookupWalletTx(txid);
    // Separates an id the wallet does not hold from a transaction it holds but refuses to abandon,
    // which is reported further down with another message.
    if (wtx == nullptr) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    // The wallet refuses what is mined or in the pool, whatever its mark, and
    // accepts an abandoned or conflicted one without change.
    bool refusedByFile = false;
    // A false result has two causes. The flag, which starts as false, tells a wallet file that
    // could not be written from a transaction that is not eligible, and the file error has to be
    // tested first or it would be reported as ineligibility.
    if (!wallet->AbandonWalletTx(txid, &refusedByFile)) {
        if (refusedByFile) throw WalletFileNotWritten(wallet->pwalletdbFile->FileName());
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment");
    }
    return NullUniValue;
}

UniValue rescanblockchain(const JSONRPCRequest& request)
{
    // Runs in the order reserve, resolve the heights, check for pruned blocks, scan, report. The
    // checks come before the scan so that a request that cannot be completed fails without having
    // scanned a part of the range.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 2) {
        throw std::runtime_error(
            "rescanblockchain (\"start_height\") (\"stop_height\")\n"
            "\nRescan the local blockchain for wallet related transactions.\n"
            "\nArguments:\n"
            "1. \"start_height\"    (numeric, optional) block height where the rescan should start\n"
            "2. \"stop_height\"     (numeric, optional) the last block height that should be scanned\n"
            "\nResult:\n"
            "{\n"
            "  \"start_height\"     (numeric) The block height where the rescan has started.\n"
            "  \"stop_height\"      (numeric) The height of the last rescanned block.\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("rescanblockchain", "100000 120000") +
            BuildCurlExample("rescanblockchain", "100000, 120000"));
    }
    // Claims the wallet's rescan before any other work, so a second request is turned away at
    // once. The reservation is a local object that lives until the handler returns or throws, and
    // the scan is given it as an argument.
    WalletRescanReservation reservation(*wallet);
    if (!reservation.reserve()) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET, "Wallet is currently rescanning. Abort existing rescan or wait.");
    }
    const RescanRange range = ResolveRescanRange(request.params);
    // The code below reads the start block's height without a further test, so a null start has to
    // leave here.
    if (range.start == nullptr) return NullUniValue; // no chain at all
    if (fPruneMode) {
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        // Walks back from the end of the range to its start by the pprev links and refuses the
        // request at the first block whose data is not on disk. For 100 to 103 it looks at 103,
        // 102, 101 and 100. With a start at height 0 the walk ends when pprev of the genesis block
        // is null.
        for (const CBlockIndex* block = range.stop ? range.stop : chainActive.Tip();
             block != nullptr && block->nHeight >= range.start->nHeight; block = block->pprev) {
            if ((block->nStatus & BLOCK_HAVE_DATA) == 0) {
                throw MakeRPCErrorObject(RPC_ERR_MISC, "Can't rescan beyond pruned data. Use RPC call "
                                                       "getblockchaininfo to determine your pruned height.");
            }
        }
    }
    // Returns the block at which the scan failed, or null. cs_main is not held by this handler at
    // this point: the hold of the pruning check ended with its block.
    const CBlockIndex* failed = wallet->ScanChainForWalletTxs(range.start, range.stop, reservation, true);
    if (failed != nullptr) throw MakeRPCErrorObject(RPC_ERR_MISC, "Rescan failed. Potentially corrupted data files.");
    // An abort does not show in the returned block, so the flag is asked separately. Without this
    // test a scan that was cut short would be reported as a complete one.
    if (wallet->fRescanAbortRequested) throw MakeRPCErrorObject(RPC_ERR_MISC, "Rescan aborted.");
    UniValue result(UniValue::VOBJ);
    result.pushKV("start_height", range.start->nHeight);
    // Without a stop height the reply names the tip recorded when the range was resolved, so
    // blocks that arrive during the scan do not change the number. The start height stands in if
    // there was no tip.
    const CBlockIndex* last = range.stop ? range.stop : range.tip;
    result.pushKV("stop_height", last ? last->nHeight : range.start->nHeight);
    return result;
}

UniValue resendwallettransactions(const JSONRPCRequest& request)
{
    // Hands the wallet's transactions to the connection manager and lists the ids that the wallet
    // reports back. The list is an empty array when nothing was sent.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error("resendwallettransactions\n"
                                 "Immediately re-broadcast unconfirmed wallet transactions to all peers.\n"
                                 "Intended only for testing; the wallet code periodically re-broadcasts\n"
                                 "automatically.\n"
                                 "Returns an RPC error if -walletbroadcast is set to false.\n"
                                 "Returns array of transaction ids that were re-broadcast.\n");
    }
    // Without peer-to-peer networking the pointer is empty. This is found out before the locks are
    // taken and before the raw pointer is passed to the wallet below.
    if (!g_connman) {
        throw MakeRPCErrorObject(RPC_ERR_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    WalletCommandLock lock(*wallet);
    if (!wallet->GetBroadcastTransactions()) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET,
                                 "Error: Wallet transaction broadcasting is disabled with -walletbroadcast");
    }
    UniValue result(UniValue::VARR);
    // The current time is given as the age limit, so a transaction does not have to have waited
    // for some period before it is sent again.
    for (const uint256& txid : wallet->RelayTxsOlderThan(CurrentTimeSeconds(), g_connman.get())) {
        result.push_back(txid.HexText());
    }
    return result;
}

UniValue keypoolrefill(const JSONRPCRequest& request)
{
    // Fills the pool in batches and gives up the locks between them. It can end in four ways: the
    // target is reached, the pool stops growing, the node shuts down, or the wallet is found
    // locked. Keys made in earlier batches are kept in each case.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "keypoolrefill ( newsize )\n"
            "\nFills the keypool." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments\n"
            "1. newsize     (numeric, optional, default=" +
            std::to_string(DEFAULT_KEYPOOL_SIZE) +
            ") The new keypool size\n"
            "\nExamples:\n" +
            BuildCliExample("keypoolrefill", "") + BuildCurlExample("keypoolrefill", ""));
    }
    // Stays 0 when the argument is omitted, null or 0 itself; these three cases are treated alike
    // below.
    int size = 0;
    {
        // Checks the argument and the wallet's state up front, so a bad request fails before any
        // key is made. The inner scope releases the locks again before the loop takes them for its
        // first batch.
        WalletCommandLock lock(*wallet);
        if (request.params.size() > 0 && !request.params[0].isNull()) {
            size = request.params[0].get_int();
            if (size < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, expected valid size.");
        }
        RequireUnlockedWallet(*wallet);
    }
    // Size 0 is the configured "-keypool"; a negative one counts as 0.
    const uint64_t target =
        size != 0 ? static_cast<uint64_t>(size)
                  : static_cast<uint64_t>(std::max<int64_t>(g_argStore.GetInt64Arg("-keypool", DEFAULT_KEYPOOL_SIZE), 0));
    // A large pool is made a batch at a time under the locks: other calls
    // get the wallet in between, and a shutdown request ends the refill,
    // keeping the keys already written.
    bool interrupted = false;
    while (true) {
        {
            WalletCommandLock lock(*wallet);
            // Asked again for each batch: the locks were free during the pause, and another call
            // may have locked the wallet meanwhile.
            RequireUnlockedWallet(*wallet);
            const uint64_t have = wallet->setExternalKeyPool.size();
            // Raises the goal by one batch from what the pool holds now. With a target of 1200 and
            // an empty pool the goals are 500, 1000 and 1200, and the third pass ends the loop. If
            // the pool already exceeds the target, the first pass is also the last. The goal is
            // recomputed from the real size, so keys drawn by other calls in a pause are made up
            // for.
            const uint64_t next = std::min<uint64_t>(target, have + KEYPOOL_REFILL_BATCH);
            (void)wallet->TopUpKeyPool(static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX)));
            // The second condition guards against an endless loop: if a top-up added nothing,
            // another attempt is not made, and the size check at the end decides whether that is
            // an error.
            if (next >= target || wallet->setExternalKeyPool.size() <= have) break;
            // Tested after the end condition, so a refill that reaches its target in this pass
            // counts as finished even if a shutdown has been requested.
            if (IsShutdownRequested()) {
                LogMessage("keypoolrefill: stopped by the shutdown with %u keys in the pool\n",
                           static_cast<unsigned>(wallet->setExternalKeyPool.size() + wallet->setInternalKeyPool.size()));
                interrupted = true;
                break;
            }
        }
        // The locks are not fair: without a pause this thread would take
        // them again before a waiting call woke up.
        std::this_thread::sleep_for(KEYPOOL_REFILL_PAUSE);
    }
    // Both pools together may already hold the size when the receiving one
    // is cut short: a refill that stopped early is never a success.
    if (interrupted) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET, "Error: the keypool refill was interrupted because the node is "
                                                 "shutting down; the keys made before were kept");
    }
    // The loop's lock has ended with its scope, and the two pool sizes must be read together under
    // a new one.
    WalletCommandLock lock(*wallet);
    // Counts both pools against the number the caller asked for. A request for 1000 is met by 600
    // receiving keys and 500 internal ones, since their sum is 1100.
    if (wallet->setExternalKeyPool.size() + wallet->setInternalKeyPool.size() < static_cast<size_t>(size)) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET, "Error refreshing keypool.");
    }
    return NullUniValue;
}

UniValue backupwallet(const JSONRPCRequest& request)
{
    // Copies the wallet file to the given place. The copying itself is left to the wallet's
    // storage object, and this handler turns a refusal into an RPC error.
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "backupwallet \"destination\"\n"
            "\nSafely copies current wallet file to destination, which can be a directory or a path with filename.\n"
            "\nArguments:\n"
            "1. \"destination\"   (string) The destination directory or file\n"
            "\nExamples:\n" +
            BuildCliExample("backupwallet", "\"backup.dat\"") + BuildCurlExample("backupwallet", "\"backup.dat\""));
    }
    // Catching up with the chain first means the copy includes what the wallet learns from blocks
    // already connected. The lock that follows is held during the copy, so calls that need it wait
    // until the backup is done.
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    const std::string destination = ReadPathParam(request.params[0]);
    // The storage writes a private temporary beside the target, syncs and
    // renames it, and refuses the wallet file itself, every other file the
    // wallet directory's storage uses (another wallet's file, the logs, the
    // lock) and a target that is not a regular file.
    std::string reason;
    // A wallet without a storage object fails in the same way as a failed copy, and the pointer is
    // tested first for that reason. In that case the reason stays empty and the message ends after
    // "failed!"; otherwise the reason follows it, closed by a full stop.
    if (!wallet->pwalletdbFile || !wallet->pwalletdbFile->BackupTo(destination, &reason)) {
        std::string message = "Error: Wallet backup failed!";
        if (!reason.empty()) message += " " + reason + ".";
        throw MakeRPCErrorObject(RPC_ERR_WALLET, message);
    }
    return NullUniValue;
}

// The first column is the command's category: "generating" and "hidden" set generate and
// resendwallettransactions apart from the "wallet" rows. The argument names follow the positions
// the handlers read, so "start_height" is params[0] for ResolveRescanRange as well.
const CRPCCommand MAINTENANCE_ROWS[] = {
    {"generating", "generate", &generate, {"nblocks", "maxtries"}},
    {"wallet", "abandontransaction", &abandontransaction, {"txid"}},
    {"wallet", "rescanblockchain", &rescanblockchain, {"start_height", "stop_height"}},
    {"hidden", "resendwallettransactions", &resendwallettransactions, {}},
    {"wallet", "keypoolrefill", &keypoolrefill, {"newsize"}},
    {"wallet", "backupwallet", &backupwallet, {"destination"}},
};

} // namespace

// Gives the file-local table to code outside. The handlers sit in an unnamed namespace, so other
// sources reach them through these rows and not by name.
WalletCommandRows MaintenanceCommandRows()
{
    return WalletCommandRows{MAINTENANCE_ROWS, std::size(MAINTENANCE_ROWS)};
}
