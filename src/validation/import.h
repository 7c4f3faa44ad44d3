// Importing a file of framed blocks (the block files during a reindex,
// "bootstrap.dat", "-loadblock" files): each record is the network's message
// start, a 32-bit size and a block. Garbage between records is skipped, and
// a block whose parent is not known yet waits, by its position in a block
// file, until the parent has been stored, even when that comes from a later
// file.
//
// Thread-safety: runs on the import thread; cs_main is taken per stored
// block. The waiting-children map belongs to that one thread.
#ifndef YELT_VALIDATION_IMPORT_H
#define YELT_VALIDATION_IMPORT_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>

#include <cstdint>
#include <cstdio>

/** The buffer the whole file passes through, and how far back it can always step. */
static constexpr uint64_t IMPORT_BUFFER_BYTES = 12000000;
static constexpr uint64_t IMPORT_REWIND_BYTES = 6000008;
/** Sizes a record may announce. */
static constexpr uint32_t MIN_IMPORT_RECORD_BYTES = 80;
static constexpr uint32_t MAX_IMPORT_RECORD_BYTES = 6000000;

/**
 * Reads every block of file (taken over and closed) into block storage.
 * diskPos, when given, names the block file being reindexed: its offset is
 * set to each block's position, blocks are indexed where they lie, and
 * children read before their parent are remembered. The genesis block is
 * activated here; other blocks wait for the activation after the import.
 * True when at least one block was stored.
 */
bool LoadExternalBlockFile(const CChainParams& params, FILE* file, CBlockDiskPos* diskPos = nullptr);

/** Forgets the children waiting for a parent (tests, unloading). */
void ClearBlocksAwaitingParent();

#endif // YELT_VALIDATION_IMPORT_H
