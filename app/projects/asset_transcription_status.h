#pragma once
// The transcription state of one source under its tile on the project page: the progress of its
// transcription (or of the model download it waits for), the done card with the AI-clipping action,
// or the to-do card that transcribes it (downloading a model first when none is installed). It
// follows the job queue, the whisper model store and the chosen model, and keeps no state of its
// own. UI thread.
//
// The status follows the newest transcribe job of its asset, so a retry that runs stands for the
// failed job before it. A change of the queue rebuilds the card only when what it shows changes:
// the progress of one source's job leaves the other sources' statuses alone.

#include "app/data/rows.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace cutloom {

class JobQueue;
class ProviderContainer;
class ShellSettings;
class StatusCard;

class AssetTranscriptionStatus : public QWidget {
    Q_OBJECT
public:
    AssetTranscriptionStatus(ProviderContainer& container, MediaAsset asset, bool transcribed,
                             QWidget* parent = nullptr);
    void setInput(MediaAsset asset, bool transcribed);

    const MediaAsset& asset() const { return asset_; }
    bool transcribed() const { return transcribed_; }
    // The card shown; null while the status is empty (the widget is then hidden and takes no space).
    StatusCard* card() const { return card_; }

    // What the status shows, decided from its inputs, the queue, the model store and the chosen model.
    struct Shown {
        enum class Action { none, aiClipping, transcribe };
        bool empty = true;
        QString icon;
        QColor colour;
        QString message;
        std::optional<double> progress;  // the bar's value; none: indeterminate (only without an action)
        Action action = Action::none;
        QString actionLabel;
        QString actionIcon;
        bool filled = false;
        bool operator==(const Shown&) const = default;
    };
    Shown decide() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Decides again and rebuilds the card when what it shows has changed (or always, when forced).
    void refresh(bool force = false);
    void runAction(Shown::Action action);

    ProviderContainer& container_;
    MediaAsset asset_;
    bool transcribed_ = false;
    std::shared_ptr<JobQueue> jobs_;
    std::shared_ptr<ShellSettings> settings_;
    StatusCard* card_ = nullptr;
    std::optional<Shown> shown_;
};

// Starts the transcription of the asset with an installed model (the chosen one, else small, base,
// medium), or first downloads one (the chosen model, small in place of base) as a "whisper-models"
// download job that then stores it as the chosen model and transcribes. Returns at once. While a
// download of that model already runs, no second one starts: the transcription follows that
// download once it has finished.
void transcribeAssetEnsuringModel(QWidget* context, ProviderContainer& container, const MediaAsset& asset);

}  // namespace cutloom
