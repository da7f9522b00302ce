/*
 * Shows the transcript as rows of a time label, wrapped words and an edit button, and turns clicks
 * and keys into requests. measureWords caches word widths, layoutRows turns them into row tops and
 * word boxes, and painting and hit testing read those. Boxes are stored unscrolled and measured
 * from the page's reading side; mirrored() converts them to viewport pixels. layoutWidth_ is the
 * viewport width the boxes were made for, and code that depends on them lays out again or gives up
 * when it differs. Selection, highlight, hits and the edited segment live in the state object,
 * whose signals start the repaints.
 */
#include "app/captions/transcript_word_list.h"

#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>

namespace cutloom {

namespace {
constexpr qreal kPad = 10;
constexpr qreal kRowGap = 8;
// Room on both sides of a word inside its box; layoutRows takes it off the gap between boxes
// again.
constexpr qreal kWordPad = 2;
// Side of the square button; wordsRight keeps its column free of words.
constexpr qreal kEditButton = 24;
// Height of the edit field in lines, whatever the length of the text in it.
constexpr int kEditorLines = 3;
const QColor kActiveBackground{0xFF, 0xB0, 0x20};
const QColor kHitBackground{0xFF, 0xEB, 0x3B, int(0.30 * 255)};

QColor selectedBackground() {
    QColor c = theme::accent;
    c.setAlphaF(0.35f);
    return c;
}

// The direction a word's own letters give it: its first strong character; none for a word of
// digits and punctuation only.
enum class WordDirection { neutral, leftToRight, rightToLeft };

WordDirection directionOf(const QString& text) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL: return WordDirection::leftToRight;
        case QChar::DirR:
        // Arabic letters have a direction class of their own beside that of Hebrew; both read
        // right to left. Digits and punctuation fall through to the next character.
        case QChar::DirAL: return WordDirection::rightToLeft;
        default: break;
        }
    }
    return WordDirection::neutral;
}

// Whether each word of a segment runs right to left, at the level of whole words: a word with
// letters keeps their direction; a neutral word between two words of one direction takes it, else
// the segment's direction (that of its first word with letters; the page's when it has none).
std::vector<bool> wordRunsRightToLeft(const std::vector<WordDirection>& words, bool& segmentRtl, bool pageRtl) {
    // Written even for a segment without words, so the caller can rely on it.
    segmentRtl = pageRtl;
    for (WordDirection d : words) {
        if (d != WordDirection::neutral) {
            segmentRtl = d == WordDirection::rightToLeft;
            break;
        }
    }
    std::vector<bool> rtl(words.size(), segmentRtl);
    const WordDirection paragraph = segmentRtl ? WordDirection::rightToLeft : WordDirection::leftToRight;
    // The edges of the segment count as words of its own direction, which settles neutral words at
    // its start and end.
    WordDirection before = paragraph;
    for (std::size_t i = 0; i < words.size();) {
        if (words[i] != WordDirection::neutral) {
            rtl[i] = words[i] == WordDirection::rightToLeft;
            before = words[i];
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < words.size() && words[end] == WordDirection::neutral) ++end;
        const WordDirection after = end < words.size() ? words[end] : paragraph;
        // In a left-to-right segment, "12" between two Hebrew words runs right to left with them;
        // between an English and a Hebrew word the two sides differ, and it runs left to right
        // like the segment.
        const bool runRtl = (before == after ? before : paragraph) == WordDirection::rightToLeft;
        for (std::size_t k = i; k < end; ++k) rtl[k] = runRtl;
        i = end;
    }
    return rtl;
}
}  // namespace

TranscriptWordList::TranscriptWordList(TranscriptPanelState* state, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), scrollAnimation_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and the pointer shape and
    // tool tip would not follow the mouse.
    viewport()->setMouseTracking(true);
    scrollAnimation_->setDuration(200);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });

    // The word that loses the highlight needs its repaint as much as the one that gains it.
    connect(state_, &TranscriptPanelState::activeWordChanged, this, [this](int previous, int current) {
        updateWordRow(previous);
        updateWordRow(current);
    });
    connect(state_, &TranscriptPanelState::selectionChanged, this,
            [this](std::optional<WordRange> previous, std::optional<WordRange> current) {
                if (previous) updateRows(previous->first, previous->last);
                if (current) updateRows(current->first, current->last);
            });
    // Hits can lie in any row, so the whole viewport is repainted.
    connect(state_, &TranscriptPanelState::hitsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(state_, &TranscriptPanelState::editChanged, this, &TranscriptWordList::onEditChanged);
    connect(state_, &TranscriptPanelState::transcriptChanged, this, [this] {
        // Before layoutRows, which places the words by these widths.
        measureWords();
        layoutRows();
        viewport()->update();
    });
    connect(state_, &TranscriptPanelState::scrollRequested, this, &TranscriptWordList::scrollToWord);
    retranslate();
    // No layout yet: this leaves layoutWidth_ at -1, so the first resize or paint makes the boxes.
    measureWords();
}

