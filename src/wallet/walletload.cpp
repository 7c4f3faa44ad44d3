// Loading a wallet file record by record, the scans that take wallet
// transactions out of a file, and the salvage filter that keeps only key
// material.
#include <wallet/walletload.h>

#include <consensus/address_text.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <primitives/streams.h>
#include <support/cleanse.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/version.h>
#include <wallet/wallet.h>
#include <wallet/storage/salvage.h>
#include <wallet/walletdb.h>

#include <db_cxx.h>

#include <boost/thread/exceptions.hpp>

#include <algorithm>
#include <cstring>
#include <set>

namespace wr = walletrecord;

namespace {

// A version record of this value means 300.
constexpr int32_t MISREAD_FILE_VERSION = 10300;
// The "tx" values written with these stamps in place of the time flag carry
// the real flag, an unused byte and the source account after the spent flag.
constexpr uint32_t OLD_TX_FORM_FIRST = 31404;
constexpr uint32_t OLD_TX_FORM_LAST = 31703;
// Encrypted wallets of these file versions hold pool records that must go.
constexpr int32_t NEED_REWRITE_VERSION_A = 40000;
constexpr int32_t NEED_REWRITE_VERSION_B = 50000;

constexpr char WATCHED_FLAG = '1';

const char* const CORRUPT_PREFIX = "Error reading wallet database: ";

bool Fail(std::string& error, const char* what)
{
    error = std::string(CORRUPT_PREFIX) + what;
    return false;
}

struct CursorCloser {
    Dbc* cursor;
    ~CursorCloser() { CDB::CloseCursor(cursor); }
};

// A record's key or value bytes, written as they are.
struct RecordBytes {
    const std::string& bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(bytes.data(), bytes.size());
    }
};

} // namespace

std::string RepairedKeysText(const std::string& file, const std::vector<RepairedKeyRecord>& repaired)
{
    if (repaired.empty()) return std::string();
    if (repaired.size() == 1) {
        return FormatStringS(TranslateString("The record of the key with the public key %s (as %s held it) was "
                                             "damaged, but its secret was whole: the record was repaired from the "
                                             "secret, with its public key %s."),
                             repaired.front().heldPubKey, file, repaired.front().pubKey);
    }
    return FormatStringS(TranslateString("%u key records of %s were damaged, but their secrets were whole: each "
                                         "record was repaired from its secret (their public keys are in debug.log), "
                                         "the first that of the public key %s (as the file held it)."),
                         static_cast<unsigned>(repaired.size()), file, repaired.front().heldPubKey);
}

// Hands every record of the file to each, in key order, through a cursor;
// false (logged) when the cursor could not be opened or a record read.
template <typename Each>
bool CWalletDB::ReadEveryRecord(Each&& each)
{
    Dbc* cursor = m_db.OpenCursor();
    if (cursor == nullptr) {
        LogMessage("Error getting wallet database cursor\n");
        return false;
    }
    const CursorCloser closer{cursor};
    while (true) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = m_db.ReadCursorRecord(cursor, key, value);
        if (ret == DB_NOTFOUND) return true;
        if (ret != 0) {
            LogMessage("Error reading next record from wallet database\n");
            return false;
        }
        each(key, value);
    }
}

namespace {

bool ReadTxRecord(CWallet& wallet, CDataStream& key, CDataStream& value, WalletLoadTally& tally, std::string& error)
{
    uint256 txid;
    key >> txid;
    CWalletTx wtx;
    value >> wtx;
    CValidationState state;
    if (!CheckTransactionContextFree(*wtx.tx, state, true) || wtx.GetHash() != txid || !state.IsValid()) return false;

    if (wtx.fTimeIsTxTime >= OLD_TX_FORM_FIRST && wtx.fTimeIsTxTime <= OLD_TX_FORM_LAST) {
        const uint32_t oldStamp = wtx.fTimeIsTxTime;
        if (value.empty()) {
            error = FormatString("LoadWallet() repairing tx ver=%d %s", oldStamp, txid.HexText());
            wtx.fTimeIsTxTime = 0;
        } else {
            char flag = 0;
            char unused = 0;
            value >> flag >> unused;
            ReadLimitedString(value, wtx.strSourceAccount, MAX_ACCOUNT_TEXT_BYTES);
            error = FormatString("LoadWallet() upgrading tx ver=%d %d '%s' %s", oldStamp,
                                 static_cast<int>(static_cast<signed char>(flag)), wtx.strSourceAccount, txid.HexText());
            wtx.fTimeIsTxTime = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(flag)));
        }
        tally.vTxToRewrite.push_back(txid);
    }
    if (wtx.nOrderPosition == -1) tally.fSawUnorderedItem = true;
    return wallet.LoadWalletTx(wtx);
}

// The secret of a key record whose parts do not agree, when it is whole:
// the public key it gives is the one the record's key holds (held: its
// bytes after the length), or the one its check hash was made with. One
// damaged byte of the secret makes it give another key, which neither
// matches; a damaged byte elsewhere leaves one of the two.
bool WholeSecretOf(const CPrivKey& der, const std::vector<unsigned char>& held, const uint256& checkHash,
                   CKey& secret)
{
    CKey found;
    if (!found.ImportDer(der, CPubKey(), true)) return false;
    for (const bool compressed : {true, false}) {
        CKey form;
        form.Set(found.begin(), found.end(), compressed);
        const CPubKey derived = form.DerivePubKey();
        if (std::equal(derived.begin(), derived.end(), held.begin(), held.end()) ||
            (!checkHash.IsZero() && PrivateKeyCheckHash(derived, der) == checkHash)) {
            secret = form;
            return true;
        }
    }
    return false;
}

