/*
 * Lays out the strip beside one timeline lane and turns its clicks, menu picks and rename prompt
 * into calls on the owner's callbacks. The constructor decides from the lane which buttons exist;
 * the pointers of the others stay null, and later code tests them. The lane is a snapshot that is
 * not written here: a change goes out as an altered copy of the track, and new state shows once a
 * header is built from the new lane. Both menus are built from lists of choice strings, and a pick
 * comes back through applyChoice. Icons, tooltips and menu texts are filled in by retranslate.
 */
#include "app/editor/timeline/track_header.h"

#include "app/editor/timeline/timeline_glyphs.h"
#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QContextMenuEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace cutloom {

namespace {

const QColor kOutline{0x93, 0x8F, 0x99};

// Takes the colour by value, so the shared kOutline keeps its own opacity.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}


// The key becomes the object name, which buttonKeys() reads back. Tab focus lets the keyboard
// reach the button, while a click does not move the focus to it. The parent owns the button.
QToolButton* compactButton(const QString& key, QWidget* parent) {
    auto* button = new TimelineIconButton(parent);
    button->setObjectName(key);
    button->setFixedSize(TrackHeader::kButtonSize, TrackHeader::kButtonSize);
    button->setIconSize(QSize(TrackHeader::kIconSize, TrackHeader::kIconSize));
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    return button;
}

// False as well on a lane without a track, so "not audio" alone does not mean that there is a
// picture.
bool isAudio(const TimelineLane& lane) { return lane.track && lane.track->kind == TrackKind::audio; }
// The main lane counts as having both sound and picture although it carries no track. Of the track
// kinds, video has both, audio only sound, and text, sticker and effect only a picture. A lane
// that is neither main nor a track has neither.
bool hasSound(const TimelineLane& lane) {
    return lane.isMain || (lane.track && (lane.track->kind == TrackKind::audio || lane.track->kind == TrackKind::video));
}
bool hasPicture(const TimelineLane& lane) { return lane.isMain || (lane.track && lane.track->kind != TrackKind::audio); }

}  // namespace

// ---- SoloBox ----

SoloBox::SoloBox(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(18, 18);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// retranslate() calls this at each show and language change, so an unchanged value returns before
// asking for a repaint.
void SoloBox::setSoloed(bool soloed) {
    if (soloed_ == soloed) return;
    soloed_ = soloed;
    update();
}

void SoloBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-px pen is centred on the outline. Moved in by half a pixel, the box runs from 0.5 to
    // 17.5, and its stroke fills whole pixels inside the 18-px widget instead of being cut at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (soloed_) {
        painter.setPen(QPen(kSoloAmber, 1));
        painter.setBrush(kSoloAmber);
    } else {
        painter.setPen(QPen(withAlpha(kOutline, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(box, 3, 3);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(soloed_ ? QColor(Qt::black) : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("S"));
    if (hasFocus()) theme::paintFocusRing(painter, QRectF(rect()), 3);
}

// Makes Return and Enter act like a click, with the same clicked signal; other keys, Space among
// them, keep the base class's handling.
void SoloBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- TrackHeader ----

TrackHeader::TrackHeader(const TimelineLane& lane, TrackHeaderActions actions, QWidget* parent)
    : QWidget(parent), lane_(lane), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("trackHeader"));
    // The timeline runs left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    // The fraction is dropped, as in sizeHint(): a lane height of 55.5 gives 55 px.
    setFixedHeight(int(lane_.height));
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the line that paintEvent() draws there.
    row->setContentsMargins(6, 0, 0, 1);
    row->setSpacing(0);
    icon_ = plainLabel(this);
    icon_->setObjectName(QStringLiteral("laneIcon"));
    icon_->setFixedSize(14, 14);
    icon_->setPixmap(laneIcon(lane_.icon, theme::secondaryText).pixmap(14, 14));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    label_ = new LineClampLabel(lane_.label, 2, this);
    label_->setObjectName(QStringLiteral("laneLabel"));
    theme::setTextStyle(label_, 12, 500, Qt::white);
    // The stretch of 1 gives the label the width that the icon and the buttons leave over.
    row->addWidget(label_, 1, Qt::AlignVCenter);

    // A lane that is neither main nor a track gets no buttons, just the icon and the label.
    const bool track = lane_.track.has_value();
    if (lane_.isMain || track) {
        if (hasPicture(lane_)) {
            visibility_ = flagButton(QStringLiteral("visibility"), &TimelineTrack::hidden);
            row->addWidget(visibility_);
        }
        if (hasSound(lane_)) {
            mute_ = flagButton(QStringLiteral("mute"), &TimelineTrack::muted);
            row->addWidget(mute_);
            solo_ = new SoloBox(this);
            solo_->setObjectName(QStringLiteral("solo-") + lane_.trackId().value_or(QString()));
            connect(solo_, &QAbstractButton::clicked, this, [this] { toggle(&TimelineTrack::solo); });
            // The 18-px box takes only its own width: the 4 px beside it go to the lane's name,
            // whose longer words ("principale") then keep whole on their line.
            row->addWidget(solo_);
        }
        lock_ = flagButton(QStringLiteral("lock"), &TimelineTrack::locked);
        row->addWidget(lock_);
    }
    if (track) {
        more_ = compactButton(QStringLiteral("more"), this);
        more_->setIcon(timelineGlyph(QStringLiteral("more_vert")));
        more_->setPopupMode(QToolButton::InstantPopup);
        // This replaces the sheet set by compactButton(), so the padding rule has to be repeated
        // beside the one that hides the menu arrow.
        more_->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; } QToolButton::menu-indicator { image: none; }"));
        QMenu* menu = buildMenu(moreMenuChoices(lane_));
        menu->setObjectName(QStringLiteral("trackMoreMenu"));
        more_->setMenu(menu);
        row->addWidget(more_);
    } else if (lane_.isMain) {
        row->addSpacing(4);
    }
    // Comes last because it fills the buttons that exist by now and reads the menu attached to
    // more_.
    retranslate();
}

