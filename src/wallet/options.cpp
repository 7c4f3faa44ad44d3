/*
 * Turns the wallet's command-line options into process-wide settings and builds their help text.
 * WalletParameterInteraction works through numbered steps on g_argStore: it fills in options that
 * others imply, refuses combinations that cannot work together, then parses amounts and address
 * types into g_walletSettings and g_maxTxFee. Later steps read what earlier ones filled in, so
 * their order is part of the behaviour. The fixed pay rate can still change while wallets run, so
 * it has a locked getter and setter, while start-up writes it directly and must finish before
 * wallets use it.
 */
#include <wallet/options.h>

#include <policy/txfee_limit.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <mutex>
#include <vector>

const char* const DEFAULT_WALLET_FILE = "wallet.dat";

WalletSettings g_walletSettings;

namespace {
// Guards only payTxFee, and only through the two accessors below. WalletParameterInteraction
// stores the same field without it, relying on no wallet being open yet.
std::mutex g_payTxFeeMutex;
} // namespace

// Returns a copy made under the lock, so a caller never sees a half-written rate. Another thread
// may change the setting straight afterwards; code that needs one rate throughout should call this
// once and keep the result.
CFeeRatePerKB GetPayTxFee()
{
    std::lock_guard<std::mutex> lock(g_payTxFeeMutex);
    return g_walletSettings.payTxFee;
}

// Only stores the rate. The money range and relay floor that start-up applies to "-paytxfee" are
// not checked here.
void SetPayTxFee(const CFeeRatePerKB& rate)
{
    std::lock_guard<std::mutex> lock(g_payTxFeeMutex);
    g_walletSettings.payTxFee = rate;
}

namespace {

const char* const FUNCTION_NAME = "WalletParameterInteraction";

std::string T(const char* text) { return TranslateString(text); }

// Translates the format before the arguments go in, so the lookup key is the constant text and not
// a filled-in message. A translation must therefore keep the same placeholders in a compatible
// order.
template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

std::string SingleWalletError(const char* option)
{
    return FormatString("%s is only allowed with a single wallet file", option);
}

// One fee-rate option of step 9: its parse error, its warning and its rule.
struct FeeRateOption {
    const char* name;          // with its dash
    const char* invalidFormat; // null: InvalidAmountMessage
    const char* highWarning;
    // Set for "-mintxfee" alone; the other rates accept 0 at the parsing stage.
    bool zeroRefused;
    // A pointer to member, so one loop can write a different field of g_walletSettings for each
    // row.
    CFeeRatePerKB WalletSettings::*setting;
};

// Rows are handled from top to bottom and the first bad one ends the check, so the order decides
// which error is shown when several are wrong.
const FeeRateOption FEE_RATE_OPTIONS[] = {
    {"-mintxfee", nullptr, "This is the minimum transaction fee you pay on every transaction.", true,
     &WalletSettings::minTxFee},
    {"-fallbackfee", "Invalid amount for -fallbackfee=<amount>: '%s'",
     "This is the transaction fee you may pay when fee estimates are not available.", false,
     &WalletSettings::fallbackFee},
    {"-discardfee", "Invalid amount for -discardfee=<amount>: '%s'",
     "This is the transaction fee you may discard if change is smaller than dust at this level", false,
     &WalletSettings::discardFee},
    {"-paytxfee", nullptr, "This is the transaction fee you will pay if you send a transaction.", false,
     &WalletSettings::payTxFee},
};

} // namespace

