#pragma once
// The version texts of the outside programs, one member per Tool: read once per locator (a changed
// path override makes a new locator and so a new family), by the program's own version probe. A tool
// that is not found answers none without starting a process; any failure of a probe answers none.
// UI thread only; never blocks.

#include "app/core/provider_container.h"
#include "app/model/enums.h"
#include "app/tools/process_runner.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

class ToolLocator;

class ToolVersionFamily : public QObject {
    Q_OBJECT
public:
    explicit ToolVersionFamily(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner = {},
                               QObject* parent = nullptr);

    // The tool's version text, or none when it is not found or cannot be read; the first read starts
    // the probe, later reads share its answer.
    QFuture<std::optional<QString>> read(Tool tool);
    // The answer when it is known; none while it is read or before the first read.
    std::optional<std::optional<QString>> current(Tool tool) const;
    // Forgets the tool's answer; the next read probes again.
    void invalidate(Tool tool);

Q_SIGNALS:
    // An answer became known.
    void changed(cutloom::Tool tool);

private:
    std::shared_ptr<const ToolLocator> locator_;
    ProcessRunner runner_;
    QHash<int, QFuture<std::optional<QString>>> reads_;
    QHash<int, std::optional<QString>> answers_;
    QHash<int, int> generations_;
};

// The probe of one tool: readFfmpegVersionLine for ffmpeg and ffprobe, readWhisperStatus,
// readYtDlpVersion, readFacetrackVersion, readSegmentToolVersion; none when not found or on failure.
QFuture<std::optional<QString>> readToolVersion(const ToolLocator& locator, Tool tool, ProcessRunner runner = {});

// Made again when the tool locator is.
extern const Provider<ToolVersionFamily> toolVersionProvider;

}  // namespace cutloom