// The member pointer names the flag to invert, so one function serves visibility, mute and lock.
// The solo box is another class and is connected to toggle() directly.
QToolButton* TrackHeader::flagButton(const QString& key, bool TimelineTrack::* flag) {
    auto* button = compactButton(key, this);
    connect(button, &QToolButton::clicked, this, [this, flag] { toggle(flag); });
    return button;
}

// The main lane falls back to the default main record when it has none stored, so its buttons work
// before any setting was saved. The result is empty only on a lane that is neither main nor a
// track.
std::optional<TimelineTrack> TrackHeader::target() const {
    if (lane_.isMain) return lane_.mainTrack.value_or(TimelineTrack::defaultMain());
    return lane_.track;
}

// Inverts the flag in a copy and hands over the whole record. lane_ keeps the old value, so the
// icon does not change here.
void TrackHeader::toggle(bool TimelineTrack::* flag) {
    std::optional<TimelineTrack> track = target();
    if (!track || !actions_.updateTrack) return;
    (*track).*flag = !((*track).*flag);
    actions_.updateTrack(*track, std::nullopt);
}

QStringList TrackHeader::buttonKeys() const {
    QStringList keys;
    // The list follows the layout order and skips null pointers: an audio track gives "mute",
    // "solo-" with its id, "lock", "more".
    for (QWidget* button : {static_cast<QWidget*>(visibility_), static_cast<QWidget*>(mute_),
                            static_cast<QWidget*>(solo_), static_cast<QWidget*>(lock_), static_cast<QWidget*>(more_)}) {
        if (button) keys << button->objectName();
    }
    return keys;
}

// An audio track gets rename, up, down, divider, mute, lock, divider, delete. A text track has
// "hide" in place of "mute", and a video track has both.
QStringList TrackHeader::contextMenuChoices(const TimelineLane& lane) {
    if (!lane.track) return {};
    QStringList choices{QStringLiteral("rename"), QStringLiteral("up"), QStringLiteral("down"), QString()};
    if (!isAudio(lane)) choices << QStringLiteral("hide");
    if (hasSound(lane)) choices << QStringLiteral("mute");
    choices << QStringLiteral("lock") << QString() << QStringLiteral("delete");
    return choices;
}

QStringList TrackHeader::moreMenuChoices(const TimelineLane& lane) {
    if (!lane.track) return {};
    return {QStringLiteral("rename"), QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("delete")};
}

// For a flag, the label names what a pick would do, not the present state: a hidden track reads
// showTrack(). An unknown or empty choice gives an empty string.
QString TrackHeader::choiceLabel(const QString& choice) const {
    const auto l10n = AppLocalizations::of(this);
    const TimelineTrack track = target().value_or(TimelineTrack{});
    if (choice == QLatin1String("rename")) return l10n->renameAction();
    if (choice == QLatin1String("up")) return l10n->moveLayerUp();
    if (choice == QLatin1String("down")) return l10n->moveLayerDown();
    if (choice == QLatin1String("delete")) return l10n->deleteTrack();
    if (choice == QLatin1String("hide")) return track.hidden ? l10n->showTrack() : l10n->hideTrack();
    if (choice == QLatin1String("mute")) return track.muted ? l10n->unmuteTrack() : l10n->muteTrack();
    if (choice == QLatin1String("lock")) return track.locked ? l10n->unlockTrack() : l10n->lockTrack();
    return {};
}

void TrackHeader::applyChoice(const QString& choice) {
    // The menus exist on track lanes only; the main lane's buttons reach toggle() without passing
    // here.
    if (!lane_.track) return;
    const QString id = lane_.track->id;
    if (choice == QLatin1String("hide")) {
        toggle(&TimelineTrack::hidden);
    } else if (choice == QLatin1String("mute")) {
        toggle(&TimelineTrack::muted);
    } else if (choice == QLatin1String("lock")) {
        toggle(&TimelineTrack::locked);
    } else if (choice == QLatin1String("delete")) {
        if (actions_.deleteTrack) actions_.deleteTrack(id);
    } else if (choice == QLatin1String("up") || choice == QLatin1String("down")) {
        // The list runs bottom to top for the overlay lanes: a later index is a higher layer.
        const std::optional<int> index = actions_.trackIndex ? actions_.trackIndex(id) : std::nullopt;
        // The index is asked for at the moment of the pick, since the list may have changed after
        // this header was built. A track at 2 asks for 3 on "up" and 1 on "down". The target is
        // passed on without a range check.
        if (index && actions_.moveTrack) actions_.moveTrack(id, *index + (choice == QLatin1String("up") ? 1 : -1));
    } else if (choice == QLatin1String("rename")) {
        promptRename();
    }
}

