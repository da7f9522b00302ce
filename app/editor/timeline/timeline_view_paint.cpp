// TimelineView: the tiles' pictures, their cache, and painting the canvas.
#include "app/editor/timeline/timeline_view.h"

#include "app/core/checked_number.h"
#include "app/editor/edits/document_item.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/timeline_view_parts.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace cutloom {

using namespace timeline_view_parts;

void TimelineView::paintHandles(QPainter& p, const QRectF& box, TileHandle handle) {
    p.save();
    // paintTile may have lowered the opacity for a locked or dragged tile; the handles are drawn
    // at full strength regardless, and the restore puts the caller's opacity back.
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(handle == TileHandle::trim ? withAlpha(Qt::white, 0.85) : withAlpha(QColor(0xFF, 0xC1, 0x07), 0.90));
    for (const bool start : {true, false}) p.drawRoundedRect(handleRect(box, start), 2, 2);
    p.restore();
}

// The stored waveform counts only when the item plays the asset's own local file; for another
// path, or an asset missing from the map, the result is empty. It becomes part of the WaveformKey,
// so a changed answer makes tileCacheFor watch a new member.
std::optional<QString> TimelineView::storedWaveformFor(const LaneItem& item) const {
    if (!item.waveformPath || !item.assetId) return std::nullopt;
    const auto it = assetsMap().constFind(*item.assetId);
    if (it == assetsMap().cend() || it->localPath != *item.waveformPath) return std::nullopt;
    return it->waveformPath;
}

TimelineView::TileCache& TimelineView::tileCacheFor(const LaneItem& item) {
    const SelectionRef key = refOf(item);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) it = tiles_.insert(key, TileCache());
    TileCache& cache = *it;
    // The shortcut needs both an unchanged item and a look. trimPictures clears the look, so a
    // tile whose picture was dropped has its label, strip and waveform checked again here.
    if (cache.look && cache.item == item) return cache;
    if (!cache.look || cache.item.label != item.label) {
        cache.label = QStaticText(item.label);
        // Without this, QStaticText would guess the format, and a label containing markup could be
        // drawn as rich text instead of literally.
        cache.label.setTextFormat(Qt::PlainText);
        cache.label.setPerformanceHint(QStaticText::AggressiveCaching);
    }
    // Keep the members the item still uses; watch the new ones (a family gives every tile of
    // one file the same member, so one file is read or built once).
    std::optional<QString> stripPath;
    if (item.assetId) {
        const auto asset = assetsMap().constFind(*item.assetId);
        if (asset != assetsMap().cend() && asset->stripPath && !asset->stripPath->isEmpty()) {
            stripPath = *asset->stripPath;
        }
    }
    if (!stripPath || !strips_) {
        cache.strip.reset();
    } else if (!cache.strip || cache.strip->key() != *stripPath) {
        cache.strip = strips_->watch(*stripPath);
        watchMember(cache.strip.get());
    }
    if (!item.waveformPath || !waveforms_) {
        cache.waveform.reset();
    } else {
        const WaveformKey wanted{storedWaveformFor(item), *item.waveformPath};
        if (!cache.waveform || !(cache.waveform->key() == wanted)) {
            cache.waveform = waveforms_->watch(wanted);
            watchMember(cache.waveform.get());
        }
    }
    // Stored only now, because the label test above compares the new item with the old one.
    cache.item = item;
    return cache;
}

void TimelineView::watchMember(QObject* member) {
    // Tiles can share a member, so this set keeps it from being connected once per tile and asking
    // for several updates on each change.
    if (!member || watched_.contains(member)) return;
    watched_.insert(member);
    // A file that arrives repaints the canvas; its tiles pick the value up when painted.
    connect(member, SIGNAL(changed()), viewport(), SLOT(update()));
    // Forgetting the address on destruction matters: a later member allocated at the same address
    // would otherwise look watched already and its arrival would not repaint the canvas.
    connect(member, &QObject::destroyed, this, [this, member] { watched_.remove(member); });
}

