#pragma once
// The transcription state of one source under its tile on the project page: the progress of its
// transcription (or of the model download it waits for), the done card with the AI-clipping action,
// or the to-do card that transcribes it (downloading a model first when none is installed). It
// follows the job queue, the whisper model store and the chosen model, and keeps no state of its
// own. UI thread.

#include "app/data/rows.h"

#include <QWidget>

namespace cutloom {

class ProviderContainer;

class AssetTranscriptionStatus : public QWidget {
    Q_OBJECT
public:
    AssetTranscriptionStatus(ProviderContainer& container, MediaAsset asset, bool transcribed,
                             QWidget* parent = nullptr);
    void setInput(MediaAsset asset, bool transcribed);
};

// Starts the transcription of the asset with an installed model (the chosen one, else small, base,
// medium), or first downloads one (the chosen model, small in place of base) as a "whisper-models"
// download job that then stores it as the chosen model and transcribes. Returns at once.
void transcribeAssetEnsuringModel(QWidget* context, ProviderContainer& container, const MediaAsset& asset);

}  // namespace cutloom
