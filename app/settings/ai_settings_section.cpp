/*
 * Builds the AI settings card and keeps it in step with two stores: plain settings in
 * ShellSettings and the API key in the secure store. Switches and model fields write a setting and
 * are redrawn from the stored value when ShellSettings reports the change, so the store decides
 * what they show. Saving or removing the key invalidates its provider and reads the key's state
 * afresh. Model listings arrive later and land in models_, from which the fields are rebuilt. The
 * counters keyReads_ and listings_ number these slow answers, so that an outdated one is dropped.
 */
#include "app/settings/ai_settings_section.h"

#include "app/ai/ai_access.h"
#include "app/ai/gemini.h"
#include "app/core/app_failure.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/platform/platform_plugins.h"
#include "app/platform/secure_store.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The entry saveApiKey writes and removes; under another name, a key saved earlier would stay
// behind in the store.
constexpr char kApiKeyEntry[] = "gemini_api_key";
constexpr char kApiKeyPage[] = "https://aistudio.google.com/apikey";

// An eye, open (the text is hidden: pressing shows it) or struck through (pressing hides it).
QIcon eyeGlyph(bool struck, const QColor& colour) {
    // Drawn at 48 px and shown at 18, so the icon is scaled down, even on a screen with a factor
    // of 2.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Two curves between the corners (4, 24) and (44, 24). A quadratic curve reaches half way to
    // its control point, so the lids peak at y = 14 and y = 34, leaving room for the pupil of
    // radius 6.5.
    QPainterPath lid;
    lid.moveTo(4, 24);
    lid.quadTo(24, 4, 44, 24);
    lid.quadTo(24, 44, 4, 24);
    p.drawPath(lid);
    p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
    if (struck) {
        p.drawLine(QPointF(8, 40), QPointF(40, 8));
    }
    return QIcon(pix);
}

QLabel* secondaryLabel(QWidget* parent) {
    auto* label = plainLabel(parent);
    label->setProperty("role", QStringLiteral("secondary"));
    label->setWordWrap(true);
    return label;
}

// A title with its explanation below, and the switch at the row's end.
QWidget* switchRow(QLabel*& title, QLabel*& subtitle, ToggleSwitch*& toggle, const QString& name, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = plainLabel(row);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    subtitle = secondaryLabel(row);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The texts take all the spare width, which pushes the switch to the row's end and gives the
    // wrapping subtitle its room.
    layout->addLayout(texts, 1);
    toggle = new ToggleSwitch(row);
    toggle->setObjectName(name);
    // Reachable with Tab as well as by clicking; the section's tab order counts on it.
    toggle->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a kind is added.
QString modelLabelOf(const AppLocalizations& l10n, AiModelKind kind) {
    switch (kind) {
    case AiModelKind::text: return l10n.textModelFlash();
    case AiModelKind::pro: return l10n.textModelPro();
    case AiModelKind::tts: return l10n.ttsModel();
    case AiModelKind::image: return l10n.imageModel();
    case AiModelKind::video: return l10n.videoModelVeo();
    }
    return {};
}

// The enum's number is the position in modelFields_ and modelLabels_. Those lists are filled in
// the order of kAiModelKinds, so that array has to name the kinds in enum order, starting from 0.
int indexOfKind(AiModelKind kind) { return int(kind); }

}  // namespace

// The section notices a changed model by the prefix "gemini_model_"; a key without it would be
// stored, but its field would not be redrawn.
QString aiModelSettingKey(AiModelKind kind) {
    switch (kind) {
    case AiModelKind::text: return QLatin1String(setting_keys::geminiModelText);
    case AiModelKind::pro: return QLatin1String(setting_keys::geminiModelPro);
    case AiModelKind::tts: return QLatin1String(setting_keys::geminiModelTts);
    case AiModelKind::image: return QLatin1String(setting_keys::geminiModelImage);
    case AiModelKind::video: return QLatin1String(setting_keys::geminiModelVideo);
    }
    return {};
}

