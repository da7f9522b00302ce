/*
 * Draws the navigation rail and hosts the current page beside it. A click or key on an entry calls
 * the navigate callback and changes nothing here; the selection moves only when the owner answers
 * with setLocation, and the page when it calls setPage. The location and the number of active jobs
 * are the shared state, and refreshSelection derives every highlight and badge from them. Each
 * entry animates a single emphasis value, from which its background is painted.
 */
#include "app/shell/navigation_sidebar.h"

#include "app/l10n/localizations.h"
#include "app/ui/brand_views.h"
#include "app/ui/dialogs.h"
#include "app/ui/focus_keeper.h"
#include "app/ui/shared_controls.h"
#include "app/ui/button_keys.h"
#include "app/ui/theme.h"
#include "app/tools/job_queue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace cutloom {

// The order is the order on the rail, and other code depends on it by index: refreshSelection
// pairs these routes with destinations_, and retranslate lists its labels in the same sequence. A
// new entry needs its label at the same position there.
const QList<NavDestination>& navDestinations() {
    static const QList<NavDestination> list{
        {QStringLiteral("/projects"), QStringLiteral("video_collection")},
        {QStringLiteral("/schedule"), QStringLiteral("event")},
        {QStringLiteral("/exports"), QStringLiteral("ios_share")},
        {QStringLiteral("/jobs"), QStringLiteral("downloading")},
        {QStringLiteral("/news"), QStringLiteral("campaign")},
        {QStringLiteral("/settings"), QStringLiteral("settings")},
    };
    return list;
}

// A focus proxy wins, since the screen has then named its own target. Otherwise the focus chain is
// followed to the first enabled control inside the screen that accepts Tab. The chain is a ring
// that also runs through widgets outside the screen, hence the ancestor test and the stop on
// coming back to the screen. With no such control the screen itself is asked to take the focus.
void focusFirstControl(QWidget* screen) {
    if (screen->focusProxy() != nullptr) {
        screen->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* w = screen->nextInFocusChain(); w != nullptr && w != screen; w = w->nextInFocusChain()) {
        // isVisibleTo asks whether the control would show once the screen does, so this also works
        // for a page that is not on display yet.
        if (screen->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(screen)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    screen->setFocus(Qt::OtherFocusReason);
}

// emphasis_ runs from 0 at rest through 1 when hovered to 2 when selected. The animation moves it
// and repaints at each step; paintEvent turns it into colours.
NavRailDestination::NavRailDestination(const QString& iconName, const QString& label, QWidget* parent)
    : QWidget(parent), iconName_(iconName), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(76, 72);
    animation_.setDuration(180);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        emphasis_ = v.toDouble();
        update();
    });
}

void NavRailDestination::setLabel(const QString& label) {
    label_ = label;
    update();
}

// Starts from the present emphasis and not from the old end value, so a reversal does not jump: a
// pointer that leaves at 0.4 fades from 0.4 back to 0.
void NavRailDestination::animateTo(double target) {
    animation_.stop();
    animation_.setStartValue(emphasis_);
    animation_.setEndValue(target);
    animation_.start();
}

void NavRailDestination::setSelected(bool selected) {
    // refreshSelection calls this on every recount of jobs, so an unchanged state must return here
    // or the animation would restart each time.
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    // An entry that loses the selection while the pointer is still on it settles at the hover
    // level, not at rest.
    animateTo(selected_ ? 2.0 : (hovered_ ? 1.0 : 0.0));
}

void NavRailDestination::setBadgeCount(std::optional<int> count) {
    badge_ = count;
    update();
}

void NavRailDestination::enterEvent(QEnterEvent* event) {
    // Recorded even for a selected entry, whose look does not change on hover, because setSelected
    // needs it when the selection moves away.
    hovered_ = true;
    if (!selected_) {
        animateTo(1.0);
    }
    QWidget::enterEvent(event);
}

void NavRailDestination::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (!selected_) {
        animateTo(0.0);
    }
    QWidget::leaveEvent(event);
}

// Acts on release and only inside the tile, so a press can be cancelled by dragging off it.
void NavRailDestination::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
    }
}

void NavRailDestination::keyPressEvent(QKeyEvent* event) {
    // Keys that pressedByKey does not take go on to QWidget, so they are not swallowed by the
    // entry.
    if (!pressedByKey(event, onTap_)) {
        QWidget::keyPressEvent(event);
    }
}

