// The SQLite node table "node" in "yeltcoin_node.db" and its replay.
//
// A replay walks a batch of at most 4001 heights of the active chain and,
// for every key-value put or delete it finds, inserts a snapshot of that
// namespace's current records. "restored_index.db" holds the last height
// replayed. Both files live in the selected network's data directory.
//
// Threads: one replay at a time (is_restoring_to_sqlite). The command's
// replay runs on one joinable thread owned here; StopNodeTableReplay asks it
// to end at the next height and joins it, and shutdown calls it before the
// chain state goes away.
#ifndef YELT_NETDB_NODE_TABLE_H
#define YELT_NETDB_NODE_TABLE_H

#include <atomic>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class CBlockIndex;
class CRPCCommandTable;
class SQLiteHelper;

extern std::atomic<bool> is_restoring_to_sqlite;

// The constant table text of the node table.
extern const char* const NODE_TABLE_TEXT;
// Highest number of heights after the start height one batch replays.
static constexpr int RESTORE_BATCH_SPAN = 4000;

// Data directory of the selected network + the file name; empty when the
// data directory is not usable.
boost::filesystem::path NodeDatabasePath();
boost::filesystem::path RestoreProgressPath();

// The stored height: the last decimal integer of text, or 1 when none.
// Reads at most the first 64 bytes that a height can take.
[[nodiscard]] int ParseRestoreProgress(const std::string& text);
[[nodiscard]] int ReadRestoreProgress();
// Writes the height to a temporary name and renames it into place.
[[nodiscard]] bool WriteRestoreProgress(int height);

// The last height a batch from startHeight replays on a chain of tipHeight:
// startHeight + RESTORE_BATCH_SPAN, or the tip when that is nearer.
[[nodiscard]] int RestoreBatchLastHeight(int startHeight, int tipHeight);

void SplitByDelimiter(const std::string& text, char delim, std::vector<std::string>& out);

// One batch from startHeight; returns without doing anything while another
// runs or the node catches up. Never throws: a failure ends the batch, closes
// the database and clears the flag.
void do_yelt_restore_to_psql(int startHeight);
bool get_yelt_entries_save(const std::string& idText, int height, SQLiteHelper& helper,
                           const CBlockIndex* entry);

// Asks a running replay to end at its next height and joins the command's
// thread. Safe to call when none runs.
void StopNodeTableReplay();
// Clears a stop request (start-up, tests).
void ResetNodeTableReplayStop();

void RegisterNetdbRestoreRpcCommand(CRPCCommandTable& table);

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The "-to_sqlite" restore loop: one batch from the stored height per pass,
// a pause between passes that Stop interrupts. A pass that finds a replay
// running skips it and waits for the next. Stop joins the thread; call it
// before the chain state goes away (the destructor calls it too).
class NodeTableRestoreLoop
{
public:
    explicit NodeTableRestoreLoop(std::chrono::milliseconds pause = std::chrono::seconds(120));
    ~NodeTableRestoreLoop();
    NodeTableRestoreLoop(const NodeTableRestoreLoop&) = delete;
    NodeTableRestoreLoop& operator=(const NodeTableRestoreLoop&) = delete;

    void Start();
    void Stop();
    // Passes begun so far (tests).
    [[nodiscard]] uint64_t Passes() const { return m_passes; }

private:
    void Run();

    const std::chrono::milliseconds m_pause;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<uint64_t> m_passes{0};
    std::thread m_thread;
};

#endif
