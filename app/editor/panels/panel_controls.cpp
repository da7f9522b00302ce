/*
 * Builds the rows, sliders, drop-downs, switches, buttons and tile grids that editor panels are
 * made of. A value enters through a constructor or a setter, which moves the inner control with
 * its signals blocked, and a user's change leaves through the callback given at construction.
 * Refreshing a control from the model therefore cannot come back as an edit. A control built
 * without a callback takes no input. The wrappers translate between the caller's values and what
 * the inner Qt control holds, such as a slider's integer position or a drop-down's index.
 */
#include "app/editor/panels/panel_controls.h"

#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/button_keys.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// A fixed square holding the icon's picture (`glyph` px, centred), at `opacity` for muted icons.
QLabel* iconLabel(const QIcon& icon, int size, int glyph, double opacity = 1.0) {
    auto* label = plainLabel();
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // A null icon still gives the fixed square, only empty, so the texts beside it keep their
    // place.
    if (!icon.isNull()) {
        const QPixmap picture = icon.pixmap(glyph, glyph);
        if (opacity >= 1.0) {
            label->setPixmap(picture);
        } else {
            QPixmap faded(picture.size());
            // size() counts device pixels, so the copy needs the same ratio for the drawing below
            // to cover it. An 18 px icon at ratio 2 is a 36 px pixmap, drawn as 18 logical pixels.
            faded.setDevicePixelRatio(picture.devicePixelRatio());
            // A new pixmap has undefined contents, which would show through the half-transparent
            // picture.
            faded.fill(Qt::transparent);
            QPainter p(&faded);
            p.setOpacity(opacity);
            p.drawPixmap(0, 0, picture);
            // Painting has to be finished before the pixmap is handed to the label.
            p.end();
            label->setPixmap(faded);
        }
    }
    return label;
}

// A plain-text label standing on the reading side whatever the script of its text (a clip's Latin
// name in an Arabic panel stands on the right like the Arabic texts around it).
QLabel* textLabel(const QString& text) {
    // The format is set before the text, so a name containing something like "<b>" is shown
    // literally instead of being read as rich text.
    auto* label = new DirectionLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The muted tone of icons, as the secondary text.
constexpr double kMutedOpacity = 0.6;

// A drop-down whose closed box cuts the current label with an ellipsis instead of growing to it,
// and which leaves the wheel to the scrolling panel unless it has the focus.
class DenseComboBox : public QComboBox {
public:
    explicit DenseComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
        // Together with the length below, this sizes the box for about four characters and an
        // icon, whatever its longest entry is; the expanding policy then lets it take the width
        // the row has left.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // StrongFocus leaves out focus by wheel. With a combo box's usual wheel focus, scrolling
        // over the box would focus it first, and the check in wheelEvent would let the wheel
        // change the value.
        setFocusPolicy(Qt::StrongFocus);
        view()->setTextElideMode(Qt::ElideRight);
        setStyleSheet(QStringLiteral("QComboBox { padding: 3px 8px; border-radius: 6px; min-height: 20px; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        // The style draws the frame and arrow from the unchanged option; only the label is drawn
        // from shortened text. The entries themselves keep their full text, so the open list and
        // the selection are unaffected.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus()) {
            QComboBox::wheelEvent(event);
        } else {
            // An ignored wheel event goes on to the parent widget, which is how the surrounding
            // panel gets to scroll.
            event->ignore();
        }
    }
};

// A slider that, like the drop-down, leaves the wheel to the panel unless it has the focus.
class CompactSlider : public QSlider {
public:
    explicit CompactSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {
        // As in the drop-down, the wheel must not be able to give the focus, or the check in
        // wheelEvent would lose its purpose.
        setFocusPolicy(Qt::StrongFocus);
        // The handle is 14 px over a 4 px groove, hence the -5 px margins (4 + 5 + 5). With the
        // focus it is 10 px plus a 2 px border on both sides, again 14, so the knob does not
        // change size when focused.
        setStyleSheet(QStringLiteral(
            "QSlider { min-height: 20px; }"
            "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,40); border-radius: 2px; }"
            "QSlider::sub-page:horizontal { background: #FF4D6D; border-radius: 2px; }"
            "QSlider::sub-page:horizontal:disabled { background: rgba(255,255,255,70); }"
            "QSlider::handle:horizontal { background: white; width: 14px; height: 14px; margin: -5px 0;"
            " border-radius: 7px; }"
            "QSlider::handle:horizontal:disabled { background: rgba(255,255,255,90); }"
            "QSlider::handle:horizontal:focus { background: #FFD0DA; border: 2px solid #FF4D6D; width: 10px;"
            " height: 10px; }"));
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus()) {
            QSlider::wheelEvent(event);
        } else {
            event->ignore();
        }
    }
};

