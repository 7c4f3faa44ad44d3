// yelt_walletpool <wallet directory> <wallet file name> [count]
// Prints "address <text>" and "witness <text>" for each of the first count
// (default 1) receiving keys of the file's key pool: the regression-test
// key-hash address and the version-0 witness address of the key. The node that
// owns the directory must be stopped: the tool opens its database
// environment.
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/standard.h>
#include <util/chainparamsbase.h>
#include <util/random.h>
#include <wallet/keypool.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: yelt_walletpool <wallet directory> <wallet file name> [count]\n");
        return 2;
    }
    const int count = argc == 4 ? std::atoi(argv[3]) : 1;
    DetectRdRand();
    SelectChainParams(CHAIN_NAME_REGTEST);
    if (!g_walletDbEnv.Open(boost::filesystem::path(argv[1]), false)) {
        std::fprintf(stderr, "cannot open the wallet directory %s\n", argv[1]);
        return 1;
    }
    int printed = 0;
    {
        CWalletDBFile file(&g_walletDbEnv, argv[2]);
        CWalletDB db(file, "r");
        // Pool indexes start at 1; a pool holds at most a few thousand keys.
        for (int64_t index = 1; index <= 100000 && printed < count; ++index) {
            CKeyPoolEntry entry;
            if (!db.FetchPool(index, entry) || entry.fIsInternal) continue;
            const CKeyID id = entry.vchPubKey.GetKeyId();
            std::printf("address %s\n", FormatAddressForSelectedNetwork(id).c_str());
            std::printf("witness %s\n", FormatAddressForSelectedNetwork(WitnessV0KeyHash(id)).c_str());
            ++printed;
        }
    }
    g_walletDbEnv.EnvShutdown();
    if (printed < count) {
        std::fprintf(stderr, "the pool holds %d receiving keys\n", printed);
        return 1;
    }
    return 0;
}
