/*
 * Turns speed, pan, gain, voice presets and speech enhancement settings into FFmpeg audio filter
 * text; no sound is processed here. Tempo changes are split into stages by tempoLoops, which the
 * pitch presets also use to undo the change of length that their resampling causes. The functions
 * share no state, and the order of the filters in a list is the order the sound passes through
 * them, so it matters where clipping or gain is involved.
 */
#include "app/render/audio_filters.h"

#include "app/render/filter_text.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
QString fmt(double v) { return formatFilterNumber(v); }

// Takes out factors of 2 or 0.5 until x lies within 0.5 to 2 and leaves the remainder in x for the
// caller's last stage: 5 gives two stages of 2 and x = 1.25. x must be positive and finite, since
// halving or doubling brings no other number into that range.
QStringList tempoLoops(double& x) {
    QStringList out;
    while (x > 2) {
        out << QStringLiteral("atempo=2");
        x /= 2;
    }
    while (x < 0.5) {
        out << QStringLiteral("atempo=0.5");
        x *= 2;
    }
    return out;
}
}  // namespace

std::pair<double, double> panGains(double balance) {
    const double b = std::clamp(balance, -1.0, 1.0);
    return {b > 0 ? 1 - b : 1, b < 0 ? 1 + b : 1};
}

std::optional<QString> stereoPanFilter(double balance) {
    if (balance == 0 || std::abs(balance) < 0.001) return std::nullopt;
    const auto [l, r] = panGains(balance);
    return QStringLiteral("pan=stereo|c0=") + fixedText(l, 3) + QStringLiteral("*c0|c1=") + fixedText(r, 3) +
           QStringLiteral("*c1");
}

QString trackGainPanFilters(const TimelineTrack& track) {
    QString text;
    if (track.gain != 1) text += QStringLiteral(",volume=") + fmt(track.gain);
    if (auto pan = stereoPanFilter(track.pan)) text += ',' + *pan;
    return text;
}

QStringList atempoChain(double speed) {
    if (speed == 1) return {};
    double x = speed;
    QStringList out = tempoLoops(x);
    out << QStringLiteral("atempo=") + fmt(x);
    return out;
}

// Six decimals are kept because a rounded factor leaves the voice slightly longer or shorter than
// it was before the pitch change.
QStringList pitchTempoChain(double factor) {
    double x = factor;
    QStringList out = tempoLoops(x);
    out << QStringLiteral("atempo=") + fixedText(x, 6);
    return out;
}

double clampedAmount(const VoiceEffect& e) { return std::clamp(e.amount, 0.0, 1.0); }

double pitchSemitones(const VoiceEffect& e) {
    const double a = clampedAmount(e);
    if (e.preset == VoicePreset::chipmunk) return 3 + 6 * a;
    if (e.preset == VoicePreset::deep) return -(2 + 5 * a);
    return 0;
}

std::pair<double, double> caveEchoDelays(const VoiceEffect& e) {
    const double a = clampedAmount(e);
    return {180 * a + 120, 340 * a + 260};
}

QStringList voiceEffectFilters(const VoiceEffect& e) {
    const double a = clampedAmount(e);
    switch (e.preset) {
    case VoicePreset::normal: return {};
    case VoicePreset::chipmunk:
    case VoicePreset::deep: {
        // asetrate replays the samples at another rate, which shifts pitch and length together;
        // aresample returns to 48 kHz and the tempo chain with 1 / f restores the length. Chipmunk
        // at amount 0.5 is 6 semitones: f = 1.4142, asetrate=67882, atempo=0.707107.
        const double f = std::pow(2.0, pitchSemitones(e) / 12);
        QStringList out{QStringLiteral("asetrate=") + QString::number(std::lround(48000 * f)), QStringLiteral("aresample=48000")};
        out << pitchTempoChain(1 / f);
        if (e.preset == VoicePreset::deep) out << QStringLiteral("equalizer=f=150:t=q:w=1:g=") + fmt(2 * a + 2);
        return out;
    }
    case VoicePreset::robot:
        // Keeps each frequency's magnitude but gives them all the same phase (real part 0), which
        // flattens the voice's melody. The amount has no effect here.
        return {QStringLiteral("afftfilt=real='hypot(re,im)*sin(0)':imag='hypot(re,im)*cos(0)':win_size=512:overlap=0.75"),
                QStringLiteral("volume=0.8")};
    case VoicePreset::telephone:
        return {QStringLiteral("highpass=f=300"), QStringLiteral("highpass=f=300"), QStringLiteral("lowpass=f=3400"),
                QStringLiteral("lowpass=f=3400"), QStringLiteral("acrusher=bits=10:mode=log:aa=1:mix=0.25"),
                QStringLiteral("volume=1.4")};
    case VoicePreset::radio:
        return {QStringLiteral("highpass=f=200"), QStringLiteral("lowpass=f=5000"),
                QStringLiteral("equalizer=f=1500:t=q:w=1:g=4"), QStringLiteral("volume=1.5"),
                QStringLiteral("asoftclip=type=tanh")};
    case VoicePreset::cave: {
        const auto [d1, d2] = caveEchoDelays(e);
        return {QStringLiteral("aecho=0.8:0.7:") + fmt(d1) + '|' + fmt(d2) + ':' + fmt(0.35 * a + 0.25) + '|' +
                fmt(0.3 * a + 0.15)};
    }
    case VoicePreset::megaphone:
        // The gain of 2 to 8 must come before asoftclip, because it drives the signal into the
        // distortion; the last volume brings the level down again.
        return {QStringLiteral("highpass=f=500"), QStringLiteral("lowpass=f=4000"),
                QStringLiteral("equalizer=f=2000:t=q:w=1:g=6"), QStringLiteral("volume=") + fmt(6 * a + 2),
                QStringLiteral("asoftclip=type=atan"), QStringLiteral("volume=0.6")};
    }
    return {};
}

// The trim cuts what an effect adds past the overlay's end, such as the cave echo's tail. A length
// of zero or less still yields a 1 ms range.
QString overlayVoiceFilters(const VoiceEffect& e, qint64 lengthMs) {
    if (e.preset == VoicePreset::normal) return {};
    QString text;
    for (const QString& f : voiceEffectFilters(e)) text += ',' + f;
    return text + QStringLiteral(",atrim=0:") + secondsText(std::max<qint64>(lengthMs, 1));
}

// Without a noise model, afftdn stands in for arnndn with a reduction of 10 to 30 dB. Amount 0
// makes the equalizers and the compressor neutral (gain 0, ratio 1), but the 80 Hz highpass stays.
QStringList speechEnhanceFilters(const std::optional<QString>& model, double amount) {
    const double a = std::clamp(amount, 0.0, 1.0);
    QStringList out{QStringLiteral("highpass=f=80")};
    if (model) {
        out << QStringLiteral("arnndn=m=") + quoteFilterPath(*model) + QStringLiteral(":mix=") + fmt(a);
    } else {
        out << QStringLiteral("afftdn=nr=") + fmt(20 * a + 10) + QStringLiteral(":nf=-30");
    }
    out << QStringLiteral("equalizer=f=250:t=q:w=1:g=") + fmt(-3 * a)
        << QStringLiteral("equalizer=f=3500:t=q:w=1.2:g=") + fmt(4 * a) << QStringLiteral("deesser=i=") + fmt(0.4 * a)
        << QStringLiteral("acompressor=threshold=-18dB:ratio=") + fmt(a + 1) +
               QStringLiteral(":attack=5:release=120:makeup=") + fmt(0.5 * a + 1);
    return out;
}

}  // namespace cutloom
