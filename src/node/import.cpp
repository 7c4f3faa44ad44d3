#include <node/import.h>

#include <node/init.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/import.h>
#include <validation/loadindex.h>
#include <validation/mempool_load.h>
#include <policy/fees.h>
#include <policy/txmempool.h>
#include <validation/shutdown.h>

#include <boost/filesystem.hpp>

#include <map>
#include <string>

namespace fs = boost::filesystem;

namespace {

// Clears the importing flag on every way out, exceptions included.
class ImportingScope
{
public:
    ImportingScope()
    {
        // One import at a time.
        bool expected = false;
        if (!fImporting.compare_exchange_strong(expected, true)) {
            LogMessage("Assertion failed: !fImporting\n");
            std::abort();
        }
    }
    ~ImportingScope() { Leave(); }
    void Leave() { fImporting.store(false); }
    ImportingScope(const ImportingScope&) = delete;
    ImportingScope& operator=(const ImportingScope&) = delete;
};

} // namespace

void ImportBlocksThread(std::vector<fs::path> importFiles)
{
    const CChainParams& params = GetGlobalChainParams();
    SetThreadLabel("yeltcoin-loadblk");
    {
        ImportingScope importing;

        if (fReindexing.load()) {
            for (int32_t n = 0;; ++n) {
                if (IsShutdownRequested()) break;
                const CBlockDiskPos pos(n, 0);
                boost::system::error_code ec;
                if (!fs::exists(BlockFilePath(pos, "blk"), ec)) break;
                FILE* file = OpenBlockFile(pos, true);
                if (!file) break;
                LogMessage("Reindexing block file blk%05u.dat...\n", static_cast<unsigned>(n));
                CBlockDiskPos diskPos(n, 0);
                LoadExternalBlockFile(params, file, &diskPos);
            }
            // An interrupted reindex starts again from file 0 next time.
            if (!IsShutdownRequested()) {
                if (pblocktree) (void)pblocktree->SetReindexingFlag(false);
                fReindexing.store(false);
                LogMessage("Reindexing finished\n");
                if (!LoadGenesisBlock(params)) LogMessage("Error initializing block database\n");
            }
        }

        const fs::path bootstrap = DataDirectory(true) / "bootstrap.dat";
        boost::system::error_code ec;
        if (!IsShutdownRequested() && fs::exists(bootstrap, ec)) {
            FILE* file = OpenPathFile(bootstrap, "rb");
            if (file) {
                LogMessage("Importing bootstrap.dat...\n");
                LoadExternalBlockFile(params, file);
                (void)ReplaceFileByRename(bootstrap, DataDirectory(true) / "bootstrap.dat.old");
            } else {
                LogMessage("Warning: Could not open bootstrap file %s\n", bootstrap.string());
            }
        }

        for (const fs::path& path : importFiles) {
            if (IsShutdownRequested()) break;
            FILE* file = OpenPathFile(path, "rb");
            if (file) {
                LogMessage("Importing blocks file %s...\n", path.string());
                LoadExternalBlockFile(params, file);
            } else {
                LogMessage("Warning: Could not open blocks file %s\n", path.string());
            }
        }

        CValidationState state;
        if (!ActivateBestChain(state, params)) {
            LogMessage("Failed to connect best block\n");
            RequestShutdown();
            return;
        }

        if (g_argStore.GetFlagArg("-stopafterblockimport", false)) {
            LogMessage("Stopping after block import\n");
            RequestShutdown();
            return;
        }
    }

    if (g_argStore.GetInt64Arg("-persistmempool", 1) != 0) {
        (void)ReadMempoolFile(mempool);
        g_dumpMempoolAtShutdown.store(!IsShutdownRequested());
    }
}

void RemoveUnusableBlockFilesIn(const fs::path& blocksDir)
{
    LogMessage("Removing unusable blk?????.dat and rev?????.dat files for -reindex with -prune\n");
    std::map<std::string, fs::path> blockFiles;
    for (fs::directory_iterator it(blocksDir), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (!fs::is_regular_file(it->status()) || name.size() != 12 || name.substr(8, 4) != ".dat") continue;
        if (name.compare(0, 3, "blk") == 0) {
            blockFiles[name.substr(3, 5)] = it->path();
        } else if (name.compare(0, 3, "rev") == 0) {
            fs::remove(it->path());
        }
    }
    // Keep 0, 1, 2, ... up to the first gap; the reindex reads no further.
    int expected = 0;
    for (const auto& entry : blockFiles) {
        const std::string& digits = entry.first;
        bool numeric = !digits.empty();
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                numeric = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (numeric && value == expected) {
            ++expected;
        } else {
            fs::remove(entry.second);
        }
    }
}

void RemoveUnusableBlockFiles() { RemoveUnusableBlockFilesIn(DataDirectory(true) / "blocks"); }