// Lays the cells of a PresetGrid out in rows; the column count may depend on the width.
class PresetGridLayout : public QLayout {
public:
    // columnsFor gets the available width and returns the wanted number of columns; results below
    // 1 are raised to 1 wherever the layout uses them.
    PresetGridLayout(std::function<int(int)> columnsFor, int spacing, QWidget* parent)
        : QLayout(parent), columnsFor_(std::move(columnsFor)), gap_(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its items, and QLayout does not delete them for a subclass. The widgets
    // inside belong to the parent widget, not to the items.
    ~PresetGridLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range has to
    // give null here and in takeAt.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arithmetic as the real placement without moving anything, so the height
    // promised to the parent layout matches the height later used.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // No minimum of its own: in a narrow panel the cells shrink with the width instead of forcing
    // the panel wider.
    QSize minimumSize() const override { return QSize(0, 0); }
    QSize sizeHint() const override {
        int cell = 0;
        for (QLayoutItem* item : items_) cell = std::max(cell, item->sizeHint().width());
        // No width is known yet, so the column function is asked with 0. A fixed grid answers with
        // its usual count, the asset tile grid with its lower limit of 2. The hint is then as wide
        // as that many copies of the widest cell, gaps included.
        const int columns = std::max(1, columnsFor_(0));
        const int width = columns * cell + (columns - 1) * gap_;
        return QSize(width, heightForWidth(width));
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Walks the cells row by row and returns the total height; with place set it also moves them.
    // Each row is measured completely before any of its cells is placed, because all cells of a
    // row get the height of the tallest.
    int arrange(const QRect& rect, bool place) const {
        const int columns = std::max(1, columnsFor_(rect.width()));
        const double cell = std::max(0.0, PresetGrid::cellWidth(rect.width(), columns, gap_));
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items_) {
            // Hidden widgets count as empty and are left out before the rows are formed, so the
            // cells after them move up and no hole remains.
            if (!item->isEmpty()) shown.append(item);
        }
        int y = 0;
        for (int first = 0; first < shown.size(); first += columns) {
            const int last = std::min(int(shown.size()), first + columns);
            QList<QRect> cells;
            int rowHeight = 0;
            for (int i = first; i < last; ++i) {
                const int column = i - first;
                // Both edges are rounded from the exact position instead of adding up rounded
                // widths, so errors do not pile up across the row. For width 101, 3 columns and
                // gap 8 a cell is 28.33 wide: the cells run 0 to 28, 36 to 65 and 73 to 101, and
                // the last one ends exactly at the edge.
                const int x0 = int(std::lround(column * (cell + gap_)));
                const int x1 = int(std::lround(column * (cell + gap_) + cell));
                QLayoutItem* item = shown[i];
                const int h = item->hasHeightForWidth() ? item->heightForWidth(x1 - x0) : item->sizeHint().height();
                rowHeight = std::max(rowHeight, h);
                cells.append(QRect(x0, 0, x1 - x0, 0));
            }
            if (place) {
                const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
                for (int i = first; i < last; ++i) {
                    QRect cellRect = cells[i - first];
                    cellRect.translate(rect.x(), rect.y() + y);
                    cellRect.setHeight(rowHeight);
                    // The cells were computed left to right; visualRect mirrors them inside rect
                    // for a right-to-left parent, so the first cell then stands at the right.
                    shown[i]->setGeometry(QStyle::visualRect(direction, rect, cellRect));
                }
            }
            y += rowHeight;
            // The gap goes between rows only. No cells at all give height 0.
            if (last < shown.size()) y += gap_;
        }
        return y;
    }

    QList<QLayoutItem*> items_;
    std::function<int(int)> columnsFor_;
    int gap_;
};

}  // namespace