// Taken from a default-constructed AiModelSet, so the defaults are kept in one place and this
// function only picks the member for the kind.
QString defaultAiModel(AiModelKind kind) {
    const AiModelSet defaults;
    switch (kind) {
    case AiModelKind::text: return defaults.text;
    case AiModelKind::pro: return defaults.pro;
    case AiModelKind::tts: return defaults.speech;
    case AiModelKind::image: return defaults.image;
    case AiModelKind::video: return defaults.video;
    }
    return {};
}

// Offered without asking the service, so the fields have choices before a listing has arrived or
// when there is no key.
QStringList suggestedAiModels(AiModelKind kind) {
    switch (kind) {
    case AiModelKind::text:
        return {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-flash-lite"),
                QStringLiteral("gemini-2.0-flash"), QStringLiteral("gemini-2.5-pro")};
    case AiModelKind::pro:
        return {QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.5-flash")};
    case AiModelKind::tts:
        return {QStringLiteral("gemini-2.5-flash-preview-tts"), QStringLiteral("gemini-2.5-pro-preview-tts")};
    case AiModelKind::image:
        return {QStringLiteral("gemini-2.5-flash-image"), QStringLiteral("imagen-4.0-generate-001"),
                QStringLiteral("imagen-4.0-fast-generate-001")};
    case AiModelKind::video:
        return {QStringLiteral("veo-3.0-fast-generate-001"), QStringLiteral("veo-3.0-generate-001"),
                QStringLiteral("veo-2.0-generate-001")};
    }
    return {};
}

// Judges by the id's text alone, case-sensitively. "gemini-2.5-flash-preview-tts" starts with
// "gemini" but contains "tts", so it is refused for text and pro and accepted for speech;
// "gemini-2.5-flash-image" likewise goes to image only.
bool aiModelSuits(AiModelKind kind, const QString& id) {
    switch (kind) {
    case AiModelKind::text:
    case AiModelKind::pro: {
        if (!id.startsWith(QLatin1String("gemini"))) return false;
        // These words mark variants that share the "gemini" prefix but are kept out of the text
        // fields. They match anywhere in the id.
        for (const char* word : {"tts", "image", "embedding", "live", "audio", "vision"}) {
            if (id.contains(QLatin1String(word))) return false;
        }
        return true;
    }
    case AiModelKind::tts: return id.contains(QLatin1String("tts"));
    case AiModelKind::image: return id.contains(QLatin1String("image")) || id.startsWith(QLatin1String("imagen"));
    case AiModelKind::video: return id.startsWith(QLatin1String("veo"));
    }
    return false;
}

// The order is the current model, the suggestions, then the listing, with duplicates dropped at
// their later place. For text with "gemini-2.5-pro" as current, that one comes first, followed by
// the two 2.5 flash models and "gemini-2.0-flash". refreshModelField relies on the current model
// being first.
QStringList aiModelOptions(AiModelKind kind, const QString& current, const QStringList& listed) {
    QStringList options;
    const auto add = [&options](const QString& id) {
        if (!id.isEmpty() && !options.contains(id)) options << id;
    };
    // Added without a suitability check, so a model the user typed in stays selectable whatever
    // its name.
    add(current);
    for (const QString& id : suggestedAiModels(kind)) add(id);
    // Only the listing is filtered, because it holds the models of all kinds together.
    for (const QString& id : listed) {
        if (aiModelSuits(kind, id)) add(id);
    }
    return options;
}

// The leading null character keeps the marker apart from a model that is really named "custom".
QString customModelMarker() { return QString(QChar(0)) + QStringLiteral("custom"); }

namespace {

// Deletes the first of `keys`, and the rest once that is stored.
void deleteInTurn(std::shared_ptr<ShellSettings> settings, QStringList keys, std::shared_ptr<QPromise<void>> promise) {
    // Each deletion starts in the continuation of the one before, so they run strictly one after
    // another. A failure ends the chain: keys already deleted stay deleted, the later ones are not
    // touched, and the promise carries the error. The handlers hold the settings pointer, which
    // keeps the store alive until the next step.
    if (keys.isEmpty()) {
        promise->finish();
        return;
    }
    const QString key = keys.takeFirst();
    settings->set(key, std::nullopt)
        .then(settings.get(), [settings, keys, promise] { deleteInTurn(settings, keys, promise); })
        .onFailed(settings.get(), [promise] {
            // A handler without a parameter runs for any type of failure and inside the catch
            // block, which is why current_exception gives the failure here and in the other
            // onFailed handlers. finish is still needed after it, or the future would not end.
            promise->setException(std::current_exception());
            promise->finish();
        });
}

// Calls `done` with the finished future. A watcher, not a continuation: the futures of providers are
// shared, and a second continuation on a future would push out the first.
template <typename T, typename F>
void whenFinished(QObject* context, const QFuture<T>& future, F done) {
    // The watcher is a child of the context: if the context is destroyed first, the watcher goes
    // too and `done` is not called.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        // Not a plain delete, because the watcher is still sending the signal that runs this code.
        watcher->deleteLater();
        done(watcher->future());
    });
    // Set after the connection, so that a future that has already finished is reported too.
    watcher->setFuture(future);
}

