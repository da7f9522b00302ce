/*
 * Builds the grading controls once and afterwards only pushes values into them. A control's
 * callback takes the grade from the controller's document, changes its own part and hands the
 * whole to commit(); the controller's changed signal then brings the controls up to date through
 * refresh(), whoever made the change. Buttons, wheels and sliders sit in lists that refresh()
 * reads by index, so the order in which the constructor adds them matters. Choosing a channel or
 * hue range commits nothing: it only changes what the one curve editor and the three sliders show.
 */
#include "app/editor/panels/grade/grade_panel.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/grade/tone_curve_editor.h"
#include "app/editor/panels/grade_wheel_control.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

// The enumerator's own spelling goes into object names and commit keys such as "grade-curve-red",
// so renaming an enumerator changes both. The length is passed along because a view need not end
// in a zero.
QString channelName(CurveChannel channel) {
    const auto name = enumNameView(channel);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString rangeName(HueRange range) {
    const auto name = enumNameView(range);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The centre may be negative, while fromHslF() takes a hue from 0 to 1: -30 becomes 330 and then
// about 0.917, and 360 wraps to 0.
QIcon hueDot(HueRange range) {
    QPixmap dot(12, 12);
    // A new pixmap has undefined contents, so it is cleared before the dot is drawn.
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    const double hue = std::fmod(info(range).hueCenter + 360.0, 360.0) / 360.0;
    p.setBrush(QColor::fromHslF(float(hue), 0.8f, 0.5f));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 10, 10));
    return QIcon(dot);
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    theme::setTextStyle(label, 12, 700, Qt::white);
    return label;
}

// A checkable button flips its own state on a click, and no group keeps one of them checked. The
// click handlers end in refresh(), which sets every check mark from the chosen value, so a click
// on the button already chosen leaves it checked.
QPushButton* choiceButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setProperty("role", QStringLiteral("chip"));
    return button;
}

}  // namespace

