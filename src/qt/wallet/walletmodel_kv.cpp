// The key-value face of the wallet model: the records of a namespace
// (pending first, then confirmed), the namespace kinds, the wallet's own
// namespaces, and the writes, each a payment of YELT_OPERATION_AMOUNT to an
// operation script on a fresh key of the wallet.
#include <qt/wallet/walletmodel.h>

#include <coins/yeltcache.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/pending_yelt.h>
#include <policy/txmempool.h>
#include <rpcwallet/rpcyelt.h>
#include <script/base58.h>
#include <script/script.h>
#include <util/ui_interface.h>
#include <validation/chainstate.h>
#include <wallet/coinselection.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <univalue.h>

#include <cstring>

#include <map>
#include <mutex>

namespace {

// The registration's namespace argument until the wallet derives the id
// from the transaction's first input; exactly the length of an id.
const std::string NAMESPACE_PLACEHOLDER = "___DUMMY_NAMESPACE___";
// sizeof counts the closing NUL, so 22 - 1 = 21 characters are compared. The literal stands here a
// second time because sizeof of a std::string is not its length; change both together.
static_assert(sizeof("___DUMMY_NAMESPACE___") - 1 == YELT_LENGTH, "the placeholder has the length of an id");

// The markers are searched for inside a key, the record keys below are written whole. Each record
// key must contain its marker, as "_OVC_NAME_" contains "_OVC_NAME", or a namespace made by
// createYeltNamespace would not be recognised as its kind.
const char* const OVC_NAME_MARKER = "_OVC_NAME";
const char* const OVR_NAME_MARKER = "_OVR_NAME";
const std::string OVC_NAME_RECORD_KEY = "_OVC_NAME_";
const std::string OVR_NAME_RECORD_KEY = "_OVR_NAME_";

// The JSON-RPC code of insufficient funds.
constexpr int RPC_CODE_INSUFFICIENT_FUNDS = -6;
// The payment's other texts of a wallet that cannot pay: coins that do not
// reach the amount with its fee, and a fee above what the wallet holds.
// Both come with the general wallet code.
const char* const INSUFFICIENT_FUNDS_TEXT = "Insufficient funds";
// Only this beginning is compared, because the rest of the message varies.
const char* const FEE_ABOVE_FUNDS_PREFIX = "Error: This transaction requires a transaction fee of at least ";

// Whether a refused payment failed for want of funds, whatever its code.
bool IsFundsFailure(const UniValue& error)
{
    // Both fields are tested for their type before they are read, because get_int and get_str
    // throw on another type. This runs inside a catch handler of payOperation, whose sibling
    // handlers would not catch a new exception.
    const UniValue& code = error["code"];
    if (code.isNum() && code.get_int() == RPC_CODE_INSUFFICIENT_FUNDS) return true;
    const UniValue& message = error["message"];
    if (!message.isStr()) return false;
    const std::string& text = message.get_str();
    // The wallet core's text comes translated.
    return text == INSUFFICIENT_FUNDS_TEXT || text == TranslateString(INSUFFICIENT_FUNDS_TEXT) ||
           text.compare(0, std::strlen(FEE_ABOVE_FUNDS_PREFIX), FEE_ABOVE_FUNDS_PREFIX) == 0;
}

// Bytes and Text copy byte for byte: no encoding is applied and an embedded zero byte survives the
// round trip.
YeltBytes Bytes(const std::string& text) { return YeltBytes(text.begin(), text.end()); }

std::string Text(const YeltBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool ParseId(const std::string& idText, YeltBytes& ns) { return ParseNamespaceId(idText, GetGlobalChainParams(), ns); }

// True when the marker stands anywhere in some key, not only at its start; false for an empty
// list.
bool AnyKeyContains(const std::vector<YeltRecordEntry>& records, const char* marker)
{
    for (const YeltRecordEntry& record : records) {
        if (record.key.find(marker) != std::string::npos) return true;
    }
    return false;
}

} // namespace

// Joins two sources, the pool and the chain, without merging them. A key with a confirmed value
// and a pending update appears twice: first with height -1 and the current time, then with the
// height and time of its block. A caller that wants one value per key must choose.
std::vector<YeltRecordEntry> WalletModel::collectRecords(const std::string& namespaceBytes)
{
    const YeltBytes ns = Bytes(namespaceBytes);
    std::vector<YeltRecordEntry> out;
    {
        // The pool lock ends with this block, before cs_main is taken, so the method itself never
        // holds the two together and sets no order between them.
        std::vector<PendingKeyValueRecord> pending;
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        mempool.ListPendingKeyValues(pending, ns);
        const QDateTime now = QDateTime::currentDateTime();
        for (const PendingKeyValueRecord& update : pending) {
            YeltRecordEntry entry;
            entry.key = Text(update.key);
            entry.value = Text(update.value);
            entry.height = -1;
            entry.date = now;
            out.push_back(std::move(entry));
        }
    }
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    // Without a coins view or an iterator the pending records already gathered are still returned.
    if (!pcoinsTip) return out;
    const std::unique_ptr<CYeltIterator> it = pcoinsTip->IterateKeys(ns);
    if (!it) return out;
    YeltBytes key;
    CYeltRecord record;
    while (it->next(key, record)) {
        YeltRecordEntry entry;
        entry.key = Text(key);
        entry.value = Text(record.value);
        entry.height = record.nHeight;
        // A height without a block in the active chain leaves the entry's default date; the record
        // is still listed.
        if (const CBlockIndex* block = chainActive.AtHeight(record.nHeight)) {
            entry.date = QDateTime::fromSecsSinceEpoch(block->GetBlockTime());
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<YeltRecordEntry> WalletModel::collectNamespaceRecords(const std::string& namespaceBytes)
{
    return collectRecords(namespaceBytes);
}

std::vector<YeltRecordEntry> WalletModel::collectOverlayNamespaceRecords(const std::string& namespaceBytes)
{
    return collectRecords(namespaceBytes);
}

// This kind is defined by absence: no key of the namespace carries either marker. A namespace
// without records therefore belongs to it, while an id that does not parse belongs to no kind. The
// records are collected once, so both tests see the same list.
bool WalletModel::isYeltNamespace(const std::string& idText)
{
    YeltBytes ns;
    if (!ParseId(idText, ns)) return false;
    const std::vector<YeltRecordEntry> records = collectRecords(Text(ns));
    return !AnyKeyContains(records, OVC_NAME_MARKER) && !AnyKeyContains(records, OVR_NAME_MARKER);
}

// A pending name record counts too, since collectRecords also reads the pool: the kind is known
// before that record is confirmed.
bool WalletModel::isOvcNamespace(const std::string& idText)
{
    YeltBytes ns;
    if (!ParseId(idText, ns)) return false;
    return AnyKeyContains(collectRecords(Text(ns)), OVC_NAME_MARKER);
}

bool WalletModel::isOvrNamespace(const std::string& idText)
{
    YeltBytes ns;
    if (!ParseId(idText, ns)) return false;
    return AnyKeyContains(collectRecords(Text(ns)), OVR_NAME_MARKER);
}

// Appends to out without clearing it: first the pending registrations, flagged false, then the
// confirmed namespaces of the wanted kind, flagged true.
void WalletModel::listOwnedNamespaces(std::vector<YeltNamespaceEntry>& out, int kind)
{
    // Keyed by the encoded id, so several coins of one namespace give one entry and the entries
    // come out sorted by id.
    std::map<std::string, std::string> confirmed;
    {
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, false, nullptr, 0, MAX_AMOUNT, MAX_AMOUNT, 0, 1, 99999999);
        for (const COutput& coin : coins) {
            const CYeltScript op(coin.walletTx->tx->vout[coin.outputIndex].scriptPubKey);
            if (!op.isYeltOp()) continue;
            CYeltRecord record;
            // An operation script alone is not enough: the namespace must also be found in the
            // coins view, whose record supplies the display name.
            if (!pcoinsTip || !pcoinsTip->GetNamespace(op.GetNamespaceArg(), record)) continue;
            confirmed[EncodeBase58WithChecksum(op.GetNamespaceArg())] = Text(record.value);
        }
    }
    {
        std::vector<PendingNamespaceRecord> registrations;
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        mempool.ListPendingNamespaces(registrations);
        for (const PendingNamespaceRecord& registration : registrations) {
            out.push_back({EncodeBase58WithChecksum(registration.namespaceId), Text(registration.displayName), false});
        }
    }
    // The kind tests run after the locks above are released, because each goes through
    // collectRecords, which takes the pool lock and then cs_main itself. Each test walks all
    // records of its namespace.
    for (const auto& entry : confirmed) {
        bool keep = false;
        if (kind == Yelt) keep = isYeltNamespace(entry.first);
        else if (kind == Ovc) keep = isOvcNamespace(entry.first);
        else if (kind == Ovr) keep = isOvrNamespace(entry.first);
        if (keep) out.push_back({entry.first, entry.second, true});
    }
}

// The common path of the three writes. A non-empty ownerIdText selects a wallet coin of that
// namespace, which is handed to the payment as its input; a registration passes it empty. Sizes
// and the unlock are not checked here: the callers do both before they come.
int WalletModel::payOperation(int opcode, const std::string& namespaceBytes, const std::string& key,
                              const std::string& value, const std::string& ownerIdText,
                              std::vector<unsigned char>* derivedId)
{
    std::optional<CTxIn> input;
    if (!ownerIdText.empty()) {
        COutput coin;
        if (!wallet->FindNamespaceCoin(coin, ownerIdText)) return NotNamespaceOwner;
        input = CTxIn(COutPoint(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex)), CScript(),
                      CTxIn::SEQUENCE_FINAL);
    }

    // Until KeepReservedKey is called the key is only borrowed: an early return destroys the
    // reservation, and the key goes back to the pool.
    CReserveKey reserveKey(wallet);
    CScript addressScript;
    try {
        addressScript = ReserveYeltOperationScript(reserveKey);
    } catch (const UniValue&) {
        // The key pool is empty and cannot be refilled.
        return UnknownFailure;
    } catch (const std::exception&) {
        // A key that could not be made (its record not written).
        return UnknownFailure;
    }
    const YeltBytes ns = Bytes(namespaceBytes);
    CScript operation;
    // For a registration value is the display name and key is unused; for a delete value is
    // unused. An opcode other than the first two builds a delete, so a new operation needs its own
    // branch.
    if (opcode == OP_YELT_NAMESPACE) {
        operation = CYeltScript::BuildNamespace(addressScript, ns, Bytes(value));
    } else if (opcode == OP_YELT_PUT) {
        operation = CYeltScript::BuildPut(addressScript, ns, Bytes(key), Bytes(value));
    } else {
        operation = CYeltScript::BuildDelete(addressScript, ns, Bytes(key));
    }

    std::vector<unsigned char> namespaceId;
    try {
        SendYeltOperation(*wallet, operation, input ? &*input : nullptr, namespaceId);
    } catch (const UniValue& error) {
        // Lack of funds is the one refusal told apart; the others come back as NotNamespaceOwner.
        return IsFundsFailure(error) ? FundsTooLow : NotNamespaceOwner;
    } catch (const std::exception&) {
        return NotNamespaceOwner;
    }
    // Sent already: kept or not, the key is used (see KeepReservedKey).
    (void)reserveKey.KeepReservedKey();
    // Written only on success; a failed call leaves the caller's vector as it was.
    if (derivedId) *derivedId = namespaceId;
    return Success;
}

// The id and sizes are checked before the unlock, so bad input returns without asking for it.
// Limits count bytes, not characters, and a size equal to the limit passes.
int WalletModel::putYeltRecord(const std::string& idText, const std::string& key, const std::string& value)
{
    YeltBytes ns;
    if (!ParseId(idText, ns)) return BadNamespace;
    if (key.size() > MAX_KEY_BYTES) return KeyTooLong;
    if (value.size() > MAX_VALUE_BYTES) return ValueTooLong;
    const WalletUnlockScope unlock = acquireUnlock();
    if (!unlock.isUsable()) return UnknownFailure;
    return payOperation(OP_YELT_PUT, Text(ns), key, value, idText, nullptr);
}

int WalletModel::deleteYeltRecord(const std::string& idText, const std::string& key)
{
    YeltBytes ns;
    if (!ParseId(idText, ns)) return BadNamespace;
    if (key.size() > MAX_KEY_BYTES) return KeyTooLong;
    const WalletUnlockScope unlock = acquireUnlock();
    if (!unlock.isUsable()) return UnknownFailure;
    // Tested before paying, so a delete of an absent key makes no payment.
    if (!YeltKeyExistsForDelete(ns, Bytes(key))) return KeyMissing;
    return payOperation(OP_YELT_DELETE, Text(ns), key, std::string(), idText, nullptr);
}

// idOut stays empty until the registration has been sent. If the name record after it fails, the
// result is that second payment's error while idOut already holds the new id, so a caller should
// look at both.
int WalletModel::createYeltNamespace(const std::string& displayName, std::string& idOut, int kind)
{
    idOut.clear();
    if (displayName.size() > MAX_NAME_BYTES) return NameTooLong;
    // This scope lives until the method returns and so spans both payments, the registration and
    // the name record.
    const WalletUnlockScope unlock = acquireUnlock();
    if (!unlock.isUsable()) return UnknownFailure;
    std::vector<unsigned char> derived;
    const int status = payOperation(OP_YELT_NAMESPACE, NAMESPACE_PLACEHOLDER, std::string(), displayName,
                                    std::string(), &derived);
    if (status != Success) return status;
    idOut = EncodeBase58WithChecksum(derived);
    // The name record that marks an OVC or OVR namespace spends the
    // registration just made; without it the namespace would list as kind
    // 0, so its failure is the caller's to hear.
    if (kind == Ovc) return putYeltRecord(idOut, OVC_NAME_RECORD_KEY, displayName);
    if (kind == Ovr) return putYeltRecord(idOut, OVR_NAME_RECORD_KEY, displayName);
    return Success;
}
