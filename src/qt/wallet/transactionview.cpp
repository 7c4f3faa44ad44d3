/*
 * Shows the transaction table below a row of filters and runs the actions a user can take on a
 * selected transaction. The constructor builds widgets that need no wallet; attachWalletModel then
 * puts a filtering proxy between the table model and the view, and until then the filter slots
 * return at once. Each filter slot reads its widget and hands the value to the proxy. Indexes from
 * the selection belong to the proxy, while fitAmountColumn and focusTransaction take rows or
 * indexes of the table model. Wallet actions work on the first selected row and go through the
 * wallet model.
 */
#include <qt/wallet/transactionview.h>

#include <qt/corvynunits.h>
#include <qt/csvmodelwriter.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/wallet/transactiondesc.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/wallet/transactionrecord.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/walletmodel.h>
#include <wallet/wallet.h>

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QSignalMapper>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The amount reader takes at most 18 digits, the unit's decimals among them
// (more could leave the amount type), leading zeros counted: the field
// refuses a longer whole part or more decimals as it refuses other text it
// cannot read.
class AmountFieldValidator : public QDoubleValidator
{
public:
    // Starts with the limits of the coin unit; attachWalletModel sets those of the chosen one.
    explicit AmountFieldValidator(QObject* parent) : QDoubleValidator(parent) { setUnit(CorvynUnits::UnitCoin); }

    // Splits the 18 digits between whole part and decimals. A unit with 8 decimals leaves 10 whole
    // digits; the loop builds 10,000,000,000 and the range becomes 0 to 9,999,999,999. A double
    // cannot hold every whole number near 18 digits exactly, so for units with few decimals the
    // range alone is not precise, and validate counts characters as well.
    void setUnit(int unit)
    {
        const int decimals = CorvynUnits::unitDecimals(unit);
        m_wholeDigits = 18 - decimals;
        double top = 1;
        for (int i = 0; i < m_wholeDigits; ++i) top *= 10;
        setRange(0, top - 1, decimals);
    }

    // The base class judges the value, this adds the length. With 10 whole digits allowed,
    // 00000000001 has the value 1 and lies in range, yet its 11 characters make it Invalid. Text
    // without a decimal point counts as whole part throughout. Invalid, unlike Intermediate, makes
    // the line edit refuse the keystroke.
    State validate(QString& input, int& pos) const override
    {
        const State state = QDoubleValidator::validate(input, pos);
        if (state == Invalid) return state;
        const int point = input.indexOf(locale().decimalPoint());
        return (point < 0 ? input.size() : point) > m_wholeDigits ? Invalid : state;
    }

private:
    // Longest whole part accepted; setUnit keeps it in step with the range.
    int m_wholeDigits = 0;
};

// QLineEdit hands out its validator as const. The object was created non-const in the constructor,
// which is what makes the cast defined. A field with another validator, or with none, is left
// alone.
void LimitAmountField(QLineEdit* field, int unit)
{
    if (auto* validator = dynamic_cast<const AmountFieldValidator*>(field->validator())) {
        const_cast<AmountFieldValidator*>(validator)->setUnit(unit);
    }
}

// A null date stands for the system's current date.
QDate g_testToday;
// While empty, links go to QDesktopServices.
std::function<bool(const QUrl&)> g_urlOpener;

QDate Today()
{
    return g_testToday.isNull() ? QDate::currentDate() : g_testToday;
}