// Rounded up to a whole number: a font height of 17 gives 25.5 and so 26.
qreal TranscriptWordList::lineHeight() const { return std::ceil(fontMetrics().height() * 1.5); }

qreal TranscriptWordList::wordsLeft() const {
    // A fixed sample instead of each row's own label, so that the words of every row start in the
    // same column.
    return kPad + fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
}

qreal TranscriptWordList::wordsRight() const { return viewport()->width() - kPad - kEditButton - 6; }

void TranscriptWordList::measureWords() {
    const QFontMetricsF metrics(font());
    const auto& words = state_->words().words();
    wordWidths_.resize(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        wordWidths_[i] = metrics.horizontalAdvance(words[i].text) + 2 * kWordPad;
    }
    // No viewport has this width, so the boxes count as out of date until the next layoutRows.
    layoutWidth_ = -1;
}

// Rebuilds the geometry of all rows from the cached widths, in one pass over the words. It runs on
// each resize and each start or end of an edit, since both can move every row below.
void TranscriptWordList::layoutRows() {
    // A new transcript may be laid out (for its edit state) before its words were measured.
    if (int(wordWidths_.size()) != state_->wordCount()) measureWords();
    layoutWidth_ = viewport()->width();
    const auto& segments = state_->transcript().segments;
    const auto& offsets = state_->segmentOffsets();
    const qreal line = lineHeight();
    // The padding of both neighbours already separates the letters, so it comes off here: a space
    // 4 wide leaves 4 - 4 + 1 = 1 between the boxes and 5 between the letters.
    const qreal space = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) - 2 * kWordPad + 1;
    const qreal left = wordsLeft();
    // Keeps a band of at least 40 for the words when the viewport is too narrow: with left at 80
    // and wordsRight() at 60, right becomes 120.
    const qreal right = std::max(left + 40, wordsRight());
    wordBoxes_.assign(wordWidths_.size(), QRectF());
    // One entry more than there are rows: the last is the end of the content, so row s reaches
    // from entry s to entry s + 1, the last row included.
    rowTops_.assign(segments.size() + 1, 0);
    rowRightToLeft_.assign(segments.size(), isRightToLeft());
    wordRightToLeft_.assign(wordWidths_.size(), isRightToLeft());
    qreal y = kPad;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        rowTops_[s] = y;
        qreal height = line;
        if (state_->editedSegment() == int(s)) {
            // Room for the field and the help line below it, as placeEditor sets them. The word
            // boxes of this row stay empty, so its words can be neither drawn nor hit.
            height = line * kEditorLines + fontMetrics().height() + 12;
        } else {
            const int first = offsets[s];
            const int count = int(segments[s].words.size());
            std::vector<WordDirection> directions(std::size_t(count), WordDirection::neutral);
            for (int k = 0; k < count; ++k) directions[std::size_t(k)] = directionOf(segments[s].words[std::size_t(k)].text);
            bool segmentRtl = false;
            const std::vector<bool> wordRtl = wordRunsRightToLeft(directions, segmentRtl, isRightToLeft());
            rowRightToLeft_[s] = segmentRtl;
            for (int k = 0; k < count; ++k) wordRightToLeft_[std::size_t(first + k)] = wordRtl[std::size_t(k)];
            // Lines are filled in reading order; each line is then placed as the words read. The
            // boxes are kept in the page's own direction (mirrored for right-to-left pages), so a
            // row whose text runs against the page is flipped inside the words' band.
            const bool againstPage = segmentRtl != isRightToLeft();
            qreal top = y;
            int lineStart = first;
            qreal x = left;
            const auto placeLine = [&](int from, int to) {
                // Visual order of the line: runs of words against the segment's direction read
                // backwards inside it.
                std::vector<int> order;
                for (int i = from; i < to;) {
                    int end = i + 1;
                    const bool runRtl = wordRtl[std::size_t(i - first)];
                    while (end < to && wordRtl[std::size_t(end - first)] == runRtl) ++end;
                    // In a left-to-right segment with the words a, B, C, d, of which B and C run
                    // right to left, the order becomes a, C, B, d.
                    if (runRtl != segmentRtl) {
                        for (int k = end - 1; k >= i; --k) order.push_back(k);
                    } else {
                        for (int k = i; k < end; ++k) order.push_back(k);
                    }
                    i = end;
                }
                qreal at = left;
                for (int i : order) {
                    const qreal w = wordWidths_[std::size_t(i)];
                    // Mirrors the place inside the band: with left 80 and right 380, a word 50
                    // wide at 80 goes to 80 + 380 - 80 - 50 = 330 and ends at 380.
                    const qreal boxLeft = againstPage ? left + right - at - w : at;
                    wordBoxes_[std::size_t(i)] = QRectF(boxLeft, top, w, line);
                    at += w + space;
                }
            };
            for (int i = first; i < first + count; ++i) {
                const qreal w = wordWidths_[std::size_t(i)];
                // The first word of a line stays on it even when it is wider than the band;
                // breaking there would only leave an empty line above it.
                if (x > left && x + w > right) {
                    placeLine(lineStart, i);
                    lineStart = i;
                    x = left;
                    top += line;
                }
                x += w + space;
            }
            // The loop places a line only when the next one begins, so the last is still open
            // here. A segment without words places nothing and keeps the height of one line.
            placeLine(lineStart, first + count);
            height = top + line - y;
        }
        y += height + kRowGap;
    }
    rowTops_[segments.size()] = y;
    updateScrollBar();
    // Needed even when the scroll position stays the same: the edited row may have moved because
    // rows above it wrapped differently.
    placeEditor();
}

