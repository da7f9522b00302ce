#pragma once
// The JSON document facetrack prints on standard output: compact, keys in a fixed order, integers
// for sizes and times, reals (always with a decimal point) for the rate and the face numbers.

#include "face_detector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace facetrack {

struct Sample {
    std::int64_t tMs = 0;  // from the start of the file
    std::vector<Face> faces;
};

struct Track {
    std::string detector;
    int width = 0;
    int height = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double fps = 3.0;
    std::vector<Sample> samples;
};

std::string trackJson(const Track& track);

}  // namespace facetrack