bool TimelineView::hasLinkBadge(const LaneItem& item) {
    if (!item.id || !controller_) return false;
    // The badge lookup is built on first need and then shared by the tiles that follow, rather
    // than worked out per tile.
    if (!badges_) badges_.emplace(controller_->draft(), controller_->document(), controller_->linkage());
    return badges_->has(*item.id);
}

namespace {

// Tiles up to this width are kept as one picture; a longer tile keeps a window of this width
// around what shows, moved in steps of kPictureStep.
constexpr int kPictureWidth = 4096;
constexpr int kPictureStep = 1024;
// Room around the tile for what spills over its edge: a 1.5 pixel border centred on the edge
// reaches 0.75 pixels outside, plus antialiasing.
constexpr int kPictureMargin = 3;
// Pictures kept at most, in bytes; beyond it those not drawn by the last paint go.
constexpr qint64 kPictureBudget = qint64(96) * 1024 * 1024;

// Makes the item independent of its place in time, so a tile that only moved can match its old
// look and reuse the picture. Start 5000, end 8000 and a mark at 6500 become 0, 3000 and 1500. The
// start is zeroed last because the other two shifts need it.
LaneItem relativeToStart(LaneItem item) {
    for (qint64& t : item.markTimes) t -= item.startMs;
    item.endMs -= item.startMs;
    item.startMs = 0;
    return item;
}

}  // namespace

