/*
 * Judges transactions against relay policy, working from measurements (weight, virtual size, dust
 * threshold) up to verdicts. IsStandardTransaction needs only the transaction and stops at the
 * first failed rule, whose name it reports. HasStandardInputs and HasStandardWitness also look up
 * the spent outputs in a coins view, and both unwrap script-hash spends through RedeemScriptOf.
 * The tunable limits come from the one settings object behind GlobalPolicySettings.
 */
#include <policy/policy.h>

#include <coins/coins.h>
#include <script/interpreter.h>
#include <util/serialize.h>

#include <algorithm>

PolicySettings& GlobalPolicySettings()
{
    // Built on the first call, so code running during static initialisation can already use it.
    // The reference lets start-up change the same object that the functions below read.
    static PolicySettings settings;
    return settings;
}

namespace {

bool IsCoinBaseForm(const CTransaction& tx) { return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull(); }

/** The last stack item left by a push-only signature script; false when it fails or leaves nothing. */
bool RedeemScriptOf(const CScript& scriptSig, CScript& redeem)
{
    ScriptStack stack;
    // Run without flags and with the base checker, because the script is expected only to push
    // data and no signature has to be verified.
    if (!EvaluateScript(stack, scriptSig, 0, BaseSignatureChecker(), SIGNATURE_VERSION_LEGACY)) return false;
    if (stack.empty()) return false;
    redeem = CScript(stack.back().begin(), stack.back().end());
    return true;
}

} // namespace

int64_t TransactionWeight(const CTransaction& tx)
{
    // A transaction of 200 bytes without and 310 bytes with witness data weighs 200 x 3 + 310 =
    // 910.
    return int64_t(tx_detail::TransactionSize(tx, false)) * 3 + int64_t(tx_detail::TransactionSize(tx, true));
}

CAmount OutputDustThreshold(const CTxOut& out, const CFeeRatePerKB& rate)
{
    const CScript& script = out.scriptPubKey;
    // An output that can never be spent costs nobody a future input, so its threshold is 0 and no
    // non-negative value is dust.
    if ((!script.empty() && script[0] == OP_RETURN) || script.size() > MAX_SPENDABLE_SCRIPT_BYTES) return 0;
    // The size covers the output and the input that would later spend it. A 25-byte script gives 8
    // + 1 + 25 = 34, plus 148 for the input, so 182 bytes, or 546 at the default 3000 per kB.
    uint64_t size = 8 + CompactSizeLength(script.size()) + script.size();
    int version = 0;
    std::vector<unsigned char> program;
    if (script.ParseWitnessProgram(version, program)) {
        // Witness bytes count a quarter: 107 / 4 is 26 in integer division, so the input adds 67
        // bytes instead of 148.
        size += 32 + 4 + 1 + 107 / 4 + 4;
    } else {
        size += 32 + 4 + 1 + 107 + 4;
    }
    return rate.FeeForSize(size);
}

bool IsOutputDust(const CTxOut& out, const CFeeRatePerKB& rate) { return out.nValue < OutputDustThreshold(out, rate); }

int64_t VirtualSizeFromWeight(int64_t weight, int64_t sigopCost)
{
    // Adding 3 rounds the division up: weight 561 without signature operations gives 141. With a
    // cost of 80 at 20 bytes each, 1600 exceeds 561 and the result is 400.
    return (std::max(weight, sigopCost * int64_t(GlobalPolicySettings().bytesPerSigop)) + 3) / 4;
}

int64_t TransactionVirtualSize(const CTransaction& tx, int64_t sigopCost)
{
    return VirtualSizeFromWeight(TransactionWeight(tx), sigopCost);
}

bool IsStandardOutputScript(const CScript& script, ScriptType& kind, bool witnessEnabled)
{
    ScriptSolutions solutions;
    if (!ClassifyScript(script, kind, solutions)) return false;
    const PolicySettings& settings = GlobalPolicySettings();
    if (kind == ST_MULTISIG) {
        // The first and last solutions hold the required and total key counts as single bytes, so
        // both must be non-empty before they are read.
        if (solutions.size() < 2 || solutions.front().empty() || solutions.back().empty()) return false;
        const unsigned int m = solutions.front()[0];
        const unsigned int n = solutions.back()[0];
        if (n < 1 || n > 3) return false;
        if (m < 1 || m > n) return false;
    } else if (kind == ST_NULLDATA) {
        // The byte limit applies to the whole script, opcode and push prefixes included, not just
        // to the carried data.
        if (!settings.acceptDataCarrier || script.size() > settings.maxDataCarrierBytes) return false;
    } else if (!witnessEnabled && (kind == ST_WITNESS_V0_KEYHASH || kind == ST_WITNESS_V0_SCRIPTHASH)) {
        return false;
    }
    return kind != ST_NONSTANDARD && kind != ST_WITNESS_UNKNOWN;
}

