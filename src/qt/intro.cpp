#include <qt/intro.h>

#include <qt/guiconstants.h>
#include <qt/guiutil.h>
#include <qt/messagetext.h>

#include "ui_intro.h"

#include <util/args.h>
#include <util/datadir.h>

#include <atomic>
#include <cmath>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QThread>

namespace {

constexpr uint64_t GB_BYTES = 1000000000;
// Space for the full block chain.
constexpr int BLOCK_CHAIN_SIZE_GB = 18;
// Extra space for the chain state, needed in every case.
constexpr int CHAIN_STATE_SIZE_GB = 3;
constexpr int LAUNCH_YEAR = 2009;

// The space the last dialog made asks for, in GB.
std::atomic<uint64_t> g_requiredSpaceGB{BLOCK_CHAIN_SIZE_GB + CHAIN_STATE_SIZE_GB};

std::atomic<int> g_liveCheckers{0};

// The application name whose settings the chooser used (GUI thread).
QString& ChooserSettingsName()
{
    static QString name;
    return name;
}

} // namespace

namespace fs = boost::filesystem;

FreespaceChecker::FreespaceChecker(Intro* intro) : m_intro(intro) { ++g_liveCheckers; }

FreespaceChecker::~FreespaceChecker() { --g_liveCheckers; }

int FreespaceChecker::TEST_liveCount() { return g_liveCheckers.load(); }

void FreespaceChecker::check()
{
    const fs::path dataDir = GUIUtil::pathFromText(m_intro->takePathToCheck());
    quint64 available = 0;
    int status = Intro::ST_OK;
    QString message = tr("A new data directory will be created.");

    // Every file-system error, also one met while looking for the existing
    // ancestor, is an answer and never leaves this thread as an exception.
    try {
        fs::path ancestor = dataDir;
        while (ancestor.has_parent_path()) {
            boost::system::error_code error;
            if (fs::exists(ancestor, error)) break;
            const fs::path parent = ancestor.parent_path();
            if (parent == ancestor) break;
            ancestor = parent;
        }
        available = fs::space(ancestor).available;
        if (fs::exists(dataDir)) {
            if (fs::is_directory(dataDir)) {
                const QString separator =
                    QStringLiteral("<code>") + QDir::toNativeSeparators(QStringLiteral("/")) + tr("name") + QStringLiteral("</code>");
                message = tr("Directory already exists. Add %1 if you intend to create a new directory here.").arg(separator);
            } else {
                status = Intro::ST_ERROR;
                message = tr("Path already exists, and is not a directory.");
            }
        }
    } catch (const fs::filesystem_error&) {
        status = Intro::ST_ERROR;
        message = tr("Cannot create data directory here.");
    }
    Q_EMIT reply(status, message, available);
}

Intro::Intro(QWidget* parent) : QDialog(parent), ui(new Ui::Intro)
{
    ui->setupUi(this);
    const QString product = tr("Yeltcoin Core");
    ui->welcomeLabel->setText(ui->welcomeLabel->text().arg(product));
    ui->storageLabel->setText(ui->storageLabel->text().arg(product));
    ui->lblExplanation1->setText(ui->lblExplanation1->text().arg(product, QString::number(BLOCK_CHAIN_SIZE_GB),
                                                                 QString::number(LAUNCH_YEAR), tr("Yeltcoin")));
    ui->lblExplanation2->setText(ui->lblExplanation2->text().arg(product));

    // "-prune" is in MiB; 0 or less means no pruning.
    const int64_t prune = g_argStore.GetInt64Arg("-prune", 0);
    uint64_t required = BLOCK_CHAIN_SIZE_GB;
    QString storage = tr("At least %1 GB of data will be stored in this directory, and it will grow over time.");
    if (prune > 0) {
        const double prunedGB = std::ceil(static_cast<double>(prune) * 1024 * 1024 / GB_BYTES);
        if (prunedGB <= static_cast<double>(required)) {
            required = static_cast<uint64_t>(prunedGB);
            storage = tr("Approximately %1 GB of data will be stored in this directory.");
        }
        ui->lblExplanation3->setVisible(true);
    } else {
        ui->lblExplanation3->setVisible(false);
    }
    required += CHAIN_STATE_SIZE_GB;
    g_requiredSpaceGB = required;
    ui->sizeWarningLabel->setText(tr("%1 will download and store a copy of the Yeltcoin block chain.").arg(product) +
                                  QLatin1Char(' ') + storage.arg(required) + QLatin1Char(' ') +
                                  tr("The wallet will also be stored in this directory."));
    fitHeightToTexts();
    startChecker();
}

Intro::~Intro()
{
    Q_EMIT stopThread();
    m_thread->wait();
}

QString Intro::enteredDirectory() const { return ui->dataDirectory->text(); }

void Intro::presetDirectory(const QString& text)
{
    ui->dataDirectory->setText(text);
    const bool isDefault = text == defaultDirectory();
    if (isDefault)
        ui->dataDirDefault->setChecked(true);
    else
        ui->dataDirCustom->setChecked(true);
    ui->dataDirectory->setEnabled(!isDefault);
    ui->ellipsisButton->setEnabled(!isDefault);
}

QString Intro::defaultDirectory() { return GUIUtil::pathToText(DefaultDataDirectory()); }

void Intro::askAtNextStart()
{
    const QString& name = ChooserSettingsName();
    QSettings(QCoreApplication::organizationName(), name.isEmpty() ? QCoreApplication::applicationName() : name)
        .setValue(QStringLiteral("fReset"), true);
}