// Midnight in local time; date windows are built from it.
QDateTime StartOfDay(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

// The range fields read the date when a view is built, so set it before that to influence them;
// the presets read it at each choice. A null date brings back the real one.
void TransactionView::TEST_setToday(const QDate& today)
{
    g_testToday = today;
}

void TransactionView::TEST_setUrlOpener(std::function<bool(const QUrl&)> opener)
{
    g_urlOpener = std::move(opener);
}

// theme may be null, which gives the narrower spacing and untinted icons. The widgets, actions and
// timers are children of the view, so Qt deletes them with it.
TransactionView::TransactionView(const PlatformTheme* theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setContentsMargins(0, 0, 0, 0);
    const bool extra = theme && theme->extraSpacing();

    auto* filterRow = new QHBoxLayout();
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(extra ? 5 : 0);
    filterRow->addSpacing(extra ? 26 : 23);

    watchOnlyCombo = new QComboBox(this);
    watchOnlyCombo->setFixedWidth(24);
    // The filter value travels as item data and chooseWatchonly reads it back, so entries can be
    // reordered or renamed without touching the slot. The date and kind boxes work the same way.
    watchOnlyCombo->addItem(QString(), TransactionFilterProxy::WatchOnlyAny);
    watchOnlyCombo->addItem(theme ? theme->tintedIcon(":/icons/eye_plus") : QIcon(":/icons/eye_plus"), QString(),
                            TransactionFilterProxy::WatchOnlyOnly);
    watchOnlyCombo->addItem(theme ? theme->tintedIcon(":/icons/eye_minus") : QIcon(":/icons/eye_minus"), QString(),
                            TransactionFilterProxy::WatchOnlyExcluded);
    filterRow->addWidget(watchOnlyCombo);

    dateCombo = new QComboBox(this);
    dateCombo->setFixedWidth(extra ? 121 : 120);
    dateCombo->addItem(tr("All"), AnyDate);
    dateCombo->addItem(tr("Today"), TodayPreset);
    dateCombo->addItem(tr("This week"), ThisWeekPreset);
    dateCombo->addItem(tr("This month"), ThisMonthPreset);
    dateCombo->addItem(tr("Last month"), LastMonthPreset);
    dateCombo->addItem(tr("This year"), ThisYearPreset);
    dateCombo->addItem(tr("Range..."), CustomRange);
    filterRow->addWidget(dateCombo);

    kindCombo = new QComboBox(this);
    kindCombo->setFixedWidth(extra ? 121 : 120);
    kindCombo->addItem(tr("All"), TransactionFilterProxy::AllKinds);
    // The item data is a bit mask of kinds, so one entry can cover both received kinds.
    kindCombo->addItem(tr("Received with"), TransactionFilterProxy::kindBit(TxListEntry::ReceivedOnAddress) |
                                                TransactionFilterProxy::kindBit(TxListEntry::ReceivedOther));
    kindCombo->addItem(tr("Sent to"), TransactionFilterProxy::kindBit(TxListEntry::SentToAddress) |
                                          TransactionFilterProxy::kindBit(TxListEntry::SentToScript));
    kindCombo->addItem(tr("To yourself"), TransactionFilterProxy::kindBit(TxListEntry::SelfPayment));
    kindCombo->addItem(tr("Mined"), TransactionFilterProxy::kindBit(TxListEntry::Mined));
    kindCombo->addItem(tr("Other"), TransactionFilterProxy::kindBit(TxListEntry::Unclassified));
    filterRow->addWidget(kindCombo);

    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(tr("Enter address, transaction id, or label to search"));
    filterRow->addWidget(searchEdit);

    minAmountEdit = new QLineEdit(this);
    minAmountEdit->setPlaceholderText(tr("Min amount"));
    minAmountEdit->setFixedWidth(GUIUtil::lineEditWidthFor(minAmountEdit, minAmountEdit->placeholderText(), extra ? 97 : 100));
    {
        // The locale's decimal separator, and nothing the amount reader
        // cannot take (group separators, exponents).
        auto* validator = new AmountFieldValidator(this);
        validator->setNotation(QDoubleValidator::StandardNotation);
        // locale() returns a copy, so the changed locale has to be set again. The option is added
        // to those already present instead of replacing them.
        QLocale locale = validator->locale();
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        validator->setLocale(locale);
        minAmountEdit->setValidator(validator);
    }
    filterRow->addWidget(minAmountEdit);

    // Each change of the text restarts its one-shot timer, so the proxy filters once typing has
    // paused for 200 ms and not at each key. The search field has a timer of its own.
    auto* amountTimer = new QTimer(this);
    amountTimer->setSingleShot(true);
    amountTimer->setInterval(200);
    auto* searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(200);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    transactionView = new QTableView(this);
    page->addLayout(filterRow);
    // Sits between the filters and the table, hidden until the custom range is chosen.
    page->addWidget(buildDateRangeFrame());
    page->addWidget(transactionView);
    // Leaves room as wide as the table's scroll bar, which is shown permanently, so the filter
    // fields end before it as the columns do.
    filterRow->addSpacing(transactionView->verticalScrollBar()->sizeHint().width() + (extra ? 2 : 0));

    transactionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab then leaves the table instead of moving from cell to cell.
    transactionView->setTabKeyNavigation(false);
    transactionView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see Ctrl+C before the table does.
    transactionView->installEventFilter(this);
    transactionView->setObjectName("transactionView");

    abandonTxAction = new QAction(tr("Abandon transaction"), this);
    bumpFeeAction = new QAction(tr("Increase transaction fee"), this);
    bumpFeeAction->setObjectName("bumpFeeAction");
    auto* copyAddressAction = new QAction(tr("Copy address"), this);
    auto* copyLabelAction = new QAction(tr("Copy label"), this);
    auto* copyAmountAction = new QAction(tr("Copy amount"), this);
    auto* copyTxIDAction = new QAction(tr("Copy transaction ID"), this);
    auto* copyTxHexAction = new QAction(tr("Copy raw transaction"), this);
    auto* copyTxPlainText = new QAction(tr("Copy full transaction details"), this);
    auto* editLabelAction = new QAction(tr("Edit label"), this);
    auto* showDetailsAction = new QAction(tr("Show transaction details"), this);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyTxIDAction);
    contextMenu->addAction(copyTxHexAction);
    contextMenu->addAction(copyTxPlainText);
    contextMenu->addAction(showDetailsAction);
    contextMenu->addSeparator();
    contextMenu->addAction(bumpFeeAction);
    contextMenu->addAction(abandonTxAction);
    contextMenu->addAction(editLabelAction);

    // Serves a varying number of link actions with one slot: the mapper turns the action that
    // fired into its URL template. attachWalletModel adds those actions.
    thirdPartyUrlMapper = new QSignalMapper(this);
    connect(thirdPartyUrlMapper, &QSignalMapper::mappedString, this, &TransactionView::openThirdPartyTxUrl);
    // activated is sent when the user picks an entry, even the one already shown, and not when
    // code changes the box. Picking Today again after midnight therefore moves the window to the
    // new day.
    connect(dateCombo, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(kindCombo, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(watchOnlyCombo, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseWatchonly);
    connect(minAmountEdit, &QLineEdit::textChanged, amountTimer, QOverload<>::of(&QTimer::start));
    connect(amountTimer, &QTimer::timeout, this, &TransactionView::changedAmount);
    connect(searchEdit, &QLineEdit::textChanged, searchTimer, QOverload<>::of(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, &TransactionView::changedSearch);
    connect(transactionView, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(transactionView, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);
    connect(bumpFeeAction, &QAction::triggered, this, &TransactionView::bumpFee);
    connect(abandonTxAction, &QAction::triggered, this, &TransactionView::abandonTx);
    connect(copyAddressAction, &QAction::triggered, this, &TransactionView::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &TransactionView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &TransactionView::copyAmount);
    connect(copyTxIDAction, &QAction::triggered, this, &TransactionView::copyTxID);
    connect(copyTxHexAction, &QAction::triggered, this, &TransactionView::copyTxHex);
    connect(copyTxPlainText, &QAction::triggered, this, &TransactionView::copyTxPlainText);
    connect(editLabelAction, &QAction::triggered, this, &TransactionView::editLabel);
    connect(showDetailsAction, &QAction::triggered, this, &TransactionView::showDetails);
}

// The fields start with a range from seven days ago to today. The dates are set before the signals
// are connected, so building the frame sets off no filtering. The frame is already a child of the
// view; the caller gets it back to place it in the layout.
QWidget* TransactionView::buildDateRangeFrame()
{
    dateRangeFrame = new QFrame(this);
    dateRangeFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dateRangeFrame->setContentsMargins(1, 1, 1, 1);
    auto* layout = new QHBoxLayout(dateRangeFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:"), dateRangeFrame));
    fromDateEdit = new QDateTimeEdit(dateRangeFrame);
    fromDateEdit->setDisplayFormat("dd/MM/yy");
    fromDateEdit->setCalendarPopup(true);
    fromDateEdit->setMinimumWidth(100);
    fromDateEdit->setDate(Today().addDays(-7));
    layout->addWidget(fromDateEdit);
    layout->addWidget(new QLabel(tr("to"), dateRangeFrame));
    toDateEdit = new QDateTimeEdit(dateRangeFrame);
    toDateEdit->setDisplayFormat("dd/MM/yy");
    toDateEdit->setCalendarPopup(true);
    toDateEdit->setMinimumWidth(100);
    toDateEdit->setDate(Today());
    layout->addWidget(toDateEdit);
    layout->addStretch();
    dateRangeFrame->hide();
    connect(fromDateEdit, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(toDateEdit, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    return dateRangeFrame;
}

// Without a model or its table this stops after storing the pointer. Each full run makes a new
// proxy and adds connections and link actions, so it is to be run once per view.
void TransactionView::attachWalletModel(WalletModel* walletModel)
{
    model = walletModel;
    if (!model || !model->transactionTableModel()) return;

    if (OptionsModel* options = model->optionsModel()) {
        LimitAmountField(minAmountEdit, options->displayUnit());
        // The typed text stays but means another amount in the new unit: 5 becomes 5 of the new
        // unit. The field's limits change first, then the minimum is worked out again.
        connect(options, &OptionsModel::displayUnitChanged, this, [this](int unit) {
            LimitAmountField(minAmountEdit, unit);
            changedAmount();
        });
    }

    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->transactionTableModel());
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting compares the table model's EditRole values, so dates and amounts order as numbers
    // and not as formatted text.
    transactionProxyModel->setSortRole(Qt::EditRole);

    transactionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before the column widths: without a model the header has no sections to resize. It
    // also gives the table the selection model that firstSelected looks for.
    transactionView->setModel(transactionProxyModel);
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactionView->setSortingEnabled(true);
    // Newest transactions first, until the user clicks another heading.
    transactionView->sortByColumn(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    transactionView->verticalHeader()->hide();
    transactionView->setColumnWidth(TransactionTableModel::StatusColumn, STATUS_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::WatchOnlyColumn, WATCHONLY_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::DateColumn,
                                    GUIUtil::dateColumnWidth(transactionView, DATE_COLUMN_WIDTH));
    transactionView->setColumnWidth(
        TransactionTableModel::TypeColumn,
        GUIUtil::textColumnWidth(transactionView, TransactionTableModel::kindTexts(), TYPE_COLUMN_WIDTH));
    transactionView->setColumnWidth(TransactionTableModel::AmountColumn, AMOUNT_MINIMUM_COLUMN_WIDTH);

    // fitAmountColumn does nothing until this exists, so it is created before the first fit below.
    columnFixer = new GUIUtil::TableViewLastColumnResizingFixer(transactionView, AMOUNT_MINIMUM_COLUMN_WIDTH,
                                                               MINIMUM_COLUMN_WIDTH, this);
    // The Amount column follows its texts as the Date column does, and again
    // when rows come or the unit changes.
    TransactionTableModel* table = model->transactionTableModel();
    // Connected to the table model and not to the proxy, so first and last are table rows, as
    // fitAmountColumn expects. Rows hidden by a filter are measured too, and changing the filter
    // leaves the width alone.
    connect(table, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) fitAmountColumn(first, last);
            });
    // Counts a change if its column range includes Amount. updateConfirmations reports the Status
    // and Label columns separately and so causes no measuring; updateDisplayUnit reports Amount
    // and does.
    connect(table, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (from.column() <= TransactionTableModel::AmountColumn && to.column() >= TransactionTableModel::AmountColumn)
            fitAmountColumn(-1, -1);
    });
    connect(table, &QAbstractItemModel::modelReset, this, [this] { fitAmountColumn(-1, -1); });
    // The empty range 0 to -1 measures no cells but still compares the heading's width, as the
    // title of a new unit may be wider.
    connect(table, &QAbstractItemModel::headerDataChanged, this, [this] { fitAmountColumn(0, -1); });
    fitAmountColumn(-1, -1);

    if (OptionsModel* options = model->optionsModel()) {
        // The setting is one string of URL templates separated by |. A template with a host gets a
        // menu action named after that host; one without is left out.
        const QStringList parts = options->thirdPartyTxUrls().split("|", Qt::SkipEmptyParts);
        for (int i = 0; i < parts.size(); ++i) {
            const QString part = parts[i].trimmed();
            const QString host = QUrl(part, QUrl::StrictMode).host(QUrl::FullyDecoded);
            if (host.isEmpty()) continue;
            auto* action = new QAction(host, this);
            if (i == 0) contextMenu->addSeparator();
            contextMenu->addAction(action);
            connect(action, &QAction::triggered, thirdPartyUrlMapper, QOverload<>::of(&QSignalMapper::map));
            thirdPartyUrlMapper->setMapping(action, part);
            // openThirdPartyTxUrl later accepts just the hosts collected here.
            m_linkHosts << host;
        }
    }

    // Sets the present state; the signal then reports later changes.
    updateWatchOnlyColumn(model->hasWatchOnlyAddresses());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &TransactionView::updateWatchOnlyColumn);
}

// Turns a preset into a start and an end for the proxy. The frame is hidden first, so it stays
// open for the custom range alone. Presets are worked out from the date at the moment of choice,
// and the window does not move on by itself overnight.
void TransactionView::chooseDate(int idx)
{
    if (!transactionProxyModel) return;
    const QDate today = Today();
    dateRangeFrame->setVisible(false);
    switch (dateCombo->itemData(idx).toInt()) {
    case AnyDate:
        transactionProxyModel->setDateWindow(TransactionFilterProxy::EarliestDate, TransactionFilterProxy::LatestDate);
        break;
    case TodayPreset:
        // The end is LatestDate and not the present moment, so transactions arriving later today
        // fall inside the window too.
        transactionProxyModel->setDateWindow(StartOfDay(today), TransactionFilterProxy::LatestDate);
        break;
    case ThisWeekPreset: {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Thursday this goes back 3 days,
        // on a Monday none.
        const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
        transactionProxyModel->setDateWindow(StartOfDay(monday), TransactionFilterProxy::LatestDate);
        break;
    }
    case ThisMonthPreset:
        transactionProxyModel->setDateWindow(StartOfDay(QDate(today.year(), today.month(), 1)),
                                             TransactionFilterProxy::LatestDate);
        break;
    case LastMonthPreset: {
        // From the first of the previous month to the first of this one: on 15 March the window is
        // 1 February to 1 March. addMonths carries over the year, so in January it starts on 1
        // December of the year before.
        const QDate first(today.year(), today.month(), 1);
        transactionProxyModel->setDateWindow(StartOfDay(first.addMonths(-1)), StartOfDay(first));
        break;
    }
    case ThisYearPreset:
        transactionProxyModel->setDateWindow(StartOfDay(QDate(today.year(), 1, 1)), TransactionFilterProxy::LatestDate);
        break;
    case CustomRange:
        dateRangeFrame->setVisible(true);
        // Applies the dates already in the fields at once, without waiting for an edit.
        dateRangeChanged();
        break;
    }
}

void TransactionView::chooseType(int idx)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setKindMask(kindCombo->itemData(idx).toUInt());
}

void TransactionView::chooseWatchonly(int idx)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setWatchOnlyMode(
        static_cast<TransactionFilterProxy::WatchOnlyMode>(watchOnlyCombo->itemData(idx).toInt()));
}

void TransactionView::changedSearch()
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setSearchText(searchEdit->text());
}