void TranscriptWordList::updateScrollBar() {
    const int content = rowTops_.empty() ? 0 : int(std::ceil(rowTops_.back()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(lineHeight()));
    // Content of 1000 in a viewport of 400 scrolls from 0 to 600; content that fits gets the range
    // 0 to 0. A smaller range also pulls the current value back inside it.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

QRect TranscriptWordList::mirrored(const QRectF& content) const {
    QRectF r = content.translated(0, -verticalScrollBar()->value());
    // In a viewport 400 wide, a box at 80 with width 50 goes to 400 - 80 - 50 = 270.
    if (isRightToLeft()) r.moveLeft(viewport()->width() - r.left() - r.width());
    // Rounds outwards, so a repaint of the result covers partly filled pixels at the edges.
    return r.toAlignedRect();
}

int TranscriptWordList::rowAtY(qreal contentY) const {
    if (rowTops_.size() < 2) return -1;
    // The end entry is left out of the search, so a point below the content still gives the last
    // row, and one above the first row gives row 0. With tops 10 and 42, y = 41 gives row 0 (the
    // gap belongs to the row above) and y = 42 gives row 1. Callers must therefore test the exact
    // rectangle themselves.
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end() - 1, contentY);
    return std::max(0, int(it - rowTops_.begin()) - 1);
}

QRect TranscriptWordList::wordRect(int index) const {
    if (index < 0 || index >= int(wordBoxes_.size())) return {};
    return mirrored(wordBoxes_[std::size_t(index)]);
}

QRect TranscriptWordList::rowRect(int segment) const {
    if (segment < 0 || segment + 1 >= int(rowTops_.size())) return {};
    const qreal top = rowTops_[std::size_t(segment)];
    // Includes the gap below the row, so neighbouring rows meet without a strip between them that
    // no update covers.
    return mirrored(QRectF(0, top, viewport()->width(), rowTops_[std::size_t(segment) + 1] - top));
}

QRect TranscriptWordList::timeRect(int segment) const {
    if (segment < 0 || segment + 1 >= int(rowTops_.size())) return {};
    // Only as high as the first line: a click beside the later lines of a wrapped row is no click
    // on its time.
    return mirrored(QRectF(kPad, rowTops_[std::size_t(segment)], wordsLeft() - kPad - 6, lineHeight()));
}

QRect TranscriptWordList::editButtonRect(int segment) const {
    if (segment < 0 || segment + 1 >= int(rowTops_.size())) return {};
    const qreal top = rowTops_[std::size_t(segment)] + (lineHeight() - kEditButton) / 2;
    return mirrored(QRectF(viewport()->width() - kPad - kEditButton, top, kEditButton, kEditButton));
}

int TranscriptWordList::wordAt(const QPoint& point) const {
    // The boxes belong to another width and would name the wrong word; the next paint makes new
    // ones.
    if (layoutWidth_ != viewport()->width()) return -1;
    qreal x = point.x();
    // Mirrors the point once instead of every box, because the boxes are kept in page direction.
    if (isRightToLeft()) x = viewport()->width() - x;
    const qreal y = point.y() + verticalScrollBar()->value();
    const int s = rowAtY(y);
    if (s < 0 || state_->editedSegment() == s) return -1;
    const auto& offsets = state_->segmentOffsets();
    const int first = offsets[std::size_t(s)];
    const int end = first + int(state_->transcript().segments[std::size_t(s)].words.size());
    for (int i = first; i < end; ++i) {
        const QRectF& box = wordBoxes_[std::size_t(i)];
        if (box.contains(x, y)) return i;
        // Lines go downwards in index order, so no later word can be hit once a box starts below
        // the point. Inside a line the boxes may be out of order, which is why x never ends the
        // search.
        if (box.top() > y) break;
    }
    return -1;
}

void TranscriptWordList::updateWordRow(int index) {
    // -1 comes in as "no active word" and has no row to repaint.
    if (index < 0 || index >= state_->wordCount()) return;
    viewport()->update(rowRect(state_->segmentOfWord(index)));
}

void TranscriptWordList::updateRows(int firstWord, int lastWord) {
    // After a change of transcript the earlier selection may reach past the new words;
    // transcriptChanged then repaints everything anyway.
    if (firstWord < 0 || lastWord >= state_->wordCount()) return;
    // Rows stack over the full width: the two end rows span every row between them.
    viewport()->update(rowRect(state_->segmentOfWord(firstWord)).united(rowRect(state_->segmentOfWord(lastWord))));
}

void TranscriptWordList::scrollToWord(int index) {
    if (index < 0 || index >= state_->wordCount()) return;
    // A request can come before the first paint or just after new words were measured, when
    // rowTops_ does not fit yet.
    if (layoutWidth_ != viewport()->width()) layoutRows();
    const int s = state_->segmentOfWord(index);
    // Puts the top of the row 30 % down the viewport, so some lines before it stay readable: a row
    // at 1000 in a viewport of 400 scrolls to 880.
    const int target = std::clamp(int(rowTops_[std::size_t(s)] - 0.3 * viewport()->height()), 0,
                                  verticalScrollBar()->maximum());
    scrollAnimation_->stop();
    // Starts from where the bar stands now, so a request during a running scroll turns smoothly
    // towards the new target.
    scrollAnimation_->setStartValue(verticalScrollBar()->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

void TranscriptWordList::paintEvent(QPaintEvent* event) {
    // Before any geometry is read: new words or a new font may have been measured since the last
    // layout.
    if (layoutWidth_ != viewport()->width()) layoutRows();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int scroll = verticalScrollBar()->value();
    // Rows above the damaged area are skipped here, and the loop stops at the first row below it,
    // so the cost follows the area and not the length of the transcript.
    const int firstRow = rowAtY(event->rect().top() + scroll);
    if (firstRow < 0) return;
    const auto& segments = state_->transcript().segments;
    const auto& words = state_->words().words();
    const auto& offsets = state_->segmentOffsets();
    const std::optional<WordRange> selection = state_->selection();
    const int active = state_->activeWord();
    const QColor text = palette().color(QPalette::Text);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const int flags = Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine;
    for (int s = firstRow; s < int(segments.size()); ++s) {
        if (rowTops_[std::size_t(s)] > event->rect().bottom() + scroll) break;
        ++paintedRows_;
        painter.setFont(font());
        painter.setPen(theme::accent);
        const QRect time = timeRect(s);
        painter.drawText(time, Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft),
                         formatTimeLabel(segments[std::size_t(s)].startMs, false));
        // The editor and its help line cover the rest of this row; only the time label is still
        // painted.
        if (state_->editedSegment() == s) continue;
        const QRect edit = editButtonRect(s);
        painter.setPen(theme::secondaryText);
        painter.drawText(edit, Qt::AlignCenter, QStringLiteral("\u270E"));
        const int first = offsets[std::size_t(s)];
        const int end = first + int(segments[std::size_t(s)].words.size());
        for (int i = first; i < end; ++i) {
            const QRect box = wordRect(i);
            if (!box.intersects(event->rect())) continue;
            const Word& word = words[std::size_t(i)];
            const bool isActive = i == active;
            const QRectF background = QRectF(box).adjusted(0, 3, 0, -3);
            // One background per word: the selection wins over the highlight, and the highlight
            // over a search hit.
            if (selection && selection->contains(i)) {
                painter.fillRect(background, selectedBackground());
            } else if (isActive) {
                painter.fillRect(background, kActiveBackground);
            } else if (state_->isCovered(i)) {
                painter.fillRect(background, kHitBackground);
            }
            // The boxes were measured in the normal weight, so the moving highlight never shifts
            // the words around it.
            painter.setFont(isActive ? bold : font());
            // Black belongs to the highlight's own background; a selected active word has the
            // selection's background instead and keeps the palette's colour.
            painter.setPen(isActive && !(selection && selection->contains(i)) ? QColor(Qt::black) : text);
            // "Hello," keeps its comma on the right on a right-to-left page.
            painter.setLayoutDirection(wordRightToLeft_[std::size_t(i)] ? Qt::RightToLeft : Qt::LeftToRight);
            painter.drawText(box, flags, word.text);
            // Taken back at once, so that one word's direction does not carry over to what is
            // painted next.
            painter.setLayoutDirection(layoutDirection());
            const bool selected = selection && selection->contains(i);
            // Marks words the recognition was unsure of: 0.4 gets the dotted line, 0.5 does not,
            // and a word without a confidence counts as certain. Words with a background go
            // without it.
            if (!selected && !isActive && !state_->isCovered(i) && word.confidence.value_or(1.0) < 0.5) {
                QPen dotted(text, 1, Qt::DotLine);
                painter.setPen(dotted);
                const qreal y = box.center().y() + fontMetrics().ascent() / 2.0 + 2;
                painter.drawLine(QPointF(box.left() + kWordPad, y), QPointF(box.right() - kWordPad, y));
            }
        }
    }
    if (hasFocus() && selection) {
        theme::paintFocusRing(painter, QRectF(wordRect(selection->first).united(wordRect(selection->last))), 3);
    }
}

void TranscriptWordList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void TranscriptWordList::scrollContentsBy(int, int) {
    // The editor is placed in viewport coordinates and does not move with the painted rows by
    // itself.
    placeEditor();
    viewport()->update();
}

void TranscriptWordList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    const int s = rowAtY(p.y() + verticalScrollBar()->value());
    if (s >= 0 && timeRect(s).contains(p)) {
        // Seeks the player directly and leaves the selection alone, unlike a click on a word.
        if (state_->player()) state_->player()->seekMs(state_->transcript().segments[std::size_t(s)].startMs);
        return;
    }
    if (s >= 0 && state_->editedSegment() != s && editButtonRect(s).contains(p)) {
        state_->startEdit(s);
        return;
    }
    const int word = wordAt(p);
    if (word >= 0) {
        // The list does not select by itself: whoever handles the signal decides what the click
        // does, and the new selection comes back through selectionChanged.
        Q_EMIT wordClicked(word, event->modifiers().testFlag(Qt::ShiftModifier));
    }
}

void TranscriptWordList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int s = rowAtY(p.y() + verticalScrollBar()->value());
    // The same tests as in mousePressEvent, so the hand appears just where a click does something.
    // Keep the two alike.
    const bool onEdit = s >= 0 && state_->editedSegment() != s && editButtonRect(s).contains(p);
    const bool clickable = onEdit || wordAt(p) >= 0 || (s >= 0 && timeRect(s).contains(p));
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->setToolTip(onEdit ? editTip_ : QString());
}

