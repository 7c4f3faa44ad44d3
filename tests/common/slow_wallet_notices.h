// A slow wallet for the whole-program tests of a long rescan: with
// YELT_TEST_WALLET_NOTICE_MS=<ms> in the environment, every transaction
// notice of a wallet opened at start-up (a rescan gives one for each wallet
// transaction it meets, new or known) holds the thread that raised it that
// long, so a regtest chain of a few thousand blocks rescans as slowly as a
// long chain does, and the same on every machine.
#ifndef YELT_TESTS_COMMON_SLOW_WALLET_NOTICES_H
#define YELT_TESTS_COMMON_SLOW_WALLET_NOTICES_H

#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Call before the node starts; true when the notices are slowed.
inline bool UseSlowWalletNoticesIfAsked()
{
    const char* asked = std::getenv("YELT_TEST_WALLET_NOTICE_MS");
    if (asked == nullptr) return false;
    const int millis = std::atoi(asked);
    if (millis <= 0) return false;
    g_uiSignals.WalletLoaded.connect([millis](CWallet* wallet) {
        wallet->NotifyTransactionChanged.connect([millis](CWallet*, const uint256&, ChangeType) {
            std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        });
    });
    return true;
}

#endif // YELT_TESTS_COMMON_SLOW_WALLET_NOTICES_H
