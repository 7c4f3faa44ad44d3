// Single records without a rescan: importprunedfunds takes in one paying
// transaction with a merkle proof of its block, removeprunedfunds takes one
// out, dumpprivkey reveals one key, abortrescan stops a running rescan.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <peerlogic/merkleblock.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/keystore.h>
#include <support/cleanse.h>
#include <util/version.h>
#include <validation/chainstate.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each command here looks up the wallet of the request, answers null when no wallet is available,
// throws its help text on a help request or a wrong argument count, and only then does its work.
// The import runs in two stages: ReadPrunedFundsProof ties the transaction to a block header using
// nothing but the two arguments, and importprunedfunds then asks the chain about that block and
// the wallet about the outputs. Commands that touch wallet records or keys do so under a
// WalletCommandLock, while abortrescan works through two flags without it. The server reaches the
// handlers through the table that PrunedFundsCommandRows hands out.
UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

// --- importprunedfunds ---

UniValue importprunedfunds(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    // The pointer has to pass this check before anything below dereferences it.
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "importprunedfunds\n"
            "\nImports funds without rescan. Corresponding address or script must previously be included in "
            "wallet. Aimed towards pruned wallets. The end-user is responsible to import additional transactions "
            "that subsequently spend the imported outputs or rescan after the point in the blockchain the "
            "transaction is included.\n"
            "\nArguments:\n"
            "1. \"rawtransaction\" (string, required) A raw transaction in hex funding an already-existing "
            "address in wallet\n"
            "2. \"txoutproof\"     (string, required) The hex output from gettxoutproof that contains the "
            "transaction\n");
    }

    // Decoding and the proof check need neither the chain nor the wallet, so they run before any
    // lock is taken, and bad input is refused with nothing changed.
    const PrunedFundsProof proof = ReadPrunedFundsProof(request.params[0], request.params[1]);
    CWalletTx wtx(wallet, proof.tx);
    {
        // The lookup and the active-chain test share one hold of cs_main, so both see the same
        // chain. A block that is known but sits on a side branch gets the same error as an unknown
        // one. The braces release this lock before the wallet command lock is taken.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        const CBlockIndex* entry = LookupBlockIndex(proof.blockHash);
        if (entry == nullptr || !chainActive.Includes(entry)) {
            throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
        }
    }
    // ReadPrunedFundsProof stores a position only when it finds the transaction among the proof's
    // matched ids, so a negative value means the proof is sound but covers other transactions.
    if (proof.positionInBlock < 0) {
        throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction given doesn't exist in proof");
    }
    // The block and the position come from the proof and have to be in the record before
    // AddToWallet takes it, because nothing later in this command fills them in.
    wtx.hashBlock = proof.blockHash;
    wtx.nBlockPosition = proof.positionInBlock;

    WalletCommandLock lock(*wallet);
    // Only outputs are looked at, so a transaction that merely spends the wallet's coins is
    // refused. The test runs under the same lock as the add that follows.
    if (!wallet->TxHasMineOutput(*wtx.tx)) {
        throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "No addresses in wallet correspond to included transaction");
    }
    // The transaction's record is all that can fail, and only the file
    // refuses it; its log is written out before the call is answered.
    if (!wallet->AddToWallet(wtx, true)) {
        // Just the text of the file error is used, under the general error code; move in the
        // account commands throws the error object itself.
        throw Error(RPC_ERR_MISC, WalletFileNotWritten(wallet->pwalletdbFile->FileName()).what());
    }
    return NullUniValue;
}

// --- removeprunedfunds ---

UniValue removeprunedfunds(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "removeprunedfunds \"txid\"\n"
            "\nDeletes the specified transaction from the wallet. Meant for use with pruned wallets and as a "
            "companion to importprunedfunds. This will affect wallet balances.\n"
            "\nArguments:\n"
            "1. \"txid\"           (string, required) The hex-encoded id of the transaction you are deleting\n"
            "\nExamples:\n" +
            BuildCliExample("removeprunedfunds",
                            "\"a8d0c0184dde994a09ec054286f1ce581bebf46446a512166eae7628734ea0a5\"") +
            "\nAs a JSON-RPC call\n" +
            BuildCurlExample("removeprunedfunds",
                             "\"a8d0c0184dde994a09ec054286f1ce581bebf46446a512166eae7628734ea0a5\""));
    }

    WalletCommandLock lock(*wallet);
    uint256 txid;
    txid.SetHexString(request.params[0].get_str());
    // The removal works on lists and reports back what it took out, so the single id travels as a
    // list of one and the answer is read from removed before the status is considered.
    std::vector<uint256> requested{txid};
    std::vector<uint256> removed;
    const WalletLoadStatus result = wallet->RemoveSelectedTxs(requested, removed);
    // A removal that also asked for the file to be rewritten still removed it.
    if (std::find(removed.begin(), removed.end(), txid) != removed.end()) return NullUniValue;
    // Still held after a failed removal: the file refused to let its record go.
    if (result != LOAD_OK && wallet->LookupWalletTx(txid) != nullptr) {
        throw Error(RPC_ERR_MISC, WalletFileNotWritten(wallet->pwalletdbFile->FileName()).what());
    }
    // The load status failed, yet the wallet no longer holds the transaction or never did, so the
    // file's refusal cannot be named as the cause.
    if (result != LOAD_OK) throw Error(RPC_ERR_WALLET, "Could not properly delete the transaction.");
    // Reached with LOAD_OK and the id absent from removed: the removal ran properly and found
    // nothing under this id.
    throw Error(RPC_ERR_INVALID_PARAMETER, "Transaction does not exist in wallet.");
}

// --- dumpprivkey ---