// Runs from the amount timer and after a change of unit. Text that cannot be read as an amount
// sets the minimum to 0, so an earlier limit does not stay in force.
void TransactionView::changedAmount()
{
    if (!transactionProxyModel) return;
    const int unit = model && model->optionsModel() ? model->optionsModel()->displayUnit() : 0;
    CAmount amount = 0;
    // Typed with the field's decimal separator; read with the point.
    QString text = minAmountEdit->text();
    // In a locale with a decimal comma, 1,5 becomes 1.5 here.
    if (const QValidator* validator = minAmountEdit->validator())
        text.replace(validator->locale().decimalPoint(), QLatin1Char('.'));
    if (CorvynUnits::parseAmount(unit, text, &amount))
        transactionProxyModel->setMinimumAmount(amount);
    else
        transactionProxyModel->setMinimumAmount(0);
}

// The end is the midnight after the last day, so that day counts in full: 1 to 3 May becomes 1 May
// 00:00 to 4 May 00:00.
void TransactionView::dateRangeChanged()
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setDateWindow(StartOfDay(fromDateEdit->date()), StartOfDay(toDateEdit->date().addDays(1)));
}

// The table has no selection model before a model is attached. The result is a proxy index in
// column 0, so it suits roles that do not depend on the column. With several rows selected it is
// the first in the selection's order, which need not be the topmost.
QModelIndex TransactionView::firstSelected() const
{
    if (!transactionView->selectionModel()) return QModelIndex();
    const QModelIndexList rows = transactionView->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Empty text can mean no selection or a role without text; callers that must tell these apart test
// firstSelected first.
QString TransactionView::firstSelectedText(int role) const
{
    const QModelIndex index = firstSelected();
    return index.isValid() ? index.data(role).toString() : QString();
}

void TransactionView::exportClicked()
{
    if (!model || !model->optionsModel() || !transactionProxyModel) return;
    const QString filename = GUIUtil::askSaveFileName(this, tr("Export Transaction History"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    // The user cancelled the dialog, which is not reported as a failure.
    if (filename.isEmpty()) return;

    CSVModelWriter writer(filename);
    // The source is the proxy, so the file holds the rows that pass the current filters, in the
    // order shown.
    writer.setSourceModel(transactionProxyModel);
    // Column 0 serves for the roles that are the same in each column. Watch-only and Type name
    // their own column because EditRole depends on it. AmountTextRole gives the amount without
    // brackets or group separators.
    writer.appendColumn(tr("Confirmed"), 0, TransactionTableModel::CountsTowardBalanceRole);
    if (model->hasWatchOnlyAddresses())
        writer.appendColumn(tr("Watch-only"), TransactionTableModel::WatchOnlyColumn, Qt::EditRole);
    writer.appendColumn(tr("Date"), 0, TransactionTableModel::EntryDateRole);
    writer.appendColumn(tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole);
    writer.appendColumn(tr("Label"), 0, TransactionTableModel::AddressLabelRole);
    writer.appendColumn(tr("Address"), 0, TransactionTableModel::AddressTextRole);
    writer.appendColumn(CorvynUnits::amountColumnTitle(model->optionsModel()->displayUnit()), 0,
                        TransactionTableModel::AmountTextRole);
    writer.appendColumn(tr("ID"), 0, TransactionTableModel::TxIdTextRole);

    if (!writer.writeToFile()) {
        Q_EMIT message(tr("Exporting Failed"),
                       tr("There was an error trying to save the transaction history to %1.").arg(filename),
                       0x10000402);
    } else {
        Q_EMIT message(tr("Exporting Successful"),
                       tr("The transaction history was successfully saved to %1.").arg(filename), 0);
    }
}

// The two wallet actions are enabled by the first selected row, the one they will act on, and this
// is settled before the menu opens. The click must also hit a row: over empty space no menu
// appears, even with a selection.
void TransactionView::contextualMenu(const QPoint& point)
{
    const QModelIndex index = transactionView->indexAt(point);
    const QModelIndex first = firstSelected();
    if (!first.isValid()) return;
    uint256 hash;
    hash.SetHexString(first.data(TransactionTableModel::TxHashTextRole).toString().toStdString());
    abandonTxAction->setEnabled(model && model->isAbandonable(hash));
    bumpFeeAction->setEnabled(model && model->isFeeBumpable(hash));
    // The point is relative to the viewport, not to the whole table with its header, so the
    // viewport does the mapping.
    if (index.isValid()) contextMenu->popup(transactionView->viewport()->mapToGlobal(point));
}

// The hash text is read before the wallet call, so the follow-up names the same transaction
// whatever happens to the selection meanwhile. If the call fails, the table is left as it is.
void TransactionView::abandonTx()
{
    if (!model || !firstSelected().isValid()) return;
    const QString hashText = firstSelectedText(TransactionTableModel::TxHashTextRole);
    uint256 hash;
    hash.SetHexString(hashText.toStdString());
    if (model->abandonWalletTransaction(hash) && model->transactionTableModel())
        model->transactionTableModel()->updateTransaction(hashText, CT_UPDATED, false);
}

// As the user is asked during the call, the hash is taken from the selection beforehand. After a
// success the rows already listed are marked for a fresh state without waiting for the wallet's
// own signal.
void TransactionView::bumpFee()
{
    if (!model || !firstSelected().isValid()) return;
    const QString hashText = firstSelectedText(TransactionTableModel::TxHashTextRole);
    uint256 hash;
    hash.SetHexString(hashText.toStdString());
    // The model asks the user and shows its own failures.
    if (model->raiseTransactionFee(hash) && model->transactionTableModel())
        model->transactionTableModel()->updateTransaction(hashText, CT_UPDATED, true);
}

// This and the copy slots below differ in their role alone. None of these roles depends on the
// column, so column 0 stands for the whole row.
void TransactionView::copyAddress()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::AddressTextRole);
}

void TransactionView::copyLabel()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::AddressLabelRole);
}

