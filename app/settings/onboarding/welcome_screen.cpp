/*
 * Builds the stepped intro page and drives it. Buttons, keys and the step indicator all end in
 * goToStep, which records the step and its direction, restarts the loop and lets refresh write the
 * texts, button states and illustration. Meanwhile the loop animation passes its value to the
 * illustration in the card. A language choice is just stored: the settings signal updates the
 * pill, and change events make refresh rewrite the texts. build has to run before the first
 * refresh, which uses its widgets.
 */
#include "app/settings/onboarding/welcome_screen.h"

#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/settings/onboarding/intro_arts.h"
#include "app/settings/onboarding/intro_controls.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/brand_logo.h"
#include "app/ui/dialogs.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/slide_in.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace cutloom {

namespace {
QPushButton* textButton(const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The border is 2 pixels wide without focus too, only transparent, so gaining focus changes a
    // colour and does not shift the text.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgba(255, 255, 255, 179); background: transparent; border: 2px solid transparent;"
        " border-radius: 8px; padding: 6px 10px; font-size: 14px; font-weight: 600; }"
        "QPushButton:hover { color: white; }"
        "QPushButton:focus { border-color: rgba(255, 255, 255, 230); }"));
    return button;
}
}  // namespace

WelcomeScreen::WelcomeScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), settings_(container.read(shellSettingsProvider)), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("introStage"));
    setFocusPolicy(Qt::StrongFocus);
    loop_ = new QVariantAnimation(this);
    loop_->setStartValue(0.0);
    loop_->setEndValue(1.0);
    loop_->setDuration(kLoopMs);
    // -1 repeats until stop is called.
    loop_->setLoopCount(-1);
    // Only the illustration follows the loop; the texts and buttons change with the step alone.
    connect(loop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (IntroArt* a = art()) {
            a->setT(value.toDouble());
            // The card draws the illustration itself, so a new t becomes visible when the card
            // repaints.
            card_->update();
        }
    });
    build();
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("locale")) {
            pill_->setLanguage(settings_->locale());
        }
    });
    // Needs the widgets from build and the end values of loop_, since the first illustration is
    // created at the loop's current value.
    refresh(true);
    loop_->start();
}

// Stops the ticks while the members their handler reads still exist; the animation is a child
// object and is deleted later, by the base class.
WelcomeScreen::~WelcomeScreen() { loop_->stop(); }

void WelcomeScreen::build() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("introPage"));
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 18, 24, 0);
    outer->setSpacing(0);

    // Header: the logo with the name, the language pill and skip.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* logo = new BrandLogo(30, true, page);
    logo->setObjectName(QStringLiteral("brandLogo"));
    header->addWidget(logo);
    header->addStretch(1);
    // The callback only stores the choice. The pill is set again from the stored locale by the
    // changed handler in the constructor.
    pill_ = new LanguagePill(settings_->locale(), [this](const QString& code) { changeLanguage(code); }, page);
    header->addWidget(pill_);
    skip_ = textButton(QStringLiteral("introSkip"), page);
    // kSteps is one past the last index, so skip takes the same completion branch as the start
    // button.
    connect(skip_, &QPushButton::clicked, this, [this] { goToStep(kSteps); });
    header->addWidget(skip_);
    outer->addLayout(header);

    // The centred column, scrolling when the window is too low for it.
    const CentredColumn centred = centredScrollingColumn(QStringLiteral("introScroll"), QStringLiteral("introContent"),
                                                         kMaxColumnWidth, QMargins(0, 16, 0, 24), true, page);
    QWidget* holder = centred.holder;
    QVBoxLayout* column = centred.column;
    column->addStretch(1);

    // IntroStepIndicator has its own kSteps; it has to stay equal to the one of this class, or
    // segments and steps no longer match.
    indicator_ = new IntroStepIndicator(0, [this](int step) { goToStep(step); }, holder);
    column->addWidget(indicator_);
    column->addSpacing(10);
    counter_ = plainLabel(holder);
    counter_->setObjectName(QStringLiteral("introCounter"));
    theme::setTextStyle(counter_, 12, 500, QColor(255, 255, 255, 138));
    column->addWidget(counter_);
    column->addSpacing(14);

    auto* slideContent = new QWidget();
    auto* slideColumn = new QVBoxLayout(slideContent);
    slideColumn->setContentsMargins(0, 0, 0, 0);
    slideColumn->setSpacing(10);
    title_ = plainLabel(slideContent);
    title_->setObjectName(QStringLiteral("introTitle"));
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 28, 800, Qt::white);
    slideColumn->addWidget(title_);
    body_ = plainLabel(slideContent);
    body_->setObjectName(QStringLiteral("introBody"));
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    body_->setStyleSheet(QStringLiteral("font-size: 16px; color: rgba(255, 255, 255, 179);"));
    // A fixed box, so that texts of different lengths do not move the illustration.
    body_->setFixedHeight(66);
    slideColumn->addWidget(body_);
    slideColumn->addSpacing(8);
    card_ = new IntroImageCard(slideContent);
    slideColumn->addWidget(card_);
    // 0 and true match the initial step_ and forward_; later values arrive through setKey in
    // goToStep.
    slide_ = new SlideIn(slideContent, 0, true, holder);
    column->addWidget(slide_);
    column->addSpacing(22);

    auto* footer = new QHBoxLayout;
    back_ = textButton(QStringLiteral("introBack"), holder);
    connect(back_, &QPushButton::clicked, this, [this] { back(); });
    footer->addWidget(back_);
    footer->addStretch(1);
    // The primary button: next with the forward arrow, on the last step start with the rocket.
    next_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("arrow_forward")), [this] { next(); }, holder);
    next_->setObjectName(QStringLiteral("introNext"));
    start_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("rocket_launch")), [this] { next(); }, holder);
    start_->setObjectName(QStringLiteral("introStart"));
    for (GradientActionButton* button : {next_, start_}) {
        button->setIconAfterLabel(true);
        button->setSolidFill(theme::accent);
        footer->addWidget(button);
    }
    column->addLayout(footer);
    column->addStretch(1);
    outer->addWidget(centred.scroll, 1);

    // Painted with the page, not on an OpenGL layer, as every first-run stage.
    auto* backdrop = new AnimatedBackdrop(page, this, AnimatedBackdrop::Layer::painted);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(backdrop);
}

