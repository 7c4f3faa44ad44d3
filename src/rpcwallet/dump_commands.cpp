// The wallet dump file commands: dumpwallet writes every private key, the
// HD master key and every redeem script into a new file; importwallet reads
// such a file back and rescans from the oldest key it met.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/command_args.h>
#include <rpcwallet/dumpfile.h>
#include <rpcwallet/wallet_commands.h>
#include <script/base58.h>
#include <script/key.h>
#include <script/script_text.h>
#include <storage/blockstore.h>
#include <support/cleanse.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>
#include <wallet/addresstype.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = boost::filesystem;

namespace {

UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

AddressType DefaultAddressType()
{
    const AddressType type = g_walletSettings.addressType;
    return type == ADDRESS_TYPE_NONE ? DEFAULT_ADDRESS_TYPE : type;
}

// The HD master key as extended private key text: the master of the seed
// that is the key's 32 secret bytes, under the network's version bytes.
std::string MasterKeyText(const CKey& master)
{
    CExtendedKey extended;
    if (master.IsValid()) {
        extended.SetMasterFromSeed(master.begin(), master.size());
    } else {
        extended.SetMasterFromSeed(nullptr, 0);
    }
    unsigned char code[EXTENDED_KEY_SIZE];
    extended.EncodeBytes(code);
    CBase58Payload payload;
    payload.SetPayloadRange(GetGlobalChainParams().AddressPrefix(PREFIX_EXT_PRIVKEY), code, code + sizeof(code));
    CleanseMemory(code, sizeof(code));
    return payload.ToString();
}

// Where a key line's label goes: on each address the line names that is one
// of the key's (the ones that carried the label when it was dumped, and
// that the user handed out), else on the key's key-hash address, as lines
// that name no address of the key have it.
std::vector<CTxDestination> LabelledDestinations(const DumpLine& line, const CPubKey& pubkey)
{
    std::vector<CTxDestination> labelled;
    if (line.labelGiven) {
        const std::vector<CTxDestination> own = GetAllDestinationsForPubKey(pubkey);
        for (const std::string& text : line.addresses) {
            const CTxDestination named = ParseAddress(text);
            if (std::find(own.begin(), own.end(), named) == own.end()) continue;
            if (std::find(labelled.begin(), labelled.end(), named) == labelled.end()) labelled.push_back(named);
        }
    }
    if (labelled.empty()) labelled.push_back(pubkey.GetKeyId());
    return labelled;
}

// --- dumpwallet ---

UniValue dumpwallet(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            std::string("dumpwallet \"filename\"\n"
                        "\nDumps all wallet keys in a human-readable format to a server-side file. This does not "
                        "allow overwriting existing files.\n") +
            PassphraseHelpSuffix(wallet) +
            "\nArguments:\n"
            "1. \"filename\"    (string, required) The filename with path (either absolute or relative to "
            "yeltcoind)\n"
            "\nResult:\n"
            "{                           (json object)\n"
            "  \"filename\" : {        (string) The filename with full absolute path\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("dumpwallet", "\"test\"") + BuildCurlExample("dumpwallet", "\"test\""));
    }

    WalletCommandLock lock(*wallet);
    RequireUnlockedWallet(*wallet);

    const std::string path = fs::absolute(fs::path(ReadPathParam(request.params[0]))).string();
    // Not even a new file where the wallet directory's storage makes or
    // deletes its own, such as the next log file of a wallet.
    const std::string refused = wallet->pwalletdbFile->RefusedTarget(path);
    if (!refused.empty()) throw Error(RPC_ERR_INVALID_PARAMETER, refused + "; the wallet dump was not written");
    // One exclusive open that follows no link: nothing already there is ever written to.
    DumpFileSink sink;
    switch (sink.Open(path)) {
    case DumpFileSink::OpenResult::Opened:
        break;
    case DumpFileSink::OpenResult::Exists:
        throw Error(RPC_ERR_INVALID_PARAMETER,
                    path + " already exists. If you are sure this is what you want, move it out of the way first");
    case DumpFileSink::OpenResult::Failed:
        throw Error(RPC_ERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    }

    std::map<CTxDestination, int64_t> birthTimes;
    wallet->CollectKeyBirthTimes(birthTimes);
    std::vector<std::pair<int64_t, CKeyID>> keys;
    for (const auto& entry : birthTimes) {
        if (const CKeyID* id = std::get_if<CKeyID>(&entry.first)) keys.emplace_back(entry.second, *id);
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.CompareBytes(b.second) < 0;
    });
    const std::set<CScriptID> scriptIds = wallet->ListRedeemScriptIds();

    const CBlockIndex* tip = chainActive.Tip();
    sink.Write("# Wallet dump created by Yeltcoin " + FullVersionString() + "\n");
    sink.Write("# * Created on " + FormatDumpTime(CurrentTimeSeconds()) + "\n");
    sink.Write("# * Best block at time of backup was " + std::to_string(tip ? tip->nHeight : -1) + " (" +
               (tip ? tip->GetBlockHash() : uint256()).HexText() + "),\n");
    sink.Write("#   mined on " + FormatDumpTime(tip ? tip->GetBlockTime() : 0) + "\n");
    sink.Write("\n");

    const CKeyID& masterId = wallet->hdChainState.masterKeyId;
    if (!masterId.IsZero()) {
        CKey master;
        if (wallet->FindKey(masterId, master)) {
            std::string text = MasterKeyText(master);
            sink.Write("# extended private masterkey: ");
            sink.Write(text);
            sink.Write("\n\n");
            CleanseMemory(text.data(), text.size());
        }
    }

    for (const auto& entry : keys) {
        const CKeyID& id = entry.second;
        CKey key;
        if (!wallet->FindKey(id, key)) continue;
        CBase58Secret secret;
        secret.SetKey(key);
        std::string secretText = secret.ToString();
        std::string addresses;
        std::string label;
        std::string marker;
        if (LookupKeyAddresses(*wallet, id, addresses, label)) {
            marker = "label=" + label;
        } else if (id == masterId) {
            marker = "hdmaster=1";
        } else if (wallet->m_keypool_index_by_key.count(id) != 0) {
            marker = "reserve=1";
        } else if (wallet->mapKeyBirthMetadata[id].strHdKeyPath == "m") {
            marker = "inactivehdmaster=1";
        } else {
            marker = "change=1";
        }
        const std::string& keyPath = wallet->mapKeyBirthMetadata[id].strHdKeyPath;
        sink.Write(secretText);
        CleanseMemory(secretText.data(), secretText.size());
        sink.Write(" " + FormatDumpTime(entry.first) + " " + marker + " # addr=" + addresses +
                   (keyPath.empty() ? std::string() : " hdkeypath=" + keyPath) + "\n");
    }
    sink.Write("\n");

    for (const CScriptID& id : scriptIds) {
        const auto meta = wallet->mapScriptBirthMetadata.find(id);
        const std::string time = meta != wallet->mapScriptBirthMetadata.end() ? FormatDumpTime(meta->second.nBirthTime)
                                                                              : std::string("0");
        const std::string address = FormatAddress(id);
        CScript script;
        if (!wallet->FindRedeemScript(id, script)) continue;
        sink.Write(HexEncode(script.begin(), script.end()) + " " + time + " script=1 # addr=" + address + "\n");
    }
    sink.Write("\n");
    sink.Write("# End of dump\n");
    if (!sink.Finish()) {
        throw Error(RPC_ERR_WALLET, "Error writing wallet dump file " + path + ": " + sink.ErrorText() +
                                        " (the partial file was removed)");
    }

    UniValue reply(UniValue::VOBJ);
    reply.pushKV("filename", path);
    return reply;
}