void TranscriptWordList::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const std::optional<WordRange> selection = state_->selection();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (state_->wordCount() == 0) return;
        // Without a selection the first arrow key only picks the active word, or word 0 when there
        // is none; it does not step yet.
        int cursor = std::max(0, state_->activeWord());
        if (selection) {
            // The end that moves is the one away from the anchor.
            cursor = state_->anchor() == selection->first ? selection->last : selection->first;
            // Right goes on in a row that reads left to right and back in one that reads right to left.
            const std::size_t row = std::size_t(state_->segmentOfWord(cursor));
            // Before the first layout there are no row directions yet; the page's direction stands
            // in for them.
            const bool rowRtl = row < rowRightToLeft_.size() ? rowRightToLeft_[row] : isRightToLeft();
            const bool forward = (event->key() == Qt::Key_Right) != rowRtl;
            cursor = std::clamp(cursor + (forward ? 1 : -1), 0, state_->wordCount() - 1);
        }
        Q_EMIT wordClicked(cursor, shift);
        // Selecting a word asks for no scrolling in the state, so the list brings the row into
        // view here.
        scrollToWord(cursor);
        return;
    }
    case Qt::Key_Space:
        if (selection) Q_EMIT playSelectionRequested();
        // Space is used up even without a selection and does not reach the base class, unlike
        // Escape below.
        return;
    case Qt::Key_F2:
        if (selection) state_->startEdit(state_->segmentOfWord(selection->first));
        return;
    case Qt::Key_Escape:
        if (selection) {
            state_->clearSelection();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptWordList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus ring is painted only while the list has focus, so both focus events need a
    // repaint.
    viewport()->update();
}

