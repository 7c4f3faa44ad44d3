// The files and folders the node keeps in its data directory (block files,
// databases, its lock, cookie, log, configuration, ...), which no command of
// a wallet may write over or into. The wallet storage lies below the node
// and cannot name them itself: start-up registers them once it knows their
// paths, and CWalletDBFile::RefusedTarget reads the list.
//
// Thread-safety: any thread; the list is copied under a mutex of its own.
#ifndef YELT_WALLET_STORAGE_NODEFILES_H
#define YELT_WALLET_STORAGE_NODEFILES_H

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace walletdir {

/** One file or folder of the node. */
struct NodeKeptPath {
    /** Where it is; absolute, whether it exists yet or not. */
    boost::filesystem::path path;
    /** What it is, for a refusal: "<destination> is <what>" or "... lies in <path>, <what>". */
    std::string what;
    /** A folder: everything in it is the node's too. */
    bool folder = false;
};

/**
 * Adds to kept, for every network but the one whose folder is netDir, each
 * entry that lies directly in netDir under its name in that network's
 * folder of the data directory base (the main network's is base itself),
 * its reason ending " on the <network> network": the same data directory
 * may run any network another time, and a wallet of one must write over no
 * other's node files.
 */
void AddOtherNetworksNodeFiles(std::vector<NodeKeptPath>& kept, const boost::filesystem::path& base,
                               const boost::filesystem::path& netDir);

/**
 * Adds to kept the wallet files each network's run of the program may keep
 * in the data directory base, in both places its wallet directory can be
 * (the network's folder and its "wallets" folder): the file of each of
 * walletNames (plain file names), the directory lock, the library's log
 * and the log folder, each reason ending " of the <network> network". The
 * directory ownWalletDir, the one this node's wallets use now, is left out:
 * its storage refuses what its own wallets use and leaves the user's names
 * there free.
 */
void AddEveryNetworksWalletFiles(std::vector<NodeKeptPath>& kept, const boost::filesystem::path& base,
                                 const std::vector<std::string>& walletNames,
                                 const boost::filesystem::path& ownWalletDir);

/** Replaces the registered list. */
void SetNodeKeptPaths(std::vector<NodeKeptPath> paths);

/** The list last registered; empty until start-up registers one (tests, tools). */
std::vector<NodeKeptPath> NodeKeptPaths();

/**
 * Why nothing may be written at path: "is <what>" when it is a registered
 * file or folder, "lies in <folder>, <what>" when it lies in a registered
 * folder; empty when neither. An existing file is compared by device and
 * inode (a second name, a link, ".." and a second mount are seen through);
 * a new one by its resolved folder and its name. A path whose folder does
 * not exist is not refused: nothing can be written there.
 *
 * Whatever is registered, a wallet directory whose lock another program
 * holds (another node running on it, whichever its data directory) keeps
 * its wallet files (existing files of the wallet database's kind), its
 * lock, its library's log and its log folder: "is a wallet file of a
 * wallet directory that another running program holds", and so on.
 */
std::string NodeKeptReason(const std::string& path);

} // namespace walletdir

#endif // YELT_WALLET_STORAGE_NODEFILES_H
