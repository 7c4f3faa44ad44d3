// The wallet's options: their help text, their defaults, and the start-up
// step that checks them against each other and the node's options, soft-sets
// what they imply, and stores the wallet-wide fee and address-type settings.
//
// Thread-safety: WalletParameterInteraction runs once on the start-up
// thread before any wallet opens; g_walletSettings is written only there and
// read by every wallet afterwards.
#ifndef YELT_WALLET_OPTIONS_H
#define YELT_WALLET_OPTIONS_H

#include <policy/feerate.h>
#include <util/amount.h>
#include <wallet/addresstype.h>

#include <cstdint>
#include <string>

static constexpr CAmount DEFAULT_FALLBACK_FEE = 2000000;
static constexpr CAmount DEFAULT_DISCARD_FEE = 10000;
static constexpr CAmount DEFAULT_TRANSACTION_MINFEE = 100000;
static constexpr int32_t DEFAULT_TX_CONFIRM_TARGET = 6;
static constexpr bool DEFAULT_SPEND_ZEROCONF_CHANGE = true;
static constexpr bool DEFAULT_WALLET_RBF = false;
static constexpr bool DEFAULT_WALLETBROADCAST = true;
static constexpr bool DEFAULT_DISABLE_WALLET = false;
static constexpr bool DEFAULT_FLUSHWALLET = true;
static constexpr bool DEFAULT_WALLET_PRIVDB = true;
static constexpr bool DEFAULT_WALLET_REJECT_LONG_CHAINS = false;
static constexpr int64_t DEFAULT_WALLET_DBLOGSIZE = 100;
static constexpr AddressType DEFAULT_ADDRESS_TYPE = ADDRESS_TYPE_P2SH_SEGWIT;
extern const char* const DEFAULT_WALLET_FILE;

/** A fee rate above this many pennik per kB draws a warning. */
static constexpr CAmount HIGH_TX_FEE_PER_KB = 1000000;
/** A "-maxtxfee" above this draws a warning. */
static constexpr CAmount HIGH_MAX_TX_FEE = 100000000;

/** The settings every wallet of the process shares. */
struct WalletSettings {
    CFeeRatePerKB minTxFee{DEFAULT_TRANSACTION_MINFEE};   // "-mintxfee"
    CFeeRatePerKB fallbackFee{DEFAULT_FALLBACK_FEE};      // "-fallbackfee"
    CFeeRatePerKB discardFee{DEFAULT_DISCARD_FEE};        // "-discardfee"
    CFeeRatePerKB payTxFee{0};                            // "-paytxfee"; 0: no fixed rate
    int32_t txConfirmTarget = DEFAULT_TX_CONFIRM_TARGET;  // "-txconfirmtarget"
    bool spendZeroConfChange = DEFAULT_SPEND_ZEROCONF_CHANGE;
    bool walletRbf = DEFAULT_WALLET_RBF;
    /** Of new receiving addresses; none until the options are checked. */
    AddressType addressType = ADDRESS_TYPE_NONE;
    /** Of change; none: change follows the address type. */
    AddressType changeType = ADDRESS_TYPE_NONE;
};

extern WalletSettings g_walletSettings;

/**
 * "-paytxfee" while the wallets run: settxfee changes it under one wallet's
 * lock while every wallet reads it, so it is read and written only here.
 */
CFeeRatePerKB GetPayTxFee();
void SetPayTxFee(const CFeeRatePerKB& rate);

/** The help of the wallet options; the debugging group too with showDebug. */
std::string WalletOptionsHelp(bool showDebug);

/**
 * Checks the wallet options in g_argStore, soft-sets the options they imply
 * (logging each that takes effect) and stores g_walletSettings and the
 * node's g_maxTxFee; an amount outside the money range is invalid.
 * minRelayFeeRate is the node's relay floor from
 * "-minrelaytxfee", already checked. False after showing one error
 * (ShowInitError); warnings are shown and start-up goes on. With
 * "-disablewallet" nothing is checked or stored.
 */
[[nodiscard]] bool WalletParameterInteraction(const CFeeRatePerKB& minRelayFeeRate);

#endif // YELT_WALLET_OPTIONS_H
