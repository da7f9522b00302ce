#include "app/render/reel_command.h"

#include "app/core/checked_number.h"
#include "app/model/format_error.h"
#include "app/render/audio_filters.h"
#include "app/render/beauty_filter.h"
#include "app/render/effect_filters.h"
#include "app/render/filter_text.h"
#include "app/model/main_track.h"
#include "app/render/overlay_filters.h"
#include "app/render/picture_filters.h"
#include "app/model/speed_curve.h"
#include "app/tools/ffmpeg_service.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

QString fmt(double v) { return formatFilterNumber(v); }
QString num(qint64 v) { return QString::number(v); }
QString secs(qint64 ms) { return secondsText(ms); }
const QString kStereo = QStringLiteral("aformat=sample_fmts=fltp:channel_layouts=stereo");

bool isWholeTurn(double degrees) { return std::fmod(degrees, 360.0) == 0; }

QString rotationFilter(double degrees) {
    if (isWholeTurn(degrees)) return {};
    const QString a = fmt(degrees * M_PI / 180);
    return QStringLiteral(",rotate=a=") + a + QStringLiteral(":c=black@0:ow=rotw(") + a + QStringLiteral("):oh=roth(") + a + ')';
}

class Builder {
public:
    explicit Builder(const ReelCommandInputs& in)
        : in_(in), W(in.width), H(in.height), fps(in.fps),
          threads_(in.processorCount > 0 ? graphThreadsFor(in.processorCount) : GraphThreads{}) {}

    ReelCommand build();

private:
    int addInput(const QStringList& before, const QString& path) {
        inputs_ << before << QStringLiteral("-i") << path;
        return inputCount_++;
    }
    const SourceMedia* source(const QString& assetId) const {
        for (const auto& [id, media] : in_.sources) {
            if (id == assetId) return &media;
        }
        return nullptr;
    }

    // A piece's layout chain with its full-picture scales sliced over the scaler threads.
    QString slicedScales(QString chain) const {
        if (threads_.scaler < 2) return chain;
        const QString threads = QStringLiteral(":threads=") + num(threads_.scaler);
        for (const QLatin1String flags : {QLatin1String(":flags=lanczos"), QLatin1String(":flags=bicubic")}) {
            for (qsizetype at = chain.indexOf(flags); at >= 0; at = chain.indexOf(flags, at + flags.size() + threads.size())) {
                chain.insert(at + flags.size(), threads);
            }
        }
        return chain;
    }
    // An explicit conversion step ahead of a `format`, sliced over the scaler threads; empty when
    // FFmpeg's own conversion does the same.
    QString slicedConversion() const {
        return threads_.scaler < 2 ? QString() : QStringLiteral("scale=threads=") + num(threads_.scaler) + ',';
    }
    // The output's frame grid. Every piece, gap and join sits on it by its reel time: what the reel
    // places at [a, b) covers output frames frameAt(a) .. frameAt(b) - 1 and the samples of exactly
    // those frames, so a cut is never more than half a frame from its place however many cuts come
    // before it. Cutting each piece to its own rounded length instead would add up the roundings.
    // Saturating: a stored time is bounded, but the end of a reel of many pieces is their sum.
    qint64 frameAt(qint64 ms) const { return saturatingAdd(saturatingMul(std::max<qint64>(0, ms), fps * 2), 1000) / 2000; }
    qint64 sampleAtFrame(qint64 frame) const { return saturatingAdd(saturatingMul(frame, kRate * 2), fps) / (2 * fps); }
    qint64 samplesAt(qint64 ms) const { return sampleAtFrame(frameAt(ms)); }
    // The time (ms, rounded) at which an output frame starts; a filter reading it as a duration and
    // rescaling it to the frame rate's time base gets the frame back exactly.
    QString frameSecs(qint64 frame) const { return secs(saturatingAdd(saturatingMul(frame, 2000), fps) / (2 * fps)); }
    // The end of a piece's picture: its last frame held if it falls short, cut to its count of
    // frames, and stamped frame after frame so that a join counts it at exactly that length.
    QString pictureOnGrid(qint64 frames) const {
        return QStringLiteral("tpad=stop=-1:stop_mode=clone,trim=end_frame=") + num(frames) + QStringLiteral(",setpts=N/") +
               num(fps) + QStringLiteral("/TB");
    }
    // The same for sound: padded with silence (also when its input yields no sample at all), cut to
    // its count of samples, stamped sample by sample.
    static QString soundOnGrid(qint64 samples) {
        return QStringLiteral("apad=whole_len=") + num(samples) + QStringLiteral(",atrim=end_sample=") + num(samples) +
               QStringLiteral(",asetpts=N/SR/TB");
    }
    static constexpr qint64 kRate = 48000;
    // The stretch of source read before each piece's in-point (ms), so that the frame covering the
    // in-point reaches the graph: at least one frame of any source of 5 fps or more.
    static constexpr qint64 kLeadMs = 200;
    // The source sound a piece plays, in samples: its span, or, where the piece's stretch of the grid
    // is a little longer than the span after speed, the source's own sound a few ms past the span
    // (silence there would open a gap at the cut). A reversed piece ends where its source span begins,
    // so it keeps to the span.
    qint64 soundSourceSamples(const MainTrackPlacement& p) const {
        const qint64 spanSamples = saturatingMul(p.spanMs(), kRate) / 1000;
        const SourceAdjustments& a = p.adjustments;
        if (a.reversed || a.speedCurve != SpeedCurve::none) return spanSamples;
        const qint64 played = samplesAt(p.endMs()) - samplesAt(p.startMs) - saturatingMul(a.holdMs, kRate) / 1000;
        return std::max(spanSamples, saturatingInteger(std::ceil(double(played) * a.speed), Rounding::towardZero));
    }
    // The source read for a piece (ms): enough for its picture's span and its sound.
    qint64 sourceReadMs(const MainTrackPlacement& p) const {
        return saturatingAdd(saturatingMul(soundSourceSamples(p), 1000), kRate - 1) / kRate;
    }

    void placementPicture(const MainTrackPlacement& p, int j, int& inputIndex, bool& reverseInGraph);
    void placementSound(const MainTrackPlacement& p, int j, int inputIndex, bool reverseInGraph);
    void joinMainTrack(const MainTrack& track);
    void layers(QString& picture, QStringList& others);
    void overlayVideo(const VideoClip& clip, const TimelineTrack& track, int k, QString& picture, QStringList& others);
    void overlayImage(const ImageClip& clip, int k, QString& picture);
    void audioClips(QStringList& music, QStringList& others, QStringList& voiceOvers);
    QString finalMix(QString sound, QStringList music, QStringList others, const QStringList& voiceOvers);

