/*
 * Measures and paints a check box whose label may take several lines. The height for a width
 * starts from the base class's one-line height and grows by what the wrapped label needs beyond
 * one line. Measuring and painting both take the label's left edge and width from labelRect and
 * break lines with the same flags, so the two must change together.
 */
#include "app/ui/wrapping_check_box.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <climits>

namespace cutloom {

namespace {
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextShowMnemonic;
}  // namespace

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrappingCheckBox::labelRect(int width) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style is asked about a box one line high; only the left edge and width of its answer are
    // used.
    option.rect = QRect(0, 0, width, QCheckBox::sizeHint().height());
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    return QRect(contents.left(), 0, qMax(1, contents.width()), labelHeight(qMax(1, contents.width())));
}

int WrappingCheckBox::labelHeight(int labelWidth) const {
    if (text().isEmpty()) return 0;
    return fontMetrics().boundingRect(QRect(0, 0, labelWidth, INT_MAX), kTextFlags, text()).height();
}

int WrappingCheckBox::heightForWidth(int width) const {
    const int oneLine = QCheckBox::sizeHint().height();
    const QRect label = labelRect(width);
    // The single-line box already holds one line of text with the style's margins around it.
    const int extra = label.height() - fontMetrics().height();
    // With a 20 px box and 16 px lines, a 48 px label gives 20 + 32 = 52; an empty label makes the
    // extra negative, and the box stays at 20.
    return oneLine + qMax(0, extra);
}

QSize WrappingCheckBox::sizeHint() const {
    const QSize line = QCheckBox::sizeHint();
    return QSize(line.width(), heightForWidth(line.width()));
}

QSize WrappingCheckBox::minimumSizeHint() const {
    // The indicator and a few characters: the rest of the label goes onto further lines.
    const QSize line = QCheckBox::sizeHint();
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    const int least = indicator + fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM"));
    return QSize(qMin(line.width(), least), line.height());
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    // The indicator (and its focus mark) by the style, on one line's height at the top.
    option.text.clear();
    option.rect = QRect(0, 0, width(), QCheckBox::sizeHint().height());
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
    const QRect place = labelRect(width());
    // Centres the first line within the indicator's one-line strip; further lines run down from
    // there.
    const int top = (QCheckBox::sizeHint().height() - fontMetrics().height()) / 2;
    const QRect text(place.left(), top, place.width(), height() - top);
    style()->drawItemText(&painter, text, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignTop)) | kTextFlags,
                          palette(), isEnabled(), label, QPalette::WindowText);
}

// The whole widget takes clicks, lower label lines included.
bool WrappingCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace cutloom