bool ReadPlainKeyRecord(CWallet& wallet, const std::string& kind, CDataStream& key, CDataStream& value,
                        WalletLoadTally& tally, std::string& error)
{
    // The key after its kind is the public key's length and its bytes.
    const std::string afterKind = key.str();
    const std::vector<unsigned char> held(afterKind.begin() + (afterKind.empty() ? 0 : 1), afterKind.end());
    CPubKey pubkey;
    try {
        key >> pubkey;
    } catch (const StreamFailure&) {
        // A damaged length: the secret may still give the key.
        pubkey = CPubKey();
    }

    CPrivKey privkey;
    if (kind == wr::KEY) {
        ++tally.nPlainKeys;
        ReadPrivateKey(value, privkey);
    } else {
        CLegacyWalletKey legacy;
        value >> legacy;
        privkey = legacy.vchPrivKey;
    }
    // Old values end after the key; a short tail is no hash either.
    uint256 checkHash;
    if (value.size() >= checkHash.size()) value >> checkHash;

    const bool checked = !checkHash.IsZero();
    const char* fault = nullptr;
    CKey secret;
    if (!pubkey.IsValid()) {
        fault = "CPubKey corrupt";
    } else if (checked && PrivateKeyCheckHash(pubkey, privkey) != checkHash) {
        fault = "CPubKey/CPrivKey corrupt";
    } else if (!secret.ImportDer(privkey, pubkey, checked)) {
        // A matching check hash already ties the pair together.
        fault = "CPrivKey corrupt";
    }
    if (fault == nullptr) {
        // The store alone: the record is already in the file. The pair was
        // matched above, so its public key is kept rather than derived again.
        if (!wallet.AddMatchedKeyPubKey(secret, pubkey)) return Fail(error, "LoadKey failed");
        return true;
    }

    // The public key or the check hash is damaged, the secret whole: the
    // key is the secret's, and its record is written again from it.
    if (!WholeSecretOf(privkey, held, checkHash, secret)) return Fail(error, fault);
    const CPubKey whole = secret.DerivePubKey();
    if (!wallet.AddMatchedKeyPubKey(secret, whole)) return Fail(error, "LoadKey failed");
    RepairedKeyRecord repair;
    repair.damagedKey = SerializedRecordKind(kind) + afterKind;
    repair.heldPubKey = HexEncode(held.begin(), held.end());
    repair.pubKey = HexEncode(whole.begin(), whole.end());
    CDataStream repairedKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CDataStream repairedValue(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CPrivateKeyRecord record;
    record.vchPrivKey = secret.ExportDer();
    record.checkHash = PrivateKeyCheckHash(whole, record.vchPrivKey);
    repairedKey << std::make_pair(wr::KEY, whole);
    repairedValue << record;
    repair.key = repairedKey.str();
    repair.value = repairedValue.str();
    error = FormatString("The key record of the public key %s (as the file holds it) is damaged (%s), but its secret "
                         "is whole: it is read as the key of the public key %s",
                         repair.heldPubKey, fault, repair.pubKey);
    tally.vRepairedKeys.push_back(std::move(repair));
    return true;
}

} // namespace

bool IsKeyRecordKind(const std::string& kind)
{
    return kind == wr::KEY || kind == wr::WKEY || kind == wr::MKEY || kind == wr::CKEY;
}

bool ReadWalletRecord(CWallet& wallet, CDataStream& key, CDataStream& value, WalletLoadTally& tally,
                      std::string& kind, std::string& error)
{
    try {
        key >> kind;
        if (kind == wr::NAME || kind == wr::PURPOSE) {
            std::string address;
            std::string text;
            key >> address;
            value >> text;
            CAddressBookEntry& entry = wallet.mapAddressBook[ParseAddress(address)];
            (kind == wr::NAME ? entry.strLabel : entry.strPurpose) = text;
        } else if (kind == wr::TX) {
            return ReadTxRecord(wallet, key, value, tally, error);
        } else if (kind == wr::ACENTRY) {
            std::string account;
            uint64_t number = 0;
            key >> account >> number;
            wallet.nNextAccountEntryNumber = std::max(wallet.nNextAccountEntryNumber, number);
            if (!tally.fSawUnorderedItem) {
                CAccountEntry entry;
                value >> entry;
                if (entry.nOrderPosition == -1) tally.fSawUnorderedItem = true;
            }
        } else if (kind == wr::WATCHS) {
            ++tally.nWatchScripts;
            CScript script;
            char flag = 0;
            key >> script;
            value >> flag;
            if (flag == WATCHED_FLAG) (void)wallet.LoadWatchScript(script);
        } else if (kind == wr::KEY || kind == wr::WKEY) {
            return ReadPlainKeyRecord(wallet, kind, key, value, tally, error);
        } else if (kind == wr::MKEY) {
            uint32_t id = 0;
            CMasterKey master;
            key >> id;
            value >> master;
            if (wallet.mapMasterKeyRecords.count(id) != 0) {
                error = FormatString("Error reading wallet database: duplicate CMasterKey id %u", id);
                return false;
            }
            wallet.mapMasterKeyRecords[id] = master;
            wallet.nMaxMasterKeyId = std::max(wallet.nMaxMasterKeyId, id);
        } else if (kind == wr::CKEY) {
            const std::vector<unsigned char> recordKey(key.begin(), key.end());
            CPubKey pubkey;
            try {
                key >> pubkey;
            } catch (const StreamFailure&) {
                // A damaged length.
                pubkey = CPubKey();
            }
            std::vector<unsigned char> crypted;
            value >> crypted;
            ++tally.nCryptedKeys;
            if (pubkey.IsValid() && key.empty()) {
                if (!wallet.LoadCryptedKey(pubkey, crypted)) return Fail(error, "LoadCryptedKey failed");
            } else {
                // Damaged as an encrypted key whose secret does not decrypt:
                // the unlock names the wallet damaged and removedamagedkeys
                // takes the record out.
                if (recordKey.size() < 2) return Fail(error, "CPubKey corrupt");
                if (!wallet.StoreDamagedCryptedKey(recordKey)) return Fail(error, "LoadCryptedKey failed");
                const std::vector<unsigned char> held = CCryptoKeyStore::HeldPubKey(recordKey);
                error = FormatString("The encrypted key record of the public key %s (as the file holds it) is "
                                     "damaged: no valid public key, so its secret cannot be decrypted",
                                     HexEncode(held.begin(), held.end()));
            }
            tally.fSawCryptedKey = true;
        } else if (kind == wr::KEYMETA) {
            CPubKey pubkey;
            CKeyBirthMetadata meta;
            key >> pubkey;
            value >> meta;
            ++tally.nMetadataRecords;
            (void)wallet.LoadKeyMetaRecord(pubkey.GetKeyId(), meta);
        } else if (kind == wr::WATCHMETA) {
            CScript script;
            CKeyBirthMetadata meta;
            key >> script;
            value >> meta;
            ++tally.nMetadataRecords;
            (void)wallet.LoadScriptMetaRecord(CScriptID(script), meta);
        } else if (kind == wr::DEFAULTKEY) {
            CPubKey pubkey;
            value >> pubkey;
            if (!pubkey.IsValid()) return Fail(error, "Default Key corrupt");
        } else if (kind == wr::POOL) {
            int64_t index = 0;
            CKeyPoolEntry entry;
            key >> index;
            value >> entry;
            wallet.LoadPoolEntry(index, entry);
        } else if (kind == wr::VERSION) {
            value >> tally.nFileVersion;
            if (tally.nFileVersion == MISREAD_FILE_VERSION) tally.nFileVersion = 300;
        } else if (kind == wr::CSCRIPT) {
            CScriptID id;
            CScript script;
            key >> id;
            value >> script;
            if (!wallet.LoadCScript(script)) return Fail(error, "LoadCScript failed");
        } else if (kind == wr::ORDERPOSNEXT) {
            value >> wallet.nNextOrderPos;
        } else if (kind == wr::DESTDATA) {
            std::string address;
            std::string dataKey;
            std::string data;
            key >> address >> dataKey;
            value >> data;
            if (!wallet.LoadDestData(ParseAddress(address), dataKey, data)) return Fail(error, "LoadDestData failed");
        } else if (kind == wr::HDCHAIN) {
            CHDChainState chain;
            value >> chain;
            if (!wallet.SetHDChain(chain, true)) return Fail(error, "SetHDChain failed");
        } else if (kind == wr::PENDINGREWRITE) {
            tally.fRewriteOwed = true;
        } else if (kind == wr::FIRSTUNSCANNED) {
            int32_t height = -1;
            value >> height;
            // A negative height names no block: there is nothing to scan again.
            if (height >= 0) wallet.nFirstUnscannedHeight = height;
        }
        // Every other kind ("acc", "bestblock", "minversion", unknown ones) is read elsewhere or not at all.
    } catch (const StreamFailure&) {
        return false;
    }
    return true;
}

