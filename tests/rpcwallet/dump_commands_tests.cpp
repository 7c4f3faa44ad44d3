// The wallet dump file commands: a dump read back into an empty wallet
// (each label on the address handed out with it), a byte-exact dump of a
// known wallet, the refusals of both commands, the reader's line rules, a
// write that fails and an import the wallet file refuses.
#include <rpcwallet/import_commands.h>

#include <rpcwallet/dumpfile.h>
#include <consensus/address_text.h>
#include <script/standard.h>
#include <storage/blockstore.h>
#include <util/clientversion.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_util.h"
#include "rpcwallet/reloaded_wallet.h"
#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

namespace fs = std::filesystem;
using rpcwallet_test::RpcFailure;

class Dump : public rpcwallet_test::RpcWalletChainTest
{
protected:
    void TearDown() override
    {
        fPruneMode = false;
        SetMockedTime(0);
        RpcWalletChainTest::TearDown();
    }

    std::string Path(const std::string& name) const { return (m_files.path() / name).string(); }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string Label(const CWallet& wallet, const CTxDestination& destination)
    {
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        const auto it = wallet.mapAddressBook.find(destination);
        return it == wallet.mapAddressBook.end() ? "<none>" : it->second.strLabel;
    }

    yelt_test::TempDir m_files;
};

// Feeds a named pipe from a thread of its own: once a reader has opened it,
// writes the head, waits for Proceed (10 s at most, which only a hang
// exceeds), writes the tail and closes. A reader that never opens the pipe
// is stood in for at destruction, so the thread always ends.
class PipeWriter
{
public:
    PipeWriter(std::string path, std::string head, std::string tail)
        : m_path(std::move(path)), m_head(std::move(head)), m_tail(std::move(tail))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~PipeWriter()
    {
        Proceed();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_opened) {
                lock.unlock();
                const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
                m_thread.join();
                if (fd >= 0) close(fd);
                return;
            }
        }
        m_thread.join();
    }
    void Proceed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_proceed = true;
        m_wake.notify_all();
    }
    /** Proceed came before the tail was written. */
    bool ProceededInTime()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inTime;
    }

private:
    void Run()
    {
        const int fd = open(m_path.c_str(), O_WRONLY);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_opened = true;
        }
        if (fd < 0) return;
        WriteAll(fd, m_head);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_inTime = m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_proceed; });
        }
        WriteAll(fd, m_tail);
        close(fd);
    }
    static void WriteAll(int fd, const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    const std::string m_path;
    const std::string m_head;
    const std::string m_tail;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_opened = false;
    bool m_proceed = false;
    bool m_inTime = false;
    std::thread m_thread;
};

// A writer whose reader went away gets an error, not the signal.
class IgnoreBrokenPipes
{
public:
    IgnoreBrokenPipes() : m_saved(std::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoreBrokenPipes() { std::signal(SIGPIPE, m_saved); }

private:
    void (*m_saved)(int);
};

TEST_F(Dump, ADumpReadIntoAnEmptyWalletRestoresKeysLabelsAndScripts)
{
    const CKey labelled = FixedKey(0x11);
    const CPubKey labelledPub = labelled.DerivePubKey();
    ASSERT_TRUE(Call("importprivkey", {Quote(SecretText(labelled)), Quote("a b%c"), "false"}).isNull());
    const CScript multisig = BuildMultisigScript(1, {FixedKey(0x12).DerivePubKey(), FixedKey(0x13).DerivePubKey()});
    ASSERT_TRUE(Call("importaddress", {Quote(Hex(multisig)), Quote("shared 100%"), "false", "true"}).isNull());
    const CPubKey received = NewKey();
    ASSERT_TRUE(m_wallet->SetAddressBookEntry(received.GetKeyId(), "pay\tme", "receive"));
    MineTo(BuildDestinationScript(received.GetKeyId()));

    const std::string path = Path("dump.txt");
    const UniValue reply = Call("dumpwallet", {Quote(path)});
    EXPECT_EQ(reply.write(), "{\"filename\":" + Quote(path) + "}");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("label=a%20b%25c"), std::string::npos);
    EXPECT_NE(text.find("label=pay%09me"), std::string::npos);

    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    EXPECT_TRUE(Call("importwallet", {Quote(path)}).isNull());

    for (const CKeyID& id : m_wallet->ListKeyIds()) EXPECT_TRUE(empty->HaveKey(id)) << FormatAddress(id);
    EXPECT_EQ(empty->ListKeyIds(), m_wallet->ListKeyIds());
    for (const CScriptID& id : m_wallet->ListRedeemScriptIds()) EXPECT_TRUE(empty->HasRedeemScript(id));
    EXPECT_EQ(Label(*empty, labelledPub.GetKeyId()), "a b%c");
    EXPECT_EQ(Label(*empty, received.GetKeyId()), "pay\tme");
    // The rescan found the payment to the labelled key.
    std::lock_guard<WalletStateMutex> lock(empty->cs_walletState);
    EXPECT_EQ(empty->mapWallet.size(), 1u);
    // Recorded creation times come back as they were written.
    for (const auto& entry : m_wallet->mapKeyBirthMetadata) {
        if (entry.second.nBirthTime <= 1 || !m_wallet->HaveKey(entry.first)) continue;
        EXPECT_EQ(empty->mapKeyBirthMetadata[entry.first].nBirthTime, entry.second.nBirthTime);
    }
}

