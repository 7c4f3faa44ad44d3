// Single records without a rescan: a paying transaction taken in with a
// merkle proof of its block, a transaction removed, a key revealed, and a
// running rescan asked to stop.
#include <rpcwallet/import_commands.h>

#include <consensus/address_text.h>
#include <peerlogic/merkleblock.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// Fixture for wallets that must learn of a transaction without having seen its block.
// MineUnseenTxs puts transactions on the chain behind the wallet's back, and Proof and TxHex turn
// them into the two arguments importprunedfunds takes. Arguments are passed as JSON text, which is
// why strings go through Quote and a bare false or 1 does not.
class PrunedFunds : public rpcwallet_test::RpcWalletChainTest
{
protected:
    /** Mines the transactions in a block the wallet does not see. */
    CBlockIndex* MineUnseenTxs(std::vector<CTransactionHandle> txs)
    {
        // Notifications are settled on both sides of the gap: earlier ones while the wallet still
        // listens, the new block's before it listens again. Without the second Sync the block
        // could still reach the wallet and the import would have nothing to prove.
        Sync();
        DisconnectValidationListener(m_wallet.get());
        CBlockIndex* block = MineTxs(Tip(), std::move(txs));
        Sync();
        ConnectValidationListener(m_wallet.get());
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The wallet missed the block, so its last processed block is moved to the new tip by
        // hand; otherwise it would stay one block behind the chain. Reading chainActive needs
        // cs_main.
        m_wallet->pindexLastProcessed = chainActive.Tip();
        return block;
    }

    /** The proof of the ids in the block, as gettxoutproof writes it. */
    std::string Proof(const CBlock& block, const std::set<uint256>& txids)
    {
        // No filter is given, so the id set alone decides which transactions the proof marks as
        // matched.
        const CMerkleBlockData merkleBlock(block, nullptr, &txids);
        CDataStream stream(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        stream << merkleBlock;
        return HexEncode(stream.begin(), stream.end());
    }

    std::string TxHex(const CTransactionHandle& tx) { return Quote(EncodeTransactionHex(*tx)); }
};

TEST_F(PrunedFunds, APaymentIsTakenInWithItsProof)
{
    const CScript mine = BuildDestinationScript(NewKey().GetKeyId());
    const CScript theirs = BuildDestinationScript(FixedKey(0x11).DerivePubKey().GetKeyId());
    const CTransactionHandle pays = PayFrom(MatureAnyoneCoin(), {{mine, 10 * COIN}});
    const CTransactionHandle other = PayFrom(MatureAnyoneCoin(), {{theirs, 10 * COIN}});
    // The order matters below: the coinbase takes position 0, pays position 1 and other position
    // 2.
    CBlockIndex* entry = MineUnseenTxs({pays, other});
    const CBlock block = Read(entry);
    ASSERT_FALSE(HoldsTx(*m_wallet, pays->GetHash()));

    // A proof of the other transaction of the same block does not name this one.
    RpcFailure failure = Fails("importprunedfunds", {TxHex(pays), Quote(Proof(block, {other->GetHash()}))});
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "Transaction given doesn't exist in proof");
    // A transaction that pays no wallet script fails only after the proof and chain checks.
    failure = Fails("importprunedfunds", {TxHex(other), Quote(Proof(block, {other->GetHash()}))});
    // The proof is valid and its block is in the chain, so only the wallet's own test of the
    // outputs is left to refuse it.
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "No addresses in wallet correspond to included transaction");

    const std::string proof = Proof(block, {pays->GetHash()});
    EXPECT_TRUE(Call("importprunedfunds", {TxHex(pays), Quote(proof)}).isNull());
    // Held to the end of the test, since wtx points into the wallet's own map.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CWalletTx* wtx = m_wallet->LookupWalletTx(pays->GetHash());
    ASSERT_NE(wtx, nullptr);
    EXPECT_EQ(wtx->hashBlock, entry->GetBlockHash());
    EXPECT_EQ(wtx->nBlockPosition, 1);
    // Its block is the tip, so the depth is 1.
    EXPECT_EQ(wtx->GetChainDepth(), 1);
}

TEST_F(PrunedFunds, ARecordTheFileRefusesAnswersTheWalletFilesError)
{
    const CScript mine = BuildDestinationScript(NewKey().GetKeyId());
    const CTransactionHandle pays = PayFrom(MatureAnyoneCoin(), {{mine, 10 * COIN}});
    const std::string proof = Proof(Read(MineUnseenTxs({pays})), {pays->GetHash()});
    // Switched on only once the key and the proof exist, so the write that fails is the import's
    // own, and switched off again before the results are checked.
    m_wallet->pwalletdbFile->TEST_FailWritesAfter(0);
    const RpcFailure failure = Fails("importprunedfunds", {TxHex(pays), Quote(proof)});
    m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
    EXPECT_EQ(failure.code, RPC_ERR_MISC);
    EXPECT_EQ(failure.message, "The wallet file " + m_wallet->pwalletdbFile->FileName() +
                                   " could not be written: the disk may be full or not writable");
}