// ---- InspectorHeader, PanelSectionTitle, PanelHint -------------------------------------------------

InspectorHeader::InspectorHeader(const QIcon& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                                 QWidget* parent)
    : QWidget(parent), title_(textLabel(title)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);

    auto* tile = iconLabel(icon, kIconTile, kIconSize);
    tile->setObjectName(QStringLiteral("inspectorHeaderIcon"));
    tile->setStyleSheet(QStringLiteral("QLabel#inspectorHeaderIcon { background: rgba(255,77,109,46); border-radius: 8px; }"));
    iconTile_ = tile;
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    title_->setTextFormat(Qt::PlainText);
    theme::setTextStyle(title_, 14, 700, Qt::white);
    texts->addWidget(title_);
    // Must be set before setSubtitle, which adds its label to this layout.
    texts_ = texts;
    setSubtitle(subtitle);
    row->addLayout(texts, 1);
    if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// The subtitle label exists only while there is text, so an empty subtitle takes no line and no
// spacing. It is created on the first non-empty text and can come and go any number of times.
void InspectorHeader::setSubtitle(const QString& subtitle) {
    if (subtitle.isEmpty()) {
        if (subtitle_ != nullptr) {
            // deleteLater waits for the event loop; hiding takes the label out of the layout at
            // once, and clearing the pointer makes the next text create a new label.
            subtitle_->hide();
            subtitle_->deleteLater();
            subtitle_ = nullptr;
        }
        return;
    }
    if (subtitle_ == nullptr) {
        subtitle_ = new LineClampLabel(subtitle, 1, this);
        theme::setTextStyle(subtitle_, 12, 400, theme::secondaryText);
        texts_->addWidget(subtitle_);
    } else if (subtitle_->fullText() != subtitle) {
        subtitle_->setFullText(subtitle);
    }
}

// The title wraps, so a long translation makes the row higher instead of widening the panel.
PanelSectionTitle::PanelSectionTitle(const QString& title, QWidget* parent) : QWidget(parent), label_(textLabel(title)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 4);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    theme::setTextStyle(label_, 13, 700, Qt::white);
    column->addWidget(label_);
}

// Wraps like the section title, in the smaller secondary style.
PanelHint::PanelHint(const QString& text, QWidget* parent) : QWidget(parent), label_(textLabel(text)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    theme::setTextStyle(label_, 11, 400, theme::secondaryText);
    column->addWidget(label_);
}

// ---- LabeledControlRow -------------------------------------------------------------------------------

LabeledControlRow::LabeledControlRow(const QString& label, QWidget* control, QWidget* trailing, QWidget* parent)
    : QWidget(parent), label_(new LineClampLabel(label, 2)), control_(control), trailing_(trailing) {
    setMinimumHeight(kMinHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    label_->setFixedWidth(kLabelWidth);
    // A box layout gives an "ignored" width nothing, whatever the fixed width says.
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    theme::setTextStyle(label_, 12, 400, theme::secondaryText);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    // The control has the only stretch, so it takes all width left by the fixed label and the
    // trailing widget. Either widget may be null and is then left out.
    if (control_ != nullptr) row->addWidget(control_, 1, Qt::AlignVCenter);
    if (trailing_ != nullptr) row->addWidget(trailing_, 0, Qt::AlignVCenter);
}

// ---- InspectorSlider ---------------------------------------------------------------------------------

InspectorSlider::InspectorSlider(double value, double minimum, double maximum, std::function<void(double)> onChange,
                                 std::optional<int> divisions, QWidget* parent)
    : QWidget(parent),
      value_(value),
      minimum_(std::min(minimum, maximum)),
      maximum_(std::max(minimum, maximum)),
      divisions_(divisions && *divisions > 0 ? divisions : std::nullopt),
      onChange_(std::move(onChange)),
      slider_(new CompactSlider) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(slider_);
    setFocusProxy(slider_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // QSlider knows only integers, so the range is cut into n steps and valueAt and positionOf
    // convert between the two.
    const int n = steps();
    slider_->setRange(0, n);
    // With divisions an arrow key moves one division, otherwise a hundredth of the range. A page
    // is a tenth, but at least one step: with 5 divisions 5 / 10 gives 0 and is raised to 1.
    slider_->setSingleStep(divisions_ ? 1 : std::max(1, n / 100));
    slider_->setPageStep(std::max(1, n / 10));
    // Without a callback, or with equal limits, there is nothing to change and the slider is
    // disabled.
    slider_->setEnabled(static_cast<bool>(onChange_) && maximum_ > minimum_);
    setValue(value);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        const double reported = valueAt(position);
        // Stored before anyone is told, so a listener that reads the value back gets the new one.
        // moved goes out before the callback, which lets LabeledSlider update its text first.
        value_ = reported;
        emit moved(reported);
        if (onChange_) onChange_(reported);
    });
}

