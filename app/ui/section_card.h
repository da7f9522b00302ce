#pragma once
// Small views of the import screens: SectionCard (a rounded card around one row, tinted and
// bordered with an optional accent colour) and the glyphs those screens draw (importGlyph).
// UI thread only.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <optional>

class QHBoxLayout;

namespace cutloom {

class SectionCard : public QFrame {
    Q_OBJECT
public:
    // The row is placed inside the card; a card without an accent has a neutral border.
    explicit SectionCard(QWidget* row, std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);
    void setAccent(std::optional<QColor> accent);
    const std::optional<QColor>& accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> accent_;
};

// A 48-pixel glyph in the colour: "link", "content_paste", "smart_display", "photo_camera",
// "facebook", "music_video", "alternate_email", "checklist", "hq", "hd", "sd", "graphic_eq",
// "check", "subtitles", "close", "download", "error_outline", "info_outline"; a dot for any other.
QIcon importGlyph(const QString& name, const QColor& colour = Qt::white);

}  // namespace cutloom
