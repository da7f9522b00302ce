#pragma once
// A small sample of text drawn with a caption style, as the preset tiles, the text tab and the
// caption inspectors show it: every word its own run at 18 px, the second word in the highlight
// colour, an outline stroke under each word (with a hard shadow when the style has one) and the
// lines on the style's box. The style's size is not read: a sample is always 18 px, and the stroke
// follows the outline width by a fixed factor, not the size. The family drawn is the one the
// render draws (drawnFontFamily). UI thread only (painting).

#include "app/model/caption_track.h"

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

namespace cutloom {

inline constexpr double kCaptionPreviewPx = 18;

struct CaptionPreviewWord {
    QString text;
    quint32 color = 0;
    bool operator==(const CaptionPreviewWord&) const = default;
};
// The words of the sample (upper case when the style says so), split on single spaces, each with
// its fill colour: the highlight colour for the second word, the text colour for the others.
std::vector<CaptionPreviewWord> captionPreviewWords(const CaptionStyle& style, const QString& sample);
// The outline stroke in px: outline width × 0.25 × 2, clamped to 1 … 6; 0 when there is no outline.
double captionPreviewStrokeWidth(const CaptionStyle& style);
// Whether a shadow is drawn: only under an outline, and only with a distance above 0; its offset.
bool captionPreviewDrawsShadow(const CaptionStyle& style);
double captionPreviewShadowOffset(const CaptionStyle& style);
QFont captionPreviewFont(const CaptionStyle& style);

// The sample laid out within `width` (wrapping between words), and drawn centred in `area`.
QSizeF captionPreviewSize(const CaptionStyle& style, const QString& sample, double width);
void paintCaptionPreview(QPainter& painter, const QRectF& area, const CaptionStyle& style, const QString& sample);

class CaptionStylePreview : public QWidget {
    Q_OBJECT
public:
    // Without a sample, the catalogue's sample caption text.
    explicit CaptionStylePreview(const CaptionStyle& style, const QString& sample = QString(), QWidget* parent = nullptr);

    void setStyle(const CaptionStyle& style);
    const CaptionStyle& style() const { return style_; }
    QString sampleText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CaptionStyle style_;
    QString sample_;
};

}  // namespace cutloom