// The result of a finished future; rethrows its failure; none when it was cancelled without one.
template <typename T>
std::optional<T> resultOf(QFuture<T> future) {
    // The callers pass finished futures, so this does not wait; it is here to rethrow a stored
    // failure.
    future.waitForFinished();
    // Asking an empty future for its result is not allowed, so a cancelled one has to be caught
    // before the next line.
    if (future.resultCount() == 0) return std::nullopt;
    return future.result();
}

}  // namespace

QFuture<void> resetAiModels(std::shared_ptr<ShellSettings> settings) {
    // Shared, because QPromise cannot be copied and both handlers of each step need it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    QStringList keys;
    for (AiModelKind kind : kAiModelKinds) keys << aiModelSettingKey(kind);
    deleteInTurn(std::move(settings), keys, promise);
    return done;
}

// ---- key field ----

ApiKeyField::ApiKeyField(QWidget* parent) : QLineEdit(parent), eye_(new QToolButton(this)) {
    setObjectName(QStringLiteral("aiKeyField"));
    // The key is a secret: no predictions, no learning by an input method.
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // 8226 is the bullet character, U+2022. The event method below makes sure the style really
    // picks it up.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    eye_->setObjectName(QStringLiteral("aiKeyVisibility"));
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setFocusPolicy(Qt::StrongFocus);
    eye_->setIconSize(QSize(18, 18));
    eye_->setAutoRaise(true);
    connect(eye_, &QToolButton::clicked, this, [this] { setObscured(!obscured_); });
    // Goes through the setter so that the echo mode, the icon and the tooltip start out agreeing
    // with each other.
    setObscured(true);
    // The button sits in no layout, so it is placed by hand here and again at each resize.
    placeEye();
}

// Changes the flag together with everything that shows it. Setting obscured_ alone would leave the
// icon and the tooltip describing the wrong action.
void ApiKeyField::setObscured(bool obscured) {
    obscured_ = obscured;
    setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The icon tells what pressing does: the eye while hidden, the struck eye while shown.
    eye_->setIcon(eyeGlyph(!obscured, QColor(255, 255, 255, 190)));
    retranslate();
}

// The tip names what pressing does, so it depends on obscured_ as well as on the language. The
// button has an icon and no text, hence the accessible name.
void ApiKeyField::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const QString tip = obscured_ ? l10n->showApiKey() : l10n->hideApiKey();
    eye_->setToolTip(tip);
    eye_->setAccessibleName(tip);
}

void ApiKeyField::wipe() {
    // setText clears the undo history too, so Ctrl+Z cannot bring a saved key back.
    setText(QString());
    setCursorPosition(0);
}

bool ApiKeyField::event(QEvent* event) {
    // The base class goes first, so the field is already polished when the sheet is set again
    // below.
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Polish && !maskApplied_) {
        // The mask character is taken from the style only when the style changes; the style sheet's
        // own character is known only once the field is polished inside its parents.
        maskApplied_ = true;
        // Setting the same sheet again counts as a style change. The flag is raised before it, so
        // this happens once per field.
        setStyleSheet(styleSheet());
    }
    return handled;
}