void TranscriptWordList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TranscriptWordList::onEditChanged(std::optional<int>, std::optional<int> current) {
    if (editor_) {
        QPlainTextEdit* old = editor_;
        // Cleared, and the filter removed, before the field is hidden: hiding a focused field
        // takes its focus away, and that would otherwise submit the text of an edit that has just
        // ended.
        editor_ = nullptr;
        old->removeEventFilter(this);
        old->hide();
        // Not deleted at once, because this can run from inside the field's own key or focus
        // event, by way of eventFilter.
        old->deleteLater();
        if (editorHelp_) editorHelp_->deleteLater();
        // Gives the keyboard back to the list, so arrows and F2 work right after an edit.
        setFocus();
    }
    if (current) {
        editor_ = new QPlainTextEdit(viewport());
        // Filled before textChanged is connected, so only later changes are written back to the
        // state.
        editor_->setPlainText(state_->editText());
        // Tab moves the focus on instead of typing a tab, and losing the focus submits the text.
        editor_->setTabChangesFocus(true);
        editor_->installEventFilter(this);
        connect(editor_, &QPlainTextEdit::textChanged, this,
                [this] { if (editor_) state_->setEditText(editor_->toPlainText()); });
        editorHelp_ = plainLabel(AppLocalizations::of(this)->enterSaveEscCancel(), viewport());
        theme::setTextColour(editorHelp_, theme::secondaryText);
    }
    // Gives the row its new height and, through placeEditor, the field its place before it is
    // shown.
    layoutRows();
    viewport()->update();
    if (editor_) {
        editor_->show();
        editorHelp_->show();
        editor_->setFocus();
        editor_->moveCursor(QTextCursor::End);
        scrollToWord(state_->segmentOffsets()[std::size_t(*current)]);
    }
}

