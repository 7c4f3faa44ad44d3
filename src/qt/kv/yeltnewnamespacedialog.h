// Names a new key-value namespace; the opening page creates it.
#ifndef YELT_QT_KV_YELTNEWNAMESPACEDIALOG_H
#define YELT_QT_KV_YELTNEWNAMESPACEDIALOG_H

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class YeltNewNamespaceDialog : public QDialog
{
    Q_OBJECT

public:
    YeltNewNamespaceDialog(QWidget* page, int kind);
    ~YeltNewNamespaceDialog() override;

    void setupForOvc();
    void setupForOvr();

public Q_SLOTS:
    void create();
    void close();
    void onNamespaceChanged(const QString& ns);

private:
    // Defined in the .cpp, so the layout of the widgets can change without touching this header.
    struct Form;
    // Fixed at construction; create() uses it to pick the page.
    int kind;
    // Owned: allocated in the constructor, deleted in the destructor.
    Form* ui;
};

#endif // YELT_QT_KV_YELTNEWNAMESPACEDIALOG_H