UniValue dumpprivkey(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            std::string("dumpprivkey \"address\"\n"
                        "\nReveals the private key corresponding to 'address'.\n"
                        "Then the importprivkey can be used with this output\n") +
            PassphraseHelpSuffix(wallet) +
            "\nArguments:\n"
            "1. \"address\"   (string, required) The yeltcoin address for the private key\n"
            "\nResult:\n"
            "\"key\"                (string) The private key\n"
            "\nExamples:\n" +
            BuildCliExample("dumpprivkey", "\"myaddress\"") + BuildCliExample("importprivkey", "\"mykey\"") +
            BuildCurlExample("dumpprivkey", "\"myaddress\""));
    }

    WalletCommandLock lock(*wallet);
    // Checked before the address is parsed, so a locked wallet is reported first, even when the
    // address is bad too.
    RequireUnlockedWallet(*wallet);
    const std::string& text = request.params[0].get_str();
    const CTxDestination destination = ParseAddress(text);
    if (!IsDestinationValid(destination)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address");
    // A valid address need not lead to a key. A zero id says so, and the caller gets a type error
    // instead of the invalid-address one.
    const CKeyID id = KeyIdOfDestination(*wallet, destination);
    if (id.IsZero()) throw Error(RPC_ERR_TYPE, "Address does not refer to a key");
    CKey key;
    // Knowing the key's id is not the same as holding the key: the lookup fails for an address
    // whose private key is not in this wallet.
    if (!wallet->FindKey(id, key)) {
        throw Error(RPC_ERR_WALLET, "Private key for address " + text + " is not known");
    }
    CBase58Secret secret;
    secret.SetKey(key);
    std::string secretText = secret.ToString();
    UniValue reply(secretText);
    // The wipe has to follow the construction of the reply, which by then has its own copy of the
    // text; wiped earlier, the caller would receive a cleared string.
    CleanseMemory(secretText.data(), secretText.size());
    return reply;
}

// --- abortrescan ---

UniValue abortrescan(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 0) {
        throw std::runtime_error(
            "abortrescan\n"
            "\nStops current wallet rescan triggered by an RPC call, e.g. by an importprivkey call.\n"
            "\nExamples:\n"
            "\nImport a private key\n" +
            BuildCliExample("importprivkey", "\"mykey\"") + "\nAbort the running wallet rescan\n" +
            BuildCliExample("abortrescan", "") + "\nAs a JSON-RPC call\n" + BuildCurlExample("abortrescan", ""));
    }
    ThrowIfSafeMode();
    // No WalletCommandLock is taken, so the call does not queue behind a command that holds it.
    // False means that no rescan runs or that an abort is already pending; true means the request
    // was placed, not that the rescan has ended.
    if (!wallet->fRescanInProgress.load() || wallet->fRescanAbortRequested.load()) return UniValue(false);
    wallet->fRescanAbortRequested.store(true);
    return UniValue(true);
}

// The names in the last column stand in the order in which the handlers index params, so a
// handler's positions and its row have to change together.
const CRPCCommand PRUNED_ROWS[] = {
    {"wallet", "abortrescan", &abortrescan, {}},
    {"wallet", "dumpprivkey", &dumpprivkey, {"address"}},
    {"wallet", "importprunedfunds", &importprunedfunds, {"rawtransaction", "txoutproof"}},
    {"wallet", "removeprunedfunds", &removeprunedfunds, {"txid"}},
};

} // namespace

// Proves that the transaction belongs to the block whose header the proof carries, without asking
// whether that block is in the active chain; the caller must do that. A transaction missing from
// an otherwise valid proof is not an error here: the position simply stays unset.
PrunedFundsProof ReadPrunedFundsProof(const UniValue& rawTransaction, const UniValue& txoutProof)
{
    PrunedFundsProof result;
    CMutableTransaction mtx;
    if (!DecodeTransactionHex(mtx, rawTransaction.get_str(), false, true)) {
        throw Error(RPC_ERR_DESERIALIZATION, "TX decode failed");
    }
    result.tx = MakeTransactionHandle(std::move(mtx));
    // The id is computed from the decoded transaction, and it is this id that is searched for in
    // the proof below.
    const uint256 txid = result.tx->GetHash();

    CDataStream stream(ParseHexParam(txoutProof, "proof"), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CMerkleBlockData merkleBlock;
    stream >> merkleBlock;

    std::vector<uint256> matched;
    std::vector<uint32_t> positions;
    // Fills two parallel lists, where positions[i] is the place in the block of matched[i]. A zero
    // root reports a tree that could not be evaluated.
    const uint256 txidRoot = merkleBlock.proof.ExtractMatchedTxids(matched, positions);
    // The header's root commits to the ids' root and hashOVC together.
    if (txidRoot.IsZero() ||
        BlockRootFromTxidRoot(txidRoot, merkleBlock.header.hashOVC) != merkleBlock.header.hashMerkleRoot) {
        // One message covers both a malformed tree and a tree whose root does not fit the header.
        throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Something wrong with merkleblock");
    }
    result.blockHash = merkleBlock.header.GetHash();
    // The index found in matched selects the position. With matched {A, B} and positions {3, 7},
    // looking for B gives index 1 and so position 7.
    const auto it = std::find(matched.begin(), matched.end(), txid);
    if (it != matched.end()) result.positionInBlock = static_cast<int32_t>(positions[it - matched.begin()]);
    return result;
}

// The table has static storage, so the pointer in the result stays valid, and the count follows
// the table when a row is added.
WalletCommandRows PrunedFundsCommandRows() { return WalletCommandRows{PRUNED_ROWS, std::size(PRUNED_ROWS)}; }
