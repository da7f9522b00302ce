#pragma once
// The constant pictures of the look tiles: the two letter cards the transition tiles move between
// ("A" on a blue gradient going out, "B" on a red one coming in) and the sample landscape the
// filter tiles show through each preset's colour matrix. UI thread only.

#include "app/render/grade_math.h"

#include <QImage>
#include <QSize>
#include <QWidget>
#include <optional>

namespace cutloom {

// A box filled with a diagonal gradient (top left to bottom right) and the letter centred on it.
QImage transitionLetterCard(const QString& letter, const QColor& from, const QColor& to, QSize size);
QImage transitionCardA(QSize size);
QImage transitionCardB(QSize size);

// Sky blue at the top through a pale peach horizon (0.55) to green from 0.56 down, with a pale
// yellow sun right of and above the centre.
QImage filterSamplePicture(QSize size);

// The sample landscape, through a colour matrix when one is given; redrawn only on a new size.
class FilterSampleView : public QWidget {
    Q_OBJECT
public:
    explicit FilterSampleView(std::optional<ColorMatrix> matrix = std::nullopt, QWidget* parent = nullptr);
    const std::optional<ColorMatrix>& matrix() const { return matrix_; }
    // What the view shows at its current size.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ColorMatrix> matrix_;
    mutable QImage cached_;
};

}  // namespace cutloom
