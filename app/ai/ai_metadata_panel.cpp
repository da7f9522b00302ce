/*
 * Turns the spoken words of a chosen reel into post texts, some of which can be stored on that
 * reel. The state object holds the choices, the last result, the busy flag and the error; the
 * widgets write to it through its setters and redraw from it when it signals a change. A
 * generation is a chain of futures: access check, text collection, AI request, storing the result,
 * then one closing step for success and failure alike. A chain may outlive the panel, so steps
 * that touch the panel test a guarded pointer.
 */
#include "app/ai/ai_metadata_panel.h"

#include "app/ai/ai_access_check.h"
#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/ai/reel_suggestion_card.h"
#include "app/ui/plain_text.h"
#include "app/ui/scrolling_column.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

namespace cutloom {

namespace {
// Sets the order of the entries in the platform box. The selection goes by the enum value stored
// with an entry, not by its position, so reordering this list is harmless to the state.
constexpr PostPlatform kPlatforms[] = {PostPlatform::tiktok, PostPlatform::reels, PostPlatform::shorts};

// Context object for continuations: they run on the application object's thread, and they still
// run after the panel is destroyed. With the panel as context they would be dropped together with
// it.
QObject* ui() { return QCoreApplication::instance(); }
}  // namespace

// The screen is also the QObject parent, so the state is deleted with the panel and needs no
// delete of its own.
AiMetadataPanelState::AiMetadataPanelState(ProviderContainer& container, QString projectId, QWidget* screen)
    : QObject(screen), container_(container), projectId_(std::move(projectId)), screen_(screen) {}

// The guarded pointer turns null when the screen is destroyed. isVisible() is also false while a
// parent of the screen is hidden, so a panel on a hidden page counts as not shown.
bool AiMetadataPanelState::shown() const { return screen_ && screen_->isVisible(); }

void AiMetadataPanelState::setReelId(const std::optional<QString>& reelId) {
    // Choosing the same reel again emits nothing, so the panel is not redrawn for it.
    if (reelId_ == reelId) return;
    reelId_ = reelId;
    emit changed();
}

void AiMetadataPanelState::setPlatform(const std::optional<PostPlatform>& platform) {
    if (!platform || *platform == platform_) return;
    platform_ = *platform;
    emit changed();
}

void AiMetadataPanelState::setTitleIndex(const std::optional<int>& index) {
    // The index is stored without a range check, since the titles may be absent or replaced later;
    // saveToReel() clamps it when it is used.
    titleIndex_ = index.value_or(0);
    emit changed();
}

QFuture<QString> AiMetadataPanelState::collectReelText(const QString& reelId) const {
    // The namespace qualifier is needed: inside the class the bare name finds this method, not the
    // free function.
    return cutloom::collectReelText(*container_.read(reelRepositoryProvider),
                                    *container_.read(transcriptRepositoryProvider), reelId);
}

QFuture<void> AiMetadataPanelState::generate() {
    if (!reelId_ || busy_) return QtFuture::makeReadyFuture();
    QPointer<AiMetadataPanelState> self(this);
    // The choices are copied at the start, so changing the boxes during the wait does not alter
    // the run under way.
    const QString reelId = *reelId_;
    const PostPlatform platform = platform_;
    // The step after the check returns a future itself, so the chain is unwrapped at the end;
    // otherwise the caller would see it finish before the generation has.
    return checkMediaAiAccess(screen_, container_)
        .then(ui(),
              [self, reelId, platform](const std::optional<AiAccess>& access) -> QFuture<void> {
                  // Without access, or with the panel closed or hidden meanwhile, the run ends
                  // here as finished and leaves busy flag, error and result as they were.
                  if (!access || !self || !self->shown()) return QtFuture::makeReadyFuture();
                  // Busy flag and error are both set before the signal, because the panel reads
                  // the two together when it redraws. The previous result stays in place until a
                  // new one arrives.
                  self->busy_ = true;
                  self->error_.reset();
                  emit self->changed();
                  // What the later request needs is fetched here, while the panel is known to
                  // exist; the request step itself then reads nothing from the panel.
                  const QString noText = AppLocalizations::of(self->screen_)->reelHasNoTranscript();
                  const auto service = self->container_.read(aiServiceProvider);
                  const std::shared_ptr<const Gemini> client = access->client;
                  const QString projectId = self->projectId_;
                  const auto reels = self->container_.read(reelRepositoryProvider);
                  const auto transcripts = self->container_.read(transcriptRepositoryProvider);
                  QFuture<void> run;
                  // A failure can also be thrown right here, before there is a future. The catch
                  // block turns it into a failed future, so it reaches the same closing step,
                  // which clears the busy flag.
                  try {
                      run = cutloom::collectReelText(*reels, *transcripts, reelId)
                          .then(ui(),
                                [noText, service, client, platform,
                                 projectId](const QString& words) -> QFuture<PostMetadata> {
                                    // Text of nothing but spaces or line breaks counts as no
                                    // words. The throw makes this future fail, which skips the
                                    // request and the storing step and goes on to the closing
                                    // step.
                                    if (words.trimmed().isEmpty()) throw std::runtime_error(noText.toStdString());
                                    return generatePostMaterial(*service, *client, platform, projectId, words);
                                })
                          .unwrap()
                          .then(ui(), [self](const PostMetadata& material) {
                              // The panel only has to exist, not be visible, so a result that
                              // arrives while it is hidden is kept. The old title index belonged
                              // to the old titles and starts again at 0. No signal is sent here,
                              // as the closing step sends one.
                              if (!self) return;
                              self->result_ = material;
                              self->titleIndex_ = 0;
                          });
                  } catch (...) {
                      run = QtFuture::makeExceptionalFuture<void>(std::current_exception());
                  }
                  // Taking the future itself as the argument makes this step run after a failure
                  // too; a continuation without it would be skipped and the busy flag would stay
                  // set.
                  return run.then(ui(), [self](QFuture<void> done) {
                      // Cleared whenever the panel still exists, so that a panel hidden during
                      // the wait does not come back with its generate button stuck. The failure
                      // stays on the panel, where the user asked, until the next try.
                      if (!self) return;
                      try {
                          // The future is already finished, so this does not block; it is called
                          // because it rethrows a stored exception.
                          done.waitForFinished();
                      } catch (...) {
                          // Has to be called inside the catch block, where there is a current
                          // exception to describe.
                          self->error_ = describeCurrentError();
                      }
                      self->busy_ = false;
                      emit self->changed();
                  });
              })
        .unwrap();
}

QFuture<bool> AiMetadataPanelState::saveToReel() {
    // With nothing to store, or no reel to store it in, the answer is false and no notice appears.
    if (!result_ || !reelId_) return QtFuture::makeReadyFuture(false);
    const PostMetadata& m = *result_;
    std::optional<QString> title;
    // Keeps the index inside the list: with three titles, 5 gives the last one (index 2) and -1
    // gives the first. The check for an empty list comes first because the upper bound would
    // otherwise be -1.
    if (!m.titles.isEmpty()) title = m.titles.value(qBound(0, titleIndex_, int(m.titles.size()) - 1));
    const auto reels = container_.read(reelRepositoryProvider);
    const QString reelId = *reelId_;
    const QString caption = m.caption;
    // The tags become one string with single spaces between them, the same form the result tile
    // shows.
    const QString hashtags = m.hashtags.join(QLatin1Char(' '));
    const QString notFound = AppLocalizations::of(screen_)->reelNotFound();
    QPointer<AiMetadataPanelState> self(this);
    return runWithErrorNotice(screen_,
                              [reels, reelId, caption, hashtags, title, notFound] {
                                  // The check after the write has no context object, so it may run
                                  // on the thread that finishes the write. It therefore uses only
                                  // its own copies and no widget.
                                  return reels->savePostMetadata(reelId, caption, hashtags, title)
                                      .then([reelId, notFound](qint64 changed) {
                                          // Nothing written: the reel is gone, which is no success.
                                          if (changed == 0) throw ReelNotFoundFailure(reelId, notFound);
                                      });
                              })
        .then(ui(), [self](bool stored) {
            // A hidden panel shows no success notice, but the caller still gets the true outcome.
            if (stored && self && self->shown()) {
                showSnack(self->screen_, AppLocalizations::of(self->screen_)->savedReelAlsoUsed());
            }
            return stored;
        });
}

QFuture<bool> AiMetadataPanelState::addHookTextToReel() {
    // An empty hook text ends here with false, so no empty text clip is requested; the button is
    // disabled in the same case.
    if (!result_ || !reelId_ || result_->hookText.isEmpty()) return QtFuture::makeReadyFuture(false);
    const auto reels = container_.read(reelRepositoryProvider);
    const QString reelId = *reelId_;
    const QString hook = result_->hookText;
    QPointer<AiMetadataPanelState> self(this);
    return runWithErrorNotice(screen_,
                              [reels, reelId, hook] {
                                  // The empty continuation drops the returned document, leaving a
                                  // future that carries only success or failure.
                                  return cutloom::addHookTextToReel(*reels, reelId, hook).then([](const ReelDocument&) {});
                              })
        .then(ui(), [self](bool stored) {
            if (stored && self && self->shown()) {
                showSnack(self->screen_, AppLocalizations::of(self->screen_)->hookTextAddedFirst());
            }
            return stored;
        });
}

AiMetadataPanel::AiMetadataPanel(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("aiMetadataPanel"));
    state_ = new AiMetadataPanelState(container_, project_.id, this);

