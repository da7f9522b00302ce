#include "app/shell/startup_stages.h"

#include "app/core/future_observer.h"

#include "app/l10n/localizations.h"
#include "app/shell/language_proposal.h"
#include "app/shell/providers.h"
#include "app/l10n/ui_languages.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/brand_logo.h"
#include "app/ui/dialogs.h"
#include "app/ui/flow_layout.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/slide_in.h"
#include "app/ui/theme.h"
#include "app/data/shell_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace cutloom {

namespace {
QMap<StartupStage, StageScreenBuilder>& stageBuilders() {
    static QMap<StartupStage, StageScreenBuilder> map;
    return map;
}

// The introduction and the set-up until their screens are registered: a title, a line and a button.
class SimpleStageScreen : public QWidget {
public:
    SimpleStageScreen(StartupStage stage, std::function<void()> onDone, QWidget* parent = nullptr)
        : QWidget(parent), stage_(stage) {
        setObjectName(stage == StartupStage::intro ? QStringLiteral("introStage") : QStringLiteral("setupStage"));
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        title_ = plainLabel(this);
        title_->setProperty("role", QStringLiteral("title"));
        title_->setAlignment(Qt::AlignCenter);
        column->addWidget(title_);
        line_ = plainLabel(this);
        line_->setProperty("role", QStringLiteral("secondary"));
        line_->setAlignment(Qt::AlignCenter);
        line_->setWordWrap(true);
        column->addWidget(line_);
        column->addSpacing(20);
        button_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("chevron_right")), [onDone] { onDone(); }, this);
        button_->setObjectName(QStringLiteral("stageDone"));
        button_->setIconAfterLabel(true);
        column->addWidget(button_, 0, Qt::AlignHCenter);
        column->addStretch(1);
        retranslate();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            retranslate();
        }
        QWidget::changeEvent(event);
    }

private:
    void retranslate() {
        const auto l10n = AppLocalizations::of(this);
        if (stage_ == StartupStage::intro) {
            title_->setText(l10n->hiThere());
            line_->setText(l10n->whatWillMakeToday());
        } else {
            title_->setText(l10n->setUpClipvane());
            line_->setText(l10n->componentsRequired());
        }
        button_->setLabel(l10n->continueAction());
    }
    StartupStage stage_;
    QLabel* title_;
    QLabel* line_;
    GradientActionButton* button_;
};
}  // namespace

void registerStageScreen(StartupStage stage, StageScreenBuilder builder) { stageBuilders().insert(stage, std::move(builder)); }

QWidget* buildStageScreenFor(StartupStage stage, std::function<void()> onDone, ProviderContainer& container) {
    const auto it = stageBuilders().constFind(stage);
    if (it != stageBuilders().constEnd()) {
        if (QWidget* screen = it.value()(stage, onDone, container)) {
            return screen;
        }
    }
    if (stage == StartupStage::language) {
        return new LanguagePickerScreen(container, std::move(onDone));
    }
    return new SimpleStageScreen(stage, std::move(onDone));
}

