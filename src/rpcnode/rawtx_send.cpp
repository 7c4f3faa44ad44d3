// sendrawtransaction: admits a signed transaction to the pool as a peer's
// would be, waits until the node's listeners have seen it, and queues its
// announcement at every connected peer.
#include <rpcnode/rawtransaction.h>

#include <coins/coins.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <peerlogic/relay_tx.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/strformat.h>
#include <validation/admission.h>
#include <validation/chainstate.h>
#include <validation/validationinterface.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Refusals of a submitted transaction.
constexpr int RPC_ERR_TRANSACTION_REJECTED = -26;
constexpr int RPC_ERR_TRANSACTION_ALREADY_IN_CHAIN = -27;

} // namespace

UniValue sendrawtransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "sendrawtransaction \"hexstring\" ( allowhighfees )\n"
            "\nSubmits raw transaction (serialized, hex-encoded) to local node and network.\n"
            "\nAlso see createrawtransaction and signrawtransaction calls.\n"
            "\nArguments:\n"
            "1. \"hexstring\"    (string, required) The hex string of the raw transaction)\n"
            "2. allowhighfees    (boolean, optional, default=false) Allow high fees\n"
            "\nResult:\n"
            "\"hex\"             (string) The transaction hash in hex\n"
            "\nExamples:\n"
            "\nCreate a transaction\n" +
            BuildCliExample("createrawtransaction",
                            "\"[{\\\"txid\\\" : \\\"mytxid\\\",\\\"vout\\\":0}]\" \"{\\\"myaddress\\\":0.01}\"") +
            "Sign the transaction, and get back the hex\n" + BuildCliExample("signrawtransaction", "\"myhex\"") +
            "\nSend the transaction (signed hex)\n" + BuildCliExample("sendrawtransaction", "\"signedhex\"") +
            "\nAs a json rpc call\n" + BuildCurlExample("sendrawtransaction", "\"signedhex\""));
    }

    ThrowIfSafeMode();
    // Shared with the queued callback, which may run after this call has
    // thrown or returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> waiter = done->get_future();

    CheckRPCParamTypes(request.params, {UniValue::VSTR, UniValue::VBOOL});
    CMutableTransaction mtx;
    if (!DecodeTransactionHex(mtx, request.params[0].get_str(), false, true)) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "TX decode failed");
    }
    const CTransactionHandle tx = MakeTransactionHandle(std::move(mtx));
    const uint256& txid = tx->GetHash();

    CAmount maxFee = g_maxTxFee.load();
    if (request.params.size() > 1 && request.params[1].get_bool()) maxFee = 0;

    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        bool inChain = false;
        if (pcoinsTip) {
            for (uint32_t o = 0; o < tx->vout.size() && !inChain; ++o) {
                inChain = !pcoinsTip->CoinOrEmpty(COutPoint(txid, o)).IsSpent();
            }
        }
        const bool inPool = mempool.Exists(txid);
        if (!inPool && !inChain) {
            CValidationState state;
            bool missingInputs = false;
            if (!AcceptToMemoryPool(mempool, state, tx, &missingInputs, nullptr, false, maxFee)) {
                if (state.IsInvalid()) {
                    throw MakeRPCErrorObject(RPC_ERR_TRANSACTION_REJECTED,
                                             FormatString("%i: %s", state.GetRejectCode(), state.GetRejectReason()));
                }
                if (missingInputs) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "Missing inputs");
                throw MakeRPCErrorObject(RPC_ERR_VERIFY, state.GetRejectReason());
            }
            // Answer only once the listeners (the wallet above all) have
            // seen the acceptance queued before this callback.
            QueueValidationCallback([done] { done->set_value(); });
        } else if (inChain) {
            throw MakeRPCErrorObject(RPC_ERR_TRANSACTION_ALREADY_IN_CHAIN, "transaction already in block chain");
        } else {
            done->set_value();
        }
    }
    waiter.wait();

    if (!g_connman) {
        throw MakeRPCErrorObject(RPC_ERR_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    RelayTransactionToPeers(*tx, *g_connman);
    return txid.HexText();
}
