#pragma once
// WhisperCli runs whisper.cpp's command-line program on one 16 kHz WAV (a file, or a pipe from the
// program that makes it): builds its argument list, reads its progress percentages from standard
// error and checks its exit code. All of it through ProcessRunner (UI thread, never blocks).

#include "app/core/cancel_token.h"
#include "app/tools/process_runner.h"
#include "app/tools/tool_locator.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace cutloom {

// Processors minus one, at least 1 and at most 8.
int whisperThreadCount(int processorCount);
int whisperThreadCount();

// The percentage of a "progress = 45%" line of whisper's standard error, or none.
std::optional<int> parseWhisperProgress(const QString& line);

// "-m" model "-f" wav "-l" language "-t" threads "-ojf" "-of" outputBase "-pp" ["-dtw" dtwModelId
// ["-nfa"]]. DTW timestamps need the attention weights that flash attention does not keep: a
// whisper-cli that uses flash attention by default turns DTW off unless "-nfa" is given.
QStringList whisperArguments(const QString& modelPath, const QString& wavPath, const QString& language,
                             int threads, const QString& outputBase, const std::optional<QString>& dtwModelId,
                             bool noFlashAttention = false);

// The shape a ggml whisper model's header gives (the hyper-parameters after the magic "ggml").
struct WhisperModelShape {
    qint32 vocabulary = 0;
    qint32 audioState = 0;
    qint32 audioHeads = 0;
    qint32 audioLayers = 0;
    qint32 textState = 0;
    qint32 textHeads = 0;
    qint32 textLayers = 0;
};

// The shape of the first 48 bytes of a model file; none when they are no ggml whisper header.
std::optional<WhisperModelShape> parseWhisperModelHeader(const QByteArray& head);

// whisper.cpp's alignment-head preset ("-dtw") for a model of this shape, or none. The preset is
// chosen by the model's decoder (its text layers, width and heads, and the vocabulary that tells
// English-only and large-v3 models apart), never by the file's name: the heads of a preset for a
// larger model than the file holds make whisper-cli refuse the model and crash.
std::optional<QString> whisperDtwPreset(const WhisperModelShape& shape);

// The preset for the model file, read from its header (blocking: a worker thread), or none with
// the reason (for the log).
struct WhisperDtwChoice {
    std::optional<QString> preset;
    QString reason;
};
WhisperDtwChoice whisperDtwChoiceForFile(const QString& modelPath);

// Whether whisper-cli's --help text lists the option that turns flash attention off.
bool whisperHelpOffersNoFlashAttention(const QString& help);

// Whether a line of whisper's standard error says that it turned DTW timestamps off (it does so
// when flash attention is on, and carries on with coarse token times).
bool isWhisperDtwDisabledLine(const QString& line);

class WhisperCli {
public:
    WhisperCli(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner = {});

    const ToolLocator& locator() const { return *locator_; }

    // Completes when whisper exited with code 0; fails with ProcessFailure (another exit code, the
    // detail holding the last lines of standard error) or CancelledFailure. With DTW asked for,
    // the executable's --help is read first (once per executable and CLI) to learn whether it
    // needs "-nfa"; a run whose output says that DTW was turned off fails with ProcessFailure too,
    // as DTW was not applied.
    QFuture<void> run(const QString& executable, const QString& modelPath, const QString& wavPath,
                      const QString& language, const QString& outputBase,
                      const std::optional<QString>& dtwModelId, CancelTokenPtr cancel, ProcessPriority priority,
                      std::function<void(int percent)> onProgress) const;

    // Runs whisper on the WAV another program (the source, FFmpeg) writes to its standard output
    // ("-f -"): both start at once and are joined by a pipe, so whisper loads its model while the
    // audio is made. The cancel token stops both. The sink's future is whisper's run as run()
    // reports it (ProcessResult instead of void); the source's is the source's own.
    PipedRun runOnPipe(const QString& sourceExecutable, const QStringList& sourceArguments,
                       ProcessRunOptions sourceOptions, const QString& executable, const QString& modelPath,
                       const QString& language, const QString& outputBase,
                       const std::optional<QString>& dtwModelId, CancelTokenPtr cancel, ProcessPriority priority,
                       std::function<void(int percent)> onProgress) const;

    // Runs whisper on the WAV written into `inputDescriptor` ("-f -"; the reading end of a pipe or
    // socket, owned by the runner from the call on, see ProcessRunOptions::inputDescriptor).
    QFuture<void> runOnInput(const QString& executable, const QString& modelPath, int inputDescriptor,
                             const QString& language, const QString& outputBase,
                             const std::optional<QString>& dtwModelId, CancelTokenPtr cancel, ProcessPriority priority,
                             std::function<void(int percent)> onProgress) const;

private:
    // Completes with whether `executable` needs and offers "-nfa" (false when its help cannot be
    // read). UI thread.
    QFuture<bool> noFlashAttentionOffered(const QString& executable) const;

    std::shared_ptr<const ToolLocator> locator_;
    ProcessRunner runner_;
    std::shared_ptr<std::map<QString, bool>> helpOffersNoFlashAttention_ = std::make_shared<std::map<QString, bool>>();
};

}  // namespace cutloom
