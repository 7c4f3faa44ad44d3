// A wallet following a regtest chain (the wallet chain fixture), loaded as
// the node's only wallet, with the wallet command table registered, so a
// test calls the commands as the server does: by name, with positional
// (or named) parameters, on the path "/".
#ifndef YELT_TESTS_RPCWALLET_RPCWALLET_CHAIN_FIXTURE_H
#define YELT_TESTS_RPCWALLET_RPCWALLET_CHAIN_FIXTURE_H

#include <consensus/address_text.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/key.h>
#include <validation/validationinterface.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_test_util.h"
#include "wallet/wallet_chain_fixture.h"

namespace rpcwallet_test {

class RpcWalletChainTest : public wallet_test::WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        m_savedSettings = g_walletSettings;
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        g_loadedWallets = {m_wallet.get()};
        m_table = std::make_unique<CRPCCommandTable>();
        RegisterWalletRpcCommands(*m_table);
    }
    void TearDown() override
    {
        g_loadedWallets.clear();
        m_others.clear();
        g_walletSettings = m_savedSettings;
        m_table.reset();
        SetFormatAddressHook(nullptr);
        WalletChainTest::TearDown();
    }

    /** The command's reply to the positional parameters (each a JSON text); throws what the command throws. */
    UniValue Call(const std::string& method, const std::vector<std::string>& params = {})
    {
        UniValue array(UniValue::VARR);
        for (const std::string& text : params) {
            UniValue value;
            EXPECT_TRUE(value.read("[" + text + "]")) << text;
            array.push_back(value[0]);
        }
        return CallWith(method, array);
    }

    /** The reply to parameters given as a JSON array or object (named). */
    UniValue CallWith(const std::string& method, const UniValue& params)
    {
        const CRPCCommand* row = m_table->Find(method);
        if (row == nullptr) throw std::runtime_error("no such command: " + method);
        JSONRPCRequest request;
        request.method = method;
        request.uri = m_uri;
        request.params = params;
        if (params.isObject()) request = MapNamedArguments(request, row->argNames);
        return row->actor(request);
    }

    /** The failure of a call with positional parameters. */
    RpcFailure Fails(const std::string& method, const std::vector<std::string>& params = {})
    {
        return ErrorOf([&] { Call(method, params); });
    }

    /** A JSON string literal of text. */
    static std::string Quote(const std::string& text)
    {
        UniValue value(text);
        return value.write();
    }

    /** Mines a block the wallet does not see, its coinbase paying script. */
    CBlockIndex* MineUnseen(const CScript& script, CAmount reward = 50 * COIN)
    {
        Sync();
        DisconnectValidationListener(m_wallet.get());
        chain_test::BlockSpec spec;
        spec.coinbaseOutput = script;
        spec.reward = reward;
        CBlockIndex* block = Mine(Tip(), spec);
        Sync();
        ConnectValidationListener(m_wallet.get());
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            m_wallet->pindexLastProcessed = chainActive.Tip();
        }
        return block;
    }

    /** The coinbase id of a block. */
    uint256 CoinbaseId(const CBlockIndex* block) { return Read(block).vtx[0]->GetHash(); }

    bool HoldsTx(const CWallet& wallet, const uint256& txid)
    {
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        return wallet.mapWallet.count(txid) != 0;
    }

    /** Encrypts the fixture's wallet with passphrase "pass" (left locked), quickly. */
    void EncryptWallet()
    {
        TEST_SetCalibrationClock(&yelt_test::FloorRoundsClock);
        ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
        TEST_SetCalibrationClock(nullptr);
        ASSERT_TRUE(m_wallet->IsKeyStoreLocked());
    }

    /** The private-key text of a key. */
    static std::string SecretText(const CKey& key)
    {
        CBase58Secret secret;
        secret.SetKey(key);
        return secret.ToString();
    }

    /** Lower-case hex of the bytes of a key, script or byte vector. */
    template <typename T>
    static std::string Hex(const T& bytes)
    {
        return HexEncode(bytes.begin(), bytes.end());
    }

    /** A key of 32 bytes of value byte. */
    static CKey FixedKey(unsigned char byte, bool compressed = true)
    {
        const std::vector<unsigned char> secret(32, byte);
        CKey key;
        key.Set(secret.begin(), secret.end(), compressed);
        EXPECT_TRUE(key.IsValid());
        return key;
    }

    /** A new wallet key (from the pool, taken for good). */
    CPubKey NewKey(bool internal = false)
    {
        CPubKey key;
        EXPECT_TRUE(m_wallet->TakeKeyFromPool(key, internal));
        return key;
    }

    /**
     * A new empty wallet in the fixture's environment, loaded after the
     * others; calls then name their wallet with UseWallet.
     */
    CWallet* AddWallet(const std::string& fileName)
    {
        auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, fileName);
        {
            CWalletDB create(*file, "cr+");
        }
        m_others.push_back(std::make_unique<CWallet>(std::move(file)));
        CWallet* wallet = m_others.back().get();
        {
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            wallet->nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        }
        g_loadedWallets.push_back(wallet);
        return wallet;
    }

    /** Later calls go to the wallet's "/wallet/<name>" path. */
    void UseWallet(const CWallet& wallet) { m_uri = "/wallet/" + WalletName(wallet); }

    WalletSettings m_savedSettings;
    std::vector<std::unique_ptr<CWallet>> m_others;
    std::string m_uri = "/";
    std::unique_ptr<CRPCCommandTable> m_table;
};

} // namespace rpcwallet_test

#endif // YELT_TESTS_RPCWALLET_RPCWALLET_CHAIN_FIXTURE_H
