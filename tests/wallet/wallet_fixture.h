// A wallet of the test's own: a fresh wallet directory and environment, a
// CWallet on a new "wallet.dat", and views of what its file holds.
#ifndef YELT_TESTS_WALLET_WALLET_FIXTURE_H
#define YELT_TESTS_WALLET_WALLET_FIXTURE_H

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <util/scheduler.h>
#include <util/ui_interface.h>
#include <util/version.h>
#include <validation/validationinterface.h>
#include <wallet/lifecycle.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace wallet_test {

/** The record kind a raw key begins with (a compact-size length, then the text). */
inline std::string RecordKind(const std::string& rawKey)
{
    if (rawKey.empty()) return "";
    const size_t n = static_cast<unsigned char>(rawKey[0]);
    return rawKey.substr(1, n);
}

inline size_t CountKind(const RawRecords& records, const std::string& kind)
{
    size_t n = 0;
    for (const auto& record : records) n += RecordKind(record.first) == kind ? 1 : 0;
    return n;
}

class WalletTest : public WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        m_wallet = NewWallet("wallet.dat");
    }

    void TearDown() override
    {
        m_wallet.reset();
        WalletDirTest::TearDown();
    }

    /** A wallet on a new file of that name (the file is created). */
    std::unique_ptr<CWallet> NewWallet(const std::string& name)
    {
        auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, name);
        {
            CWalletDB create(*file, "cr+");
        }
        return std::make_unique<CWallet>(std::move(file));
    }

    /**
     * Makes m_wallet what a first run makes: every feature allowed, a
     * new HD master key and the pool filled to size (0: "-keypool").
     */
    void MakeHD(uint32_t poolSize)
    {
        CWallet& w = *m_wallet;
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        ASSERT_TRUE(w.RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false));
        ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
        ASSERT_TRUE(w.TopUpKeyPool(poolSize));
    }

    /** Every record of the wallet's file. */
    RawRecords Records(CWallet& w)
    {
        CDB db(*w.pwalletdbFile, "r");
        return ReadRawRecords(db);
    }
    RawRecords Records() { return Records(*m_wallet); }

    CKeyPoolEntry PoolEntry(int64_t index)
    {
        CWalletDB db(*m_wallet->pwalletdbFile, "r");
        CKeyPoolEntry entry;
        EXPECT_TRUE(db.FetchPool(index, entry)) << index;
        return entry;
    }

    bool HasPoolRecord(int64_t index)
    {
        CWalletDB db(*m_wallet->pwalletdbFile, "r");
        CKeyPoolEntry entry;
        return db.FetchPool(index, entry);
    }

    std::unique_ptr<CWallet> m_wallet;
};

/**
 * What the wallet's start-up steps need around them: regtest, the
 * validation hub's scheduler, and the message boxes they show, caught as
 * errors and warnings. Every wallet is closed afterwards.
 */
class WalletStartupTest : public WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        SelectChainParams("regtest");
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        AccessMainSignals().AttachScheduler(m_scheduler);
        m_box = g_uiSignals.MessageBox.connect([this](const std::string& text, const std::string&, uint32_t style) {
            (style == MSGSTYLE_ERROR ? m_errors : m_warnings).push_back(text);
            return false;
        });
    }

    void TearDown() override
    {
        m_box.disconnect();
        DisconnectAllValidationListeners();
        CloseAllWallets();
        AccessMainSignals().DetachScheduler();
        SetFormatAddressHook(nullptr);
        WalletDirTest::TearDown();
    }

    CScheduler m_scheduler;
    boost::signals2::connection m_box;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_WALLET_FIXTURE_H
