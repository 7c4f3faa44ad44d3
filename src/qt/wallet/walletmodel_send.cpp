// The sending face of the wallet model: checking and creating a payment,
// then committing it with its address-book entries.
#include <qt/wallet/walletmodel.h>

#include <qt/coretexts.h>
#include <qt/paymentserver.h>
#include <qt/wallet/walletmodeltransaction.h>

#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/txfee_limit.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/ui_interface.h>
#include <util/version.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <QDebug>
#include <QSet>

#include <mutex>

// Checks the recipients and turns them into wallet outputs, compares their total with the balance,
// then has the wallet build the transaction. The caller must go on to commitPayment only after
// Success: a payment refused as FeeTooHigh has already been built in full.
WalletModel::PaymentResult WalletModel::preparePayment(PendingWalletTransaction& transaction,
                                                       const CCoinControlOptions& options)
{
    const QList<SendCoinsRecipient> recipients = transaction.recipientList();
    // An empty list is a Success with nothing built. No change key is reserved then, so
    // commitPayment would answer CreateFailed.
    if (recipients.isEmpty()) return {Success, {}, {}};

    CAmount total = 0;
    QSet<QString> addresses;
    int plainCount = 0;
    bool subtractFee = false;
    std::vector<CSendRecipient> walletRecipients;

    for (const SendCoinsRecipient& recipient : recipients) {
        if (recipient.subtractFeeFromAmount) subtractFee = true;
        // A payment request brings its own output scripts, so its address text is neither
        // validated nor counted in the search for repeats.
        if (recipient.paymentRequest.hasRequiredFields()) {
            CAmount subtotal = 0;
            const payments::PaymentDetails& details = recipient.paymentRequest.getDetails();
            for (int i = 0; i < details.outputs_size(); ++i) {
                const payments::Output& out = details.outputs(i);
                // takeAmountsFromOutputs skips the same zero outputs. The two must agree, or the
                // amounts read back would shift to the wrong recipient.
                if (out.amount() == 0) continue;
                const std::string& scriptBytes = out.script();
                CSendRecipient walletRecipient;
                walletRecipient.scriptPubKey = CScript(scriptBytes.begin(), scriptBytes.end());
                walletRecipient.nAmount = static_cast<CAmount>(out.amount());
                walletRecipient.fSubtractFeeFromAmount = recipient.subtractFeeFromAmount;
                walletRecipients.push_back(walletRecipient);
                subtotal += walletRecipient.nAmount;
            }
            // A request whose outputs are all 0 ends here with a subtotal of 0.
            if (subtotal <= 0) return {BadAmount, {}, {}};
            total += subtotal;
            continue;
        }
        if (!isValidAddressText(recipient.address)) return {BadAddress, {}, {}};
        if (recipient.amount < 1) return {BadAmount, {}, {}};
        addresses.insert(recipient.address);
        ++plainCount;
        CSendRecipient walletRecipient;
        walletRecipient.scriptPubKey = BuildDestinationScript(ParseAddress(recipient.address.toStdString()));
        walletRecipient.nAmount = recipient.amount;
        walletRecipient.fSubtractFeeFromAmount = recipient.subtractFeeFromAmount;
        walletRecipients.push_back(walletRecipient);
        total += recipient.amount;
    }
    // Addresses are compared as text. For A, B, A the set holds 2 entries and plainCount is 3, so
    // the payment is refused.
    if (addresses.size() < plainCount) return {RepeatedAddress, {}, {}};

    const CAmount balance = trustedBalance(&options);
    // A total equal to the balance passes; whether the fee still fits shows only after the
    // creation below.
    if (total > balance) return {OverBalance, {}, {}};

    CAmount fee = 0;
    int changePosition = -1;
    std::string failReason;
    bool created = false;
    {
        // cs_main first, then the wallet's lock, as in commitPayment; taking them in opposite
        // orders on two threads could deadlock.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
        transaction.reserveChangeKey(wallet);
        std::vector<unsigned char> unusedNamespaceId;
        try {
            created = wallet->CreateWalletTransaction(walletRecipients, std::nullopt, unusedNamespaceId,
                                                      *transaction.walletTx(), *transaction.changeKeyReservation(),
                                                      fee, changePosition, failReason, options, true);
        } catch (const std::exception& e) {
            // The key pool's errors: reported like any other creation failure.
            failReason = e.what();
        }
    }
    // From here on neither cs_main nor the wallet's lock is held: the
    // failure's box waits for the user, and the node must not wait with it.
    transaction.setFeeAmount(fee);
    // The fee has been taken out of the outputs, so the amounts the user entered are replaced by
    // what the recipients really get.
    if (created && subtractFee) transaction.takeAmountsFromOutputs(changePosition);
    if (!created) {
        // With a balance of 100, a total of 95 and a fee of 10, 105 exceeds 100 and the fee is
        // named as the cause, without the message below. When the fee is subtracted from the
        // amounts it adds nothing to the total, so the test does not apply.
        if (!subtractFee && total + fee > balance) return {OverBalanceWithFee, {}, {}};
        const PaymentResult failed{CreateFailed, {}, TranslateCoreMessage(QString::fromStdString(failReason))};
        Q_EMIT message(tr("Send Coins"), failed.createFailureReason, MSGSTYLE_ERROR);
        return failed;
    }
    // A fee equal to the limit is accepted.
    if (fee > g_maxTxFee.load()) return {FeeTooHigh, {}, {}};
    return {Success, {}, {}};
}

