#pragma once
// Deterministic sound for the sync tests: noise bursts of varying length and strength over a faint
// floor, at 8000 Hz, so that every stretch of a take sounds different from every other.

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace cutloom::test {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    // Uniform in [0, 1).
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 24);
    }

private:
    std::uint32_t state_;
};

// `seconds` of bursts (50-200 ms every 200-700 ms) over noise at 1 % of full scale.
inline std::vector<float> burstTake(double seconds, std::uint32_t seed = 7) {
    Lcg random(seed);
    const qint64 count = qint64(seconds * 8000);
    std::vector<float> out(static_cast<std::size_t>(count));
    qint64 nextBurst = 800;
    qint64 burstEnd = 0;
    double gain = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (i == nextBurst) {
            burstEnd = i + 400 + qint64(random.next() * 1200);
            gain = 0.2 + random.next() * 0.5;
            nextBurst = burstEnd + 1600 + qint64(random.next() * 4000);
        }
        const double noise = random.next() * 2 - 1;
        out[std::size_t(i)] = float(noise * (i < burstEnd ? gain : 0.01));
    }
    return out;
}

// The take as another camera heard it: `shift` samples later in its file (earlier when negative:
// the first samples are missing), at another gain, with its own faint noise.
inline std::vector<float> heardElsewhere(const std::vector<float>& take, qint64 shift, double gain = 0.7,
                                         std::uint32_t seed = 99) {
    Lcg random(seed);
    std::vector<float> out;
    out.reserve(take.size() + std::size_t(std::max<qint64>(shift, 0)));
    for (qint64 i = 0; i < shift; ++i) out.push_back(float((random.next() * 2 - 1) * 0.005));
    for (std::size_t i = std::size_t(std::max<qint64>(-shift, 0)); i < take.size(); ++i) {
        out.push_back(float(take[i] * gain + (random.next() * 2 - 1) * 0.005));
    }
    return out;
}

}  // namespace cutloom::test