void TrackHeader::rename(const QString& name) {
    if (!lane_.track || !actions_.updateTrack) return;
    actions_.updateTrack(lane_.track->copyWith({.name = name.trimmed()}), std::nullopt);
}

// Needs a lane with a track, which applyChoice() has checked before calling.
void TrackHeader::promptRename() {
    const auto l10n = AppLocalizations::of(this);
    // The prompt answers later, and the owner may have replaced the header by then, so the
    // continuation tests this guarded pointer before using it. An answer without a value leaves
    // the name alone.
    QPointer<TrackHeader> self(this);
    showTextPrompt(this, l10n->trackName(), QString(), lane_.track->name, l10n->renameAction())
        .then(this, [self](const std::optional<QString>& answer) {
            if (self && answer) self->rename(*answer);
        });
}

// The header is the menu's parent, so the menu goes with it at the latest.
QMenu* TrackHeader::buildMenu(const QStringList& choices) {
    auto* menu = new QMenu(this);
    // The dividers are 16 px high.
    menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; margin: 7px 8px 8px 8px; background: #34343C; }"));
    for (const QString& choice : choices) {
        if (choice.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(choiceLabel(choice));
        // A pick is recognised by this data and not by the shown text, so relabelling in another
        // language does not affect applyChoice().
        action->setData(choice);
        action->setObjectName(choice);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { applyChoice(action->data().toString()); });
    QPointer<QWidget> owner(this);
    // Read again at each opening, so the long-lived track menu follows a window whose direction
    // has changed since it was built.
    connect(menu, &QMenu::aboutToShow, menu, [menu, owner] {
        // Menus read as the window does, while the header itself stays left to right.
        if (owner) menu->setLayoutDirection(owner->window()->layoutDirection());
    });
    return menu;
}

QMenu* TrackHeader::openContextMenu(const QPoint& globalPos) {
    const QStringList choices = contextMenuChoices(lane_);
    if (choices.isEmpty()) return nullptr;
    QMenu* menu = buildMenu(choices);
    menu->setObjectName(QStringLiteral("trackContextMenu"));
    // A new menu is built for each opening; without this attribute, closed ones would pile up as
    // children of the header.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Where it was asked to open; the platform may move it to fit the screen.
    menu->setProperty("anchor", globalPos);
    // popup() returns at once, so the caller gets a menu that is still open; the pointer must not
    // be kept past its closing.
    menu->popup(globalPos);
    return menu;
}

void TrackHeader::contextMenuEvent(QContextMenuEvent* event) {
    if (openContextMenu(event->globalPos())) event->accept();
}

void TrackHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), withAlpha(kOutline, 0.4));
}

QSize TrackHeader::sizeHint() const { return QSize(kWidth, int(lane_.height)); }

void TrackHeader::changeEvent(QEvent* event) {
    // The catalogue is fetched for this widget, so the texts are made again after a move to
    // another parent as well as after a language change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

void TrackHeader::showEvent(QShowEvent* event) {
    retranslate();
    QWidget::showEvent(event);
}

// Works from lane_ alone and can run any number of times. Buttons that this lane lacks are
// skipped.
void TrackHeader::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const TimelineTrack track = target().value_or(TimelineTrack{});
    if (visibility_) {
        // The icon shows the present state and the tooltip the action: a hidden track has the
        // "visibility_off" icon with the text for showing it. Mute and lock follow the same
        // pattern.
        visibility_->setIcon(timelineGlyph(track.hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        visibility_->setToolTip(choiceLabel(QStringLiteral("hide")));
    }
    if (mute_) {
        mute_->setIcon(timelineGlyph(track.muted ? QStringLiteral("volume_off") : QStringLiteral("volume_up")));
        mute_->setToolTip(choiceLabel(QStringLiteral("mute")));
    }
    if (solo_) {
        solo_->setSoloed(track.solo);
        solo_->setToolTip(track.solo ? l10n->unsoloAction() : l10n->soloTrack());
    }
    if (lock_) {
        lock_->setIcon(timelineGlyph(track.locked ? QStringLiteral("lock") : QStringLiteral("lock_open")));
        lock_->setToolTip(choiceLabel(QStringLiteral("lock")));
    }
    if (more_) {
        more_->setToolTip(l10n->trackOptions());
        // Only the track menu outlives a language change and needs new texts; the right-click menu
        // gets its labels whenever it is built.
        for (QAction* action : more_->menu()->actions()) action->setText(choiceLabel(action->data().toString()));
    }
}

}  // namespace cutloom