void NavRailDestination::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Hover fades in up to white at 6 %; selection is the accent gradient at low opacity with a border.
    if (emphasis_ > 0.01) {
        // The first half of the scale is the hover fill: an emphasis of 0.5 gives an alpha of
        // int(255 * 0.06 * 0.5) = 7, and 1.0 gives 15.
        if (emphasis_ <= 1.0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(255 * 0.06 * emphasis_)));
        } else {
            // The second half is mapped back to 0 to 1 for the selection. At an emphasis of 1.5, t
            // is 0.5, so the accent end has an opacity of 0.11 and the border 0.275.
            const double t = emphasis_ - 1.0;
            QLinearGradient g = theme::accentGradient(tile);
            QColor a = theme::accent, b = theme::amber;
            a.setAlphaF(0.22 * t);
            b.setAlphaF(0.12 * t);
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            g.setColorAt(0.5, QColor(255, 122, 89, int(255 * 0.16 * t)));
            p.setBrush(g);
            QColor border = theme::accent;
            border.setAlphaF(0.55 * t);
            p.setPen(QPen(border, 1));
        }
        p.drawRoundedRect(tile, 12, 12);
    }
    const QColor iconColour = selected_ ? QColor(Qt::white) : QColor(255, 255, 255, 153);
    const QRect iconRect(width() / 2 - 11, 10, 22, 22);
    shellIcon(iconName_, iconColour, selected_).paint(&p, iconRect);
    if (badge_) {
        const QString text = QString::number(*badge_);
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        // The badge is 16 high with a corner radius of 8, so the minimum width of 16 makes a short
        // number a circle. A text 14 wide needs 22 and becomes a pill.
        const int w = qMax(16, QFontMetrics(f).horizontalAdvance(text) + 8);
        const QRectF badge(iconRect.right() - 6, iconRect.top() - 6, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accent);
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(selected_ ? QFont::Bold : QFont::Medium);
    // Scaled down until it fits the tile's width on at most two lines.
    QRect textRect(4, iconRect.bottom() + 5, width() - 8, height() - iconRect.bottom() - 8);
    // In the fixed 76 by 72 tile the icon ends at y 31, which leaves a text area 68 wide and 33
    // high. Sizes 11 down to 7 are tried and the first that fits stays in f; if none fits, f is
    // left at 7 and the clip below cuts off the rest.
    for (int px = 11; px >= 7; --px) {
        f.setPixelSize(px);
        const QRect needed = QFontMetrics(f).boundingRect(textRect, Qt::AlignHCenter | Qt::TextWordWrap, label_);
        if (needed.width() <= textRect.width() && needed.height() <= textRect.height()) {
            break;
        }
    }
    p.setFont(f);
    p.setPen(iconColour);
    // Never past the tile, even for a word that does not fit at the smallest size.
    p.setClipRect(textRect);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label_);
    // The focus ring runs around the whole tile, so the text clip has to be lifted before it is
    // drawn.
    p.setClipping(false);
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), 12);
    }
}

