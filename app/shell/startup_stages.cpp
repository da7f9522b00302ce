#include "app/shell/startup_stages.h"

#include "app/l10n/localizations.h"
#include "app/shell/language_proposal.h"
#include "app/shell/providers.h"
#include "app/ui/shared_controls.h"
#include "app/data/shell_settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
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
        title_ = new QLabel(this);
        title_->setProperty("role", QStringLiteral("title"));
        title_->setAlignment(Qt::AlignCenter);
        column->addWidget(title_);
        line_ = new QLabel(this);
        line_->setProperty("role", QStringLiteral("secondary"));
        line_->setAlignment(Qt::AlignCenter);
        line_->setWordWrap(true);
        column->addWidget(line_);
        column->addSpacing(20);
        button_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("chevron_right")), [onDone] { onDone(); }, this);
        button_->setObjectName(QStringLiteral("stageDone"));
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

    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("languageTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("languageHint"));
    hint->setProperty("role", QStringLiteral("secondary"));
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addSpacing(18);
    auto* grid = new QGridLayout();
    int i = 0;
    for (const auto& [code, name] : uiLanguageOptions()) {
        auto* button = new QPushButton(name, this);
        button->setObjectName(QStringLiteral("language:") + code);
        button->setCheckable(true);
        button->setMinimumWidth(200);
        const QString c = code;
        connect(button, &QPushButton::clicked, this, [this, c] { pick(c); });
        grid->addWidget(button, i / 2, i % 2);
        ++i;
    }
    auto* gridHolder = new QWidget(this);
    gridHolder->setLayout(grid);
    column->addWidget(gridHolder, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto* done = new GradientActionButton(QString(), shellIcon(QStringLiteral("chevron_right")), [this] {
        if (onDone_) {
            onDone_();
        }
    }, this);
    done->setObjectName(QStringLiteral("stageDone"));
    column->addWidget(done, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retranslate();
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("locale")) {
            retranslate();
        }
    });

    // The country lookup: applied while the user has not picked.
    QPointer<LanguagePickerScreen> self(this);
    container.read(geoCountryProvider)->then(this, [self](std::optional<QString> country) {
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

void LanguagePickerScreen::propose(const std::optional<QString>& country) {
    settings_->set(QStringLiteral("locale"), resolveUiLanguage(country, localeName_, timeZoneName_));
}

void LanguagePickerScreen::pick(const QString& code) {
    picked_ = true;
    settings_->set(QStringLiteral("locale"), code);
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
        if (auto* button = findChild<QPushButton*>(QStringLiteral("language:") + option.first)) {
            button->setChecked(option.first == current && !settings_->value(QStringLiteral("locale")).isEmpty());
        }
    }
}

void LanguagePickerScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
