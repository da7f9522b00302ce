#pragma once
// The AI suggestion dialog: the user picks transcribed sources of a project and the parameters of
// a reel-picking run, may ask what it costs, runs it, previews the proposals and saves them as
// reels, or (opened by the clipping workspace) hands one proposal to the workspace. Three views:
// the parameters, the running run and the results. The state lives in AiSuggestPanelState.
//
// Modal; a click outside does not close it, Escape does (as the close button). UI thread only.

#include "app/ai/ai_suggest_panel_state.h"
#include "app/core/provider_container.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace cutloom {

class AiSourceAssetTile;
class ChoiceDropdown;
class EmptyStateView;
class PlayerView;
class ReelSuggestionCard;
class SegmentedChoice;

class AiSuggestDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 760;
    static constexpr int kContentHeight = 600;
    static constexpr int kPlayerHeight = 260;

    AiSuggestDialog(ProviderContainer& container, const QString& projectId, const std::optional<QString>& sourceAssetId,
                    AiSuggestPick onPick = {}, QWidget* parent = nullptr);
    // With this player, and with the given services standing in for the application's (tests).
    AiSuggestDialog(ProviderContainer& container, const QString& projectId, const std::optional<QString>& sourceAssetId,
                    AiSuggestPick onPick, std::unique_ptr<PlayerController> player, AiSuggestServices services,
                    QWidget* parent = nullptr);
    ~AiSuggestDialog() override;

    AiSuggestPanelState* state() const { return state_; }

    // --- the views, as shown
    QLabel* titleIcon() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* spentLabel() const { return spent_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* estimateButton() const { return estimate_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* changeParametersButton() const { return change_; }
    QPushButton* runAgainButton() const { return again_; }
    QWidget* contentArea() const { return content_; }
    QWidget* paramsView() const;
    QWidget* runningView() const;
    QWidget* resultsView() const;
    const QList<AiSourceAssetTile*>& sourceTiles() const { return tiles_; }
    QLabel* noSourcesLabel() const { return noSources_; }
    QLabel* reelCountLabel() const { return countLabel_; }
    QSlider* reelCountSlider() const { return countSlider_; }
    SegmentedChoice* lengthChoice() const { return length_; }
    ChoiceDropdown* styleChoice() const { return style_; }
    ChoiceDropdown* languageChoice() const { return language_; }
    QLineEdit* nicheField() const { return niche_; }
    QPlainTextEdit* extraField() const { return extra_; }
    QLabel* estimateLabel() const { return estimateText_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* progressLabel() const { return progress_; }
    const QList<ReelSuggestionCard*>& cards() const { return cards_; }
    PlayerView* playerView() const { return playerView_; }
    EmptyStateView* emptyView() const { return empty_; }

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void refresh();
    void refreshTiles();
    void refreshCards();
    void ensurePlayerView();

    ProviderContainer& container_;
    AiSuggestPanelState* state_ = nullptr;
    bool closed_ = false;

    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* spent_ = nullptr;
    QWidget* content_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    QLabel* sourcesTitle_ = nullptr;
    QLabel* sourcesHint_ = nullptr;
    QVBoxLayout* tileColumn_ = nullptr;
    QList<AiSourceAssetTile*> tiles_;
    QStringList tileIds_;
    QLabel* noSources_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QSlider* countSlider_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    SegmentedChoice* length_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    ChoiceDropdown* style_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    ChoiceDropdown* language_ = nullptr;
    QLabel* nicheLabel_ = nullptr;
    QLineEdit* niche_ = nullptr;
    QLabel* extraLabel_ = nullptr;
    QPlainTextEdit* extra_ = nullptr;
    QLabel* estimateText_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* footnote_ = nullptr;

    QLabel* progress_ = nullptr;

    QVBoxLayout* resultsColumn_ = nullptr;
    QWidget* playerSlot_ = nullptr;
    PlayerView* playerView_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QList<ReelSuggestionCard*> cards_;
    QList<int> cardKeys_;
    EmptyStateView* empty_ = nullptr;

    QPushButton* close_ = nullptr;
    QPushButton* estimate_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* again_ = nullptr;
};

// Opens the dialog window-modally (QDialog::open, does not block) over `parent`; it deletes itself when closed.
AiSuggestDialog* openAiSuggestDialog(QWidget* parent, ProviderContainer& container, const QString& projectId,
                                     const std::optional<QString>& sourceAssetId, AiSuggestPick onPick = {});

}  // namespace cutloom
