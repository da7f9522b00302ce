/*
 * Formats small analysis and preview records for logs and builds the keys and hashes used to look
 * up cached results. A key's factory joins the draft's identifying parts into one signature
 * string, and equality and hash then look at that string alone, not at the draft or document
 * stored beside it. A change that leaves the signature as it was therefore still matches the old
 * key.
 */
#include "app/model/value_types.h"

#include <QHashFunctions>
#include <QLocale>

#include <cmath>

namespace cutloom {

namespace {
// NaN and infinities are spelled out first, because QString::number would write them in its own
// lower-case form.
QString fixed(double v, int decimals) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(v, 'f', decimals);
}

// The shortest decimal that reads back to the same real, with ".0" for a whole number.
QString shortestReal(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // 1 becomes "1.0", while "1e+20" already shows it is a real and stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}
}  // namespace

QString Silence::toString() const {
    return QStringLiteral("Silence(%1-%2)").arg(startMs).arg(endMs);
}

QString CropKeyframe::toString() const {
    return QStringLiteral("CropKeyframe(%1, %2)").arg(tMs).arg(fixed(x, 3));
}

size_t qHash(const CropKeyframe& k, size_t seed) {
    return qHashMulti(seed, k.tMs, k.x);
}

// Zero and negatives return early because their logarithm is no finite number. 0.5 gives about
// -6.0, 0.0005 would give about -66 and is raised to -60, and levels above 1 come out positive,
// with no upper cap.
double StereoLevel::decibels(double v) {
    if (std::isnan(v)) return v;
    if (v <= 0) return -60;
    const double db = 20 * std::log(v) / std::log(10.0);
    return db < -60 ? -60 : db;
}

QString StereoLevel::toString() const {
    return QStringLiteral("StereoLevel(peak %1/%2 dB, rms %3/%4 dB)")
        .arg(fixed(decibels(peakLeft), 1), fixed(decibels(peakRight), 1), fixed(decibels(rmsLeft), 1),
             fixed(decibels(rmsRight), 1));
}

QString SyncAction::toString() const {
    return QStringLiteral("SyncAction(seek: %1, rate: %2)")
        .arg(seekMs ? QString::number(*seekMs) : QStringLiteral("null"), shortestReal(rate));
}

QString FaceEllipse::toString() const {
    return QStringLiteral("FaceEllipse(%1, %2, %3, %4)")
        .arg(fixed(centerX, 3), fixed(centerY, 3), fixed(radiusX, 3), fixed(radiusY, 3));
}

// Segments enter in draft order, for instance as "s1:a1:0:5000:false", so trimming or reordering
// them changes the key. Their crop positions and labels are left out, so changing those does not.
ReframeAnalysisKey ReframeAnalysisKey::fromDraft(const ReelDraft& draft) {
    QStringList parts{draft.projectId, draft.id, enumName(draft.reframe),
                      draft.facePan ? QStringLiteral("true") : QStringLiteral("false"), enumName(draft.aspect)};
    for (const ReelSegment& s : draft.segments) {
        parts.append(QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(s.id, s.assetId)
                         .arg(s.startMs)
                         .arg(s.endMs)
                         .arg(s.multicam ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return ReframeAnalysisKey{draft, parts.join(QLatin1Char('|'))};
}

size_t qHash(const ReframeAnalysisKey& key, size_t seed) {
    return qHash(key.signature, seed);
}

BeautyFacesKey BeautyFacesKey::fromDraft(const ReelDraft& draft, const ReelDocument& document) {
    QStringList parts{draft.projectId, draft.id};
    for (const ReelSegment& s : draft.segments) {
        // Segments without active beauty add nothing to the key. Raising smoothSkin from 0 to 20
        // adds the segment, but going from 20 to 40 keeps the key, as the strengths are not part
        // of it.
        if (!document.adjustmentsFor(s.id).beauty.isActive()) continue;
        parts.append(QStringLiteral("%1:%2:%3:%4").arg(s.id, s.assetId).arg(s.startMs).arg(s.endMs));
    }
    return BeautyFacesKey{draft, document, parts.join(QLatin1Char('|'))};
}

size_t qHash(const BeautyFacesKey& key, size_t seed) {
    return qHash(key.signature, seed);
}

// The constants 0, 1 and 2 tell the kinds apart, so an effect and a transition with the same enum
// number do not feed the same values to the hash. A new kind needs its own number.
size_t qHash(const EffectDrop& d, size_t seed) { return qHashMulti(seed, 0, int(d.type)); }
size_t qHash(const TransitionDrop& d, size_t seed) { return qHashMulti(seed, 1, int(d.type)); }
size_t qHash(const FilterPresetDrop& d, size_t seed) { return qHashMulti(seed, 2, int(d.preset)); }

}  // namespace cutloom