bool IsStandardTransaction(const CTransaction& tx, std::string& reason, bool witnessEnabled)
{
    if (tx.nVersion != 1 && tx.nVersion != 2 && tx.nVersion != YELT_TX_VERSION) {
        reason = "version";
        return false;
    }
    if (TransactionWeight(tx) > MAX_STANDARD_WEIGHT) {
        reason = "tx-size";
        return false;
    }
    for (const CTxIn& in : tx.vin) {
        if (in.scriptSig.size() > MAX_STANDARD_SCRIPTSIG_BYTES) {
            reason = "scriptsig-size";
            return false;
        }
        if (!in.scriptSig.HasOnlyPushes()) {
            reason = "scriptsig-not-pushonly";
            return false;
        }
    }
    const PolicySettings& settings = GlobalPolicySettings();
    unsigned int dataOutputs = 0;
    for (const CTxOut& out : tx.vout) {
        ScriptType kind = ST_NONSTANDARD;
        if (!IsStandardOutputScript(out.scriptPubKey, kind, witnessEnabled)) {
            reason = "scriptpubkey";
            return false;
        }
        // The order of the branches matters: data outputs are counted and skip the dust test,
        // while a permitted bare multisig still falls through to it.
        if (kind == ST_NULLDATA) {
            ++dataOutputs;
        } else if (kind == ST_MULTISIG && !settings.permitBareMultisig) {
            reason = "bare-multisig";
            return false;
        } else if (IsOutputDust(out, settings.dustRelayFee)) {
            reason = "dust";
            return false;
        }
    }
    if (dataOutputs > 1) {
        reason = "multi-op-return";
        return false;
    }
    return true;
}

bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& view)
{
    // A coinbase input refers to no coin, so there is nothing to look up.
    if (tx.vin.empty() || IsCoinBaseForm(tx)) return true;
    for (const CTxIn& in : tx.vin) {
        const CTxOut& prev = view.CoinOrEmpty(in.prevout).out;
        ScriptType kind = ST_NONSTANDARD;
        ScriptSolutions solutions;
        if (!ClassifyScript(prev.scriptPubKey, kind, solutions)) return false;
        if (kind == ST_SCRIPTHASH) {
            CScript redeem;
            if (!RedeemScriptOf(in.scriptSig, redeem)) return false;
            // The output holds only a hash, so the signature operations can be counted only in the
            // redeem script that the spender reveals.
            if (redeem.CountSigOps(true) > MAX_STANDARD_P2SH_SIGOPS) return false;
        }
    }
    return true;
}

bool HasStandardWitness(const CTransaction& tx, const CCoinsViewCache& view)
{
    if (tx.vin.empty() || IsCoinBaseForm(tx)) return true;
    for (const CTxIn& in : tx.vin) {
        if (in.scriptWitness.IsNull()) continue;
        CScript prev = view.CoinOrEmpty(in.prevout).out.scriptPubKey;
        if (prev.IsScriptHashOutput(true)) {
            CScript redeem;
            if (!RedeemScriptOf(in.scriptSig, redeem)) return false;
            // A witness program nested in a script hash is found in the redeem script, so the
            // checks go on with that script.
            prev = redeem;
        }
        int version = 0;
        std::vector<unsigned char> program;
        // Witness data on an input that spends no witness program is refused.
        if (!prev.ParseWitnessProgram(version, program)) return false;
        if (version == 0 && program.size() == 32) {
            const auto& stack = in.scriptWitness.stack;
            // The last item is the witness script and the rest are its arguments. The null check
            // above guarantees at least one item, so back() and size() - 1 are valid.
            if (stack.back().size() > MAX_STANDARD_WITNESS_SCRIPT_BYTES) return false;
            const size_t items = stack.size() - 1;
            if (items > MAX_STANDARD_WITNESS_ITEMS) return false;
            for (size_t i = 0; i < items; ++i) {
                if (stack[i].size() > MAX_STANDARD_WITNESS_ITEM_BYTES) return false;
            }
        }
    }
    return true;
}
