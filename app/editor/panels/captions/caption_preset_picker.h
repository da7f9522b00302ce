#pragma once
// The ten named looks of captions and text clips as a grid of cards. A CaptionPresetTile shows one
// style's sample (CaptionStylePreview) in a dark 1.45 box, framed in the accent while selected,
// with the label under it. The tile draws its sample once per style into a picture and paints that
// picture from then on (a pane update that hands it the same style draws nothing new). A tile is a
// Tab stop; a click, Enter or Space runs its action.
//
// CaptionPresetPicker lays the presets out three to a row (clean, korvel, greenPop, boxed, neon,
// impact, pastel, yellowBox, minimal, purple): a tile is selected when its preset's style, written
// as its JSON map, equals the current style written the same way (every field, the size
// included). A tap reports the preset's style, also when it is already selected. UI thread only.

#include "app/model/caption_track.h"
#include "app/model/enums.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

namespace cutloom {

class PresetGrid;

// Whether two styles write the same JSON map.
bool sameCaptionStyle(const CaptionStyle& a, const CaptionStyle& b);
// The picker's order of the presets.
const std::vector<CaptionPreset>& captionPickerPresets();

class CaptionPresetTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBoxAspect = 1.45;
    static constexpr int kLabelGap = 4;
    static constexpr int kRadius = 8;

    CaptionPresetTile(const CaptionStyle& style, const QString& label, std::function<void()> onTap, bool selected,
                      QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setStyle(const CaptionStyle& style);
    const CaptionStyle& style() const { return style_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // The box holding the sample, in the tile's coordinates.
    QRectF previewBox() const;
    // How many times the tile has drawn its sample (tests).
    int previewRenders() const { return renders_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPixmap& preview(const QSize& box, qreal ratio);

    CaptionStyle style_;
    QString label_;
    std::function<void()> onTap_;
    bool selected_;
    bool pressed_ = false;
    QPixmap cache_;
    bool cacheValid_ = false;
    int renders_ = 0;
};

class CaptionPresetPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 8;

    CaptionPresetPicker(const CaptionStyle& current, std::function<void(const CaptionStyle&)> onChange,
                        QWidget* parent = nullptr);

    // Shows which tile the new style selects (the tiles stay, with their pictures).
    void setCurrent(const CaptionStyle& current);
    const std::vector<CaptionPresetTile*>& tiles() const { return tiles_; }
    // The selected tile's preset, none when the style is none of them.
    std::optional<CaptionPreset> selectedPreset() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();

    CaptionStyle current_;
    std::function<void(const CaptionStyle&)> onChange_;
    std::vector<CaptionPresetTile*> tiles_;
};

}  // namespace cutloom