// Copies the amount in the display unit, without brackets or group separators, so it can be pasted
// as a number.
void TransactionView::copyAmount()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::AmountTextRole);
}

void TransactionView::copyTxID()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::TxIdTextRole);
}

// Reading this role waits for the chain and wallet locks.
void TransactionView::copyTxHex()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::RawTxHexRole);
}

void TransactionView::copyTxPlainText()
{
    GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::SummaryTextRole);
}

// An address missing from the book opens the dialog for a new sending entry with the address
// filled in; a known one opens its own row, as receiving or sending by its kind. A record without
// address text has nothing to label. exec() returns when the dialog closes, so the dialogs can
// live on the stack.
void TransactionView::editLabel()
{
    if (!model || !model->addressTableModel() || !firstSelected().isValid()) return;
    AddressTableModel* book = model->addressTableModel();
    const QString address = firstSelectedText(TransactionTableModel::AddressTextRole);
    if (address.isEmpty()) return;
    const int row = book->rowOf(address);
    if (row == -1) {
        EditAddressDialog dialog(EditAddressDialog::CreateSending, this);
        dialog.attachAddressModel(book);
        dialog.presetAddress(address);
        dialog.exec();
    } else {
        const QString kind = book->index(row, 0).data(AddressTableModel::KindRole).toString();
        EditAddressDialog dialog(kind == AddressTableModel::ReceiveTag ? EditAddressDialog::ChangeReceiving
                                                                      : EditAddressDialog::ChangeSending,
                                 this);
        dialog.attachAddressModel(book);
        dialog.showRow(row);
        dialog.exec();
    }
}

