#pragma once
// What the sound panels of the inspectors (multicam angles, beats) reach beyond the controller: the
// project's media assets, decoding a file's sound, the screen's source lengths and its text prompt.
// The editor screen fills them from its providers; tests give stand-ins. UI thread only.

#include "app/data/rows.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace cutloom {

struct SoundPanelServices {
    // ProjectRepository.assetsOf: the project's media assets, oldest first.
    std::function<QFuture<QList<MediaAsset>>(const QString& projectId)> assetsOf;
    // FfmpegService.extractPcmF32: mono float samples of a file at a sample rate.
    std::function<QFuture<std::vector<float>>(const QString& path, int sampleRate)> decodePcm;
    // The known length (ms) of a media asset of the editor; none when unknown.
    std::function<std::optional<qint64>(const QString& assetId)> assetDuration;
};

// The notice for a sound that could not be decoded: names the clip or angle by its title and gives
// the failure with the program's last line of complaint ("… does not contain any stream").
QString unreadableSoundText(const QString& title, const std::exception& error);

}  // namespace cutloom
