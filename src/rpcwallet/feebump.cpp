#include <rpcwallet/feebump.h>

#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/fees.h>
#include <primitives/core_io.h>
#include <policy/policy.h>
#include <policy/pool_limits.h>
#include <policy/rbf.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/fees_rpc.h>
#include <rpcwallet/wallet_commands.h>
#include <signing/sign.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/ownership.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

const std::string REPLACED_BY_KEY = "replaced_by_txid";
const std::string REPLACES_KEY = "replaces_txid";
// An input below this sequence number signals replaceability.
constexpr uint32_t REPLACEABLE_SEQUENCE_BOUND = 0xfffffffe;

FeeBumpStatus Fail(std::vector<std::string>& messages, FeeBumpStatus status, std::string message)
{
    messages.push_back(std::move(message));
    return status;
}

// The one output that may pay the extra fee: a change output of the
// wallet's that carries no key-value operation (that output's value is the
// operation's and must stay as it is). Fails on a second one or none.
FeeBumpStatus FindChangeOutput(const CWallet& wallet, const CTransaction& tx, std::vector<std::string>& messages,
                               size_t& position)
{
    std::optional<size_t> found;
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        if (CYeltScript(tx.vout[i].scriptPubKey).isYeltOp()) continue;
        if (!wallet.IsChangeOutput(tx.vout[i])) continue;
        if (found) return Fail(messages, FeeBumpStatus::Refused, "Transaction has multiple change outputs");
        found = i;
    }
    if (!found) return Fail(messages, FeeBumpStatus::Refused, "Transaction does not have a change output");
    position = *found;
    return FeeBumpStatus::Ok;
}

// The virtual size of tx with placeholder signatures on every input; none
// when an input cannot be signed that way. Caller holds the wallet's lock.
std::optional<int64_t> DummySignedSize(const CWallet& wallet, const CTransaction& tx)
{
    CMutableTransaction copy(tx);
    const DummySignatureCreator creator(wallet);
    for (uint32_t i = 0; i < copy.vin.size(); ++i) {
        const CWalletTx* spent = wallet.LookupWalletTx(copy.vin[i].prevout.hash);
        if (spent == nullptr || copy.vin[i].prevout.n >= spent->tx->vout.size()) return std::nullopt;
        InputSignatureData data;
        if (!ProduceScriptSignature(creator, spent->tx->vout[copy.vin[i].prevout.n].scriptPubKey, data)) {
            return std::nullopt;
        }
        ApplySignatureDataToInput(copy, i, data);
    }
    return TransactionVirtualSize(CTransaction(copy), 0);
}

} // namespace

int FeeBumpStatusToRpcCode(FeeBumpStatus status)
{
    switch (status) {
    case FeeBumpStatus::BadTransaction: return RPC_ERR_INVALID_ADDRESS_OR_KEY;
    case FeeBumpStatus::BadRequest: return RPC_ERR_INVALID_REQUEST;
    case FeeBumpStatus::BadParameter: return RPC_ERR_INVALID_PARAMETER;
    case FeeBumpStatus::Refused: return RPC_ERR_WALLET;
    case FeeBumpStatus::Failed:
    case FeeBumpStatus::Ok: break;
    }
    return RPC_ERR_MISC;
}

bool FeeBumpCanBump(CWallet& wallet, const uint256& txid)
{
    WalletCommandLock lock(wallet);
    const CWalletTx* wtx = wallet.LookupWalletTx(txid);
    return wtx != nullptr && TxSignalsOptInReplacement(*wtx->tx) && wtx->mapValue.count(REPLACED_BY_KEY) == 0;
}

