// Habits shared by the GUI tests (QtTest binaries under tests/qt/).
//
// YELT_QT_TEST_MAIN(Class) gives a test binary its main: before the
// application object exists it sets TZ=UTC, picks the offscreen platform
// unless QT_QPA_PLATFORM names another, and points HOME, the XDG folders and
// the working directory at a fresh temporary directory, removed at exit, so
// no test reads or writes the user's settings or data. It then registers
// the GUI resources and runs the class's test functions. A Qt warning
// "connectSlotsByName: No matching signal" (a form slot whose widget or
// signal does not exist) fails the running test and the binary.
//
// Everything here runs on the GUI thread.
#ifndef YELT_TESTS_QT_COMMON_QT_TEST_H
#define YELT_TESTS_QT_COMMON_QT_TEST_H

#include <functional>
#include <memory>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace yelt_qttest {

// The test binary's temporary directory (also HOME and the working
// directory).
QString TempRoot();

// The body of YELT_QT_TEST_MAIN: makes the environment, the application
// (unless withApplication is false: the tests then make their own, one at a
// time) and the test object (through make), runs the tests and cleans up.
int RunTests(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& make,
             bool withApplication = true);

// Waits (running the event loop) until a modal widget is active and calls
// answer with it, from a timer polling every 10 ms; arm it before the call
// that opens the box. Gives up after timeoutMs, leaving answered() false.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer, int timeoutMs = 10000);
    bool answered() const { return m_answered; }

private:
    void poll();

    std::function<void(QWidget*)> m_answer;
    int m_left;
    bool m_answered = false;
};

// What a message box showed when it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

// Arms a ModalAnswerer that records the next message box into *seen and
// presses its button of the given role (OK when the box has it).
std::unique_ptr<ModalAnswerer> AnswerNextMessageBox(SeenBox* seen,
                                                    QMessageBox::StandardButton press = QMessageBox::Ok);

// Puts name into a file dialog's name field as a user types it there
// (selectFile leaves that field alone while it has the focus, which depends
// on how fast the dialog came up); selectFile where it has no such field.
void TypeFileName(QFileDialog* dialog, const QString& name);

// Arms a ModalAnswerer that types name into the next file dialog and
// accepts it, closing any other modal widget. With replace, the "replace?"
// box the dialog opens for a name that exists is answered Yes and recorded
// into *replace.
std::unique_ptr<ModalAnswerer> AnswerFileDialogTyping(const QString& name, SeenBox* replace = nullptr);

// A model tester that fails the running test on any violation of the item
// model rules; keep it alive while the model changes.
std::unique_ptr<QAbstractItemModelTester> TestModel(QAbstractItemModel* model);

// What a line edit shows of text at its present size: the text elided to
// the room the field paints it in (inside its frame and margins, two
// pixels clear on either side), as it draws its placeholder.
QString ShownInField(const QLineEdit* field, const QString& text);

} // namespace yelt_qttest

#define YELT_QT_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv)                                                                   \
    {                                                                                                 \
        return yelt_qttest::RunTests(argc, argv, [] { return std::unique_ptr<QObject>(new TestClass); }); \
    }

// For tests that make their own application objects (an application class
// of the program under test, several in a row).
#define YELT_QT_APPLESS_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv)                                                                   \
    {                                                                                                 \
        return yelt_qttest::RunTests(                                                                 \
            argc, argv, [] { return std::unique_ptr<QObject>(new TestClass); }, false);               \
    }

#endif
