#pragma once
// The render options dialog: resolution, frame rate, quality and codec of one render of one reel,
// with what they mean for that reel (output size, aspect, expected bitrate), a codec note and, above
// 1080p, an upscaling warning. Confirm closes it with RenderOptions of the four choices (output
// folder and file name at their defaults); cancel (or Escape) with none. UI thread only.

#include "app/model/enums.h"
#include "app/model/reel_draft.h"
#include "app/render/render_service.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

namespace cutloom {

class SegmentedChoice;

// The four choices of the dialog and the summary shown for them.
struct ExportSettingsDialogState {
    OutputResolution resolution = OutputResolution::r1080;
    int fps = 30;
    RenderQuality quality = RenderQuality::standard;
    bool hevc = false;

    static ExportSettingsDialogState fromOptions(const RenderOptions& options);
    // The choices as options; output folder and file name none.
    RenderOptions options() const;

    struct Summary {
        int width = 0;
        int height = 0;
        QString aspectLabel;
        int bitrateKbps = 0;
        QString mbps;  // "10.0", "16"
        // width "×" height " • " aspect " • ±" mbps " Mbps"
        QString line() const;
        // The line as the dialog shows it: each of its three parts kept whole and left to right,
        // the parts in the page's order ("±10 Mbps" never turns into "Mbps ±10" on an Arabic page).
        QString shownLine() const;
        bool operator==(const Summary&) const = default;
    };
    Summary summary(ReelAspect aspect) const;
    // Whether the upscaling warning shows: the resolution's short side is above 1080.
    bool warnsUpscale() const;
    bool operator==(const ExportSettingsDialogState&) const = default;
};

// Kilobits per second as megabits: one decimal below 10 Mbps, none from 10 upwards.
QString formatMbps(int kbps);
// The first word of a resolution's display label ("720p", "1080p", "2K", "4K").
QString resolutionSegmentLabel(OutputResolution resolution);

class RenderOptionsDialog : public QDialog {
    Q_OBJECT
public:
    RenderOptionsDialog(ReelDraft draft, const RenderOptions& initial, QWidget* parent = nullptr);

    const ExportSettingsDialogState& state() const { return state_; }
    // The options of the confirmed choices; none until confirmed.
    const std::optional<RenderOptions>& chosenOptions() const { return result_; }

    SegmentedChoice* resolutionChoice() const { return resolution_; }
    SegmentedChoice* fpsChoice() const { return fps_; }
    SegmentedChoice* qualityChoice() const { return quality_; }
    SegmentedChoice* codecChoice() const { return codec_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* codecNote() const { return codecNote_; }
    QLabel* upscaleWarning() const { return warning_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void refresh();

    ReelDraft draft_;
    ExportSettingsDialogState state_;
    std::optional<RenderOptions> result_;
    QLabel* title_ = nullptr;
    QLabel* resolutionLabel_ = nullptr;
    QLabel* fpsLabel_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QLabel* codecLabel_ = nullptr;
    SegmentedChoice* resolution_ = nullptr;
    SegmentedChoice* fps_ = nullptr;
    SegmentedChoice* quality_ = nullptr;
    SegmentedChoice* codec_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* codecNote_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace cutloom
