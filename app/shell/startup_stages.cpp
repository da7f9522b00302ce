#include "app/shell/startup_stages.h"

#include "app/core/future_observer.h"

#include "app/l10n/localizations.h"
#include "app/shell/language_proposal.h"
#include "app/shell/providers.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/data/shell_settings.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QHash>
#include <QMap>
#include <QPainter>
#include <QTextOption>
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

QString uiLanguageEnglishName(const QString& code) {
    static const QHash<QString, QString> names{
        {QStringLiteral("id"), QStringLiteral("Indonesian")}, {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ms"), QStringLiteral("Malay")},      {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},      {QStringLiteral("zh"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},      {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("pt"), QStringLiteral("Portuguese")},
    };
    return names.value(code);
}

LanguageOptionTile::LanguageOptionTile(const QString& nativeName, const QString& englishName, QWidget* parent)
    : QAbstractButton(parent), englishName_(englishName) {
    setText(nativeName);
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(nativeName + QStringLiteral(", ") + englishName);
}

void LanguageOptionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool hovered = underMouse();
    QColor fill = isChecked() ? QColor(0xFF, 0x4D, 0x6D, 40) : theme::surfaceHigh;
    if (hovered) {
        fill = fill.lighter(125);
    }
    p.setBrush(fill);
    p.setPen(isChecked() ? QPen(theme::accent, 2) : QPen(QColor(0x34, 0x34, 0x3C), 1));
    p.drawRoundedRect(tile, 12, 12);
    // The check mark sits at the end of the reading direction; the names take the rest.
    const int mark = 22;
    const int pad = 14;
    const QRect markRect = isRightToLeft() ? QRect(pad, (height() - mark) / 2, mark, mark)
                                           : QRect(width() - pad - mark, (height() - mark) / 2, mark, mark);
    QRect texts = rect().adjusted(pad, 8, -pad, -8);
    if (isRightToLeft()) {
        texts.setLeft(markRect.right() + 8);
    } else {
        texts.setRight(markRect.left() - 8);
    }
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accent);
        p.drawEllipse(markRect);
        QPen tick(Qt::white, 2.2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        const QPointF c = markRect.center();
        p.drawPolyline(QPolygonF{QPointF(c.x() - 5, c.y()), QPointF(c.x() - 1.5, c.y() + 3.5), QPointF(c.x() + 5, c.y() - 3.5)});
    }
    const Qt::Alignment align = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    QFont nativeFont = font();
    nativeFont.setPixelSize(14);
    nativeFont.setBold(true);
    QFont englishFont = font();
    englishFont.setPixelSize(11);
    const int nativeHeight = QFontMetrics(nativeFont).height();
    const int englishHeight = QFontMetrics(englishFont).height();
    const int top = texts.top() + (texts.height() - nativeHeight - englishHeight) / 2;
    // Each name keeps the direction of its own script ("Chinese (Simplified)" in an Arabic page).
    const auto line = [&](const QString& value, const QFont& font, const QColor& colour, int y, int h) {
        QTextOption option(align);
        option.setTextDirection(value.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(texts.left(), y, texts.width(), h), QFontMetrics(font).elidedText(value, Qt::ElideRight, texts.width()),
                   option);
    };
    line(text(), nativeFont, Qt::white, top, nativeHeight);
    line(englishName_, englishFont, theme::secondaryText, top + nativeHeight, englishHeight);
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), 12);
    }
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
    grid->setSpacing(12);
    int i = 0;
    for (const auto& [code, name] : uiLanguageOptions()) {
        auto* button = new LanguageOptionTile(name, uiLanguageEnglishName(code), this);
        button->setObjectName(QStringLiteral("language:") + code);
        const QString c = code;
        connect(button, &QAbstractButton::clicked, this, [this, c] { pick(c); });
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
    done->setIconAfterLabel(true);
    column->addWidget(done, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The keyboard starts on Continue: Enter goes on with the proposed language, Tab (or the
    // arrows' neighbours) reaches the tiles.
    setFocusProxy(done);
    retranslate();
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("locale")) {
            retranslate();
        }
    });

    // The country lookup: applied while the user has not picked.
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
        if (auto* button = findChild<LanguageOptionTile*>(QStringLiteral("language:") + option.first)) {
            // An unset `locale` reads as Indonesian, and so marks its tile.
            button->setChecked(option.first == current);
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