FeeBumpStatus FeeBumpPreconditions(const CWallet& wallet, const CWalletTx& wtx, std::vector<std::string>& messages)
{
    if (wallet.HasWalletSpendOf(wtx.GetHash())) {
        return Fail(messages, FeeBumpStatus::BadParameter, "Transaction has descendants in the wallet");
    }
    {
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        const auto it = mempool.mapTx.find(wtx.GetHash());
        if (it != mempool.mapTx.end() && it->GetCountWithDescendants() > 1) {
            return Fail(messages, FeeBumpStatus::BadParameter, "Transaction has descendants in the mempool");
        }
    }
    if (wtx.GetChainDepth() != 0) {
        return Fail(messages, FeeBumpStatus::Refused,
                    "Transaction has been mined, or is conflicted with a mined transaction");
    }
    return FeeBumpStatus::Ok;
}

FeeBumpStatus FeeBumpBuildReplacement(CWallet& wallet, const uint256& txid, const CCoinControlOptions& coinControl,
                                      CAmount totalFee, std::vector<std::string>& messages, CAmount& oldFee,
                                      CAmount& newFee, CMutableTransaction& replacement)
{
    WalletCommandLock lock(wallet);
    messages.clear();
    const CWalletTx* wtx = wallet.LookupWalletTx(txid);
    if (wtx == nullptr) return Fail(messages, FeeBumpStatus::BadTransaction, "Invalid or non-wallet transaction id");

    const FeeBumpStatus ready = FeeBumpPreconditions(wallet, *wtx, messages);
    if (ready != FeeBumpStatus::Ok) return ready;
    const CTransaction& oldTx = *wtx->tx;
    if (!TxSignalsOptInReplacement(oldTx)) {
        return Fail(messages, FeeBumpStatus::Refused, "Transaction is not BIP 125 replaceable");
    }
    const auto replacedBy = wtx->mapValue.find(REPLACED_BY_KEY);
    if (replacedBy != wtx->mapValue.end()) {
        return Fail(messages, FeeBumpStatus::Refused,
                    FormatString("Cannot bump transaction %s which was already bumped by transaction %s",
                                 txid.HexText(), replacedBy->second));
    }
    if (!wallet.AllInputsMine(oldTx, OWNERSHIP_SPENDABLE)) {
        return Fail(messages, FeeBumpStatus::Refused, "Transaction contains inputs that don't belong to this wallet");
    }
    size_t changePos = 0;
    const FeeBumpStatus change = FindChangeOutput(wallet, oldTx, messages, changePos);
    if (change != FeeBumpStatus::Ok) return change;

    const int64_t oldSize = TransactionVirtualSize(oldTx, 0);
    const std::optional<int64_t> dummySize = DummySignedSize(wallet, oldTx);
    if (!dummySize) {
        return Fail(messages, FeeBumpStatus::BadTransaction, "Transaction contains inputs that cannot be signed");
    }
    const uint64_t newSize = static_cast<uint64_t>(*dummySize);

    oldFee = wtx->GetCachedDebit(OWNERSHIP_SPENDABLE) - oldTx.GetValueOut(false);
    const CFeeRatePerKB oldRate(oldFee, static_cast<uint64_t>(oldSize));
    const CFeeRatePerKB incremental = GlobalPolicySettings().incrementalRelayFee;
    const CFeeRatePerKB bumpIncrement = std::max(CFeeRatePerKB(FEE_BUMP_MIN_INCREMENT_PER_KB), incremental);

    CFeeRatePerKB newRate;
    if (totalFee > 0) {
        const CAmount oldPart = oldRate.FeeForSize(newSize);
        const CAmount incrementalPart = incremental.FeeForSize(newSize);
        const CAmount minTotal = oldPart + incrementalPart;
        if (totalFee < minTotal) {
            return Fail(messages, FeeBumpStatus::BadParameter,
                        FormatString("Insufficient totalFee, must be at least %s (oldFee %s + incrementalFee %s)",
                                     FormatAmount(minTotal), FormatAmount(oldPart), FormatAmount(incrementalPart)));
        }
        const CAmount required = RequiredFeeForSize(newSize);
        if (totalFee < required) {
            return Fail(messages, FeeBumpStatus::BadParameter,
                        FormatString("Insufficient totalFee (cannot be less than required fee %s)",
                                     FormatAmount(required)));
        }
        newFee = totalFee;
        newRate = CFeeRatePerKB(totalFee, newSize);
    } else {
        newFee = GetWalletMinimumFee(newSize, coinControl, mempool, g_feeEstimator, nullptr);
        newRate = CFeeRatePerKB(newFee, newSize);
        const CFeeRatePerKB floor(oldRate.FeePerK() + bumpIncrement.FeePerK() + 1);
        if (newRate < floor) {
            newRate = floor;
            newFee = floor.FeeForSize(newSize);
        }
    }

    const CAmount maxFee = g_maxTxFee.load();
    if (newFee > maxFee) {
        return Fail(messages, FeeBumpStatus::Refused,
                    FormatString("Specified or calculated fee %s is too high (cannot be higher than maxTxFee %s)",
                                 FormatAmount(newFee), FormatAmount(maxFee)));
    }
    const CFeeRatePerKB poolMinimum = mempool.RollingMinFeeRate(
        static_cast<uint64_t>(g_argStore.GetInt64Arg("-maxmempool", DEFAULT_MAX_MEMPOOL_MB)) * 1000000);
    if (newRate < poolMinimum) {
        return Fail(messages, FeeBumpStatus::Refused,
                    FormatString("New fee rate (%s) is lower than the minimum fee rate (%s) to get into the mempool "
                                 "-- the totalFee value should be at least %s or the settxfee value should be at "
                                 "least %s to add transaction",
                                 FormatAmount(newRate.FeePerK()), FormatAmount(poolMinimum.FeePerK()),
                                 FormatAmount(poolMinimum.FeeForSize(newSize)),
                                 FormatAmount(poolMinimum.FeePerK())));
    }

    // A replacement that pays no more than the original would be refused
    // by every pool (and would undo nothing): it is never built.
    const CAmount delta = newFee - oldFee;
    if (delta <= 0) {
        return Fail(messages, totalFee > 0 ? FeeBumpStatus::BadParameter : FeeBumpStatus::Refused,
                    FormatString("New fee %s must be higher than the original fee %s", FormatAmount(newFee),
                                 FormatAmount(oldFee)));
    }

    CMutableTransaction built(oldTx);
    if (built.vout[changePos].nValue < delta) {
        return Fail(messages, FeeBumpStatus::Refused, "Change output is too small to bump the fee");
    }
    built.vout[changePos].nValue -= delta;
    const CAmount dust = OutputDustThreshold(built.vout[changePos], GlobalPolicySettings().dustRelayFee);
    if (built.vout[changePos].nValue <= dust) {
        // A transaction without outputs is invalid.
        if (built.vout.size() == 1) {
            return Fail(messages, FeeBumpStatus::Refused, "Change output is too small to bump the fee");
        }
        LogCategoryMessage(LogCategory::Rpc, "Bumping fee and discarding dust output\n");
        newFee += built.vout[changePos].nValue;
        built.vout.erase(built.vout.begin() + static_cast<std::ptrdiff_t>(changePos));
    }
    if (!coinControl.signalReplaceable) {
        for (CTxIn& input : built.vin) {
            if (input.nSequence < REPLACEABLE_SEQUENCE_BOUND) input.nSequence = REPLACEABLE_SEQUENCE_BOUND;
        }
    }
    replacement = std::move(built);
    return FeeBumpStatus::Ok;
}