void TransactionView::showDetails()
{
    const QModelIndex index = firstSelected();
    if (!index.isValid()) return;
    // show() returns at once, so the dialog must outlive this call on the heap, and
    // WA_DeleteOnClose frees it. The user can keep several open beside the table.
    auto* dialog = new TransactionDescDialog(index);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void TransactionView::openThirdPartyTxUrl(const QString& url)
{
    if (!firstSelected().isValid()) return;
    // Only web links to the hosts the setting names: the template comes
    // from the settings, but a "%s" in its host would let the id pick it.
    const QUrl templateUrl(url, QUrl::StrictMode);
    if (templateUrl.host(QUrl::FullyDecoded).contains("%s")) return;
    QString text = url;
    text.replace("%s", firstSelectedText(TransactionTableModel::TxHashTextRole));
    // The finished URL is checked as well as the template, because fromUserInput may supply a
    // scheme or read the text as a local file. The scheme must be http or https and the host one
    // of those collected in attachWalletModel.
    const QUrl target = QUrl::fromUserInput(text);
    const QString scheme = target.scheme().toLower();
    if ((scheme != "http" && scheme != "https") || !m_linkHosts.contains(target.host(QUrl::FullyDecoded))) {
        qWarning() << "TransactionView: refused to open a link outside the configured hosts";
        return;
    }
    if (g_urlOpener)
        g_urlOpener(target);
    else
        QDesktopServices::openUrl(target);
}

// index belongs to the table model and is mapped to the proxy's row. A row hidden by the current
// filter maps to an invalid index, which gives nothing to scroll to.
void TransactionView::focusTransaction(const QModelIndex& index)
{
    if (!transactionProxyModel) return;
    const QModelIndex target = transactionProxyModel->mapFromSource(index);
    transactionView->scrollTo(target);
    transactionView->setCurrentIndex(target);
    transactionView->setFocus(Qt::OtherFocusReason);
}

// The filter box and the column appear and go together, as both are of use just for a wallet with
// watch-only addresses.
void TransactionView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    watchOnlyCombo->setVisible(fHaveWatchOnly);
    transactionView->setColumnHidden(TransactionTableModel::WatchOnlyColumn, !fHaveWatchOnly);
}

