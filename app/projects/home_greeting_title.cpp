/*
 * Stacks two labels in a column and fills them from the catalogue that AppLocalizations finds for
 * this widget. The constructor styles them and sets the first texts; later language and parent
 * changes run the same retranslate() again.
 */
#include "app/projects/home_greeting_title.h"

#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace cutloom {

HomeGreetingTitle::HomeGreetingTitle(QWidget* parent)
    : QWidget(parent), greeting_(new DirectionLabel(this)), subtitle_(new DirectionLabel(this)) {
    setObjectName(QStringLiteral("homeGreetingTitle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    greeting_->setObjectName(QStringLiteral("homeGreeting"));
    greeting_->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800;"));
    subtitle_->setObjectName(QStringLiteral("homeGreetingSubtitle"));
    subtitle_->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    column->addWidget(greeting_);
    column->addWidget(subtitle_);
    retranslate();
}

void HomeGreetingTitle::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    greeting_->setText(l10n->hiThere());
    subtitle_->setText(l10n->whatWillMakeToday());
}

void HomeGreetingTitle::changeEvent(QEvent* event) {
    // A new parent can place the widget in another catalogue scope, so reparenting reads the texts
    // again just as a language change does.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
