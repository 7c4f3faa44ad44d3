#include <netdb/node_table.h>

#include <netdb/netdb_rpc.h>
#include <netdb/sqlite_helper.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <rpc/server.h>
#include <storage/blockstore.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <validation/chainstate.h>
#include <validation/tip.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

std::atomic<bool> is_restoring_to_sqlite{false};
const char* const NODE_TABLE_TEXT =
    "node (yelt_id varchar, yelt_key varchar, yelt_value varchar, yelt_date varchar, yelt_block int)";

namespace {

const char* const INSERT_NODE_ROW =
    "insert into node (yelt_id, yelt_key, yelt_value, yelt_date, yelt_block) values (?, ?, ?, ?, ?)";

std::atomic<bool> g_stopReplay{false};
std::mutex g_threadMutex;
std::thread g_replayThread;

boost::filesystem::path InDataDir(const char* name)
{
    boost::filesystem::path dir;
    try {
        dir = DataDirectory(true);
    } catch (const boost::filesystem::filesystem_error&) {
        return {};
    }
    if (dir.empty()) return {};
    return dir / name;
}

// Clears the flag and closes the database on every way out of a batch.
struct ReplayGuard {
    std::unique_ptr<SQLiteHelper>& helper;
    ~ReplayGuard()
    {
        helper.reset();
        is_restoring_to_sqlite = false;
    }
};

std::string FormatLocalTime(int64_t t)
{
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return "";
    char buf[32];
    if (std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm) == 0) return "";
    return buf;
}

void ReplayHeights(int startHeight, SQLiteHelper& helper)
{
    const CChainParams& params = GetGlobalChainParams();
    int tip;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        tip = chainActive.Height();
    }
    const int last = RestoreBatchLastHeight(startHeight, tip);
    // 64-bit: the stored start height may be INT32_MAX.
    for (int64_t h64 = startHeight; h64 <= last; ++h64) {
        const int h = static_cast<int>(h64);
        if (g_stopReplay) return;
        if (InInitialBlockDownload()) {
            DebugLogWrite("------------Restore to sqlite loop Yeltcoin is downloading blocks...2\n");
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* entry = h >= 0 ? chainActive.AtHeight(h) : nullptr;
        if (!entry) return;
        if (fHavePruned && !(entry->nStatus & BLOCK_HAVE_DATA) && entry->nTx > 0) continue;
        CBlock block;
        if (!ReadBlockFromDisk(block, entry, params.GetConsensus())) continue;
        for (const auto& tx : block.vtx) {
            if (tx->GetHash() == params.GenesisBlock().hashMerkleRoot) continue;
            CTransactionHandle found;
            uint256 blockId;
            if (!GetTransaction(tx->GetHash(), found, params.GetConsensus(), blockId, true)) continue;
            for (const auto& out : found->vout) {
                const std::string text = ScriptToAsmText(out.scriptPubKey, true);
                if (text.find("OP_YELT_PUT") == std::string::npos &&
                    text.find("OP_YELT_DELETE") == std::string::npos) {
                    continue;
                }
                std::vector<std::string> pieces;
                SplitByDelimiter(text, ' ', pieces);
                if (pieces.size() < 2) continue;
                DebugLogWrite("---------do_yelt_restore_to_psql begin get_yelt_entries_save\n");
                get_yelt_entries_save(RawIdToBase58(pieces[1]), h, helper, entry);
            }
        }
        if (!WriteRestoreProgress(h)) DebugLogWrite("restore to sqlite: cannot write the progress file\n");
    }
}

} // namespace

int RestoreBatchLastHeight(int startHeight, int tipHeight)
{
    const int64_t end = int64_t{startHeight} + RESTORE_BATCH_SPAN;
    return end - 1 < tipHeight ? static_cast<int>(end) : tipHeight;
}

boost::filesystem::path NodeDatabasePath() { return InDataDir("yeltcoin_node.db"); }
boost::filesystem::path RestoreProgressPath() { return InDataDir("restored_index.db"); }

int ParseRestoreProgress(const std::string& text)
{
    std::istringstream in(text.substr(0, 64));
    long long v = 0;
    int last = 1;
    while (in >> v) {
        if (v < 0 || v > 0x7fffffff) break;
        last = static_cast<int>(v);
    }
    return last;
}

int ReadRestoreProgress()
{
    const boost::filesystem::path path = RestoreProgressPath();
    if (path.empty()) return 1;
    std::ifstream in(path.string(), std::ios::binary);
    if (!in) return 1;
    char buf[64];
    in.read(buf, sizeof(buf));
    return ParseRestoreProgress(std::string(buf, static_cast<size_t>(in.gcount())));
}

