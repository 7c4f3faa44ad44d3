// Which outputs and inputs are the wallet's, what a transaction takes from
// and gives to it, how deep and how trusted a wallet transaction is, the
// balances, the spent test over the spend index, and the listing split.
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <script/base58.h>
#include <script/interpreter.h>
#include <util/logging.h>
#include <validation/blockcheck.h>
#include <wallet/options.h>

#include <mutex>
#include <stdexcept>

// Answers the wallet's money questions by classifying an output's script into an ownership type,
// masking that type with a filter and summing the values that pass. Inputs are judged through the
// earlier transaction they spend, looked up in mapWallet, so an input whose parent the wallet does
// not hold counts as foreign. CWalletTx keeps these sums in lazily filled caches, and the balance
// methods add them up over mapWallet under cs_main and then cs_walletState. Spent tests go through
// mapOutpointSpenders and the chain depth of each spender. Cached sums depend on ownership,
// address book and spends, so they have to be invalidated when those change.
static_assert(unsigned{OWNERSHIP_SPENDABLE} == unsigned{OWN_SPENDABLE}, "filter bits are the ownership bits");
// PassesFilter ands a signing-layer type with a filter without converting either, so numbering
// that drifted apart would misjudge outputs silently. These checks turn that into a build error.
static_assert(unsigned{OWNERSHIP_WATCH_ONLY} == unsigned{OWN_WATCH_ONLY}, "filter bits are the ownership bits");
static_assert(unsigned{OWNERSHIP_ALL} == (OWN_SPENDABLE | OWN_WATCH_ONLY), "filter bits are the ownership bits");

namespace {

/** Depth at which a coinbase output may be spent. */
constexpr int COINBASE_MATURITY_DEPTH = 101;

bool IsKeyValueOutput(const CTxOut& output) { return CYeltScript(output.scriptPubKey).isYeltOp(); }

/** Adds part to sum; throws "<name>: value out of range" when the result leaves the range. */
void AddInRange(CAmount& sum, CAmount part, const char* what)
{
    // A stored transaction may carry any value: an overflow is out of range too.
    if (__builtin_add_overflow(sum, part, &sum) || !MoneyRange(sum))
        throw std::runtime_error(std::string(what) + ": value out of range");
}

/** Whether the script could be spent at all (not null data, not over the script limit). */
bool IsSpendableScript(const CScript& script)
{
    // An empty script counts as spendable, and one of exactly MAX_SCRIPT_BYTES still passes. The
    // emptiness test must come first, because script[0] needs a byte to read.
    return !(!script.empty() && script[0] == OP_RETURN) && script.size() <= MAX_SCRIPT_BYTES;
}

} // namespace

// --- The wallet's questions ---

OwnershipType CWallet::IsMineOutput(const CTxOut& output) const
{
    return IsMineScript(*this, output.scriptPubKey, SIGNATURE_VERSION_LEGACY);
}

// Any type other than OWN_NO is enough, so an output that is merely watched counts too. The search
// stops at the first hit.
bool CWallet::TxHasMineOutput(const CTransaction& tx) const
{
    for (const CTxOut& output : tx.vout) {
        if (IsMineOutput(output) != OWN_NO) return true;
    }
    return false;
}

OwnershipType CWallet::IsMineInput(const CTxIn& input) const
{
    // Callers such as AllInputsMine already hold this mutex, so it has to stay recursive.
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapWallet.find(input.prevout.hash);
    if (it == mapWallet.end()) return OWN_NO;
    const CTransaction& prev = *it->second.tx;
    // The index comes from the spending transaction and may lie past the parent's outputs: with 2
    // outputs, n = 2 is refused here instead of being read out of bounds.
    if (input.prevout.n >= prev.vout.size()) return OWN_NO;
    return IsMineOutput(prev.vout[input.prevout.n]);
}

bool CWallet::AllInputsMine(const CTransaction& tx, OwnershipFilter filter) const
{
    // Held across the whole loop so that all inputs are judged against the same mapWallet. A
    // transaction without inputs yields true.
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    for (const CTxIn& input : tx.vin) {
        if (!PassesFilter(IsMineInput(input), filter)) return false;
    }
    return true;
}

bool CWallet::IsChangeOutput(const CTxOut& output) const
{
    if (IsMineOutput(output) == OWN_NO) return false;
    CTxDestination destination;
    // An own output without a single destination cannot be in the address book, so it is taken as
    // change.
    if (!GetDestinationFromScript(output.scriptPubKey, destination)) return true;
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    // An own address that has an address book entry is a payment to oneself, not change. Adding or
    // removing an entry therefore alters the answer for old transactions as well, and a change sum
    // cached earlier goes stale.
    return mapAddressBook.count(destination) == 0;
}