std::string WalletOptionsHelp(bool showDebug)
{
    std::string s;
    // Captures s by reference, so each call appends to the text being built and the call order is
    // the order in the help.
    auto opt = [&s](const std::string& option, const std::string& message) { s += HelpOptionLine(option, message); };
    const std::string ticker = CurrencyTicker();

    s += HelpGroupLine(T("Wallet options:"));
    opt("-addresstype", FormatString("What type of addresses to use (\"legacy\", \"p2sh-segwit\", or \"bech32\", "
                                     "default: \"%s\")",
                                     FormatAddressType(DEFAULT_ADDRESS_TYPE)));
    opt("-changetype", "What type of change to use (\"legacy\", \"p2sh-segwit\", or \"bech32\"). Default is same as "
                       "-addresstype, except when -addresstype=p2sh-segwit a native segwit output is used when "
                       "sending to a native segwit address)");
    opt("-disablewallet", T("Do not load the wallet and disable wallet RPC calls"));
    opt("-keypool=<n>", TF("Set key pool size to <n> (default: %u)", DEFAULT_KEYPOOL_SIZE));
    opt("-fallbackfee=<amt>", TF("A fee rate (in %s/kB) that will be used when fee estimation has insufficient data "
                                 "(default: %s)",
                                 ticker, FormatAmount(DEFAULT_FALLBACK_FEE)));
    opt("-discardfee=<amt>",
        TF("The fee rate (in %s/kB) that indicates your tolerance for discarding change by adding it to the fee "
           "(default: %s). Note: An output is discarded if it is dust at this rate, but we will always discard up "
           "to the dust relay fee and a discard fee above that is limited by the fee estimate for the longest "
           "target",
           ticker, FormatAmount(DEFAULT_DISCARD_FEE)));
    opt("-mintxfee=<amt>", TF("Fees (in %s/kB) smaller than this are considered zero fee for transaction creation "
                              "(default: %s)",
                              ticker, FormatAmount(DEFAULT_TRANSACTION_MINFEE)));
    // Prints the setting as it stands at the time of the call, which is 0 until something stores a
    // rate. The fee for 1000 bytes is the per-kB amount.
    opt("-paytxfee=<amt>", TF("Fee (in %s/kB) to add to transactions you send (default: %s)", ticker,
                              FormatAmount(g_walletSettings.payTxFee.FeeForSize(1000))));
    opt("-rescan", T("Rescan the block chain for missing wallet transactions on startup"));
    opt("-salvagewallet", T("Attempt to recover private keys from a corrupt wallet on startup"));
    opt("-spendzeroconfchange",
        TF("Spend unconfirmed change when sending transactions (default: %u)", DEFAULT_SPEND_ZEROCONF_CHANGE ? 1 : 0));
    opt("-txconfirmtarget=<n>", TF("If paytxfee is not set, include enough fee so transactions begin confirmation on "
                                   "average within n blocks (default: %u)",
                                   DEFAULT_TX_CONFIRM_TARGET));
    opt("-walletrbf",
        TF("Send transactions with full-RBF opt-in enabled (RPC only, default: %u)", DEFAULT_WALLET_RBF ? 1 : 0));
    opt("-upgradewallet", T("Upgrade wallet to latest format on startup"));
    opt("-wallet=<file>",
        T("Specify wallet file (within data directory)") + " " + TF("(default: %s)", std::string(DEFAULT_WALLET_FILE)));
    opt("-walletbroadcast",
        T("Make the wallet broadcast transactions") + " " + TF("(default: %u)", DEFAULT_WALLETBROADCAST ? 1 : 0));
    opt("-walletdir=<dir>", T("Specify directory to hold wallets (default: <datadir>/wallets if it exists, otherwise "
                              "<datadir>)"));
    // Uses T and not TF because the %s is meant for the reader: it is the placeholder to type in
    // the command, not an argument to fill in here.
    opt("-walletnotify=<cmd>", T("Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)"));
    opt("-zapwallettxes=<mode>",
        T("Delete all wallet transactions and only recover those parts of the blockchain through -rescan on startup") +
            " " +
            T("(1 = keep tx meta data e.g. account owner and payment request information, 2 = drop tx meta data)"));

    if (showDebug) {
        s += HelpGroupLine(T("Wallet debugging/testing options:"));
        opt("-dblogsize=<n>", FormatString("Flush wallet database activity from memory to disk log every <n> "
                                           "megabytes (default: %u)",
                                           DEFAULT_WALLET_DBLOGSIZE));
        opt("-flushwallet",
            FormatString("Run a thread to flush wallet periodically (default: %u)", DEFAULT_FLUSHWALLET ? 1 : 0));
        opt("-privdb", FormatString("Sets the DB_PRIVATE flag in the wallet db environment (default: %u)",
                                    DEFAULT_WALLET_PRIVDB ? 1 : 0));
        opt("-walletrejectlongchains", TF("Wallet will not create transactions that violate mempool chain limits "
                                          "(default: %u)",
                                          DEFAULT_WALLET_REJECT_LONG_CHAINS ? 1 : 0));
    }
    return s;
}

