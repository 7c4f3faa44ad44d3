// The data-directory chooser: its form, the texts it fills in (pruning
// included), the free-space answers, the coalescing of checks, the end of
// its thread, and when chooseDataDirectory asks at all.
#include "common/qt_test.h"

#include <qt/guiutil.h>
#include <qt/intro.h>

#include "ui_intro.h"

#include <util/args.h>
#include <util/datadir.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QThread>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTranslator>

namespace {

// Replaces the option store's content by these options.
void SetOptions(std::vector<std::string> options)
{
    // A command line starts with the program's name, so the first real option has to stand at
    // index 1.
    options.insert(options.begin(), "yeltcoin-qt");
    std::vector<const char*> argv;
    // The pointers lead into the strings of options. That vector must not change between here and
    // the end of the parse.
    for (const std::string& option : options) argv.push_back(option.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Answers the modal windows that come up, one step each, in order.
class ModalSequence : public QObject
{
public:
    // One expected window: matches tells whether the active one is meant, act then deals with it
    // and usually closes it.
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    explicit ModalSequence(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        // A dialog under test blocks its caller but runs an event loop of its own. The timer goes
        // on firing in there, and that is how the sequence gets its turn.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ModalSequence::poll);
        timer->start(10);
    }
    // The number of steps used up. A test compares it to prove how many windows came up, zero
    // included.
    size_t done() const { return m_done; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // Waits when there is no modal window, when the window was answered a moment ago, when the
        // steps are used up or when the next step is for another kind of window. A step is never
        // skipped.
        if (!modal || modal == m_last || m_done >= m_steps.size() || !m_steps[m_done].matches(modal)) return;
        m_last = modal;
        // The counter moves on before act runs. Should act run an event loop and so poll again,
        // the next step is in line and this one is not repeated.
        m_steps[m_done++].act(modal);
        // The same dialog may come back after a box.
        QTimer::singleShot(0, this, [this] { m_last = nullptr; });
    }

    std::vector<Step> m_steps;
    size_t m_done = 0;
    // The window answered last, kept just for comparison and never dereferenced, since it may
    // already be deleted.
    QWidget* m_last = nullptr;
};

bool IsIntro(QWidget* widget) { return qobject_cast<Intro*>(widget) != nullptr; }
bool IsBox(QWidget* widget) { return qobject_cast<QMessageBox*>(widget) != nullptr; }

// Types dir into the field and accepts the dialog directly. This bypasses the OK button, which
// stays disabled until the free-space check has answered, so the step need not wait for that.
ModalSequence::Step EnterAndAccept(const QString& dir)
{
    return {IsIntro, [dir](QWidget* widget) {
                // The plain cast is enough, as a step acts only on a window that its own IsIntro
                // has just accepted.
                auto* intro = static_cast<Intro*>(widget);
                intro->findChild<QLineEdit*>(QStringLiteral("dataDirectory"))->setText(dir);
                intro->accept();
            }};
}

ModalSequence::Step Reject()
{
    return {IsIntro, [](QWidget* widget) { static_cast<Intro*>(widget)->reject(); }};
}

// Builds the path only. A test that needs the directory or file makes it itself.
QString TempPath(const QString& name) { return yelt_qttest::TempRoot() + "/" + name; }

// The checker thread of a dialog, held up until release(), so that the
// test decides when the next check runs.
class CheckerBlock
{
public:
    // On return the checker thread is inside the queued function and stays there, so whatever the
    // dialog posts to that thread afterwards waits in its queue.
    explicit CheckerBlock(Intro& intro)
    {
        QThread* thread = intro.findChild<QThread*>();
        // A queued call runs in the thread its target object belongs to, so the target has to move
        // to the checker's thread first.
        m_blocker.moveToThread(thread);
        QMetaObject::invokeMethod(&m_blocker, [this] {
            m_entered.release();
            m_release.acquire();
        }, Qt::QueuedConnection);
        // Waits until the function has really begun. Without this the dialog's first check could
        // still run ahead of the block.
        m_entered.acquire();
    }
    void release() { m_release.release(); }

private:
    QObject m_blocker;
    // Both semaphores start at zero, so each acquire waits for the matching release: m_entered
    // from the thread to the test, m_release from the test to the thread.
    QSemaphore m_entered;
    QSemaphore m_release;
};

} // namespace

// The tests share the option store, the cached data directory and the settings, which init()
// empties before each test and each data row. Files below the temporary root stay, so tests use
// separate names or clear away what would disturb them.
class IntroTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A QSettings made without arguments finds its store by these two names. They are set
        // before the first use, so that the clear() in init() empties the tests' own store.
        QCoreApplication::setOrganizationName(QStringLiteral("Yeltcoin"));
        QCoreApplication::setApplicationName(QStringLiteral("Yeltcoin-Qt-tests"));
    }