CAmount CWallet::GetInputDebit(const CTxIn& input, OwnershipFilter filter, bool skipKeyValue) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapWallet.find(input.prevout.hash);
    if (it == mapWallet.end()) return 0;
    const CTransaction& prev = *it->second.tx;
    if (input.prevout.n >= prev.vout.size()) return 0;
    const CTxOut& spent = prev.vout[input.prevout.n];
    // With skipKeyValue set, spending a key-value output contributes nothing to the debit, even
    // when the wallet owns it.
    if (skipKeyValue && IsKeyValueOutput(spent)) return 0;
    return PassesFilter(IsMineOutput(spent), filter) ? spent.nValue : 0;
}

CAmount CWallet::GetDebit(const CTransaction& tx, OwnershipFilter filter, bool skipKeyValue) const
{
    CAmount sum = 0;
    for (const CTxIn& input : tx.vin) {
        // GetInputDebit returns the stored value unchecked; the range is enforced here on the
        // running sum.
        AddInRange(sum, GetInputDebit(input, filter, skipKeyValue), "GetDebit");
    }
    return sum;
}

// Key-value outputs are skipped, so a transaction whose only own inputs are of that kind does not
// count as debiting the wallet.
bool CWallet::TxDebitsWallet(const CTransaction& tx) const { return GetDebit(tx, OWNERSHIP_ALL, true) > 0; }

CAmount CWallet::GetCredit(const CTxOut& output, OwnershipFilter filter) const
{
    // Checked before ownership, so a foreign output with an impossible value makes the whole sum
    // throw instead of being passed over as 0.
    if (!MoneyRange(output.nValue)) throw std::runtime_error("GetCredit: value out of range");
    return PassesFilter(IsMineOutput(output), filter) ? output.nValue : 0;
}

CAmount CWallet::GetCredit(const CTransaction& tx, OwnershipFilter filter) const
{
    CAmount sum = 0;
    for (const CTxOut& output : tx.vout) AddInRange(sum, GetCredit(output, filter), "GetCredit");
    return sum;
}

CAmount CWallet::GetChange(const CTxOut& output) const
{
    if (!MoneyRange(output.nValue)) throw std::runtime_error("GetChange: value out of range");
    return IsChangeOutput(output) ? output.nValue : 0;
}

CAmount CWallet::GetChange(const CTransaction& tx) const
{
    CAmount sum = 0;
    for (const CTxOut& output : tx.vout) AddInRange(sum, GetChange(output), "GetChange");
    return sum;
}

void CWallet::InvalidateTxCaches()
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    for (auto& entry : mapWallet) entry.second.InvalidateCaches();
}

// --- Balances ---

namespace {

// Takes cs_main before cs_walletState, the same order the block scan uses; taking them the other
// way round could deadlock. Holding both keeps depths and entries steady during the sum.
template <typename Qualifies, typename Amount>
CAmount SumBalance(const CWallet& wallet, Qualifies qualifies, Amount amount)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    CAmount total = 0;
    for (const auto& entry : wallet.mapWallet) {
        const CWalletTx& wtx = entry.second;
        if (qualifies(wtx)) total += amount(wtx);
    }
    return total;
}

// Excluding trusted transactions keeps the pending and trusted balances disjoint, so no amount is
// counted in both. An unconfirmed transaction outside the mempool is in neither.
bool IsPending(const CWalletTx& wtx)
{
    return !wtx.IsTrustedForSpending() && wtx.GetChainDepth() == 0 && wtx.InMempool();
}

} // namespace

CAmount CWallet::GetTrustedBalance() const
{
    return SumBalance(
        *this, [](const CWalletTx& w) { return w.IsTrustedForSpending(); },
        [](const CWalletTx& w) { return w.GetAvailableCredit(); });
}

CAmount CWallet::GetTrustedWatchOnlyBalance() const
{
    return SumBalance(
        *this, [](const CWalletTx& w) { return w.IsTrustedForSpending(); },
        [](const CWalletTx& w) { return w.GetAvailableWatchOnlyCredit(); });
}

CAmount CWallet::GetPendingBalance() const
{
    return SumBalance(*this, IsPending, [](const CWalletTx& w) { return w.GetAvailableCredit(); });
}