// Draws from cache.item and the cached members, so tileCacheFor must have run first. It serves two
// callers: a cached picture with the box at the origin, and the canvas directly. fromX and toX are
// tile-local pixels that limit the costly layers to a stretch, while positions still come from the
// whole box, so a window lines up with the full tile.
void TimelineView::drawTileLook(QPainter& p, TileCache& cache, const QRectF& box, bool selected, bool badge,
                                double fromX, double toX) {
    const LaneItem& item = cache.item;
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(rounded, withAlpha(item.colour, selected ? 0.85 : 0.55));

    p.save();
    // Intersecting keeps a clip the caller has already set, such as the exposed area in
    // paintCanvas.
    p.setClipPath(rounded, Qt::IntersectClip);
    const QRectF visible(box.left() + fromX, box.top(), toX - fromX, box.height());
    // 1. The thumbnail strip, stretched so that the source from in to out fills the tile.
    if (cache.strip) {
        const std::shared_ptr<const QImage> strip = cache.strip->value();
        const auto asset = item.assetId ? assetsMap().constFind(*item.assetId) : assetsMap().cend();
        const qint64 durationMs = asset != assetsMap().cend() ? asset->durationMs : 0;
        if (strip && !strip->isNull() && durationMs > 0) {
            const double in = double(item.sourceInMs.value_or(0));
            // Without a stored out point, the source is taken to run for the length of the tile's
            // span from the in point.
            const double out = item.sourceOutMs ? double(*item.sourceOutMs) : double(item.endMs - item.startMs) + in;
            const double d = double(durationMs);
            // The whole strip is laid out at the scale that makes in to out fill the box. With a
            // 10000 ms asset, in 2000, out 6000 and a 400 pixel box, the strip is 1000 wide and
            // starts 200 left of the box, so 2000 ms falls on the left edge and 6000 ms on the
            // right. The floor of 1 avoids dividing by zero when in equals out.
            const double stripWidth = box.width() * d / std::max(1.0, out - in);
            const double stripLeft = box.left() - stripWidth * in / d;
            // Only the visible stretch of the (possibly very wide) strip is scaled.
            const QRectF target = QRectF(stripLeft, box.top(), stripWidth, box.height()).intersected(visible);
            if (!target.isEmpty() && stripWidth > 0) {
                const double sx = strip->width() / stripWidth;
                // Maps the visible target back to strip pixels. Continuing the numbers above with
                // a 500 pixel image, sx is 0.5, so the full 400 pixel target reads 200 image
                // pixels starting at 100.
                const QRectF source((target.left() - stripLeft) * sx, 0, target.width() * sx, strip->height());
                p.setOpacity(0.55);
                p.drawImage(target, *strip, source);
                p.setOpacity(1.0);
            }
        }
    }
    // 2. The waveform.
    if (cache.waveform) {
        if (const std::shared_ptr<const WaveformPeaks> peaks = cache.waveform->value()) {
            const double h = box.height();
            const double wh = item.centredWaveform ? h : h * 0.4;
            ClipWaveformPainter wave;
            wave.peaks = peaks;
            wave.sourceStartMs = item.sourceInMs.value_or(0);
            // Source time covered by one pixel: at 100 pixels per second and speed 2, each pixel
            // spans 20 ms of source.
            wave.msPerPixel = 1000.0 / pixelsPerSecond_ * item.speed;
            wave.colour = withAlpha(Qt::white, item.centredWaveform ? 0.55 : 0.40);
            wave.centred = item.centredWaveform;
            p.save();
            // Moves the origin to the top of the waveform's band, which rests on the tile's bottom
            // edge and takes the full height only when centred.
            p.translate(box.left(), box.bottom() - wh);
            wave.paint(p, QSizeF(box.width(), wh), fromX - 2, toX + 2);
            p.restore();
        }
    }
    // 3. The label: one line, cut at the tile's edge, with a soft dark shadow.
    {
        QFont font = p.font();
        font.setPixelSize(int(kLabelSize));
        p.setFont(font);
        const QRectF labelBox = box.adjusted(8, 2, -8, 0).intersected(visible.adjusted(-1, 0, 1, 0));
        if (labelBox.width() > 0) {
            p.save();
            p.setClipRect(labelBox, Qt::IntersectClip);
            // The text is anchored to the tile, not to the window being drawn, so a window further
            // along a long tile does not repeat the label at its own left edge.
            const QPointF at = box.topLeft() + QPointF(8, 2);
            p.setPen(withAlpha(Qt::black, 0.45));
            for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
                p.drawStaticText(at + d, cache.label);
            }
            p.setPen(Qt::white);
            p.drawStaticText(at, cache.label);
            p.restore();
        }
    }
    // 4. The link badge.
    if (badge) {
        const QRectF mark(box.right() - 3 - kLinkBadgeSize, box.top() + 2, kLinkBadgeSize, kLinkBadgeSize);
        p.save();
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.translate(mark.center());
        p.rotate(-45);
        // Two 7 by 5 outlines, from -6 to 1 and from -1 to 6, overlap by 2 around the centre and
        // read as chain links once rotated.
        p.drawRoundedRect(QRectF(-6, -2.5, 7, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(-1, -2.5, 7, 5), 2.5, 2.5);
        p.restore();
    }
    // 5. Keyframe diamonds, at their reel times inside the span.
    if (!item.markTimes.empty()) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (const qint64 t : item.markTimes) {
            if (t < item.startMs || t > item.endMs) continue;
            // Subtracting the start's pixel gives the offset within the tile; half the diamond's
            // size then puts its middle, not its left edge, on the mark. This holds for both the
            // real item and one shifted to start at 0.
            const double left =
                box.left() + pixelOfMs(t, pixelsPerSecond_) - pixelOfMs(item.startMs, pixelsPerSecond_) - kDiamondSize / 2;
            const QRectF d(left, box.bottom() - 1 - kDiamondSize, kDiamondSize, kDiamondSize);
            if (d.right() < visible.left() - 1 || d.left() > visible.right() + 1) continue;
            const QPointF c = d.center();
            const QPointF pts[4] = {{c.x(), d.top()}, {d.right() - 1, c.y()}, {c.x(), d.bottom()}, {d.left() + 1, c.y()}};
            p.drawPolygon(pts, 4);
        }
        p.restore();
    }
    p.restore();  // clip

    // The border, over the content.
    p.setBrush(Qt::NoBrush);
    // Drawn after the clip is lifted, since the stroke is centred on the edge and the rounded clip
    // would cut off its outer half.
    p.setPen(selected ? QPen(Qt::white, 1.5) : QPen(item.colour, 1));
    p.drawRoundedRect(box, 5, 5);
}