WalletLoadStatus CWalletDB::LoadWallet(CWallet& wallet, bool* rewriteOwed)
{
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    WalletLoadTally tally;
    bool noncritical = false;
    WalletLoadStatus result = LOAD_OK;
    try {
        int32_t minVersion = 0;
        if (m_db.Read(wr::MINVERSION, minVersion)) {
            if (minVersion > CLIENT_VERSION_NUMBER) return LOAD_TOO_NEW;
            wallet.nWalletFeatureVersion = minVersion;
            wallet.nWalletFeatureMaxVersion = std::max(wallet.nWalletFeatureMaxVersion, minVersion);
        }

        const bool read = ReadEveryRecord([&](CDataStream& key, CDataStream& value) {
            std::string kind;
            std::string error;
            if (!ReadWalletRecord(wallet, key, value, tally, kind, error)) {
                if (IsKeyRecordKind(kind) || kind == wr::DEFAULTKEY) {
                    result = LOAD_CORRUPT;
                } else {
                    noncritical = true;
                    // A transaction lost here may still be found in the chain.
                    if (kind == wr::TX) (void)g_argStore.SetFlagIfUnset("-rescan", true);
                }
            }
            if (!error.empty()) LogMessage("%s\n", error);
        });
        if (!read) return LOAD_CORRUPT;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        // Whatever a record's load raised, the file cannot be trusted.
        result = LOAD_CORRUPT;
    }
    if (rewriteOwed != nullptr) *rewriteOwed = tally.fRewriteOwed;

    if (result != LOAD_OK) return result;
    if (!tally.vRepairedKeys.empty()) RepairKeyRecords(tally.vRepairedKeys);
    if (noncritical) return LOAD_NONCRITICAL_ERROR;

    LogMessage("nFileVersion = %d\n", tally.nFileVersion);
    LogMessage("Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", tally.nPlainKeys, tally.nCryptedKeys,
               tally.nMetadataRecords, tally.nPlainKeys + tally.nCryptedKeys);

    // Some key or script has no creation time on file.
    if (tally.nPlainKeys + tally.nCryptedKeys + tally.nWatchScripts != tally.nMetadataRecords) {
        wallet.UpdateEarliestKeyTime(1);
    }

    for (const uint256& txid : tally.vTxToRewrite) {
        const auto it = wallet.mapWallet.find(txid);
        if (it != wallet.mapWallet.end()) (void)StoreTx(it->second);
    }

    if (tally.fSawCryptedKey &&
        (tally.nFileVersion == NEED_REWRITE_VERSION_A || tally.nFileVersion == NEED_REWRITE_VERSION_B)) {
        return LOAD_NEED_REWRITE;
    }

    // Not an update of the wallet's content: not counted.
    if (tally.nFileVersion < CLIENT_VERSION_NUMBER) (void)m_db.Write(wr::VERSION, CLIENT_VERSION_NUMBER);

    wallet.listAccountEntries.clear();
    try {
        // Both decode accounting entries the scan passed over: one that does
        // not decode is a damaged file like any other record.
        if (tally.fSawUnorderedItem) result = wallet.RenumberTxOrder();
        ListAccountCreditDebit("*", wallet.listAccountEntries);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        wallet.listAccountEntries.clear();
        return LOAD_CORRUPT;
    }
    for (CAccountEntry& entry : wallet.listAccountEntries) {
        wallet.mapOrderedItems.emplace(entry.nOrderPosition, std::make_pair(nullptr, &entry));
    }
    return result;
}

