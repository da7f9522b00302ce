/*
 * Builds a collapsible titled block and keeps blocks that share a title open or closed together.
 * Two containers that outlive the sections carry the shared state: a map from title to the last
 * toggled choice, and a list of the sections alive. A click or key on the header calls toggle(),
 * which writes the map and then has each live section of that title run follow(). That reads the
 * map back, shows or hides the body and animates the angle from which the chevron is painted.
 * Neither container has a lock, which is why this code must stay on one thread.
 */
#include "app/editor/panels/inspector_section.h"

#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/ui/button_keys.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace cutloom {

namespace {

// Title → expanded, for this run only; filled when the user toggles a section.
QHash<QString, bool>& expandedByTitle() {
    static QHash<QString, bool> map;
    return map;
}

// Every section alive now, so that those sharing a title follow a toggle at once.
QList<InspectorSection*>& liveSections() {
    static QList<InspectorSection*> sections;
    return sections;
}

// The chevron: a "v" turned by the section's current angle.
class Chevron : public QWidget {
public:
    explicit Chevron(const InspectorSection* section) : section_(section) {
        setFixedSize(InspectorSection::kChevronSize, InspectorSection::kChevronSize);
        // Lets a press on the chevron fall through to the header below it, so the whole row stays
        // one tap area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(section_->chevronTurn());
        // The points below are laid out for an 18-unit box, so at the fixed chevron size of 18 the
        // scale is 1; another size would scale the shape and its stroke alike.
        const double s = width() / 18.0;
        p.setPen(QPen(theme::secondaryText, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(-4.5 * s, -2.2 * s), QPointF(0, 2.3 * s), QPointF(4.5 * s, -2.2 * s)}));
    }

private:
    const InspectorSection* section_;
};

}  // namespace