namespace {
// Paints its own background and separator, and its fixed width leaves all remaining room to the
// page area.
class Rail : public QWidget {
public:
    explicit Rail(QWidget* parent) : QWidget(parent) {
        setFixedWidth(88);
        setObjectName(QStringLiteral("navigationRail"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::surface);
        // The separator faces the page: the right edge, the left one in right-to-left.
        p.fillRect(QRect(isRightToLeft() ? 0 : width() - 1, 0, 1, height()), QColor(255, 255, 255, 20));
    }
};
}  // namespace

// Builds the rail from top to bottom, then the page area, which alone stretches with the window.
// Entries start with empty labels, and the retranslate call at the end fills them, so it must come
// after about_ and feedback_ exist.
NavigationSidebar::NavigationSidebar(std::function<void(const QString&)> navigate, std::function<void()> openFeedback,
                                     QWidget* parent)
    : QWidget(parent), navigate_(std::move(navigate)) {
    setObjectName(QStringLiteral("NavigationSidebar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new Rail(this);
    auto* column = new QVBoxLayout(rail_);
    // The brand tile's glow takes the room above it that the margin would.
    column->setContentsMargins(6, 6, 6, 14);
    column->setSpacing(4);
    column->addWidget(new BrandMarkTile(rail_), 0, Qt::AlignHCenter);
    column->addSpacing(2);
    for (const auto& destination : navDestinations()) {
        auto* entry = new NavRailDestination(destination.icon, QString(), rail_);
        entry->setObjectName(QStringLiteral("nav:") + destination.route);
        const QString route = destination.route;
        entry->setOnTap([this, route] { navigate_(route); });
        column->addWidget(entry, 0, Qt::AlignHCenter);
        // Only entries from navDestinations go into this list; about_ and feedback_ are kept apart
        // so that the indexes of the two lists agree.
        destinations_.append(entry);
    }
    column->addStretch(1);
    about_ = new NavRailDestination(QStringLiteral("info"), QString(), rail_);
    about_->setObjectName(QStringLiteral("nav:about"));
    about_->setOnTap([this] { navigate_(QStringLiteral("/about")); });
    column->addWidget(about_, 0, Qt::AlignHCenter);
    feedback_ = new NavRailDestination(QStringLiteral("forum"), QString(), rail_);
    feedback_->setObjectName(QStringLiteral("nav:feedback"));
    feedback_->setOnTap([openFeedback = std::move(openFeedback)] {
        // An empty callback is allowed and leaves the entry without effect.
        if (openFeedback) {
            openFeedback();
        }
    });
    column->addWidget(feedback_, 0, Qt::AlignHCenter);
    row->addWidget(rail_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("pageArea"));
    contentLayout_ = new QStackedLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content_, 1);
    new SnackHost(content_);
    retranslate();
}

void NavigationSidebar::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const QStringList labels{l10n->projectsLabel(), l10n->scheduling(), l10n->exportsTitle(),
                             l10n->queueTitle(),    l10n->news(),       l10n->settingsTitle()};
    for (int i = 0; i < destinations_.size(); ++i) {
        // value(i) gives an empty label for an index past the end, where operator[] would be out
        // of range.
        destinations_[i]->setLabel(labels.value(i));
    }
    about_->setLabel(l10n->about());
    feedback_->setLabel(l10n->feedback());
}

void NavigationSidebar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void NavigationSidebar::setLocation(const QString& path) {
    location_ = path;
    refreshSelection();
}

// Selection goes by prefix, so "/projects/p1/reels/r1" highlights "/projects". Before the first
// setLocation the path is empty and no entry is selected.
void NavigationSidebar::refreshSelection() {
    const auto& list = navDestinations();
    for (int i = 0; i < destinations_.size(); ++i) {
        destinations_[i]->setSelected(location_.startsWith(list[i].route));
        // Zero jobs become nullopt and not 0, because paintEvent draws a badge for any number it
        // is given. Entries other than "/jobs" have theirs cleared.
        destinations_[i]->setBadgeCount(list[i].route == QLatin1String("/jobs") && activeJobs_ > 0
                                            ? std::optional<int>(activeJobs_)
                                            : std::nullopt);
    }
    about_->setSelected(location_.startsWith(QLatin1String("/about")));
    // Feedback opens a dialog and has no location of its own, so it is never shown as selected.
    feedback_->setSelected(false);
}

// Takes over the page: it joins the stacked layout, and the next call with a different page
// deletes it. Null leaves the area empty.
void NavigationSidebar::setPage(QWidget* page) {
    if (page_ == page) {
        return;
    }
    if (page_ != nullptr) {
        contentLayout_->removeWidget(page_);
        // A move can begin in a handler of the old page, and the router delivers it synchronously.
        // Deferred deletion lets that handler finish before its widget goes away.
        page_->deleteLater();
    }
    page_ = page;
    if (page_ != nullptr) {
        contentLayout_->addWidget(page_);
        contentLayout_->setCurrentWidget(page_);
        // Pages are made outside the tree; now that the page sees the locale, it re-reads its texts.
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(page_, &languageChange);
        // The keyboard follows the move, unless it is busy in another window (a dialog) or the page
        // took it already: onto the page's first control when a key in this window made the move,
        // else onto the page itself (nothing there shows a ring; Tab goes on into it).
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || (focused->window() == window() && !page_->isAncestorOf(focused))) {
            if (lastPressWasKeyIn(window())) {
                focusFirstControl(page_);
            } else {
                page_->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

// Keeps a queue change that leaves the count alone from touching all the entries.
void NavigationSidebar::setActiveJobCount(int count) {
    if (count == activeJobs_) {
        return;
    }
    activeJobs_ = count;
    refreshSelection();
}

void NavigationSidebar::watchJobQueue(JobQueue* queue) {
    if (queue == nullptr) {
        return;
    }
    // Counts afresh from the snapshots on each change instead of adding and subtracting, so a
    // missed step cannot leave the badge wrong. One queued and two running jobs give 3; jobs in
    // other states do not count.
    const auto recount = [this, queue] {
        int active = 0;
        for (const auto& job : queue->snapshots()) {
            if (job.status == JobStatus::queued || job.status == JobStatus::running) {
                ++active;
            }
        }
        setActiveJobCount(active);
    };
    // With the sidebar as context, the connection ends when either side is destroyed, so the
    // captured pointers are not used afterwards.
    connect(queue, &JobQueue::changed, this, recount);
    // The signal reports later changes only; jobs already in the queue are counted by this first
    // call.
    recount();
}

}  // namespace cutloom
