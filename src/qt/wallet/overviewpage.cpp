/*
 * Shows the wallet's balances, its most recent transactions, and the alert and out-of-sync
 * warnings. attachWalletModel puts a sorted, row-limited filter between the transaction table and
 * the list, fills the balances once and then follows the model's signals; attachClientModel does
 * the same for the alert text. setBalance keeps the six amounts in members so that
 * updateDisplayUnit can format them again in another unit. TxViewDelegate paints the list's rows
 * from model roles, in the unit the page hands it. Clicks leave the page as signals for others to
 * act on.
 */
#include <qt/wallet/overviewpage.h>

#include <ui_overviewpage.h>

#include <qt/clientmodel.h>
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <QDateTime>
#include <QPainter>

namespace {

// Recolours a drawn copy: an icon made from a picture knows no sizes,
// which recolouring needs.
QIcon Tinted(const PlatformTheme* theme, const QIcon& icon, int size)
{
    // Without a theme the icon keeps its own colours, and a null icon has no picture to recolour.
    if (!theme || icon.isNull()) return icon;
    return theme->tintedIcon(QIcon(icon.pixmap(QSize(size, size))));
}

} // namespace

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the rest of the view, so the pen changes below are undone by the
    // matching restore() at the end.
    painter->save();

    const QRect main = option.rect;
    const int xspace = DecorationSize + 8;
    const int ypad = 6;
    const int halfheight = (main.height() - 2 * ypad) / 2;
    const QRect decorationRect(main.topLeft(), QSize(DecorationSize, DecorationSize));
    const QRect amountRect(main.left() + xspace, main.top() + ypad, main.width() - xspace, halfheight);
    const QRect addressRect(main.left() + xspace, main.top() + ypad + halfheight, main.width() - xspace, halfheight);

    const QIcon icon =
        Tinted(m_theme, qvariant_cast<QIcon>(index.data(TransactionTableModel::PlainIconRole)), DecorationSize);
    icon.paint(painter, decorationRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

    const QDateTime date = index.data(TransactionTableModel::EntryDateRole).toDateTime();
    const QString address = index.data(Qt::DisplayRole).toString();
    const QVariant foreground = index.data(Qt::ForegroundRole);

    const QColor textColor = option.palette.color(QPalette::Text);
    QColor addressColor = textColor;
    // The model may supply a brush for the address; when the role holds none, the palette's text
    // colour stays.
    if (foreground.canConvert<QBrush>()) addressColor = qvariant_cast<QBrush>(foreground).color();
    painter->setPen(addressColor);
    QRect boundingRect;
    // drawText reports in boundingRect the space the address really took, which places the
    // watch-only icon below.
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address, &boundingRect);

    if (index.data(TransactionTableModel::WatchOnlyFlagRole).toBool()) {
        const QIcon eye = qvariant_cast<QIcon>(index.data(TransactionTableModel::WatchOnlyIconRole));
        // The icon starts 5 pixels after the end of the address text, so it moves with the length
        // of the address.
        const QRect watchRect(boundingRect.right() + 5, addressRect.top(), 16, halfheight);
        eye.paint(painter, watchRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }

    const AmountLook look = amountLook(index, displayUnit, textColor);
    painter->setPen(look.color);
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, look.text);

    // The date shares the amount's rectangle, at the left while the amount is at the right. The
    // pen is set back first, since the amount may have made it red or grey.
    painter->setPen(textColor);
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::formatDateTime(date));

    painter->restore();
}

// Picks the text and colour of an amount. The sign is tested before the confirmation: an amount of
// -5 that does not yet count toward the balance is red and in brackets, +5 in the same state is
// grey and in brackets, and +5 that counts has the normal text colour and no brackets.
TxViewDelegate::AmountLook TxViewDelegate::amountLook(const QModelIndex& index, int unit, const QColor& textColor)
{
    const qint64 amount = index.data(TransactionTableModel::NetAmountRole).toLongLong();
    const bool confirmed = index.data(TransactionTableModel::CountsTowardBalanceRole).toBool();
    AmountLook look;
    if (amount < 0)
        look.color = QColor(255, 0, 0);
    else
        look.color = confirmed ? textColor : QColor(128, 128, 128);
    look.text = CorvynUnits::formatAmountWithUnit(unit, amount, true, CorvynUnits::GroupAlways);
    if (!confirmed) look.text = "[" + look.text + "]";
    return look;
}

// Asks for a row as tall as the icon; paint() takes the real width from the rectangle it is given.
QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(DecorationSize, DecorationSize);
}

OverviewPage::OverviewPage(const PlatformTheme* theme, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::OverviewPage>()), txdelegate(new TxViewDelegate(theme, this))
{
    ui->setupUi(this);

    // The warning looks the same on a disabled button.
    QIcon icon = theme ? theme->tintedIcon(":/icons/warning") : QIcon(":/icons/warning");
    // Qt greys the picture for a disabled state that has no pixmap of its own, so the normal one
    // is registered for that state too.
    icon.addPixmap(icon.pixmap(QSize(64, 64), QIcon::Normal), QIcon::Disabled);
    ui->labelTransactionsStatus->setIcon(icon);
    ui->labelWalletStatus->setIcon(icon);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(TxViewDelegate::DecorationSize, TxViewDelegate::DecorationSize));
    // Leaves room for RecentRows rows, with 2 pixels per row beyond the icon's height.
    ui->listTransactions->setMinimumHeight(RecentRows * (TxViewDelegate::DecorationSize + 2));
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    // The page starts out as not synced; both warnings stay until a caller passes false.
    setOutOfSyncWarningVisible(true);
    connect(ui->labelWalletStatus, &QPushButton::clicked, this, &OverviewPage::handleOutOfSyncWarningClicks);
    connect(ui->labelTransactionsStatus, &QPushButton::clicked, this, &OverviewPage::handleOutOfSyncWarningClicks);
}