int InspectorSlider::steps() const { return divisions_ ? *divisions_ : kContinuousSteps; }

// The two ends return the limits themselves, so rounding in the formula cannot make the slider
// miss them. Between them the division is done in floating point: range 0 to 2 with 4 divisions
// gives 1.5 at position 3.
double InspectorSlider::valueAt(int position) const {
    if (position >= steps()) return maximum_;
    if (position <= 0) return minimum_;
    return minimum_ + (maximum_ - minimum_) * position / steps();
}

// The nearest position for a value. In a range of 0 to 2 with 4 divisions, 1.3 lies at 2.6 and
// rounds to 3. Values outside the range go to the nearer end; NaN and an empty range give 0, which
// also avoids a division by zero.
int InspectorSlider::positionOf(double value) const {
    if (!(maximum_ > minimum_) || std::isnan(value)) return 0;
    const double clamped = std::clamp(value, minimum_, maximum_);
    return int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * steps()));
}

// The value at the knob, which can differ from the one last set: 1.3 set on a range of 0 to 2 with
// 4 divisions shows as 1.5.
double InspectorSlider::shownValue() const { return valueAt(slider_->value()); }

// Keeps the given value unrounded and moves only the knob to the nearest step. Neither moved nor
// the callback fires.
void InspectorSlider::setValue(double value) {
    value_ = value;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(positionOf(value));
    // A blocked slider repaints only on its next event; the knob must move now.
    slider_->update();
}

// ---- LabeledSlider -----------------------------------------------------------------------------------

namespace {
QLabel* valueColumn() {
    auto* label = plainLabel();
    // A fixed width keeps the slider from changing its length while the digits change during a
    // drag.
    label->setFixedWidth(LabeledSlider::kValueWidth);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    theme::setTextStyle(label, 12, 500, Qt::white);
    return label;
}
}  // namespace

LabeledSlider::LabeledSlider(const QString& label, double value, double minimum, double maximum,
                             std::function<void(double)> onChange, std::function<QString(double)> format,
                             std::optional<int> divisions, QWidget* parent)
    : LabeledControlRow(label, new InspectorSlider(value, minimum, maximum, std::move(onChange), divisions), valueColumn(),
                        parent),
      slider_(static_cast<InspectorSlider*>(control())),
      valueLabel_(static_cast<QLabel*>(trailing())),
      format_(std::move(format)) {
    valueLabel_->setText(textFor(value));
    // Follows moved, not the caller's callback, so the text shows the stepped value the slider
    // reports.
    connect(slider_, &InspectorSlider::moved, this, [this](double v) { valueLabel_->setText(textFor(v)); });
}

// An empty result from the formatter counts as no answer; the value is then shown with two
// decimals, 0.5 as "0.50".
QString LabeledSlider::textFor(double value) const {
    if (format_) {
        const QString text = format_(value);
        if (!text.isEmpty()) return text;
    }
    return QString::number(value, 'f', 2);
}

void LabeledSlider::setValue(double value) {
    slider_->setValue(value);
    // The slider's setter emits nothing, so the text has to be renewed here. It shows the value as
    // given, not the step the knob landed on.
    valueLabel_->setText(textFor(value));
}

QString LabeledSlider::valueText() const { return valueLabel_->text(); }

// ---- ChoiceRow ---------------------------------------------------------------------------------------