bool FeeBumpSign(CWallet& wallet, CMutableTransaction& replacement)
{
    WalletCommandLock lock(wallet);
    return wallet.SignWalletTx(replacement);
}

FeeBumpStatus FeeBumpCommit(CWallet& wallet, const uint256& txid, CMutableTransaction&& replacement,
                            std::vector<std::string>& messages, uint256& newTxid)
{
    WalletCommandLock lock(wallet);
    if (!messages.empty()) return FeeBumpStatus::Failed;
    const CWalletTx* old = txid.IsZero() ? nullptr : wallet.LookupWalletTx(txid);
    if (old == nullptr) return Fail(messages, FeeBumpStatus::Failed, "Invalid or non-wallet transaction id");
    const FeeBumpStatus ready = FeeBumpPreconditions(wallet, *old, messages);
    if (ready != FeeBumpStatus::Ok) return ready;
    // Another bump committed since this one was built (the desktop program
    // releases the locks while the user confirms): the original is never
    // replaced twice.
    if (old->mapValue.count(REPLACED_BY_KEY) != 0) {
        return Fail(messages, FeeBumpStatus::Refused,
                    FormatString("Cannot bump transaction %s which was already bumped by transaction %s",
                                 txid.HexText(), old->mapValue.at(REPLACED_BY_KEY)));
    }

    CWalletTx wtxBumped(&wallet, MakeTransactionHandle(std::move(replacement)));
    wtxBumped.mapValue = old->mapValue;
    wtxBumped.mapValue[REPLACES_KEY] = txid.HexText();
    wtxBumped.vOrderFormPairs = old->vOrderFormPairs;
    wtxBumped.strSourceAccount = old->strSourceAccount;
    wtxBumped.fTimeIsTxTime = 1;
    wtxBumped.fCreatedByWallet = 1;

    CReserveKey noKey(&wallet);
    CValidationState state;
    if (!wallet.CommitTransaction(wtxBumped, noKey, g_connman.get(), state)) {
        return Fail(messages, FeeBumpStatus::Refused,
                    FormatString("The transaction was rejected: %s", state.GetRejectReason()));
    }
    newTxid = wtxBumped.GetHash();
    if (!state.IsValid()) {
        // The pool refused the replacement, so the original is still the
        // one the network may mine: it is not marked, the replacement gives
        // its inputs back, and no fee was bumped.
        bool refusedByFile = false;
        const bool abandoned = wallet.AbandonWalletTx(newTxid, &refusedByFile);
        const std::string rejected =
            FormatString("Error: The transaction was rejected: %s", FormatValidationStateText(state));
        // A replacement the file would not let go keeps its inputs, now and
        // after a restart: the answer is the file's own error, the
        // rejection after it.
        if (!abandoned && refusedByFile) {
            messages.push_back(WalletFileNotWritten(wallet.pwalletdbFile->FileName()).what());
        }
        return Fail(messages, FeeBumpStatus::Refused, rejected);
    }
    if (!wallet.MarkReplaced(txid, newTxid)) {
        messages.push_back("Created new bumpfee transaction but could not mark the original transaction as replaced");
    }
    return FeeBumpStatus::Ok;
}

