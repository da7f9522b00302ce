/*
 * Shows the AI clip suggestions as a dialog of three stacked pages: the parameters, a running view
 * and the result cards. The dialog keeps little of its own. Its widgets hand their input to an
 * AiSuggestPanelState, the state announces changes, and refresh() reads the state back into the
 * widgets. Construction has a fixed order: the state comes first because build() reads it, then
 * the widgets are made mostly without texts, then retranslate() fills them and ends in a refresh.
 * Tiles and cards call the state through guarded pointers, as they can outlive it. Closing sets
 * `closed_`, after which refresh() does nothing.
 */
#include "app/ai/ai_suggest_dialog.h"

#include "app/ai/ai_source_asset_tile.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ai/reel_suggestion_card.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// Word wrap lets a long translation fold within the fixed content width, where the scrolled pages
// have no horizontal scroll bar to reach the rest.
QLabel* sectionLabel(QWidget* parent = nullptr) {
    auto* label = plainLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

QLabel* wrapLabel(QWidget* parent = nullptr) {
    auto* label = plainLabel(parent);
    label->setWordWrap(true);
    return label;
}

// The localized name, or the enum's own label when enumLabel() has none.
QString styleName(ClipStyle style) { return enumLabel(style).value_or(label(style)); }

// Two values have texts of their own: 0 stands for no particular length ("any"), and 180 is given
// in minutes. Other lengths are given in seconds, so 30 becomes durationSecondsShort(30).
QString lengthLabel(const AppLocalizations& t, int seconds) {
    if (seconds == 0) return t.any();
    if (seconds == 180) return t.threeMinutes(3);
    return t.durationSecondsShort(seconds);
}

}  // namespace

// Passes an AiSuggestServices with nothing set, so the delegated constructor keeps every service
// made from the container.
AiSuggestDialog::AiSuggestDialog(ProviderContainer& container, const QString& projectId,
                                 const std::optional<QString>& sourceAssetId, AiSuggestPick onPick, QWidget* parent)
    : AiSuggestDialog(container, projectId, sourceAssetId, std::move(onPick), PlayerController::create(),
                      AiSuggestServices{}, parent) {}

// Takes over the player and hands it on to the state. Services that are set replace the
// container's one by one, so a caller can give a single function and leave the others empty.
AiSuggestDialog::AiSuggestDialog(ProviderContainer& container, const QString& projectId,
                                 const std::optional<QString>& sourceAssetId, AiSuggestPick onPick,
                                 std::unique_ptr<PlayerController> player, AiSuggestServices services, QWidget* parent)
    : QDialog(parent), container_(container) {
    setObjectName(QStringLiteral("aiSuggestDialog"));
    setModal(true);
    // A window does not take its parent's reading direction by itself.
    if (parent) setLayoutDirection(parent->layoutDirection());
    // Notices of the dialog show inside it, above the page it covers.
    new SnackHost(this);
    {
        // What the caller gives stands in for the application's own (tests); the rest is real.
        AiSuggestServices real = AiSuggestServices::fromContainer(container, this);
        // Replaces only when the given one is set; an empty one leaves the real service in place.
        // A service missing from the list below would be ignored when a caller gives it.
        auto take = [](auto& mine, auto& given) {
            if (given) mine = std::move(given);
        };
        take(real.watchAssets, services.watchAssets);
        take(real.watchTranscribedIds, services.watchTranscribedIds);
        take(real.aiAccess, services.aiAccess);
        take(real.usePro, services.usePro);
        take(real.loadTranscript, services.loadTranscript);
        take(real.suggestReels, services.suggestReels);
        take(real.estimateReelPick, services.estimateReelPick);
        take(real.createReel, services.createReel);
        take(real.notice, services.notice);
        take(real.go, services.go);
        take(real.runWithErrorNotice, services.runWithErrorNotice);
        take(real.texts, services.texts);
        services = std::move(real);
    }
    // Must exist before build(), which reads the chosen style and language for the dropdowns, and
    // before ensurePlayerView(), which asks it for the player.
    state_ = new AiSuggestPanelState(projectId, sourceAssetId, std::move(onPick), std::move(player),
                                     std::move(services), this);
    build();
    // The picture is made before the first show, hidden until a preview: a video surface added to a
    // window already on screen makes the window anew, and without a window manager it loses its place.
    ensurePlayerView();
    retranslate();
    // Connected only after the widgets are made and filled, so a change announced during
    // construction cannot reach refresh() while some of them are still null.
    connect(state_, &AiSuggestPanelState::changed, this, &AiSuggestDialog::refresh);
    // The state asks for the close, for instance from a card's action; the check keeps a request
    // that comes during or after closing from running done() a second time.
    connect(state_, &AiSuggestPanelState::closeRequested, this, [this] {
        if (!closed_) done(QDialog::Accepted);
    });
    refresh();
}