CAmount CWallet::GetPendingWatchOnlyBalance() const
{
    return SumBalance(*this, IsPending, [](const CWalletTx& w) { return w.GetAvailableWatchOnlyCredit(); });
}

CAmount CWallet::GetMaturingBalance() const
{
    // No selection is needed: GetImmatureCredit is 0 for all but a confirmed coinbase that has not
    // matured.
    return SumBalance(
        *this, [](const CWalletTx&) { return true; }, [](const CWalletTx& w) { return w.GetImmatureCredit(); });
}

CAmount CWallet::GetMaturingWatchOnlyBalance() const
{
    return SumBalance(
        *this, [](const CWalletTx&) { return true; },
        [](const CWalletTx& w) { return w.GetImmatureWatchOnlyCredit(); });
}

// --- The spend index ---

bool CWallet::IsOutputSpent(const uint256& txid, uint32_t n) const
{
    // One outpoint can have several recorded spenders, such as a payment and its replacement, so
    // the whole range is searched until one counts.
    const auto range = mapOutpointSpenders.equal_range(COutPoint(txid, n));
    for (auto it = range.first; it != range.second; ++it) {
        const auto found = mapWallet.find(it->second);
        if (found == mapWallet.end()) continue;
        const int depth = found->second.GetChainDepth();
        // A spender at depth 0 counts unless abandoned, even outside the mempool, so its inputs
        // are not offered again. A negative depth means it conflicts with the chain, which leaves
        // the output unspent by it.
        if (depth > 0 || (depth == 0 && !found->second.IsAbandoned())) return true;
    }
    return false;
}

bool CWallet::HasWalletSpendOf(const uint256& txid) const
{
    // Outpoints sort by hash and then index, so (txid, 0) is the lowest key for this transaction
    // and the first entry at or after it settles the question. Depth and abandonment are ignored,
    // unlike in IsOutputSpent.
    const auto it = mapOutpointSpenders.lower_bound(COutPoint(txid, 0));
    return it != mapOutpointSpenders.end() && it->first.hash == txid;
}

std::set<uint256> CWallet::ListConflictingTxs(const uint256& txid) const
{
    std::set<uint256> result;
    const auto it = mapWallet.find(txid);
    if (it == mapWallet.end()) return result;
    for (const CTxIn& input : it->second.tx->vin) {
        // A single spender is this transaction itself, so a conflict needs at least two. The range
        // then includes txid too, which CWalletTx::ListConflictingTxs removes.
        if (mapOutpointSpenders.count(input.prevout) < 2) continue;
        const auto range = mapOutpointSpenders.equal_range(input.prevout);
        for (auto s = range.first; s != range.second; ++s) result.insert(s->second);
    }
    return result;
}

AddressType CWallet::ChooseChangeType(AddressType requested, const std::vector<CScript>& recipientScripts) const
{
    // The order decides: an explicit request wins, then a legacy setting, which holds even when a
    // recipient uses a witness script. Otherwise one witness program among the recipients is
    // enough for bech32, and without one the setting applies.
    if (requested != ADDRESS_TYPE_NONE) return requested;
    const AddressType def = g_walletSettings.addressType;
    if (def == ADDRESS_TYPE_LEGACY) return ADDRESS_TYPE_LEGACY;
    for (const CScript& script : recipientScripts) {
        int version = 0;
        std::vector<unsigned char> program;
        if (script.ParseWitnessProgram(version, program)) return ADDRESS_TYPE_BECH32;
    }
    return def;
}

// --- One wallet transaction ---

bool CWalletTx::IsCoinBase() const { return IsCoinBaseTx(*tx); }

int CWalletTx::BlocksToMaturity() const
{
    if (!IsCoinBase()) return 0;
    // Depth 1 leaves 100 blocks, depth 100 leaves 1 and depth 101 leaves 0. An unconfirmed
    // coinbase, at depth 0, still has all 101 to go.
    const int left = COINBASE_MATURITY_DEPTH - GetChainDepth();
    return left > 0 ? left : 0;
}

