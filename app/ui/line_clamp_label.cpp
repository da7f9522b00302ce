#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"

#include <QEvent>
#include <cmath>
#include <QFontMetrics>
#include <QTextLayout>

namespace cutloom {

LineClampLabel::LineClampLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), fullText_(text), maxLines_(qMax(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(maxLines_ > 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The reading side of the page whatever the script of the text.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    alignByPage(this);
    relayout();
}

void LineClampLabel::setFullText(const QString& text) {
    if (text == fullText_) {
        return;
    }
    fullText_ = text;
    relayout();
    updateGeometry();
}

// As high as the lines shown at the present width: a layout short of room that took a line off
// would clip the text, the cut line's ellipsis with it.
QSize LineClampLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) + 4, shownHeight());
}

QSize LineClampLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(fullText_) + 4, shownHeight());
}

int LineClampLabel::shownHeight() const {
    const QMargins margins = contentsMargins();
    const int lines = maxLines_ == 1 ? 1 : qBound(1, shownLines_, maxLines_);
    return linesHeight(qMax(1, contentsRect().width()), lines) + margins.top() + margins.bottom() + 2 * margin();
}

int LineClampLabel::heightForWidth(int width) const {
    const int wrapped = QLabel::heightForWidth(width);
    if (wrapped < 0) return wrapped;
    const QMargins margins = contentsMargins();
    const int frame = margins.top() + margins.bottom() + 2 * margin();
    const int clamp = linesHeight(width - margins.left() - margins.right() - 2 * margin(), maxLines_) + frame;
    return qMin(wrapped, clamp);
}

// Each line at least the font's line spacing, and as high as the layout makes it: Arabic, Hindi or
// Chinese text takes its glyphs from a fallback font with taller lines than the label's own font.
int LineClampLabel::linesHeight(int width, int lines) const {
    const int spacing = QFontMetrics(font()).lineSpacing();
    QTextLayout layout(fullText_, font());
    layout.beginLayout();
    int height = 0;
    int laid = 0;
    while (laid < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(qMax(1, width));
        height += qMax(spacing, int(std::ceil(line.height())));
        ++laid;
    }
    layout.endLayout();
    return height + spacing * (lines - laid);
}

void LineClampLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void LineClampLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayout();
    }
}

void LineClampLabel::relayout() {
    const QFontMetrics metrics(font());
    const int width = qMax(1, contentsRect().width());
    QString shown;
    int lineCount = 1;
    if (maxLines_ == 1) {
        shown = metrics.elidedText(fullText_, Qt::ElideRight, width);
    } else {
        // Lines broken as the text would wrap; the last allowed line takes the rest, cut.
        QTextLayout layout(fullText_, font());
        layout.beginLayout();
        QStringList lines;
        // A word wider than the label is not broken by the layout: its line is cut with an ellipsis
        // too, never clipped at the label's edge.
        bool cut = false;
        while (lines.size() < maxLines_) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            if (lines.size() == maxLines_ - 1) {
                lines << metrics.elidedText(fullText_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            QString part = fullText_.mid(line.textStart(), line.textLength()).trimmed();
            if (metrics.horizontalAdvance(part) > width) {
                part = metrics.elidedText(part, Qt::ElideRight, width);
                cut = true;
            }
            lines << part;
        }
        layout.endLayout();
        lineCount = int(lines.size());
        shown = lines.join(QLatin1Char('\n'));
        if (!cut && lines.join(QLatin1Char(' ')).simplified() == fullText_.simplified()) {
            shown = fullText_;
        }
    }
    if (shown != text()) {
        setText(shown);
    }
    if (lineCount != shownLines_) {
        shownLines_ = lineCount;
        updateGeometry();
    }
    QString tip = shown == fullText_ ? QString() : fullText_;
    if (!toolTipDetail_.isEmpty()) tip = (tip.isEmpty() ? fullText_ : tip) + QLatin1Char('\n') + toolTipDetail_;
    setToolTip(tip.isEmpty() ? QString() : plainToolTip(tip));
}

void LineClampLabel::setToolTipDetail(const QString& detail) {
    if (detail == toolTipDetail_) return;
    toolTipDetail_ = detail;
    relayout();
}

}  // namespace cutloom
