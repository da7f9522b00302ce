/*
 * Shows a histogram, waveform or vectorscope of the main-track frame under the playhead, with the
 * clip's adjustments and the reel's grade applied. Document changes and playhead moves restart a
 * timer; when it fires, ScopesPanelState::refresh() looks up the asset, grabs or reuses the frame,
 * and does the counting on a pool thread. Each refresh takes a number, and only the newest may
 * change what is shown, while frames and baked tables from older ones still fill the caches. The
 * panel's box repaints on the state's changed signal, and switching the mode only redraws counts
 * already there.
 */
#include "app/editor/panels/grade/scopes_panel.h"

#include "app/core/app_failure.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/preview/grade_preview.h"
#include "app/l10n/localizations.h"
#include "app/render/grade_lut.h"
#include "app/render/grade_math.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace cutloom {

// ---------------------------------------------------------------- painter

void ScopesPainter::paint(QPainter& p, const QSizeF& size) const {
    if (!data) return;
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Modes are 0 histogram, 1 waveform and anything else vectorscope, matching the int value of
    // ScopeMode that the box passes.
    if (mode == 0) {
        // Starting at 1 avoids a division by zero when the inner bins are empty. All three
        // channels share one scale, so their heights can be compared.
        qint32 scale = 1;
        for (const auto* channel : {&data->red, &data->green, &data->blue}) {
            // Bins 0 and 255 are left out of the scale, so that large black or clipped areas don't
            // flatten the rest. With an inner peak of 200, a bin of 50 is drawn at a quarter of
            // the height, and 5000 pixels in bin 0 are capped at full height below.
            for (int k = 1; k <= 254 && k < int(channel->size()); ++k) scale = std::max(scale, (*channel)[std::size_t(k)]);
        }
        // Colours add up where the channels overlap, so the overlap looks brighter instead of the
        // last channel covering the others.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        const QColor colours[] = {QColor(0xFF, 0x40, 0x40), QColor(0x40, 0xFF, 0x40), QColor(0x40, 0x80, 0xFF)};
        const std::vector<qint32>* channels[] = {&data->red, &data->green, &data->blue};
        for (int c = 0; c < 3; ++c) {
            // The outline starts at the bottom left and ends at the bottom right, so closing it
            // fills the area under the curve.
            QPainterPath path(QPointF(0, h));
            for (int k = 0; k < int(channels[c]->size()); ++k) {
                const double v = std::min(1.0, double((*channels[c])[std::size_t(k)]) / scale);
                path.lineTo(k / 255.0 * w, h - v * h);
            }
            path.lineTo(w, h);
            path.closeSubpath();
            QColor fill = colours[c];
            fill.setAlphaF(0.6f);
            p.fillPath(path, fill);
        }
    } else if (mode == 1) {
        const int columns = data->columns;
        // Without columns there is nothing to scan, and max_element() on an empty waveform would
        // give an end iterator that must not be read.
        if (columns > 0) {
            const qint32 scale = std::max<qint32>(1, *std::max_element(data->waveform.begin(), data->waveform.end()));
            for (int j = 0; j < ScopeData::kLevels; ++j) {
                for (int c = 0; c < columns; ++c) {
                    // Counts are stored level by level, with one entry for each column.
                    const qint32 count = data->waveform[std::size_t(j) * std::size_t(columns) + std::size_t(c)];
                    if (count == 0) continue;
                    QColor colour(0x78, 0xFF, 0x78);
                    // The added 0.15 keeps rare values visible: 1 count against a peak of 1000
                    // gets an alpha of about 0.15 instead of 0.001.
                    colour.setAlphaF(float(std::min(1.0, double(count) / scale + 0.15)));
                    // Level 0 lies at the bottom and each level takes a hundredth of the height,
                    // so level j covers j to j + 1 percent from below.
                    p.fillRect(QRectF(c * w / columns, h - (j + 1) * h / 100, w / columns, h / 100), colour);
                }
            }
        }
    } else {
        // The scope is a square centred in the box, with sides as long as the box's shorter side,
        // so the ring stays a circle.
        const double e = std::min(w, h);
        const double left = (w - e) / 2, top = (h - e) / 2;
        p.setRenderHint(QPainter::Antialiasing, true);
        QColor ring(255, 255, 255);
        ring.setAlphaF(0.24f);
        // A width of 0 makes a cosmetic pen, one pixel wide under any transform.
        p.setPen(QPen(ring, 0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(left, top, e, e));
        p.setRenderHint(QPainter::Antialiasing, false);
        const qint32 scale = std::max<qint32>(1, *std::max_element(data->vectorscope.begin(), data->vectorscope.end()));
        const double cell = e / ScopeData::kVectorSide;
        for (int r = 0; r < ScopeData::kVectorSide; ++r) {
            for (int c = 0; c < ScopeData::kVectorSide; ++c) {
                const qint32 count = data->vectorscope[std::size_t(r * ScopeData::kVectorSide + c)];
                if (count == 0) continue;
                QColor white(255, 255, 255);
                // The square root lifts thinly filled cells: 1 count against a peak of 100 gets
                // 0.1 + 0.2 = 0.3, where a linear scale would give 0.21.
                white.setAlphaF(float(std::min(1.0, std::sqrt(double(count) / scale) + 0.2)));
                p.fillRect(QRectF(left + c * cell, top + r * cell, cell, cell), white);
            }
        }
    }
    p.restore();
}

// ---------------------------------------------------------------- refresh rules

std::optional<MainTrackPlacement> scopedPlacement(const std::vector<MainTrackPlacement>& placements, qint64 reelMs) {
    // Must come before the loop, since size() - 1 would wrap around on an empty list.
    if (placements.empty()) return std::nullopt;
    // Searches from the end for the last placement whose overlap with the one before it is over,
    // which relies on the list being in reel order. If the second clip starts at 4000 with an
    // overlap of 500, the first is scoped up to 4499 and the second from 4500. Index 0 is the
    // fallback, which also keeps the unsigned counter from going below zero.
    for (std::size_t i = placements.size() - 1; i >= 1; --i) {
        if (placements[i].startMs + placements[i].overlapMs <= reelMs) return placements[i];
    }
    return placements.front();
}

// Positions within the same tenth of a second share a key: 1230 and 1299 both give 12, so a small
// playhead move reuses the frame.
QString scopeFrameKey(const QString& path, qint64 sourceMs) {
    return path + QLatin1Char('@') + QString::number(sourceMs / 100);
}

// Gives no matrix when every adjustment is neutral, which is 1 for contrast and saturation and 0
// or none for the rest. Shadows or highlights alone are enough to ask for one.
std::optional<ColorMatrix> scopeColorMatrix(const SourceAdjustments& a) {
    if (a.brightness != 0 || a.contrast != 1 || a.saturation != 1 || a.filter != FilterPreset::none || a.temperature != 0 ||
        a.shadows != 0 || a.highlights != 0) {
        return adjustmentColorMatrix(a);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- state

ScopesPanelState::ScopesPanelState(EditorController* controller, Services services, QObject* parent)
    : QObject(parent), controller_(controller), services_(std::move(services)) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kDebounceMs);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
    if (controller_) connect(controller_, &EditorController::changed, this, [this] { schedule(); });
    // Brings the first scope without waiting for an edit or a playhead move.
    schedule();
}

void ScopesPanelState::setPlayheadMs(qint64 ms) {
    // An unchanged position must not restart the timer, or repeated reports of it would keep
    // putting off a pending refresh.
    if (ms == playheadMs_) return;
    playheadMs_ = ms;
    schedule();
}

// Starting a running timer restarts it, so a burst of changes leads to one refresh, kDebounceMs
// after the last of them.
void ScopesPanelState::schedule() { timer_->start(); }

// A failure of a superseded refresh is dropped. data_ is left as it is, and the box draws data
// before text, so the message appears only while there is no scope yet.
void ScopesPanelState::fail(int number, const QString& text) {
    if (number != started_) return;
    status_ = text;
    Q_EMIT changed();
}

// Runs the chain of lookup, frame, counting and display. Steps given this object as context run in
// its thread; only the QtConcurrent part runs elsewhere. An empty main track returns before a
// number is taken, so it does not supersede a refresh still running.
QFuture<void> ScopesPanelState::refresh() {
    if (!controller_ || !services_.findAsset || !services_.grab) return QtFuture::makeReadyFuture();
    const std::optional<MainTrackPlacement> placement = scopedPlacement(controller_->mainTrack().placements, playheadMs_);
    if (!placement) return QtFuture::makeReadyFuture();
    const int number = ++started_;
    const qint64 sourceMs = placement->sourcePositionAt(playheadMs_);
    // Document and adjustments are copied now, so the whole chain works on one state even if the
    // user edits meanwhile.
    const ReelDocument document = controller_->document();
    const SourceAdjustments adjustments = placement->adjustments;
    // The steps run later, when this object may be gone, so they go through a guarded pointer and
    // check it.
    QPointer<ScopesPanelState> self(this);
    auto failed = [self, number](const std::exception_ptr& error) {
        if (self) self->fail(number, defaultLocalizations()->scopeFailed(describeError(error)));
    };
    return services_.findAsset(placement->segment.assetId)
        .then(this,
              [self, number, sourceMs, document, adjustments, failed](const std::optional<MediaAsset>& asset) -> QFuture<void> {
                  if (!self) return QtFuture::makeReadyFuture();
                  const QString path = asset ? QString(asset->localPath) : QString();
                  if (path.isEmpty() || !QFileInfo(path).isFile()) {
                      self->fail(number, defaultLocalizations()->scopesNoFrame());
                      return QtFuture::makeReadyFuture();
                  }
                  const QString key = scopeFrameKey(path, sourceMs);
                  QFuture<RawFrame> frame;
                  // An edit of the grade leaves the key as it was, so only the counting is
                  // repeated and not the grab. The check for bytes keeps an empty frame from
                  // counting as cached.
                  if (key == self->frameKey_ && !self->frame_.bytes.isEmpty()) {
                      frame = QtFuture::makeReadyFuture(self->frame_);
                  } else {
                      ++self->grabs_;
                      frame = self->services_.grab(path, sourceMs).then(self.data(), [self, key](const RawFrame& grabbed) {
                          // Kept for the next refresh whoever is newest: it is the frame of that key.
                          if (self) {
                              self->frameKey_ = key;
                              self->frame_ = grabbed;
                          }
                          return grabbed;
                      });
                  }
                  return frame
                      .then(self.data(),
                            [self, number, document, adjustments](const RawFrame& grabbed) -> QFuture<std::shared_ptr<const ScopeData>> {
                                // A newer refresh has started, so the costly part is skipped; the
                                // null result passes down the chain and is ignored by the last
                                // step.
                                if (!self || number != self->started_) return QtFuture::makeReadyFuture(std::shared_ptr<const ScopeData>());
                                ScopesRequest request;
                                request.grade = document.grade;
                                const std::optional<QString> lutPath = document.lutPath;
                                // If the LUT file is gone, the request goes on without its text,
                                // and the scope shows the grade alone.
                                if (lutPath && QFileInfo(*lutPath).isFile() && self->services_.readLut) {
                                    request.lutText = self->services_.readLut(*lutPath);
                                }
                                request.matrix = scopeColorMatrix(adjustments);
                                request.shadows = adjustments.shadows;
                                request.highlights = adjustments.highlights;
                                request.bytes = grabbed.bytes;
                                request.width = grabbed.width;
                                self->lastMatrix_ = request.matrix;
                                ++self->computations_;
                                // The table is baked again only for another grade or LUT.
                                const QString lutKey = gradePreviewKey(document.grade, lutPath);
                                // Two kinds of empty are kept apart here: a null pointer means
                                // nothing is baked for this key, while a pointer to an empty
                                // optional means the baking gave no table. The second is a cache
                                // hit too.
                                std::shared_ptr<const std::optional<CubeLut>> cached =
                                    self->lutKey_ == lutKey ? self->lut_ : nullptr;
                                if (!cached) ++self->bakes_;
                                // The worker gets copies and a shared pointer and never touches
                                // the state object. Its own reference keeps the table alive even
                                // if lut_ is replaced meanwhile.
                                return QtConcurrent::run([request, cached]() {
                                           auto lut = cached ? cached : std::make_shared<const std::optional<CubeLut>>(
                                                                             resolveGradeLut(request.grade, request.lutText));
                                           return std::make_pair(lut, std::make_shared<const ScopeData>(runScopes(request, *lut)));
                                       })
                                    .then(self.data(), [self, lutKey](const std::pair<std::shared_ptr<const std::optional<CubeLut>>,
                                                                                      std::shared_ptr<const ScopeData>>& out) {
                                        if (self) {
                                            // Back in the state's thread. Key and table are set
                                            // together, even for a superseded refresh, so the
                                            // table always belongs to the key beside it.
                                            self->lutKey_ = lutKey;
                                            self->lut_ = out.first;
                                        }
                                        return out.second;
                                    });
                            })
                      .unwrap()
                      .then(self.data(), [self, number](const std::shared_ptr<const ScopeData>& data) {
                          // Only the newest refresh started sets what is shown.
                          if (!self || !data || number != self->started_) return;
                          self->data_ = data;
                          // A success removes the message of an earlier failure.
                          self->status_.reset();
                          Q_EMIT self->changed();
                      })
                      .onFailed(self.data(), [failed](const std::exception& e) {
                          // Handles a failed grab, LUT read or count. The chain then ends
                          // normally, so the outer handler, which is there for the asset lookup
                          // and the step after it, does not report the same failure again.
                          failed(std::make_exception_ptr(AppFailure(describeError(e))));
                      });
              })
        .unwrap()
        .onFailed(this, [failed](const std::exception& e) { failed(std::make_exception_ptr(AppFailure(describeError(e)))); });
}

// ---------------------------------------------------------------- view

class ScopesPanel::Box : public QWidget {
public:
    explicit Box(ScopesPanel* panel) : QWidget(panel), panel_(panel) { setObjectName(QStringLiteral("scopesBox")); }

    // The box carries the scope's shape. A layout asks a widget that has a layout of its own for
    // its layout's height, never the widget's heightForWidth: kept on the panel, the shape was
    // lost and the panel laid out 0 px high.
    bool hasHeightForWidth() const override { return true; }
    // A width of 240 gives a height of 120 for histogram and waveform, and 150 for the
    // vectorscope, whose square needs more height.
    int heightForWidth(int width) const override {
        const double aspect = panel_->mode() == ScopeMode::vectorscope ? 1.6 : 2.0;
        return int(std::lround(width / aspect));
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // Counts win over text, so the last scope stays visible while a new one is being computed.
        const auto& data = panel_->state()->data();
        if (data) {
            ScopesPainter{data, int(panel_->mode())}.paint(p, size());
            return;
        }
        p.setPen(theme::secondaryText);
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, panel_->boxText());
    }

private:
    // Not owned: the panel is the box's parent and deletes it, so the pointer holds for the box's
    // whole life.
    ScopesPanel* panel_;
};