// --- importwallet ---

// The dump file read straight from its descriptor: a regular file or a
// named pipe, nothing else. A pipe is opened without waiting for its writer
// and every wait on it (for the writer, for more bytes) polls in short steps
// that end at a shutdown request, as every read does: the import holds
// cs_main and the wallet lock while it reads, and neither another process
// nor an endless input may keep the node from stopping.
class DumpFileBuffer : public std::streambuf
{
public:
    DumpFileBuffer() = default;
    DumpFileBuffer(const DumpFileBuffer&) = delete;
    DumpFileBuffer& operator=(const DumpFileBuffer&) = delete;
    ~DumpFileBuffer() override
    {
        CleanseMemory(m_bytes, sizeof(m_bytes));
        if (m_fd >= 0) ::close(m_fd);
    }

    enum class OpenResult { Opened, Failed, NeitherFileNorPipe };

    /**
     * Whether path names something other than a regular file or a named
     * pipe (a device such as /dev/zero, a directory, a socket), which is
     * refused unopened: some never end, and opening a device may act on it.
     */
    static bool NamesNeitherFileNorPipe(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode);
    }

    OpenResult Open(const std::string& path)
    {
        if (NamesNeitherFileNorPipe(path)) return OpenResult::NeitherFileNorPipe;
        do {
            m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) return OpenResult::Failed;
        // What was opened is what counts, should the name have changed since.
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) return OpenResult::Failed;
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return OpenResult::NeitherFileNorPipe;
        if (S_ISREG(st.st_mode)) {
            m_size = st.st_size > 1 ? static_cast<uint64_t>(st.st_size) : 1;
            // A regular file never makes a read wait.
            const int flags = ::fcntl(m_fd, F_GETFL);
            if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return OpenResult::Failed;
        } else {
            m_stream = true;
        }
        return OpenResult::Opened;
    }

    /**
     * For a pipe, waits until a writer has sent bytes or come and gone;
     * false at a shutdown request. A pipe that no writer opened yet reads
     * as ended, so the first read must not come before.
     */
    bool WaitForWriter() { return !m_stream || WaitReadable(); }

    /** The size for the progress: a pipe's is unknown and counts as 1. */
    uint64_t Size() const { return m_size; }
    /** A shutdown request ended a wait. */
    bool Interrupted() const { return m_interrupted; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        while (m_fd >= 0 && !m_interrupted) {
            // A source that always has bytes (a fast writer, a huge file) never waits: ask here too.
            if (IsShutdownRequested()) {
                m_interrupted = true;
                break;
            }
            const ssize_t got = ::read(m_fd, m_bytes, sizeof(m_bytes));
            if (got > 0) {
                setg(m_bytes, m_bytes, m_bytes + got);
                return traits_type::to_int_type(*gptr());
            }
            if (got == 0) break;
            if (errno == EINTR) continue;
            if (errno != EAGAIN || !WaitReadable()) break;
        }
        return traits_type::eof();
    }

