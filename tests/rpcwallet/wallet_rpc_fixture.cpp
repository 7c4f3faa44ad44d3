#include "rpcwallet/wallet_rpc_fixture.h"

#include "common/test_util.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/standard.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>

#include <mutex>

namespace rpcwallet_test {

void WalletFilesTest::SetUp()
{
    WalletDirTest::SetUp();
    SelectChainParams("regtest");
    SetArgs({"-regtest", "-keypool=3"});
    SetFormatAddressHook(&FormatAddressForSelectedNetwork);
    g_walletSettings = WalletSettings{};
    g_walletSettings.addressType = DEFAULT_ADDRESS_TYPE;
    TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
    AccessMainSignals().AttachScheduler(m_scheduler);
    m_service = std::thread([this] { m_scheduler.ServiceQueue(); });
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    g_loadedWallets.clear();
}

void WalletFilesTest::TearDown()
{
    g_loadedWallets.clear();
    m_wallets.clear();
    m_scheduler.Stop(true);
    if (m_service.joinable()) m_service.join();
    AccessMainSignals().DetachScheduler();
    g_walletSettings = WalletSettings{};
    TEST_SetCalibrationClock(nullptr);
    SetFormatAddressHook(nullptr);
    TEST_ClearShutdownRequest();
    WalletDirTest::TearDown();
}

CWallet* WalletFilesTest::Load(const std::string& fileName, bool hd)
{
    auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, fileName);
    {
        CWalletDB create(*file, "cr+");
    }
    m_wallets.push_back(std::make_unique<CWallet>(std::move(file)));
    CWallet* wallet = m_wallets.back().get();
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        wallet->nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        if (hd) {
            EXPECT_TRUE(wallet->RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false));
            EXPECT_TRUE(wallet->InstallHDMasterKey(wallet->GenerateNewHDMasterKey()));
        } else {
            EXPECT_TRUE(wallet->RaiseMinimumVersion(FEATURE_COMPRPUBKEY, nullptr, false));
        }
        EXPECT_TRUE(wallet->TopUpKeyPool(0));
    }
    g_loadedWallets.push_back(wallet);
    return wallet;
}

void WalletRpcChainTest::SetUp()
{
    WalletChainTest::SetUp();
    SetFormatAddressHook(&FormatAddressForSelectedNetwork);
    g_walletSettings = WalletSettings{};
    g_walletSettings.addressType = DEFAULT_ADDRESS_TYPE;
    g_loadedWallets = {m_wallet.get()};
}

void WalletRpcChainTest::TearDown()
{
    g_loadedWallets.clear();
    g_walletSettings = WalletSettings{};
    SetFormatAddressHook(nullptr);
    WalletChainTest::TearDown();
}

CScript WalletRpcChainTest::LabelledScript(const std::string& account)
{
    const CScript script = NewScript();
    CTxDestination destination;
    EXPECT_TRUE(GetDestinationFromScript(script, destination));
    EXPECT_TRUE(m_wallet->SetAddressBookEntry(destination, account, "receive"));
    return script;
}

const CWalletTx& WalletRpcChainTest::AddSent(const CTransactionHandle& tx)
{
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletTx wtx(m_wallet.get(), tx);
        wtx.fCreatedByWallet = 1;
        EXPECT_TRUE(m_wallet->AddToWallet(wtx, false));
    }
    return WalletTx(tx->GetHash());
}

} // namespace rpcwallet_test
