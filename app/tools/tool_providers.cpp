/*
 * Builds the long-lived objects of the tools on demand in the provider container, and holds the
 * probes and setting helpers they share. The locator is made from the stored overrides and the
 * services watch it, so a changed override reaches them through one invalidation. The answer of
 * the capability probe goes into FfmpegCapabilitiesState, and encoderOrderProvider combines it
 * with the preferred encoder from the settings. Probes answer through futures, and a missing
 * program arrives there as a failed future. Signal connections made while building a provider are
 * cut in onDispose, because their slots use the container through a raw pointer.
 */
#include "app/tools/tool_providers.h"

#include "app/core/shared_qobject.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/data/shell_settings.h"
#include "app/tools/job_queue.h"
#include "app/core/future_observer.h"
#include "app/tools/tool_versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QTimer>

namespace cutloom {

FfmpegCapabilitiesState::FfmpegCapabilitiesState(std::function<QFuture<FfmpegCapabilities>()> probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {}

// Several probes may overlap, and the last one started decides. With two running, the first holds
// generation 1 and the second 2; when the first answers, generation_ is already 2 and its answer
// is dropped.
void FfmpegCapabilitiesState::reprobe() {
    if (!probe_) return;
    const int generation = ++generation_;
    phase_ = Phase::loading;
    Q_EMIT changed();
    QPointer<FfmpegCapabilitiesState> self(this);
    // The context object makes the continuation run in this object's thread and drops it when the
    // object is gone. It takes the whole QFuture, not a value, so that it also runs after a
    // failure.
    probe_().then(this, [self, generation](QFuture<FfmpegCapabilities> done) {
        if (!self || generation != self->generation_) return;
        try {
            // result() rethrows the probe's exception, which the catch below turns into the error
            // phase.
            self->setResult(done.result());
        } catch (...) {
            self->setFailed(describeCurrentError());
        }
    });
}

// encoders_ tells two cases apart: no value until a first answer arrives, an empty list when a
// probe found no hardware encoder.
void FfmpegCapabilitiesState::setResult(const FfmpegCapabilities& capabilities) {
    capabilities_ = capabilities;
    encoders_ = capabilities.hardwareEncoders;
    phase_ = Phase::data;
    Q_EMIT changed();
}

void FfmpegCapabilitiesState::setFailed(const QString& errorText) {
    errorText_ = errorText;
    phase_ = Phase::error;
    Q_EMIT changed();
}

namespace {
// Finds and starts one program. require() throws on the spot when the program is missing; turning
// that into a failed future lets callers treat it like a failed run, with one error path.
QFuture<ProcessResult> runProbe(const ToolLocator& locator, Tool tool, const QStringList& args, ProcessRunner runner,
                                bool checkExit = true, std::function<void(const QString&)> onStderrLine = {}) {
    QString exe;
    try {
        exe = locator.require(tool);
    } catch (const AppFailure& f) {
        return QtFuture::makeExceptionalFuture<ProcessResult>(f);
    }
    ProcessRunOptions o;
    o.checkExit = checkExit;
    o.onStderrLine = std::move(onStderrLine);
    return runner.run(exe, args, o);
}
// For the tools that answer "--version"; readFfmpegVersionLine() passes "-version" with a single
// dash instead.
QFuture<QString> trimmedOutput(const ToolLocator& locator, Tool tool, ProcessRunner runner) {
    return runProbe(locator, tool, {QStringLiteral("--version")}, std::move(runner)).then([](const ProcessResult& r) {
        return r.standardOutput.trimmed();
    });
}
}  // namespace

// Keeps the first line of a longer answer: "ffmpeg version N\nbuilt with gcc" gives "ffmpeg
// version N". Output without a line break is returned whole, trimmed.
QFuture<QString> readFfmpegVersionLine(const ToolLocator& locator, Tool tool, ProcessRunner runner) {
    return runProbe(locator, tool, {QStringLiteral("-version")}, std::move(runner)).then([](const ProcessResult& r) {
        return r.standardOutput.section(QLatin1Char('\n'), 0, 0).trimmed();
    });
}

bool whisperHelpLooksRight(const QString& output) { return output.contains(QLatin1String("usage")); }

QFuture<QString> readWhisperStatus(const ToolLocator& locator, ProcessRunner runner) {
    // whisper-cli prints its help to the error output with the "usage" line at the top, beyond the
    // tail the result keeps: every error line is looked at as it arrives.
    auto sawUsage = std::make_shared<bool>(false);
    // The exit check is off because the help text decides here, not the exit code. The flag is
    // shared, since the line callback and the continuation both outlive this call.
    return runProbe(locator, Tool::whisper, {QStringLiteral("--help")}, std::move(runner), false,
                    [sawUsage](const QString& line) { *sawUsage = *sawUsage || whisperHelpLooksRight(line); })
        .then([sawUsage](const ProcessResult& r) {
            const auto l10n = defaultLocalizations();
            // Standard output is searched too, in case the help went there. The line break between
            // the two texts keeps "usage" from being formed across the seam.
            return *sawUsage || whisperHelpLooksRight(r.standardOutput + QStringLiteral("\n") + r.standardError)
                       ? l10n->whisperCliAvailable()
                       : l10n->whisperCliNotAnswering();
        });
}

QFuture<QString> readYtDlpVersion(const ToolLocator& locator, ProcessRunner runner) {
    return trimmedOutput(locator, Tool::ytDlp, std::move(runner));
}
QFuture<QString> readFacetrackVersion(const ToolLocator& locator, ProcessRunner runner) {
    return trimmedOutput(locator, Tool::facetrack, std::move(runner));
}
QFuture<QString> readSegmentToolVersion(const ToolLocator& locator, ProcessRunner runner) {
    return trimmedOutput(locator, Tool::segment, std::move(runner));
}

// Works on its own copy of the map and returns it, so the caller's map is unchanged. Erasing the
// entry, rather than storing an empty path, lets the locator go straight to its other candidates.
std::map<Tool, QString> withToolOverride(std::map<Tool, QString> overrides, Tool tool, const std::optional<QString>& path) {
    if (path && !path->isEmpty()) {
        overrides[tool] = *path;
    } else {
        overrides.erase(tool);
    }
    return overrides;
}

// Reads the whole setting, changes one entry and writes the whole setting back, which is how the
// overrides of the other tools survive. Two saves therefore have to follow one another, as
// ToolSetupScreen::chooseToolPath() does for ffmpeg and ffprobe.
QFuture<void> saveToolOverride(ShellSettings& settings, Tool tool, const std::optional<QString>& path) {
    const auto current = parseBinaryOverrides(settings.value(setting_keys::binaryOverrides));
    return settings.set(setting_keys::binaryOverrides, formatBinaryOverrides(withToolOverride(current, tool, path)));
}

void reportDownloadFraction(const JobContext& job, const DownloadProgress& progress) {
    if (const auto f = progress.fraction()) job.report(std::nullopt, *f);
}

const Provider<ToolLocator> toolLocatorProvider(QStringLiteral("toolLocatorProvider"), [](ProviderRef& ref) {
    // Read, not watched: the slot below picks out the one key that matters, so other settings can
    // change without a new locator.
    auto settings = ref.read(shellSettingsProvider);
    const AppPaths paths = *ref.read(appPathsProvider);
    auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication(
        parseBinaryOverrides(settings->value(setting_keys::binaryOverrides)), paths.binDir()));
    // A changed override makes a new locator (and with it new services) on the next read.
    ProviderContainer* container = &ref.container();
    // The slot runs long after this build function has returned, so it captures the container and
    // not ref.
    auto connection = QObject::connect(settings.get(), &ShellSettings::changed, settings.get(), [container](const QString& key) {
        if (key == QLatin1String(setting_keys::binaryOverrides)) container->invalidate(QStringLiteral("toolLocatorProvider"));
    });
    // Without this, a replaced locator would leave its slot connected, and after two rebuilds one
    // change would invalidate three times.
    ref.onDispose([connection] { QObject::disconnect(connection); });
    return locator;
});

const Provider<FfmpegService> ffmpegServiceProvider(QStringLiteral("ffmpegServiceProvider"), [](ProviderRef& ref) {
    return std::make_shared<FfmpegService>(ref.watch(toolLocatorProvider));
});

const Provider<YtDlpService> ytDlpServiceProvider(QStringLiteral("ytDlpServiceProvider"), [](ProviderRef& ref) {
    return std::make_shared<YtDlpService>(ref.watch(toolLocatorProvider));
});

const Provider<AudioLibraryService> audioLibraryServiceProvider(QStringLiteral("audioLibraryServiceProvider"),
                                                                [](ProviderRef& ref) {
    // The repository and the FFmpeg service are watched, so a new locator reaches the audio import
    // by way of ffmpegServiceProvider.
    return std::make_shared<AudioLibraryService>(ref.watch(audioLibraryRepositoryProvider), ref.watch(ffmpegServiceProvider),
                                                 ref.read(appPathsProvider)->audioDir());
});

const Provider<FfmpegCapabilitiesState> ffmpegCapabilitiesProvider(QStringLiteral("ffmpegCapabilitiesProvider"), [](ProviderRef& ref) {
    ProviderContainer* container = &ref.container();
    // The service is read at the start of a probe, not captured here. A reprobe() after a changed
    // override thus runs the newly chosen FFmpeg, while the state object and its listeners stay
    // the same.
    auto state = sharedQObject(
        new FfmpegCapabilitiesState([container] { return container->read(ffmpegServiceProvider)->probeCapabilities(); }));
    // The first probe starts from the event loop, after the provider has been built; readers see
    // the loading phase until then. With the state as context, the timer does nothing once the
    // state is gone.
    QTimer::singleShot(0, state.get(), [raw = state.get()] { raw->reprobe(); });
    return state;
});

const Provider<YtDlpUpdater> ytDlpUpdaterProvider(QStringLiteral("ytDlpUpdaterProvider"), [](ProviderRef& ref) {
    return std::make_shared<YtDlpUpdater>(ref.read(httpClientProvider).get(), ref.read(appPathsProvider)->binDir());
});

const Provider<QFuture<std::optional<QString>>> latestYtDlpVersionProvider(
    QStringLiteral("latestYtDlpVersionProvider"), [](ProviderRef& ref) {
        return std::make_shared<QFuture<std::optional<QString>>>(fetchLatestYtDlpTag(*ref.read(ytDlpUpdaterProvider)));
    });

// The versions are compared as text, not ordered: "1.2\n" equals "1.2", but "v1.2" does not. Two
// blank versions are equal as well, yet say nothing, hence the check for an empty one.
bool ytDlpUpToDate(const std::optional<QString>& installed, const std::optional<QString>& newest) {
    if (!installed || !newest) return false;
    const QString a = installed->trimmed();
    const QString b = newest->trimmed();
    return !a.isEmpty() && a == b;
}

// The two answers may come in either order. Each handler stores its own half and emits changed(),
// and value() compares whatever is there, so it is still false after the first answer.
YtDlpUpToDate::YtDlpUpToDate(QFuture<std::optional<QString>> installed, QFuture<std::optional<QString>> newest,
                             QObject* parent)
    : QObject(parent) {
    // A probe or a request that failed leaves its version unknown.
    observeFuture(installed, this).then(this, [this](QFuture<std::optional<QString>> done) {
        try {
            installed_ = done.result();
        } catch (...) {
            installed_.reset();
        }
        Q_EMIT changed();
    });
    observeFuture(newest, this).then(this, [this](QFuture<std::optional<QString>> done) {
        try {
            newest_ = done.result();
        } catch (...) {
            newest_.reset();
        }
        Q_EMIT changed();
    });
}

const Provider<YtDlpUpToDate> ytDlpUpToDateProvider(QStringLiteral("ytDlpUpToDateProvider"), [](ProviderRef& ref) {
    auto versions = ref.watch(toolVersionProvider);
    auto newest = ref.watch(latestYtDlpVersionProvider);
    // A copied QFuture shares its result with the original, so passing *newest by value starts no
    // second request.
    return sharedQObject(new YtDlpUpToDate(versions->read(Tool::ytDlp), *newest));
});

namespace {
std::optional<VideoEncoder> preferredEncoder(const ShellSettings& settings) {
    return typedSettings(settings, {setting_keys::videoEncoder}).videoEncoder;
}

}  // namespace

const Provider<EncoderOrder> encoderOrderProvider(QStringLiteral("encoderOrderProvider"), [](ProviderRef& ref) {
    auto settings = ref.watch(shellSettingsProvider);
    auto caps = ref.watch(ffmpegCapabilitiesProvider);
    // Before the first answer there is no list, and an empty one stands in, so the order rests on
    // the preferred encoder alone.
    const EncoderOrder order = preferEncoder(preferredEncoder(*settings), caps->encoders().value_or(QList<VideoEncoder>()));
    const QString name = QStringLiteral("encoderOrderProvider");
    invalidateOnSetting(ref, settings, setting_keys::videoEncoder, name);
    // A new answer of the probe counts only when it changes the order (a re-probe that finds the
    // same encoders leaves the services built on it alone).
    ProviderContainer* container = &ref.container();
    FfmpegCapabilitiesState* state = caps.get();
    ShellSettings* shell = settings.get();
    // The captured order is the one handed out by this build. The slot works out a fresh order and
    // compares the two; after an invalidation the next build captures its own.
    auto connection = QObject::connect(state, &FfmpegCapabilitiesState::changed, state, [container, state, shell, order, name] {
        if (preferEncoder(preferredEncoder(*shell), state->encoders().value_or(QList<VideoEncoder>())) != order) {
            container->invalidate(name);
        }
    });
    ref.onDispose([connection] { QObject::disconnect(connection); });
    return std::make_shared<EncoderOrder>(order);
});

QFuture<QList<VideoEncoder>> fetchEncoderOrder(ProviderContainer& container) {
    auto caps = container.read(ffmpegCapabilitiesProvider);
    auto settings = container.read(shellSettingsProvider);
    const std::optional<VideoEncoder> preferred = preferredEncoder(*settings);
    // The preference is captured when the order is asked for; a setting changed during the wait
    // does not alter this answer.
    auto answer = [preferred](const FfmpegCapabilitiesState& state) {
        return preferEncoder(preferred, state.encoders().value_or(QList<VideoEncoder>()));
    };
    // The error phase counts as answered too, so a failed probe does not keep the caller waiting.
    if (caps->phase() != FfmpegCapabilitiesState::Phase::loading) {
        return QtFuture::makeReadyFuture(answer(*caps));
    }
    // Shared by the two slots below, since either may be the one that answers. finish() cuts both
    // connections before it answers, so the promise is fulfilled once, even when the state is
    // destroyed later.
    struct Waiting {
        QPromise<QList<VideoEncoder>> promise;
        QMetaObject::Connection onChange;
        QMetaObject::Connection onGone;
        void finish(const QList<VideoEncoder>& order) {
            QObject::disconnect(onChange);
            QObject::disconnect(onGone);
            promise.addResult(order);
            promise.finish();
        }
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->promise.start();
    // The slots hold a raw pointer on purpose: a captured shared pointer would keep the state
    // alive, and its destroyed() signal would not come.
    FfmpegCapabilitiesState* state = caps.get();
    waiting->onChange = QObject::connect(state, &FfmpegCapabilitiesState::changed, state, [waiting, state, answer] {
        if (state->phase() != FfmpegCapabilitiesState::Phase::loading) waiting->finish(answer(*state));
    });
    // destroyed() is emitted from the QObject destructor, when the members of
    // FfmpegCapabilitiesState are already gone. This answer therefore uses the captured preference
    // and does not touch the state.
    waiting->onGone = QObject::connect(state, &QObject::destroyed, [waiting, preferred] {
        waiting->finish(preferEncoder(preferred, {}));
    });
    return waiting->promise.future();
}

const Provider<QString> powerSupplyRootProvider(QStringLiteral("powerSupplyRootProvider"), [](ProviderRef&) {
    return std::make_shared<QString>(QStringLiteral("/sys/class/power_supply"));
});

// The setting is read once per build. A change disposes of this hold, which switches it off, and
// the next build starts with the new value.
const Provider<PowerHold> powerHoldProvider(QStringLiteral("powerHoldProvider"), [](ProviderRef& ref) {
    auto settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::renderPauseOnBattery, QStringLiteral("powerHoldProvider"));
    const bool enabled = typedSettings(*settings, {setting_keys::renderPauseOnBattery}).renderPauseOnBattery;
    auto hold = std::make_shared<PowerHold>(ref.read(jobQueueProvider).get(), *ref.read(powerSupplyRootProvider));
    hold->setEnabled(enabled);
    // Off again when the setting changes or the container ends: a hold is released at once.
    std::weak_ptr<PowerHold> weak = hold;
    // A weak pointer, so that the disposal callback does not itself keep the hold alive.
    ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->setEnabled(false);
    });
    return hold;
});

}  // namespace cutloom