TEST_F(PrunedFunds, ATransactionAlreadyHeldTakesTheBlockOfTheProof)
{
    const CScript mine = BuildDestinationScript(NewKey().GetKeyId());
    const CTransactionHandle pays = PayFrom(MatureAnyoneCoin(), {{mine, 5 * COIN}});
    ASSERT_TRUE(AcceptToPool(pays));
    SyncWallet();
    ASSERT_TRUE(HoldsTx(*m_wallet, pays->GetHash()));
    // The wallet holds the payment unconfirmed and does not see this block, so the block hash
    // checked at the end can only come from the proof.
    CBlockIndex* entry = MineUnseenTxs({pays});
    EXPECT_TRUE(Call("importprunedfunds", {TxHex(pays), Quote(Proof(Read(entry), {pays->GetHash()}))}).isNull());
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_EQ(m_wallet->LookupWalletTx(pays->GetHash())->hashBlock, entry->GetBlockHash());
}

TEST_F(PrunedFunds, ProofsThatProveNothing)
{
    const CScript mine = BuildDestinationScript(NewKey().GetKeyId());
    const CTransactionHandle pays = PayFrom(MatureAnyoneCoin(), {{mine, 5 * COIN}});
    CBlockIndex* entry = MineUnseenTxs({pays});
    const CBlock block = Read(entry);
    const std::string good = Proof(block, {pays->GetHash()});

    // A block stored beside the chain, with the same transaction.
    chain_test::BlockSpec side;
    side.txs = {pays};
    // A sibling of the real block on the same parent. Its proof is sound in itself, so the refusal
    // comes from the block not being in the active chain.
    CBlockIndex* sideEntry = Store(entry->pprev, side);
    const std::string offChain = Proof(Read(sideEntry), {pays->GetHash()});

    std::string wrongRoot = good;
    // Digit 80 is in byte 40; the root fills bytes 36 to 67, after the 4-byte version and the
    // 32-byte previous hash. The changed header also has another id, yet the answer is the merkle
    // error: the root is compared before the block is looked up.
    wrongRoot[80] = wrongRoot[80] == '0' ? '1' : '0'; // a digit of the header's merkle root
    // The proof's transaction count is 0 (the four bytes after the header).
    const size_t countAt = good.size() - 2 * (4 + 1 + 32 * 2 + 1 + 1);
    std::string noTxs = good;
    noTxs.replace(countAt, 8, "00000000");

    struct Case {
        std::string proof;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {offChain, -5, "Block not found in chain"},
        {wrongRoot, -5, "Something wrong with merkleblock"},
        {noTxs, -5, "Something wrong with merkleblock"},
        {good.substr(0, 100), 0, "CDataStream::read(): end of data"},
        {good + "0", -8, "proof must be hexadecimal string (not '" + good + "0')"},
        {"", -8, "proof must be hexadecimal string (not '')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RpcFailure failure = Fails("importprunedfunds", {TxHex(pays), Quote(c.proof)});
        EXPECT_EQ(failure.code, c.code);
        // For code 0 only the code is compared; the message then serves just as the trace label.
        if (c.code != 0) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
    // The header's two parts must link, else its id is all ones: no such block.
    std::string unlinked = good;
    // Byte 68 follows version, previous hash and merkle root (4 + 32 + 32). The root stays intact,
    // so this proof passes the merkle check and fails only at the block lookup.
    unlinked[2 * 68] = unlinked[2 * 68] == 'f' ? 'e' : 'f'; // the header's time, which the CryptoNote part links to
    EXPECT_EQ(Fails("importprunedfunds", {TxHex(pays), Quote(unlinked)}).message, "Block not found in chain");

    RpcFailure failure = Fails("importprunedfunds", {"\"00\"", Quote(good)});
    EXPECT_EQ(failure.code, -22);
    EXPECT_EQ(failure.message, "TX decode failed");
    EXPECT_EQ(Fails("importprunedfunds", {TxHex(pays)}).code, 0); // one argument: the help text
    // None of the refused calls above left the transaction in the wallet.
    EXPECT_FALSE(HoldsTx(*m_wallet, pays->GetHash()));
}

TEST_F(PrunedFunds, RemovingATransaction)
{
    const CBlockIndex* paid = MineTo(BuildDestinationScript(NewKey().GetKeyId()));
    const uint256 txid = CoinbaseId(paid);
    ASSERT_TRUE(HoldsTx(*m_wallet, txid));
    const size_t records = CountTxRecords();

    EXPECT_TRUE(Call("removeprunedfunds", {Quote(txid.HexText())}).isNull());
    EXPECT_FALSE(HoldsTx(*m_wallet, txid));
    EXPECT_EQ(CountTxRecords(), records - 1);
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // The ordered list points at the wallet's transactions, so an entry left behind would
        // outlive its record. Entries with a null first pointer hold no transaction and are
        // skipped.
        for (const auto& item : m_wallet->mapOrderedItems) {
            if (item.second.first != nullptr) {
                EXPECT_NE(item.second.first->GetHash(), txid);
            }
        }
    }

    // The id just removed, text that is no hex and the empty string all get the same answer: a
    // malformed id is not reported separately.
    for (const std::string& id : {txid.HexText(), std::string("nothing"), std::string("")}) {
        const RpcFailure failure = Fails("removeprunedfunds", {Quote(id)});
        EXPECT_EQ(failure.code, -8) << id;
        EXPECT_EQ(failure.message, "Transaction does not exist in wallet.");
    }
}

TEST_F(PrunedFunds, TheKeyTextOfAnAddress)
{
    const CPubKey key = NewKey();
    // Each address form of the one key must give back that same key.
    for (const CTxDestination& destination : GetAllDestinationsForPubKey(key)) {
        const std::string address = FormatAddress(destination);
        SCOPED_TRACE(address);
        const UniValue text = Call("dumpprivkey", {Quote(address)});
        CBase58Secret secret;
        ASSERT_TRUE(secret.SetString(text.get_str()));
        EXPECT_EQ(secret.GetKey().DerivePubKey(), key);
    }

    // The text imports into another wallet as the same key.
    const std::string text = Call("dumpprivkey", {Quote(FormatAddress(key.GetKeyId()))}).get_str();
    CWallet* other = AddWallet("other.dat");
    // From here on the calls go to the second wallet, which has not seen the key before the
    // import.
    UseWallet(*other);
    EXPECT_TRUE(Call("importprivkey", {Quote(text), "\"\"", "false"}).isNull());
    CKey imported;
    ASSERT_TRUE(other->FindKey(key.GetKeyId(), imported));
    EXPECT_EQ(imported.DerivePubKey(), key);
    EXPECT_EQ(Call("dumpprivkey", {Quote(FormatAddress(key.GetKeyId()))}).get_str(), text);
}

TEST_F(PrunedFunds, AddressesWithoutAKeyToShow)
{
    const CPubKey theirs = FixedKey(0x21).DerivePubKey();
    // Only the public key is imported, so the wallet knows the address but has no secret to show:
    // -4, unlike the -3 for a script address below.
    ASSERT_TRUE(Call("importpubkey", {Quote(Hex(theirs)), "\"\"", "false"}).isNull());
    const std::string watched = FormatAddress(theirs.GetKeyId());
    RpcFailure failure = Fails("dumpprivkey", {Quote(watched)});
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Private key for address " + watched + " is not known");

    const CScript multisig = BuildMultisigScript(1, {NewKey()});
    ASSERT_TRUE(m_wallet->AddCScript(multisig));
    failure = Fails("dumpprivkey", {Quote(FormatAddress(CScriptID(multisig)))});
    EXPECT_EQ(failure.code, -3);
    EXPECT_EQ(failure.message, "Address does not refer to a key");

    failure = Fails("dumpprivkey", {"\"no address\""});
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "Invalid Yeltcoin address");

    // The same bad address answered -5 a moment ago; now -13 shows that the locked wallet is
    // reported before the address is parsed.
    EncryptWallet();
    failure = Fails("dumpprivkey", {"\"no address\""});
    EXPECT_EQ(failure.code, -13);
}

TEST_F(PrunedFunds, AbortingARescan)
{
    EXPECT_FALSE(Call("abortrescan").get_bool());
    // The reservation alone counts as a running rescan, so no blocks need to be scanned.
    WalletRescanReservation running(*m_wallet);
    ASSERT_TRUE(running.reserve());
    EXPECT_TRUE(Call("abortrescan").get_bool());
    EXPECT_TRUE(m_wallet->fRescanAbortRequested);
    // The rescan still holds its reservation, but a stop is already requested, so a second request
    // answers false.
    EXPECT_FALSE(Call("abortrescan").get_bool());
    EXPECT_EQ(Fails("abortrescan", {"1"}).code, 0);
}

} // namespace
