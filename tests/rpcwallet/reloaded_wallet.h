// A wallet file as the next start reads it: a second wallet loaded from it,
// to compare what a command left in the file with what it answered and with
// what the first wallet holds in memory.
#ifndef YELT_TESTS_RPCWALLET_RELOADED_WALLET_H
#define YELT_TESTS_RPCWALLET_RELOADED_WALLET_H

#include <consensus/validation.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace rpcwallet_test {

/** A new wallet loaded from the file fileName of g_walletDbEnv (which another wallet may have open). */
inline std::unique_ptr<CWallet> LoadAgain(const std::string& fileName)
{
    auto wallet = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(&g_walletDbEnv, fileName));
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    CWalletDB db(*wallet->pwalletdbFile, "r+");
    EXPECT_EQ(db.LoadWallet(*wallet), LOAD_OK);
    return wallet;
}

/** The label and purpose of an address-book entry as "label/purpose"; "<none>" without one. */
inline std::string BookEntry(const CWallet& wallet, const CTxDestination& destination)
{
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    const auto it = wallet.mapAddressBook.find(destination);
    return it == wallet.mapAddressBook.end() ? "<none>" : it->second.strLabel + "/" + it->second.strPurpose;
}

} // namespace rpcwallet_test

#endif // YELT_TESTS_RPCWALLET_RELOADED_WALLET_H