OverviewPage::~OverviewPage()
{
    // The list goes with the form; it must not keep the filter it shows.
    ui->listTransactions->setModel(nullptr);
}

void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    // The list's index belongs to the filter, whose row numbers differ from the table's, so it is
    // mapped back before it is handed out. Without a filter nothing is emitted.
    if (m_filter) Q_EMIT transactionClicked(m_filter->mapToSource(index));
}

void OverviewPage::handleOutOfSyncWarningClicks()
{
    Q_EMIT outOfSyncWarningClicked();
}

void OverviewPage::setBalance(CAmount balance, CAmount unconfirmedBalance, CAmount immatureBalance,
                              CAmount watchOnlyBalance, CAmount watchUnconfBalance, CAmount watchImmatureBalance)
{
    // Unit 0 is used while there is no wallet model or it has no options model.
    const int unit = walletModel && walletModel->optionsModel() ? walletModel->optionsModel()->displayUnit() : 0;
    currentBalance = balance;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentImmatureBalance = immatureBalance;
    currentWatchOnlyBalance = watchOnlyBalance;
    currentWatchUnconfBalance = watchUnconfBalance;
    currentWatchImmatureBalance = watchImmatureBalance;
    auto text = [unit](CAmount amount) {
        return CorvynUnits::formatAmountWithUnit(unit, amount, false, CorvynUnits::GroupAlways);
    };
    ui->labelBalance->setText(text(balance));
    ui->labelUnconfirmed->setText(text(unconfirmedBalance));
    ui->labelImmature->setText(text(immatureBalance));
    ui->labelTotal->setText(text(balance + unconfirmedBalance + immatureBalance));
    ui->labelWatchAvailable->setText(text(watchOnlyBalance));
    ui->labelWatchPending->setText(text(watchUnconfBalance));
    ui->labelWatchImmature->setText(text(watchImmatureBalance));
    ui->labelWatchTotal->setText(text(watchOnlyBalance + watchUnconfBalance + watchImmatureBalance));

    // The user's own immature amount and its caption also appear when only the watch-only one is
    // non-zero: with 0 and 3, the 0 is shown beside the 3. The watch-only label depends on its own
    // amount alone.
    const bool showImmature = immatureBalance != 0 || watchImmatureBalance != 0;
    ui->labelImmature->setVisible(showImmature);
    ui->labelImmatureText->setVisible(showImmature);
    ui->labelWatchImmature->setVisible(watchImmatureBalance != 0);
}

void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelSpendable->setVisible(showWatchOnly);
    ui->labelWatchonly->setVisible(showWatchOnly);
    ui->lineWatchBalance->setVisible(showWatchOnly);
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);
    // This label is only hidden here, never shown, because setBalance decides whether there is an
    // immature amount to show.
    if (!showWatchOnly) ui->labelWatchImmature->hide();
}

void OverviewPage::attachClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) return;
    connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
    // The signal reports later changes only, so the present text is fetched once.
    updateAlerts(model->warningsText());
}

void OverviewPage::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (model && model->optionsModel() && model->transactionTableModel()) {
        auto filter = std::make_unique<TransactionFilterProxy>();
        filter->setSourceModel(model->transactionTableModel());
        // The limit works together with the descending date sort set below: the newest rows come
        // first and are the ones kept.
        filter->setRowLimit(RecentRows);
        filter->setDynamicSortFilter(true);
        // Sorting uses the values under EditRole, not the displayed text.
        filter->setSortRole(Qt::EditRole);
        filter->setShowConflicted(false);
        filter->sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
        // The list switches to the new filter before m_filter takes it over. That assignment
        // destroys a previous filter, which the list must no longer be showing by then.
        ui->listTransactions->setModel(filter.get());
        ui->listTransactions->setModelColumn(TransactionTableModel::LabelColumn);
        m_filter = std::move(filter);

        // Fills the labels with the current amounts, since balanceChanged brings only later ones.
        setBalance(model->trustedBalance(), model->pendingBalance(), model->maturingBalance(),
                   model->watchOnlyTrustedBalance(), model->watchOnlyPendingBalance(),
                   model->watchOnlyMaturingBalance());
        connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
        updateWatchOnlyLabels(model->hasWatchOnlyAddresses());
        connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
    }
    // Hands the delegate its unit as well, which setBalance does not do; with a null model the
    // call returns at once.
    updateDisplayUnit();
}

void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->optionsModel()) return;
    // A stored balance of -1 means that no amounts are there to format again, so the labels are
    // left alone.
    if (currentBalance != -1)
        setBalance(currentBalance, currentUnconfirmedBalance, currentImmatureBalance, currentWatchOnlyBalance,
                   currentWatchUnconfBalance, currentWatchImmatureBalance);
    txdelegate->displayUnit = walletModel->optionsModel()->displayUnit();
    ui->listTransactions->update();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    // An empty text hides the label, so it takes no space while there is nothing to report.
    ui->labelAlerts->setVisible(!warnings.isEmpty());
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::setOutOfSyncWarningVisible(bool visible)
{
    // The balance and transaction sections each have their own warning, and the two are switched
    // together.
    ui->labelWalletStatus->setVisible(visible);
    ui->labelTransactionsStatus->setVisible(visible);
}
