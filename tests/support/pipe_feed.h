#pragma once
// A named pipe standing for a file picked for reading, to show that the reading is not done on the
// UI thread: the pipe's bytes are written by the UI thread's own event loop, once a reader has
// opened it. Code that read it on the UI thread would wait in opening it with the event loop
// stopped, so the loop would never write; after a grace a thread of the feed's own writes the bytes
// instead, the read goes on and the test can fail rather than hang (fedByEventLoop() is false).
// Test code only (it ignores SIGPIPE for the whole process).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cutloom::test {

class PipeFeed {
public:
    PipeFeed(const QString& path, QByteArray bytes, int graceMs = 20000) : path_(QFile::encodeName(path)), bytes_(std::move(bytes)) {
        std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the test
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (!made_) return;
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (feed(false)) poll_.stop();
        });
        poll_.start(5);
        watchdog_ = std::thread([this, graceMs] {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            if (wake_.wait_until(lock, until, [this] { return stop_; })) return;
            lock.unlock();
            while (!stopped() && !feed(true)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~PipeFeed() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;

    bool made() const { return made_; }
    // The UI thread's event loop wrote the bytes (a reader had opened the pipe while it turned).
    bool fedByEventLoop() const { return byLoop_; }

private:
    bool stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }
    // Writes the bytes once a reader holds the pipe open; false while none does (or another did).
    bool feed(bool watchdog) {
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;  // no reader yet
        if (claimed_.exchange(true)) {
            ::close(fd);
            return true;
        }
        if (!watchdog) byLoop_ = true;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        qsizetype done = 0;
        while (done < bytes_.size()) {
            const ssize_t n = ::write(fd, bytes_.constData() + done, size_t(bytes_.size() - done));
            if (n <= 0) break;
            done += n;
        }
        ::close(fd);
        return true;
    }

    QByteArray path_;
    QByteArray bytes_;
    bool made_ = false;
    QTimer poll_;
    std::atomic<bool> claimed_{false};
    std::atomic<bool> byLoop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watchdog_;
};

}  // namespace cutloom::test
