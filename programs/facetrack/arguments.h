#pragma once
// The command line of facetrack:
//   facetrack --ffmpeg <path> --start <ms> --end <ms> --fps <real> [--progress] <input>
//   facetrack --version
// The input is always the last argument, also when it begins with "-".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace facetrack {

struct Arguments {
    std::string ffmpegPath;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double fps = 3.0;
    bool progress = false;
    std::string inputPath;
};

struct ParsedCommandLine {
    bool version = false;        // --version alone
    std::optional<Arguments> arguments;
    std::string error;           // set when neither of the above
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// "facetrack --ffmpeg <path> ..." for the usage line.
std::string usageText();

}  // namespace facetrack