bool TransactionView::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == transactionView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifier is tested as a bit, so Ctrl+Shift+C is taken too.
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            GUIUtil::copySelectedCellToClipboard(transactionView, 0, TransactionTableModel::SummaryTextRole);
            // Ends the event here; otherwise the table's own copy handling would put the current
            // cell's text on the clipboard in place of the summary.
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

// Fits the Amount column to the texts of table rows first to last. A negative first measures all
// rows from scratch and may narrow the column. A given range can only raise the remembered text
// width: with 150 remembered and new rows needing 130, it stays 150. Thus an insert costs the
// measuring of its own rows and no more.
void TransactionView::fitAmountColumn(int first, int last)
{
    if (!model || !model->transactionTableModel() || !columnFixer) return;
    TransactionTableModel* table = model->transactionTableModel();
    if (first < 0) {
        // All rows again: a new unit may make every text narrower.
        first = 0;
        last = table->rowCount() - 1;
        m_amountTextWidth = 0;
    }
    QStringList texts;
    // DisplayRole is the text as painted, so brackets and group separators are part of the
    // measured width.
    for (int row = first; row <= last; ++row)
        texts << table->index(row, TransactionTableModel::AmountColumn).data(Qt::DisplayRole).toString();
    m_amountTextWidth = std::max(m_amountTextWidth, GUIUtil::textColumnWidth(transactionView, texts, 0));
    // The largest of floor, texts and heading wins: 120, 150 and 90 give 150. std::max over a list
    // needs one type, hence the int().
    const int width =
        std::max({int(AMOUNT_MINIMUM_COLUMN_WIDTH), m_amountTextWidth,
                  transactionView->horizontalHeader()->sectionSizeHint(TransactionTableModel::AmountColumn)});
    if (width == transactionView->columnWidth(TransactionTableModel::AmountColumn)) return;
    // The floor first: the fixer answers the resize by giving the last
    // column what is left above its floor.
    columnFixer->setLastColumnMinimumWidth(width);
    transactionView->setColumnWidth(TransactionTableModel::AmountColumn, width);
    // The Label column takes up the change, so the table keeps filling its width without a
    // horizontal scroll bar, which is switched off.
    columnFixer->fitColumnToAvailableWidth(TransactionTableModel::LabelColumn);
}

// Resizes can arrive before a wallet model is attached, when there is no fixer and no column to
// fit.
void TransactionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (columnFixer) columnFixer->fitColumnToAvailableWidth(TransactionTableModel::LabelColumn);
}