    const ReelCommandInputs& in_;
    ReelDocument doc_;
    const int W, H, fps;
    const GraphThreads threads_;
    QStringList inputs_;
    int inputCount_ = 0;
    QStringList chains_;
    QString picture_, sound_;
    QString total_;
    qint64 durationMs_ = 0;
};

ReelCommand Builder::build() {
    doc_ = in_.document.ensureTracks().withoutDisabledClips();
    const MainTrack track = MainTrack::build(in_.draft, doc_);
    durationMs_ = track.durationMs();
    if (durationMs_ < 1) throw ArgumentError(QStringLiteral("Reel has no segments"));
    total_ = secs(durationMs_);

    for (std::size_t j = 0; j < track.placements.size(); ++j) {
        int inputIndex = 0;
        bool reverseInGraph = false;
        placementPicture(track.placements[j], int(j), inputIndex, reverseInGraph);
        placementSound(track.placements[j], int(j), inputIndex, reverseInGraph);
    }
    joinMainTrack(track);

    if (in_.lutFile) {
        // lut3d works on RGB only. Left to choose, FFmpeg hands it packed 8-bit RGB, whose lookup is
        // plain C code and costs more than the rest of the picture's filters together; on planar
        // 16-bit RGB lut3d runs its vector code at a third of that. The table is the same, applied
        // with less rounding (closer to the exact grade than the 8-bit path), and the picture goes on
        // as yuv420p, as it came. The conversions are FFmpeg's own (bicubic, as it would insert them);
        // made explicit, swscale slices them over threads of their own.
        chains_ << '[' + picture_ + ']' + slicedConversion() + QStringLiteral("format=gbrp16le,lut3d=file=") +
                       quoteFilterPath(*in_.lutFile) + ',' + slicedConversion() + QStringLiteral("format=yuv420p[vl]");
        picture_ = QStringLiteral("vl");
    }
    if (doc_.mainTrack.hidden) {
        chains_ << '[' + picture_ + QStringLiteral("]drawbox=x=0:y=0:w=iw:h=ih:color=0x") + rgbHex(doc_.backgroundColor) +
                       QStringLiteral("@1:t=fill[vh]");
        picture_ = QStringLiteral("vh");
    }

    QStringList others;
    layers(picture_, others);
    if (in_.captionsFile) {
        QString chain = '[' + picture_ + QStringLiteral("]subtitles=filename=") + quoteFilterPath(*in_.captionsFile);
        if (in_.fontsDir) chain += QStringLiteral(":fontsdir=") + quoteFilterPath(*in_.fontsDir);
        chains_ << chain + QStringLiteral("[vs]");
        picture_ = QStringLiteral("vs");
    }
    QStringList music, voiceOvers;
    audioClips(music, others, voiceOvers);
    const QString sound = finalMix(sound_, music, others, voiceOvers);
    chains_ << '[' + picture_ + QStringLiteral("]null[vout]") << '[' + sound + QStringLiteral("]anull[aout]");

    ReelCommand command;
    command.args << withDecoderThreads(inputs_, threads_.decoder);
    if (threads_.graph > 0) command.args << QStringLiteral("-filter_complex_threads") << num(threads_.graph);
    command.args << QStringLiteral("-filter_complex") << chains_.join(';') << QStringLiteral("-map")
                 << QStringLiteral("[vout]") << QStringLiteral("-map") << QStringLiteral("[aout]") << in_.videoEncoderArgs
                 << in_.audioEncoderArgs << QStringLiteral("-r") << num(fps) << QStringLiteral("-t") << total_
                 << QStringLiteral("-movflags") << QStringLiteral("+faststart") << in_.outputPath;
    command.durationMs = durationMs_;
    return command;
}