bool WriteRestoreProgress(int height)
{
    const boost::filesystem::path path = RestoreProgressPath();
    if (path.empty()) return false;
    boost::filesystem::path tmp = path;
    tmp += ".new";
    {
        std::ofstream out(tmp.string(), std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << height;
        out.flush();
        if (!out) return false;
    }
    boost::system::error_code ec;
    boost::filesystem::rename(tmp, path, ec);
    return !ec;
}

void SplitByDelimiter(const std::string& text, char delim, std::vector<std::string>& out)
{
    out.clear();
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == delim) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool get_yelt_entries_save(const std::string& idText, int height, SQLiteHelper& helper, const CBlockIndex* entry)
{
    if (InInitialBlockDownload()) return false;
    ThrowIfSafeMode();
    YeltBytes ns;
    if (!ParseNamespaceId(idText, GetGlobalChainParams(), ns)) return false;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (!pcoinsTip) return false;
    const std::string date = entry ? FormatLocalTime(entry->nTime) : "";
    std::unique_ptr<CYeltIterator> it = pcoinsTip->IterateKeys(ns);
    if (!it) return false;
    YeltBytes key;
    CYeltRecord record;
    while (it->next(key, record)) {
        (void)helper.InsertRows(INSERT_NODE_ROW,
                                {idText, std::string(key.begin(), key.end()),
                                 std::string(record.value.begin(), record.value.end()), date, int64_t{height}});
    }
    return false;
}

void do_yelt_restore_to_psql(int startHeight)
{
    try {
        if (InInitialBlockDownload()) {
            DebugLogWrite("------------Restore to sqlite loop Yeltcoin is downloading blocks...1\n");
            return;
        }
        if (is_restoring_to_sqlite.exchange(true)) return;
        std::unique_ptr<SQLiteHelper> helper;
        ReplayGuard guard{helper};
        helper = std::make_unique<SQLiteHelper>();
        const boost::filesystem::path dbPath = NodeDatabasePath();
        if (!dbPath.empty() && helper->OpenDatabase(dbPath.string()) == 0) {
            (void)helper->CreateTable(NODE_TABLE_TEXT);
        }
        ReplayHeights(startHeight, *helper);
    } catch (const std::exception& e) {
        DebugLogWrite(std::string("restore to sqlite ended: ") + EscapeBytesForLog(e.what()) + "\n");
    } catch (...) {
        DebugLogWrite("restore to sqlite ended: unknown error\n");
    }
}

void StopNodeTableReplay()
{
    g_stopReplay = true;
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (g_replayThread.joinable()) g_replayThread.join();
}

void ResetNodeTableReplayStop() { g_stopReplay = false; }

namespace {

UniValue yelt_restore_to_sqlite(const JSONRPCRequest& request)
{
    UniValue reply(UniValue::VOBJ);
    if (request.helpRequested) return reply;
    if (InInitialBlockDownload()) {
        reply.pushKV("state: ", "Initial Block Downloading......");
        return reply;
    }
    const int h = ReadRestoreProgress();
    reply.pushKV("at:", std::to_string(h));
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (is_restoring_to_sqlite || g_stopReplay) {
        reply.pushKV("state:", "is restoring");
        DebugLogWrite("------------Restore to sqlite loop: is_restoring_to_sqlite\n");
        return reply;
    }
    // The previous batch has ended (the flag is clear); collect its thread.
    if (g_replayThread.joinable()) g_replayThread.join();
    g_replayThread = std::thread(do_yelt_restore_to_psql, h);
    return reply;
}

const CRPCCommand g_restoreRows[] = {
    {"netdb", "yelt_restore_to_sqlite", &yelt_restore_to_sqlite, {}},
};

} // namespace

void RegisterNetdbRestoreRpcCommand(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, g_restoreRows, 1);
}

NodeTableRestoreLoop::NodeTableRestoreLoop(std::chrono::milliseconds pause) : m_pause(pause) {}

NodeTableRestoreLoop::~NodeTableRestoreLoop() { Stop(); }

void NodeTableRestoreLoop::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void NodeTableRestoreLoop::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    g_stopReplay = true;
    if (m_thread.joinable()) m_thread.join();
    g_stopReplay = false;
}

void NodeTableRestoreLoop::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        ++m_passes;
        // A replay of the command may be running: skip this pass, keep looping.
        if (!is_restoring_to_sqlite) {
            try {
                do_yelt_restore_to_psql(ReadRestoreProgress());
            } catch (...) {
                DebugLogWrite("restore to sqlite loop: pass failed\n");
            }
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, m_pause, [this] { return m_stop; })) return;
    }
}
