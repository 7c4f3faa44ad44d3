// A wallet directory of the benchmark's own (named by -walletdir) with its
// database environment, removed at the end.
#ifndef YELT_BENCH_BENCH_WALLET_H
#define YELT_BENCH_BENCH_WALLET_H

#include <util/args.h>
#include <util/datadir.h>
#include <validation/chainstate.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace bench_wallet {

class BenchWalletDir
{
public:
    BenchWalletDir()
    {
        char tmpl[] = "/tmp/yelt-bench-wallet-XXXXXX";
        const char* made = mkdtemp(tmpl);
        m_path = made != nullptr ? made : "/tmp/yelt-bench-wallet";
        const std::string arg = "-walletdir=" + m_path;
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        m_env = std::make_unique<CDBEnv>();
        m_ok = m_env->Open(boost::filesystem::path(m_path), false);
    }
    ~BenchWalletDir()
    {
        m_env->Flush(true);
        m_env.reset();
        ReleaseAllDirectoryLocks();
        const char* argv[] = {"yelt_bench"};
        g_argStore.ParseCommandLine(1, argv);
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    bool Ok() const { return m_ok; }
    const std::string& Path() const { return m_path; }
    CDBEnv* Env() { return m_env.get(); }

private:
    std::string m_path;
    std::unique_ptr<CDBEnv> m_env;
    bool m_ok = false;
};

/** A new, empty wallet file in the directory. */
inline std::unique_ptr<CWallet> NewWallet(BenchWalletDir& dir, const std::string& name = "wallet.dat")
{
    auto file = std::make_unique<CWalletDBFile>(dir.Env(), name);
    {
        CWalletDB create(*file, "cr+");
    }
    return std::make_unique<CWallet>(std::move(file));
}

/** The wallet's HD chain and a full key pool (of poolSize keys, 0 for the
    setting); the caller holds the wallet's lock (and cs_main where funding
    follows). */
inline bool InstallHDChain(CWallet& wallet, uint32_t poolSize = 0)
{
    wallet.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
    (void)wallet.RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false);
    (void)wallet.InstallHDMasterKey(wallet.GenerateNewHDMasterKey());
    return wallet.TopUpKeyPool(poolSize);
}

} // namespace bench_wallet

#endif // YELT_BENCH_BENCH_WALLET_H