void ApiKeyField::keyPressEvent(QKeyEvent* event) {
    // Escape clears a field that holds text and stops there. In an empty field it takes the base
    // class's usual way, so it can still serve the surroundings.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        wipe();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ApiKeyField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeEye();
}

void ApiKeyField::placeEye() {
    // At a height of 36 and a width of 300, the side is 28, x is 268 and y is 4. The text margin
    // of 34 ends the text at 266, just before the button. Below a height of 32 the side stays at
    // 24.
    const int side = qMax(24, height() - 8);
    const int x = isRightToLeft() ? 4 : width() - side - 4;
    eye_->setGeometry(x, (height() - side) / 2, side, side);
    const int room = side + 6;
    // The margin is kept on the side where the button sits, so a long key does not run underneath
    // it; right-to-left layouts swap the two.
    setTextMargins(isRightToLeft() ? room : 0, 0, isRightToLeft() ? 0 : room, 0);
}

// ---- section ----

AiSettingsSection::AiSettingsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("aiSettingsSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    // The title is the same in every language.
    auto* header = new SectionHeader(QStringLiteral("AI (Gemini)"), nullptr, this);
    outer->addWidget(header);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("aiSettingsCard"));
    card->setStyleSheet(QStringLiteral("QFrame#aiSettingsCard { background: %1; border: 1px solid rgba(255,255,255,18);"
                                       " border-radius: 14px; }"
                                       "QPushButton:disabled { color: rgba(255,255,255,90); border-color: #2A2A31; }")
                            .arg(theme::surface.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    outer->addWidget(card);

    // 1. AI on or off.
    column->addWidget(switchRow(aiTitle_, aiSubtitle_, aiSwitch_, QStringLiteral("aiEnabledSwitch"), card));
    connect(aiSwitch_, &QAbstractButton::clicked, this, [this](bool checked) {
        // A click has already flipped the switch, so it is flipped back at once. The change notice
        // then sets it through refreshSettings; if storing fails, the switch still shows what is
        // stored. setChecked does not emit clicked, so this does not loop.
        aiSwitch_->setChecked(!checked);  // the stored value moves it
        storeSetting(QLatin1String(setting_keys::aiEnabled), checked ? QStringLiteral("true") : QStringLiteral("false"));
    });

    // 2. The key, its save button and the model listing.
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyField_ = new ApiKeyField(card);
    keyRow->addWidget(keyField_, 1);
    save_ = new QPushButton(card);
    save_->setObjectName(QStringLiteral("aiSaveKey"));
    save_->setProperty("role", QStringLiteral("filled"));
    save_->setCursor(Qt::PointingHandCursor);
    keyRow->addWidget(save_);
    loadModels_ = new QPushButton(card);
    loadModels_->setObjectName(QStringLiteral("aiLoadModels"));
    loadModels_->setCursor(Qt::PointingHandCursor);
    // Stays disabled until readKeyState has found a stored key.
    loadModels_->setEnabled(false);
    keyRow->addWidget(loadModels_);
    column->addLayout(keyRow);
    connect(save_, &QPushButton::clicked, this, [this] { saveApiKey(); });
    // Enter does the same as the button, including removing the stored key when the field is
    // empty.
    connect(keyField_, &QLineEdit::returnPressed, this, [this] { saveApiKey(); });
    connect(loadModels_, &QPushButton::clicked, this, [this] { loadModels(); });

    // 3. The status line.
    status_ = plainLabel(card);
    status_->setObjectName(QStringLiteral("aiStatus"));
    status_->setWordWrap(true);
    // Lets the user select and copy an error message.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->hide();
    column->addWidget(status_);

    // 4. Where a key comes from.
    getKey_ = new QPushButton(card);
    getKey_->setObjectName(QStringLiteral("aiGetKey"));
    getKey_->setProperty("flat", true);
    getKey_->setCursor(Qt::PointingHandCursor);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(getKey_);
    linkRow->addStretch();
    column->addLayout(linkRow);
    connect(getKey_, &QPushButton::clicked, this, [] {
        // Without a launcher plugin the click does nothing.
        if (UrlLauncherPlugin* launcher = urlLauncherPlugin()) {
            // onFailed has to give back the future's own type, so a failed launch becomes false
            // and is not reported.
            launcher->launch(QUrl(QString::fromLatin1(kApiKeyPage))).onFailed([] { return false; });
        }
    });

    // 5. The pro model for reel picking.
    column->addWidget(switchRow(proTitle_, proSubtitle_, proSwitch_, QStringLiteral("aiUseProSwitch"), card));
    connect(proSwitch_, &QAbstractButton::clicked, this, [this](bool checked) {
        // Put back and left to the stored value, as with the AI switch.
        proSwitch_->setChecked(!checked);
        storeSetting(QLatin1String(setting_keys::geminiUsePro), checked ? QStringLiteral("true") : QStringLiteral("false"));
    });

    // 6. One model field per kind.
    for (AiModelKind kind : kAiModelKinds) {
        auto* label = plainLabel(card);
        label->setProperty("role", QStringLiteral("secondary"));
        auto* field = new QComboBox(card);
        field->setObjectName(QStringLiteral("aiModel_") + aiModelSettingKey(kind));
        field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setBuddy(field);
        column->addSpacing(2);
        column->addWidget(label);
        column->addWidget(field);
        // Both lists grow in the loop's order, which is what lets indexOfKind find a kind's label
        // and field.
        modelLabels_ << label;
        modelFields_ << field;
        // activated comes only from the user's choice, so rebuilding a field in code does not
        // store anything. It also comes when the same entry is picked again.
        connect(field, &QComboBox::activated, this, [this, kind](int index) { chooseModel(kind, index); });
    }

    // 7. The note.
    column->addSpacing(12);
    note_ = secondaryLabel(card);
    note_->setObjectName(QStringLiteral("aiNote"));
    QFont small = note_->font();
    small.setPixelSize(12);
    note_->setFont(small);
    column->addWidget(note_);

    // 8. Back to the default models.
    reset_ = new QPushButton(card);
    reset_->setObjectName(QStringLiteral("aiResetModels"));
    reset_->setProperty("flat", true);
    reset_->setCursor(Qt::PointingHandCursor);
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(reset_);
    column->addLayout(resetRow);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // The button goes away with the reset: the keyboard stays in the model fields.
        if (reset_->hasFocus()) modelField(AiModelKind::text)->setFocus(Qt::TabFocusReason);
        // The model fields need no call here: each deleted key sends its own change notice, which
        // redraws them.
        resetAiModels(settings_).onFailed(this, [this] { setStatus(describeError(std::current_exception()), true); });
    });

    // Each call puts the second widget right after the first, so the chain is built from front to
    // back and after all the widgets exist.
    setTabOrder(aiSwitch_, keyField_);
    setTabOrder(keyField_, keyField_->eyeButton());
    setTabOrder(keyField_->eyeButton(), save_);
    setTabOrder(save_, loadModels_);
    setTabOrder(loadModels_, getKey_);
    setTabOrder(getKey_, proSwitch_);
    QWidget* previous = proSwitch_;
    // Carries the chain through the model fields; `previous` ends on the last of them, and the
    // reset button follows.
    for (QComboBox* field : modelFields_) {
        setTabOrder(previous, field);
        previous = field;
    }
    setTabOrder(previous, reset_);

    // Every change to these keys ends here, whether it was made by this section or elsewhere.
    // Other keys are skipped, which saves rebuilding the fields for nothing.
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::aiEnabled) || key == QLatin1String(setting_keys::geminiUsePro) ||
            key.startsWith(QLatin1String("gemini_model_"))) {
            refreshSettings();
        }
    });

    // These come last because they use all the widgets and the two lists. The key's state arrives
    // later, so the section first appears as if no key were stored.
    retranslate();
    refreshSettings();
    readKeyState();
}

