/*
 * Turns a prompt into an image or video file inside a project and logs it as a generations row, so
 * that a repeated request can be answered from disk. Both tasks take the same path: build a key
 * from the request's inputs, look up the newest row with that key, and on a miss ask the Gemini
 * client, write the bytes with writeWhole and insert the row. The continuations run on the thread
 * of the QCoreApplication object, which must already exist. They hold a plain pointer to the
 * service's generations repository, so that repository has to outlive the returned future.
 */
#include "app/ai/media_generation.h"

#include "app/l10n/localizations.h"
#include "app/core/file_failure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace cutloom {

// The inputs go in as a JSON array, which keeps the borders between model, prompt and ratio
// intact. Changing the order or adding an element gives other keys, and rows stored earlier are
// then no longer found. The first element keeps plain and reference-based requests apart; a
// reference that is present but empty still counts as one.
QString imageCacheKey(const QString& model, const QString& prompt, const QString& aspectRatio,
                      const std::optional<QByteArray>& reference) {
    if (!reference) {
        return generationCacheKey(
            GeminiJson::array({"image", model.toStdString(), prompt.toStdString(), aspectRatio.toStdString()}));
    }
    // The picture enters the key as its SHA-256 in hex, 64 characters whatever its size, so equal
    // bytes match wherever they came from and one changed byte does not.
    const QByteArray digest = QCryptographicHash::hash(*reference, QCryptographicHash::Sha256).toHex();
    return generationCacheKey(GeminiJson::array({"image-edit", model.toStdString(), prompt.toStdString(),
                                                 digest.toStdString(), aspectRatio.toStdString()}));
}

namespace {

// A failure names the project folder, which holds `folder`.
void writeWhole(const QString& projectRoot, const QString& folder, const QString& file, const QByteArray& bytes) {
    try {
        makeFolderPath(folder);
        // QSaveFile collects the bytes in a temporary file and moves it to the final name on
        // commit, so a failure halfway leaves an earlier file of that name as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly)) throw FileFailure(FileFailure::Action::createFile, file, errno);
        // After a short write the second test is skipped, so commit is not called and the
        // temporary file is dropped when `out` goes out of scope.
        if (out.write(bytes) != bytes.size() || !out.commit()) throw FileFailure(FileFailure::Action::write, file, errno);
    } catch (const FileFailure& failure) {
        throw failure.placedIn(projectRoot, FileFailure::Place::project);
    }
}

}  // namespace

// A lookup that hits ends the chain with a ready future; a miss returns a nested future, which is
// why each level is unwrapped. An exception in a continuation, such as a failed write, becomes the
// failure of the returned future.
QFuture<GenerationRow> generateImage(const AiService& service, const Gemini& gemini, const QString& aspectRatio,
                                     const std::optional<QByteArray>& reference, const QString& projectId,
                                     const QString& projectRoot, const QString& prompt, CancelTokenPtr cancel) {
    const QString model = gemini.models().image;
    const QString key = imageCacheKey(model, prompt, aspectRatio, reference);
    const GenerationsRepository* generations = &service.generations();
    auto client = std::make_shared<Gemini>(gemini);
    QObject* ui = QCoreApplication::instance();
    return generations->findLatest(key)
        .then(ui,
              [=](const std::optional<GenerationRow>& cached) -> QFuture<GenerationRow> {
                  // The row alone is not enough: if the user has deleted the file, the request
                  // counts as a miss, and the new row becomes the newest one for this key.
                  if (cached && cached->outputPath && QFileInfo(*cached->outputPath).isFile()) {
                      return QtFuture::makeReadyFuture(*cached);
                  }
                  return client->generateImage(prompt, aspectRatio, reference, cancel)
                      .then(ui,
                            [=](const GeneratedMedia& media) {
                                const QString folder = QDir(projectRoot).filePath(QStringLiteral("generated"));
                                // The name depends on the key and the picture type, so a key
                                // beginning "3fa94c01be" with a JPEG answer gives
                                // ai_3fa94c01be.jpg. A type that does not mention jpeg is stored
                                // as .png.
                                const QString file =
                                    QDir(folder).filePath(QStringLiteral("ai_") + key.left(10) +
                                                          (media.mimeType.contains(QLatin1String("jpeg"))
                                                               ? QStringLiteral(".jpg")
                                                               : QStringLiteral(".png")));
                                // The file is written before the row is inserted, so a row is not
                                // recorded for a picture that never reached the disk.
                                writeWhole(projectRoot, folder, file, media.bytes);
                                GenerationsRepository::NewGeneration row;
                                row.kind = QStringLiteral("image");
                                row.model = model;
                                row.projectId = projectId;
                                row.prompt = prompt;
                                row.costUsd = estimateGeminiCost(model, media.usage);
                                row.outputPath = file;
                                row.inputTokens = media.usage.input;
                                row.outputTokens = media.usage.output;
                                row.cacheKey = key;
                                return generations->insert(row);
                            })
                      .unwrap();
              })
        .unwrap();
}