ChoiceRow::ChoiceRow(const QString& label, QVariant current, QList<std::pair<QVariant, QString>> entries,
                     std::function<void(const QVariant&)> onChange, bool admitsNone, QWidget* parent)
    : QWidget(parent),
      current_(std::move(current)),
      entries_(std::move(entries)),
      onChange_(std::move(onChange)),
      admitsNone_(admitsNone),
      box_(new DenseComboBox) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Items are added in the order of entries_, so an index in the box is also the index in the
    // list; showCurrent and chosen depend on that.
    for (const auto& [value, text] : entries_) box_->addItem(text);
    box_->setEnabled(static_cast<bool>(onChange_));
    if (label.isEmpty()) {
        column->addWidget(box_);
    } else {
        row_ = new LabeledControlRow(label, box_);
        column->addWidget(row_);
    }
    setFocusProxy(box_);
    showCurrent();
    // activated comes only from the user's choice, not from setCurrentIndex, and also when the
    // entry already shown is picked again.
    connect(box_, &QComboBox::activated, this, &ChoiceRow::chosen);
}

void ChoiceRow::setCurrent(const QVariant& current) {
    current_ = current;
    showCurrent();
}

// An invalid QVariant stands for "none" and matches only another invalid one, so none is never
// confused with a value such as 0 or an empty text. The first match wins. Without a match the
// index stays -1 and the box shows no entry.
void ChoiceRow::showCurrent() {
    int index = -1;
    for (int i = 0; i < entries_.size(); ++i) {
        const QVariant& value = entries_[i].first;
        if (value.isValid() == current_.isValid() && (!value.isValid() || value == current_)) {
            index = i;
            break;
        }
    }
    const QSignalBlocker quiet(box_);
    box_->setCurrentIndex(index);
}

// Passes the choice on without changing current_; that is left to setCurrent. Until then, a
// refused none entry puts the box back to the value last given.
void ChoiceRow::chosen(int index) {
    if (index < 0 || index >= entries_.size() || !onChange_) return;
    const QVariant value = entries_[index].first;
    if (!value.isValid() && !admitsNone_) {
        // A none entry the choice cannot take: the box goes back to what it was given.
        showCurrent();
        return;
    }
    onChange_(value);
}

// ---- ToggleRow ---------------------------------------------------------------------------------------

ToggleRow::ToggleRow(const QString& title, const QString& subtitle, const QIcon& icon, bool value,
                     std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent), value_(value), onChange_(std::move(onChange)), title_(textLabel(title)), switch_(new ToggleSwitch) {
    setMinimumHeight(LabeledControlRow::kMinHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    if (!icon.isNull()) {
        row->addWidget(iconLabel(icon, 18, 18, kMutedOpacity), 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 13, 500, Qt::white);
    texts->addWidget(title_);
    if (!subtitle.isEmpty()) {
        subtitle_ = textLabel(subtitle);
        subtitle_->setWordWrap(true);
        theme::setTextStyle(subtitle_, 11, 400, theme::secondaryText);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
    switch_->setFixedSize(36, 20);
    switch_->setChecked(value_);
    switch_->setEnabled(static_cast<bool>(onChange_));
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    if (onChange_) setCursor(Qt::PointingHandCursor);
    setFocusProxy(switch_);
    // clicked is emitted for the user's clicks but not for setChecked, so moving the switch from
    // code does not report a change.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) { report(checked); });
}

void ToggleRow::setValue(bool value) {
    value_ = value;
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(value);
}

// The common end of a click on the switch and a tap elsewhere on the row. The switch has already
// turned in the first case but not in the second, so it is set here for both, and the callback
// runs last, when row and switch agree.
void ToggleRow::report(bool value) {
    if (!onChange_) return;
    value_ = value;
    {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(value);
    }
    onChange_(value);
}

void ToggleRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = onChange_ && event->button() == Qt::LeftButton;
    // Accepting the press makes the row receive the release as well. A press it has no use for
    // goes on to the parent.
    event->setAccepted(pressed_);
}

void ToggleRow::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs press and release of the left button inside the row; dragging out before
    // releasing cancels it.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!tap) {
        event->ignore();
        return;
    }
    event->accept();
    report(!value_);
}

// ---- ActionButtonRow ---------------------------------------------------------------------------------