void Builder::placementPicture(const MainTrackPlacement& p, int j, int& n, bool& reverseInGraph) {
    const ReelSegment& seg = p.segment;
    const SourceAdjustments& a = p.adjustments;
    const SourceMedia* media = source(seg.assetId);
    if (!media) throw ArgumentError(QStringLiteral("Missing source for ") + seg.assetId);
    const qint64 span = seg.endMs - seg.startMs;
    const bool reversedFile = a.reversed && a.reversedPath && !a.reversedPath->isEmpty();
    reverseInGraph = a.reversed && !reversedFile;
    const QString js = num(j);
    // The input's timestamps are moved on by a lead (-itsoffset), so that the frames of the lead
    // before the seek point pass FFmpeg's accurate seek, which drops every frame that starts before
    // it: among them the frame that covers the in-point. The graph takes the lead off again (the
    // first step of the picture, the sound's first trim), so a frame's time is its source time since
    // the in-point, negative for the lead's frames.
    n = addInput({QStringLiteral("-ss"), secs(reversedFile ? 0 : seg.startMs), QStringLiteral("-itsoffset"), secs(kLeadMs),
                  QStringLiteral("-t"), secs(sourceReadMs(p) + kLeadMs)},
                 reversedFile ? *a.reversedPath : media->path);

    const bool neutralTransform = a.scale == 1 && a.scaleY == 1 && a.offsetX == 0 && a.offsetY == 0 &&
                                  isWholeTurn(a.rotation) && a.opacity == 1;
    const QString finalLabel = (neutralTransform ? QStringLiteral("v") : QStringLiteral("vx")) + js;

    // Clean-up: denoise, then the stabilisation crop; with beauty, the crop follows the retouch.
    // First the lead comes off the timestamps, which the crop paths, the stabilisation and the
    // retouch read as source time since the in-point.
    QString current = QStringLiteral("sv") + js;
    chains_ << '[' + num(n) + QStringLiteral(":v]setpts=PTS-") + secs(kLeadMs) + QStringLiteral("/TB[") + current + ']';
    const FaceEllipsePlan* beautyPlan = a.beauty.isActive() ? findBySegment(in_.beautyPlans, seg.id) : nullptr;
    if (beautyPlan && beautyPlan->tracks.empty()) beautyPlan = nullptr;
    const bool stabilize = a.stabilization && !a.stabilization->points.empty();
    QStringList cleanUp;
    if (a.denoise > 0) cleanUp << QStringLiteral("nlmeans=s=") + fmt(1 + 14 * std::clamp(a.denoise, 0.0, 1.0)) + QStringLiteral(":p=3:r=9");
    if (stabilize && !beautyPlan) cleanUp << stabilizationCropFilter(*a.stabilization);
    if (!cleanUp.isEmpty()) {
        chains_.last().chop(current.size() + 2);
        chains_.last() += ',' + cleanUp.join(',') + QStringLiteral("[dn") + js + ']';
        current = QStringLiteral("dn") + js;
    }
    if (beautyPlan) {
        chains_ << *beautyFilter(a.beauty, span, *beautyPlan, fps, current, QStringLiteral("bt") + js, reversedFile, js);
        current = QStringLiteral("bt") + js;
        if (stabilize) {
            chains_ << '[' + current + ']' + stabilizationCropFilter(*a.stabilization) + QStringLiteral("[st") + js + ']';
            current = QStringLiteral("st") + js;
        }
    }

    // Layout.
    const CanvasBackground canvas = effectiveCanvasBackground(in_.draft.reframe, doc_.canvasBackground, a.canvasBackground);
    const bool imageFill = canvas.fill == CanvasFill::image && canvas.imagePath && !canvas.imagePath->isEmpty();
    const QString r = QStringLiteral("r") + js;
    if (in_.draft.reframe == ReframeMode::fitBlur || in_.draft.reframe == ReframeMode::fitBlack) {
        std::optional<QString> image;
        if (imageFill) {
            const int m = addInput(stillImageInputArgs(*canvas.imagePath)
                                       << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-framerate")
                                       << num(fps) << QStringLiteral("-t") << secs(span),
                                   *canvas.imagePath);
            image = num(m) + QStringLiteral(":v");
        }
        chains_ << slicedScales(fitLayoutFilter(canvas, H, image, current, r, doc_.backgroundColor, W));
    } else {
        // The face plans follow the source forwards; the reversed copy runs from the range's end, so
        // its time t shows the source at (span − t).
        const FaceCropPath* path = findBySegment(in_.faceCropPaths, seg.id);
        const DualFaceCropPaths* dual = findBySegment(in_.dualFaceCropPaths, seg.id);
        std::optional<FaceCropPath> mirroredPath;
        std::optional<DualFaceCropPaths> mirroredDual;
        if (reversedFile && path) path = &mirroredPath.emplace(mirroredInTime(*path, span));
        if (reversedFile && dual) dual = &mirroredDual.emplace(mirroredInTime(*dual, span));
        chains_ << slicedScales(reframeLayoutFilter(path, H, current, in_.draft.reframe, r, doc_.backgroundColor, seg.cropX,
                                                    seg.cropY, dual, W));
    }

    // Picture chain.
    // A source whose picture ends before the span (its sound runs longer, or the span reaches past its
    // end) holds its last frame to the span, as the sound chain pads its sound (apad, atrim): both then
    // end where the piece ends. The pad is in source time, so a reversal inside the graph reverses it
    // with the picture, as it does the padded sound; the trim drops every frame that starts at or past
    // the out-point, so the last frame kept is the one that covers the span's end (a hold shows it).
    QStringList f{QStringLiteral("format=yuv420p"), QStringLiteral("setsar=1"),
                  QStringLiteral("tpad=stop_mode=clone:stop_duration=") + secs(span),
                  QStringLiteral("trim=end=") + secs(span), QStringLiteral("settb=AVTB")};
    // Each output frame shows the source frame that covers the piece's source time at that frame
    // (MainTrackPlacement::playedOffsetAtFrame): the timestamps are mapped from source time to the
    // output's, counted from the piece's first frame on the grid, and fps (rounding up) keeps for
    // every output frame the last source frame that starts at or before it. The lead's frames all
    // stand at the first frame's time or before it, so the frame that covers the in-point is the
    // earliest one shown.
    const qint64 first = frameAt(p.startMs);
    const qint64 frames = std::max<qint64>(1, frameAt(p.endMs()) - first);
    const auto seconds = [](double ms) { return fixedText(ms / 1000, 6); };
    const auto signedSeconds = [&](double ms) { return (ms < 0 ? QStringLiteral("-") : QStringLiteral("+")) + seconds(std::abs(ms)); };
    // `zeroAt`: the output time (s, from the piece's first frame) of a played offset of 0; the frame
    // that covers the in-point stands there or earlier. The mapped times are put 2 µs early: a
    // source frame that starts exactly at an output frame's source time covers it, and the rounding
    // to whole µs would otherwise put it a hair after that frame (as 1/30 s has no whole µs).
    const auto mapped = [&](const QString& expr, double zeroAt) {
        return QStringLiteral("setpts='if(lte(T,0),") + seconds(std::min(0.0, zeroAt)) + ',' + expr +
               QStringLiteral("-0.000002)/TB'");
    };
    const QString grid = QStringLiteral("fps=") + num(fps) + QStringLiteral(":start_time=0:round=up");
    if (reverseInGraph) {
        // Reversed, the piece's frame j plays the source at span - r(u_j), r the played offset at the
        // frame's time u_j. The source is sampled forwards, last frame first: in a time that runs
        // backwards from the piece's last frame, C - (output time of the reversed offset span - T),
        // fps keeps at each sample the last source frame at or before that frame's source time, and
        // the samples are then played in reverse.
        const double last = double(first + frames - 1) * 1000.0 / fps - double(p.startMs);  // C, ms
        const double spanS = double(span) / 1000;
        QString outputOf;  // output time (s) of the reversed offset, in terms of T
        double played = 0;
        if (a.speedCurve == SpeedCurve::none) {
            outputOf = '(' + fixedText(spanS, 6) + QStringLiteral("-T)/") + fmt(a.speed);
            played = double(span) / a.speed;
        } else {
            outputOf = '(' + speedCurvePtsExpr(a, double(span)).replace(QLatin1Char('T'), '(' + fixedText(spanS, 6) + "-T)") + ')';
            played = p.speedTable()->back();
        }
        f << mapped(seconds(last) + '-' + outputOf, last - played) << grid
          << QStringLiteral("tpad=stop=-1:stop_mode=clone,trim=end_frame=") + num(frames) << QStringLiteral("reverse");
    } else if (a.speedCurve == SpeedCurve::none) {
        // Output time = (source time - played offset at the first frame) / speed.
        const double lead = -p.playedOffsetAtFrame(first, fps) / a.speed;
        f << mapped((a.speed != 1 ? QStringLiteral("T/") + fmt(a.speed) : QStringLiteral("T")) + signedSeconds(lead), lead) << grid;
    } else {
        // The curve's output time of the source time, less the output time of the first frame.
        const double lead = double(p.startMs) - double(first) * 1000.0 / fps;
        f << mapped(QStringLiteral("(") + speedCurvePtsExpr(a, double(span)) + ')' + signedSeconds(lead), lead) << grid;
    }
    if (a.holdMs > 0) f << QStringLiteral("tpad=stop_mode=clone:stop_duration=") + secs(a.holdMs);
    f << pictureOnGrid(frames);
    if (a.zoomStart != 1 || a.zoomEnd != 1) {
        const QString z = '(' + fmt(a.zoomStart) + "+(" + fmt(a.zoomEnd - a.zoomStart) + ")*t/" + secs(p.lengthMs) + ')';
        f << QStringLiteral("scale=w='trunc(") + num(W) + '*' + z + QStringLiteral("/2)*2':h='trunc(") + num(H) + '*' + z +
                 QStringLiteral("/2)*2':eval=frame")
          << QStringLiteral("crop=") + num(W) + ':' + num(H);
    }
    f << levelsFilter(a);
    if (!(a.brightness == 0 && a.contrast == 1 && a.saturation == 1 && a.filter == FilterPreset::none &&
          a.temperature == 0 && a.shadows == 0 && a.highlights == 0)) {
        const FilterPresetInfo& look = info(a.filter);
        ColorAdjustment c;
        c.brightness = a.brightness + look.brightness;
        c.contrast = a.contrast * look.contrast;
        c.saturation = a.saturation * look.saturation;
        c.redGain = look.redGain * (1 + 0.12 * a.temperature);
        c.greenGain = look.greenGain;
        c.blueGain = look.blueGain * (1 - 0.12 * a.temperature);
        c.shadows = a.shadows;
        c.highlights = a.highlights;
        f << colorMatrixFilter(c);
    }
    if (a.sharpen > 0) {
        f << QStringLiteral("unsharp=lx=5:ly=5:la=") + fmt(std::clamp(a.sharpen, 0.0, 2.0)) + QStringLiteral(":cx=5:cy=5:ca=0");
    }
    const QString afterChain = a.effects.empty() ? finalLabel : QStringLiteral("vb") + js;
    chains_ << '[' + r + ']' + f.join(',') + '[' + afterChain + ']';

    // Effects over the whole piece.
    current = afterChain;
    for (std::size_t i = 0; i < a.effects.size(); ++i) {
        const EffectClip clip{QString(), QString(), a.effects[i].type, 0, p.lengthMs, a.effects[i].strength};
        const QString out = i + 1 == a.effects.size() ? finalLabel : QStringLiteral("ve") + js + '_' + num(qint64(i));
        chains_ << effectFilter(clip, current, out, H, W, true);
        current = out;
    }

    // Transform over the canvas.
    if (!neutralTransform) {
        std::optional<QString> image;
        if (imageFill) {
            const int m = addInput(stillImageInputArgs(*canvas.imagePath)
                                       << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-framerate")
                                       << num(fps) << QStringLiteral("-t") << secs(p.lengthMs),
                                   *canvas.imagePath);
            image = num(m) + QStringLiteral(":v");
        }
        const auto [background, place] = canvasBackgroundFilter(canvas, finalLabel, doc_.backgroundColor, fps, H, image,
                                                                QStringLiteral("cb") + js, secs(p.lengthMs), W);
        chains_ << background + QStringLiteral(";[") + place + QStringLiteral("]scale=w='trunc(iw*") + fmt(a.scale) +
                       QStringLiteral("/2)*2':h='trunc(ih*") + fmt(a.scale) + '*' + fmt(a.scaleY) +
                       QStringLiteral("/2)*2':flags=lanczos,format=rgba") + rotationFilter(a.rotation) +
                       (a.opacity < 1 ? QStringLiteral(",colorchannelmixer=aa=") + fmt(a.opacity) : QString()) +
                       QStringLiteral("[ct") + js + QStringLiteral("];[cb") + js + QStringLiteral("][ct") + js +
                       QStringLiteral("]overlay=x='(W-w)/2+") + fmt(a.offsetX) + QStringLiteral("*W':y='(H-h)/2+") +
                       fmt(a.offsetY) + QStringLiteral("*H':shortest=1,format=yuv420p[v") + js + ']';
    }
}

