#include "app/editor/panels/beats/beat_panel.h"

#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {
constexpr qint64 kShortestReelFitMs = 3000;
}  // namespace

BeatPanel::BeatPanel(EditorController& controller, const QString& clipId, BeatPanelState::Services services,
                     QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    if (!services.askLength) {
        services.askLength = [this](const QString& initial) -> QFuture<std::optional<QString>> {
            const AppLocalizationsPtr l10n = AppLocalizations::of(this);
            return showTextPrompt(this, l10n->remixDuration(), l10n->secondsLabel(), initial);
        };
    }
    state_ = new BeatPanelState(controller, clipId, std::move(services), this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &BeatPanelState::changed, this, &BeatPanel::scheduleRebuild);
    connect(&controller, &EditorController::changed, this, &BeatPanel::scheduleRebuild);
    rebuild();
}

void BeatPanel::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        rebuild();
    });
}

void BeatPanel::rebuild() {
    if (!controller_) return;
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    if (!l10n) return;
    // The window's focus (also while a prompt of the panel is in front): a control of the old
    // content, or the panel itself holding it for a control that was disabled.
    QWidget* focused = window()->focusWidget();
    QString focusedName =
        content_ != nullptr && focused != nullptr && content_->isAncestorOf(focused) ? focused->objectName() : QString();
    if (focusedName.isEmpty() && focused == this) focusedName = focusReturnsTo_;
    focusReturnsTo_.clear();
    // Hiding the focused control would hand the focus to whatever comes next, out of the pane as
    // likely as not: the panel holds it while the controls are made anew.
    if (!focusedName.isEmpty()) setFocus(Qt::OtherFocusReason);
    if (content_ != nullptr) {
        content_->hide();
        content_->deleteLater();
    }
    progress_ = nullptr;
    fitReel_ = fitLength_ = restore_ = markAll_ = markFourth_ = snap_ = nullptr;
    statusHint_ = nullptr;

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const bool busy = state_->busy();
    if (busy) {
        progress_ = new QProgressBar;
        progress_->setRange(0, 0);
        progress_->setTextVisible(false);
        progress_->setFixedHeight(4);
        column->addWidget(progress_);
    }
    column->addWidget(new PanelSectionTitle(l10n->musicRemix()));
    const qint64 remaining = state_->remainingMs();
    const std::optional<AudioClip> clip = state_->clip();
    QPointer<BeatPanelState> state(state_);
    std::vector<std::pair<QString, std::function<void()>>> fitting{
        {l10n->fitEndReel(formatTimeLabel(std::max<qint64>(remaining, 0), false)),
         [state, remaining] {
             if (state) state->fitMusicToLength(remaining);
         }},
        {l10n->remixDuration(), [state] {
             if (state) state->askFitLength();
         }}};
    const bool remixed = clip && !clip->remixRanges.empty();
    if (remixed) {
        fitting.emplace_back(l10n->removeRemix(), [state] {
            if (state) state->restore();
        });
    }
    auto* fitRow = new ActionButtonRow(std::move(fitting));
    fitReel_ = fitRow->buttons().at(0);
    fitLength_ = fitRow->buttons().at(1);
    fitReel_->setObjectName(QStringLiteral("fitToReel"));
    fitLength_->setObjectName(QStringLiteral("fitToLength"));
    fitReel_->setEnabled(!busy && remaining >= kShortestReelFitMs);
    fitLength_->setEnabled(!busy);
    if (remixed) {
        restore_ = fitRow->buttons().at(2);
        restore_->setObjectName(QStringLiteral("restoreRemix"));
    }
    column->addWidget(fitRow);
    column->addWidget(new PanelHint(l10n->cutBeatsJoinedSimilar()));
    auto* markRow = new ActionButtonRow({{l10n->markBeats(), [state] {
                                              if (state) state->markBeats(1);
                                          }},
                                         {l10n->markBars(), [state] {
                                              if (state) state->markBeats(4);
                                          }},
                                         {l10n->snapClipCutsBeats(), [state] {
                                              if (state) state->snapCuts();
                                          }}});
    markAll_ = markRow->buttons().at(0);
    markFourth_ = markRow->buttons().at(1);
    snap_ = markRow->buttons().at(2);
    markAll_->setObjectName(QStringLiteral("markEveryBeat"));
    markFourth_->setObjectName(QStringLiteral("markFourthBeat"));
    snap_->setObjectName(QStringLiteral("snapCuts"));
    markAll_->setEnabled(!busy);
    markFourth_->setEnabled(!busy);
    snap_->setEnabled(!busy && !controller_->document().beatMarkers.empty());
    column->addWidget(markRow);
    if (state_->status()) {
        statusHint_ = new PanelHint(*state_->status());
        statusHint_->setObjectName(QStringLiteral("beatStatus"));
        column->addWidget(statusHint_);
    }
    column_->addWidget(content_);
    // A new result line (a count, a plan) is scrolled into sight: it comes below the buttons, at the
    // end of the inspector.
    const QString shownStatus = state_->status().value_or(QString());
    if (!shownStatus.isEmpty() && shownStatus != lastStatus_) {
        QTimer::singleShot(0, statusHint_, [hint = QPointer<QWidget>(statusHint_)] {
            if (!hint) return;
            // The new line's place and the scrolled height once the layouts have taken it in.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (QWidget* up = hint ? hint->parentWidget() : nullptr; up != nullptr; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    scroll->ensureWidgetVisible(hint, 0, 8);
                    return;
                }
            }
        });
    }
    lastStatus_ = shownStatus;
    if (!focusedName.isEmpty()) {
        QWidget* again = content_->findChild<QWidget*>(focusedName);
        // Restore goes once the clip plays straight again: the fit buttons come before it.
        if (again == nullptr) again = fitLength_;
        if (again->isEnabled()) {
            again->setFocus(Qt::OtherFocusReason);
        } else {
            // Disabled while busy: it gets the focus back once it can take it.
            focusReturnsTo_ = focusedName;
        }
    }
}

void BeatPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) scheduleRebuild();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