TEST_F(Dump, ARoundTripKeepsEachLabelOnTheAddressHandedOut)
{
    // Addresses of the default and the other witness type, handed out and
    // relabelled as a user does.
    std::vector<std::pair<std::string, std::string>> handedOut; // address, label
    for (const char* type : {"", "p2sh-segwit", "bech32"}) {
        const std::string label = std::string("for ") + type;
        handedOut.emplace_back(Call("getnewaddress", {Quote(label), Quote(type)}).get_str(), label);
    }
    const std::string moved = Call("getnewaddress", {Quote("first")}).get_str();
    ASSERT_TRUE(Call("setaccount", {Quote(moved), Quote("second")}).isNull());
    handedOut.emplace_back(moved, "second");

    const std::string path = Path("dump.txt");
    ASSERT_TRUE(Call("dumpwallet", {Quote(path)}).isObject());
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    EXPECT_TRUE(Call("importwallet", {Quote(path)}).isNull());
    for (const auto& item : handedOut) {
        EXPECT_EQ(Call("getaccount", {Quote(item.first)}).get_str(), item.second) << item.first;
        EXPECT_EQ(rpcwallet_test::BookEntry(*empty, ParseAddress(item.first)), item.second + "/receive");
    }
}

TEST_F(Dump, AnImportAnswersOnlyOnceItsKeysAndLabelsAreInTheFile)
{
    // On a disk that fills up after a number of the import's writes: an
    // answer means the key and its label are in the file.
    const CKey key = FixedKey(0x41);
    const CTxDestination wrapped = GetAllDestinationsForPubKey(key.DerivePubKey())[1];
    const std::string path = Path("one.txt");
    WriteFile(path, SecretText(key) + " 2017-01-01T00:00:00Z label=kept # addr=" + FormatAddress(wrapped) + "\n");
    bool answered = false;
    bool labelRefused = false;
    for (int64_t writesLeft = 0; !answered; ++writesLeft) {
        ASSERT_LT(writesLeft, 20) << "never answered";
        SCOPED_TRACE("after " + std::to_string(writesLeft) + " writes");
        const std::string name = "d" + std::to_string(writesLeft) + ".dat";
        CWallet& w = *AddWallet(name);
        UseWallet(w);
        w.pwalletdbFile->TEST_FailWritesAfter(writesLeft);
        const RpcFailure failure = Fails("importwallet", {Quote(path)});
        w.pwalletdbFile->TEST_FailWritesAfter(-1);
        answered = failure.code == 1;
        // One cause, one text, whichever write met the full disk.
        if (!answered) {
            EXPECT_EQ(failure.code, RPC_ERR_MISC);
            EXPECT_EQ(failure.message, "The wallet file " + name + " could not be written: the disk may be full or "
                                       "not writable");
            labelRefused = true;
        }
        const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain(name);
        EXPECT_EQ(rpcwallet_test::BookEntry(w, wrapped), rpcwallet_test::BookEntry(*again, wrapped));
        EXPECT_EQ(w.HaveKey(key.DerivePubKey().GetKeyId()), again->HaveKey(key.DerivePubKey().GetKeyId()));
        if (answered) {
            EXPECT_TRUE(again->HaveKey(key.DerivePubKey().GetKeyId()));
            EXPECT_EQ(rpcwallet_test::BookEntry(*again, wrapped), "kept/receive");
        }
    }
    EXPECT_TRUE(labelRefused);

    // Keys without labels are written out once for the whole file: when
    // that fails, so does the import.
    const std::string unlabelled = Path("change.txt");
    WriteFile(unlabelled, SecretText(FixedKey(0x42)) + " 2017-01-01T00:00:00Z change=1\n");
    CWallet& w = *AddWallet("unlabelled.dat");
    UseWallet(w);
    w.pwalletdbFile->TEST_FailLogWriteOutsAfter(0);
    const RpcFailure failure = Fails("importwallet", {Quote(unlabelled)});
    w.pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
    EXPECT_EQ(failure.code, RPC_ERR_MISC);
    EXPECT_EQ(failure.message.rfind("The wallet file unlabelled.dat could not confirm a write: ", 0), 0u)
        << failure.message;
}

