/*
 * Builds the HTML details of one wallet transaction and shows such text in a small dialog.
 * renderHtml first compares credit with debit, then picks one of several layouts: coinbase, net
 * receipt, payment from the wallet's own inputs, or a mix of own and foreign inputs. Notes,
 * order-form entries and, with logging enabled, debug details follow. The text is parsed as HTML
 * by the dialog, so notes, labels and merchant names are escaped before they are added. The dialog
 * does not call renderHtml itself; it reads the finished HTML from the model index.
 */
#include <qt/wallet/transactiondesc.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/paymentrequestplus.h>
#include <qt/paymentserver.h>
#include <qt/wallet/transactionrecord.h>
#include <qt/wallet/transactiontablemodel.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <util/logging.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include <QDialogButtonBox>
#include <QModelIndex>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

// A coinbase has exactly one input, and that input refers to no earlier output.
bool IsCoinbaseTx(const CTransaction& tx)
{
    return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull();
}

QString Amount(int unit, CAmount amount, bool plusSign = false)
{
    return CorvynUnits::formatAmountHtml(unit, amount, plusSign, CorvynUnits::GroupStandard);
}

// Neither this nor Block escapes its value, because amounts arrive as ready-made HTML. Text from a
// transaction, the address book or a request must be escaped by the caller.
QString Line(const QString& label, const QString& value)
{
    return "<b>" + label + ":</b> " + value + "<br>";
}

QString Block(const QString& label, const QString& value)
{
    return "<br><b>" + label + ":</b><br>" + value + "<br>";
}

// An empty note counts as absent, so callers need one null test. The pointer refers into wtx's map
// and must not be kept past a change to it.
const std::string* NoteOf(const CWalletTx& wtx, const char* key)
{
    const auto it = wtx.mapValue.find(key);
    if (it == wtx.mapValue.end() || it->second.empty()) return nullptr;
    return &it->second;
}

// The address book's non-empty name of the destination, or null.
const std::string* BookName(const CWallet* wallet, const CTxDestination& destination)
{
    const auto it = wallet->mapAddressBook.find(destination);
    if (it == wallet->mapAddressBook.end() || it->second.strLabel.empty()) return nullptr;
    return &it->second.strLabel;
}

} // namespace

// Finality is tested before depth, so a transaction still held back by its lock time shows when it
// opens instead of a count of confirmations. It reads chainActive; renderHtml calls it with
// cs_main held.
QString TransactionDesc::statusText(const CWalletTx& wtx)
{
    const CTransaction& tx = *wtx.tx;
    if (!CheckTxFinalForNextBlock(tx, -1)) {
        // Lock times below 500000000 are block heights, others are Unix times. With a lock time of
        // 120 and a chain height of 100 the text says 20 more blocks.
        if (tx.nLockTime < 500000000u)
            return tr("Open for %n more block(s)", "", static_cast<int>(tx.nLockTime) - chainActive.Height());
        return tr("Open until %1").arg(GUIUtil::formatUnixTime(tx.nLockTime));
    }
    const int depth = wtx.GetChainDepth();
    // A negative depth stands for a conflict, its size being the confirmations of the other
    // transaction: -3 is shown as 3.
    if (depth < 0) return tr("conflicted with a transaction with %1 confirmations").arg(-depth);
    if (depth == 0) {
        QString text = tr("0/unconfirmed, %1").arg(wtx.InMempool() ? tr("in memory pool") : tr("not in memory pool"));
        if (wtx.IsAbandoned()) text += ", " + tr("abandoned");
        return text;
    }
    // The plain count of confirmations starts at TargetConfirmations; from 1 up to just below it
    // the depth is still shown as unconfirmed.
    if (depth < TxListEntry::TargetConfirmations) return tr("%1/unconfirmed").arg(depth);
    return tr("%1 confirmations").arg(depth);
}

