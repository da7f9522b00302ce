#pragma once
// The right-hand pane of the clipping workspace: everything about the reel itself. A settings row
// (aspect, framing, platform limit, word snapping, AI placement), the face-analysis row while the
// framing follows faces, and two tabs: the current source's transcript, and the segments (the AI
// button, the clip-list editor, the reorderable segment rows, the draft's findings, the reel's jobs
// and its last rendered file). It keeps no state of its own: it shows ClippingWorkspaceState and
// passes every edit to it. UI thread only.

#include "app/data/rows.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class ChoiceDropdown;
class ClippingWorkspaceState;
class EmptyStateView;
class JobQueue;
class LineClampLabel;
class ProjectJobsStrip;
class ProviderContainer;
class SegmentedChoice;
class SegmentListRow;
class TranscriptPanel;
class TranscriptSourcePanel;
class WatchedQueryBase;
struct ReelSuggestion;

struct ReelPaneServices {
    using Pick = std::function<void(const MediaAsset& source, const ReelSuggestion& suggestion, bool replace)>;
    // Opens the AI suggestion dialog in pick mode over `parent` (the default is the application's).
    std::function<void(QWidget* parent, const QString& projectId, const std::optional<QString>& sourceId, Pick pick)>
        openAiSuggestions;
    // Shows a file in the file manager (default: openInFileExplorer).
    std::function<void(const QString& path)> reveal;
    // A notice over the page (default: showSnack).
    std::function<void(const QString& text)> notice;
};

class ReelPane : public QWidget {
    Q_OBJECT
public:
    ReelPane(ProviderContainer& container, ClippingWorkspaceState* state, ReelPaneServices services = {},
             QWidget* parent = nullptr);
    ~ReelPane() override;

    // Shows the state anew (the page calls it on every change of the state).
    void refresh();
    // The ids of the segments that have a face crop path; none while the paths are not known.
    void setFacePathIds(std::optional<QSet<QString>> ids);

    enum class Tab { transcript, segments };
    // The tab shown: the state's choice, else segments while the draft has segments.
    Tab shownTab() const;
    // Drops the row at `from` at `to` (both places in play order), as a drag does.
    void moveRow(int from, int to);

    // For tests and the screenshots.
    ChoiceDropdown* aspectChoice() const { return aspectChoice_; }
    ChoiceDropdown* reframeChoice() const { return reframeChoice_; }
    ChoiceDropdown* limitChoice() const { return limitChoice_; }
    QPushButton* snapChip() const { return snapChip_; }
    QToolButton* aiPlaceButton() const { return aiPlaceButton_; }
    QWidget* faceRow() const { return faceRow_; }
    QLabel* faceText() const { return faceText_; }
    QColor faceIconColour() const { return faceIconColour_; }
    QPushButton* followAgainButton() const { return followAgain_; }
    QPushButton* panChip() const { return panChip_; }
    QToolButton* analyseButton() const { return analyseButton_; }
    SegmentedChoice* tabs() const { return tabs_; }
    QWidget* transcriptView() const { return transcriptView_; }
    TranscriptPanel* transcriptPanel() const;
    TranscriptSourcePanel* transcriptSourcePanel() const;
    QPushButton* aiButton() const { return aiButton_; }
    QPushButton* clipListToggle() const { return clipListToggle_; }
    QWidget* clipListEditor() const { return clipListEditor_; }
    QComboBox* clipListSourcePicker() const { return clipSourcePicker_; }
    QLabel* clipListLabel() const { return clipListLabel_; }
    QPlainTextEdit* clipListField() const { return clipListField_; }
    QLabel* clipListErrors() const { return clipListErrors_; }
    QPushButton* replaceButton() const { return replaceButton_; }
    QPushButton* appendButton() const { return appendButton_; }
    QList<SegmentListRow*> segmentRows() const;
    EmptyStateView* emptySegments() const { return emptySegments_; }
    // The findings that name no segment, one label each.
    QList<QLabel*> issueLabels() const;
    ProjectJobsStrip* jobsStrip() const { return jobsStrip_; }
    QWidget* renderedRow() const { return renderedRow_; }
    LineClampLabel* renderedPath() const { return renderedPath_; }
    QToolButton* revealButton() const { return revealButton_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RowsHost;

    void build();
    QWidget* buildSettingsRow();
    QWidget* buildFaceRow();
    QWidget* buildSegmentsPage();
    void retranslate();
    void refreshSettings();
    void refreshFaceRow();
    void refreshTabs();
    void refreshTranscript();
    void refreshSegments();
    void refreshClipList();
    void refreshIssues();
    void refreshRendered();
    void watchTranscript();
    void openAiSuggestions();
    bool reelBusy() const;

    ProviderContainer& container_;
    QPointer<ClippingWorkspaceState> state_;
    ReelPaneServices services_;
    QPointer<JobQueue> queue_;
    std::optional<QSet<QString>> facePathIds_;
    QColor faceIconColour_;

    ChoiceDropdown* aspectChoice_ = nullptr;
    ChoiceDropdown* reframeChoice_ = nullptr;
    ChoiceDropdown* limitChoice_ = nullptr;
    QPushButton* snapChip_ = nullptr;
    QToolButton* aiPlaceButton_ = nullptr;

    QWidget* faceRow_ = nullptr;
    QLabel* faceIcon_ = nullptr;
    QLabel* faceText_ = nullptr;
    QPushButton* followAgain_ = nullptr;
    QPushButton* panChip_ = nullptr;
    QToolButton* analyseButton_ = nullptr;

    SegmentedChoice* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* transcriptPage_ = nullptr;
    QVBoxLayout* transcriptLayout_ = nullptr;
    QWidget* transcriptView_ = nullptr;  // the panel of transcriptSourceId_, or none
    std::optional<QString> transcriptSourceId_;
    bool transcriptViewHasText_ = false;
    std::shared_ptr<WatchedQueryBase> transcriptQuery_;
    std::optional<QString> watchedTranscriptId_;
    QWidget* segmentsPage_ = nullptr;

    QPushButton* aiButton_ = nullptr;
    QPushButton* clipListToggle_ = nullptr;
    QWidget* clipListEditor_ = nullptr;
    QLabel* clipSourceLabel_ = nullptr;
    QComboBox* clipSourcePicker_ = nullptr;
    QLabel* clipListLabel_ = nullptr;
    QPlainTextEdit* clipListField_ = nullptr;
    QLabel* clipListErrors_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* appendButton_ = nullptr;

    RowsHost* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QHash<QString, SegmentListRow*> rows_;
    QList<QString> rowOrder_;
    EmptyStateView* emptySegments_ = nullptr;
    QPushButton* emptyAction_ = nullptr;
    QVBoxLayout* issuesLayout_ = nullptr;
    QList<QLabel*> issueLabels_;
    ProjectJobsStrip* jobsStrip_ = nullptr;
    std::shared_ptr<WatchedQueryBase> reelsQuery_;
    QWidget* renderedRow_ = nullptr;
    QLabel* renderedTitle_ = nullptr;
    LineClampLabel* renderedPath_ = nullptr;
    QToolButton* revealButton_ = nullptr;
    QString renderedFile_;
};

}  // namespace cutloom