TEST_F(Dump, AnImportOfADefaultWalletsDumpIsWrittenOutOnce)
{
    // A default wallet's dump lists each key's witness program as a script
    // line after the keys; the whole import, those lines included, reaches
    // the file with a single write-out of the log, however many keys the
    // file has, and a later one would fail.
    std::vector<std::pair<std::string, std::string>> handedOut; // address, label
    for (int i = 0; i < 40; ++i) {
        const std::string label = "given " + std::to_string(i);
        handedOut.emplace_back(Call("getnewaddress", {Quote(label)}).get_str(), label);
    }
    const std::string path = Path("default.txt");
    ASSERT_TRUE(Call("dumpwallet", {Quote(path)}).isObject());
    const std::string text = ReadFile(path);
    size_t scriptLines = 0;
    for (size_t at = text.find(" script=1 "); at != std::string::npos; at = text.find(" script=1 ", at + 1)) {
        ++scriptLines;
    }
    ASSERT_GE(scriptLines, handedOut.size());

    CWallet& w = *AddWallet("restored.dat");
    UseWallet(w);
    w.pwalletdbFile->TEST_FailLogWriteOutsAfter(1);
    const RpcFailure failure = Fails("importwallet", {Quote(path)});
    w.pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
    EXPECT_EQ(failure.code, 1) << failure.message;

    const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("restored.dat");
    EXPECT_EQ(again->ListKeyIds(), m_wallet->ListKeyIds());
    EXPECT_EQ(again->ListRedeemScriptIds(), m_wallet->ListRedeemScriptIds());
    for (const auto& item : handedOut) {
        EXPECT_EQ(rpcwallet_test::BookEntry(*again, ParseAddress(item.first)), item.second + "/receive") << item.first;
    }
}

TEST_F(Dump, ARepeatedImportCompletesWhatARefusedOneLeftOut)
{
    // Three labelled keys and a script; the file refuses the import's key
    // records, then each of its later writes in turn. Repeated once there is room, the
    // import answers and every key and label is in the file.
    std::vector<CKey> keys;
    std::string text;
    for (int i = 0; i < 3; ++i) {
        keys.push_back(FixedKey(0x61 + i));
        const CTxDestination wrapped = GetAllDestinationsForPubKey(keys.back().DerivePubKey())[1];
        text += SecretText(keys.back()) + " 2017-01-01T00:00:00Z label=l" + std::to_string(i) +
                " # addr=" + FormatAddress(wrapped) + "\n";
    }
    const std::string keysOnly = Path("three.txt");
    WriteFile(keysOnly, text);
    // A script's record is written on its own, so it is refused by a write.
    const CScript script = CScript() << OP_3 << OP_DROP << OP_1;
    const std::string withScript = Path("three and a script.txt");
    WriteFile(withScript, text + Hex(script) + " 0 script=1\n");
    struct Case {
        const char* what;
        const std::string& path;
        int64_t writesLeft;
    };
    const Case cases[] = {
        {"the first key's record, keys alone", keysOnly, 0},
        {"a later key's record, keys alone", keysOnly, 3},
        {"the first label", keysOnly, 6},
        {"the second label", keysOnly, 8},
        {"the first key's record", withScript, 0},
        {"the second key's record", withScript, 2},
        {"the script's record", withScript, 6},
        {"a label's record", withScript, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("r") + std::to_string(&c - cases) + ".dat";
        CWallet& w = *AddWallet(name);
        UseWallet(w);
        w.pwalletdbFile->TEST_FailWritesAfter(c.writesLeft);
        const RpcFailure failure = Fails("importwallet", {Quote(c.path)});
        w.pwalletdbFile->TEST_FailWritesAfter(-1);
        EXPECT_EQ(failure.code, RPC_ERR_MISC);
        EXPECT_EQ(failure.message, "The wallet file " + name + " could not be written: the disk may be full or "
                                   "not writable");
        EXPECT_TRUE(Fails("importwallet", {Quote(c.path)}).code == 1);
        const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain(name);
        EXPECT_EQ(again->HasRedeemScript(CScriptID(script)), &c.path == &withScript);
        for (size_t i = 0; i < keys.size(); ++i) {
            const CPubKey pubkey = keys[i].DerivePubKey();
            EXPECT_TRUE(again->HaveKey(pubkey.GetKeyId())) << i;
            EXPECT_EQ(rpcwallet_test::BookEntry(*again, GetAllDestinationsForPubKey(pubkey)[1]),
                      "l" + std::to_string(i) + "/receive")
                << i;
        }
    }
}

TEST_F(Dump, AKeyHeldWithoutItsLabelGetsTheLinesLabel)
{
    // A key the wallet holds whose address has no entry takes the line's
    // label; an address that has one (renamed since) keeps it.
    const CKey bare = FixedKey(0x71);
    const CKey renamed = FixedKey(0x72);
    CWallet& w = *AddWallet("held.dat");
    UseWallet(w);
    {
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        ASSERT_TRUE(w.AddKeyPubKey(bare, bare.DerivePubKey()));
        ASSERT_TRUE(w.AddKeyPubKey(renamed, renamed.DerivePubKey()));
    }
    const CTxDestination bareWrapped = GetAllDestinationsForPubKey(bare.DerivePubKey())[1];
    const CTxDestination renamedWrapped = GetAllDestinationsForPubKey(renamed.DerivePubKey())[1];
    ASSERT_TRUE(w.SetAddressBookEntry(renamedWrapped, "mine now", "receive"));
    const std::string path = Path("held.txt");
    WriteFile(path, SecretText(bare) + " 2017-01-01T00:00:00Z label=from%20dump # addr=" + FormatAddress(bareWrapped) +
                        "\n" + SecretText(renamed) + " 2017-01-01T00:00:00Z label=old # addr=" +
                        FormatAddress(renamedWrapped) + "\n");
    EXPECT_TRUE(Fails("importwallet", {Quote(path)}).code == 1);
    const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("held.dat");
    EXPECT_EQ(rpcwallet_test::BookEntry(*again, bareWrapped), "from dump/receive");
    EXPECT_EQ(rpcwallet_test::BookEntry(*again, renamedWrapped), "mine now/receive");
}

TEST_F(Dump, AKeyLinesLabelGoesOnTheAddressesItNames)
{
    struct Case {
        const char* name;
        // The line after the key and its time, given the key's key-hash,
        // wrapped witness and witness addresses and another key's address.
        std::function<std::string(const std::vector<std::string>&, const std::string&)> rest;
        // What the address book holds for the three afterwards.
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"the wrapped address named", [](auto& a, auto&) { return "label=wrapped # addr=" + a[1]; },
         {"<none>", "wrapped/receive", "<none>"}},
        {"a line that names the key hash", [](auto& a, auto&) { return "label=old # addr=" + a[0]; },
         {"old/receive", "<none>", "<none>"}},
        {"two named", [](auto& a, auto&) { return "label=both # addr=" + a[1] + "," + a[2]; },
         {"<none>", "both/receive", "both/receive"}},
        {"an address of another key", [](auto&, auto& other) { return "label=theirs # addr=" + other; },
         {"theirs/receive", "<none>", "<none>"}},
        {"no comment", [](auto&, auto&) { return std::string("label=bare"); }, {"bare/receive", "<none>", "<none>"}},
        {"empty and unreadable names", [](auto& a, auto&) { return "label=x # addr=,," + a[2] + ",nonsense,"; },
         {"<none>", "<none>", "x/receive"}},
        {"change", [](auto& a, auto&) { return "change=1 # addr=" + a[1]; }, {"<none>", "<none>", "<none>"}},
        // Without a label of its own the key hash gets the empty label, as it always did.
        {"no label", [](auto& a, auto&) { return "hdmaster=1 # addr=" + a[1]; }, {"/receive", "<none>", "<none>"}},
    };
    const std::string other = FormatAddress(GetAllDestinationsForPubKey(FixedKey(0x30).DerivePubKey())[1]);
    std::string text;
    std::vector<std::vector<CTxDestination>> destinations;
    uint8_t seed = 0x31;
    for (const Case& c : cases) {
        const CKey key = FixedKey(seed++);
        destinations.push_back(GetAllDestinationsForPubKey(key.DerivePubKey()));
        ASSERT_EQ(destinations.back().size(), 3u);
        std::vector<std::string> addresses;
        for (const CTxDestination& d : destinations.back()) addresses.push_back(FormatAddress(d));
        text += SecretText(key) + " 2017-01-01T00:00:00Z " + c.rest(addresses, other) + "\n";
    }
    const std::string path = Path("named.txt");
    WriteFile(path, text);
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    EXPECT_TRUE(Call("importwallet", {Quote(path)}).isNull());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(rpcwallet_test::BookEntry(*empty, destinations[i][j]), cases[i].entries[j]) << j;
        }
    }
    EXPECT_EQ(rpcwallet_test::BookEntry(*empty, ParseAddress(other)), "<none>");
}