void CWalletDB::RepairKeyRecords(const std::vector<RepairedKeyRecord>& repaired)
{
    const std::string& file = m_file.FileName();
    bool allWritten = true;
    for (const RepairedKeyRecord& repair : repaired) {
        // The repaired record first: a start that ends between the two
        // finds the damaged one again and repairs it the same way.
        bool written = Counted(m_db.Write(RecordBytes{repair.key}, RecordBytes{repair.value}));
        if (written && repair.damagedKey != repair.key) written = Counted(m_db.Erase(RecordBytes{repair.damagedKey}));
        allWritten = allWritten && written;
        LogMessage(written ? "%s: the damaged key record of the public key %s (as the file held it) was written again "
                             "from its whole secret, as that of the public key %s\n"
                           : "%s: the damaged key record of the public key %s (as the file held it) could not be "
                             "written again from its whole secret (the public key %s); the next start repairs it "
                             "again\n",
                   file, repair.heldPubKey, repair.pubKey);
    }
    std::string text = RepairedKeysText(file, repaired);
    if (!allWritten) {
        text += " " + TranslateString("The file did not take every repaired record (the reason is in debug.log): the "
                                      "next start repairs them again.");
    }
    ShowInitWarning(text);
}

WalletLoadStatus CWalletDB::FindWalletTxRecords(std::vector<uint256>& txids, std::vector<CWalletTx>& txs)
{
    try {
        int32_t minVersion = 0;
        if (m_db.Read(wr::MINVERSION, minVersion) && minVersion > CLIENT_VERSION_NUMBER) return LOAD_TOO_NEW;

        const bool read = ReadEveryRecord([&](CDataStream& key, CDataStream& value) {
            std::string kind;
            key >> kind;
            if (kind != wr::TX) return;
            uint256 txid;
            key >> txid;
            CWalletTx wtx;
            value >> wtx;
            txids.push_back(txid);
            txs.push_back(std::move(wtx));
        });
        if (!read) return LOAD_CORRUPT;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return LOAD_CORRUPT;
    }
    return LOAD_OK;
}

