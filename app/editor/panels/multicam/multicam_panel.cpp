/*
 * Draws the multicam section for one segment, and builds it anew whenever the state or the
 * controller reports a change. Their signals go to scheduleRebuild, which merges those of one turn
 * of the event loop into a single rebuild. That replaces the content widget and reads the group,
 * busy flag and status afresh, so buttons are not updated in place. Clicks call the state or the
 * controller, and the resulting signals lead back to a rebuild. The panel also supplies the
 * default angle picker, as a future that finishes with the dialog.
 */
#include "app/editor/panels/multicam/multicam_panel.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/angle_picker_dialog.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/material_icons.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

MulticamPanel::MulticamPanel(EditorController& controller, const QString& segmentId, std::function<qint64()> playheadMs,
                             MulticamPanelState::Services services, QWidget* parent)
    : QWidget(parent), controller_(&controller), segmentId_(segmentId), playheadMs_(std::move(playheadMs)) {
    // Filled in before the services are moved into the state. Capturing the panel works because
    // the state is its child and goes away with it.
    if (!services.pickAngles) {
        services.pickAngles = [this](const std::vector<MediaAsset>& candidates) { return showPicker(candidates); };
    }
    state_ = new MulticamPanelState(controller, segmentId, std::move(services), this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &MulticamPanelState::changed, this, &MulticamPanel::scheduleRebuild);
    connect(&controller, &EditorController::changed, this, &MulticamPanel::scheduleRebuild);
    // The first view is built before the sources are known, so titles fall back to ids and adding
    // angles is disabled. When loadAssets succeeds, its changed signal brings the next rebuild.
    rebuild();
    state_->loadAssets();
}

void MulticamPanel::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled while it runs queues another one
        // instead of being lost.
        rebuildQueued_ = false;
        rebuild();
    });
}