QColor curveChannelColour(CurveChannel channel) {
    switch (channel) {
        case CurveChannel::master: return Qt::white;
        case CurveChannel::red: return QColor(0xFF, 0x52, 0x52);
        case CurveChannel::green: return QColor(0x69, 0xF0, 0xAE);
        case CurveChannel::blue: return QColor(0x40, 0xC4, 0xFF);
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a channel is added without a colour.
    return Qt::white;
}

// Starts from a default grade and copies the match across, so a field added to ColorGrade later is
// reset without a change here.
ColorGrade resetGrade(const ColorGrade& grade) {
    ColorGrade out;
    out.match = grade.match;
    return out;
}

GradePanel::GradePanel(EditorController* controller, ScopesFactory scopes, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("gradePanel"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* title = plainLabel(l10n->gradeWholeReel(), this);
    theme::setTextStyle(title, 13, 700, Qt::white);
    titleRow->addWidget(title, 1);
    reset_ = new QPushButton(l10n->resetAction(), this);
    reset_->setObjectName(QStringLiteral("gradeReset"));
    reset_->setFlat(true);
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] { commit(resetGrade(grade()), QStringLiteral("reset")); });
    titleRow->addWidget(reset_);
    column->addLayout(titleRow);
    // An empty factory leaves the scopes out; otherwise the view is made with this panel as its
    // parent.
    if (scopes) column->addWidget(scopes(this));

    column->addWidget(heading(l10n->curves(), this));
    auto* channels = new QHBoxLayout;
    channels->setSpacing(4);
    // The order has to follow the numeric values of CurveChannel, because refresh() checks button
    // i when i equals int(channel_).
    const std::pair<CurveChannel, QString> channelLabels[] = {
        {CurveChannel::master, QStringLiteral("RGB")}, {CurveChannel::red, QStringLiteral("R")},
        {CurveChannel::green, QStringLiteral("G")}, {CurveChannel::blue, QStringLiteral("B")}};
    for (const auto& [channel, text] : channelLabels) {
        auto* button = choiceButton(text, this);
        button->setObjectName(QStringLiteral("curveChannel-") + channelName(channel));
        connect(button, &QPushButton::clicked, this, [this, ch = channel] { chooseChannel(ch); });
        channels->addWidget(button);
        channelButtons_ << button;
    }
    channels->addStretch(1);
    column->addLayout(channels);
    // One editor serves all four channels: channel_ is read when the points change, not when the
    // editor is built. The channel's entry is overwritten if the grade has one and appended if
    // not, so editing red in a grade with only a master curve gives master and red.
    curve_ = new ToneCurveEditor({}, Qt::white, [this](std::vector<CurvePoint> points) {
        ColorGrade g = grade();
        GradeCurves curves = g.curves;
        bool replaced = false;
        for (auto& [ch, list] : curves) {
            if (ch == channel_) {
                // Copied, not moved, because the loop goes on after a hit; the points are moved
                // only in the append below, where no entry took them.
                list = points;
                replaced = true;
            }
        }
        if (!replaced) curves.emplace_back(channel_, std::move(points));
        // The key names the channel, so edits of red and of green are committed under different
        // keys.
        commit(g.copyWith({.curves = curves}), QStringLiteral("curve-") + channelName(channel_));
    }, this);
    column->addWidget(curve_, 0, Qt::AlignHCenter);

    column->addWidget(heading(l10n->colorWheels(), this));
    auto* wheelRow = new QWidget(this);
    auto* wheelFlow = new FlowLayout(8, wheelRow);
    wheelFlow->setContentsMargins(0, 0, 0, 0);
    const QString wheelKeys[] = {QStringLiteral("lift"), QStringLiteral("gamma"), QStringLiteral("gain")};
    const QString wheelLabels[] = {QStringLiteral("Lift"), QStringLiteral("Gamma"), QStringLiteral("Gain")};
    for (int i = 0; i < 3; ++i) {
        // The index picks the field to change and the other two wheels stay unset in the changes,
        // so copyWith() keeps them. The wheel starts at zero and gets its real value from the
        // refresh() at the end of the constructor.
        auto* wheel = new GradeWheelControl(wheelLabels[i], GradeWheel{}, [this, i, key = wheelKeys[i]](GradeWheel w) {
            ColorGrade g = grade();
            ColorGrade::Changes changes;
            if (i == 0) changes.lift = w;
            else if (i == 1) changes.gamma = w;
            else changes.gain = w;
            commit(g.copyWith(changes), key);
        }, wheelRow);
        wheel->setObjectName(QStringLiteral("gradeWheel-") + wheelKeys[i]);
        wheelFlow->addWidget(wheel);
        wheels_ << wheel;
    }
    column->addWidget(wheelRow);

    column->addWidget(heading(l10n->hslPerColor(), this));
    auto* chipRow = new QWidget(this);
    auto* chipFlow = new FlowLayout(4, chipRow);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    // As with the channels, this order has to match the numeric values of HueRange for refresh()
    // to check the right chip.
    for (HueRange range : {HueRange::red, HueRange::orange, HueRange::yellow, HueRange::green, HueRange::cyan, HueRange::blue,
                           HueRange::purple, HueRange::magenta}) {
        auto* chip = choiceButton(enumLabel(range).value_or(label(range)), chipRow);
        chip->setIcon(hueDot(range));
        chip->setObjectName(QStringLiteral("hueRange-") + rangeName(range));
        connect(chip, &QPushButton::clicked, this, [this, range] { chooseRange(range); });
        chipFlow->addWidget(chip);
        rangeChips_ << chip;
    }
    column->addWidget(chipRow);
    // Makes one slider for the field 'h', 's' or 'l'; any other letter would count as lightness.
    // Calls must come in the order hue, saturation, lightness, which is how refresh() indexes
    // hslSliders_.
    const auto hslSlider = [this](const QString& text, double low, double high, QChar field, std::function<QString(double)> format) {
        auto* slider = new LabeledSlider(text, 0, low, high, [this, field](double v) {
            ColorGrade g = grade();
            GradeHsl hsl = g.hsl;
            // Begins with the range's present values, so moving hue to 12 on a range with
            // saturation 0.2 keeps the 0.2. A range without an entry begins with the defaults and
            // is appended below.
            HslAdjustment adjustment = g.hslOf(range_) ? *g.hslOf(range_) : HslAdjustment{};
            if (field == QLatin1Char('h')) adjustment.hue = v;
            else if (field == QLatin1Char('s')) adjustment.saturation = v;
            else adjustment.lightness = v;
            bool replaced = false;
            for (auto& [r, a] : hsl) {
                if (r == range_) {
                    a = adjustment;
                    replaced = true;
                }
            }
            if (!replaced) hsl.emplace_back(range_, adjustment);
            // Both range and field are in the key, as in "grade-hsl-red-h", which keeps hue and
            // saturation edits apart.
            commit(g.copyWith({.hsl = hsl}), QStringLiteral("hsl-") + rangeName(range_) + QLatin1Char('-') + field);
        }, std::move(format), std::nullopt, this);
        hslSliders_ << slider;
        return slider;
    };
    column->addWidget(hslSlider(l10n->hue(), -30, 30, QLatin1Char('h'),
                                [](double v) { return QString::number(std::lround(v)) + QStringLiteral("°"); }));
    column->addWidget(hslSlider(l10n->saturationLabel(), -1, 1, QLatin1Char('s'), {}));
    column->addWidget(hslSlider(l10n->gradeLightness(), -1, 1, QLatin1Char('l'), {}));
    column->addStretch(1);

    // Connected after the controls exist, since refresh() uses them all without null checks.
    if (controller_) connect(controller_, &EditorController::changed, this, [this] { refresh(); });
    refresh();
}

// Once the controller is gone the panel shows a default grade, and commit() does nothing.
ColorGrade GradePanel::grade() const { return controller_ ? controller_->document().grade : ColorGrade{}; }

void GradePanel::commit(const ColorGrade& grade, const QString& suffix) {
    if (!controller_) return;
    controller_->commitFromDocument(controller_->document().copyWith({.grade = grade}), QStringLiteral("grade-") + suffix);
}

void GradePanel::chooseChannel(CurveChannel channel) {
    channel_ = channel;
    refresh();
}

void GradePanel::chooseRange(HueRange range) {
    range_ = range;
    refresh();
}

// Pushes the document's grade into the controls. The grade is held in a local because the curve
// comes back as a pointer, null when the channel has none; the editor then gets an empty list.
void GradePanel::refresh() {
    const ColorGrade g = grade();
    reset_->setEnabled(!g.isIdentity());
    for (int i = 0; i < channelButtons_.size(); ++i) channelButtons_[i]->setChecked(i == int(channel_));
    const std::vector<CurvePoint>* points = g.curve(channel_);
    curve_->setCurve(points ? *points : std::vector<CurvePoint>{}, curveChannelColour(channel_));
    wheels_[0]->setWheel(g.lift);
    wheels_[1]->setWheel(g.gamma);
    wheels_[2]->setWheel(g.gain);
    for (int i = 0; i < rangeChips_.size(); ++i) rangeChips_[i]->setChecked(i == int(range_));
    const HslAdjustment adjustment = g.hslOf(range_) ? *g.hslOf(range_) : HslAdjustment{};
    hslSliders_[0]->setValue(adjustment.hue);
    hslSliders_[1]->setValue(adjustment.saturation);
    hslSliders_[2]->setValue(adjustment.lightness);
}

}  // namespace cutloom