void Builder::placementSound(const MainTrackPlacement& p, int j, int n, bool reverseInGraph) {
    const ReelSegment& seg = p.segment;
    const SourceAdjustments& a = p.adjustments;
    const QString js = num(j);
    const qint64 samples = std::max<qint64>(1, samplesAt(p.endMs()) - samplesAt(p.startMs));
    QString sound = num(n) + QStringLiteral(":a");
    // The piece's own input carries the lead before its in-point (placementPicture): cut at the
    // in-point by the samples' timestamps.
    QStringList f{QStringLiteral("atrim=start=") + secs(kLeadMs), QStringLiteral("aresample=48000"), kStereo};
    const SourceMedia* media = source(seg.assetId);
    bool silent = false;
    if (const auto& mc = doc_.multicamSync; mc && seg.assetId != mc->masterId) {
        const bool hasOffset = std::any_of(mc->offsetsMs.begin(), mc->offsetsMs.end(),
                                           [&](const auto& e) { return e.first == seg.assetId; });
        if (const SourceMedia* master = source(mc->masterId); hasOffset && master) {
            // The master's sound at the same moment. Where the master has not started yet that
            // stretch is silence; where it has ended its input yields less sound, or none, and the
            // pad below fills the span with silence, as a gap has.
            const qint64 masterStart = seg.startMs - mc->offsetOf(seg.assetId);
            const qint64 read = sourceReadMs(p);
            const qint64 lead = std::clamp<qint64>(-masterStart, 0, read);
            media = master;
            if (lead < read) {
                const int m = addInput({QStringLiteral("-ss"), secs(std::max<qint64>(0, masterStart)), QStringLiteral("-t"),
                                        secs(read - lead)},
                                       master->path);
                sound = num(m) + QStringLiteral(":a");
                f.removeFirst();  // the master's input is read from its own seek point, without a lead
                if (lead > 0) f << QStringLiteral("adelay=delays=") + num(saturatingMul(lead, kRate) / 1000) + QStringLiteral("S:all=1");
            } else {
                silent = true;
            }
        }
    }
    const QString label = QStringLiteral("[a") + js + ']';
    if (silent || !media->hasAudio || doc_.mix.muteSources || doc_.mainTrack.muted || !(a.volume > 0) ||
        a.speedCurve != SpeedCurve::none) {
        chains_ << QStringLiteral("anullsrc=r=48000:cl=stereo,atrim=end_sample=") + num(samples) + ',' + kStereo + label;
        return;
    }
    // The source's span in samples first (a source that holds less sound is padded with silence),
    // then the piece's own steps, and last the piece's stretch of the grid.
    f << soundOnGrid(soundSourceSamples(p));
    if (reverseInGraph) f << QStringLiteral("areverse");
    f << atempoChain(a.speed);
    if (a.voiceEffect.preset != VoicePreset::normal) {
        f << voiceEffectFilters(a.voiceEffect) << QStringLiteral("atrim=0:") + secs(std::max<qint64>(1, p.lengthMs - a.holdMs));
    }
    if (doc_.mix.crossfade) {
        f << QStringLiteral("afade=t=in:d=0.015,afade=t=out:st=") + fixedText((p.lengthMs - a.holdMs - 15) / 1000.0, 3) +
                 QStringLiteral(":d=0.015");
    }
    if (a.holdMs > 0) f << QStringLiteral("apad=pad_dur=") + secs(a.holdMs);
    if (doc_.mix.denoise) f << QStringLiteral("afftdn=nf=-25");
    if (doc_.mix.speechEnhance > 0) f << speechEnhanceFilters(in_.noiseModel, doc_.mix.speechEnhance);
    if (a.volume != 1) f << QStringLiteral("volume=") + fmt(a.volume);
    if (doc_.mix.sourceVolume != 1) f << QStringLiteral("volume=") + fmt(doc_.mix.sourceVolume);
    f << soundOnGrid(samples);
    chains_ << '[' + sound + ']' + f.join(',') + label;
}