void MulticamPanel::rebuild() {
    if (!controller_) return;
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    if (!l10n) return;
    // The focus stays in the panel across a rebuild: on the control of the same name when it is
    // still there and enabled, else on the first one that is, else on the panel itself, so that
    // the editor's keys (1-9 among them) keep working after a busy spell took the buttons away.
    // (The window's focus widget: while a dialog is in front it is not the application's.)
    QWidget* focused = window()->focusWidget();
    const bool hadFocus = focused != nullptr && (focused == this || (content_ != nullptr && content_->isAncestorOf(focused)));
    const QString focusedName = hadFocus && focused != this ? focused->objectName() : QString();
    // The panel takes the focus before the old content is hidden, because Qt moves the focus on
    // when a focused widget is hidden, and it could leave the panel.
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    if (content_ != nullptr) {
        content_->hide();
        content_->deleteLater();
    }
    // These point into the content that is about to be deleted. A control that the new view does
    // not have stays null, which the focus search below relies on.
    chips_.clear();
    progress_ = nullptr;
    autoSwitch_ = ungroup_ = addAngles_ = nullptr;
    statusHint_ = nullptr;

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (state_->busy()) {
        progress_ = new QProgressBar;
        // A range of 0 to 0 makes Qt draw a bar with no set progress, as the work reports no
        // percentage.
        progress_->setRange(0, 0);
        progress_->setTextVisible(false);
        progress_->setFixedHeight(4);
        column->addWidget(progress_);
    }
    const std::optional<ReelSegment> segment = state_->segment();
    const std::optional<MulticamSync>& group = controller_->document().multicamSync;
    // The segment may be gone from the reel, there may be no group, or the group may not include
    // this segment's source; each case leads to the add view.
    if (segment && group && group->hasAngle(segment->assetId)) {
        column->addWidget(new PanelHint(l10n->switchAnglesPlayheadKeys(state_->displayTitle(group->masterId))));
        auto* chipRow = new QWidget;
        auto* flow = new FlowLayout(6, chipRow);
        flow->setContentsMargins(0, 0, 0, 0);
        const QStringList angles = group->angleIds();
        for (int i = 0; i < angles.size(); ++i) {
            const QString id = angles.at(i);
            auto* chip = new QPushButton(QString::number(i + 1) + QLatin1Char(' ') + state_->displayTitle(id));
            // The name follows the position and not the angle's id, so a restored focus lands on
            // the chip with the same number.
            chip->setObjectName(QStringLiteral("angleChip%1").arg(i + 1));
            chip->setCheckable(true);
            chip->setChecked(id == segment->assetId);
            // The theme's chip: the shown angle is marked (a stylesheet of its own hid the mark).
            chip->setProperty("role", QStringLiteral("chip"));
            connect(chip, &QPushButton::clicked, this, [this, id, chip] {
                // Qt has already flipped the checkable chip when clicked arrives, so this undoes
                // the flip.
                chip->setChecked(!chip->isChecked());  // the rebuild shows what the switch did
                if (controller_) controller_->switchMulticamAngle(playheadMs_ ? playheadMs_() : 0, id);
                // Asked for explicitly, so the chips are refreshed even when the switch changes
                // nothing and no signal comes.
                scheduleRebuild();
            });
            flow->addWidget(chip);
            chips_.append(chip);
        }
        column->addWidget(chipRow);
        QPointer<MulticamPanelState> state(state_);
        QPointer<EditorController> controller(controller_);
        auto* actions = new ActionButtonRow({{l10n->autoSwitchSpeaker(), [state] {
                                                  if (state) state->runAutoSwitch();
                                              }},
                                             {l10n->ungroup(), [controller] {
                                                  if (controller) controller->setMulticamGroup(std::nullopt);
                                              }}});
        // The indexes follow the order of the list above: auto-switch first, then ungroup.
        autoSwitch_ = actions->buttons().at(0);
        ungroup_ = actions->buttons().at(1);
        autoSwitch_->setObjectName(QStringLiteral("autoSwitch"));
        ungroup_->setObjectName(QStringLiteral("ungroup"));
        autoSwitch_->setEnabled(!state_->busy());
        column->addWidget(actions);
    } else {
        column->addWidget(new PanelHint(l10n->addOtherCamerasSameTake()));
        addAngles_ = new QPushButton(materialIcon(u"add", Qt::white), l10n->addAnotherCamera());
        addAngles_->setObjectName(QStringLiteral("addAngles"));
        addAngles_->setProperty("role", QStringLiteral("outlined"));
        // The picker's candidates come from the loaded sources, so with none there is nothing to
        // offer.
        addAngles_->setEnabled(!state_->busy() && !state_->assets().empty());
        QPointer<MulticamPanelState> state(state_);
        connect(addAngles_, &QPushButton::clicked, this, [state] {
            if (state) state->addAngles();
        });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(addAngles_);
        row->addStretch(1);
        column->addLayout(row);
    }
    if (state_->status()) {
        statusHint_ = new PanelHint(*state_->status());
        statusHint_->setObjectName(QStringLiteral("multicamStatus"));
        column->addWidget(statusHint_);
    }
    column_->addWidget(content_);
    content_->show();
    if (hadFocus) {
        QWidget* again = focusedName.isEmpty() ? nullptr : content_->findChild<QWidget*>(focusedName);
        if (again == nullptr || !again->isEnabled()) {
            again = nullptr;
            QList<QWidget*> controls;
            for (QPushButton* chip : chips_) controls << chip;
            // Only one of the two views exists at a time, so some of these are null and the loop
            // skips them. Chips come first, so they are preferred over the action buttons.
            controls << addAngles_ << autoSwitch_ << ungroup_;
            for (QWidget* control : controls) {
                if (control != nullptr && control->isEnabled()) {
                    again = control;
                    break;
                }
            }
        }
        // If no control qualifies, the focus stays on the panel, where it was put before the old
        // content went.
        if (again != nullptr) again->setFocus(Qt::OtherFocusReason);
    }
}

QFuture<std::optional<QStringList>> MulticamPanel::showPicker(const std::vector<MediaAsset>& candidates) {
    // QPromise cannot be copied, so it is shared: the finished handler keeps it alive after this
    // function has returned its future.
    auto promise = std::make_shared<QPromise<std::optional<QStringList>>>();
    promise->start();
    // The dialog belongs to the window and not to the content, so a rebuild behind it does not
    // delete it.
    auto* dialog = new AnglePickerDialog(candidates, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(layoutDirection());
    connect(dialog, &QDialog::finished, dialog, [dialog, promise](int result) {
        // Dismissing the dialog gives no value, while accepting gives the list, which may be
        // empty. The ids are read here, before the dialog is deleted on close.
        promise->addResult(result == QDialog::Accepted ? std::optional(dialog->chosenIds()) : std::nullopt);
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

void MulticamPanel::changeEvent(QEvent* event) {
    // The texts are fixed when the controls are created, so a new language needs a new view.
    if (event->type() == QEvent::LanguageChange) scheduleRebuild();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
