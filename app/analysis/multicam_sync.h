#pragma once
// Sound analysis of a multi-camera take: the onset envelope of a recording, the forward FFT, the
// time offset of one camera's sound against the master's, and the loudest camera per half second
// that the auto-switch cuts to.
//
// Pure arithmetic over sample arrays, safe on any thread; callers run the heavy parts
// (multicamSyncOffset) on a worker. Never decodes, never touches a file.
//
// Sign of an offset: a sound heard at master time t is heard at t + offset in the angle's file,
// in whole milliseconds; master time = angle time - offset.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace cutloom {

// The whole sound of one source as mono float samples (8000 Hz for multicam work), shared between
// the panel's cache and the workers without copying.
using PcmBuffer = std::shared_ptr<const std::vector<float>>;

constexpr int kMulticamSampleRate = 8000;

// One value per complete block of 80 samples (10 ms): 0 for the first block, then the rise of
// ln(mean square + 1e-7) over the block before (0 when it falls; NaN stays NaN).
std::vector<double> onsetEnvelope(const std::vector<float>& samples);

// The unscaled forward discrete Fourier transform of (re, im) in place (exponent -2*pi*i*j*k/n).
// The length must be a power of two (1 included) and both arrays equally long, else
// std::invalid_argument. Plans are made once per length and shared by every thread.
void forwardFft(std::vector<double>& re, std::vector<double>& im);
void forwardFft(double* re, double* im, std::size_t n);

// The offset (ms) of the angle's sound against the master's: a coarse lag from the
// cross-correlation of the onset envelopes (within +-120 s, lowest lag on ties), refined to the
// sample by correlating +-20 ms of raw samples over the master's loudest 8 s window (the whole
// master when shorter) that the angle covers at the coarse lag; without such a window the coarse
// lag stands. Always gives an offset, also for silence or unrelated sound.
qint64 multicamSyncOffset(const std::vector<float>& master, const std::vector<float>& angle);

// Levels in dB of every complete 4000-sample window (500 ms at 8000 Hz):
// 10 * log10(mean square + 1e-10).
std::vector<double> rmsWindows(const std::vector<float>& samples);

// A cut of the auto-switch on the master's timeline.
struct AngleChoice {
    qint64 timeMs = 0;
    QString angleId;
    bool operator==(const AngleChoice&) const = default;
};

// One angle's levels aligned to the master's 500 ms windows.
struct AngleLevels {
    QString angleId;
    std::vector<double> levels;
};

// The angle to show from each choice's time on: per window the angle loudest against its own
// median level (the first on ties), switching only to an angle that stays loudest for 4 windows
// (2 s) in a row, dated back to the first of them. The first choice is at 0; an empty table gives
// none.
std::vector<AngleChoice> multicamLoudestAngles(const std::vector<AngleLevels>& table);

// An angle's levels on the master's windows: the angle's window list shifted by its offset
// (round(offset / 500) windows, halves away from zero); windows before the angle's start are
// -100 dB.
std::vector<double> alignedLevels(const std::vector<double>& levels, qint64 offsetMs);

}  // namespace cutloom