// Three client steps follow each other on a miss: start the operation, wait for its result
// address, download the bytes. A failure in one skips those after it, so neither file nor row is
// made.
QFuture<GenerationRow> generateVideo(const AiService& service, const Gemini& gemini, const QString& aspectRatio,
                                     CancelTokenPtr cancel, VideoStatus status, const QString& projectId,
                                     const QString& projectRoot, const QString& prompt, int seconds) {
    const QString model = gemini.models().video;
    // The length is part of the key, so 4 and 8 seconds of the same prompt are separate results.
    const QString key = generationCacheKey(
        GeminiJson::array({"video", model.toStdString(), prompt.toStdString(), aspectRatio.toStdString(), seconds}));
    const GenerationsRepository* generations = &service.generations();
    auto client = std::make_shared<Gemini>(gemini);
    // The caller may pass no listener; calling an empty std::function would throw and fail the
    // task.
    const auto say = [status](const QString& text) {
        if (status) status(text);
    };
    const AppLocalizationsPtr texts = defaultLocalizations();
    QObject* ui = QCoreApplication::instance();
    return generations->findLatest(key)
        .then(ui,
              [=](const std::optional<GenerationRow>& cached) -> QFuture<GenerationRow> {
                  if (cached && cached->outputPath && QFileInfo(*cached->outputPath).isFile()) {
                      return QtFuture::makeReadyFuture(*cached);
                  }
                  say(texts->veoSendingStatus());
                  return client->startVideoGeneration(prompt, aspectRatio, seconds, cancel)
                      .then(ui,
                            [=](const QString& operation) {
                                return client->waitForVideo(operation, cancel, [=](qint64 elapsedMs) {
                                    // Whole seconds, rounded down: 20999 ms is reported as 20.
                                    say(texts->veoProcessingStatus(int(elapsedMs / 1000)));
                                });
                            })
                      .unwrap()
                      .then(ui,
                            [=](const QString& uri) {
                                say(texts->veoDownloadingResult());
                                return client->downloadFile(QUrl(uri), cancel);
                            })
                      .unwrap()
                      .then(ui,
                            [=](const QByteArray& bytes) {
                                const QString folder = QDir(projectRoot).filePath(QStringLiteral("source"));
                                const QString file = QDir(folder).filePath(QStringLiteral("ai_broll_") + key.left(10) +
                                                                           QStringLiteral(".mp4"));
                                writeWhole(projectRoot, folder, file, bytes);
                                GenerationsRepository::NewGeneration row;
                                row.kind = QStringLiteral("video");
                                row.model = model;
                                row.projectId = projectId;
                                row.prompt = prompt;
                                // The cost follows from the length asked for, 8 seconds giving
                                // 1.20, since the download yields bytes and no token usage; the
                                // token fields of the row are left unset.
                                row.costUsd = 0.15 * seconds;
                                row.outputPath = file;
                                row.cacheKey = key;
                                return generations->insert(row);
                            })
                      .unwrap();
              })
        .unwrap();
}

}  // namespace cutloom
