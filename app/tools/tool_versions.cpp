/*
 * A version is read by starting the tool's own probe and turning its outcome into an optional
 * text, so callers never meet an exception from it. The family shares one future per tool through
 * reads_, and keeps the finished text in answers_ for callers that cannot wait. A generation
 * number per tool ties each probe to the read that started it, so a probe overtaken by invalidate
 * can no longer write its answer.
 */
#include "app/tools/tool_versions.h"

#include "app/core/shared_qobject.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"

#include <QPointer>

namespace cutloom {

// A failed probe skips the first continuation and lands in onFailed, so "not found" and "failed"
// look the same to the caller.
QFuture<std::optional<QString>> readToolVersion(const ToolLocator& locator, Tool tool, ProcessRunner runner) {
    if (!locator.find(tool)) return QtFuture::makeReadyFuture(std::optional<QString>());
    QFuture<QString> probe;
    switch (tool) {
    case Tool::ffmpeg:
    case Tool::ffprobe:
        probe = readFfmpegVersionLine(locator, tool, runner);
        break;
    case Tool::whisper:
        probe = readWhisperStatus(locator, runner);
        break;
    case Tool::ytDlp:
        probe = readYtDlpVersion(locator, runner);
        break;
    case Tool::facetrack:
        probe = readFacetrackVersion(locator, runner);
        break;
    case Tool::segment:
        probe = readSegmentToolVersion(locator, runner);
        break;
    }
    return probe.then([](const QString& text) { return std::optional<QString>(text); })
        .onFailed([] { return std::optional<QString>(); });
}

ToolVersionFamily::ToolVersionFamily(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner, QObject* parent)
    : QObject(parent), locator_(std::move(locator)), runner_(runner) {}

// The future is kept even when its answer is none, so a missing tool is not looked for again until
// invalidate.
QFuture<std::optional<QString>> ToolVersionFamily::read(Tool tool) {
    const int key = int(tool);
    if (const auto it = reads_.constFind(key); it != reads_.constEnd()) return *it;
    const int generation = ++generations_[key];
    QPointer<ToolVersionFamily> self(this);
    QFuture<std::optional<QString>> future =
        readToolVersion(*locator_, tool, runner_).then(this, [self, tool, key, generation](std::optional<QString> text) {
            // Example: a read starts as generation 1, invalidate makes it 2 and the next read 3.
            // When the first probe then ends, 1 no longer equals 3, so its text reaches its own
            // waiters but neither answers_ nor the signal.
            if (self && self->generations_.value(key) == generation) {
                self->answers_.insert(key, text);
                Q_EMIT self->changed(tool);
            }
            return text;
        });
    reads_.insert(key, future);
    return future;
}

// The outer optional tells whether the answer is known, the inner one whether there is a version:
// a tool known to be missing gives a set outer value holding none.
std::optional<std::optional<QString>> ToolVersionFamily::current(Tool tool) const {
    const auto it = answers_.constFind(int(tool));
    if (it == answers_.constEnd()) return std::nullopt;
    return *it;
}

// A probe under way is not stopped; raising the generation only makes its late answer count for
// nothing here. No signal is sent.
void ToolVersionFamily::invalidate(Tool tool) {
    const int key = int(tool);
    reads_.remove(key);
    answers_.remove(key);
    ++generations_[key];
}

const Provider<ToolVersionFamily> toolVersionProvider(QStringLiteral("toolVersionProvider"), [](ProviderRef& ref) {
    return sharedQObject(new ToolVersionFamily(ref.watch(toolLocatorProvider)));
});

}  // namespace cutloom