CAmount CWalletTx::GetCachedDebit(OwnershipFilter filter) const
{
    if (tx->vin.empty() || pwallet == nullptr) return 0;
    CAmount debit = 0;
    if (filter & OWNERSHIP_SPENDABLE) {
        // The flag is set only after the sum succeeds, so a throw from GetDebit leaves the cache
        // empty and the next call computes it again. The two masks share no bits, so OWNERSHIP_ALL
        // is the sum of both caches: 5 spendable and 2 watch-only give 7.
        if (!fHasDebitCache) {
            nCachedDebit = pwallet->GetDebit(*tx, OWNERSHIP_SPENDABLE, false);
            fHasDebitCache = true;
        }
        debit += nCachedDebit;
    }
    if (filter & OWNERSHIP_WATCH_ONLY) {
        if (!fHasWatchDebitCache) {
            // The watch-only debit leaves out key-value outputs, while the spendable debit above
            // includes them.
            nCachedWatchDebit = pwallet->GetDebit(*tx, OWNERSHIP_WATCH_ONLY, true);
            fHasWatchDebitCache = true;
        }
        debit += nCachedWatchDebit;
    }
    return debit;
}

CAmount CWalletTx::GetCachedCredit(OwnershipFilter filter) const
{
    if (pwallet == nullptr) return 0;
    // Maturity is tested before any cache is read, so a coinbase starts to
    // count once it matures without a cache being cleared.
    if (IsCoinBase() && BlocksToMaturity() > 0) return 0;
    CAmount credit = 0;
    if (filter & OWNERSHIP_SPENDABLE) {
        if (!fHasCreditCache) {
            nCachedCredit = pwallet->GetCredit(*tx, OWNERSHIP_SPENDABLE);
            fHasCreditCache = true;
        }
        credit += nCachedCredit;
    }
    if (filter & OWNERSHIP_WATCH_ONLY) {
        if (!fHasWatchCreditCache) {
            nCachedWatchCredit = pwallet->GetCredit(*tx, OWNERSHIP_WATCH_ONLY);
            fHasWatchCreditCache = true;
        }
        credit += nCachedWatchCredit;
    }
    return credit;
}

namespace {

// The valid and cached references are the caller's own cache fields, so each filter must be paired
// with its own fields or one balance would return the other's amount.
CAmount AvailableCredit(const CWalletTx& wtx, OwnershipFilter filter, bool& valid, CAmount& cached,
                        const char* errorText)
{
    if (wtx.pwallet == nullptr) return 0;
    if (wtx.IsCoinBase() && wtx.BlocksToMaturity() > 0) return 0;
    // Tested after maturity, so a coinbase that drops below the required depth reads as 0 even
    // with a filled cache.
    if (valid) return cached;
    const uint256& id = wtx.GetHash();
    CAmount sum = 0;
    for (uint32_t i = 0; i < wtx.tx->vout.size(); ++i) {
        // The cached sum embeds this spent test, so it goes stale when a spender is added,
        // abandoned or conflicted. With outputs of 3 and 4 and the first one spent, the sum is 4.
        if (wtx.pwallet->IsOutputSpent(id, i)) continue;
        sum += wtx.pwallet->GetCredit(wtx.tx->vout[i], filter);
        if (!MoneyRange(sum)) throw std::runtime_error(errorText);
    }
    cached = sum;
    valid = true;
    return sum;
}

} // namespace

CAmount CWalletTx::GetAvailableCredit() const
{
    return AvailableCredit(*this, OWNERSHIP_SPENDABLE, fHasAvailableCreditCache, nCachedAvailableCredit,
                           "GetAvailableCredit : value out of range");
}

CAmount CWalletTx::GetAvailableWatchOnlyCredit() const
{
    return AvailableCredit(*this, OWNERSHIP_WATCH_ONLY, fHasAvailableWatchCreditCache, nCachedAvailableWatchCredit,
                           "GetAvailableWatchOnlyCredit: value out of range");
}

CAmount CWalletTx::GetImmatureCredit() const
{
    // Complements GetCachedCredit: at depth 100 a coinbase counts here and not there, at depth 101
    // the reverse. At depth 0 or below it counts in neither.
    if (pwallet == nullptr || !IsCoinBase() || BlocksToMaturity() == 0 || GetChainDepth() <= 0) return 0;
    if (!fHasImmatureCreditCache) {
        nCachedImmatureCredit = pwallet->GetCredit(*tx, OWNERSHIP_SPENDABLE);
        fHasImmatureCreditCache = true;
    }
    return nCachedImmatureCredit;
}

CAmount CWalletTx::GetImmatureWatchOnlyCredit() const
{
    if (pwallet == nullptr || !IsCoinBase() || BlocksToMaturity() == 0 || GetChainDepth() <= 0) return 0;
    if (!fHasImmatureWatchCreditCache) {
        nCachedImmatureWatchCredit = pwallet->GetCredit(*tx, OWNERSHIP_WATCH_ONLY);
        fHasImmatureWatchCreditCache = true;
    }
    return nCachedImmatureWatchCredit;
}

