// Fuzz target: a block file as "-loadblock" or "bootstrap.dat" delivers it,
// imported into a regtest chain state (in-memory databases, block files in
// a temporary data directory). Garbage, bad record sizes, undecodable and
// truncated blocks must all be skipped without a crash or an unbounded
// allocation. When the process already has a chain state (the corpus replay
// test), that one is used.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/pow_hooks.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/hash.h>
#include <util/scheduler.h>
#include <validation/chainstate.h>
#include <validation/import.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

void StandaloneSetUp()
{
    SelectChainParams("regtest");
    std::string dir = (std::filesystem::temp_directory_path() / "yelt_fuzz_import_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    const std::string arg = "-datadir=" + dir;
    const char* argv[] = {"fuzz", arg.c_str()};
    g_argStore.ParseCommandLine(2, argv);
    ClearDataDirectoryCache();
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char v = static_cast<unsigned char>(variant);
        const uint256 h = Hash(p, p + length, &v, &v + 1);
        std::copy(h.begin(), h.end(), out32);
    });
    InstallChainSeedLookup();
    // Queued notifications need a thread that delivers them.
    // Both live until the process ends: a joinable thread or a scheduler
    // torn down under its own service thread would stop the exit.
    static CScheduler* scheduler = new CScheduler;
    std::thread([] { scheduler->ServiceQueue(); }).detach();
    AccessMainSignals().AttachScheduler(*scheduler);
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, true, false);
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    if (!LoadGenesisBlock(GetGlobalChainParams())) std::abort();
}

} // namespace

int FuzzBlockImport(const uint8_t* data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!pcoinsTip) StandaloneSetUp();
    });
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    (void)LoadExternalBlockFile(GetGlobalChainParams(), file, nullptr);
    ClearBlocksAwaitingParent();
    return 0;
}
