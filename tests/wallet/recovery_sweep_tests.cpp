// Damage at many places of a real wallet file: every file the start-up's
// recovery makes of it loads, and -salvagewallet says what it kept.
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <util/scheduler.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/validationinterface.h>
#include <wallet/lifecycle.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "wallet/load_test_util.h"
#include "wallet/wallet_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace wr = walletrecord;
using namespace wallet_test;

constexpr size_t PAGE = 4096;

class RecoverySweep : public WalletStartupTest
{
protected:
    void Options(std::vector<std::string> extra)
    {
        extra.insert(extra.begin(), {"-keypool=60", "-wallet=wallet.dat"});
        SetArgs(extra);
        m_errors.clear();
        m_warnings.clear();
    }

    static void Close(std::unique_ptr<CWallet> w)
    {
        DisconnectValidationListener(w.get());
        w->fConnectedToHub = false;
    }

    /** A wallet of every everyday kind: keys, labels, transactions, payment requests, an accounting entry. */
    std::string MakeWallet()
    {
        Options({});
        EXPECT_TRUE(CheckWalletFiles());
        std::unique_ptr<CWallet> w = CreateWalletFromFile("wallet.dat");
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return "";
        for (int i = 0; i < 40; ++i) {
            CPubKey key;
            EXPECT_TRUE(w->TakeKeyFromPool(key, false));
            EXPECT_TRUE(w->SetAddressBookEntry(key.GetKeyId(), "label " + std::to_string(i), "receive"));
            if (i % 4 == 0) {
                EXPECT_TRUE(w->AddDestinationData(key.GetKeyId(), "rr" + std::to_string(i), std::string(120, 'r')));
            }
        }
        for (int i = 0; i < 30; ++i) {
            const CWalletTx tx = StoredTx(static_cast<uint8_t>(i), i);
            PutRecord(*w->pwalletdbFile, std::make_pair(wr::TX, tx.GetHash()), tx);
        }
        Close(std::move(w));
        // As a stop leaves it: detached from the logs, which go.
        g_walletDbEnv.Flush(true);
        g_walletDbEnv.EnvShutdown();
        return ReadWholeFile(Dir() / "wallet.dat");
    }

    /** The wallet directory holding only the wallet file, with these bytes. */
    void PutFile(const std::string& bytes)
    {
        g_walletDbEnv.EnvShutdown();
        for (const auto& entry : fs::directory_iterator(Dir())) {
            if (entry.path().filename() == "debug.log") continue;
            fs::remove_all(entry.path());
        }
        std::ofstream(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc) << bytes;
    }

    /** A start: true when the wallet loads. */
    bool Starts(const std::vector<std::string>& extra = {})
    {
        Options(extra);
        if (!CheckWalletFiles()) return false;
        std::unique_ptr<CWallet> w;
        try {
            w = CreateWalletFromFile("wallet.dat");
        } catch (const std::exception& e) {
            m_errors.push_back(std::string("exception: ") + e.what());
        }
        if (w == nullptr) return false;
        Close(std::move(w));
        g_walletDbEnv.Flush(true);
        g_walletDbEnv.EnvShutdown();
        return true;
    }

