#include <qt/messagetext.h>

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVector>

namespace {

// About as many average characters as a comfortable line holds.
constexpr int PREFERRED_LINE_CHARACTERS = 60;

// The width of text[start, end) as painted: without the spaces at its end.
qreal InkWidth(const QFontMetricsF& metrics, const QString& text, int start, int end)
{
    while (end > start && text.at(end - 1).isSpace()) --end;
    return metrics.horizontalAdvance(text.mid(start, end - start));
}

// Positions after the first where a line may end, ascending, the text's end
// last: for Line, where Qt's line breaking allows a break, less those right
// after an option name's hyphen; for Grapheme, between any two characters.
QVector<int> LineEnds(const QString& text, QTextBoundaryFinder::BoundaryType type)
{
    QVector<int> ends;
    QTextBoundaryFinder finder(type, text);
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (type == QTextBoundaryFinder::Line && at < text.size()) {
            if (!(finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity)) continue;
            if (EndsOnOptionHyphen(text, at)) continue;
        }
        ends << at;
    }
    if (ends.isEmpty() || ends.last() != text.size()) ends << text.size();
    return ends;
}

// The last of ends after start at which text[start, end) fits width and
// does not end on an option name's hyphen; -1 when none does.
int LastFitting(const QVector<int>& ends, const QString& text, int start, const QFontMetricsF& metrics, qreal width)
{
    // Far more characters than a line holds are not measured: a text from
    // outside without breaks would cost its length for every line.
    const qreal most = 8 * width / std::max<qreal>(metrics.averageCharWidth(), 1) + 8;
    int last = -1;
    for (auto it = std::upper_bound(ends.begin(), ends.end(), start); it != ends.end(); ++it) {
        if (*it - start > most || InkWidth(metrics, text, start, *it) > width) break;
        if (!EndsOnOptionHyphen(text, *it)) last = *it;
    }
    return last;
}

// The height of count lines: a line's spacing each, the last one no less
// than its ascent and descent, so that its descenders ("g") stay whole where
// the font's negative leading sets lines closer than that.
qreal LinesHeight(const QFontMetricsF& metrics, int count)
{
    if (count <= 0) return 0;
    return (count - 1) * metrics.lineSpacing() + std::max(metrics.lineSpacing(), metrics.ascent() + metrics.descent());
}

void BreakParagraph(const QString& paragraph, const QFontMetricsF& metrics, qreal width, QStringList& lines)
{
    if (paragraph.isEmpty()) {
        lines << QString();
        return;
    }
    const QVector<int> breaks = LineEnds(paragraph, QTextBoundaryFinder::Line);
    // Only for a piece wider than a line.
    QVector<int> words, characters;
    int start = 0;
    while (start < paragraph.size()) {
        int end = LastFitting(breaks, paragraph, start, metrics, width);
        if (end < 0) {
            // The piece up to the next break is wider than a line: it is cut
            // where a word ends (a name from its quotes, an option from its
            // value), else between characters, as much as fits.
            if (words.isEmpty()) {
                words = LineEnds(paragraph, QTextBoundaryFinder::Word);
                characters = LineEnds(paragraph, QTextBoundaryFinder::Grapheme);
            }
            end = LastFitting(words, paragraph, start, metrics, width);
            if (end < 0) end = LastFitting(characters, paragraph, start, metrics, width);
            if (end < 0) {
                // Not even one character fits: one anyway, two after an
                // option name's hyphen.
                auto it = std::upper_bound(characters.begin(), characters.end(), start);
                end = *it;
                if (EndsOnOptionHyphen(paragraph, end) && std::next(it) != characters.end()) end = *std::next(it);
            }
        }
        lines << paragraph.mid(start, end - start);
        start = end;
    }
}

} // namespace

bool EndsOnOptionHyphen(const QString& text, int end)
{
    if (end <= 0 || end >= text.size() || text.at(end - 1) != QLatin1Char('-')) return false;
    int next = end;
    while (next < text.size() && text.at(next) == QLatin1Char('-')) ++next;
    if (next == text.size() || !text.at(next).isLetterOrNumber()) return false;
    int first = end - 1;
    while (first > 0 && text.at(first - 1) == QLatin1Char('-')) --first;
    return first == 0 || !text.at(first - 1).isLetterOrNumber();
}

QStringList MessageLines(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) BreakParagraph(paragraph, metrics, width, lines);
    return lines;
}

MessageTextLabel::MessageTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // A wrapping label's size policy: its height follows its width.
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MessageTextLabel::extraWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * frameWidth();
}

int MessageTextLabel::extraHeight() const
{
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * frameWidth();
}

QStringList MessageTextLabel::linesAt(int contentWidth) const
{
    return MessageLines(text(), QFontMetricsF(font()), std::max(contentWidth, 1));
}

QStringList MessageTextLabel::lines() const { return linesAt(contentsRect().width()); }

QSize MessageTextLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal natural = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        natural = std::max(natural, InkWidth(metrics, paragraph, 0, paragraph.size()));
    const qreal preferred = metrics.averageCharWidth() * PREFERRED_LINE_CHARACTERS;
    const int width = int(std::ceil(std::min(natural, preferred))) + extraWidth();
    return QSize(width, heightForWidth(width));
}

QSize MessageTextLabel::minimumSizeHint() const { return sizeHint(); }

int MessageTextLabel::heightForWidth(int width) const
{
    const int count = linesAt(width - extraWidth()).size();
    return int(std::ceil(LinesHeight(QFontMetricsF(font()), count))) + extraHeight();
}

void MessageTextLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    const QStringList shown = linesAt(area.width());
    const qreal spacing = metrics.lineSpacing();
    // Centred in a taller label, as a box's own label centres its text.
    qreal top = area.top() + std::max<qreal>(0, (area.height() - LinesHeight(metrics, shown.size())) / 2);
    const int flags = int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft)) | Qt::AlignTop |
                      Qt::TextSingleLine | Qt::TextDontClip;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const QString& line : shown) {
        int end = line.size();
        while (end > 0 && line.at(end - 1).isSpace()) --end;
        painter.drawText(QRectF(area.left(), top, area.width(), spacing), flags, line.left(end));
        top += spacing;
    }
}

void ShowMessageTextWrapped(QMessageBox& box)
{
    auto* own = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!own || !box.layout() || qobject_cast<MessageTextLabel*>(own)) return;
    auto* wrapped = new MessageTextLabel(own->text(), &box);
    wrapped->setObjectName(QStringLiteral("messageText"));
    wrapped->setFont(own->font());
    wrapped->setContentsMargins(own->contentsMargins());
    QLayoutItem* replaced = box.layout()->replaceWidget(own, wrapped);
    if (!replaced) {
        delete wrapped;
        return;
    }
    delete replaced;
    // The box's own label keeps the text for box.text() and its copy.
    own->hide();
}