CAmount CWalletTx::GetCachedChange() const
{
    if (pwallet == nullptr) return 0;
    if (!fHasChangeCache) {
        nCachedChange = pwallet->GetChange(*tx);
        fHasChangeCache = true;
    }
    return nCachedChange;
}

bool CWalletTx::IsTrustedForSpending() const
{
    // A lock time of 0 is final whatever the chain: the common case skips the clock.
    if (tx->nLockTime != 0 && !CheckTxFinalForNextBlock(*tx, -1)) return false;
    const int depth = GetChainDepth();
    // One confirmation suffices, even for an immature coinbase; the credit methods keep that at 0
    // themselves.
    if (depth >= 1) return true;
    if (depth < 0) return false;
    if (pwallet == nullptr || !g_walletSettings.spendZeroConfChange) return false;
    // An unconfirmed payment from others has no debit, so it stays untrusted until it is in a
    // block.
    if (GetCachedDebit(OWNERSHIP_ALL) <= 0) return false;
    if (!InMempool()) return false;
    // Every parent output must be the wallet's own to spend: a watch-only
    // parent could be double-spent by whoever holds its keys.
    for (const CTxIn& input : tx->vin) {
        const CWalletTx* parent = pwallet->LookupWalletTx(input.prevout.hash);
        if (parent == nullptr || input.prevout.n >= parent->tx->vout.size()) return false;
        if (pwallet->IsMineOutput(parent->tx->vout[input.prevout.n]) != OWN_SPENDABLE) return false;
    }
    return true;
}

void CWalletTx::GetAmounts(std::list<CTxOutputEntry>& received, std::list<CTxOutputEntry>& sent, CAmount& fee,
                           std::string& sentAccount, OwnershipFilter filter) const
{
    // The outputs are reset before the null check, so a caller never sees results left from an
    // earlier call.
    fee = 0;
    received.clear();
    sent.clear();
    sentAccount = strSourceAccount;
    if (pwallet == nullptr) return;

    const CAmount debit = GetCachedDebit(filter);
    // A positive debit marks the wallet as a payer, and only then is there a fee: a debit of 50
    // against a GetValueOut of 49 gives 1.
    if (debit > 0) fee = debit - tx->GetValueOut(true);

    for (uint32_t i = 0; i < tx->vout.size(); ++i) {
        const CTxOut& output = tx->vout[i];
        const OwnershipType ownership = pwallet->IsMineOutput(output);
        const CYeltScript operation(output.scriptPubKey);
        const bool keyValue = operation.isYeltOp();
        if (debit > 0) {
            // As payer, the wallet lists each output except its change, foreign ones included.
            // Key-value outputs stay listed even when they look like change. When it did not pay,
            // only outputs passing the filter are kept.
            if (pwallet->IsChangeOutput(output) && !keyValue) continue;
        } else if (!PassesFilter(ownership, filter)) {
            continue;
        }

        CTxOutputEntry entry;
        if (!GetDestinationFromScript(output.scriptPubKey, entry.destination)) {
            // Null data and oversized scripts are expected to have no destination; only others are
            // logged. The entry is listed either way.
            if (IsSpendableScript(output.scriptPubKey)) {
                LogMessage("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n", GetHash().HexText());
            }
            entry.destination = CNoDestination();
        }
        entry.amount = output.nValue;
        entry.outputIndex = static_cast<int>(i);
        if (keyValue) {
            const char* prefix = operation.IsNamespaceOp() ? "new: " : "update: ";
            entry.operationLabel = prefix + EncodeBase58WithChecksum(operation.GetNamespaceArg());
            entry.amount = 0;
        }
        if (debit > 0) sent.push_back(entry);
        // A payment to one's own address book entry appears in both lists. A key-value operation
        // the wallet paid for appears only as sent.
        if (PassesFilter(ownership, filter) && !(keyValue && debit > 0)) received.push_back(entry);
    }
}

std::set<uint256> CWalletTx::ListConflictingTxs() const
{
    std::set<uint256> result;
    if (pwallet == nullptr) return result;
    result = pwallet->ListConflictingTxs(GetHash());
    // The wallet's lookup returns this transaction among its own rivals; removing it leaves only
    // the others, and erasing is harmless when the set is empty.
    result.erase(GetHash());
    return result;
}