void Builder::joinMainTrack(const MainTrack& track) {
    struct Entry {
        QString picture, sound;
        const MainTrackPlacement* placement;
        qint64 endFrame;  // where the entry ends on the output's frame grid
    };
    std::vector<Entry> entries;
    const auto gap = [&](const QString& key, qint64 startMs, qint64 endMs) {
        const qint64 frames = frameAt(endMs) - frameAt(startMs);
        if (frames < 1) return;  // shorter than half a frame: nothing of it shows on the grid
        chains_ << QStringLiteral("color=c=0x") + rgbHex(doc_.backgroundColor) + ":s=" + num(W) + 'x' + num(H) + ":r=" +
                       num(fps) + QStringLiteral(",trim=end_frame=") + num(frames) +
                       QStringLiteral(",format=yuv420p,setsar=1[g") + key + ']'
                << QStringLiteral("anullsrc=r=48000:cl=stereo,atrim=end_sample=") +
                       num(samplesAt(endMs) - samplesAt(startMs)) + ',' + kStereo + "[ga" + key + ']';
        entries.push_back({QStringLiteral("g") + key, QStringLiteral("ga") + key, nullptr, frameAt(endMs)});
    };
    for (std::size_t j = 0; j < track.placements.size(); ++j) {
        const MainTrackPlacement& p = track.placements[j];
        const QString js = num(qint64(j));
        if (p.leadInGapMs > 0) gap(js, p.startMs - p.leadInGapMs, p.startMs);
        if (frameAt(p.endMs()) > frameAt(p.startMs)) {
            entries.push_back({QStringLiteral("v") + js, QStringLiteral("a") + js, &p, frameAt(p.endMs())});
        } else {
            // A piece shorter than half a frame has no frame of its own on the grid.
            chains_ << QStringLiteral("[v") + js + QStringLiteral("]nullsink") << QStringLiteral("[a") + js + QStringLiteral("]anullsink");
        }
    }
    if (track.durationMs() > track.placedEndMs()) gap(QStringLiteral("t"), track.placedEndMs(), track.durationMs());
    if (entries.empty()) {
        // Every piece and gap shorter than half a frame: one frame of background keeps the graph whole.
        gap(QStringLiteral("t"), 0, std::max<qint64>(durationMs_, (1000 + fps - 1) / fps));
    }

    if (track.hasTransitions()) {
        picture_ = entries[0].picture;
        sound_ = entries[0].sound;
        qint64 joinedEnd = entries[0].endFrame;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const QString xi = num(qint64(i));
            // The transition runs from the piece's first frame to the joined picture's last one.
            const qint64 offset = e.placement ? frameAt(e.placement->startMs) : joinedEnd;
            if (!e.placement || e.placement->overlapMs < 1 || offset >= joinedEnd) {
                // concat hands its frames on in microseconds, and xfade takes only inputs of one time
                // base: the joined picture goes back to the frame rate's, which every piece and gap has.
                chains_ << '[' + picture_ + "][" + e.picture + QStringLiteral("]concat=n=2:v=1:a=0,settb=1/") + num(fps) +
                               QStringLiteral("[xv") + xi + ']'
                        << '[' + sound_ + "][" + e.sound + QStringLiteral("]concat=n=2:v=0:a=1[xa") + xi + ']';
            } else {
                chains_ << '[' + picture_ + "][" + e.picture + QStringLiteral("]xfade=transition=") +
                               *ffmpegName(e.placement->adjustments.transition) + ":duration=" +
                               frameSecs(joinedEnd - offset) + ":offset=" + frameSecs(offset) + "[xv" + xi + ']'
                        << '[' + sound_ + "][" + e.sound + QStringLiteral("]acrossfade=ns=") +
                               num(sampleAtFrame(joinedEnd) - sampleAtFrame(offset)) + ":c1=tri:c2=tri[xa" + xi + ']';
            }
            joinedEnd = e.endFrame;
            picture_ = QStringLiteral("xv") + xi;
            sound_ = QStringLiteral("xa") + xi;
        }
    } else {
        QString chain;
        for (const Entry& e : entries) chain += '[' + e.picture + "][" + e.sound + ']';
        chains_ << chain + QStringLiteral("concat=n=") + num(qint64(entries.size())) + QStringLiteral(":v=1:a=1[vj][aj]");
        picture_ = QStringLiteral("vj");
        sound_ = QStringLiteral("aj");
    }
}