private:
    bool WaitReadable()
    {
        constexpr int POLL_STEP_MS = 100;
        while (true) {
            if (IsShutdownRequested()) {
                m_interrupted = true;
                return false;
            }
            pollfd entry{m_fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, POLL_STEP_MS);
            if (ready > 0 || (ready < 0 && errno != EINTR)) return true; // the read tells what came
        }
    }

    int m_fd = -1;
    bool m_stream = false;
    bool m_interrupted = false;
    uint64_t m_size = 1;
    char m_bytes[4096];
};

// The import's progress, heard while the import runs: the loop holds cs_main
// and the wallet lock throughout, under which the wallet's own notices wait
// for the release, so these go out through a relay thread instead. A raise
// that repeats the last one changes nothing for a listener and is dropped,
// which keeps the relay's queue short whatever the file's length.
class ImportProgress
{
public:
    explicit ImportProgress(CWallet& wallet) : m_wallet(wallet) {}

    void Raise(const std::string& title, int percent)
    {
        if (percent == m_lastPercent && title == m_lastTitle) return;
        m_lastPercent = percent;
        m_lastTitle = title;
        CWallet* const wallet = &m_wallet;
        m_relay.Post([wallet, title, percent] { wallet->ShowProgress(title, percent); });
    }
    /** Every raise delivered; call without the locks. */
    void Finish() { m_relay.Finish(); }

private:
    CWallet& m_wallet;
    NotificationRelay m_relay;
    std::string m_lastTitle;
    int m_lastPercent = -1;
};

// A key whose records the import's transaction wrote, for the store once the transaction is in the file.
struct PendingKey {
    CKey key;
    CPubKey pubkey;
    std::vector<unsigned char> cryptedSecret;
    int64_t birthTime;
};

// A redeem script the import's transaction wrote.
struct PendingScript {
    CScript script;
    int64_t birthTime;
};

/**
 * Writes the records of an import (each key's, with the end of watching its
 * scripts, each script's and each label's) in one transaction; false, with
 * none of them in the file, when the file refused any. Adds nothing to
 * memory; true at once when there is nothing to write. Caller holds the
 * wallet lock.
 */