// An error returns at once and undoes nothing: options already filled in and settings already
// stored stay as they are, so the caller must not carry on after false.
bool WalletParameterInteraction(const CFeeRatePerKB& minRelayFeeRate)
{
    CArgStore& args = g_argStore;

    // 1. Without a wallet nothing is checked, so a bad fee option cannot stop the node.
    if (args.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET)) {
        for (const std::string& wallet : args.GetArgList("-wallet")) {
            LogMessage("%s: parameter interaction: -disablewallet -> ignoring -wallet=%s\n", FUNCTION_NAME, wallet);
        }
        // Returns before anything is stored, so g_walletSettings keeps its initial values,
        // including an address type of none.
        return true;
    }

    // 2.
    (void)args.SetArgIfUnset("-wallet", DEFAULT_WALLET_FILE);
    // Counted after the default is filled in, so a node started without "-wallet" counts as having
    // one wallet. The steps below use it to refuse options that act on a single file.
    const bool severalWallets = args.GetArgList("-wallet").size() > 1;

    // 3.
    if (args.GetFlagArg("-blocksonly", false) && args.SetFlagIfUnset("-walletbroadcast", false)) {
        LogMessage("%s: parameter interaction: -blocksonly=1 -> setting -walletbroadcast=0\n", FUNCTION_NAME);
    }

    // 4.
    if (args.GetFlagArg("-salvagewallet", false)) {
        if (severalWallets) return ShowInitError(SingleWalletError("-salvagewallet"));
        // Takes effect only if the user gave no "-rescan" of their own; an explicit "-rescan=0"
        // stands and nothing is logged.
        if (args.SetFlagIfUnset("-rescan", true)) {
            LogMessage("%s: parameter interaction: -salvagewallet=1 -> setting -rescan=1\n", FUNCTION_NAME);
        }
    }

    // 5.
    if (args.GetFlagArg("-zapwallettxes", false)) {
        // Transactions removed from the wallet could come back from a mempool saved on disk, so
        // reloading it is turned off unless the user asked for it.
        if (args.SetFlagIfUnset("-persistmempool", false)) {
            LogMessage("%s: parameter interaction: -zapwallettxes enabled -> setting -persistmempool=0\n",
                       FUNCTION_NAME);
        }
        if (severalWallets) return ShowInitError(SingleWalletError("-zapwallettxes"));
        if (args.SetFlagIfUnset("-rescan", true)) {
            LogMessage("%s: parameter interaction: -zapwallettxes enabled -> setting -rescan=1\n", FUNCTION_NAME);
        }
    } else if (severalWallets && args.GetFlagArg("-upgradewallet", false)) {
        // Checked only when zapping is off; with zapping on, several wallets were already refused
        // above, so one error is shown and not two.
        return ShowInitError(SingleWalletError("-upgradewallet"));
    }

    // 6.
    if (args.GetFlagArg("-sysperms", false)) {
        // Reached only with the wallet enabled, since "-disablewallet" returned in step 1.
        return ShowInitError("-sysperms is not allowed in combination with enabled wallet functionality");
    }

    // 7.
    if (args.GetInt64Arg("-prune", 0) != 0 && args.GetFlagArg("-rescan", false)) {
        // Must come after steps 4 and 5, because they may have switched "-rescan" on. For example,
        // "-prune=550 -salvagewallet" names no rescan, yet step 4 sets it and the start is refused
        // here.
        return ShowInitError(T("Rescans are not possible in pruned mode. You will need to use -reindex which will "
                               "download the whole blockchain again."));
    }

    // 8.
    if (minRelayFeeRate.FeeForSize(1000) > HIGH_TX_FEE_PER_KB) {
        // Only a warning: the relay floor belongs to the node and start-up goes on with it.
        ShowInitWarning(HighAmountMessage("-minrelaytxfee") + " " +
                        T("The wallet will avoid paying less than the minimum relay fee."));
    }

    // 9.
    for (const FeeRateOption& option : FEE_RATE_OPTIONS) {
        // An option that was not given keeps its default and skips the checks below, the relay
        // floor included.
        if (!args.HasArg(option.name)) continue;
        const std::string text = args.GetStrArg(option.name, "");
        CAmount amount = 0;
        // Beyond the money range a rate's fee for a size would overflow.
        if (!ParseAmount(text, amount) || !MoneyRange(amount) || (option.zeroRefused && amount == 0)) {
            if (option.invalidFormat != nullptr) return ShowInitError(TF(option.invalidFormat, text));
            // Adding 1 skips the dash, so "-mintxfee" is passed as "mintxfee".
            return ShowInitError(InvalidAmountMessage(option.name + 1, text));
        }
        // An amount of exactly 1000000 draws no warning. The default fallback rate of 2000000 is
        // above the limit but stays silent, as only options actually given get this far.
        if (amount > HIGH_TX_FEE_PER_KB) ShowInitWarning(HighAmountMessage(option.name) + " " + T(option.highWarning));
        // The fee for 1000 bytes is the amount itself (and a rate made from a fee and a size would overflow).
        const CFeeRatePerKB rate(amount);
        g_walletSettings.*option.setting = rate;
        // Only the fixed pay rate is held to the relay floor. With a floor above zero an explicit
        // "-paytxfee=0" is therefore refused, while leaving the option out keeps the default 0,
        // which means no fixed rate.
        if (option.setting == &WalletSettings::payTxFee && rate < minRelayFeeRate) {
            return ShowInitError(TF("Invalid amount for -paytxfee=<amount>: '%s' (must be at least %s)", text,
                                    minRelayFeeRate.FormatRate()));
        }
    }

    // 10.
    if (args.HasArg("-maxtxfee")) {
        const std::string text = args.GetStrArg("-maxtxfee", "");
        CAmount amount = 0;
        if (!ParseAmount(text, amount) || !MoneyRange(amount)) {
            return ShowInitError(InvalidAmountMessage("maxtxfee", text));
        }
        if (amount > HIGH_MAX_TX_FEE) {
            ShowInitWarning(T("-maxtxfee is set very high! Fees this large could be paid on a single transaction."));
        }
        // Stored in the node's own global and not in g_walletSettings, so the limit is not
        // confined to the wallet's settings.
        g_maxTxFee = amount;
        // Treats the total limit as the fee of a 1000-byte transaction. With a relay floor of
        // 100000 per kB, a limit of 50000 is refused, because a transaction of that size could not
        // pay the floor without breaking the limit.
        if (CFeeRatePerKB(amount) < minRelayFeeRate) {
            return ShowInitError(TF("Invalid amount for -maxtxfee=<amount>: '%s' (must be at least the minrelay fee "
                                    "of %s to prevent stuck transactions)",
                                    text, minRelayFeeRate.FormatRate()));
        }
    }

    // 11.
    g_walletSettings.txConfirmTarget =
        static_cast<int32_t>(args.GetInt64Arg("-txconfirmtarget", DEFAULT_TX_CONFIRM_TARGET));
    // When the option is absent, the default passed here is stored again.
    g_walletSettings.spendZeroConfChange = args.GetFlagArg("-spendzeroconfchange", DEFAULT_SPEND_ZEROCONF_CHANGE);
    g_walletSettings.walletRbf = args.GetFlagArg("-walletrbf", DEFAULT_WALLET_RBF);

    // 12.
    const std::string addressText = args.GetStrArg("-addresstype", "");
    g_walletSettings.addressType = ParseAddressType(addressText, DEFAULT_ADDRESS_TYPE);
    // An absent option gives the default type, so none can only mean a text that was not
    // recognised.
    if (g_walletSettings.addressType == ADDRESS_TYPE_NONE) {
        return ShowInitError(FormatString("Unknown address type '%s'", addressText));
    }

    // 13.
    const std::string changeText = args.GetStrArg("-changetype", "");
    g_walletSettings.changeType = ParseAddressType(changeText, ADDRESS_TYPE_NONE);
    // None is also the valid result for an absent option, meaning change follows the address type.
    // Only the test for a non-empty text tells that apart from an unknown name.
    if (g_walletSettings.changeType == ADDRESS_TYPE_NONE && !changeText.empty()) {
        return ShowInitError(FormatString("Unknown change type '%s'", changeText));
    }
    return true;
}