void Builder::layers(QString& picture, QStringList& others) {
    int k = 0;
    for (const TimelineTrack& track : doc_.tracks) {
        if (track.hidden || track.kind == TrackKind::text || track.kind == TrackKind::audio) continue;
        if (track.kind == TrackKind::effect) {
            for (const EffectClip& clip : doc_.effects) {
                if (clip.trackId != track.id || clip.durationMs <= 0) continue;
                const QString out = QStringLiteral("fx") + num(k);
                chains_ << effectFilter(clip, picture, out, H, W);
                picture = out;
                ++k;
            }
            continue;
        }
        struct Item {
            qint64 start;
            const VideoClip* video;
            const ImageClip* image;
        };
        std::vector<Item> items;
        for (const VideoClip& v : doc_.videos) {
            if (v.trackId == track.id) items.push_back({v.startMs, &v, nullptr});
        }
        for (const ImageClip& m : doc_.images) {
            if (m.trackId == track.id) items.push_back({m.startMs, nullptr, &m});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
        for (const Item& item : items) {
            if (item.video) {
                overlayVideo(*item.video, track, k, picture, others);
            } else {
                overlayImage(*item.image, k, picture);
            }
            ++k;
        }
    }
}

void Builder::overlayVideo(const VideoClip& v, const TimelineTrack& track, int k, QString& picture, QStringList& others) {
    const QString ks = num(k);
    const qint64 sourceMs = sourceDurationMs(v);
    const int m = addInput({QStringLiteral("-ss"), secs(v.inPointMs), QStringLiteral("-t"), secs(sourceMs)}, v.path);
    QString label = num(m) + QStringLiteral(":v");
    if (v.subjectMask && subjectMaskCovers(*v.subjectMask, v.inPointMs, sourceMs)) {
        const int q = addInput({QStringLiteral("-ss"), secs(v.inPointMs - v.subjectMask->startMs), QStringLiteral("-t"),
                                secs(sourceMs)},
                               v.subjectMask->path);
        chains_ << '[' + label + QStringLiteral("]setpts=PTS-STARTPTS[mv") + ks + ']'
                << '[' + num(q) + QStringLiteral(":v]setpts=PTS-STARTPTS,format=gray[mm") + ks + ']'
                << QStringLiteral("[mm") + ks + "][mv" + ks + "]scale2ref[mms" + ks + "][mvs" + ks + ']'
                << QStringLiteral("[mvs") + ks + "][mms" + ks + "]alphamerge[ma" + ks + ']';
        label = QStringLiteral("ma") + ks;
    }
    QString prefix = QStringLiteral("setpts=(PTS-STARTPTS)");
    if (v.speed != 1) prefix += '/' + fmt(v.speed);
    prefix += '+' + secs(v.startMs) + QStringLiteral("/TB");
    if (v.chromaKey) prefix += ',' + chromaKeyFilter(*v.chromaKey);
    if (v.filter != FilterPreset::none) {
        const QStringList look = colorMatrixFilter(ColorAdjustment::fromPreset(v.filter));
        if (!look.isEmpty()) prefix += ',' + look.join(',');
    }
    const OverlayEffectExprs fx = overlayEffectExprs(v.effects, v.startMs, v.durationMs, W);
    const qint64 end = v.startMs + v.durationMs;
    const OverlayAnimation3 anim = overlayAnimationExprs(v.animIn, v.animOut, end, v.startMs);
    const QString mask = v.mask ? ',' + maskAlphaFilter(*v.mask) : QString();
    QString chain, x, y;
    if (!v.keyframes.empty()) {
        const KeyframedTransform t = keyframedTransform(v.keyframes, v.startMs, W, anim.scale, v.scaleY);
        QString body = t.chain;
        const qsizetype at = body.indexOf(QLatin1String(",format=rgba"));
        if (at >= 0) body.replace(at, 12, fx.chain + QStringLiteral(",format=rgba") + mask);
        chain = '[' + label + ']' + prefix + ',' + body + anim.fades + "[ov" + ks + ']';
        x = t.x + QStringLiteral("*W-w/2") + fx.xOffset;
        y = t.y + QStringLiteral("*H-h/2") + fx.yOffset + anim.yOffset;
    } else {
        const int p = std::clamp(2 * int(std::lround(v.width * W / 2)), 2, 16384);
        chain = '[' + label + ']' + prefix + ',' + overlayBaseScaleFilter(p, v.scaleY) + fx.chain +
                QStringLiteral(",format=rgba") + mask + rotationFilter(v.rotation) +
                (anim.scale != QLatin1String("1") ? QStringLiteral(",scale=w='trunc(iw*") + anim.scale +
                                                        QStringLiteral("/2)*2':h='trunc(ih*") + anim.scale +
                                                        QStringLiteral("/2)*2':eval=frame")
                                                  : QString()) +
                (v.opacity < 1 ? QStringLiteral(",colorchannelmixer=aa=") + fmt(v.opacity) : QString()) + anim.fades +
                "[ov" + ks + ']';
        x = fmt(v.x) + QStringLiteral("*W-w/2") + fx.xOffset;
        y = fmt(v.y) + QStringLiteral("*H-h/2") + fx.yOffset + anim.yOffset;
    }
    chains_ << chain;
    const QString out = QStringLiteral("vo") + ks;
    chains_ << blendOverlayFilter(picture, v.blend, QStringLiteral("ov") + ks,
                                  QStringLiteral("between(t,") + secs(v.startMs) + ',' + secs(end) + ')', fps, H,
                                  BlendPlacement{out, total_, W, x, y, true});
    picture = out;
    if (v.useAudio && !track.muted && v.volume > 0) {
        QString a = '[' + num(m) + QStringLiteral(":a]aresample=48000,") + kStereo + QStringLiteral(",asetpts=PTS-STARTPTS");
        for (const QString& t : atempoChain(v.speed)) a += ',' + t;
        a += overlayVoiceFilters(v.voiceEffect, v.durationMs);
        if (v.volume != 1) a += QStringLiteral(",volume=") + fmt(v.volume);
        a += trackGainPanFilters(track);
        a += QStringLiteral(",adelay=") + num(v.startMs) + '|' + num(v.startMs) + "[oa" + ks + ']';
        chains_ << a;
        others << QStringLiteral("oa") + ks;
    }
}

void Builder::overlayImage(const ImageClip& img, int k, QString& picture) {
    const QString ks = num(k);
    const bool gif = img.path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
    const int m = addInput(stillImageInputArgs(img.path)
                               << (gif ? QStringLiteral("-ignore_loop") : QStringLiteral("-loop"))
                               << (gif ? QStringLiteral("0") : QStringLiteral("1")) << QStringLiteral("-t") << total_,
                           img.path);
    const OverlayAnimation3 anim = overlayAnimationExprs(img.animIn, img.animOut, img.endMs, img.startMs, img.kenBurns);
    const QString prefix = img.chromaKey ? chromaKeyFilter(*img.chromaKey) + ',' : QString();
    const QString mask = img.mask ? ',' + maskAlphaFilter(*img.mask) : QString();
    QString chain, x, y;
    if (!img.keyframes.empty()) {
        const KeyframedTransform t = keyframedTransform(img.keyframes, img.startMs, W, anim.scale, img.scaleY);
        QString body = t.chain;
        const qsizetype at = body.indexOf(QLatin1String(",format=rgba"));
        if (at >= 0) body.replace(at, 12, QStringLiteral(",format=rgba") + mask);
        chain = '[' + num(m) + QStringLiteral(":v]") + prefix + body + anim.fades + "[img" + ks + ']';
        x = t.x + QStringLiteral("*W-w/2");
        y = t.y + QStringLiteral("*H-h/2") + anim.yOffset;
    } else {
        const int p = int(std::lround(img.width * W));
        chain = '[' + num(m) + QStringLiteral(":v]") + prefix + overlayBaseScaleFilter(p, img.scaleY) +
                QStringLiteral(",format=rgba") + mask + rotationFilter(img.rotation) +
                (anim.scale != QLatin1String("1") ? QStringLiteral(",scale=w='trunc(iw*") + anim.scale +
                                                        QStringLiteral("/2)*2':h='trunc(ih*") + anim.scale +
                                                        QStringLiteral("/2)*2':eval=frame")
                                                  : QString()) +
                (img.opacity < 1 ? QStringLiteral(",colorchannelmixer=aa=") + fmt(img.opacity) : QString()) + anim.fades +
                "[img" + ks + ']';
        x = fmt(img.x) + QStringLiteral("*W-w/2");
        y = fmt(img.y) + QStringLiteral("*H-h/2") + anim.yOffset;
    }
    chains_ << chain;
    const QString out = QStringLiteral("vi") + ks;
    chains_ << blendOverlayFilter(picture, img.blend, QStringLiteral("img") + ks,
                                  QStringLiteral("between(t,") + secs(img.startMs) + ',' + secs(img.endMs) + ')', fps, H,
                                  BlendPlacement{out, total_, W, x, y, false});
    picture = out;
}

void Builder::audioClips(QStringList& music, QStringList& others, QStringList& voiceOvers) {
    for (std::size_t ci = 0; ci < doc_.audio.size(); ++ci) {
        const AudioClip& clip = doc_.audio[ci];
        const QString c = num(qint64(ci));
        const TimelineTrack* track = layerById(doc_, clip.trackId);
        if (track && (track->muted || track->hidden)) continue;
        const bool remix = clip.remixRanges.size() > 1;
        QStringList before;
        if (!remix) before << QStringLiteral("-ss") << secs(clip.sourceOffsetMs) << QStringLiteral("-t") << secs(clip.durationMs);
        const int m = addInput(before, clip.path);
        QString sound = num(m) + QStringLiteral(":a");
        if (remix) {
            QString split = '[' + sound + QStringLiteral("]aresample=48000,") + kStereo + QStringLiteral(",asplit=") +
                            num(qint64(clip.remixRanges.size()));
            for (std::size_t r = 0; r < clip.remixRanges.size(); ++r) split += QStringLiteral("[rs") + c + '_' + num(qint64(r)) + ']';
            chains_ << split;
            for (std::size_t r = 0; r < clip.remixRanges.size(); ++r) {
                const QString rs = c + '_' + num(qint64(r));
                chains_ << QStringLiteral("[rs") + rs + QStringLiteral("]atrim=") + secs(clip.remixRanges[r].startMs) + ':' +
                               secs(clip.remixRanges[r].endMs) + QStringLiteral(",asetpts=PTS-STARTPTS[rp") + rs + ']';
            }
            QString current = QStringLiteral("rp") + c + QStringLiteral("_0");
            for (std::size_t r = 1; r < clip.remixRanges.size(); ++r) {
                const QString rs = c + '_' + num(qint64(r));
                chains_ << '[' + current + QStringLiteral("][rp") + rs + QStringLiteral("]acrossfade=d=") + secs(120) +
                               QStringLiteral(":c1=tri:c2=tri[rj") + rs + ']';
                current = QStringLiteral("rj") + rs;
            }
            chains_ << '[' + current + QStringLiteral("]atrim=0:") + secs(clip.durationMs) + QStringLiteral("[rm") + c + ']';
            sound = QStringLiteral("rm") + c;
        }
        QStringList f{QStringLiteral("aresample=48000"), kStereo, QStringLiteral("asetpts=PTS-STARTPTS")};
        if (clip.role == AudioRole::voiceOver && doc_.mix.speechEnhance > 0) {
            f << speechEnhanceFilters(in_.noiseModel, doc_.mix.speechEnhance);
        }
        if (clip.voiceEffect.preset != VoicePreset::normal) {
            f << voiceEffectFilters(clip.voiceEffect) << QStringLiteral("atrim=0:") + secs(clip.durationMs);
        }
        if (clip.volume != 1) f << QStringLiteral("volume=") + fmt(clip.volume);
        if (!clip.volumeKeyframes.empty()) {
            std::vector<TimedValue> values;
            for (const VolumePoint& p : clip.volumeKeyframes) values.push_back({p.timeMs, p.gain});
            f << QStringLiteral("asetnsamples=n=480:p=0")
              << QStringLiteral("volume=volume='") + keyframeValueExpr(values) + QStringLiteral("':eval=frame");
        }
        if (clip.fadeInMs > 0) f << QStringLiteral("afade=t=in:st=0:d=") + secs(clip.fadeInMs);
        if (clip.fadeOutMs > 0) {
            f << QStringLiteral("afade=t=out:st=") + secs(clip.durationMs - clip.fadeOutMs) + QStringLiteral(":d=") +
                     secs(clip.fadeOutMs);
        }
        if (track) {
            if (track->gain != 1) f << QStringLiteral("volume=") + fmt(track->gain);
            if (auto pan = stereoPanFilter(track->pan)) f << *pan;
        }
        f << QStringLiteral("adelay=") + num(clip.startMs) + '|' + num(clip.startMs);
        const QString label = QStringLiteral("x") + c;
        chains_ << '[' + sound + ']' + f.join(',') + '[' + label + ']';
        if (clip.role == AudioRole::music) {
            music << label;
        } else {
            others << label;
            if (clip.role == AudioRole::voiceOver) voiceOvers << label;
        }
    }
}

QString Builder::finalMix(QString sound, QStringList music, QStringList others, const QStringList& voiceOvers) {
    if (auto pan = stereoPanFilter(doc_.mainTrack.pan)) {
        chains_ << '[' + sound + ']' + *pan + QStringLiteral("[apn]");
        sound = QStringLiteral("apn");
    }
    const auto bracketed = [](const QStringList& labels) {
        QString text;
        for (const QString& l : labels) text += '[' + l + ']';
        return text;
    };
    QStringList mixInputs;
    if (!music.isEmpty()) {
        QString musicLabel = music.first();
        if (music.size() > 1) {
            chains_ << bracketed(music) + QStringLiteral("amix=inputs=") + num(music.size()) +
                           QStringLiteral(":duration=longest:normalize=0[mus]");
            musicLabel = QStringLiteral("mus");
        }
        if (doc_.mix.ducking) {
            chains_ << '[' + sound + QStringLiteral("]asplit=2[sp][sc]");
            QString key = QStringLiteral("sc");
            if (!voiceOvers.isEmpty()) {
                for (const QString& vo : voiceOvers) others.removeAll(vo);
                chains_ << bracketed(voiceOvers) + QStringLiteral("amix=inputs=") + num(voiceOvers.size()) +
                               QStringLiteral(":duration=longest:normalize=0,asplit=2[vo][vok]")
                        << QStringLiteral("[sc][vok]amix=inputs=2:duration=first:normalize=0[key]");
                others << QStringLiteral("vo");
                key = QStringLiteral("key");
            }
            chains_ << '[' + musicLabel + "][" + key +
                           QStringLiteral("]sidechaincompress=threshold=0.03:ratio=8:attack=20:release=400:makeup=1[duck]");
            mixInputs << QStringLiteral("duck");
            sound = QStringLiteral("sp");
        } else {
            mixInputs << musicLabel;
        }
    }
    mixInputs << others;
    if (!mixInputs.isEmpty()) {
        chains_ << '[' + sound + ']' + bracketed(mixInputs) + QStringLiteral("amix=inputs=") + num(mixInputs.size() + 1) +
                       QStringLiteral(":duration=first:normalize=0[am]");
        sound = QStringLiteral("am");
    }
    if (doc_.mix.normalize && durationMs_ >= 3000) {
        // FFmpeg 5.1 cannot hand loudnorm's output on without a fixed layout ("Cannot select channel layout").
        chains_ << '[' + sound + QStringLiteral("]loudnorm=I=-14:TP=-1.5:LRA=11,aresample=48000,") + kStereo +
                       QStringLiteral("[an]");
        sound = QStringLiteral("an");
    }
    return sound;
}

}  // namespace