// The handlers bound to this object end with it; the token is what reaches the request itself. All
// listings share this one token, so a newer listing does not cancel an older one but only
// outnumbers it.
AiSettingsSection::~AiSettingsSection() {
    // A listing still under way is of no use to anyone now.
    cancel_->cancel();
}

// An index outside the list gives null, which the callers do not check for.
QComboBox* AiSettingsSection::modelField(AiModelKind kind) const { return modelFields_.value(indexOfKind(kind)); }

QString AiSettingsSection::status() const { return statusText_.value_or(QString()); }

// No text hides the line, and the error flag counts only together with a text.
void AiSettingsSection::setStatus(const std::optional<QString>& text, bool error) {
    statusText_ = text;
    statusError_ = text.has_value() && error;
    status_->setVisible(text.has_value());
    status_->setText(text.value_or(QString()));
    theme::setTextColour(status_, statusError_ ? theme::error : QColor(255, 255, 255, 200));
}

// Does not touch the controls: success shows itself through the change notice, and a failure goes
// to the status line. A null value deletes the key.
void AiSettingsSection::storeSetting(const QString& key, const std::optional<QString>& value) {
    settings_->set(key, value).onFailed(this, [this] { setStatus(describeError(std::current_exception()), true); });
}

// Runs in one direction only, from the store to the controls. setChecked does not emit clicked, so
// nothing is written back.
void AiSettingsSection::refreshSettings() {
    const AppSettings typed = typedSettings(
        *settings_, {setting_keys::aiEnabled, setting_keys::geminiUsePro, setting_keys::geminiModelText,
                     setting_keys::geminiModelPro, setting_keys::geminiModelTts, setting_keys::geminiModelImage,
                     setting_keys::geminiModelVideo});
    aiSwitch_->setChecked(typed.aiEnabled);
    proSwitch_->setChecked(typed.geminiUsePro);
    for (AiModelKind kind : kAiModelKinds) refreshModelField(kind);
    reset_->setVisible(typed.aiModels.text != defaultAiModel(AiModelKind::text));
}

