/*
 * Runs ffmpeg as a child process and cuts its raw output into BGR frames. start() forks it with
 * one pipe for pictures, one for messages and a short-lived one that reports a failed exec. next()
 * calls pump() until a whole frame has arrived, while stderrLine() learns the frame size from the
 * messages; until then picture bytes just collect in frameBytes_. finish() drains the messages,
 * reaps the child and turns its exit status into a result. The calls must come in that order.
 */
#include "frame_decoder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace facetrack {

namespace {

// Shared with the signal handler, hence the type. It holds a single pid, so a second decoder
// running at the same time would overwrite the first.
volatile sig_atomic_t activeChild = 0;

constexpr std::size_t kStderrTailLines = 20;
// One 640x360 frame is 691,200 bytes and fits in these 1,048,576.
constexpr int kPipeSize = 1 << 20;

// ffmpeg's wording for an input it cannot open or that holds no picture.
constexpr const char* kUnreadableInput[] = {
    "No such file or directory", "Invalid data found", "Permission denied", "matches no streams",
    "does not contain any stream", "Is a directory", "moov atom not found",
    "could not find codec parameters", "Failed to read frame size", "Error opening input",
};

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string fpsText(double fps) {
    char buffer[32];
    // Three decimals are enough for a sample rate; the C locale is never changed in this program.
    std::snprintf(buffer, sizeof buffer, "%.3f", fps);
    return buffer;
}

}  // namespace

void terminateActiveChild() {
    const pid_t pid = activeChild;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
    }
}

std::string secondsText(std::int64_t ms) {
    char buffer[48];
    // The padding keeps the fraction right: 5007 ms gives "5.007", not "5.7".
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return buffer;
}

std::vector<std::string> ffmpegArguments(const DecodeRequest& r, const std::string& output) {
    // Sampling comes first, so only the kept frames are scaled. The quotes stop the comma inside
    // min() from ending the filter. The width never grows, and -2 keeps the aspect with an even
    // height: 1920x1080 becomes 640x360.
    const std::string filters = "fps=" + fpsText(r.fps) + ",scale='min(" + std::to_string(r.maxWidth) +
                                ",iw)':-2:flags=area,format=bgr24";
    // The log level must stay at info, because stderrLine() reads the frame size from the stream
    // description printed there. With -ss before -i the seek is done on the input, so -t takes a
    // duration, not an end time.
    return {r.ffmpegPath, "-hide_banner", "-nostdin", "-nostats", "-loglevel", "info",
            "-ss", secondsText(r.startMs), "-i", r.inputPath, "-t", secondsText(r.endMs - r.startMs),
            "-map", "0:v:0", "-an", "-sn", "-dn", "-vf", filters,
            "-f", "rawvideo", "-pix_fmt", "bgr24", output};
}

FrameDecoder::FrameDecoder(DecodeRequest request) : request_(std::move(request)) {}

FrameDecoder::~FrameDecoder() {
    closeFd(stdoutFd_);
    closeFd(stderrFd_);
    // Still set only when finish() has not reaped the child, for example when the caller gives up
    // early. Waiting after the kill avoids leaving a zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        activeChild = 0;
    }
}