QString TransactionDesc::renderHtml(const CWallet* wallet, const CWalletTx& wtx, const TxListEntry& record, int unit)
{
    // Both locks are held until the text is finished, so that chain state, address book and
    // transaction agree with each other. cs_main comes first; code taking the two in the reverse
    // order could deadlock with this.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> walletLock(wallet->cs_walletState);

    const CTransaction& tx = *wtx.tx;
    QString html;
    html.reserve(4000);
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";

    const int64_t time = wtx.GetDisplayTime();
    const CAmount credit = wtx.GetCachedCredit(OWNERSHIP_ALL);
    const CAmount debit = wtx.GetCachedDebit(OWNERSHIP_ALL);
    // Positive when the wallet gained by the transaction. The sign picks the layout below: a spend
    // with debit 10 and change 3.9 gives -6.1 and goes to the detailed branch.
    const CAmount net = credit - debit;
    const bool coinbase = IsCoinbaseTx(tx);

    html += Line(tr("Status"), statusText(wtx));
    // A time of zero means no date is known, and the value stays empty.
    html += Line(tr("Date"), time ? GUIUtil::formatUnixTime(time) : QString());

    // Source
    if (coinbase) {
        html += Line(tr("Source"), tr("Generated"));
    } else if (const std::string* from = NoteOf(wtx, "from")) {
        html += Line(tr("From"), GUIUtil::escapeHtml(*from));
    } else if (net > 0) {
        // The receiving address is shown just when it parses and is in the address book, with or
        // without a label. The sender is given as unknown, since the inputs belong to others.
        const CTxDestination destination = ParseAddress(record.counterparty);
        if (IsDestinationValid(destination) && wallet->mapAddressBook.count(destination)) {
            html += Line(tr("From"), tr("unknown"));
            html += "<b>" + tr("To") + ":</b> " + GUIUtil::escapeHtml(record.counterparty);
            // Anything other than exactly OWN_SPENDABLE is called watch-only here.
            const QString ownership = IsMineDestination(*wallet, destination, SIGNATURE_VERSION_LEGACY) == OWN_SPENDABLE
                                          ? tr("own address")
                                          : tr("watch-only");
            if (const std::string* name = BookName(wallet, destination))
                html += " (" + ownership + ", " + tr("label") + ": " + GUIUtil::escapeHtml(*name) + ")";
            else
                html += " (" + ownership + ")";
            html += "<br>";
        }
    }

    // To, for a payment to a named destination ("to" note of an online payment)
    if (const std::string* to = NoteOf(wtx, "to")) {
        html += "<b>" + tr("To") + ":</b> ";
        // The note is free text and may not parse as an address. It is printed either way, with
        // the book's name in front if there is one.
        const CTxDestination destination = ParseAddress(*to);
        if (const std::string* name = BookName(wallet, destination)) html += GUIUtil::escapeHtml(*name) + " ";
        html += GUIUtil::escapeHtml(*to) + "<br>";
    }

    // Amounts
    if (coinbase && credit == 0) {
        // The cached credit is zero here, so the outputs are added up directly to show what the
        // block reward will bring. Without a confirmation the reward is shown as not accepted.
        CAmount unmatured = 0;
        for (const CTxOut& out : tx.vout) unmatured += wallet->GetCredit(out, OWNERSHIP_ALL);
        html += "<b>" + tr("Credit") + ":</b> ";
        if (wtx.GetChainDepth() > 0)
            html += Amount(unit, unmatured) + " (" + tr("matures in %n more block(s)", "", wtx.BlocksToMaturity()) + ")";
        else
            html += "(" + tr("not accepted") + ")";
        html += "<br>";
    } else if (net > 0) {
        html += Line(tr("Credit"), Amount(unit, net));
    } else {
        // Takes the weakest ownership over all inputs, and likewise over all outputs. 4 means
        // spendable, the low two bits watch-only and 0 foreign, so inputs of 4 and 0 give 0: one
        // foreign input is enough for the mixed layout.
        unsigned fromMe = 4;
        for (const CTxIn& in : tx.vin) fromMe = std::min<unsigned>(fromMe, wallet->IsMineInput(in));
        unsigned toMe = 4;
        for (const CTxOut& out : tx.vout) toMe = std::min<unsigned>(toMe, wallet->IsMineOutput(out));

        if (fromMe == 0) {
            // Mixed: only the wallet's own inputs and outputs.
            for (const CTxIn& in : tx.vin)
                if (wallet->IsMineInput(in))
                    html += Line(tr("Debit"), Amount(unit, -wallet->GetInputDebit(in, OWNERSHIP_ALL, true)));
            for (const CTxOut& out : tx.vout)
                if (wallet->IsMineOutput(out))
                    html += Line(tr("Credit"), Amount(unit, wallet->GetCredit(out, OWNERSHIP_ALL)));
        } else {
            if (fromMe & 3) html += Line(tr("From"), tr("watch-only"));
            const bool hasToNote = NoteOf(wtx, "to") != nullptr;
            for (const CTxOut& out : tx.vout) {
                const unsigned toSelf = wallet->IsMineOutput(out);
                // An output back to a spendable address of a fully spendable payer is taken as
                // change and gets no lines, so in a payment to oneself such outputs are skipped
                // too.
                if (toSelf == 4 && fromMe == 4) continue; // change
                CTxDestination destination;
                // With a "to" note the recipient has already been printed above, so the address is
                // not repeated for each output.
                if (!hasToNote && GetDestinationFromScript(out.scriptPubKey, destination)) {
                    html += "<b>" + tr("To") + ":</b> ";
                    if (const std::string* name = BookName(wallet, destination)) html += GUIUtil::escapeHtml(*name) + " ";
                    html += GUIUtil::escapeHtml(FormatAddress(destination));
                    if (toSelf == 4)
                        html += " (own address)";
                    else if (toSelf & 3)
                        html += " (watch-only)";
                    html += "<br>";
                }
                html += Line(tr("Debit"), Amount(unit, -out.nValue));
                // An output that returns to the wallet is listed as both debit and credit, and the
                // two cancel out.
                if (toSelf) html += Line(tr("Credit"), Amount(unit, out.nValue));
            }
            // Nonzero just when every output belongs to the wallet, that is, a payment to itself.
            // Change is taken out first: credit 7 with change 2 shows 5 as both total debit and
            // total credit.
            if (toMe) {
                const CAmount value = credit - wtx.GetCachedChange();
                html += Line(tr("Total debit"), Amount(unit, -value));
                html += Line(tr("Total credit"), Amount(unit, value));
            }
            // Valid because every input is the wallet's in this branch, so debit covers the whole
            // input side. Debit 10 with outputs of 6 and 3.9 leaves a fee of 0.1. In the mixed
            // branch this difference would not be the fee.
            const CAmount fee = debit - tx.GetValueOut(false);
            if (fee > 0) html += Line(tr("Transaction fee"), Amount(unit, -fee));
        }
    }

    // The one amount printed with an explicit plus sign, so a gain and a loss are told apart at
    // once.
    html += Line(tr("Net amount"), Amount(unit, net, true));

    if (const std::string* message = NoteOf(wtx, "message"))
        html += Block(tr("Message"), GUIUtil::escapeHtml(*message, true));
    if (const std::string* comment = NoteOf(wtx, "comment"))
        html += Block(tr("Comment"), GUIUtil::escapeHtml(*comment, true));

    html += Line(tr("Transaction ID"), record.txHashHex());
    html += "<b>" + tr("Transaction total size") + ":</b> " + QString::number(tx.SerializedSizeWithWitness()) +
            " bytes<br>";
    html += Line(tr("Output index"), QString::number(record.indexInTx()));

    for (const auto& pair : wtx.vOrderFormPairs)
        if (pair.first == "Message") html += Block(tr("Message"), GUIUtil::escapeHtml(pair.second, true));
    for (const auto& pair : wtx.vOrderFormPairs) {
        if (pair.first != "PaymentRequest") continue;
        // A fresh request and merchant for each entry, so nothing carries over from one to the
        // next. An entry that does not parse adds no line.
        PaymentRequestPlus request;
        QString merchant;
        // Only a merchant whose certificate chain reaches a trusted root.
        if (request.parse(pair.second) && request.getMerchant(PaymentServer::rootCertStore(), merchant))
            html += Line(tr("Merchant"), GUIUtil::escapeHtml(merchant));
    }

    if (coinbase) {
        html += "<br>" +
                tr("Generated coins must mature %1 blocks before they can be spent. When you generated this block, "
                   "it was broadcast to the network to be added to the block chain. If it fails to get into the "
                   "chain, its state will change to \"not accepted\" and it won't be spendable. This may "
                   "occasionally happen if another node generates a block within a few seconds of yours.")
                    .arg(101) +
                "<br>";
    }

    // Shown as soon as one log category is enabled. It repeats the wallet's own debits and credits
    // per input and output, whichever layout was used above.
    if (g_logCategoryMask.load() != 0) {
        html += "<hr><br>" + tr("Debug information") + "<br><br>";
        for (const CTxIn& in : tx.vin)
            if (wallet->IsMineInput(in))
                html += Line(tr("Debit"), Amount(unit, -wallet->GetInputDebit(in, OWNERSHIP_ALL, true)));
        for (const CTxOut& out : tx.vout)
            if (wallet->IsMineOutput(out))
                html += Line(tr("Credit"), Amount(unit, wallet->GetCredit(out, OWNERSHIP_ALL)));
        html += "<br><b>" + tr("Transaction") + ":</b><br>" + GUIUtil::escapeHtml(tx.ToString(), true);
        html += "<br><b>" + tr("Inputs") + ":</b>" + "<ul>";
        for (const CTxIn& in : tx.vin) {
            CUnspentCoin coin;
            // An input whose coin is not found in the tip's set is left out, so this list can be
            // shorter than the transaction's inputs.
            if (!pcoinsTip || !pcoinsTip->LookupCoin(in.prevout, coin)) continue;
            html += "<li>";
            CTxDestination destination;
            if (GetDestinationFromScript(coin.out.scriptPubKey, destination)) {
                if (const std::string* name = BookName(wallet, destination)) html += GUIUtil::escapeHtml(*name) + " ";
                html += QString::fromStdString(FormatAddress(destination));
            }
            html += " " + tr("Amount") + "=" + Amount(unit, coin.out.nValue);
            // These are the ownership bits of the output being spent, tested separately: bit 4 for
            // spendable, the low two for watch-only.
            const unsigned own = wallet->IsMineOutput(coin.out);
            html += " IsMine=" + ((own & OWN_SPENDABLE) ? tr("true") : tr("false"));
            html += " IsWatchOnly=" + ((own & 3) ? tr("true") : tr("false"));
            html += "</li>";
        }
        html += "</ul>";
    }

    html += "</font></html>";
    return html;
}

// Title and text are read from the index once, during construction. The index is not kept, so
// later changes to the transaction do not reach an open dialog. The layout and widgets are
// children of the dialog, which deletes them.
TransactionDescDialog::TransactionDescDialog(const QModelIndex& index, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty()) setObjectName(QStringLiteral("TransactionDescDialog"));
    resize(620, 250);
    setWindowTitle(tr("Transaction details"));
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_detailText = new QTextEdit(this);
    m_detailText->setObjectName(QStringLiteral("detailText"));
    m_detailText->setReadOnly(true);
    m_detailText->setToolTip(tr("This pane shows a detailed description of the transaction"));
    m_verticalLayout->addWidget(m_detailText);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Close);
    m_verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The Close button has the reject role, so this is the connection that closes the dialog when
    // it is pressed.
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(tr("Details for %1").arg(index.data(TransactionTableModel::TxIdTextRole).toString()));
    m_detailText->setHtml(index.data(TransactionTableModel::DetailsHtmlRole).toString());
}