TEST_F(Dump, ReadingTheDumpBackIntoItsOwnWalletAddsNothing)
{
    const std::string path = Path("dump.txt");
    ASSERT_TRUE(Call("dumpwallet", {Quote(path)}).isObject());
    const std::set<CKeyID> keys = m_wallet->ListKeyIds();
    const size_t logStart = Log().size();
    EXPECT_TRUE(Call("importwallet", {Quote(path)}).isNull());
    EXPECT_EQ(m_wallet->ListKeyIds(), keys);
    const std::string log = Log().substr(logStart);
    size_t skippedKeys = 0;
    for (size_t at = log.find("(key already present)"); at != std::string::npos;
         at = log.find("(key already present)", at + 1)) {
        ++skippedKeys;
    }
    EXPECT_EQ(skippedKeys, keys.size());
    EXPECT_NE(log.find("(script already present)"), std::string::npos);
    EXPECT_EQ(log.find("Importing "), std::string::npos);
}

TEST_F(Dump, AnythingAtTheTargetIsRefusedAndLeftAlone)
{
    const std::string file = Path("taken");
    WriteFile(file, "mine");
    const std::string dir = Path("dir");
    fs::create_directory(dir);
    const std::string link = Path("link");
    fs::create_symlink(Path("planted-target"), link);
    for (const std::string& path : {file, dir, link}) {
        SCOPED_TRACE(path);
        const RpcFailure failure = Fails("dumpwallet", {Quote(path)});
        EXPECT_EQ(failure.code, -8);
        EXPECT_EQ(failure.message,
                  path + " already exists. If you are sure this is what you want, move it out of the way first");
    }
    EXPECT_EQ(ReadFile(file), "mine");
    EXPECT_FALSE(fs::exists(Path("planted-target")));

    const RpcFailure failure = Fails("dumpwallet", {Quote(Path("no/such/dir"))});
    EXPECT_EQ(failure.code, -8);
    EXPECT_EQ(failure.message, "Cannot open wallet dump file");
    EXPECT_EQ(Fails("dumpwallet", {"1"}).code, 0);
    EXPECT_EQ(Fails("dumpwallet", {}).code, 0);
}