ActionButtonRow::ActionButtonRow(std::vector<std::pair<QString, std::function<void()>>> actions, QWidget* parent)
    : QWidget(parent) {
    auto* flow = new FlowLayout(kGap, this);
    flow->setContentsMargins(0, 0, 0, 0);
    for (auto& [label, action] : actions) {
        auto* button = new QPushButton(label);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 10px; border-radius: 7px; font-size: 12px; }"));
        // An action without a function stays visible as a disabled button. This must read the
        // function before the next line moves it away.
        button->setEnabled(static_cast<bool>(action));
        if (action) connect(button, &QPushButton::clicked, this, [run = std::move(action)] { run(); });
        flow->addWidget(button);
        buttons_.append(button);
    }
}

// ---- PresetGrid, AssetTileGrid -----------------------------------------------------------------------

double PresetGrid::cellWidth(double width, int columns, int spacing) {
    const int c = std::max(1, columns);
    return (width - (c - 1) * double(spacing)) / c;
}

PresetGrid::PresetGrid(QList<QWidget*> children, int columns, int spacing, QWidget* parent)
    : PresetGrid(std::move(children), [columns](int) { return std::max(1, columns); }, spacing, parent) {}

PresetGrid::PresetGrid(QList<QWidget*> children, std::function<int(int)> columnsForWidth, int spacing, QWidget* parent)
    : QWidget(parent), cells_(std::move(children)), columnsFor_(std::move(columnsForWidth)), spacing_(spacing) {
    // The layout works with its own copy of the column function; the member serves columnsFor.
    auto* grid = new PresetGridLayout(columnsFor_, spacing_, this);
    for (QWidget* cell : cells_) grid->addWidget(cell);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The number of rows depends on the columns and these on the width, so the height has to be
    // asked for per width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PresetGrid::columnsFor(int width) const { return std::max(1, columnsFor_(width)); }

// n cells need n cell widths and n - 1 gaps, so adding one gap to the width lets it be divided by
// cell plus gap. The count is held between 2 and 8: narrower panels shrink the tiles, very wide
// ones stretch them.
int assetTileGridColumns(double width) {
    const int spacing = AssetTileGrid::kSpacing;
    const double columns = std::floor((width + spacing) / double(AssetTileGrid::kCellWidth + spacing));
    return int(std::clamp(columns, 2.0, 8.0));
}

AssetTileGrid::AssetTileGrid(QList<QWidget*> children, QWidget* parent)
    : PresetGrid(std::move(children), [](int width) { return assetTileGridColumns(width); }, kSpacing, parent) {}

// ---- EditorToolTile ----------------------------------------------------------------------------------

EditorToolTile::EditorToolTile(const QIcon& icon, const QString& title, const QString& subtitle, const QIcon& trailingIcon,
                               std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), title_(textLabel(title)), subtitle_(textLabel(subtitle)) {
    // Reached by Tab; a click runs the action without taking the focus.
    setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, 22, 22), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    for (QLabel* label : {title_, subtitle_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    theme::setTextStyle(title_, 13, 600, Qt::white);
    theme::setTextStyle(subtitle_, 11, 400, theme::secondaryText);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(trailingIcon, 18, 18, kMutedOpacity), 0, Qt::AlignVCenter);
    // Only once the label has its parent: shown before, it would open as a window of its own.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void EditorToolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px outline on pixel centres, where antialiasing keeps it
    // sharp and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    // Only a tile with an action lights up under the pointer.
    p.setBrush(hovered_ && onTap_ ? QColor(0x2A, 0x2A, 0x33) : theme::surfaceHigh);
    p.drawRoundedRect(card, kRadius, kRadius);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), kRadius);
}

void EditorToolTile::mousePressEvent(QMouseEvent* event) {
    pressed_ = onTap_ && event->button() == Qt::LeftButton;
    event->setAccepted(pressed_);
}

void EditorToolTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, and nothing of the tile is used after it.
    pressed_ = false;
    if (tap) onTap_();
}

void EditorToolTile::keyPressEvent(QKeyEvent* event) {
    // Keys that pressedByKey does not take go to the base class, which lets them travel on to the
    // parent.
    if (!pressedByKey(event, onTap_)) QWidget::keyPressEvent(event);
}

void EditorToolTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    // The card's colour depends on hovered_, so entering and leaving both ask for a repaint.
    update();
    QWidget::enterEvent(event);
}

void EditorToolTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

}  // namespace cutloom
