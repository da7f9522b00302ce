/*
 * Shows one tool as a row of icon, name, state text and either a ready mark or an action, with its
 * download job on a line beneath. The constructor builds the widgets once and ends by applying an
 * empty State. After that setState drives the card: it stores a copy, decides what is visible,
 * passes the jobs to the SetupJobLine and lets retranslate fill in the texts. changeEvent reuses
 * that stored copy, so a language change needs no call from the owner to redraw the card.
 */
#include "app/tools/tool_status_card.h"

#include "app/l10n/localizations.h"
#include "app/tools/setup_job_progress.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {
constexpr int kIcon = 20;
constexpr int kGap = 12;
}

// `key` ends the object names set here, so cards that share a parent need different keys to be
// found by name.
ToolStatusCard::ToolStatusCard(const QString& key, const QString& name, std::function<void()> onAction,
                               std::function<void(const QString&)> onCancel, std::function<void(const QString&)> onRetry,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tool-") + key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kGap);
    icon_ = plainLabel(this);
    icon_->setObjectName(QStringLiteral("icon-") + key);
    icon_->setFixedSize(kIcon, kIcon);
    line->addWidget(icon_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    name_ = new DirectionLabel(this);
    name_->setObjectName(QStringLiteral("name-") + key);
    theme::setTextStyle(name_, 14, 600, Qt::white);
    name_->setText(name);
    texts->addWidget(name_);
    text_ = new DirectionLabel(this);
    text_->setObjectName(QStringLiteral("state-") + key);
    text_->setWordWrap(true);
    texts->addWidget(text_);
    line->addLayout(texts, 1);

    ready_ = plainLabel(this);
    ready_->setObjectName(QStringLiteral("ready-") + key);
    theme::setTextColour(ready_, theme::green);
    line->addWidget(ready_, 0, Qt::AlignVCenter);
    actionText_ = plainLabel(this);
    actionText_->setObjectName(QStringLiteral("actionText-") + key);
    theme::setTextColour(actionText_, theme::green);
    line->addWidget(actionText_, 0, Qt::AlignVCenter);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("action-") + key);
    button_->setFlat(true);
    button_->setAutoDefault(true);  // Enter and Return as well as Space
    // An empty callback is allowed: the click then does nothing.
    connect(button_, &QPushButton::clicked, this, [onAction = std::move(onAction)] {
        if (onAction) onAction();
    });
    line->addWidget(button_, 0, Qt::AlignVCenter);
    column->addLayout(line);

    jobLine_ = new SetupJobLine(key, std::move(onCancel), std::move(onRetry), this);
    // Under the name: the indent is at the start of the line in either reading direction.
    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    // 20 + 12 = 32 pixels, the icon plus the gap after it, so the job line starts level with the
    // name.
    under->addSpacing(kIcon + kGap);
    under->addWidget(jobLine_, 1);
    column->addLayout(under);
    // Has to come last: setState uses the labels, the button and jobLine_, which must all exist by
    // then.
    setState(State{});
}

void ToolStatusCard::setState(const State& state) {
    state_ = state;
    const bool busy = state_.job.has_value();
    // A running job wins over an earlier failure, so the caller may pass both; only the stored
    // copy is cleared.
    if (busy) state_.failed.reset();
    icon_->setPixmap(state_.found ? shellIcon(QStringLiteral("check_circle"), theme::green, true).pixmap(kIcon, kIcon)
                                  : shellIcon(QStringLiteral("error_outline"), theme::orange).pixmap(kIcon, kIcon));
    theme::setTextStyle(text_, 12, 400, state_.found ? QColor(255, 255, 255, 138) : theme::orange);
    // A running or failed download has its own line; the action waits until it is over.
    const bool actionShown = !busy && !state_.failed;
    button_->setVisible(actionShown && state_.action == Action::button);
    actionText_->setVisible(actionShown && state_.action == Action::text);
    // A found tool that still offers an action shows that action instead of the ready mark.
    ready_->setVisible(state_.found && state_.action == Action::none && !busy && !state_.failed);
    jobLine_->setJobs(state_.job, state_.failed);
    retranslate();
}

// Only the ready and not-found wording is looked up again here. The other texts come from state_
// as they were given, so new wording for them needs another setState.
void ToolStatusCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    // The general not-found text stands in only when missingText is unset; one set to an empty
    // string shows as empty.
    text_->setText(state_.found ? state_.foundText : state_.missingText.value_or(l10n->notFoundState()));
    ready_->setText(l10n->readyLabel());
    button_->setText(state_.actionLabel);
    actionText_->setText(state_.actionLabel);
}

void ToolStatusCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
