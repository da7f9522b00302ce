#pragma once
// The long-lived objects of transcription in the provider container: the model store, whisper-cli
// and the whisper service, the key and titles of model downloads, and the hand-over of a new asset
// to transcription.
//
// UI thread only.

#include "app/captions/whisper_cli.h"
#include "app/captions/whisper_model_store.h"
#include "app/captions/whisper_service.h"
#include "app/core/catalogue_text.h"
#include "app/core/provider_container.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QString>

namespace cutloom {

extern const Provider<WhisperModelStore> whisperModelStoreProvider;
// The reference key of the model-download jobs, and a model's download title: every view that
// downloads models uses both, so one running download of a model shows as busy everywhere.
inline constexpr char kWhisperModelsJobKey[] = "whisper-models";
QString whisperModelDownloadTitle(WhisperModel model);
// The same title as a job keeps it, in the language of whoever reads it.
CatalogueText whisperModelDownloadJobTitle(WhisperModel model);
extern const Provider<WhisperCli> whisperCliProvider;
// Follows the `render_priority` setting: a change makes a new service.
extern const Provider<WhisperService> whisperServiceProvider;
// Starts the transcription of the asset with the `whisper_language` setting and the installed model
// picked for `whisper_model`; does nothing while no model is installed.
void autoTranscribeAsset(ProviderContainer& container, const MediaAsset& asset);

}  // namespace cutloom