ReelCommand buildReelCommand(const ReelCommandInputs& inputs) {
    return Builder(inputs).build();
}

GraphThreads graphThreadsFor(int processorCount) {
    // Measured on the graded reel of bench_graded_render (FFmpeg 5.1, x264) on a quiet machine, the
    // graph's threads and the scales' slices alike: at 4 cores 4 (1.58 of the encode, where 2 gave
    // 1.82); at 8 cores 4 or 5 (1.97, where 3 and 8 gave 2.1 to 2.2); at 15 cores 8 to 12 (1.73 to
    // 1.94, where 4 graph threads gave 2.2 to 2.4 and FFmpeg's default 2.0 to 2.2). Fewer threads than
    // that only paid while other work kept the cores busy. So: every core up to 4, then two thirds of
    // them, at most 8. One core keeps the plain form.
    if (processorCount < 2) return {};
    const int sliced = processorCount <= 4 ? processorCount : std::clamp(processorCount * 2 / 3, 4, 8);
    return {sliced, sliced, std::clamp(processorCount / 4, 2, 4)};
}

QString filterGraphOf(const QStringList& args) {
    const qsizetype at = args.indexOf(QStringLiteral("-filter_complex"));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

namespace {
bool hasVideoExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < sep) return false;
    static const QStringList kExtensions{"mp4", "mov", "m4v", "mkv", "webm", "avi", "mts", "m2ts",
                                         "ts",  "mxf", "3gp", "flv", "wmv",  "mpg", "mpeg"};
    return kExtensions.contains(path.mid(dot + 1).toLower());
}
}  // namespace

