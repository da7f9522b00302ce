#include "app/ai/media_generation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace cutloom {

QString imageCacheKey(const QString& model, const QString& prompt, const QString& aspectRatio,
                      const std::optional<QByteArray>& reference) {
    if (!reference) {
        return generationCacheKey(
            GeminiJson::array({"image", model.toStdString(), prompt.toStdString(), aspectRatio.toStdString()}));
    }
    const QByteArray digest = QCryptographicHash::hash(*reference, QCryptographicHash::Sha256).toHex();
    return generationCacheKey(GeminiJson::array({"image-edit", model.toStdString(), prompt.toStdString(),
                                                 digest.toStdString(), aspectRatio.toStdString()}));
}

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
                  if (cached && cached->outputPath && QFileInfo(*cached->outputPath).isFile()) {
                      return QtFuture::makeReadyFuture(*cached);
                  }
                  return client->generateImage(prompt, aspectRatio, reference, cancel)
                      .then(ui,
                            [=](const GeneratedMedia& media) {
                                const QString folder = QDir(projectRoot).filePath(QStringLiteral("generated"));
                                const QString file =
                                    QDir(folder).filePath(QStringLiteral("ai_") + key.left(10) +
                                                          (media.mimeType.contains(QLatin1String("jpeg"))
                                                               ? QStringLiteral(".jpg")
                                                               : QStringLiteral(".png")));
                                QSaveFile out(file);
                                if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
                                    out.write(media.bytes) != media.bytes.size() || !out.commit()) {
                                    throw AppFailure(out.errorString(), file);
                                }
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

}  // namespace cutloom
