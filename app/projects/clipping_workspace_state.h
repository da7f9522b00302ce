#pragma once
// The state of the clipping workspace: the reel draft being cut, the source shown in the player,
// the marks, the selection, the clip-list text and the actions that hand the reel on (save, face
// analysis, preview, render, AI positioning). Every edit goes through updateDraft, which saves 500 ms
// after the last change; leaving saves a pending change at once.
//
// UI thread only. It owns its PlayerController and disposes it when it goes. It reaches services
// only through ClippingWorkspaceServices, so a test can stand in for the slow ones; the page builds
// the real set from the container. Work that ends after the page is no longer shown changes nothing
// on screen.

#include "app/captions/word_index.h"
#include "app/data/rows.h"
#include "app/l10n/localizations.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/projects/clip_list.h"
#include "app/render/render_options.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWidget;

namespace cutloom {

class Gemini;
class PlayerController;
class ProviderContainer;
struct AiAccess;
struct ReelSuggestion;

// The debounce behind updateDraft: the application's is a single-shot QTimer; tests drive a manual one.
class SaveScheduler {
public:
    virtual ~SaveScheduler() = default;
    virtual void schedule(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};
std::unique_ptr<SaveScheduler> makeTimerSaveScheduler();

struct ClippingWorkspaceServices {
    std::function<QFuture<std::optional<ReelDraft>>(const QString& reelId)> loadDraft;
    // The reel's stored document (its speed changes and holds); none: the length shown is the
    // segments' own.
    std::function<QFuture<ReelDocument>(const QString& reelId)> loadDocument;
    std::function<QFuture<void>(const ReelDraft&)> saveDraft;
    std::function<QFuture<int>(const ReelDraft&)> countPendingAnalyses;
    // Gives the analysis job's completion.
    std::function<QFuture<void>(const ReelDraft&)> enqueueFaceAnalysis;
    std::function<QFuture<std::optional<RenderOptions>>(const ReelDraft&)> askRenderOptions;
    std::function<QFuture<void>(const ReelDraft&, const RenderOptions&)> enqueueRender;
    std::function<QFuture<AiAccess>()> aiAccess;
    std::function<QFuture<void>(const QString& source, const QString& output, qint64 timeMs, int height)> grabFrame;
    // The project's folder (none when the project is gone): the frames sent for the crop positions
    // are grabbed into a temporary folder of its "cache".
    std::function<QFuture<std::optional<QString>>(const QString& projectId)> projectRoot;
    std::function<QFuture<QPointF>(const Gemini& gemini, const QByteArray& jpeg)> locateSubject;
    // A notice over the page (an error notice when `error`).
    std::function<void(const QString& text, bool error)> notice;
    // Replaces the current location.
    std::function<void(const QString& location)> go;
    // Runs the action and shows the text of its failure as an error notice; true when it succeeded.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    std::shared_ptr<SaveScheduler> scheduler;  // none: a QTimer
    // The catalogue of the page's language (none: the process-wide one).
    std::function<AppLocalizationsPtr()> texts;
    // Opens the AI suggestion dialog in pick mode over `parent`; the pick goes to addSuggestion.
    using SuggestionPick = std::function<void(const MediaAsset& source, const ReelSuggestion& suggestion, bool replace)>;
    std::function<void(QWidget* parent, const QString& projectId, const std::optional<QString>& sourceId,
                       SuggestionPick pick)>
        openAiSuggestions;

    // The application's services; notices, dialogs and navigation go through `context`'s page.
    static ClippingWorkspaceServices fromContainer(ProviderContainer& container, QWidget* context);
};

class ClippingWorkspaceState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 500;
    enum class PaneTab { automatic, transcript, segments };

    ClippingWorkspaceState(QString projectId, QString reelId, std::optional<QString> assetId,
                           std::unique_ptr<PlayerController> player, ClippingWorkspaceServices services,
                           QObject* parent = nullptr);
    // Leaving: a pending save is started at once (not waited for), the player is disposed.
    ~ClippingWorkspaceState() override;

    const QString& projectId() const { return projectId_; }
    const QString& reelId() const { return reelId_; }
    PlayerController* player() const { return player_.get(); }
    const ClippingWorkspaceServices& services() const { return services_; }
    // A notice over the page (an error notice when `error`).
    void showNotice(const QString& text, bool error) const { notice(text, error); }

    // Whether the page is on screen; flows that end while it is not change nothing on screen.
    bool shown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }
    // A page or a dialog lies over the workspace: a playing player stops (nothing restarts later).
    void stopPlayerWhenCovered();

