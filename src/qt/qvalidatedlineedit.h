// A line edit that shows itself red while its content is invalid.
//
// GUI thread only.
#ifndef YELT_QT_QVALIDATEDLINEEDIT_H
#define YELT_QT_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // Starts valid; every edit of the text makes it look valid again.
    explicit QValidatedLineEdit(QWidget* parent = nullptr);

    bool isValid() const { return m_valid; }

public Q_SLOTS:
    // Shows the field as valid (no style sheet) or invalid
    // ("background:#FF8080"); nothing when the state does not change.
    void setValid(bool valid);
    // Enabling re-checks the content; a disabled field always looks valid.
    void setEnabled(bool enabled);
    // setValid(true).
    void markValid();
    // Valid when the text is empty or the line edit's validator accepts it;
    // then emits validationDidChange.
    void checkValidity();

Q_SIGNALS:
    void validationDidChange(QValidatedLineEdit* validatedLineEdit);

private:
    bool m_valid = true;
};

#endif
