// The block import thread and the block-file clean-up before a pruned
// reindex.
#ifndef YELT_NODE_IMPORT_H
#define YELT_NODE_IMPORT_H

#include <vector>

#include <boost/filesystem/path.hpp>

// The body of "yeltcoin-loadblk": reindex, "bootstrap.dat", the "-loadblock"
// files, the best chain, then the saved pool.
void ImportBlocksThread(std::vector<boost::filesystem::path> importFiles);

// Deletes every undo file and each block file after the first gap in the
// numbering of the network's "blocks" directory.
void RemoveUnusableBlockFiles();
// The same on a given directory (tests).
void RemoveUnusableBlockFilesIn(const boost::filesystem::path& blocksDir);

#endif // YELT_NODE_IMPORT_H