void ParseFeeBumpArgs(const UniValue& params, uint256& txid, CCoinControlOptions& coinControl, CAmount& totalFee)
{
    CheckRPCParamTypes(params, {UniValue::VSTR, UniValue::VOBJ});
    // Not checked further: a text naming no wallet transaction fails the build.
    txid.SetHexString(params[0].get_str());

    coinControl = CCoinControlOptions();
    coinControl.signalReplaceable = true;
    totalFee = 0;
    if (params.size() < 2) return;
    const UniValue& options = params[1];
    CheckRPCObjectTypes(options,
                        {
                            {"confTarget", UniValue::VNUM},
                            {"totalFee", UniValue::VNUM},
                            {"replaceable", UniValue::VBOOL},
                            {"estimate_mode", UniValue::VSTR},
                        },
                        true, true);
    const UniValue& confTarget = options["confTarget"];
    const UniValue& totalFeeValue = options["totalFee"];
    if (!confTarget.isNull() && !totalFeeValue.isNull()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 "confTarget and totalFee options should not both be set. Please provide either "
                                 "a confirmation target for fee estimation or an explicit total fee for the "
                                 "transaction.");
    }
    if (!confTarget.isNull()) {
        coinControl.confirmTarget = ParseConfTarget(confTarget);
    } else if (!totalFeeValue.isNull()) {
        totalFee = totalFeeValue.get_int64();
        if (totalFee <= 0) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     FormatString("Invalid totalFee %s (must be greater than 0)",
                                                  FormatAmount(totalFee)));
        }
    }
    if (!options["replaceable"].isNull()) coinControl.signalReplaceable = options["replaceable"].get_bool();
    if (!options["estimate_mode"].isNull() &&
        !ParseFeeEstimateMode(options["estimate_mode"].get_str(), coinControl.feeMode)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter");
    }
}