TEST_F(Dump, ARelativePathIsTakenFromTheWorkingDirectory)
{
    const fs::path saved = fs::current_path();
    fs::current_path(m_files.path());
    const UniValue reply = Call("dumpwallet", {"\"relative.txt\""});
    fs::current_path(saved);
    EXPECT_EQ(reply["filename"].get_str(), (fs::canonical(m_files.path()) / "relative.txt").string());
    EXPECT_TRUE(fs::exists(m_files.path() / "relative.txt"));
}

TEST_F(Dump, LockedPrunedOrRescanningRefusals)
{
    const std::string path = Path("dump.txt");
    ASSERT_TRUE(Call("dumpwallet", {Quote(path)}).isObject());

    {
        WalletRescanReservation running(*m_wallet);
        ASSERT_TRUE(running.reserve());
        const RpcFailure failure = Fails("importwallet", {Quote(path)});
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, "Wallet is currently rescanning. Abort existing rescan or wait.");
    }
    fPruneMode = true;
    RpcFailure failure = Fails("importwallet", {Quote(Path("missing"))}); // before the file is looked at
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Importing wallets is disabled in pruned mode");
    fPruneMode = false;

    failure = Fails("importwallet", {Quote(Path("missing"))});
    EXPECT_EQ(failure.code, -8);
    EXPECT_EQ(failure.message, "Cannot open wallet dump file");

    EncryptWallet();
    for (const char* method : {"dumpwallet", "importwallet"}) {
        failure = Fails(method, {Quote(Path("other.txt"))});
        EXPECT_EQ(failure.code, -13) << method;
    }
    EXPECT_FALSE(fs::exists(Path("other.txt")));
}

TEST_F(Dump, TheReaderFollowsItsLineRules)
{
    MineEmpty(3);
    const CKey plain = FixedKey(0x21);
    const CKey change = FixedKey(0x22);
    const CKey relabelled = FixedKey(0x23);
    const CKey untimed = FixedKey(0x24);
    const CScript script = CScript() << OP_2 << OP_DROP << OP_1;
    std::vector<unsigned char> badPayload = {239};
    badPayload.insert(badPayload.end(), 32, 0xff);
    const std::string outOfRange = EncodeBase58WithChecksum(badPayload);
    const std::string text = "# a comment\n"
                             "\n"
                             "lonely\n"
                             " " + SecretText(plain) + " 2017-01-01T00:00:00Z\n" +   // empty first field: skipped
                             SecretText(plain) + " 2017-01-01T00:00:00Z\n" +
                             SecretText(change) + " 2017-01-01T00:00:00Z change=1 # addr=x\n" +
                             SecretText(relabelled) + " 2017-01-01T00:00:00Z change=1 label=back%20again\n" +
                             outOfRange + " 2017-01-01T00:00:00Z label=bad\n" +
                             SecretText(untimed) + " yesterday label=t\n" +
                             Hex(script) + " 0 script=1 # addr=x\n";
    const std::string path = Path("hand.txt");
    WriteFile(path, text);

    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    const RpcFailure failure = Fails("importwallet", {Quote(path)});
    // The out-of-range key counts as a failure, after the rest went in.
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Error adding some keys/scripts to wallet");

    EXPECT_EQ(Label(*empty, plain.DerivePubKey().GetKeyId()), "");
    EXPECT_EQ(Label(*empty, change.DerivePubKey().GetKeyId()), "<none>");
    EXPECT_TRUE(empty->HaveKey(change.DerivePubKey().GetKeyId()));
    EXPECT_EQ(Label(*empty, relabelled.DerivePubKey().GetKeyId()), "back again");
    EXPECT_EQ(Label(*empty, untimed.DerivePubKey().GetKeyId()), "t");
    EXPECT_TRUE(empty->HasRedeemScript(CScriptID(script)));
    EXPECT_EQ(empty->ListKeyIds().size(), 4u);
    std::lock_guard<WalletStateMutex> lock(empty->cs_walletState);
    EXPECT_EQ(empty->mapKeyBirthMetadata[plain.DerivePubKey().GetKeyId()].nBirthTime, 1483228800);
    EXPECT_EQ(empty->mapKeyBirthMetadata[untimed.DerivePubKey().GetKeyId()].nBirthTime, 0);
    EXPECT_EQ(empty->mapScriptBirthMetadata.count(CScriptID(script)), 0u); // "0": no metadata
    EXPECT_EQ(empty->nEarliestKeyTime, 1); // the untimed key: the rescan covered the whole chain
}