ScopesPanel::ScopesPanel(EditorController* controller, ScopesPanelState::Services services, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scopesPanel"));
    state_ = new ScopesPanelState(controller, std::move(services), this);
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    const QString labels[] = {l10n->histogram(), l10n->waveform(), l10n->vectorscope()};
    // Button i selects ScopeMode(i), so the labels above have to be in the order of the
    // enumerators.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("role", QStringLiteral("chip"));
        connect(button, &QPushButton::clicked, this, [this, i] { setMode(ScopeMode(i)); });
        modes->addWidget(button);
        modeButtons_ << button;
    }
    modes->addStretch(1);
    column->addLayout(modes);
    box_ = new Box(this);
    // The counts read left to right (black at the left) in every page direction.
    box_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(box_, 1);
    connect(state_, &ScopesPanelState::changed, box_, [this] { box_->update(); });
    // Comes last because setMode() uses both the buttons and the box.
    setMode(ScopeMode::histogram);
}

QWidget* ScopesPanel::box() const { return box_; }

// Setting every button again also undoes the toggle from a click on the current mode. The aspect
// depends on the mode, so the layout has to ask for the height anew; one ScopeData holds the
// counts of all three modes, so nothing is recomputed.
void ScopesPanel::setMode(ScopeMode mode) {
    mode_ = mode;
    for (int i = 0; i < modeButtons_.size(); ++i) modeButtons_[i]->setChecked(i == int(mode));
    box_->updateGeometry();
    box_->update();
}

// Adds the row of mode buttons and the spacing to the box's height, so the panel as a whole
// follows its width.
int ScopesPanel::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// Falls back on the waiting text until a refresh has failed, and again after a later one has
// succeeded.
QString ScopesPanel::boxText() const {
    const auto& status = state_->status();
    return status ? *status : AppLocalizations::of(this)->scopesWaiting();
}

}  // namespace cutloom
