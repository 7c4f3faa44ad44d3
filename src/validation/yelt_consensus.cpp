/*
 * Decides whether a transaction obeys the key-value rules, given the coins it spends. The check
 * first finds the single key-value input and output, then compares them with the transaction
 * version, and only then applies the rules of the operation itself. A namespace registration is
 * tied to the transaction's first input once the deployment is active, whereas a put or delete
 * must spend an earlier key-value output of the same namespace. Refusals fill the validation state
 * and log a line, and the byte escaper keeps logged names and keys printable.
 */
#include <validation/yelt_consensus.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <script/script.h>
#include <util/strformat.h>

#include <memory>
#include <mutex>

namespace {

const char* const FN = "CheckYeltTransaction";

// Every refusal goes through here: a debug line, and a state the peer
// handler can act on.
bool Refuse(CValidationState& state, const std::string& message, int misbehaviour = YELT_RULE_MISBEHAVIOUR)
{
    // Callers return this result directly, so a refusal always leaves with its state filled in.
    LogCategoryMessage(YELT_LOG_CATEGORY, "ERROR: %s\n", message);
    return state.DoS(misbehaviour, false, REJECT_CODE_INVALID, YELT_REJECT_REASON, false, "Tx invalid for Yeltcoin");
}

} // namespace

std::string EscapeLogBytes(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so an escape in the log cannot be confused with literal
        // text. The bytes 61 0a 5c come out as a\x0a\x5c.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // High half first, then low: 0x5c gives 5 and then c.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool IsNsfixActiveAfter(const CBlockIndex* pindexPrev, const Consensus::Params& params)
{
    // Guards the shared version-bits cache. The mutex is recursive, so a caller already holding
    // cs_main does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return GetDeploymentState(pindexPrev, params, Consensus::DEPLOY_NSFIX, gVersionBitsCache) ==
           ThresholdState::ACTIVE;
}

bool CheckYeltTransaction(const CTransaction& tx, uint32_t height, const CCoinsView& view, CValidationState& state,
                          const CBlockIndex* pindexPrev)
{
    const std::string txid = tx.GetHash().HexText();

    // Inputs first: every one, before any output.
    std::unique_ptr<CYeltScript> inputOp;
    // Runs for ordinary transactions as well, so a coin missing from the view refuses any version.
    for (const CTxIn& in : tx.vin) {
        CUnspentCoin coin;
        if (!view.LookupCoin(in.prevout, coin)) {
            // Score 0 replaces the default: a coin absent from this view does not by itself show
            // that the sender broke a rule.
            return Refuse(state, FormatString("%s: failed to fetch input coin for %s", FN, txid), 0);
        }
        CYeltScript op(coin.out.scriptPubKey);
        if (!op.isYeltOp()) continue;
        if (inputOp) return Refuse(state, FormatString("%s: multiple name inputs into transaction %s", FN, txid));
        // Kept beyond the loop for the namespace comparison; a null pointer means no key-value
        // input was found.
        inputOp = std::make_unique<CYeltScript>(std::move(op));
    }

    std::unique_ptr<CYeltScript> outputOp;
    size_t outputIndex = 0;
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        CYeltScript op(tx.vout[i].scriptPubKey);
        if (!op.isYeltOp()) continue;
        if (outputOp) return Refuse(state, FormatString("%s: multiple name outputs from transaction %s", FN, txid));
        outputOp = std::make_unique<CYeltScript>(std::move(op));
        outputIndex = i;
    }

    // An ordinary transaction may neither spend nor create a key-value output, so such outputs can
    // be spent only by transactions of the key-value version.
    if (tx.nVersion != YELT_TX_VERSION) {
        if (inputOp) return Refuse(state, FormatString("%s: non-Yeltcoin tx %s has yelt inputs", FN, txid));
        if (outputOp) {
            return Refuse(state, FormatString("%s: non-Yeltcoin tx %s at height %u has yelt outputs", FN, txid, height));
        }
        return true;
    }
    if (!outputOp) return Refuse(state, FormatString("%s: Yeltcoin tx %s has no yelt outputs", FN, txid));
    // An amount exactly at the minimum passes.
    if (tx.vout[outputIndex].nValue < MIN_YELT_OUTPUT_AMOUNT) return Refuse(state, FormatString("%s: greedy name", FN));

    if (outputOp->IsNamespaceOp()) {
        if (outputOp->GetDisplayNameArg().size() > MAX_YELT_VALUE_BYTES) {
            return Refuse(state, "CheckYeltTransaction: display name value too long");
        }
        const CChainParams& params = GetGlobalChainParams();
        // While the deployment is not active the id is accepted without comparison, so this must
        // come before the derivation. The state is evaluated from the parent block, not the
        // current tip.
        if (!IsNsfixActiveAfter(pindexPrev, params.GetConsensus())) return true;
        // A registration without inputs has no outpoint to derive from.
        if (tx.vin.empty()) return Refuse(state, FormatString("%s: namespace id of %s not derived from its input", FN, txid));
        // Only input 0 counts, so reordering the inputs changes the id the registration must
        // carry.
        const COutPoint& first = tx.vin[0].prevout;
        const std::vector<unsigned char> derived =
            DeriveNamespaceId(first.hash, first.n, params.AddressPrefix(PREFIX_NAMESPACE_ID), true);
        if (derived != outputOp->GetNamespaceArg()) {
            return Refuse(state, FormatString("%s: namespace id of %s not derived from its input", FN, txid));
        }
        return true;
    }

    // From here on the operation is a put or a delete. Spending the previous key-value output is
    // what proves the right to change the namespace.
    if (!inputOp) return Refuse(state, "CheckYeltTransaction: update without previous yelt input");
    if (outputOp->GetKeyArg().size() > MAX_YELT_KEY_BYTES) return Refuse(state, "CheckYeltTransaction: key too long");
    if (outputOp->GetNamespaceArg() != inputOp->GetNamespaceArg()) {
        return Refuse(state, FormatString("%s: YELT_PUT namespace mismatch to prev tx found in %s", FN, txid));
    }
    // Only a put has its value measured; the opcode test comes first, so a delete never reaches
    // the value argument.
    if (outputOp->GetOpcode() == OP_YELT_PUT && outputOp->GetValueArg().size() > MAX_YELT_VALUE_BYTES) {
        return Refuse(state, "CheckYeltTransaction: value too long");
    }
    return true;
}
