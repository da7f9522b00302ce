#pragma once
// The state of the AI suggestion dialog: the sources offered and chosen, the parameters of a reel
// picking run, the estimate, the run over the chosen sources one after another, its results and the
// actions on one result (preview, save, save and open, pick, dismiss).
//
// UI thread only. It owns its PlayerController and disposes it when it goes; it reaches services
// only through AiSuggestServices, so a test can stand in for what cannot run here. Every wait ends
// in a check that the dialog is still shown (and, for a run, that the run is still the current
// one): a cancelled run, or one that ends after the dialog closed, changes nothing.

#include "app/ai/ai_access.h"
#include "app/ai/reel_picking.h"
#include "app/data/query_families.h"
#include "app/data/rows.h"
#include "app/l10n/localizations.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace cutloom {

class PlayerController;
class ProviderContainer;

// Given when the clipping workspace opens the dialog: the chosen proposal goes to the workspace,
// which replaces its draft's segments (replace) or appends to them.
using AiSuggestPick = std::function<void(const MediaAsset& source, const ReelSuggestion& suggestion, bool replace)>;

enum class AiSuggestStep { params, running, results };

// One proposal of a run with the source it was cut from; `key` names it while it is listed.
struct AiSuggestResult {
    int key = 0;
    MediaAsset source;
    ReelSuggestion suggestion;
};

struct AiSuggestServices {
    // The project's sources (oldest first) and the ids of those with a transcript, as watched lists.
    std::function<std::shared_ptr<QueryFamilies::Assets>(const QString& projectId)> watchAssets;
    std::function<std::shared_ptr<QueryFamilies::AssetIds>(const QString& projectId)> watchTranscribedIds;
    std::function<QFuture<AiAccess>()> aiAccess;
    // The setting gemini_use_pro, read anew for every source.
    std::function<bool()> usePro;
    std::function<QFuture<std::optional<Transcript>>(const QString& assetId)> loadTranscript;
    std::function<QFuture<ReelPickResult>(const Gemini& gemini, const MediaAsset& source, CancelTokenPtr cancel,
                                          AiService::ReelPickProgress progress, const ReelPickRequest& request,
                                          const Transcript& transcript, bool usePro)>
        suggestReels;
    std::function<QFuture<ReelPickEstimate>(const Gemini& gemini, const Transcript& transcript,
                                            const ReelPickRequest& request, bool usePro)>
        estimateReelPick;
    // One transaction: the reel, its segments and, when given, its document.
    std::function<QFuture<ReelDraft>(const QString& projectId, const QString& title,
                                     const std::vector<ReelSegment>& segments,
                                     const std::optional<ReelDocument>& document)>
        createReel;
    // A notice over the dialog (an error notice when `error`).
    std::function<void(const QString& text, bool error)> notice;
    // Replaces the current location.
    std::function<void(const QString& location)> go;
    // Runs the action and shows the text of its failure as an error notice; true when it succeeded.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    // The catalogue of the dialog's language (none: the process-wide one).
    std::function<AppLocalizationsPtr()> texts;

    // The application's services; notices go to `context`'s notice area.
    static AiSuggestServices fromContainer(ProviderContainer& container, QWidget* context);
};

// "$" and the amount with four decimals.
QString formatTokenDollars(double usd);
// The reel document stored with a proposal that has a hook text: the caption track on with its
// defaults and one text clip of the hook text over the length of the hook.
ReelDocument hookTextDocument(const ReelSuggestion& suggestion);

class AiSuggestPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinReelCount = 1;
    static constexpr int kMaxReelCount = 10;

    // The choices offered, in order: target lengths in seconds (0: free), output languages (value,
    // label; the first, "auto", labelled in the catalogue's language) and styles.
    static const QList<int>& targetLengths();
    static QList<std::pair<QString, QString>> outputLanguages(const AppLocalizations& l10n);
    static const QList<ClipStyle>& styles();

    AiSuggestPanelState(QString projectId, std::optional<QString> sourceAssetId, AiSuggestPick onPick,
                        std::unique_ptr<PlayerController> player, AiSuggestServices services, QObject* parent = nullptr);
    // Cancels a run still going and disposes the player.
    ~AiSuggestPanelState() override;

    const QString& projectId() const { return projectId_; }
    bool pickMode() const { return static_cast<bool>(onPick_); }
    PlayerController* player() const { return player_.get(); }

    // Whether the dialog is on screen; work that ends while it is not changes nothing.
    bool shown() const { return shown_; }
    void setShown(bool shown);

    // --- what the dialog shows
    AiSuggestStep step() const { return step_; }
    const QSet<QString>& selectedIds() const { return selected_; }
    bool selectionTouched() const { return touched_; }
    int reelCount() const { return reelCount_; }
    void setReelCount(int count);
    int targetSeconds() const { return targetSeconds_; }
    void setTargetSeconds(int seconds);
    const QString& language() const { return language_; }
    void setLanguage(const QString& value);
    ClipStyle style() const { return style_; }
    void setStyle(ClipStyle style);
    const QString& niche() const { return niche_; }
    void setNiche(const QString& text);
    const QString& extraInstructions() const { return extra_; }
    void setExtraInstructions(const QString& text);
    const std::optional<QString>& estimateText() const { return estimateText_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<QString>& progressText() const { return progressText_; }
    const QList<AiSuggestResult>& results() const { return results_; }
    double spent() const { return spent_; }
    bool playerShown() const { return playerShown_; }
    bool running() const { return static_cast<bool>(cancel_); }

    // --- derived lists
    // The project's sources of at least 1 ms, oldest first; empty while they load.
    const QList<MediaAsset>& usableSources() const { return usable_; }
    const QSet<QString>& transcribedIds() const { return transcribed_; }
    // Usable, selected and transcribed, in usable order.
    QList<MediaAsset> runnableSources() const;
    // Usable sources that are selected and have no transcript.
    int untranscribedSelection() const;
    bool canRun() const { return !runnableSources().isEmpty(); }
    // The source's number among the usable sources, only with two or more of them.
    std::optional<int> sourceNumber(const QString& assetId) const;
    // "[n] title" with two or more usable sources, else none.
    std::optional<QString> sourceLine(const MediaAsset& source) const;
    ReelPickRequest request() const;

    // --- operations
    // The source tile's handler.
    void toggleSource(const QString& assetId, bool checked);
    QFuture<void> estimate();
    QFuture<void> run();
    void cancel();
    // Back to the parameters; the results stay.
    void changeParameters();
    QFuture<void> preview(int key);
    QFuture<void> save(int key);
    QFuture<void> saveAndOpen(int key);
    void pick(int key, bool replace);
    void dismiss(int key);
    std::optional<AiSuggestResult> result(int key) const;

Q_SIGNALS:
    // Something the dialog shows changed.
    void changed();
    // The dialog should close (save and open, a pick).
    void closeRequested();

private:
    struct Run;
    void rebuild();
    void startRun(const AiAccess& access);
    QFuture<void> runSource(std::shared_ptr<Run> run, int j);
    void finishRun(const std::shared_ptr<Run>& run);
    void failRun(const std::shared_ptr<Run>& run, std::exception_ptr error);
    bool current(const std::shared_ptr<Run>& run) const;
    QFuture<ReelDraft> saveProposal(const AiSuggestResult& result) const;
    QFuture<std::vector<std::pair<MediaAsset, Transcript>>> loadTranscripts(const QList<MediaAsset>& sources) const;
    void removeResult(int key);
    AppLocalizationsPtr l10n() const { return services_.texts ? services_.texts() : defaultLocalizations(); }
    bool usePro() const { return services_.usePro && services_.usePro(); }

    QString projectId_;
    AiSuggestPick onPick_;
    std::unique_ptr<PlayerController> player_;
    AiSuggestServices services_;
    std::shared_ptr<QueryFamilies::Assets> assetsQuery_;
    std::shared_ptr<QueryFamilies::AssetIds> transcribedQuery_;

    bool shown_ = true;
    AiSuggestStep step_ = AiSuggestStep::params;
    QSet<QString> selected_;
    bool touched_ = false;
    int reelCount_ = 3;
    int targetSeconds_ = 45;
    QString language_ = QStringLiteral("auto");
    ClipStyle style_ = ClipStyle::edukasi;
    QString niche_;
    QString extra_;
    std::optional<QString> estimateText_;
    std::optional<QString> errorText_;
    std::optional<QString> progressText_;
    CancelTokenPtr cancel_;
    QList<AiSuggestResult> results_;
    double spent_ = 0.0;
    bool playerShown_ = false;

    QList<MediaAsset> usable_;
    QSet<QString> transcribed_;
    // Each run and each estimate gets a new number; an answer for an older number is dropped.
    int runSerial_ = 0;
    int estimateSerial_ = 0;
    bool accessPending_ = false;
    int nextKey_ = 1;
};

}  // namespace cutloom