bool Intro::chooseDataDirectory()
{
    ChooserSettingsName() = QCoreApplication::applicationName();
    if (!g_argStore.GetStrArg("-datadir", "").empty()) return true;

    QSettings settings;
    QString dataDir = settings.value(QStringLiteral("strDataDir"), defaultDirectory()).toString();

    boost::system::error_code error;
    const bool exists = fs::exists(GUIUtil::pathFromText(dataDir), error);
    if (!exists || g_argStore.GetFlagArg("-choosedatadir", DEFAULT_CHOOSE_DATADIR) ||
        settings.value(QStringLiteral("fReset"), false).toBool() ||
        g_argStore.GetFlagArg("-resetguisettings", false)) {
        Intro intro;
        intro.presetDirectory(dataDir);
        intro.setWindowIcon(QIcon(QStringLiteral(":icons/corvyn")));
        while (true) {
            if (!intro.exec()) return false;
            dataDir = intro.enteredDirectory();
            try {
                const fs::path path = GUIUtil::pathFromText(dataDir);
                if (MakeDirectories(path)) (void)MakeDirectories(path / "wallets");
                break;
            } catch (const fs::filesystem_error&) {
                // The directory is the user's text: shown as plain text.
                QMessageBox box(QMessageBox::Critical, tr("Yeltcoin Core"),
                                tr("Error: Specified data directory \"%1\" cannot be created.").arg(dataDir),
                                QMessageBox::Ok);
                box.setTextFormat(Qt::PlainText);
                ShowMessageTextWrapped(box);
                box.exec();
            }
        }
        settings.setValue(QStringLiteral("strDataDir"), dataDir);
        settings.setValue(QStringLiteral("fReset"), false);
    }
    // The default stays implicit, so a moved home folder still finds it.
    if (dataDir != defaultDirectory()) (void)g_argStore.SetArgIfUnset("-datadir", GUIUtil::pathFromText(dataDir).string());
    return true;
}

void Intro::setStatus(int status, const QString& message, quint64 bytesAvailable)
{
    switch (status) {
    case ST_OK:
        ui->errorMessage->setText(message);
        ui->errorMessage->setStyleSheet(QString());
        break;
    case ST_ERROR:
        ui->errorMessage->setText(tr("Error") + QStringLiteral(": ") + message);
        ui->errorMessage->setStyleSheet(QStringLiteral("QLabel { color: #800000 }"));
        break;
    }
    if (status == ST_ERROR) {
        ui->freeSpace->setText(QString());
    } else {
        const uint64_t required = g_requiredSpaceGB;
        const uint64_t availableGB = bytesAvailable / GB_BYTES;
        const int shownGB = availableGB > static_cast<uint64_t>(std::numeric_limits<int>::max())
                                ? std::numeric_limits<int>::max()
                                : static_cast<int>(availableGB);
        QString text = tr("%n GB of free space available", "", shownGB);
        if (bytesAvailable < required * GB_BYTES) {
            text += QLatin1Char(' ') + tr("(of %n GB needed)", "", static_cast<int>(required));
            ui->freeSpace->setStyleSheet(QStringLiteral("QLabel { color: #800000 }"));
        } else {
            ui->freeSpace->setStyleSheet(QString());
        }
        ui->freeSpace->setText(text + QLatin1Char('.'));
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status != ST_ERROR);
    fitHeightToTexts();
}

void Intro::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A narrower window wraps the texts into more lines.
    fitHeightToTexts();
}

void Intro::fitHeightToTexts()
{
    QLayout* box = layout();
    box->activate();
    const int needed = box->totalHeightForWidth(width());
    if (needed <= 0) return;
    setMinimumHeight(needed);
    if (height() < needed) resize(width(), needed);
}

void Intro::on_dataDirectory_textChanged(const QString& dataDirStr)
{
    // OK waits for the answer about this text.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    queueCheck(dataDirStr);
}

void Intro::on_ellipsisButton_clicked()
{
    const QString dir = QDir::toNativeSeparators(QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Choose data directory"), ui->dataDirectory->text(), QFileDialog::ShowDirsOnly));
    if (!dir.isEmpty()) ui->dataDirectory->setText(dir);
}

void Intro::on_dataDirDefault_clicked() { presetDirectory(defaultDirectory()); }

void Intro::on_dataDirCustom_clicked()
{
    ui->dataDirectory->setEnabled(true);
    ui->ellipsisButton->setEnabled(true);
}

void Intro::startChecker()
{
    m_thread = new QThread(this);
    auto* checker = new FreespaceChecker(this);
    checker->moveToThread(m_thread);
    connect(checker, &FreespaceChecker::reply, this, &Intro::setStatus, Qt::QueuedConnection);
    connect(this, &Intro::requestCheck, checker, &FreespaceChecker::check, Qt::QueuedConnection);
    // The checker is deleted on its own thread. The queued request may never
    // run (the loop can end first, or not start at all), so the thread's end
    // asks again, on that thread, where what is due is still deleted.
    connect(this, &Intro::stopThread, checker, &QObject::deleteLater, Qt::QueuedConnection);
    connect(m_thread, &QThread::finished, checker, &QObject::deleteLater, Qt::DirectConnection);
    // Direct: the thread object lives on this thread, so a queued quit would
    // wait for this thread's event loop, which the destructor's wait blocks.
    connect(this, &Intro::stopThread, m_thread, &QThread::quit, Qt::DirectConnection);
    m_thread->start();
}

void Intro::queueCheck(const QString& dir)
{
    QMutexLocker lock(&m_mutex);
    m_pathToCheck = dir;
    if (!m_signalled) {
        m_signalled = true;
        Q_EMIT requestCheck();
    }
}

QString Intro::takePathToCheck()
{
    QMutexLocker lock(&m_mutex);
    const QString path = m_pathToCheck;
    m_signalled = false;
    return path;
}
