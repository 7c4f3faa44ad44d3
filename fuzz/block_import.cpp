// Fuzz target: a block file as "-loadblock" or "bootstrap.dat" delivers it,
// imported into a regtest chain state (in-memory databases, block files in
// a temporary data directory). Garbage, bad record sizes, undecodable and
// truncated blocks must all be skipped without a crash or an unbounded
// allocation. When the process already has a chain state (the corpus replay
// test), that one is used.
#include "fuzz/fuzz_chain.h"

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <validation/chainstate.h>
#include <validation/import.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

int FuzzBlockImport(const uint8_t* data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!pcoinsTip) yelt_fuzz::StandaloneChainSetUp("yelt_fuzz_import_");
    });
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    (void)LoadExternalBlockFile(GetGlobalChainParams(), file, nullptr);
    ClearBlocksAwaitingParent();
    return 0;
}
