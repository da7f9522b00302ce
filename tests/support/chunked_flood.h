#pragma once
// A stand-in on 127.0.0.1 that answers its first request with an endless-looking body sent chunked
// (Transfer-Encoding: chunked, no Content-Length), as fast as the client takes it, from a thread of
// its own: it keeps sending while the test's thread is busy, as a real server does while the
// application's UI thread is. It stops after `total` body bytes or when the client closes; when the
// client has taken nothing for `stallMs` it says it is held back (waitUntilHeldBack returns) and
// goes on sending once the client reads again. It counts the body bytes the client's side
// accepted, so a test sees how much a reader let in.

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cutloom::test {

class ChunkedFlood {
public:
    explicit ChunkedFlood(qint64 total, int stallMs = 3000) : total_(total), stallMs_(stallMs) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ChunkedFlood() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    ChunkedFlood(const ChunkedFlood&) = delete;
    ChunkedFlood& operator=(const ChunkedFlood&) = delete;

    bool isListening() const { return port_ != 0; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }
    // Body bytes the client's side took (its socket buffers among them).
    qint64 sent() const { return sent_; }
    bool answered() const { return answered_; }
    // Blocks the calling thread until the answer has ended (all sent, or closed) or the client has
    // stopped taking it.
    void waitUntilHeldBack() {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return done_ || heldBack_; });
    }

private:
    void serve() {
        int client = -1;
        for (int waited = 0; !stop_ && client < 0 && waited < 600; ++waited) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) > 0) client = ::accept(listener_, nullptr, nullptr);
        }
        if (client >= 0) {
            answer(client);
            ::close(client);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
    }

    void answer(int client) {
        QByteArray head;
        char buffer[4096];
        while (!head.contains("\r\n\r\n")) {
            pollfd readable{client, POLLIN, 0};
            if (stop_ || ::poll(&readable, 1, stallMs_) <= 0) return;
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            head.append(buffer, qsizetype(n));
        }
        answered_ = true;
        timeval stall{stallMs_ / 1000, (stallMs_ % 1000) * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof(stall));
        if (!sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
        const QByteArray piece(64 * 1024, '0');
        const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        while (!stop_ && sent_ < total_) {
            if (!sendAll(client, chunk)) return;
            sent_ += piece.size();
        }
        sendAll(client, "0\r\n\r\n");
    }

    // False once the client closed (or the stand-in is going).
    bool sendAll(int client, const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (stop_) return false;
            const ssize_t n = ::send(client, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    heldBack_ = true;
                }
                ended_.notify_all();
                continue;
            }
            if (n <= 0) return false;
            at += n;
        }
        return true;
    }

    qint64 total_;
    int stallMs_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> sent_{0};
    std::atomic<bool> answered_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool heldBack_ = false;
};

// The process's resident memory in bytes: now ("VmRSS") or at its peak ("VmHWM"), -1 when it
// cannot be read. resetResidentPeak() starts the peak anew from now (false where the system does
// not allow it).
inline qint64 residentBytes(const char* field = "VmRSS:") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}
inline qint64 residentPeakBytes() { return residentBytes("VmHWM:"); }
inline bool resetResidentPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace cutloom::test