    void init()
    {
        // The options come first and the cache second, so that the next question for the data
        // directory is answered from the new options.
        SetOptions({});
        ClearDataDirectoryCache();
        QSettings().clear();
    }

    void form()
    {
        // A plain dialog with the form alone. None of Intro's code runs, so the texts still show
        // their placeholders and neither choice is ticked.
        QDialog dialog;
        Ui::Intro ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("Intro"));
        QCOMPARE(dialog.size(), QSize(674, 415));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Welcome"));
        QCOMPARE(ui.welcomeLabel->text(), QStringLiteral("Welcome to %1."));
        QCOMPARE(ui.welcomeLabel->styleSheet(), QStringLiteral("QLabel { font-style:italic; }"));
        QVERIFY(ui.welcomeLabel->wordWrap());
        QCOMPARE(ui.storageLabel->text(),
                 QStringLiteral("As this is the first time the program is launched, you can choose where %1 will "
                                "store its data."));
        QVERIFY(ui.sizeWarningLabel->text().isEmpty());
        QCOMPARE(ui.dataDirDefault->text(), QStringLiteral("Use the default data directory"));
        QCOMPARE(ui.dataDirCustom->text(), QStringLiteral("Use a custom data directory:"));
        QVERIFY(!ui.dataDirDefault->isChecked() && !ui.dataDirCustom->isChecked());
        QVERIFY(ui.dataDirectory->text().isEmpty());
        QCOMPARE(ui.ellipsisButton->text(), QString(QChar(0x2026)));
        QCOMPARE(ui.ellipsisButton->maximumWidth(), 30);
        QVERIFY(!ui.ellipsisButton->autoDefault());
        QCOMPARE(ui.ellipsisButton->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(ui.ellipsisButton->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(ui.freeSpace->text().isEmpty());
        QCOMPARE(ui.errorMessage->textFormat(), Qt::RichText);
        QVERIFY(ui.errorMessage->text().isEmpty());
        QCOMPARE(ui.freeSpace->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(ui.lblExplanation1->text(),
                 QStringLiteral("When you click OK, %1 will begin to download and process the full %4 block chain "
                                "(%2GB) starting with the earliest transactions in %3 when %4 initially launched."));
        QVERIFY(ui.lblExplanation3->text().startsWith(QStringLiteral("If you have chosen to limit block chain storage")));
        QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

        // The order of the items, with the 15 pixel gap after the welcome.
        QLayout* layout = dialog.layout();
        QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
        QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(ui.welcomeLabel));
        // Items of a layout can be widgets, spacers or layouts, and spacerItem() gives null for
        // the other two. That is checked before the gap is used.
        QSpacerItem* gap = layout->itemAt(1)->spacerItem();
        QVERIFY(gap);
        QCOMPARE(gap->sizeHint().height(), 15);
        QCOMPARE(gap->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(layout->itemAt(2)->widget(), static_cast<QWidget*>(ui.storageLabel));
        QCOMPARE(layout->itemAt(3)->widget(), static_cast<QWidget*>(ui.sizeWarningLabel));
        QCOMPARE(layout->itemAt(4)->widget(), static_cast<QWidget*>(ui.dataDirDefault));
        QCOMPARE(layout->itemAt(5)->widget(), static_cast<QWidget*>(ui.dataDirCustom));
        QCOMPARE(layout->itemAt(6)->layout()->objectName(), QStringLiteral("horizontalLayout"));
        QCOMPARE(layout->itemAt(6)->layout()->itemAt(0)->spacerItem()->sizeHint().width(), 60);
        QCOMPARE(layout->itemAt(7)->widget(), static_cast<QWidget*>(ui.lblExplanation1));
        QCOMPARE(layout->itemAt(11)->widget(), static_cast<QWidget*>(ui.buttonBox));

        // Exclusive: one parent for both.
        ui.dataDirDefault->setChecked(true);
        ui.dataDirCustom->setChecked(true);
        QVERIFY(!ui.dataDirDefault->isChecked());

        // The ellipsis never grows.
        dialog.resize(1600, 415);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(ui.ellipsisButton->width() <= 30);

        ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("prune");
        QTest::addColumn<QString>("storage");
        QTest::addColumn<bool>("pruneShown");
        QTest::newRow("no pruning")
            << "" << "At least 21 GB of data will be stored in this directory, and it will grow over time." << false;
        // With pruning the figure drops from 21 GB to 4 GB and the wording from "at least" to
        // "approximately", as the data no longer grows without end.
        QTest::newRow("prune 550") << "550" << "Approximately 4 GB of data will be stored in this directory." << true;
        // So large a target saves nothing, so the text is the one without pruning. The explanation
        // about pruning still appears, because the option is on.
        QTest::newRow("prune 20000")
            << "20000" << "At least 21 GB of data will be stored in this directory, and it will grow over time." << true;
        // An explicit zero means no pruning and must look just like a missing option.
        QTest::newRow("prune 0") << "0"
                                 << "At least 21 GB of data will be stored in this directory, and it will grow over time."
                                 << false;
    }

    void texts()
    {
        QFETCH(QString, prune);
        QFETCH(QString, storage);
        QFETCH(bool, pruneShown);
        // Before the dialog is built, because its texts are checked right after construction and
        // nothing refreshes them here.
        if (!prune.isEmpty()) SetOptions({"-prune=" + prune.toStdString()});
        Intro intro;
        QCOMPARE(intro.findChild<QLabel*>("welcomeLabel")->text(), QStringLiteral("Welcome to Yeltcoin Core."));
        QVERIFY(intro.findChild<QLabel*>("storageLabel")->text().contains(QStringLiteral("where Yeltcoin Core will")));
        QCOMPARE(intro.findChild<QLabel*>("lblExplanation1")->text(),
                 QStringLiteral("When you click OK, Yeltcoin Core will begin to download and process the full Yeltcoin "
                                "block chain (18GB) starting with the earliest transactions in 2009 when Yeltcoin "
                                "initially launched."));
        QVERIFY(intro.findChild<QLabel*>("lblExplanation2")->text().contains(QStringLiteral("Each time you run Yeltcoin Core,")));
        QCOMPARE(intro.findChild<QLabel*>("sizeWarningLabel")->text(),
                 QStringLiteral("Yeltcoin Core will download and store a copy of the Yeltcoin block chain. ") + storage +
                     QStringLiteral(" The wallet will also be stored in this directory."));
        // The dialog is never shown, so isVisible() would be false for each label. isHidden()
        // tells whether the label itself was hidden.
        QCOMPARE(!intro.findChild<QLabel*>("lblExplanation3")->isHidden(), pruneShown);
    }

    void preset()
    {
        Intro intro;
        auto* edit = intro.findChild<QLineEdit*>("dataDirectory");
        auto* ellipsis = intro.findChild<QPushButton*>("ellipsisButton");
        // Naming the default directory ticks the first choice and locks the field and its button.
        // Any other path ticks the second and unlocks them.
        intro.presetDirectory(Intro::defaultDirectory());
        QVERIFY(intro.findChild<QRadioButton*>("dataDirDefault")->isChecked());
        QVERIFY(!edit->isEnabled() && !ellipsis->isEnabled());
        QCOMPARE(intro.enteredDirectory(), Intro::defaultDirectory());

        intro.presetDirectory(TempPath("elsewhere"));
        QVERIFY(intro.findChild<QRadioButton*>("dataDirCustom")->isChecked());
        QVERIFY(edit->isEnabled() && ellipsis->isEnabled());

        // The slots are called by name, as the form's automatic connection of clicked() would do.
        // Going back to the default also puts the default path in place of the custom one.
        QMetaObject::invokeMethod(&intro, "on_dataDirDefault_clicked");
        QCOMPARE(intro.enteredDirectory(), Intro::defaultDirectory());
        QVERIFY(!edit->isEnabled());
        QMetaObject::invokeMethod(&intro, "on_dataDirCustom_clicked");
        QVERIFY(edit->isEnabled() && ellipsis->isEnabled());
        QCOMPARE(Intro::defaultDirectory(), yelt_qttest::TempRoot() + "/.yeltcoin");
    }

    void freeSpaceAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QDir().mkpath(TempPath("existing"));
        // Opening it for writing creates the file. It is closed when this function ends, before
        // the first row runs.
        QFile file(TempPath("a-file"));
        file.open(QIODevice::WriteOnly);
        // Neither fresh nor fresh/sub exists, but the temporary root above them does. One existing
        // ancestor is enough for the check to find a disk.
        QTest::newRow("new directory") << TempPath("fresh/sub") << "A new data directory will be created." << true;
        QTest::newRow("existing directory")
            << TempPath("existing")
            << "Directory already exists. Add <code>/name</code> if you intend to create a new directory here." << true;
        QTest::newRow("existing file") << TempPath("a-file") << "Error: Path already exists, and is not a directory."
                                       << false;
        // A relative path of which no part exists, so there is no directory whose free space could
        // be asked for. The empty path ends the same way.
        QTest::newRow("no existing ancestor") << "nowhere/at/all" << "Error: Cannot create data directory here."
                                              << false;
        QTest::newRow("empty") << "" << "Error: Cannot create data directory here." << false;
    }

    void freeSpaceAnswers()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        Intro intro;
        auto* error = intro.findChild<QLabel*>("errorMessage");
        auto* free = intro.findChild<QLabel*>("freeSpace");
        QPushButton* okButton = intro.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        auto* edit = intro.findChild<QLineEdit*>("dataDirectory");
        // A first text is sent and its answer awaited. The field starts out empty, and setting an
        // empty text on it would signal no change, so the empty row would never be checked.
        edit->setText(QStringLiteral("something else first"));
        QTRY_VERIFY(!error->text().isEmpty());
        // The first answer may carry the very message a row expects. Cleared, it cannot be taken
        // for the answer to the row's own path.
        error->clear();
        edit->setText(path);
        // OK is disabled as soon as the text changes and comes back only with a good answer, so a
        // path cannot be confirmed by that button before it has been checked.
        QVERIFY(!okButton->isEnabled());
        // The answer is worked out in another thread and arrives through the event loop, which
        // this macro keeps running while it waits.
        QTRY_COMPARE(error->text(), message);
        QCOMPARE(okButton->isEnabled(), ok);
        if (ok) {
            QVERIFY(error->styleSheet().isEmpty());
            QVERIFY2(free->text().contains(QStringLiteral(" GB of free space available")), qPrintable(free->text()));
            QVERIFY(free->text().endsWith(QLatin1Char('.')));
        } else {
            QCOMPARE(error->styleSheet(), QStringLiteral("QLabel { color: #800000 }"));
            QVERIFY(free->text().isEmpty());
        }
    }

