#pragma once
// FrameDecoder runs the given ffmpeg as a child process that decodes one range of a video at a fixed
// sample rate, scaled down, as raw BGR frames on a pipe. The picture size is read from ffmpeg's own
// description of its output stream on standard error. Both pipes are served with poll(), so a chatty
// ffmpeg can never block on a full standard-error pipe while we wait for a frame.
//
// The child dies with this process (PR_SET_PDEATHSIG), and terminateActiveChild() kills it from a
// signal handler.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <opencv2/core.hpp>

namespace facetrack {

struct DecodeRequest {
    std::string ffmpegPath;
    std::string inputPath;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    double fps = 3.0;
    int maxWidth = 640;
};

// How a finished decode went; the failure texts name the phrase the application looks for.
struct DecodeFailure {
    std::string line;  // the final "facetrack: ..." line
};

// ffmpeg's arguments for a request (also used by the benchmark to time ffmpeg alone).
std::vector<std::string> ffmpegArguments(const DecodeRequest& request, const std::string& output);

// "12.345" for 12345 ms: no locale, no rounding.
std::string secondsText(std::int64_t ms);

class FrameDecoder {
public:
    explicit FrameDecoder(DecodeRequest request);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Starts ffmpeg; a failure to start is returned ("cannot start ffmpeg: ...").
    std::optional<DecodeFailure> start();
    // The next frame (BGR, width() x height()); false at the end of the stream or on a failure.
    bool next(cv::Mat& frame);
    // After next() returned false: waits for ffmpeg and says whether the run failed.
    std::optional<DecodeFailure> finish(int framesRead);

    int width() const { return width_; }
    int height() const { return height_; }
    // The last lines ffmpeg wrote to standard error.
    const std::deque<std::string>& stderrTail() const { return stderrTail_; }

private:
    bool pump();  // one poll round; false when both pipes are closed
    void takeStderr(const char* data, std::size_t size);
    void stderrLine(const std::string& line);

    DecodeRequest request_;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;
    std::string frameBytes_;
    std::string stderrPending_;
    std::deque<std::string> stderrTail_;
    bool inOutputSection_ = false;
    int width_ = 0;
    int height_ = 0;
    std::optional<std::string> protocolError_;
};

// Kills the running ffmpeg child, if any (async-signal-safe).
void terminateActiveChild();

}  // namespace facetrack