LanguagePickerScreen::LanguagePickerScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), settings_(container.read(shellSettingsProvider)), onDone_(std::move(onDone)) {
    setObjectName(QStringLiteral("languageStage"));
    const auto system = container.read(systemLocaleProvider);
    localeName_ = system->localeName;
    timeZoneName_ = system->timeZoneName;

    // The tiles' entrance: one 700 ms run, started when the screen first shows.
    entrance_ = new QVariantAnimation(this);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    entrance_->setDuration(kEntranceMs);

    // A centred column of at most 680, scrolling when the window is too low for it.
    // Tab goes from tile to tile (the area scrolls the focused one into view), not to the area.
    const CentredColumn centred = centredScrollingColumn(QStringLiteral("languageScroll"), QStringLiteral("languageContent"),
                                                         kMaxContentWidth, QMargins(24, 32, 24, 32), true);
    QScrollArea* scroll = centred.scroll;
    QWidget* columnHolder = centred.holder;
    QVBoxLayout* column = centred.column;
    column->addStretch(1);

    auto* brand = new BrandLogo(44, true, columnHolder);
    brand->setObjectName(QStringLiteral("brandLogo"));
    column->addWidget(brand, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    auto* title = plainLabel(columnHolder);
    title->setObjectName(QStringLiteral("languageTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 800; color: white;"));
    column->addWidget(title);
    column->addSpacing(8);
    auto* hint = plainLabel(columnHolder);
    hint->setObjectName(QStringLiteral("languageHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 15px; color: rgba(255, 255, 255, 153);"));
    column->addWidget(hint);
    column->addSpacing(28);

    auto* tiles = new QWidget(columnHolder);
    tiles->setObjectName(QStringLiteral("languageTiles"));
    auto* flow = new FlowLayout(12, tiles);
    flow->setCentred(true);
    int index = 0;
    for (const auto& [code, name] : uiLanguageOptions()) {
        auto* tile = new LanguageOptionTile(name, uiLanguageEnglishName(code));
        tile->setObjectName(QStringLiteral("language:") + code);
        const QString c = code;
        connect(tile, &QAbstractButton::clicked, this, [this, c] { pick(c); });
        flow->addWidget(new StaggeredSlideIn(entrance_, index++, tile, tiles));
    }
    column->addWidget(tiles);
    column->addSpacing(32);

    auto* done = new GradientActionButton(QString(), shellIcon(QStringLiteral("arrow_forward")), [this] {
        if (onDone_) {
            onDone_();
        }
    }, columnHolder);
    done->setObjectName(QStringLiteral("stageDone"));
    done->setIconAfterLabel(true);
    done->setSolidFill(theme::accent);
    column->addWidget(done, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Painted with the page, not on an OpenGL layer: the first screens a user meets must not depend
    // on the graphics driver, and the first OpenGL widget in a shown window makes Qt create that
    // window anew (it vanishes and comes back under the window manager).
    backdrop_ = new AnimatedBackdrop(scroll, this, AnimatedBackdrop::Layer::painted);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(backdrop_);

    // The keyboard starts on Continue: Enter goes on with the proposed language, Tab reaches the
    // tiles.
    setFocusProxy(done);
    retranslate();
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("locale")) {
            retranslate();
        }
    });

    // The country lookup: applied while the user has not picked (errors count as no answer).
    QPointer<LanguagePickerScreen> self(this);
    observeFuture(*container.read(geoCountryProvider)).then(this, [self](std::optional<QString> country) {
        if (self && country && !self->picked_) {
            self->countryApplied_ = true;
            self->propose(country);
        }
    });
    // After the first frame: the proposal from the system locale and the time zone.
    QTimer::singleShot(0, this, [this] {
        firstFrameDone_ = true;
        if (!picked_ && !countryApplied_) {
            propose(std::nullopt);
        }
    });
}

void LanguagePickerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (entrance_->state() == QAbstractAnimation::Stopped && entrance_->currentTime() == 0) {
        entrance_->start();
    }
}

void LanguagePickerScreen::propose(const std::optional<QString>& country) {
    settings_->set(QStringLiteral("locale"), resolveUiLanguage(country, localeName_, timeZoneName_));
}

void LanguagePickerScreen::pick(const QString& code) {
    picked_ = true;
    // The user's own choice: a store that fails (a read-only or full disk) says why; the language
    // in use stays and stays marked.
    const auto settings = settings_;
    runWithErrorNotice(this, [settings, code] { return settings->set(QStringLiteral("locale"), code); });
}

void LanguagePickerScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    if (auto* title = findChild<QLabel*>(QStringLiteral("languageTitle"))) {
        title->setText(l10n->chooseLanguage());
    }
    if (auto* hint = findChild<QLabel*>(QStringLiteral("languageHint"))) {
        hint->setText(l10n->canChangeAnyTime());
    }
    if (auto* done = findChild<GradientActionButton*>(QStringLiteral("stageDone"))) {
        done->setLabel(l10n->continueAction());
    }
    const QString current = settings_->locale();
    for (const auto& option : uiLanguageOptions()) {
        if (auto* button = findChild<LanguageOptionTile*>(QStringLiteral("language:") + option.first)) {
            // An unset `locale` reads as Indonesian, and so marks its tile.
            button->setChecked(option.first == current);
        }
    }
}

void LanguagePickerScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // Arabic picked: the tiles swap sides now, not at the next layout pass (every widget inside
        // already reads right to left when the screen hears of it).
        if (auto* tiles = findChild<QWidget*>(QStringLiteral("languageTiles")); tiles != nullptr && tiles->layout() != nullptr) {
            tiles->layout()->invalidate();
            tiles->layout()->activate();
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
