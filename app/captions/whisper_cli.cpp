/*
 * Turns a transcription request into a whisper-cli command line, starts it through the process
 * runner and judges the run by its exit code and its error output. The three ways of starting it
 * share one options helper, whose line callback reports progress and records a message that DTW
 * was dropped; a continuation on the finished run turns that record into a failure. With DTW asked
 * for, the start first waits for a probe of the program's help, whose answer is kept per
 * executable; without DTW it happens at once. The model-header functions stand apart and choose
 * the preset that a caller can pass in as the DTW model id.
 */
#include "app/captions/whisper_cli.h"

#include "app/core/app_failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QThread>

namespace cutloom {

// For example, 4 processors give 3 threads, 1 gives 0 raised to 1, and 16 give 15 cut to 8.
int whisperThreadCount(int processorCount) { return std::clamp(processorCount - 1, 1, 8); }

int whisperThreadCount() { return whisperThreadCount(QThread::idealThreadCount()); }

std::optional<int> parseWhisperProgress(const QString& line) {
    // The pattern is not anchored, so text in front of "progress" does not matter, and being
    // static it is compiled once although every error line passes through here.
    static const QRegularExpression pattern(QStringLiteral(R"(progress\s*=\s*(\d+)%)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The pattern takes a digit run of any length; one too large for an int makes toInt clear
    // `ok`, and the line then counts as carrying no progress.
    bool ok = false;
    const int percent = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(percent) : std::nullopt;
}

QStringList whisperArguments(const QString& modelPath, const QString& wavPath, const QString& language,
                             int threads, const QString& outputBase, const std::optional<QString>& dtwModelId,
                             bool noFlashAttention) {
    // "-pp" makes whisper print the lines that parseWhisperProgress reads, and "-ojf" asks for the
    // full JSON, the one with tokens. "-of" takes a path without its extension, which whisper adds
    // itself.
    QStringList arguments{QStringLiteral("-m"), modelPath,
                          QStringLiteral("-f"), wavPath,
                          QStringLiteral("-l"), language,
                          QStringLiteral("-t"), QString::number(threads),
                          QStringLiteral("-ojf"),
                          QStringLiteral("-of"), outputBase,
                          QStringLiteral("-pp")};
    if (dtwModelId) {
        arguments << QStringLiteral("-dtw") << *dtwModelId;
        // Nested under DTW on purpose: a run without DTW keeps flash attention whatever the flag
        // says.
        if (noFlashAttention) arguments << QStringLiteral("-nfa");
    }
    return arguments;
}

std::optional<WhisperModelShape> parseWhisperModelHeader(const QByteArray& head) {
    // The highest index read below is 9, bytes 36 to 39, so this check covers every access. A
    // short read from the file ends here too.
    if (head.size() < 48) return std::nullopt;
    // Puts a little-endian 32-bit value together byte by byte, whatever the host's byte order. The
    // quint8 casts keep bytes from 0x80 up from being sign-extended: 99 CA 00 00 gives 0xCA99,
    // which is 51865.
    const auto field = [&head](int index) {
        const qsizetype at = qsizetype(index) * 4;
        return qint32(quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8 |
                      quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24);
    };
    if (quint32(field(0)) != 0x67676d6cu) return std::nullopt;  // "ggml", little-endian
    WhisperModelShape shape;
    // The values are taken without a range check; a nonsensical or negative one simply matches no
    // row in whisperDtwPreset.
    shape.vocabulary = field(1);
    shape.audioState = field(3);
    shape.audioHeads = field(4);
    shape.audioLayers = field(5);
    shape.textState = field(7);
    shape.textHeads = field(8);
    shape.textLayers = field(9);
    return shape;
}

std::optional<QString> whisperDtwPreset(const WhisperModelShape& shape) {
    // Multilingual models have 51865 tokens, English-only ones 51864, large-v3 and its turbo 51866.
    const bool english = shape.vocabulary == 51864;
    const bool v3 = shape.vocabulary == 51866;
    struct Family {
        qint32 textLayers;
        qint32 textState;
        qint32 textHeads;
        const char* multilingual;
        const char* englishOnly;  // nullptr: none of this size
        const char* largeV3;      // nullptr: none of this size
    };
    // whisper.cpp's presets and the decoder of the model each was made for. large-v1 and large-v2
    // share one shape; the file cannot tell them apart, and v2's heads are the ones in use.
    static constexpr Family families[] = {
        {4, 384, 6, "tiny", "tiny.en", nullptr},
        {6, 512, 8, "base", "base.en", nullptr},
        {12, 768, 12, "small", "small.en", nullptr},
        {24, 1024, 16, "medium", "medium.en", nullptr},
        {32, 1280, 20, "large.v2", nullptr, "large.v3"},
        {4, 1280, 20, nullptr, nullptr, "large.v3.turbo"},
    };
    // Unknown vocabularies have to leave before the loop, because the name choice below treats
    // whatever is neither English-only nor v3 as multilingual: 51867 tokens with a 4/384/6 decoder
    // would otherwise come out as "tiny".
    if (!english && !v3 && shape.vocabulary != 51865) return std::nullopt;
    for (const Family& family : families) {
        // All three numbers are needed: two rows have 4 layers and width 384 or 1280, and two rows
        // share width 1280 and 20 heads but differ in layers.
        if (family.textLayers != shape.textLayers || family.textState != shape.textState ||
            family.textHeads != shape.textHeads) {
            continue;
        }
        const char* name = english ? family.englishOnly : v3 ? family.largeV3 : family.multilingual;
        // No two rows have the same shape, so the first match settles it. An empty cell means no
        // preset: 51864 tokens with 32/1280/20 gives none.
        return name ? std::optional<QString>(QString::fromLatin1(name)) : std::nullopt;
    }
    return std::nullopt;
}

WhisperDtwChoice whisperDtwChoiceForFile(const QString& modelPath) {
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, QStringLiteral("cannot read the model: ") + file.errorString()};
    const std::optional<WhisperModelShape> shape = parseWhisperModelHeader(file.read(48));
    if (!shape) return {std::nullopt, QStringLiteral("the file has no ggml whisper header")};
    // The reason is empty only on this path; each return without a preset carries one.
    if (std::optional<QString> preset = whisperDtwPreset(*shape)) return {preset, QString()};
    return {std::nullopt, QStringLiteral("no alignment-head preset fits a decoder of %1 layers of %2 with %3 heads "
                                         "and %4 tokens")
                              .arg(shape->textLayers)
                              .arg(shape->textState)
                              .arg(shape->textHeads)
                              .arg(shape->vocabulary)};
}

bool whisperHelpOffersNoFlashAttention(const QString& help) {
    // The option must follow the start, white space or a comma and must not run on into a longer
    // word: "-nfa," matches, while "-nfab" and "--no-flash-attn-x" do not.
    static const QRegularExpression option(QStringLiteral(R"((^|[\s,])(-nfa|--no-flash-attn)(?![\w-]))"));
    return option.match(help).hasMatch();
}

// All three words must be in the same line, since a match makes the whole run fail; a line that
// merely mentions DTW or flash_attn must not do that.
bool isWhisperDtwDisabledLine(const QString& line) {
    // whisper.cpp: "…: dtw token level timestamps are not supported with flash_attn - disabling"
    return line.contains(QLatin1String("dtw"), Qt::CaseInsensitive) &&
           line.contains(QLatin1String("flash_attn"), Qt::CaseInsensitive) &&
           line.contains(QLatin1String("disabling"), Qt::CaseInsensitive);
}

WhisperCli::WhisperCli(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner)
    : locator_(std::move(locator)), runner_(runner) {}

namespace {
// The line in which whisper said that it turned DTW off; empty while it has not.
using DtwDropped = std::shared_ptr<QString>;

ProcessRunOptions whisperRunOptions(CancelTokenPtr cancel, ProcessPriority priority,
                                    std::function<void(int)> onProgress, const DtwDropped& dropped) {
    ProcessRunOptions options;
    options.cancel = std::move(cancel);
    options.priority = priority;
    // The transcript goes to the file named by "-of", so standard output is not kept.
    options.collectStdout = false;
    options.checkExit = true;
    // The callback shares the `dropped` string with the continuation that checks it after the run,
    // which is why it is held by a shared pointer.
    options.onStderrLine = [onProgress = std::move(onProgress), dropped](const QString& line) {
        if (const auto percent = parseWhisperProgress(line); percent && onProgress) {
            onProgress(*percent);
        }
        // Only the first such line is kept. It holds visible words, so it is not empty after
        // trimming, and a non-empty string can serve as the flag.
        if (dropped && dropped->isEmpty() && isWhisperDtwDisabledLine(line)) *dropped = line.trimmed();
    };
    return options;
}

// A finished run that asked for DTW and was told it was turned off did not give what was asked.
ProcessResult checkedDtw(const ProcessResult& result, const DtwDropped& dropped) {
    // Whisper carries on after dropping DTW and can still exit with 0, so the exit code alone
    // would report success. Throwing inside the continuation makes its future fail.
    if (dropped && !dropped->isEmpty()) {
        throw ProcessFailure(QStringLiteral("whisper-cli ran without DTW timestamps"), result.exitCode, *dropped);
    }
    return result;
}

// Null means that DTW was not asked for and nothing is watched; an empty string means watching
// with nothing seen so far. Code that uses the pointer tests for null first.
DtwDropped watchFor(const std::optional<QString>& dtwModelId) {
    return dtwModelId ? std::make_shared<QString>() : nullptr;
}
}  // namespace

// Calls made before the first answer arrives each start their own help run; they write their
// answers under the same key.
QFuture<bool> WhisperCli::noFlashAttentionOffered(const QString& executable) const {
    if (const auto known = helpOffersNoFlashAttention_->find(executable); known != helpOffersNoFlashAttention_->end()) {
        return QtFuture::makeReadyFuture(known->second);
    }
    // whisper-cli prints its help to the error output, longer than the tail a result keeps: every
    // line is looked at as it arrives.
    auto offered = std::make_shared<bool>(false);
    ProcessRunOptions options;
    // The help text counts whatever code the program exits with.
    options.checkExit = false;
    options.onStdoutLine = [offered](const QString& line) { *offered = *offered || whisperHelpOffersNoFlashAttention(line); };
    options.onStderrLine = options.onStdoutLine;
    // The continuation holds the map itself rather than `this`, so it can still store the answer
    // after this object is gone.
    const auto cache = helpOffersNoFlashAttention_;
    // Running the continuation on the application's thread keeps the map to one thread, so it
    // needs no lock. Taking the QFuture instead of its result lets it run after a failure too.
    return runner_.run(executable, {QStringLiteral("--help")}, options)
        .then(QCoreApplication::instance(), [cache, executable, offered](QFuture<ProcessResult> help) {
            try {
                // The run has already ended here; the call is made because it rethrows the stored
                // exception of a failed run.
                help.waitForFinished();
            } catch (...) {
                return false;  // not cached: the run itself reports a missing program
            }
            (*cache)[executable] = *offered;
            return *offered;
        });
}

QFuture<void> WhisperCli::run(const QString& executable, const QString& modelPath, const QString& wavPath,
                              const QString& language, const QString& outputBase,
                              const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                              ProcessPriority priority, std::function<void(int)> onProgress) const {
    const DtwDropped dropped = watchFor(dtwModelId);
    const ProcessRunOptions options = whisperRunOptions(std::move(cancel), priority, std::move(onProgress), dropped);
    const ProcessRunner runner = runner_;
    // Captures by value, because with DTW this runs after run() has returned and its parameters
    // are gone.
    const auto start = [=](bool noFlashAttention) {
        return runner
            .run(executable,
                 whisperArguments(modelPath, wavPath, language, whisperThreadCount(), outputBase, dtwModelId,
                                  noFlashAttention),
                 options)
            .then([dropped](const ProcessResult& result) { (void)checkedDtw(result, dropped); });
    };
    if (!dtwModelId) return start(false);
    // `start` itself returns a future, so the chain would be a future of a future; unwrap() makes
    // it complete or fail with the whisper run. A help run that fails yields false, so whisper is
    // still started.
    return noFlashAttentionOffered(executable).then(QCoreApplication::instance(), start).unwrap();
}

QFuture<void> WhisperCli::runOnInput(const QString& executable, const QString& modelPath, int inputDescriptor,
                                     const QString& language, const QString& outputBase,
                                     const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                                     ProcessPriority priority, std::function<void(int)> onProgress) const {
    const DtwDropped dropped = watchFor(dtwModelId);
    ProcessRunOptions options = whisperRunOptions(std::move(cancel), priority, std::move(onProgress), dropped);
    // With DTW the descriptor's number waits in the captured options until the help has been read,
    // so it must stay open until then.
    options.inputDescriptor = inputDescriptor;
    const ProcessRunner runner = runner_;
    const auto start = [=](bool noFlashAttention) {
        return runner
            .run(executable,
                 whisperArguments(modelPath, QStringLiteral("-"), language, whisperThreadCount(), outputBase,
                                  dtwModelId, noFlashAttention),
                 options)
            .then([dropped](const ProcessResult& result) { (void)checkedDtw(result, dropped); });
    };
    if (!dtwModelId) return start(false);
    return noFlashAttentionOffered(executable).then(QCoreApplication::instance(), start).unwrap();
}

PipedRun WhisperCli::runOnPipe(const QString& sourceExecutable, const QStringList& sourceArguments,
                               ProcessRunOptions sourceOptions, const QString& executable,
                               const QString& modelPath, const QString& language, const QString& outputBase,
                               const std::optional<QString>& dtwModelId, CancelTokenPtr cancel,
                               ProcessPriority priority, std::function<void(int)> onProgress) const {
    // The source takes its copy of the token before the move into whisper's options below; the
    // other way round it would get an empty one.
    sourceOptions.cancel = cancel;
    const DtwDropped dropped = watchFor(dtwModelId);
    const ProcessRunOptions options = whisperRunOptions(std::move(cancel), priority, std::move(onProgress), dropped);
    const ProcessRunner runner = runner_;
    const auto start = [=](bool noFlashAttention) {
        PipedRun piped = runner.runPiped(sourceExecutable, sourceArguments, sourceOptions, executable,
                                         whisperArguments(modelPath, QStringLiteral("-"), language,
                                                          whisperThreadCount(), outputBase, dtwModelId,
                                                          noFlashAttention),
                                         options);
        // Only the sink is replaced by the checked future; the source's result passes through
        // untouched.
        piped.sink = piped.sink.then([dropped](const ProcessResult& result) { return checkedDtw(result, dropped); });
        return piped;
    };
    if (!dtwModelId) return start(false);
    // Both runs start once the help has been read; until then neither exists. A future takes one
    // continuation: the runs' results are handed on through promises of their own.
    auto source = std::make_shared<QPromise<ProcessResult>>();
    auto sink = std::make_shared<QPromise<ProcessResult>>();
    // Marks both promises as started, so the futures returned at the end count as running while
    // the help is still being read.
    source->start();
    sink->start();
    const auto forward = [](QFuture<ProcessResult> from, const std::shared_ptr<QPromise<ProcessResult>>& to) {
        from.then(QCoreApplication::instance(), [to](QFuture<ProcessResult> ended) {
            try {
                // result() rethrows the run's exception, which the catch hands on. finish() has to
                // follow in both cases, or whoever waits on the promise's future would wait on.
                to->addResult(ended.result());
            } catch (...) {
                to->setException(std::current_exception());
            }
            to->finish();
        });
    };
    // A PipedRun holds two futures, so unwrap() cannot flatten it as in run(). The captured shared
    // pointers keep both promises alive after this method returns.
    noFlashAttentionOffered(executable).then(QCoreApplication::instance(), [start, source, sink, forward](bool noFlashAttention) {
        PipedRun run = start(noFlashAttention);
        forward(run.source, source);
        forward(run.sink, sink);
    });
    return PipedRun{source->future(), sink->future()};
}

}  // namespace cutloom
