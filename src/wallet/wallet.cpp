// CWallet: construction, destruction and the small operations of the
// object (lookup, loading a transaction, the best-block record, waiting for
// the validation queue).
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <algorithm>

std::vector<CWallet*> g_loadedWallets;

CWallet::CWallet(std::unique_ptr<CWalletDBFile> file) : pwalletdbFile(std::move(file)) {}

CWallet::CWallet() : pwalletdbFile(std::make_unique<CWalletDBFile>()) {}

CWallet::~CWallet()
{
    // The hub would go on calling into the freed wallet.
    assert(!fConnectedToHub);
    // The handle refers to the file object, which goes before it would.
    pwalletdbEncryption.reset();
}

void CWallet::RaiseCryptoStatusChanged()
{
    cs_walletState.Notify([this] { NotifyCryptoStatusChanged(this); });
}

const CWalletTx* CWallet::LookupWalletTx(const uint256& txid) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapWallet.find(txid);
    return it == mapWallet.end() ? nullptr : &it->second;
}

bool CWallet::LoadWalletTx(const CWalletTx& wtxIn)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const uint256 txid = wtxIn.GetHash();
    const auto inserted = mapWallet.emplace(txid, wtxIn);
    CWalletTx& wtx = inserted.first->second;
    wtx.BindToWallet(this);
    if (inserted.second) {
        wtx.itOrderedEntry = mapOrderedItems.emplace(wtx.nOrderPosition, std::make_pair(&wtx, nullptr));
    }
    RecordSpends(txid);
    for (const CTxIn& input : wtx.tx->vin) {
        const auto spent = mapWallet.find(input.prevout.hash);
        if (spent == mapWallet.end()) continue;
        const CWalletTx& prev = spent->second;
        if (prev.nBlockPosition == -1 && !prev.BlockHashUnset()) MarkTxConflicted(prev.hashBlock, txid);
    }
    return true;
}

void CWallet::SetBestChain(const CBlockLocator& locator)
{
    // Never at or past a block not yet scanned: the next start scans from it.
    CBlockLocator stored = locator;
    const int32_t unscanned = nFirstUnscannedHeight;
    if (unscanned >= 0) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const int height = std::min(unscanned - 1, chainActive.Height());
        stored = height >= 0 ? chainActive.BuildLocator(chainActive.AtHeight(height)) : CBlockLocator();
    }
    CWalletDB db(*pwalletdbFile, "r+", true);
    (void)db.StoreBestBlock(stored);
}

void CWallet::WaitForChainSync()
{
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* tip = chainActive.Tip();
        // With no tip or nothing processed there is nothing to compare:
        // draining the queue is all that can be waited for.
        if (tip != nullptr && pindexLastProcessed != nullptr &&
            pindexLastProcessed->FindAncestor(tip->nHeight) == tip) {
            return;
        }
    }
    SyncWithValidationInterfaceQueue();
}
