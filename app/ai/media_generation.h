#pragma once
// The media tasks over the Gemini client that write files into a project: images from a prompt
// (optionally drawn from a reference picture), kept in the project's "generated" folder and
// recorded in the generations log, so that the same request again returns the stored file.

#include "app/ai/ai_access.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

// The picture type of an image file from its first bytes: PNG, JPEG or WebP ("image/png" for
// anything else).
QString imageMimeTypeOf(const QByteArray& bytes);

// The cache key of an image request. With a reference, the aspect ratio is part of the key too: a
// picture of another shape is another result.
QString imageCacheKey(const QString& model, const QString& prompt, const QString& aspectRatio,
                      const std::optional<QByteArray>& reference);

// The image, from the newest generations row of the same request whose file still exists (no
// request, no new row), else generated, written to <projectRoot>/generated/ai_<key 10>.<jpg|png>
// and recorded as an "image" row of the project. A failed write fails the task, recording nothing.
QFuture<GenerationRow> generateImage(const AiService& service, const Gemini& gemini, const QString& aspectRatio,
                                     const std::optional<QByteArray>& reference, const QString& projectId,
                                     const QString& projectRoot, const QString& prompt, CancelTokenPtr cancel = {});

// Hears each status text of a video generation ("Mengirim ke Veo…", "Veo memproses… 20s", …).
using VideoStatus = std::function<void(const QString&)>;

// The video, from the newest generations row of the same request whose file still exists (no
// request), else generated through Veo's long-running operation (polled until done), downloaded
// to <projectRoot>/source/ai_broll_<key 10>.mp4 and recorded as a "video" row costing 0.15 dollars
// a second. The cancel token stops the start request, the wait and the download.
QFuture<GenerationRow> generateVideo(const AiService& service, const Gemini& gemini, const QString& aspectRatio,
                                     CancelTokenPtr cancel, VideoStatus status, const QString& projectId,
                                     const QString& projectRoot, const QString& prompt, int seconds);

}  // namespace cutloom
