#pragma once
// How reels are to be made from one source: AI picks them, a clip list typed by hand, or the whole
// source edited as a video. The first two need the source's transcript. And the choice of how
// several reels are made at once (AI or by hand). UI thread.
//
// NewReelModeDialog is a frameless card (at most 560 px, #1D1D22, radius 22, a thin light frame):
// a header with the scissors tile, the title, the source's title on one line and a close button,
// then three NextStepAction rows 10 px apart (AI, marked primary; manual; whole source). AI and
// manual are enabled only while the source's transcript is stored (`transcriptByAssetProvider`,
// followed live); otherwise they are dimmed and say why. The whole source is always enabled.
// SeveralReelsChoiceDialog holds two ActionPromptCards: AI and by hand. Both dialogs answer none on
// Escape and on their close buttons, and mirror in right-to-left languages.

#include "app/data/query_families.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDialog>
#include <QFuture>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace cutloom {

class ActionPromptCard;
class ElidedLabel;
class NextStepAction;
class ProviderContainer;

class NewReelModeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kRadius = 22;

    NewReelModeDialog(ProviderContainer& container, MediaAsset asset, QWidget* parent = nullptr);

    const MediaAsset& asset() const { return asset_; }
    // Whether the source's transcript is stored (as last read).
    bool hasTranscript() const;
    // The row answering `way`.
    NextStepAction* row(Way way) const;
    QToolButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    ElidedLabel* subtitleLabel() const { return subtitle_; }
    // The choice when a row was chosen; none otherwise.
    const std::optional<Way>& choice() const { return choice_; }

    // Closes with `way` (refused for a row that is not enabled).
    void choose(Way way);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void retranslate();

    MediaAsset asset_;
    std::shared_ptr<QueryFamilies::TranscriptQuery> transcript_;
    std::optional<bool> shownTranscript_;  // the transcript state the rows were built for
    std::optional<Way> choice_;
    QLabel* title_ = nullptr;
    ElidedLabel* subtitle_ = nullptr;
    QToolButton* close_ = nullptr;
    QVBoxLayout* rowsBox_ = nullptr;
    NextStepAction* rows_[3] = {nullptr, nullptr, nullptr};
};

class SeveralReelsChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit SeveralReelsChoiceDialog(QWidget* parent = nullptr);

    ActionPromptCard* aiCard() const { return ai_; }
    ActionPromptCard* byHandCard() const { return byHand_; }
    // true for AI, false for by hand; none until one was chosen.
    const std::optional<bool>& choice() const { return choice_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void choose(bool ai);
    void retranslate();

    std::optional<bool> choice_;
    QLabel* heading_ = nullptr;
    ActionPromptCard* ai_ = nullptr;
    ActionPromptCard* byHand_ = nullptr;
};

// Shows NewReelModeDialog for the asset window-modally over `context`; none when closed without a
// choice.
QFuture<std::optional<Way>> showNewReelModeDialog(QWidget* context, ProviderContainer& container,
                                                 const MediaAsset& asset);

// The several-reels choice: true for AI, false for by hand, none when dismissed.
QFuture<std::optional<bool>> showSeveralReelsChoice(QWidget* context);

}  // namespace cutloom