// The header row: one tap area over its whole width, reached by Tab, toggled by Enter or Space.
class InspectorSectionHeader : public QWidget {
public:
    explicit InspectorSectionHeader(InspectorSection* section) : section_(section) {
        // Reached by Tab; a click toggles without taking the focus (and showing its ring).
        setFocusPolicy(Qt::TabFocus);
        // Space toggles it, as Enter does, instead of starting the editor's playback.
        setProperty(kTakesSpaceKey, true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(InspectorSection::kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        theme::paintFocusRing(p, QRectF(rect()), 6);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press is accepted and remembered; any other button is ignored and goes on to
        // the parent widget.
        pressed_ = event->button() == Qt::LeftButton;
        event->setAccepted(pressed_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap needs both the press and the release on the header, so dragging off it before
        // letting go cancels the toggle.
        const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (tap) section_->toggle();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Keys that do not toggle go to the base class, which ignores them so that the parent can
        // still handle them.
        if (!pressedByKey(event, [this] { section_->toggle(); })) QWidget::keyPressEvent(event);
    }

private:
    InspectorSection* section_;
    bool pressed_ = false;
};

// The choice stored for the title wins over initiallyExpanded: with false stored, a section built
// with true still starts closed. The header only keeps the section's pointer while being built, so
// it may be created before the members that follow it.
InspectorSection::InspectorSection(const QString& title, QList<QWidget*> children, std::function<void()> reset,
                                   QWidget* trailing, bool initiallyExpanded, const QString& viewKey, QWidget* parent)
    : QWidget(parent),
      title_(title),
      expanded_(expandedByTitle().value(title, initiallyExpanded)),
      resetAction_(std::move(reset)),
      header_(new InspectorSectionHeader(this)),
      titleLabel_(new LineClampLabel(title, 1)),
      trailing_(trailing),
      body_(new QWidget(this)),
      turnAnimation_(new QVariantAnimation(this)) {
    if (!viewKey.isEmpty()) setObjectName(viewKey);
    // Maximum makes the size hint the upper limit of the height, so spare room in a column is not
    // stretched into the section.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
    column->addWidget(divider);

    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(6);
    row->addWidget(new Chevron(this), 0, Qt::AlignVCenter);
    theme::setTextStyle(titleLabel_, 13, 700, Qt::white);
    row->addWidget(titleLabel_, 1, Qt::AlignVCenter);
    if (trailing_ != nullptr) row->addWidget(trailing_, 0, Qt::AlignVCenter);
    // Without a reset action no button is made and reset_ stays null, which retranslate() relies
    // on. The button handles its own left clicks, so a reset does not also toggle the header it
    // sits on.
    if (resetAction_) {
        reset_ = new QToolButton;
        reset_->setObjectName(QStringLiteral("inspectorSectionReset"));
        reset_->setIcon(shellIcon(QStringLiteral("refresh"), theme::secondaryText));
        reset_->setIconSize(QSize(16, 16));
        reset_->setAutoRaise(true);
        reset_->setCursor(Qt::PointingHandCursor);
        connect(reset_, &QToolButton::clicked, this, [this] {
            if (resetAction_) resetAction_();
        });
        row->addWidget(reset_, 0, Qt::AlignVCenter);
    }
    column->addWidget(header_);

    auto* children_column = new QVBoxLayout(body_);
    children_column->setContentsMargins(0, 0, 0, 10);
    children_column->setSpacing(6);
    for (QWidget* child : children) children_column->addWidget(child);
    // Hidden or shown only once it has its parent: a parentless widget shown would open as a window.
    column->addWidget(body_);
    body_->setVisible(expanded_);

    // Starts at the resting angle, so a new section appears already open or closed instead of
    // turning on first show.
    turn_ = chevronTargetTurn();
    turnAnimation_->setDuration(kTurnMs);
    turnAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // The chevron reads turn_ when it paints; updating the header repaints it too, since it is a
    // child of the header.
    connect(turnAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        turn_ = value.toDouble();
        header_->update();
    });
    retranslate();
    liveSections().append(this);
}

// Leaving the list here keeps a later toggle() from calling follow() on a destroyed section.
InspectorSection::~InspectorSection() { liveSections().removeOne(this); }

QWidget* InspectorSection::header() const { return header_; }

std::optional<bool> InspectorSection::rememberedExpanded(const QString& title) {
    // A lookup that inserts nothing, so a title that was never toggled stays distinct from one
    // stored as closed.
    const auto found = expandedByTitle().constFind(title);
    if (found == expandedByTitle().constEnd()) return std::nullopt;
    return *found;
}

double InspectorSection::chevronTargetTurn() const {
    if (expanded_) return 0;
    // A quarter turn so the chevron points along the reading direction.
    return isRightToLeft() ? 90 : -90;
}

// The map is written first because follow() takes the new state from it; this section is in the
// list too and changes by the same path.
void InspectorSection::toggle() {
    expandedByTitle().insert(title_, !expanded_);
    // The loop runs over a copy, so its iterators stay valid if showing a body builds another
    // section and appends it to the live list.
    const QList<InspectorSection*> sections = liveSections();
    for (InspectorSection* section : sections) {
        if (section->title_ == title_) section->follow();
    }
}

void InspectorSection::follow() {
    const bool expanded = expandedByTitle().value(title_, expanded_);
    if (expanded == expanded_) return;
    expanded_ = expanded;
    body_->setVisible(expanded_);
    // Restarting from the current angle keeps a quick second toggle smooth: reopened while at -40,
    // the chevron turns from -40 to 0 rather than jumping to -90 first.
    turnAnimation_->stop();
    turnAnimation_->setStartValue(turn_);
    turnAnimation_->setEndValue(chevronTargetTurn());
    turnAnimation_->start();
}

// Only the tooltip is renewed. The title stays as it was given, since it is also the key of the
// stored state; if no catalogue is found the old tooltip remains.
void InspectorSection::retranslate() {
    if (reset_ == nullptr) return;
    if (const AppLocalizationsPtr l10n = AppLocalizations::of(this)) reset_->setToolTip(l10n->reset(title_));
}

void InspectorSection::showEvent(QShowEvent* event) {
    // The catalogue is the one of the scope the section stands in, known once it is in its window.
    retranslate();
    QWidget::showEvent(event);
}

void InspectorSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // A closed chevron's target changes sign with the direction, from -90 to 90 or back, so a
        // running turn is dropped and the new angle set at once.
        turnAnimation_->stop();
        turn_ = chevronTargetTurn();
        header_->update();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