    auto* column = makeScrollingColumn(this);
    // The scrolled content widget becomes the parent of the controls, so that they move with the
    // column.
    QWidget* body = column->parentWidget();
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    reelLabel_ = plainLabel(body);
    reelBox_ = new QComboBox(body);
    reelBox_->setObjectName(QStringLiteral("reelBox"));
    // The width follows a fixed minimum of 14 characters instead of the longest entry, so a long
    // reel title does not widen the row.
    reelBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    reelBox_->setMinimumContentsLength(14);
    reelLabel_->setBuddy(reelBox_);
    platformLabel_ = plainLabel(body);
    platformBox_ = new QComboBox(body);
    platformBox_->setObjectName(QStringLiteral("platformBox"));
    // The enum goes in as an int, and refresh() looks it up as an int; both sides must use the
    // same type for the entry to be found.
    for (PostPlatform p : kPlatforms) platformBox_->addItem(label(p), QVariant::fromValue(int(p)));
    platformLabel_->setBuddy(platformBox_);
    generate_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome")), QString(), body);
    generate_->setObjectName(QStringLiteral("generateButton"));
    generate_->setProperty("role", QStringLiteral("filled"));
    generate_->setDefault(true);
    row->addWidget(reelLabel_);
    row->addWidget(reelBox_, 1);
    row->addWidget(platformLabel_);
    row->addWidget(platformBox_);
    row->addWidget(generate_);
    column->addLayout(row);

