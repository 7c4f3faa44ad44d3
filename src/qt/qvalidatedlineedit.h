// A line edit that shows itself red while its content is invalid, and that
// can run a second, stricter validator when the user leaves the field.
//
// GUI thread only.
#ifndef YELT_QT_QVALIDATEDLINEEDIT_H
#define YELT_QT_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

class QValidator;

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // Starts valid, without a check validator; every change of the text
    // makes it look valid again.
    explicit QValidatedLineEdit(QWidget* parent = nullptr);

    // setValid(true), then clears the text (hides QLineEdit::clear).
    void clear();
    // The validator checkValidity and isInputValid run on the whole text; not
    // owned, it must outlive the field or be detached (nullptr) first.
    void attachCheckValidator(const QValidator* validator);
    // True when the check validator accepts the text; otherwise the valid
    // flag.
    bool isInputValid();
    bool isValid() const { return m_valid; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

public Q_SLOTS:
    // Shows the field as valid (no style sheet) or invalid
    // ("background:#FF8080"); nothing when the state does not change.
    void setValid(bool valid);
    // Enabling re-checks the content; a disabled field always looks valid.
    void setEnabled(bool enabled);
    // setValid(true).
    void markValid();
    // Valid when the text is empty, or when the line edit's validator
    // accepts it and the check validator (if any) finds it acceptable; then
    // emits validationDidChange.
    void checkValidity();

Q_SIGNALS:
    void validationDidChange(QValidatedLineEdit* validatedLineEdit);

private:
    bool m_valid = true;
    const QValidator* m_checkValidator = nullptr;
};

#endif