    void everyTextShownWhole_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("prune");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("English") << false << false << false;
        QTest::newRow("English, pruned") << false << true << false;
        QTest::newRow("German") << true << false << false;
        QTest::newRow("German, pruned") << true << true << false;
        QTest::newRow("German, at its narrowest") << true << true << true;
    }

    // The labels wrap: shown with the answer for an existing directory,
    // in the program's own translation, every label is as tall as its
    // lines in its font at its width, also after the user narrows the
    // window.
    void everyTextShownWhole()
    {
        QFETCH(bool, german);
        QFETCH(bool, prune);
        QFETCH(bool, narrow);
        QTranslator translation;
        QVERIFY(translation.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        // Installed before the dialog is built, since its texts are looked up during construction.
        // The file is loaded in the English rows too, which proves that it is there.
        if (german) QCoreApplication::installTranslator(&translation);
        if (prune) SetOptions({"-prune=550"});
        QDir().mkpath(TempPath("existing"));
        {
            // The block ends the dialog before the translation is removed, so it gets no language
            // change while it is still open.
            Intro intro;
            intro.presetDirectory(TempPath("existing"));
            intro.show();
            QVERIFY(QTest::qWaitForWindowExposed(&intro));
            auto* error = intro.findChild<QLabel*>("errorMessage");
            // The code tag is part of this answer in both languages, so it marks its arrival
            // without comparing the translated words.
            QTRY_VERIFY(error->text().contains(QStringLiteral("<code>")));
            if (german) QVERIFY2(error->text().startsWith(QStringLiteral("Verzeichnis existiert bereits.")),
                                 qPrintable(error->text()));
            if (narrow) {
                intro.resize(intro.minimumWidth(), intro.height());
                QTRY_COMPARE(intro.width(), intro.minimumWidth());
            }
            // Lets pending layout work finish. The heights read below would otherwise belong to
            // the state before the answer or the narrowing.
            QApplication::processEvents();
            int shown = 0;
            for (QLabel* label : intro.findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                ++shown;
                const QRect room = label->contentsRect();
                // Tags take no room on the screen, but font metrics would measure them as letters,
                // so the text is made plain first.
                const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
                // The width is the label's own, which decides where lines break. The height of
                // 100000 is just more than any label here needs.
                const int lines =
                    label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).height();
                const QString seen = QString("%1: %2 high, its text needs %3 (or %4) at width %5")
                                         .arg(label->objectName())
                                         .arg(label->height())
                                         .arg(lines)
                                         .arg(label->heightForWidth(label->width()))
                                         .arg(room.width());
                // The height is judged twice: by the font against the inner area, and by the
                // label's own answer for its full width, which includes margins and the real
                // layout of rich text.
                QVERIFY2(room.height() >= lines, qPrintable(seen));
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(seen));
            }
            // Keeps the loop from passing because it found nothing to measure: seven labels hold
            // text, and with pruning its explanation is the eighth.
            QCOMPARE(shown, prune ? 8 : 7);
        }
        if (german) QCoreApplication::removeTranslator(&translation);
    }

    void freeSpaceDisplay()
    {
        Intro intro; // requires 21 GB
        auto* free = intro.findChild<QLabel*>("freeSpace");
        // Called directly with fixed numbers, so the disk of the machine plays no part. A GB is
        // 1000000000 bytes here and the fraction is cut: 5500000000 gives 5. Too little space is
        // marked in colour and by the amount needed, although the status is still ST_OK.
        intro.setStatus(Intro::ST_OK, QStringLiteral("fine"), 5500000000ULL);
        QCOMPARE(free->text(), QStringLiteral("5 GB of free space available (of 21 GB needed)."));
        QCOMPARE(free->styleSheet(), QStringLiteral("QLabel { color: #800000 }"));
        // Exactly the 21 GB needed is enough: the extra words and the colour go away.
        intro.setStatus(Intro::ST_OK, QStringLiteral("fine"), 21000000000ULL);
        QCOMPARE(free->text(), QStringLiteral("21 GB of free space available."));
        QVERIFY(free->styleSheet().isEmpty());
    }

    // While the checker is busy, quick typing queues one check, and that
    // check reports the path typed last.
    void coalescing()
    {
        QDir().mkpath(TempPath("existing"));
        QFile file(TempPath("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Built before the spy, so the count below covers just the edits made in this test.
        Intro intro;
        auto* edit = intro.findChild<QLineEdit*>("dataDirectory");
        auto* error = intro.findChild<QLabel*>("errorMessage");
        QSignalSpy requests(&intro, &Intro::requestCheck);
        {
            CheckerBlock block(intro);
            // This edit sends the request, the next three merely change the path that is waiting.
            // The first and the last path lead to different messages, so the answer shows which
            // one was looked at.
            edit->setText(TempPath("a-file"));
            edit->setText(TempPath("a-file/x"));
            edit->setText(TempPath("existing"));
            edit->setText(TempPath("new-one"));
            QCOMPARE(requests.count(), 1);
            block.release();
            // Waiting here also keeps the block alive until its function has left the thread,
            // since the check that gives this answer runs after it.
            QTRY_COMPARE(error->text(), QStringLiteral("A new data directory will be created."));
        }
        // The next edit queues one more.
        edit->setText(TempPath("existing"));
        // The answer has ended the pending state, so a further edit sends a request again. Without
        // that the dialog would go silent after its first check.
        QCOMPARE(requests.count(), 2);
        QTRY_VERIFY(error->text().startsWith(QStringLiteral("Directory already exists.")));
    }

    // The dialog joins its checker thread when it goes, even with a check
    // still queued.
    void threadEndsWithTheDialog()
    {
        // On the heap, so that the test can end the dialog in the middle and look at what is left.
        auto* intro = new Intro;
        QThread* thread = intro->findChild<QThread*>();
        QVERIFY(thread && thread->isRunning());
        // A spy notes the signal directly in the thread that sends it. The count is therefore up
        // to date without an event loop.
        QSignalSpy finished(thread, &QThread::finished);
        intro->findChild<QLineEdit*>("dataDirectory")->setText(TempPath("x"));
        intro->findChild<QLineEdit*>("dataDirectory")->setText(TempPath("y"));
        delete intro;
        // Read right after the delete, with no waiting in between: the thread can have finished by
        // now only if the destructor waited for it.
        QCOMPARE(finished.count(), 1);
    }

    // The checker goes with the dialog even when its thread's loop never
    // takes up the queued deletion: here the loop is held up until the
    // dialog has asked the thread to stop, so it ends without another pass.
    void checkerFreedWithTheDialog()
    {
        // The checks compare with this starting count, so they do not depend on what other tests
        // did.
        const int before = FreespaceChecker::TEST_liveCount();
        auto* intro = new Intro;
        QCOMPARE(FreespaceChecker::TEST_liveCount(), before + 1);
        // Lives longer than the dialog, which is deleted explicitly below. The thread is thus
        // still able to use the semaphores while the destructor waits for it.
        CheckerBlock block(*intro);
        // Connected last, so it runs after the dialog's own quit.
        connect(intro, &Intro::stopThread, [&block] { block.release(); });
        delete intro;
        QCOMPARE(FreespaceChecker::TEST_liveCount(), before);
    }

    void givenDataDirSkipsEverything()
    {
        SetOptions({"-datadir=" + TempPath("given").toStdString()});
        // The step is there in case the dialog does come up: it would be rejected and counted, so
        // the test fails instead of hanging.
        ModalSequence answers({Reject()});
        QVERIFY(Intro::chooseDataDirectory());
        QApplication::processEvents();
        QCOMPARE(answers.done(), size_t(0));
        // A directory given as an option holds for this run alone and must not become the stored
        // choice.
        QVERIFY(!QSettings().contains(QStringLiteral("strDataDir")));
    }

    void storedDirectorySkipsTheDialog()
    {
        // The directory has to exist. A stored path that is missing brings the dialog up again, as
        // cancelled() shows.
        QDir().mkpath(TempPath("stored"));
        QSettings().setValue(QStringLiteral("strDataDir"), TempPath("stored"));
        ModalSequence answers({Reject()});
        QVERIFY(Intro::chooseDataDirectory());
        QCOMPARE(answers.done(), size_t(0));
        // The stored path is handed on as -datadir, which is how the rest of the program learns of
        // it.
        QCOMPARE(QString::fromStdString(g_argStore.GetStrArg("-datadir", "")), TempPath("stored"));
    }

    void askedAgain_data()
    {
        // Three ways to be asked although a usable directory is stored: two options and a flag in
        // the settings.
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("resetFlag");
        QTest::newRow("-choosedatadir") << "-choosedatadir" << false;
        QTest::newRow("fReset") << "" << true;
        QTest::newRow("-resetguisettings") << "-resetguisettings" << false;
    }

    void askedAgain()
    {
        QFETCH(QString, option);
        QFETCH(bool, resetFlag);
        QDir().mkpath(TempPath("stored"));
        if (!option.isEmpty()) SetOptions({option.toStdString()});
        QSettings().setValue(QStringLiteral("strDataDir"), TempPath("stored"));
        QSettings().setValue(QStringLiteral("fReset"), resetFlag);
        ModalSequence answers({EnterAndAccept(TempPath("chosen"))});
        QVERIFY(Intro::chooseDataDirectory());
        QCOMPARE(answers.done(), size_t(1));
        // A directory that the choice creates gets a wallets directory inside it.
        QVERIFY(QDir(TempPath("chosen/wallets")).exists());
        QCOMPARE(QSettings().value(QStringLiteral("strDataDir")).toString(), TempPath("chosen"));
        // The flag asks for the dialog once. Left set, it would bring it up at each start.
        QCOMPARE(QSettings().value(QStringLiteral("fReset")).toBool(), false);
        QCOMPARE(QString::fromStdString(g_argStore.GetStrArg("-datadir", "")), TempPath("chosen"));
    }

    void firstRunWithTheDefault()
    {
        // Makes it a real first run: the settings are empty after init(), and the default
        // directory must be absent so that choosing it creates it along with its wallets
        // directory.
        QDir(Intro::defaultDirectory()).removeRecursively();
        ModalSequence answers({EnterAndAccept(Intro::defaultDirectory())});
        QVERIFY(Intro::chooseDataDirectory());
        QCOMPARE(answers.done(), size_t(1));
        QVERIFY(QDir(Intro::defaultDirectory() + "/wallets").exists());
        // The default stays implicit.
        QVERIFY(!g_argStore.HasArg("-datadir"));
        // The default is stored all the same, so the next start finds a choice and does not ask.
        QCOMPARE(QSettings().value(QStringLiteral("strDataDir")).toString(), Intro::defaultDirectory());
    }

    void existingChoiceGetsNoWallets()
    {
        // Made before the question, so the choice finds it in place. A directory that may already
        // be in use keeps its own layout and gets no wallets directory.
        QDir().mkpath(TempPath("plain"));
        SetOptions({"-choosedatadir"});
        ModalSequence answers({EnterAndAccept(TempPath("plain"))});
        QVERIFY(Intro::chooseDataDirectory());
        QVERIFY(!QDir(TempPath("plain/wallets")).exists());
    }

    void cancelled()
    {
        // The stored directory does not exist, and that alone brings up the dialog. Rejecting it
        // returns false and must leave no trace: no option set and no directory made.
        QSettings().setValue(QStringLiteral("strDataDir"), TempPath("missing-dir"));
        ModalSequence answers({Reject()});
        QVERIFY(!Intro::chooseDataDirectory());
        QCOMPARE(answers.done(), size_t(1));
        QVERIFY(!g_argStore.HasArg("-datadir"));
        QVERIFY(!QDir(TempPath("missing-dir")).exists());
    }

    // A directory that cannot be made: the box (its text plain), then the
    // dialog again with the user's text.
    void uncreatable()
    {
        // An ordinary file, so no directory can be made below it. The tag in its name would be
        // swallowed if the box read its text as markup.
        QFile blocker(TempPath("<i>f"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString bad = TempPath("<i>f/sub");
        QSettings().setValue(QStringLiteral("strDataDir"), TempPath("missing-dir"));
        // The steps write into these locals by reference. That works because the windows come up
        // and go while chooseDataDirectory is still running.
        QString boxText, boxTitle, secondText;
        // Starts with a value other than the expected one, so a box that was never seen fails the
        // check.
        Qt::TextFormat format = Qt::AutoText;
        ModalSequence answers({EnterAndAccept(bad),
                               {IsBox,
                                [&](QWidget* widget) {
                                    auto* box = static_cast<QMessageBox*>(widget);
                                    boxTitle = box->windowTitle();
                                    boxText = box->text();
                                    format = box->textFormat();
                                    // Closing the box leads back to the dialog, not out of the
                                    // function, so a third step is needed.
                                    box->button(QMessageBox::Ok)->click();
                                }},
                               {IsIntro, [&](QWidget* widget) {
                                    auto* intro = static_cast<Intro*>(widget);
                                    // Read before the dialog is rejected. It must be the path that
                                    // failed, so the user can correct it instead of starting again
                                    // from the stored one.
                                    secondText = intro->enteredDirectory();
                                    intro->reject();
                                }}});
        QVERIFY(!Intro::chooseDataDirectory());
        QCOMPARE(answers.done(), size_t(3));
        QCOMPARE(boxTitle, QStringLiteral("Yeltcoin Core"));
        QCOMPARE(boxText, QStringLiteral("Error: Specified data directory \"%1\" cannot be created.").arg(bad));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(secondText, bad);
    }
};

// The moc output included below refers to the complete class, so it stays after the definition.
YELT_QT_TEST_MAIN(IntroTests)
#include "intro_tests.moc"