GradientActionButton* WelcomeScreen::primaryButton() const { return step_ == kSteps - 1 ? start_ : next_; }

// The cast holds because refresh alone fills the card, with what introArtForStep returns. Null
// until build has made the card and refresh has filled it.
IntroArt* WelcomeScreen::art() const { return static_cast<IntroArt*>(card_ ? card_->child() : nullptr); }

// Rewrites all that depends on the step or the language. With newArt false the present
// illustration stays, which goToStep uses when the step is unchanged.
void WelcomeScreen::refresh(bool newArt) {
    const auto l10n = AppLocalizations::of(this);
    // Both arrays are indexed by step_. An entry left out would still compile and show an empty
    // text for the last step, so a new step needs a title and a body here.
    const QString titles[kSteps] = {l10n->importFromAnywhere(), l10n->clippingMadeEasy(), l10n->fullProfessionalEditor(),
                                    l10n->unlimitedExports4k(), l10n->freeUnlimitedTranscripts(), l10n->offlineAndPrivate(),
                                    l10n->aiWhenYouWantIt()};
    const QString bodies[kSteps] = {l10n->importFromAnywhereBody(), l10n->introAutoReframeBody(),
                                    l10n->fullProfessionalEditorBody(), l10n->introNoCostBody(),
                                    l10n->introTranscriptsBody(), l10n->offlineAndPrivateBody(),
                                    l10n->aiFindsBestMomentsBody()};
    title_->setText(titles[step_]);
    body_->setText(bodies[step_]);
    // Digits alone read left to right: a right-to-left mark keeps the counter at the reading start.
    const bool rtlPage = layoutDirection() == Qt::RightToLeft;
    counter_->setText((rtlPage ? QStringLiteral("\u200F") : QString()) + l10n->introStepCounter(step_ + 1, kSteps));
    skip_->setText(l10n->skipAction());
    skip_->setVisible(step_ < kSteps - 1);
    back_->setText(l10n->back());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The back arrow points against the reading direction, so the right-to-left page takes the
    // icon that points right.
    back_->setIcon(materialIcon(rtl ? u"arrow_forward" : u"arrow_back", QColor(255, 255, 255, 179)));
    back_->setVisible(step_ > 0);
    const bool last = step_ == kSteps - 1;
    next_->setLabel(l10n->next());
    start_->setLabel(l10n->getStarted());
    // The focus follows the primary button when it changes under it.
    const bool primaryFocused = next_->hasFocus() || start_->hasFocus();
    next_->setVisible(!last);
    start_->setVisible(last);
    if (primaryFocused) (last ? start_ : next_)->setFocus(Qt::OtherFocusReason);
    indicator_->setStep(step_);
    if (newArt) {
        // Starts at the loop's current value, so a language change in mid-loop replaces the labels
        // without setting the motion back.
        card_->setChild(introArtForStep(step_, loop_->currentValue().toDouble(), card_));
    }
}

void WelcomeScreen::restartLoop() {
    // start does nothing on a running animation, hence the stop first. Rewinding makes
    // currentValue 0 at once, which refresh relies on when it creates the next illustration.
    loop_->stop();
    loop_->setCurrentTime(0);
    loop_->start();
}

void WelcomeScreen::goToStep(int step) {
    if (step >= kSteps) {
        // Complete: the completion action runs once, however many presses arrive before the gate
        // moves on.
        if (!done_) {
            // Set before the call, so a press or a nested goToStep during onDone_ finds it already
            // true. step_ is left as it is.
            done_ = true;
            if (onDone_) onDone_();
        }
        return;
    }
    // Reached by back on the first step, which asks for -1.
    if (step < 0) {
        return;
    }
    const bool changed = step != step_;
    // Compared before step_ is overwritten: from 2 to 5 is forward, from 5 to 2 is not, and the
    // same step again counts as not forward.
    forward_ = step_ < step;
    step_ = step;
    slide_->setKey(step_, forward_);
    // Before refresh, so that a new illustration is created at 0 and not at the old loop position.
    restartLoop();
    refresh(changed);
    if (!changed) {
        if (IntroArt* a = art()) {
            // The same step keeps its illustration, so it is set back to the start by hand.
            a->setT(0);
            card_->update();
        }
    }
}

void WelcomeScreen::changeLanguage(const QString& code) {
    // The copied pointer lets the write hold the settings itself, without relying on this screen.
    const auto settings = settings_;
    runWithErrorNotice(this, [settings, code] { return settings->set(QStringLiteral("locale"), code); });
}

void WelcomeScreen::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad arrives with KeypadModifier, so that one is let through;
    // combinations with Shift, Ctrl or Alt go on to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: next(); return;
        case Qt::Key_Right: rtl ? back() : next(); return;
        case Qt::Key_Left: rtl ? next() : back(); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void WelcomeScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        // The step stays; its texts and its illustration's labels follow the new language.
        if (card_) refresh(true);
    }
    QWidget::changeEvent(event);
}

void WelcomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus on each showing, so the arrow keys and Enter work without a click first.
    setFocus(Qt::OtherFocusReason);
}

}  // namespace cutloom