void TranscriptWordList::placeEditor() {
    if (!editor_ || !state_->editedSegment()) return;
    const int s = *state_->editedSegment();
    // The state may already name a segment for which no row has been laid out.
    if (s + 1 >= int(rowTops_.size())) return;
    const qreal line = lineHeight();
    // Reaches over the column of the edit button, which is not painted in a row being edited.
    const QRectF field(wordsLeft(), rowTops_[std::size_t(s)], viewport()->width() - wordsLeft() - kPad,
                       line * kEditorLines);
    editor_->setGeometry(mirrored(field));
    editorHelp_->setGeometry(mirrored(QRectF(field.left(), field.bottom() + 2, field.width(), fontMetrics().height() + 4)));
    editorHelp_->setAlignment(isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
}

bool TranscriptWordList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && state_->editedSegment()) {
        const int s = *state_->editedSegment();
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                state_->cancelEdit();
                return true;
            }
            // Enter submits on the main keys and the number pad; with Shift it goes through to the
            // field.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !key->modifiers().testFlag(Qt::ShiftModifier)) {
                // The handler may end the edit and with it clear editor_, so nothing after this
                // line may use the field.
                Q_EMIT editSubmitted(s, editor_->toPlainText());
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Focus that leaves the field (a click elsewhere, Tab) keeps what was typed.
            Q_EMIT editSubmitted(s, editor_->toPlainText());
        }
    }
    // Only the keys handled above are kept from the field; a loss of focus still reaches it.
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TranscriptWordList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // Before the layout below, which needs the widths of the new font. A change of direction
    // leaves the widths as they are but changes how rows and boxes are placed.
    if (event->type() == QEvent::FontChange) measureWords();
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        layoutRows();
        viewport()->update();
    }
}

void TranscriptWordList::retranslate() {
    editTip_ = AppLocalizations::of(this)->editText();
    // An open edit keeps its text; only the help line below it changes language.
    if (editorHelp_) editorHelp_->setText(AppLocalizations::of(this)->enterSaveEscCancel());
}

}  // namespace cutloom