std::optional<DecodeFailure> FrameDecoder::start() {
    const std::vector<std::string> args = ffmpegArguments(request_, "pipe:1");
    // Built before the fork because allocating memory in the child is not async-signal-safe. The
    // pointers refer to `args`, which must outlive the exec.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    int out[2], err[2], exec[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(exec, O_CLOEXEC) != 0) {
        return DecodeFailure{std::string("facetrack: cannot start ffmpeg: pipe: ") + std::strerror(errno)};
    }
    // Room for a whole frame in the pipe lets ffmpeg decode the next one while we detect.
    ::fcntl(out[0], F_SETPIPE_SZ, kPipeSize);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        for (int fd : {out[0], out[1], err[0], err[1], exec[0], exec[1]}) ::close(fd);
        return DecodeFailure{std::string("facetrack: cannot start ffmpeg: fork: ") + std::strerror(e)};
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. A changed parent pid
        // reveals one that died before it.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across exec. Without this, ffmpeg would inherit the SIGPIPE
        // setting of main().
        for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &dfl, nullptr);
        const int devnull = ::open("/dev/null", O_RDONLY);
        // The copies made by dup2 lack the close-on-exec flag, so descriptors 0 to 2 survive the
        // exec while the original pipe ends close.
        if (devnull >= 0) ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(argv[0], argv.data());
        const int e = errno;
        [[maybe_unused]] const auto written = ::write(exec[1], &e, sizeof e);
        ::_exit(127);
    }
    pid_ = pid;
    activeChild = pid;
    ::close(out[1]);
    ::close(err[1]);
    ::close(exec[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        // Blocks until the exec is decided. Success closes the child's write end and gives 0
        // bytes; failure delivers errno. The parent must close its own exec[1] first, or the end
        // of file would never come.
        n = ::read(exec[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(exec[0]);
    stdoutFd_ = out[0];
    stderrFd_ = err[0];
    if (n == sizeof childErrno) {
        closeFd(stdoutFd_);
        closeFd(stderrFd_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        activeChild = 0;
        return DecodeFailure{"facetrack: cannot start ffmpeg: " + request_.ffmpegPath + ": " + std::strerror(childErrno)};
    }
    return std::nullopt;
}

void FrameDecoder::stderrLine(const std::string& line) {
    // Lines are kept even after the size is known, since finish() searches them for the cause of a
    // failure.
    stderrTail_.push_back(line);
    if (stderrTail_.size() > kStderrTailLines) {
        stderrTail_.pop_front();
    }
    if (width_ > 0) {
        return;
    }
    // The input's streams are described in the same wording with their unscaled size, so only
    // lines after this heading may set the size.
    if (line.rfind("Output #0", 0) == 0) {
        inOutputSection_ = true;
        return;
    }
    if (!inOutputSection_ || line.find("Stream #") == std::string::npos || line.find("Video:") == std::string::npos) {
        return;
    }
    // "  Stream #0:0: Video: rawvideo (BGR[24] / 0x18524742), bgr24(pc, progressive), 640x360 [SAR 1:1 ...], ..."
    static const std::regex size(R"(, (\d{1,5})x(\d{1,5})[ ,])");
    std::smatch m;
    const std::string tail = line.substr(line.find("Video:"));
    // The leading comma skips the hexadecimal tag in the example, and five digits at most keep
    // stoi in range.
    if (std::regex_search(tail, m, size)) {
        width_ = std::stoi(m[1].str());
        height_ = std::stoi(m[2].str());
        if (width_ <= 0 || height_ <= 0) {
            // This ends the loop in next(), and finish() reports it ahead of the exit status.
            protocolError_ = "facetrack: ffmpeg failed: bad frame size in \"" + line + "\"";
            width_ = height_ = 0;
        }
    }
}

void FrameDecoder::takeStderr(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            if (!stderrPending_.empty()) {
                stderrLine(stderrPending_);
                stderrPending_.clear();
            }
        } else if (stderrPending_.size() < 4096) {
            stderrPending_.push_back(c);
        }
    }
}

bool FrameDecoder::pump() {
    pollfd fds[2];
    nfds_t count = 0;
    if (stdoutFd_ >= 0) fds[count++] = {stdoutFd_, POLLIN, 0};
    if (stderrFd_ >= 0) fds[count++] = {stderrFd_, POLLIN, 0};
    if (count == 0) {
        return false;
    }
    if (::poll(fds, count, -1) < 0) {
        // An interrupted poll counts as a round, so the caller simply tries again.
        return errno == EINTR;
    }
    char buffer[1 << 16];
    for (nfds_t i = 0; i < count; ++i) {
        // A hang-up can still leave data in the pipe, so it is read like any other event; the pipe
        // is closed only when read returns 0 or a real error.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        const bool isStdout = fds[i].fd == stdoutFd_;
        if (n <= 0) {
            closeFd(isStdout ? stdoutFd_ : stderrFd_);
        } else if (isStdout) {
            frameBytes_.append(buffer, std::size_t(n));
        } else {
            takeStderr(buffer, std::size_t(n));
        }
    }
    return true;
}

bool FrameDecoder::next(cv::Mat& frame) {
    while (!protocolError_) {
        if (width_ > 0) {
            const std::size_t frameSize = std::size_t(width_) * std::size_t(height_) * 3;
            if (frameBytes_.size() >= frameSize) {
                frame.create(height_, width_, CV_8UC3);
                std::memcpy(frame.data, frameBytes_.data(), frameSize);
                frameBytes_.erase(0, frameSize);
                return true;
            }
        }
        // The picture pipe can close before the size line has been read. Whole frames may then be
        // waiting in frameBytes_, so pumping goes on until the size is known or the message pipe
        // closes too.
        if (stdoutFd_ < 0 && (width_ > 0 || stderrFd_ < 0)) {
            return false;  // the stream ended (a partial last frame is dropped)
        }
        if (!pump()) {
            return false;
        }
    }
    return false;
}

std::optional<DecodeFailure> FrameDecoder::finish(int framesRead) {
    // Closing this end first keeps ffmpeg from blocking on a full picture pipe when frames were
    // left unread, which would make the loop below wait forever.
    closeFd(stdoutFd_);
    while (stderrFd_ >= 0 && pump()) {
    }
    if (!stderrPending_.empty()) {
        stderrLine(stderrPending_);
        stderrPending_.clear();
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    pid_ = -1;
    activeChild = 0;
    if (protocolError_) {
        return DecodeFailure{*protocolError_};
    }
    const bool clean = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string how;
    if (waited > 0 && WIFSIGNALED(status)) {
        how = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (waited > 0 && WIFEXITED(status)) {
        how = "exit code " + std::to_string(WEXITSTATUS(status));
    } else {
        how = "lost the ffmpeg process";
    }
    // Frames already delivered do not excuse a bad exit: a run that breaks off midway is still a
    // failure.
    if (framesRead > 0) {
        if (clean) {
            return std::nullopt;
        }
        return DecodeFailure{"facetrack: ffmpeg failed after " + std::to_string(framesRead) + " frames (" + how + ")"};
    }
    if (clean) {
        return DecodeFailure{"facetrack: no video frames in the range"};
    }
    // Only the kept last lines are searched, oldest first, and the first matching phrase is named.
    for (const std::string& line : stderrTail_) {
        for (const char* phrase : kUnreadableInput) {
            if (line.find(phrase) != std::string::npos) {
                return DecodeFailure{std::string("facetrack: cannot read video (") + phrase + ")"};
            }
        }
    }
    return DecodeFailure{"facetrack: ffmpeg failed before the first frame (" + how + ")"};
}

}  // namespace facetrack