TEST_F(Dump, WhatIsNeitherAFileNorAPipeIsRefusedBeforeAnyLock)
{
    // A device may never end (/dev/zero) and opening one may act on it; a
    // directory or a socket cannot be read as text. None waits for the
    // locks a running call holds.
    const std::string dir = Path("dir");
    fs::create_directory(dir);
    const std::string socketPath = Path("sock");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::string linkToZero = Path("zero-link");
    fs::create_symlink("/dev/zero", linkToZero);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> held;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> chain(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(m_wallet->cs_walletState);
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    bool answeredInTime = true;
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), dir, socketPath, linkToZero}) {
        SCOPED_TRACE(path);
        // On the heap: a call that never answers is left behind, not waited for.
        auto* call = new std::future<RpcFailure>(
            std::async(std::launch::async, [this, path] { return Fails("importwallet", {Quote(path)}); }));
        if (call->wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            answeredInTime = false;
            break;
        }
        const RpcFailure failure = call->get();
        delete call;
        EXPECT_EQ(failure.code, -8);
        EXPECT_EQ(failure.message, "Cannot open wallet dump file: it is neither a regular file nor a named pipe");
    }
    release.set_value();
    holder.join();
    close(sock);
    if (!answeredInTime) {
        // The call waits for the locks, or reads on and on: nothing ends it.
        ADD_FAILURE() << "importwallet did not answer within 20 s";
        std::_Exit(1);
    }
}

TEST_F(Dump, AnImportStopsAtALineLongerThanTheBoundAndKeepsWhatCameBefore)
{
    struct Case {
        size_t length; // of the second line, without its "\n"
        bool refused;
    };
    const Case cases[] = {
        {MAX_DUMP_LINE_BYTES - 1, false},
        {MAX_DUMP_LINE_BYTES, false}, // the longest line taken
        {MAX_DUMP_LINE_BYTES + 1, true},
        {3 * MAX_DUMP_LINE_BYTES, true},
    };
    unsigned char keyByte = 0x51;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const CKey before = FixedKey(keyByte++);
        const CKey after = FixedKey(keyByte++);
        const std::string path = Path("long" + std::to_string(c.length) + ".txt");
        WriteFile(path, SecretText(before) + " 2017-01-01T00:00:00Z label=before\n#" + std::string(c.length - 1, 'x') +
                            "\n" + SecretText(after) + " 2017-01-01T00:00:00Z label=after\n");
        CWallet* empty = AddWallet("empty" + std::to_string(c.length) + ".dat");
        UseWallet(*empty);
        if (c.refused) {
            const RpcFailure failure = Fails("importwallet", {Quote(path)});
            EXPECT_EQ(failure.code, -4);
            EXPECT_EQ(failure.message, "Error reading wallet dump file: line 2 is longer than 1048576 bytes; the keys "
                                       "and scripts before it were added");
        } else {
            EXPECT_TRUE(Call("importwallet", {Quote(path)}).isNull());
        }
        EXPECT_TRUE(empty->HaveKey(before.DerivePubKey().GetKeyId()));
        EXPECT_EQ(Label(*empty, before.DerivePubKey().GetKeyId()), "before");
        EXPECT_EQ(empty->HaveKey(after.DerivePubKey().GetKeyId()), !c.refused);
        // The key before the line counts for the rescan.
        std::lock_guard<WalletStateMutex> lock(empty->cs_walletState);
        EXPECT_EQ(empty->nEarliestKeyTime, 1483228800);
    }
}

TEST_F(Dump, AnEndlessLineThroughAPipeEndsAtTheBound)
{
    // The writer would go on for ever; it stops only when the reader is
    // gone (or, should the import read on, after 256 MiB).
    IgnoreBrokenPipes ignore;
    const std::string pipe = Path("endless");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    const CKey first = FixedKey(0x61);
    std::atomic<uint64_t> written{0};
    std::thread writer([&] {
        const int fd = open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string head = SecretText(first) + " 2017-01-01T00:00:00Z label=first\n";
        if (write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size())) written += head.size();
        const std::string chunk(64 * 1024, 'z');
        while (written < (uint64_t{256} << 20)) {
            const ssize_t n = write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;
            written += static_cast<uint64_t>(n);
        }
        close(fd);
    });
    const RpcFailure failure = Fails("importwallet", {Quote(pipe)});
    writer.join();
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Error reading wallet dump file: line 2 is longer than 1048576 bytes; the keys and "
                               "scripts before it were added");
    EXPECT_TRUE(empty->HaveKey(first.DerivePubKey().GetKeyId()));
    // The bound and what the pipe and the reader's buffer hold beyond it.
    EXPECT_LT(written.load(), uint64_t{8} << 20);
}