void AiSettingsSection::refreshModelField(AiModelKind kind) {
    QComboBox* field = modelField(kind);
    const QString stored = settings_->value(aiModelSettingKey(kind));
    // An empty or absent setting means the default model.
    const QString current = stored.isEmpty() ? defaultAiModel(kind) : stored;
    const QStringList options = aiModelOptions(kind, current, models_);
    // Clearing and refilling would otherwise announce current entries that exist only for a
    // moment.
    const QSignalBlocker quiet(field);
    field->clear();
    // The id is both the text and the data; chooseModel reads the data, because the last entry's
    // text is translated and its data is the marker.
    for (const QString& id : options) field->addItem(id, id);
    field->addItem(AppLocalizations::of(this)->customModelEntry(), customModelMarker());
    // aiModelOptions puts the current model first, so index 0 selects it.
    field->setCurrentIndex(0);
}

// An ordinary entry is stored at once. The last entry asks for an id instead; until that answer
// comes, the field shows the "custom" entry, so each way out of the prompt has to put it back.
void AiSettingsSection::chooseModel(AiModelKind kind, int index) {
    QComboBox* field = modelField(kind);
    const QString value = field->itemData(index).toString();
    const QString key = aiModelSettingKey(kind);
    if (value != customModelMarker()) {
        storeSetting(key, value);
        return;
    }
    // Read again from the store, as the field itself now shows the "custom" entry; the prompt
    // starts from the model in use.
    const QString stored = settings_->value(key);
    const QString current = stored.isEmpty() ? defaultAiModel(kind) : stored;
    const auto l10n = AppLocalizations::of(this);
    showTextPrompt(this, modelLabelOf(*l10n, kind), l10n->customModelHint(), current)
        .then(this, [this, kind, key](const std::optional<QString>& answer) {
            // A missing answer and a blank one are treated alike: nothing is stored.
            const QString id = answer.value_or(QString()).trimmed();
            if (id.isEmpty()) {
                refreshModelField(kind);  // back to the stored value
                return;
            }
            storeSetting(key, id);
            // Storing the same id again changes nothing, so the field is put back here too.
            refreshModelField(kind);
        });
}