namespace {

UniValue bumpfee(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "bumpfee \"txid\" ( options )\n"
            "\nBumps the fee of an opt-in-RBF transaction T, replacing it with a new transaction B.\n"
            "An opt-in RBF transaction with the given txid must be in the wallet.\n"
            "The command will pay the additional fee by decreasing (or perhaps removing) its change output.\n"
            "No input is added. The command fails when the change output is too small.\n"
            "\nArguments:\n"
            "1. txid                  (string, required) The txid to be bumped\n"
            "2. options               (object, optional)\n"
            "   {\n"
            "     \"confTarget\"        (numeric, optional) Confirmation target (in blocks)\n"
            "     \"totalFee\"          (numeric, optional) Total fee (NOT feerate) to pay, in pennik.\n"
            "                         In rare cases, the actual fee paid might be slightly higher than the\n"
            "                         specified totalFee if the tx change output has to be removed because it\n"
            "                         is too close to the dust threshold.\n"
            "     \"replaceable\"       (boolean, optional, default true) Whether the new transaction should still be\n"
            "                         marked bip-125 replaceable.\n"
            "     \"estimate_mode\"     (string, optional, default UNSET) The fee estimate mode, must be one of:\n"
            "         \"UNSET\"\n"
            "         \"ECONOMICAL\"\n"
            "         \"CONSERVATIVE\"\n"
            "   }\n"
            "\nResult:\n"
            "{\n"
            "  \"txid\":    \"value\",   (string)  The id of the new transaction\n"
            "  \"origfee\":  n,         (numeric) Fee of the replaced transaction\n"
            "  \"fee\":      n,         (numeric) Fee of the new transaction\n"
            "  \"errors\":  [ str... ] (json array of strings) Errors encountered during processing (may be empty)\n"
            "}\n" +
            PassphraseHelpSuffix(wallet) + "\nExamples:\n" + BuildCliExample("bumpfee", "<txid>"));
    }
    uint256 txid;
    CCoinControlOptions coinControl;
    CAmount totalFee = 0;
    ParseFeeBumpArgs(request.params, txid, coinControl, totalFee);

    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    RequireUnlockedWallet(*wallet);

    std::vector<std::string> messages;
    CAmount oldFee = 0;
    CAmount newFee = 0;
    CMutableTransaction replacement;
    const FeeBumpStatus built =
        FeeBumpBuildReplacement(*wallet, txid, coinControl, totalFee, messages, oldFee, newFee, replacement);
    if (built != FeeBumpStatus::Ok) throw MakeRPCErrorObject(FeeBumpStatusToRpcCode(built), messages.front());
    if (!FeeBumpSign(*wallet, replacement)) throw MakeRPCErrorObject(RPC_ERR_WALLET, "Can't sign transaction.");
    uint256 newTxid;
    const FeeBumpStatus committed = FeeBumpCommit(*wallet, txid, std::move(replacement), messages, newTxid);
    if (committed != FeeBumpStatus::Ok) {
        throw MakeRPCErrorObject(RPC_ERR_WALLET, messages.empty() ? "Error committing the replacement" : messages.front());
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("txid", newTxid.HexText());
    result.pushKV("origfee", AmountToJson(oldFee));
    result.pushKV("fee", AmountToJson(newFee));
    UniValue errors(UniValue::VARR);
    for (const std::string& message : messages) errors.push_back(message);
    result.pushKV("errors", errors);
    return result;
}

const CRPCCommand FEE_BUMP_ROWS[] = {
    {"wallet", "bumpfee", &bumpfee, {"txid", "options"}},
};

} // namespace

WalletCommandRows FeeBumpCommandRows() { return WalletCommandRows{FEE_BUMP_ROWS, std::size(FEE_BUMP_ROWS)}; }
