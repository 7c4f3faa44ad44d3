// The text of a message box laid out so that every line fits the box: lines
// break between words; a word wider than a whole line (a long file name)
// breaks between characters, so it is readable whole; and no line ends on
// the hyphen that opens an option name ("-wallet"), so option names stay
// whole. The text itself is never changed: what the box holds and what a
// screen reader reads is the message as given.
//
// GUI thread only; MessageLines keeps no state and runs on any thread.
#ifndef YELT_QT_MESSAGETEXT_H
#define YELT_QT_MESSAGETEXT_H

#include <QLabel>
#include <QString>
#include <QStringList>

class QFontMetricsF;
class QMessageBox;

// The lines of text at width (in pixels of metrics' font): each line a piece
// of the text, in order, its spaces at a break kept at the line's end; the
// lines together are the text less its newlines, each newline ending a line
// (an empty paragraph is an empty line). Every line fits width without its
// trailing spaces unless a single character is wider than width.
QStringList MessageLines(const QString& text, const QFontMetricsF& metrics, qreal width);

// Whether a line ending at end of text would end inside the hyphens that
// open an option name (or a negative number): text[end - 1] is a '-' of a
// run of hyphens at the start of a word, and a letter or digit follows.
bool EndsOnOptionHyphen(const QString& text, int end);

// A plain-text label that paints its text in MessageLines at its width. Its
// preferred width is the text's own up to about 60 characters; its height
// follows its width and holds the last line's descenders whole.
class MessageTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MessageTextLabel(const QString& text, QWidget* parent = nullptr);

    // The lines as the label paints them at its present width.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesAt(int contentWidth) const;
    int extraWidth() const;
    int extraHeight() const;
};

// Shows box's text (plain, as set when this is called) in a MessageTextLabel
// in place of the box's own label, which Qt breaks only between words and
// after any hyphen. A box whose label Qt does not lay out as expected keeps
// it as it is. Call once, after the text is set and before the box is shown.
void ShowMessageTextWrapped(QMessageBox& box);

#endif