bool WriteImport(CWallet& wallet, std::vector<PendingKey>& keys, const std::vector<PendingScript>& scripts,
                 const std::vector<std::pair<CTxDestination, std::string>>& labels)
{
    if (keys.empty() && scripts.empty() && labels.empty()) return true;
    CWalletDB records(*wallet.pwalletdbFile, "r+");
    const bool stored = records.Database().HasDatabase();
    if (stored && !records.TxnBegin()) return false;
    const auto writeAll = [&] {
        for (PendingKey& pending : keys) {
            // The store is unlocked, so a refusal is the file's.
            if (!wallet.WriteKeyRecord(records, pending.key, pending.pubkey, pending.cryptedSecret) ||
                !wallet.WriteOwnedKeyUnwatch(records, pending.pubkey)) {
                return false;
            }
        }
        for (const PendingScript& pending : scripts) {
            if (!wallet.WriteCScriptRecord(records, pending.script)) {
                LogMessage("Error importing script %s\n", HexEncode(pending.script.begin(), pending.script.end()));
                return false;
            }
        }
        for (const auto& [destination, label] : labels) {
            const std::string address = FormatAddress(destination);
            if (!records.StorePurpose(address, "receive") || !records.StoreName(address, label)) return false;
        }
        return true;
    };
    if (!writeAll()) {
        if (stored) (void)records.TxnAbort();
        return false;
    }
    return !stored || records.TxnCommit();
}

