// The fee-bump face of the wallet model: whether a transaction may be
// offered for a fee increase, and the increase itself with its own
// confirmation and error boxes.
#include <qt/wallet/walletmodel.h>

#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/sendconfirmationdialog.h>

#include <primitives/transaction.h>
#include <rpcwallet/feebump.h>
#include <wallet/coincontrol.h>

#include <QMessageBox>

#include <string>
#include <vector>

namespace {

// The first reason of a failed step, in the parentheses of its box.
QString FirstReason(const std::vector<std::string>& errors)
{
    return errors.empty() ? QString() : QString::fromStdString(errors.front());
}

} // namespace

bool WalletModel::isFeeBumpable(const uint256& txid) const { return FeeBumpCanBump(*wallet, txid); }

bool WalletModel::raiseTransactionFee(uint256 txid)
{
    CCoinControlOptions options;
    options.signalReplaceable = true;
    std::vector<std::string> errors;
    CAmount oldFee = 0;
    CAmount newFee = 0;
    CMutableTransaction replacement;

    if (FeeBumpBuildReplacement(*wallet, txid, options, 0, errors, oldFee, newFee, replacement) !=
        FeeBumpStatus::Ok) {
        QMessageBox::critical(nullptr, tr("Fee bump error"),
                              tr("Increasing transaction fee failed") + "<br />(" + FirstReason(errors) + ")");
        return false;
    }

    const int unit = m_optionsModel ? m_optionsModel->displayUnit() : CorvynUnits::UnitCoin;
    const auto amount = [unit](CAmount value) {
        return CorvynUnits::formatAmountHtml(unit, value, false, CorvynUnits::GroupStandard);
    };
    QString question = tr("Do you want to increase the fee?");
    question.append("<br />");
    question.append("<table style=\"text-align: left;\">");
    question.append("<tr><td>" + tr("Current fee:") + "</td><td>" + amount(oldFee) + "</td></tr>");
    question.append("<tr><td>" + tr("Increase:") + "</td><td>" + amount(newFee - oldFee) + "</td></tr>");
    question.append("<tr><td>" + tr("New fee:") + "</td><td>" + amount(newFee) + "</td></tr></table>");

    SendConfirmationDialog confirmation(tr("Confirm fee bump"), question, 3);
    if (confirmation.exec() != QMessageBox::Yes) return false;

    // Relocks on every return below when it unlocked.
    const WalletUnlockScope unlock = acquireUnlock();
    if (!unlock.isUsable()) return false;

    if (!FeeBumpSign(*wallet, replacement)) {
        QMessageBox::critical(nullptr, tr("Fee bump error"), tr("Can't sign transaction."));
        return false;
    }

    uint256 newTxid;
    // A replacement the pool refused is stored abandoned and the original
    // left unmarked, still bumpable: that is no fee increase either.
    if (FeeBumpCommit(*wallet, txid, std::move(replacement), errors, newTxid) != FeeBumpStatus::Ok ||
        FeeBumpCanBump(*wallet, txid)) {
        QMessageBox::critical(nullptr, tr("Fee bump error"),
                              tr("Could not commit transaction") + "<br />(" + FirstReason(errors) + ")");
        return false;
    }
    return true;
}
