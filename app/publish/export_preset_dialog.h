#pragma once
// The preset editor: resolution, frame rate, quality and codec of a new custom export preset whose
// name was asked before. Save closes it with the new ExportPreset (id "custom_" and the current
// milliseconds since the epoch); cancel (or Escape) with none. UI thread only.

#include "app/model/enums.h"
#include "app/publish/export_preset.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace cutloom {

struct RenderPresetDialogState {
    OutputResolution resolution = OutputResolution::r1080;
    int fps = 30;
    RenderQuality quality = RenderQuality::standard;
    VideoCodec codec = VideoCodec::h264;

    // The preset of these choices, named `name`, made at `msSinceEpoch`.
    ExportPreset preset(const QString& name, qint64 msSinceEpoch) const;
    bool operator==(const RenderPresetDialogState&) const = default;
};

// What the quality list shows: the value name, " (", the base bitrate in whole Mbps, " Mbps)".
QString qualityEntryText(RenderQuality quality);

class ExportPresetDialog : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch
    explicit ExportPresetDialog(QString name, QWidget* parent = nullptr, Clock clock = {});

    const RenderPresetDialogState& state() const { return state_; }
    const std::optional<ExportPreset>& chosenPreset() const { return result_; }
    QComboBox* resolutionBox() const { return resolution_; }
    QComboBox* fpsBox() const { return fps_; }
    QComboBox* qualityBox() const { return quality_; }
    QComboBox* codecBox() const { return codec_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    QString name_;
    Clock clock_;
    RenderPresetDialogState state_;
    std::optional<ExportPreset> result_;
    QLabel* title_ = nullptr;
    QLabel* resolutionLabel_ = nullptr;
    QLabel* fpsLabel_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QLabel* codecLabel_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* fps_ = nullptr;
    QComboBox* quality_ = nullptr;
    QComboBox* codec_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace cutloom