    // --- values the screen shows
    bool loaded() const { return loaded_; }
    const std::optional<ReelDraft>& draft() const { return draft_; }
    // How long the draft plays with the reel's stored speed changes and holds (reelPlayedLengthMs),
    // as the editor and the render count it; 0 without a draft.
    qint64 playedLengthMs() const;
    bool notFound() const { return notFound_; }
    // The project's sources with a known, positive duration, in the project's order.
    const QList<MediaAsset>& sources() const { return sources_; }
    bool sourcesLoaded() const { return sourcesLoaded_; }
    std::optional<MediaAsset> sourceById(const QString& id) const;
    QStringList numberedSourceIds() const;
    QHash<QString, qint64> sourceDurations() const;
    const std::optional<QString>& currentSourceId() const { return currentSourceId_; }
    std::optional<MediaAsset> currentSource() const;
    const std::optional<QString>& openedPath() const { return openedPath_; }
    const std::optional<QString>& selectedSegmentId() const { return selectedSegmentId_; }
    std::optional<ReelSegment> selectedSegment() const;
    std::optional<qint64> inMarkMs() const { return inMarkMs_; }
    std::optional<qint64> outMarkMs() const { return outMarkMs_; }
    bool snapToWordsOn() const { return snapToWordsOn_; }
    void setSnapToWordsOn(bool on);
    bool hasWordIndex() const { return wordIndex_ && !wordIndex_->isEmpty(); }
    PaneTab tab() const { return tab_; }
    void setTab(PaneTab tab);
    bool clipListShown() const { return clipListShown_; }
    void setClipListShown(bool shown);
    const QString& clipListText() const { return clipListText_; }
    // The user's typing in the clip-list field.
    void setClipListText(const QString& text);
    const QString& lastClipListText() const { return lastClipListText_; }
    const std::optional<ClipListParse>& lastParse() const { return lastParse_; }
    const std::optional<QString>& clipListSourceId() const { return clipListSourceId_; }
    void setClipListSourceId(const std::optional<QString>& id);
    PlatformLimit limit() const { return limit_; }
    void setLimit(PlatformLimit limit);
    bool faceAnalysisRunning() const { return faceAnalysisRunning_; }
    bool faceAnalysisIncomplete() const { return faceAnalysisIncomplete_; }
    const std::optional<std::vector<ReelSegment>>& previewSegments() const { return previewSegments_; }
    bool savePending() const;
    // The segments of the current source in play order.
    std::vector<ReelSegment> currentSourceSegments() const;
    QList<ClipIssue> issues() const;

    // --- inputs from the page's watched data
    void setSources(const QList<MediaAsset>& assets);
    // The current source's transcript (none without one); rebuilds the word index when it changes.
    void setTranscript(const std::optional<Transcript>& transcript);
    const std::optional<Transcript>& transcript() const { return transcript_; }

    // --- operations
    QFuture<void> reload();
    // Reloads the stored draft when the page comes back on screen, unless a change of its own waits.
    void pageShownAgain();
    void updateDraft(const ReelDraft& draft);
    QFuture<void> saveDraftNow();
    QFuture<void> checkFaceAnalysis();
    QFuture<void> commitAndSave();
    void addSegment(SegmentType type, qint64 startMs, qint64 endMs, const QString& label = QString());
    void replaceSegment(const ReelSegment& segment);
    void removeSegment(const QString& id);
    // A copy with a new id at the end of the stored order; it becomes the selected segment.
    void duplicateSegment(const QString& id);
    // Moves the segment at `from` to `to`, both places in play order; that order is then stored.
    void moveSegment(int from, int to);
    void rename(const QString& title);
    void setAspect(ReelAspect aspect);
    void setReframe(ReframeMode mode);
    void refreshClipListText();
    void applyClipList(bool replace);
    void addSuggestion(const QString& assetId, const ReelSuggestion& suggestion, bool replace);
    qint64 snapToWords(qint64 timeMs, bool isStart) const;
    void selectSource(const QString& assetId);
    void selectSegment(const QString& id);
    void setInMark();
    void setOutMark();
    // Hook or clip from the marks (snapped); both marks are cleared afterwards.
    void addFromMarks(SegmentType type);
    // The crop frame of the selected segment was dragged to (x, y).
    void moveCrop(double x, double y);
    void setStartFromPlayer(const QString& id);
    void setEndFromPlayer(const QString& id);
    void playSegment(const QString& id);
    QFuture<void> previewDraft();
    QFuture<void> renderCurrentReel();
    QFuture<void> locateSubjectsWithAi();
    // Replaces the current location (nothing outside the shell).
    void navigate(const QString& location) const {
        if (services_.go) services_.go(location);
    }
    // Stops the player and saves; the page then opens the editor.
    QFuture<void> prepareForEditor();

Q_SIGNALS:
    // Something the screen shows changed.
    void changed();
    // The draft (its segments or settings) changed.
    void draftChanged();

private:
    void rebuild();
    void ensureCurrentSource();
    void onPlaylistIndex(std::optional<qsizetype> index);
    void scheduleSave();
    void notice(const QString& text, bool error) const;
    AppLocalizationsPtr l10n() const { return services_.texts ? services_.texts() : defaultLocalizations(); }
    QFuture<void> runFaceCheck();

    QString projectId_;
    QString reelId_;
    std::optional<QString> assetId_;
    std::unique_ptr<PlayerController> player_;
    ClippingWorkspaceServices services_;
    std::shared_ptr<SaveScheduler> scheduler_;
    bool shown_ = true;
    bool loaded_ = false;
    bool sourcesLoaded_ = false;
    bool disposing_ = false;

    std::optional<ReelDraft> draft_;
    std::optional<ReelDocument> document_;
    bool notFound_ = false;
    QList<MediaAsset> sources_;
    std::optional<QString> currentSourceId_;
    std::optional<QString> openedPath_;
    std::optional<QString> selectedSegmentId_;
    std::optional<qint64> inMarkMs_;
    std::optional<qint64> outMarkMs_;
    bool snapToWordsOn_ = true;
    PaneTab tab_ = PaneTab::automatic;
    bool clipListShown_ = false;
    QString clipListText_;
    QString lastClipListText_;
    std::optional<ClipListParse> lastParse_;
    std::optional<QString> clipListSourceId_;
    PlatformLimit limit_ = PlatformLimit::classic90;
    std::optional<Transcript> transcript_;
    std::optional<WordIndex> wordIndex_;
    bool faceAnalysisRunning_ = false;
    bool faceAnalysisIncomplete_ = false;
    std::optional<std::vector<ReelSegment>> previewSegments_;
    int loadGeneration_ = 0;
};

}  // namespace cutloom