bool isLoopedInput(const QStringList& args, qsizetype i) {
    for (qsizetype k = i - 1; k >= 0 && k >= i - 6; --k) {
        const QString& a = args[k];
        if (a == QLatin1String("-i")) return false;
        if (a == QLatin1String("-loop") || a == QLatin1String("-ignore_loop")) return true;
        if (a == QLatin1String("-f") && k + 1 < args.size() && args[k + 1] == QLatin1String("lavfi")) return true;
    }
    return false;
}

namespace {
// A video file read once through (not a looped still, not a lavfi source).
bool isVideoFileInput(const QStringList& args, qsizetype i) {
    return args[i] == QLatin1String("-i") && i + 1 < args.size() && hasVideoExtension(args[i + 1]) && !isLoopedInput(args, i);
}
}  // namespace

QStringList withDecoderThreads(const QStringList& args, int threads) {
    if (threads < 1) return args;
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (isVideoFileInput(args, i)) out << QStringLiteral("-threads") << QString::number(threads);
        out << args[i];
    }
    return out;
}

QStringList ffmpegTuningArgs(const RenderAttempt& attempt, const QStringList& args, int processorCount) {
    std::optional<int> threads;
    if (attempt.tuneThreads) threads = std::max(processorCount / 2, 2);
    QStringList out;
    if (threads) out << QStringLiteral("-filter_complex_threads") << QString::number(*threads);
    int inputThreads = 0;  // the command's own count for the next input, 0 for none
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The limit replaces the graph's own thread count.
        if (threads && args[i] == QLatin1String("-filter_complex_threads") && i + 2 < args.size()) {
            ++i;
            continue;
        }
        // An input's own count stays when it is lower: the limit never raises one.
        if (threads && args[i] == QLatin1String("-threads") && i + 2 < args.size()) {
            inputThreads = std::max(0, args[i + 1].toInt());
            ++i;
            continue;
        }
        if (isVideoFileInput(args, i)) {
            if (attempt.hwDecode) out << QStringLiteral("-hwaccel") << QString::fromLatin1(info(*attempt.hwDecode).hwaccel);
            if (threads) {
                out << QStringLiteral("-threads") << QString::number(inputThreads > 0 ? std::min(*threads, inputThreads) : *threads);
            }
        }
        if (args[i] == QLatin1String("-i")) inputThreads = 0;
        if (i == args.size() - 1 && threads) out << QStringLiteral("-threads") << QString::number(*threads);
        out << args[i];
    }
    return out;
}

GraphFileOption graphFileOptionFor(const QString& ffmpegVersionOutput) {
    const std::optional<int> major = ffmpegMajorVersion(ffmpegVersionOutput);
    const bool slash = major ? *major >= 7 : isFfmpegDevelopmentBuild(ffmpegVersionOutput);
    return slash ? GraphFileOption::slashFilterComplex : GraphFileOption::filterComplexScript;
}

QStringList useFilterScript(const QStringList& args, const QString& scriptPath, GraphFileOption option) {
    const qsizetype at = args.indexOf(QStringLiteral("-filter_complex"));
    if (at < 0 || at == args.size() - 1) return args;
    QStringList out = args.mid(0, at);
    out << (option == GraphFileOption::slashFilterComplex ? QStringLiteral("-/filter_complex")
                                                          : QStringLiteral("-filter_complex_script"))
        << scriptPath << args.mid(at + 2);
    return out;
}

std::pair<int, int> evenScaledSize(OutputResolution resolution, int a, int b) {
    const double s = double(info(resolution).height) / std::min(a, b);
    return {2 * int(std::lround(a * s / 2)), 2 * int(std::lround(b * s / 2))};
}

std::pair<int, int> evenScaledSize(OutputResolution resolution, ReelAspect aspect) {
    switch (aspect) {
    case ReelAspect::portrait9x16: return evenScaledSize(resolution, 9, 16);
    case ReelAspect::square1x1: return evenScaledSize(resolution, 1, 1);
    case ReelAspect::portrait4x5: return evenScaledSize(resolution, 4, 5);
    case ReelAspect::landscape16x9: return evenScaledSize(resolution, 16, 9);
    }
    return {1080, 1920};
}

}  // namespace cutloom
