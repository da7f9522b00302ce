/*
 * Holds the choices, estimate, runs and proposals of a reel-picking session as plain members and
 * emits changed() after updating them, so a view can simply read everything again. Two watched
 * queries feed rebuild(), which decides what may be selected. A run goes from run() through the
 * access check to startRun(), loads the transcripts, then handles the sources one at a time in
 * runSource() until finishRun() or failRun(). Answers arrive asynchronously, so each continuation
 * first checks that the object still exists, that shown_ is set and, where newer work can replace
 * older, that its serial is still the latest. Proposals are then addressed by key for preview,
 * saving, picking or dismissal.
 */
#include "app/ai/ai_suggest_panel_state.h"

#include "app/ai/post_material.h"
#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"
#include "app/player/player_controller.h"
#include "app/tools/media_files.h"
#include "app/ui/app_navigator.h"

#include <QPointer>
#include <algorithm>

namespace cutloom {

namespace {

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

using LoadedSources = std::vector<std::pair<MediaAsset, Transcript>>;

// The estimates of the loaded sources one after the other, summed.
QFuture<ReelPickEstimate> estimateEach(AiSuggestServices services, std::shared_ptr<const Gemini> client,
                                       ReelPickRequest request, std::shared_ptr<const LoadedSources> loaded,
                                       std::size_t i, ReelPickEstimate total) {
    // Ends the recursion. Without an estimating service the sum so far is returned, which is zero
    // on the first call.
    if (i >= loaded->size() || !services.estimateReelPick) return QtFuture::makeReadyFuture(total);
    const bool pro = services.usePro && services.usePro();
    // The continuation captures the client as well, so the object passed here by reference stays
    // alive until the answer is in. unwrap() turns the future of a future, which the recursion
    // produces, into a single one.
    return services.estimateReelPick(*client, (*loaded)[i].second, request, pro)
        .then([services, client, request, loaded, i, total](const ReelPickEstimate& one) {
            // The sum travels as an argument instead of in shared state: sources of 1000 and 500
            // tokens pass on 0, then 1000, then 1500.
            const ReelPickEstimate sum{total.inputTokens + one.inputTokens, total.costUsd + one.costUsd};
            return estimateEach(services, client, request, loaded, i + 1, sum);
        })
        .unwrap();
}

}  // namespace

// Four decimals keep small amounts visible: 0.0123 gives "$0.0123", where two decimals would give
// "$0.01".
QString formatTokenDollars(double usd) { return QStringLiteral("$") + QString::number(usd, 'f', 4); }

// Builds the document that saveProposal() stores with a new reel. It is called when the proposal
// has a hook text, so a reel without one gets no document at all.
ReelDocument hookTextDocument(const ReelSuggestion& suggestion) {
    ReelDocument document;
    document.captions.enabled = true;
    // The hook plays first, so its text lasts as long as the hook segment.
    document.texts = {hookTextClip(suggestion.hookText, suggestion.hook.lengthMs())};
    return document;
}

// The accepted values of setTargetSeconds(), which ignores any other number. The list is a
// function-local static, so the returned reference stays valid.
const QList<int>& AiSuggestPanelState::targetLengths() {
    static const QList<int> lengths{15, 30, 45, 60, 90, 180, 0};
    return lengths;
}

namespace {
// The output languages by value; every label but that of "auto" is the language's own name.
const QList<std::pair<QString, QString>>& outputLanguageTable() {
    // The "auto" entry must stay first, because outputLanguages() fills in the label of the first
    // entry. The first string of each pair is the value that setLanguage() accepts and the request
    // carries; the second is for display.
    static const QList<std::pair<QString, QString>> languages{
        {QStringLiteral("auto"), QString()},
        {QStringLiteral("Indonesian"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("Malay"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("Arabic"), QString::fromUtf8("\u0627\u0644\u0639\u0631\u0628\u064A\u0629")},
        {QStringLiteral("Hindi"), QString::fromUtf8("\u0939\u093F\u0928\u094D\u0926\u0940")},
        {QStringLiteral("Simplified Chinese"), QString::fromUtf8("\u7B80\u4F53\u4E2D\u6587")},
        {QStringLiteral("Dutch"), QStringLiteral("Nederlands")},
        {QStringLiteral("Spanish"), QString::fromUtf8("Espa\u00F1ol")},
        {QStringLiteral("French"), QString::fromUtf8("Fran\u00E7ais")},
        {QStringLiteral("Portuguese"), QString::fromUtf8("Portugu\u00EAs")},
    };
    return languages;
}
}  // namespace

QList<std::pair<QString, QString>> AiSuggestPanelState::outputLanguages(const AppLocalizations& l10n) {
    // Works on a copy, so the translated label never enters the shared table and follows whichever
    // localization is passed in.
    QList<std::pair<QString, QString>> languages = outputLanguageTable();
    languages.first().second = l10n.sameLanguageAsTranscript();
    return languages;
}

const QList<ClipStyle>& AiSuggestPanelState::styles() {
    static const QList<ClipStyle> all{ClipStyle::edukasi, ClipStyle::lucu, ClipStyle::motivasi, ClipStyle::cerita,
                                      ClipStyle::kontroversial};
    return all;
}

// Everything one run needs, held by shared pointer in its continuations so that it outlives each
// asynchronous step. Proposals gather in `collected` and reach results_ when the whole run
// finishes; until then the previous results stay untouched.
struct AiSuggestPanelState::Run {
    int serial = 0;
    CancelTokenPtr cancel;
    std::shared_ptr<const Gemini> client;
    ReelPickRequest request;
    std::vector<std::pair<MediaAsset, Transcript>> sources;
    QList<AiSuggestResult> collected;
};

AiSuggestPanelState::AiSuggestPanelState(QString projectId, std::optional<QString> sourceAssetId, AiSuggestPick onPick,
                                         std::unique_ptr<PlayerController> player, AiSuggestServices services,
                                         QObject* parent)
    : QObject(parent),
      projectId_(std::move(projectId)),
      onPick_(std::move(onPick)),
      player_(std::move(player)),
      services_(std::move(services)) {
    // A source given by the caller counts as the user's own choice, which keeps rebuild() from
    // selecting another one.
    if (sourceAssetId) {
        selected_.insert(*sourceAssetId);
        touched_ = true;
    }
    if (services_.watchAssets) {
        assetsQuery_ = services_.watchAssets(projectId_);
        connect(assetsQuery_.get(), &WatchedQueryBase::changed, this, [this] { rebuild(); });
    }
    if (services_.watchTranscribedIds) {
        transcribedQuery_ = services_.watchTranscribedIds(projectId_);
        connect(transcribedQuery_.get(), &WatchedQueryBase::changed, this, [this] { rebuild(); });
    }
    // Takes in whatever the queries already hold. Without this call the lists would stay empty
    // until the first change signal.
    rebuild();
}

AiSuggestPanelState::~AiSuggestPanelState() {
    // Cleared before the token fires, so a continuation that runs during the cancellation fails
    // its shown_ check and leaves the state alone.
    shown_ = false;
    if (cancel_) std::exchange(cancel_, nullptr)->cancel();
    // QObject would drop these connections only after the members are gone. Disconnecting here
    // keeps a late change signal from calling rebuild() on destroyed lists.
    if (assetsQuery_) disconnect(assetsQuery_.get(), nullptr, this, nullptr);
    if (transcribedQuery_) disconnect(transcribedQuery_.get(), nullptr, this, nullptr);
    if (player_) player_->dispose();
}

void AiSuggestPanelState::setShown(bool shown) {
    shown_ = shown;
    if (!shown && cancel_) {
        // Nothing of a run can reach a closed dialog; the request in flight is aborted.
        const CancelTokenPtr token = std::exchange(cancel_, nullptr);
        // The run stops being current before its token fires, in the same order as in cancel().
        // Unlike there, the step stays as it is and no changed() is sent.
        ++runSerial_;
        token->cancel();
    }
}

// Recomputes the usable and transcribed sources from the current query values; a query without a
// value yet counts as empty. Selected ids that are no longer usable stay in selected_, and
// runnableSources() filters them out when they matter.
void AiSuggestPanelState::rebuild() {
    usable_.clear();
    if (assetsQuery_ && assetsQuery_->value()) {
        for (const MediaAsset& asset : *assetsQuery_->value()) {
            // Assets with a duration of zero or less are left out, so they get no source number
            // and cannot be run.
            if (asset.durationMs >= 1) usable_.append(asset);
        }
    }
    transcribed_ = transcribedQuery_ && transcribedQuery_->value() ? *transcribedQuery_->value() : QSet<QString>();
    // Preselects a source when there is exactly one transcribed candidate. With assets A and B and
    // only A transcribed, A is selected; if B is transcribed later, A stays, because the selection
    // is no longer empty.
    if (!touched_ && selected_.isEmpty()) {
        QList<QString> ready;
        for (const MediaAsset& asset : usable_) {
            if (transcribed_.contains(asset.id)) ready.append(asset.id);
        }
        // The selection stays untouched: this happens only while nothing is chosen.
        if (ready.size() == 1) selected_.insert(ready.first());
    }
    Q_EMIT changed();
}

void AiSuggestPanelState::setReelCount(int count) {
    // Compared after clamping, so dragging further past a limit emits nothing once the limit is
    // reached.
    const int clamped = std::clamp(count, kMinReelCount, kMaxReelCount);
    if (clamped == reelCount_) return;
    reelCount_ = clamped;
    Q_EMIT changed();
}

void AiSuggestPanelState::setTargetSeconds(int seconds) {
    if (!targetLengths().contains(seconds) || seconds == targetSeconds_) return;
    targetSeconds_ = seconds;
    Q_EMIT changed();
}

void AiSuggestPanelState::setLanguage(const QString& value) {
    if (value == language_) return;
    const auto& all = outputLanguageTable();
    // Values missing from the table are ignored and the previous language stays.
    if (std::none_of(all.begin(), all.end(), [&](const auto& entry) { return entry.first == value; })) return;
    language_ = value;
    Q_EMIT changed();
}

void AiSuggestPanelState::setStyle(ClipStyle style) {
    if (style == style_) return;
    style_ = style;
    Q_EMIT changed();
}

void AiSuggestPanelState::setNiche(const QString& text) {
    if (text == niche_) return;
    niche_ = text;
    Q_EMIT changed();
}

void AiSuggestPanelState::setExtraInstructions(const QString& text) {
    if (text == extra_) return;
    extra_ = text;
    Q_EMIT changed();
}

// The sources a run or estimate would use: selected, usable and transcribed. They come in the
// order of usable_, not in the order they were ticked.
QList<MediaAsset> AiSuggestPanelState::runnableSources() const {
    QList<MediaAsset> out;
    for (const MediaAsset& asset : usable_) {
        if (selected_.contains(asset.id) && transcribed_.contains(asset.id)) out.append(asset);
    }
    return out;
}

// Counts selected sources that a run would leave out for lack of a transcript.
int AiSuggestPanelState::untranscribedSelection() const {
    int count = 0;
    for (const MediaAsset& asset : usable_) {
        if (selected_.contains(asset.id) && !transcribed_.contains(asset.id)) ++count;
    }
    return count;
}

// The one-based position among all usable assets, whether selected or not: with A, B and C usable
// and only C selected, C is number 3. With fewer than two usable assets there is nothing to tell
// apart, so no number is given.
std::optional<int> AiSuggestPanelState::sourceNumber(const QString& assetId) const {
    if (usable_.size() < 2) return std::nullopt;
    for (qsizetype i = 0; i < usable_.size(); ++i) {
        if (usable_[i].id == assetId) return int(i + 1);
    }
    return std::nullopt;
}

std::optional<QString> AiSuggestPanelState::sourceLine(const MediaAsset& source) const {
    const std::optional<int> number = sourceNumber(source.id);
    if (!number) return std::nullopt;
    return QStringLiteral("[") + QString::number(*number) + QStringLiteral("] ") + displayTitle(source);
}

// A snapshot of the parameters. Trimming happens here and not in the setters, so niche_ and extra_
// keep the text exactly as typed, including a space at the end of an unfinished phrase.
ReelPickRequest AiSuggestPanelState::request() const {
    ReelPickRequest r;
    r.count = reelCount_;
    r.targetSeconds = targetSeconds_;
    r.language = language_;
    r.style = style_;
    r.niche = niche_.trimmed();
    r.extraInstructions = extra_.trimmed();
    return r;
}

void AiSuggestPanelState::toggleSource(const QString& assetId, bool checked) {
    // Set on unticking too, so a user who clears the selection does not get a source preselected
    // again by the next rebuild().
    touched_ = true;
    // Clearing first leaves at most one source selected in pick mode: with A selected, ticking B
    // leaves only B.
    if (pickMode()) selected_.clear();
    if (checked) {
        selected_.insert(assetId);
    } else {
        selected_.remove(assetId);
    }
    estimateText_.reset();
    // An estimate still under way was made for the previous selection.
    ++estimateSerial_;
    Q_EMIT changed();
}

// Loads the transcripts in parallel and pairs each with its asset, in the order given. The result
// can be shorter than the input: if B of A, B and C fails or has no transcript, the pairs for A
// and C remain.
QFuture<std::vector<std::pair<MediaAsset, Transcript>>> AiSuggestPanelState::loadTranscripts(
    const QList<MediaAsset>& sources) const {
    using Loaded = std::vector<std::pair<MediaAsset, Transcript>>;
    if (sources.isEmpty() || !services_.loadTranscript) return QtFuture::makeReadyFuture(Loaded());
    QList<QFuture<std::optional<Transcript>>> loads;
    for (const MediaAsset& source : sources) {
        // A loader that throws directly is turned into a failed future. This keeps `loads` aligned
        // with `sources` by index and lets the other loads go on.
        try {
            loads.append(services_.loadTranscript(source.id));
        } catch (...) {
            loads.append(QtFuture::makeExceptionalFuture<std::optional<Transcript>>(std::current_exception()));
        }
    }
    // whenAll() finishes once every load has ended, including failed ones, so each future has to
    // be examined separately.
    return QtFuture::whenAll(loads.begin(), loads.end())
        .then([sources](const QList<QFuture<std::optional<Transcript>>>& done) {
            Loaded loaded;
            for (qsizetype i = 0; i < done.size(); ++i) {
                try {
                    // A transcript that cannot be loaded skips its source.
                    if (done[i].resultCount() == 0) continue;
                    const std::optional<Transcript> transcript = done[i].result();
                    if (transcript) loaded.emplace_back(sources[i], *transcript);
                } catch (...) {
                }
            }
            return loaded;
        });
}

QFuture<void> AiSuggestPanelState::estimate() {
    if (!services_.aiAccess) return ready();
    // Makes this the latest estimate. If it gets serial 4 and a toggle raises the counter to 5,
    // its answer no longer matches and is dropped.
    const int serial = ++estimateSerial_;
    QPointer<AiSuggestPanelState> self(this);
    // Sources and parameters are captured before the access check, so the estimate describes what
    // was set when it was asked for.
    const QList<MediaAsset> sources = runnableSources();
    const ReelPickRequest request = this->request();
    return services_.aiAccess()
        .then(this,
              [self, serial, sources, request](const AiAccess& access) -> QFuture<void> {
                  if (!self || !self->shown_ || serial != self->estimateSerial_) return ready();
                  if (!access.allowed || !access.client) {
                      // A refusal is shown as an error and leaves the estimate text alone. A
                      // refusal without a reason gives an empty text.
                      self->errorText_ = access.reason.value_or(QString());
                      Q_EMIT self->changed();
                      return ready();
                  }
                  self->estimateText_ = self->l10n()->calculating();
                  Q_EMIT self->changed();
                  // Client and services are copied out, so the chain of estimates does not reach
                  // back into this object.
                  std::shared_ptr<const Gemini> client = access.client;
                  AiSuggestServices services = self->services_;
                  return self->loadTranscripts(sources)
                      .then(self.data(),
                            [services, client, request](const std::vector<std::pair<MediaAsset, Transcript>>& loaded) {
                                return estimateEach(services, client, request,
                                                    std::make_shared<const LoadedSources>(loaded), 0, ReelPickEstimate{});
                            })
                      .unwrap()
                      .then(self.data(),
                            [self, serial](const ReelPickEstimate& total) {
                                // Checked again, because the dialog may have closed or the
                                // selection changed while the transcripts loaded and the estimates
                                // ran.
                                if (!self || !self->shown_ || serial != self->estimateSerial_) return;
                                self->estimateText_ =
                                    self->l10n()->inputTokensEstimate(total.inputTokens, formatTokenDollars(total.costUsd));
                                Q_EMIT self->changed();
                            })
                      .onFailed(self.data(), [self, serial] {
                          const QString text = describeError(std::current_exception());
                          if (!self || !self->shown_ || serial != self->estimateSerial_) return;
                          self->estimateText_ = text;
                          Q_EMIT self->changed();
                      });
              })
        .unwrap()
        .onFailed(this, [self, serial] {
            // The access check itself failed.
            const QString text = describeError(std::current_exception());
            if (!self || !self->shown_ || serial != self->estimateSerial_) return;
            self->estimateText_ = text;
            Q_EMIT self->changed();
        });
}

// The returned future covers the access check and the start of the run, not the run itself, which
// reports through changed().
QFuture<void> AiSuggestPanelState::run() {
    if (runnableSources().isEmpty()) {
        errorText_ = l10n()->pickTranscribedSource();
        Q_EMIT changed();
        return ready();
    }
    // A second click while the access check answers starts nothing more.
    if (accessPending_ || cancel_ || !services_.aiAccess) return ready();
    // Bridges the time until startRun() sets cancel_; from then on cancel_ marks a run in
    // progress.
    accessPending_ = true;
    QPointer<AiSuggestPanelState> self(this);
    return services_.aiAccess()
        .then(this,
              [self](const AiAccess& access) {
                  if (!self) return;
                  // Reset before the shown_ check, so an answer that arrives while hidden cannot
                  // leave later runs blocked.
                  self->accessPending_ = false;
                  if (!self->shown_) return;
                  if (!access.allowed || !access.client) {
                      self->errorText_ = access.reason.value_or(QString());
                      Q_EMIT self->changed();
                      return;
                  }
                  self->startRun(access);
              })
        .onFailed(this, [self] {
            const QString text = describeError(std::current_exception());
            if (!self) return;
            self->accessPending_ = false;
            if (!self->shown_) return;
            self->errorText_ = text;
            Q_EMIT self->changed();
        });
}

// Tells whether a run may still change the state. cancel(), setShown(false) and a newer run each
// make this false for an older one.
bool AiSuggestPanelState::current(const std::shared_ptr<Run>& run) const {
    return shown_ && run->serial == runSerial_ && cancel_ == run->cancel;
}

// Sources and parameters are read here, after the access check, so changes made while it was
// pending still count. The previous results_ are kept until the new run finishes.
void AiSuggestPanelState::startRun(const AiAccess& access) {
    auto run = std::make_shared<Run>();
    run->serial = ++runSerial_;
    run->cancel = makeCancelToken();
    run->client = access.client;
    run->request = request();
    cancel_ = run->cancel;
    step_ = AiSuggestStep::running;
    errorText_.reset();
    progressText_.reset();
    Q_EMIT changed();
    QPointer<AiSuggestPanelState> self(this);
    // No caller receives this future, so onFailed() is where errors from loading or from any
    // source end up.
    loadTranscripts(runnableSources())
        .then(this,
              [self, run](const std::vector<std::pair<MediaAsset, Transcript>>& loaded) -> QFuture<void> {
                  if (!self || !self->current(run)) return ready();
                  run->sources = loaded;
                  return self->runSource(run, 0);
              })
        .unwrap()
        .onFailed(this, [self, run] {
            const std::exception_ptr error = std::current_exception();
            if (self) self->failRun(run, error);
        });
}

// Handles source j and calls itself for the next one, so the requests run one after another. If no
// transcript could be loaded, m is 0 and the run finishes at once with an empty result list.
QFuture<void> AiSuggestPanelState::runSource(std::shared_ptr<Run> run, int j) {
    const int m = int(run->sources.size());
    if (j >= m) {
        finishRun(run);
        return ready();
    }
    // These references stay valid because `run` is held by the continuation and its sources do not
    // change once loaded.
    const MediaAsset& source = run->sources[std::size_t(j)].first;
    const Transcript& transcript = run->sources[std::size_t(j)].second;
    const AppLocalizationsPtr texts = l10n();
    // With one source the prefix is empty. For the second of three, sourceProgress() gets 2, 3 and
    // the title, and its line stands above the progress text.
    const QString prefix =
        m == 1 ? QString() : texts->sourceProgress(j + 1, m, displayTitle(source)) + QLatin1Char('\n');
    progressText_ = prefix + texts->aiReadingTranscript();
    Q_EMIT changed();
    QPointer<AiSuggestPanelState> self(this);
    AiService::ReelPickProgress progress = [self, run, prefix](int done, int total) {
        // Progress of a cancelled run may still come in and must not overwrite the text of a newer
        // one.
        if (!self || !self->current(run)) return;
        self->progressText_ = prefix + self->l10n()->partDone(done, total);
        Q_EMIT self->changed();
    };
    return services_.suggestReels(*run->client, source, run->cancel, progress, run->request, transcript, usePro())
        .then(this, [self, run, j, source](const ReelPickResult& result) -> QFuture<void> {
            if (!self || !self->shown_) return ready();
            // What the request cost is spent, also when the run was cancelled meanwhile.
            self->spent_ += result.costUsd;
            if (!self->current(run)) {
                // Sent so that the new total is shown although the proposals of this run are
                // dropped.
                Q_EMIT self->changed();
                return ready();
            }
            for (const ReelSuggestion& suggestion : result.suggestions) {
                // Keys continue across sources and runs, so a key from an earlier run does not
                // match a new proposal.
                run->collected.append(AiSuggestResult{self->nextKey_++, source, suggestion});
            }
            return self->runSource(run, j + 1);
        })
        .unwrap();
}

// Replaces the earlier results as a whole. Clearing cancel_ also allows the next run() to start.
void AiSuggestPanelState::finishRun(const std::shared_ptr<Run>& run) {
    if (!current(run)) return;
    cancel_.reset();
    results_ = run->collected;
    progressText_.reset();
    step_ = AiSuggestStep::results;
    Q_EMIT changed();
}

// A cancelled run is no longer current, so its abort error is not shown. When a later source
// fails, the proposals collected from earlier ones are discarded with the run.
void AiSuggestPanelState::failRun(const std::shared_ptr<Run>& run, std::exception_ptr error) {
    if (!current(run)) return;
    cancel_.reset();
    errorText_ = describeError(error);
    progressText_.reset();
    step_ = AiSuggestStep::params;
    Q_EMIT changed();
}

void AiSuggestPanelState::cancel() {
    if (!cancel_) return;
    // The run is over at once: it stops being the current one before its token fires, since the
    // aborted request may report back while the token fires.
    const CancelTokenPtr token = std::exchange(cancel_, nullptr);
    ++runSerial_;
    token->cancel();
    progressText_.reset();
    step_ = AiSuggestStep::params;
    Q_EMIT changed();
}

// Returns to the parameters but keeps results_, which stay until another run finishes.
void AiSuggestPanelState::changeParameters() {
    if (step_ != AiSuggestStep::results) return;
    step_ = AiSuggestStep::params;
    Q_EMIT changed();
}

// Returns a copy, so callers can go on using the proposal after it has been removed from the list.
// An unknown key gives nothing.
std::optional<AiSuggestResult> AiSuggestPanelState::result(int key) const {
    for (const AiSuggestResult& r : results_) {
        if (r.key == key) return r;
    }
    return std::nullopt;
}

void AiSuggestPanelState::removeResult(int key) {
    const auto before = results_.size();
    results_.removeIf([key](const AiSuggestResult& r) { return r.key == key; });
    if (results_.size() != before) Q_EMIT changed();
}

QFuture<void> AiSuggestPanelState::preview(int key) {
    const std::optional<AiSuggestResult> r = result(key);
    if (!r || !player_) return ready();
    // Announced before playback begins, so listeners can put the player on screen first.
    playerShown_ = true;
    Q_EMIT changed();
    // Prefers the proxy file and falls back to the local file when the proxy path is missing or
    // empty.
    const QString file = r->source.proxyPath && !r->source.proxyPath->isEmpty() ? *r->source.proxyPath
                                                                              : r->source.localPath;
    QList<PlaylistItem> items;
    // The hook plays first, followed by the clips in order, all from the same file. A hook of
    // 40000 to 43000 ms with clips 10000 to 20000 and 38000 to 50000 gives three items, so the
    // hook passage is heard twice.
    items.append(PlaylistItem{file, r->suggestion.hook.startMs, r->suggestion.hook.endMs, 1.0, 0});
    for (const TimeSpan& clip : r->suggestion.clips) {
        items.append(PlaylistItem{file, clip.startMs, clip.endMs, 1.0, 0});
    }
    PlayerController::SequenceOptions options;
    options.startIndex = 0;
    options.autoplay = true;
    return player_->playSequence(items, options);
}

// Calls createReel without testing it, so callers must make sure it is set, as save() and
// saveAndOpen() do.
QFuture<ReelDraft> AiSuggestPanelState::saveProposal(const AiSuggestResult& result) const {
    const std::vector<ReelSegment> segments = result.suggestion.toSegments(result.source.id);
    std::optional<ReelDocument> document;
    if (!result.suggestion.hookText.isEmpty()) document = hookTextDocument(result.suggestion);
    return services_.createReel(projectId_, result.suggestion.title, segments, document);
}

QFuture<void> AiSuggestPanelState::save(int key) {
    const std::optional<AiSuggestResult> r = result(key);
    if (!r || !services_.createReel || !services_.runWithErrorNotice) return ready();
    QPointer<AiSuggestPanelState> self(this);
    // Captured by value, so the save does not depend on the proposal still being in results_.
    const AiSuggestResult chosen = *r;
    auto action = [self, chosen]() -> QFuture<void> {
        if (!self) return ready();
        return self->saveProposal(chosen).then([](const ReelDraft&) {});
    };
    // When saving fails, the proposal stays in the list and can be saved again.
    return services_.runWithErrorNotice(action).then(this, [self, chosen](bool saved) {
        if (!self || !self->shown_ || !saved) return;
        self->removeResult(chosen.key);
        if (self->services_.notice) self->services_.notice(self->l10n()->reelCreated(chosen.suggestion.title), false);
    });
}

QFuture<void> AiSuggestPanelState::saveAndOpen(int key) {
    const std::optional<AiSuggestResult> r = result(key);
    if (!r || !services_.createReel || !services_.runWithErrorNotice) return ready();
    QPointer<AiSuggestPanelState> self(this);
    const AiSuggestResult chosen = *r;
    // runWithErrorNotice() reports only success or failure, so the id of the new reel travels from
    // the action to the continuation through this shared string.
    auto reelId = std::make_shared<QString>();
    auto action = [self, chosen, reelId]() -> QFuture<void> {
        if (!self) return ready();
        return self->saveProposal(chosen).then([reelId](const ReelDraft& draft) { *reelId = draft.id; });
    };
    return services_.runWithErrorNotice(action).then(this, [self, reelId](bool saved) {
        if (!self || !self->shown_ || !saved) return;
        // Taken before closing: the dialog (and this state) go away after it closed.
        const auto go = self->services_.go;
        // Built while projectId_ can still be read, since closing may take this object away.
        const QString location = reelPath(self->projectId_, *reelId);
        Q_EMIT self->closeRequested();
        if (go) go(location);
    });
}

void AiSuggestPanelState::pick(int key, bool replace) {
    const std::optional<AiSuggestResult> r = result(key);
    if (!r || !onPick_) return;
    const AiSuggestPick onPick = onPick_;
    // The callback receives the proposal before closing is requested, and `replace` is passed on
    // unchanged. Nothing is saved here, and the proposal stays in results_.
    onPick(r->source, r->suggestion, replace);
    Q_EMIT closeRequested();
}

void AiSuggestPanelState::dismiss(int key) { removeResult(key); }

}  // namespace cutloom