void AiSettingsSection::readKeyState() {
    // With reads 1 and 2 under way, keyReads_ is 2, so the answer to read 1 is dropped whenever it
    // comes.
    const int read = ++keyReads_;
    // Until the answer arrives the key counts as not stored, which also keeps the listing button
    // disabled.
    keyStored_ = false;
    const auto apply = [this, read](bool stored) {
        if (read != keyReads_) return;
        keyStored_ = stored;
        loadModels_->setEnabled(stored);
        // The key field's label depends on keyStored_, so the texts are set again.
        retranslate();
        Q_EMIT keyStateChanged();
    };
    loadModels_->setEnabled(false);
    retranslate();
    whenFinished(this, *container_.read(geminiApiKeyProvider), [apply](const QFuture<std::optional<QString>>& key) {
        try {
            // The outer optional is empty when the read was cancelled, the inner one when there is
            // no key. An empty key also counts as not stored.
            const std::optional<std::optional<QString>> value = resultOf(key);
            apply(value.has_value() && value->has_value() && !(*value)->isEmpty());
        } catch (...) {
            apply(false);  // unreadable counts as not stored
        }
    });
}

// Stores the typed key or, when the field is blank, removes the stored one. The returned future
// finishes without an error even if the store fails; the failure is shown in the status line.
QFuture<void> AiSettingsSection::saveApiKey() {
    // One change at a time: Enter still reaches this method while the button is disabled.
    if (saving_) return QtFuture::makeReadyFuture();
    // A pasted key often brings spaces or a line break along; a field holding only those counts as
    // empty.
    const QString typed = keyField_->text().trimmed();
    const bool removing = typed.isEmpty();
    std::shared_ptr<SecureStore> store = container_.read(secureStoreProvider);
    saving_ = true;
    save_->setEnabled(false);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    const QString entry = QString::fromLatin1(kApiKeyEntry);
    QFuture<void> change;
    // A store that throws at once is turned into a failed future, so both kinds of failure reach
    // the same handler.
    try {
        change = removing ? store->remove(entry) : store->write(entry, typed);
    } catch (...) {
        change = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // Shared by success and failure, so the button comes back and the promise finishes either way.
    const auto finish = [this, promise] {
        saving_ = false;
        save_->setEnabled(true);
        // The key, the client and AI access are made again from what the storage holds now.
        container_.invalidate(geminiApiKeyProvider.name());
        // Has to follow the invalidation, or the read could still get the answer made from the old
        // key.
        readKeyState();
        promise->finish();
    };
    change
        .then(this, [this, removing, finish] {
            // Only after success; the field is then hidden again, so the next key typed is not
            // shown in the open.
            keyField_->wipe();
            keyField_->setObscured(true);
            const auto l10n = AppLocalizations::of(this);
            setStatus(removing ? l10n->apiKeyRemoved() : l10n->apiKeySavedToKeychain());
            finish();
        })
        .onFailed(this, [this, finish] {
            // The typed key stays in the field (hidden) so the user can try again; it goes nowhere else.
            setStatus(AppLocalizations::of(this)->keychainChangeFailed(describeError(std::current_exception())), true);
            finish();
        });
    return done;
}

// The listing the user asks for: it waits for the client, fetches the models and reports in the
// status line. Each call takes a new number, and only the latest may change the status or the
// fields. An older one still finishes its own promise, so whoever waits for it is released.
QFuture<void> AiSettingsSection::loadModels() {
    const int run = ++listings_;
    const auto l10n = AppLocalizations::of(this);
    setStatus(l10n->testingConnection());
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    // Must be called while the failure is being handled, as it reads current_exception; both
    // places that use it do so.
    const auto fail = [this, run, promise] {
        if (run == listings_) setStatus(describeError(std::current_exception()), true);
        promise->finish();
    };
    CancelTokenPtr cancel = cancel_;
    whenFinished(this, *container_.read(geminiClientProvider),
                 [this, run, promise, fail, cancel](const QFuture<std::shared_ptr<const Gemini>>& made) {
        std::optional<std::shared_ptr<const Gemini>> answer;
        try {
            answer = resultOf(made);
        } catch (...) {
            fail();
            return;
        }
        // A missing answer and a null client both become null here; `answer` still tells them
        // apart in the next check.
        const std::shared_ptr<const Gemini> client = answer.value_or(nullptr);
        if (run != listings_ || !answer) {
            promise->finish();
            return;
        }
        // No client means there is no key to make one with, and the user is told so.
        if (!client) {
            setStatus(AppLocalizations::of(this)->noApiKeyYet(), true);
            promise->finish();
            return;
        }
        listGeminiModels(*client, cancel)
            .then(this, [this, run, promise](const QStringList& listed) {
                if (run == listings_) {
                    // Stored before the loop, because refreshModelField builds its options from
                    // models_.
                    models_ = listed;
                    for (AiModelKind kind : kAiModelKinds) refreshModelField(kind);
                    setStatus(AppLocalizations::of(this)->geminiConnectedModels(listed.size()));
                }
                promise->finish();
            })
            .onFailed(this, fail);
    });
    return done;
}

// The quiet counterpart of loadModels: it leaves the status line alone, and a missing client or a
// failure simply leaves the suggestions in place.
void AiSettingsSection::autoLoadModels() {
    CancelTokenPtr cancel = cancel_;
    whenFinished(this, *container_.read(geminiClientProvider),
                 [this, cancel](const QFuture<std::shared_ptr<const Gemini>>& made) {
        std::shared_ptr<const Gemini> client;
        try {
            client = resultOf(made).value_or(nullptr);
        } catch (...) {
            return;
        }
        if (!client) return;
        // Only noted, not raised, so this listing does not outdate one the user started. If the
        // user starts one while this is running, the numbers differ and this result is dropped.
        const int run = listings_;
        listGeminiModels(*client, cancel)
            .then(this, [this, run](const QStringList& listed) {
                // A listing the user asked for since then has the last word.
                if (run != listings_ || listed.isEmpty()) return;
                models_ = listed;
                for (AiModelKind kind : kAiModelKinds) refreshModelField(kind);
            })
            .onFailed(this, [] {});
    });
}

void AiSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; the automatic listing is for the first time only.
    if (!autoLoadDone_) {
        autoLoadDone_ = true;
        // After the first frame: the section is on screen before any request goes out.
        QTimer::singleShot(0, this, [this] { autoLoadModels(); });
    }
    retranslate();
}

void AiSettingsSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The last entry of each field is translated text, so the lists are rebuilt; the selection
        // comes from the store again.
        for (AiModelKind kind : kAiModelKinds) refreshModelField(kind);
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        keyField_->update();
    }
    QWidget::changeEvent(event);
}

// Sets the texts for the current language and key state, so it is also called when the key's state
// changes. The entries of the model fields are not included; refreshModelField writes those.
void AiSettingsSection::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    aiTitle_->setText(l10n->enableAiFeatures());
    aiSubtitle_->setText(l10n->aiFeaturesOffHint());
    // The label says whether a key exists without showing it.
    const QString keyLabel = keyStored_ ? l10n->apiKeySavedReplaceHint() : l10n->geminiApiKey();
    // The placeholder is seen only while the field is empty; the accessible name tells a screen
    // reader the same at any time.
    keyField_->setPlaceholderText(keyLabel);
    keyField_->setAccessibleName(keyLabel);
    keyField_->retranslate();
    save_->setText(l10n->save());
    loadModels_->setText(l10n->testConnection());
    getKey_->setText(l10n->getApiKeyAtAiStudio());
    proTitle_->setText(l10n->useProModelForClipping());
    proSubtitle_->setText(l10n->proModelHint());
    for (AiModelKind kind : kAiModelKinds) {
        modelLabels_[indexOfKind(kind)]->setText(modelLabelOf(*l10n, kind));
        // The field gets its label's text as its name, so a screen reader announces which kind of
        // model it chooses.
        modelFields_[indexOfKind(kind)]->setAccessibleName(modelLabelOf(*l10n, kind));
    }
    note_->setText(l10n->aiPrivacyNote());
    reset_->setText(l10n->resetModelsToDefault());
}

void registerAiSettingsSection() {
    // Registers a maker, not a widget: the section, with its reads and its listing, exists only
    // once the maker is called, and each call makes a new one without a parent.
    setSettingsGroups(SettingsSectionId::ai, {[](ProviderContainer& container) -> QWidget* {
                          return new AiSettingsSection(container);
                      }});
}

}  // namespace cutloom
