#include <validation/chainstate.h>

// The consistency walk over the whole block index belongs with the tip
// bookkeeping; until it lands the switch has nothing to run.
void CChainState::CheckBlockIndex(const Consensus::Params& /*params*/) {}
