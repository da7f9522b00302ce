/*
 * Turns the tool locator, the model store and the encoder probe into one ToolsStatus value and
 * tells listeners when it differs. Change signals from the settings, the job queue and the probe
 * all lead to scheduleRefresh(), which folds a burst of them into one later refresh(). That
 * recomputes the whole value and emits changed() only for a real difference.
 */
#include "app/settings/tools_status.h"

#include "app/captions/whisper_providers.h"
#include "app/core/shared_qobject.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/tools/job_queue.h"

#include <QTimer>

namespace cutloom {

ToolsStatus computeToolsStatus(const ToolLocator& locator, const WhisperModelStore& models, WhisperModel chosen,
                               const FfmpegCapabilitiesState& capabilities) {
    ToolsStatus s;
    s.ffmpegReady = locator.find(Tool::ffmpeg).has_value() && locator.find(Tool::ffprobe).has_value();
    s.whisperFound = locator.find(Tool::whisper).has_value();
    s.ytDlpFound = locator.find(Tool::ytDlp).has_value();
    // Asks about the model that pickInstalled returns for the chosen one, not about the chosen one
    // directly.
    s.modelInstalled = models.stateOf(models.pickInstalled(chosen)) == ModelState::installed;
    s.encoderPhase = capabilities.phase();
    s.hardwareEncoders = capabilities.encoders();
    return s;
}

namespace {
WhisperModel chosenModel(const ShellSettings& settings) {
    // A map with this single key is enough, as only whisperModel is read from the result.
    return AppSettings::fromMap({{setting_keys::whisperModel, settings.value(setting_keys::whisperModel)}}, QString())
        .whisperModel;
}
}  // namespace

ToolsStatusModel::ToolsStatusModel(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    auto settings = container_.read(shellSettingsProvider);
    connect(settings.get(), &ShellSettings::changed, this, [this] { scheduleRefresh(); });
    connect(container_.read(jobQueueProvider).get(), &JobQueue::changed, this, [this] { scheduleRefresh(); });
    connect(container_.read(ffmpegCapabilitiesProvider).get(), &FfmpegCapabilitiesState::changed, this,
            [this] { scheduleRefresh(); });
    refresh();
}

void ToolsStatusModel::scheduleRefresh() {
    if (pending_) return;
    pending_ = true;
    // After the change has settled (a changed override rebuilds the locator first).
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change raised by a listener during it can queue another
        // round.
        pending_ = false;
        refresh();
    });
}

void ToolsStatusModel::refresh() {
    // The providers are read anew each time, because an invalidated one, such as the model store
    // after a download, would otherwise be stale.
    const ToolsStatus next = computeToolsStatus(*container_.read(toolLocatorProvider), *container_.read(whisperModelStoreProvider),
                                                chosenModel(*container_.read(shellSettingsProvider)),
                                                *container_.read(ffmpegCapabilitiesProvider));
    if (next == status_) return;
    // Stored before the signal, so a slot that calls status() sees the new value.
    status_ = next;
    Q_EMIT changed();
}

const Provider<ToolsStatusModel> toolsStatusProvider(QStringLiteral("toolsStatusProvider"), [](ProviderRef& ref) {
    return sharedQObject(new ToolsStatusModel(ref.container()));
});

}  // namespace cutloom