// Places the tile, finds its cache entry, chooses which stretch to keep as a picture, then reuses
// or renders that picture. Handles and the library hover outline go on top afterwards and are not
// part of the picture, so changes to them cost no new render.
void TimelineView::paintTile(QPainter& p, const TimelineLane& lane, int laneIndex, int itemIndex,
                             const QRectF& exposed) {
    const LaneItem& item = lane.items[std::size_t(itemIndex)];
    const double laneTop = geometry().laneTop(laneIndex);
    const QRectF undragged = cutloom::tileRect(item, laneTop, lane.height, pixelsPerSecond_);
    const bool dragged = drag_.draggedPieceId && item.kind == SelectionKind::segment && item.id == drag_.draggedPieceId;
    // A drag shifts only the box. The look holds no position, so the cached picture can follow the
    // pointer unchanged.
    const QRectF box = dragged ? undragged.translated(drag_.dragDx, drag_.dragDy) : undragged;
    // Leaving here also skips the lastPaint mark below, so the picture of a tile out of sight
    // becomes one that trimPictures may drop.
    if (!box.adjusted(-kPictureMargin, -kPictureMargin, kPictureMargin, kPictureMargin).intersects(exposed)) return;

    TileCache& cache = tileCacheFor(item);
    cache.lastPaint = paintSerial_;
    const bool locked = lane.locked();
    const bool selected = isItemSelected(item);
    const bool badge = hasLinkBadge(item);
    // Holding the values here keeps them alive through this paint, while the look below compares
    // them by address.
    const std::shared_ptr<const QImage> strip = cache.strip ? cache.strip->value() : nullptr;
    const std::shared_ptr<const WaveformPeaks> peaks = cache.waveform ? cache.waveform->value() : nullptr;

    // The part of the tile that shows, in tile-local pixels.
    const double showFrom = std::max(0.0, exposed.left() - box.left());
    const double showTo = std::min(box.width(), exposed.right() - box.left());
    const int tileWidth = saturatingInt(std::ceil(box.width()), Rounding::towardZero);
    int windowStart = 0;
    int windowWidth = tileWidth;
    if (tileWidth > kPictureWidth) {
        // The window starts between 512 and 1536 pixels before what shows, except near the tile's
        // start, where it is held at 0. With showFrom 5000, (5000 - 512) / 1024 floors to 4, so
        // the window starts at 4096 and scrolling within a step reuses the picture. It reaches at
        // least 2560 pixels past showFrom unless the tile ends sooner.
        windowStart = std::max(0, int(std::floor((showFrom - kPictureStep / 2.0) / kPictureStep)) * kPictureStep);
        windowWidth = std::min(kPictureWidth, tileWidth - windowStart);
    }
    p.save();
    // Opacity is applied when the picture is drawn to the canvas and is not stored in it, so
    // locking a lane or starting a drag needs no new render.
    p.setOpacity(locked ? 0.6 : dragged ? 0.8 : 1.0);
    if (showTo > windowStart + windowWidth + 1) {
        // More shows than a window holds (a very wide view): drawn directly.
        drawTileLook(p, cache, box, selected, badge, showFrom, showTo);
    } else {
        // This is the picture's key. A strip or waveform that arrives changes its pointer from
        // null, which forces a render. Whatever else drawTileLook comes to depend on has to be
        // added here, or an outdated picture would be reused.
        const TileLook look{relativeToStart(item), box.height(), pixelsPerSecond_, selected, badge,
                            strip.get(), peaks.get(), windowStart, windowWidth};
        if (cache.look == look && !cache.picture.isNull()) {
            ++tileCacheHits_;
        } else {
            // pictureBytes_ must equal the total size of the cached pictures, so the old size goes
            // out before the replacement and the new one comes in after it. A null picture counts
            // as 0.
            pictureBytes_ -= cache.picture.sizeInBytes();
            const qreal ratio = devicePixelRatioF();
            // The margin is added on both sides before scaling to device pixels: a 400 by 50
            // window at ratio 2 gives an 812 by 112 image. Setting the ratio on the image lets the
            // drawing below stay in logical pixels.
            QImage picture(QSize(windowWidth + 2 * kPictureMargin, int(std::ceil(box.height())) + 2 * kPictureMargin) * ratio,
                           QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the picture is moved into the cache; a
                // QImage must not be moved while a painter is active on it.
                QPainter q(&picture);
                q.setFont(p.font());
                // Puts the window's first pixel just inside the margin. With windowStart 4096 the
                // shift is -4093, so tile pixel 4096 lands at 3. The drawImage call below undoes
                // this shift on the canvas.
                q.translate(kPictureMargin - windowStart, kPictureMargin);
                drawTileLook(q, cache, QRectF(0, 0, box.width(), box.height()), selected, badge, windowStart,
                             windowStart + windowWidth);
            }
            cache.picture = std::move(picture);
            cache.look = look;
            pictureBytes_ += cache.picture.sizeInBytes();
            ++picturesRendered_;
        }
        p.drawImage(QPointF(box.left() + windowStart - kPictureMargin, box.top() - kPictureMargin), cache.picture);
    }
    if (const std::optional<TileHandle> handle = handlesOf(lane, item)) paintHandles(p, box, *handle);
    // A library item held over the tile.
    if (libraryHoverTile_ && libraryHoverTile_->first == laneIndex && libraryHoverTile_->second == itemIndex) {
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::accent, 2.5));
        p.drawRoundedRect(box, 5, 5);
    }
    p.restore();
}

