// Display records: the split of a wallet transaction into rows (kinds 0-6,
// amounts, fee on the first outside output, watch-only marks), the display
// state (codes 0-8, the order key) and when a state counts as stale; and
// the split read from a real wallet's transactions.
#include "common/qt_test.h"
#include "history_wallet.h"

#include <qt/wallet/transactionrecord.h>

#include <QtTest>

namespace {

using Out = TxDecompositionInput::Output;

// In these helpers ownership 4 stands for an output of the wallet and 0 for an outside one. The
// flag before the address tells whether there is an address to show; the script variants leave it
// false with empty text.
Out Own(CAmount value, const std::string& address) { return Out{value, 4, true, address, true}; }
Out OwnScript(CAmount value) { return Out{value, 4, false, "", false}; }
Out Outside(CAmount value, const std::string& address) { return Out{value, 0, true, address, false}; }
Out OutsideScript(CAmount value) { return Out{value, 0, false, "", false}; }

} // namespace

// Most of the tests fill the input structures by hand, so no wallet or chain is needed and odd
// combinations are easy to reach. The last one goes through fromWalletTx with real transactions.
class TransactionRecordTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Nothing was spent (debit 0) and the credit is 1 + 2 = 3 coins, so the transaction counts as
    // received. The wallet's own outputs become rows and the outside one is passed over.
    void receivedOnAddressAndOther()
    {
        TxDecompositionInput in;
        in.credit = 3 * COIN;
        in.inputOwnership = {0};
        in.outputs = {Own(COIN, "addrA"), Outside(5 * COIN, "addrX"), OwnScript(2 * COIN)};
        in.noteFrom = "a shop";
        const auto parts = TxListEntry::decompose(in);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(int(parts[0].kind), int(TxListEntry::ReceivedOnAddress));
        QCOMPARE(parts[0].counterparty, std::string("addrA"));
        QCOMPARE(parts[0].voutIndex, 0);
        QCOMPARE(parts[0].creditAmount, COIN);
        QCOMPARE(int(parts[1].kind), int(TxListEntry::ReceivedOther));
        // An output without an address takes its counterparty from noteFrom.
        QCOMPARE(parts[1].counterparty, std::string("a shop"));
        // The index is the output's place in the transaction, not the row number: the second row
        // comes from output 2 because output 1 was skipped.
        QCOMPARE(parts[1].voutIndex, 2);
        QVERIFY(!parts[0].involvesWatchOnly);
    }

    // Credit and debit are both 0 here, so the net amount says nothing. The coinbase flag alone
    // has to bring the transaction to the money-in side, or the row would be lost or
    // misclassified.
    void minedKeepsTheAddress()
    {
        TxDecompositionInput in;
        in.coinbase = true; // credit 0 while immature: still money in
        in.inputOwnership = {0};
        in.outputs = {Own(50 * COIN, "addrM")};
        const auto parts = TxListEntry::decompose(in);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(int(parts[0].kind), int(TxListEntry::Mined));
        QCOMPARE(parts[0].counterparty, std::string("addrM"));
    }

    void sentCarriesTheFeeOnTheFirstOutsideOutput()
    {
        TxDecompositionInput in;
        in.debit = 10 * COIN;
        in.credit = 299990000; // the change
        in.change = 299990000;
        // The outputs sum to 999990000, so the fee is 1000000000 - 999990000 = 10000.
        in.valueOut = 4 * COIN + 3 * COIN + 299990000;
        in.inputOwnership = {4, 4};
        in.outputs = {Outside(4 * COIN, "addrX"), Own(299990000, "addrC"), OutsideScript(3 * COIN)};
        in.noteTo = "a friend";
        const auto parts = TxListEntry::decompose(in);
        // The change at index 1 gives no row, and the rows keep output indices 0 and 2.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(int(parts[0].kind), int(TxListEntry::SentToAddress));
        // The first outside output bears the whole fee: -(400000000 + 10000) = -400010000. The
        // second stays at exactly -3 coins, so the fee is not counted twice.
        QCOMPARE(parts[0].debitAmount, -400010000);
        QCOMPARE(parts[0].voutIndex, 0);
        QCOMPARE(int(parts[1].kind), int(TxListEntry::SentToScript));
        QCOMPARE(parts[1].counterparty, std::string("a friend"));
        QCOMPARE(parts[1].debitAmount, -3 * COIN);
        QCOMPARE(parts[1].voutIndex, 2);
    }

    void selfPaymentUnclassifiedAndWatchOnly_data()
    {
        QTest::addColumn<QVector<int>>("inputs");
        QTest::addColumn<QVector<int>>("outputs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("debitAmount");
        QTest::addColumn<qint64>("creditAmount");
        QTest::addColumn<bool>("watch");
        // debit 5, credit 4.9 of which 1 change: self payment of -(5-1) / +(4.9-1)
        QTest::newRow("self") << QVector<int>{4} << QVector<int>{4, 4} << int(TxListEntry::SelfPayment)
                              << qint64(-4 * COIN) << qint64(390000000) << false;
        // One input is the wallet's and one is not, so the payment cannot be split by output. One
        // row takes the net amount, credit 0 minus debit 500000000; the change figure plays no
        // part in it.
        QTest::newRow("mixed inputs") << QVector<int>{4, 0} << QVector<int>{0} << int(TxListEntry::Unclassified)
                                      << qint64(-490000000 - 10000000) << qint64(0) << false;
        // The same amounts as "self", but with ownership values 2 and 1 in place of some 4s. The
        // kind stays a self payment and the row gains the watch-only mark.
        QTest::newRow("watch-only self") << QVector<int>{2} << QVector<int>{4, 1} << int(TxListEntry::SelfPayment)
                                         << qint64(-4 * COIN) << qint64(390000000) << true;
    }
    void selfPaymentUnclassifiedAndWatchOnly()
    {
        QFETCH(QVector<int>, inputs);
        QFETCH(QVector<int>, outputs);
        QFETCH(int, kind);
        QFETCH(qint64, debitAmount);
        QFETCH(qint64, creditAmount);
        QFETCH(bool, watch);
        TxDecompositionInput in;
        in.debit = 5 * COIN;
        // An ownership of 0 among the outputs means the money left, so the credit is 0. Otherwise
        // the two outputs of 245000000 add up to the credit of 490000000.
        in.credit = outputs.count(0) ? 0 : 490000000;
        in.change = COIN;
        for (int own : inputs) in.inputOwnership.push_back(own);
        for (int own : outputs) in.outputs.push_back(Out{outputs.count(0) ? 490000000 : 245000000, unsigned(own), false, "", false});
        const auto parts = TxListEntry::decompose(in);
        // These kinds fold the transaction into a single row at index 0, even with two outputs.
        QCOMPARE(parts.size(), 1);
        QCOMPARE(int(parts[0].kind), kind);
        QCOMPARE(qint64(parts[0].debitAmount), debitAmount);
        QCOMPARE(qint64(parts[0].creditAmount), creditAmount);
        QCOMPARE(parts[0].involvesWatchOnly, watch);
        QCOMPARE(parts[0].voutIndex, 0);
    }

    void states_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("final");
        QTest::addColumn<uint>("lockTime");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("toMaturity");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("openUntil");
        QTest::addColumn<int>("untilMature");
        const int normal = TxListEntry::ReceivedOnAddress;
        const int mined = TxListEntry::Mined;
        // Six confirmations is the lowest depth that counts as settled; the row with depth 5 is
        // still partly confirmed.
        QTest::newRow("settled at 6") << normal << true << 0u << 6 << 0 << false << int(TxEntryState::Settled) << qint64(0) << 0;
        // A lock time of 500000000 or more is a Unix time, and openUntil then carries that time
        // unchanged.
        QTest::newRow("locked by time") << normal << false << 1700000000u << 0 << 0 << false
                                        << int(TxEntryState::LockedUntilTime) << qint64(1700000000) << 0;
        // Below that threshold the lock time is a block height, and openUntil holds the blocks
        // still to come: 600000 - 500000 = 100000, with the chain height that states() sets.
        QTest::newRow("locked by height") << normal << false << 600000u << 0 << 0 << false
                                          << int(TxEntryState::LockedUntilHeight) << qint64(100000) << 0;
        QTest::newRow("not in a block") << normal << true << 0u << 0 << 0 << false << int(TxEntryState::NotInBlock) << qint64(0) << 0;
        QTest::newRow("confirming at 5") << normal << true << 0u << 5 << 0 << false
                                         << int(TxEntryState::PartlyConfirmed) << qint64(0) << 0;
        QTest::newRow("conflicted") << normal << true << 0u << -1 << 0 << false << int(TxEntryState::InConflict) << qint64(0) << 0;
        // Differs from "not in a block" in the abandoned flag alone, so that flag must win over
        // depth 0.
        QTest::newRow("abandoned") << normal << true << 0u << 0 << 0 << true << int(TxEntryState::AbandonedByWallet)
                                   << qint64(0) << 0;
        // For a coinbase maturity decides and not depth: at 10 confirmations an ordinary payment
        // would be settled, but this one still waits 91 blocks.
        QTest::newRow("maturing coinbase") << mined << true << 0u << 10 << 91 << false
                                           << int(TxEntryState::MaturingCoinbase) << qint64(0) << 91;
        // Immature at depth 0 means that the block is not in the chain. The count of blocks left
        // is reported as 0 and not as 101, since there is no progress to show.
        QTest::newRow("orphaned coinbase") << mined << true << 0u << 0 << 101 << false
                                           << int(TxEntryState::OrphanedCoinbase) << qint64(0) << 0;
        QTest::newRow("mature coinbase") << mined << true << 0u << 101 << 0 << false << int(TxEntryState::Settled)
                                         << qint64(0) << 0;
    }
    void states()
    {
        QFETCH(int, kind);
        QFETCH(bool, final);
        QFETCH(uint, lockTime);
        QFETCH(int, depth);
        QFETCH(int, toMaturity);
        QFETCH(bool, abandoned);
        QFETCH(int, code);
        QFETCH(qint64, openUntil);
        QFETCH(int, untilMature);
        TxListEntry r;
        r.kind = static_cast<TxListEntry::Kind>(kind);
        TxStateInput in;
        in.finalForNextBlock = final;
        in.lockTime = lockTime;
        in.depth = depth;
        in.blocksToMaturity = toMaturity;
        in.abandoned = abandoned;
        in.chainHeight = 500000;
        // Set beforehand so that the last check proves applyState() cleared the request.
        r.state.refreshRequested = true;
        r.applyState(in);
        QCOMPARE(int(r.state.code), code);
        QCOMPARE(qint64(r.state.openUntil), openUntil);
        QCOMPARE(r.state.blocksUntilMature, untilMature);
        // The depth is passed on as it is, including -1 for a conflicted transaction.
        QCOMPARE(qint64(r.state.confirmations), qint64(depth));
        QCOMPARE(r.state.heightSeen, 500000);
        QVERIFY(!r.state.refreshRequested);
    }

    void orderKeyAndBalance()
    {
        TxListEntry r;
        r.voutIndex = 1;
        TxStateInput in;
        in.timeReceived = 1600000000;
        r.applyState(in);
        // The parts are height, coinbase flag, time received and output index. Zero padding makes
        // string order agree with numeric order. A transaction outside a block gets the largest
        // 32-bit height and so sorts after the mined ones.
        QCOMPARE(r.state.orderKey, std::string("2147483647-0-1600000000-001"));
        QVERIFY(!r.state.countsTowardBalance);

        // Three digits is a minimum width: 1 became 001, while 1234 is written in full and not
        // cut.
        r.voutIndex = 1234;
        in.blockHeight = 12;
        in.coinbase = true;
        in.trusted = true;
        in.blocksToMaturity = 3;
        r.applyState(in);
        QCOMPARE(r.state.orderKey, std::string("0000000012-1-1600000000-1234"));
        QVERIFY(!r.state.countsTowardBalance); // immature
        // Trusted was already set in the step before, so the change to true comes from the
        // maturity count reaching 0. Both conditions are needed for a coinbase.
        in.blocksToMaturity = 0;
        r.applyState(in);
        QVERIFY(r.state.countsTowardBalance);
    }

    void staleOnlyWhenHeightMovesOrAChangeCame()
    {
        TxListEntry r;
        // A fresh record is stale even at height 0, so its initial height must not look like a
        // real one.
        QVERIFY(r.stateIsStale(0)); // never refreshed
        TxStateInput in;
        in.chainHeight = 7;
        r.applyState(in);
        QVERIFY(!r.stateIsStale(7));
        QVERIFY(r.stateIsStale(8));
        // The height still matches, so the request alone makes the state stale. This covers a
        // change to the transaction that came without a new block.
        r.state.refreshRequested = true;
        QVERIFY(r.stateIsStale(7));
    }

    void fromAWalletTransaction()
    {
        yelt_qttest::TestWallet w;
        CTxDestination own;
        const CScript ownScript = w.newScript(&own);
        CTxDestination other;
        const CScript otherScript = yelt_qttest::TestWallet::outsideScript(1, &other);
        // The outside output comes first and the wallet's second, so the one expected row must
        // carry index 1 and not 0.
        const uint256 in = w.add(yelt_qttest::TestWallet::incoming({{otherScript, COIN}, {ownScript, 2 * COIN}}));
        const CWalletTx* wtx = w.tx(in);
        QVERIFY(wtx);
        // cs_main is taken before the wallet's lock. Both are held to the end of the function,
        // across the reading of wtx and the second transaction.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(w.wallet->cs_walletState);
        const auto parts = TxListEntry::fromWalletTx(w.wallet.get(), *wtx);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(int(parts[0].kind), int(TxListEntry::ReceivedOnAddress));
        QCOMPARE(parts[0].counterparty, yelt_qttest::TestWallet::address(own));
        // Rules out that the comparison above matched two empty strings.
        QVERIFY(parts[0].counterparty.size() > 20);
        QCOMPARE(parts[0].voutIndex, 1);
        QCOMPARE(parts[0].txHashHex(), QString::fromStdString(in.HexText()));

        // Spend it: 1.5 out to the outside address, 0.4999 change back.
        CTxDestination change;
        const CScript changeScript = w.newScript(&change);
        // Spends output 1, worth 200000000. The outputs come to 150000000 + 49990000 = 199990000,
        // which leaves a fee of 10000.
        const uint256 out = w.add(yelt_qttest::TestWallet::spending(
            {COutPoint(in, 1)}, {{otherScript, 150000000}, {changeScript, 49990000}}));
        const auto sent = TxListEntry::fromWalletTx(w.wallet.get(), *w.wallet->LookupWalletTx(out));
        // The change has to be recognised as the wallet's own, or it would show up as a second
        // payment. The single row is -(150000000 + 10000) = -150010000.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(int(sent[0].kind), int(TxListEntry::SentToAddress));
        QCOMPARE(sent[0].counterparty, yelt_qttest::TestWallet::address(other));
        QCOMPARE(sent[0].debitAmount, CAmount(-150010000));
    }
};

YELT_QT_TEST_MAIN(TransactionRecordTests)
#include "transactionrecord_tests.moc"