TEST_F(Dump, EveryReadOfAFileEndsAtAShutdownRequest)
{
    // A regular file never makes a read wait: the request is asked before
    // each read, or a huge file holds the import (and cs_main) to its end.
    const CKey last = FixedKey(0x62);
    const std::string path = Path("huge.txt");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string comments(64 * 1024 - 1, '#');
        for (int i = 0; i < 256; ++i) out << comments << "\n"; // 16 MiB of comment lines
        out << SecretText(last) << " 2017-01-01T00:00:00Z label=last\n";
    }
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    boost::signals2::scoped_connection connection = empty->ShowProgress.connect([](const std::string&, int percent) {
        if (percent == 1) RequestShutdown();
    });
    const RpcFailure failure = Fails("importwallet", {Quote(path)});
    TEST_ClearShutdownRequest();
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Error: the import was interrupted because the node is shutting down; the keys and "
                               "scripts read before were added");
    EXPECT_FALSE(empty->HaveKey(last.DerivePubKey().GetKeyId()));
}

TEST_F(Dump, ADumpReadThroughANamedPipeIsReadWhole)
{
    // A pipe lets a dump kept encrypted reach the node without a clear copy on disk.
    IgnoreBrokenPipes ignore;
    const CKey first = FixedKey(0x41);
    const CKey second = FixedKey(0x42);
    const std::string pipe = Path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    {
        PipeWriter writer(pipe, "# a dump\n" + SecretText(first) + " 2017-01-01T00:00:00Z label=one\n",
                          SecretText(second) + " 2017-01-01T00:00:00Z label=two\n");
        writer.Proceed();
        EXPECT_TRUE(Call("importwallet", {Quote(pipe)}).isNull());
    }
    EXPECT_EQ(Label(*empty, first.DerivePubKey().GetKeyId()), "one");
    EXPECT_EQ(Label(*empty, second.DerivePubKey().GetKeyId()), "two");
    EXPECT_EQ(empty->ListKeyIds().size(), 2u);
}

TEST_F(Dump, ListenersHearTheImportsProgressWhileItRuns)
{
    // The pipe holds the import in its loop until a listener has heard a
    // step of it; a notice held back to the end would come 10 s late.
    IgnoreBrokenPipes ignore;
    const std::string pipe = Path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);
    PipeWriter writer(pipe, SecretText(FixedKey(0x43)) + " 2017-01-01T00:00:00Z label=one\n",
                      SecretText(FixedKey(0x44)) + " 2017-01-01T00:00:00Z label=two\n");
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> heard;
    boost::signals2::scoped_connection connection =
        empty->ShowProgress.connect([&](const std::string& title, int percent) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                heard.emplace_back(title, percent);
            }
            if (percent > 0 && percent < 100) writer.Proceed();
        });
    EXPECT_TRUE(Call("importwallet", {Quote(pipe)}).isNull());
    EXPECT_TRUE(writer.ProceededInTime());
    EXPECT_EQ(empty->ListKeyIds().size(), 2u);

    // "Importing..." at 0, steps within 1 to 99, 100, and only then the rescan's own.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), std::make_pair(std::string("Importing..."), 0));
    size_t i = 1;
    for (; i < heard.size() && heard[i].second < 100; ++i) {
        EXPECT_EQ(heard[i].first, "");
        EXPECT_GE(heard[i].second, 1);
    }
    ASSERT_LT(i, heard.size());
    EXPECT_EQ(heard[i], std::make_pair(std::string(), 100));
    for (++i; i < heard.size(); ++i) EXPECT_NE(heard[i].first, "Importing...");
}

TEST_F(Dump, AnImportWaitingOnAPipeEndsAtAShutdownRequestAndKeepsWhatItAdded)
{
    IgnoreBrokenPipes ignore;
    const std::string interrupted =
        "Error: the import was interrupted because the node is shutting down; the keys and scripts read before "
        "were added";
    CWallet* empty = AddWallet("empty.dat");
    UseWallet(*empty);

    // No writer ever: the call waits outside the locks, so the wallet answers meanwhile.
    const std::string idle = Path("idle");
    ASSERT_EQ(mkfifo(idle.c_str(), 0600), 0);
    RpcFailure waited;
    std::thread call([&] { waited = Fails("importwallet", {Quote(idle)}); });
    EXPECT_TRUE(Call("getwalletinfo", {}).isObject());
    RequestShutdown();
    call.join();
    EXPECT_EQ(waited.code, -4);
    EXPECT_EQ(waited.message, interrupted);
    TEST_ClearShutdownRequest();

    // A writer that stalls after the first line: the read ends at the request, the line read stays.
    const CKey first = FixedKey(0x45);
    const CKey second = FixedKey(0x46);
    const std::string stalls = Path("stalls");
    ASSERT_EQ(mkfifo(stalls.c_str(), 0600), 0);
    PipeWriter writer(stalls, SecretText(first) + " 2017-01-01T00:00:00Z label=one\n",
                      SecretText(second) + " 2017-01-01T00:00:00Z label=two\n");
    // 99: the step after the first line (a pipe's size counts as 1), raised before the next read.
    boost::signals2::scoped_connection connection = empty->ShowProgress.connect([](const std::string&, int percent) {
        if (percent == 99) RequestShutdown();
    });
    const RpcFailure stopped = Fails("importwallet", {Quote(stalls)});
    EXPECT_EQ(stopped.code, -4);
    EXPECT_EQ(stopped.message, interrupted);
    EXPECT_TRUE(empty->HaveKey(first.DerivePubKey().GetKeyId()));
    EXPECT_FALSE(empty->HaveKey(second.DerivePubKey().GetKeyId()));
    TEST_ClearShutdownRequest();
}