// Both deletions are made by hand because Qt's own deletion of children gives no promise of the
// order needed here. The flag and the disconnect come first, so whatever the state announces while
// it goes down no longer touches the widgets.
AiSuggestDialog::~AiSuggestDialog() {
    closed_ = true;
    disconnect(state_, nullptr, this, nullptr);
    // The picture goes before its player; the state then disposes the player.
    delete playerView_;
    playerView_ = nullptr;
    delete state_;
    state_ = nullptr;
}

// The indices follow the order in which build() adds the pages, and refresh() uses the same
// numbers to switch between them; a page inserted in between has to change all three places.
QWidget* AiSuggestDialog::paramsView() const { return pages_->widget(0); }
QWidget* AiSuggestDialog::runningView() const { return pages_->widget(1); }
QWidget* AiSuggestDialog::resultsView() const { return pages_->widget(2); }

// Makes each fixed widget once and connects it to the state. Texts are left to retranslate(),
// visibility and enabling to refresh(), while the tiles and cards are added later to `tileColumn_`
// and `cardColumn_`.
void AiSuggestDialog::build() {
    theme::applyDarkTheme(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(12);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    icon_ = plainLabel(this);
    icon_->setPixmap(shellIcon(QStringLiteral("auto_awesome"), theme::accent).pixmap(22, 22));
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("aiSuggestTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    spent_ = plainLabel(this);
    spent_->setObjectName(QStringLiteral("aiSuggestSpent"));
    theme::setTextColour(spent_, theme::secondaryText);
    titleRow->addWidget(icon_);
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(spent_, 0, Qt::AlignVCenter);
    outer->addLayout(titleRow);

    content_ = new QWidget(this);
    // One size for all three pages, so the dialog does not jump when the step changes.
    content_->setFixedSize(kContentWidth, kContentHeight);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(content_);
    contentLayout->addWidget(pages_);
    outer->addWidget(content_);

    // Parameters.
    auto* paramsScroll = new QScrollArea;
    paramsScroll->setObjectName(QStringLiteral("aiSuggestParams"));
    // The page takes the width of the scroll area, which is what makes its labels wrap instead of
    // running out of sight.
    paramsScroll->setWidgetResizable(true);
    paramsScroll->setFrameShape(QFrame::NoFrame);
    paramsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* params = new QWidget;
    auto* column = new QVBoxLayout(params);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    sourcesTitle_ = sectionLabel();
    sourcesHint_ = wrapLabel();
    theme::setTextColour(sourcesHint_, theme::secondaryText);
    column->addWidget(sourcesTitle_);
    column->addWidget(sourcesHint_);
    // The tiles have a layout of their own, so refreshTiles() can append to it without knowing
    // what stands above or below them.
    tileColumn_ = new QVBoxLayout;
    tileColumn_->setSpacing(6);
    column->addLayout(tileColumn_);
    noSources_ = wrapLabel();
    noSources_->setObjectName(QStringLiteral("aiSuggestNoSources"));
    column->addWidget(noSources_);

    countLabel_ = sectionLabel();
    column->addWidget(countLabel_);
    countSlider_ = new QSlider(Qt::Horizontal);
    // Set before the connection below: raising the minimum above the slider's initial 0 changes
    // its value, and that change must not be written to the state as if the user had made it.
    countSlider_->setRange(AiSuggestPanelState::kMinReelCount, AiSuggestPanelState::kMaxReelCount);
    countSlider_->setSingleStep(1);
    countSlider_->setPageStep(1);
    countSlider_->setTickInterval(1);
    countSlider_->setTickPosition(QSlider::TicksBelow);
    connect(countSlider_, &QSlider::valueChanged, this, [this](int value) { state_->setReelCount(value); });
    column->addWidget(countSlider_);

    lengthLabel_ = sectionLabel();
    column->addWidget(lengthLabel_);
    length_ = new SegmentedChoice;
    connect(length_, &SegmentedChoice::valueChanged, this,
            [this](const QVariant& value) { state_->setTargetSeconds(value.toInt()); });
    column->addWidget(length_);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(16);
    auto* styleColumn = new QVBoxLayout;
    styleLabel_ = sectionLabel();
    QList<std::pair<QVariant, QString>> styleEntries;
    // The entries carry the style as an int, and the dropdown's callback casts it back to
    // ClipStyle; retranslate() has to build its entries the same way.
    for (ClipStyle s : AiSuggestPanelState::styles()) styleEntries.append({QVariant(int(s)), styleName(s)});
    style_ = new ChoiceDropdown(shellIcon(QStringLiteral("auto_awesome")), QString(), styleEntries,
                                QVariant(int(state_->style())),
                                [this](const QVariant& value) { state_->setStyle(ClipStyle(value.toInt())); });
    styleColumn->addWidget(styleLabel_);
    styleColumn->addWidget(style_, 0, Qt::AlignLeading);
    auto* languageColumn = new QVBoxLayout;
    languageLabel_ = sectionLabel();
    QList<std::pair<QVariant, QString>> languageEntries;
    // The language names come from the current catalogue, so this list is made again in
    // retranslate(); the value beside each name is what the state stores.
    for (const auto& [value, name] : AiSuggestPanelState::outputLanguages(*AppLocalizations::of(this))) {
        languageEntries.append({value, name});
    }
    language_ = new ChoiceDropdown(shellIcon(QStringLiteral("language")), QString(), languageEntries,
                                   QVariant(state_->language()),
                                   [this](const QVariant& value) { state_->setLanguage(value.toString()); });
    languageColumn->addWidget(languageLabel_);
    languageColumn->addWidget(language_, 0, Qt::AlignLeading);
    pair->addLayout(styleColumn, 1);
    pair->addLayout(languageColumn, 1);
    column->addLayout(pair);

    nicheLabel_ = sectionLabel();
    niche_ = new QLineEdit;
    niche_->setObjectName(QStringLiteral("aiSuggestNiche"));
    connect(niche_, &QLineEdit::textChanged, this, [this](const QString& text) { state_->setNiche(text); });
    column->addWidget(nicheLabel_);
    column->addWidget(niche_);

    extraLabel_ = sectionLabel();
    extra_ = new QPlainTextEdit;
    extra_->setObjectName(QStringLiteral("aiSuggestExtra"));
    // Tab moves on to the next control instead of typing a tab character into the text.
    extra_->setTabChangesFocus(true);
    const int line = QFontMetrics(extra_->font()).lineSpacing();
    // Room for exactly two lines plus the document margin and the frame on both sides. With a line
    // spacing of 17, a margin of 4 and a frame of 1 that is 34 + 8 + 2 = 44 pixels. Longer text
    // scrolls inside the field.
    extra_->setFixedHeight(2 * line + 2 * int(extra_->document()->documentMargin()) + 2 * extra_->frameWidth());
    connect(extra_, &QPlainTextEdit::textChanged, this, [this] { state_->setExtraInstructions(extra_->toPlainText()); });
    column->addWidget(extraLabel_);
    column->addWidget(extra_);

    estimateText_ = wrapLabel();
    estimateText_->setObjectName(QStringLiteral("aiSuggestEstimate"));
    column->addWidget(estimateText_);
    warning_ = wrapLabel();
    warning_->setObjectName(QStringLiteral("aiSuggestWarning"));
    theme::setTextColour(warning_, QColor(0xFF, 0x9F, 0x0A));
    column->addWidget(warning_);
    error_ = wrapLabel();
    error_->setObjectName(QStringLiteral("aiSuggestError"));
    theme::setTextColour(error_, theme::error);
    column->addWidget(error_);
    footnote_ = wrapLabel();
    QFont small = footnote_->font();
    small.setPixelSize(11);
    footnote_->setFont(small);
    theme::setTextColour(footnote_, theme::secondaryText);
    column->addWidget(footnote_);
    column->addStretch(1);
    paramsScroll->setWidget(params);
    pages_->addWidget(paramsScroll);

    // Running.
    auto* running = new QWidget;
    auto* runColumn = new QVBoxLayout(running);
    runColumn->addStretch(1);
    runColumn->addWidget(new ProgressSpinner(40, 3.5, running), 0, Qt::AlignHCenter);
    progress_ = wrapLabel(running);
    progress_->setObjectName(QStringLiteral("aiSuggestProgress"));
    progress_->setAlignment(Qt::AlignHCenter);
    runColumn->addWidget(progress_);
    runColumn->addStretch(1);
    pages_->addWidget(running);

    // Results.
    auto* results = new QWidget;
    resultsColumn_ = new QVBoxLayout(results);
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    resultsColumn_->setSpacing(8);
    playerSlot_ = new QWidget(results);
    auto* playerLayout = new QVBoxLayout(playerSlot_);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    playerSlot_->hide();
    resultsColumn_->addWidget(playerSlot_);
    auto* cardScroll = new QScrollArea(results);
    cardScroll->setObjectName(QStringLiteral("aiSuggestCards"));
    cardScroll->setWidgetResizable(true);
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cardHolder = new QWidget;
    cardColumn_ = new QVBoxLayout(cardHolder);
    cardColumn_->setContentsMargins(0, 0, 8, 0);
    cardColumn_->setSpacing(8);
    // The empty-state view and the stretch after it stay the last two items of the column.
    // refreshCards() counts back from the end to place a card, so anything added after them would
    // shift the cards.
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("search_off")), QString());
    cardColumn_->addWidget(empty_);
    cardColumn_->addStretch(1);
    cardScroll->setWidget(cardHolder);
    resultsColumn_->addWidget(cardScroll, 1);
    pages_->addWidget(results);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("aiSuggestClose"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // whichever has the focus. With this off for all six, only the default set by refresh()
    // answers Enter.
    close_->setAutoDefault(false);
    // reject() ends in done(), as Escape does, so the cleanup there covers this button too.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    estimate_ = new QPushButton(this);
    estimate_->setAutoDefault(false);
    connect(estimate_, &QPushButton::clicked, this, [this] { state_->estimate(); });
    generate_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome")), QString(), this);
    generate_->setAutoDefault(false);
    connect(generate_, &QPushButton::clicked, this, [this] { state_->run(); });
    cancel_ = new QPushButton(this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { state_->cancel(); });
    change_ = new QPushButton(shellIcon(QStringLiteral("tune")), QString(), this);
    change_->setAutoDefault(false);
    connect(change_, &QPushButton::clicked, this, [this] { state_->changeParameters(); });
    again_ = new QPushButton(shellIcon(QStringLiteral("refresh")), QString(), this);
    again_->setAutoDefault(false);
    connect(again_, &QPushButton::clicked, this, [this] { state_->run(); });
    // All six sit in one row in this order, and refresh() shows only those of the current step:
    // close, estimate and generate with the parameters, cancel alone while running, close, change
    // and again with the results.
    for (QPushButton* b : {close_, estimate_, generate_, cancel_, change_, again_}) buttons->addWidget(b);
    outer->addLayout(buttons);
    // Ties the dialog to its size hint: the user cannot resize it, and it follows its contents
    // when a row changes.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

// Sets the texts that depend only on the language and on whether the dialog fills a picked reel;
// those that vary with the rest of the state come from the refresh() at the end. Runs once during
// construction and again on each language change.
void AiSuggestDialog::retranslate() {
    const AppLocalizationsPtr t = AppLocalizations::of(this);
    sourcesTitle_->setText(t->sourcesTitle());
    sourcesHint_->setText(state_->pickMode() ? t->pickOneSourceForReel() : t->eachReelFromOneSource());
    noSources_->setText(t->projectHasNoVideos());
    lengthLabel_->setText(t->targetDuration());
    QList<SegmentedChoice::Segment> segments;
    for (int seconds : AiSuggestPanelState::targetLengths()) segments.append({QVariant(seconds), lengthLabel(*t, seconds)});
    // Replacing the segments gives the control new entries, so the state's value is passed along
    // to keep the choice over a language change. The two dropdowns below do the same.
    length_->setSegments(segments, QVariant(state_->targetSeconds()));
    styleLabel_->setText(t->styleLabel());
    languageLabel_->setText(t->outputLanguage());
    QList<std::pair<QVariant, QString>> styleEntries;
    for (ClipStyle s : AiSuggestPanelState::styles()) styleEntries.append({QVariant(int(s)), styleName(s)});
    style_->setEntries(styleEntries, QVariant(int(state_->style())));
    QList<std::pair<QVariant, QString>> languageEntries;
    for (const auto& [value, name] : AiSuggestPanelState::outputLanguages(*t)) languageEntries.append({value, name});
    language_->setEntries(languageEntries, QVariant(state_->language()));
    style_->setTooltipText(t->styleLabel());
    language_->setTooltipText(t->outputLanguage());
    nicheLabel_->setText(t->nicheOptional());
    niche_->setPlaceholderText(t->eGOnlineBusiness());
    extraLabel_->setText(t->extraInstructionsOptional());
    extra_->setPlaceholderText(t->eGFocusMarketing());
    footnote_->setText(t->sentGeminiTranscriptText());
    empty_->setTitle(t->allCandidatesHandled());
    close_->setText(t->closeTooltip());
    estimate_->setText(t->estimateCost());
    generate_->setText(t->generateAction());
    cancel_->setText(t->cancel());
    change_->setText(t->changeSettings());
    again_->setText(t->generateAgain());
    refresh();
}

void AiSuggestDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The event can also arrive while there is no state, as in the destructor once it is deleted,
    // and retranslate() cannot work without one.
    if (event->type() == QEvent::LanguageChange && state_) retranslate();
}

// Reads the state anew each time instead of tracking what changed, so it can be called at any
// moment and as often as needed. The niche and the extra instructions are not read back: they go
// only from their fields to the state. The style and the language return to their dropdowns only
// through retranslate().
void AiSuggestDialog::refresh() {
    if (!state_ || closed_) return;
    const AppLocalizationsPtr t = AppLocalizations::of(this);
    const AiSuggestStep step = state_->step();
    title_->setText(state_->pickMode() ? t->fillReelWithAI() : t->makeReelsWithAI());
    spent_->setVisible(state_->spent() > 0);
    spent_->setText(t->sessionCost(formatTokenDollars(state_->spent())));
    // Any step other than params and running shows the results page.
    pages_->setCurrentIndex(step == AiSuggestStep::params ? 0 : step == AiSuggestStep::running ? 1 : 2);

    close_->setVisible(step != AiSuggestStep::running);
    estimate_->setVisible(step == AiSuggestStep::params);
    generate_->setVisible(step == AiSuggestStep::params);
    cancel_->setVisible(step == AiSuggestStep::running);
    change_->setVisible(step == AiSuggestStep::results);
    again_->setVisible(step == AiSuggestStep::results);
    const bool runnable = state_->canRun();
    estimate_->setEnabled(runnable);
    generate_->setEnabled(runnable);
    again_->setEnabled(runnable);
    // Enter runs the step's main action.
    generate_->setDefault(step == AiSuggestStep::params);
    // During a run neither button is the default, so Enter does not start another one.
    again_->setDefault(step == AiSuggestStep::results);

    refreshTiles();
    const bool anySource = !state_->usableSources().isEmpty();
    sourcesTitle_->setVisible(anySource);
    sourcesHint_->setVisible(anySource);
    noSources_->setVisible(!anySource);

    const int count = state_->reelCount();
    countLabel_->setText(state_->pickMode() ? t->aiHookClipAlternatives(count) : t->reelsPerSource(count));
    countSlider_->setVisible(!state_->pickMode());
    // Signals are blocked because valueChanged writes to the state. Without that, a count outside
    // the slider's range would be clamped by the slider and the clamped number stored over the
    // state's own.
    if (countSlider_->value() != count) {
        const QSignalBlocker quiet(countSlider_);
        countSlider_->setValue(count);
    }
    if (length_->value() != QVariant(state_->targetSeconds())) length_->setValue(QVariant(state_->targetSeconds()));

    estimateText_->setVisible(state_->estimateText().has_value());
    estimateText_->setText(state_->estimateText().value_or(QString()));
    const int untranscribed = state_->untranscribedSelection();
    warning_->setVisible(untranscribed > 0);
    // Two cases share the label. If some source can still run, the text gives the number left out,
    // so an untranscribed count of 1 reads as one source skipped; if none can run, it says that no
    // selected source has a transcript.
    warning_->setText(state_->runnableSources().isEmpty() ? t->noSelectedSourceTranscribed()
                                                          : t->untranscribedSourcesSkipped(untranscribed));
    error_->setVisible(state_->errorText().has_value());
    error_->setText(state_->errorText().value_or(QString()));

    // Until the state reports a progress text, the line says that the transcript is being read.
    progress_->setText(state_->progressText().value_or(t->aiReadingTranscript()));

    playerSlot_->setVisible(state_->playerShown());
    refreshCards();
}

// While the ids are the same and in the same order, the existing tiles only get new input, which
// keeps their focus and is also how a tile learns that its toggle was accepted. Any other list
// replaces all tiles: [a, b] turning into [b, a] counts as a change.
void AiSuggestDialog::refreshTiles() {
    QStringList ids;
    for (const MediaAsset& a : state_->usableSources()) ids << a.id;
    auto inputOf = [this](const MediaAsset& asset) {
        AiSourceAssetTileInput input;
        input.number = state_->sourceNumber(asset.id);
        input.asset = asset;
        input.transcribed = state_->transcribedIds().contains(asset.id);
        input.selected = state_->selectedIds().contains(asset.id);
        return input;
    };
    if (ids == tileIds_) {
        for (qsizetype i = 0; i < tiles_.size(); ++i) tiles_[i]->setInput(inputOf(state_->usableSources()[i]));
        return;
    }
    // A toggle can lead back here through the state's change signal while the tile's own handler
    // is still running, so the tile is deleted later. Hiding it at once keeps old and new tiles
    // from showing together until then.
    for (AiSourceAssetTile* tile : tiles_) {
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    tileIds_ = ids;
    for (const MediaAsset& asset : state_->usableSources()) {
        const QString id = asset.id;
        // A guarded pointer, because the destructor deletes the state while the tiles still exist,
        // and a replaced tile lives on until its deferred deletion. The id is captured by value,
        // as the asset belongs to a list that may change.
        QPointer<AiSuggestPanelState> state(state_);
        auto* tile = new AiSourceAssetTile(container_, inputOf(asset), [state, id](bool checked) {
            if (state) state->toggleSource(id, checked);
        });
        tileColumn_->addWidget(tile);
        // Shown with the page, also when the page is on screen already.
        tile->show();
        tiles_.append(tile);
    }
}

// Brings the cards in line with the results by comparing keys. A card's suggestion and source line
// are read only when the card is made, so a result whose content changes needs a new key to be
// drawn again.
void AiSuggestDialog::refreshCards() {
    QList<int> keys;
    for (const AiSuggestResult& r : state_->results()) keys << r.key;
    const bool empty = keys.isEmpty();
    empty_->setVisible(empty);
    if (keys == cardKeys_) return;
    // Only removals: the other cards stay (and keep the focus).
    bool removalsOnly = true;
    // Checks that the new keys are the old ones with some left out, in the same order. From [1, 2,
    // 3, 4] to [2, 4] the scan passes 1, finds 2, passes 3 and finds 4, so only removals happened.
    // For [4, 2] it is at the end after finding 4, so 2 is not found and all cards are made anew.
    // With no cards yet, the first key already fails, which builds the whole list.
    qsizetype at = 0;
    for (int key : keys) {
        while (at < cardKeys_.size() && cardKeys_[at] != key) ++at;
        if (at == cardKeys_.size()) {
            removalsOnly = false;
            break;
        }
        ++at;
    }
    // Runs backwards so that a removal does not shift the indices still to come. `cards_` and
    // `cardKeys_` run in parallel and must lose the same index together.
    for (qsizetype i = cards_.size() - 1; i >= 0; --i) {
        if (removalsOnly && keys.contains(cardKeys_[i])) continue;
        // A card can go from its own button's click: it is deleted once that click is over.
        cards_[i]->hide();
        cards_[i]->deleteLater();
        cards_.removeAt(i);
        cardKeys_.removeAt(i);
    }
    // The cards left are already the right ones in the right order; going on would add each of
    // them a second time.
    if (removalsOnly) return;
    for (const AiSuggestResult& r : state_->results()) {
        const int key = r.key;
        QPointer<AiSuggestPanelState> state(state_);
        ReelSuggestionCardActions actions;
        actions.play = [state, key] {
            if (state) state->preview(key);
        };
        // Outside pick mode the action stays unset.
        if (state_->pickMode()) {
            actions.pick = [state, key](bool replace) {
                if (state) state->pick(key, replace);
            };
        }
        actions.save = [state, key] {
            if (state) state->save(key);
        };
        actions.saveAndOpen = [state, key] {
            if (state) state->saveAndOpen(key);
        };
        actions.dismiss = [state, key] {
            if (state) state->dismiss(key);
        };
        auto* card = new ReelSuggestionCard(r.suggestion, state_->sourceLine(r.source), actions);
        // Before the empty-state view and the closing stretch.
        cardColumn_->insertWidget(cardColumn_->count() - 2, card);
        card->show();
        cards_.append(card);
        cardKeys_.append(key);
    }
}

// Does nothing when the view exists or the state has no player; in the latter case the slot stays
// empty. Adding the view to the slot's layout also makes the slot its parent.
void AiSuggestDialog::ensurePlayerView() {
    if (playerView_ || !state_->player()) return;
    playerView_ = new PlayerView(state_->player());
    playerView_->setObjectName(QStringLiteral("aiSuggestPlayer"));
    playerView_->setFixedHeight(kPlayerHeight);
    playerSlot_->layout()->addWidget(playerView_);
}

// Closing by button, by Escape or at the state's request passes through here, and the cleanup runs
// once however often it is called. `closed_` is set before the state and the player are touched,
// so changes they announce in response neither redraw the dialog nor ask to close it again.
void AiSuggestDialog::done(int result) {
    if (!closed_) {
        closed_ = true;
        // A run still going is cancelled; nothing that ends later reaches the closed dialog.
        state_->setShown(false);
        // Stopped here and not left to the destructor, since a dialog without WA_DeleteOnClose
        // lives on after closing and would keep playing.
        if (state_->player()) state_->player()->stop();
    }
    QDialog::done(result);
}

// open() returns at once, so the result reaches the caller through `onPick` or the dialog's
// signals. The dialog deletes itself after closing; a caller that keeps the returned pointer
// longer needs a QPointer.
AiSuggestDialog* openAiSuggestDialog(QWidget* parent, ProviderContainer& container, const QString& projectId,
                                     const std::optional<QString>& sourceAssetId, AiSuggestPick onPick) {
    auto* dialog = new AiSuggestDialog(container, projectId, sourceAssetId, std::move(onPick), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace cutloom