// Once over the budget, this drops every picture the current paint did not use, not just enough to
// get below it. Pictures in use stay even if they exceed the budget together. The cache entries
// themselves remain, with their label and watched members.
void TimelineView::trimPictures() {
    if (pictureBytes_ <= kPictureBudget) return;
    for (TileCache& cache : tiles_) {
        if (cache.lastPaint == paintSerial_ || cache.picture.isNull()) continue;
        pictureBytes_ -= cache.picture.sizeInBytes();
        cache.picture = QImage();
        cache.look.reset();
    }
}

// ---- painting ----

void TimelineView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // From here on the painter works in canvas coordinates, so the event's rectangle has to be
    // shifted by the same offset before it serves as the exposed area.
    p.translate(-offset);
    paintCanvas(p, QRectF(event->rect()).translated(offset));
    // Focused from the keyboard: a ring round the lanes says where the keys go.
    if (focusRing_ && hasFocus()) {
        // The ring belongs to the viewport's frame, so the scroll translation is removed first;
        // otherwise it would scroll away with the lanes.
        p.resetTransform();
        theme::paintFocusRing(p, QRectF(viewport()->rect()), 4);
    }
}

void TimelineView::paintCanvas(QPainter& p, const QRectF& exposed) {
    // Must rise before any tile is painted: paintTile stamps this number on what it draws, and
    // trimPictures at the end keeps the pictures that carry it.
    ++paintSerial_;
    p.save();
    p.setClipRect(exposed);
    p.fillRect(exposed, theme::background);
    if (!controller_) {
        p.restore();
        return;
    }
    const TimelineModel::Built& b = built();
    const std::vector<TimelineLane>& all = b.lanes;
    const LaneGeometry& g = b.geometry;
    const double width = contentWidth();
    // Extends the playhead and skimming lines to the bottom of the exposed area when the lanes end
    // above it.
    const double height = std::max(g.contentHeight(), exposed.bottom());

    // The ruler, the grid lines, the marks and the markers.
    TimelineRulerPainter ruler;
    ruler.pixelsPerSecond = pixelsPerSecond_;
    ruler.trackHeights.reserve(all.size());
    for (const TimelineLane& lane : all) ruler.trackHeights.push_back(lane.height);
    ruler.markedRange = controller_->markedRange();
    ruler.inMark = controller_->inMark();
    ruler.outMark = controller_->outMark();
    ruler.markers = markers_;
    ruler.paint(p, QSizeF(width, g.contentHeight()), exposed);

    // The lanes as drop targets: lit while something can land on them.
    for (int li = 0; li <= int(all.size()); ++li) {
        const bool lit = (libraryHoverLane_ && *libraryHoverLane_ == li) || (drag_.fileHoverLane && *drag_.fileHoverLane == li) ||
                         (drag_.targetLane && *drag_.targetLane == li && li != drag_.originLane);
        if (!lit) continue;
        const double top = g.laneTop(li);
        const double h = li < int(all.size()) ? all[std::size_t(li)].height : kNewTrackZoneHeight;
        p.fillRect(QRectF(0, top, width, h).intersected(exposed), withAlpha(Qt::white, 0.08));
    }

    // The tiles of the lanes that meet the exposed band, found by their spans.
    const qint64 fromMs = msAtPixel(exposed.left() - 8);
    const qint64 toMs = msAtPixel(exposed.right() + 8) + 1;
    std::optional<std::pair<int, int>> draggedTile;
    for (int li = 0; li < int(all.size()); ++li) {
        const TimelineLane& lane = all[std::size_t(li)];
        const double top = g.laneTop(li);
        if (top > exposed.bottom() || top + lane.height < exposed.top()) {
            // During a piece drag, main lanes outside the exposed band are still visited, because
            // the dragged piece may come from one of them and be drawn elsewhere. Their other
            // tiles are turned away by paintTile.
            if (!drag_.draggedPieceId || !lane.isMain) continue;
        }
        for (int i : laneIndex_[std::size_t(li)].visible(fromMs, toMs)) {
            const LaneItem& item = lane.items[std::size_t(i)];
            if (drag_.draggedPieceId && item.kind == SelectionKind::segment && item.id == drag_.draggedPieceId) {
                // Held back here and painted after the loop, so that lanes further down cannot
                // cover it.
                draggedTile = std::make_pair(li, i);
                continue;
            }
            paintTile(p, lane, li, i, exposed);
        }
        // A dragged piece may hang outside the exposed span; look for it by id.
        if (drag_.draggedPieceId && lane.isMain && !draggedTile) {
            for (int i = 0; i < int(lane.items.size()); ++i) {
                if (lane.items[std::size_t(i)].id == drag_.draggedPieceId) draggedTile = std::make_pair(li, i);
            }
        }
    }
    // The dragged piece floats above every lane.
    if (draggedTile) {
        paintTile(p, all[std::size_t(draggedTile->first)], draggedTile->first, draggedTile->second, exposed);
    }

    // The new-lane insertion line.
    if (drag_.insertionIndex) {
        const double top = g.laneTop(*drag_.insertionIndex) - kInsertionLineHeight / 2;
        p.fillRect(QRectF(0, top, width, kInsertionLineHeight), theme::accent);
    }
    // The skimming position and the playhead.
    if (skimming_ && skimMs_) {
        p.fillRect(QRectF(pixelOfMs(*skimMs_, pixelsPerSecond_), 0, 1, height), withAlpha(theme::accent, 0.6));
    }
    p.fillRect(QRectF(pixelOfMs(playheadMs_, pixelsPerSecond_), 0, kPlayheadWidth, height), Qt::white);
    p.restore();
    // Runs after the last tile, when the pictures in use carry the current serial; any earlier, it
    // could drop one about to be drawn.
    trimPictures();
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    layoutFrame();
    refreshToolbar();
    // Emitted last, so listeners find the scroll bars, layout and toolbar already updated.
    Q_EMIT viewStateChanged();
}

void TimelineView::scrollContentsBy(int, int) {
    // The header column follows the vertical scroll only, which keeps the headers level with their
    // lanes while the canvas moves sideways.
    if (headerColumn_) headerColumn_->move(0, -verticalScrollBar()->value());
    // The canvas is painted from the scroll offsets; a scroll repaints what shows.
    viewport()->update();
    invalidated_ += viewport()->rect();
    Q_EMIT viewStateChanged();
}

}  // namespace cutloom