TEST_F(Dump, AKeyRecordCarriesTheTimeOfItsLine)
{
    // The creation time is set before the key is stored, so a reload of the file keeps it.
    const CKey key = FixedKey(0x31);
    const std::string path = Path("one.txt");
    WriteFile(path, SecretText(key) + " 2018-06-01T12:00:00Z label=x\n");
    CWallet* other = AddWallet("other.dat");
    UseWallet(*other);
    ASSERT_TRUE(Call("importwallet", {Quote(path)}).isNull());

    CWallet reloaded(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "other.dat"));
    bool firstRun = false;
    ASSERT_EQ(reloaded.LoadWallet(firstRun), LOAD_OK);
    std::lock_guard<WalletStateMutex> lock(reloaded.cs_walletState);
    EXPECT_EQ(reloaded.mapKeyBirthMetadata[key.DerivePubKey().GetKeyId()].nBirthTime, 1527854400);
}

TEST_F(Dump, AFailedWriteRemovesThePartialDump)
{
    // The child runs the test from the start, so no other thread of this process is forked with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = Path("dump.txt");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = 600;
            limit.rlim_max = 600;
            setrlimit(RLIMIT_FSIZE, &limit);
            const RpcFailure failure = Fails("dumpwallet", {Quote(path)});
            const bool reported = failure.code == -4 &&
                                  failure.message.rfind("Error writing wallet dump file " + path + ": ", 0) == 0;
            _exit(reported && !fs::exists(path) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The golden wallet: every marker, a tie of creation times, labels on two
// destinations of one key, a key without a recorded time and a redeem
// script with one. The expected text was written from the dump format (see
// tests/data/wallet_dump_golden.py), not from this program's output.
TEST_F(Dump, TheDumpOfAKnownWalletIsByteExact)
{
    ASSERT_EQ(Tip(), Genesis());
    CWallet* golden = AddWallet("golden.dat");
    g_loadedWallets = {golden};

    const int64_t t0 = 1489424400;
    auto add = [&](const std::vector<unsigned char>& secret, bool compressed, int64_t time, const std::string& path) {
        CKey key;
        key.Set(secret.begin(), secret.end(), compressed);
        EXPECT_TRUE(key.IsValid());
        const CPubKey pub = key.DerivePubKey();
        std::lock_guard<WalletStateMutex> lock(golden->cs_walletState);
        CKeyBirthMetadata& meta = golden->mapKeyBirthMetadata[pub.GetKeyId()];
        meta.nBirthTime = time;
        meta.strHdKeyPath = path;
        EXPECT_TRUE(golden->AddKeyPubKey(key, pub));
        return pub;
    };
    const std::vector<unsigned char> seed = yelt_test::FromHex("3ddd5602285899a946114506157c7997e5444528f3003f6134712147db19b678");
    const CPubKey m = add(seed, true, t0, "m");
    const CPubKey a = add(std::vector<unsigned char>(32, 1), true, t0 + 100, "");
    const CPubKey b = add(std::vector<unsigned char>(32, 2), false, t0 + 100, "");
    const CPubKey c = add(std::vector<unsigned char>(32, 3), true, t0 + 200, "m/0'/0'/5'");
    add(std::vector<unsigned char>(32, 4), true, t0 + 300, "m");
    const CPubKey e = add(std::vector<unsigned char>(32, 5), true, 0, "");
    ASSERT_TRUE(golden->InstallHDMasterKey(m));
    ASSERT_TRUE(golden->SetAddressBookEntry(a.GetKeyId(), "a b%", "receive"));
    ASSERT_TRUE(golden->SetAddressBookEntry(GetDestinationForPubKey(a, ADDRESS_TYPE_P2SH_SEGWIT), "wrapped label",
                                            "receive"));
    ASSERT_TRUE(golden->SetAddressBookEntry(e.GetKeyId(), "", "receive"));
    const CScript multisig = BuildMultisigScript(1, {a, c});
    ASSERT_TRUE(golden->AddCScript(multisig));
    {
        std::lock_guard<WalletStateMutex> lock(golden->cs_walletState);
        golden->m_keypool_index_by_key[b.GetKeyId()] = 3;
        golden->mapScriptBirthMetadata[CScriptID(multisig)].nBirthTime = t0 + 400;
    }

    SetMockedTime(1489449600);
    const std::string path = Path("golden.txt");
    UseWallet(*golden);
    ASSERT_TRUE(Call("dumpwallet", {Quote(path)}).isObject());
    std::string expected = yelt_test::ReadDataFile("wallet_dump_golden.txt");
    const std::string placeholder = "@VERSION@";
    expected.replace(expected.find(placeholder), placeholder.size(), FullVersionString());
    EXPECT_EQ(ReadFile(path), expected);
}

} // namespace
