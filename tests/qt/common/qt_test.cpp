/*
 * Runs a test object in a private environment and drives the modal dialogs that tests open.
 * RunTests sets environment variables and folders first, because Qt reads them when the
 * application object is built, then creates the application and the test object and hands the
 * latter to RunTestObject. There a message handler turns one Qt warning into a test failure and a
 * non-zero exit code. The dialog helpers share one mechanism: a ModalAnswerer armed before the
 * dialog opens, whose timer fires inside the dialog's own event loop.
 */
#include "common/qt_test.h"

#include <qt/guiresources.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace yelt_qttest {

namespace {
QString g_tempRoot;

void SetEnv(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }

// A form slot named on_<widget>_<signal> that matches nothing is a renamed
// widget or a misspelt slot: it fails the test that built the form.
QtMessageHandler g_testLogHandler = nullptr;
// Atomic because a Qt message handler runs on whichever thread logs; RunTestObject reads it after
// the run.
std::atomic<bool> g_unmatchedSlot{false};

void FailOnUnmatchedSlot(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_testLogHandler) g_testLogHandler(type, context, message);
    if (!message.contains(QLatin1String("connectSlotsByName: No matching signal"))) return;
    g_unmatchedSlot = true;
    // QTest::qFail belongs to the thread running the tests, so a warning from another thread, or
    // without an application, sets the flag alone.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QTest::qFail("a slot named for a form widget matches no signal", __FILE__, __LINE__);
}

// Runs the test object's functions with the handler above in front of
// QTest's own, which QTest installs while it runs.
int RunTestObject(std::unique_ptr<QObject> tests, int argc, char** argv)
{
    QTest::qInit(tests.get(), argc, argv);
    g_testLogHandler = qInstallMessageHandler(FailOnUnmatchedSlot);
    int rc = QTest::qRun();
    QTest::qCleanup();
    // Covers a warning that no running test was charged with; an rc that already reports failures
    // is kept.
    if (g_unmatchedSlot && rc == 0) {
        fprintf(stderr, "a slot named for a form widget matches no signal\n");
        rc = 1;
    }
    return rc;
}
} // namespace

QString TempRoot() { return g_tempRoot; }

int RunTests(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& make, bool withApplication)
{
    qputenv("TZ", "UTC");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Declared before the application, so the folder is deleted after the application is gone.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/yelt-qt-test-XXXXXX"));
    if (!temp.isValid()) {
        fprintf(stderr, "cannot create a temporary directory\n");
        return 2;
    }
    g_tempRoot = temp.path();
    for (const char* sub : {"config", "data", "cache", "runtime"}) QDir(g_tempRoot).mkpath(QLatin1String(sub));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(g_tempRoot + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    SetEnv("HOME", g_tempRoot);
    SetEnv("XDG_CONFIG_HOME", g_tempRoot + "/config");
    SetEnv("XDG_DATA_HOME", g_tempRoot + "/data");
    SetEnv("XDG_CACHE_HOME", g_tempRoot + "/cache");
    SetEnv("XDG_RUNTIME_DIR", g_tempRoot + "/runtime");
    QDir::setCurrent(g_tempRoot);

    RegisterGuiResources();
    int rc;
    // make runs after the application exists, since the test object may build widgets;
    // RunTestObject destroys that object before the application goes.
    if (withApplication) {
        QApplication app(argc, argv);
        rc = RunTestObject(make(), argc, argv);
    } else {
        rc = RunTestObject(make(), argc, argv);
    }
    // Steps out of the temporary folder before its destructor deletes it.
    QDir::setCurrent(QDir::tempPath());
    return rc;
}

// Counts polls, not time: 10000 ms gives 1000 polls. A timeout below 10 ms still gets one.
ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> answer, int timeoutMs)
    : m_answer(std::move(answer)), m_left(timeoutMs / 10)
{
    QTimer::singleShot(10, this, &ModalAnswerer::poll);
}

void ModalAnswerer::poll()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Set before the call, so it is already true while the answer runs; the return leaves the
        // timer unarmed, so one answerer handles one modal widget.
        m_answered = true;
        m_answer(modal);
        return;
    }
    if (--m_left > 0) QTimer::singleShot(10, this, &ModalAnswerer::poll);
}

std::unique_ptr<ModalAnswerer> AnswerNextMessageBox(SeenBox* seen, QMessageBox::StandardButton press)
{
    // seen is held as a plain pointer and must outlive the answerer. Another kind of modal widget
    // is closed and uses the answerer up with seen->seen still false.
    return std::make_unique<ModalAnswerer>([seen, press](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            widget->close();
            return;
        }
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        QAbstractButton* button = box->button(press);
        if (button)
            button->click();
        else
            box->reject();
    });
}

void TypeFileName(QFileDialog* dialog, const QString& name)
{
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        field->setText(name);
    else
        dialog->selectFile(name);
}

std::unique_ptr<ModalAnswerer> AnswerFileDialogTyping(const QString& name, SeenBox* replace)
{
    return std::make_unique<ModalAnswerer>([name, replace](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        TypeFileName(dialog, name);
        if (replace == nullptr) {
            // accept is protected in QFileDialog, hence the call by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            return;
        }
        // The box opens inside accept, and this answerer outlives it.
        auto yes = AnswerNextMessageBox(replace, QMessageBox::Yes);
        // A direct call on this thread, so it returns after the replace box has closed and yes
        // lives long enough.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

std::unique_ptr<QAbstractItemModelTester> TestModel(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

QString ShownInField(const QLineEdit* field, const QString& text)
{
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.rect = field->rect();
    frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
    // A contents width of 100 with no text margins leaves 96 for the text.
    const int room = contents.marginsRemoved(field->textMargins()).width() - 2 * 2;
    return field->fontMetrics().elidedText(text, Qt::ElideRight, room);
}

} // namespace yelt_qttest