UniValue importwallet(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            std::string("importwallet \"filename\"\n"
                        "\nImports keys from a wallet dump file (see dumpwallet). Requires a new wallet backup to "
                        "include imported keys.\n") +
            PassphraseHelpSuffix(wallet) +
            "\nArguments:\n"
            "1. \"filename\"    (string, required) The wallet file\n"
            "\nExamples:\n"
            "\nDump the wallet\n" +
            BuildCliExample("dumpwallet", "\"test\"") + "\nImport the wallet\n" +
            BuildCliExample("importwallet", "\"test\"") + "\nImport using the json rpc call\n" +
            BuildCurlExample("importwallet", "\"test\""));
    }
    if (fPruneMode) throw Error(RPC_ERR_WALLET, "Importing wallets is disabled in pruned mode");

    WalletRescanReservation reserver(*wallet);
    if (!reserver.reserve()) {
        throw Error(RPC_ERR_WALLET, "Wallet is currently rescanning. Abort existing rescan or wait.");
    }

    const char* const neitherFileNorPipe = "Cannot open wallet dump file: it is neither a regular file nor a named pipe";
    // Refused before any lock, as nothing need be read to know.
    if (request.params[0].isStr() && DumpFileBuffer::NamesNeitherFileNorPipe(ReadPathParam(request.params[0]))) {
        throw Error(RPC_ERR_INVALID_PARAMETER, neitherFileNorPipe);
    }

    int64_t lowestTime = 0;
    bool failed = false;
    // A label the file refused: the key is in, its label is not.
    bool notWritten = false;
    uint64_t tooLongLine = 0;
    // Outside the locked block, so that even on an error it is joined only after their release.
    ImportProgress progress(*wallet);
    {
        // Refused now, before a wait for a pipe's writer; checked again under the lock.
        WalletCommandLock lock(*wallet);
        RequireUnlockedWallet(*wallet);
    }
    // The file is opened, and a pipe's writer waited for, before any lock is taken.
    DumpFileBuffer buffer;
    switch (buffer.Open(ReadPathParam(request.params[0]))) {
    case DumpFileBuffer::OpenResult::Opened:
        break;
    case DumpFileBuffer::OpenResult::Failed:
        throw Error(RPC_ERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    case DumpFileBuffer::OpenResult::NeitherFileNorPipe:
        throw Error(RPC_ERR_INVALID_PARAMETER, neitherFileNorPipe);
    }
    const char* const interrupted =
        "Error: the import was interrupted because the node is shutting down; the keys and scripts read before "
        "were added";
    if (!buffer.WaitForWriter()) throw Error(RPC_ERR_WALLET, interrupted);
    {
        WalletCommandLock lock(*wallet);
        RequireUnlockedWallet(*wallet);

        const CBlockIndex* tip = chainActive.Tip();
        lowestTime = tip ? tip->GetBlockTime() : 0;
        const uint64_t size = buffer.Size();
        std::vector<PendingKey> keys;
        std::set<CKeyID> taken;
        // The witness programs the keys taken imply, which the store holds with them.
        std::set<CScriptID> implied;
        std::vector<PendingScript> scripts;
        std::set<CScriptID> scriptsTaken;
        std::vector<std::pair<CTxDestination, std::string>> labels;
        // The birth times set for the keys to import, as they were.
        std::vector<std::pair<CKeyID, std::optional<CKeyBirthMetadata>>> metaBefore;

        progress.Raise(TranslateString("Importing..."), 0);
        std::string line;
        uint64_t position = 0;
        uint64_t lineNumber = 0;
        while (true) {
            const double share = static_cast<double>(position) / static_cast<double>(size) * 100;
            progress.Raise("", std::max(1, std::min(99, static_cast<int>(share))));
            const DumpLineRead read = ReadDumpFileLine(buffer, line, MAX_DUMP_LINE_BYTES, position);
            if (read == DumpLineRead::End) break;
            ++lineNumber;
            DumpLine parsed = read == DumpLineRead::TooLong ? ReadCutDumpLine(line) : ReadDumpLine(line);
            if (read == DumpLineRead::TooLong) {
                // Only a long label makes a line of this node's dump this long, and
                // the key, time and kind come before it: those are taken.
                if (parsed.kind != DumpLineKind::Key) {
                    if (!parsed.fields.empty()) CleanseMemory(parsed.fields[0].data(), parsed.fields[0].size());
                    LogMessage("Stopping the import at line %d of the wallet dump file: longer than %d bytes\n",
                               lineNumber, MAX_DUMP_LINE_BYTES);
                    tooLongLine = lineNumber;
                    break;
                }
                LogMessage("Line %d of the wallet dump file is longer than %d bytes: its key is taken and the "
                           "rest of its label dropped\n",
                           lineNumber, MAX_DUMP_LINE_BYTES);
                SkipDumpLineRest(buffer, position);
            }
            if (parsed.kind == DumpLineKind::Key) {
                CBase58Secret secret;
                const bool decoded = secret.SetString(parsed.fields[0]);
                assert(decoded);
                CleanseMemory(parsed.fields[0].data(), parsed.fields[0].size());
                const CKey key = secret.GetKey();
                if (!key.IsValid()) {
                    // A text of the right form whose secret the curve refuses: the file is damaged there.
                    LogMessage("Skipping line %d of the wallet dump file: the key is outside the allowed range\n",
                               lineNumber);
                    failed = true;
                    continue;
                }
                const CPubKey pubkey = key.DerivePubKey();
                assert(key.VerifyPubKey(pubkey));
                const CKeyID id = pubkey.GetKeyId();
                if (wallet->HaveKey(id) || taken.count(id) != 0) {
                    LogMessage("Skipping import of %s (key already present)\n", FormatAddress(id));
                    // A key this import took earlier in the file keeps that line's label.
                    if (taken.count(id) != 0) continue;
                    // A label an earlier import could not write is written now; one
                    // the address has (perhaps renamed since) stays.
                    if (parsed.labelGiven) {
                        for (const CTxDestination& destination : LabelledDestinations(parsed, pubkey)) {
                            if (wallet->mapAddressBook.count(destination) == 0) {
                                labels.push_back({destination, parsed.label});
                            }
                        }
                    }
                    continue;
                }
                const int64_t birthTime = ParseDumpTime(parsed.fields[1]);
                LogMessage("Importing %s...\n", FormatAddress(id));
                // The time goes in first, so the key's record is written with it.
                const auto held = wallet->mapKeyBirthMetadata.find(id);
                metaBefore.emplace_back(id, held == wallet->mapKeyBirthMetadata.end()
                                                ? std::nullopt
                                                : std::optional<CKeyBirthMetadata>(held->second));
                wallet->mapKeyBirthMetadata[id].nBirthTime = birthTime;
                taken.insert(id);
                if (pubkey.IsCompressed()) implied.insert(CScriptID(KeyWitnessProgram(pubkey)));
                keys.push_back({key, pubkey, {}, birthTime});
                if (parsed.labelled) {
                    for (const CTxDestination& destination : LabelledDestinations(parsed, pubkey)) {
                        labels.push_back({destination, parsed.label});
                    }
                }
            } else if (parsed.kind == DumpLineKind::Script) {
                const std::vector<unsigned char> bytes = DecodeHexString(parsed.fields[0]);
                const CScript script(bytes.begin(), bytes.end());
                const CScriptID id(script);
                // A key's program, which a dump lists beside the key, comes with the key.
                if (wallet->HasRedeemScript(id) || implied.count(id) != 0 || scriptsTaken.count(id) != 0) {
                    LogMessage("Skipping import of %s (script already present)\n", parsed.fields[0]);
                    continue;
                }
                if (script.size() > MAX_PUSH_BYTES) {
                    // The store refuses a script too long to spend.
                    LogMessage("Error importing script %s\n", parsed.fields[0]);
                    failed = true;
                    continue;
                }
                scriptsTaken.insert(id);
                scripts.push_back({script, ParseDumpTime(parsed.fields[1])});
            }
        }
        CleanseMemory(line.data(), line.size());
        // Every record of the import goes into one transaction of one
        // handle, written once the file is read (a slow source keeps no
        // transaction open): the file takes all of it with one write-out
        // or, refused, none of it, even where the log's bytes reached the
        // disk before the refusal. Memory takes the import only once the
        // file did.
        if (WriteImport(*wallet, keys, scripts, labels)) {
            for (const PendingKey& pending : keys) {
                if (!wallet->AddWrittenKey(pending.key, pending.pubkey, pending.cryptedSecret)) {
                    failed = true;
                    continue;
                }
                lowestTime = std::min(lowestTime, pending.birthTime);
            }
            for (const PendingScript& pending : scripts) {
                if (!wallet->AddWrittenCScript(pending.script)) {
                    failed = true;
                    continue;
                }
                if (pending.birthTime > 0) {
                    wallet->mapScriptBirthMetadata[CScriptID(pending.script)].nBirthTime = pending.birthTime;
                    lowestTime = std::min(lowestTime, pending.birthTime);
                }
            }
            for (const auto& [destination, label] : labels) {
                wallet->TakeWrittenAddressBookEntry(destination, label, "receive");
            }
        } else {
            // Refused: nothing of the import is the wallet's, in the file or in memory.
            notWritten = true;
            for (auto it = metaBefore.rbegin(); it != metaBefore.rend(); ++it) {
                if (it->second) {
                    wallet->mapKeyBirthMetadata[it->first] = *it->second;
                } else {
                    wallet->mapKeyBirthMetadata.erase(it->first);
                }
            }
        }
        progress.Raise("", 100);
        wallet->UpdateEarliestKeyTime(lowestTime);
    }
    // The import's notices all reach the listeners before the rescan's.
    progress.Finish();

    (void)wallet->RescanFromTime(lowestTime, reserver, false);
    wallet->InvalidateTxCaches();
    if (buffer.Interrupted()) throw Error(RPC_ERR_WALLET, interrupted);
    if (tooLongLine != 0) {
        throw Error(RPC_ERR_WALLET, "Error reading wallet dump file: line " + std::to_string(tooLongLine) +
                                        " is longer than " + std::to_string(MAX_DUMP_LINE_BYTES) +
                                        " bytes; the keys and scripts before it were added");
    }
    if (notWritten) throw Error(RPC_ERR_MISC, WalletFileNotWritten(wallet->pwalletdbFile->FileName()).what());
    if (failed) throw Error(RPC_ERR_WALLET, "Error adding some keys/scripts to wallet");
    return NullUniValue;
}

const CRPCCommand DUMP_ROWS[] = {
    {"wallet", "dumpwallet", &dumpwallet, {"filename"}},
    {"wallet", "importwallet", &importwallet, {"filename"}},
};

} // namespace

bool LookupKeyAddresses(const CWallet& wallet, const CKeyID& keyId, std::string& addresses, std::string& label)
{
    CPubKey pubkey;
    if (!wallet.FindPubKey(keyId, pubkey)) return false;
    bool found = false;
    for (const CTxDestination& destination : GetAllDestinationsForPubKey(pubkey)) {
        const auto entry = wallet.mapAddressBook.find(destination);
        if (entry == wallet.mapAddressBook.end()) continue;
        if (found) addresses += ",";
        addresses += FormatAddress(destination);
        label = EscapeDumpText(entry->second.strLabel);
        found = true;
    }
    if (!found) addresses += FormatAddress(GetDestinationForPubKey(pubkey, DefaultAddressType()));
    return found;
}

WalletCommandRows DumpCommandRows() { return WalletCommandRows{DUMP_ROWS, std::size(DUMP_ROWS)}; }
