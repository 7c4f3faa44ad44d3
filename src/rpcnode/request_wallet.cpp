/*
 * Finds the wallet a call addresses through g_requestWalletHooks, whose functions may be unset and
 * are therefore tested before use. PickRequestWallet may return null. RequireRequestWallet turns
 * that null into false or into an error that ThrowNoWalletAddressed chooses by the loaded count.
 */
#include <rpcnode/request_wallet.h>

#include <rpc/protocol.h>

RequestWalletHooks g_requestWalletHooks;

std::unique_ptr<RequestWallet> PickRequestWallet(const JSONRPCRequest& request)
{
    // A caller without credentials must not sign with, or learn about, the
    // wallet's keys: for it no wallet is loaded.
    if (g_requestWalletHooks.pick && !request.unauthenticated) return g_requestWalletHooks.pick(request);
    static const std::string prefix = "/wallet/";
    if (request.uri.compare(0, prefix.size(), prefix) == 0) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET_NOT_FOUND, "Requested wallet does not exist or is not loaded");
    }
    return nullptr;
}

bool RequireRequestWallet(const RequestWallet* wallet, bool avoidError)
{
    if (wallet != nullptr) return true;
    if (avoidError) return false;
    ThrowNoWalletAddressed(g_requestWalletHooks.loadedCount ? g_requestWalletHooks.loadedCount() : 0);
}

bool RequireRequestWallet(const JSONRPCRequest& request, const RequestWallet* wallet, bool avoidError)
{
    // Only a call without credentials that has no wallet and wants the error gets past this line.
    // Passing 0 below keeps the real loaded count out of its answer, so it cannot learn that
    // wallets exist.
    if (wallet != nullptr || avoidError || !request.unauthenticated) return RequireRequestWallet(wallet, avoidError);
    ThrowNoWalletAddressed(0);
}

void ThrowNoWalletAddressed(size_t loadedCount)
{
    if (loadedCount == 0) {
        throw MakeRPCErrorObject(RPC_ERR_METHOD_NOT_FOUND,
                                 "Method not found (wallet method is disabled because no wallet is loaded)");
    }
    throw MakeRPCErrorObject(RPC_ERR_WALLET_NOT_SPECIFIED,
                             "Wallet file not specified (must request wallet RPC through /wallet/<filename> uri-path).");
}
