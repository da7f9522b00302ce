/*
 * Turns the argument list into a version request, a checked Arguments value or an error text. The
 * last argument is the input path; the ones before it are options in any order, of which only
 * --progress may be left out. Parsing stops at the first problem and reports that one alone.
 */
#include "arguments.h"

#include <charconv>
#include <cmath>
#include <set>

namespace facetrack {

namespace {

// The whole text must be a number: "1500" gives 1500, while "15s" stops before its end and is
// refused, as are "-5", "+5" and a value too big for 64 bits.
std::optional<std::int64_t> parseMs(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseFps(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts "inf" and "nan"; nan would slip past both comparisons, so isfinite() has
    // to catch it. 120 itself is allowed.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 || value > 120) {
        return std::nullopt;
    }
    return value;
}

ParsedCommandLine failure(std::string message) {
    ParsedCommandLine out;
    out.error = std::move(message);
    return out;
}

}  // namespace

std::string usageText() {
    return "usage: facetrack --ffmpeg <path> --start <ms> --end <ms> --fps <rate> [--progress] <input>";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--version") {
        ParsedCommandLine out;
        out.version = true;
        return out;
    }
    if (args.empty()) {
        return failure("no arguments");
    }
    Arguments a;
    a.inputPath = args.back();
    if (a.inputPath.empty()) {
        return failure("empty input path");
    }
    std::set<std::string> seen;
    // Leaves the input path out of the option loop, so in "--fps in.mp4" the option finds no value
    // and is refused instead of taking the path.
    const std::size_t optionCount = args.size() - 1;
    for (std::size_t i = 0; i < optionCount; ++i) {
        const std::string& name = args[i];
        if (!seen.insert(name).second) {
            return failure("option " + name + " given twice");
        }
        if (name == "--progress") {
            a.progress = true;
            continue;
        }
        if (name != "--ffmpeg" && name != "--start" && name != "--end" && name != "--fps") {
            return failure("unknown argument " + name);
        }
        if (i + 1 >= optionCount) {
            return failure("option " + name + " needs a value");
        }
        // The increment steps over the value, so the loop's next turn starts at an option name.
        const std::string& value = args[++i];
        if (name == "--ffmpeg") {
            if (value.empty()) {
                return failure("empty ffmpeg path");
            }
            a.ffmpegPath = value;
        } else if (name == "--start" || name == "--end") {
            const auto ms = parseMs(value);
            if (!ms) {
                return failure("bad value for " + name + ": " + value);
            }
            (name == "--start" ? a.startMs : a.endMs) = *ms;
        } else {
            const auto fps = parseFps(value);
            if (!fps) {
                return failure("bad value for --fps: " + value);
            }
            a.fps = *fps;
        }
    }
    for (const char* required : {"--ffmpeg", "--start", "--end", "--fps"}) {
        if (!seen.count(required)) {
            return failure(std::string("missing ") + required);
        }
    }
    // Equal times are refused too: 1000 to 1000 would be an empty range.
    if (a.startMs >= a.endMs) {
        return failure("the start must lie before the end");
    }
    ParsedCommandLine out;
    out.arguments = std::move(a);
    return out;
}

}  // namespace facetrack