    bool Warned(const std::string& text) const
    {
        for (const std::string& w : m_warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    bool Refused(const std::string& text) const
    {
        for (const std::string& e : m_errors) {
            if (e.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// 64 bytes of 0xee into each page of the file, at its header, its list of
// items, among its items or at its end: whenever the start-up's check finds
// the damage and the recovery makes a new file, that file loads, at once or
// (after a recovery that found errors in its dump) at the next start.
TEST_F(RecoverySweep, EveryFileTheRecoveryMakesLoads)
{
    SetMockedTime(1700000000);
    const std::string original = MakeWallet();
    ASSERT_GT(original.size(), 20 * PAGE);
    size_t damaged = 0;
    size_t recovered = 0;
    size_t loaded = 0;
    std::vector<std::string> failures;
    const size_t places[] = {20, 48, PAGE / 2, PAGE - 64};
    for (size_t page = 1; page < original.size() / PAGE; ++page) {
        // One place a page, each place on every fourth page.
        {
            const size_t at = places[page % std::size(places)];
            std::string bytes = original;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * PAGE + at), 64, '\xee');
            PutFile(bytes);
            ++damaged;
            bool loads = Starts();
            const bool salvaged = Warned("Wallet file corrupt, data salvaged!");
            const bool remade = Refused("the salvage put every record it could read into a new wallet.dat");
            if (!salvaged && !remade) continue; // the check found nothing, or nothing could be read
            ++recovered;
            if (remade) loads = Starts();
            if (loads) {
                ++loaded;
            } else {
                failures.push_back("page " + std::to_string(page) + " at " + std::to_string(at) + ": " +
                                   (m_errors.empty() ? "" : m_errors.back()));
            }
        }
    }
    std::cout << "pages: " << original.size() / PAGE << ", damaged files: " << damaged << ", recovered: " << recovered << ", loaded: " << loaded << "\n";
    EXPECT_GT(recovered, damaged / 4);
    EXPECT_EQ(failures, std::vector<std::string>{});
    // What the recoveries left out is in the log, by kind.
    EXPECT_TRUE(LogHas("records that do not read as their kind: "));
    SetMockedTime(0);
}

// -salvagewallet says what it kept and left out: on a sound file every key
// and every other record by its kind, and on a file one of whose key
// records no longer reads, that record as one that could not be read.
TEST_F(RecoverySweep, ASalvageOfKeysSaysWhatItKeptAndLeftOut)
{
    SetMockedTime(1700000000);
    const std::string original = MakeWallet();
    size_t keys = 0;
    size_t others = 0;
    {
        // The records by kind, as the file holds them.
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        CDB db(file, "r");
        for (const auto& record : ReadRawRecords(db)) {
            const std::string kind = RecordKind(record.first);
            keys += kind == wr::KEY;
            others += kind != wr::KEY && kind != wr::NAME && kind != wr::TX && kind != wr::DESTDATA &&
                      kind != wr::HDCHAIN;
        }
    }
    g_walletDbEnv.EnvShutdown();
    ASSERT_GT(keys, 120u);
    const auto head = [](size_t kept, size_t unread) {
        return "The salvage of wallet.dat kept only its keys: " + std::to_string(kept) + " keys kept; " +
               std::to_string(unread) + " key records could not be read. Left out: 40 labels, 30 transactions "
               "(the rescan finds those of the kept keys again), 10 payment requests and ";
    };
    const auto report = [&](size_t kept, size_t unread) {
        return head(kept, unread) + std::to_string(others) + " other records.";
    };
    ASSERT_TRUE(Starts({"-salvagewallet"}));
    EXPECT_EQ(m_warnings, std::vector<std::string>{report(keys, 0) + " The file as it was is kept as "
                                                   "wallet.dat.1700000000.bak in " + Dir().string() + "."});
    EXPECT_TRUE(m_errors.empty());

    // One key record's secret no longer matches its public key and check
    // hash: the file still verifies, and that record is the one key the
    // salvage cannot read.
    PutFile(original);
    {
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        CDB db(file, "r+");
        const RawRecords records = ReadRawRecords(db);
        for (const auto& record : records) {
            if (RecordKind(record.first) != wr::KEY) continue;
            std::string value = record.second;
            value[1 + 8 + 5] ^= 0x01; // a byte of the secret, after the export's length and header
            ASSERT_TRUE(db.Write(RawBytes{record.first}, RawBytes{value}));
            break;
        }
    }
    g_walletDbEnv.Flush(true);
    g_walletDbEnv.EnvShutdown();
    SetMockedTime(1700000001);
    ASSERT_TRUE(Starts({"-salvagewallet"}));
    ASSERT_EQ(m_warnings.size(), 1u);
    // (The key may be the HD chain's master key, which takes the chain with it.)
    EXPECT_EQ(m_warnings[0].rfind(head(keys - 1, 1), 0), 0u) << m_warnings[0];
    EXPECT_TRUE(LogHas("WARNING: CWalletDB::Recover skipping key: Error reading wallet database: CPubKey/CPrivKey "
                       "corrupt\n"));
    SetMockedTime(0);
}

} // namespace
