// Checking the newest blocks of the active chain against the block files,
// the undo files and the coins database at start-up and for the verifychain
// command. Nothing is written back: the deeper levels work on a scratch
// view that is thrown away.
//
// Thread-safety: takes cs_main for the whole run.
#ifndef YELT_VALIDATION_VERIFYDB_H
#define YELT_VALIDATION_VERIFYDB_H

#include <coins/coins.h>
#include <consensus/chainparams.h>

class CChainVerifier;

/**
 * Walks down from the tip through checkDepth blocks (0, negative or more
 * than the height: the whole chain) at checkLevel (clamped to 0..4): 0 reads
 * each block, 1 checks it, 2 reads its undo data, 3 disconnects it from a
 * scratch view over coinsview while the caches fit the budget, 4 connects
 * the disconnected blocks again. False at the first problem, with an error
 * line; true otherwise, also when shutdown ends the walk early. Run it
 * while verifier shows the progress.
 */
[[nodiscard]] bool VerifyDB(CChainVerifier& verifier, const CChainParams& params, CCoinsView* coinsview,
                            int checkLevel, int checkDepth);

#endif // YELT_VALIDATION_VERIFYDB_H