bool CWalletDB::FindDamagedPlainKeys(std::vector<std::string>& pubkeys)
{
    CWallet scratch;
    try {
        return ReadEveryRecord([&](CDataStream& key, CDataStream& value) {
            CDataStream named = key;
            std::string kind;
            std::vector<unsigned char> pubkey;
            try {
                named >> kind;
                if (kind != wr::KEY && kind != wr::WKEY) return;
                named >> pubkey;
            } catch (const StreamFailure&) {
                if (kind != wr::KEY && kind != wr::WKEY) return;
                pubkey.clear();
            }
            WalletLoadTally tally;
            std::string error;
            bool read = false;
            try {
                // The locks a load holds, in its order.
                std::lock_guard<std::recursive_mutex> chainLock(cs_main);
                std::lock_guard<WalletStateMutex> lock(scratch.cs_walletState);
                read = ReadWalletRecord(scratch, key, value, tally, kind, error);
            } catch (const std::exception&) {
                read = false;
            }
            if (!read) pubkeys.push_back(pubkey.empty() ? std::string("?") : HexEncode(pubkey.begin(), pubkey.end()));
        });
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

WalletLoadStatus CWalletDB::ZapSelectedTxs(std::vector<uint256>& requested, std::vector<uint256>& removed)
{
    std::vector<uint256> found;
    std::vector<CWalletTx> txs;
    const WalletLoadStatus status = FindWalletTxRecords(found, txs);
    if (status != LOAD_OK) return status;

    // Byte order of the stored ids, not the order of their text.
    const auto byBytes = [](const uint256& a, const uint256& b) {
        return std::memcmp(a.begin(), b.begin(), a.size()) < 0;
    };
    std::sort(found.begin(), found.end(), byBytes);
    std::sort(requested.begin(), requested.end(), byBytes);

    bool failed = false;
    auto want = requested.begin();
    for (const uint256& txid : found) {
        while (want != requested.end() && byBytes(*want, txid)) ++want;
        if (want == requested.end()) break;
        if (*want != txid) continue;
        // Only a record the file let go of leaves memory.
        if (!RemoveTx(txid)) {
            failed = true;
            LogCategoryMessage(LogCategory::Db, "Transaction was found for deletion but returned database error: %s\n",
                               txid.HexText());
            continue;
        }
        removed.push_back(txid);
    }
    return failed ? LOAD_CORRUPT : LOAD_OK;
}

WalletLoadStatus CWalletDB::ZapAllTxs(std::vector<CWalletTx>& txs)
{
    std::vector<uint256> found;
    const WalletLoadStatus status = FindWalletTxRecords(found, txs);
    if (status != LOAD_OK) return status;
    for (const uint256& txid : found) {
        if (!RemoveTx(txid)) return LOAD_CORRUPT;
    }
    return LOAD_OK;
}

namespace {

// The kinds a load passes over, read as the wallet reads them where it
// does: an account as FetchAccount does, the best block as FetchBestBlock,
// the version floor before the load's scan. ReadWalletRecord has read the
// kind. Throws the decoding error.
void ReadPassedOverKind(const std::string& kind, CDataStream& key, CDataStream& value)
{
    if (kind == wr::ACC) {
        std::string account;
        CAccountRecord record;
        key >> account;
        value >> record;
    } else if (kind == wr::BESTBLOCK || kind == wr::BESTBLOCK_NOMERKLE) {
        CBlockLocator locator;
        value >> locator;
    } else if (kind == wr::MINVERSION) {
        int32_t version = 0;
        value >> version;
    }
}

// The data key of a payment request the desktop program stores.
const char* const PAYMENT_REQUEST_PREFIX = "rr";

bool IsPaymentRequest(CDataStream key)
{
    try {
        std::string kind;
        std::string address;
        std::string dataKey;
        key >> kind >> address >> dataKey;
        return kind == wr::DESTDATA && dataKey.rfind(PAYMENT_REQUEST_PREFIX, 0) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

uint32_t Sum(const CWalletSalvage::Counts& counts)
{
    uint32_t total = 0;
    for (const auto& entry : counts) total += entry.second;
    return total;
}

std::string ByKind(const CWalletSalvage::Counts& counts)
{
    std::string text;
    for (const auto& entry : counts) {
        if (!text.empty()) text += ", ";
        text += FormatString("%s %u", entry.first.empty() ? "(no kind)" : entry.first, entry.second);
    }
    return text;
}

bool IsKeyMaterialKind(const std::string& kind) { return IsKeyRecordKind(kind) || kind == wr::HDCHAIN; }

} // namespace

CWalletSalvage::CWalletSalvage() : m_wallet(std::make_unique<CWallet>()) {}

CWalletSalvage::~CWalletSalvage() = default;

void CWalletSalvage::Count(const Offered& record, int delta)
{
    Counts& counts = record.outcome == Outcome::KEPT       ? m_kept
                     : record.outcome == Outcome::LEFT_OUT ? m_leftOut
                                                           : m_unreadable;
    counts[record.kind] += delta;
    if (counts[record.kind] == 0) counts.erase(record.kind);
    if (record.paymentRequest && record.outcome != Outcome::KEPT) m_paymentRequestsLeftOut += delta;
}

bool CWalletSalvage::Keep(CDataStream& key, CDataStream& value, bool keysOnly)
{
    const CDataStream keyBytes = key;
    const CDataStream valueBytes = value;
    std::string kind;
    std::string error;
    bool read = false;
    WalletLoadTally tally;
    try {
        // The locks a load holds, in its order.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        read = ReadWalletRecord(*m_wallet, key, value, tally, kind, error);
        if (read) ReadPassedOverKind(kind, key, value);
    } catch (const std::exception& e) {
        read = false;
        if (error.empty()) error = e.what();
    }
    // The key a pool entry, a key's metadata or the HD chain needs.
    CKeyID needed;
    if (read && (kind == wr::POOL || kind == wr::HDCHAIN || kind == wr::KEYMETA)) {
        CDataStream bytes = valueBytes;
        if (kind == wr::KEYMETA) {
            CDataStream named = keyBytes;
            std::string name;
            CPubKey pubkey;
            named >> name >> pubkey;
            needed = pubkey.GetKeyId();
        } else if (kind == wr::POOL) {
            CKeyPoolEntry entry;
            bytes >> entry;
            needed = entry.vchPubKey.GetKeyId();
        } else {
            CHDChainState chain;
            bytes >> chain;
            needed = chain.masterKeyId;
        }
        if (!needed.IsZero()) m_namedKeys.emplace_back(needed, keyBytes.str());
    }
    bool keep = read;
    Outcome outcome = Outcome::KEPT;
    if (!read) {
        outcome = Outcome::UNREADABLE;
        if (IsKeyMaterialKind(kind)) LogMessage("WARNING: CWalletDB::Recover skipping %s: %s\n", kind, error);
    } else if (keysOnly && !IsKeyMaterialKind(kind)) {
        outcome = Outcome::LEFT_OUT;
        keep = false;
    } else if (!needed.IsZero() && !m_wallet->HaveKey(needed) && !m_wallet->MayBeDamagedCryptedKey(needed)) {
        // Keys come before all three in key order: a pool entry whose key is
        // not kept would be handed out without it, a chain without its
        // master key could derive no key, and the metadata of a key that
        // was not kept would refuse that key's record when the chain
        // derives the key again. A damaged encrypted key kept may be the
        // key needed: removedamagedkeys finds it by these records.
        LogMessage("Salvage: a %s record needs key %s, which was not kept; it is left out\n", kind, needed.HexText());
        outcome = Outcome::LEFT_OUT;
        keep = false;
    }
    if (outcome == Outcome::KEPT && (kind == wr::KEY || kind == wr::WKEY || kind == wr::CKEY)) {
        // The dump may offer a key by more than one record (a damaged one
        // repaired besides its whole copy): keys are counted as the wallet
        // then holds them, once each.
        for (const RepairedKeyRecord& repair : tally.vRepairedKeys) NoteKeptKey(repair.key);
        if (tally.vRepairedKeys.empty()) NoteKeptKey(keyBytes.str());
    }
    if (keep && !tally.vRepairedKeys.empty()) {
        // Kept as the record its secret gives, not as the damaged bytes.
        LogMessage("Salvage: %s\n", error);
        for (RepairedKeyRecord& repair : tally.vRepairedKeys) {
            // The dump may offer the damaged record more than once: one key, one repair.
            const bool known = std::any_of(m_repaired.begin(), m_repaired.end(),
                                           [&](const RepairedKeyRecord& r) { return r.key == repair.key; });
            if (!known) m_repaired.push_back(std::move(repair));
        }
        keep = false;
    }
    if (keep) NoteOrderPosition(kind, valueBytes);
    Offered record{keyBytes.str(), kind, outcome, kind == wr::DESTDATA && IsPaymentRequest(keyBytes)};
    // Another copy of the record offered last, since none was kept: the
    // record is counted once, by the best that became of a copy.
    if (!m_offered.empty() && m_offered.back().key == record.key) {
        if (record.outcome <= m_offered.back().outcome) return keep;
        Count(m_offered.back(), -1);
        m_offered.back() = std::move(record);
    } else {
        m_offered.push_back(std::move(record));
    }
    Count(m_offered.back(), 1);
    return keep;
}

void CWalletSalvage::NoteKeptKey(const std::string& keyBytes)
{
    try {
        CDataStream key(keyBytes.data(), keyBytes.data() + keyBytes.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        std::string kind;
        CPubKey pubkey;
        key >> kind >> pubkey;
        m_keptKeys.insert(pubkey.GetKeyId());
    } catch (const std::exception&) {
        // Read once already as its kind: not reached.
    }
}

void CWalletSalvage::NoteOrderPosition(const std::string& kind, CDataStream value)
{
    try {
        int64_t position = -1;
        if (kind == wr::TX) {
            CWalletTx wtx;
            value >> wtx;
            position = wtx.nOrderPosition;
        } else if (kind == wr::ACENTRY) {
            CAccountEntry entry;
            value >> entry;
            position = entry.nOrderPosition;
        } else {
            m_orderPosNextKept = m_orderPosNextKept || kind == wr::ORDERPOSNEXT;
            return;
        }
        if (position < 0) m_unorderedKept = true;
        else m_orderPositions.insert(position);
    } catch (const std::exception&) {
        // Read once already as its kind: not reached.
        m_unorderedKept = true;
    }
}

bool CWalletSalvage::TransactionsMayBeMissing(const RecoveryReport& report) const
{
    // A kept copy that may be older than the record has its position.
    if (report.uncertainKinds.count(wr::TX) != 0) return true;
    // The dump of a damaged file also gives pieces of freed room that read
    // as no record; the positions below tell whether one of them was one.
    if (!report.damaged) return m_unreadable.count(wr::TX) != 0;
    // Nothing tells how many there were: the damaged pages may have held
    // every one of them with the count.
    if (m_unorderedKept || !m_orderPosNextKept || report.uncertainKinds.count(wr::ORDERPOSNEXT) != 0) return true;
    int64_t next = 0;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        next = m_wallet->nNextOrderPos;
    }
    // Every item of the wallet took the next position when it was added.
    const auto below = std::distance(m_orderPositions.begin(), m_orderPositions.lower_bound(next));
    return next < 0 || static_cast<uint64_t>(below) < static_cast<uint64_t>(next);
}

std::vector<std::pair<std::string, std::string>> CWalletSalvage::RecordsAtEnd(const RecoveryReport& report) const
{
    std::vector<std::pair<std::string, std::string>> records;
    for (const RepairedKeyRecord& repair : m_repaired) records.emplace_back(repair.key, repair.value);
    if (!TransactionsMayBeMissing(report)) return records;
    CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    key << wr::FIRSTUNSCANNED;
    value << int32_t{0};
    records.emplace_back(key.str(), value.str());
    return records;
}

void CWalletSalvage::LogLeftOut(const std::string& file) const
{
    if (!m_unreadable.empty()) {
        LogMessage("Salvage of %s left out %u records that do not read as their kind: %s\n", file, Sum(m_unreadable),
                   ByKind(m_unreadable));
    }
    if (!m_leftOut.empty()) {
        LogMessage("Salvage of %s left out %u records it does not keep: %s\n", file, Sum(m_leftOut), ByKind(m_leftOut));
    }
}

uint32_t CWalletSalvage::KnownLostKeys(const RecoveryReport& report) const
{
    if (!report.treeRead) return 0;
    std::set<CKeyID> lost;
    for (const auto& [id, namedBy] : m_namedKeys) {
        // A record the dump found only in freed room names a key the wallet may have dropped.
        if (report.liveKeys.count(namedBy) == 0 || m_wallet->HaveKey(id)) continue;
        lost.insert(id);
    }
    return static_cast<uint32_t>(lost.size());
}

std::string CWalletSalvage::KeysOnlyReport(const std::string& file, const RecoveryReport& report) const
{
    const auto keys = static_cast<uint32_t>(m_keptKeys.size());
    uint32_t unreadKeys = 0;
    uint32_t labels = 0;
    uint32_t transactions = 0;
    uint32_t requests = 0;
    uint32_t others = 0;
    for (const Offered& record : m_offered) {
        if (record.outcome == Outcome::KEPT) continue;
        // Only the dump found it: erased or replaced long ago, or on a page the damage hit.
        if (report.treeRead && report.liveKeys.count(record.key) == 0) continue;
        if (record.outcome == Outcome::UNREADABLE && IsKeyMaterialKind(record.kind)) {
            ++unreadKeys;
        } else if (record.kind == wr::NAME) {
            ++labels;
        } else if (record.kind == wr::TX) {
            ++transactions;
        } else if (record.paymentRequest) {
            ++requests;
        } else {
            ++others;
        }
    }
    std::string text =
        FormatStringS(TranslateString("The salvage of %s kept only its keys: %u keys kept; %u key records could not be "
                                      "read. Left out: %u labels, %u transactions (the rescan finds those of the kept "
                                      "keys again), %u payment requests and %u other records."),
                      file, keys, unreadKeys, labels, transactions, requests, others);
    const uint32_t lost = KnownLostKeys(report);
    if (lost > 0) {
        text += " " + FormatStringS(TranslateString("At least %u keys are lost: the file still names them (in their "
                                                    "metadata, the key pool or the HD chain), but their key records "
                                                    "were not kept."),
                                    lost);
    }
    if (report.damaged) {
        text += " " + TranslateString("Records on the damaged pages of the file are lost and not counted here.");
    }
    const std::string byName = KeyRecordsReport(file, report);
    if (!byName.empty()) text += " " + byName;
    if (!report.originalNote.empty()) text += " " + report.originalNote;
    return text;
}

std::string CWalletSalvage::KeyRecordsReport(const std::string& file, const RecoveryReport& report) const
{
    std::string text = RepairedKeysText(file, m_repaired);
    std::vector<std::string> unread;
    for (const Offered& record : m_offered) {
        if (record.outcome != Outcome::UNREADABLE) continue;
        if (record.kind != wr::KEY && record.kind != wr::WKEY && record.kind != wr::CKEY) continue;
        if (report.treeRead && report.liveKeys.count(record.key) == 0) continue;
        // The public key's bytes as the record's key holds them, after its kind and length.
        const size_t at = SerializedRecordKind(record.kind).size() + 1;
        const std::string held = record.key.size() > at ? record.key.substr(at) : std::string();
        unread.push_back(held.empty() ? std::string("?") : HexEncode(held.begin(), held.end()));
        LogMessage("Salvage: the %s record of the public key %s (as the file held it) could not be read and was left "
                   "out\n",
                   record.kind, unread.back());
    }
    if (unread.empty()) return text;
    if (!text.empty()) text += " ";
    if (unread.size() == 1) {
        text += FormatStringS(TranslateString("The record of the key with the public key %s (as %s held it) could not "
                                              "be read and is not in the salvaged file: payments to that key can only "
                                              "be spent with a backup that holds it."),
                              unread.front(), file);
    } else {
        text += FormatStringS(TranslateString("%u key records of %s could not be read and are not in the salvaged "
                                              "file (their public keys are in debug.log), the first that of the "
                                              "public key %s (as the file held it): payments to those keys can only "
                                              "be spent with a backup that holds them."),
                              static_cast<unsigned>(unread.size()), file, unread.front());
    }
    return text;
}

namespace {

bool HasKind(const SalvageBytes& key, const std::string& serializedKind)
{
    return key.size() >= serializedKind.size() && std::equal(serializedKind.begin(), serializedKind.end(), key.begin());
}

// The kind of an unencrypted key record key begins with, empty for any other.
const std::string& PlainKeyKind(const SalvageBytes& key)
{
    static const std::string kinds[] = {SerializedRecordKind(wr::KEY), SerializedRecordKind(wr::WKEY)};
    static const std::string none;
    for (const std::string& kind : kinds) {
        if (HasKind(key, kind)) return kind;
    }
    return none;
}

} // namespace

void CWalletSalvageRules::Found(const std::vector<CSalvagedRecord>& records, const CLiveRecords& live)
{
    // A master key alone encrypts nothing (a stray record in a plain
    // file): only encrypted keys make the file's plain keys ones from
    // before its encryption.
    const std::string cryptedKind = SerializedRecordKind(wr::CKEY);
    m_encrypted = std::any_of(records.begin(), records.end(),
                              [&](const CSalvagedRecord& r) { return HasKind(r.key, cryptedKind); });
    for (const auto& [key, value] : live.values) {
        if (HasKind(key, cryptedKind)) m_liveSecrets.emplace(value, key);
    }
}

bool CWalletSalvageRules::Offers(const CSalvagedRecord& record)
{
    if (!HasKind(record.key, SerializedRecordKind(wr::CKEY))) return true;
    const auto it = m_liveSecrets.find(record.value);
    if (it == m_liveSecrets.end() || it->second == record.key) return true;
    ++m_misread;
    return false;
}

bool CWalletSalvageRules::Keep(const CSalvagedRecord& record)
{
    const std::string& plainKind = PlainKeyKind(record.key);
    if (m_encrypted && !plainKind.empty()) {
        ++m_plainLeftOut;
        m_droppedPlain.emplace(record.key.begin() + static_cast<std::ptrdiff_t>(plainKind.size()), record.key.end());
        return false;
    }
    if (m_salvage != nullptr) {
        CDataStream key(record.key.data(), record.key.data() + record.key.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(record.value.data(), record.value.data() + record.value.size(), SER_TYPE_DISK,
                          CLIENT_VERSION_NUMBER);
        if (!m_salvage->Keep(key, value, m_keysOnly)) return false;
    }
    const std::string cryptedKind = SerializedRecordKind(wr::CKEY);
    m_keptMasterKeys += HasKind(record.key, SerializedRecordKind(wr::MKEY)) ? 1 : 0;
    if (HasKind(record.key, cryptedKind)) {
        ++m_keptCryptedKeys;
        m_keptCrypted.emplace(record.key.begin() + static_cast<std::ptrdiff_t>(cryptedKind.size()), record.key.end());
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> CWalletSalvageRules::RecordsAtEnd(const RecoveryReport& report)
{
    if (m_salvage == nullptr) return {};
    m_knownLost = m_salvage->KnownLostKeys(report);
    return m_salvage->RecordsAtEnd(report);
}

std::string CWalletSalvageRules::Refusal(const std::string& file)
{
    if (m_misread > 0) {
        LogMessage("Salvage: %u encrypted key records of %s that its tree does not hold were left out, since the tree "
                   "holds their encrypted secret under another key\n",
                   m_misread, file);
    }
    if (m_plainLeftOut > 0) {
        LogMessage("Salvage: %u unencrypted key records from before the encryption of %s were left out\n",
                   m_plainLeftOut, file);
    }
    if (m_keptCryptedKeys == 0 || m_keptMasterKeys > 0) return std::string();
    // Encrypted keys that nothing can decrypt are no wallet: the file stays
    // as it is, with the master key's bytes where the damage hit.
    LogMessage("Salvage: no copy of the master key of %s could be read, so none of its %u encrypted keys could be "
               "decrypted in a new file; %s stays as it was\n",
               file, m_keptCryptedKeys, file);
    return FormatStringS(TranslateString("Its master key is damaged or missing: no copy of it could be read, so no "
                                         "passphrase could decrypt the %u encrypted keys a salvaged file would hold."),
                         m_keptCryptedKeys);
}

CSalvageRules::Original CWalletSalvageRules::OriginalFate(const std::string& path,
                                                          const std::vector<CSalvagedRecord>& records)
{
    // A plain key left out that no kept encrypted key replaces is in the
    // original only (its encrypted record never reached the file): the
    // original is kept then, though it holds keys in the clear.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    m_unreplaced = 0;
    for (const SalvageBytes& pub : m_droppedPlain) m_unreplaced += m_keptCrypted.count(pub) == 0 ? 1 : 0;
    if (m_unreplaced > 0) {
        LogMessage("Salvage: %u unencrypted keys of %s left out have no encrypted key in the salvaged file; its "
                   "original, which holds them in the clear, is kept\n",
                   m_unreplaced, file);
        return Original::KEEP_ONLY_COPY;
    }
    // Keys the file names but the new file lacks may still be in the
    // original, in the clear where only freed room holds them: it is kept,
    // whatever else its pages hold.
    if (m_knownLost > 0) {
        LogMessage("Salvage: %u keys %s names are not in the salvaged file; its original, which may hold them, some "
                   "in the clear, is kept\n",
                   m_knownLost, file);
        return Original::KEEP_ONLY_COPY;
    }
    // Unencrypted keys found beside encrypted ones (in freed room, where the
    // tree no longer lists them) are bytes of the original: a copy kept of
    // it would hold them in the clear, and the new file holds each of them
    // that it offered encrypted.
    const bool plainFound = m_encrypted && std::any_of(records.begin(), records.end(), [](const CSalvagedRecord& r) {
        return !PlainKeyKind(r.key).empty();
    });
    if (plainFound) {
        LogMessage("Salvage: no copy of %s as it was is kept, since its pages still hold the unencrypted keys from "
                   "before its encryption\n",
                   file);
        return Original::KEEP_NONE;
    }
    if (!OwesEncryptionRewrite(path, records)) return Original::KEEP;
    LogMessage("Salvage: no copy of %s as it was is kept, since it owes the rewrite of its encryption and may still "
               "hold the keys from before it\n",
               file);
    return Original::KEEP_NONE;
}

std::string CWalletSalvageRules::OnlyCopyNote()
{
    if (m_unreplaced > 0) return OriginalHoldsPlainKeysText();
    return TranslateString("The original may hold keys that the salvaged wallet lacks, some of them unencrypted: keep "
                           "it safe, as the only copy of those keys.");
}

uint32_t PlainKeysOnlyFreedRoomHolds(const CPageFile& file)
{
    if (!file.IsOpen() || !file.Confirmed() || file.PageSize() == 0) return 0;
    // A key record's key: its kind, then the public key with its size.
    const std::string kinds[] = {SerializedRecordKind(wr::KEY), SerializedRecordKind(wr::WKEY)};
    std::set<std::string> found;
    SalvageBytes page(file.PageSize());
    for (uint32_t n = 0; n < file.PageCount(); ++n) {
        if (!file.ReadPage(n, page.data())) break;
        for (const std::string& kind : kinds) {
            auto at = page.begin();
            while ((at = std::search(at, page.end(), kind.begin(), kind.end())) != page.end()) {
                const auto pub = at + static_cast<std::ptrdiff_t>(kind.size());
                at = pub;
                if (page.end() - pub < 1) break;
                const std::size_t size = *pub;
                if (size != CPubKey::COMPRESSED_PUBLIC_KEY_SIZE && size != CPubKey::PUBLIC_KEY_SIZE) continue;
                if (static_cast<std::size_t>(page.end() - pub) < 1 + size) continue;
                if (!CPubKey(pub + 1, pub + 1 + static_cast<std::ptrdiff_t>(size)).IsValid()) continue;
                found.emplace(pub, pub + 1 + static_cast<std::ptrdiff_t>(size));
            }
        }
    }
    CleanseMemory(page.data(), page.size());
    if (found.empty()) return 0;
    CLiveRecords live;
    const std::set<SalvageBytes> noValues;
    // A tree that cannot be read tells nothing of which of them it holds.
    if (!ReadLiveRecordsOfFile(file, &noValues, live)) return static_cast<uint32_t>(found.size());
    const std::string crypted = SerializedRecordKind(wr::CKEY);
    const std::string meta = SerializedRecordKind(wr::KEYMETA);
    uint32_t only = 0;
    for (const std::string& pub : found) {
        // Freed room also holds pieces of records that later items cut
        // short; a key the wallet's metadata names is one of its keys.
        const bool named = live.keys.count(meta + pub) != 0;
        const bool held = live.keys.count(kinds[0] + pub) != 0 || live.keys.count(kinds[1] + pub) != 0 ||
                          live.keys.count(crypted + pub) != 0;
        only += named && !held ? 1 : 0;
    }
    return only;
}

bool CWalletSalvageRules::KeepsCopyBeforeReset(const std::string& path)
{
    // A copy of a file that owes an encryption's rewrite would keep for good
    // the keys from before it that its freed pages may still hold; unless
    // it is the only copy of some of them.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    if (!FileHoldsRecord(path, SerializedRecordKind(wr::PENDINGREWRITE))) return true;
    const uint32_t only = PlainKeysOnlyFreedRoomHolds(CPageFile(path));
    if (only > 0) {
        LogMessage("%s owes the rewrite of an encryption, and its pages hold %u unencrypted keys that it holds no "
                   "record of: a copy of it as it was is kept, as their only copy\n",
                   file, only);
        m_resetNote = OriginalHoldsPlainKeysText();
        return true;
    }
    LogMessage("%s owes the rewrite of an encryption: no copy of it is kept before it is made to stand alone\n", file);
    return false;
}

bool CWalletSalvageRules::OwesEncryptionRewrite(const std::string& path, const std::vector<CSalvagedRecord>& records)
{
    const std::string masterKey = SerializedRecordKind(wr::MKEY);
    const std::string cryptedKey = SerializedRecordKind(wr::CKEY);
    const bool crypted = std::any_of(records.begin(), records.end(), [&](const CSalvagedRecord& r) {
        return HasKind(r.key, masterKey) || HasKind(r.key, cryptedKey);
    });
    // The mark's page may not have reached a file cut short after the
    // encryption's commit, while pages of its encrypted keys did: unencrypted
    // keys its leaves list beside them can only be from before it.
    if (crypted && (FileListsRecordKey(path, SerializedRecordKind(wr::KEY), true) ||
                    FileListsRecordKey(path, SerializedRecordKind(wr::WKEY), true))) {
        LogMessage("%s lists unencrypted keys beside encrypted ones: it owes the rewrite of its encryption\n",
                   path.substr(path.find_last_of('/') + 1));
        return true;
    }
    // The mark is looked for first, as most files hold none: each look is
    // a pass over the whole file.
    if (!FileListsRecordKey(path, SerializedRecordKind(wr::PENDINGREWRITE), false)) return false;
    const bool encrypted =
        crypted || FileListsRecordKey(path, masterKey, true) || FileListsRecordKey(path, cryptedKey, true);
    if (!encrypted) {
        LogMessage("%s holds the mark of an owed encryption rewrite but no encrypted keys: nothing to rewrite\n",
                   path.substr(path.find_last_of('/') + 1));
    }
    return encrypted;
}

bool CWalletDB::KeepKeyRecordsFilter(void* callbackData, CDataStream& key, CDataStream& value)
{
    return static_cast<CWalletSalvage*>(callbackData)->Keep(key, value, true);
}

bool CWalletDB::KeepReadableRecordsFilter(void* callbackData, CDataStream& key, CDataStream& value)
{
    return static_cast<CWalletSalvage*>(callbackData)->Keep(key, value, false);
}
