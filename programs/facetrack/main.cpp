// facetrack: the faces of one range of a video, sampled at a fixed rate.
//
//   facetrack --ffmpeg <path> --start <ms> --end <ms> --fps <rate> [--progress] <input>
//
// Prints one JSON document on standard output; "progress tMs=N" lines on standard error while it
// works (with --progress); on failure a last standard-error line beginning "facetrack: " and a
// non-zero exit code.

#include "arguments.h"
#include "face_detector.h"
#include "frame_decoder.h"
#include "track_output.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include <opencv2/core/version.hpp>

namespace {

constexpr const char* kVersion = "1.0.0";

// A stop request (SIGTERM from the application's cancel) takes ffmpeg with us.
void onStopSignal(int sig) {
    facetrack::terminateActiveChild();
    ::_exit(128 + sig);
}

int fail(const std::string& line, int code = 1) {
    std::fflush(stdout);
    std::cerr << line << std::endl;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const facetrack::ParsedCommandLine parsed = facetrack::parseCommandLine(args);
    if (parsed.version) {
        std::cout << "facetrack " << kVersion << " (opencv " << CV_VERSION << ", blazeface)" << std::endl;
        return 0;
    }
    if (!parsed.arguments) {
        std::cerr << facetrack::usageText() << "\n";
        return fail("facetrack: " + parsed.error, 2);
    }
    const facetrack::Arguments& a = *parsed.arguments;

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    facetrack::DecodeRequest request;
    request.ffmpegPath = a.ffmpegPath;
    request.inputPath = a.inputPath;
    request.startMs = a.startMs;
    request.endMs = a.endMs;
    request.fps = a.fps;
    facetrack::FrameDecoder decoder(request);
    // ffmpeg starts up while the model loads.
    if (auto failure = decoder.start()) {
        return fail(failure->line);
    }
    std::string detectorError;
    const std::unique_ptr<facetrack::FaceDetector> detector =
        facetrack::makeFaceDetector(facetrack::modelFolder(), &detectorError);
    if (!detector) {
        return fail("facetrack: no face detector: " + detectorError);
    }
    if (detector->name().rfind("haar", 0) == 0) {
        std::cerr << "warning: BlazeFace model not found in " << facetrack::modelFolder()
                  << ", using the Haar cascade" << std::endl;
    }

    facetrack::Track track;
    track.detector = detector->name();
    track.startMs = a.startMs;
    track.endMs = a.endMs;
    track.fps = a.fps;
    cv::Mat frame;
    int index = 0;
    while (decoder.next(frame)) {
        const auto tMs = a.startMs + std::int64_t(std::llround(double(index) * 1000.0 / a.fps));
        ++index;
        if (tMs > a.endMs) {
            continue;  // the rate filter may round one frame past the end
        }
        track.samples.push_back({tMs, detector->detect(frame)});
        if (a.progress) {
            std::cerr << "progress tMs=" << tMs << std::endl;
        }
    }
    if (auto failure = decoder.finish(index)) {
        for (const std::string& line : decoder.stderrTail()) {
            std::cerr << "ffmpeg: " << line << "\n";
        }
        return fail(failure->line);
    }
    track.width = decoder.width();
    track.height = decoder.height();
    std::cout << facetrack::trackJson(track) << std::endl;
    return std::cout.good() ? 0 : fail("facetrack: cannot write the output");
}
