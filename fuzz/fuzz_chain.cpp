#include "fuzz/fuzz_chain.h"

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <primitives/pow_hooks.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/hash.h>
#include <util/scheduler.h>
#include <validation/chainstate.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace yelt_fuzz {

void StandaloneChainSetUp(const std::string& dirPrefix)
{
    SelectChainParams("regtest");
    std::string dir = (std::filesystem::temp_directory_path() / (dirPrefix + "XXXXXX")).string();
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
    // Queued notifications need a thread that delivers them. The scheduler
    // is never freed; its thread is joined at exit, before the notification
    // hub it serves is destroyed.
    static CScheduler* scheduler = new CScheduler;
    static std::thread* service = new std::thread([] { scheduler->ServiceQueue(); });
    AccessMainSignals().AttachScheduler(*scheduler);
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, true, false);
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    if (!LoadGenesisBlock(GetGlobalChainParams())) std::abort();
    // The block index owns its entries through raw pointers: unload it at
    // exit so the leak check sees them freed rather than lost.
    std::atexit([] {
        SyncWithValidationInterfaceQueue();
        UnloadChainStateGlobals();
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        scheduler->Stop(true);
        service->join();
        delete service;
        AccessMainSignals().DetachScheduler();
    });
}

} // namespace yelt_fuzz
