/*
 * Builds a row of four steps, each a painted badge above a label, with painted chevrons between
 * them. The constructor creates the widgets once; afterwards only the label texts change, through
 * retranslate(), which runs at construction, on each show and on a language change. Icons and
 * texts are matched by index alone.
 */
#include "app/ui/workflow_steps_strip.h"

#include "app/l10n/localizations.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <array>

namespace cutloom {

namespace {
// Shared by the icons and the labels so that both have the same tone; 179 / 255 is about 70 %.
const QColor kStepWhite(255, 255, 255, 179);

// The round badge of one step.
class StepBadge : public QWidget {
public:
    StepBadge(const QString& icon, QWidget* parent) : QWidget(parent), icon_(shellIcon(icon, kStepWhite)) {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 20), 1));
        p.setBrush(QColor(255, 255, 255, 8));
        // Half a pixel of inset keeps the 1 px outline, centred on its path, inside the 34 px
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const int side = 17;
        // The integer division gives (34 - 17) / 2 = 8, so the icon has 8 px before it and 9 px
        // after it.
        icon_.paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    QIcon icon_;
};

// A step's label: centred, at most two lines, the second cut with an ellipsis.
class StepLabel : public LineClampLabel {
public:
    explicit StepLabel(QWidget* parent) : LineClampLabel(QString(), 2, parent) { centre(); }

protected:
    void changeEvent(QEvent* event) override {
        // The base class handles the event first, so the centring set afterwards has the last
        // word.
        LineClampLabel::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) centre();
    }

private:
    void centre() { setAlignment(Qt::AlignHCenter | Qt::AlignTop); }
};

// The chevron between two steps, pointing on in the reading direction (to the left in a
// right-to-left page).
class StepChevron : public QWidget {
public:
    explicit StepChevron(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("stepChevron"));
        setFixedSize(18, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 255, 92), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const double cy = height() / 2.0;
        // The two x positions add up to the width of 18, so swapping them mirrors the chevron
        // about its centre. At a height of 34 the left-to-right one runs (6.5, 12), (11.5, 17),
        // (6.5, 22).
        const double back = isRightToLeft() ? 11.5 : 6.5;
        const double tip = isRightToLeft() ? 6.5 : 11.5;
        p.drawPolyline(QPolygonF({QPointF(back, cy - 5), QPointF(tip, cy), QPointF(back, cy + 5)}));
    }
};
}  // namespace

WorkflowStepsStrip::WorkflowStepsStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("workflowStepsStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The order must match the texts in retranslate(). A new step needs a higher kSteps and an
    // entry in both arrays; a missing icon name would be a null pointer.
    const std::array<const char*, kSteps> icons{"cloud_download_outlined", "auto_awesome", "crop", "ios_share"};
    for (int i = 0; i < kSteps; ++i) {
        // A chevron is as tall as a badge, so aligning it to the top centres it on the badges
        // however tall the labels grow.
        if (i > 0) row->addWidget(new StepChevron(this), 0, Qt::AlignTop);
        auto* step = new QWidget(this);
        step->setObjectName(QStringLiteral("workflowStep"));
        auto* column = new QVBoxLayout(step);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new StepBadge(QString::fromLatin1(icons[size_t(i)]), step), 0, Qt::AlignHCenter);
        auto* label = new StepLabel(step);
        label->setObjectName(QStringLiteral("workflowStepLabel"));
        label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;")
                                 .arg(kStepWhite.name(QColor::HexArgb)));
        column->addWidget(label);
        // Takes up spare height below, so badges stay level when a neighbour's label has two
        // lines.
        column->addStretch(1);
        // Equal widths whatever the labels.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Ignored drops the width the label asks for, and the equal stretch shares out the row.
        // The 64 px minimum below sets the floor: four steps, three 18 px chevrons and six 4 px
        // gaps need 334 px.
        policy.setHorizontalStretch(1);
        step->setSizePolicy(policy);
        step->setMinimumWidth(64);
        row->addWidget(step, 1);
        steps_ << step;
        labels_ << label;
    }
    retranslate();
}

void WorkflowStepsStrip::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const std::array<QString, kSteps> texts{l10n->importStep(), l10n->aiPicksMoments(), l10n->reframeCaptions(),
                                            l10n->exportStep()};
    for (int i = 0; i < kSteps; ++i) labels_[i]->setFullText(texts[size_t(i)]);
}

void WorkflowStepsStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void WorkflowStepsStrip::showEvent(QShowEvent* event) {
    // The strip may have been placed in another scope since it was built, so the texts are read
    // again before it appears.
    retranslate();
    QWidget::showEvent(event);
}

}  // namespace cutloom
