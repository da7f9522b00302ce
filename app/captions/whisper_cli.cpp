#include "app/captions/whisper_cli.h"

#include <QRegularExpression>
#include <QThread>

namespace cutloom {

int whisperThreadCount(int processorCount) { return std::clamp(processorCount - 1, 1, 8); }

int whisperThreadCount() { return whisperThreadCount(QThread::idealThreadCount()); }

std::optional<int> parseWhisperProgress(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral(R"(progress\s*=\s*(\d+)%)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int percent = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(percent) : std::nullopt;
}

QStringList whisperArguments(const QString& modelPath, const QString& wavPath, const QString& language,
                             int threads, const QString& outputBase, const std::optional<QString>& dtwModelId) {
    QStringList arguments{QStringLiteral("-m"), modelPath,
                          QStringLiteral("-f"), wavPath,
                          QStringLiteral("-l"), language,
                          QStringLiteral("-t"), QString::number(threads),
                          QStringLiteral("-ojf"),
                          QStringLiteral("-of"), outputBase,
                          QStringLiteral("-pp")};
    if (dtwModelId) {
        arguments << QStringLiteral("-dtw") << *dtwModelId;
    }
    return arguments;
}

WhisperCli::WhisperCli(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner)
    : locator_(std::move(locator)), runner_(runner) {}

namespace {
ProcessRunOptions whisperRunOptions(CancelTokenPtr cancel, ProcessPriority priority,
                                    std::function<void(int)> onProgress) {
    ProcessRunOptions options;
    options.cancel = std::move(cancel);
    options.priority = priority;
    options.collectStdout = false;
    options.checkExit = true;
    options.onStderrLine = [onProgress = std::move(onProgress)](const QString& line) {
        if (const auto percent = parseWhisperProgress(line); percent && onProgress) {
            onProgress(*percent);
        }
    };
    return options;
}
}  // namespace

QFuture<void> WhisperCli::run(const QString& executable, const QString& modelPath, const QString& wavPath,
                              const QString& language, const QString& outputBase,
                              const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                              ProcessPriority priority, std::function<void(int)> onProgress) const {
    return runner_
        .run(executable,
             whisperArguments(modelPath, wavPath, language, whisperThreadCount(), outputBase, dtwModelId),
             whisperRunOptions(std::move(cancel), priority, std::move(onProgress)))
        .then([](const ProcessResult&) {});
}

QFuture<void> WhisperCli::runOnInput(const QString& executable, const QString& modelPath, int inputDescriptor,
                                     const QString& language, const QString& outputBase,
                                     const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                                     ProcessPriority priority, std::function<void(int)> onProgress) const {
    ProcessRunOptions options = whisperRunOptions(std::move(cancel), priority, std::move(onProgress));
    options.inputDescriptor = inputDescriptor;
    return runner_
        .run(executable,
             whisperArguments(modelPath, QStringLiteral("-"), language, whisperThreadCount(), outputBase, dtwModelId),
             std::move(options))
        .then([](const ProcessResult&) {});
}

PipedRun WhisperCli::runOnPipe(const QString& sourceExecutable, const QStringList& sourceArguments,
                               ProcessRunOptions sourceOptions, const QString& executable,
                               const QString& modelPath, const QString& language, const QString& outputBase,
                               const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                               ProcessPriority priority, std::function<void(int)> onProgress) const {
    sourceOptions.cancel = cancel;
    return runner_.runPiped(
        sourceExecutable, sourceArguments, std::move(sourceOptions), executable,
        whisperArguments(modelPath, QStringLiteral("-"), language, whisperThreadCount(), outputBase, dtwModelId),
        whisperRunOptions(std::move(cancel), priority, std::move(onProgress)));
}

}  // namespace cutloom