// Both locks are held to the end, so slots connected directly to coinsSent run under them and
// should not wait for the user.
WalletModel::PaymentResult WalletModel::commitPayment(PendingWalletTransaction& transaction)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);
    CWalletTx* wtx = transaction.walletTx();
    if (!wtx || !wtx->tx || !transaction.changeKeyReservation()) return {CreateFailed, {}, {}};

    const QList<SendCoinsRecipient> recipients = transaction.recipientList();
    for (const SendCoinsRecipient& recipient : recipients) {
        if (recipient.paymentRequest.hasRequiredFields()) {
            // The expiry is tested here and not in preparePayment, because time may pass between
            // preparing and confirming.
            if (PaymentServer::verifyExpired(recipient.paymentRequest.getDetails())) return {RequestExpired, {}, {}};
            std::string bytes;
            if (!recipient.paymentRequest.serializeToBytes(bytes)) return {CreateFailed, {}, {}};
            // The pairs must be added before CommitTransaction, so that the transaction it
            // receives already carries them.
            wtx->vOrderFormPairs.emplace_back("PaymentRequest", bytes);
        } else if (!recipient.message.isEmpty()) {
            wtx->vOrderFormPairs.emplace_back("Message", recipient.message.toStdString());
        }
    }

    CValidationState state;
    if (!wallet->CommitTransaction(*wtx, *transaction.changeKeyReservation(), g_connman.get(), state)) {
        return {CommitFailed, TranslateCoreMessage(QString::fromStdString(state.GetRejectReason())), {}};
    }

    CDataStream stream(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    stream << *wtx->tx;
    const std::string bytes = stream.str();
    const QByteArray serialized(bytes.data(), static_cast<int>(bytes.size()));

    // Runs only after a successful commit, so a refused payment leaves no address-book entry and
    // sends no coinsSent.
    for (const SendCoinsRecipient& recipient : recipients) {
        if (!recipient.paymentRequest.hasRequiredFields()) {
            const CTxDestination destination = ParseAddress(recipient.address.toStdString());
            const std::string label = recipient.label.toStdString();
            const auto it = wallet->mapAddressBook.find(destination);
            bool written = true;
            // An unknown address is entered with the purpose "send", a changed label is rewritten,
            // and an equal one causes no write.
            if (it == wallet->mapAddressBook.end()) {
                written = wallet->SetAddressBookEntry(destination, label, "send");
            } else if (it->second.strLabel != label) {
                // An empty purpose keeps the stored one.
                written = wallet->SetAddressBookEntry(destination, label, "");
            }
            // The payment is out; a lost label is only logged.
            if (!written) qWarning().noquote() << "WalletModel::commitPayment: address book entry not written for" << recipient.address;
        }
        // Sent once for each recipient, payment requests included, each time with the bytes of the
        // whole transaction.
        Q_EMIT coinsSent(wallet, recipient, serialized);
    }

    recheckBalances();
    return {Success, {}, {}};
}