    progress_ = new QProgressBar(body);
    progress_->setObjectName(QStringLiteral("busyBar"));
    // An empty range makes the bar show movement without a value, as the run reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    column->addWidget(progress_);

    error_ = new QLabel(body);
    error_->setObjectName(QStringLiteral("generateError"));
    error_->setTextFormat(Qt::PlainText);  // the failure may quote the service's answer
    error_->setWordWrap(true);
    theme::setTextStyle(error_, 13, 400, theme::error);
    error_->hide();
    column->addWidget(error_);

    resultBox_ = new QWidget(body);
    resultBox_->setObjectName(QStringLiteral("postMaterialResult"));
    resultColumn_ = new QVBoxLayout(resultBox_);
    resultColumn_->setContentsMargins(0, 0, 0, 0);
    resultColumn_->setSpacing(8);
    column->addWidget(resultBox_);
    column->addStretch(1);

    // activated comes from a user's choice, not from setCurrentIndex(), so refilling or
    // reselecting in code does not write back to the state.
    connect(reelBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = reelBox_->itemData(index);
        state_->setReelId(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    connect(platformBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = platformBox_->itemData(index);
        state_->setPlatform(value.isValid() ? std::optional<PostPlatform>(PostPlatform(value.toInt())) : std::nullopt);
    });
    connect(generate_, &QPushButton::clicked, state_, [this] { state_->generate(); });
    connect(state_, &AiMetadataPanelState::changed, this, [this] {
        rebuildResult();
        refresh();
    });

    // The signal reports later changes only, so the first fill is done by hand. The query may have
    // no value yet, which gives an empty box for now.
    reels_ = projectReelSummariesProvider(container_, project_.id);
    connect(reels_.get(), &WatchedQueryBase::changed, this, &AiMetadataPanel::refreshReels);
    refreshReels();
    refresh();
}

void AiMetadataPanel::refreshReels() {
    const QList<ReelSummary> reels = reels_->value().value_or(QList<ReelSummary>());
    // Clearing also loses the selection. It is found again by reel id, not by row: if a new reel
    // is listed above the chosen one at row 0, the lookup gives row 1.
    reelBox_->clear();
    for (const ReelSummary& r : reels) reelBox_->addItem(r.title, r.id);
    const std::optional<QString> chosen = state_->reelId();
    // The value check below separates a deleted reel from a list still loading: both give -1, but
    // only a loaded list may drop the choice.
    const int index = chosen ? reelBox_->findData(*chosen) : -1;
    // A chosen reel that was deleted is no longer chosen.
    if (chosen && index < 0 && reels_->hasValue()) state_->setReelId(std::nullopt);
    // Needed even for -1, because a combo box selects its first entry when filled from empty and
    // would show a reel that the state has not chosen.
    reelBox_->setCurrentIndex(index);
}

void AiMetadataPanel::rebuildResult() {
    const std::optional<PostMetadata>& result = state_->result();
    // With an unchanged result only the radio buttons are updated. A click on a title comes
    // through here as well, so the button still sending its signal is not destroyed under it.
    if (result == shownResult_ && (!result || !tiles_.isEmpty())) {
        for (int i = 0; i < titleRadios_.size(); ++i) titleRadios_[i]->setChecked(i == state_->titleIndex());
        return;
    }
    shownResult_ = result;
    while (QLayoutItem* item = resultColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so the widget is hidden at once and does not
            // show beside its replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    titlesHeader_ = nullptr;
    titleRadios_.clear();
    tiles_.clear();
    save_ = hook_ = nullptr;
    note_ = nullptr;
    if (!result) return;

    const auto l10n = AppLocalizations::of(this);
    titlesHeader_ = new SectionHeader(l10n->titleOptions(), nullptr, resultBox_);
    resultColumn_->addWidget(titlesHeader_);
    // The group is no widget and sits in no layout, so the header owns it and takes it along when
    // it is deleted.
    auto* group = new QButtonGroup(titlesHeader_);
    for (int i = 0; i < result->titles.size(); ++i) {
        auto* radio = new QRadioButton(result->titles[i], resultBox_);
        radio->setObjectName(QStringLiteral("titleOption"));
        radio->setChecked(i == state_->titleIndex());
        // The button id is the title's index, which is what a click hands to setTitleIndex().
        group->addButton(radio, i);
        resultColumn_->addWidget(radio);
        titleRadios_.append(radio);
    }
    connect(group, &QButtonGroup::idClicked, state_, [this](int id) {
        state_->setTitleIndex(id >= 0 ? std::optional<int>(id) : std::nullopt);
    });
    // A result gives these four tiles even when some texts are empty, so a filled tile list is a
    // dependable sign that the result has been built.
    const QList<std::pair<QString, QString>> parts{
        {l10n->postCaption(), result->caption},
        {l10n->hashtagsLabel(), result->hashtags.join(QLatin1Char(' '))},
        {l10n->hookTextOnScreen(), result->hookText},
        {l10n->voiceOverScript(), result->voiceOverScript}};
    for (const auto& [name, text] : parts) {
        auto* tile = new CopyableTextTile(name, text, resultBox_);
        resultColumn_->addWidget(tile);
        tiles_.append(tile);
    }
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    save_ = new QPushButton(shellIcon(QStringLiteral("save")), l10n->saveToReel(), resultBox_);
    save_->setObjectName(QStringLiteral("saveToReelButton"));
    hook_ = new QPushButton(shellIcon(QStringLiteral("title")), l10n->addHookText(), resultBox_);
    hook_->setObjectName(QStringLiteral("addHookTextButton"));
    hook_->setEnabled(!result->hookText.isEmpty());
    actions->addWidget(save_);
    actions->addWidget(hook_);
    actions->addStretch(1);
    resultColumn_->addLayout(actions);
    note_ = plainLabel(l10n->pasteVoiceOverScript(), resultBox_);
    note_->setObjectName(QStringLiteral("postMaterialNote"));
    note_->setProperty("role", QStringLiteral("secondary"));
    note_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    note_->setWordWrap(true);
    resultColumn_->addWidget(note_);
    connect(save_, &QPushButton::clicked, state_, [this] { state_->saveToReel(); });
    connect(hook_, &QPushButton::clicked, state_, [this] { state_->addHookTextToReel(); });
}

void AiMetadataPanel::refresh() {
    const auto l10n = AppLocalizations::of(this);
    reelLabel_->setText(l10n->reelSection());
    platformLabel_->setText(l10n->platformLabel());
    generate_->setText(l10n->generateAction());
    // Taken before the disable moves the keyboard on, given back once the run has ended.
    if (state_->busy() && generate_->hasFocus()) generateHadFocus_ = true;
    generate_->setEnabled(state_->reelId().has_value() && !state_->busy());
    // The flag is cleared once the run is over even if the focus is not returned, so a later
    // redraw cannot pull the keyboard back.
    if (!state_->busy() && generateHadFocus_) {
        generateHadFocus_ = false;
        const QWidget* focused = QApplication::focusWidget();
        // Unless the user has gone on elsewhere meanwhile.
        if (generate_->isEnabled() && (!focused || isAncestorOf(focused))) generate_->setFocus(Qt::OtherFocusReason);
    }
    progress_->setVisible(state_->busy());
    error_->setText(state_->error().value_or(QString()));
    error_->setVisible(state_->error().has_value() && !state_->busy());
    // Selecting in code does not emit activated, so this cannot loop back through setPlatform().
    platformBox_->setCurrentIndex(platformBox_->findData(int(state_->platform())));
}

void AiMetadataPanel::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void AiMetadataPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The tiles take their labels when made: make them again in the new language.
        shownResult_.reset();
        tiles_.clear();
        rebuildResult();
        refresh();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
